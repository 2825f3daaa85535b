#pragma once
// The data object of a remote image offer on the Windows clipboard. It lists the Windows formats that
// the OLE thread chose for the offer and fetches nothing until a program pastes: then GetData asks the
// peer for the image in the format's source encoding, waits for the bytes through a receive stream,
// converts them when a CF_DIB was asked for a non-DIB source, and hands them over in global memory.
// Every paste asks anew. GetData runs on the OLE thread and blocks it while it waits.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "clipboard/shared.hpp"
#include "util/time.hpp"
#include "win/clipboard_api.hpp"
#include "win/ole.hpp"

namespace korvane::clipboard::platform {

// Attempts of one paste: the first request and at most 3 retries.
inline constexpr int kPasteAttempts = 4;
inline constexpr std::size_t kPasteReadSize = 64 * 1024;

// What the data objects of one OLE thread share with the object that owns the thread: a stop that
// ends their waits, the reader's idle time-out and the clock of the ids.
struct OleHost {
    std::atomic<bool> stopping{false};
    std::chrono::milliseconds idle_timeout{kStreamIdleTimeout};
    Clock clock = system_clock();
};

// A Windows format and the ClipImageFormat id it is made from.
using ImageFormatPair = std::pair<std::uint16_t, std::uint8_t>;

struct ImageObjectSetup {
    std::vector<ImageFormatPair> formats;  // by format number, without duplicates
    OutboundSender outbound;
    std::shared_ptr<ClipboardShared> shared;  // its image_streams and image_requests
    std::uint64_t offer_id = 0;
    win::ClipboardApi* api = nullptr;  // global memory for the pasted bytes
    win::OleClipboard* ole = nullptr;  // the format enumerator
    std::shared_ptr<const OleHost> host;
};

// A new object with one reference.
win::ComPtr<win::DataObject> make_image_data_object(ImageObjectSetup setup);

// The medium of a paste's answer: a movable block holding `bytes` (at least one byte allocated); on
// failure the HRESULT of the OS's last error.
win::HResult global_medium(win::ClipboardApi& api, std::span<const std::uint8_t> bytes, win::StgMedium& medium);

}  // namespace korvane::clipboard::platform

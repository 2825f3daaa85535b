#pragma once
// The OLE clipboard thread of one machine: a single-threaded apartment with the hidden window
// `KorvaneDelayedClipboardOwner`, started when the first remote offer is installed. Other threads (the
// clipboard worker) post offers to the window; its procedure builds the data object and places it
// with OleSetClipboard, and OLE then calls the object on this thread, inside its message pump, when a
// program pastes. The thread records for the poll which clipboard change the core made itself.
//
// The thread belongs to this object, which ends it: the stop wakes the pastes that wait for a peer,
// posts WM_QUIT to the window and joins. A start that timed out leaves its thread running beside the
// next start's; the stop ends both.
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "clipboard/shared.hpp"
#include "util/error.hpp"
#include "win/clipboard/delayed_image.hpp"
#include "win/clipboard/virtual_files.hpp"
#include "win/clipboard_api.hpp"
#include "win/ole.hpp"
#include "win/window_system.hpp"

namespace korvane::clipboard::platform {

inline constexpr std::string_view kOwnerWindowClass = "KorvaneDelayedClipboardOwner";
inline constexpr std::string_view kOwnerWindowTitle = "Korvane Delayed Clipboard";
inline constexpr std::uint32_t kWmCreate = 0x0001;
inline constexpr std::uint32_t kWmApp = 0x8000;
inline constexpr std::uint32_t kWmInstallFileOffer = kWmApp + 0x488;
inline constexpr std::uint32_t kWmInstallImageOffer = kWmApp + 0x489;
inline constexpr std::uint32_t kCsDblClks = 0x0008;
inline constexpr std::chrono::seconds kOwnerWindowWait{2};

// What the window procedure takes over with WM_INSTALL_IMAGE_OFFER.
struct VirtualImageOffer {
    std::vector<std::uint8_t> formats;  // ClipImageFormat ids as the offer carried them
    OutboundSender outbound;
    std::shared_ptr<ClipboardShared> shared;  // its image_streams and image_requests
    std::uint64_t offer_id = 0;
};

struct OlePlatform {
    win::WindowSystem& windows;
    win::ClipboardApi& clipboard;
    win::OleClipboard& ole;
};

// The Windows formats an image offer is installed with: per id in the offer's order its formats
// (registered names that fail to register left out), then CF_DIB made from the first id in 1..5,
// sorted by format number with the first of equal numbers kept.
std::vector<ImageFormatPair> image_install_formats(win::ClipboardApi& api, const std::vector<std::uint8_t>& ids);

class OleClipboardOwner {
public:
    OleClipboardOwner(std::shared_ptr<ClipboardShared> shared, OlePlatform platform,
                      std::shared_ptr<OleHost> host = std::make_shared<OleHost>(),
                      std::chrono::milliseconds window_wait = kOwnerWindowWait);
    ~OleClipboardOwner();
    OleClipboardOwner(const OleClipboardOwner&) = delete;
    OleClipboardOwner& operator=(const OleClipboardOwner&) = delete;

    // The owner window, starting the thread on first use and waiting for its window; "clipboard
    // owner timeout" when none came in time, the OS error when the window could not be made. For the
    // clipboard worker only.
    Result<win::WindowHandle> ensure_clipboard_owner_window();
    // Posts the offer to the window, which takes the record over; on failure the record stays here and
    // goes, and the error is the OS's.
    Status post_image_offer(std::unique_ptr<VirtualImageOffer> offer);
    Status post_file_offer(std::unique_ptr<VirtualFileOffer> offer);
    // Asks the threads to end without waiting: nothing is installed afterwards, the pastes that wait
    // for a peer give up, and each window gets WM_QUIT.
    void request_stop();
    // True once every thread started has returned.
    bool finished() const;
    // request_stop, then waits for the threads.
    void stop();

    // Installations done so far (for tests that wait for one).
    std::uint64_t installs() const;

private:
    Status post_record(std::uint32_t message, void* record);

    struct Started {
        std::jthread thread;
        std::shared_future<win::WinResult<win::WindowHandle>> window;
    };

    std::shared_ptr<ClipboardShared> shared_;
    OlePlatform platform_;
    std::shared_ptr<OleHost> host_;
    const std::chrono::milliseconds window_wait_;
    std::shared_ptr<std::atomic<std::uint64_t>> installs_ = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::shared_ptr<std::atomic<int>> running_ = std::make_shared<std::atomic<int>>(0);
    mutable std::mutex mu_;  // threads_, stopped_
    std::vector<Started> threads_;
    bool stopped_ = false;
};

}  // namespace korvane::clipboard::platform

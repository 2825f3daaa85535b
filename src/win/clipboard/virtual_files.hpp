#pragma once
// A remote file offer on the Windows clipboard as virtual files: the data object lists the tree
// (FileGroupDescriptorW), the drop effect, and one FileContents per file, and hands out a stream per
// file whose bytes are requested from the peer only when a program reads them (through the reader,
// clipboard/file_reader.hpp). For a cut, the object tells the peer once (ClipFilesMoved) when every
// file has been read to its end and the pasting program has reported a move, so that the peer deletes
// its sources only after the paste stored them.
//
// The object's methods run on the OLE thread; its streams answer IAgileObject and may be read from
// any thread of the pasting program, one Read at a time per stream (each reader is behind its own
// lock), several streams side by side.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "clipboard/receive_stream.hpp"
#include "clipboard/shared.hpp"
#include "win/clipboard_api.hpp"
#include "win/ole.hpp"

namespace korvane::clipboard::platform {

struct OleHost;

// One entry of an installed offer, in offer order (its position is its lindex).
struct VirtualFile {
    std::string name;
    std::string relative_path;  // "/" between components
    std::uint64_t file_id = 0;
    std::uint64_t size = 0;
    ReceiveStreamPtr stream;  // the stream prepared for a file at registration; none for a folder
    bool is_dir = false;
};

// What the window procedure takes over with WM_INSTALL_FILE_OFFER.
struct VirtualFileOffer {
    std::vector<VirtualFile> files;
    OutboundSender outbound;
    std::shared_ptr<ClipboardShared> shared;  // its stream registry
    std::uint64_t batch_id = 0;
    bool cut = false;
};

// The four registered format numbers the object answers for.
struct VirtualFileFormats {
    std::uint16_t descriptor = 0;  // FileGroupDescriptorW
    std::uint16_t contents = 0;    // FileContents
    std::uint16_t preferred = 0;   // Preferred DropEffect
    std::uint16_t performed = 0;   // Performed DropEffect
};

// A read or copy moves at most this much at a time.
inline constexpr std::size_t kVirtualFileReadSize = 64 * 1024;

// A new object with one reference. `api` gives the global memory of the blocks, `ole` the format
// enumerator; `host` the stop, the reader's idle time-out and the clock.
win::ComPtr<win::DataObject> make_virtual_file_data_object(VirtualFileFormats formats, VirtualFileOffer offer,
                                                           win::ClipboardApi& api, win::OleClipboard& ole,
                                                           std::shared_ptr<const OleHost> host);

}  // namespace korvane::clipboard::platform

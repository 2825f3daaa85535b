#pragma once
// Seam: the Windows clipboard. ClipboardApi holds the classic calls, one member per call, in the
// calls' own terms: GetClipboardSequenceNumber, IsClipboardFormatAvailable, OpenClipboard,
// CloseClipboard, EmptyClipboard, GetClipboardData, SetClipboardData, GetClipboardOwner,
// RegisterClipboardFormatW, the global memory of clipboard data (GlobalAlloc, GlobalLock,
// GlobalUnlock, GlobalSize, GlobalFree), DragQueryFileW on a CF_HDROP block, and GetLastError for the
// calls that failed. OLE's delayed rendering is win/ole.hpp's OleClipboard. One object of each per
// machine, so that every engine of an integration test has a clipboard of its own; the simulated
// clipboard implements both (src/sim/clipboard/).
//
// As on Windows: the clipboard is opened by one thread at a time and closed by that thread; a block
// handed to SetClipboardData belongs to the clipboard from then on (the caller frees it only when the
// call failed); a block from GetClipboardData stays the clipboard's and is valid while the clipboard
// is open. Texts of names are UTF-8; the layer over the real system converts them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "win/window_system.hpp"

namespace korvane::win {

using ClipboardFormat = std::uint32_t;

// The standard formats the clipboard code names.
inline constexpr ClipboardFormat kCfText = 1;
inline constexpr ClipboardFormat kCfBitmap = 2;
inline constexpr ClipboardFormat kCfTiff = 6;
inline constexpr ClipboardFormat kCfDib = 8;
inline constexpr ClipboardFormat kCfUnicodeText = 13;
inline constexpr ClipboardFormat kCfHdrop = 15;
inline constexpr ClipboardFormat kCfDibV5 = 17;
// Registered formats are numbered from here up.
inline constexpr ClipboardFormat kFirstRegisteredFormat = 0xC000;

// GlobalAlloc's flag for memory that clipboard data needs.
inline constexpr std::uint32_t kGmemMoveable = 0x0002;

// The GetLastError codes of the clipboard calls.
inline constexpr std::uint32_t kErrorSuccess = 0;
inline constexpr std::uint32_t kErrorAccessDenied = 5;
inline constexpr std::uint32_t kErrorInvalidHandle = 6;
inline constexpr std::uint32_t kErrorNotEnoughMemory = 8;
inline constexpr std::uint32_t kErrorClipboardNotOpen = 1418;

// HGLOBAL; 0 is none.
struct GlobalHandle {
    std::uint64_t value = 0;
    explicit operator bool() const { return value != 0; }
    friend bool operator==(const GlobalHandle&, const GlobalHandle&) = default;
};

class ClipboardApi {
public:
    virtual ~ClipboardApi() = default;

    // Grows on every change of the content; reading changes nothing.
    virtual std::uint32_t get_clipboard_sequence_number() = 0;
    // Without opening the clipboard.
    virtual bool is_clipboard_format_available(ClipboardFormat format) = 0;
    // Fails (access denied) while another thread holds the clipboard open. `owner` may be no window.
    virtual bool open_clipboard(WindowHandle owner) = 0;
    virtual bool close_clipboard() = 0;
    // Frees the content; the window of this thread's open becomes the owner.
    virtual bool empty_clipboard() = 0;
    // The clipboard's block for the format, or none.
    virtual GlobalHandle get_clipboard_data(ClipboardFormat format) = 0;
    // Places the block (which the clipboard takes over) under the format; returns it, or none.
    virtual GlobalHandle set_clipboard_data(ClipboardFormat format, GlobalHandle block) = 0;
    virtual WindowHandle get_clipboard_owner() = 0;
    // The format's number, the same for a name in any case; 0 when it fails.
    virtual ClipboardFormat register_clipboard_format(std::string_view name) = 0;

    virtual GlobalHandle global_alloc(std::uint32_t flags, std::size_t bytes) = 0;
    // The block's first byte while it is locked; null when the handle is not a block.
    virtual std::uint8_t* global_lock(GlobalHandle block) = 0;
    virtual bool global_unlock(GlobalHandle block) = 0;
    virtual std::size_t global_size(GlobalHandle block) = 0;
    // None on success, else the handle back.
    virtual GlobalHandle global_free(GlobalHandle block) = 0;

    // DragQueryFileW on a CF_HDROP block (win/drop_files.hpp): with the index kDragQueryCount the
    // number of paths; without a buffer the length of path `index` in UTF-16 units, its NUL not
    // counted; else copies at most `capacity` - 1 units and a NUL and returns the units copied. 0 for
    // a block that is not one or an index past the last path.
    virtual std::uint32_t drag_query_file(GlobalHandle drop, std::uint32_t index, char16_t* buffer,
                                          std::uint32_t capacity) = 0;

    // The error of the calling thread's last failed call.
    virtual std::uint32_t get_last_error() = 0;
};

}  // namespace korvane::win

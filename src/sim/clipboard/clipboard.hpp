#pragma once
// The simulated clipboard, with its OLE side: one per machine. It behaves as the clipboard code
// expects Windows to: registered names get numbers from 0xC000, one per name in any case; the
// sequence number grows on every empty and every set, never on a read; the clipboard is open for one
// thread at a time; a block handed to set becomes the clipboard's; the owner is the window given to
// the open that emptied the clipboard.
//
// OLE's half: an apartment thread places a data object with OleSetClipboard; its formats are then on
// the clipboard without data, owned by OLE's own window, and a program that reads one (GetClipboardData
// on the Win32 side, GetData through OleGetClipboard on the OLE side) has the object render it on the
// apartment thread, inside that thread's message pump (the desktop's), so that a busy pump makes the
// paste wait. A Win32 read keeps what was rendered on the clipboard; an OLE read asks anew every time.
//
// Its driver members act as the user or another program would (copying, pasting), report its state,
// and switch failures on (a registration, an allocation, the clipboard held open by another program
// for a while). They and the seam's members may be called from any thread; one mutex guards the
// whole state and is never held while the caller works on a locked block.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "sim/desktop/desktop.hpp"
#include "util/error.hpp"
#include "util/time.hpp"
#include "win/clipboard_api.hpp"
#include "win/ole.hpp"

namespace korvane::sim {

// The window of the programs the user copies from (the driver's copies name it as owner).
inline constexpr win::WindowHandle kUserProgramWindow{0x7000'0001};
// OLE's hidden clipboard window: the owner while a data object is on the clipboard.
inline constexpr win::WindowHandle kOleClipboardWindow{0x7000'0101};
// How long a paste waits for the data object to render a format.
inline constexpr std::chrono::seconds kRenderLimit{120};

// How a program reads a format: the classic calls, or OleGetClipboard and GetData.
enum class PasteRoute : std::uint8_t { Win32, Ole };

// One format of a copied image: its clipboard name ("PNG", "CF_DIB", ...) and its bytes.
struct CopiedFormat {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

struct ClipboardState {
    std::uint32_t sequence = 0;
    std::vector<win::ClipboardFormat> formats;  // in the order they were set
    win::WindowHandle owner;
    bool open = false;  // by some thread of the machine, or held by another program
};

class Clipboard final : public win::ClipboardApi, public win::OleClipboard {
public:
    // Without a desktop the data objects are called on the pasting thread itself.
    explicit Clipboard(Clock clock = system_clock(), Desktop* desktop = nullptr)
        : clock_(std::move(clock)), desktop_(desktop) {}
    ~Clipboard() override;

    // ---- the seam ----
    std::uint32_t get_clipboard_sequence_number() override;
    bool is_clipboard_format_available(win::ClipboardFormat format) override;
    bool open_clipboard(win::WindowHandle owner) override;
    bool close_clipboard() override;
    bool empty_clipboard() override;
    win::GlobalHandle get_clipboard_data(win::ClipboardFormat format) override;
    win::GlobalHandle set_clipboard_data(win::ClipboardFormat format, win::GlobalHandle block) override;
    win::WindowHandle get_clipboard_owner() override;
    win::ClipboardFormat register_clipboard_format(std::string_view name) override;
    win::GlobalHandle global_alloc(std::uint32_t flags, std::size_t bytes) override;
    std::uint8_t* global_lock(win::GlobalHandle block) override;
    bool global_unlock(win::GlobalHandle block) override;
    std::size_t global_size(win::GlobalHandle block) override;
    win::GlobalHandle global_free(win::GlobalHandle block) override;
    std::uint32_t drag_query_file(win::GlobalHandle drop, std::uint32_t index, char16_t* buffer,
                                  std::uint32_t capacity) override;
    std::uint32_t get_last_error() override;

    // ---- the OLE seam ----
    win::HResult ole_initialize() override;
    win::HResult ole_set_clipboard(win::DataObject* object) override;
    win::HResult sh_create_std_enum_fmt_etc(std::span<const win::FormatEtc> formats,
                                           win::EnumFormatEtc** out) override;

    // ---- the driver ----
    // The user copies text in a program: the clipboard then holds it as Unicode text, owned by that
    // program's window. Fails while the clipboard is open.
    Status copy_text(std::string_view utf8);
    // A program pastes: the Unicode text up to its first NUL. Fails while the clipboard is open or
    // holds no text.
    Result<std::string> paste_text();
    ClipboardState state();
    // The user copies an image in a program that puts it on the clipboard in these formats, in this
    // order. Fails while the clipboard is open, or for a name that is neither a standard format
    // ("CF_DIB", "CF_DIBV5", "CF_TIFF", ...) nor registrable.
    Status copy_formats(std::span<const CopiedFormat> formats);
    // A program pastes one format by either route: its bytes. A delayed format is rendered by the data
    // object; a failed rendering is an error naming its HRESULT.
    Result<std::vector<std::uint8_t>> paste_format(win::ClipboardFormat format, PasteRoute route,
                                                   std::chrono::milliseconds limit = kRenderLimit);
    // The number of a standard format's name or of a registered name (registering it), else none.
    std::optional<win::ClipboardFormat> format_by_name(std::string_view name);
    // OleGetClipboard as another program sees it: the data object placed last, behind a proxy that
    // runs its calls on the object's apartment thread (waiting up to `limit` for each); streams it
    // hands out are the object's own, read on the caller's thread. None without a data object.
    win::ComPtr<win::DataObject> ole_get_clipboard(std::chrono::milliseconds limit = kRenderLimit);
    // The formats a data object placed, in its enumeration order (empty without one).
    std::vector<win::FormatEtc> delayed_formats();
    // The next `count` OleSetClipboard calls fail with `result`.
    void fail_ole_set_clipboard(unsigned count, win::HResult result);
    // While held, OleInitialize does not return (a thread that never gets going).
    void hold_ole_initialize(bool hold);
    // The user copies (or, with `cut`, cuts) files and folders in the file manager, named by this
    // machine's absolute paths: the clipboard then holds them as CF_HDROP and "Preferred DropEffect"
    // as the file manager writes it (5 for a copy, 2 for a cut). Fails while the clipboard is open.
    Status copy_files(std::span<const std::string> paths, bool cut);
    // The name a registered format was given (as first registered), or none.
    std::optional<std::string> format_name(win::ClipboardFormat format);

    // The next `count` registrations fail.
    void fail_registrations(unsigned count);
    // The next `count` allocations fail (not enough memory).
    void fail_allocations(unsigned count);
    // Another program holds the clipboard open for this long from now: opens fail until then.
    void hold_by_other_program(std::chrono::milliseconds how_long);
    // How many opens were refused so far.
    unsigned refused_opens();

private:
    struct Block {
        std::vector<std::uint8_t> bytes;
        unsigned locks = 0;
        bool on_clipboard = false;
    };

    bool refuse(std::uint32_t code);  // records the calling thread's error; false
    bool held_by_other(const std::unique_lock<std::mutex>&) const;
    bool open_here(const std::unique_lock<std::mutex>&) const;
    // Drops the content; the data object that was on the clipboard is handed back, to be released
    // once the lock is gone.
    [[nodiscard]] win::ComPtr<win::DataObject> empty_locked();
    // Runs GetData of the object on its apartment thread.
    win::HResult render(const win::ComPtr<win::DataObject>& object, std::uint32_t apartment, win::ClipboardFormat format,
                        win::StgMedium& medium, std::chrono::milliseconds limit);
    std::vector<std::uint8_t> block_bytes(win::GlobalHandle block);
    void place_locked(win::ClipboardFormat format, std::uint64_t block);
    std::uint64_t alloc_locked(std::vector<std::uint8_t> bytes);
    win::ClipboardFormat register_locked(const std::unique_lock<std::mutex>&, std::string_view name);

    const Clock clock_;
    Desktop* const desktop_;
    std::mutex mu_;
    // The data object of the last OleSetClipboard while its content is the clipboard's, the
    // apartment thread it came from and the formats it listed; `generation` counts placements, so a
    // rendering that finishes after the clipboard changed is dropped.
    win::ComPtr<win::DataObject> delayed_;
    std::uint32_t delayed_apartment_ = 0;
    std::vector<win::FormatEtc> delayed_formats_;
    std::uint64_t generation_ = 0;
    std::unordered_map<std::thread::id, bool> ole_threads_;
    unsigned failing_ole_sets_ = 0;
    bool ole_initialize_held_ = false;
    std::condition_variable ole_initialize_released_;
    win::HResult ole_set_failure_ = win::kEFail;
    std::uint32_t sequence_ = 1;
    std::vector<std::pair<win::ClipboardFormat, std::uint64_t>> content_;
    std::unordered_map<std::uint64_t, Block> blocks_;
    std::uint64_t next_block_ = 0x10;
    std::optional<std::thread::id> open_by_;
    win::WindowHandle open_owner_;
    win::WindowHandle owner_;
    std::map<std::string, win::ClipboardFormat> registered_;  // by lower-case name
    std::map<win::ClipboardFormat, std::string> names_;
    win::ClipboardFormat next_registered_ = win::kFirstRegisteredFormat;
    std::unordered_map<std::thread::id, std::uint32_t> last_error_;
    unsigned failing_registrations_ = 0;
    unsigned failing_allocations_ = 0;
    unsigned refused_opens_ = 0;
    Clock::steady_time held_until_{};
};

}  // namespace korvane::sim

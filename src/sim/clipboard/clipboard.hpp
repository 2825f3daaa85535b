#pragma once
// The simulated clipboard, with its OLE side: one per machine. It behaves as the clipboard code
// expects Windows to: registered names get numbers from 0xC000, one per name in any case; the
// sequence number grows on every empty and every set, never on a read; the clipboard is open for one
// thread at a time; a block handed to set becomes the clipboard's; the owner is the window given to
// the open that emptied the clipboard.
//
// Its driver members act as the user or another program would (copying, pasting), report its state,
// and switch failures on (a registration, an allocation, the clipboard held open by another program
// for a while). They and the seam's members may be called from any thread; one mutex guards the
// whole state and is never held while the caller works on a locked block.
#include <chrono>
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

#include "util/error.hpp"
#include "util/time.hpp"
#include "win/clipboard_api.hpp"

namespace korvane::sim {

// The window of the programs the user copies from (the driver's copies name it as owner).
inline constexpr win::WindowHandle kUserProgramWindow{0x7000'0001};

struct ClipboardState {
    std::uint32_t sequence = 0;
    std::vector<win::ClipboardFormat> formats;  // in the order they were set
    win::WindowHandle owner;
    bool open = false;  // by some thread of the machine, or held by another program
};

class Clipboard final : public win::ClipboardApi, public win::OleClipboard {
public:
    explicit Clipboard(Clock clock = system_clock()) : clock_(std::move(clock)) {}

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

    // ---- the driver ----
    // The user copies text in a program: the clipboard then holds it as Unicode text, owned by that
    // program's window. Fails while the clipboard is open.
    Status copy_text(std::string_view utf8);
    // A program pastes: the Unicode text up to its first NUL. Fails while the clipboard is open or
    // holds no text.
    Result<std::string> paste_text();
    ClipboardState state();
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
    void empty_locked();
    void place_locked(win::ClipboardFormat format, std::uint64_t block);
    std::uint64_t alloc_locked(std::vector<std::uint8_t> bytes);
    win::ClipboardFormat register_locked(const std::unique_lock<std::mutex>&, std::string_view name);

    const Clock clock_;
    std::mutex mu_;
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

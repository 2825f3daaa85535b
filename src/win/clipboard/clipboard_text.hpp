#pragma once
// Text on the Windows clipboard, through the ClipboardApi seam: opening with retries, reading the
// Unicode text, and the clipboard backend that writes received text.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "clipboard/shared.hpp"
#include "win/clipboard_api.hpp"

namespace korvane::clipboard::platform {

// Opens of a writer or of the poll's text read: 6 attempts, 5 ms apart.
inline constexpr int kOpenAttempts = 6;
inline constexpr std::chrono::milliseconds kOpenRetryDelay{5};

// How a thread waits between two attempts; tests move a manual clock instead.
using Pause = std::function<void(std::chrono::milliseconds)>;
Pause sleeping_pause();

// "Access is denied. (os error 5)": the system's text for an error code of the clipboard calls.
std::string os_error_text(std::uint32_t code);

// The clipboard held open by the calling thread until this goes.
class OpenClipboard {
public:
    explicit OpenClipboard(win::ClipboardApi& api) : api_(&api) {}
    OpenClipboard(OpenClipboard&& o) noexcept : api_(std::exchange(o.api_, nullptr)) {}
    OpenClipboard& operator=(OpenClipboard&&) = delete;
    ~OpenClipboard() {
        if (api_) api_->close_clipboard();
    }

private:
    win::ClipboardApi* api_;
};

// Puts the bytes under the format (the clipboard open on this thread): a movable block, which the
// clipboard takes over.
Status set_clipboard_bytes(win::ClipboardApi& api, win::ClipboardFormat format, std::span<const std::uint8_t> bytes);

// Up to `attempts` opens with `pause` between them; on failure the last error code.
std::expected<OpenClipboard, std::uint32_t> open_clipboard_retrying(win::ClipboardApi& api, win::WindowHandle owner,
                                                                     int attempts, const Pause& pause);

// The clipboard's Unicode text (the clipboard open on this thread): half the block's size in UTF-16
// units, converted to UTF-8 and cut at its first NUL. None without the format, its data or its lock.
std::optional<std::string> read_unicode_text(win::ClipboardApi& api);

// Writes received text as the clipboard's Unicode text, and received images as "PNG" and CF_DIBV5.
class TextBackend final : public ClipboardBackend {
public:
    explicit TextBackend(win::ClipboardApi& api, Pause pause = sleeping_pause()) : api_(api), pause_(std::move(pause)) {}
    Status set_text(std::string_view utf8) override;
    Result<std::uint32_t> set_image(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba) override;

private:
    win::ClipboardApi& api_;
    Pause pause_;
};

}  // namespace korvane::clipboard::platform

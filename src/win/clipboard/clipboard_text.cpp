#include "win/clipboard/clipboard_text.hpp"

#include <cstring>
#include <thread>

#include <fmt/format.h>

#include "win/wide_string.hpp"

namespace korvane::clipboard::platform {

Pause sleeping_pause() {
    return [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
}

std::string os_error_text(std::uint32_t code) {
    std::string_view text;
    switch (code) {
        case win::kErrorSuccess: text = "The operation completed successfully."; break;
        case win::kErrorAccessDenied: text = "Access is denied."; break;
        case win::kErrorInvalidHandle: text = "The handle is invalid."; break;
        case win::kErrorNotEnoughMemory: text = "Not enough memory resources are available to process this command."; break;
        case win::kErrorClipboardNotOpen: text = "Thread does not have a clipboard open."; break;
        default: return fmt::format("Unknown error (os error {})", code);
    }
    return fmt::format("{} (os error {})", text, code);
}

std::expected<OpenClipboard, std::uint32_t> open_clipboard_retrying(win::ClipboardApi& api, win::WindowHandle owner,
                                                                     int attempts, const Pause& pause) {
    std::uint32_t error = win::kErrorSuccess;
    for (int i = 0; i < attempts; ++i) {
        if (i > 0) pause(kOpenRetryDelay);
        if (api.open_clipboard(owner)) return OpenClipboard(api);
        error = api.get_last_error();
    }
    return std::unexpected(error);
}

std::optional<std::string> read_unicode_text(win::ClipboardApi& api) {
    const win::GlobalHandle block = api.get_clipboard_data(win::kCfUnicodeText);
    if (!block) return std::nullopt;
    const std::size_t size = api.global_size(block);
    const std::uint8_t* p = api.global_lock(block);
    if (!p) return std::nullopt;
    const std::u16string units = win::load_utf16le(p, size);
    api.global_unlock(block);
    std::string text = win::to_utf8(units);
    if (auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
    return text;
}

Status TextBackend::set_text(std::string_view utf8) {
    auto open = open_clipboard_retrying(api_, win::WindowHandle{}, kOpenAttempts, pause_);
    if (!open) return fail("failed to open the clipboard: " + os_error_text(open.error()));
    if (!api_.empty_clipboard()) return fail("failed to empty the clipboard: " + os_error_text(api_.get_last_error()));
    const std::u16string units = win::to_utf16(utf8);
    const std::size_t bytes = (units.size() + 1) * 2;
    const win::GlobalHandle block = api_.global_alloc(win::kGmemMoveable, bytes);
    if (!block) return fail("failed to allocate clipboard memory: " + os_error_text(api_.get_last_error()));
    std::uint8_t* p = api_.global_lock(block);
    if (!p) {
        const auto error = api_.get_last_error();
        api_.global_free(block);
        return fail("failed to lock clipboard memory: " + os_error_text(error));
    }
    win::store_utf16le(units, p);
    p[bytes - 2] = 0;
    p[bytes - 1] = 0;
    api_.global_unlock(block);
    if (!api_.set_clipboard_data(win::kCfUnicodeText, block)) {
        const auto error = api_.get_last_error();
        api_.global_free(block);  // still ours: the clipboard did not take it
        return fail("failed to set clipboard data: " + os_error_text(error));
    }
    return {};
}

}  // namespace korvane::clipboard::platform

#include "win/clipboard/clipboard_text.hpp"

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "clipboard/image_codec.hpp"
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
    std::vector<std::uint8_t> bytes((units.size() + 1) * 2, 0);  // ends in a NUL unit
    win::store_utf16le(units, bytes.data());
    return set_clipboard_bytes(api_, win::kCfUnicodeText, bytes);
}

}  // namespace korvane::clipboard::platform

namespace korvane::clipboard::platform {

Status set_clipboard_bytes(win::ClipboardApi& api, win::ClipboardFormat format, std::span<const std::uint8_t> bytes) {
    const win::GlobalHandle block = api.global_alloc(win::kGmemMoveable, std::max<std::size_t>(bytes.size(), 1));
    if (!block) return fail("failed to allocate clipboard memory: " + os_error_text(api.get_last_error()));
    std::uint8_t* p = api.global_lock(block);
    if (!p) {
        const auto error = api.get_last_error();
        api.global_free(block);
        return fail("failed to lock clipboard memory: " + os_error_text(error));
    }
    if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
    api.global_unlock(block);
    if (!api.set_clipboard_data(format, block)) {
        const auto error = api.get_last_error();
        api.global_free(block);  // still ours: the clipboard did not take it
        return fail("failed to set clipboard data: " + os_error_text(error));
    }
    return {};
}

Result<std::uint32_t> TextBackend::set_image(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba) {
    {
        auto open = open_clipboard_retrying(api_, win::WindowHandle{}, kOpenAttempts, pause_);
        if (!open) return fail("failed to open the clipboard: " + os_error_text(open.error()));
        if (!api_.empty_clipboard()) return fail("failed to empty the clipboard: " + os_error_text(api_.get_last_error()));
        auto png = encode_png(width, height, rgba);
        if (!png) return std::unexpected(png.error());
        const win::ClipboardFormat png_format = api_.register_clipboard_format("PNG");
        if (png_format == 0) return fail("failed to register PNG: " + os_error_text(api_.get_last_error()));
        if (auto st = set_clipboard_bytes(api_, png_format, *png); !st) return std::unexpected(st.error());
        auto dib = rgba_to_dibv5(width, height, rgba);
        if (!dib) return std::unexpected(dib.error());
        if (auto st = set_clipboard_bytes(api_, win::kCfDibV5, *dib); !st) return std::unexpected(st.error());
    }
    return api_.get_clipboard_sequence_number();
}

}  // namespace korvane::clipboard::platform

#include "win/clipboard/clipboard_files.hpp"

#include <string>
#include <system_error>

#include "clipboard/signatures.hpp"
#include "logging.hpp"

#include "win/clipboard/clipboard_text.hpp"
#include "win/drop_files.hpp"
#include "win/wide_string.hpp"

namespace korvane::clipboard::platform {

namespace {

bool read_cut_flag(win::ClipboardApi& api) {
    const win::ClipboardFormat format = api.register_clipboard_format(win::kPreferredDropEffectFormat);
    if (format == 0 || !api.is_clipboard_format_available(format)) return false;
    const win::GlobalHandle block = api.get_clipboard_data(format);
    if (!block) return false;
    const std::size_t size = api.global_size(block);
    const std::uint8_t* p = api.global_lock(block);
    if (!p) return false;
    const bool cut = size >= 4 && (win::load_u32le(p) & win::kDropEffectMove) != 0;
    api.global_unlock(block);
    return cut;
}

}  // namespace

std::optional<ClipboardFileDrop> read_clipboard_file_drop(win::ClipboardApi& api) {
    if (!api.is_clipboard_format_available(win::kCfHdrop)) return std::nullopt;
    if (!api.open_clipboard(win::WindowHandle{})) return std::nullopt;
    OpenClipboard open(api);
    ClipboardFileDrop drop;
    if (const win::GlobalHandle h = api.get_clipboard_data(win::kCfHdrop)) {
        const std::uint32_t count = api.drag_query_file(h, win::kDragQueryCount, nullptr, 0);
        std::u16string buffer;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t length = api.drag_query_file(h, i, nullptr, 0);
            if (length == 0) continue;
            buffer.assign(static_cast<std::size_t>(length) + 1, u'\0');
            const std::uint32_t copied = api.drag_query_file(h, i, buffer.data(), length + 1);
            if (copied == 0) continue;
            buffer.resize(copied);
            drop.paths.emplace_back(win::to_utf8(buffer));
        }
    }
    drop.cut = read_cut_flag(api);
    return drop;
}

void set_clipboard_file_list(ClipboardShared& shared, win::ClipboardApi& api,
                             std::span<const std::filesystem::path> paths) {
    std::vector<std::filesystem::path> present;
    for (const auto& p : paths) {
        std::error_code ec;
        (void)std::filesystem::status(p, ec);
        if (!ec) present.push_back(p);
    }
    if (present.empty()) return;
    auto backend = lock_clipboard_backend(shared);  // keeps the poll off the clipboard while it changes
    mark_remote_write(shared, file_list_signature(present, false));
    std::vector<std::u16string> wide;
    wide.reserve(present.size());
    for (const auto& p : present) wide.push_back(win::to_utf16(p.string()));
    const auto block = win::drop_files_block(wide);
    if (!api.open_clipboard(win::WindowHandle{})) {
        logging::warn(kClipLog, "Failed to set clipboard file list: {}", os_error_text(api.get_last_error()));
        return;
    }
    {
        OpenClipboard open(api);
        if (!api.empty_clipboard()) {
            logging::warn(kClipLog, "Failed to set clipboard file list: {}", os_error_text(api.get_last_error()));
            return;
        }
        if (auto set = set_clipboard_bytes(api, win::kCfHdrop, block); !set) {
            logging::warn(kClipLog, "Failed to set clipboard file list: {}", set.error().text);
            return;
        }
        std::uint8_t effect[4];
        win::store_u32le(win::kDropEffectCopy, effect);
        const win::ClipboardFormat format = api.register_clipboard_format(win::kPreferredDropEffectFormat);
        if (format == 0) {
            logging::warn(kClipPlatformLog, "Failed to set clipboard drop effect: {}", os_error_text(api.get_last_error()));
        } else if (auto st = set_clipboard_bytes(api, format, effect); !st) {
            logging::warn(kClipPlatformLog, "Failed to set clipboard drop effect: {}", st.error().text);
        }
    }
    logging::info(kClipLog, "Clipboard file list set to {} received file(s)", present.size());
}

}  // namespace korvane::clipboard::platform

#include "win/clipboard/clipboard_files.hpp"

#include <string>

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

}  // namespace korvane::clipboard::platform

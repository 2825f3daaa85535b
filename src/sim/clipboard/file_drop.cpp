// Copied files on the simulated clipboard: the file manager's copy and DragQueryFileW.
#include <algorithm>

#include "sim/clipboard/clipboard.hpp"
#include "win/drop_files.hpp"

namespace korvane::sim {

std::uint32_t Clipboard::drag_query_file(win::GlobalHandle drop, std::uint32_t index, char16_t* buffer,
                                         std::uint32_t capacity) {
    std::unique_lock lock(mu_);
    auto it = blocks_.find(drop.value);
    if (it == blocks_.end()) {
        refuse(win::kErrorInvalidHandle);
        return 0;
    }
    const auto paths = win::drop_files_paths(it->second.bytes);
    if (!paths) return 0;
    if (index == win::kDragQueryCount) return static_cast<std::uint32_t>(paths->size());
    if (index >= paths->size()) return 0;
    const std::u16string& path = (*paths)[index];
    if (!buffer) return static_cast<std::uint32_t>(path.size());
    if (capacity == 0) return 0;
    const std::size_t n = std::min<std::size_t>(path.size(), capacity - 1);
    std::copy_n(path.begin(), n, buffer);
    buffer[n] = 0;
    return static_cast<std::uint32_t>(n);
}

Status Clipboard::copy_files(std::span<const std::string> paths, bool cut) {
    std::vector<std::u16string> wide;
    wide.reserve(paths.size());
    for (const auto& p : paths) wide.push_back(win::to_utf16(p));
    std::vector<std::uint8_t> effect(4, 0);
    win::store_u32le(cut ? win::kDropEffectMove : win::kDropEffectCopy | win::kDropEffectLink, effect.data());

    win::ComPtr<win::DataObject> old;  // released after the lock
    std::unique_lock lock(mu_);
    if (held_by_other(lock) || open_by_) return korvane::fail("the clipboard is open");
    const win::ClipboardFormat effect_format = register_locked(lock, win::kPreferredDropEffectFormat);
    old = empty_locked();
    owner_ = kUserProgramWindow;
    place_locked(win::kCfHdrop, alloc_locked(win::drop_files_block(wide)));
    place_locked(effect_format, alloc_locked(std::move(effect)));
    return {};
}

}  // namespace korvane::sim

#include "clipboard/ids.hpp"

#include <atomic>

namespace korvane::clipboard {

namespace {
std::atomic<std::uint64_t> g_clipboard_id_count{1};
}  // namespace

std::uint64_t next_clipboard_id(const Clock& clock) {
    const std::uint64_t count = g_clipboard_id_count.fetch_add(1, std::memory_order_relaxed);
    return count ^ (clock.unix_ms() << 16);
}

}  // namespace korvane::clipboard

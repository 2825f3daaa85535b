#pragma once
// Progress lines of a transfer: one each time the count passes a mark, and one at the end.
#include <cstdint>

#include "util/time.hpp"

namespace korvane {

// True when `done` has reached `mark` or the whole `total`; then moves `mark` past `done` in whole
// steps, so that a chunk spanning several steps gives one line, not one per step. A mark that has
// saturated stays there: the transfer then reports only its end.
constexpr bool progress_mark_due(std::uint64_t done, std::uint64_t total, std::uint64_t& mark, std::uint64_t step) {
    if (done < mark && done != total) return false;
    while (mark <= done && mark != UINT64_MAX) mark = saturating_add(mark, step);
    return true;
}

}  // namespace korvane

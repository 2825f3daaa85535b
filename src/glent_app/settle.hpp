#pragma once
// Settling a dropped screen card: the card snaps against an edge of another card (kept off the Local
// card), every other card is placed again around the Local card and the moved one, touching what is
// placed and staying near where it was, and the shared compaction repairs what still overlaps or hangs
// loose. Runs on a copy of the layout; every position change is stamped with this machine's source.
// Each step is logged at information level (target korvane::screen_layout).
#include "screen_layout/model.hpp"
#include "util/time.hpp"

namespace korvane::glent_app {

void settle_screen_layout(screen_layout::ScreenLayout& layout, const screen_layout::ScreenNodeId& moved,
                          const Clock& clock = system_clock());

}  // namespace korvane::glent_app

#pragma once
// Edge switching needs screens that lie edge to edge without overlapping. Compaction repairs a layout in
// which two screens overlap or a screen is cut off from the Local screen: the Local screen stays, and
// every other screen is placed again, one after another, at the best free spot next to what is already
// placed. The outcome depends only on the nodes, not on their order in `screens`, except between nodes
// that share one key (two entries for one device): those keep their order in the file.
#include <cstdint>
#include <vector>

#include "screen_layout/model.hpp"

namespace korvane::screen_layout {

struct ScreenPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

// (x + w / 2, y + h / 2), wrapping in 32 bits.
ScreenPoint rect_centre(const ScreenRect& r);
// Squared distance from 32-bit differences, in 64 bits (saturating in the one case that would overflow).
std::int64_t squared_distance(ScreenPoint a, ScreenPoint b);

// Edge to edge with a strictly overlapping span; meeting only at a corner is not connected.
bool screens_connected(const ScreenRect& a, const ScreenRect& b);

// Two screens of `screens` overlap, or one cannot be reached from the Local screen over connected ones.
bool layout_needs_compaction(const ScreenLayout& layout);

// The twelve positions of a w x h rectangle against the sides of `p`: right, left, below, above, each
// aligned to the start, the end and the middle of that side.
std::vector<ScreenPoint> side_positions(const ScreenRect& p, std::int32_t w, std::int32_t h);

// The rings of positions around the Local rectangle `local` for a w x h rectangle, out to `rings`.
std::vector<ScreenPoint> ring_positions(const ScreenRect& local, std::int32_t w, std::int32_t h, std::int32_t rings);

struct CandidateScore {
    bool overlaps = false;  // some placed rectangle intersects the candidate
    bool touches = false;   // some placed rectangle touches it
    std::int64_t dist_local = 0;
    std::int64_t dist_old = 0;
    std::uint32_t abs_y = 0;
    std::uint32_t abs_x = 0;
};

// Free before overlapping, touching before not, then nearer the Local centre, nearer the old centre,
// smaller |y|, smaller |x|.
bool candidate_less(const CandidateScore& a, const CandidateScore& b);

struct ScoredCandidate {
    ScreenPoint pos;
    CandidateScore score;
};

// Every position for a w x h rectangle next to `placed` (sides of each placed rectangle in placement
// order, then the rings around `local`), scored against `placed`, sorted stably by candidate_less, with
// a position equal to the one before it left out.
std::vector<ScoredCandidate> ranked_candidates(const std::vector<ScreenRect>& placed, const ScreenRect& local,
                                               std::int32_t w, std::int32_t h, ScreenPoint old_centre);

// The first free position that touches, else the first free one, else right of `local`, top-aligned.
ScreenPoint choose_candidate(const std::vector<ScoredCandidate>& ranked, const ScreenRect& local);

// Order of placement: online and enabled first, then online, then enabled, then the rest; within a
// class nearer the Local centre first; then by node key, byte-wise.
bool compaction_node_order(const ScreenNode& a, const ScreenNode& b, ScreenPoint local_centre);

// Compacts when the layout needs it. Only x, y and the geometry stamps of nodes in `screens` change;
// the Local node never moves. Returns whether a node moved.
bool compact_screen_layout(ScreenLayout& layout, const Clock& clock = system_clock());

}  // namespace korvane::screen_layout

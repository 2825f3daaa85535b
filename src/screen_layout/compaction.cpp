#include "screen_layout/compaction.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>

#include "logging.hpp"

namespace korvane::screen_layout {

ScreenPoint rect_centre(const ScreenRect& r) { return {wrap_add(r.x, r.w / 2), wrap_add(r.y, r.h / 2)}; }

std::int64_t squared_distance(ScreenPoint a, ScreenPoint b) {
    auto dx = static_cast<std::int64_t>(wrap_sub(a.x, b.x));
    auto dy = static_cast<std::int64_t>(wrap_sub(a.y, b.y));
    // Each square is at most 2^62; only two of them at that bound together pass the i64 range.
    std::int64_t sx = dx * dx;
    std::int64_t sy = dy * dy;
    if (sx > std::numeric_limits<std::int64_t>::max() - sy) return std::numeric_limits<std::int64_t>::max();
    return sx + sy;
}

namespace {
// The gap between spans [a1, a2) and [b1, b2) is zero unless one ends before the other begins.
bool gap_is_zero(std::int32_t a1, std::int32_t a2, std::int32_t b1, std::int32_t b2) {
    return !(a2 < b1) && !(b2 < a1);
}
bool spans_overlap(std::int32_t a1, std::int32_t a2, std::int32_t b1, std::int32_t b2) { return a1 < b2 && b1 < a2; }

std::uint32_t unsigned_abs(std::int32_t v) {
    auto u = static_cast<std::uint32_t>(v);
    return v < 0 ? 0u - u : u;
}
}  // namespace

bool screens_connected(const ScreenRect& a, const ScreenRect& b) {
    const std::int32_t ax2 = wrap_add(a.x, a.w), ay2 = wrap_add(a.y, a.h);
    const std::int32_t bx2 = wrap_add(b.x, b.w), by2 = wrap_add(b.y, b.h);
    return (spans_overlap(a.y, ay2, b.y, by2) && gap_is_zero(a.x, ax2, b.x, bx2)) ||
           (spans_overlap(a.x, ax2, b.x, bx2) && gap_is_zero(a.y, ay2, b.y, by2));
}

bool layout_needs_compaction(const ScreenLayout& layout) {
    const auto& screens = layout.screens;
    std::vector<ScreenRect> rects;
    rects.reserve(screens.size());
    for (const ScreenNode& n : screens) rects.push_back(screen_logical_rect(n));

    for (std::size_t i = 0; i < rects.size(); ++i) {
        for (std::size_t j = i + 1; j < rects.size(); ++j) {
            if (rect_intersects(rects[i], rects[j])) return true;
        }
    }

    auto local = std::find_if(screens.begin(), screens.end(), [](const ScreenNode& n) { return is_local(n.id); });
    if (local == screens.end() || screens.size() < 2) return false;

    std::vector<bool> reached(screens.size(), false);
    std::vector<std::size_t> queue{static_cast<std::size_t>(local - screens.begin())};
    reached[queue.front()] = true;
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const ScreenRect& from = rects[queue[head]];
        for (std::size_t j = 0; j < rects.size(); ++j) {
            if (!reached[j] && screens_connected(from, rects[j])) {
                reached[j] = true;
                queue.push_back(j);
            }
        }
    }
    return queue.size() != screens.size();
}

std::vector<ScreenPoint> side_positions(const ScreenRect& p, std::int32_t w, std::int32_t h) {
    const std::int32_t right = wrap_add(p.x, p.w), left = wrap_sub(p.x, w);
    const std::int32_t below = wrap_add(p.y, p.h), above = wrap_sub(p.y, h);
    const std::int32_t y_end = wrap_sub(below, h), y_mid = wrap_add(p.y, wrap_sub(p.h, h) / 2);
    const std::int32_t x_end = wrap_sub(right, w), x_mid = wrap_add(p.x, wrap_sub(p.w, w) / 2);
    return {
        {right, p.y}, {right, y_end}, {right, y_mid},  //
        {left, p.y},  {left, y_end},  {left, y_mid},   //
        {p.x, below}, {x_end, below}, {x_mid, below},  //
        {p.x, above}, {x_end, above}, {x_mid, above},
    };
}

std::vector<ScreenPoint> ring_positions(const ScreenRect& l, std::int32_t w, std::int32_t h, std::int32_t rings) {
    const std::int32_t step_w = std::max({w, l.w, 1});
    const std::int32_t step_h = std::max({h, l.h, 1});
    std::vector<ScreenPoint> out;
    out.reserve(static_cast<std::size_t>(std::max(rings, 0)) * 8);
    for (std::int32_t k = 1; k <= rings; ++k) {
        const std::int32_t right = wrap_add(wrap_add(l.x, l.w), wrap_mul(step_w, k - 1));
        const std::int32_t left = wrap_sub(l.x, wrap_mul(step_w, k));
        const std::int32_t below = wrap_add(wrap_add(l.y, l.h), wrap_mul(step_h, k - 1));
        const std::int32_t above = wrap_sub(l.y, wrap_mul(step_h, k));
        out.insert(out.end(), {{right, l.y}, {left, l.y}, {l.x, below}, {l.x, above},
                               {right, below}, {right, above}, {left, below}, {left, above}});
    }
    return out;
}

bool candidate_less(const CandidateScore& a, const CandidateScore& b) {
    if (a.overlaps != b.overlaps) return !a.overlaps;
    if (a.touches != b.touches) return a.touches;
    if (a.dist_local != b.dist_local) return a.dist_local < b.dist_local;
    if (a.dist_old != b.dist_old) return a.dist_old < b.dist_old;
    if (a.abs_y != b.abs_y) return a.abs_y < b.abs_y;
    return a.abs_x < b.abs_x;
}

namespace {
int node_class(const ScreenNode& n) {
    if (n.online) return n.enabled ? 0 : 1;
    return n.enabled ? 2 : 3;
}
}  // namespace

bool compaction_node_order(const ScreenNode& a, const ScreenNode& b, ScreenPoint local_centre) {
    if (int ca = node_class(a), cb = node_class(b); ca != cb) return ca < cb;
    std::int64_t da = squared_distance(rect_centre(screen_logical_rect(a)), local_centre);
    std::int64_t db = squared_distance(rect_centre(screen_logical_rect(b)), local_centre);
    if (da != db) return da < db;
    return screen_node_key(a) < screen_node_key(b);
}

std::vector<ScoredCandidate> ranked_candidates(const std::vector<ScreenRect>& placed, const ScreenRect& local,
                                               std::int32_t lw, std::int32_t lh, ScreenPoint old_centre) {
    std::vector<ScreenPoint> positions;
    for (const ScreenRect& p : placed) {
        auto sides = side_positions(p, lw, lh);
        positions.insert(positions.end(), sides.begin(), sides.end());
    }
    auto rings = ring_positions(local, lw, lh, static_cast<std::int32_t>(placed.size()) + 8);
    positions.insert(positions.end(), rings.begin(), rings.end());

    const ScreenPoint local_centre = rect_centre(local);
    std::vector<ScoredCandidate> out;
    out.reserve(positions.size());
    for (ScreenPoint pos : positions) {
        const ScreenRect r{pos.x, pos.y, lw, lh};
        CandidateScore s;
        for (const ScreenRect& p : placed) {
            s.overlaps = s.overlaps || rect_intersects(r, p);
            s.touches = s.touches || rect_touches(r, p);
        }
        s.dist_local = squared_distance(rect_centre(r), local_centre);
        s.dist_old = squared_distance(rect_centre(r), old_centre);
        s.abs_y = unsigned_abs(pos.y);
        s.abs_x = unsigned_abs(pos.x);
        out.push_back({pos, s});
    }
    std::stable_sort(out.begin(), out.end(), [](const ScoredCandidate& a, const ScoredCandidate& b) {
        return candidate_less(a.score, b.score);
    });
    auto same_spot = [](const ScoredCandidate& a, const ScoredCandidate& b) { return a.pos == b.pos; };
    out.erase(std::unique(out.begin(), out.end(), same_spot), out.end());
    return out;
}

ScreenPoint choose_candidate(const std::vector<ScoredCandidate>& ranked, const ScreenRect& local) {
    auto it = std::find_if(ranked.begin(), ranked.end(),
                           [](const ScoredCandidate& c) { return !c.score.overlaps && c.score.touches; });
    if (it == ranked.end()) {
        it = std::find_if(ranked.begin(), ranked.end(), [](const ScoredCandidate& c) { return !c.score.overlaps; });
    }
    if (it != ranked.end()) return it->pos;
    return {wrap_add(local.x, local.w), local.y};
}

namespace {

std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// The rectangles placed so far, with a grid over those of ordinary size so that a candidate is tested
// only against the rectangles near it. The answers are exact whatever the coordinates: a rectangle that
// wraps the 32-bit range or covers many cells is kept in a list that every query scans, and a query
// rectangle of that kind scans everything. For two rectangles that do not wrap, intersecting or
// touching needs a shared cell of the query widened by one pixel on every side.
class PlacedIndex {
public:
    explicit PlacedIndex(std::int64_t cell) : cell_(std::max<std::int64_t>(cell, 1)) {}

    void add(const ScreenRect& r) {
        const auto at = static_cast<std::uint32_t>(rects_.size());
        rects_.push_back(r);
        if (auto span = cells_of(r, 0); span && span->count() <= kMaxCells) {
            for (std::int64_t cx = span->x0; cx <= span->x1; ++cx) {
                for (std::int64_t cy = span->y0; cy <= span->y1; ++cy) grid_[key(cx, cy)].push_back(at);
            }
        } else {
            loose_.push_back(at);
        }
    }

    CandidateScore score(const ScreenRect& r) const {
        CandidateScore s;
        auto visit = [&](std::uint32_t i) {
            s.overlaps = s.overlaps || rect_intersects(r, rects_[i]);
            s.touches = s.touches || rect_touches(r, rects_[i]);
            return s.overlaps;  // nothing more to learn
        };
        auto span = cells_of(r, 1);
        if (!span || span->count() > kMaxQueryCells) {
            for (std::uint32_t i = 0; i < rects_.size() && !visit(i); ++i) {
            }
            return s;
        }
        for (std::uint32_t i : loose_) {
            if (visit(i)) return s;
        }
        for (std::int64_t cx = span->x0; cx <= span->x1; ++cx) {
            for (std::int64_t cy = span->y0; cy <= span->y1; ++cy) {
                auto it = grid_.find(key(cx, cy));
                if (it == grid_.end()) continue;
                for (std::uint32_t i : it->second) {
                    if (visit(i)) return s;
                }
            }
        }
        return s;
    }

private:
    static constexpr std::int64_t kMaxCells = 64;
    static constexpr std::int64_t kMaxQueryCells = 256;
    struct CellSpan {
        std::int64_t x0, x1, y0, y1;
        std::int64_t count() const { return (x1 - x0 + 1) * (y1 - y0 + 1); }
    };
    // The cells under the pixels of `r` widened by `margin`; none when `r` wraps the 32-bit range.
    std::optional<CellSpan> cells_of(const ScreenRect& r, std::int64_t margin) const {
        const std::int64_t x2 = std::int64_t{r.x} + r.w, y2 = std::int64_t{r.y} + r.h;
        if (r.w < 1 || r.h < 1 || x2 > INT32_MAX || y2 > INT32_MAX) return std::nullopt;
        return CellSpan{floor_div(r.x - margin, cell_), floor_div(x2 - 1 + margin, cell_), floor_div(r.y - margin, cell_),
                        floor_div(y2 - 1 + margin, cell_)};
    }
    static std::uint64_t key(std::int64_t cx, std::int64_t cy) {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(cx)) << 32) | static_cast<std::uint32_t>(cy);
    }

    std::int64_t cell_;
    std::vector<ScreenRect> rects_;
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> grid_;
    std::vector<std::uint32_t> loose_;
};

// One candidate position with the parts of its rank that do not depend on what is placed.
struct Candidate {
    ScreenPoint pos;
    std::int64_t dist_local = 0;
    // Generation order: the sides of each placed rectangle in placement order, then the rings.
    std::uint64_t gen = 0;
};
constexpr std::uint64_t kRingGenerations = 1ULL << 40;

// Later first, so that the heap's top is the nearest to the Local centre, then the earliest generated.
bool heap_after(const Candidate& a, const Candidate& b) {
    if (a.dist_local != b.dist_local) return a.dist_local > b.dist_local;
    return a.gen > b.gen;
}

// The candidates of one screen size, kept from node to node. What is placed only grows, so a position
// that overlaps a placed rectangle once does so for good and leaves the pool; one that touches stays
// touching. The pool takes the sides of newly placed rectangles and new rings as they come.
struct SizePool {
    std::int32_t w = 0;
    std::int32_t h = 0;
    std::size_t sides_of = 0;  // placed rectangles whose sides are in the pool
    std::int32_t rings = 0;
    std::vector<Candidate> heap;

    void push(ScreenPoint pos, ScreenPoint local_centre, std::uint64_t gen) {
        const ScreenRect r{pos.x, pos.y, w, h};
        heap.push_back({pos, squared_distance(rect_centre(r), local_centre), gen});
        std::push_heap(heap.begin(), heap.end(), heap_after);
    }
    void catch_up(const std::vector<ScreenRect>& placed, const ScreenRect& local) {
        const ScreenPoint c = rect_centre(local);
        for (; sides_of < placed.size(); ++sides_of) {
            const auto sides = side_positions(placed[sides_of], w, h);
            for (std::size_t j = 0; j < sides.size(); ++j) push(sides[j], c, sides_of * sides.size() + j);
        }
        const auto want = static_cast<std::int32_t>(placed.size()) + 8;
        if (rings < want) {
            const auto all = ring_positions(local, w, h, want);
            for (auto i = static_cast<std::size_t>(rings) * 8; i < all.size(); ++i) push(all[i], c, kRingGenerations + i);
            rings = want;
        }
    }
};

// The rest of the rank after the distance to the Local centre, generation order last.
struct TieKey {
    std::int64_t dist_old;
    std::uint32_t abs_y;
    std::uint32_t abs_x;
    std::uint64_t gen;
    auto operator<=>(const TieKey&) const = default;
};

// The position that ranked_candidates and choose_candidate would pick for a w x h node whose old
// centre is `old_centre`, found without ranking them all: the pool is walked from the nearest to the
// Local centre, and only until the nearest free position that touches is known.
ScreenPoint choose_from_pool(SizePool& pool, const PlacedIndex& index, const ScreenRect& local, ScreenPoint old_centre) {
    auto tie_key = [&](const Candidate& c) {
        const ScreenRect r{c.pos.x, c.pos.y, pool.w, pool.h};
        return TieKey{squared_distance(rect_centre(r), old_centre), unsigned_abs(c.pos.y), unsigned_abs(c.pos.x), c.gen};
    };
    std::vector<Candidate> free_ones;
    std::optional<std::int64_t> touching_at;
    std::optional<std::pair<TieKey, ScreenPoint>> best;
    while (!pool.heap.empty()) {
        const Candidate top = pool.heap.front();
        if (touching_at && top.dist_local != *touching_at) break;
        std::pop_heap(pool.heap.begin(), pool.heap.end(), heap_after);
        pool.heap.pop_back();
        const CandidateScore s = index.score({top.pos.x, top.pos.y, pool.w, pool.h});
        if (s.overlaps) continue;  // for good
        free_ones.push_back(top);
        if (!s.touches) continue;
        touching_at = top.dist_local;
        const TieKey k = tie_key(top);
        if (!best || k < best->first) best = {k, top.pos};
    }
    std::optional<ScreenPoint> chosen;
    if (best) {
        chosen = best->second;
    } else if (!free_ones.empty()) {
        // Nothing free touches: the nearest free position, by the same rank.
        auto nearest = std::min_element(free_ones.begin(), free_ones.end(), [&](const Candidate& a, const Candidate& b) {
            if (a.dist_local != b.dist_local) return a.dist_local < b.dist_local;
            return tie_key(a) < tie_key(b);
        });
        chosen = nearest->pos;
    }
    for (const Candidate& c : free_ones) {
        pool.heap.push_back(c);
        std::push_heap(pool.heap.begin(), pool.heap.end(), heap_after);
    }
    return chosen.value_or(ScreenPoint{wrap_add(local.x, local.w), local.y});
}

// The side of a typical screen: the grid's cell.
std::int64_t typical_side(const std::vector<ScreenNode>& screens) {
    std::vector<std::int32_t> sides;
    sides.reserve(screens.size());
    for (const ScreenNode& n : screens) {
        const ScreenRect r = screen_logical_rect(n);
        sides.push_back(std::max(r.w, r.h));
    }
    if (sides.empty()) return 1;
    std::nth_element(sides.begin(), sides.begin() + static_cast<std::ptrdiff_t>(sides.size() / 2), sides.end());
    return sides[sides.size() / 2];
}

}  // namespace

bool compact_screen_layout(ScreenLayout& layout, const Clock& clock) {
    if (!layout_needs_compaction(layout)) return false;
    const ScreenNode* local_ptr = local_node(layout);
    if (!local_ptr) return false;

    const ScreenRect local = screen_logical_rect(*local_ptr);
    const ScreenPoint local_centre = rect_centre(local);
    // The log of every candidate needs them all ranked; without it the pools find the same choice
    // with far less work, which keeps a layout of many screens from holding the main loop.
    const bool log_info = logging::enabled(logging::Level::Info, kLogTarget);

    std::vector<ScreenNode> order;
    for (const ScreenNode& n : layout.screens) {
        if (!is_local(n.id)) order.push_back(n);
    }
    std::stable_sort(order.begin(), order.end(), [&](const ScreenNode& a, const ScreenNode& b) {
        return compaction_node_order(a, b, local_centre);
    });

    struct Placement {
        ScreenNodeId id;
        ScreenPoint pos;
    };
    std::vector<ScreenRect> placed{local};
    PlacedIndex index(typical_side(layout.screens));
    index.add(local);
    std::map<std::pair<std::int32_t, std::int32_t>, SizePool> pools;
    std::vector<Placement> result;
    for (const ScreenNode& node : order) {
        const ScreenRect old = screen_logical_rect(node);
        ScreenPoint chosen;
        if (log_info) {
            const auto ranked = ranked_candidates(placed, local, old.w, old.h, rect_centre(old));
            for (std::size_t rank = 0; rank < ranked.size(); ++rank) {
                const ScoredCandidate& c = ranked[rank];
                logging::info(kLogTarget,
                              "[layout:compact] candidate id={} label={} rank={} pos=({}, {}) right={} bottom={} "
                              "overlaps={} touches={} dist_local={} dist_old={}",
                              node.id, node.label, rank, c.pos.x, c.pos.y, wrap_add(c.pos.x, old.w),
                              wrap_add(c.pos.y, old.h), c.score.overlaps, c.score.touches, c.score.dist_local,
                              c.score.dist_old);
            }
            chosen = choose_candidate(ranked, local);
            logging::info(kLogTarget,
                          "[layout:compact] place id={} label={} old=({}, {}) new=({}, {}) size={}x{} placed_count={}",
                          node.id, node.label, node.x, node.y, chosen.x, chosen.y, old.w, old.h, placed.size());
        } else {
            SizePool& pool = pools[{old.w, old.h}];
            pool.w = old.w;
            pool.h = old.h;
            pool.catch_up(placed, local);
            chosen = choose_from_pool(pool, index, local, rect_centre(old));
        }
        placed.push_back({chosen.x, chosen.y, old.w, old.h});
        index.add(placed.back());
        result.push_back({node.id, chosen});
    }

    const std::uint64_t source = next_local_stamp_source(layout);
    bool moved = false;
    for (const Placement& p : result) {
        ScreenNode* node = find_screen_node(layout.screens, p.id);
        if (!node || (node->x == p.pos.x && node->y == p.pos.y)) continue;
        node->x = p.pos.x;
        node->y = p.pos.y;
        stamp_screen_geometry(*node, source, clock);
        moved = true;
    }
    return moved;
}

}  // namespace korvane::screen_layout

#include "glent_app/settle.hpp"

#include <algorithm>
#include <cstdlib>
#include <deque>

#include "glent_app/canvas.hpp"
#include "logging.hpp"
#include "screen_layout/compaction.hpp"

namespace korvane::glent_app {

namespace sl = screen_layout;
using sl::ScreenPoint;
using sl::ScreenRect;

namespace {

constexpr std::string_view kTarget = sl::kLogTarget;

std::uint32_t abs32(std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    return v < 0 ? 0u - u : u;
}

ScreenRect rect_at(ScreenPoint p, std::int32_t w, std::int32_t h) { return ScreenRect{p.x, p.y, w, h}; }

std::int32_t right_of(const ScreenRect& r) { return sl::wrap_add(r.x, r.w); }
std::int32_t bottom_of(const ScreenRect& r) { return sl::wrap_add(r.y, r.h); }

// Moves the node and stamps it when its position changes; true then.
bool place(sl::ScreenLayout& layout, std::size_t index, ScreenPoint to, const Clock& clock) {
    const std::uint64_t source = sl::next_local_stamp_source(layout);
    sl::ScreenNode& n = layout.screens[index];
    if (n.x == to.x && n.y == to.y) return false;
    n.x = to.x;
    n.y = to.y;
    sl::stamp_screen_geometry(n, source, clock);
    return true;
}

int state_rank(const sl::ScreenNode& n) { return (n.online ? 0 : 2) + (n.enabled ? 0 : 1); }

template <class Less>
void sort_and_dedupe(std::vector<ScreenPoint>& positions, Less less) {
    std::stable_sort(positions.begin(), positions.end(), less);
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
}

bool overlaps_any(const ScreenRect& r, const std::vector<ScreenRect>& others) {
    return std::any_of(others.begin(), others.end(), [&](const ScreenRect& o) { return sl::rect_intersects(r, o); });
}
bool touches_any(const ScreenRect& r, const std::vector<ScreenRect>& others) {
    return std::any_of(others.begin(), others.end(), [&](const ScreenRect& o) { return sl::rect_touches(r, o); });
}

// The snap target of the moved card M (not the Local card), before it is kept off the Local card.
ScreenPoint snap(const sl::ScreenLayout& layout, std::size_t mi) {
    const sl::ScreenNode& m = layout.screens[mi];
    const ScreenRect mr = sl::screen_logical_rect(m);
    const ScreenPoint raw{m.x, m.y};
    const ScreenPoint c = sl::rect_centre(mr);
    logging::info(kTarget, "[layout:settle] snap-search id={} from=({}, {}) size={}x{}", m.id, raw.x, raw.y, mr.w, mr.h);
    const sl::ScreenNode* local = sl::local_node(layout);
    const std::optional<ScreenRect> lr = local ? std::optional(sl::screen_logical_rect(*local)) : std::nullopt;

    std::vector<ScreenPoint> candidates;
    std::vector<ScreenRect> others;
    for (std::size_t i = 0; i < layout.screens.size(); ++i) {
        if (i == mi) continue;
        const sl::ScreenNode& a = layout.screens[i];
        const ScreenRect ar = sl::screen_logical_rect(a);
        others.push_back(ar);
        logging::info(kTarget, "[layout:settle] anchor id={} label={} pos=({}, {}) size={}x{} right={} bottom={}", a.id,
                      a.label, ar.x, ar.y, ar.w, ar.h, right_of(ar), bottom_of(ar));
        auto sides = sl::side_positions(ar, mr.w, mr.h);
        candidates.insert(candidates.end(), sides.begin(), sides.end());
    }
    auto covers_local = [&](ScreenPoint p) { return lr && sl::rect_intersects(rect_at(p, mr.w, mr.h), *lr); };
    sort_and_dedupe(candidates, [&](ScreenPoint a, ScreenPoint b) {
        const bool oa = covers_local(a), ob = covers_local(b);
        if (oa != ob) return !oa;
        const auto da = sl::squared_distance(sl::rect_centre(rect_at(a, mr.w, mr.h)), c);
        const auto db = sl::squared_distance(sl::rect_centre(rect_at(b, mr.w, mr.h)), c);
        if (da != db) return da < db;
        if (abs32(a.y) != abs32(b.y)) return abs32(a.y) < abs32(b.y);
        return abs32(a.x) < abs32(b.x);
    });
    if (logging::enabled(logging::Level::Info, kTarget)) {
        for (std::size_t rank = 0; rank < candidates.size(); ++rank) {
            const ScreenRect r = rect_at(candidates[rank], mr.w, mr.h);
            logging::info(kTarget,
                          "[layout:settle] snap-candidate id={} rank={} pos=({}, {}) right={} bottom={} dist2={} "
                          "overlaps={} touches={}",
                          m.id, rank, r.x, r.y, right_of(r), bottom_of(r),
                          sl::squared_distance(sl::rect_centre(r), c), overlaps_any(r, others), touches_any(r, others));
        }
    }
    const ScreenPoint selected = candidates.empty() ? raw : candidates.front();
    logging::info(kTarget, "[layout:settle] snap-selected id={} pos=({}, {})", m.id, selected.x, selected.y);

    ScreenPoint target = selected;
    if (lr) {
        for (int pass = 0; pass < 4 && sl::rect_intersects(rect_at(target, mr.w, mr.h), *lr); ++pass) {
            const ScreenPoint shifts[] = {
                {sl::wrap_sub(lr->x, sl::wrap_add(target.x, mr.w)), 0},
                {sl::wrap_sub(right_of(*lr), target.x), 0},
                {0, sl::wrap_sub(lr->y, sl::wrap_add(target.y, mr.h))},
                {0, sl::wrap_sub(bottom_of(*lr), target.y)},
            };
            const ScreenPoint* best = &shifts[0];
            for (const auto& s : shifts) {
                if (std::uint64_t(abs32(s.x)) + abs32(s.y) < std::uint64_t(abs32(best->x)) + abs32(best->y)) best = &s;
            }
            target = {sl::wrap_add(target.x, best->x), sl::wrap_add(target.y, best->y)};
        }
    }
    logging::info(kTarget, "[layout:settle] fixed-avoid id={} snapped=({}, {}) adjusted=({}, {})", m.id, selected.x,
                  selected.y, target.x, target.y);
    return target;
}

struct ResolveScore {
    bool overlaps;
    bool detached;  // touches no placed rectangle
    std::int64_t dist_old;
    std::int64_t dist_local;
    std::uint32_t abs_y;
    std::uint32_t abs_x;
    auto key() const { return std::tuple(overlaps, detached, dist_old, dist_local, abs_y, abs_x); }
};

// Places every card that is neither the Local one nor the moved one again; true when one moved.
bool resolve(sl::ScreenLayout& layout, std::size_t mi, const Clock& clock) {
    auto local_it = std::find_if(layout.screens.begin(), layout.screens.end(), [](const sl::ScreenNode& n) { return sl::is_local(n.id); });
    const std::size_t li = static_cast<std::size_t>(local_it - layout.screens.begin());
    std::vector<sl::ScreenNodeId> fixed{sl::Local{}};
    if (!sl::is_local(layout.screens[mi].id)) fixed.push_back(layout.screens[mi].id);
    std::vector<ScreenRect> placed;
    for (const auto& id : fixed) {
        if (const sl::ScreenNode* n = sl::find_screen_node(layout.screens, id)) placed.push_back(sl::screen_logical_rect(*n));
    }
    const ScreenRect lr = sl::screen_logical_rect(layout.screens[li]);
    const ScreenPoint lc = sl::rect_centre(lr);

    std::vector<std::size_t> others;
    for (std::size_t i = 0; i < layout.screens.size(); ++i) {
        if (std::find(fixed.begin(), fixed.end(), layout.screens[i].id) == fixed.end()) others.push_back(i);
    }
    std::vector<std::string> keys(layout.screens.size());
    for (std::size_t i : others) keys[i] = sl::screen_node_key(layout.screens[i]);
    std::stable_sort(others.begin(), others.end(), [&](std::size_t a, std::size_t b) {
        const auto& na = layout.screens[a];
        const auto& nb = layout.screens[b];
        if (state_rank(na) != state_rank(nb)) return state_rank(na) < state_rank(nb);
        const auto da = sl::squared_distance(sl::rect_centre(sl::screen_logical_rect(na)), lc);
        const auto db = sl::squared_distance(sl::rect_centre(sl::screen_logical_rect(nb)), lc);
        if (da != db) return da < db;
        return keys[a] < keys[b];
    });

    bool changed = false;
    for (std::size_t oi : others) {
        const sl::ScreenNode& o = layout.screens[oi];
        const ScreenRect old = sl::screen_logical_rect(o);
        const ScreenPoint oc = sl::rect_centre(old);
        std::vector<ScreenPoint> candidates;
        for (const ScreenRect& p : placed) {
            auto sides = sl::side_positions(p, old.w, old.h);
            candidates.insert(candidates.end(), sides.begin(), sides.end());
        }
        auto rings = sl::ring_positions(lr, old.w, old.h, static_cast<std::int32_t>(placed.size()) + 8);
        candidates.insert(candidates.end(), rings.begin(), rings.end());
        auto score = [&](ScreenPoint p) {
            const ScreenRect r = rect_at(p, old.w, old.h);
            return ResolveScore{overlaps_any(r, placed), !touches_any(r, placed),
                                sl::squared_distance(sl::rect_centre(r), oc),
                                sl::squared_distance(sl::rect_centre(r), lc), abs32(p.y), abs32(p.x)};
        };
        std::vector<std::pair<ScreenPoint, ResolveScore>> scored;
        scored.reserve(candidates.size());
        for (ScreenPoint p : candidates) scored.emplace_back(p, score(p));
        std::stable_sort(scored.begin(), scored.end(),
                         [](const auto& a, const auto& b) { return a.second.key() < b.second.key(); });
        scored.erase(std::unique(scored.begin(), scored.end(),
                                 [](const auto& a, const auto& b) { return a.first == b.first; }),
                     scored.end());
        if (logging::enabled(logging::Level::Info, kTarget)) {
            for (std::size_t rank = 0; rank < scored.size(); ++rank) {
                const auto& [p, s] = scored[rank];
                const ScreenRect r = rect_at(p, old.w, old.h);
                logging::info(kTarget,
                              "[layout:resolve] candidate id={} label={} rank={} pos=({}, {}) right={} bottom={} "
                              "overlaps={} touches={} dist_old={} dist_local={}",
                              o.id, o.label, rank, p.x, p.y, right_of(r), bottom_of(r), s.overlaps, !s.detached,
                              s.dist_old, s.dist_local);
            }
        }
        ScreenPoint chosen{old.x, old.y};
        auto free_touching = std::find_if(scored.begin(), scored.end(), [](const auto& c) { return !c.second.overlaps && !c.second.detached; });
        auto free_any = std::find_if(scored.begin(), scored.end(), [](const auto& c) { return !c.second.overlaps; });
        if (free_touching != scored.end()) chosen = free_touching->first;
        else if (free_any != scored.end()) chosen = free_any->first;
        logging::info(kTarget, "[layout:resolve] place id={} label={} old=({}, {}) new=({}, {}) size={}x{} placed_count={}",
                      o.id, o.label, old.x, old.y, chosen.x, chosen.y, old.w, old.h, placed.size());
        changed = place(layout, oi, chosen, clock) || changed;
        placed.push_back(rect_at(chosen, old.w, old.h));
    }
    return changed;
}

bool any_overlap(const std::vector<ScreenRect>& rects) {
    for (std::size_t i = 0; i < rects.size(); ++i) {
        for (std::size_t j = i + 1; j < rects.size(); ++j) {
            if (sl::rect_intersects(rects[i], rects[j])) return true;
        }
    }
    return false;
}

// Some screen cannot be reached from the first Local screen over connected screens.
bool any_detached(const sl::ScreenLayout& layout, const std::vector<ScreenRect>& rects) {
    auto local = std::find_if(layout.screens.begin(), layout.screens.end(), [](const sl::ScreenNode& n) { return sl::is_local(n.id); });
    if (local == layout.screens.end() || rects.size() < 2) return false;
    std::vector<bool> reached(rects.size(), false);
    std::deque<std::size_t> queue{static_cast<std::size_t>(local - layout.screens.begin())};
    reached[queue.front()] = true;
    std::size_t count = 1;
    while (!queue.empty()) {
        const std::size_t i = queue.front();
        queue.pop_front();
        for (std::size_t j = 0; j < rects.size(); ++j) {
            if (!reached[j] && sl::screens_connected(rects[i], rects[j])) {
                reached[j] = true;
                ++count;
                queue.push_back(j);
            }
        }
    }
    return count != rects.size();
}

}  // namespace

void settle_screen_layout(sl::ScreenLayout& layout, const sl::ScreenNodeId& moved, const Clock& clock) {
    auto it = std::find_if(layout.screens.begin(), layout.screens.end(), [&](const sl::ScreenNode& n) { return n.id == moved; });
    if (it == layout.screens.end()) return;
    const std::size_t mi = static_cast<std::size_t>(it - layout.screens.begin());
    {
        const sl::ScreenNode& m = *it;
        const ScreenRect mr = sl::screen_logical_rect(m);
        const VisualSize v = visual_size(m);
        logging::info(kTarget,
                      "[layout:settle] begin id={} label={} pos=({}, {}) raw={}x{} scale_milli={} layout={}x{} "
                      "visual={:.3f}x{:.3f}",
                      m.id, m.label, m.x, m.y, m.w, m.h, m.scale_milli, mr.w, mr.h, v.width, v.height);
    }
    const bool moved_is_local = sl::is_local(moved);
    const ScreenPoint target = moved_is_local ? ScreenPoint{it->x, it->y} : snap(layout, mi);
    bool changed = place(layout, mi, target, clock);
    if (sl::local_node(layout)) changed = resolve(layout, mi, clock) || changed;

    std::vector<ScreenRect> rects;
    for (const auto& n : layout.screens) rects.push_back(sl::screen_logical_rect(n));
    const bool overlaps = any_overlap(rects);
    const bool detached = any_detached(layout, rects);
    logging::info(kTarget, "[layout:settle] after-resolve id={} changed={} overlaps={} detached={}", moved, changed,
                  overlaps, detached);
    if (overlaps || detached) {
        logging::info(kTarget, "[layout:settle] compact-needed id={}", moved);
        sl::compact_screen_layout(layout, clock);
    }
    for (const auto& n : layout.screens) {
        const ScreenRect r = sl::screen_logical_rect(n);
        logging::info(kTarget, "[layout:settle] final-card id={} label={} pos=({}, {}) layout={}x{} right={} bottom={}",
                      n.id, n.label, r.x, r.y, r.w, r.h, right_of(r), bottom_of(r));
    }
}

}  // namespace korvane::glent_app

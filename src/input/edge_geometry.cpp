#include "input/edge_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "util/numeric.hpp"

namespace korvane::input {

using screen_layout::ScreenNode;
using screen_layout::ScreenNodeId;

namespace {

// Margin beyond a remote screen's last pixel that one motion step must cross to leave it.
constexpr double kExitMargin = 8.0;

std::int64_t saturating_square_sum(std::int64_t a, std::int64_t b) {
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    double approx = static_cast<double>(a) * a + static_cast<double>(b) * b;
    if (approx >= 9.0e18) return max;
    return a * a + b * b;
}

}  // namespace

std::string_view edge_name(ScreenEdge edge) {
    switch (edge) {
        case ScreenEdge::Left: return "left";
        case ScreenEdge::Right: return "right";
        case ScreenEdge::Top: return "top";
        case ScreenEdge::Bottom: return "bottom";
        case ScreenEdge::None: break;
    }
    return "none";
}

double logical_length_f64(std::uint32_t px, std::uint32_t scale_milli) {
    float s = static_cast<float>(std::clamp(scale_milli, screen_layout::kMinScaleMilli, screen_layout::kMaxScaleMilli)) /
              1000.0f;
    float v = static_cast<float>(px == 0 ? 1 : px) / s;
    return std::max(1.0f, std::round(std::max(v, 1.0f)));
}

double pixels_to_world_offset(std::uint32_t px, std::uint32_t scale_milli, double x) {
    if (px < 2) return 0;
    double last = static_cast<double>(px) - 1;
    double span = std::max(logical_length_f64(px, scale_milli) - 1, 1.0);
    return std::clamp(x, 0.0, last) / last * span;
}

double world_offset_to_pixels(std::uint32_t px, std::uint32_t scale_milli, double o) {
    if (px < 2) return 0;
    double span = std::max(logical_length_f64(px, scale_milli) - 1, 1.0);
    return std::clamp(o, 0.0, span) / span * (static_cast<double>(px) - 1);
}

std::pair<std::int32_t, std::int32_t> world_to_screen_pixels(const ScreenNode& screen, double wx, double wy) {
    return {round_to_i32(world_offset_to_pixels(screen.w, screen.scale_milli, wx - screen.x)),
            round_to_i32(world_offset_to_pixels(screen.h, screen.scale_milli, wy - screen.y))};
}

double map_along_edge(std::int32_t a, double la, std::int32_t b, double lb, double v) {
    double ea = a + std::max(la - 1, 1.0);
    double eb = b + std::max(lb - 1, 1.0);
    if (ea >= b && eb >= a) return std::clamp(v, static_cast<double>(b), eb);
    double t = std::clamp((v - a) / (ea - a), 0.0, 1.0);
    return b + (eb - b) * t;
}

std::int32_t span_distance(double v, std::int32_t lo, std::int32_t hi) {
    if (v < lo) return round_to_i32(lo - v);
    if (v > hi) return round_to_i32(v - hi);
    return 0;
}

double entry_inset(double length) { return std::clamp(std::max(length - 1, 0.0) * 0.5, 1.0, 16.0); }

const ScreenNode* find_edge_neighbor(std::span<const ScreenNode> screens, const ScreenNodeId& from, ScreenEdge edge,
                                     double along) {
    auto s_it = std::find_if(screens.begin(), screens.end(), [&](const ScreenNode& n) { return n.id == from; });
    if (s_it == screens.end()) return nullptr;
    const ScreenNode& s = *s_it;
    const auto sr = screen_layout::screen_logical_rect(s);
    const ScreenNode* best = nullptr;
    std::int64_t best_score = 0;
    std::int64_t best_gap = 0;
    for (const ScreenNode& q : screens) {
        if (q.id == s.id || !q.online || !q.enabled) continue;
        const auto qr = screen_layout::screen_logical_rect(q);
        std::int64_t gap = 0;
        std::int64_t lo = 0;
        std::int64_t hi = 0;
        switch (edge) {
            case ScreenEdge::Right: gap = std::int64_t{qr.x} - (std::int64_t{sr.x} + sr.w); break;
            case ScreenEdge::Left: gap = std::int64_t{sr.x} - (std::int64_t{qr.x} + qr.w); break;
            case ScreenEdge::Bottom: gap = std::int64_t{qr.y} - (std::int64_t{sr.y} + sr.h); break;
            case ScreenEdge::Top: gap = std::int64_t{sr.y} - (std::int64_t{qr.y} + qr.h); break;
            case ScreenEdge::None: return nullptr;
        }
        if (edge == ScreenEdge::Left || edge == ScreenEdge::Right) {
            lo = qr.y;
            hi = std::int64_t{qr.y} + qr.h;
        } else {
            lo = qr.x;
            hi = std::int64_t{qr.x} + qr.w;
        }
        if (gap < 0) continue;
        std::int32_t dist = span_distance(along, static_cast<std::int32_t>(lo), saturate_i32(static_cast<double>(hi)));
        std::int64_t score = saturating_square_sum(gap, dist);
        if (!best || score < best_score || (score == best_score && gap < best_gap)) {
            best = &q;
            best_score = score;
            best_gap = gap;
        }
    }
    return best;
}

std::pair<ScreenEdge, double> world_edge_exit(const ScreenNode& t, double wx, double wy) {
    double w = screen_layout::logical_screen_size(t.w, t.scale_milli);
    double h = screen_layout::logical_screen_size(t.h, t.scale_milli);
    if (wx < t.x - kExitMargin) return {ScreenEdge::Left, wy};
    if (wx > t.x + w - 1 + kExitMargin) return {ScreenEdge::Right, wy};
    if (wy < t.y - kExitMargin) return {ScreenEdge::Top, wx};
    if (wy > t.y + h - 1 + kExitMargin) return {ScreenEdge::Bottom, wx};
    return {ScreenEdge::None, 0};
}

}  // namespace korvane::input

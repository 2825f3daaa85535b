#pragma once
// Geometry of screen-edge switching: the conversions between a screen's physical pixels and the layout
// plane (world coordinates, logical pixels), the mapping of a position along a crossed edge, and the
// choice of the screen that lies beyond an edge. Pure functions over the layout's nodes.
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include "screen_layout/model.hpp"

namespace korvane::input {

enum class ScreenEdge : std::uint8_t { Left = 0, Right = 1, Top = 2, Bottom = 3, None = 4 };

// "left", "right", "top", "bottom" ("none" for no edge).
std::string_view edge_name(ScreenEdge edge);

// A side's logical length as a double; the single-precision arithmetic of logical_screen_size, so
// that both agree on the last pixel.
double logical_length_f64(std::uint32_t px, std::uint32_t scale_milli);

// A pixel position on a side of `px` pixels to the offset along that side in world units, and back.
double pixels_to_world_offset(std::uint32_t px, std::uint32_t scale_milli, double x);
double world_offset_to_pixels(std::uint32_t px, std::uint32_t scale_milli, double o);

// A world point to the screen's pixels, each rounded and saturated.
std::pair<std::int32_t, std::int32_t> world_to_screen_pixels(const screen_layout::ScreenNode& screen, double wx,
                                                             double wy);

// A coordinate along an edge from the span [a, a + la) to the span [b, b + lb): clamped into the
// target where the spans overlap, proportional where they do not.
double map_along_edge(std::int32_t a, double la, std::int32_t b, double lb, double v);

// Distance of v outside [lo, hi], rounded and saturated; 0 inside.
std::int32_t span_distance(double v, std::int32_t lo, std::int32_t hi);

// How far from the crossed edge the pointer lands on the new screen: half the length, 1 to 16.
double entry_inset(double length);

// The enabled online screen beyond `edge` of screen `from` nearest to the position `along`; null when
// `from` is not in the layout or nothing lies beyond.
const screen_layout::ScreenNode* find_edge_neighbor(std::span<const screen_layout::ScreenNode> screens,
                                                    const screen_layout::ScreenNodeId& from, ScreenEdge edge,
                                                    double along);

// Which edge of `screen` the world point has left by more than 8 world pixels (None when it is still
// on), and the coordinate along that edge.
std::pair<ScreenEdge, double> world_edge_exit(const screen_layout::ScreenNode& screen, double wx, double wy);

}  // namespace korvane::input

#pragma once
// Which peer each clipboard offer and transfer belongs to, so that requests, chunks and ends find their
// way back to the machine that offered the data. Six maps from a 64-bit clipboard id to the route, all
// behind one mutex that the clipboard worker and the core's clipboard routing share; neither holds it
// across a send. Every function here expects that mutex held by its caller.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "util/socket_addr.hpp"
#include "util/time.hpp"

namespace korvane::clipboard {

struct ClipRoute {
    std::optional<std::string> device_id;  // the peer's device id, when known
    SocketAddr addr;                       // the peer's address
    Clock::steady_time recorded_at{};
};

using ClipRouteMap = std::unordered_map<std::uint64_t, ClipRoute>;

struct ClipRouteTables {
    ClipRouteMap batch_routes;           // by batch_id
    ClipRouteMap file_transfer_routes;   // by transfer_id
    ClipRouteMap text_offer_routes;      // by offer_id
    ClipRouteMap text_transfer_routes;   // by transfer_id, looked up later by a stream's id
    ClipRouteMap image_offer_routes;     // by offer_id
    ClipRouteMap image_transfer_routes;  // by transfer_id, looked up later by a stream's id
};

// The tables with their one lock, as the run function creates them and hands them around.
struct SharedClipRoutes {
    std::mutex mu;
    ClipRouteTables tables;
};

// A route older than this is dropped; one exactly this old stays.
inline constexpr std::chrono::seconds kClipRouteMaxAge{1800};

// Removes from all six maps every route recorded more than kClipRouteMaxAge before now.
void prune_clip_routes(ClipRouteTables& routes, const Clock& clock = system_clock());

// Records the route under `id` with the current time, replacing any route stored there.
void insert_clip_route(ClipRouteMap& map, std::uint64_t id, std::optional<std::string> device_id,
                       const SocketAddr& addr, const Clock& clock = system_clock());

// Removes the route stored under `id` and hands it over; none when there is none.
std::optional<ClipRoute> take_clip_route(ClipRouteMap& map, std::uint64_t id);

}  // namespace korvane::clipboard

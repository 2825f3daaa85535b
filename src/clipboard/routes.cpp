#include "clipboard/routes.hpp"

namespace korvane::clipboard {

void prune_clip_routes(ClipRouteTables& routes, const Clock& clock) {
    const auto now = clock.now();
    auto expired = [&](const auto& entry) { return now - entry.second.recorded_at > kClipRouteMaxAge; };
    for (ClipRouteMap* map : {&routes.batch_routes, &routes.file_transfer_routes, &routes.text_offer_routes,
                              &routes.text_transfer_routes, &routes.image_offer_routes,
                              &routes.image_transfer_routes}) {
        std::erase_if(*map, expired);
    }
}

void insert_clip_route(ClipRouteMap& map, std::uint64_t id, std::optional<std::string> device_id,
                       const SocketAddr& addr, const Clock& clock) {
    map.insert_or_assign(id, ClipRoute{std::move(device_id), addr, clock.now()});
}

std::optional<ClipRoute> take_clip_route(ClipRouteMap& map, std::uint64_t id) {
    auto node = map.extract(id);
    if (node.empty()) return std::nullopt;
    return std::move(node.mapped());
}

}  // namespace korvane::clipboard

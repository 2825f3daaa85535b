#include <gtest/gtest.h>

#include "clipboard/routes.hpp"

namespace korvane::clipboard {
namespace {

using namespace std::chrono_literals;

const SocketAddr kA = SocketAddr::v4({10, 0, 0, 2}, 19877);
const SocketAddr kB = SocketAddr::v4({10, 0, 0, 3}, 19877);

TEST(ClipRoutes, PruningKeepsRoutesUpToExactlyHalfAnHourOld) {
    struct Case {
        std::chrono::milliseconds age;
        bool kept;
    };
    const Case cases[] = {{0ms, true}, {1799999ms, true}, {1800000ms, true}, {1800001ms, false}, {7200000ms, false}};
    for (const auto& c : cases) {
        ManualClock clock;
        ClipRouteTables routes;
        for (ClipRouteMap* map : {&routes.batch_routes, &routes.file_transfer_routes, &routes.text_offer_routes,
                                  &routes.text_transfer_routes, &routes.image_offer_routes,
                                  &routes.image_transfer_routes}) {
            insert_clip_route(*map, 1, "dev", kA, clock);
        }
        clock.advance(c.age);
        insert_clip_route(routes.text_offer_routes, 2, std::nullopt, kB, clock);
        prune_clip_routes(routes, clock);
        for (const ClipRouteMap* map : {&routes.batch_routes, &routes.file_transfer_routes, &routes.text_offer_routes,
                                        &routes.text_transfer_routes, &routes.image_offer_routes,
                                        &routes.image_transfer_routes}) {
            EXPECT_EQ(map->contains(1), c.kept) << c.age.count();
        }
        EXPECT_TRUE(routes.text_offer_routes.contains(2)) << "a fresh route stays";
    }
}

TEST(ClipRoutes, InsertReplacesAndTakeHandsOverOnce) {
    ManualClock clock;
    ClipRouteMap map;
    insert_clip_route(map, 7, "dev-a", kA, clock);
    clock.advance(5s);
    insert_clip_route(map, 7, std::nullopt, kB, clock);
    ASSERT_EQ(map.size(), 1u);
    auto route = take_clip_route(map, 7);
    ASSERT_TRUE(route);
    EXPECT_EQ(route->addr, kB);
    EXPECT_FALSE(route->device_id);
    EXPECT_EQ(route->recorded_at, clock.now());
    EXPECT_FALSE(take_clip_route(map, 7));
    EXPECT_FALSE(take_clip_route(map, 8));
}

}  // namespace
}  // namespace korvane::clipboard

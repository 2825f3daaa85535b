// The input route thread: pointer-move merging, where each item goes, and its life as a part.
#include "runtime_common/input_route.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "net_test_support.hpp"
#include "protocol/traffic.hpp"
#include "protocol/wire_texts.hpp"
#include "test_env.hpp"

namespace korvane::runtime_common {
namespace {

using namespace protocol;
using input::InputRouteItem;

const SocketAddr kB = SocketAddr::v4({10, 0, 0, 2}, 19877);
const SocketAddr kC = SocketAddr::v4({10, 0, 0, 3}, 19877);

WireMessage move(std::int32_t x) { return MouseMove{.dx = x, .dy = x}; }

class InputRoute : public ::testing::Test {
protected:
    InputRoute() {
        peers_.add(kB, "dev-b");
        peers_.add(kC, "dev-c");
    }

    net::OutboundEnv env(bool input_trace = false) {
        return net::OutboundEnv{.clock = net_clock_, .trace = {.input_trace = input_trace, .payload_details = false}};
    }

    std::vector<WireMessage> sent(const SocketAddr& addr) { return peers_.take(addr); }

    // The items as the router would have queued them before the thread looks, then the thread until
    // the channel is drained, with the runtime on a thread of its own.
    void route(std::vector<InputRouteItem> items, bool input_trace = false) {
        auto [tx, rx] = make_channel<InputRouteItem>(kUnbounded);
        for (auto& item : items) ASSERT_TRUE(tx.try_send(std::move(item)).queued());
        { auto gone = std::move(tx); }
        auto work = asio::make_work_guard(io_);
        std::thread runtime([this] { io_.run(); });
        std::atomic<bool> running{true};
        input_route_thread(peers_.ctx, std::move(rx), running, env(input_trace));
        work.reset();
        runtime.join();
        io_.restart();
    }

    asio::io_context io_;
    ManualClock net_clock_;
    test::PeerQueues peers_{io_, "dev-a"};
};

TEST_F(InputRoute, QueuedPointerMovesForOneTargetReachThePeerAsTheLastOne) {
    route({{std::nullopt, move(1), kB}, {std::nullopt, move(2), kB}, {std::nullopt, move(3), kB}});
    EXPECT_EQ(sent(kB), std::vector<WireMessage>{move(3)});
}

TEST_F(InputRoute, OtherItemsAndOtherTargetsStopTheMerge) {
    route({{std::nullopt, move(1), kB}, {std::nullopt, test::key_press(), kB}, {std::nullopt, move(2), kB},
           {"dev-b", move(3), kB}, {std::nullopt, move(4), kC}, {std::nullopt, move(5), kC}});
    EXPECT_EQ(sent(kB), (std::vector<WireMessage>{move(1), test::key_press(), move(2), move(3)}));
    EXPECT_EQ(sent(kC), std::vector<WireMessage>{move(5)});
}

TEST_F(InputRoute, MergesAreTracedOnlyWhileInputTracing) {
    for (bool trace : {false, true}) {
        test::LogRecorder logs;
        route({{std::nullopt, move(1), kB}, {std::nullopt, move(2), kB}}, trace);
        EXPECT_EQ(logs.contains("[input:route:coalesce] target=Some(10.0.0.2:19877) target_device=None "
                                "dropped=MouseMove(1, 1) kept=MouseMove(2, 2)"),
                  trace);
        EXPECT_EQ(logs.contains("[input:route:dequeue] target=Some(10.0.0.2:19877) target_device=None "
                                "msg=MouseMove dx=2 dy=2"),
                  trace);
        for (const auto& r : logs.records()) {
            if (r.message.starts_with("[input:route")) {
                EXPECT_EQ(r.target, "korvane::runtime_common") << r.message;
            }
        }
        sent(kB);
    }
}

TEST_F(InputRoute, UntargetedInputGoesToEveryPeerAndOtherMessagesAreBroadcast) {
    const WireMessage info = ScreenInfo{.w = 800, .h = 600, .x = 0, .y = 0, .scale_milli = 1000};
    route({{std::nullopt, move(7), std::nullopt}, {std::nullopt, info, std::nullopt}});
    for (const auto& addr : {kB, kC}) {
        auto got = sent(addr);
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0], move(7)) << "straight to the queue, without an envelope";
        ASSERT_TRUE(holds<Routed>(got[1]));
        EXPECT_EQ(routed_payload_message(got[1]), info);
    }
}

// The router holds its sender for the core's whole life, so the channel never closes: the part ends
// on its stop, and counts as a networking task until then.
TEST_F(InputRoute, ThePartEndsWhenAskedWhileTheRouterStillHoldsItsSender) {
    auto work = asio::make_work_guard(io_);
    std::thread runtime([this] { io_.run(); });
    auto [tx, rx] = make_channel<InputRouteItem>(kUnbounded);
    auto part = std::make_unique<InputRouteThread>(peers_.ctx, std::move(rx), env());
    ASSERT_TRUE(tx.try_send({std::nullopt, move(4), kB}).queued());
    std::vector<WireMessage> got;
    while (got.empty()) got = sent(kB);
    EXPECT_FALSE(part->finished());
    EXPECT_EQ(peers_.ctx->running_tasks->load(), 1u);
    part->request_stop();
    while (!part->finished()) std::this_thread::yield();
    part.reset();
    EXPECT_EQ(peers_.ctx->running_tasks->load(), 0u);
    EXPECT_EQ(got, std::vector<WireMessage>{move(4)});
    work.reset();
    runtime.join();
}

}  // namespace
}  // namespace korvane::runtime_common

// Two engines on 127.0.0.1: A's input router, on a simulated machine, is handed a pointer that
// crosses the right edge of A's screen towards B's, and its input route thread carries what the
// router decides to B over their connection.
#include <gtest/gtest.h>

#include "core/core_links.hpp"
#include "core/status_writer.hpp"
#include "net_engines.hpp"
#include "protocol/traffic.hpp"
#include "protocol/wire_texts.hpp"
#include "runtime_common/input_route.hpp"
#include "screen_layout_fixtures.hpp"
#include "sim/machine/machine.hpp"
#include "win/input/capture_setup.hpp"

namespace korvane {
namespace {

using test::NetEngine;
using test::NetRuntime;

// The next input message B's core is handed, as its summary; what the sessions exchange when they
// meet (screen information) is passed over.
std::string next_input(NetEngine& b) {
    while (auto m = b.incoming())
        if (protocol::is_realtime_input(m->message)) return protocol::format_message_summary(m->message);
    return "nothing";
}

TEST(EdgeSwitchBetweenEngines, ACrossingMovesTheFocusToThePeerAndParksTheLocalCursor) {
    NetRuntime rt;
    NetEngine a(rt, "dev-a");
    NetEngine b(rt, "dev-b");
    ASSERT_TRUE(a.listen() && b.listen());
    ASSERT_TRUE(a.dial(b));
    ASSERT_TRUE(test::eventually([&] { return a.peer_count() == 1 && b.peer_count() == 1; }));

    // A's layout: A's 1920 x 1080 screen with B's screen to its right, under B's listening address.
    screen_layout::ScreenLayout layout;
    layout.layout_version = 1;
    layout.screens = {test::local_node_at({.device_id = "dev-a"}),
                      test::make_node(screen_layout::peer_id(b.addr()), {.x = 1920, .device_id = "dev-b"})};
    sim::Machine machine;
    auto [route_tx, route_rx] = make_channel<input::InputRouteItem>(kUnbounded);
    core::CaptureInputLinks links;
    links.attach(input::make_input_capture(machine.desktop(), machine.display(), layout, std::move(route_tx)));
    runtime_common::InputRouteThread route_thread(a.ctx(), std::move(route_rx));
    links.set_capturing(true);
    auto& capture = *links.capture();

    EXPECT_TRUE(input::route_captured_event(capture, input::MouseMove{1910, 500}));
    EXPECT_TRUE(input::route_captured_event(capture, input::MouseMove{1911, 500})) << "1911 is short of the margin";
    EXPECT_FALSE(input::route_captured_event(capture, input::MouseMove{1913, 500}));

    EXPECT_EQ(next_input(b), "InputFocus device=dev-a source=dev-a x=1910 y=500")
        << "the first local event told the peers where the focus was";
    EXPECT_EQ(next_input(b), "InputFocus device=dev-b source=dev-a x=16 y=500");
    EXPECT_EQ(next_input(b), "MouseMove dx=16 dy=500") << "the entry point, 16 pixels inside B's left edge";

    ASSERT_TRUE(machine.desktop().settle());
    EXPECT_EQ(machine.desktop().cursor().display_count, -1) << "A's cursor is hidden";
    EXPECT_EQ(machine.desktop().cursor().pos, (win::Point{960, 540})) << "and parked at the centre";

    core::NetPeerLinks peers(a.ctx());
    core::CoreState state;
    state.links = {.input = &links, .peers = &peers};
    state.local_device_id = "dev-a";
    state.layout = layout;
    const auto status = core::build_core_status(state, 1, 0);
    EXPECT_EQ(status.active_device_id, "dev-b");
    EXPECT_EQ(status.focus_source_device_id, "dev-a");
}

}  // namespace
}  // namespace korvane

// The input router: what stays local, what goes to which peer, and the switches at screen edges, on a
// simulated machine (warps are real SendInput moves, the cursor counter is the machine's) and a
// manual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log_lines.hpp"
#include "logging.hpp"
#include "protocol/wire_texts.hpp"
#include "router_rig.hpp"

namespace korvane::input {
namespace {

using namespace std::chrono_literals;
using test::rig_layout;
using test::rig_local;
using test::rig_peer;
using test::RouterRig;
using Strings = std::vector<std::string>;

std::string describe(const InputRouteItem& i) {
    return fmt::format("{} {} {}", i.target_device.value_or("all"), protocol::format_message_summary(i.msg),
                       i.target ? i.target->to_string() : "-");
}

Strings drain(RouterRig& rig) {
    Strings out;
    for (const auto& i : rig.items()) out.push_back(describe(i));
    return out;
}

using Logs = test::LogLines;

// This machine with peer 2 to its right and peer 3 below peer 2.
screen_layout::ScreenLayout three_screens() {
    return rig_layout({rig_local(), rig_peer(2, 1920, 0), rig_peer(3, 1920, 1080)});
}

// Crosses the right edge onto peer 2 at y 500 and lets the echo and the grace run out.
void cross_to_peer2(RouterRig& rig) {
    rig.move(1910, 500);
    ASSERT_FALSE(rig.move(1913, 500));
    rig.items();
    rig.pointer.warps();
    rig.advance(200ms);
}

TEST(InputRouter, WalkLocalToPeerToPeerAndHome) {
    RouterRig rig(three_screens());
    EXPECT_TRUE(rig.move(1910, 500)) << "the first move is only stored";
    EXPECT_EQ(drain(rig), (Strings{"all InputFocus device=dev-local source=dev-local x=1910 y=500 -"}))
        << "the first local event tells the peers where the focus is";
    EXPECT_FALSE(rig.move(1913, 500));
    EXPECT_EQ(drain(rig), (Strings{"all InputFocus device=dev-2 source=dev-local x=16 y=500 -",
                                   "dev-2 MouseMove dx=16 dy=500 192.168.1.2:19877"}));
    EXPECT_EQ(rig.pointer.warps(), (std::vector<PointF>{{960, 540}}));
    EXPECT_EQ(rig.cursor_count(), -1);
    EXPECT_EQ(rig.guard.commands(), (std::vector<bool>{true}));

    rig.advance(100ms);
    EXPECT_FALSE(rig.raw_move(1000, 600, 0, 600)) << "down across peer 2's bottom edge";
    EXPECT_EQ(drain(rig), (Strings{"all InputFocus device=dev-3 source=dev-local x=16 y=16 -",
                                   "dev-3 MouseMove dx=16 dy=16 192.168.1.3:19877"}));
    EXPECT_EQ(rig.pointer.warps(), (std::vector<PointF>{{960, 540}}));
    EXPECT_EQ(rig.cursor_count(), -1);

    rig.advance(100ms);
    EXPECT_FALSE(rig.raw_move(1000, 600, -30, 0)) << "left from peer 3 onto this machine";
    EXPECT_EQ(drain(rig), (Strings{"all InputFocus device=dev-local source=dev-local x=1903 y=16 -"}));
    EXPECT_EQ(rig.pointer.warps(), (std::vector<PointF>{{1903, 16}}));
    EXPECT_EQ(rig.cursor_count(), 0);
    EXPECT_EQ(rig.guard.commands(), (std::vector<bool>{true, false}));
    EXPECT_EQ(rig.guard.anchors(), (std::vector<PointF>{{960, 540}, {1903, 16}}));
    auto [active, source] = router_focus(*rig.capture);
    EXPECT_EQ(active, "dev-local");
    EXPECT_EQ(source, "dev-local");

    rig.advance(100ms);
    EXPECT_TRUE(rig.move(1800, 20));
    EXPECT_TRUE(drain(rig).empty()) << "home already announced";
}

TEST(InputRouter, LocalEdgeRules) {
    struct Case {
        const char* what;
        PointF from, to;
        std::optional<PointF> raw;
        bool switched;
    };
    const Case cases[] = {
        {"right at 1913", {1910, 500}, {1913, 500}, {}, true},
        {"1911 is short of the margin", {1910, 500}, {1911, 500}, {}, false},
        {"moving away from the right edge", {1915, 500}, {1913, 500}, {}, false},
        {"left at 8", {20, 500}, {8, 500}, {}, true},
        {"held at x 0 with a raw delta", {0, 500}, {0, 500}, PointF{0, 0}, true},
        {"held at x 0 without a raw delta", {0, 500}, {0, 500}, {}, false},
        {"vertical motion inside the right margin", {1915, 400}, {1915, 500}, {}, true},
        {"bottom with nothing below", {500, 1060}, {500, 1075}, {}, false},
    };
    for (const auto& c : cases) {
        RouterRig rig(rig_layout({rig_local(), rig_peer(2, 1920, 0), rig_peer(4, -1920, 0)}));
        rig.move(c.from.x, c.from.y);
        bool pass = rig.send(MouseMove{c.to.x, c.to.y}, c.raw);
        EXPECT_EQ(!pass, c.switched) << c.what;
        EXPECT_EQ(!screen_layout::is_local(rig.router().route_target), c.switched) << c.what;
    }
}

TEST(InputRouter, HeldInputBlocksSwitchesWithAGatedLine) {
    Logs logs;
    RouterRig rig(three_screens());
    rig.move(1900, 500);
    EXPECT_TRUE(rig.key(KeyName::ShiftLeft, true));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(rig.move(1913 + i, 500)) << "blocked: stays local";
    EXPECT_EQ(logs.count("[switch:block] local edge=right"), 1u);
    rig.advance(751ms);
    rig.move(1917, 500);
    EXPECT_EQ(logs.count("[switch:block] local edge=right"), 2u);
    EXPECT_TRUE(rig.key(KeyName::ShiftLeft, false));
    EXPECT_FALSE(rig.move(1918, 500)) << "released: the switch goes ahead";

    RouterRig lonely(rig_layout({rig_local()}));
    lonely.move(1900, 500);
    EXPECT_TRUE(lonely.move(1913, 500));
    EXPECT_EQ(logs.count("no_enabled_online_target"), 1u);
}

TEST(InputRouter, RemoteMotionScalesClampsAndLeavesBeyondEightPixels) {
    struct Case {
        const char* what;
        screen_layout::ScreenNode local, peer;
        double dx;
        std::int32_t want_px;  // MouseMove.dx on the peer after one step from the entry
    };
    const Case cases[] = {
        {"same size", rig_local(), rig_peer(2, 1920, 0), 10, 26},
        {"4K at 200 % next to 1080p at 100 %: factor 1", rig_local(), rig_peer(2, 1920, 0, 3840, 2160, 2000), 10, 52},
        {"2560 wide next to 1280 wide: factor 2", rig_local(1280, 1080), rig_peer(2, 1280, 0, 2560, 1080), 20, 56},
    };
    for (const auto& c : cases) {
        RouterRig rig(rig_layout({c.local, c.peer}));
        const double w = c.local.w;
        rig.move(w - 10, 500);
        ASSERT_FALSE(rig.move(w - 7, 500)) << c.what;
        rig.items();
        rig.advance(200ms);
        EXPECT_FALSE(rig.raw_move(0, 0, c.dx, 0));
        auto items = rig.items();
        ASSERT_EQ(items.size(), 1u) << c.what;
        EXPECT_EQ(std::get<protocol::MouseMove>(items[0].msg).dx, c.want_px) << c.what;
    }

    // Clamped at the right edge of the last screen: 8 stays, 8.5 leaves onto the next.
    RouterRig rig(three_screens());
    cross_to_peer2(rig);
    rig.raw_move(0, 0, 5000, 0);
    EXPECT_EQ(describe(rig.items().at(0)), "dev-2 MouseMove dx=1919 dy=500 192.168.1.2:19877");
    rig.router().layout.screens.push_back(rig_peer(5, 3840, 0));
    rig.raw_move(0, 0, 8, 0);
    EXPECT_EQ(describe(rig.items().at(0)), "dev-2 MouseMove dx=1919 dy=500 192.168.1.2:19877");
    rig.raw_move(0, 0, 8.5, 0);
    EXPECT_EQ(drain(rig), (Strings{"all InputFocus device=dev-5 source=dev-local x=16 y=500 -",
                                   "dev-5 MouseMove dx=16 dy=500 192.168.1.5:19877"}));
    EXPECT_TRUE(drain(rig).empty());
    EXPECT_FALSE(rig.raw_move(0, 0, 0.2, 0.3)) << "below half a pixel: swallowed, nothing sent";
    EXPECT_TRUE(drain(rig).empty());
}

TEST(InputRouter, TheFirstRemoteEventsGetAGraceToReWarp) {
    RouterRig rig(three_screens());
    rig.move(1910, 500);
    rig.move(1913, 500);
    rig.items();
    rig.pointer.warps();
    rig.advance(81ms);  // the warp's echo has expired
    // Nearer to the switch point than to the anchor, inside 120 ms: only parked again.
    EXPECT_FALSE(rig.move(1914, 501));
    EXPECT_TRUE(drain(rig).empty());
    EXPECT_EQ(rig.pointer.warps(), (std::vector<PointF>{{960, 540}}));
    rig.advance(40ms);
    EXPECT_FALSE(rig.move(1914, 501)) << "after 120 ms the same position is motion";
    auto items = drain(rig);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0], "dev-2 MouseMove dx=970 dy=461 192.168.1.2:19877");
}

TEST(InputRouter, MoveEchoesOfOwnWarps) {
    RouterRig rig(three_screens());
    rig.move(100, 100);
    expect_cursor_echo(*rig.capture, 500, 500, false);
    expect_cursor_echo(*rig.capture, 500, 500, false);
    EXPECT_TRUE(rig.move(501, 499));
    EXPECT_EQ(rig.capture->move_echo_count, 1u);
    EXPECT_EQ(rig.router().last_local_position, (PointF{100, 100})) << "the echo is not motion";
    EXPECT_TRUE(rig.move(510, 510)) << "not the expected position: motion";
    EXPECT_EQ(rig.capture->move_echo_count, 1u);
    rig.advance(81ms);
    EXPECT_TRUE(rig.move(500, 500));
    EXPECT_EQ(rig.capture->move_echo_count, 0u) << "expired: dropped";
    EXPECT_EQ(rig.router().last_local_position, (PointF{500, 500}));

    for (int i = 0; i < 1100; ++i) expect_key_echo(*rig.capture);
    EXPECT_EQ(rig.capture->key_echo_count, kMaxPendingEchoes);
    EXPECT_TRUE(consume_self_echo(*rig.capture));
    rig.advance(81ms);
    EXPECT_FALSE(consume_self_echo(*rig.capture));
    EXPECT_EQ(rig.capture->key_echo_count, 0u);
}

TEST(InputRouter, AFailedWarpTakesItsEchoBack) {
    RouterRig rig(three_screens());
    rig.machine.desktop().fail_calls(sim::DesktopCall::SendInput, -1, 5);
    rig.move(1910, 500);
    rig.move(1913, 500);
    EXPECT_EQ(rig.capture->move_echo_count, 0u);
    EXPECT_TRUE(rig.guard.anchors().empty());
}

TEST(InputRouter, DuplicateKeysFromASecondCapturePath) {
    RouterRig rig(three_screens());
    // Local: the copy 10 ms later is dropped and passes like the route.
    EXPECT_TRUE(rig.key(KeyName::A, true));
    rig.advance(10ms);
    EXPECT_TRUE(rig.key(KeyName::A, true));
    rig.key(KeyName::A, false);
    rig.advance(30ms);

    cross_to_peer2(rig);
    EXPECT_FALSE(rig.key(KeyName::B, true));
    rig.advance(10ms);
    EXPECT_FALSE(rig.key(KeyName::B, true));
    EXPECT_EQ(drain(rig), (Strings{"dev-2 KeyPress code=5 192.168.1.2:19877"}));
    rig.advance(19ms);
    EXPECT_FALSE(rig.key(KeyName::B, true)) << "19 ms later: an auto-repeat of the held key";
    EXPECT_EQ(drain(rig), (Strings{"dev-2 KeyPress code=5 192.168.1.2:19877"}));

    // Hook A, hook B, guard A, guard B within 18 ms: each letter once.
    rig.advance(100ms);
    for (auto k : {KeyName::C, KeyName::D, KeyName::C, KeyName::D}) {
        rig.key(k, true);
        rig.advance(2ms);
    }
    EXPECT_EQ(drain(rig), (Strings{"dev-2 KeyPress code=6 192.168.1.2:19877", "dev-2 KeyPress code=7 192.168.1.2:19877"}));
    EXPECT_FALSE(is_duplicate_key(*rig.capture, false, Key::unknown(0xAD))) << "keys without a usage never are";
}

TEST(InputRouter, HeldKeysAndButtonsFollowTheirPress) {
    RouterRig rig(three_screens());
    cross_to_peer2(rig);
    rig.key(KeyName::ShiftLeft, true);
    rig.button(MouseButton::left(), true);
    EXPECT_FALSE(rig.button(MouseButton::left(), true)) << "a second press of a held button is ignored";
    drain(rig);
    // The focus returns home through a peer's announcement; the releases still go to peer 2.
    {
        std::lock_guard lock(rig.capture->router_mu);
        ASSERT_TRUE(apply_focus(rig.router(), "dev-local", "dev-2", 100, 100));
    }
    EXPECT_FALSE(rig.key(KeyName::ShiftLeft, false));
    EXPECT_FALSE(rig.button(MouseButton::left(), false));
    EXPECT_EQ(drain(rig), (Strings{"dev-2 KeyRelease code=225 192.168.1.2:19877", "dev-2 MouseRelease button=0 192.168.1.2:19877"}));

    // Releases without a press while remote are forwarded to the route, and pass here as well: the
    // key or button may have gone down here while nothing tracked it.
    cross_to_peer2(rig);
    drain(rig);
    EXPECT_TRUE(rig.key(KeyName::Z, false));
    EXPECT_TRUE(rig.button(MouseButton::right(), false));
    EXPECT_EQ(drain(rig), (Strings{"dev-2 KeyRelease code=29 192.168.1.2:19877", "dev-2 MouseRelease button=1 192.168.1.2:19877"}));
    EXPECT_FALSE(rig.send(KeyPress{Key::unknown(0xAD)})) << "no usage: swallowed while remote, never sent";
    EXPECT_TRUE(drain(rig).empty());
}

TEST(InputRouter, WheelSteps) {
    RouterRig rig(three_screens());
    EXPECT_TRUE(rig.send(Wheel{0, -1})) << "local wheel passes";
    cross_to_peer2(rig);
    EXPECT_FALSE(rig.send(Wheel{0, -1}));
    EXPECT_FALSE(rig.send(Wheel{3, std::int64_t{1} << 40}));
    EXPECT_FALSE(rig.send(Wheel{std::numeric_limits<std::int64_t>::min(), 0}));
    EXPECT_EQ(drain(rig), (Strings{"dev-2 Scroll dx=0 dy=-120 192.168.1.2:19877",
                                   "dev-2 Scroll dx=360 dy=2147483647 192.168.1.2:19877",
                                   "dev-2 Scroll dx=-2147483648 dy=0 192.168.1.2:19877"}));
}

TEST(InputRouter, WithholdingTheMouseOrKeyboard) {
    RouterRig rig(three_screens());
    cross_to_peer2(rig);
    rig.key(KeyName::ShiftLeft, true);
    rig.button(MouseButton::left(), true);
    drain(rig);
    using protocol::InputDeviceKind;
    const std::vector<protocol::InputDeviceInfo> keyboard_only = {{"k", "Keyboard 1", InputDeviceKind::Keyboard, true},
                                                                  {"m", "Mouse 1", InputDeviceKind::Mouse, false}};
    apply_input_capture_settings(*rig.capture, keyboard_only);
    EXPECT_EQ(drain(rig), (Strings{"dev-2 MouseRelease button=0 192.168.1.2:19877"})) << "the held button is let go there";
    EXPECT_TRUE(rig.move(10, 10));
    EXPECT_TRUE(rig.button(MouseButton::left(), false));
    EXPECT_TRUE(rig.send(Wheel{0, 1}));
    EXPECT_FALSE(rig.key(KeyName::A, true)) << "keys still route";
    EXPECT_EQ(drain(rig), (Strings{"dev-2 KeyPress code=4 192.168.1.2:19877"}));

    const std::vector<protocol::InputDeviceInfo> nothing = {{"k", "Keyboard 1", InputDeviceKind::Keyboard, false},
                                                            {"m", "Mouse 1", InputDeviceKind::Mouse, false}};
    apply_input_capture_settings(*rig.capture, nothing);
    EXPECT_EQ(drain(rig), (Strings{"dev-2 KeyRelease code=225 192.168.1.2:19877", "dev-2 KeyRelease code=4 192.168.1.2:19877"}));
    EXPECT_TRUE(rig.key(KeyName::ShiftLeft, false));
    EXPECT_TRUE(rig.router().held_keys.empty());

    const std::vector<protocol::InputDeviceInfo> both = {{"k", "Keyboard 1", InputDeviceKind::Keyboard, true},
                                                         {"m", "Mouse 1", InputDeviceKind::Mouse, true}};
    apply_input_capture_settings(*rig.capture, both);
    EXPECT_TRUE(screen_layout::is_local(rig.router().route_target)) << "mouse back: the stale remote route goes home";
    EXPECT_EQ(rig.cursor_count(), 0);
}

TEST(InputRouter, StoppingCaptureAndDesktopResetsReleaseWhatIsHeld) {
    RouterRig rig(three_screens());
    rig.capture->capturing = true;
    cross_to_peer2(rig);
    rig.key(KeyName::ControlLeft, true);
    rig.key(KeyName::Alt, true);
    drain(rig);
    stop_input_capture(*rig.capture);
    EXPECT_FALSE(rig.capture->capturing);
    EXPECT_EQ(drain(rig), (Strings{"dev-2 KeyRelease code=224 192.168.1.2:19877", "dev-2 KeyRelease code=226 192.168.1.2:19877"}));
    EXPECT_TRUE(screen_layout::is_local(rig.router().route_target));
    EXPECT_EQ(rig.cursor_count(), 0);

    cross_to_peer2(rig);
    rig.button(MouseButton::middle(), true);
    rig.key(KeyName::Tab, true);
    drain(rig);
    std::vector<InputRouteItem> items;
    {
        std::lock_guard lock(rig.capture->router_mu);
        items = reset_local_clean_state(rig.router(), "windows_input_desktop_changed");
    }
    send_route_items(*rig.capture, std::move(items));
    EXPECT_EQ(drain(rig), (Strings{"dev-2 MouseRelease button=2 192.168.1.2:19877", "dev-2 KeyRelease code=43 192.168.1.2:19877"}));
    EXPECT_TRUE(rig.router().held_keys.empty());
    EXPECT_TRUE(rig.router().held_buttons.empty());
    rig.move(1900, 500);
    EXPECT_FALSE(rig.move(1913, 500)) << "no stale entry blocks the next switch";
}

TEST(InputRouter, AnOfflineTargetCountsAsGone) {
    RouterRig rig(three_screens());
    cross_to_peer2(rig);
    rig.router().layout.screens[1].online = false;
    EXPECT_FALSE(rig.raw_move(0, 0, 30, 0)) << "the route goes home";
    EXPECT_TRUE(drain(rig).empty());
    EXPECT_TRUE(screen_layout::is_local(rig.router().route_target));
    EXPECT_TRUE(rig.move(900, 500)) << "the next event announces this machine";
    EXPECT_EQ(drain(rig), (Strings{"all InputFocus device=dev-local source=dev-local x=900 y=500 -"}));
    EXPECT_EQ(rig.cursor_count(), 0);
}

TEST(InputRouter, LocalEventsAfterAPeerHadTheFocusAnnounceOnce) {
    RouterRig rig(three_screens());
    {
        std::lock_guard lock(rig.capture->router_mu);
        ASSERT_TRUE(apply_focus(rig.router(), "dev-local", "dev-2", 10, 20));
    }
    EXPECT_EQ(rig.router().last_local_position, (PointF{10, 20}));
    EXPECT_TRUE(rig.move(11, 20));
    EXPECT_EQ(drain(rig), (Strings{"all InputFocus device=dev-local source=dev-local x=11 y=20 -"}));
    EXPECT_TRUE(rig.move(12, 20));
    EXPECT_TRUE(drain(rig).empty());
}

TEST(InputRouter, ApplyingFocus) {
    RouterRig rig(three_screens());
    std::lock_guard lock(rig.capture->router_mu);
    auto& r = rig.router();
    EXPECT_TRUE(apply_focus(r, "dev-3", std::string("  "), 100, 200)) << "a blank source: the device owns it";
    EXPECT_EQ(r.route_target, test::rig_peer_id(3));
    EXPECT_EQ(r.focus_source_device_id, "dev-3");
    EXPECT_EQ(r.remote_world, (PointF{2020, 1280}));
    EXPECT_EQ(r.anchor, (PointF{960, 540}));
    EXPECT_EQ(rig.cursor_count(), -1);
    EXPECT_FALSE(apply_focus(r, "dev-9", std::string("dev-2"), 0, 0));
    EXPECT_EQ(r.route_target, test::rig_peer_id(3)) << "the route stays";
    EXPECT_EQ(r.active_device_id, "dev-9");
    EXPECT_EQ(r.focus_source_device_id, "dev-2");
}

TEST(InputRouter, PublishedLayouts) {
    RouterRig rig(three_screens());
    cross_to_peer2(rig);
    // The local screen grows while remote: the anchor follows in proportion.
    auto bigger = rig_layout({rig_local(3840, 2160), rig_peer(2, 3840, 0), rig_peer(3, 3840, 2160)});
    publish_layout_to_router(*rig.capture, bigger);
    EXPECT_EQ(rig.router().anchor, (PointF{960.0 / 1919 * 3839, 540.0 / 1079 * 2159}));
    EXPECT_EQ(rig.router().route_target, test::rig_peer_id(2));

    // Without an online local screen the focus is re-applied to the active machine.
    bigger.screens[0].online = false;
    publish_layout_to_router(*rig.capture, bigger);
    EXPECT_EQ(rig.router().route_target, test::rig_peer_id(2));
    auto gone = rig_layout({[] {
        auto l = rig_local();
        l.online = false;
        return l;
    }()});
    publish_layout_to_router(*rig.capture, gone);
    EXPECT_TRUE(screen_layout::is_local(rig.router().route_target)) << "the active machine left: home";
    EXPECT_EQ(rig.cursor_count(), 0);
}

TEST(InputRouter, AClosedRouteChannelIsReportedOnce) {
    Logs logs;
    RouterRig rig(three_screens());
    rig.rx = {};
    rig.move(1910, 500);
    rig.move(1913, 500);
    rig.key(KeyName::A, true);
    EXPECT_EQ(logs.count("Failed to send input event"), 1u);
    EXPECT_FALSE(rig.capture->route_tx);
}

// Typed keys never reach the log unless input tracing is on.
TEST(InputRouter, PerEventLinesOnlyWhileTracing) {
    for (bool trace : {false, true}) {
        Logs logs;
        RouterRig rig(three_screens(), {.trace = trace});
        rig.key(KeyName::P, true);
        rig.key(KeyName::P, false);
        cross_to_peer2(rig);
        rig.key(KeyName::W, true);
        rig.raw_move(0, 0, 3, 3);
        const std::size_t per_event = logs.count("[input:key]") + logs.count("[input:key-route]") +
                                      logs.count("[input:route:mouse]") + logs.count("[input:route:emit]");
        EXPECT_EQ(per_event > 0, trace) << "trace=" << trace;
        EXPECT_EQ(logs.count("[switch:start]"), 1u) << "switches are logged either way";
    }
}

TEST(InputRouter, TheCursorCounterIsDrivenAtMost32Times) {
    Logs logs;
    sim::Machine machine;
    auto& d = machine.desktop();
    for (int i = 0; i < 100; ++i) d.show_cursor(true);
    local_cursor_set_visible(d, false);
    EXPECT_EQ(d.cursor().display_count, 68);
    EXPECT_EQ(logs.count("ShowCursor(false) did not reach hidden state after bounded attempts last_count=68"), 1u);
    for (int i = 0; i < 68; ++i) d.show_cursor(false);
    local_cursor_set_visible(d, false);
    EXPECT_EQ(d.cursor().display_count, -1);
    local_cursor_set_visible(d, true);
    EXPECT_EQ(d.cursor().display_count, 0);
}

TEST(InputRouter, TheFocusOfTheStatusFile) {
    using Focus = std::pair<std::optional<std::string>, std::optional<std::string>>;
    RouterRig rig(three_screens());
    EXPECT_EQ(router_focus(*rig.capture), Focus("dev-local", "dev-local"))
        << "before any focus: the route's screen, and this machine as the source";
    {
        std::lock_guard lock(rig.capture->router_mu);
        rig.router().route_target = test::rig_peer_id(3);
        rig.router().focus_source_device_id = "dev-2";
    }
    EXPECT_EQ(router_focus(*rig.capture), Focus("dev-3", "dev-2"));
    RouterRig bare(rig_layout({rig_peer(2, 0, 0)}));
    EXPECT_EQ(router_focus(*bare.capture), Focus()) << "no local screen: neither is known";
}

TEST(InputRouter, EffectiveTargetAndCentres) {
    RouterRig rig(three_screens());
    auto& r = rig.router();
    EXPECT_EQ(screen_center(r.layout), (PointF{960, 540}));
    EXPECT_EQ(screen_center(rig_layout({rig_peer(2, 0, 0)})), (PointF{960, 540}));
    EXPECT_EQ(screen_center(rig_layout({rig_local(1365, 767)})), (PointF{683, 384}));
    r.active_device_id = "dev-3";
    EXPECT_EQ(effective_route_target(r), test::rig_peer_id(3)) << "the screen carrying the active device";
    r.layout.screens[2].online = false;
    EXPECT_TRUE(screen_layout::is_local(effective_route_target(r)));
    EXPECT_EQ(node_device_id(r.layout, test::rig_peer_id(2)), "dev-2");
    EXPECT_FALSE(node_device_id(r.layout, test::rig_peer_id(8)));
}

}  // namespace
}  // namespace korvane::input

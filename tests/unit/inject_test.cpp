// The injection worker on a simulated machine: what each peer message injects, the keys and buttons
// it keeps and lets go of, focus messages, coalescing of queued moves, and bad input between good.
#include <gtest/gtest.h>

#include "core/core_links.hpp"
#include "router_rig.hpp"
#include "test_env.hpp"
#include "win/input/inject.hpp"
#include "win/input/send.hpp"

namespace korvane::input {
namespace {

using namespace std::chrono_literals;

using test::rig_layout;
using test::rig_local;
using test::rig_peer;

const SocketAddr kFrom = test::rig_peer_addr(2);

net::IncomingMessage msg(protocol::WireMessage m, std::optional<std::string> device = "dev-2") {
    return net::IncomingMessage{.device_id = std::move(device), .message = std::move(m), .frame = 7, .addr = kFrom};
}

constexpr std::uint32_t kUsageA = 4;
constexpr std::uint32_t kUsageB = 5;
constexpr std::uint32_t kUsageLeftShift = 0xE1;

struct Injecting : ::testing::Test {
    test::RouterRig rig{rig_layout({rig_local(), rig_peer(2, 1920, 0)})};
    Injector injector{rig.capture, rig.machine.desktop(), rig.machine.display(), false};

    std::vector<win::Input> injected() {
        EXPECT_TRUE(rig.machine.desktop().settle());
        std::vector<win::Input> out;
        for (auto& r : rig.machine.desktop().injected(seen_)) out.push_back(r.input);
        seen_ += out.size();
        return out;
    }
    InjectedInputState held() {
        std::lock_guard lock(rig.capture->injected_mu);
        return rig.capture->injected;
    }

private:
    std::size_t seen_ = 0;
};

win::Input key_record(std::uint16_t scan, bool up) {
    return win::KeyboardInput{0, scan, win::kKeyEventScanCode | (up ? win::kKeyEventKeyUp : 0u), 0,
                              kSelfInjectionMarker};
}
win::Input mouse_record(std::uint32_t flags, std::uint32_t data = 0, std::uint64_t extra = kSelfInjectionMarker) {
    return win::MouseInput{0, 0, data, flags, 0, extra};
}

TEST(ScrollToNotches, RoundsToTheNearestNotchAndCountsASmallScrollAsOne) {
    const std::pair<std::int64_t, std::int64_t> cases[] = {
        {0, 0},     {30, 1},      {-30, -1},  {59, 1},      {60, 1},           {119, 1},
        {180, 2},   {-180, -2},   {179, 1},   {-179, -1},   {240, 2},          {1, 1},
        {2147483647, 17895697},   {-2147483648LL, -17895697},
    };
    for (auto [v, n] : cases) EXPECT_EQ(scroll_to_notches(v), n) << v;
}

TEST_F(Injecting, EachInputMessageInjectsItsRecordsAndBadInputBetweenGoodIsLoggedAndSkipped) {
    test::LogRecorder log;
    const protocol::WireMessage stream[] = {
        protocol::KeyPress{kUsageA},
        protocol::KeyPress{0x03},  // no key has this usage
        protocol::KeyRelease{kUsageA},
        protocol::MousePress{0},
        protocol::MousePress{3},  // no such button
        protocol::MouseRelease{0},
        protocol::MousePress{1},
        protocol::MousePress{2},
        protocol::MousePress{4},
        protocol::MouseRelease{6},
        protocol::MouseRelease{5},
        protocol::Scroll{0, 40000 * 120},  // 40000 notches do not fit the wheel's 16 bits
        protocol::Scroll{-240, 30},
        protocol::InputFocus{.device_id = "dev-unknown", .source_device_id = std::nullopt, .x = 1, .y = 2},
        protocol::KeyPress{kUsageB},
    };
    for (const auto& m : stream) injector.dispatch(msg(m));
    const std::vector<win::Input> expected = {
        key_record(0x1E, false),
        key_record(0x1E, true),
        mouse_record(win::kMouseEventLeftDown),
        mouse_record(win::kMouseEventLeftUp),
        mouse_record(win::kMouseEventRightDown),
        mouse_record(win::kMouseEventMiddleDown),
        mouse_record(win::kMouseEventXDown, win::kXButton1),
        mouse_record(win::kMouseEventXUp, win::kXButton2),
        // Wheel steps carry no marker.
        mouse_record(win::kMouseEventHWheel, static_cast<std::uint32_t>(-240), 0),
        mouse_record(win::kMouseEventWheel, 120, 0),
        // The held right, middle and X1 buttons let go before the focus is applied.
        mouse_record(win::kMouseEventRightUp),
        mouse_record(win::kMouseEventMiddleUp),
        mouse_record(win::kMouseEventXUp, win::kXButton1),
        key_record(0x30, false),
    };
    EXPECT_EQ(injected(), expected);
    EXPECT_TRUE(log.contains("Ignoring unsupported key code 3"));
    EXPECT_EQ(log.count("Input simulate error: unsupported Windows mouse button"), 2u);
    EXPECT_EQ(log.count("Input simulate error: Could not simulate event"), 1u);
    EXPECT_TRUE(log.contains("[input:reset] release injected input state reason=input_focus mouse_buttons=3 keys=0"));
    EXPECT_TRUE(log.contains("device=dev-unknown unavailable in current layout"));
    EXPECT_TRUE(log.contains("[input:focus] remote focus device=dev-unknown source=- pos=(1, 2) applied=false"));
    EXPECT_FALSE(log.contains("code=")) << "keys reach the log only while tracing";
    EXPECT_TRUE(log.contains("[input:inject] event=MousePress button=0 elapsed_us="));
    EXPECT_TRUE(log.contains("[input:inject] event=Scroll dx=-2 dy=1 elapsed_us="));
    EXPECT_EQ(held().keys, std::vector<std::uint32_t>{kUsageB});
}

TEST_F(Injecting, KeysAndButtonsAreKeptOnceAndAFocusReleasesButtonsFirstThenKeysInPressOrder) {
    test::LogRecorder log;
    for (auto code : {kUsageLeftShift, kUsageA, kUsageA}) injector.dispatch(msg(protocol::KeyPress{code}));
    injector.dispatch(msg(protocol::MousePress{0}));
    injector.dispatch(msg(protocol::MousePress{0}));
    EXPECT_EQ(held().keys, (std::vector<std::uint32_t>{kUsageLeftShift, kUsageA})) << "a second press is kept once";
    EXPECT_EQ(held().buttons, std::vector<std::uint8_t>{0});
    (void)injected();

    injector.dispatch(msg(protocol::InputFocus{.device_id = "dev-local", .source_device_id = "dev-2", .x = 40, .y = 50}));
    const std::vector<win::Input> releases = {mouse_record(win::kMouseEventLeftUp), key_record(0x2A, true),
                                              key_record(0x1E, true)};
    EXPECT_EQ(injected(), releases);
    EXPECT_TRUE(log.contains("reason=input_focus mouse_buttons=1 keys=2"));
    EXPECT_TRUE(held().keys.empty());
    EXPECT_TRUE(held().buttons.empty());
    std::lock_guard lock(rig.capture->router_mu);
    EXPECT_EQ(rig.router().active_device_id, "dev-local");
    EXPECT_EQ(rig.router().focus_source_device_id, "dev-2");
    EXPECT_FALSE(rig.router().remote_active) << "the local device routes locally";
}

TEST_F(Injecting, AKeyThatSendInputRefusesTakesItsEchoBackAndIsNotKept) {
    rig.machine.desktop().fail_calls(sim::DesktopCall::SendInput, 1, 5);
    test::LogRecorder log;
    const auto before = rig.capture->key_echo_count.load();
    injector.dispatch(msg(protocol::KeyPress{kUsageA}));
    EXPECT_EQ(rig.capture->key_echo_count.load(), before);
    EXPECT_TRUE(held().keys.empty());
    EXPECT_TRUE(log.contains("Input simulate error: SendInput failed"));
    injector.dispatch(msg(protocol::KeyPress{kUsageA}));
    EXPECT_EQ(rig.capture->key_echo_count.load(), before + 1) << "the next key arms its echo";
}

TEST(InjectingOnASleepingDisplay, TheDisplayIsWokenBeforeTheMoveAndTheMoveFollowsAlsoWhenTheWakeFails) {
    test::RouterRig rig{rig_layout({rig_local(), rig_peer(2, 1920, 0)})};
    auto& display = rig.machine.display();
    auto& desktop = rig.machine.desktop();
    auto wake = std::make_shared<DisplayWake>(std::make_shared<DisplayPowerHandle>(display), display, desktop,
                                              rig.clock.clock());
    Injector injector{rig.capture, desktop, display, false, wake};
    display.set_display_power(sim::DisplayPowerMode::Off);
    injector.dispatch(msg(protocol::MouseMove{100, 100}));
    ASSERT_TRUE(desktop.settle());
    EXPECT_EQ(desktop.broadcasts().size(), 1u);
    EXPECT_EQ(desktop.injected().size(), 1u);
    rig.advance(2s);
    desktop.fail_calls(sim::DesktopCall::SendMessageTimeout, 1, 1460);
    injector.dispatch(msg(protocol::MouseMove{200, 100}));
    ASSERT_TRUE(desktop.settle());
    EXPECT_EQ(display.execution_state_requests().size(), 2u) << "woken again after 2 s";
    EXPECT_EQ(desktop.injected().size(), 2u) << "the move follows a failed wake";
    display.set_display_power(sim::DisplayPowerMode::On);
    rig.advance(10s);
    injector.dispatch(msg(protocol::MouseMove{300, 100}));
    EXPECT_EQ(display.execution_state_requests().size(), 2u) << "a display that is on is left alone";
}

TEST_F(Injecting, MovesLandOnTheCornersOfTheAbsoluteRangeAndArmAnAnyPositionEcho) {
    injector.dispatch(msg(protocol::MouseMove{0, 0}));
    injector.dispatch(msg(protocol::MouseMove{1919, 1079}));
    const auto records = injected();
    ASSERT_EQ(records.size(), 2u);
    const auto flags = win::kMouseEventMove | win::kMouseEventVirtualDesk | win::kMouseEventAbsolute;
    EXPECT_EQ(std::get<win::MouseInput>(records[0]),
              (win::MouseInput{0, 0, 0, flags, 0, kSelfInjectionMarker}));
    EXPECT_EQ(std::get<win::MouseInput>(records[1]),
              (win::MouseInput{65535, 65535, 0, flags, 0, kSelfInjectionMarker}));
    std::lock_guard lock(rig.capture->move_echo_mu);
    EXPECT_TRUE(rig.capture->move_echo.any_position);
}

TEST_F(Injecting, TheWorkerInjectsOnlyTheNewestOfQueuedMovesAndReleasesInChannelOrder) {
    auto [tx, rx] = make_channel<InjectItem>(kUnbounded);
    for (int x : {10, 20, 30}) ASSERT_TRUE(tx.try_send(msg(protocol::MouseMove{x, 5})).queued());
    ASSERT_TRUE(tx.try_send(msg(protocol::KeyPress{kUsageA})).queued());
    ASSERT_TRUE(tx.try_send(msg(protocol::MouseMove{40, 5})).queued());
    ASSERT_TRUE(tx.try_send(msg(protocol::MouseMove{50, 5}, "dev-3")).queued()) << "another source";
    ASSERT_TRUE(tx.try_send(ReleaseInjected{"peer_offline"}).queued());
    tx = Sender<InjectItem>();
    test::LogRecorder log;
    std::atomic<bool> running{true};
    inject_worker(rx, running, injector);  // returns once the channel is drained
    const auto records = injected();
    ASSERT_EQ(records.size(), 5u);
    auto x_of = [&](const win::Input& in) { return std::get<win::MouseInput>(in).dx; };
    EXPECT_EQ(x_of(records[0]), absolute_move_input(pointer_mapping(rig.machine.display()), 30, 5).dx);
    EXPECT_EQ(x_of(records[2]), absolute_move_input(pointer_mapping(rig.machine.display()), 40, 5).dx);
    EXPECT_EQ(records[1], key_record(0x1E, false));
    EXPECT_EQ(records[4], key_record(0x1E, true)) << "the offline peer's key is let go last";
    EXPECT_TRUE(log.contains("reason=peer_offline mouse_buttons=0 keys=1"));
}

TEST_F(Injecting, AMachineThatGoesOfflineLetsGoOfWhatItPressedEvenWhenItWasNotTheFocusSource) {
    // dev-3 presses a key here while the router's focus source is dev-2 (dev-2's focus sent dev-3's
    // input here); dev-2 stays, dev-3 leaves.
    auto layout = [](bool three_online) {
        return rig_layout({rig_local(), rig_peer(2, 1920, 0), rig_peer(3, -1920, 0, 1920, 1080, 1000, three_online)});
    };
    auto [tx, rx] = make_channel<InjectItem>(kUnbounded);
    core::CaptureInputLinks links;
    links.attach(rig.capture);
    links.attach_injection(tx);
    links.publish_layout_to_router(layout(true));
    {
        std::lock_guard lock(rig.capture->router_mu);
        ASSERT_TRUE(apply_focus(rig.router(), "dev-local", "dev-2", 10, 10));
    }
    ASSERT_TRUE(tx.try_send(msg(protocol::KeyPress{kUsageB}, "dev-3")).queued());
    links.publish_layout_to_router(layout(false));
    links.publish_layout_to_router(layout(false));
    // A machine that held nothing going away releases nothing.
    links.publish_layout_to_router(layout(true));
    ASSERT_TRUE(tx.try_send(msg(protocol::KeyPress{kUsageA}, "dev-2")).queued());
    links.publish_layout_to_router(layout(false));
    tx = Sender<InjectItem>();
    links.attach_injection(Sender<InjectItem>());
    std::atomic<bool> running{true};
    inject_worker(rx, running, injector);
    EXPECT_EQ(injected(), (std::vector<win::Input>{key_record(0x30, false), key_record(0x30, true), key_record(0x1E, false)}))
        << "dev-3's key let go once, dev-2's kept";
    EXPECT_EQ(held().holders, std::vector<std::string>{"dev-2"});
}

}  // namespace
}  // namespace korvane::input

namespace korvane::core {
namespace {

TEST(DepartedDriver, AFocusSourceThatGoesOfflineHasItsInputReleasedOnceInChannelOrder) {
    test::RouterRig rig{test::rig_layout({test::rig_local(), test::rig_peer(2, 1920, 0)})};
    auto [tx, rx] = make_channel<input::InjectItem>(kUnbounded);
    CaptureInputLinks links;
    links.attach(rig.capture);
    links.attach_injection(tx);
    {
        std::lock_guard lock(rig.capture->router_mu);
        ASSERT_TRUE(input::apply_focus(rig.router(), "dev-local", "dev-2", 10, 10));
    }
    auto released = [&] {
        std::vector<std::string> reasons;
        for (;;) {
            auto r = rx.try_receive();
            if (!r.value) return reasons;
            reasons.push_back(std::get<input::ReleaseInjected>(*r.value).reason);
        }
    };
    auto online = test::rig_layout({test::rig_local(), test::rig_peer(2, 1920, 0)});
    auto offline = test::rig_layout({test::rig_local(), test::rig_peer(2, 1920, 0, 1920, 1080, 1000, false)});
    links.publish_layout_to_router(online);
    EXPECT_TRUE(released().empty());
    links.publish_layout_to_router(offline);
    EXPECT_EQ(released(), std::vector<std::string>{"peer_offline"});
    links.publish_layout_to_router(offline);
    EXPECT_TRUE(released().empty()) << "once per departure";
    links.publish_layout_to_router(online);
    links.publish_layout_to_router(offline);
    EXPECT_EQ(released(), std::vector<std::string>{"peer_offline"}) << "a second departure";

    {
        std::lock_guard lock(rig.capture->router_mu);
        ASSERT_TRUE(input::apply_focus(rig.router(), "dev-local", "dev-local", 10, 10));
    }
    links.publish_layout_to_router(offline);
    EXPECT_TRUE(released().empty()) << "this machine as its own source";
}

}  // namespace
}  // namespace korvane::core

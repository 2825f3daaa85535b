// The capture sources over a simulated machine: the hook procedures and the raw mouse path called as
// the desktop calls them, their bookkeeping on a manual clock, and the capture thread that installs
// them and its restart after a failure.
#include <gtest/gtest.h>

#include "capture_rig.hpp"
#include "win/input/capture_thread.hpp"
#include "win/input/hooks.hpp"
#include "win/input/send.hpp"

namespace korvane::input {
namespace {

using namespace std::chrono_literals;
using test::rig_layout;
using test::rig_local;
using test::rig_peer;

constexpr win::WParam kKeyDown = win::kWmKeyDown;

struct HooksFixture : ::testing::Test, test::CaptureRig {
    void go_remote() { ASSERT_TRUE(cross_to_peer()); }
    win::LResult key(std::uint32_t vk, std::uint32_t scan, std::uint32_t flags = 0, std::uint64_t extra = 0,
                     win::WParam message = kKeyDown) {
        return hooks.keyboard_hook_proc(0, message, win::KeyboardHookRecord{vk, scan, flags, 0, extra});
    }
    win::LResult mouse(win::WParam message, win::Point pt = {}, std::uint32_t data = 0, std::uint32_t flags = 0,
                       std::uint64_t extra = 0) {
        return hooks.mouse_hook_proc(0, message, win::MouseHookRecord{pt, data, flags, 0, extra});
    }
    win::LResult wheel(std::int16_t delta, bool horizontal = false) {
        return mouse(horizontal ? win::kWmMouseHWheel : win::kWmMouseWheel, {},
                     static_cast<std::uint32_t>(static_cast<std::uint16_t>(delta)) << 16);
    }
    std::vector<protocol::WireMessage> messages() {
        std::vector<protocol::WireMessage> out;
        for (auto& i : rig.items()) out.push_back(i.msg);
        return out;
    }
    // The desktop's raw mouse records go to a window of this thread; deliver_raw hands them to the
    // hooks' raw input procedure.
    void attach_raw_probe() {
        hooks.raw_mouse_registered = true;
        auto& desktop = rig.machine.desktop();
        ASSERT_TRUE(desktop.register_class({0, [](auto, auto, auto, auto) { return win::LResult{0}; }, {}, "RawProbe"}));
        win::WindowCreation creation;
        creation.class_name = "RawProbe";
        const auto wnd = *desktop.create_window(creation);
        const win::RawInputDevice dev{win::kHidUsagePageGeneric, win::kHidUsageMouse, win::kRidevInputSink, wnd};
        ASSERT_TRUE(desktop.register_raw_input_devices(std::span(&dev, 1)));
    }
    void deliver_raw() {
        auto& desktop = rig.machine.desktop();
        ASSERT_TRUE(desktop.settle());
        win::Message m;
        while (desktop.peek_message(m, win::kPmRemove))
            if (m.message == win::kWmInput) hooks.raw_input_wndproc(desktop, m.hwnd, m.message, m.wparam, m.lparam);
    }
};

TEST_F(HooksFixture, KeysWithTheMarkerOrAPendingEchoPassAndOthersAreShared) {
    go_remote();
    expect_key_echo(*rig.capture);
    EXPECT_EQ(key(0x41, 0x1E, win::kLlkhfInjected, kSelfInjectionMarker), 0);
    EXPECT_EQ(rig.capture->key_echo_count, 0u) << "the marker consumes one echo";
    rig.advance(100ms);
    EXPECT_EQ(key(0x41, 0x1E, win::kLlkhfInjected, kSelfInjectionMarker), 0) << "the marker alone lets it pass";

    expect_key_echo(*rig.capture);
    EXPECT_EQ(key(0x42, 0x30, win::kLlkhfInjected), 0) << "another program's key with an echo pending";
    EXPECT_EQ(rig.capture->key_echo_count, 0u);
    EXPECT_TRUE(messages().empty());

    EXPECT_EQ(key(0x43, 0x2E, win::kLlkhfInjected), 1) << "no echo pending: shared like a physical key";
    EXPECT_EQ(key(0x44, 0x20), 1);
    const auto sent = messages();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(std::get<protocol::KeyPress>(sent[0]).code, 0x06u);  // C
    EXPECT_EQ(std::get<protocol::KeyPress>(sent[1]).code, 0x07u);  // D

    rig.capture->capturing = false;
    EXPECT_EQ(key(0x45, 0x12), 0) << "capture off passes everything";
    EXPECT_EQ(key(0x45, 0x12, 0, 0, win::kWmChar), 0);
    EXPECT_TRUE(messages().empty());
}

TEST_F(HooksFixture, WheelKeepsWhatIsLeftOfANotchPerAxis) {
    go_remote();
    struct Case {
        std::int16_t delta;
        bool horizontal;
        std::int32_t dx, dy;  // Scroll units sent (notches x 120)
    };
    const Case cases[] = {
        {-120, false, 0, -120}, {240, false, 0, 240}, {60, false, 0, 0}, {60, false, 0, 120},
        {60, true, 0, 0},       {-120, false, 0, -120}, {60, true, 120, 0}, {-60, true, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wheel(c.delta, c.horizontal), 1);
        const auto sent = messages();
        ASSERT_EQ(sent.size(), 1u) << c.delta;
        const auto& s = std::get<protocol::Scroll>(sent[0]);
        EXPECT_EQ(s.dx, c.dx) << c.delta << (c.horizontal ? " horizontal" : "");
        EXPECT_EQ(s.dy, c.dy) << c.delta << (c.horizontal ? " horizontal" : "");
    }
}

TEST_F(HooksFixture, AButtonSeenByBothSourcesWithin30MsCountsOnce) {
    struct Case {
        std::uint8_t first_source, second_source;
        std::chrono::milliseconds gap;
        bool second_press;
        std::uint8_t second_code;
        bool duplicate;
    };
    const Case cases[] = {
        {kButtonSourceRaw, kButtonSourceHook, 30ms, true, 0, true},
        {kButtonSourceRaw, kButtonSourceHook, 31ms, true, 0, false},
        {kButtonSourceHook, kButtonSourceHook, 1ms, true, 0, false},
        {kButtonSourceRaw, kButtonSourceHook, 1ms, false, 0, false},
        {kButtonSourceRaw, kButtonSourceHook, 1ms, true, 1, false},
    };
    for (const auto& c : cases) {
        rig.advance(1s);
        EXPECT_FALSE(hooks.is_duplicate_button(c.first_source, true, 0));
        rig.advance(c.gap);
        EXPECT_EQ(hooks.is_duplicate_button(c.second_source, c.second_press, c.second_code), c.duplicate)
            << int(c.first_source) << "->" << int(c.second_source) << " after " << c.gap.count() << " ms";
    }
}

TEST_F(HooksFixture, HookButtonsAreRoutedOnceAndExtraButtonsTravelAsFourAndFive) {
    go_remote();
    EXPECT_EQ(mouse(win::kWmLButtonDown), 1);
    EXPECT_FALSE(hooks.is_duplicate_button(kButtonSourceRaw, false, 0));
    EXPECT_EQ(mouse(win::kWmLButtonUp), 1) << "raw input reported the release first: swallowed, not routed";
    EXPECT_EQ(mouse(win::kWmXButtonDown, {}, 1u << 16), 1);
    EXPECT_EQ(mouse(win::kWmXButtonUp, {}, 2u << 16), 0)
        << "a release without its press goes to the peer and, as it may have gone down here untracked, passes";
    const auto sent = messages();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(std::get<protocol::MousePress>(sent[0]).button, 0);
    EXPECT_EQ(std::get<protocol::MousePress>(sent[1]).button, kExtraButton1);
    EXPECT_EQ(std::get<protocol::MouseRelease>(sent[2]).button, kExtraButton2);
}

TEST_F(HooksFixture, InjectedMouseEventsPassAndTakeAMoveEcho) {
    go_remote();
    rig.capture->move_echo_count = 2;
    EXPECT_EQ(mouse(win::kWmMouseMove, {5, 5}, 0, win::kLlmhfInjected, kSelfInjectionMarker), 0);
    EXPECT_EQ(mouse(win::kWmLButtonDown, {}, 0, win::kLlmhfInjected), 0);
    EXPECT_EQ(mouse(win::kWmLButtonDown, {}, 0, win::kLlmhfInjected), 0);
    EXPECT_EQ(rig.capture->move_echo_count, 0u);
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(hooks.marked_injection_last_event(), rig.clock.now());
}

TEST_F(HooksFixture, HookMovesDeferToRawInputWhileItMoves) {
    hooks.raw_mouse_registered = true;
    // Local with raw input: the hook passes the move and routes nothing (raw input runs the edge test).
    EXPECT_EQ(mouse(win::kWmMouseMove, {1919, 500}), 0);
    EXPECT_TRUE(messages().empty());
    go_remote();
    hooks.update_virtual_pointer(1, 0, true);
    rig.advance(500ms);
    EXPECT_EQ(mouse(win::kWmMouseMove, {900, 500}), 1) << "raw motion 500 ms ago: raw input routes it";
    EXPECT_TRUE(messages().empty());
    rig.advance(1ms);
    EXPECT_EQ(mouse(win::kWmMouseMove, {990, 500}), 1) << "no raw motion for 500 ms: the hook routes it";
    const auto sent = messages();
    ASSERT_FALSE(sent.empty());
    // 30 px right of the anchor (960, 540) moves the peer's pointer from its entry point (16, 500).
    EXPECT_EQ(std::get<protocol::MouseMove>(sent.back()).dx, 46);
}

TEST_F(HooksFixture, AccelerationFollowsThePointerSettings) {
    struct Case {
        int speed;
        win::MouseThresholds t;
        double in, out;
    };
    const Case cases[] = {
        {10, {0, 0, 0}, 7, 7},    {0, {0, 0, 0}, 10, 1},   {-3, {0, 0, 0}, 10, 1},  {25, {0, 0, 0}, 3, 6},
        {10, {6, 10, 1}, 12, 24}, {10, {6, 10, 1}, 5, 5},  {10, {6, 10, 2}, 12, 48}, {10, {6, 10, 2}, 8, 16},
        {10, {6, 10, 2}, -12, -48},
    };
    for (const auto& c : cases) {
        rig.machine.desktop().set_pointer_settings(c.speed, c.t);
        const auto a = hooks.accelerate_raw_delta(c.in, c.in);
        EXPECT_DOUBLE_EQ(a.x, c.out) << "speed " << c.speed << " acceleration " << c.t.acceleration << " in " << c.in;
        EXPECT_DOUBLE_EQ(a.y, c.out);
    }
}

TEST_F(HooksFixture, VirtualPointerClampsAndResynchronisesAfterARemotePeriod) {
    rig.machine.desktop().teleport(0, 300);
    ASSERT_TRUE(rig.machine.desktop().settle());
    EXPECT_EQ(hooks.update_virtual_pointer(-5, 0, false), (PointF{0, 300}));
    EXPECT_EQ(hooks.update_virtual_pointer(5000, 5000, true), (PointF{1919, 1079}));
    rig.machine.desktop().teleport(100, 200);
    ASSERT_TRUE(rig.machine.desktop().settle());
    EXPECT_EQ(hooks.update_virtual_pointer(1, 1, false), (PointF{101, 201})) << "continues from the real cursor";
    EXPECT_EQ(hooks.update_virtual_pointer(1, 1, false), (PointF{102, 202}));
}

TEST_F(HooksFixture, AbsoluteRawMotionMovesNothingButItsButtonsCountWhileRemote) {
    go_remote();
    attach_raw_probe();
    auto& desktop = rig.machine.desktop();
    auto deliver = [&] { deliver_raw(); };
    desktop.physical_move_to(100, 100);
    deliver();
    EXPECT_FALSE(hooks.virtual_pointer_position()) << "absolute motion leaves the virtual pointer alone";
    desktop.physical_button_event(sim::PhysicalButton::Right, true);
    deliver();
    auto sent = messages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(std::get<protocol::MousePress>(sent[0]).button, 1);

    // The core's own injected move is not local motion.
    win::Input injected = absolute_move_input(pointer_mapping(rig.machine.display()), 10, 10);
    std::get<win::MouseInput>(injected).flags = win::kMouseEventMove;
    std::get<win::MouseInput>(injected).dx = 3;
    std::get<win::MouseInput>(injected).dy = 3;
    desktop.send_input(std::span(&injected, 1));
    deliver();
    EXPECT_FALSE(hooks.virtual_pointer_position());
    desktop.physical_move(4, 0);
    deliver();
    EXPECT_TRUE(hooks.virtual_pointer_position());
    sent = messages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(std::get<protocol::MouseMove>(sent[0]).dx, 16 + 4) << "from the peer's entry point";
}

// A pointer whose first raw move already ends on the edge, pushed on against it: its position no
// longer changes, and only the raw delta tells the router that it is pushed.
TEST_F(HooksFixture, RawMotionPushingAgainstTheEdgeCrosses) {
    attach_raw_probe();
    auto& desktop = rig.machine.desktop();
    desktop.teleport(1915, 500);
    desktop.physical_move(10, 0);
    deliver_raw();
    ASSERT_EQ(hooks.virtual_pointer_position(), (PointF{1919, 500}));
    EXPECT_FALSE(route_is_remote(*rig.capture));
    desktop.physical_move(10, 0);
    deliver_raw();
    EXPECT_TRUE(route_is_remote(*rig.capture));
}

// ---- the capture thread ----

struct ThreadFixture : ::testing::Test {
    test::RouterRig rig{rig_layout({rig_local(), rig_peer(2, 1920, 0)})};
    sim::Desktop& desktop = rig.machine.desktop();
    std::unique_ptr<WindowsInputCapture> thread = std::make_unique<WindowsInputCapture>(
        CaptureDesktop{desktop, desktop, rig.machine.display(),
                       std::make_shared<DisplayPowerHandle>(rig.machine.display())},
        rig.capture);

    // The thread is up once both hooks are in.
    bool wait_for_hooks(std::size_t n) {
        for (int i = 0; i < 2000 && desktop.hook_count() != n; ++i) std::this_thread::sleep_for(1ms);
        return desktop.hook_count() == n;
    }
    bool wait_stopped() {
        for (int i = 0; i < 2000 && rig.capture->running; ++i) std::this_thread::sleep_for(1ms);
        return !rig.capture->running;
    }
};

TEST_F(ThreadFixture, StartsOnceAndAgainAfterAFailure) {
    desktop.fail_calls(sim::DesktopCall::SetWindowsHookEx, 1, 5);
    thread->start();
    ASSERT_TRUE(wait_stopped()) << "a failed hook ends the thread";
    EXPECT_EQ(desktop.hook_count(), 0u);

    thread->start();
    ASSERT_TRUE(wait_for_hooks(2)) << "a new start after the failure, with the class already registered";
    auto& display = rig.machine.display();
    for (int i = 0; i < 2000 && display.display_power_queries() < 2; ++i) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(display.display_power_queries(), 2u) << "each start prewarms the display";
    EXPECT_EQ(display.display_opens(), 1u) << "over one handle";
    EXPECT_TRUE(thread->hook_window());
    EXPECT_TRUE(thread->hooks().raw_mouse_registered);
    thread->start();
    EXPECT_TRUE(rig.capture->running) << "already running: nothing changes";
    EXPECT_EQ(desktop.hook_count(), 2u);

    thread->request_stop();
    for (int i = 0; i < 2000 && !thread->finished(); ++i) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(thread->finished());
    // The thread counts as finished once its function returns; its hooks go a moment later, with the
    // thread itself.
    EXPECT_TRUE(wait_for_hooks(0)) << "the hooks go with their thread";
    thread->start();
    EXPECT_TRUE(thread->finished()) << "no start after the stop";
}

TEST_F(ThreadFixture, PhysicalInputCrossesToThePeerAndMissesTheLocalApplication) {
    rig.capture->capturing = true;
    thread->start();
    ASSERT_TRUE(wait_for_hooks(2));
    desktop.teleport(1900, 500);
    for (int i = 0; i < 10; ++i) desktop.physical_move(5, 0);
    ASSERT_TRUE(desktop.settle());
    for (int i = 0; i < 2000 && !route_is_remote(*rig.capture); ++i) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(route_is_remote(*rig.capture));
    const auto a = sim::physical_key("a").value();
    const auto before = desktop.application_events().size();
    desktop.physical_key_event(a, true);
    desktop.physical_key_event(a, false);
    ASSERT_TRUE(desktop.settle());
    std::vector<protocol::WireMessage> keys;
    for (int i = 0; i < 2000 && keys.size() < 2; ++i) {
        for (auto& item : rig.items())
            if (std::holds_alternative<protocol::KeyPress>(item.msg) || std::holds_alternative<protocol::KeyRelease>(item.msg))
                keys.push_back(item.msg);
        if (keys.size() < 2) std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(std::get<protocol::KeyPress>(keys[0]).code, 0x04u);
    for (const auto& e : desktop.application_events(before)) EXPECT_NE(e.vk, a.vk) << "the key reached the application";
    EXPECT_LT(desktop.cursor().display_count, 0);
}

}  // namespace
}  // namespace korvane::input

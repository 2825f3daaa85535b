// The simulated desktop behaves as the capture and injection code expect Windows to: hooks called in
// their thread's pump, injected input flagged and marked, swallowed events kept from the cursor and
// the application, raw input delivered whatever the hooks decide, windows going with their thread.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "desktop_pump.hpp"
#include "simulated_machines.hpp"
#include "input/keys.hpp"
#include "sim/machine/machine.hpp"
#include "win/input/send.hpp"

namespace korvane::sim {
namespace {

using namespace std::chrono_literals;

template <class T>
struct Seen {
    std::mutex mu;
    std::vector<T> items;
    void add(T v) {
        std::lock_guard lock(mu);
        items.push_back(std::move(v));
    }
    std::vector<T> get() {
        std::lock_guard lock(mu);
        return items;
    }
};

struct KeyCall {
    win::WParam message;
    win::KeyboardHookRecord rec;
};
struct MouseCall {
    win::WParam message;
    win::MouseHookRecord rec;
};

// A keyboard hook on its own pumping thread, answering `verdict`.
win::HookHandle keyboard_hook(Desktop& d, Seen<KeyCall>& seen, win::LResult verdict = 0) {
    auto module = d.get_module_handle();
    auto h = d.set_windows_hook_ex(
        win::KeyboardHookProc([&seen, verdict](int, win::WParam m, const win::KeyboardHookRecord& r) {
            seen.add({m, r});
            return verdict;
        }),
        *module, 0);
    EXPECT_TRUE(h);
    return h.value_or(win::HookHandle{});
}

win::HookHandle mouse_hook(Desktop& d, Seen<MouseCall>& seen, win::LResult verdict = 0) {
    auto module = d.get_module_handle();
    auto h = d.set_windows_hook_ex(
        win::MouseHookProc([&seen, verdict](int, win::WParam m, const win::MouseHookRecord& r) {
            seen.add({m, r});
            return verdict;
        }),
        *module, 0);
    EXPECT_TRUE(h);
    return h.value_or(win::HookHandle{});
}

TEST(SimDesktop, InjectedKeysReachTheHookFlaggedAndMarked) {
    Machine machine;
    auto& d = machine.desktop();
    Seen<KeyCall> seen;
    test::DesktopPump pump(d, [&](Desktop& desk) { keyboard_hook(desk, seen); });

    ASSERT_TRUE(input::send_key_input(d, input::Key::named(input::KeyName::A), false));
    ASSERT_TRUE(input::send_key_input(d, input::Key::named(input::KeyName::A), true));
    d.physical_key_event(*physical_key("rctrl"), true);
    ASSERT_TRUE(d.settle());

    auto calls = seen.get();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].message, win::kWmKeyDown);
    EXPECT_EQ(calls[0].rec.vk_code, 0x41u) << "the scan code's virtual key, as Windows maps it";
    EXPECT_EQ(calls[0].rec.scan_code, 0x1Eu);
    EXPECT_EQ(calls[0].rec.flags, win::kLlkhfInjected);
    EXPECT_EQ(calls[0].rec.extra_info, input::kSelfInjectionMarker);
    EXPECT_EQ(calls[1].message, win::kWmKeyUp);
    EXPECT_EQ(calls[1].rec.flags, win::kLlkhfInjected | win::kLlkhfUp);
    // Physical input: no injected flag, no marker.
    EXPECT_EQ(calls[2].rec.vk_code, 0xA3u);
    EXPECT_EQ(calls[2].rec.flags, win::kLlkhfExtended);
    EXPECT_EQ(calls[2].rec.extra_info, 0u);

    auto app = d.application_events();
    ASSERT_EQ(app.size(), 3u);
    EXPECT_EQ(app[0].message, win::kWmKeyDown);
    EXPECT_TRUE(app[0].injected);
    EXPECT_TRUE(d.key_down(0xA3));
    EXPECT_FALSE(d.key_down(0x41));
}

// A window of the pumping thread that takes raw input of one usage (mouse or keyboard) into `proc`.
void raw_input_window(Desktop& desk, std::string class_name, std::uint16_t usage, win::WindowProc proc) {
    win::WindowClass wc;
    wc.class_name = class_name;
    wc.instance = *desk.get_module_handle();
    wc.proc = std::move(proc);
    ASSERT_TRUE(desk.register_class(wc));
    win::WindowCreation c;
    c.class_name = std::move(class_name);
    c.style = win::kWsPopup;
    auto w = desk.create_window(c);
    ASSERT_TRUE(w);
    win::RawInputDevice dev{win::kHidUsagePageGeneric, usage, win::kRidevInputSink, *w};
    ASSERT_TRUE(desk.register_raw_input_devices(std::span(&dev, 1)));
}

// A peer's Pause must read back as Pause here; a bare scan code 0x45 is Num Lock to Windows.
TEST(SimDesktop, InjectedPauseAndNumLockReadBackAsThemselves) {
    Machine machine;
    auto& d = machine.desktop();
    Seen<KeyCall> seen;
    test::DesktopPump pump(d, [&](Desktop& desk) { keyboard_hook(desk, seen); });
    for (auto name : {input::KeyName::Pause, input::KeyName::NumLock, input::KeyName::KpReturn,
                      input::KeyName::Return, input::KeyName::MetaRight}) {
        ASSERT_TRUE(input::send_key_input(d, input::Key::named(name), false));
    }
    ASSERT_TRUE(d.settle());
    auto calls = seen.get();
    ASSERT_EQ(calls.size(), 5u);
    const input::KeyName want[] = {input::KeyName::Pause, input::KeyName::NumLock, input::KeyName::KpReturn,
                                   input::KeyName::Return, input::KeyName::MetaRight};
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const auto& r = calls[i].rec;
        EXPECT_EQ(input::key_from_vk(r.vk_code, r.scan_code, r.flags & win::kLlkhfExtended), input::Key::named(want[i]))
            << "vk=" << r.vk_code << " scan=" << r.scan_code;
    }
}

TEST(SimDesktop, ASwallowedMoveLeavesCursorAndApplicationButRawInputSeesIt) {
    Machine machine;
    auto& d = machine.desktop();
    const auto start = d.cursor().pos;
    Seen<MouseCall> seen;
    Seen<win::RawInput> raw;
    test::DesktopPump pump(d, [&](Desktop& desk) {
        mouse_hook(desk, seen, 1);
        raw_input_window(desk, "KorvaneTestRaw", win::kHidUsageMouse,
                         [&desk, &raw](win::WindowHandle w, std::uint32_t m, win::WParam wp, win::LParam lp) -> win::LResult {
                             if (m == win::kWmInput) {
                                 if (auto r = desk.get_raw_input_data(lp)) raw.add(*r);
                                 return 0;
                             }
                             return desk.def_window_proc(w, m, wp, lp);
                         });
    });

    d.physical_move(25, -7);
    d.physical_button_event(PhysicalButton::Left, true);
    ASSERT_TRUE(d.settle());
    // Raw input reaches the window through its pump, after the hooks.
    for (int i = 0; i < 200 && raw.get().size() < 2; ++i) std::this_thread::sleep_for(1ms);

    EXPECT_EQ(d.cursor().pos, start);
    EXPECT_TRUE(d.application_events().empty());
    EXPECT_FALSE(d.button_down(PhysicalButton::Left));
    auto calls = seen.get();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].message, win::kWmMouseMove);
    EXPECT_EQ(calls[0].rec.pt, (win::Point{start.x + 25, start.y - 7})) << "the hook sees where the move would go";
    EXPECT_EQ(calls[1].message, win::kWmLButtonDown);
    auto records = raw.get();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(std::get<win::RawMouse>(records[0]), (win::RawMouse{0, 0, 0, 25, -7, 0}));
    EXPECT_EQ(std::get<win::RawMouse>(records[1]).button_flags, win::kRiLeftButtonDown);
}

// The desktop keeps the newest 4096 raw records; a WM_INPUT handle reads its own record until it is
// among the dropped ones, and a handle never given out reads nothing.
TEST(SimDesktop, RawInputHandlesReadTheirOwnRecordUntilDropped) {
    Machine machine;
    auto& d = machine.desktop();
    Seen<win::LParam> handles;
    test::DesktopPump pump(d, [&](Desktop& desk) {
        raw_input_window(desk, "KorvaneTestRawHandles", win::kHidUsageMouse,
                         [&handles](win::WindowHandle, std::uint32_t m, win::WParam, win::LParam lp) -> win::LResult {
                             if (m == win::kWmInput) handles.add(lp);
                             return 0;
                         });
    });
    constexpr int kMoves = 4100;
    auto dx_of = [](int i) { return i % 97 + 1; };
    for (int i = 0; i < kMoves; ++i) d.physical_move(dx_of(i), 0);
    ASSERT_TRUE(d.settle());
    for (int i = 0; i < 2000 && handles.get().size() < kMoves; ++i) std::this_thread::sleep_for(1ms);
    const auto h = handles.get();
    ASSERT_EQ(h.size(), static_cast<std::size_t>(kMoves));

    for (int i : {0, 3}) EXPECT_FALSE(d.get_raw_input_data(h[i])) << "dropped: move " << i;
    for (int i : {4, 2050, kMoves - 1}) {
        auto r = d.get_raw_input_data(h[i]);
        ASSERT_TRUE(r) << "move " << i;
        EXPECT_EQ(std::get<win::RawMouse>(*r).last_x, dx_of(i)) << "move " << i;
    }
    EXPECT_FALSE(d.get_raw_input_data(h.back() + 1));
}

TEST(SimDesktop, AHookWhoseThreadStopsPumpingIsSkipped) {
    Machine machine({.display = {}, .desktop = {.hook_timeout = 20ms}});
    auto& d = machine.desktop();
    Seen<KeyCall> live;
    Seen<KeyCall> hung;
    test::DesktopPump live_pump(d, [&](Desktop& desk) { keyboard_hook(desk, live); });
    test::DesktopPump hung_pump(d, [&](Desktop& desk) { keyboard_hook(desk, hung, 1); });
    hung_pump.hang();

    d.physical_key_event(*physical_key("b"), true);
    ASSERT_TRUE(d.settle());
    EXPECT_EQ(live.get().size(), 1u) << "the older hook is still called";
    EXPECT_TRUE(hung.get().empty());
    ASSERT_EQ(d.application_events().size(), 1u) << "the hung hook could not swallow it";

    hung_pump.resume();
    d.physical_key_event(*physical_key("b"), false);
    ASSERT_TRUE(d.settle());
    EXPECT_EQ(hung.get().size(), 1u) << "the late call was dropped, the next one answered";
    EXPECT_EQ(hung.get()[0].message, win::kWmKeyUp);
    EXPECT_EQ(live.get().size(), 1u) << "the newest hook swallowed the release";
    EXPECT_EQ(d.application_events().size(), 1u);
}

TEST(SimDesktop, WindowsAndHooksGoWithTheirThread) {
    Machine machine;
    auto& d = machine.desktop();
    win::WindowHandle window;
    {
        Seen<KeyCall> seen;
        test::DesktopPump pump(d, [&](Desktop& desk) { keyboard_hook(desk, seen); });
        window = pump.window();
        EXPECT_EQ(d.hook_count(), 1u);
        auto answer = d.send_message_timeout(window, win::kWmNull, 0, 0, win::kSmtoAbortIfHung, 1000);
        ASSERT_TRUE(answer) << "answered inside the owner's pump";
        pump.hang();
        auto late = d.send_message_timeout(window, win::kWmNull, 0, 0, win::kSmtoAbortIfHung, 20);
        ASSERT_FALSE(late);
        EXPECT_EQ(late.error().code, win::kErrorTimeout);
    }
    EXPECT_EQ(d.hook_count(), 0u);
    EXPECT_EQ(d.post_message(window, win::kWmNull, 0, 0).error().code, win::kErrorInvalidWindowHandle);
    EXPECT_EQ(d.send_message_timeout(window, win::kWmNull, 0, 0, 0, 10).error().code, win::kErrorInvalidWindowHandle);
}

TEST(SimDesktop, ClassesCursorCounterAndFailuresOnRequest) {
    Machine machine;
    auto& d = machine.desktop();
    win::WindowClass wc;
    wc.class_name = "KorvaneTestClass";
    wc.proc = [](win::WindowHandle, std::uint32_t, win::WParam, win::LParam) -> win::LResult { return 0; };
    ASSERT_TRUE(d.register_class(wc));
    EXPECT_EQ(d.register_class(wc).error().code, win::kErrorClassAlreadyExists);

    EXPECT_EQ(d.show_cursor(false), -1);
    EXPECT_EQ(d.show_cursor(false), -2);
    EXPECT_EQ(d.show_cursor(true), -1);
    EXPECT_EQ(d.cursor().display_count, -1);

    d.fail_calls(DesktopCall::SetWindowsHookEx, 1, 5);
    auto noop = win::KeyboardHookProc([](int, win::WParam, const win::KeyboardHookRecord&) -> win::LResult { return 0; });
    EXPECT_EQ(d.set_windows_hook_ex(noop, *d.get_module_handle(), 0).error().code, 5u);
    auto again = d.set_windows_hook_ex(noop, *d.get_module_handle(), 0);
    ASSERT_TRUE(again) << "one failure was asked for";
    EXPECT_TRUE(d.unhook_windows_hook_ex(*again));
    EXPECT_FALSE(d.unhook_windows_hook_ex(*again));

    d.fail_calls(DesktopCall::SystemParametersInfo, -1, 1);
    EXPECT_FALSE(d.mouse_speed());
    EXPECT_FALSE(d.mouse_thresholds());
    d.clear_failures();
    EXPECT_EQ(d.mouse_speed(), 10);
    EXPECT_EQ(d.mouse_thresholds(), (win::MouseThresholds{6, 10, 0}));
    EXPECT_EQ(desktop_call("SendInput"), DesktopCall::SendInput);
    EXPECT_FALSE(desktop_call("SendInputs"));
}

TEST(SimDesktop, RelativeMotionFollowsThePointerSettings) {
    Machine machine({.display = {.screen = {1920, 1080}, .dpi = 96}});
    auto& d = machine.desktop();
    struct Case {
        int speed;
        win::MouseThresholds thresholds;
        int dx;
        int moved;
    };
    const Case cases[] = {
        {10, {6, 10, 0}, 12, 12},  // acceleration off
        {20, {6, 10, 0}, 12, 24},
        {5, {6, 10, 0}, 12, 6},
        {10, {6, 10, 1}, 8, 16},   // beyond the first threshold
        {10, {6, 10, 1}, 12, 24},  // level 1 doubles once
        {10, {6, 10, 2}, 12, 48},  // level 2 doubles again beyond the second
        {10, {6, 10, 2}, 4, 4},
    };
    for (const auto& c : cases) {
        d.teleport(100, 500);
        d.set_pointer_settings(c.speed, c.thresholds);
        d.physical_move(c.dx, 0);
        ASSERT_TRUE(d.settle());
        EXPECT_EQ(d.cursor().pos.x, 100 + c.moved) << "speed " << c.speed << " dx " << c.dx;
    }
    // Fractions carry over; the cursor stays on the desktop.
    d.teleport(100, 500);
    d.set_pointer_settings(5, {0, 0, 0});
    d.physical_move(1, 0);
    d.physical_move(1, 0);
    ASSERT_TRUE(d.settle());
    EXPECT_EQ(d.cursor().pos.x, 101);
    d.set_pointer_settings(10, {0, 0, 0});
    d.physical_move(-5000, 5000);
    ASSERT_TRUE(d.settle());
    EXPECT_EQ(d.cursor().pos, (win::Point{0, 1079}));
}

TEST(SimDesktop, InjectedButtonsWheelsAndRawKeysCarryTheirFields) {
    Machine machine;
    auto& d = machine.desktop();
    Seen<MouseCall> mouse;
    Seen<win::RawInput> raw;
    test::DesktopPump pump(d, [&](Desktop& desk) {
        mouse_hook(desk, mouse);
        raw_input_window(desk, "KorvaneTestRawKeys", win::kHidUsageKeyboard,
                         [&desk, &raw](win::WindowHandle, std::uint32_t m, win::WParam, win::LParam lp) -> win::LResult {
                             if (m == win::kWmInput)
                                 if (auto r = desk.get_raw_input_data(lp)) raw.add(*r);
                             return 0;
                         });
    });
    ASSERT_TRUE(input::send_mouse_button(d, input::MouseButton::unknown(input::kExtraButton2), true));
    ASSERT_TRUE(input::send_mouse_input(d, 0, 0, win::kMouseEventWheel, -240));
    ASSERT_TRUE(input::send_key_input(d, input::Key::named(input::KeyName::Home), true));
    ASSERT_TRUE(d.settle());
    for (int i = 0; i < 200 && raw.get().empty(); ++i) std::this_thread::sleep_for(1ms);

    auto calls = mouse.get();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].message, win::kWmXButtonDown);
    EXPECT_EQ(calls[0].rec.mouse_data >> 16, 2u);
    EXPECT_EQ(calls[0].rec.flags, win::kLlmhfInjected);
    EXPECT_EQ(calls[1].message, win::kWmMouseWheel);
    EXPECT_EQ(static_cast<std::int16_t>(calls[1].rec.mouse_data >> 16), -240);
    EXPECT_TRUE(d.button_down(PhysicalButton::X2));
    auto app = d.application_events();
    ASSERT_EQ(app.size(), 3u);
    EXPECT_EQ(app[0].xbutton, 2);
    EXPECT_EQ(app[1].wheel_delta, -240);
    auto records = raw.get();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(std::get<win::RawKeyboard>(records[0]),
              (win::RawKeyboard{0x47, win::kRiKeyBreak | win::kRiKeyE0, 0x24, win::kWmKeyUp,
                                static_cast<std::uint32_t>(input::kSelfInjectionMarker)}));
}

}  // namespace
}  // namespace korvane::sim

namespace korvane::sim {
namespace {

using namespace std::chrono_literals;

TEST(SimDesktop, PhysicalEventsAreStampedAndAMoveStreamSweepTurnsRound) {
    Machine machine({.display = {.screen = {1920, 1080}, .dpi = 96}});
    auto& d = machine.desktop();
    d.teleport(100, 500);
    d.start_move_stream(1, 0, 20'000, 10, 4);  // +4, -4, +2
    ASSERT_TRUE(test::within(5s, [&] { return !d.move_stream_running(); }));
    ASSERT_TRUE(d.settle());
    EXPECT_EQ(d.cursor().pos.x, 102);
    d.physical_key_event({0x41, 0x1E, false}, true);
    win::Input injected = win::KeyboardInput{0x41, 0, 0, 0, 0};
    d.send_input(std::span(&injected, 1));
    ASSERT_TRUE(d.settle());
    const auto times = d.physical_event_times();
    ASSERT_EQ(times.size(), 11u) << "the injected key is not a physical event";
    EXPECT_EQ(times.back().kind, PhysicalEventTime::Kind::Key);
    for (std::size_t i = 1; i < times.size(); ++i) EXPECT_LE(times[i - 1].stamp_ns, times[i].stamp_ns);
}

}  // namespace
}  // namespace korvane::sim

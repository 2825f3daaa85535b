// Input capture in real cores on simulated machines of the namespace harness: machine 1's pointer
// pushed over its right edge drives machine 2, with machine 1's cursor hidden and its focus guard
// holding the foreground over the application, whose input method it detaches until the pointer
// comes back; a capture thread that stops pumping ends its core with the hook watchdog's exit code,
// which the harness records.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <thread>

#include "config/paths.hpp"
#include "core_files.hpp"
#include "simulated_machines.hpp"
#include "util/text.hpp"

namespace korvane {
namespace {

using namespace std::chrono_literals;

// Linux keeps the low 8 bits of an exit code: the watchdog's 18504 arrives as 72.
constexpr int kWatchdogExitStatus = 18504 & 0xFF;

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// The value of `key=` in a line of words ("" when there is none).
std::string field(const std::string& line, const std::string& key) {
    for (const auto& w : words(line))
        if (w.starts_with(key + "=")) return w.substr(key.size() + 1);
    return "";
}

// Two machines sharing one share name, machine 2's screen right of machine 1's, both capturing; a
// GUI's heartbeats keep each machine's own screen online.
struct TwoMachines {
    test::SimulatedMachines m{2, "info,korvane::input=debug"};
    std::vector<std::string> devices;
    std::jthread heartbeats;

    bool bring_up() {
        const auto heartbeat = core_ipc::encode_core_command(core_ipc::GuiSessionHeartbeat{"capture-e2e"});
        if (!heartbeat) return false;
        std::vector<std::filesystem::path> dirs;
        for (int i : {1, 2}) {
            if (!m.harness({"hold-udp", std::to_string(i), "19876"})) return false;
            auto id = m.start_sharing(i, "capture e2e", "secret");
            if (!id) return false;
            devices.push_back(*id);
            dirs.push_back(m.as_machine(i, [] { return config::ipc_commands_dir(); }));
            m.as_machine(i, [] { return test::write_command(core_ipc::SetSharing{true}); });
        }
        heartbeats = std::jthread([dirs, bytes = *heartbeat](std::stop_token stop) {
            while (!stop.stop_requested()) {
                for (const auto& d : dirs) (void)core_ipc::write_command_file(d, bytes);
                for (int i = 0; i < 10 && !stop.stop_requested(); ++i) std::this_thread::sleep_for(100ms);
            }
        });
        m.as_machine(1, [&] { return test::write_command(core_ipc::ManualConnect{m.listen_addr(2), std::nullopt}); });

        // Machine 1 lays both screens out in a row once it knows both and the greetings have settled
        // (a layout of the other machine still in flight would undo the edit).
        auto node = [&](const core_ipc::CoreStatus& s, int i) -> const screen_layout::ScreenNode* {
            auto it = std::ranges::find_if(s.layout.screens, [&](const auto& n) { return n.device_id == devices[i - 1]; });
            return it == s.layout.screens.end() || !it->online || !it->enabled ? nullptr : &*it;
        };
        std::optional<core_ipc::CoreStatus> settled;
        if (!test::within(30s, [&] {
                auto now = m.as_machine(1, [] { return test::read_status(); });
                if (!now || !node(*now, 1) || !node(*now, 2)) return false;
                std::this_thread::sleep_for(1500ms);
                settled = m.as_machine(1, [] { return test::read_status(); });
                return settled && settled->layout == now->layout;
            })) {
            ADD_FAILURE() << "machine 1 does not know both screens:\n" << m.log(1) << m.log(2);
            return false;
        }
        auto layout = settled->layout;
        for (auto& n : layout.screens) {
            if (n.device_id == devices[0]) n.x = n.y = 0;
            if (n.device_id == devices[1]) {
                n.x = 1920;
                n.y = 0;
            }
        }
        m.as_machine(1, [&] { return test::write_command(core_ipc::ApplyScreenLayout{layout}); });
        for (int i : {1, 2}) {
            auto row = m.as_machine(i, [&] {
                return test::wait_for_status(
                    [&](const core_ipc::CoreStatus& s) {
                        const auto* a = node(s, 1);
                        const auto* b = node(s, 2);
                        return a && b && b->x - a->x == 1920 && b->y == a->y;
                    },
                    20s);
            });
            if (!row) {
                ADD_FAILURE() << "machine " << i << " does not show the row:\n" << m.log(i);
                return false;
            }
        }
        return true;
    }

    std::string sim(int i, std::vector<std::string> request) {
        auto out = m.sim(i, std::move(request));
        EXPECT_TRUE(out && out->status.code == 0) << (out ? out->stderr_bytes : "");
        return out ? std::string(trim(out->stdout_bytes)) : "";
    }
};

TEST(InputCapture, ThePointerCrossesToThePeerAndTheGuardHoldsTheFocusUntilItReturns) {
    TwoMachines two;
    ASSERT_TRUE(two.bring_up());
    auto& m = two.m;
    ASSERT_TRUE(test::within(10s, [&] { return two.sim(1, {"hooks"}) == "2"; })) << m.log(1);
    const std::string app = two.sim(1, {"open-window", "Editor"});
    const std::string context = field(two.sim(1, {"window", app}), "ime");
    ASSERT_NE(context, "0x0");

    // Over the right edge: the cursor parks hidden at the centre, the guard takes the foreground
    // there and the application's input method is detached.
    two.sim(1, {"teleport", "1900", "500"});
    for (int i = 0; i < 4; ++i) two.sim(1, {"move", "10", "0"});
    const bool crossed = test::within(10s, [&] {
        const auto c = words(two.sim(1, {"cursor"}));
        return c.size() == 3 && c[0] == "960" && c[1] == "540" && std::stoi(c[2]) < 0;
    });
    ASSERT_TRUE(crossed) << two.sim(1, {"cursor"}) << "\n" << m.log(1);
    std::string guard;
    ASSERT_TRUE(test::within(5s, [&] {
        guard = two.sim(1, {"windows", "KorvaneInputGuardWindow"});
        return field(guard, "visible") == "true" && field(guard, "pos") == "948,528" &&
               field(two.sim(1, {"focus"}), "foreground") == field(guard, "hwnd");
    })) << guard << "\n" << two.sim(1, {"focus"});
    EXPECT_EQ(field(guard, "topmost"), "true");
    EXPECT_EQ(field(guard, "alpha"), "1");
    EXPECT_EQ(field(two.sim(1, {"window", app}), "ime"), "0x0");
    EXPECT_EQ(two.sim(1, {"ime-cancels", context}), "1");

    // Keys typed on machine 1 miss its application and are injected on machine 2.
    const auto app_before = words(two.sim(1, {"app"})).size();
    const auto injected_before = words(two.sim(2, {"injected"})).size();
    two.sim(1, {"key", "a", "down"});
    two.sim(1, {"key", "a", "up"});
    const bool typed = test::within(10s, [&] {
        const auto records = words(two.sim(2, {"injected", std::to_string(injected_before)}));
        return std::ranges::count_if(records, [](const auto& r) { return r.starts_with("key,0x0,0x1e,"); }) == 2;
    });
    EXPECT_TRUE(typed) << two.sim(2, {"injected", std::to_string(injected_before)}) << "\n" << m.log(2);
    for (const auto& e : words(two.sim(1, {"app", std::to_string(app_before)})))
        EXPECT_FALSE(e.starts_with("key")) << "machine 1's application saw " << e;
    EXPECT_EQ(test::occurrences(m.log(1), "[input:guard] routed"), 0u) << "per-key guard lines only while tracing";

    // Back over machine 2's left edge: the cursor shows again, the guard hides and the
    // application has its input method and the foreground back.
    for (int i = 0; i < 12; ++i) two.sim(1, {"move", "-200", "0"});
    EXPECT_TRUE(test::within(10s, [&] {
        const auto c = words(two.sim(1, {"cursor"}));
        return c.size() == 3 && std::stoi(c[2]) >= 0;
    })) << two.sim(1, {"cursor"}) << "\n" << m.log(1);
    EXPECT_TRUE(test::within(5s, [&] {
        return field(two.sim(1, {"windows", "KorvaneInputGuardWindow"}), "visible") == "false" &&
               field(two.sim(1, {"window", app}), "ime") == context;
    })) << two.sim(1, {"windows", "KorvaneInputGuardWindow"}) << "\n" << m.log(1);
    EXPECT_EQ(field(two.sim(1, {"focus"}), "foreground"), app);
}

TEST(InputCapture, ACaptureThreadThatStopsPumpingEndsItsCoreWithTheWatchdogsCode) {
    test::SimulatedMachines m(1);
    ASSERT_TRUE(m.start(1));
    ASSERT_TRUE(test::within(10s, [&] {
        auto hooks = m.sim(1, {"hooks"});
        return hooks && trim(hooks->stdout_bytes) == "2";
    })) << m.log(1);
    auto stalled = m.sim(1, {"stall-thread", "KorvaneInputHookMessageWindow", "on"});
    ASSERT_TRUE(stalled && stalled->status.code == 0) << (stalled ? stalled->stderr_bytes : "") << m.log(1);

    // Three pings 5 s apart, each given 1 s: about 18 s.
    EXPECT_EQ(m.core_exit_code(1, 40s), kWatchdogExitStatus) << m.log(1);
    const auto log = m.log(1);
    for (const char* line : {"missed watchdog ping 1/3", "missed watchdog ping 2/3", "missed watchdog ping 3/3",
                             "Windows hook message window is unresponsive; terminating korvane-core"})
        EXPECT_EQ(test::occurrences(log, line), 1u) << line << "\n" << log;
}

TEST(InputCapture, TheHarnessRecordsAStoppedCoresExitStatus) {
    test::SimulatedMachines m(1);
    ASSERT_TRUE(m.start(1));
    ASSERT_TRUE(m.log_eventually_has(1, "[core] runtime started")) << m.log(1);
    ASSERT_TRUE(m.stop(1));
    EXPECT_EQ(m.core_exit_code(1), 0) << m.log(1);
}

}  // namespace
}  // namespace korvane

// Two whole cores in this process, each on a simulated machine and with data folders of its own, as
// the program runs them (their own runtime, every part, the main loop), on loopback: the listener on
// 127.0.0.1 with a port the system picks, discovery on a loopback port that announces nowhere. They
// meet through a manual connect that one core's GUI asks for, and both shut down leaving no thread
// behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "config/paths.hpp"
#include "core_files.hpp"
#include "in_process_core.hpp"
#include "stand_in_tools.hpp"
#include "test_env.hpp"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using core_ipc::CoreStatus;

// The threads of this process. The thread sanitizer starts a helper thread of its own with the
// process's second thread, so one thread is started and joined before the first count: the helper is
// then counted both times.
std::size_t process_threads() {
    std::thread([] {}).join();
    return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator{}));
}

bool lists_online(const CoreStatus& s, const std::string& device_id) {
    return std::ranges::any_of(s.layout.screens, [&](const auto& n) { return n.device_id == device_id; }) &&
           std::ranges::any_of(s.machines, [&](const auto& m) { return m.device_id == device_id && m.online; });
}

TEST(WholeCore, TwoCoresMeetByAManualConnectAndLeaveNoThreadBehind) {
    test::IsolatedHome home;
    test::StandInTools tools{home.env(), home.root()};
    home.env().set("KORVANE_WORKER_THREADS", "2");
    test::LogRecorder logs(logging::Level::Info);
    test::InProcessCore a({.display = {.screen = {1920, 1080}, .dpi = 96}});
    test::InProcessCore b({.display = {.screen = {1536, 864}, .dpi = 120}});
    for (auto* core : {&a, &b}) {
        core->as_user([] { return test::write_command(core_ipc::UpdateSettings{"in-process", "pw"}); });
    }

    const std::size_t threads_before = process_threads();
    a.start();
    b.start();
    auto listening = [](const CoreStatus& s) { return s.listen_port != 0 && !s.machines.empty(); };
    auto first_a = a.status_where(listening);
    auto first_b = b.status_where(listening);
    ASSERT_TRUE(first_a && listening(*first_a));
    ASSERT_TRUE(first_b && listening(*first_b));
    const std::string device_a = first_a->machines.front().device_id;
    const std::string device_b = first_b->machines.front().device_id;
    // Each measured its own machine.
    EXPECT_EQ(screen_layout::local_node(first_a->layout)->scale_milli, 1000u);
    EXPECT_EQ(screen_layout::local_node(first_b->layout)->scale_milli, 1250u);

    const auto b_addr = SocketAddr::v4({127, 0, 0, 1}, first_b->listen_port);
    a.as_user([&] { return test::write_command(core_ipc::ManualConnect{b_addr, std::nullopt}); });
    auto a_sees_b = a.status_where([&](const CoreStatus& s) { return lists_online(s, device_b); });
    auto b_sees_a = b.status_where([&](const CoreStatus& s) { return lists_online(s, device_a); });
    EXPECT_TRUE(a_sees_b && lists_online(*a_sees_b, device_b));
    EXPECT_TRUE(b_sees_a && lists_online(*b_sees_a, device_a));
    // Each core's input router keeps the focus on its own machine until the pointer leaves it.
    if (a_sees_b) {
        EXPECT_EQ(a_sees_b->active_device_id, device_a);
        EXPECT_EQ(a_sees_b->focus_source_device_id, device_a);
    }

    for (auto* core : {&a, &b}) core->as_user([] { return test::write_command(core_ipc::Shutdown{}); });
    EXPECT_TRUE(a.join());
    EXPECT_TRUE(b.join());
    EXPECT_EQ(logs.count("[core] runtime stopped"), 2u);
    for (auto* core : {&a, &b}) EXPECT_FALSE(core->as_user([] { return fs::exists(config::core_state_path()); }));
    EXPECT_EQ(process_threads(), threads_before) << "a part of a core outlived it";
}

}  // namespace
}  // namespace korvane

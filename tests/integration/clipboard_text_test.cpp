// Two whole cores in this process on loopback, each with its own simulated clipboard: text the user
// copies on one is on the other's clipboard, inline or fetched by request.
#include <gtest/gtest.h>

#include <algorithm>

#include "core_files.hpp"
#include "in_process_core.hpp"
#include "simulated_machines.hpp"
#include "stand_in_tools.hpp"
#include "test_env.hpp"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using core_ipc::CoreStatus;

TEST(ClipboardText, TextCopiedOnOneCoreIsOnTheOthersClipboard) {
    test::IsolatedHome home;
    test::StandInTools tools{home.env(), home.root()};
    home.env().set("KORVANE_WORKER_THREADS", "2");
    test::LogRecorder logs(logging::Level::Info);
    test::InProcessCore a;
    test::InProcessCore b;
    for (auto* core : {&a, &b}) {
        core->as_user([] { return test::write_command(core_ipc::UpdateSettings{"in-process", "pw"}); });
        core->start();
    }
    auto listening = [](const CoreStatus& s) { return s.listen_port != 0 && !s.machines.empty(); };
    auto status_b = b.status_where(listening);
    ASSERT_TRUE(status_b && listening(*status_b));
    ASSERT_TRUE(a.status_where(listening));
    a.as_user([&] {
        return test::write_command(core_ipc::ManualConnect{SocketAddr::v4({127, 0, 0, 1}, status_b->listen_port),
                                                           std::nullopt});
    });
    const std::string device_a = a.status_where(listening)->machines.front().device_id;
    ASSERT_TRUE(b.status_where([&](const CoreStatus& s) {
        return std::ranges::any_of(s.machines, [&](const auto& m) { return m.device_id == device_a && m.online; });
    }));

    for (const std::string& text : {std::string("ten bytes!"), std::string(600'000, 'w')}) {
        ASSERT_TRUE(a.machine().clipboard().copy_text(text));
        EXPECT_TRUE(test::within(10s, [&] { return b.machine().clipboard().paste_text() == text; })) << text.size();
    }
    EXPECT_EQ(logs.count("[clip:text] offer_received"), 1u);
    // The sender's last line may come after the text has arrived.
    EXPECT_TRUE(test::within(5s, [&] { return logs.count("[clip:text] send_end transfer=") == 1u; }));

    for (auto* core : {&a, &b}) core->as_user([] { return test::write_command(core_ipc::Shutdown{}); });
    EXPECT_TRUE(a.join());
    EXPECT_TRUE(b.join());
}

}  // namespace
}  // namespace korvane

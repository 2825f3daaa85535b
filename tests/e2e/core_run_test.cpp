// A real korvane-core in a network namespace of its own, driven as the GUI drives it: command files in,
// the status file out.
#include <gtest/gtest.h>

#include "config/app_config.hpp"
#include "config/paths.hpp"
#include "core_files.hpp"
#include "process/process.hpp"
#include "screen_layout/model.hpp"
#include "stand_in_tools.hpp"
#include "test_env.hpp"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using core_ipc::CoreStatus;

const fs::path kCore = fs::path(KORVANE_BINARY_DIR) / "bin" / "korvane-core";

struct CoreRun : ::testing::Test {
    test::IsolatedHome home;
    test::StandInTools tools{home.env(), home.root()};
    std::uint64_t last_seq = 0;

    CoreRun() { test::prepare_real_core(home.env(), tools, kCore); }

    process::Child start_core() {
        process::Command c;
        c.program = (test::StandInTools::tools_dir() / "in-netns").string();
        c.args = {kCore.string()};
        c.timeout = 60s;
        auto child = process::spawn(c);
        EXPECT_TRUE(child) << child.error().text;
        return std::move(*child);
    }

    // The next status that satisfies `accept`; every status the core writes carries a larger number.
    CoreStatus status_where(const std::function<bool(const CoreStatus&)>& accept, std::chrono::milliseconds limit = 3s) {
        auto s = test::wait_for_status([&](const CoreStatus& st) { return st.seq > last_seq && accept(st); }, limit);
        EXPECT_TRUE(s && s->seq > last_seq && accept(*s)) << "no such status within " << limit.count() << " ms";
        if (!s) return {};
        last_seq = s->seq;
        return *s;
    }

    static const screen_layout::ScreenNode& local(const CoreStatus& s) {
        static const screen_layout::ScreenNode none;
        auto* n = screen_layout::local_node(s.layout);
        return n ? *n : none;
    }
};

TEST_F(CoreRun, CommandsChangeWhatTheStatusReportsUntilTheShutdown) {
    auto core = start_core();

    auto first = status_where([](const CoreStatus&) { return true; }, 10s);
    EXPECT_TRUE(first.running);
    EXPECT_FALSE(first.sharing_enabled);
    EXPECT_EQ(first.status_text, "Sharing input");
    EXPECT_FALSE(local(first).online);
    EXPECT_FALSE(local(first).enabled);
    ASSERT_EQ(first.machines.size(), 1u);
    EXPECT_EQ(first.machines[0].device_id, local(first).device_id.value_or("?"));

    // The listener reports its port once it is bound.
    EXPECT_EQ(status_where([](const CoreStatus& s) { return s.listen_port != 0; }).listen_port, 19877);

    test::write_command(core_ipc::GuiSessionHeartbeat{"e2e-gui"});
    auto attached = status_where([](const CoreStatus& s) { return local(s).online; });
    EXPECT_FALSE(attached.sharing_enabled);

    test::write_command(core_ipc::SetSharing{true});
    auto sharing = status_where([](const CoreStatus& s) { return s.sharing_enabled; });
    EXPECT_TRUE(local(sharing).enabled);

    test::write_command(core_ipc::UpdateSettings{"  e2e share ", "pw"});
    test::write_command(core_ipc::SetSharing{false});
    auto stopped = status_where([](const CoreStatus& s) { return !s.sharing_enabled; });
    EXPECT_FALSE(local(stopped).enabled);
    EXPECT_TRUE(local(stopped).online);
    auto settings = config::read_stored_app_config();
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->share_name, "e2e share");
    EXPECT_EQ(settings->password, "pw");
    EXPECT_EQ(settings->device_id, local(first).device_id.value_or("?"));

    // No heartbeat since the first one: four seconds after it the core lets the session go.
    auto expired = status_where([](const CoreStatus& s) { return !local(s).online; }, 8s);
    EXPECT_FALSE(expired.sharing_enabled);

    test::write_command(core_ipc::Shutdown{});
    auto out = core.wait();
    ASSERT_TRUE(out) << out.error().text;
    EXPECT_EQ(out->status.code, 0) << out->stderr_bytes;
    EXPECT_FALSE(fs::exists(config::core_state_path()));
    EXPECT_TRUE(test::command_folder_names().empty());
    const std::string& log = out->stderr_bytes;
    for (const char* line : {
             "info  korvane::core: [core] runtime started",
             "info  korvane::core: [core:ipc] GUI session attached; local endpoint may be shared",
             "info  korvane::core: [core:ipc] sharing state requested: enabled=true",
             "info  korvane::core: [core:ipc] settings updated share_name_configured=true",
             "info  korvane::core: [core] GUI session expired; local share endpoint disabled, relay remains active",
             "info  korvane::core: [core:ipc] shutdown requested",
             "info  korvane::core: [core] runtime stopped",
         }) {
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
}

// Commands that wait while no core runs are applied at its next start; a Shutdown among them stops
// that start at its first tick.
TEST_F(CoreRun, AShutdownWaitingAtTheStartStopsTheFirstTick) {
    test::write_command(core_ipc::SetSharing{true});
    test::write_command(core_ipc::Shutdown{});
    auto out = start_core().wait();
    ASSERT_TRUE(out) << out.error().text;
    EXPECT_EQ(out->status.code, 0) << out->stderr_bytes;
    EXPECT_NE(out->stderr_bytes.find("[core:ipc] sharing state requested: enabled=true"), std::string::npos);
    EXPECT_NE(out->stderr_bytes.find("[core] runtime stopped"), std::string::npos);
    EXPECT_FALSE(fs::exists(config::core_state_path()));
}

}  // namespace
}  // namespace korvane

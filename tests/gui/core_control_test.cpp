// Keeping the core running: the decisions over a simulated mutex, process list, status file and clock.
// Nothing here starts or ends a real process.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "config/app_config.hpp"
#include "config/paths.hpp"
#include "glent_app/core_control.hpp"
#include "glent_app/run_gui.hpp"
#include "gui_support.hpp"
#include "test_env.hpp"
#include "util/fs.hpp"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using glent_app::CoreProcess;
using glent_app::CoreStartOutcome;

const fs::path kGui = "/opt/korvane/korvane";
const fs::path kOwnCore = "/opt/korvane/korvane-core";
const fs::path kForeignCore = "/home/u/old/korvane-core";

// The simulated machine. A process listed here holds the core mutex while it runs from any folder
// (the mutex has one name per session); `mutex_without_process` adds a holder that no listing shows.
struct FakeMachine {
    struct Proc {
        CoreProcess process;
        bool obeys_shutdown = true;  // ends at the next look after a Shutdown
        bool killable = true;
    };
    std::vector<Proc> procs;
    bool mutex_without_process = false;
    std::optional<core_ipc::CoreStatus> status;
    std::uint64_t now = 1'700'000'000'000;
    std::optional<bool> task;  // none: no task; false: it starts nothing; true: it starts the own core
    bool task_fails = false;
    bool spawn_fails = false;
    bool core_file_present = true;

    bool shutdown_pending = false;
    std::vector<std::string> events;
    std::chrono::milliseconds slept{0};

    void add(std::uint32_t pid, const fs::path& path, bool obeys = true, bool killable = true) {
        procs.push_back({{pid, path}, obeys, killable});
    }
    std::vector<CoreProcess> list() {
        if (shutdown_pending) {
            std::erase_if(procs, [](const Proc& p) { return p.obeys_shutdown; });
            shutdown_pending = false;
        }
        std::vector<CoreProcess> out;
        for (auto& p : procs) out.push_back(p.process);
        return out;
    }
    std::size_t count(const std::string& prefix) const {
        return std::count_if(events.begin(), events.end(), [&](const std::string& e) { return e.starts_with(prefix); });
    }

    glent_app::CoreSystem system() {
        glent_app::CoreSystem s;
        s.current_exe = []() -> Result<fs::path> { return kGui; };
        s.file_exists = [this](const fs::path& p) { return p == kOwnCore && core_file_present; };
        s.core_alive = [this] { return mutex_without_process || !list().empty(); };
        s.find_core_processes = [this] { return list(); };
        s.read_status = [this] { return status; };
        s.unix_ms = [this] { return now; };
        s.sleep = [this](std::chrono::milliseconds d) {
            slept += d;
            now += static_cast<std::uint64_t>(d.count());
        };
        s.send_shutdown = [this]() -> Status {
            events.push_back("shutdown");
            shutdown_pending = true;
            return {};
        };
        s.kill_process_tree = [this](std::uint32_t pid) {
            events.push_back("kill " + std::to_string(pid));
            auto it = std::find_if(procs.begin(), procs.end(), [&](const Proc& p) { return p.process.pid == pid; });
            if (it == procs.end() || !it->killable) return false;
            procs.erase(it);
            return true;
        };
        s.run_core_task = [this]() -> Result<bool> {
            if (!task) return false;
            events.push_back("task");
            if (task_fails) return fail("start Windows logon task failed: status=exit code: 1");
            if (*task) add(900, kOwnCore);
            return true;
        };
        s.clear_leftovers = [this] { events.push_back("clear"); };
        s.start_core = [this](const fs::path& p) -> Status {
            events.push_back("spawn " + p.string());
            if (spawn_fails) return fail("cannot start " + p.string() + ": program not found");
            add(1000, p);
            return {};
        };
        return s;
    }

    void fresh_status() {
        status.emplace();
        status->updated_at_ms = now;
    }
};

TEST(CoreControl, CoreFileNamesMatchWithoutRegardToCase) {
    EXPECT_TRUE(glent_app::is_core_file_name("korvane-core"));
    EXPECT_TRUE(glent_app::is_core_file_name("KORVANE-CORE"));
    EXPECT_FALSE(glent_app::is_core_file_name("korvane-core2"));
    EXPECT_FALSE(glent_app::is_core_file_name("korvane"));
    EXPECT_EQ(glent_app::core_path_beside(kGui), kOwnCore);
}

TEST(CoreControl, FreshnessCountsAFutureStampAsAgeZero) {
    struct Case {
        std::int64_t age_ms;
        bool fresh;
    };
    const std::uint64_t now = 1'700'000'010'000;
    for (auto c : {Case{0, true}, Case{5000, true}, Case{5001, false}, Case{-60'000, true}}) {
        core_ipc::CoreStatus s;
        s.updated_at_ms = static_cast<u128>(static_cast<std::int64_t>(now) - c.age_ms);
        EXPECT_EQ(glent_app::status_fresh(s, now, 5000), c.fresh) << c.age_ms;
    }
}

TEST(CoreControl, AHealthyOwnCoreIsKept) {
    test::LogRecorder logs;
    FakeMachine m;
    m.add(10, kOwnCore);
    m.fresh_status();
    auto out = glent_app::ensure_core_running(m.system());
    ASSERT_TRUE(out) << out.error().text;
    EXPECT_EQ(*out, CoreStartOutcome::AlreadyRunning);
    EXPECT_TRUE(m.events.empty());
}

TEST(CoreControl, NoCoreRunningClearsLeftoversThenSpawns) {
    FakeMachine m;
    auto out = glent_app::ensure_core_running(m.system());
    ASSERT_TRUE(out) << out.error().text;
    EXPECT_EQ(*out, CoreStartOutcome::Spawned);
    EXPECT_EQ(m.events, (std::vector<std::string>{"clear", "spawn " + kOwnCore.string()}));
}

TEST(CoreControl, AForeignCoreAloneIsAskedToExitFirst) {
    test::LogRecorder logs;
    FakeMachine m;
    m.add(20, kForeignCore);
    auto out = glent_app::ensure_core_running(m.system());
    ASSERT_TRUE(out);
    EXPECT_EQ(m.events, (std::vector<std::string>{"shutdown", "clear", "spawn " + kOwnCore.string()}));
    EXPECT_TRUE(logs.contains("[gui:glent] asking stale korvane-core to exit before force stop: count=1"));
}

TEST(CoreControl, AForeignCoreThatIgnoresShutdownIsEndedAfterTwoSeconds) {
    test::LogRecorder logs;
    FakeMachine m;
    m.add(20, kForeignCore, /*obeys=*/false);
    auto out = glent_app::ensure_core_running(m.system());
    ASSERT_TRUE(out);
    EXPECT_EQ(m.events, (std::vector<std::string>{"shutdown", "kill 20", "clear", "spawn " + kOwnCore.string()}));
    EXPECT_EQ(m.slept, std::chrono::milliseconds(2000));
    EXPECT_TRUE(logs.contains("[gui:glent] stopping stale korvane-core pid=20 path=" + kForeignCore.string()));
}

TEST(CoreControl, WithTheOwnCoreRunningAForeignOneIsEndedAtOnce) {
    FakeMachine m;
    m.add(10, kOwnCore);
    m.add(20, kForeignCore, /*obeys=*/false);
    m.fresh_status();
    auto out = glent_app::ensure_core_running(m.system());
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, CoreStartOutcome::AlreadyRunning);
    EXPECT_EQ(m.events, (std::vector<std::string>{"kill 20"}));
    EXPECT_EQ(m.slept, std::chrono::milliseconds(0));
}

TEST(CoreControl, AnOwnCoreWithAStaleStatusIsRestarted) {
    struct Case {
        const char* name;
        bool obeys;
        std::vector<std::string> events;
    };
    for (const auto& c : {Case{"obeys", true, {"shutdown", "clear", "spawn " + kOwnCore.string()}},
                          Case{"hangs", false, {"shutdown", "kill 10", "clear", "spawn " + kOwnCore.string()}}}) {
        test::LogRecorder logs;
        FakeMachine m;
        m.add(10, kOwnCore, c.obeys);
        m.fresh_status();
        m.now += 5001;
        auto out = glent_app::ensure_core_running(m.system());
        ASSERT_TRUE(out) << c.name;
        EXPECT_EQ(*out, CoreStartOutcome::Spawned) << c.name;
        EXPECT_EQ(m.events, c.events) << c.name;
        EXPECT_TRUE(logs.contains("[gui:glent] existing korvane-core is stale or unhealthy; requesting restart"));
        if (!c.obeys) {
            EXPECT_TRUE(logs.contains("[gui:glent] force-stopping stale korvane-core pid=10 path=" + kOwnCore.string()));
        }
    }
}

TEST(CoreControl, AMutexWithoutAVisibleCoreIsAnError) {
    FakeMachine m;
    m.mutex_without_process = true;
    auto out = glent_app::ensure_core_running(m.system());
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().text, "existing Korvane core is not responding and could not be stopped");
    EXPECT_EQ(m.count("shutdown"), 0u);
    EXPECT_EQ(m.count("spawn"), 0u);
}

TEST(CoreControl, AnUnkillableOwnCoreIsReported) {
    test::LogRecorder logs;
    FakeMachine m;
    m.add(10, kOwnCore, /*obeys=*/false, /*killable=*/false);
    auto out = glent_app::ensure_core_running(m.system());
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().text, "existing Korvane core is not responding and could not be stopped");
    EXPECT_TRUE(logs.contains("[gui:glent] failed to force-stop stale korvane-core pid=10 path=" + kOwnCore.string()));
}

TEST(CoreControl, TheLogonTaskIsPreferredAndCheckedAfterwards) {
    struct Case {
        const char* name;
        std::optional<bool> task;
        bool task_fails;
        CoreStartOutcome outcome;
        std::size_t spawns;
        std::string warning;
    };
    for (const auto& c : {
             Case{"task starts the core", true, false, CoreStartOutcome::InstalledTaskStarted, 0, ""},
             Case{"task starts nothing visible", false, false, CoreStartOutcome::Spawned, 1,
                  "Installed Korvane core task started, but it did not match " + kOwnCore.string() +
                      "; falling back to direct spawn"},
             Case{"task fails", true, true, CoreStartOutcome::Spawned, 1,
                  "Failed to start installed Korvane core task; falling back to direct spawn: start Windows logon task "
                  "failed: status=exit code: 1"},
         }) {
        test::LogRecorder logs;
        FakeMachine m;
        m.task = c.task;
        m.task_fails = c.task_fails;
        auto out = glent_app::ensure_core_running(m.system());
        ASSERT_TRUE(out) << c.name;
        EXPECT_EQ(*out, c.outcome) << c.name;
        EXPECT_EQ(m.count("spawn"), c.spawns) << c.name;
        if (!c.warning.empty()) {
            EXPECT_TRUE(logs.contains(c.warning)) << c.name;
        }
    }
}

TEST(CoreControl, StartErrorsNameWhatIsMissing) {
    FakeMachine missing;
    missing.core_file_present = false;
    auto out = glent_app::ensure_core_running(missing.system());
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().text, "cannot locate Korvane core at " + kOwnCore.string());

    FakeMachine refused;
    refused.spawn_fails = true;
    out = glent_app::ensure_core_running(refused.system());
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().text, "failed to start Korvane core: cannot start " + kOwnCore.string() + ": program not found");

    FakeMachine no_exe;
    auto sys = no_exe.system();
    sys.current_exe = []() -> Result<fs::path> { return fail("cannot locate current executable: gone"); };
    out = glent_app::ensure_core_running(sys);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().text, "cannot locate Korvane GUI executable: cannot locate current executable: gone");
}

TEST(CoreControl, TheRefusingStarterNeverStartsAnything) {
    auto st = glent_app::refuse_core_start(kOwnCore);
    ASSERT_FALSE(st);
    EXPECT_NE(st.error().text.find("network namespace"), std::string::npos);
}

// The configuration of a run: the device id is settled and stored before any core starts.
struct GuiConfig : ::testing::Test {
    test::IsolatedHome home;
    FakeMachine machine;

    std::optional<config::AppConfig> stored() { return config::read_stored_app_config(); }
};

TEST_F(GuiConfig, AFirstStartTakesTheIdOfARunningCoreAndStoresIt) {
    machine.fresh_status();
    machine.status->machines.push_back({"0f3c2a1e-7b5d-4c8e-9a10-112233445566", "m1", true, {}});
    auto c = glent_app::prepare_gui_config(machine.system());
    EXPECT_EQ(c.device_id, "0f3c2a1e-7b5d-4c8e-9a10-112233445566");
    ASSERT_TRUE(stored());
    EXPECT_EQ(stored()->device_id, c.device_id);
    EXPECT_TRUE(stored()->autostart);
}

TEST_F(GuiConfig, WithoutAFreshStatusANewIdIsMadeAndStored) {
    machine.fresh_status();
    machine.status->machines.push_back({"old-core-id", "m1", true, {}});
    machine.now += 5001;
    auto c = glent_app::prepare_gui_config(machine.system());
    EXPECT_NE(c.device_id, "old-core-id");
    EXPECT_EQ(c.device_id.size(), 36u);
    EXPECT_EQ(c.device_id[14], '4');
    EXPECT_EQ(stored()->device_id, c.device_id);
}

TEST_F(GuiConfig, AStoredIdIsKeptAndTheFileLeftAsItWas) {
    config::AppConfig c;
    c.share_name = "  office  ";
    c.device_id = "kept-id";
    ASSERT_TRUE(config::write_app_config(c));
    auto before = read_file(config::app_config_path());
    ASSERT_TRUE(before);
    auto loaded = glent_app::prepare_gui_config(machine.system());
    EXPECT_EQ(loaded.device_id, "kept-id");
    EXPECT_EQ(loaded.share_name, "office");
    EXPECT_EQ(read_file(config::app_config_path()).value_or(std::vector<std::uint8_t>{}), *before);
}

TEST_F(GuiConfig, AFourFieldFileGetsAnIdWrittenAndKeepsItsShareNameAsStored) {
    config::LegacyAppConfig four{config::UiLanguage::German, " team ", "", "10.0.0.2"};
    fs::create_directories(config::app_config_path().parent_path());
    ASSERT_TRUE(write_file_atomic(config::app_config_path(), record::encode(four)));
    auto loaded = glent_app::prepare_gui_config(machine.system());
    EXPECT_EQ(loaded.share_name, "team");
    EXPECT_EQ(loaded.language, config::UiLanguage::German);
    ASSERT_TRUE(stored());
    EXPECT_EQ(stored()->device_id, loaded.device_id);
    EXPECT_EQ(stored()->share_name, " team ");
    EXPECT_TRUE(stored()->autostart);
}

}  // namespace
}  // namespace korvane

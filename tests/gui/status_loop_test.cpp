// The status thread's cycle on a test clock with a poster that records deliveries, the UI side's
// handling of one delivery, and the tray handle's shutdown.
#include <gtest/gtest.h>

#include <unistd.h>

#include "config/paths.hpp"
#include "glent_app/status_loop.hpp"
#include "glent_app/status_view.hpp"
#include "test_env.hpp"
#include "util/fs.hpp"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using namespace glent_app;
using namespace std::chrono_literals;

struct StatusLoop : ::testing::Test {
    test::IsolatedHome home;
    ManualClock clock;
    std::vector<core_ipc::CoreCommand> sent;
    std::vector<std::uint64_t> sent_at;
    std::vector<StatusDelivery> delivered;
    std::optional<CoreStatusSnapshot> status;
    std::size_t posts_allowed = 5;
    std::size_t posts = 0;
    std::function<void(std::size_t)> before_cycle;
    std::shared_ptr<TrayHandle> tray = std::make_shared<TrayHandle>();

    StatusLoopDeps deps() {
        StatusLoopDeps d;
        d.clock = clock;
        d.sleep = [this](std::stop_token, std::chrono::milliseconds ms) {
            clock.advance(ms);
            if (before_cycle) before_cycle(posts);
            return true;
        };
        d.read_status = [this] { return status; };
        d.send_command = [this](const core_ipc::CoreCommand& c) -> Result<fs::path> {
            sent.push_back(c);
            sent_at.push_back(clock.unix_ms());
            return fs::path("x.cmd");
        };
        d.gui_commands_dir = config::gui_commands_dir();
        // Runs each delivery at once, as the UI thread would soon after.
        d.deliver = [this](StatusDelivery s) { delivered.push_back(std::move(s)); };
        d.post = [this](std::function<void()> work) {
            if (posts == posts_allowed) return false;
            ++posts;
            work();
            return true;
        };
        d.pid = 4242;
        return d;
    }

    void run() { gui_status_loop(std::stop_token{}, tray, deps()); }

    static fs::path put_gui_file(const std::string& name, std::vector<std::uint8_t> bytes) {
        fs::create_directories(config::gui_commands_dir());
        auto p = config::gui_commands_dir() / name;
        EXPECT_TRUE(write_file_atomic(p, bytes));
        return p;
    }
};

TEST_F(StatusLoop, HeartbeatsAreASecondApartWithOneSessionId) {
    posts_allowed = 9;  // nine cycles, 300 ms apart: 0 .. 2400 ms
    const auto start = clock.unix_ms();
    run();
    EXPECT_EQ(posts, 9u);
    ASSERT_EQ(sent.size(), 3u);
    std::vector<std::uint64_t> offsets;
    for (auto t : sent_at) offsets.push_back(t - start);
    // The first cycle sends at once; then the first cycle at least a whole second after the last.
    EXPECT_EQ(offsets, (std::vector<std::uint64_t>{0, 1200, 2400}));
    for (auto& c : sent) {
        ASSERT_TRUE(std::holds_alternative<core_ipc::GuiSessionHeartbeat>(c));
        EXPECT_EQ(std::get<core_ipc::GuiSessionHeartbeat>(c).session_id, "4242-" + std::to_string(start));
    }
}

TEST_F(StatusLoop, AFailedHeartbeatIsLoggedAndTheLoopGoesOn) {
    test::LogRecorder logs;
    posts_allowed = 2;
    auto d = deps();
    d.send_command = [](const core_ipc::CoreCommand&) -> Result<fs::path> { return fail("disk full"); };
    gui_status_loop(std::stop_token{}, tray, d);
    EXPECT_EQ(posts, 2u);
    EXPECT_TRUE(logs.contains("[gui:glent] failed to send GUI session heartbeat: disk full"));
}

TEST_F(StatusLoop, CommandFilesAreTakenInOrderAndUnreadableOnesDropped) {
    test::LogRecorder logs;
    auto upper = put_gui_file("1-1.CMD", {0, 0, 0, 0});
    auto bad = put_gui_file("2-1.cmd", {2, 0, 0, 0});
    put_gui_file("3-1.cmd", {1, 0, 0, 0, 0x0c, 0x17, 0, 0, 0, 0, 0, 0, 0, 0});
    put_gui_file("4-1.cmd", {0, 0, 0, 0});
    put_gui_file("5-1.cmd", {0, 0, 0, 0});
    posts_allowed = 2;
    run();
    ASSERT_EQ(delivered.size(), 2u);
    ASSERT_EQ(delivered[0].commands.size(), 3u);
    EXPECT_TRUE(std::holds_alternative<core_ipc::OpenScreenHost>(delivered[0].commands[0]));
    EXPECT_TRUE(std::holds_alternative<core_ipc::ShowMainWindow>(delivered[0].commands[1]));
    EXPECT_TRUE(std::holds_alternative<core_ipc::ShowMainWindow>(delivered[0].commands[2]));
    EXPECT_TRUE(delivered[1].commands.empty());
    EXPECT_TRUE(logs.contains("[gui:ipc] ignored unreadable command " + bad.string()));
    EXPECT_FALSE(fs::exists(bad));
    EXPECT_TRUE(fs::exists(upper)) << "a file whose extension is not exactly cmd is not ours to take";
}

TEST_F(StatusLoop, FilesArrivingDuringACycleWaitForTheNext) {
    posts_allowed = 3;
    before_cycle = [](std::size_t cycles_done) {
        if (cycles_done == 1) put_gui_file("9-1.cmd", {0, 0, 0, 0});
    };
    run();
    ASSERT_EQ(delivered.size(), 3u);
    EXPECT_TRUE(delivered[0].commands.empty());
    EXPECT_EQ(delivered[1].commands.size(), 1u);
    EXPECT_TRUE(delivered[2].commands.empty());
}

TEST_F(StatusLoop, EachDeliveryCarriesTheStatusAndTheQueuedTrayEvents) {
    status.emplace();
    status->seq = 12;
    auto events = std::make_shared<TrayEventQueue>();
    TrayState s;
    s.events = events;
    tray = std::make_shared<TrayHandle>(std::move(s));
    events->push(1);
    events->push(0);
    posts_allowed = 2;
    run();
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[0].status->seq, 12u);
    EXPECT_EQ(delivered[0].tray_events, (std::vector<std::uint8_t>{1, 0}));
    EXPECT_TRUE(delivered[1].tray_events.empty());
    tray->shutdown();
}

TEST_F(StatusLoop, EndsOnceThePostFailsOrAStopIsAsked) {
    posts_allowed = 0;
    run();
    EXPECT_TRUE(delivered.empty());
    EXPECT_EQ(sent.size(), 1u) << "the heartbeat of the first cycle went out before the post";

    std::stop_source stop;
    posts_allowed = 100;
    auto d = deps();
    d.sleep = [&](std::stop_token, std::chrono::milliseconds) {
        stop.request_stop();
        return false;
    };
    gui_status_loop(stop.get_token(), tray, d);
    EXPECT_EQ(delivered.size(), 1u);
}

TEST(UiPosterless, SessionIdIsPidAndMillis) { EXPECT_EQ(gui_session_id(17, 1700000000123), "17-1700000000123"); }

// The UI side of one delivery.
struct ApplyStatus : ::testing::Test {
    test::IsolatedHome home;
    MainWindow w;
    GuiState state{config::AppConfig{}};
    std::vector<std::string> shows;
    const std::uint64_t now = 1'700'000'100'000;

    StatusEnv env() {
        StatusEnv e;
        e.clock = ManualClock(now);
        e.local_address = [] { return std::string("10.0.0.1"); };
        e.show_main_window = [this] { shows.push_back("show"); };
        return e;
    }
    void apply(std::optional<CoreStatusSnapshot> s, std::vector<core_ipc::GuiCommand> commands = {}) {
        // The user wants what the core reports, so that no replay changes what is shown.
        if (s) state.with([&](GuiStateFields& f) { f.desired_sharing = s->sharing_enabled; });
        apply_core_status(&w, state, StatusDelivery{std::move(s), std::move(commands), {}}, env());
    }
    CoreStatusSnapshot aged(std::int64_t age_ms, bool sharing = true) {
        CoreStatusSnapshot s;
        s.updated_at_ms = static_cast<u128>(static_cast<std::int64_t>(now) - age_ms);
        s.sharing_enabled = sharing;
        return s;
    }
};

TEST_F(ApplyStatus, TheStatusLineSaysWhetherTheCoreRunsIsStaleOrIsMissing) {
    struct Case {
        std::optional<std::int64_t> age;
        bool sharing;
        const char* text;
        bool running;
    };
    for (auto c : {Case{0, true, "Running", true}, Case{2500, true, "Running", true},
                   Case{2501, true, "Core status is stale", false}, Case{-30'000, true, "Running", true},
                   Case{100, false, "Stopped", false}, Case{std::nullopt, true, "Core is not running", false}}) {
        apply(c.age ? std::optional(aged(*c.age, c.sharing)) : std::nullopt);
        EXPECT_EQ(w.status_text().toStdString(), c.text) << (c.age ? *c.age : -1);
        EXPECT_EQ(w.core_running(), c.running) << (c.age ? *c.age : -1);
    }
}

TEST_F(ApplyStatus, TheLineIsInTheWindowsLanguageAndThePillFitsIt) {
    w.set_language_index(2);  // Traditional Chinese
    apply(std::nullopt);
    EXPECT_EQ(w.status_text(), "korvane-core 未執行");
    EXPECT_FLOAT_EQ(w.status_badge_width(), 13 * 7 + 3 * 13 + 42.0f);
    w.set_running_text("執行中");
    apply(aged(10));
    EXPECT_TRUE(w.core_running());
    EXPECT_FLOAT_EQ(w.status_badge_width(), 3 * 13 + 42.0f);
}

TEST_F(ApplyStatus, ShowRequestsRunInOrderAndOpenScreenHostDoesNothing) {
    apply(aged(0), {core_ipc::ShowMainWindow{}, core_ipc::OpenScreenHost{1, "h"}, core_ipc::ShowMainWindow{}});
    EXPECT_EQ(shows.size(), 2u);
    EXPECT_TRUE(state.with([](GuiStateFields& f) { return f.last_status.has_value(); }));
    apply(std::nullopt);
    EXPECT_FALSE(state.with([](GuiStateFields& f) { return f.last_status.has_value(); }));
}

TEST_F(ApplyStatus, AGoneWindowDropsTheDelivery) {
    apply_core_status(nullptr, state, StatusDelivery{aged(0), {core_ipc::ShowMainWindow{}}, {}}, env());
    EXPECT_TRUE(shows.empty());
    EXPECT_FALSE(state.with([](GuiStateFields& f) { return f.last_status.has_value(); }));
}

TEST(TrayShutdown, TheFirstShutdownEndsTheTrayAndASecondFindsNothing) {
    std::vector<std::uintptr_t> closed;
    std::atomic<bool> stop{false};
    TrayState s;
    s.events = std::make_shared<TrayEventQueue>();
    s.window = 77;
    s.post_close = [&](std::uintptr_t w) {
        closed.push_back(w);
        stop = true;
    };
    s.thread = std::thread([&] {
        while (!stop) std::this_thread::sleep_for(1ms);
    });
    TrayHandle tray(std::move(s));
    tray.shutdown();
    EXPECT_EQ(closed, (std::vector<std::uintptr_t>{77}));
    EXPECT_FALSE(tray.has_tray());
    EXPECT_TRUE(tray.drain_events().empty());
    tray.shutdown();
    EXPECT_EQ(closed.size(), 1u);
}

TEST(TrayShutdown, WithoutAWindowNoCloseIsPostedAndTheRestIsDropped) {
    bool posted = false;
    auto events = std::make_shared<TrayEventQueue>();
    TrayState s;
    s.events = events;
    s.post_close = [&](std::uintptr_t) { posted = true; };
    TrayHandle tray(std::move(s));
    tray.shutdown();
    EXPECT_FALSE(posted);
    EXPECT_FALSE(tray.has_tray());
    EXPECT_EQ(events.use_count(), 1);
}

}  // namespace
}  // namespace korvane

// A real core's simulated machine, driven from outside its process through korvane-sim, as scripts and
// the end-to-end tests of input and clipboard drive it.
#include <gtest/gtest.h>

#include "core_files.hpp"
#include "simulated_machines.hpp"

namespace korvane {
namespace {

using namespace std::chrono_literals;

TEST(SimControl, KorvaneSimQueriesTheMachineOfARunningCore) {
    test::EnvGuard env;
    env.set("KORVANE_SIM_SCREEN", "1536x864");
    env.set("KORVANE_SIM_DPI", "120");
    test::SimulatedMachines machines{1};
    ASSERT_TRUE(machines.start(1));
    // The core measured the machine it was made with: 1536 x 864 logical pixels at 125 %.
    auto status = machines.as_machine(1, [] {
        return test::wait_for_status([](const auto& s) { return screen_layout::local_node(s.layout) != nullptr; }, 10s);
    });
    ASSERT_TRUE(status) << machines.log(1);
    const auto* local = screen_layout::local_node(status->layout);
    EXPECT_EQ(local->w, 1920u);
    EXPECT_EQ(local->h, 1080u);
    EXPECT_EQ(local->scale_milli, 1250u);

    auto screen = machines.sim(1, {"screen"});
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->status.code, 0) << screen->stderr_bytes << machines.log(1);
    EXPECT_EQ(screen->stdout_bytes, "1536x864\n");

    auto wrong = machines.sim(1, {"screen", "extra"});
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->status.code, 1);
    EXPECT_EQ(wrong->stderr_bytes, "korvane-sim: \"screen\" takes no arguments, not 1\n");
    auto unknown = machines.sim(1, {"scren"});
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status.code, 1);
    EXPECT_EQ(unknown->stderr_bytes, "korvane-sim: unknown verb \"scren\"\n");

    auto dpi = machines.sim(1, {"dpi"});
    ASSERT_TRUE(dpi);
    EXPECT_EQ(dpi->status.code, 0) << dpi->stderr_bytes;
    EXPECT_EQ(dpi->stdout_bytes, "120\n") << "the machine still answers after the faulty requests";

    auto help = machines.sim(1, {"--help"});
    ASSERT_TRUE(help);
    EXPECT_EQ(help->status.code, 0);
    for (const char* verb : {"\n  screen ", "\n  dpi "}) EXPECT_NE(help->stdout_bytes.find(verb), std::string::npos) << help->stdout_bytes;

    ASSERT_TRUE(machines.stop(1));
    auto gone = machines.sim(1, {"screen"});
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->status.code, 2) << "no machine serves once its core stopped";
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

using namespace std::chrono_literals;

TEST(SimControl, KorvaneSimTypesOnTheDesktopOfARunningCore) {
    test::SimulatedMachines machines{1};
    ASSERT_TRUE(machines.start(1));
    auto run = [&](std::vector<std::string> request) {
        auto out = machines.sim(1, std::move(request));
        EXPECT_TRUE(out);
        return out ? *out : process::Output{};
    };
    // The control channel opens once the core runs.
    ASSERT_TRUE(test::within(10s, [&] {
        auto out = machines.sim(1, {"hooks"});
        return out && out->status.code == 0;
    })) << machines.log(1);
    // Nothing captures input yet, so the key reaches the focused application untouched.
    EXPECT_EQ(run({"key", "h", "down"}).status.code, 0) << machines.log(1);
    EXPECT_EQ(run({"key", "h", "up"}).status.code, 0);

    auto bad = run({"key", "h", "sideways"});
    EXPECT_EQ(bad.status.code, 1);
    EXPECT_EQ(bad.stderr_bytes, "korvane-sim: expected \"down\" or \"up\", not \"sideways\"\n");
    auto unknown = run({"key", "hyper", "down"});
    EXPECT_EQ(unknown.status.code, 1);
    EXPECT_NE(unknown.stderr_bytes.find("unknown key \"hyper\""), std::string::npos) << unknown.stderr_bytes;

    EXPECT_EQ(run({"key", "i", "down"}).status.code, 0) << "the machine still answers after the faulty requests";
    auto app = run({"app"});
    EXPECT_EQ(app.status.code, 0) << app.stderr_bytes;
    EXPECT_EQ(app.stdout_bytes, "keydown,0x48,0x23,0 keyup,0x48,0x23,0 keydown,0x49,0x17,0\n");
    auto injected = run({"injected"});
    EXPECT_EQ(injected.stdout_bytes, "") << "the core injected nothing";
    ASSERT_TRUE(machines.stop(1));
}

}  // namespace
}  // namespace korvane

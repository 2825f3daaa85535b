#include "win/single_instance/single_instance.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "config/paths.hpp"
#include "process/process.hpp"
#include "test_env.hpp"
#include "simulated_machines.hpp"
#include "win/wide_string.hpp"

namespace korvane::single_instance {
namespace {

bool acquired(const SingleInstance& s) { return std::holds_alternative<Acquired>(s); }
bool duplicate(const SingleInstance& s) { return std::holds_alternative<AlreadyRunning>(s); }

// Whether another process could take the lock file that stands for the mutex of this role.
bool free_for_another_process(std::string_view role) {
    auto dir = config::user_temp_dir();
    EXPECT_TRUE(dir);
    process::Command c;
    c.program = "flock";
    c.args = {"-n", (*dir / ("Local_Korvane.SingleInstance." + std::string(role) + ".lock")).string(), "true"};
    auto out = process::run(c);
    EXPECT_TRUE(out) << out.error().text;
    return out && out->status.success();
}

TEST(SingleInstance, MutexNameIsThePrefixAndTheRole) {
    EXPECT_EQ(single_instance_mutex_name("core"), "Local\\Korvane.SingleInstance.core");
    EXPECT_EQ(single_instance_mutex_name("gui"), "Local\\Korvane.SingleInstance.gui");
}

TEST(SingleInstance, SameRoleBlocksOtherRoleDoesNot) {
    test::IsolatedHome home;
    auto core = acquire_single_instance("core");
    ASSERT_TRUE(acquired(core));
    EXPECT_FALSE(free_for_another_process("core"));

    EXPECT_TRUE(duplicate(acquire_single_instance("core")));
    auto gui = acquire_single_instance("gui");
    EXPECT_TRUE(acquired(gui));
    EXPECT_TRUE(duplicate(acquire_single_instance("gui")));

    // A duplicate closes its handle at once and leaves the first holder in place.
    EXPECT_FALSE(free_for_another_process("core"));

    core = Unavailable{};
    EXPECT_TRUE(free_for_another_process("core"));
    EXPECT_TRUE(acquired(acquire_single_instance("core")));
}

// Opening asks without taking: a holder in another process shows, and asking leaves the name free.
TEST(SingleInstance, OpeningFindsAHeldMutexWithoutTakingIt) {
    test::IsolatedHome home;
    const auto name = win::to_utf16(single_instance_mutex_name("core"));
    auto none = win::open_mutex(name);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().os_code, static_cast<int>(win::ERROR_FILE_NOT_FOUND));

    auto dir = config::user_temp_dir();
    ASSERT_TRUE(dir);
    process::Command holder;
    holder.program = "flock";
    holder.args = {(*dir / "Local_Korvane.SingleInstance.core.lock").string(), "sleep", "30"};
    auto child = process::spawn(holder);
    ASSERT_TRUE(child);
    ASSERT_TRUE(test::within(std::chrono::seconds(5), [&] { return win::open_mutex(name).has_value(); }));
    EXPECT_TRUE(duplicate(acquire_single_instance("core")));
    // A probe that took the lock for a moment would let this creator win at some point.
    for (int i = 0; i < 50; ++i) EXPECT_TRUE(win::open_mutex(name).has_value());
    EXPECT_FALSE(win::open_mutex(win::to_utf16(single_instance_mutex_name("gui"))));
}

TEST(SingleInstance, UnusableTemporaryFolderMakesTheMutexUnavailable) {
    test::IsolatedHome home;
    // Something that is not a private folder sits where the per-user temporary folder belongs.
    std::ofstream(home.root() / "tmp" / ("korvane-" + std::to_string(::getuid()))) << "squatter";
    test::LogRecorder log;
    auto s = acquire_single_instance("core");
    EXPECT_TRUE(std::holds_alternative<Unavailable>(s));
    auto records = log.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, logging::Level::Warn);
    EXPECT_EQ(records[0].target, "korvane::single_instance::platform");
    EXPECT_TRUE(records[0].message.starts_with("Failed to create single-instance mutex: temporary folder "))
        << records[0].message;
}

}  // namespace
}  // namespace korvane::single_instance

// Where the data folder and the per-user temporary folder are, in temporary folders only.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include "config/paths.hpp"
#include "test_env.hpp"
#include "util/acting_user.hpp"

namespace korvane::config {
namespace {

namespace fs = std::filesystem;

TEST(DataDir, ConfigHomeThenHomeThenTheFallbackNextToTheProgram) {
    test::TempDir dir;
    const auto xdg = (dir.path() / "xdg").string();
    const auto home = (dir.path() / "home").string();
    struct Case {
        std::optional<std::string> xdg, home;
        std::optional<fs::path> expected;
    };
    const Case cases[] = {
        {xdg, home, fs::path(xdg) / "Korvane"},
        {std::nullopt, home, fs::path(home) / ".config" / "Korvane"},
        {"", home, fs::path(home) / ".config" / "Korvane"},
        {"relative/xdg", home, fs::path(home) / ".config" / "Korvane"},  // only an absolute path counts
        {std::nullopt, std::nullopt, std::nullopt},
        {std::nullopt, "relative", std::nullopt},
    };
    for (const auto& c : cases) {
        test::EnvGuard env;
        env.set("XDG_CONFIG_HOME", c.xdg);
        env.set("HOME", c.home);
        SCOPED_TRACE(c.xdg.value_or("(unset)") + " / " + c.home.value_or("(unset)"));
        EXPECT_EQ(data_dir(), c.expected);
        EXPECT_EQ(app_config_path(), c.expected.value_or(fs::path(".") / "Korvane") / "app_config.bin");
        EXPECT_EQ(core_state_path(), c.expected.value_or(fs::path(".") / "Korvane") / "ipc" / "core_state.bin");
        EXPECT_EQ(screen_layout_path().has_value(), c.expected.has_value()) << "no fallback for the layout";
    }
}

// Several simulated machines in one process: a thread that acts for a machine's user finds that
// user's folders, whatever the environment says; other threads still follow the environment.
TEST(DataDir, AThreadActingForAnotherUserUsesThatUsersFolders) {
    test::TempDir dir;
    test::EnvGuard env;
    env.set("XDG_CONFIG_HOME", (dir.path() / "env").string());
    env.set("TMPDIR", (dir.path() / "env-tmp").string());
    fs::create_directories(dir.path() / "m1-tmp");
    {
        ActAsUser m1(UserFolders{dir.path() / "m1", dir.path() / "m1-tmp"});
        EXPECT_EQ(data_dir(), dir.path() / "m1" / "Korvane");
        EXPECT_EQ(core_state_path(), dir.path() / "m1" / "Korvane" / "ipc" / "core_state.bin");
        EXPECT_EQ(user_temp_dir(), dir.path() / "m1-tmp" / ("korvane-" + std::to_string(::getuid())));
        std::optional<fs::path> other_thread;
        std::thread([&] { other_thread = data_dir(); }).join();
        EXPECT_EQ(other_thread, dir.path() / "env" / "Korvane");
        {
            ActAsUser none(std::nullopt);
            EXPECT_EQ(data_dir(), dir.path() / "env" / "Korvane");
        }
        EXPECT_EQ(data_dir(), dir.path() / "m1" / "Korvane") << "the setting before comes back";
    }
    EXPECT_EQ(data_dir(), dir.path() / "env" / "Korvane");
}

TEST(UserTempDir, CreatedPrivateAndAnOpenOrForeignOneIsRefused) {
    test::TempDir dir;
    test::EnvGuard env;
    env.set("TMPDIR", dir.path().string());
    const fs::path expected = dir.path() / ("korvane-" + std::to_string(::getuid()));

    auto made = user_temp_dir();
    ASSERT_TRUE(made) << made.error().text;
    EXPECT_EQ(*made, expected);
    struct stat st {};
    ASSERT_EQ(::stat(expected.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(user_temp_dir()) << "an existing private folder is used again";

    ::chmod(expected.c_str(), 0755);
    auto open = user_temp_dir();
    ASSERT_FALSE(open);
    EXPECT_NE(open.error().text.find("is not a private folder of this user"), std::string::npos);

    fs::remove(expected);
    fs::create_directory_symlink(dir.path(), expected);  // a link planted in its place
    EXPECT_FALSE(user_temp_dir());
}

}  // namespace
}  // namespace korvane::config

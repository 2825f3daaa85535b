// Files that another local user may have put in the data folder's way: links planted under the names
// our writers create, and whatever stands where a reader expects a small regular file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <set>

#include "config/app_config.hpp"
#include "config/input_devices.hpp"
#include "config/paths.hpp"
#include "config/peer_credential.hpp"
#include "core_files.hpp"
#include "core_ipc/core_command.hpp"
#include "core_ipc/core_status.hpp"
#include "screen_layout/screen_layout.hpp"
#include "test_env.hpp"
#include "util/fs.hpp"
#include "util/time.hpp"

namespace korvane {
namespace {

namespace fs = std::filesystem;

const std::vector<std::uint8_t> kSecret = {'k', 'e', 'e', 'p'};

TEST(UntrustedFile, ReadsOnlySmallRegularFilesAndNeverWaits) {
    test::TempDir dir;
    test::put_file(dir / "small", {1, 2, 3});
    test::put_file(dir / "exact", std::vector<std::uint8_t>(8, 7));
    test::put_file(dir / "large", std::vector<std::uint8_t>(9, 7));
    fs::create_symlink(dir / "small", dir / "link");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_directory(dir / "folder");
    struct Case {
        fs::path path;
        std::optional<std::vector<std::uint8_t>> bytes;  // none: refused
        std::string error;
    };
    const Case cases[] = {
        {dir / "small", std::vector<std::uint8_t>{1, 2, 3}, ""},
        {dir / "exact", std::vector<std::uint8_t>(8, 7), ""},
        {dir / "large", std::nullopt, "is larger than 8 bytes"},
        {dir / "link", std::nullopt, "cannot open"},
        {dir / "fifo", std::nullopt, "is not a regular file"},
        {dir / "folder", std::nullopt, "is not a regular file"},
        {"/dev/zero", std::nullopt, "is not a regular file"},
        {dir / "missing", std::nullopt, "cannot open"},
    };
    for (const auto& c : cases) {
        auto file = UntrustedFile::open(c.path);
        auto bytes = file ? file->read_regular(8) : fail(file.error());
        if (c.bytes) {
            ASSERT_TRUE(bytes) << c.path << ": " << bytes.error().text;
            EXPECT_EQ(*bytes, *c.bytes) << c.path;
        } else {
            ASSERT_FALSE(bytes) << c.path;
            EXPECT_NE(bytes.error().text.find(c.error), std::string::npos) << c.path << ": " << bytes.error().text;
        }
    }
}

TEST(NewFiles, AreCreatedPrivateAndNeverThroughALink) {
    test::TempDir dir;
    test::TempDir outside;
    test::put_file(outside / "target", kSecret);
    fs::create_symlink(outside / "target", dir / "planted");
    auto st = write_new_file(dir / "planted", std::vector<std::uint8_t>{9});
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().os_code, EEXIST);
    EXPECT_EQ(read_file(outside / "target").value(), kSecret);

    ASSERT_TRUE(write_new_file(dir / "fresh", std::vector<std::uint8_t>{9}));
    struct stat info {};
    ASSERT_EQ(::lstat((dir / "fresh").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const std::regex hex16("[0-9a-f]{16}");
    std::set<std::string> parts;
    for (int i = 0; i < 64; ++i) {
        auto part = random_name_part();
        EXPECT_TRUE(std::regex_match(part, hex16)) << part;
        parts.insert(part);
    }
    EXPECT_EQ(parts.size(), 64u) << "every name is new";
}

// Links under every name that the writers used to pick, predictably, for this process in the moments
// that follow. None of them is followed: the outside file stays as it was, every write still succeeds,
// and what ends up in place is a private regular file of our own.
TEST(PlantedLinks, LeaveOutsideFilesUntouchedAndEveryWriterSucceeds) {
    test::IsolatedHome home;
    test::TempDir outside;
    const auto target = outside / "victim";
    test::put_file(target, kSecret);
    const auto data = home.data_dir();
    const auto ipc = config::ipc_dir();
    const auto commands = config::ipc_commands_dir();
    for (const auto& d : {data, ipc, commands}) fs::create_directories(d);
    const auto pid = std::to_string(::getpid());
    const std::uint64_t now = unix_millis();
    constexpr std::uint64_t kStatusMs = 5000;
    constexpr std::uint64_t kCommandMs = 6000;
    for (std::uint64_t ms = now; ms < now + 400; ++ms) {
        for (int n = 0; n < 4; ++n) fs::create_symlink(target, data / fmt::format("tmp-{}-{}-{}", pid, ms, n));
    }
    fs::create_symlink(target, ipc / fmt::format("core_state.tmp-{}-{}", pid, kStatusMs));
    for (std::uint64_t ms = kCommandMs; ms < kCommandMs + 4; ++ms) {
        fs::create_symlink(target, commands / fmt::format("tmp-{}-{}", pid, ms));
    }

    config::AppConfig settings;
    settings.share_name = "office";
    settings.device_id = "id";
    EXPECT_TRUE(config::write_app_config(settings));
    EXPECT_TRUE(config::write_peer_credentials({}));
    EXPECT_TRUE(config::save_input_preferences({"k1"}));
    EXPECT_TRUE(screen_layout::save_screen_layout(screen_layout::default_screen_layout(1920, 1080)));
    EXPECT_TRUE(core_ipc::store_core_status(core_ipc::CoreStatus{}, kStatusMs));
    ManualClock clock(kCommandMs);
    auto command = core_ipc::send_core_command(core_ipc::SetSharing{true}, clock);
    ASSERT_TRUE(command) << command.error().text;

    EXPECT_EQ(read_file(target).value(), kSecret);
    for (const auto& written : {config::app_config_path(), config::peer_credentials_path(),
                                *config::input_devices_path(), *config::screen_layout_path(),
                                config::core_state_path(), *command}) {
        struct stat info {};
        ASSERT_EQ(::lstat(written.c_str(), &info), 0) << written;
        EXPECT_TRUE(S_ISREG(info.st_mode)) << written << " is a file of our own, not a link";
        EXPECT_EQ(info.st_mode & 0777, 0600u) << written;
    }
    EXPECT_EQ(config::read_stored_app_config()->share_name, "office");
}

}  // namespace
}  // namespace korvane

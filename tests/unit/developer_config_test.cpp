#include "config/developer_config.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "config/paths.hpp"
#include "test_env.hpp"

namespace korvane::config {
namespace {

namespace fs = std::filesystem;

constexpr const char* kEnabledLine = "[config] developer network detail logging enabled path=";

void write_text(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

TEST(DeveloperConfigLines, FirstLineWithTheKeyDecides) {
    struct Case {
        const char* text;
        std::optional<bool> want;
    };
    const Case cases[] = {
        {"log_network_payload_details   =   YeS   # on for now\n", true},
        {"log_network_payload_details=1", true},
        {"log_network_payload_details=true\r\n", true},
        {" log_network_payload_details\t= On", true},
        {"log_network_payload_details=off", false},
        {"log_network_payload_details = 0\nlog_network_payload_details = 1", false},
        {"log_network_payload_details=No", false},
        {"log_network_payload_details=FALSE", false},
        {"LOG_NETWORK_PAYLOAD_DETAILS=on", std::nullopt},           // the key is case-sensitive
        {"# log_network_payload_details=on", std::nullopt},
        {"log_network_payload_details # =on", std::nullopt},        // the "=" is inside the comment
        {"log_network_payload_details on", std::nullopt},
        {"other = 1\nlog_network_payload_details = yes\n", true},
        {"log_network_payload_details=maybe\nlog_network_payload_details=on", std::nullopt},  // abandoned
        {"log_network_payload_details=", std::nullopt},
        {"log_network_payload_details=on=off", std::nullopt},
        {"log_network_payload_details=\"on\"", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_developer_config(c.text), c.want) << c.text;
}

TEST(DeveloperConfigSearch, CandidatesInOrderWithoutRepeatedNeighbours) {
    const fs::path data = "/home/u/.config/Korvane/developer_config.txt";
    struct Case {
        const char* what;
        std::optional<fs::path> exe_dir, cwd;
        std::vector<fs::path> want;
    };
    const Case cases[] = {
        {"all distinct", "/opt/k", "/tmp/w", {data, "/opt/k/developer_config.txt", "/tmp/w/developer_config.txt"}},
        {"executable folder is the current directory", "/opt/k", "/opt/k", {data, "/opt/k/developer_config.txt"}},
        {"same folder spelled with a doubled slash", "/opt//k", "/opt/k", {data, "/opt//k/developer_config.txt"}},
        {"executable in the data folder", "/home/u/.config/Korvane", "/tmp/w", {data, "/tmp/w/developer_config.txt"}},
        {"only neighbours are merged", "/opt/k", "/home/u/.config/Korvane",
         {data, "/opt/k/developer_config.txt", data}},
        {"no executable folder", std::nullopt, "/tmp/w", {data, "/tmp/w/developer_config.txt"}},
        {"neither", std::nullopt, std::nullopt, {data}},
    };
    for (const auto& c : cases) EXPECT_EQ(developer_config_candidates(data, c.exe_dir, c.cwd), c.want) << c.what;
}

TEST(DeveloperConfigSearch, ProcessCandidatesAreDataFolderExecutableFolderCurrentDirectory) {
    test::IsolatedHome home;
    auto got = developer_config_candidates();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], home.data_dir() / "developer_config.txt");
    EXPECT_EQ(got[1], fs::read_symlink("/proc/self/exe").parent_path() / "developer_config.txt");
    EXPECT_EQ(got[2], fs::current_path() / "developer_config.txt");
}

TEST(DeveloperConfigSearch, FilesAreTriedInOrderUntilOneGivesAValue) {
    struct Case {
        const char* what;
        std::optional<std::string> data, exe, cwd;  // none: no file
        bool want;
        int source;  // the candidate named in the log line when the result is true
    };
    const std::string on = "log_network_payload_details = on\n";
    const std::string off = "log_network_payload_details = off\n";
    const std::string unknown = "log_network_payload_details = sometimes\nlog_network_payload_details = on\n";
    const std::string not_utf8 = "# \xff\xfe\nlog_network_payload_details = on\n";
    const Case cases[] = {
        {"no files", std::nullopt, std::nullopt, std::nullopt, false, -1},
        {"unknown value abandons the data-folder file", unknown, on, std::nullopt, true, 1},
        {"data folder off wins over executable folder on", off, on, on, false, -1},
        {"a file without the key is passed over", "other = 1\n", std::nullopt, on, true, 2},
        {"a file that is not UTF-8 is passed over", not_utf8, std::nullopt, std::nullopt, false, -1},
        {"data folder on", on, off, off, true, 0},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        const std::vector<fs::path> candidates{dir / "data/developer_config.txt", dir / "exe/developer_config.txt",
                                               dir / "cwd/developer_config.txt"};
        const std::optional<std::string>* contents[] = {&c.data, &c.exe, &c.cwd};
        for (int i = 0; i < 3; ++i) {
            if (*contents[i]) write_text(candidates[i], **contents[i]);
        }
        test::LogRecorder log;
        EXPECT_EQ(developer_config_load(candidates), c.want) << c.what;
        if (c.want) {
            auto records = log.records();
            ASSERT_EQ(records.size(), 1u) << c.what;
            EXPECT_EQ(records[0].level, logging::Level::Warn);
            EXPECT_EQ(records[0].target, "korvane::config");
            EXPECT_EQ(records[0].message, kEnabledLine + candidates[static_cast<std::size_t>(c.source)].string());
        } else {
            EXPECT_TRUE(log.records().empty()) << c.what;
        }
    }
}

TEST(DeveloperConfigSearch, FolderInPlaceOfTheFileIsPassedOver) {
    test::TempDir dir;
    fs::create_directories(dir / "data/developer_config.txt");
    write_text(dir / "exe/developer_config.txt", "log_network_payload_details=yes");
    const std::vector<fs::path> candidates{dir / "data/developer_config.txt", dir / "exe/developer_config.txt"};
    EXPECT_TRUE(developer_config_load(candidates));
}

// The only test in this program that asks for the process-wide flag, so it is the first to ask.
TEST(DeveloperFlag, IsReadOnceAndKept) {
    test::IsolatedHome home;
    write_text(home.data_dir() / "developer_config.txt", "log_network_payload_details=on\n");
    test::LogRecorder log;
    EXPECT_TRUE(developer_network_payload_details());
    write_text(home.data_dir() / "developer_config.txt", "log_network_payload_details=off\n");
    EXPECT_TRUE(developer_network_payload_details());
    EXPECT_EQ(log.count(kEnabledLine), 1u);
}

}  // namespace
}  // namespace korvane::config

#include "config/command_listing.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "test_env.hpp"

namespace korvane::config {
namespace {

namespace fs = std::filesystem;

std::set<std::string> command_files_in(const fs::path& dir) {
    std::set<std::string> out;
    fs::directory_iterator listing(dir);
    while (auto p = next_command_file(listing)) out.insert(p->filename().string());
    EXPECT_FALSE(next_command_file(listing).has_value());  // stays at the end
    return out;
}

TEST(CommandListing, OnlyTheExactCmdExtension) {
    struct Case {
        std::vector<std::string> files;
        std::set<std::string> want;
    };
    const Case cases[] = {
        {{"1700000000000-1.cmd", "tmp-4242-1700000000000", "notes.txt"}, {"1700000000000-1.cmd"}},
        {{"a.CMD", "b.cmd.tmp", ".cmd", "c.cmdx", "d"}, {}},
        {{"a.cmd", "b.cmd"}, {"a.cmd", "b.cmd"}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        for (const auto& f : c.files) std::ofstream(dir / f) << "x";
        EXPECT_EQ(command_files_in(dir.path()), c.want);
    }
}

}  // namespace
}  // namespace korvane::config

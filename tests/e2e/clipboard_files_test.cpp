// Two real cores on simulated machines joined by a manual connect: a tree of files copied on one
// machine pastes into a folder on the other byte for byte, each file streamed from the first machine
// while the file manager reads it, over the main connection or the bulk one; a cut is finished on the
// first machine only once the paste on the second has stored every file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include <fmt/format.h>

#include "clipboard_fixtures.hpp"
#include "core_files.hpp"
#include "crypto/crypto.hpp"
#include "simulated_machines.hpp"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

crypto::Digest file_digest(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    crypto::Sha256 sum;
    std::vector<char> buffer(1 << 20);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        sum.update(std::string_view(buffer.data(), static_cast<std::size_t>(in.gcount())));
    }
    return sum.finish();
}

// Every regular file below `root` by its relative path, with its digest.
std::map<std::string, crypto::Digest> tree_digests(const fs::path& root) {
    std::map<std::string, crypto::Digest> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (e.is_regular_file()) out[fs::relative(e.path(), root).string()] = file_digest(e.path());
    }
    return out;
}

// The warning lines of a core's log, for a failure's message.
std::string warnings(const std::string& log) {
    std::string out;
    std::size_t at = 0;
    while (at < log.size()) {
        const auto end = std::min(log.find('\n', at), log.size());
        const std::string_view line(log.data() + at, end - at);
        if (line.find("WARN") != std::string_view::npos || line.find("warn") != std::string_view::npos) {
            out.append(line).push_back('\n');
        }
        at = end + 1;
    }
    return out;
}

struct Pair {
    explicit Pair(bool bulk) {
        EXPECT_TRUE(m.connect_pair("file share", "secret", [&](int, test::EnvGuard& env) {
            if (bulk) env.set("KORVANE_EXPERIMENTAL_BULK_CLIPBOARD", "1");
        }));
    }
    std::optional<std::string> sim(int i, std::vector<std::string> request) {
        auto out = m.sim(i, std::move(request));
        if (!out) return std::nullopt;
        if (out->status.code != 0) return std::nullopt;
        return out->stdout_bytes;
    }
    // Copies (or cuts) the paths on machine 1 and waits until machine 2 holds them as virtual files.
    bool copy(const std::vector<fs::path>& paths, bool cut, std::size_t installs) {
        std::vector<std::string> request{"copy-files"};
        if (cut) request.push_back("--cut");
        for (const auto& p : paths) request.push_back(p.string());
        if (!sim(1, request)) return false;
        return test::within(30s, [&] { return test::occurrences(m.log(2), "Virtual clipboard file offer installed") >= installs; });
    }
    // The reply of a paste on machine 2.
    std::string paste(const fs::path& dir, std::vector<std::string> options = {}) {
        std::vector<std::string> request{"paste-files", dir.string()};
        request.insert(request.end(), options.begin(), options.end());
        // A paste of 100 MiB on a machine busy with other tests can take a while.
        auto out = m.sim(2, request, 5min);
        return out ? out->stdout_bytes + out->stderr_bytes : std::string("no korvane-sim");
    }

    test::SimulatedMachines m{2};
};

void copy_a_tree_and_paste_it(bool bulk) {
    Pair p(bulk);
    const fs::path src = p.m.home(1) / "tree";
    for (int i = 0; i < 200; ++i) {
        const std::string rel = fmt::format("l1-{}/l2-{}/f{}.txt", i % 4, i % 3, i);
        test::write_text_file(src / rel, fmt::format("small file {} {}", i, std::string(static_cast<std::size_t>(i), 'x')));
    }
    test::write_text_file(src / "l1-0/l2-0/empty", "");
    {
        std::ofstream big(src / "big.bin", std::ios::binary);
        std::string block(1 << 20, '\0');
        for (int mb = 0; mb < 100; ++mb) {
            for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 131 + static_cast<std::size_t>(mb)) % 251);
            big.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
    }
    ASSERT_TRUE(p.copy({src}, false, 1)) << p.m.log(2);
    const fs::path dst = p.m.home(2) / "pasted";
    fs::create_directories(dst);
    const std::string reply = p.paste(dst);
    EXPECT_NE(reply.find("performed 1"), std::string::npos) << reply << warnings(p.m.log(2)) << warnings(p.m.log(1));
    EXPECT_EQ(reply.find("error "), std::string::npos) << reply;
    EXPECT_EQ(tree_digests(dst / "tree"), tree_digests(src));
    EXPECT_TRUE(fs::is_regular_file(dst / "tree/l1-0/l2-0/empty"));
}

TEST(ClipboardFiles, ACopiedTreePastesIntoAFolderOnThePeer) { copy_a_tree_and_paste_it(false); }

TEST(ClipboardFiles, ACopiedTreePastesOverTheBulkConnection) { copy_a_tree_and_paste_it(true); }

TEST(ClipboardFiles, ACutIsFinishedOnlyOnceThePasteStoredEveryFile) {
    Pair p(false);
    const fs::path a = p.m.home(1) / "a.txt", b = p.m.home(1) / "b.txt";
    test::write_text_file(a, "first file");
    test::write_text_file(b, "second file");
    ASSERT_TRUE(p.copy({a, b}, true, 1)) << p.m.log(2);

    // A paste that fails (a name already taken) or only reads leaves the sources alone.
    const fs::path taken = p.m.home(2) / "taken";
    test::write_text_file(taken / "b.txt", "already here");
    EXPECT_NE(p.paste(taken).find("error "), std::string::npos);
    const fs::path read = p.m.home(2) / "read";
    fs::create_directories(read);
    EXPECT_NE(p.paste(read, {"--read-only"}).find("performed 0"), std::string::npos);
    EXPECT_FALSE(p.m.log_eventually_has(1, "[clip:move] remote paste completed as move", 500ms));
    EXPECT_TRUE(fs::exists(a) && fs::exists(b));

    const fs::path dst = p.m.home(2) / "moved";
    fs::create_directories(dst);
    const std::string reply = p.paste(dst);
    EXPECT_NE(reply.find("performed 2"), std::string::npos) << reply;
    EXPECT_TRUE(test::within(10s, [&] { return !fs::exists(a) && !fs::exists(b); })) << p.m.log(1);
    EXPECT_TRUE(fs::exists(dst / "a.txt") && fs::exists(dst / "b.txt"));
}

}  // namespace
}  // namespace korvane

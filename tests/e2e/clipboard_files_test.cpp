// Two real cores on simulated machines: a tree of files copied on one machine pastes into a folder on
// the other byte for byte, each file streamed from the first machine while the file manager reads it,
// over the main connection or the bulk one; a cut is finished on the first machine only once the paste
// on the second has stored every file; a paste goes on where it stopped after the connection dropped,
// and one given up part-way stops the sender and leaves nothing behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <regex>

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

constexpr std::uint64_t kBigSize = 100ULL * 1024 * 1024;

// 100 MiB whose every MiB differs from the others, so that bytes delivered at a wrong offset show.
void write_big_file(const fs::path& path) {
    std::ofstream big(path, std::ios::binary);
    std::string block(1 << 20, '\0');
    for (std::uint64_t mb = 0; mb < kBigSize >> 20; ++mb) {
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 131 + mb) % 251);
        big.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
}

// The values of `key`=N in every line of `log` that holds `marker`, in order.
std::vector<std::uint64_t> values_in(const std::string& log, const std::string& marker, const std::string& key) {
    std::vector<std::uint64_t> out;
    const std::regex value(" " + key + "=([0-9]+)");
    for (std::size_t at = log.find(marker); at != std::string::npos; at = log.find(marker, at + 1)) {
        const auto begin = log.rfind('\n', at);
        const auto start = begin == std::string::npos ? 0 : begin + 1;
        const std::string line = log.substr(start, log.find('\n', at) - start);
        std::smatch m;
        if (std::regex_search(line, m, value)) out.push_back(std::stoull(m[1]));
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
    write_big_file(src / "big.bin");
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

// The connection drops while machine 2's file manager is part-way through a 100 MiB file; once the
// cores have found each other again, the reader asks for the rest from the byte it had got to, and the
// file is stored whole.
TEST(ClipboardFiles, APasteGoesOnWhereItStoppedAfterTheConnectionDropped) {
    test::SimulatedMachines m{2};
    for (int i : {1, 2}) ASSERT_TRUE(m.start_sharing(i, "resume share", "secret"));
    for (int i : {1, 2}) ASSERT_TRUE(m.log_eventually_has(i, ") authenticated via ", 20s)) << m.log(i);
    const fs::path source = m.home(1) / "big.bin";
    write_big_file(source);
    auto copied = m.sim(1, {"copy-files", source.string()});
    ASSERT_TRUE(copied && copied->status.code == 0);
    ASSERT_TRUE(m.log_eventually_has(2, "Virtual clipboard file offer installed", 30s)) << m.log(2);

    // The file manager stops reading after 20 MiB until the test lets it go on, so that the connection
    // drops in the middle of the file whatever the speed of this machine. It must go on within 15 s:
    // a reader that takes nothing for that long fails its stream.
    const fs::path dir = m.home(2) / "pasted";
    const fs::path go_on = m.home(2) / "go-on";
    fs::create_directories(dir);
    auto paste = std::async(std::launch::async, [&] {
        return m.sim(2, {"paste-files", dir.string(), "--hold-after", std::to_string(20 << 20), go_on.string()}, 5min);
    });
    ASSERT_TRUE(m.log_eventually_has(2, "[clip:stream] backpressure_wait", 30s)) << m.log(2) << m.log(1);
    const std::size_t before = m.log(1).size();
    ASSERT_TRUE(m.harness({"kill-tcp", "1"}));
    EXPECT_TRUE(test::within(10s, [&] { return m.log(1).find(" disconnected", before) != std::string::npos; }));
    test::write_text_file(go_on, "");

    auto reply = paste.get();
    ASSERT_TRUE(reply);
    EXPECT_NE(reply->stdout_bytes.find("stored big.bin"), std::string::npos)
        << reply->stdout_bytes << reply->stderr_bytes << m.log(2);
    EXPECT_EQ(file_digest(dir / "big.bin"), file_digest(source));

    // The last resume asked from where the paste had got to, and that is where machine 1 sent from.
    const std::string log_a = m.log(1), log_b = m.log(2);
    const auto resumed = values_in(log_b, "[clip:resume] ", "offset");
    ASSERT_FALSE(resumed.empty()) << warnings(log_b);
    EXPECT_GE(resumed.back(), 20u << 20);
    EXPECT_LT(resumed.back(), kBigSize);
    const auto ranges = values_in(log_a, "[clip:lifecycle] range_request_received ", "offset");
    ASSERT_GE(ranges.size(), 2u) << warnings(log_a);
    EXPECT_EQ(ranges.front(), 0u);
    EXPECT_EQ(ranges.back(), resumed.back());
    // Machine 2 took in no more of the first transfer than the resume started from, give or take one
    // chunk: its progress marks of that transfer (the whole size) stay below the offset.
    for (const auto received : values_in(log_b, "/" + std::to_string(kBigSize) + " ", "received")) {
        if (received < kBigSize) {
            EXPECT_LE(received, resumed.back() + 16'384);
        }
    }
}

// A paste given up after 5 MiB cancels the transfer on machine 1 and leaves no partial file; the next
// paste of the same offer stores the whole file.
TEST(ClipboardFiles, APasteGivenUpPartWayStopsTheSenderAndLeavesNothing) {
    Pair p(false);
    const fs::path source = p.m.home(1) / "big.bin";
    write_big_file(source);
    ASSERT_TRUE(p.copy({source}, false, 1)) << p.m.log(2);
    const fs::path dir = p.m.home(2) / "pasted";
    fs::create_directories(dir);
    const std::string released = p.paste(dir, {"--release-after", std::to_string(5 << 20)});
    EXPECT_NE(released.find("performed 0"), std::string::npos) << released;
    ASSERT_TRUE(p.m.log_eventually_has(1, "[clip:lifecycle] cancel_outgoing_applied batch=")) << p.m.log(1);
    ASSERT_TRUE(p.m.log_eventually_has(1, "[clip:lifecycle] send_file_canceled transfer=")) << p.m.log(1);
    const auto sent = values_in(p.m.log(1), "[clip:lifecycle] send_file_canceled ", "sent");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_LT(sent[0], kBigSize);
    EXPECT_TRUE(fs::is_empty(dir)) << "a partial file stayed";

    const std::string whole = p.paste(dir);
    EXPECT_NE(whole.find("stored big.bin"), std::string::npos) << whole << warnings(p.m.log(2));
    EXPECT_EQ(file_digest(dir / "big.bin"), file_digest(source));
}

}  // namespace
}  // namespace korvane

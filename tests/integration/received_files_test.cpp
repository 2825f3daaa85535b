// One whole core in this process on loopback, with its own simulated clipboard, and a hand-driven peer
// that has authenticated and offers files: a valid tree goes on the core's clipboard as virtual files
// and a paste into a folder fetches each file from the peer as it is read; bad trees, pushed files and
// file lists that name paths outside the clipboard cache are handled as a hostile peer deserves.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <map>

#include "clipboard_fixtures.hpp"
#include "config/paths.hpp"
#include "core_files.hpp"
#include "core_peer_fixture.hpp"
#include "net/frame.hpp"
#include "sim/clipboard/file_paste.hpp"
#include "simulated_machines.hpp"
#include "stand_in_tools.hpp"
#include "test_env.hpp"
#include "util/fnv.hpp"
#include "win/drop_files.hpp"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace protocol;
using core_ipc::CoreStatus;

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

ClipFileEntry entry(std::uint64_t id, ClipFileKind kind, std::string path, std::optional<std::uint64_t> parent,
                    std::uint64_t size = 0) {
    const auto slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return ClipFileEntry{.id = id, .kind = kind, .parent_id = parent, .name = std::move(name),
                         .relative_path = std::move(path), .size = size, .checksum = 0};
}

class ReceivedFiles : public test::CoreWithFakePeer {
protected:
    void SetUp() override {
        CoreWithFakePeer::SetUp();
        if (HasFatalFailure()) return;
        auto cache = core.as_user([] { return config::clipboard_cache_dir(); });
        ASSERT_TRUE(cache);
        cache_dir = *cache;
    }

    // The next file request or cancel from the core, within `limit`; heartbeats keep the session up.
    std::optional<WireMessage> next_request(std::chrono::milliseconds limit = 15s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            auto m = receive();
            if (!m) continue;
            if (holds<ClipFilesRequestRange>(*m) || holds<ClipFilesCancel>(*m) || holds<ClipFilesMoved>(*m)) {
                return std::move(*m);
            }
        }
        return std::nullopt;
    }
    // Offers the tree and waits until the core has put it on its clipboard.
    bool offer(const ClipFilesOffer& o) {
        const auto installs = logs.count("Virtual clipboard file offer installed batch=" + std::to_string(o.batch_id));
        send(o);
        return test::within(10s, [&] {
            return logs.count("Virtual clipboard file offer installed batch=" + std::to_string(o.batch_id)) > installs;
        });
    }
    // Plays the peer's file sender for the ranges the core asks for, until `done`.
    void serve(const std::map<std::uint64_t, std::string>& contents, const std::function<bool()>& done,
               std::size_t extra = 0, std::vector<ClipFilesRequestRange>* ranges = nullptr) {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            auto m = next_request(200ms);
            if (!m) continue;
            const auto* r = std::get_if<ClipFilesRequestRange>(&*m);
            if (!r) {
                seen.push_back(std::move(*m));
                continue;
            }
            if (ranges) ranges->push_back(*r);
            const std::string& whole = contents.at(*r->file_id);
            const std::string part = whole.substr(r->offset, r->length) + std::string(extra, '!');
            send(ClipFileStart{.transfer_id = r->transfer_id, .id = *r->file_id, .target_id = r->target_id,
                               .name = "f", .size = part.size(), .checksum = fnv1a64(part)});
            std::uint32_t seq = 0;
            for (std::size_t at = 0; at < part.size(); at += 16'384) {
                const std::string piece = part.substr(at, 16'384);
                send(ClipFileChunk{.transfer_id = r->transfer_id, .id = *r->file_id, .target_id = r->target_id,
                                   .seq = seq++, .data = Bytes(piece.begin(), piece.end())});
            }
            send(ClipFileEnd{.transfer_id = r->transfer_id, .id = *r->file_id, .target_id = r->target_id});
        }
    }
    // The peer's connection drops; it dials in again and authenticates as the same device.
    bool redial() {
        const auto gone = logs.count(" disconnected");
        peer->close();
        if (!test::within(10s, [&] { return logs.count(" disconnected") > gone; })) return false;
        auto status = core.status_where([](const CoreStatus& s) { return s.listen_port != 0; });
        if (!status) return false;
        auto dialled = test::FakePeer::dial(status->listen_port, 10s);
        if (!dialled) return false;
        peer.emplace(std::move(*dialled));
        auto reply = peer->authenticate("fake-peer", "in-process", key, unused.port());
        return reply && holds<AuthOk>(*reply);
    }
    std::vector<std::string> clipboard_paths() {
        auto block = core.machine().clipboard().paste_format(win::kCfHdrop, sim::PasteRoute::Win32);
        if (!block) return {};
        std::vector<std::string> out;
        for (const auto& p : win::drop_files_paths(*block).value_or(std::vector<std::u16string>{})) {
            out.push_back(win::to_utf8(p));
        }
        return out;
    }

    test::TempDir target;
    fs::path cache_dir;
    std::vector<WireMessage> seen;  // what the core sent besides range requests
};

TEST_F(ReceivedFiles, BadTreesAreRefusedAndTheClipboardStaysAsItWas) {
    const auto F = ClipFileKind::File;
    const auto D = ClipFileKind::Directory;
    std::vector<ClipFileEntry> huge;
    for (std::uint64_t i = 1; i <= 50'001; ++i) huge.push_back(entry(i, F, "f" + std::to_string(i), std::nullopt));
    struct Case {
        const char* what;
        std::vector<ClipFileEntry> files;
    };
    const Case cases[] = {
        {"dot dot", {entry(1, D, "a", std::nullopt), entry(2, F, "a/..", 1)}},
        {"leading slash", {entry(1, F, "/etc", std::nullopt)}},
        {"drive", {entry(1, F, "C:", std::nullopt)}},
        {"backslash", {entry(1, F, "a\\b", std::nullopt)}},
        {"case duplicate", {entry(1, F, "A.txt", std::nullopt), entry(2, F, "a.txt", std::nullopt)}},
        {"wrong parent", {entry(1, D, "a", std::nullopt), entry(3, D, "b", std::nullopt), entry(2, F, "a/x", 3)}},
        {"device name", {entry(1, F, "nul.txt", std::nullopt)}},
        {"50,001 entries", huge},
        {"260 units", {entry(1, F, std::string(260, 'x'), std::nullopt)}},
    };
    ASSERT_TRUE(core.machine().clipboard().copy_text("the user's own"));
    const auto before = core.machine().clipboard().state().sequence;
    std::uint64_t batch = 100;
    for (const auto& c : cases) {
        ++batch;
        send(ClipFilesOffer{.batch_id = batch, .files = c.files, .cut = false});
        const bool rejected = test::within(10s, [&] {
            return logs.contains("[clip:offer] rejected invalid file tree batch=" + std::to_string(batch)) ||
                   logs.contains("Failed to set delayed clipboard file list");
        });
        EXPECT_TRUE(rejected) << c.what;
    }
    EXPECT_EQ(core.machine().clipboard().state().sequence, before);
    EXPECT_EQ(core.machine().clipboard().paste_text().value_or(""), "the user's own");
}

TEST_F(ReceivedFiles, ATreePastesIntoAFolderByteForByte) {
    const auto F = ClipFileKind::File;
    const auto D = ClipFileKind::Directory;
    std::string big(300'000, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 131) % 251);
    const std::map<std::uint64_t, std::string> contents{{3, big}, {5, "deep"}, {6, ""}};
    const ClipFilesOffer o{.batch_id = 42,
                           .files = {entry(1, D, "d", std::nullopt), entry(2, D, "d/sub", 1), entry(3, F, "d/big", 1, big.size()),
                                     entry(5, F, "d/sub/y.txt", 2, 4), entry(6, F, "empty", std::nullopt, 0)},
                           .cut = false};
    ASSERT_TRUE(offer(o));
    auto paste = std::async(std::launch::async, [&] { return sim::paste_files_into(core.machine().clipboard(), target.path()); });
    serve(contents, [&] { return paste.wait_for(0ms) == std::future_status::ready; });
    auto report = paste.get();
    ASSERT_TRUE(report) << report.error().text;
    EXPECT_TRUE(report->errors.empty()) << (report->errors.empty() ? "" : report->errors[0]);
    EXPECT_EQ(report->stored, (std::vector<std::string>{"d", "d/sub", "d/big", "d/sub/y.txt", "empty"}));
    EXPECT_EQ(read_all(target / "d/big"), big);
    EXPECT_EQ(read_all(target / "d/sub/y.txt"), "deep");
    EXPECT_TRUE(fs::is_regular_file(target / "empty"));
    EXPECT_EQ(report->performed_effect, win::kDropEffectCopy);

    // Offered again while on the clipboard: kept as it is.
    send(o);
    EXPECT_TRUE(test::within(10s, [&] {
        return logs.contains("remote file offer refreshed for current stream-backed batch=42 files=5");
    }));

    // A peer that sends a byte more than asked: the reader fails with invalid data and the paste
    // stores nothing of that file.
    test::TempDir second;
    auto again = std::async(std::launch::async, [&] { return sim::paste_files_into(core.machine().clipboard(), second.path()); });
    serve(contents, [&] { return again.wait_for(0ms) == std::future_status::ready; }, 1);
    auto failed = again.get();
    ASSERT_TRUE(failed);
    EXPECT_FALSE(failed->errors.empty());
    EXPECT_FALSE(fs::exists(second / "d/big"));
    EXPECT_EQ(failed->performed_effect, 0u);
    EXPECT_TRUE(logs.contains("peer sent more than the requested range"));
}

TEST_F(ReceivedFiles, PushedFilesLandInTheCacheAndListsStayInsideIt) {
    auto push = [&](std::uint64_t transfer, std::uint64_t id, const std::string& data, std::uint64_t size) {
        send(ClipFileStart{.transfer_id = transfer, .id = id, .target_id = 0, .name = "pushed.txt", .size = size,
                           .checksum = 0});
        send(ClipFileChunk{.transfer_id = transfer, .id = id, .target_id = 0, .seq = 0, .data = Bytes(data.begin(), data.end())});
        send(ClipFileEnd{.transfer_id = transfer, .id = id, .target_id = 0});
    };
    push(1, 11, "first", 5);
    ASSERT_TRUE(test::within(10s, [&] { return clipboard_paths() == std::vector<std::string>{(cache_dir / "pushed.txt").string()}; }));
    push(2, 12, "second", 6);
    ASSERT_TRUE(test::within(10s, [&] {
        return clipboard_paths() == std::vector<std::string>{(cache_dir / "pushed (1).txt").string()};
    }));
    EXPECT_EQ(read_all(cache_dir / "pushed.txt"), "first");
    EXPECT_EQ(read_all(cache_dir / "pushed (1).txt"), "second");
    push(3, 13, "much too long", 4);
    EXPECT_TRUE(test::within(10s, [&] { return logs.contains("Clipboard file chunk overflow"); }));
    // The part file goes when the transfer's end is handled, a moment after the overflow's line.
    EXPECT_TRUE(test::within(10s, [&] {
        return logs.contains("Clipboard file transfer failed before completion") &&
               !fs::exists(cache_dir / "pushed (2).txt.korvane-part");
    }));
    EXPECT_FALSE(fs::exists(cache_dir / "pushed (2).txt"));

    // File lists: only paths inside the cache, links not followed.
    test::write_text_file(home.root() / "secret.txt", "x");
    fs::create_symlink(home.root() / "secret.txt", cache_dir / "link.txt");
    const auto before = core.machine().clipboard().state().sequence;
    send(ClipFileList{.files = {"/etc/passwd", "../x", (cache_dir / "link.txt").string(),
                                (cache_dir / ".." / "x").string()}});
    EXPECT_TRUE(test::within(10s, [&] { return logs.count("ignoring received file list path=") >= 4; }));
    EXPECT_EQ(core.machine().clipboard().state().sequence, before);
    send(ClipFileList{.files = {(cache_dir / "pushed.txt").string()}});
    EXPECT_TRUE(test::within(10s, [&] { return clipboard_paths() == std::vector<std::string>{(cache_dir / "pushed.txt").string()}; }));
}

// The connection drops in the middle of a file; once the peer is back, the rest of the old transfer's
// chunks come through the new connection with a gap where the lost ones were. The reader takes what
// had arrived, gives the old transfer up and asks again from there, and the paste stores the file
// whole.
TEST_F(ReceivedFiles, ChunksLostWithAConnectionAreAskedForAgainOnTheNext) {
    constexpr std::size_t kChunk = 16'384;
    std::string big(20 * kChunk + 1000, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 131 + i / kChunk) % 251);
    const ClipFilesOffer o{.batch_id = 77,
                           .files = {entry(3, ClipFileKind::File, "big.bin", std::nullopt, big.size())},
                           .cut = false};
    ASSERT_TRUE(offer(o));
    auto paste = std::async(std::launch::async, [&] { return sim::paste_files_into(core.machine().clipboard(), target.path()); });
    auto first = next_request();
    ASSERT_TRUE(first && holds<ClipFilesRequestRange>(*first));
    const auto r1 = std::get<ClipFilesRequestRange>(*first);
    const auto chunk = [&](std::uint32_t seq) {
        const std::string piece = big.substr(seq * kChunk, kChunk);
        return ClipFileChunk{.transfer_id = r1.transfer_id, .id = 3, .target_id = r1.target_id, .seq = seq,
                             .data = Bytes(piece.begin(), piece.end())};
    };
    send(ClipFileStart{.transfer_id = r1.transfer_id, .id = 3, .target_id = r1.target_id, .name = "big.bin",
                       .size = big.size(), .checksum = 0});
    for (std::uint32_t seq = 0; seq < 4; ++seq) send(chunk(seq));
    // The file manager has stored the first four chunks (one of its reads) before the link drops.
    ASSERT_TRUE(test::within(10s, [&] {
        for (const auto& e : fs::directory_iterator(target.path())) {
            std::error_code ec;
            if (fs::file_size(e.path(), ec) == 4 * kChunk) return true;
        }
        return false;
    }));

    // The link drops; the peer dials in again and its sender goes on where it was, chunks 4 and 5
    // having gone with the old connection.
    ASSERT_TRUE(redial());
    for (std::uint32_t seq = 6; seq < 10; ++seq) send(chunk(seq));
    send(ClipFileEnd{.transfer_id = r1.transfer_id, .id = 3, .target_id = r1.target_id});

    const std::map<std::uint64_t, std::string> contents{{3, big}};
    std::vector<ClipFilesRequestRange> ranges;
    serve(contents, [&] { return paste.wait_for(0ms) == std::future_status::ready; }, 0, &ranges);
    auto report = paste.get();
    ASSERT_TRUE(report) << report.error().text;
    EXPECT_TRUE(report->errors.empty()) << (report->errors.empty() ? "" : report->errors[0]);
    EXPECT_EQ(report->stored, std::vector<std::string>{"big.bin"});
    EXPECT_EQ(read_all(target / "big.bin"), big);

    // One more request, for exactly what had not arrived, after the old transfer's cancel.
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_NE(ranges[0].transfer_id, r1.transfer_id);
    EXPECT_EQ(ranges[0].target_id, r1.target_id);
    EXPECT_EQ(ranges[0].offset, 4 * kChunk);
    EXPECT_EQ(ranges[0].length, big.size() - 4 * kChunk);
    const auto cancels = test::messages_of<ClipFilesCancel>(seen);
    ASSERT_EQ(cancels.size(), 1u);
    EXPECT_EQ(cancels[0].transfer_id, r1.transfer_id);
    EXPECT_TRUE(logs.contains("offset=" + std::to_string(4 * kChunk) + " remaining=" +
                              std::to_string(big.size() - 4 * kChunk) + " retry=1 error=clipboard stream lost chunks"));
}

}  // namespace
}  // namespace korvane

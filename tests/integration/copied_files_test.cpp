// One whole core in this process on loopback, with its own simulated clipboard, and a hand-driven peer
// that has authenticated: the files and folders the user copies on the core's machine reach the peer
// as one offer, their bytes go out as the peer asks for them, and a cut is finished once the peer
// reports the paste as a move.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "clipboard/manifest.hpp"
#include "clipboard_fixtures.hpp"
#include "core_files.hpp"
#include "core_peer_fixture.hpp"
#include "net/frame.hpp"
#include "simulated_machines.hpp"
#include "stand_in_tools.hpp"
#include "test_env.hpp"
#include "util/fnv.hpp"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace protocol;
using core_ipc::CoreStatus;

constexpr std::uint64_t kChunk = 16'384;

std::string pattern(std::size_t n, unsigned salt) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + salt) % 251);
    return s;
}

bool is_clipboard_file_message(const WireMessage& m) {
    return holds<ClipFilesOffer>(m) || holds<ClipFileStart>(m) || holds<ClipFileChunk>(m) || holds<ClipFileEnd>(m) ||
           holds<ClipFilesEnd>(m);
}

// What one transfer delivered, as a receiver would put it together.
struct Received {
    std::vector<ClipFileStart> starts;
    std::map<std::uint64_t, std::string> bytes;  // by file id
    std::vector<std::uint32_t> seqs;             // of every chunk, in arrival order
    std::vector<std::size_t> chunk_sizes;
    std::vector<std::uint64_t> ends;  // file ids, in order
    bool batch_end = false;
};

class CopiedFiles : public test::CoreWithFakePeer {
protected:
    // The next clipboard file message from the core; the other kinds are skipped.
    std::optional<WireMessage> next() {
        const auto deadline = std::chrono::steady_clock::now() + 15s;
        while (std::chrono::steady_clock::now() < deadline) {
            auto m = receive();
            if (!m) return std::nullopt;
            if (is_clipboard_file_message(*m)) return m;
        }
        return std::nullopt;
    }
    // The user copies (or cuts) these paths; the offer the peer then receives.
    std::optional<ClipFilesOffer> copy(const std::vector<fs::path>& paths, bool cut = false) {
        std::vector<std::string> names;
        for (const auto& p : paths) names.push_back(p.string());
        if (!core.machine().clipboard().copy_files(names, cut)) return std::nullopt;
        for (auto m = next(); m; m = next()) {
            if (auto* offer = std::get_if<ClipFilesOffer>(&*m)) return *offer;
        }
        return std::nullopt;
    }
    // Everything of `transfer` up to its ClipFileEnd (a single file) or ClipFilesEnd (a whole batch).
    Received collect(std::uint64_t transfer, bool whole_batch) {
        Received r;
        for (auto m = next(); m; m = next()) {
            if (auto* s = std::get_if<ClipFileStart>(&*m); s && s->transfer_id == transfer) {
                r.starts.push_back(*s);
                r.bytes[s->id];
            } else if (auto* c = std::get_if<ClipFileChunk>(&*m); c && c->transfer_id == transfer) {
                r.bytes[c->id].append(c->data.begin(), c->data.end());
                r.seqs.push_back(c->seq);
                r.chunk_sizes.push_back(c->data.size());
            } else if (auto* e = std::get_if<ClipFileEnd>(&*m); e && e->transfer_id == transfer) {
                r.ends.push_back(e->id);
                if (!whole_batch) return r;
            } else if (auto* b = std::get_if<ClipFilesEnd>(&*m); b && b->transfer_id == transfer) {
                r.batch_end = true;
                return r;
            }
        }
        ADD_FAILURE() << "transfer " << transfer << " did not end";
        return r;
    }
    // Sends a single-file range request as a marker and returns what came before its end, the
    // marker's own messages left out.
    std::vector<WireMessage> until_marker(std::uint64_t batch, std::uint64_t file, std::uint64_t transfer) {
        send(ClipFilesRequestRange{.batch_id = batch, .transfer_id = transfer, .file_id = file, .target_id = 0,
                                   .offset = 0, .length = 1});
        std::vector<WireMessage> before;
        for (auto m = next(); m; m = next()) {
            if (auto* e = std::get_if<ClipFileEnd>(&*m); e && e->transfer_id == transfer) return before;
            auto transfer_of = [](const auto& v) -> std::uint64_t {
                if constexpr (requires { v.transfer_id; }) {
                    return v.transfer_id;
                } else {
                    return 0;
                }
            };
            if (std::visit(transfer_of, *m) != transfer) before.push_back(std::move(*m));
        }
        ADD_FAILURE() << "the marker transfer " << transfer << " did not end";
        return before;
    }
    bool logged(const std::string& text) {
        return test::within(10s, [&] { return logs.contains(text); });
    }

    test::TempDir files;
};

const ClipFileEntry* entry_at(const ClipFilesOffer& offer, std::string_view relative_path) {
    auto it = std::ranges::find(offer.files, relative_path, &ClipFileEntry::relative_path);
    return it == offer.files.end() ? nullptr : &*it;
}

TEST_F(CopiedFiles, ATreeIsOfferedOnceAndSentAsThePeerAsks) {
    const std::string x = pattern(40'000, 1);
    test::write_text_file(files / "docs/x", x);
    test::write_text_file(files / "docs/sub/deep/y", "three levels down");
    test::write_text_file(files / "docs/empty", "");
    ASSERT_EQ(::mkfifo((files / "docs/fifo").c_str(), 0600), 0);
    test::write_text_file(files / "elsewhere/inside", "not offered");
    fs::create_directory_symlink(files / "elsewhere", files / "docs/link");
    test::write_text_file(files / "one/a.txt", "first");
    test::write_text_file(files / "two/a.txt", "second!");
    const std::vector<fs::path> copied{files / "docs", files / "one/a.txt", files / "two/a.txt"};

    auto offer = copy(copied);
    ASSERT_TRUE(offer);
    EXPECT_FALSE(offer->cut);
    std::vector<std::string> paths;
    for (const auto& e : offer->files) paths.push_back(e.relative_path);
    EXPECT_EQ(paths, (std::vector<std::string>{"a (1).txt", "a.txt", "docs", "docs/empty", "docs/sub",
                                               "docs/sub/deep", "docs/sub/deep/y", "docs/x"}));
    // The ids, parents and sizes of the manifest that this machine built from the same paths.
    auto expected = clipboard::build_manifest(copied);
    ASSERT_TRUE(expected);
    ASSERT_EQ(offer->files.size(), expected->entries.size());
    for (std::size_t i = 0; i < offer->files.size(); ++i) {
        const auto& got = offer->files[i];
        const auto& want = expected->entries[i];
        EXPECT_EQ(got.id, want.id) << got.relative_path;
        EXPECT_NE(got.id, 0u);
        EXPECT_EQ(got.parent_id, want.parent_id) << got.relative_path;
        EXPECT_EQ(got.kind, want.kind) << got.relative_path;
        EXPECT_EQ(got.checksum, 0u);
    }
    EXPECT_EQ(entry_at(*offer, "docs")->parent_id, std::nullopt);
    EXPECT_EQ(entry_at(*offer, "docs/x")->parent_id, clipboard::directory_source_id("docs"));
    EXPECT_EQ(entry_at(*offer, "docs/sub/deep/y")->parent_id, clipboard::directory_source_id("docs/sub/deep"));
    EXPECT_EQ(entry_at(*offer, "docs/x")->size, 40'000u);
    EXPECT_EQ(entry_at(*offer, "docs/empty")->size, 0u);
    EXPECT_EQ(entry_at(*offer, "a.txt")->size, 5u);  // the first one copied keeps its name
    EXPECT_EQ(entry_at(*offer, "a (1).txt")->size, 7u);
    EXPECT_EQ(entry_at(*offer, "a (1).txt")->name, "a (1).txt");
    EXPECT_EQ(entry_at(*offer, "docs/sub/deep/y")->name, "y");
    const std::uint64_t batch = offer->batch_id;
    const std::uint64_t x_id = entry_at(*offer, "docs/x")->id;

    // A range of one file: no checksum, chunks of 16,384 bytes numbered from 0, the exact bytes.
    send(ClipFilesRequestRange{.batch_id = batch, .transfer_id = 501, .file_id = x_id, .target_id = 77,
                               .offset = 100, .length = 33'000});
    auto range = collect(501, false);
    ASSERT_EQ(range.starts.size(), 1u);
    EXPECT_EQ(range.starts[0].checksum, 0u);
    EXPECT_EQ(range.starts[0].size, 33'000u);
    EXPECT_EQ(range.starts[0].target_id, 77u);
    EXPECT_EQ(range.starts[0].name, "x");
    EXPECT_EQ(range.seqs, (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(range.chunk_sizes, (std::vector<std::size_t>{kChunk, kChunk, 33'000 - 2 * kChunk}));
    EXPECT_EQ(range.bytes[x_id], x.substr(100, 33'000));
    EXPECT_EQ(range.ends, std::vector<std::uint64_t>{x_id});

    // An offset past the end: an empty file, no chunk.
    send(ClipFilesRequestRange{.batch_id = batch, .transfer_id = 502, .file_id = x_id, .target_id = 77,
                               .offset = 50'000, .length = 10});
    auto past = collect(502, false);
    ASSERT_EQ(past.starts.size(), 1u);
    EXPECT_EQ(past.starts[0].size, 0u);
    EXPECT_TRUE(past.seqs.empty());
    EXPECT_EQ(past.ends.size(), 1u);

    // The whole batch: every file with its content checksum, then the batch's end. A ranged or
    // single-file request never ends with one: the next message of the core is this batch's.
    send(ClipFilesRequest{.batch_id = batch, .transfer_id = 503, .file_id = std::nullopt, .target_id = 0});
    auto whole = collect(503, true);
    EXPECT_TRUE(whole.batch_end);
    ASSERT_EQ(whole.starts.size(), 5u);
    for (const auto& start : whole.starts) {
        const auto& e = *std::ranges::find(offer->files, start.id, &ClipFileEntry::id);
        const std::string content = whole.bytes[start.id];
        EXPECT_EQ(start.size, e.size) << e.relative_path;
        EXPECT_EQ(content.size(), e.size) << e.relative_path;
        EXPECT_EQ(start.checksum, fnv1a64(content)) << e.relative_path;
    }
    EXPECT_EQ(whole.bytes[x_id], x);
    EXPECT_EQ(whole.ends.size(), 5u);
    EXPECT_FALSE(logs.contains("[clip:lifecycle] send_file_error"));
}

TEST_F(CopiedFiles, ASourceEditedAfterTheCopyIsSkippedAndTheOthersGo) {
    test::write_text_file(files / "kept.txt", "unchanged");
    test::write_text_file(files / "edited.txt", "before");
    auto offer = copy({files / "kept.txt", files / "edited.txt"});
    ASSERT_TRUE(offer);
    test::write_text_file(files / "edited.txt", "after the copy");
    send(ClipFilesRequest{.batch_id = offer->batch_id, .transfer_id = 601, .file_id = std::nullopt, .target_id = 0});
    auto whole = collect(601, true);
    EXPECT_TRUE(whole.batch_end);
    ASSERT_EQ(whole.starts.size(), 1u);
    EXPECT_EQ(whole.starts[0].name, "kept.txt");
    EXPECT_EQ(whole.bytes[whole.starts[0].id], "unchanged");
    EXPECT_TRUE(logged("[clip:lifecycle] send_file_error batch=" + std::to_string(offer->batch_id) +
                       " transfer=601 file=" + std::to_string(entry_at(*offer, "edited.txt")->id)));
    EXPECT_TRUE(logs.contains(": clipboard source changed since copy"));
}

// A send that the peer does not read fills the channels and waits; meanwhile a repeated request
// starts nothing, a newer whole-batch request replaces the older, and a cancel stops the last.
TEST_F(CopiedFiles, RunningSendsAreKeptReplacedAndCancelled) {
    test::write_text_file(files / "big.bin", pattern(48 << 20, 7));
    test::write_text_file(files / "small.txt", "s");
    auto offer = copy({files / "big.bin", files / "small.txt"});
    ASSERT_TRUE(offer);
    const std::uint64_t batch = offer->batch_id;
    const std::string b = std::to_string(batch);
    const std::uint64_t big = entry_at(*offer, "big.bin")->id;
    const std::uint64_t small = entry_at(*offer, "small.txt")->id;

    const ClipFilesRequestRange ranged{.batch_id = batch, .transfer_id = 701, .file_id = big, .target_id = 5,
                                       .offset = 0, .length = 48 << 20};
    send(ranged);
    ASSERT_TRUE(logged("[clip:lifecycle] send_file_start transfer=701"));
    send(ranged);
    EXPECT_TRUE(logged("[clip:lifecycle] send_already_active batch=" + b + " transfer=701"));
    send(ClipFilesRequest{.batch_id = batch, .transfer_id = 702, .file_id = std::nullopt, .target_id = 0});
    EXPECT_TRUE(logged("[clip:lifecycle] send_replace_active batch=" + b +
                       " transfer=702 file=None previous_transfer=701 previous_file=Some(" + std::to_string(big) + ")"));
    ASSERT_TRUE(logged("[clip:lifecycle] send_file_start transfer=702"));
    send(ClipFilesRequest{.batch_id = batch, .transfer_id = 703, .file_id = std::nullopt, .target_id = 0});
    EXPECT_TRUE(logged("[clip:lifecycle] send_replace_active batch=" + b +
                       " transfer=703 file=None previous_transfer=702 previous_file=None"));
    ASSERT_TRUE(logged("[clip:lifecycle] send_file_start transfer=703"));
    send(ClipFilesCancel{.batch_id = batch, .transfer_id = 703});
    EXPECT_TRUE(logged("[clip:lifecycle] cancel_outgoing_applied batch=" + b + " transfer=703 file=None"));

    // What the stopped sends had queued still arrives; none of them ends a file or the batch. Each
    // stops once its blocked send has gone through.
    const auto before = until_marker(batch, small, 704);
    EXPECT_FALSE(before.empty());
    for (const auto& m : before) {
        EXPECT_FALSE(holds<ClipFileEnd>(m));
        EXPECT_FALSE(holds<ClipFilesEnd>(m));
    }
    for (const char* t : {"701", "702", "703"}) {
        EXPECT_TRUE(logged(std::string("[clip:lifecycle] send_canceled batch=") + b + " transfer=" + t)) << t;
    }
}

TEST_F(CopiedFiles, ACutIsFinishedWhenThePeerReportsTheMove) {
    test::write_text_file(files / "one", "1");
    test::write_text_file(files / "two", "22");
    auto cut = copy({files / "one", files / "two"}, true);
    ASSERT_TRUE(cut);
    EXPECT_TRUE(cut->cut);
    send(ClipFilesMoved{.batch_id = cut->batch_id});
    EXPECT_TRUE(test::within(10s, [&] { return !fs::exists(files / "one") && !fs::exists(files / "two"); }));
    // The batch is gone: a second report and a request find nothing.
    send(ClipFilesMoved{.batch_id = cut->batch_id});
    EXPECT_TRUE(logged("[clip:move] move completion for unknown batch=" + std::to_string(cut->batch_id)));

    // A copied folder is offered as a copy even when cut, and its move deletes nothing.
    test::write_text_file(files / "folder/inside", "in");
    auto folder = copy({files / "folder"}, true);
    ASSERT_TRUE(folder);
    EXPECT_FALSE(folder->cut);
    send(ClipFilesMoved{.batch_id = folder->batch_id});
    EXPECT_TRUE(logged("[clip:move] ignoring move completion for copy batch=" + std::to_string(folder->batch_id)));
    EXPECT_TRUE(fs::exists(files / "folder/inside"));
    send(ClipFilesRequest{.batch_id = folder->batch_id, .transfer_id = 801, .file_id = std::nullopt, .target_id = 0});
    EXPECT_TRUE(collect(801, true).batch_end);
}

}  // namespace
}  // namespace korvane

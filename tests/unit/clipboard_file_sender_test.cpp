// The file sender: what a request for an offered batch gets back, and how sends end.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <map>

#include "clipboard/file_sender.hpp"
#include "clipboard/worker.hpp"
#include "clipboard_fixtures.hpp"
#include "test_env.hpp"
#include "util/fnv.hpp"

namespace korvane::clipboard {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace protocol;
using test::messages_of;

constexpr std::uint64_t kBatch = 77;

std::string pattern(std::size_t n, unsigned seed = 1) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + seed * 7 + i / 251) & 0xFF);
    return s;
}

// A batch of files offered by this machine and a worker that answers requests for it. With a small
// outbound channel the senders block until the test drains it.
struct Rig {
    explicit Rig(std::size_t capacity = 4096) : h(capacity) {}
    test::TempDir dir;
    test::ClipHarness h;
    ManualClock clock;
    ClipWorkerContext ctx{h.shared, std::make_shared<SharedClipRoutes>(), std::make_shared<SharedReceiveState>(),
                          std::make_shared<SenderThreads>(), clock};
    FileManifest manifest;
    std::map<std::string, std::string> contents;  // by relative path

    void offer(const std::map<std::string, std::string>& files, bool cut = false) {
        std::vector<fs::path> paths;
        for (const auto& [name, bytes] : files) {
            test::write_text_file(dir / name, bytes);
            paths.push_back(dir / name);
            contents[name] = bytes;
        }
        manifest = test::offer_files(*h.shared, kBatch, paths, cut);
    }
    std::uint64_t id_of(const std::string& relative_path) const {
        for (const auto& f : manifest.files) {
            if (f.relative_path == relative_path) return f.id;
        }
        ADD_FAILURE() << relative_path;
        return 0;
    }
    void process(WireMessage m) {
        process_incoming_clipboard(ctx, net::IncomingMessage{.device_id = "peer", .message = std::move(m),
                                                             .frame = std::nullopt,
                                                             .addr = SocketAddr::v4({10, 0, 0, 2}, 19877)});
    }
    // Everything sent until every sender has ended.
    std::vector<WireMessage> drain() {
        std::vector<WireMessage> out;
        for (;;) {
            bool timed_out = false;
            auto m = h.outbound_rx.receive_blocking(std::chrono::milliseconds(20), &timed_out);
            if (m) {
                out.push_back(std::move(*m));
                continue;
            }
            if (ctx.senders->running() == 0) {
                for (auto rest = h.sent(); auto& r : rest) out.push_back(std::move(r));
                return out;
            }
        }
    }
    std::size_t registered() {
        std::lock_guard lock(h.shared->file_sends.mu);
        return h.shared->file_sends.value.size();
    }
};

// The bytes of every chunk of a transfer and file, joined, checking that seq counts from 0.
std::string chunk_bytes(const std::vector<WireMessage>& sent, std::uint64_t transfer, std::uint64_t file) {
    std::string bytes;
    std::uint32_t seq = 0;
    for (const auto& c : messages_of<ClipFileChunk>(sent)) {
        if (c.transfer_id != transfer || c.id != file) continue;
        EXPECT_EQ(c.seq, seq++);
        EXPECT_LE(c.data.size(), 16'384u);
        bytes.append(c.data.begin(), c.data.end());
    }
    return bytes;
}

template <class M>
std::size_t count_for(const std::vector<WireMessage>& sent, std::uint64_t transfer) {
    const auto all = messages_of<M>(sent);
    return static_cast<std::size_t>(
        std::count_if(all.begin(), all.end(), [&](const M& m) { return m.transfer_id == transfer; }));
}

TEST(FileSender, ARangeIsSentInChunksWithoutAChecksum) {
    Rig rig;
    const std::string data = pattern(40'000);
    rig.offer({{"big.bin", data}});
    const std::uint64_t file = rig.id_of("big.bin");
    struct Case {
        std::uint64_t offset, length, size;
    };
    const Case cases[] = {
        {100, 20'000, 20'000},        // two chunks: 16,384 and 3,616 bytes
        {39'000, 5'000, 1'000},       // cut at the end of the file
        {50'000, 10, 0},              // past the end: no chunk at all
        {0, UINT64_MAX, 40'000},      // the whole file
    };
    test::LogRecorder log(logging::Level::Info);
    std::uint64_t transfer = 500;
    for (const auto& c : cases) {
        ++transfer;
        rig.process(ClipFilesRequestRange{.batch_id = kBatch, .transfer_id = transfer, .file_id = file, .target_id = 9,
                                          .offset = c.offset, .length = c.length});
        const auto sent = rig.drain();
        ASSERT_FALSE(sent.empty()) << c.offset;
        const auto& start = std::get<ClipFileStart>(sent.front());
        EXPECT_EQ(start, (ClipFileStart{.transfer_id = transfer, .id = file, .target_id = 9, .name = "big.bin",
                                        .size = c.size, .checksum = 0}));
        const std::size_t from = std::min<std::size_t>(c.offset, data.size());
        EXPECT_EQ(chunk_bytes(sent, transfer, file), data.substr(from, c.size)) << c.offset;
        EXPECT_EQ(std::get<ClipFileEnd>(sent.back()), (ClipFileEnd{.transfer_id = transfer, .id = file, .target_id = 9}));
        EXPECT_TRUE(messages_of<ClipFilesEnd>(sent).empty()) << "a one-file request has no batch end";
    }
    EXPECT_EQ(rig.registered(), 0u);
    EXPECT_TRUE(log.contains(fmt::format("[clip:lifecycle] range_request_received batch=77 transfer=501 "
                                         "source_path_id=Some({}) target_path_id=9 offset=100 length=20000",
                                         file)));
    EXPECT_TRUE(log.contains("range=Some(FileSendRange { offset: 100, length: 20000 })"));
    EXPECT_TRUE(log.contains("checksum_mode=Streaming"));
    EXPECT_FALSE(log.contains("checksum_mode=Verified"));
}

TEST(FileSender, AWholeBatchCarriesChecksumsInPathOrderAndEndsWithTheBatchEnd) {
    Rig rig;
    rig.offer({{"b.txt", pattern(20'000, 2)}, {"a.txt", "alpha"}, {"empty", ""}});
    test::LogRecorder log(logging::Level::Info);
    rig.process(ClipFilesRequest{.batch_id = kBatch, .transfer_id = 600, .file_id = std::nullopt, .target_id = 0});
    const auto sent = rig.drain();
    const auto starts = messages_of<ClipFileStart>(sent);
    ASSERT_EQ(starts.size(), 3u);
    std::vector<std::string> order;
    for (const auto& s : starts) {
        order.push_back(s.name);
        EXPECT_EQ(s.checksum, fnv1a64(rig.contents.at(s.name))) << s.name;
        EXPECT_EQ(s.size, rig.contents.at(s.name).size());
        EXPECT_EQ(chunk_bytes(sent, 600, s.id), rig.contents.at(s.name));
    }
    EXPECT_EQ(order, (std::vector<std::string>{"a.txt", "b.txt", "empty"}));
    EXPECT_EQ(starts[2].checksum, 0xCBF29CE484222325ULL);
    EXPECT_EQ(count_for<ClipFileEnd>(sent, 600), 3u);
    EXPECT_EQ(std::get<ClipFilesEnd>(sent.back()), (ClipFilesEnd{.batch_id = kBatch, .transfer_id = 600}));
    EXPECT_TRUE(log.contains("checksum_mode=Verified"));
    EXPECT_TRUE(log.contains("[clip:lifecycle] send_end_queued batch=77 transfer=600 file=None"));

    // One file of the batch, not ranged: streamed, and no batch end.
    rig.process(ClipFilesRequest{.batch_id = kBatch, .transfer_id = 601, .file_id = rig.id_of("a.txt"), .target_id = 3});
    const auto one = rig.drain();
    ASSERT_EQ(one.size(), 3u);
    EXPECT_EQ(std::get<ClipFileStart>(one[0]).checksum, 0u);
    EXPECT_TRUE(messages_of<ClipFilesEnd>(one).empty());
}

TEST(FileSender, RequestsThatCannotBeAnsweredStartNothing) {
    struct Case {
        WireMessage request;
        std::string logged;
    };
    Rig rig;
    rig.offer({{"a.txt", "alpha"}});
    const Case cases[] = {
        {ClipFilesRequest{.batch_id = 999, .transfer_id = 1, .file_id = std::nullopt, .target_id = 0},
         "Clipboard file request for unknown batch 999"},
        {ClipFilesRequestRange{.batch_id = kBatch, .transfer_id = 2, .file_id = std::nullopt, .target_id = 0,
                               .offset = 0, .length = 5},
         "[clip:lifecycle] refusing ranged batch request without file id batch=77 transfer=2"},
        {ClipFilesRequest{.batch_id = kBatch, .transfer_id = 3, .file_id = 123, .target_id = 0},
         "[clip:lifecycle] request_unknown_file batch=77 transfer=3 file=Some(123)"},
    };
    for (const auto& c : cases) {
        test::LogRecorder log;
        rig.process(c.request);
        EXPECT_TRUE(log.contains(c.logged)) << c.logged;
    }
    rig.h.shared->outbound.value.reset();
    test::LogRecorder log;
    rig.process(ClipFilesRequest{.batch_id = kBatch, .transfer_id = 4, .file_id = std::nullopt, .target_id = 0});
    EXPECT_TRUE(log.contains("Cannot send requested clipboard files: outbound channel missing"));
    EXPECT_TRUE(rig.drain().empty());
    EXPECT_EQ(rig.registered(), 0u);
}

TEST(FileSender, SourcesChangedSinceTheCopyAreSkippedAndTheOthersGo) {
    Rig rig;
    rig.offer({{"appended", "1"}, {"retimed", "2"}, {"linked", "3"}, {"deleted", "4"}, {"kept", "5"}});
    test::write_text_file(rig.dir / "appended", "1 and more");
    const timespec times[2] = {{.tv_sec = 1000, .tv_nsec = 0}, {.tv_sec = 1000, .tv_nsec = 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (rig.dir / "retimed").c_str(), times, 0), 0);
    fs::remove(rig.dir / "linked");
    fs::create_symlink(rig.dir / "kept", rig.dir / "linked");
    fs::remove(rig.dir / "deleted");

    test::LogRecorder log;
    rig.process(ClipFilesRequest{.batch_id = kBatch, .transfer_id = 700, .file_id = std::nullopt, .target_id = 0});
    const auto sent = rig.drain();
    const auto starts = messages_of<ClipFileStart>(sent);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].name, "kept");
    EXPECT_EQ(count_for<ClipFileEnd>(sent, 700), 1u);
    EXPECT_EQ(messages_of<ClipFilesEnd>(sent).size(), 1u);
    const auto error_of = [&](const std::string& name) {
        return fmt::format("[clip:lifecycle] send_file_error batch=77 transfer=700 file={} path={}: ", rig.id_of(name),
                           (rig.dir / name).native());
    };
    EXPECT_TRUE(log.contains(error_of("appended") + "clipboard source changed since copy"));
    EXPECT_TRUE(log.contains(error_of("retimed") + "clipboard source changed since copy"));
    EXPECT_TRUE(log.contains(error_of("linked") + "Too many levels of symbolic links (os error 40)"));
    EXPECT_TRUE(log.contains(error_of("deleted") + "No such file or directory (os error 2)"));
}

TEST(FileSender, ARepeatedRequestStartsNothingAndANewerWholeBatchRequestCancelsTheOlder) {
    Rig rig(1);  // the senders block until drained
    rig.offer({{"a.bin", pattern(50'000)}, {"b.bin", pattern(50'000, 3)}});
    test::LogRecorder log(logging::Level::Info);
    const ClipFilesRequest first{.batch_id = kBatch, .transfer_id = 1, .file_id = std::nullopt, .target_id = 0};
    rig.process(first);
    rig.process(first);
    EXPECT_TRUE(log.contains("[clip:lifecycle] send_already_active batch=77 transfer=1 file=None"));
    EXPECT_EQ(rig.ctx.senders->running(), 1u);
    rig.process(ClipFilesRequestRange{.batch_id = kBatch, .transfer_id = 2, .file_id = rig.id_of("b.bin"),
                                      .target_id = 5, .offset = 0, .length = 50'000});
    EXPECT_EQ(rig.registered(), 2u);
    rig.process(ClipFilesRequest{.batch_id = kBatch, .transfer_id = 3, .file_id = std::nullopt, .target_id = 0});
    EXPECT_EQ(rig.registered(), 1u);
    EXPECT_TRUE(log.contains(
        "[clip:lifecycle] send_replace_active batch=77 transfer=3 file=None previous_transfer=1 previous_file=None"));
    EXPECT_TRUE(log.contains(fmt::format(
        "[clip:lifecycle] send_replace_active batch=77 transfer=3 file=None previous_transfer=2 previous_file=Some({})",
        rig.id_of("b.bin"))));

    const auto sent = rig.drain();
    for (std::uint64_t old : {1, 2}) {
        EXPECT_EQ(count_for<ClipFileEnd>(sent, old), 0u) << old;
        EXPECT_EQ(count_for<ClipFilesEnd>(sent, old), 0u) << old;
    }
    EXPECT_TRUE(log.contains("[clip:lifecycle] send_canceled batch=77 transfer=1 file=None notify=false"));
    EXPECT_EQ(count_for<ClipFileEnd>(sent, 3), 2u);
    EXPECT_EQ(count_for<ClipFilesEnd>(sent, 3), 1u);
    EXPECT_EQ(rig.registered(), 0u);
}

TEST(FileSender, ACancelStopsOnlyItsOwnTransferBeforeItsEnd) {
    Rig rig(1);
    rig.offer({{"a.bin", pattern(60'000)}, {"b.bin", pattern(60'000, 4)}});
    test::LogRecorder log(logging::Level::Info);
    for (std::uint64_t t : {5, 6}) {
        rig.process(ClipFilesRequestRange{.batch_id = kBatch, .transfer_id = t,
                                          .file_id = rig.id_of(t == 5 ? "a.bin" : "b.bin"), .target_id = t,
                                          .offset = 0, .length = 60'000});
    }
    rig.process(ClipFilesCancel{.batch_id = kBatch, .transfer_id = 5});
    EXPECT_TRUE(log.contains("[clip:lifecycle] cancel_received batch=77 transfer=5"));
    EXPECT_TRUE(log.contains(
        fmt::format("[clip:lifecycle] cancel_outgoing_applied batch=77 transfer=5 file=Some({})", rig.id_of("a.bin"))));
    const auto sent = rig.drain();
    EXPECT_EQ(count_for<ClipFileEnd>(sent, 5), 0u);
    EXPECT_LT(chunk_bytes(sent, 5, rig.id_of("a.bin")).size(), 60'000u);
    EXPECT_EQ(chunk_bytes(sent, 6, rig.id_of("b.bin")), rig.contents.at("b.bin"));
    EXPECT_EQ(count_for<ClipFileEnd>(sent, 6), 1u);

    rig.process(ClipFilesCancel{.batch_id = kBatch, .transfer_id = 5});
    EXPECT_TRUE(log.contains("[clip:lifecycle] cancel_outgoing_missing batch=77 transfer=5"));
}

TEST(FileSender, ProgressIsLoggedEveryEightMebibytesAndAtTheEnd) {
    Rig rig;
    rig.offer({{"big", std::string(8 * 1024 * 1024 + 1, 'p')}});
    test::LogRecorder log(logging::Level::Info);
    rig.process(ClipFilesRequest{.batch_id = kBatch, .transfer_id = 8, .file_id = rig.id_of("big"), .target_id = 0});
    (void)rig.drain();
    EXPECT_EQ(log.count("[clip:lifecycle] send_file_progress"), 2u);
    EXPECT_TRUE(log.contains("sent=8388608/8388609 offset=0"));
    EXPECT_TRUE(log.contains("sent=8388609/8388609 offset=0"));
}

TEST(FileSender, AClosedChannelAbandonsEachFile) {
    Rig rig;
    rig.offer({{"a", "1"}, {"b", "2"}});
    rig.h.outbound_rx = {};  // the routing has gone
    test::LogRecorder log;
    rig.process(ClipFilesRequest{.batch_id = kBatch, .transfer_id = 9, .file_id = std::nullopt, .target_id = 0});
    ASSERT_TRUE(rig.ctx.senders->wait_idle(10s));
    EXPECT_EQ(log.count("[clip:send:queue_closed] phase=start transfer=9 file="), 2u);
    EXPECT_EQ(log.count("send_file_end"), 0u);
    EXPECT_EQ(rig.registered(), 0u);
}

}  // namespace
}  // namespace korvane::clipboard

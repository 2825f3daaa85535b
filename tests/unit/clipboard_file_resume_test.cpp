// A virtual file's reader over the worker's real receive handlers, on a test clock: a reader resumes
// the unread range under a new transfer id when its stream falls silent, ends early or loses chunks,
// at most three times, and fails for good on anything else; a peer's ClipFilesCancel touches only the
// transfer it names, and an offer that arrives again keeps or resets the batch's transfers.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "clipboard/file_reader.hpp"
#include "clipboard/file_receive.hpp"
#include "clipboard/offer_receive.hpp"
#include "clipboard_fixtures.hpp"
#include "sim/clipboard/clipboard.hpp"
#include "simulated_machines.hpp"
#include "test_env.hpp"

namespace korvane::clipboard {
namespace {

using namespace std::chrono_literals;
using namespace protocol;
using test::messages_of;

Bytes bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

constexpr std::uint64_t kBatch = 5, kFile = 50, kOtherFile = 51;

// The receive side of one registered batch (two files of ten bytes) and the readers of its files, on
// one test clock, over a simulated clipboard.
struct Rig {
    test::ClipHarness h;
    ManualClock clock;
    sim::Clipboard clip{clock};
    ClipWorkerContext ctx{h.shared, std::make_shared<SharedClipRoutes>(), std::make_shared<SharedReceiveState>(),
                          std::make_shared<SenderThreads>(), clock, &clip};
    ReaderContext readers{.shared = h.shared, .outbound = *outbound_sender(*h.shared), .batch_id = kBatch, .clock = clock};
    std::vector<WireMessage> seen;  // everything sent so far, oldest first
    const ClipFilesOffer offer{
        .batch_id = kBatch,
        .files = {ClipFileEntry{.id = kFile, .kind = ClipFileKind::File, .parent_id = std::nullopt, .name = "a.bin",
                                .relative_path = "a.bin", .size = 10, .checksum = 0},
                  ClipFileEntry{.id = kOtherFile, .kind = ClipFileKind::File, .parent_id = std::nullopt, .name = "b.bin",
                                .relative_path = "b.bin", .size = 10, .checksum = 0}},
        .cut = false};

    Rig() { handle(offer); }
    void handle(const WireMessage& m) {
        std::lock_guard lock(ctx.receive->mu);
        handle_clipboard_message(ctx, m, ctx.receive->state);
    }
    std::vector<WireMessage>& sent() {
        for (auto& m : h.sent()) seen.push_back(std::move(m));
        return seen;
    }
    // The reader's request number `n` (from 0), once it has been sent.
    std::optional<ClipFilesRequestRange> request(std::size_t n) {
        std::optional<ClipFilesRequestRange> found;
        test::within(5s, [&] {
            auto requests = messages_of<ClipFilesRequestRange>(sent());
            if (requests.size() > n) found = requests[n];
            return found.has_value();
        });
        return found;
    }
    // A sender's answer to `r`: its start (announcing `size` bytes) and one chunk per piece.
    void answer(const ClipFilesRequestRange& r, std::uint64_t size, std::vector<std::pair<std::uint32_t, std::string>> chunks) {
        handle(ClipFileStart{.transfer_id = r.transfer_id, .id = *r.file_id, .target_id = r.target_id, .name = "a.bin",
                             .size = size, .checksum = 0});
        for (auto& [seq, data] : chunks) chunk(r, seq, data);
    }
    void chunk(const ClipFilesRequestRange& r, std::uint32_t seq, const std::string& data) {
        handle(ClipFileChunk{.transfer_id = r.transfer_id, .id = *r.file_id, .target_id = r.target_id, .seq = seq,
                             .data = bytes(data)});
    }
    void end(const ClipFilesRequestRange& r) {
        handle(ClipFileEnd{.transfer_id = r.transfer_id, .id = *r.file_id, .target_id = r.target_id});
    }
    // Lets time pass, a second at a time, until `until` holds: a reader's blocking wait looks at the
    // test clock in short real slices, so it runs out once the clock has moved past its end.
    bool pass_time(const std::function<bool()>& until) {
        return test::within(10s, [&] {
            if (until()) return true;
            clock.advance(1s);
            return false;
        });
    }
};

// Reads a whole file on a thread of its own, as the shell's copy would.
struct ReaderThread {
    ReaderThread(Rig& rig, std::uint64_t file, std::uint64_t size)
        : reader(new_virtual_file_reader(rig.readers, file, size, 0)), thread([this] { run(); }) {}
    ~ReaderThread() {
        if (thread.joinable()) thread.join();
        release_virtual_file_reader(reader);
    }
    void run() {
        std::uint8_t buffer[64];
        for (;;) {
            auto n = resume_file_transfer(reader, buffer);
            if (!n) {
                error = n.error();
                break;
            }
            if (*n == 0) break;
            out.append(buffer, buffer + *n);
            delivered += *n;
        }
        done = true;
    }
    bool join_within(std::chrono::milliseconds limit) {
        if (!test::within(limit, [&] { return done.load(); })) return false;
        thread.join();
        return true;
    }

    VirtualFileReader reader;
    std::string out;
    std::optional<StreamError> error;
    std::atomic<std::size_t> delivered{0};
    std::atomic<bool> done{false};
    std::thread thread;
};

TEST(FileResume, ASilentPeerGetsFourRequestsEachCancelledThenTheReaderFailsForGood) {
    Rig rig;
    test::LogRecorder logs(logging::Level::Info);
    ReaderThread reader(rig, kFile, 10);
    ASSERT_TRUE(rig.pass_time([&] { return reader.done.load(); }));
    ASSERT_TRUE(reader.join_within(5s));
    ASSERT_TRUE(reader.error);
    EXPECT_EQ(reader.error->kind, StreamErrorKind::TimedOut);

    // Request, cancel, four times over: each request with a transfer id of its own, all for the whole
    // file under the reader's one target id.
    const auto& sent = rig.sent();
    ASSERT_EQ(sent.size(), 8u);
    std::set<std::uint64_t> transfers;
    for (std::size_t i = 0; i < 4; ++i) {
        const auto* request = std::get_if<ClipFilesRequestRange>(&sent[2 * i]);
        const auto* cancel = std::get_if<ClipFilesCancel>(&sent[2 * i + 1]);
        ASSERT_TRUE(request && cancel) << i;
        EXPECT_EQ(request->offset, 0u);
        EXPECT_EQ(request->length, 10u);
        EXPECT_EQ(request->target_id, reader.reader.target_id);
        EXPECT_EQ(cancel->transfer_id, request->transfer_id);
        EXPECT_EQ(cancel->batch_id, kBatch);
        transfers.insert(request->transfer_id);
    }
    EXPECT_EQ(transfers.size(), 4u);
    for (int retry = 1; retry <= 3; ++retry) {
        EXPECT_TRUE(logs.contains(fmt::format("[clip:resume] batch={} file={} target={} offset=0 remaining=10 retry={} "
                                              "error=clipboard stream idle timeout",
                                              kBatch, kFile, reader.reader.target_id, retry)));
    }
    EXPECT_EQ(logs.count("[clip:resume] "), 3u);
    EXPECT_EQ(rig.h.shared->file_stream_registry.size(), 0u);

    // The error stays: a later read fails at once, asks nothing and waits for nothing.
    std::uint8_t buffer[4];
    auto again = resume_file_transfer(reader.reader, buffer);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().kind, StreamErrorKind::TimedOut);
    EXPECT_EQ(rig.sent().size(), 8u);
}

// Which failures a reader resumes from: the range is asked for again from the first byte not yet
// delivered, under a new transfer id and after a cancel of the old one; the others end it.
TEST(FileResume, OnlyASilenceAnEarlyEndOrLostChunksAreResumed) {
    struct Case {
        const char* what;
        std::uint64_t announced;  // the size in the first transfer's start
        // After the first transfer has delivered "0123" in two chunks: what the peer does.
        std::function<void(Rig&, const ClipFilesRequestRange&)> then;
        bool resumed;
        const char* error;  // of the resume line, or of the read that failed
    };
    const Case cases[] = {
        {"chunks go missing, then the end", 10,
         [](Rig& rig, const ClipFilesRequestRange& r) {
             rig.chunk(r, 3, "67");
             rig.end(r);
         },
         true, "clipboard stream lost chunks"},
        {"chunks go missing, no end", 10, [](Rig& rig, const ClipFilesRequestRange& r) { rig.chunk(r, 5, "xx"); }, true,
         "clipboard stream lost chunks"},
        {"the peer goes silent", 10,
         [](Rig& rig, const ClipFilesRequestRange&) {
             ASSERT_TRUE(rig.pass_time([&] { return messages_of<ClipFilesRequestRange>(rig.sent()).size() > 1; }));
         },
         true, "clipboard stream idle timeout"},
        {"the sender's range ends early", 4, [](Rig& rig, const ClipFilesRequestRange& r) { rig.end(r); }, true,
         "clipboard stream ended early"},
        {"a chunk comes twice", 10,
         [](Rig& rig, const ClipFilesRequestRange& r) {
             rig.chunk(r, 1, "23");
             rig.end(r);
         },
         false, "clipboard stream canceled"},
        {"the transfer ends short", 10, [](Rig& rig, const ClipFilesRequestRange& r) { rig.end(r); }, false,
         "clipboard stream canceled"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        test::LogRecorder logs(logging::Level::Info);
        ReaderThread reader(rig, kFile, 10);
        auto first = rig.request(0);
        ASSERT_TRUE(first);
        rig.answer(*first, c.announced, {{0, "01"}, {1, "23"}});
        // The reader has taken what arrived before the trouble starts.
        ASSERT_TRUE(test::within(5s, [&] { return reader.delivered == 4; }));
        c.then(rig, *first);
        if (c.resumed) {
            auto second = rig.request(1);
            ASSERT_TRUE(second);
            EXPECT_NE(second->transfer_id, first->transfer_id);
            EXPECT_EQ(second->target_id, first->target_id);
            EXPECT_EQ(second->offset, 4u);
            EXPECT_EQ(second->length, 6u);
            rig.answer(*second, 6, {{0, "4567"}, {1, "89"}});
            rig.end(*second);
            ASSERT_TRUE(reader.join_within(5s));
            EXPECT_FALSE(reader.error) << reader.error->text;
            EXPECT_EQ(reader.out, "0123456789");
            EXPECT_TRUE(logs.contains("offset=4 remaining=6 retry=1 error=" + std::string(c.error)));
            const auto cancels = messages_of<ClipFilesCancel>(rig.sent());
            ASSERT_EQ(cancels.size(), 1u);
            EXPECT_EQ(cancels[0].transfer_id, first->transfer_id);
        } else {
            ASSERT_TRUE(reader.join_within(5s));
            ASSERT_TRUE(reader.error);
            EXPECT_EQ(reader.error->text, c.error);
            EXPECT_EQ(reader.out, "0123");
            EXPECT_EQ(messages_of<ClipFilesRequestRange>(rig.sent()).size(), 1u);
            EXPECT_FALSE(logs.contains("[clip:resume] "));
        }
    }
}

// A lost stream hands out every byte it holds before it reports the loss, takes nothing more, and
// counts as done for the worker; a reset arms it again.
TEST(FileResume, ALostStreamDrainsThenReportsTheLoss) {
    ManualClock clock;
    ReceiveStream s(6, clock);
    ASSERT_TRUE(s.push(0, bytes("abc")));
    s.lose();
    EXPECT_TRUE(s.done());
    EXPECT_FALSE(s.push(1, bytes("def")));
    std::uint8_t buffer[8];
    EXPECT_EQ(s.read(buffer, 1s).value_or(0), 3u);
    auto lost = s.read(buffer, 1s);
    ASSERT_FALSE(lost);
    EXPECT_EQ(lost.error().kind, StreamErrorKind::ConnectionReset);
    EXPECT_EQ(lost.error().text, "clipboard stream lost chunks");
    s.reset(3, 0);
    EXPECT_FALSE(s.done());
    EXPECT_TRUE(s.push(0, bytes("xyz")));
    EXPECT_TRUE(s.finish());
}

// A ClipFilesCancel for one transfer cancels that transfer's receive and nothing else: another
// reader's transfer of the same batch goes on, and the streams prepared for the batch stay open.
TEST(FileResume, ACancelStopsOnlyTheTransferItNames) {
    Rig rig;
    test::LogRecorder logs(logging::Level::Info);
    ReaderThread a(rig, kFile, 10);
    auto ra = rig.request(0);
    ASSERT_TRUE(ra);
    ReaderThread b(rig, kOtherFile, 10);
    auto rb = rig.request(1);
    ASSERT_TRUE(rb);
    rig.answer(*ra, 10, {{0, "0123"}});
    rig.answer(*rb, 10, {{0, "abcd"}});
    ASSERT_TRUE(test::within(5s, [&] { return a.delivered == 4 && b.delivered == 4; }));

    rig.handle(ClipFilesCancel{.batch_id = kBatch, .transfer_id = ra->transfer_id});
    EXPECT_TRUE(logs.contains(fmt::format("[clip:lifecycle] recv_cancel_reset batch={} transfer=Some({})", kBatch,
                                          ra->transfer_id)));
    ASSERT_TRUE(a.join_within(5s));
    ASSERT_TRUE(a.error);
    EXPECT_EQ(a.error->kind, StreamErrorKind::Interrupted);  // not resumed
    EXPECT_EQ(messages_of<ClipFilesRequestRange>(rig.sent()).size(), 2u);

    rig.chunk(*rb, 1, "efghij");
    rig.end(*rb);
    ASSERT_TRUE(b.join_within(5s));
    EXPECT_FALSE(b.error);
    EXPECT_EQ(b.out, "abcdefghij");
    for (auto id : {kFile, kOtherFile}) EXPECT_FALSE(rig.ctx.receive->state.file_streams.at(id)->done()) << id;
}

// The same offer again: while it is the one this machine installed, everything stays (a running read
// goes on); after another owner took the clipboard, the batch is reset, so a read whose transfer had
// started fails "canceled" without a resume, while a reader whose request has no answer yet keeps
// waiting and is served.
TEST(FileResume, ARepeatedOfferKeepsOrResetsTheBatchsTransfers) {
    for (const bool ours : {true, false}) {
        SCOPED_TRACE(ours ? "installed here" : "another owner");
        Rig rig;
        test::LogRecorder logs(logging::Level::Info);
        ASSERT_TRUE(rig.clip.copy_text("the installed offer"));
        rig.h.shared->owner_install_sequence = rig.clip.get_clipboard_sequence_number();
        rig.h.shared->owner_install_batch = ours ? kBatch : kBatch + 1;
        const ReceiveStreamPtr prepared = rig.ctx.receive->state.file_streams.at(kFile);

        ReaderThread started(rig, kFile, 10);
        auto rs = rig.request(0);
        ASSERT_TRUE(rs);
        rig.answer(*rs, 10, {{0, "0123"}});
        ReaderThread waiting(rig, kOtherFile, 10);
        auto rw = rig.request(1);
        ASSERT_TRUE(rw);
        ASSERT_TRUE(test::within(5s, [&] { return started.delivered == 4; }));

        rig.handle(rig.offer);
        if (ours) {
            EXPECT_TRUE(logs.contains(fmt::format(
                "[clip:lifecycle] remote file offer refreshed for current stream-backed batch={} files=2; keeping "
                "existing platform promise",
                kBatch)));
            EXPECT_EQ(rig.ctx.receive->state.file_streams.at(kFile), prepared);
            EXPECT_FALSE(prepared->done());
            rig.chunk(*rs, 1, "456789");
            rig.end(*rs);
            ASSERT_TRUE(started.join_within(5s));
            EXPECT_FALSE(started.error);
            EXPECT_EQ(started.out, "0123456789");
        } else {
            EXPECT_TRUE(logs.contains(fmt::format("[clip:lifecycle] remote file offer batch={} has existing stream state "
                                                  "but platform promise is Some({}); reinstalling",
                                                  kBatch, kBatch + 1)));
            EXPECT_TRUE(prepared->done());
            ASSERT_TRUE(started.join_within(5s));
            ASSERT_TRUE(started.error);
            EXPECT_EQ(started.error->text, "clipboard stream canceled");
            EXPECT_FALSE(logs.contains("[clip:resume] "));
        }
        EXPECT_FALSE(waiting.done);
        rig.answer(*rw, 10, {{0, "abcdefghij"}});
        rig.end(*rw);
        ASSERT_TRUE(waiting.join_within(5s));
        EXPECT_FALSE(waiting.error);
        EXPECT_EQ(waiting.out, "abcdefghij");
        EXPECT_EQ(messages_of<ClipFilesRequestRange>(rig.sent()).size(), 2u);
    }
}

}  // namespace
}  // namespace korvane::clipboard

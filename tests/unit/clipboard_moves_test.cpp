// Cut-and-paste moves on the machine that offered the files: what a ClipFilesMoved deletes, and when.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <latch>
#include <thread>

#include "clipboard/file_sender.hpp"
#include "clipboard/moves.hpp"
#include "clipboard/worker.hpp"
#include "clipboard_fixtures.hpp"
#include "test_env.hpp"

namespace korvane::clipboard {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace protocol;

constexpr std::uint64_t kBatch = 91;

struct Rig {
    explicit Rig(std::size_t capacity = 4096) : h(capacity) {}
    test::TempDir dir;
    test::ClipHarness h;
    ClipWorkerContext ctx{h.shared, std::make_shared<SharedClipRoutes>(), std::make_shared<SharedReceiveState>(),
                          std::make_shared<SenderThreads>(), system_clock()};
    FileManifest manifest;

    std::vector<fs::path> offer(std::initializer_list<std::string> names, bool cut, std::uint64_t batch = kBatch) {
        std::vector<fs::path> paths;
        for (const auto& n : names) {
            test::write_text_file(dir / n, "content of " + n);
            paths.push_back(dir / n);
        }
        manifest = test::offer_files(*h.shared, batch, paths, cut);
        return paths;
    }
    void process(WireMessage m) {
        process_incoming_clipboard(ctx, net::IncomingMessage{.device_id = "peer", .message = std::move(m),
                                                             .frame = std::nullopt,
                                                             .addr = SocketAddr::v4({10, 0, 0, 2}, 19877)});
    }
    bool batch_held(std::uint64_t batch = kBatch) {
        std::lock_guard lock(h.shared->file_batches.mu);
        return h.shared->file_batches.value.contains(batch);
    }
    void drain_until_idle() {
        while (ctx.senders->running() > 0) {
            bool timed_out = false;
            (void)h.outbound_rx.receive_blocking(std::chrono::milliseconds(20), &timed_out);
        }
        (void)h.sent();
    }
};

TEST(FileMoves, ACutIsFinishedByDeletingItsSourcesAndForgettingTheBatch) {
    Rig rig;
    const auto paths = rig.offer({"one.txt", "two.txt"}, true);
    test::LogRecorder log;
    rig.process(ClipFilesMoved{.batch_id = kBatch});
    EXPECT_TRUE(log.contains("[clip:move] remote paste completed as move batch=91"));
    for (const auto& p : paths) EXPECT_FALSE(fs::exists(p)) << p;
    EXPECT_FALSE(rig.batch_held());

    rig.process(ClipFilesMoved{.batch_id = kBatch});
    EXPECT_TRUE(log.contains("[clip:move] move completion for unknown batch=91"));
}

TEST(FileMoves, SourcesChangedAfterTheCutStay) {
    Rig rig;
    const auto paths = rig.offer({"appended", "retimed", "linked", "plain"}, true);
    test::write_text_file(rig.dir / "appended", "longer than it was cut");
    const timespec times[2] = {{.tv_sec = 1000, .tv_nsec = 0}, {.tv_sec = 1000, .tv_nsec = 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (rig.dir / "retimed").c_str(), times, 0), 0);
    test::write_text_file(rig.dir / "target", "content of linked");
    fs::remove(rig.dir / "linked");
    fs::create_symlink(rig.dir / "target", rig.dir / "linked");

    rig.process(ClipFilesMoved{.batch_id = kBatch});
    EXPECT_TRUE(fs::exists(rig.dir / "appended"));
    EXPECT_TRUE(fs::exists(rig.dir / "retimed"));
    EXPECT_TRUE(fs::is_symlink(rig.dir / "linked"));
    EXPECT_TRUE(fs::exists(rig.dir / "target"));
    EXPECT_FALSE(fs::exists(rig.dir / "plain"));
    EXPECT_FALSE(rig.batch_held());
}

TEST(FileMoves, ACopyBatchDeletesNothingAndStaysOffered) {
    Rig rig;
    const auto paths = rig.offer({"kept.txt"}, false);
    test::LogRecorder log;
    rig.process(ClipFilesMoved{.batch_id = kBatch});
    EXPECT_TRUE(log.contains("[clip:move] ignoring move completion for copy batch=91"));
    EXPECT_TRUE(fs::exists(paths[0]));
    EXPECT_TRUE(rig.batch_held());

    clip_move_finish(*rig.h.shared, kBatch);
    EXPECT_TRUE(log.contains("[clip:move] refusing to delete copy batch=91"));
    EXPECT_TRUE(fs::exists(paths[0]));
    clip_move_finish(*rig.h.shared, kBatch);
    EXPECT_TRUE(log.contains("[clip:move] source files already cleared batch=91"));
}

TEST(FileMoves, TheDeleteWaitsForARunningSendOfTheBatch) {
    Rig rig(1);  // the send blocks until the test drains it
    const auto paths = rig.offer({"big.bin"}, true);
    test::write_text_file(paths[0], std::string(100'000, 'b'));
    rig.manifest = test::offer_files(*rig.h.shared, kBatch, paths, true);  // offered as it is now
    test::LogRecorder log;
    rig.process(ClipFilesRequestRange{.batch_id = kBatch, .transfer_id = 1, .file_id = rig.manifest.files[0].id,
                                      .target_id = 2, .offset = 0, .length = 100'000});
    rig.process(ClipFilesMoved{.batch_id = kBatch});
    EXPECT_TRUE(log.contains("[clip:move] deferring source delete until send completes batch=91"));
    EXPECT_TRUE(fs::exists(paths[0]));
    EXPECT_TRUE(rig.batch_held());
    rig.drain_until_idle();
    EXPECT_FALSE(fs::exists(paths[0]));
    EXPECT_FALSE(rig.batch_held());
}

// A send ending while the move arrives: whichever comes first, the move is finished, never lost. The
// outbound channel holds one message, so each send waits at its last chunk until the test takes it,
// and the move is let go at that moment.
TEST(FileMoves, SendsEndingWhileTheMoveArrivesNeverLeaveACutUnfinished) {
    Rig rig(1);
    constexpr int kRounds = 300;
    for (int round = 0; round < kRounds; ++round) {
        const std::uint64_t batch = 1000 + static_cast<std::uint64_t>(round);
        const auto paths = rig.offer({"f" + std::to_string(round)}, true, batch);
        send_requested_files(rig.ctx, FileSendKey{batch, 1, rig.manifest.files.at(0).id, 0}, FileSendRange{0, 100});
        std::latch go(2);
        std::thread mover([&] {
            go.arrive_and_wait();
            handle_files_moved(*rig.h.shared, batch);
        });
        ASSERT_TRUE(rig.h.outbound_rx.receive_blocking(10s));  // the start
        ASSERT_TRUE(rig.h.outbound_rx.receive_blocking(10s));  // the chunk: the end goes in, the send ends
        go.arrive_and_wait();
        mover.join();
        ASSERT_TRUE(rig.ctx.senders->wait_idle(10s));
        (void)rig.h.sent();
        ASSERT_FALSE(fs::exists(paths[0])) << "round " << round;
        ASSERT_FALSE(rig.batch_held(batch)) << "round " << round;
    }
}

}  // namespace
}  // namespace korvane::clipboard

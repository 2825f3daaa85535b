// Clipboard messages from the incoming channel to the clipboard worker's channel, in order, without
// holding the other messages behind them.
#include <gtest/gtest.h>

#include "net_test_support.hpp"
#include "runtime_common/clipboard_forward.hpp"

#include "net/coroutine_frames.hpp"

namespace korvane::runtime_common {
namespace {

using namespace protocol;

net::IncomingMessage item(WireMessage m) {
    return net::IncomingMessage{.device_id = "dev-b", .message = std::move(m), .frame = std::nullopt,
                                .addr = SocketAddr::v4({10, 0, 0, 2}, 19877)};
}
net::IncomingMessage clip(std::uint64_t id) { return item(ClipTextEnd{.id = id}); }
net::IncomingMessage key(std::uint32_t code) { return item(KeyPress{code}); }

struct Forwarding {
    asio::io_context io;
    std::pair<Sender<net::IncomingMessage>, Receiver<net::IncomingMessage>> incoming =
        make_channel<net::IncomingMessage>(net::kIncomingQueueCapacity);
    std::pair<Sender<net::IncomingMessage>, Receiver<net::IncomingMessage>> clipboard;
    std::pair<CancelSender, CancelReceiver> stop = new_cancel_signal();
    std::vector<std::uint32_t> others;
    bool ended = false;

    explicit Forwarding(std::size_t clipboard_capacity)
        : clipboard(make_channel<net::IncomingMessage>(clipboard_capacity)) {
        asio::co_spawn(io,
                       forward_incoming(incoming.second, clipboard.first, stop.second,
                                        [this](net::IncomingMessage m) {
                                            const auto* k = std::get_if<KeyPress>(&m.message);
                                            others.push_back(k ? k->code : 0);
                                        }),
                       [this](std::exception_ptr) { ended = true; });
    }
    void send(net::IncomingMessage m) { ASSERT_TRUE(incoming.first.try_send(std::move(m)).queued()); }
    // Runs what is ready until nothing is left to run.
    void settle() {
        do io.restart();
        while (io.poll() > 0);
    }
    std::vector<std::uint64_t> forwarded() {
        std::vector<std::uint64_t> ids;
        for (;;) {
            auto r = clipboard.second.try_receive();
            if (!r.value) return ids;
            ids.push_back(std::get<ClipTextEnd>(r.value->message).id);
        }
    }
};

TEST(ClipboardForward, ClipboardKindsGoToTheWorkerAndTheRestOnInOrder) {
    Forwarding f(128);
    f.send(clip(1));
    f.send(key(10));
    f.send(item(ScreenshotRequest{.request_id = 3}));
    f.send(clip(2));
    f.send(key(11));
    ASSERT_TRUE(test::run_until(f.io, [&] { return f.others.size() == 3; }));
    EXPECT_EQ(f.others, (std::vector<std::uint32_t>{10, 0, 11})) << "a screenshot request is not the worker's";
    EXPECT_EQ(f.forwarded(), (std::vector<std::uint64_t>{1, 2}));
}

TEST(ClipboardForward, AFullWorkerChannelHoldsOnlyClipboardMessagesBack) {
    Forwarding f(1);
    for (std::uint64_t id = 1; id <= 3; ++id) f.send(clip(id));
    f.send(key(7));
    ASSERT_TRUE(test::run_until(f.io, [&] { return f.others.size() == 1; })) << "input passes a busy clipboard";
    EXPECT_EQ(f.forwarded(), std::vector<std::uint64_t>{1});
    std::vector<std::uint64_t> all{1};
    ASSERT_TRUE(test::run_until(f.io, [&] {
        for (auto id : f.forwarded()) all.push_back(id);
        return all.size() == 3;
    }));
    EXPECT_EQ(all, (std::vector<std::uint64_t>{1, 2, 3}));
}

TEST(ClipboardForward, AFullBacklogStopsTheReadingUntilTheWorkerTakesMore) {
    Forwarding f(1);
    const std::uint64_t total = 1 + kClipboardBacklog + 1;
    for (std::uint64_t id = 1; id <= total; ++id) f.send(clip(id));
    f.send(key(9));
    f.settle();
    EXPECT_TRUE(f.others.empty()) << "the key waits behind the clipboard messages no one takes";
    EXPECT_EQ(f.incoming.second.size(), 2u);
    std::vector<std::uint64_t> all;
    ASSERT_TRUE(test::run_until(f.io, [&] {
        for (auto id : f.forwarded()) all.push_back(id);
        return all.size() == total && f.others.size() == 1;
    }));
    for (std::uint64_t i = 0; i < total; ++i) EXPECT_EQ(all[i], i + 1);
}

TEST(ClipboardForward, EndsAtTheStopWhenTheIncomingChannelClosesOrTheWorkerIsGone) {
    {
        Forwarding f(8);
        raise_cancel_signal(f.stop.first);
        EXPECT_TRUE(test::run_until(f.io, [&] { return f.ended; }));
    }
    {
        Forwarding f(1);
        f.send(clip(1));
        f.send(clip(2));
        f.incoming.first = Sender<net::IncomingMessage>();
        f.settle();
        EXPECT_FALSE(f.ended) << "the backlog is handed over first";
        EXPECT_EQ(f.forwarded(), std::vector<std::uint64_t>{1});
        EXPECT_TRUE(test::run_until(f.io, [&] { return f.forwarded() == std::vector<std::uint64_t>{2} || f.ended; }));
        EXPECT_TRUE(test::run_until(f.io, [&] { return f.ended; }));
    }
    {
        Forwarding f(8);
        f.clipboard.second.close();
        f.send(clip(1));
        EXPECT_TRUE(test::run_until(f.io, [&] { return f.ended; }));
    }
}

}  // namespace
}  // namespace korvane::runtime_common

// The incoming coalescer: bursts of moves shrink to their newest position per source, input from
// deleted peers is dropped, input goes on to the injection worker and clipboard messages, in order,
// to the clipboard worker, without holding the input behind them.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "net_test_support.hpp"
#include "runtime_common/incoming_coalesce.hpp"
#include "screen_layout/screen_layout.hpp"

#include "net/coroutine_frames.hpp"

namespace korvane::runtime_common {
namespace {

using namespace protocol;

const SocketAddr kAddrA = SocketAddr::v4({10, 0, 0, 2}, 19877);
const SocketAddr kAddrB = SocketAddr::v4({10, 0, 0, 3}, 19877);

net::IncomingMessage item(WireMessage m, std::optional<std::string> device = "dev-b", SocketAddr addr = kAddrA) {
    return net::IncomingMessage{.device_id = std::move(device), .message = std::move(m), .frame = std::nullopt,
                                .addr = addr};
}
net::IncomingMessage clip(std::uint64_t id) { return item(ClipTextEnd{.id = id}); }
net::IncomingMessage key(std::uint32_t code) { return item(KeyPress{code}); }
net::IncomingMessage move(std::int32_t x, std::optional<std::string> device = "dev-b", SocketAddr addr = kAddrA) {
    return item(MouseMove{x, 0}, std::move(device), addr);
}

// What reached the injection worker, one text per message: "k10" for a key, "m5" for a move at x 5,
// "?" for anything else.
std::string text(const WireMessage& m) {
    if (const auto* k = std::get_if<KeyPress>(&m)) return "k" + std::to_string(k->code);
    if (const auto* mv = std::get_if<MouseMove>(&m)) return "m" + std::to_string(mv->dx);
    return "?";
}

struct Coalescing {
    asio::io_context io;
    std::pair<Sender<net::IncomingMessage>, Receiver<net::IncomingMessage>> incoming =
        make_channel<net::IncomingMessage>(net::kIncomingQueueCapacity);
    std::pair<Sender<net::IncomingMessage>, Receiver<net::IncomingMessage>> clipboard;
    std::pair<Sender<input::InjectItem>, Receiver<input::InjectItem>> inject =
        make_channel<input::InjectItem>(kUnbounded);
    std::pair<CancelSender, CancelReceiver> stop = new_cancel_signal();
    std::function<bool(const net::IncomingMessage&)> deleted_peer;
    bool ended = false;

    explicit Coalescing(std::size_t clipboard_capacity = 128)
        : clipboard(make_channel<net::IncomingMessage>(clipboard_capacity)) {}
    // The task starts only here, so that a test can queue a whole burst first.
    void start() {
        asio::co_spawn(io,
                       coalesce_incoming_input(std::move(incoming.second),
                                               CoalescerLinks{.inject = inject.first,
                                                              .clipboard = clipboard.first,
                                                              .deleted_peer = deleted_peer,
                                                              .input_trace = true},
                                               stop.second),
                       [this](std::exception_ptr) { ended = true; });
        inject.first = Sender<input::InjectItem>();  // the task holds the only one
    }
    void send(net::IncomingMessage m) { ASSERT_TRUE(incoming.first.try_send(std::move(m)).queued()); }
    // Runs what is ready until nothing is left to run.
    void settle() {
        do io.restart();
        while (io.poll() > 0);
    }
    std::vector<std::string> injected() {
        std::vector<std::string> out;
        for (;;) {
            auto r = inject.second.try_receive();
            if (!r.value) return out;
            out.push_back(text(std::get<net::IncomingMessage>(*r.value).message));
        }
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

TEST(IncomingCoalesce, SameSourceNeedsEqualDeviceIdsWhenBothCarryOneElseEqualAddresses) {
    struct Case {
        std::optional<std::string> a_device;
        SocketAddr a_addr;
        std::optional<std::string> b_device;
        SocketAddr b_addr;
        bool same;
    };
    const Case cases[] = {
        {"a", kAddrA, "a", kAddrB, true},          {"a", kAddrA, "b", kAddrA, false},
        {std::nullopt, kAddrA, std::nullopt, kAddrA, true}, {std::nullopt, kAddrA, std::nullopt, kAddrB, false},
        {"a", kAddrA, std::nullopt, kAddrA, true}, {"a", kAddrA, std::nullopt, kAddrB, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(input::same_input_source(move(0, c.a_device, c.a_addr), move(0, c.b_device, c.b_addr)), c.same)
            << c.a_device.value_or("-") << " " << c.a_addr.to_string() << " / " << c.b_device.value_or("-") << " "
            << c.b_addr.to_string();
    }
}

TEST(IncomingCoalesce, ABurstOfOneSourceShrinksToItsNewestMoveAndEveryOtherMessageKeepsItsPlace) {
    struct Case {
        const char* name;
        std::vector<net::IncomingMessage> queued;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"three moves then a key", {move(1), move(2), move(3), key(4)}, {"m3", "k4"}},
        {"another source ends the scan", {move(1), move(10, "dev-c"), move(2)}, {"m1", "m10", "m2"}},
        {"a key ends the scan", {move(1), key(4), move(2), move(3)}, {"m1", "k4", "m3"}},
        {"no device ids, one address", {move(1, std::nullopt), move(2, std::nullopt)}, {"m2"}},
        {"no device ids, two addresses", {move(1, std::nullopt), move(2, std::nullopt, kAddrB)}, {"m1", "m2"}},
        {"one side without a device id", {move(1), move(2, std::nullopt), move(3, std::nullopt, kAddrB)},
         {"m2", "m3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Coalescing f;
        for (const auto& m : c.queued) f.send(m);
        f.start();
        f.settle();
        EXPECT_EQ(f.injected(), c.expected);
    }
}

TEST(IncomingCoalesce, InputFromAPeerDeletedHereIsDroppedAndFromOneDeletedElsewherePasses) {
    screen_layout::ScreenLayout layout = screen_layout::default_screen_layout(1920, 1080);
    const std::uint64_t here = screen_layout::next_local_stamp_source(layout);
    screen_layout::ScreenNode by_us;
    by_us.id = screen_layout::peer_id(kAddrB);
    by_us.device_id = "dev-gone";
    by_us.geometry_source_id = here;
    screen_layout::ScreenNode by_other;
    by_other.id = screen_layout::peer_id(kAddrA);
    by_other.device_id = "dev-other";
    by_other.geometry_source_id = here + 1;
    layout.deleted = {by_us, by_other};

    EXPECT_TRUE(sender_deleted_here(layout, item(KeyPress{4}, " dev-gone ", kAddrA))) << "by device id, trimmed";
    EXPECT_TRUE(sender_deleted_here(layout, item(KeyPress{4}, std::nullopt, kAddrB))) << "by address";
    EXPECT_FALSE(sender_deleted_here(layout, item(KeyPress{4}, "dev-other", kAddrA))) << "deleted by another machine";
    EXPECT_FALSE(sender_deleted_here(layout, item(KeyPress{4}, "dev-live", kAddrA)));

    Coalescing f;
    f.deleted_peer = [&](const net::IncomingMessage& m) { return sender_deleted_here(layout, m); };
    f.send(key(1));
    f.send(item(KeyPress{2}, "dev-gone"));
    f.send(item(KeyPress{3}, "dev-other"));
    f.start();
    f.settle();
    EXPECT_EQ(f.injected(), (std::vector<std::string>{"k1", "k3"}));
}

TEST(IncomingCoalesce, ClipboardKindsGoToTheWorkerInputToInjectionAndControlKindsNowhere) {
    Coalescing f;
    f.start();
    f.send(clip(1));
    f.send(key(10));
    f.send(item(ScreenshotRequest{.request_id = 3}));
    f.send(item(ScreenLayout{}));
    f.send(item(Heartbeat{}));
    f.send(clip(2));
    f.send(item(ReleaseCursor{}));
    f.send(key(11));
    f.settle();
    EXPECT_EQ(f.injected(), (std::vector<std::string>{"k10", "?", "k11"}));
    EXPECT_EQ(f.forwarded(), (std::vector<std::uint64_t>{1, 2}));
}

TEST(IncomingCoalesce, AFullWorkerChannelHoldsOnlyClipboardMessagesBack) {
    Coalescing f(1);
    f.start();
    for (std::uint64_t id = 1; id <= 3; ++id) f.send(clip(id));
    f.send(key(7));
    f.settle();
    EXPECT_EQ(f.injected(), std::vector<std::string>{"k7"}) << "input passes a busy clipboard";
    EXPECT_EQ(f.forwarded(), std::vector<std::uint64_t>{1});
    std::vector<std::uint64_t> all{1};
    ASSERT_TRUE(test::run_until(f.io, [&] {
        for (auto id : f.forwarded()) all.push_back(id);
        return all.size() == 3;
    }));
    EXPECT_EQ(all, (std::vector<std::uint64_t>{1, 2, 3}));
}

TEST(IncomingCoalesce, AFullBacklogStopsTheReadingUntilTheWorkerTakesMore) {
    Coalescing f(1);
    const std::uint64_t total = 1 + kCoalesceClipboardBacklog + 1;
    for (std::uint64_t id = 1; id <= total; ++id) f.send(clip(id));
    f.send(key(9));
    f.start();
    f.settle();
    EXPECT_TRUE(f.injected().empty()) << "the key waits behind the clipboard messages no one takes";
    EXPECT_EQ(f.incoming.first.free_capacity(), net::kIncomingQueueCapacity - 2) << "the reading stopped";
    std::vector<std::uint64_t> all;
    std::vector<std::string> keys;
    ASSERT_TRUE(test::run_until(f.io, [&] {
        for (auto id : f.forwarded()) all.push_back(id);
        for (auto& k : f.injected()) keys.push_back(k);
        return all.size() == total && keys.size() == 1;
    }));
    for (std::uint64_t i = 0; i < total; ++i) EXPECT_EQ(all[i], i + 1);
}

TEST(IncomingCoalesce, EndsAtTheStopTheClosedChannelAGoneInjectionWorkerOrAClosedClipboardChannel) {
    {
        Coalescing f(8);
        f.start();
        raise_cancel_signal(f.stop.first);
        EXPECT_TRUE(test::run_until(f.io, [&] { return f.ended; }));
    }
    {
        Coalescing f(1);
        f.start();
        f.send(clip(1));
        f.send(clip(2));
        f.incoming.first = Sender<net::IncomingMessage>();
        f.settle();
        EXPECT_FALSE(f.ended) << "the backlog is handed over first";
        EXPECT_EQ(f.forwarded(), std::vector<std::uint64_t>{1});
        EXPECT_TRUE(test::run_until(f.io, [&] { return f.ended; }));
    }
    {
        Coalescing f(8);
        f.start();
        f.inject.second.close();
        f.send(clip(1));
        f.send(clip(2));
        f.settle();
        EXPECT_FALSE(f.ended);
        EXPECT_EQ(f.forwarded(), (std::vector<std::uint64_t>{1, 2})) << "clipboard messages before it still go";
        f.send(key(3));
        EXPECT_TRUE(test::run_until(f.io, [&] { return f.ended; }));
    }
    {
        Coalescing f(8);
        f.start();
        f.clipboard.second.close();
        f.send(clip(1));
        EXPECT_TRUE(test::run_until(f.io, [&] { return f.ended; }));
    }
}

// The part as the core runs it: on a pool of two runtime threads, fed by one plain thread and drained
// by another, with room for one message on each side, so that nearly every wait races a new message
// against new room and one of the two is cancelled. Every message must come through, in order:
// neither a crash in the race over the cancellation nor a wait that misses its wake-up after one.
TEST(IncomingCoalesce, OnAPoolOfThreadsEveryClipboardMessageComesThroughInOrder) {
    constexpr std::uint64_t kMessages = 50'000;
    asio::io_context io;
    auto work = asio::make_work_guard(io);
    auto [incoming_tx, incoming_rx] = make_channel<net::IncomingMessage>(1);
    auto [clipboard_tx, clipboard_rx] = make_channel<net::IncomingMessage>(1);
    auto [inject_tx, inject_rx] = make_channel<input::InjectItem>(kUnbounded);
    std::atomic<bool> failed{false};
    auto part = std::make_unique<IncomingCoalescer>(
        io.get_executor(), std::move(incoming_rx),
        CoalescerLinks{.inject = std::move(inject_tx), .clipboard = std::move(clipboard_tx), .deleted_peer = {},
                       .input_trace = false},
        [&](std::exception_ptr) { failed = true; });
    std::vector<std::thread> pool;
    for (int i = 0; i < 2; ++i) pool.emplace_back([&] { io.run(); });

    std::thread feeder([&, tx = std::move(incoming_tx)]() mutable {
        for (std::uint64_t id = 1; id <= kMessages; ++id) {
            if (!tx.send_blocking(clip(id)).queued()) return;
        }
    });
    std::uint64_t next = 1;
    bool in_order = true;
    while (next <= kMessages) {
        bool timed_out = false;
        auto m = clipboard_rx.receive_blocking(std::chrono::seconds(30), &timed_out);
        if (!m) break;  // a stall of 30 s, or the part ended
        in_order = in_order && std::get<ClipTextEnd>(m->message).id == next;
        ++next;
    }
    EXPECT_EQ(next, kMessages + 1) << "the part stopped passing messages on";
    EXPECT_TRUE(in_order);
    EXPECT_FALSE(failed);

    part->request_stop();
    clipboard_rx.close();
    feeder.join();
    for (int i = 0; i < 10'000 && !part->finished(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(part->finished());
    work.reset();
    io.stop();
    for (auto& t : pool) t.join();
}

}  // namespace
}  // namespace korvane::runtime_common

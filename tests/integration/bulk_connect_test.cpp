// The dialling side of the bulk channel against an accepting side on 127.0.0.1 that answers BulkAuth
// the way the test case wants, and a transfer above 512 KiB taking the second connection.
#include <gtest/gtest.h>

#include "net/bulk.hpp"
#include "net/bulk_channel.hpp"
#include "bulk_routing.hpp"
#include "net_test_support.hpp"
#include "protocol/wire_texts.hpp"
#include "test_env.hpp"

namespace korvane::net {
namespace {

using namespace std::chrono_literals;
using namespace protocol;
using namespace test;

enum class Reply { Accept, OtherShare, Silent, DropPrimaryFirst };

// The accepting end: takes connections, runs the hello, reads BulkAuth and answers it; an accepted
// connection becomes the peer's own bulk channel, delivering into `incoming`.
struct AcceptingSide {
    asio::ip::tcp::acceptor acceptor;
    Reply reply = Reply::Accept;
    std::function<void()> before_reply;
    int accepted = 0;
    std::optional<BulkAuth> auth;
    std::shared_ptr<PeerTable> peers = std::make_shared<PeerTable>();
    Sender<IncomingMessage> incoming_tx;
    Receiver<IncomingMessage> incoming_rx;
    OutboundReceiver primary_rx;
    CancelSender shutdown = new_cancel_signal().first;
    std::vector<std::shared_ptr<TcpSocket>> held;  // connections that get no answer stay open

    explicit AcceptingSide(asio::io_context& io) : acceptor(io, {asio::ip::make_address("127.0.0.1"), 0}) {
        std::tie(incoming_tx, incoming_rx) = make_channel<IncomingMessage>(kIncomingQueueCapacity);
        auto [tx, rx] = make_channel<OutboundMessage>(kOutboundQueueCapacity);
        primary_rx = std::move(rx);
        PeerEntry e;
        e.device_id = "dev-a";
        e.sender = std::move(tx);
        peers->entries.emplace(SocketAddr::v4({127, 0, 0, 1}, 19877), std::move(e));
    }
    SocketAddr addr() const { return SocketAddr::v4({127, 0, 0, 1}, acceptor.local_endpoint().port()); }

    asio::awaitable<void> serve(crypto::Key key) {
        for (;;) {
            auto stream = std::make_shared<TcpSocket>(co_await asio::this_coro::executor);
            auto [ec] = co_await acceptor.async_accept(*stream, asio::as_tuple(asio::use_awaitable));
            if (ec) co_return;
            ++accepted;
            auto hello = co_await frame_hello(stream);
            if (!hello) continue;
            auto plain = co_await frame_read(hello->reader, protocol_label_hash());
            if (!plain) continue;
            auto message = message_decode(*plain);
            if (!message || !holds<BulkAuth>(*message)) continue;
            auth = std::get<BulkAuth>(*message);
            if (before_reply) before_reply();
            if (reply == Reply::Silent) {
                held.push_back(stream);
                continue;
            }
            const WireMessage ok = BulkAuthOk{"dev-b", reply == Reply::OtherShare ? "work" : auth->group_id};
            const auto bytes = message_encode(ok);
            if (!co_await frame_write(hello->writer, protocol_label_hash(), bytes)) continue;
            auto [btx, brx] = make_channel<OutboundMessage>(kBulkQueueCapacity);
            peers->entries.begin()->second.bulk_sender = std::move(btx);
            BulkChannelInputs in{.number = 100,
                                 .primary_addr = peers->entries.begin()->first,
                                 .frames = std::move(*hello),
                                 .group_key = key,
                                 .queue = std::move(brx),
                                 .peers = peers,
                                 .incoming = incoming_tx,
                                 .shutdown = shutdown.subscribe(),
                                 .env = {}};
            const auto executor = co_await asio::this_coro::executor;
            start_bulk_channel(executor, std::move(in));
        }
    }
};

class BulkConnectTest : public ::testing::Test {
protected:
    BulkConnectTest() {
        last_realtime_input_ms = 0;
        ctx_ = test::net_context(io_, "dev-a", "a", make_share_identity("home", "pw"));
        auto [tx, rx] = make_channel<OutboundMessage>(kOutboundQueueCapacity);
        primary_rx_ = std::move(rx);
        PeerEntry e;
        e.group_id = "home";
        e.device_id = "dev-b";
        e.sender = std::move(tx);
        e.group_key = ctx_->identity->get().group_key;
        e.password_hash = e.group_key;
        e.outbound = true;
        ctx_->peers->entries.emplace(peer_addr_, std::move(e));
        asio::co_spawn(io_, peer_.serve(ctx_->identity->get().group_key), asio::detached);
    }
    ~BulkConnectTest() override {
        raise_cancel_signal(ctx_->shutdown);
        raise_cancel_signal(peer_.shutdown);
        peer_.acceptor.close();
        run_ready(io_);
    }

    OutboundEnv env() { return OutboundEnv{.clock = clock_, .trace = {}}; }
    PeerEntry& entry() { return ctx_->peers->entries.begin()->second; }

    void connect() {
        bool done = false;
        asio::co_spawn(io_, connect_bulk_channel(peer_addr_, ctx_, env()), [&](std::exception_ptr) { done = true; });
        ASSERT_TRUE(run_until(io_, [&] { return done; }));
    }

    void send(const WireMessage& m, bool bulk_enabled) {
        bool done = false;
        asio::co_spawn(io_, send_to_peer(peer_addr_, ctx_, OutboundMessage(m), env(), bulk_enabled),
                       [&](std::exception_ptr) { done = true; });
        ASSERT_TRUE(run_until(io_, [&] { return done; }));
    }

    std::vector<std::string> primary_kinds() {
        std::vector<std::string> out;
        for (auto r = primary_rx_.try_receive(); r.value; r = primary_rx_.try_receive()) {
            out.emplace_back(message_kind_name(r.value->message));
        }
        return out;
    }

    asio::io_context io_;
    ManualClock clock_;
    LogRecorder log_;
    AcceptingSide peer_{io_};
    const SocketAddr peer_addr_ = peer_.addr();
    std::shared_ptr<NetContext> ctx_;
    OutboundReceiver primary_rx_;
};

TEST_F(BulkConnectTest, AuthenticatesWithTheEntrysShareAndRegistersTheQueue) {
    connect();
    ASSERT_TRUE(entry().bulk_sender);
    EXPECT_EQ(peer_.accepted, 1);
    ASSERT_TRUE(peer_.auth);
    EXPECT_EQ(peer_.auth->group_id, "home");
    EXPECT_EQ(peer_.auth->password_hash, entry().password_hash);
    EXPECT_EQ(peer_.auth->device_id, "dev-a");
    const auto to = peer_addr_.to_string();
    EXPECT_TRUE(log_.contains("[net:bulk] channel="));
    EXPECT_TRUE(log_.contains(" connecting clipboard channel to " + to));
    EXPECT_TRUE(log_.contains("[net:bulk] connected bulk clipboard channel to " + to));

    // A second connect finds the channel there and opens nothing.
    connect();
    EXPECT_EQ(peer_.accepted, 1);
}

struct FailureCase {
    const char* name;
    Reply reply;
    const char* failure;
};

class BulkConnectFailure : public BulkConnectTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(BulkConnectFailure, LeavesNoChannelAndNamesTheStep) {
    peer_.reply = GetParam().reply;
    if (GetParam().reply == Reply::DropPrimaryFirst) {
        peer_.before_reply = [this] { ctx_->peers->entries.clear(); };
    }
    bool done = false;
    asio::co_spawn(io_, connect_bulk_channel(peer_addr_, ctx_, env()), [&](std::exception_ptr) { done = true; });
    if (GetParam().reply == Reply::Silent) {
        ASSERT_TRUE(run_until(io_, [&] { return peer_.auth.has_value(); }));
        run_for(io_, clock_, kBulkStepTimeout - 1ms);
        EXPECT_FALSE(done);
        run_for(io_, clock_, 1ms);
    }
    ASSERT_TRUE(run_until(io_, [&] { return done; }));
    EXPECT_TRUE(log_.contains("[net:bulk] failed to connect bulk clipboard channel to " + peer_addr_.to_string() +
                              ": " + GetParam().failure))
        << GetParam().failure;
    if (!ctx_->peers->entries.empty()) {
        EXPECT_FALSE(entry().bulk_sender);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BulkConnectFailure,
                         ::testing::Values(FailureCase{"OtherShare", Reply::OtherShare, "bulk auth rejected"},
                                           FailureCase{"Silent", Reply::Silent, "bulk auth response timeout"},
                                           FailureCase{"PrimaryGone", Reply::DropPrimaryFirst,
                                                       "primary peer disconnected before bulk channel started"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BulkConnectTest, ARefusedConnectionFailsWithTheSystemsError) {
    const auto addr = peer_addr_;
    peer_.acceptor.close();
    run_ready(io_);
    connect();
    EXPECT_TRUE(log_.contains("[net:bulk] failed to connect bulk clipboard channel to " + addr.to_string() +
                              ": Connection refused"));
    EXPECT_FALSE(entry().bulk_sender);
}

TEST_F(BulkConnectTest, OnlyTheSideThatDialledThePrimaryConnectionDials) {
    entry().outbound = false;
    connect();
    EXPECT_EQ(peer_.accepted, 0);
    EXPECT_FALSE(log_.contains("connecting clipboard channel"));
}

TEST_F(BulkConnectTest, WithTheSwitchOnALargeTransferTravelsOnTheSecondConnection) {
    for (const auto& m : large_file_transfer()) send(m, true);
    EXPECT_EQ(peer_.accepted, 1);
    EXPECT_EQ(primary_kinds(), std::vector<std::string>{"ClipFilesOffer"});
    ASSERT_TRUE(run_until(io_, [&] { return peer_.incoming_rx.size() == 5; }));
    std::vector<std::string> kinds;
    for (auto r = peer_.incoming_rx.try_receive(); r.value; r = peer_.incoming_rx.try_receive()) {
        kinds.emplace_back(message_kind_name(r.value->message));
        EXPECT_FALSE(r.value->device_id);
        EXPECT_EQ(r.value->addr, SocketAddr::v4({127, 0, 0, 1}, 19877));
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"ClipFileStart", "ClipFileChunk", "ClipFileChunk", "ClipFileChunk",
                                               "ClipFileEnd"}));
    EXPECT_FALSE(entry().file_ids.contains(11)) << "the end unmarks the file";
}

TEST_F(BulkConnectTest, WithTheSwitchOffNoSecondConnectionIsMade) {
    for (const auto& m : large_file_transfer()) send(m, false);
    run_ready(io_);
    EXPECT_EQ(peer_.accepted, 0);
    EXPECT_EQ(primary_kinds(), (std::vector<std::string>{"ClipFilesOffer", "ClipFileStart", "ClipFileChunk",
                                                         "ClipFileChunk", "ClipFileChunk", "ClipFileEnd"}));
}

// The bulk queue closed between the selection and the enqueue: the message is retried on a fresh
// channel when this side can dial one, and is otherwise dropped rather than sent on the primary.
TEST_F(BulkConnectTest, AClosedBulkQueueIsRetriedOnAFreshChannelOrDropped) {
    for (bool can_dial : {true, false}) {
        SCOPED_TRACE(can_dial ? "dialling side" : "accepting side");
        const auto transfer = large_file_transfer();
        send(transfer[0], true);  // the offer marks the file as large
        {
            auto [closed_tx, closed_rx] = make_channel<OutboundMessage>(kBulkQueueCapacity);
            entry().bulk_sender = std::move(closed_tx);
        }
        entry().outbound = can_dial;
        const int accepted_before = peer_.accepted;
        const std::string retry = "[net:bulk] retrying clipboard message on fresh channel after bulk queue closed: addr=" +
                                  peer_addr_.to_string() + " msg=ClipFileStart";
        const auto retries_before = log_.count(retry);
        send(transfer[1], true);
        EXPECT_EQ(log_.count(retry), retries_before + 1);
        EXPECT_EQ(primary_kinds(), std::vector<std::string>{"ClipFilesOffer"});
        if (can_dial) {
            EXPECT_EQ(peer_.accepted, accepted_before + 1);
            ASSERT_TRUE(run_until(io_, [&] { return peer_.incoming_rx.size() == 1; }));
            EXPECT_EQ(message_kind_name(peer_.incoming_rx.try_receive().value->message), "ClipFileStart");
            EXPECT_FALSE(log_.contains("dropping bulk clipboard message"));
        } else {
            EXPECT_EQ(peer_.accepted, accepted_before);
            EXPECT_TRUE(log_.contains(
                "[net:bulk] dropping bulk clipboard message instead of falling back to primary realtime channel: addr=" +
                peer_addr_.to_string() + " msg=ClipFileStart"));
        }
        entry().bulk_sender.reset();
    }
}

}  // namespace
}  // namespace korvane::net

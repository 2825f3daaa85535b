#include "net_test_support.hpp"

#include <algorithm>

#include "core/channels.hpp"

namespace korvane::test {

std::pair<std::shared_ptr<TcpSocket>, std::shared_ptr<TcpSocket>> loopback_pair(asio::io_context& io) {
    asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
    auto a = std::make_shared<TcpSocket>(io);
    auto b = std::make_shared<TcpSocket>(io);
    a->connect(acceptor.local_endpoint());
    acceptor.accept(*b);
    a->set_option(asio::ip::tcp::no_delay(true));
    b->set_option(asio::ip::tcp::no_delay(true));
    return {a, b};
}

protocol::WireMessage key_press() { return protocol::KeyPress{.code = 4}; }
protocol::WireMessage mouse_move(std::int32_t x, std::int32_t y) { return protocol::MouseMove{.dx = x, .dy = y}; }
protocol::WireMessage text_offer() { return protocol::ClipTextOffer{.offer_id = 3, .size = 10, .checksum = 11}; }
protocol::WireMessage file_chunk() {
    return protocol::ClipFileChunk{.transfer_id = 7, .id = 8, .target_id = 9, .seq = 1, .data = protocol::Bytes(64, 1)};
}
protocol::WireMessage routed_mouse_move(std::string origin, std::optional<std::string> target, std::int32_t x) {
    return protocol::Routed{.origin_device_id = std::move(origin), .origin_seq = static_cast<std::uint64_t>(x),
                            .origin_addr = std::nullopt, .ttl = 16, .target_device_id = std::move(target),
                            .payload = protocol::message_encode(mouse_move(x, x))};
}

std::shared_ptr<net::NetContext> net_context(asio::io_context& io, std::string device_id, std::string machine_name,
                                             net::ShareIdentity identity) {
    struct Held {
        core::CoreChannels channels = core::make_core_channels();
        std::shared_ptr<net::NetContext> ctx;
    };
    auto held = std::make_shared<Held>();
    held->ctx = net::make_net_context(io.get_executor(), std::move(device_id), std::move(machine_name),
                                      std::move(identity), std::move(held->channels.net));
    return std::shared_ptr<net::NetContext>(held, held->ctx.get());
}

std::shared_ptr<net::NetContext> context_with_peer(asio::io_context& io, const SocketAddr& addr,
                                                   net::OutboundSender sender) {
    auto ctx = net_context(io, "dev-self", "self", net::make_share_identity("home", std::nullopt));
    net::PeerEntry entry;
    entry.device_id = "dev-peer";
    entry.sender = std::move(sender);
    ctx->peers->entries.emplace(addr, std::move(entry));
    return ctx;
}

PeerQueues::PeerQueues(asio::io_context& io, std::string device_id)
    : ctx(net_context(io, std::move(device_id), "machine", net::make_share_identity("home", std::nullopt))) {}

void PeerQueues::add(const SocketAddr& addr, const std::string& device_id) {
    auto [tx, rx] = make_channel<net::OutboundMessage>(net::kOutboundQueueCapacity);
    net::PeerEntry entry;
    entry.device_id = device_id;
    entry.sender = std::move(tx);
    ctx->peers->entries.insert_or_assign(addr, std::move(entry));
    queues.insert_or_assign(addr, std::move(rx));
}

std::vector<protocol::WireMessage> PeerQueues::take(const SocketAddr& addr) {
    std::vector<protocol::WireMessage> out;
    auto& rx = queues.at(addr);
    for (auto r = rx.try_receive(); r.value; r = rx.try_receive()) out.push_back(std::move(r.value->message));
    return out;
}

bool PeerQueues::none_sent() {
    bool none = true;
    for (auto& [addr, rx] : queues) none = take(addr).empty() && none;
    return none;
}

void run_ready(asio::io_context& io) {
    for (;;) {
        io.restart();
        if (io.poll() == 0) return;
    }
}

void run_for(asio::io_context& io, ManualClock& clock, Clock::duration d) {
    const auto end = clock.now() + d;
    run_ready(io);
    while (auto next = clock.next_wake()) {
        if (*next > end) break;
        clock.advance(*next - clock.now());
        run_ready(io);
    }
    if (clock.now() < end) clock.advance(end - clock.now());
    run_ready(io);
}

bool run_until(asio::io_context& io, const std::function<bool()>& done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= give_up) return false;
        io.restart();
        io.run_one_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace korvane::test

#pragma once
// Fixtures for the networking tests: loopback socket pairs, and running a context on a manual clock
// under which the seconds of the peer connections' intervals and time-outs pass at once and exactly.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "net/context.hpp"
#include "net/net_clock.hpp"
#include "protocol/wire_message.hpp"
#include "util/asio.hpp"
#include "util/time.hpp"

namespace korvane::test {

using TcpSocket = asio::ip::tcp::socket;

// Two connected sockets over 127.0.0.1, with Nagle off on both.
std::pair<std::shared_ptr<TcpSocket>, std::shared_ptr<TcpSocket>> loopback_pair(asio::io_context& io);

// The peer address of the queue and writer tests, and the messages they pass around.
inline const SocketAddr kPeerAddr = SocketAddr::v4({10, 0, 0, 2}, 19877);
protocol::WireMessage key_press();
protocol::WireMessage mouse_move(std::int32_t x, std::int32_t y);
protocol::WireMessage text_offer();
protocol::WireMessage file_chunk();
// A pointer move to (x, x) in an envelope; its sequence number is x.
protocol::WireMessage routed_mouse_move(std::string origin, std::optional<std::string> target, std::int32_t x);

// A networking context over channels made as the core makes them, whose receiving ends live as long
// as the context (so that posts and deliveries land), for tests that read none of them.
std::shared_ptr<net::NetContext> net_context(asio::io_context& io, std::string device_id, std::string machine_name,
                                             net::ShareIdentity identity);

// A networking context in which `sender` is the primary queue of the peer under `addr`.
std::shared_ptr<net::NetContext> context_with_peer(asio::io_context& io, const SocketAddr& addr,
                                                   net::OutboundSender sender);

// A networking context of the device `device_id` whose peers' primary queues the test holds.
struct PeerQueues {
    PeerQueues(asio::io_context& io, std::string device_id);
    void add(const SocketAddr& addr, const std::string& device_id);
    // What the peer's queue holds, taken out.
    std::vector<protocol::WireMessage> take(const SocketAddr& addr);
    // True when no queue holds anything (and empties them).
    bool none_sent();

    std::shared_ptr<net::NetContext> ctx;
    std::map<SocketAddr, net::OutboundReceiver> queues;
};

// Runs every handler that is ready, including finished socket operations, until none is.
void run_ready(asio::io_context& io);
// Lets `d` pass on the virtual clock, stopping at each sleeper's time on the way, so that what one
// wake-up starts runs before the next one is due.
void run_for(asio::io_context& io, ManualClock& clock, Clock::duration d);
// Runs the context until `done()` holds; false when it did not within a few real seconds (the bound
// only keeps a broken test from hanging).
bool run_until(asio::io_context& io, const std::function<bool()>& done);

}  // namespace korvane::test

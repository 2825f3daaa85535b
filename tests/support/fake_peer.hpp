#pragma once
// A hand-driven peer for network tests: a plain blocking socket on loopback that speaks the hello and
// sealed frames one step at a time, so a test can play a peer that misbehaves at any point.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "net/frame.hpp"
#include "protocol/wire_message.hpp"
#include "util/asio.hpp"
#include "util/error.hpp"
#include "util/socket_addr.hpp"

namespace korvane::test {

class FakePeer {
public:
    // Dials 127.0.0.1:`port` from `from` (any loopback address: 127.0.0.2 plays another host).
    static Result<FakePeer> dial(std::uint16_t port, std::chrono::milliseconds read_limit = std::chrono::seconds(5),
                                 std::array<std::uint8_t, 4> from = {127, 0, 0, 1});
    FakePeer(FakePeer&&) noexcept;
    FakePeer& operator=(FakePeer&&) noexcept;
    ~FakePeer();

    // Sends the hello and reads the peer's.
    Status hello();
    Status send(const net::Key& key, const protocol::WireMessage& message);
    // Raw bytes, for what no frame writer would send.
    Status send_raw(std::span<const std::uint8_t> bytes);
    // The next frame that opens under `key`; an error when the stream ends or the read limit passes.
    Result<protocol::WireMessage> receive(const net::Key& key);
    // True when the other side closed the connection within the read limit.
    bool closed_by_peer();
    // Sends the `Auth` of a device and returns the reply.
    Result<protocol::WireMessage> authenticate(const std::string& device_id, const std::string& group_id,
                                               const net::Key& key, std::uint16_t listen_port,
                                               std::uint32_t peer_count = 0);
    SocketAddr local_addr() const;
    void close();

private:
    friend class FakeListener;
    struct State;
    explicit FakePeer(std::unique_ptr<State> s);
    // Waits for input within the read limit.
    Status wait_readable();
    std::unique_ptr<State> s_;
};

// A listening socket on 127.0.0.1 for tests that play the server.
class FakeListener {
public:
    FakeListener();
    ~FakeListener();
    std::uint16_t port() const;
    // The next connection, as a peer that has not sent its hello yet.
    Result<FakePeer> accept(std::chrono::milliseconds read_limit = std::chrono::seconds(5));

private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace korvane::test

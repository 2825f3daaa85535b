#pragma once
// One whole core in this process on loopback, with its own simulated clipboard, and a hand-driven
// peer that has authenticated with it and reported a screen: for tests that play the other machine of
// a clipboard exchange message by message.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "fake_peer.hpp"
#include "in_process_core.hpp"
#include "net/frame.hpp"
#include "protocol/wire_message.hpp"
#include "stand_in_tools.hpp"
#include "test_env.hpp"

namespace korvane::test {

class CoreWithFakePeer : public ::testing::Test {
protected:
    void SetUp() override;

    void send(const protocol::WireMessage& m);
    // The core's next message within the peer's read limit, taken out of its routing envelope; a
    // heartbeat now and then keeps the session from falling idle while the test waits.
    std::optional<protocol::WireMessage> receive();

    IsolatedHome home;
    StandInTools tools{home.env(), home.root()};
    LogRecorder logs{logging::Level::Info};
    InProcessCore core;
    FakeListener unused;  // the port the peer says it listens on; nobody dials it
    std::optional<FakePeer> peer;
    const net::Key key = net::credential_hash("in-process", "pw");
    std::chrono::steady_clock::time_point last_sent = std::chrono::steady_clock::now();
};

}  // namespace korvane::test

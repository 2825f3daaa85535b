#pragma once
// Fixtures for the bulk clipboard tests.
#include <memory>

#include "net/context.hpp"
#include "net/outbound_queue.hpp"
#include "protocol/wire_message.hpp"
#include "util/asio.hpp"

// The GCC 12 false positive on Asio's coroutine frames (see src/net/outbound_queue.cpp), for the test
// coroutines of every file that includes this one.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace korvane::test {

// A copied file above 512 KiB: its offer, start, three chunks of 200 KiB and its end.
std::vector<protocol::WireMessage> large_file_transfer();

}  // namespace korvane::test

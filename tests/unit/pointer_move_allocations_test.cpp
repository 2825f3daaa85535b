// The heap allocations of one pointer move on its way from a peer's outbound queue through the writer,
// the frame layer and a loopback socket to the far end's decoded message. The path runs once per
// mouse event; a change that brings per-message allocations back (a waiter made per wait, a timer
// per frame, a race of operators per write, a container that allocates as it cycles) shows here.
#include <gtest/gtest.h>

#include "heap_counter.hpp"
#include "pointer_move_loop.hpp"

namespace korvane::net {
namespace {

// The bound this path is held to; it took 23 before the hot path was reworked.
constexpr double kMaxAllocationsPerMove = 1.0;

TEST(PointerMovePath, QueueToReaderStaysWithinItsAllocationBound) {
    if (!test::heap_counting_available()) GTEST_SKIP() << "the sanitizer owns the allocator";
    // A manual clock: one heartbeat at the start, none while the moves are counted.
    ManualClock clock;
    test::PointerMoveLoop loop{clock};
    loop.run(500);  // buffers grow and the runtime thread's caches fill
    constexpr int kMoves = 5000;
    const auto before = test::heap_allocations();
    loop.run(kMoves);
    const double per_move = static_cast<double>(test::heap_allocations() - before) / kMoves;
    EXPECT_LE(per_move, kMaxAllocationsPerMove);
}

}  // namespace
}  // namespace korvane::net

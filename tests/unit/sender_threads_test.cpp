// The threads that answer requests: each body runs on a 2 MiB stack, a throwing body ends only its
// own thread, and no thread outlives the object that started it.
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>

#include "clipboard/sender_threads.hpp"
#include "test_env.hpp"

namespace korvane::clipboard {
namespace {

using namespace std::chrono_literals;

TEST(SenderThreads, BodiesRunOnTheirOwnStackAndAThrowIsLoggedAndEndsOnlyItsThread) {
    test::LogRecorder log;
    SenderThreads threads;
    std::promise<std::size_t> stack;
    ASSERT_TRUE(threads.spawn("text sender", [&] {
        pthread_attr_t attr;
        std::size_t size = 0;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            pthread_attr_getstacksize(&attr, &size);
            pthread_attr_destroy(&attr);
        }
        stack.set_value(size);
    }));
    ASSERT_TRUE(threads.spawn("image sender", [] { throw std::runtime_error("no data"); }));
    EXPECT_EQ(stack.get_future().get(), kSenderStackSize);
    ASSERT_TRUE(threads.wait_idle(10s));
    EXPECT_TRUE(log.contains("[clip] image sender thread failed: no data"));
    std::atomic<int> ran{0};
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(threads.spawn("text sender", [&] { ++ran; }));
    ASSERT_TRUE(threads.wait_idle(10s));
    EXPECT_EQ(ran.load(), 20);
}

// The destructor joins: whatever a body still does when the object goes is done when it has gone.
TEST(SenderThreads, NoBodyOutlivesTheObject) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::promise<void> go;
    auto go_future = go.get_future().share();
    {
        SenderThreads threads;
        ASSERT_TRUE(threads.spawn("file sender", [done, go_future] {
            go_future.wait();
            done->store(true);
        }));
        EXPECT_EQ(threads.running(), 1u);
        go.set_value();
    }
    EXPECT_TRUE(done->load());
}

}  // namespace
}  // namespace korvane::clipboard

#include "core/runtime.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <set>

#include "test_env.hpp"

namespace korvane::core {
namespace {

std::string thread_name() {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

TEST(CoreRuntime, WorkerCountFromOverrideOrProcessors) {
    struct Case {
        std::optional<std::string_view> value;
        std::size_t processors;
        std::optional<std::size_t> expected;
    };
    const Case cases[] = {
        {std::nullopt, 8, 8}, {std::nullopt, 0, 1}, {"4", 8, 4}, {"1", 8, 1},
        {"0", 8, std::nullopt}, {"abc", 8, std::nullopt}, {"-2", 8, std::nullopt}, {"+2", 8, std::nullopt},
        {" 2", 8, std::nullopt}, {"2 ", 8, std::nullopt}, {"2.5", 8, std::nullopt}, {"", 8, std::nullopt},
        {"99999999999999999999999", 8, std::nullopt},
    };
    for (const auto& c : cases) {
        auto got = parse_worker_count(c.value, c.processors);
        auto label = c.value ? std::string(*c.value) : "(unset)";
        if (c.expected) {
            ASSERT_TRUE(got) << label;
            EXPECT_EQ(*got, *c.expected) << label;
        } else {
            ASSERT_FALSE(got) << label;
            EXPECT_EQ(got.error().text,
                      "KORVANE_WORKER_THREADS must be a whole number above zero, not \"" + label + "\"");
        }
    }
}

TEST(CoreRuntime, RunsTasksOnNamedWorkers) {
    auto rt = CoreRuntime::start(3);
    ASSERT_TRUE(rt);
    EXPECT_EQ((*rt)->worker_count(), 3u);
    std::set<std::string> names;
    auto& io = (*rt)->context();
    auto status = (*rt)->block_on([&]() -> asio::awaitable<Status> {
        for (int i = 0; i < 20; ++i) {
            names.insert(thread_name());
            co_await asio::post(io, asio::use_awaitable);
        }
        co_return Status{};
    }());
    EXPECT_TRUE(status);
    EXPECT_EQ(names, (std::set<std::string>{"korvane-core"}));
}

TEST(CoreRuntime, TaskErrorsAndExceptionsComeBackAsErrors) {
    auto rt = CoreRuntime::start(1);
    ASSERT_TRUE(rt);
    auto failed = (*rt)->block_on([]() -> asio::awaitable<Status> { co_return fail("no configuration"); }());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text, "no configuration");
    auto thrown = (*rt)->block_on([]() -> asio::awaitable<Status> {
        throw std::runtime_error("broken");
        co_return Status{};
    }());
    ASSERT_FALSE(thrown);
    EXPECT_EQ(thrown.error().text, "core run ended by an exception: broken");
}

TEST(CoreRuntime, BadOverrideStopsTheStart) {
    test::EnvGuard env;
    env.set("KORVANE_WORKER_THREADS", "lots");
    // A stand-in task: the real run function belongs in a network namespace of its own.
    auto nothing = []() -> asio::awaitable<Status> { co_return Status{}; };
    auto st = run_core_runtime(nothing);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().text,
              "failed to start core runtime: KORVANE_WORKER_THREADS must be a whole number above zero, not \"lots\"");
    env.set("KORVANE_WORKER_THREADS", "2");
    EXPECT_TRUE(run_core_runtime(nothing));
}

}  // namespace
}  // namespace korvane::core

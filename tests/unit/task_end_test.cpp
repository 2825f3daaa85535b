#include "util/task_end.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "util/asio.hpp"

namespace korvane {
namespace {

// Runs one spawned task to its end and returns what its completion handler reported.
std::optional<std::string> reported(std::function<void()> body, OnCancel on_cancel = OnCancel::Report) {
    asio::io_context io;
    std::optional<std::string> out;
    auto task = [body]() -> asio::awaitable<void> {
        body();
        co_return;
    };
    asio::co_spawn(io, task(), on_task_failure([&](std::string why) { out = std::move(why); }, on_cancel));
    io.run();
    return out;
}

TEST(TaskEnd, EveryExceptionIsReportedAndNothingElse) {
    const auto aborted = [] { throw asio::system_error(asio::error::operation_aborted); };
    EXPECT_EQ(reported([] {}), std::nullopt);
    EXPECT_EQ(reported([] { throw std::runtime_error("broken"); }), "broken");
    // Not derived from std::exception: still only this task ends.
    EXPECT_EQ(reported([] { throw 42; }), "unknown exception");
    EXPECT_NE(reported(aborted), std::nullopt);
    EXPECT_EQ(reported(aborted, OnCancel::Ignore), std::nullopt);
    EXPECT_EQ(reported([] { throw std::runtime_error("broken"); }, OnCancel::Ignore), "broken");
}

}  // namespace
}  // namespace korvane

#include "util/ring_queue.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>

namespace korvane {
namespace {

// Against std::deque as the model, through growth with the ring wrapped around its end and erasures
// on either side of the middle; strings so that moves and destruction are checked too (and leaks by
// the sanitizer builds).
TEST(RingQueue, BehavesLikeADequeThroughWrapGrowthAndErasure) {
    RingQueue<std::string> q;
    std::deque<std::string> model;
    auto text = [](int i) { return "element number " + std::to_string(i) + " of the ring"; };
    int next = 0;
    for (int round = 0; round < 40; ++round) {
        for (int i = 0; i < 5 + round % 7; ++i) {
            q.push_back(text(next));
            model.push_back(text(next++));
        }
        for (int i = 0; i < 3 && !model.empty(); ++i) {
            q.pop_front();
            model.pop_front();
        }
        // Erase near the front, at the middle and near the back.
        for (std::size_t at : {std::size_t{1}, model.size() / 2, model.size() - 2}) {
            if (at >= model.size()) continue;
            q.erase(at);
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
        }
        ASSERT_EQ(q.size(), model.size());
        for (std::size_t i = 0; i < model.size(); ++i) ASSERT_EQ(q[i], model[i]) << round << " " << i;
    }
    RingQueue<std::string> moved = std::move(q);
    EXPECT_TRUE(q.empty());
    EXPECT_EQ(moved.size(), model.size());
    EXPECT_EQ(moved.front(), model.front());
}

}  // namespace
}  // namespace korvane

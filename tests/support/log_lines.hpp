#pragma once
// The log lines written while it lives (info and above), from any thread, with a count of the lines
// that contain a text and a wait for such lines from threads that log on their own time.
#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "logging.hpp"

namespace korvane::test {

struct LogLines {
    std::mutex mu;
    std::vector<std::string> lines;
    logging::Capture capture{[this](logging::Level, std::string_view, std::string_view m) {
                                 std::lock_guard lock(mu);
                                 lines.emplace_back(m);
                             },
                             logging::Level::Info};

    std::size_t count(std::string_view part) {
        std::lock_guard lock(mu);
        return std::count_if(lines.begin(), lines.end(), [&](const auto& l) { return l.find(part) != std::string::npos; });
    }
    // Whether `n` lines with the text came within a few seconds.
    bool wait_for(std::string_view part, std::size_t n = 1) {
        for (int i = 0; i < 4000 && count(part) < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return count(part) >= n;
    }
};

}  // namespace korvane::test

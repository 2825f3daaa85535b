#include "updater/version.hpp"

#include <algorithm>
#include <limits>

namespace korvane::updater {

std::vector<std::uint64_t> parse_version(std::string_view text) {
    std::vector<std::uint64_t> out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] < '0' || text[i] > '9') {
            ++i;
            continue;
        }
        std::uint64_t value = 0;
        bool fits = true;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            const auto digit = static_cast<std::uint64_t>(text[i] - '0');
            if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) fits = false;
            if (fits) value = value * 10 + digit;
        }
        if (fits) out.push_back(value);
    }
    return out;
}

bool version_newer(const std::vector<std::uint64_t>& offered, const std::vector<std::uint64_t>& current) {
    const std::size_t n = std::max<std::size_t>({offered.size(), current.size(), 1});
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t a = i < offered.size() ? offered[i] : 0;
        const std::uint64_t b = i < current.size() ? current[i] : 0;
        if (a != b) return a > b;
    }
    return false;
}

}  // namespace korvane::updater

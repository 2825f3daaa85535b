#include "fuzz_mutation.hpp"

#include <algorithm>
#include <iterator>

namespace korvane::test {

FuzzBytes mutate(const std::vector<FuzzBytes>& corpus, std::mt19937_64& rng, const FuzzBytes& huge_count) {
    auto pick = [&](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(rng() % n); };
    FuzzBytes b = corpus[pick(corpus.size())];
    static constexpr std::uint8_t kInteresting[] = {0x00, 0x01, 0x02, 0x04, 0x06, 0x7F, 0x80, 0xFF, 0x28, 0x14};
    const int steps = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < steps; ++i) {
        switch (rng() % 8) {
            case 0:
                if (!b.empty()) b[pick(b.size())] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
                break;
            case 1:
                if (!b.empty()) b[pick(b.size())] = kInteresting[pick(std::size(kInteresting))];
                break;
            case 2: {
                const std::size_t at = pick(b.size() + 1);
                const std::size_t n = 1 + pick(6);
                for (std::size_t k = 0; k < n; ++k)
                    b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint8_t>(rng()));
                break;
            }
            case 3:
                if (!b.empty()) {
                    const std::size_t at = pick(b.size());
                    const std::size_t n = std::min(b.size() - at, 1 + pick(8));
                    b.erase(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n));
                }
                break;
            case 4:
                b.resize(pick(b.size() + 1));
                break;
            case 5:
                if (!b.empty()) {
                    const std::size_t at = pick(b.size());
                    b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), huge_count.begin(), huge_count.end());
                }
                break;
            case 6: {  // splice the tail of another seed
                const FuzzBytes& other = corpus[pick(corpus.size())];
                const std::size_t from = pick(other.size());
                b.resize(pick(b.size() + 1));
                b.insert(b.end(), other.begin() + static_cast<std::ptrdiff_t>(from), other.end());
                break;
            }
            default:
                if (!b.empty()) b[0] = static_cast<std::uint8_t>(rng());
        }
    }
    return b;
}

}  // namespace korvane::test

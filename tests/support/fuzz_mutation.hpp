#pragma once
// The seeded mutations of the fuzz tests: a seed from the corpus, changed in one to four steps (bit
// flips, interesting bytes, inserted and removed runs, cuts, huge counts, spliced tails).
#include <cstdint>
#include <random>
#include <vector>

namespace korvane::test {

using FuzzBytes = std::vector<std::uint8_t>;

// `huge_count` is what step 5 inserts somewhere: a count or length far beyond any input.
FuzzBytes mutate(const std::vector<FuzzBytes>& corpus, std::mt19937_64& rng, const FuzzBytes& huge_count);

}  // namespace korvane::test

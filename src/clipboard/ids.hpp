#pragma once
// Every clipboard offer, file batch and transfer that this machine creates is named by an id from
// next_clipboard_id: a process-wide count mixed with the wall-clock time, so that a restarted core does
// not hand out ids that its peers still remember from before. Ids of different machines are not
// coordinated; every table keyed by them is per peer route or per machine.
#include <cstdint>

#include "util/time.hpp"

namespace korvane::clipboard {

// The count (from 1, one atomic step per call) XOR the milliseconds since the Unix epoch shifted left
// by 16 bits. While the count stays below 65,536, ids grow with time and differ within a millisecond.
std::uint64_t next_clipboard_id(const Clock& clock = system_clock());

}  // namespace korvane::clipboard

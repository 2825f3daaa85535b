#pragma once
// The networking code goes by the process's one clock abstraction (util/time.hpp): a steady clock for
// intervals and time-outs, the wall clock for the stamps that connections share, timers and sleeps.
#include "util/time.hpp"

namespace korvane::net {

using korvane::Clock;
using korvane::now_unix_ms;
using korvane::saturating_add;

}  // namespace korvane::net

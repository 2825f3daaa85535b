#include "win/dpi_awareness.hpp"

namespace korvane::win {

bool set_process_dpi_awareness_per_monitor_v2() { return true; }
bool set_process_dpi_aware() { return true; }

}  // namespace korvane::win

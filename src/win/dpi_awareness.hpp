#pragma once
// Seam: the process's DPI awareness (SetProcessDpiAwarenessContext, SetProcessDPIAware). The
// simulated desktop has no scaling to opt out of, so its calls succeed and change nothing.
namespace korvane::win {

// SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2); false when it failed.
bool set_process_dpi_awareness_per_monitor_v2();
// SetProcessDPIAware; false when it failed.
bool set_process_dpi_aware();

// Per-monitor awareness version 2, else the older system-wide awareness. Both programs start so.
inline void enable_dpi_awareness() {
    if (!set_process_dpi_awareness_per_monitor_v2()) set_process_dpi_aware();
}

}  // namespace korvane::win

#pragma once
// Seam: what one machine's display reports through the system metrics (GetSystemMetrics for the
// virtual screen, GetDpiForSystem). An object per machine, given to the code that measures the
// screen; the simulated machine answers from the setup it was made with.
namespace korvane::win {

// GetSystemMetrics with SM_CXVIRTUALSCREEN, SM_CYVIRTUALSCREEN, SM_XVIRTUALSCREEN and
// SM_YVIRTUALSCREEN: the virtual screen as a process that is not DPI-aware sees it (its origin is
// negative when a screen lies left of or above the primary one).
struct VirtualScreenMetrics {
    int cx = 0;
    int cy = 0;
    int x = 0;
    int y = 0;
    friend bool operator==(const VirtualScreenMetrics&, const VirtualScreenMetrics&) = default;
};

class Display {
public:
    virtual ~Display() = default;

    virtual VirtualScreenMetrics virtual_screen_metrics() const = 0;
    // GetDpiForSystem; 0 when it is not known.
    virtual unsigned dpi_for_system() const = 0;
};

}  // namespace korvane::win

#pragma once
// Seam: what one machine's display reports through the system metrics (GetSystemMetrics with
// SM_CXVIRTUALSCREEN and SM_CYVIRTUALSCREEN, GetDpiForSystem). An object per machine, given to the code
// that measures the screen; the simulated machine answers from the setup it was made with.
//
// Growing it: one member per Win32 call a Part names (the virtual screen's origin joins
// VirtualScreenMetrics; the pointer settings of SystemParametersInfo belong to DesktopInput).
namespace korvane::win {

// GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN): the virtual screen as a
// process that is not DPI-aware sees it.
struct VirtualScreenMetrics {
    int cx = 0;
    int cy = 0;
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

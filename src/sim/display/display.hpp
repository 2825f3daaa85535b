#pragma once
// The simulated machine's display: its virtual screen and system DPI, fixed when the machine is made
// (nothing changes them afterwards, so reading them needs no lock), and the screen capture over them.
#include "win/display.hpp"
#include "win/screen_capture.hpp"

namespace korvane::sim {

struct DisplaySetup {
    win::VirtualScreenMetrics screen{1920, 1080};
    unsigned dpi = 96;
    friend bool operator==(const DisplaySetup&, const DisplaySetup&) = default;
};

class Display final : public win::Display, public win::ScreenCapture {
public:
    explicit Display(DisplaySetup setup) : setup_(setup) {}

    win::VirtualScreenMetrics virtual_screen_metrics() const override { return setup_.screen; }
    unsigned dpi_for_system() const override { return setup_.dpi; }

private:
    const DisplaySetup setup_;
};

}  // namespace korvane::sim

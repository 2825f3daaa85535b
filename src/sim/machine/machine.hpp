#pragma once
// One simulated Windows machine: it owns the services that stand in for the machine's stateful Windows
// facilities (display and screen capture, desktop input and windows, clipboard) and hands them to the
// core as a win::Platform. Tests make as many machines as they need in one process and drive each
// through its services' driver members; the real program makes one from its environment, and its
// control channel (control/server.hpp) lets scripts and end-to-end tests drive it from outside.
//
// Adding a service: a member object here (declared in the order it may be destroyed: a service that
// uses another is declared after it), a reference in win::Platform when the core needs its seam, and a
// driver accessor.
#include <optional>
#include <string_view>

#include "sim/clipboard/clipboard.hpp"
#include "sim/desktop/desktop.hpp"
#include "sim/devices/devices.hpp"
#include "sim/display/display.hpp"
#include "win/platform.hpp"

namespace korvane::sim {

inline constexpr std::string_view kScreenVariable = "KORVANE_SIM_SCREEN";
inline constexpr std::string_view kDpiVariable = "KORVANE_SIM_DPI";

// What a machine is made with.
struct MachineSetup {
    DisplaySetup display;
    DesktopSetup desktop = {};
    friend bool operator==(const MachineSetup&, const MachineSetup&) = default;
};

// KORVANE_SIM_SCREEN as "WIDTHxHEIGHT" ("1536x864"), optionally followed by the virtual screen's
// origin as "@X,Y" ("1536x864@-1536,0": left of the primary screen); none for any other text.
std::optional<win::VirtualScreenMetrics> parse_screen_variable(std::string_view text);
// KORVANE_SIM_DPI as a whole number of at least 0; none for any other text.
std::optional<unsigned> parse_dpi_variable(std::string_view text);

// The setup from the process environment, read once by the program that makes its machine: a missing
// or unreadable variable leaves its default (one 1920 x 1080 screen at 96 dpi).
MachineSetup machine_setup_from_environment();

class Machine {
public:
    explicit Machine(MachineSetup setup = {});
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // The seams, for the code that runs on this machine.
    win::Platform platform();

    // The driver API: each service's seam plus what tests do and observe through it.
    Display& display() { return display_; }
    Desktop& desktop() { return desktop_; }
    Clipboard& clipboard() { return clipboard_; }
    InputDevices& devices() { return devices_; }

private:
    Display display_;
    Desktop desktop_;
    Clipboard clipboard_;
    InputDevices devices_;
};

}  // namespace korvane::sim

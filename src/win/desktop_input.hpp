#pragma once
// Seam: the desktop's input as the input capture and the injection reach it: the cursor (GetCursorPos,
// ShowCursor, SetCursorPos), injection (SendInput), low-level keyboard and mouse hooks
// (SetWindowsHookExW, CallNextHookEx, UnhookWindowsHookEx), raw input (RegisterRawInputDevices,
// GetRawInputData), key state and the pointer settings (SystemParametersInfo SPI_GETMOUSESPEED,
// SPI_GETMOUSE). One object per machine, given at construction to the code that uses it; the
// simulated desktop implements it (src/sim/desktop/).
//
// Nothing calls it yet. Growing it: one pure virtual member per Win32 call a Part names, taking and
// returning this project's own types (records of the fields the Part reads, not the platform's
// structures). Hook procedures and raw input are delivered through the message pumps of
// WindowSystem, on the thread that owns the hook or the window, as Windows does.
namespace korvane::win {

class DesktopInput {
public:
    virtual ~DesktopInput() = default;
};

}  // namespace korvane::win

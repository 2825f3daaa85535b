#pragma once
// Seam: capturing the screen's pixels as the screenshot thread does with GDI (GetDC, CreateCompatibleDC,
// CreateCompatibleBitmap, BitBlt, GetDIBits, ReleaseDC, DeleteObject). One object per machine; the
// simulated display implements it over its simulated screens (src/sim/display/).
//
// Nothing calls it yet. Growing it: one pure virtual member per Win32 call a Part names, in this
// project's own types.
namespace korvane::win {

class ScreenCapture {
public:
    virtual ~ScreenCapture() = default;
};

}  // namespace korvane::win

#pragma once
// Seam: capturing the screen's pixels with GDI as the screenshot thread does: GetSystemMetrics for the
// virtual screen, GetDC, CreateCompatibleDC, CreateCompatibleBitmap, SelectObject, BitBlt, GetDIBits,
// ReleaseDC, DeleteDC, DeleteObject, and GetLastError for the calls that failed. One object per
// machine; the simulated display implements it over its painted screen surface (src/sim/display/).
//
// As GDI has it: the DC of no window is the screen's, whose coordinates put (0, 0) at the primary
// screen's top left, so the virtual screen may start at negative coordinates; a memory DC starts with
// a 1 x 1 stock bitmap selected; a bitmap selected into a DC cannot be deleted.
#include <cstdint>

#include "win/window_system.hpp"

namespace korvane::win {

inline constexpr int kSmXVirtualScreen = 76;
inline constexpr int kSmYVirtualScreen = 77;
inline constexpr int kSmCxVirtualScreen = 78;
inline constexpr int kSmCyVirtualScreen = 79;

// BitBlt raster operations.
inline constexpr std::uint32_t kSrcCopy = 0x00CC0020;
inline constexpr std::uint32_t kCaptureBlt = 0x40000000;
// BITMAPINFOHEADER's compression, GetDIBits' usage.
inline constexpr std::uint32_t kBiRgb = 0;
inline constexpr std::uint32_t kDibRgbColors = 0;

// HDC; 0 is none.
struct DcHandle {
    std::uint64_t value = 0;
    explicit operator bool() const { return value != 0; }
    friend bool operator==(const DcHandle&, const DcHandle&) = default;
};

// HGDIOBJ (a bitmap here); 0 is none.
struct GdiObject {
    std::uint64_t value = 0;
    explicit operator bool() const { return value != 0; }
    friend bool operator==(const GdiObject&, const GdiObject&) = default;
};

// BITMAPINFOHEADER.
struct BitmapInfoHeader {
    std::uint32_t size = 40;
    std::int32_t width = 0;
    std::int32_t height = 0;  // negative: rows top-down
    std::uint16_t planes = 1;
    std::uint16_t bit_count = 0;
    std::uint32_t compression = kBiRgb;
    std::uint32_t size_image = 0;
    std::int32_t x_pels_per_meter = 0;
    std::int32_t y_pels_per_meter = 0;
    std::uint32_t clr_used = 0;
    std::uint32_t clr_important = 0;
};

class ScreenCapture {
public:
    virtual ~ScreenCapture() = default;

    virtual int get_system_metrics(int index) = 0;
    // GetDC: no window gives the screen's DC.
    virtual DcHandle get_dc(WindowHandle window) = 0;
    // ReleaseDC: 1 when released.
    virtual int release_dc(WindowHandle window, DcHandle dc) = 0;
    virtual DcHandle create_compatible_dc(DcHandle dc) = 0;
    virtual GdiObject create_compatible_bitmap(DcHandle dc, int width, int height) = 0;
    // The object selected before, or none on failure.
    virtual GdiObject select_object(DcHandle dc, GdiObject object) = 0;
    virtual bool bit_blt(DcHandle dest, int x, int y, int width, int height, DcHandle source, int source_x,
                         int source_y, std::uint32_t rop) = 0;
    // GetDIBits into `bits` in the layout `info` asks for (here 32 bits per pixel, BI_RGB): the lines
    // copied, 0 on failure.
    virtual int get_di_bits(DcHandle dc, GdiObject bitmap, std::uint32_t start, std::uint32_t lines, void* bits,
                            BitmapInfoHeader& info, std::uint32_t usage) = 0;
    virtual bool delete_dc(DcHandle dc) = 0;
    virtual bool delete_object(GdiObject object) = 0;
    // The error of the calling thread's last failed call.
    virtual std::uint32_t get_last_error() = 0;
};

}  // namespace korvane::win

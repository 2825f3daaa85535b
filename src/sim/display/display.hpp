#pragma once
// The simulated machine's display: its virtual screen and system DPI, fixed when the machine is made
// (nothing changes them afterwards, so reading them needs no lock), and the screen capture over them:
// a surface of the virtual screen's pixels that tests paint, and the GDI objects the capture makes.
//
// The surface and the GDI objects are behind one mutex; the driver members may be called from any
// thread. Pixels are 0xRRGGBB; an unpainted pixel is black.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "win/display.hpp"
#include "win/screen_capture.hpp"

namespace korvane::sim {

struct DisplaySetup {
    win::VirtualScreenMetrics screen{1920, 1080};
    unsigned dpi = 96;
    friend bool operator==(const DisplaySetup&, const DisplaySetup&) = default;
};

// The GDI calls that can be made to fail on request.
enum class GdiCall : std::uint8_t { GetDC, CreateCompatibleDC, CreateCompatibleBitmap, SelectObject, BitBlt, GetDIBits };
// By Win32 name: "GetDC", "CreateCompatibleDC", ...
std::optional<GdiCall> gdi_call(std::string_view name);

class Display final : public win::Display, public win::ScreenCapture {
public:
    explicit Display(DisplaySetup setup) : setup_(setup) {}

    win::VirtualScreenMetrics virtual_screen_metrics() const override { return setup_.screen; }
    unsigned dpi_for_system() const override { return setup_.dpi; }

    // ---- win::ScreenCapture ----
    int get_system_metrics(int index) override;
    win::DcHandle get_dc(win::WindowHandle window) override;
    int release_dc(win::WindowHandle window, win::DcHandle dc) override;
    win::DcHandle create_compatible_dc(win::DcHandle dc) override;
    win::GdiObject create_compatible_bitmap(win::DcHandle dc, int width, int height) override;
    win::GdiObject select_object(win::DcHandle dc, win::GdiObject object) override;
    bool bit_blt(win::DcHandle dest, int x, int y, int width, int height, win::DcHandle source, int source_x,
                 int source_y, std::uint32_t rop) override;
    int get_di_bits(win::DcHandle dc, win::GdiObject bitmap, std::uint32_t start, std::uint32_t lines, void* bits,
                    win::BitmapInfoHeader& info, std::uint32_t usage) override;
    bool delete_dc(win::DcHandle dc) override;
    bool delete_object(win::GdiObject object) override;
    std::uint32_t get_last_error() override;

    // ---- driver ----
    // Fills a rectangle of the screen (OS coordinates: the virtual screen may start below 0); the
    // part outside the virtual screen is left out.
    void paint(int x, int y, int width, int height, std::uint32_t rgb);
    // A pixel of the screen at OS coordinates (black outside it).
    std::uint32_t pixel(int x, int y);
    // The next `count` calls fail with `error_code`.
    void fail_gdi_calls(GdiCall call, unsigned count, std::uint32_t error_code);
    // DCs and bitmaps made and not yet released or deleted.
    std::size_t live_gdi_objects();
    // The raster operation of the last BitBlt.
    std::uint32_t last_raster_operation();

private:
    struct Bitmap {
        int width = 0;
        int height = 0;
        std::vector<std::uint32_t> pixels;
        bool stock = false;
    };
    struct Dc {
        bool screen = false;
        std::uint64_t selected = 0;  // a bitmap
        std::uint64_t stock = 0;     // the memory DC's own 1 x 1 bitmap
    };

    bool take_failure(GdiCall call);
    void refuse(std::uint32_t code);
    std::uint32_t screen_pixel_locked(int x, int y) const;

    const DisplaySetup setup_;
    std::mutex mu_;
    std::vector<std::uint32_t> surface_;  // the virtual screen, made on the first paint
    std::unordered_map<std::uint64_t, Dc> dcs_;
    std::unordered_map<std::uint64_t, Bitmap> bitmaps_;
    std::uint64_t next_handle_ = 0x100;
    std::unordered_map<GdiCall, std::pair<unsigned, std::uint32_t>> failures_;
    std::unordered_map<std::thread::id, std::uint32_t> last_error_;
    std::uint32_t last_rop_ = 0;
};

}  // namespace korvane::sim

#pragma once
// The simulated machine's display: its virtual screen and system DPI, fixed when the machine is made
// (nothing changes them afterwards, so reading them needs no lock), and the screen capture over them:
// a surface of the virtual screen's pixels that tests paint, and the GDI objects the capture makes.
//
// The surface and the GDI objects are behind one mutex; the driver members may be called from any
// thread. Pixels are 0xRRGGBB; an unpainted pixel is black.
//
// It is also the display device whose power state the input side asks for: on at start, switched by
// the driver; its own small mutex, never held with the GDI one.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "win/display.hpp"
#include "win/display_power.hpp"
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

// What GetDevicePowerState reports for the display: on, off, or a failed query.
enum class DisplayPowerMode : std::uint8_t { On, Off, Failing };
// By name: "on", "off", "failing".
std::optional<DisplayPowerMode> display_power_mode(std::string_view name);
std::string_view display_power_mode_name(DisplayPowerMode mode);

class Display final : public win::Display, public win::ScreenCapture, public win::DisplayPower {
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

    // ---- win::DisplayPower ----
    // Only the display device's path opens (ERROR_FILE_NOT_FOUND otherwise), unless opening was made
    // to fail.
    win::WinResult<win::FileHandle> create_file(std::string_view path, std::uint32_t access, std::uint32_t share,
                                                std::uint32_t disposition) override;
    win::WinResult<bool> get_device_power_state(win::FileHandle device) override;
    bool close_handle(win::FileHandle handle) override;
    // Recorded; gives the flags of the call before (ES_CONTINUOUS at first).
    std::uint32_t set_thread_execution_state(std::uint32_t flags) override;

    // ---- driver ----
    void set_display_power(DisplayPowerMode mode);
    DisplayPowerMode display_power();
    // Every later CreateFileW of the display device fails with `error_code` (0 lets it open again).
    void fail_display_open(std::uint32_t error_code);
    // CreateFileW calls that opened the display, and GetDevicePowerState calls, so far.
    unsigned display_opens();
    unsigned display_power_queries();
    // Display handles open now.
    std::size_t open_display_handles();
    // The flags of every SetThreadExecutionState call so far.
    std::vector<std::uint32_t> execution_state_requests();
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

    struct Power {
        DisplayPowerMode mode = DisplayPowerMode::On;
        std::uint32_t open_error = 0;
        unsigned opens = 0;
        unsigned queries = 0;
        std::vector<std::uint64_t> handles;
        std::uint64_t next_handle = 0x7000;
        std::vector<std::uint32_t> execution_states;
    };
    std::mutex power_mu_;
    Power power_;
};

}  // namespace korvane::sim

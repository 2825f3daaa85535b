#include "win/input/capture_setup.hpp"

#include "win/input/local_pointer.hpp"
#include "win/system_info/system_info.hpp"

namespace korvane::input {

namespace {

// The router holds plain pointers to the pointer and the guard; keeping them in one allocation with
// the capture makes them live exactly as long as the last holder of the capture.
struct CaptureBundle {
    CaptureBundle(win::DesktopInput& desktop, const win::Display& display, screen_layout::ScreenLayout layout,
                  Sender<InputRouteItem> route_tx, const CaptureSetup& setup)
        : pointer(desktop, display),
          capture(RouterEnv{setup.clock, &pointer, &guard, setup.trace}, std::move(layout), std::move(route_tx),
                  measure(display)) {
        capture.guard_link = &guard;
    }

    static CaptureScreen measure(const win::Display& display) {
        const auto [w, h] = system_info::virtual_screen_size(display);
        return {w, h, system_info::system_scale_milli(display).value_or(1000)};
    }

    DesktopPointer pointer;
    // The focus guard comes with the capture thread; until then its commands go nowhere.
    FocusGuardLink guard;
    InputCapture capture;
};

}  // namespace

std::shared_ptr<InputCapture> make_input_capture(win::DesktopInput& desktop, const win::Display& display,
                                                 screen_layout::ScreenLayout layout, Sender<InputRouteItem> route_tx,
                                                 CaptureSetup setup) {
    auto bundle = std::make_shared<CaptureBundle>(desktop, display, std::move(layout), std::move(route_tx), setup);
    return std::shared_ptr<InputCapture>(bundle, &bundle->capture);
}

}  // namespace korvane::input

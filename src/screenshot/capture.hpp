#pragma once
// Screenshots: the whole virtual screen, captured with GDI on a plain thread per request, encoded
// once as PNG and published as a clipboard image offer whose bytes are kept with it, so that a peer's
// paste fetches them without another capture.
#include <cstdint>
#include <memory>

#include "clipboard/image_codec.hpp"
#include "clipboard/sender_threads.hpp"
#include "clipboard/shared.hpp"
#include "util/error.hpp"
#include "util/time.hpp"
#include "win/screen_capture.hpp"

namespace korvane::screenshot {

inline constexpr std::string_view kScreenshotLog = "korvane::core";
inline constexpr std::string_view kScreenshotLabel = "remote_screenshot";

// The virtual screen as RGBA rows top-down, alpha 255; every GDI object made is released on every
// path.
Result<clipboard::RgbaImage> capture_virtual_screen(win::ScreenCapture& gdi);

// The thread body: capture, encode, store the offer and send it; each failure is one warning.
void screenshot_capture_thread(std::shared_ptr<clipboard::ClipboardShared> shared, win::ScreenCapture& gdi,
                               std::uint64_t request_id, const Clock& clock = system_clock());

// Starts the thread and returns at once; false when it could not be started (logged).
bool spawn_screenshot_capture(clipboard::SenderThreads& threads, std::shared_ptr<clipboard::ClipboardShared> shared,
                              win::ScreenCapture& gdi, std::uint64_t request_id, Clock clock = system_clock());

}  // namespace korvane::screenshot

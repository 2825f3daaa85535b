#pragma once
// Seam: windows and their message pumps: GetModuleHandleW, RegisterClassW, CreateWindowExW,
// ShowWindow, DefWindowProcW, DestroyWindow, and the queue of each thread (GetMessageW, PeekMessageW,
// TranslateMessage, DispatchMessageW, PostMessageW, PostQuitMessage, SendMessageTimeoutW). The
// hidden windows of the input capture, the focus guard, the delayed clipboard owner and the tray
// live here. One object per machine; the simulated desktop implements it (src/sim/desktop/).
//
// Nothing calls it yet. Growing it: one pure virtual member per Win32 call a Part names. Window
// handles are this project's own value type, shared with ClipboardApi (the clipboard's owner is a
// window); a window belongs to the thread that created it and goes with that thread.
#include <cstdint>

namespace korvane::win {

// HWND; 0 is no window.
struct WindowHandle {
    std::uint64_t value = 0;
    explicit operator bool() const { return value != 0; }
    friend bool operator==(const WindowHandle&, const WindowHandle&) = default;
};

class WindowSystem {
public:
    virtual ~WindowSystem() = default;
};

}  // namespace korvane::win

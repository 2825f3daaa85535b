#include "win/input/capture_thread.hpp"

#include <system_error>

#include "logging.hpp"
#include "win/input/watchers.hpp"

namespace korvane::input {

namespace {

constexpr std::string_view kInputLogTarget = "korvane::input";

// The class outlives any one capture (Windows keeps it for the process), so its procedure finds the
// hooks of the window it is called for through the window's user data, set right after creation.
win::WindowProc hook_window_class_proc(win::WindowSystem& windows) {
    return [&windows](win::WindowHandle hwnd, std::uint32_t message, win::WParam wparam, win::LParam lparam) {
        auto* hooks = reinterpret_cast<CaptureHooks*>(windows.get_window_long_ptr(hwnd, win::kGwlpUserData));
        if (!hooks) return windows.def_window_proc(hwnd, message, wparam, lparam);
        return hooks->raw_input_wndproc(windows, hwnd, message, wparam, lparam);
    };
}

std::string hex(std::uint64_t v) { return fmt::format("{:x}", v); }

}  // namespace

WindowsInputCapture::WindowsInputCapture(CaptureDesktop desktop, std::shared_ptr<InputCapture> capture)
    : desktop_(desktop),
      capture_(std::move(capture)),
      hooks_(desktop.input, desktop.display, capture_->env.clock, capture_->env.trace),
      guard_(desktop.input, desktop.windows, desktop.display, capture_->env.trace) {
    guard_.attach_hooks(&hooks_);
    if (capture_->guard_link) capture_->guard_link->attach(&guard_);
}

WindowsInputCapture::~WindowsInputCapture() {
    if (capture_->guard_link) capture_->guard_link->attach(nullptr);
    request_stop();
    std::unique_ptr<PartThread> thread;
    {
        std::lock_guard lock(mu_);
        thread = std::move(thread_);
    }
    thread.reset();
    prewarm_.reset();
    // The slot holds the capture; emptied so that nothing of this desktop keeps it after the part.
    hooks_.clear_hook_state();
}

void WindowsInputCapture::start() {
    auto& c = *capture_;
    std::lock_guard lock(mu_);
    if (stopping_) return;
    if (c.running.exchange(true)) {
        logging::info(kInputLogTarget,
                      "[input:capture] capture thread already running capturing={} share_mouse={} share_keyboard={}",
                      c.capturing.load(), c.share_mouse.load(), c.share_keyboard.load());
        return;
    }
    logging::info(kInputLogTarget,
                  "[input:capture] starting capture thread capturing={} share_mouse={} share_keyboard={}",
                  c.capturing.load(), c.share_mouse.load(), c.share_keyboard.load());
    // The thread before it has returned (it cleared `running` last), so this join is short.
    thread_.reset();
    try {
        thread_ = std::make_unique<PartThread>(std::nullopt, [this](PartThread::Run run) { windows_input_thread(run); });
    } catch (const std::system_error& e) {
        // Left set, `running` would refuse every later start.
        c.running = false;
        logging::error(kInputLogTarget, "[input:capture] failed to start capture thread: {}", e.what());
    }
}

void WindowsInputCapture::request_stop() {
    std::lock_guard lock(mu_);
    stopping_ = true;
    if (!thread_) return;
    // The thread's flag first, then the window: a thread that creates its window after this read
    // sees the flag before it enters the loop.
    thread_->request_stop();
    if (const auto w = hook_window()) (void)desktop_.windows.post_message(w, win::kWmQuit, 0, 0);
}

bool WindowsInputCapture::finished() const {
    std::lock_guard lock(mu_);
    return !thread_ || thread_->finished();
}

void WindowsInputCapture::windows_input_thread(const PartThread::Run& run) {
    if (auto display = desktop_.display_power) {
        // On a thread of its own, so that a slow display driver holds up neither the hooks nor the
        // core's stop; the one of an earlier run has long returned.
        prewarm_.reset();
        try {
            prewarm_ = std::make_unique<PartThread>(
                std::nullopt, [display, clock = capture_->env.clock](PartThread::Run) {
                    display_wake_prewarm(*display, clock);
                });
        } catch (const std::system_error& e) {
            logging::warn(kInputLogTarget, "[input:wake] failed to start display wake prewarm: {}", e.what());
        }
    }
    hooks_.store_hook_state(capture_);
    {
        // The watchers end with this run of the thread: left running after an error, the watchdog
        // would end the core for a window that is gone, and a restart would add a second set.
        CaptureWatchers watchers(desktop_.windows, hooks_, *capture_);
        Status st = create_hook_window();
        if (st) watchers.start_watchdog(hook_window());
        if (st) st = install_hooks();
        if (st) st = message_loop(run);
        // The core's own stop ends the loop too; only an end nobody asked for is an error.
        if (!st && run.running()) logging::error(kInputLogTarget, "Input grab error: {}", st.error().text);
    }
    hooks_.keyboard_hook_handle = 0;
    hooks_.mouse_hook_handle = 0;
    hook_window_ = 0;
    capture_->running = false;
}

Status WindowsInputCapture::create_hook_window() {
    auto& windows = desktop_.windows;
    auto module = windows.get_module_handle();
    if (!module) return fail(fmt::format("GetModuleHandleW failed: {}", module.error().code));
    auto atom = windows.register_class(
        win::WindowClass{.style = 0, .proc = hook_window_class_proc(windows), .instance = *module,
                         .class_name = std::string(kHookWindowClass)});
    if (!atom && atom.error().code != win::kErrorClassAlreadyExists)
        return fail(fmt::format("hook message window class registration failed: {}", atom.error().code));
    auto window = windows.create_window(win::WindowCreation{.ex_style = win::kWsExToolWindow,
                                                            .class_name = std::string(kHookWindowClass),
                                                            .title = std::string(kHookWindowTitle),
                                                            .style = win::kWsPopup,
                                                            .x = 0,
                                                            .y = 0,
                                                            .width = 1,
                                                            .height = 1,
                                                            .instance = *module});
    if (!window) return fail(fmt::format("hook message window creation failed: {}", window.error().code));
    (void)windows.set_window_long_ptr(*window, win::kGwlpUserData, reinterpret_cast<std::intptr_t>(&hooks_));
    windows.show_window(*window, win::kSwHide);
    const win::RawInputDevice mouse{win::kHidUsagePageGeneric, win::kHidUsageMouse, win::kRidevInputSink, *window};
    const bool raw_ok = desktop_.input.register_raw_input_devices(std::span(&mouse, 1)).has_value();
    hooks_.raw_mouse_registered = raw_ok;
    logging::info(kInputLogTarget, "[input:hook] hidden input window created raw_mouse_ok={}", raw_ok);
    hook_window_ = window->value;
    return {};
}

Status WindowsInputCapture::install_hooks() {
    auto& input = desktop_.input;
    auto module = desktop_.windows.get_module_handle();
    if (!module) return fail(fmt::format("GetModuleHandleW failed: {}", module.error().code));
    auto keyboard = input.set_windows_hook_ex(
        win::KeyboardHookProc([this](int code, win::WParam message, const win::KeyboardHookRecord& r) {
            return hooks_.keyboard_hook_proc(code, message, r);
        }),
        *module, 0);
    if (!keyboard) return fail(fmt::format("keyboard hook failed: {}", keyboard.error().code));
    auto mouse = input.set_windows_hook_ex(
        win::MouseHookProc([this](int code, win::WParam message, const win::MouseHookRecord& r) {
            return hooks_.mouse_hook_proc(code, message, r);
        }),
        *module, 0);
    if (!mouse) {
        input.unhook_windows_hook_ex(*keyboard);
        return fail(fmt::format("mouse hook failed: {}", mouse.error().code));
    }
    if (auto old = hooks_.keyboard_hook_handle.exchange(keyboard->value)) input.unhook_windows_hook_ex({old});
    if (auto old = hooks_.mouse_hook_handle.exchange(mouse->value)) input.unhook_windows_hook_ex({old});
    logging::info(kInputLogTarget, "[input:hook] installed keyboard=0x{} mouse=0x{} module=0x{}", hex(keyboard->value),
                  hex(mouse->value), hex(module->value));
    logging::info(kInputLogTarget, "[input:hook] Windows low-level keyboard/mouse hooks installed thread={}",
                  desktop_.windows.current_thread_id());
    return {};
}

Status WindowsInputCapture::message_loop(const PartThread::Run& run) {
    auto& windows = desktop_.windows;
    if (!run.running()) return fail("windows input hook message loop received WM_QUIT");
    win::Message msg;
    for (;;) {
        const int r = windows.get_message(msg);
        if (r == 0) return fail("windows input hook message loop received WM_QUIT");
        if (r < 0) return fail("windows input hook GetMessageW failed: -1");
        windows.translate_message(msg);
        windows.dispatch_message(msg);
    }
}

}  // namespace korvane::input

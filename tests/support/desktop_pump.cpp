#include "desktop_pump.hpp"

#include <string>

namespace korvane::test {

namespace {
constexpr std::uint32_t kWmHang = 0x8000 + 1;  // WM_APP + 1
}

DesktopPump::DesktopPump(sim::Desktop& desktop, std::function<void(sim::Desktop&)> setup) : desktop_(desktop) {
    std::promise<void> ready;
    auto ready_future = ready.get_future();
    thread_ = std::jthread([this, setup = std::move(setup), &ready] {
        static std::atomic<int> serial{0};
        const std::string cls = "KorvaneTestPump" + std::to_string(serial++);
        auto module = desktop_.get_module_handle();
        win::WindowClass wc;
        wc.class_name = cls;
        wc.instance = *module;
        wc.proc = [this](win::WindowHandle w, std::uint32_t m, win::WParam wp, win::LParam lp) -> win::LResult {
            if (m == kWmHang) {
                entered_.set_value();
                resumed_future_.wait();
                return 0;
            }
            return desktop_.def_window_proc(w, m, wp, lp);
        };
        (void)desktop_.register_class(wc);
        win::WindowCreation c;
        c.class_name = cls;
        c.style = win::kWsPopup;
        c.instance = *module;
        window_ = *desktop_.create_window(c);
        thread_id_ = desktop_.current_thread_id();
        if (setup) setup(desktop_);
        ready.set_value();
        win::Message msg;
        while (desktop_.get_message(msg) > 0) {
            desktop_.translate_message(msg);
            desktop_.dispatch_message(msg);
        }
    });
    ready_future.wait();
}

DesktopPump::~DesktopPump() {
    resume();
    (void)desktop_.post_message(window_, win::kWmQuit, 0, 0);
}

void DesktopPump::hang() {
    if (hung_.exchange(true)) return;
    auto entered = entered_.get_future();
    (void)desktop_.post_message(window_, kWmHang, 0, 0);
    entered.wait();
}

void DesktopPump::resume() {
    if (hung_.exchange(false)) resumed_.set_value();
}

}  // namespace korvane::test

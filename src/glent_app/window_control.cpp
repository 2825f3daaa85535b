#include "glent_app/window_control.hpp"

#include "glent_app/ui_texts.hpp"

namespace korvane::glent_app {

using win::LParam;
using win::LResult;
using win::WindowHandle;
using win::WParam;

// The previous procedure of every subclassed window. Lock order: `mu` is a leaf; it is never held
// while a window procedure runs.
struct ActivationFix::State {
    explicit State(win::WindowActivation& s) : seam(s) {}
    win::WindowActivation& seam;
    std::mutex mu;
    std::map<std::uint64_t, win::WindowProcRef> previous;
    win::WindowProcRef self;

    void strip(WindowHandle h) {
        const auto style = static_cast<std::uint64_t>(seam.get_window_long_ptr(h, win::kGwlExStyle));
        if ((style & (win::kWsExNoActivate | win::kWsExTransparent)) == 0) return;
        const std::uint64_t cleared = style & ~static_cast<std::uint64_t>(win::kWsExNoActivate | win::kWsExTransparent);
        seam.set_window_long_ptr(h, win::kGwlExStyle, static_cast<std::int64_t>(cleared));
        seam.set_window_pos(h, WindowHandle{}, 0, 0, 0, 0,
                            win::kSwpFrameChanged | win::kSwpNoZOrder | win::kSwpNoMove | win::kSwpNoSize);
    }

    LResult forward(WindowHandle h, std::uint32_t message, WParam w, LParam l) {
        win::WindowProcRef prev;
        {
            std::lock_guard lock(mu);
            auto it = previous.find(h.value);
            if (it != previous.end()) prev = it->second;
        }
        if (!prev) return seam.def_window_proc(h, message, w, l);
        return seam.call_window_proc(prev, h, message, w, l);
    }

    LResult wndproc(WindowHandle h, std::uint32_t message, WParam w, LParam l) {
        switch (message) {
            case win::kWmShowWindow:
            case win::kWmWindowPosChanged:
            case win::kWmStyleChanged:
                strip(h);
                return forward(h, message, w, l);
            case win::kWmMouseActivate: {
                strip(h);
                const LResult r = forward(h, message, w, l);
                return r == win::kMaNoActivate || r == win::kMaNoActivateAndEat ? win::kMaActivate : r;
            }
            case win::kWmNcHitTest: {
                const LResult r = forward(h, message, w, l);
                return r == win::kHtTransparent ? win::kHtClient : r;
            }
            case win::kWmNcDestroy: {
                win::WindowProcRef prev;
                {
                    std::lock_guard lock(mu);
                    auto it = previous.find(h.value);
                    if (it != previous.end()) {
                        prev = it->second;
                        previous.erase(it);
                    }
                }
                if (!prev) return seam.def_window_proc(h, message, w, l);
                seam.set_window_proc(h, prev);
                return seam.call_window_proc(prev, h, message, w, l);
            }
            default: return forward(h, message, w, l);
        }
    }
};

ActivationFix::ActivationFix(win::WindowActivation& seam) : state_(std::make_shared<State>(seam)) {
    std::weak_ptr<State> weak = state_;
    state_->self = std::make_shared<const win::WindowProc>([weak](WindowHandle h, std::uint32_t m, WParam w, LParam l) {
        if (auto s = weak.lock()) return s->wndproc(h, m, w, l);
        return LResult{0};
    });
}

ActivationFix::~ActivationFix() = default;

void ActivationFix::strip_activation_styles(WindowHandle window) {
    if (window) state_->strip(window);
}

void ActivationFix::install(WindowHandle window) {
    if (!window) return;
    state_->strip(window);
    {
        std::lock_guard lock(state_->mu);
        if (state_->previous.count(window.value)) return;
    }
    if (state_->seam.get_window_proc(window) == state_->self) return;
    win::WindowProcRef prev = state_->seam.set_window_proc(window, state_->self);
    if (prev) {
        std::lock_guard lock(state_->mu);
        state_->previous[window.value] = std::move(prev);
    }
}

bool ActivationFix::installed(WindowHandle window) const {
    return state_->seam.get_window_proc(window) == state_->self;
}

void localize_tray_labels(TrayHandle& tray, config::UiLanguage language, bool hidden) {
    const UiTexts& t = ui_texts_for_language(language);
    tray.set_labels(std::string(t[hidden ? 21 : 20]), std::string(t[22]));
}

bool minimize_watch_hides(GuiState& state, bool minimized, GuiStateFields::Instant now) {
    if (!minimized) return false;
    return state.with([&](GuiStateFields& f) {
        if (f.activation_grace_until) {
            if (now < *f.activation_grace_until) return false;
            f.activation_grace_until.reset();
        }
        return !f.window_hidden;
    });
}

void clear_minimized(QWindow& window) {
    if (window.windowStates() & Qt::WindowMinimized) {
        window.setWindowStates(window.windowStates() & ~Qt::WindowMinimized);
    }
}

MainWindowControl::MainWindowControl(QQuickWindow* window, MainWindow* state, std::shared_ptr<GuiState> gui_state,
                                     std::shared_ptr<TrayHandle> tray, UiTimers& timers, win::WindowActivation& seam,
                                     Clock clock)
    : window_(window),
      state_(state),
      gui_state_(std::move(gui_state)),
      tray_(std::move(tray)),
      timers_(timers),
      seam_(seam),
      clock_(std::move(clock)),
      fix_(seam) {}

config::UiLanguage MainWindowControl::language() const {
    return state_ ? language_for_menu_index(state_->language_index()) : config::UiLanguage::English;
}

bool MainWindowControl::minimized() const {
    return window_ && (window_->windowStates() & Qt::WindowMinimized);
}

void MainWindowControl::show_steps() {
    if (!window_) return;
    window_->show();
    clear_minimized(*window_);
    bring_window_to_front();
}

void MainWindowControl::show_main_window() {
    show_steps();
    gui_state_->with([&](GuiStateFields& f) {
        f.window_hidden = false;
        f.activation_grace_until = clock_.now() + kActivationGrace;
    });
    for (auto& t : reshows_) {
        if (t) t->cancel();
    }
    reshows_.clear();
    for (auto delay : kReshowDelays) {
        // A re-show acts only while the window is still meant to be shown: one that fired after a hide
        // would bring the window back while the state (and the tray's toggle) say it is hidden.
        reshows_.push_back(timers_.single_shot(delay, [this] {
            if (!window_ || gui_state_->with([](GuiStateFields& f) { return f.window_hidden; })) return;
            show_steps();
        }));
    }
    if (tray_) localize_tray_labels(*tray_, language(), false);
}

void MainWindowControl::hide_main_window() {
    for (auto& t : reshows_) {
        if (t) t->cancel();
    }
    reshows_.clear();
    if (window_) {
        clear_minimized(*window_);
        window_->hide();
    }
    gui_state_->with([](GuiStateFields& f) { f.window_hidden = true; });
    if (tray_) localize_tray_labels(*tray_, language(), true);
}

void MainWindowControl::capture_main_window_handle() {
    if (!window_) return;
    const WindowHandle h = seam_.native_window(static_cast<std::uint64_t>(window_->winId()));
    if (!h) return;
    handle_ = h;
    fix_.install(h);
}

void MainWindowControl::bring_window_to_front() {
    capture_main_window_handle();
    if (window_) {
        window_->raise();
        window_->requestActivate();
    }
    const WindowHandle h = handle_;
    if (!h) return;
    fix_.install(h);
    seam_.show_window(h, win::kSwRestore);
    const win::ThreadId current = seam_.get_current_thread_id();
    const WindowHandle fg = seam_.get_foreground_window();
    const win::ThreadId fg_thread = fg ? seam_.get_window_thread_process_id(fg) : 0;
    const win::ThreadId window_thread = seam_.get_window_thread_process_id(h);
    bool attached_fg = false;
    bool attached_window = false;
    if (fg_thread != 0 && fg_thread != current) attached_fg = seam_.attach_thread_input(current, fg_thread, true);
    if (window_thread != 0 && window_thread != current && window_thread != fg_thread) {
        attached_window = seam_.attach_thread_input(current, window_thread, true);
    }
    seam_.set_window_pos(h, WindowHandle{win::kHwndTop}, 0, 0, 0, 0,
                         win::kSwpShowWindow | win::kSwpNoMove | win::kSwpNoSize);
    seam_.bring_window_to_top(h);
    seam_.set_foreground_window(h);
    seam_.set_active_window(h);
    seam_.set_focus(h);
    if (attached_window) seam_.attach_thread_input(current, window_thread, false);
    if (attached_fg) seam_.attach_thread_input(current, fg_thread, false);
}

}  // namespace korvane::glent_app

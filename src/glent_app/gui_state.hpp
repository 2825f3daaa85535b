#pragma once
// The records that the GUI's threads share: the GUI state (the stored configuration and what the UI
// thread remembers between a user action and the core's next status), the tray handle through which
// the tray's events arrive and the tray is shut down, and the tray menu's two label cells. Each has a
// mutex of its own; code that needs two takes one at a time.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "config/app_config.hpp"
#include "core_ipc/core_status.hpp"
#include "screen_layout/model.hpp"
#include "updater/check.hpp"

namespace korvane::glent_app {

// The GUI's decoded core status: all fields of the current form, the router's device ids absent when
// an older form was read.
using CoreStatusSnapshot = core_ipc::CoreStatus;

// A card drag's start as the card drag area recorded it.
struct CardDragStart {
    std::int32_t node_x = 0;
    std::int32_t node_y = 0;
    float view_offset_x = 0;
    float view_offset_y = 0;
    float view_scale = 1;
};

// The node under a pointer drag with the drag's working values: where the card was grabbed (layout
// units from its top-left corner), the canvas view frozen at the press, and the pointer's last canvas
// position (the release reports none of its own).
struct PointerDrag {
    screen_layout::ScreenNodeId node;
    float grab_x = 0;
    float grab_y = 0;
    float view_offset_x = 0;
    float view_offset_y = 0;
    float view_scale = 1;
    float pointer_x = 0;
    float pointer_y = 0;
};

struct GuiStateFields {
    using Instant = std::chrono::steady_clock::time_point;

    std::optional<std::uint64_t> render_signature;
    std::optional<CoreStatusSnapshot> last_status;
    std::optional<Instant> drag_guard_since;
    std::optional<Instant> activation_grace_until;
    std::map<std::string, CardDragStart> drag_starts;
    config::AppConfig config;
    bool pending_sharing = false;
    std::optional<Instant> pending_sharing_since;
    std::optional<PointerDrag> pointer_drag_node;
    bool desired_sharing = true;
    bool pointer_drag_active = false;
    bool window_hidden = false;
    // The update notice shown (or last shown: closing it from its page keeps it), for a language change.
    std::optional<updater::UpdateNotice> update_notice;
};

class GuiState {
public:
    explicit GuiState(config::AppConfig config) { fields_.config = std::move(config); }

    // Runs `f` on the fields under the state's lock and returns what it returns.
    template <class F>
    auto with(F&& f) {
        std::lock_guard lock(mu_);
        return f(fields_);
    }

private:
    std::mutex mu_;
    GuiStateFields fields_;
};

// One text of the tray menu, read by the tray thread when it builds the menu.
class TrayLabelCell {
public:
    explicit TrayLabelCell(std::string text) : text_(std::move(text)) {}
    std::string get() const {
        std::lock_guard lock(mu_);
        return text_;
    }
    void set(std::string text) {
        std::lock_guard lock(mu_);
        text_ = std::move(text);
    }

private:
    mutable std::mutex mu_;
    std::string text_;
};

inline constexpr std::string_view kTrayShowLabel = "Show Korvane";
inline constexpr std::string_view kTrayQuitLabel = "Quit Korvane";

// The tray thread's events (one byte each), first in first out.
class TrayEventQueue {
public:
    void push(std::uint8_t event) {
        std::lock_guard lock(mu_);
        events_.push_back(event);
    }
    std::vector<std::uint8_t> take_all() {
        std::lock_guard lock(mu_);
        std::vector<std::uint8_t> out(events_.begin(), events_.end());
        events_.clear();
        return out;
    }

private:
    std::mutex mu_;
    std::deque<std::uint8_t> events_;
};

struct TrayState {
    std::shared_ptr<TrayEventQueue> events;
    std::shared_ptr<TrayLabelCell> show_label;
    std::shared_ptr<TrayLabelCell> quit_label;
    std::uintptr_t window = 0;  // the tray window's native handle; 0 when it never answered
    std::thread thread;
    // Posts the close message to the tray window.
    std::function<void(std::uintptr_t window)> post_close;
    // The window of a tray that answered after the start stopped waiting; 0 while none came.
    std::function<std::uintptr_t()> late_window;
    // Set by the tray thread as its last step.
    std::shared_ptr<std::atomic<bool>> finished;
};

class TrayHandle {
public:
    TrayHandle() = default;
    explicit TrayHandle(TrayState state) : state_(std::move(state)) {}

    // The events queued so far, without waiting; none once the tray has been shut down.
    std::vector<std::uint8_t> drain_events();

    // Installs a started tray (replacing none: a handle holds one tray in its life).
    void install(TrayState state);

    // Takes the tray state out and ends the tray: the close message when the window is known (or has
    // come late since the start stopped waiting), then the wait for the thread; the event queue goes
    // last. A second call finds nothing and does nothing. A thread whose window never became known
    // cannot be told to close: it is joined when it has already ended, else left to end with the
    // process rather than waited for.
    void shutdown();

    // Rewrites both menu texts while the tray runs; nothing once it has been shut down.
    void set_labels(const std::string& show, const std::string& quit);

    // The menu's two texts now; the defaults once the tray has been shut down.
    std::pair<std::string, std::string> labels() const;

    bool has_tray() const {
        std::lock_guard lock(mu_);
        return state_.has_value();
    }

private:
    mutable std::mutex mu_;
    std::optional<TrayState> state_;
};

}  // namespace korvane::glent_app

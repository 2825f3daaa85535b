#include "glent_app/gui_state.hpp"

namespace korvane::glent_app {

std::vector<std::uint8_t> TrayHandle::drain_events() {
    std::lock_guard lock(mu_);
    if (!state_ || !state_->events) return {};
    return state_->events->take_all();
}

void TrayHandle::set_labels(const std::string& show, const std::string& quit) {
    std::lock_guard lock(mu_);
    if (!state_) return;
    if (state_->show_label) state_->show_label->set(show);
    if (state_->quit_label) state_->quit_label->set(quit);
}

std::pair<std::string, std::string> TrayHandle::labels() const {
    std::lock_guard lock(mu_);
    if (!state_ || !state_->show_label || !state_->quit_label) {
        return {std::string(kTrayShowLabel), std::string(kTrayQuitLabel)};
    }
    return {state_->show_label->get(), state_->quit_label->get()};
}

void TrayHandle::install(TrayState state) {
    std::lock_guard lock(mu_);
    if (!state_) state_ = std::move(state);
}

void TrayHandle::shutdown() {
    std::optional<TrayState> taken;
    {
        std::lock_guard lock(mu_);
        taken.swap(state_);
    }
    if (!taken) return;
    if (taken->window == 0 && taken->late_window) taken->window = taken->late_window();
    if (taken->window != 0) {
        if (taken->post_close) taken->post_close(taken->window);
        if (taken->thread.joinable()) taken->thread.join();
    } else if (taken->thread.joinable()) {
        if (taken->finished && taken->finished->load()) {
            taken->thread.join();
        } else {
            taken->thread.detach();
        }
    }
    taken->show_label.reset();
    taken->quit_label.reset();
    taken->post_close = nullptr;
    taken->late_window = nullptr;
    taken->events.reset();
}

}  // namespace korvane::glent_app

#include "core/core_state.hpp"

namespace korvane::core {

void push_recent_error(CoreState& state, std::string text) {
    if (state.recent_errors.empty() || state.recent_errors.back() != text) state.recent_errors.push_back(std::move(text));
    while (state.recent_errors.size() > kMaxRecentErrors) state.recent_errors.pop_front();
}

void publish_layout_to_input(CoreState& state) {
    state.links.input->publish_layout_to_router(state.layout);
    std::lock_guard lock(state.shared_layout->mu);
    state.shared_layout->layout = state.layout;
}

}  // namespace korvane::core

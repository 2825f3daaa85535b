#include "glent_app/update_check.hpp"

#include <pthread.h>

#include <system_error>
#include <thread>

#include "glent_app/core_control.hpp"
#include "logging.hpp"
#include "updater/fetch.hpp"

namespace korvane::glent_app {

namespace {

void post_outcome(updater::CheckOutcome outcome, bool manual, UiPoster& poster, QPointer<UpdatePage> page) {
    auto post = [&](std::function<void(UpdatePage&)> work) {
        (void)poster.post([page, work = std::move(work)] {
            if (page) work(*page);
        });
    };
    if (auto* failed = std::get_if<updater::CheckFailed>(&outcome)) {
        logging::warn(kLogTarget, "[gui:glent] update check failed: {}", failed->error);
        if (manual) post([error = failed->error](UpdatePage& p) { p.show_update_check_failed(error); });
    } else if (std::holds_alternative<updater::CheckSkipped>(outcome)) {
        if (manual) post([](UpdatePage& p) { p.show_up_to_date(); });
    } else if (std::holds_alternative<updater::CheckUpToDate>(outcome)) {
        post([manual](UpdatePage& p) { p.withdraw_update_notice(manual); });
    } else {
        post([notice = std::get<updater::UpdateNotice>(std::move(outcome))](UpdatePage& p) {
            p.show_update_page(notice);
        });
    }
}

}  // namespace

std::function<Result<std::string>(std::stop_token)> real_update_fetch() {
    return [](std::stop_token stop) {
        return updater::fetch_update_body(updater::fetch_settings_from_env(), updater::real_fetch_deps(), stop);
    };
}

void UpdateChecks::start(std::shared_ptr<GuiState> state, bool manual, const UpdateCheckDeps& deps,
                         std::shared_ptr<UiPoster> poster, QPointer<UpdatePage> page) {
    if (!deps.fetch_body) return;
    std::lock_guard lock(mu_);
    if (stopped_) return;
    // A finished thread has nothing left but its exit, so these joins do not hold the UI up.
    std::erase_if(checks_, [](Check& c) { return c.done->load(); });
    auto done = std::make_shared<std::atomic<bool>>(false);
    try {
        std::jthread thread([state = std::move(state), manual, deps, poster = std::move(poster), page,
                             done](std::stop_token stop) {
            ::pthread_setname_np(::pthread_self(), std::string(kUpdateCheckThreadName).substr(0, 15).c_str());
            const auto language = state ? state->with([](GuiStateFields& f) { return f.config.language; })
                                        : config::detect_ui_language();
            updater::CheckDeps check{[&] { return deps.fetch_body(stop); }, deps.now_ms, deps.state_path};
            auto outcome = updater::check_update(manual, language, check);
            // A check stopped with its session has no one left to tell.
            if (!stop.stop_requested()) post_outcome(std::move(outcome), manual, *poster, page);
            done->store(true);
        });
        checks_.push_back(Check{std::move(thread), std::move(done)});
    } catch (const std::system_error& e) {
        logging::warn(kLogTarget, "[gui:glent] failed to spawn update check: {}", e.what());
    }
}

void UpdateChecks::stop() {
    std::vector<Check> checks;
    {
        std::lock_guard lock(mu_);
        stopped_ = true;
        checks = std::move(checks_);
        checks_.clear();
    }
    for (auto& c : checks) c.thread.request_stop();
    // The jthreads join as `checks` goes.
}

}  // namespace korvane::glent_app

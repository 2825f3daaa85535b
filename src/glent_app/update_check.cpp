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

std::function<Result<std::string>()> real_update_fetch() {
    return [] { return updater::fetch_update_body(updater::fetch_settings_from_env(), updater::real_fetch_deps()); };
}

void start_update_check(std::shared_ptr<GuiState> state, bool manual, const UpdateCheckDeps& deps,
                        std::shared_ptr<UiPoster> poster, QPointer<UpdatePage> page) {
    if (!deps.fetch_body) return;
    try {
        std::thread([state = std::move(state), manual, deps, poster = std::move(poster), page] {
            ::pthread_setname_np(::pthread_self(), std::string(kUpdateCheckThreadName).substr(0, 15).c_str());
            const auto language = state ? state->with([](GuiStateFields& f) { return f.config.language; })
                                        : config::detect_ui_language();
            updater::CheckDeps check{deps.fetch_body, deps.now_ms, deps.state_path};
            post_outcome(updater::check_update(manual, language, check), manual, *poster, page);
        }).detach();
    } catch (const std::system_error& e) {
        logging::warn(kLogTarget, "[gui:glent] failed to spawn update check: {}", e.what());
    }
}

}  // namespace korvane::glent_app

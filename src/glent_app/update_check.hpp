#pragma once
// The update check's thread: it reads the UI language, runs the check, and hands the outcome to the
// update page on the UI thread. It never touches a window.
#include <QPointer>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "glent_app/gui_state.hpp"
#include "glent_app/ui_poster.hpp"
#include "glent_app/update_page.hpp"
#include "util/error.hpp"
#include "util/time.hpp"

namespace korvane::glent_app {

inline constexpr std::string_view kUpdateCheckThreadName = "korvane-update-check";

struct UpdateCheckDeps {
    // Fetches update.json, giving up early once its stop token is requested. Without one no check is
    // started at all, so a test that supplies none never reaches an update server.
    std::function<Result<std::string>(std::stop_token)> fetch_body;
    std::function<u128()> now_ms = unix_millis_u128;
    std::filesystem::path state_path;
};

// The real fetch: the locations of this build (or KORVANE_UPDATE_URLS), curl.exe, then libcurl.
std::function<Result<std::string>(std::stop_token)> real_update_fetch();

// The check threads of one GUI session. Each check runs on a thread of its own, and the caller never
// waits for it; stop() (also run by the destructor) asks the running checks to give up their fetch
// and joins them, so no check outlives the session, logs after it or posts to a page that is gone.
class UpdateChecks {
public:
    UpdateChecks() = default;
    UpdateChecks(const UpdateChecks&) = delete;
    UpdateChecks& operator=(const UpdateChecks&) = delete;
    ~UpdateChecks() { stop(); }

    // Starts one check. Once the poster is closed its outcome is dropped; after stop() nothing starts.
    void start(std::shared_ptr<GuiState> state, bool manual, const UpdateCheckDeps& deps,
               std::shared_ptr<UiPoster> poster, QPointer<UpdatePage> page);
    void stop();

private:
    struct Check {
        std::jthread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::mutex mu_;
    std::vector<Check> checks_;  // finished ones are joined at the next start
    bool stopped_ = false;
};

}  // namespace korvane::glent_app

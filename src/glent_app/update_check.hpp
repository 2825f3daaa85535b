#pragma once
// The update check's thread: it reads the UI language, runs the check, and hands the outcome to the
// update page on the UI thread. It never touches a window.
#include <QPointer>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "glent_app/gui_state.hpp"
#include "glent_app/ui_poster.hpp"
#include "glent_app/update_page.hpp"
#include "util/error.hpp"
#include "util/time.hpp"

namespace korvane::glent_app {

inline constexpr std::string_view kUpdateCheckThreadName = "korvane-update-check";

struct UpdateCheckDeps {
    // Fetches update.json. Without one no check is started at all, so a test that supplies none
    // never reaches an update server.
    std::function<Result<std::string>()> fetch_body;
    std::function<u128()> now_ms = unix_millis_u128;
    std::filesystem::path state_path;
};

// The real fetch: the locations of this build (or KORVANE_UPDATE_URLS), curl.exe, then libcurl.
std::function<Result<std::string>()> real_update_fetch();

// Starts one check on a thread of its own and returns without waiting for it. The thread keeps
// what it uses alive; once the poster is closed its outcome is dropped.
void start_update_check(std::shared_ptr<GuiState> state, bool manual, const UpdateCheckDeps& deps,
                        std::shared_ptr<UiPoster> poster, QPointer<UpdatePage> page);

}  // namespace korvane::glent_app

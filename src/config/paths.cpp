#include "config/paths.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "util/acting_user.hpp"

namespace korvane::config {

namespace fs = std::filesystem;

std::optional<fs::path> data_dir_from(std::string_view xdg, std::string_view home) {
    if (!xdg.empty() && fs::path(xdg).is_absolute()) return fs::path(xdg) / "Korvane";
    if (!home.empty() && fs::path(home).is_absolute()) return fs::path(home) / ".config" / "Korvane";
    return std::nullopt;
}

std::optional<fs::path> data_dir() {
    if (auto acting = acting_user_folders()) return acting->config_home / "Korvane";
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    return data_dir_from(xdg ? xdg : "", home ? home : "");
}

fs::path data_dir_path(std::string_view name) {
    if (auto d = data_dir()) return *d / name;
    return fs::path(".") / "Korvane" / name;
}

fs::path app_config_path() { return data_dir_path("app_config.bin"); }
fs::path peer_credentials_path() { return data_dir_path("peer_credentials.bin"); }

std::optional<fs::path> screen_layout_path() {
    if (auto d = data_dir()) return *d / "screen_layout.bin";
    return std::nullopt;
}

std::optional<fs::path> input_devices_path() {
    if (auto d = data_dir()) return *d / "input_devices.bin";
    return std::nullopt;
}

fs::path ipc_dir() { return data_dir_path("ipc"); }
fs::path ipc_commands_dir() { return ipc_dir() / "commands"; }
fs::path core_state_path() { return ipc_dir() / "core_state.bin"; }
fs::path gui_commands_dir() { return ipc_dir() / "gui_commands"; }
fs::path update_state_path() { return data_dir_path("update_state.bin"); }

Result<fs::path> user_temp_dir() {
    const char* base = std::getenv("TMPDIR");
    fs::path root = (base && *base) ? fs::path(base) : fs::path("/tmp");
    if (auto acting = acting_user_folders()) root = acting->temp;
    fs::path dir = root / ("korvane-" + std::to_string(::getuid()));
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        return fail(Error::from_errno("cannot create temporary folder " + dir.string(), errno));
    }
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) {
        return fail(Error::from_errno("cannot inspect temporary folder " + dir.string(), errno));
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0) {
        return fail("temporary folder " + dir.string() + " is not a private folder of this user");
    }
    return dir;
}

Result<fs::path> clipboard_cache_dir() {
    auto t = user_temp_dir();
    if (!t) return fail(t.error());
    return *t / "Korvane" / "clipboard-cache";
}

}  // namespace korvane::config

#include "config/developer_config.hpp"

#include <string>

#include "config/paths.hpp"
#include "util/text.hpp"
#include "logging.hpp"
#include "util/fs.hpp"
#include "util/utf8.hpp"

namespace korvane::config {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLogTarget = "korvane::config";
constexpr std::string_view kFileName = "developer_config.txt";
constexpr std::string_view kPayloadKey = "log_network_payload_details";

std::optional<bool> flag_value(std::string_view value) {
    for (std::string_view on : {"1", "true", "yes", "on"}) {
        if (value == on) return true;
    }
    for (std::string_view off : {"0", "false", "no", "off"}) {
        if (value == off) return false;
    }
    return std::nullopt;
}

}  // namespace

std::vector<fs::path> developer_config_candidates(const fs::path& data_folder_file,
                                                  const std::optional<fs::path>& executable_dir,
                                                  const std::optional<fs::path>& current_dir) {
    std::vector<fs::path> out{data_folder_file};
    for (const auto& dir : {executable_dir, current_dir}) {
        if (!dir) continue;
        fs::path candidate = *dir / kFileName;
        // path::operator== compares component by component, so "a//b" equals "a/b".
        if (candidate != out.back()) out.push_back(std::move(candidate));
    }
    return out;
}

std::vector<fs::path> developer_config_candidates() {
    std::error_code ec;
    std::optional<fs::path> exe_dir;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && exe.has_parent_path()) exe_dir = exe.parent_path();
    std::optional<fs::path> cwd;
    fs::path here = fs::current_path(ec);
    if (!ec && !here.empty()) cwd = here;
    return developer_config_candidates(data_dir_path(kFileName), exe_dir, cwd);
}

std::optional<bool> parse_developer_config(std::string_view text) {
    while (!text.empty()) {
        auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        line = line.substr(0, line.find('#'));
        auto eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        if (trim(line.substr(0, eq)) != kPayloadKey) continue;
        return flag_value(ascii_lower(trim(line.substr(eq + 1))));
    }
    return std::nullopt;
}

bool developer_config_load(std::span<const fs::path> candidates) {
    for (const auto& path : candidates) {
        auto bytes = read_file(path);
        if (!bytes || !valid_utf8(bytes->data(), bytes->size())) continue;
        auto value = parse_developer_config({reinterpret_cast<const char*>(bytes->data()), bytes->size()});
        if (!value) continue;
        if (*value) {
            logging::warn(kLogTarget, "[config] developer network detail logging enabled path={}", path.string());
        }
        return *value;
    }
    return false;
}

bool developer_config_load() {
    auto candidates = developer_config_candidates();
    return developer_config_load(candidates);
}

bool developer_network_payload_details() {
    static const bool value = developer_config_load();
    return value;
}

}  // namespace korvane::config

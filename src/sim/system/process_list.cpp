// The process list on this machine: /proc. A process's simulated logon session is its user and its
// data folder, read from its environment, so the simulated machines of one host (same uid, one data
// folder each) never see each other's programs.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string_view>

#include "config/paths.hpp"
#include "win/process_list.hpp"

namespace korvane::win {

namespace fs = std::filesystem;

namespace {

// What the kernel links /proc/PID/exe to; " (deleted)" marks an image replaced on disk since the start
// (a rebuild), which still is the program that runs from that path.
std::optional<fs::path> exe_link(std::uint32_t pid) {
    std::error_code ec;
    auto target = fs::read_symlink(fs::path("/proc") / std::to_string(pid) / "exe", ec);
    if (ec || target.empty()) return std::nullopt;
    std::string text = target.string();
    constexpr std::string_view kDeleted = " (deleted)";
    if (text.ends_with(kDeleted)) text.resize(text.size() - kDeleted.size());
    return fs::path(text);
}

std::optional<std::uint32_t> parent_of(std::uint32_t pid) {
    std::ifstream in(fs::path("/proc") / std::to_string(pid) / "stat");
    std::string line;
    if (!std::getline(in, line)) return std::nullopt;
    // "PID (COMM) STATE PPID ...": COMM may hold spaces and parentheses, so read after the last ')'.
    auto close = line.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream rest(line.substr(close + 1));
    std::string state;
    std::uint32_t ppid = 0;
    if (!(rest >> state >> ppid)) return std::nullopt;
    return ppid;
}

std::optional<std::string> environment_value(const std::string& environ_bytes, std::string_view name) {
    std::string_view rest = environ_bytes;
    while (!rest.empty()) {
        auto end = rest.find('\0');
        std::string_view entry = rest.substr(0, end);
        if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=') {
            return std::string(entry.substr(name.size() + 1));
        }
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::vector<ProcessEntry>> snapshot_processes() {
    std::error_code ec;
    fs::directory_iterator proc("/proc", ec);
    if (ec) return std::nullopt;
    std::vector<std::pair<ProcessEntry, std::optional<fs::path>>> all;
    for (const auto& entry : proc) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isdigit(c); })) {
            continue;
        }
        auto pid = static_cast<std::uint32_t>(std::stoul(name));
        // Processes of other users cannot be read; they appear without a file name, as a snapshot
        // shows the system's processes.
        auto exe = exe_link(pid);
        all.push_back({{pid, exe ? exe->filename().string() : std::string()}, exe});
    }
    std::map<std::uint32_t, std::optional<fs::path>> image_of;
    for (const auto& [e, exe] : all) image_of[e.pid] = exe;
    std::vector<ProcessEntry> out;
    for (auto& [e, exe] : all) {
        // A child that a program forked to start another one still shows the parent's image until it
        // executes its own; Windows creates processes with their image, so such a child is not listed.
        auto parent = parent_of(e.pid);
        if (exe && parent) {
            auto it = image_of.find(*parent);
            if (it != image_of.end() && it->second == exe) continue;
        }
        out.push_back(std::move(e));
    }
    return out;
}

std::optional<fs::path> process_image_path(std::uint32_t pid) { return exe_link(pid); }

bool process_in_own_session(std::uint32_t pid) {
    const fs::path dir = fs::path("/proc") / std::to_string(pid);
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || st.st_uid != ::getuid()) return false;
    std::ifstream in(dir / "environ", std::ios::binary);
    if (!in) return false;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto theirs = config::data_dir_from(environment_value(bytes, "XDG_CONFIG_HOME").value_or(""),
                                        environment_value(bytes, "HOME").value_or(""));
    auto ours = config::data_dir();
    if (!theirs || !ours) return false;
    std::error_code ec;
    auto a = fs::weakly_canonical(*theirs, ec);
    if (ec) a = *theirs;
    auto b = fs::weakly_canonical(*ours, ec);
    if (ec) b = *ours;
    return a == b;
}

}  // namespace korvane::win

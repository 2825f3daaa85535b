#include "sim/control/file_verbs.hpp"

#include <charconv>
#include <optional>

#include "sim/clipboard/file_paste.hpp"

namespace korvane::sim {

namespace {

ControlReply copy_files(Machine& machine, std::span<const std::string> args) {
    const bool cut = args[0] == "--cut";
    const auto paths = args.subspan(cut ? 1 : 0);
    if (paths.empty()) return {"no paths to copy", {}};
    if (auto st = machine.clipboard().copy_files(paths, cut); !st) return {st.error().text, {}};
    return {std::nullopt, {}};
}

std::optional<std::uint64_t> byte_count(const std::string& t) {
    std::uint64_t n = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
    if (ec != std::errc{} || end != t.data() + t.size()) return std::nullopt;
    return n;
}

// Replies with "stored PATH" per entry made, "error TEXT" per entry that failed and "performed N"
// for the drop effect reported (0: none).
ControlReply paste_files(Machine& machine, std::span<const std::string> args) {
    FilePasteOptions options;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--read-only") {
            options.read_only = true;
        } else if (args[i] == "--hglobal") {
            options.global_memory = true;
        } else if (args[i] == "--release-after" && i + 1 < args.size()) {
            options.release_after = byte_count(args[++i]);
            if (!options.release_after) return {"--release-after takes a byte count", {}};
        } else if (args[i] == "--hold-after" && i + 2 < args.size()) {
            options.hold_after = byte_count(args[++i]);
            if (!options.hold_after) return {"--hold-after takes a byte count", {}};
            options.resume_when = args[++i];
        } else {
            return {"paste-files takes DIR [--read-only] [--hglobal] [--release-after N] [--hold-after N FILE]", {}};
        }
    }
    auto report = paste_files_into(machine.clipboard(), args[0], options);
    if (!report) return {report.error().text, {}};
    std::vector<std::string> values;
    for (const auto& s : report->stored) values.push_back("stored " + s);
    for (const auto& e : report->errors) values.push_back("error " + e);
    values.push_back("performed " + std::to_string(report->performed_effect));
    return {std::nullopt, std::move(values)};
}

// A paste moves whole files from the peer.
constexpr std::chrono::minutes kFilePasteLimit{10};

constexpr ControlVerb kFileVerbs[] = {
    {"copy-files", "[--cut] PATH...", "the user copies (or cuts) the files and folders at these absolute paths", 1,
     kAnyArgumentCount, copy_files},
    {"paste-files", "DIR [--read-only] [--hglobal] [--release-after N] [--hold-after N FILE]",
     "the file manager pastes the clipboard's virtual files into the folder DIR; --hold-after stops reading "
     "after N bytes until FILE exists",
     1, 8, paste_files,
     kFilePasteLimit},
};

}  // namespace

std::span<const ControlVerb> file_control_verbs() { return kFileVerbs; }

}  // namespace korvane::sim

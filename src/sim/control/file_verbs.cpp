#include "sim/control/file_verbs.hpp"

namespace korvane::sim {

namespace {

ControlReply copy_files(Machine& machine, std::span<const std::string> args) {
    const bool cut = args[0] == "--cut";
    const auto paths = args.subspan(cut ? 1 : 0);
    if (paths.empty()) return {"no paths to copy", {}};
    if (auto st = machine.clipboard().copy_files(paths, cut); !st) return {st.error().text, {}};
    return {std::nullopt, {}};
}

constexpr ControlVerb kFileVerbs[] = {
    {"copy-files", "[--cut] PATH...", "the user copies (or cuts) the files and folders at these absolute paths", 1,
     kAnyArgumentCount, copy_files},
};

}  // namespace

std::span<const ControlVerb> file_control_verbs() { return kFileVerbs; }

}  // namespace korvane::sim

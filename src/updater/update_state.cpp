#include "updater/update_state.hpp"

#include "config/paths.hpp"
#include "record/codec.hpp"
#include "util/fs.hpp"

namespace korvane::updater {

UpdateState load_update_state(const std::filesystem::path& path) {
    auto bytes = read_file(path);
    if (!bytes) return {};
    auto state = record::decode<UpdateState>(*bytes);
    if (!state) return {};
    return std::move(*state);
}

Status save_update_state(const std::filesystem::path& path, const UpdateState& state) {
    if (auto st = create_private_dirs(path.parent_path()); !st) return st;
    return write_file_atomic(path, record::encode(state));
}

UpdateState load_update_state() { return load_update_state(config::update_state_path()); }
Status save_update_state(const UpdateState& state) { return save_update_state(config::update_state_path(), state); }

void remember_dismissed_version(const std::filesystem::path& path, const std::string& version) {
    UpdateState state = load_update_state(path);
    state.dismissed_version = version;
    (void)save_update_state(path, state);
}

}  // namespace korvane::updater

#include "config/input_devices.hpp"

#include <vector>

#include "config/damaged_record.hpp"
#include "config/paths.hpp"
#include "record/codec.hpp"
#include "util/fs.hpp"

namespace korvane::config {

WithheldInputDevices load_input_preferences() {
    auto path = input_devices_path();
    if (!path) return {};
    auto bytes = read_record_file(*path);
    if (!bytes) return {};
    auto ids = record::decode<std::vector<std::string>>(*bytes);
    if (!ids) {
        keep_damaged_record(*path, ids.error().text());
        return {};
    }
    return WithheldInputDevices(ids->begin(), ids->end());
}

Status save_input_preferences(const WithheldInputDevices& withheld) {
    auto path = input_devices_path();
    if (!path) return {};
    if (auto st = create_private_dirs(path->parent_path()); !st) return st;
    std::vector<std::string> ids(withheld.begin(), withheld.end());
    return write_file_atomic(*path, record::encode(ids));
}

}  // namespace korvane::config

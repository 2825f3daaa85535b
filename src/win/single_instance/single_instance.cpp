#include "win/single_instance/single_instance.hpp"

#include "logging.hpp"
#include "win/wide_string.hpp"

namespace korvane::single_instance {

std::string single_instance_mutex_name(std::string_view role) {
    std::string name(kMutexPrefix);
    name += role;
    return name;
}

SingleInstance acquire_single_instance(std::string_view role) {
    auto created = win::create_mutex(win::to_utf16(single_instance_mutex_name(role)), true);
    if (!created) {
        logging::warn(kLogTarget, "Failed to create single-instance mutex: {}", created.error().text);
        return Unavailable{};
    }
    if (created->already_exists) {
        created->handle.close();
        return AlreadyRunning{};
    }
    return Acquired{std::move(created->handle)};
}

}  // namespace korvane::single_instance

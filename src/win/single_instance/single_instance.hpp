#pragma once
// One process per role ("core", "gui") and user session, through a named mutex that the process
// holds for its whole life. The two roles use different names and never block each other.
#include <string>
#include <string_view>
#include <variant>

#include "win/named_mutex.hpp"

namespace korvane::single_instance {

inline constexpr std::string_view kLogTarget = "korvane::single_instance::platform";
inline constexpr std::string_view kMutexPrefix = "Local\\Korvane.SingleInstance.";

// "Local\Korvane.SingleInstance." followed by the role.
std::string single_instance_mutex_name(std::string_view role);

// The mutex is held until the handle is closed or destroyed; keep it until the process exits.
struct Acquired {
    win::MutexHandle handle;
};
// Another process of the same role and session holds the mutex.
struct AlreadyRunning {};
// The mutex could not be created (logged); the caller goes on as if it were alone.
struct Unavailable {};

using SingleInstance = std::variant<Acquired, AlreadyRunning, Unavailable>;

SingleInstance acquire_single_instance(std::string_view role);

}  // namespace korvane::single_instance

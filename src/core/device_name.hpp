#pragma once
// The name under which this machine shows itself: in the layout, in the status file, to peers.
#include <optional>
#include <string>
#include <string_view>

namespace korvane::core {

inline constexpr std::string_view kFallbackDeviceName = "Korvane Device";

// The first of these that is not blank, trimmed: the computer name, the COMPUTERNAME variable, the
// HOSTNAME variable; else "Korvane Device".
std::string device_name_from(std::optional<std::string_view> computer_name,
                             std::optional<std::string_view> computername_variable,
                             std::optional<std::string_view> hostname_variable);

// device_name_from this machine's computer name and environment, read anew on every call.
std::string device_name();

}  // namespace korvane::core

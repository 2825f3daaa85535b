#include "core/device_name.hpp"

#include <cstdlib>

#include "util/text.hpp"
#include "win/computer_name.hpp"

namespace korvane::core {

namespace {
std::optional<std::string_view> variable(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string_view(v);
}
}  // namespace

std::string device_name_from(std::optional<std::string_view> computer_name,
                             std::optional<std::string_view> computername_variable,
                             std::optional<std::string_view> hostname_variable) {
    for (auto candidate : {computer_name, computername_variable, hostname_variable}) {
        if (!candidate) continue;
        auto name = trim(*candidate);
        if (!name.empty()) return std::string(name);
    }
    return std::string(kFallbackDeviceName);
}

std::string device_name() {
    auto computer = win::computer_name();
    return device_name_from(computer ? std::optional<std::string_view>(*computer) : std::nullopt,
                            variable("COMPUTERNAME"), variable("HOSTNAME"));
}

}  // namespace korvane::core

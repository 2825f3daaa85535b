#pragma once
// The command-line flags that both programs take for set-up, install and uninstall, and the order in
// which they win over each other.
#include <span>
#include <string_view>

#include "elevation/elevation.hpp"

namespace korvane::install {

using elevation::kSystemSetupFlag;
inline constexpr std::string_view kUninstallFlag = "--korvane-uninstall";
inline constexpr std::string_view kUninstallHelperFlag = "--korvane-uninstall-helper";
inline constexpr std::string_view kInstallFlag = "--korvane-install";
inline constexpr std::string_view kInstallHelperFlag = "--korvane-install-helper";

enum class FlagAction { None, SystemSetup, Uninstall, Install };

// How an install or uninstall run was started: by the user, or as the elevated copy that a
// non-elevated run launched with the helper flag.
enum class Invocation { Direct, Helper };

struct FlagRequest {
    FlagAction action = FlagAction::None;
    Invocation invocation = Invocation::Direct;
};

// Each flag counts only when an argument equals it exactly. The system set-up wins over everything,
// then an uninstall flag over an install flag.
FlagRequest flag_request(std::span<const std::string_view> args);

}  // namespace korvane::install

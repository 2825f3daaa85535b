#include "install/flags.hpp"

#include <algorithm>

namespace korvane::install {

FlagRequest flag_request(std::span<const std::string_view> args) {
    auto has = [&](std::string_view flag) { return std::ranges::find(args, flag) != args.end(); };
    auto pick = [&](FlagAction action, std::string_view helper_flag) {
        return FlagRequest{action, has(helper_flag) ? Invocation::Helper : Invocation::Direct};
    };
    if (has(kSystemSetupFlag)) return {FlagAction::SystemSetup, Invocation::Direct};
    if (has(kUninstallFlag) || has(kUninstallHelperFlag)) return pick(FlagAction::Uninstall, kUninstallHelperFlag);
    if (has(kInstallFlag) || has(kInstallHelperFlag)) return pick(FlagAction::Install, kInstallHelperFlag);
    return {};
}

}  // namespace korvane::install

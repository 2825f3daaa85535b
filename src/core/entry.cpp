#include "core/entry.hpp"

#include <cstdio>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "core/runtime.hpp"
#include "install/actions.hpp"
#include "install/flags.hpp"
#include "logging.hpp"
#include "platform_setup/firewall.hpp"
#include "win/dpi_awareness.hpp"
#include "win/single_instance/single_instance.hpp"

namespace korvane::core {

int core_main(int argc, char** argv) {
    win::enable_dpi_awareness();
    logging::install();

    std::vector<std::string_view> args(argv, argv + argc);
    auto request = install::flag_request(args);
    switch (request.action) {
        case install::FlagAction::SystemSetup:
            install::system_setup();
            return 0;
        case install::FlagAction::Uninstall:
            return install::report_action_result(install::uninstall(request.invocation));
        case install::FlagAction::Install:
            return install::report_action_result(install::install(request.invocation));
        case install::FlagAction::None:
            break;
    }

    platform_setup::check_firewall_rules_at_start();

    auto instance = single_instance::acquire_single_instance("core");
    if (std::holds_alternative<single_instance::AlreadyRunning>(instance)) {
        logging::warn(kEntryLogTarget, "Korvane core instance is already running; exiting duplicate instance.");
        return 0;
    }

    logging::info(kEntryLogTarget, "Korvane core starting...");
    auto result = run_core_runtime();
    if (!result) {
        logging::error(kEntryLogTarget, "Korvane core failed: {}", result.error().text);
        fmt::print(stderr, "Korvane core failed: {}\n", result.error().text);
        std::fflush(stderr);
        return 1;
    }
    instance = single_instance::Unavailable{};  // closes the mutex handle
    return 0;
}

}  // namespace korvane::core

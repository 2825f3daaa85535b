#include "core/entry.hpp"

#include <cstdio>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "core/run.hpp"
#include "core/runtime.hpp"
#include "install/actions.hpp"
#include "install/flags.hpp"
#include "logging.hpp"
#include "platform_setup/firewall.hpp"
#include "sim/control/server.hpp"
#include "sim/machine/machine.hpp"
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

    // The one machine of this process, from its environment. Its control channel starts only once this
    // core holds the single-instance mutex, so that a duplicate start never takes the socket of the
    // core that runs; it stops after the runtime, when nothing of the core uses the machine any more.
    // The machine stands for this process's own system, so ending its process ends this one.
    auto setup = sim::machine_setup_from_environment();
    setup.desktop.exit_on_terminate = true;
    sim::Machine machine(setup);
    std::unique_ptr<sim::ControlServer> control;
    if (auto path = sim::control_socket_path()) {
        if (auto server = sim::ControlServer::start(machine, *path)) {
            control = std::move(*server);
        } else {
            logging::warn(sim::kLogTarget, "[sim] control channel not started: {}", server.error().text);
        }
    }

    logging::info(kEntryLogTarget, "Korvane core starting...");
    auto result = run_core_runtime([&machine] { return core_run(machine.platform()); });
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

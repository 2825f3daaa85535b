#include "glent_app/entry.hpp"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "core_ipc/gui_command.hpp"
#include "glent_app/application.hpp"
#include "glent_app/run_gui.hpp"
#include "install/actions.hpp"
#include "install/flags.hpp"
#include "logging.hpp"
#include "platform_setup/firewall.hpp"
#include "win/dpi_awareness.hpp"
#include "win/single_instance/single_instance.hpp"

namespace korvane::glent_app {

void stop_core_task() { install::stop_running_core(); }

void run_system_setup() { platform_setup::check_firewall_rules_at_start(); }

void run_system_setup_in_background() {
    try {
        std::thread(run_system_setup).detach();
    } catch (const std::system_error& e) {
        logging::warn(platform_setup::kLogTarget, "[setup] cannot start the set-up thread: {}", e.what());
    }
}

void request_show_main_window() {
    if (auto written = core_ipc::send_gui_command(core_ipc::ShowMainWindow{}); !written) {
        logging::warn(kEntryLogTarget, "Failed to ask running GUI to show its main window: {}", written.error().text);
    }
}

int gui_main(int argc, char** argv) {
    win::enable_dpi_awareness();
    logging::install();

    std::vector<std::string_view> args(argv, argv + argc);
    auto request = install::flag_request(args);
    install::ActionHooks hooks;
    hooks.runner = install::Runner::Gui;
    switch (request.action) {
        case install::FlagAction::SystemSetup:
            install::system_setup();
            return 0;
        case install::FlagAction::Uninstall:
            return install::report_action_result(install::uninstall(request.invocation, hooks));
        case install::FlagAction::Install:
            return install::report_action_result(install::install(request.invocation, hooks));
        case install::FlagAction::None:
            break;
    }

    auto instance = single_instance::acquire_single_instance("gui");
    if (std::holds_alternative<single_instance::AlreadyRunning>(instance)) {
        logging::warn(kEntryLogTarget, "Korvane GUI instance is already running; exiting duplicate instance.");
        request_show_main_window();
        return 0;
    }

    logging::info(kEntryLogTarget, "Korvane GUI starting...");
    prepare_web_engine();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/korvane/korvane-app-icon.png")));
    insert_font_substitutions();
    use_controls_style();

    GuiRunOptions options;
    options.args.assign(argv, argv + argc);
    options.update.fetch_body = real_update_fetch();
    auto result = run_gui(std::move(options));
    if (!result) {
        fmt::print(stderr, "Failed to run Korvane: {}\n", result.error().text);
        std::fflush(stderr);
        return kExitRunFailed;
    }
    instance = single_instance::Unavailable{};  // closes the mutex handle
    return 0;
}

}  // namespace korvane::glent_app

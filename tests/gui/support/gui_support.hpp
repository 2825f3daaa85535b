#pragma once
// Shared pieces of the GUI tests: screenshots for a person to look at, and a core system that starts
// nothing, so no GUI test outside a network namespace of its own can start a real core.
#include <QQuickWindow>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core_ipc/core_command.hpp"
#include "glent_app/core_control.hpp"

namespace korvane::test {

// Where the screenshots go: build/test-artifacts/gui/.
std::filesystem::path gui_artifact_dir();

// Grabs the window's pixels and saves them as NAME.png in gui_artifact_dir(); the path, or empty when
// the grab failed.
std::filesystem::path save_screenshot(QQuickWindow& window, const std::string& name);

// A core system with nothing running, whose start refuses. Tests replace the members they drive.
glent_app::CoreSystem quiet_core_system();

// Takes every command file the GUI wrote for the core, in order; unreadable ones fail the test.
std::vector<core_ipc::CoreCommand> take_core_commands();

// Processes events until `cond` holds or `limit` passes; whether it held.
bool pump_until(const std::function<bool()>& cond, std::chrono::milliseconds limit);
// Whether this program runs in a network namespace other than the one it was started in, that is,
// after rerun_in_private_network_namespace.
bool in_private_network_namespace();
// Runs this program again with the same arguments inside a fresh network namespace with only loopback
// (tests/tools/in-netns), for tests that start a core or reach servers. Returns only on failure, with
// the exit code to end with.
int rerun_in_private_network_namespace(int argc, char** argv);

// What assistive technology sees of a window, with QAccessible active: the names of its text nodes,
// the names of its image nodes, and every other node as "role class name". `include` picks the nodes
// by their objects (all when empty); the walk goes on below the nodes it leaves out.
struct AccessibleNodes {
    std::multiset<std::string> texts;
    std::vector<std::string> images;
    std::vector<std::string> others;
};
AccessibleNodes accessible_nodes(QQuickWindow& window, const std::function<bool(QObject*)>& include = {});

// Waits (processing events) until the window is exposed, at most `ms`.
bool wait_exposed(QQuickWindow& window, int ms = 5000);

// The class names of every object under `root`, by object and by visual parent, `root` included.
std::set<std::string> class_names_in_tree(QObject* root);

}  // namespace korvane::test

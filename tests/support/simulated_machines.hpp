#pragma once
// Real korvane-core processes on simulated machines of scripts/netns-harness: a network namespace,
// a host name and a data folder each, all on one private bridge. Commands and status files are
// reached as each machine's GUI would reach them.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core_ipc/core_status.hpp"
#include "process/process.hpp"
#include "util/socket_addr.hpp"
#include "stand_in_tools.hpp"
#include "test_env.hpp"

namespace korvane::test {

class SimulatedMachines {
public:
    // Creates `count` machines (nothing started). `log_filter` is the cores' KORVANE_LOG.
    explicit SimulatedMachines(int count, const std::string& log_filter = "info");
    ~SimulatedMachines();
    SimulatedMachines(const SimulatedMachines&) = delete;
    SimulatedMachines& operator=(const SimulatedMachines&) = delete;

    // Runs the harness with `args`; its standard output (trimmed), or none after failing the test.
    std::optional<std::string> harness(std::vector<std::string> args);
    bool start(int i);
    // Gives machine i the share name and password, starts its core and waits until it listens; the
    // machine's device id, or none after failing the test.
    std::optional<std::string> start_sharing(int i, const std::string& share_name, const std::string& password);
    // Machines 1 and 2 share under one name and password with their UDP discovery held, and 1 connects
    // to 2 by hand; `env` may set variables for each core's start. False after failing the test.
    bool connect_pair(const std::string& share_name, const std::string& password,
                      const std::function<void(int, EnvGuard&)>& env = {});
    bool stop(int i);
    // The GUI program on machine i, on an Xvfb of the machine's own; it starts the machine's core.
    bool start_gui(int i, std::vector<std::string> args = {});
    bool stop_gui(int i);
    // The GUI's exit code once it has ended (polled up to `limit`).
    std::optional<int> gui_exit_code(int i, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    // What the GUI and the core it started wrote.
    std::string gui_log(int i) const;
    bool gui_log_eventually_has(int i, const std::string& text,
                                std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    // The exit status of machine i's core once it has ended (polled up to `limit`): the low 8 bits of
    // its exit code, as Linux keeps them.
    std::optional<int> core_exit_code(int i, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    // The pid in machine i's core.pid (a core started with start), or 0.
    int core_pid(int i) const;
    // Runs `command` on machine i with its environment, whatever its exit code; none after failing
    // the test when it could not be run.
    std::optional<process::Output> exec(int i, std::vector<std::string> command,
                                        std::chrono::milliseconds limit = std::chrono::seconds(60));
    // korvane-sim on machine i with the verb and its arguments.
    std::optional<process::Output> sim(int i, std::vector<std::string> request,
                                       std::chrono::milliseconds limit = std::chrono::seconds(60));

    std::filesystem::path home(int i) const;
    SocketAddr listen_addr(int i);
    std::string log(int i) const;
    // Machine i's status read straight from its folder: unlike as_machine it leaves this process's
    // environment alone, which a GUI running here as another machine reads from its own threads.
    std::optional<core_ipc::CoreStatus> status_of(int i) const;
    // Polls machine i's log until it holds `text`.
    bool log_eventually_has(int i, const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

    // Runs `f` with the environment of machine i's GUI (its data and temporary folders).
    template <class F>
    auto as_machine(int i, F&& f) {
        EnvGuard env;
        set_machine_env(env, i);
        return f();
    }

private:
    void set_machine_env(EnvGuard& env, int i) const;

    IsolatedHome home_;
    StandInTools tools_{home_.env(), home_.root()};
    std::filesystem::path dir_;
};

// Polls (20 ms steps) until `cond` holds or `limit` passes.
bool within(std::chrono::milliseconds limit, const std::function<bool()>& cond);

std::size_t occurrences(const std::string& text, const std::string& part);

}  // namespace korvane::test

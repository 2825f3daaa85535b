#pragma once
// The stand-ins for the Windows tools (tests/tools: schtasks, netsh, net, taskkill, curl.exe), put
// first on PATH for the test and for every process it starts, with their call log and state in a
// private folder.
#include <filesystem>
#include <string>
#include <vector>

#include "process/process.hpp"
#include "test_env.hpp"

namespace korvane::test {

class StandInTools {
public:
    // Sets PATH, KORVANE_TOOL_LOG and KORVANE_TOOL_STATE through `env`, which undoes them.
    StandInTools(EnvGuard& env, const std::filesystem::path& dir);

    static std::filesystem::path tools_dir();

    // Every recorded call, oldest first, as the tool's name followed by its arguments.
    std::vector<std::vector<std::string>> calls() const;
    // The calls of one tool whose first argument (after the name) equals `verb`, or all when empty.
    std::vector<std::vector<std::string>> calls_of(const std::string& tool, const std::string& verb = "") const;
    void clear_calls();

    void set_not_elevated(bool on);
    // Space-separated "tool:verb" words; see tests/tools/standin-lib.sh.
    void set_failures(const std::string& words);

    // A simulated firewall rule as the netsh stand-in keeps it; key=value lines as `add` passed them.
    void put_rule(const std::string& name, const std::vector<std::string>& fields);
    bool has_rule(const std::string& name) const;
    std::filesystem::path task_definition(const std::string& task) const;

private:
    EnvGuard& env_;
    std::filesystem::path log_;
    std::filesystem::path state_;
};

// Runs a program to its end inside a network namespace of its own (tests/tools/in-netns), with a
// minute's limit; fails the test when it cannot be run.
process::Output run_in_own_netns(const std::filesystem::path& program, const std::vector<std::string>& args);

// For tests that start a real korvane-core: logs at info without colour, two runtime workers, and the
// four firewall rules in place for `program`, so that the start checks them and adds nothing.
void prepare_real_core(EnvGuard& env, StandInTools& tools, const std::filesystem::path& program);

}  // namespace korvane::test

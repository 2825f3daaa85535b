#pragma once
// A whole core in this process, on a simulated machine and with data folders of its own, as the
// program runs it (its own runtime, every part, the main loop), on loopback: the listener on
// 127.0.0.1 with a port the system picks, discovery on a loopback port that announces nowhere.
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "core_ipc/core_status.hpp"
#include "sim/machine/machine.hpp"
#include "test_env.hpp"
#include "util/acting_user.hpp"
#include "util/error.hpp"

namespace korvane::test {

// One simulated machine with its core, run on a thread of the test that acts for the machine's user.
class InProcessCore {
public:
    explicit InProcessCore(sim::MachineSetup setup = {});
    // A test that failed half-way still stops its core, as its GUI would.
    ~InProcessCore();
    InProcessCore(const InProcessCore&) = delete;
    InProcessCore& operator=(const InProcessCore&) = delete;

    // What this machine's GUI would do, in this machine's folders.
    template <class F>
    auto as_user(F&& f) {
        ActAsUser acting(folders());
        return f();
    }

    void start();
    // Waits for the run to return; its result.
    Status join();

    std::optional<core_ipc::CoreStatus> status_where(const std::function<bool(const core_ipc::CoreStatus&)>& accept);
    sim::Machine& machine() { return machine_; }

private:
    UserFolders folders() const;

    TempDir home_;
    sim::Machine machine_;
    std::thread runner_;
    Status result_;
};

}  // namespace korvane::test

#pragma once
// Real cores on simulated machines of the harness, all sharing, each connected to every other, with
// their screens laid out in one row from left to right in machine order: what the end-to-end tests of
// input and its latency benchmark drive. Machine i's screen and DPI are its own.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core_ipc/core_status.hpp"
#include "simulated_machines.hpp"

namespace korvane::test {

struct RowScreen {
    std::string screen = "1920x1080";  // as KORVANE_SIM_SCREEN takes it ("1536x864@-1536,0")
    unsigned dpi = 96;
};

class InputRow {
public:
    explicit InputRow(std::vector<RowScreen> screens, const std::string& log_filter = "info");

    // Starts every core with sharing on and a GUI session that a thread of this object keeps alive
    // with heartbeats, connects every pair by manual connects (discovery's port is held), lays the
    // screens out from left to right and waits until every core's status shows that row with every
    // machine online and enabled. False, after failing the test, otherwise.
    bool bring_up();

    SimulatedMachines& machines() { return m_; }
    int count() const { return static_cast<int>(screens_.size()); }
    const std::string& device(int i) const { return devices_.at(static_cast<std::size_t>(i - 1)); }
    // The screen's x in the row, relative to machine 1's screen.
    std::int32_t row_x(int i) const { return row_x_.at(static_cast<std::size_t>(i - 1)); }

    // korvane-sim on machine i: its standard output without the line end, or none after failing the
    // test when the verb failed.
    std::optional<std::string> sim(int i, std::vector<std::string> request);
    // The words of a reply ("injected", "app", ...), split at blanks.
    std::vector<std::string> sim_words(int i, std::vector<std::string> request);
    // Machine i's status once `accept` holds, polled up to `limit`; the last one read otherwise.
    std::optional<core_ipc::CoreStatus> status_where(int i, const std::function<bool(const core_ipc::CoreStatus&)>& accept,
                                                     std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Every machine's log, for failure messages.
    std::string logs() const;

private:
    bool layout_row_shown(const core_ipc::CoreStatus& s) const;

    SimulatedMachines m_;
    std::vector<RowScreen> screens_;
    std::vector<std::string> devices_;
    std::vector<std::int32_t> row_x_;
    std::vector<std::filesystem::path> command_dirs_;
    // Last, so that it stops before the machines go.
    std::jthread heartbeats_;
};

// The words of `text`, split at blanks.
std::vector<std::string> split_words(const std::string& text);

}  // namespace korvane::test

#include "input_row.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <thread>

#include "config/paths.hpp"
#include "core_files.hpp"
#include "util/text.hpp"

namespace korvane::test {

using namespace std::chrono_literals;
using core_ipc::CoreStatus;

namespace {

const screen_layout::ScreenNode* node_of(const CoreStatus& s, const std::string& device) {
    auto it = std::ranges::find_if(s.layout.screens, [&](const auto& n) { return n.device_id == device; });
    return it == s.layout.screens.end() ? nullptr : &*it;
}

}  // namespace

std::vector<std::string> split_words(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

InputRow::InputRow(std::vector<RowScreen> screens, const std::string& log_filter)
    : m_(static_cast<int>(screens.size()), log_filter), screens_(std::move(screens)) {}

bool InputRow::bring_up() {
    for (int i = 1; i <= count(); ++i)
        if (!m_.harness({"hold-udp", std::to_string(i), "19876"})) return false;
    // A GUI's heartbeats: a core without a GUI session keeps its own screen offline.
    const auto heartbeat = core_ipc::encode_core_command(core_ipc::GuiSessionHeartbeat{"input-row"});
    if (!heartbeat) {
        ADD_FAILURE() << heartbeat.error().text;
        return false;
    }
    for (int i = 1; i <= count(); ++i) {
        const auto& s = screens_[static_cast<std::size_t>(i - 1)];
        EnvGuard env;
        env.set("KORVANE_SIM_SCREEN", s.screen);
        env.set("KORVANE_SIM_DPI", std::to_string(s.dpi));
        auto id = m_.start_sharing(i, "input row", "secret");
        if (!id) return false;
        devices_.push_back(*id);
        command_dirs_.push_back(m_.as_machine(i, [] { return config::ipc_commands_dir(); }));
        (void)core_ipc::write_command_file(command_dirs_.back(), *heartbeat);
        m_.as_machine(i, [] { return write_command(core_ipc::SetSharing{true}); });
    }
    heartbeats_ = std::jthread([dirs = command_dirs_, bytes = *heartbeat](std::stop_token stop) {
        while (!stop.stop_requested()) {
            for (const auto& d : dirs) (void)core_ipc::write_command_file(d, bytes);
            for (int i = 0; i < 10 && !stop.stop_requested(); ++i) std::this_thread::sleep_for(100ms);
        }
    });
    for (int i = 1; i <= count(); ++i)
        for (int j = i + 1; j <= count(); ++j)
            m_.as_machine(i, [&] { return write_command(core_ipc::ManualConnect{m_.listen_addr(j), std::nullopt}); });

    // Machine 1's GUI lays the row out once it knows every screen and the greetings' layouts have
    // settled (a layout of another source still in flight would undo the edit).
    const auto knows_all = [&](const CoreStatus& s) {
        return std::ranges::all_of(devices_, [&](const auto& d) {
            const auto* n = node_of(s, d);
            return n && n->online && n->enabled;
        });
    };
    std::optional<CoreStatus> settled;
    const bool known = within(30s, [&] {
        auto now = m_.as_machine(1, [] { return read_status(); });
        if (!now || !knows_all(*now)) return false;
        std::this_thread::sleep_for(1500ms);
        auto later = m_.as_machine(1, [] { return read_status(); });
        settled = later;
        return later && later->layout == now->layout;
    });
    if (!known) {
        ADD_FAILURE() << "machine 1 does not know every screen:\n" << logs();
        return false;
    }
    auto layout = settled->layout;
    std::int32_t x = 0;
    for (int i = 1; i <= count(); ++i) {
        auto it = std::ranges::find_if(layout.screens, [&](const auto& n) { return n.device_id == device(i); });
        it->x = x;
        it->y = 0;
        row_x_.push_back(x);
        x += screen_layout::logical_screen_size(it->w, it->scale_milli);
    }
    m_.as_machine(1, [&] { return write_command(core_ipc::ApplyScreenLayout{layout}); });
    for (int i = 1; i <= count(); ++i) {
        auto s = status_where(i, [&](const CoreStatus& s) { return layout_row_shown(s); }, 20s);
        if (!s || !layout_row_shown(*s)) {
            std::string screens;
            if (s)
                for (const auto& n : s->layout.screens)
                    screens += " [" + n.device_id.value_or("?").substr(0, 8) + " x=" + std::to_string(n.x) +
                               " y=" + std::to_string(n.y) + (n.online ? " online" : "") + (n.enabled ? " enabled" : "") +
                               "]";
            ADD_FAILURE() << "machine " << i << " does not show the row:" << screens << "\n" << logs();
            return false;
        }
    }
    for (int i = 1; i <= count(); ++i) {
        const bool hooked = within(10s, [&] {
            auto out = m_.sim(i, {"hooks"});
            return out && trim(out->stdout_bytes) == "2";
        });
        if (!hooked) {
            ADD_FAILURE() << "machine " << i << " does not capture input:\n" << m_.log(i);
            return false;
        }
    }
    return true;
}

// Each core keeps its own screen where it was, so the row is compared relative to machine 1's screen.
bool InputRow::layout_row_shown(const CoreStatus& s) const {
    const auto* first = node_of(s, device(1));
    if (!first) return false;
    for (int i = 1; i <= count(); ++i) {
        const auto* n = node_of(s, device(i));
        if (!n || !n->online || !n->enabled || n->x - first->x != row_x(i) || n->y != first->y) return false;
    }
    return true;
}

std::optional<std::string> InputRow::sim(int i, std::vector<std::string> request) {
    const std::string verb = request.front();
    auto out = m_.sim(i, std::move(request));
    if (!out) return std::nullopt;
    if (out->status.code != 0) {
        ADD_FAILURE() << "korvane-sim " << verb << " on machine " << i << ": " << out->stderr_bytes;
        return std::nullopt;
    }
    return std::string(trim(out->stdout_bytes));
}

std::vector<std::string> InputRow::sim_words(int i, std::vector<std::string> request) {
    return split_words(sim(i, std::move(request)).value_or(""));
}

std::optional<CoreStatus> InputRow::status_where(int i, const std::function<bool(const CoreStatus&)>& accept,
                                                 std::chrono::milliseconds limit) {
    return m_.as_machine(i, [&] { return wait_for_status(accept, limit); });
}

std::string InputRow::logs() const {
    std::string out;
    for (int i = 1; i <= count(); ++i) out += "--- machine " + std::to_string(i) + ":\n" + m_.log(i);
    return out;
}

}  // namespace korvane::test

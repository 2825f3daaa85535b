#pragma once
// An input router on a simulated machine, with the route channel's far end and a recording focus
// guard, on a clock that only moves when told to.
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "input/capture.hpp"
#include "sim/machine/machine.hpp"
#include "win/input/local_pointer.hpp"

namespace korvane::test {

class RecordingGuard final : public input::FocusGuard {
public:
    bool command(bool on) override;
    bool anchor(double x, double y) override;
    std::vector<bool> commands();
    std::vector<input::PointF> anchors();
    bool accept = true;

private:
    std::mutex mu_;
    std::vector<bool> commands_;
    std::vector<input::PointF> anchors_;
};

// The desktop's pointer, with every warp it was asked for.
class RecordingPointer final : public input::LocalPointer {
public:
    RecordingPointer(win::DesktopInput& desktop, const win::Display& display) : inner_(desktop, display) {}
    void set_cursor_visible(bool visible) override { inner_.set_cursor_visible(visible); }
    Status move_cursor_absolute(double x, double y) override;
    std::pair<std::int32_t, std::int32_t> pointer_to_os(double x, double y) override { return inner_.pointer_to_os(x, y); }
    // The rig's events do not move the desktop's cursor, so unless told to follow it the pointer
    // does not know where the cursor is, and every warp the router asks for is made.
    std::optional<std::pair<std::int32_t, std::int32_t>> cursor_os_position() override {
        return follows_cursor ? inner_.cursor_os_position() : std::nullopt;
    }
    std::vector<input::PointF> warps();
    bool follows_cursor = false;

private:
    input::DesktopPointer inner_;
    std::mutex mu_;
    std::vector<input::PointF> warps_;
};

struct RouterRigOptions {
    sim::MachineSetup machine = {};
    bool trace = false;
};

class RouterRig {
public:
    explicit RouterRig(screen_layout::ScreenLayout layout, RouterRigOptions options = {});

    // input_router_handle_event; the pass-local answer.
    bool send(const input::CapturedEvent& event, std::optional<input::PointF> raw_delta = std::nullopt);
    bool move(double x, double y) { return send(input::MouseMove{x, y}); }
    bool raw_move(double x, double y, double dx, double dy) { return send(input::MouseMove{x, y}, input::PointF{dx, dy}); }
    bool key(input::KeyName k, bool press);
    bool button(input::MouseButton b, bool press);
    // The items sent since the last call.
    std::vector<input::InputRouteItem> items();
    // ShowCursor's counter on the machine.
    int cursor_count();
    void advance(std::chrono::milliseconds d) { clock.advance(d); }
    input::InputRouter& router() { return capture->router; }

    ManualClock clock;
    sim::Machine machine;
    RecordingPointer pointer;
    RecordingGuard guard;
    std::shared_ptr<input::InputCapture> capture;
    Receiver<input::InputRouteItem> rx;
};

// Layouts: this machine ("dev-local") at the origin and peers (192.168.1.N, "dev-N") around it.
screen_layout::ScreenNode rig_local(std::uint32_t w = 1920, std::uint32_t h = 1080, std::uint32_t scale = 1000);
screen_layout::ScreenNode rig_peer(std::uint8_t n, std::int32_t x, std::int32_t y, std::uint32_t w = 1920,
                                   std::uint32_t h = 1080, std::uint32_t scale = 1000, bool online = true);
screen_layout::ScreenLayout rig_layout(std::vector<screen_layout::ScreenNode> screens);
screen_layout::ScreenNodeId rig_peer_id(std::uint8_t n);
SocketAddr rig_peer_addr(std::uint8_t n);

}  // namespace korvane::test

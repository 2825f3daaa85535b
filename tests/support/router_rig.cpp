#include "router_rig.hpp"

#include <string>

#include "screen_layout_fixtures.hpp"

namespace korvane::test {

bool RecordingGuard::command(bool on) {
    std::lock_guard lock(mu_);
    commands_.push_back(on);
    return accept;
}

bool RecordingGuard::anchor(double x, double y) {
    std::lock_guard lock(mu_);
    anchors_.push_back({x, y});
    return accept;
}

std::vector<bool> RecordingGuard::commands() {
    std::lock_guard lock(mu_);
    return commands_;
}

std::vector<input::PointF> RecordingGuard::anchors() {
    std::lock_guard lock(mu_);
    return anchors_;
}

Status RecordingPointer::move_cursor_absolute(double x, double y) {
    {
        std::lock_guard lock(mu_);
        warps_.push_back({x, y});
    }
    return inner_.move_cursor_absolute(x, y);
}

std::vector<input::PointF> RecordingPointer::warps() {
    std::lock_guard lock(mu_);
    return std::exchange(warps_, {});
}

RouterRig::RouterRig(screen_layout::ScreenLayout layout, RouterRigOptions options)
    : machine(options.machine), pointer(machine.desktop(), machine.display()) {
    auto [tx, receiver] = make_channel<input::InputRouteItem>(kUnbounded);
    rx = std::move(receiver);
    input::RouterEnv env{clock, &pointer, &guard, options.trace};
    capture = std::make_shared<input::InputCapture>(env, std::move(layout), std::move(tx), input::CaptureScreen{});
}

bool RouterRig::send(const input::CapturedEvent& event, std::optional<input::PointF> raw_delta) {
    return input::input_router_handle_event(*capture, event, raw_delta);
}

bool RouterRig::key(input::KeyName k, bool press) {
    const auto key = input::Key::named(k);
    return press ? send(input::KeyPress{key}) : send(input::KeyRelease{key});
}

bool RouterRig::button(input::MouseButton b, bool press) {
    return press ? send(input::ButtonPress{b}) : send(input::ButtonRelease{b});
}

std::vector<input::InputRouteItem> RouterRig::items() {
    std::vector<input::InputRouteItem> out;
    for (;;) {
        auto r = rx.try_receive();
        if (r.status != Receiver<input::InputRouteItem>::TryStatus::Item) return out;
        out.push_back(std::move(*r.value));
    }
}

int RouterRig::cursor_count() { return machine.desktop().cursor().display_count; }

SocketAddr rig_peer_addr(std::uint8_t n) { return addr4(n); }
screen_layout::ScreenNodeId rig_peer_id(std::uint8_t n) { return screen_layout::peer_id(addr4(n)); }

screen_layout::ScreenNode rig_local(std::uint32_t w, std::uint32_t h, std::uint32_t scale) {
    return local_node_at({.w = w, .h = h, .device_id = "dev-local", .scale_milli = scale});
}

screen_layout::ScreenNode rig_peer(std::uint8_t n, std::int32_t x, std::int32_t y, std::uint32_t w, std::uint32_t h,
                                   std::uint32_t scale, bool online) {
    return peer_node(n, {.x = x, .y = y, .w = w, .h = h, .online = online, .device_id = "dev-" + std::to_string(n),
                         .scale_milli = scale});
}

screen_layout::ScreenLayout rig_layout(std::vector<screen_layout::ScreenNode> screens) {
    screen_layout::ScreenLayout l;
    l.layout_version = 1;
    l.screens = std::move(screens);
    return l;
}

}  // namespace korvane::test

// Seeded random runs of three machines in one process, each a simulated desktop with its input
// router and its injection side, joined by an in-memory link: the first machine's user presses and
// releases keys and buttons, crosses onto the others' screens and back, turns the wheel; focus
// messages arrive from the others, machines drop off the link and come back, sharing and capture go
// off and on, the input desktop resets. Whatever happened, once the user has let go of everything,
// no key and no button is down on any desktop, and no injection side holds anything.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <iostream>
#include <map>
#include <random>
#include <set>

#include "core/core_links.hpp"
#include "router_rig.hpp"
#include "screen_layout_fixtures.hpp"
#include "win/input/inject.hpp"

namespace korvane::input {
namespace {

using namespace std::chrono_literals;
using screen_layout::ScreenLayout;

constexpr int kMachines = 3;

std::uint64_t seed_from_environment() {
    if (const char* s = std::getenv("KORVANE_TEST_SEED")) return std::strtoull(s, nullptr, 10);
    return std::random_device{}();
}

std::string device_of(int i) { return "dev-" + std::to_string(i + 1); }
SocketAddr addr_of(int i) { return test::addr4(static_cast<std::uint8_t>(i + 1)); }

// The world: A at the origin, B right of it, C below it; each machine sees itself as the Local
// screen and the others as peers, online as the link says.
ScreenLayout view_of(int self, const std::array<bool, kMachines>& linked) {
    const std::array<std::pair<std::int32_t, std::int32_t>, kMachines> at = {{{0, 0}, {1920, 0}, {0, 1080}}};
    ScreenLayout layout;
    layout.layout_version = 1;
    for (int i = 0; i < kMachines; ++i) {
        const test::NodeSpec spec{.x = at[i].first, .y = at[i].second, .online = i == self || (linked[self] && linked[i]),
                                  .device_id = device_of(i)};
        layout.screens.push_back(i == self ? test::local_node_at(spec)
                                           : test::make_node(screen_layout::peer_id(addr_of(i)), spec));
    }
    return layout;
}

// The keys the user presses, as the physical keyboard reports them.
struct PhysicalKeyOf {
    KeyName name;
    sim::PhysicalKey key;
};
constexpr PhysicalKeyOf kKeys[] = {
    {KeyName::A, {0x41, 0x1E, false}},          {KeyName::S, {0x53, 0x1F, false}},
    {KeyName::ShiftLeft, {0xA0, 0x2A, false}},  {KeyName::ControlLeft, {0xA2, 0x1D, false}},
    {KeyName::Space, {0x20, 0x39, false}},      {KeyName::RightArrow, {0x27, 0x4D, true}},
};
constexpr sim::PhysicalButton kButtons[] = {sim::PhysicalButton::Left, sim::PhysicalButton::Right,
                                            sim::PhysicalButton::Middle};

struct Side {
    explicit Side(int self, const std::array<bool, kMachines>& linked)
        : rig(view_of(self, linked)), injector(rig.capture, rig.machine.desktop(), rig.machine.display(), false) {
        auto [tx, rx] = make_channel<InjectItem>(kUnbounded);
        inject_tx.emplace(tx);
        inject_rx = std::move(rx);
        links.attach(rig.capture);
        links.attach_injection(std::move(tx));
        links.publish_layout_to_router(view_of(self, linked));  // as the core does at start-up
        rig.capture->capturing = true;
    }

    test::RouterRig rig;
    Injector injector;
    core::CaptureInputLinks links;
    std::optional<Sender<InjectItem>> inject_tx;
    Receiver<InjectItem> inject_rx;
};

class World {
public:
    explicit World(std::uint64_t seed) : rng_(seed) {
        for (int i = 0; i < kMachines; ++i) sides_.push_back(std::make_unique<Side>(i, linked_));
    }

    void step() {
        switch (pick(14)) {
            case 0:
            case 1:
            case 2: key_event(); break;
            case 3: button_event(); break;
            case 4:
            case 5:
            case 6: move(); break;
            case 7: wheel(); break;
            case 8: focus_from_peer(); break;
            case 9: toggle_link(); break;
            case 10: sharing_change(); break;
            case 11: capture_switch(); break;
            case 12: desktop_reset(); break;
            default: advance(std::chrono::milliseconds(pick(300))); break;
        }
        carry();
    }

    // The user lets go of everything physically held, with capture and sharing as they are.
    void release_all() {
        for (const auto& k : kKeys)
            if (keys_down_.contains(static_cast<int>(k.name))) physical_key(k, false);
        for (int b = 0; b < 3; ++b)
            if (buttons_down_.contains(b)) physical_button(b, false);
        carry();
    }

    void check(std::string context) {
        for (const auto& t : trail_) context += "\n  " + t;
        trail_.clear();
        for (int i = 0; i < kMachines; ++i) {
            auto& d = sides_[static_cast<std::size_t>(i)]->rig.machine.desktop();
            ASSERT_TRUE(d.settle()) << context;
            for (int vk = 1; vk < 256; ++vk)
                EXPECT_FALSE(d.key_down(static_cast<std::uint16_t>(vk))) << context << ": key " << vk << " down on " << device_of(i);
            for (auto b : kButtons) EXPECT_FALSE(d.button_down(b)) << context << ": button down on " << device_of(i);
            auto& c = *sides_[static_cast<std::size_t>(i)]->rig.capture;
            std::lock_guard lock(c.injected_mu);
            EXPECT_TRUE(c.injected.keys.empty() && c.injected.buttons.empty()) << context << ": held by injection on " << device_of(i);
        }
    }

private:
    // Capture off, keyboard sharing off and a desktop reset make the router let go of the keys it
    // holds; those still down are then untracked.
    void forget_held_keys() { untracked_.insert(keys_down_.begin(), keys_down_.end()); }

    // What happened in the current sequence, for the failure message.
    void note(std::string what) { trail_.push_back(std::move(what)); }
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    Side& side(int i) { return *sides_[static_cast<std::size_t>(i)]; }
    InputCapture& driver() { return *side(0).rig.capture; }

    void advance(std::chrono::milliseconds d) {
        for (auto& s : sides_) s->rig.advance(d);
    }

    // What the hooks do with a physical event: while capturing the router decides, and an event it
    // lets through (or every event while not capturing) reaches the desktop.
    bool routed_through(const CapturedEvent& e, std::optional<PointF> raw = std::nullopt) {
        return !driver().capturing || side(0).rig.send(e, raw);
    }

    void physical_key(const PhysicalKeyOf& k, bool down) {
        advance(19ms);
        if (down && !keys_down_.contains(static_cast<int>(k.name)) && !(driver().capturing && driver().share_keyboard))
            untracked_.insert(static_cast<int>(k.name));
        if (!down) untracked_.erase(static_cast<int>(k.name));
        const Key key = Key::named(k.name);
        const bool local = routed_through(down ? CapturedEvent{KeyPress{key}} : CapturedEvent{KeyRelease{key}});
        if (local) side(0).rig.machine.desktop().physical_key_event(k.key, down);
        note(fmt::format("key {:#x} {}{}", k.key.vk, down ? "down" : "up", local ? " local" : ""));
        if (down)
            keys_down_.insert(static_cast<int>(k.name));
        else
            keys_down_.erase(static_cast<int>(k.name));
    }

    void physical_button(int code, bool down) {
        const auto b = button_from_code(static_cast<std::uint8_t>(code));
        const bool local = routed_through(down ? CapturedEvent{ButtonPress{b}} : CapturedEvent{ButtonRelease{b}});
        if (local) side(0).rig.machine.desktop().physical_button_event(kButtons[code], down);
        note(fmt::format("button {} {}{}", code, down ? "down" : "up", local ? " local" : ""));
        if (down)
            buttons_down_.insert(code);
        else
            buttons_down_.erase(code);
    }

    void key_event() {
        const auto& k = kKeys[static_cast<std::size_t>(pick(static_cast<int>(std::size(kKeys))))];
        const bool down = keys_down_.contains(static_cast<int>(k.name));
        // Sometimes an auto-repeat press; not of a key that went down while the router did not see
        // keys or that it let go of since (forget_held_keys): repeated
        // while remote, it would go to the peer and its release after it, so it would stay down
        // here, where nothing tells the router about it.
        const bool repeat = down && !untracked_.contains(static_cast<int>(k.name)) && pick(4) == 0;
        physical_key(k, !down || repeat);
    }

    void button_event() {
        const int code = pick(3);
        physical_button(code, !buttons_down_.contains(code));
    }

    void move() {
        bool local;
        {
            std::lock_guard lock(driver().router_mu);
            local = screen_layout::is_local(side(0).rig.router().route_target);
        }
        note(local ? "move at an edge" : "remote move");
        if (local) {
            // Towards the right edge (B) or the bottom edge (C).
            if (pick(2) == 0) {
                const double y = pick(1080);
                routed_through(MouseMove{1900, y});
                routed_through(MouseMove{1915, y});
            } else {
                const double x = pick(1920);
                routed_through(MouseMove{x, 1060});
                routed_through(MouseMove{x, 1075});
            }
        } else {
            routed_through(MouseMove{960, 540}, PointF{static_cast<double>(pick(1601) - 800), static_cast<double>(pick(1601) - 800)});
        }
    }

    void wheel() { routed_through(Wheel{0, pick(5) - 2}); }

    // Another machine's user took over: its focus message reaches A's injection side.
    void focus_from_peer() {
        const int from = 1 + pick(2);
        if (!linked_[0] || !linked_[static_cast<std::size_t>(from)]) return;
        const std::string target = device_of(pick(kMachines));
        note(fmt::format("focus {} from {}", target, device_of(from)));
        deliver(0, from, protocol::InputFocus{target, device_of(from), pick(1920), pick(1080)});
    }

    void toggle_link() {
        const int i = pick(kMachines);
        linked_[static_cast<std::size_t>(i)] = !linked_[static_cast<std::size_t>(i)];
        note(fmt::format("{} {}", device_of(i), linked_[static_cast<std::size_t>(i)] ? "back on the link" : "off the link"));
        for (int s = 0; s < kMachines; ++s) side(s).links.publish_layout_to_router(view_of(s, linked_));
    }

    void sharing_change() {
        using protocol::InputDeviceKind;
        const std::vector<protocol::InputDeviceInfo> devices = {
            {"k", "Keyboard 1", InputDeviceKind::Keyboard, pick(3) != 0}, {"m", "Mouse 1", InputDeviceKind::Mouse, pick(3) != 0}};
        note(fmt::format("sharing keyboard={} mouse={}", devices[0].shared, devices[1].shared));
        if (!devices[0].shared) forget_held_keys();
        apply_input_capture_settings(driver(), devices);
    }

    void capture_switch() {
        note(driver().capturing ? "capture off" : "capture on");
        if (driver().capturing) forget_held_keys();
        if (driver().capturing)
            stop_input_capture(driver());
        else
            driver().capturing = true;
    }

    void desktop_reset() {
        note("desktop reset");
        forget_held_keys();
        std::vector<InputRouteItem> items;
        {
            std::lock_guard lock(driver().router_mu);
            items = reset_local_clean_state(side(0).rig.router(), "windows_input_desktop_changed");
        }
        send_route_items(driver(), std::move(items));
    }

    // One message from machine `from` to machine `to`, when the link joins them.
    void deliver(int to, int from, protocol::WireMessage m) {
        if (!linked_[static_cast<std::size_t>(to)] || !linked_[static_cast<std::size_t>(from)]) return;
        (void)side(to).inject_tx->try_send(
            net::IncomingMessage{.device_id = device_of(from), .message = std::move(m), .frame = 1, .addr = addr_of(from)});
    }

    // Every route item to its machines and every injection side's channel through its worker's
    // dispatch, until nothing moves.
    void carry() {
        for (bool moved = true; moved;) {
            moved = false;
            for (int from = 0; from < kMachines; ++from) {
                for (auto& item : side(from).rig.items()) {
                    moved = true;
                    for (int to = 0; to < kMachines; ++to) {
                        if (to == from || (item.target && *item.target != addr_of(to))) continue;
                        deliver(to, from, item.msg);
                    }
                }
            }
            for (auto& s : sides_) {
                for (;;) {
                    auto r = s->inject_rx.try_receive();
                    if (r.status != Receiver<InjectItem>::TryStatus::Item) break;
                    moved = true;
                    if (auto* release = std::get_if<ReleaseInjected>(&*r.value))
                        s->injector.release_injected_state(release->reason);
                    else
                        s->injector.dispatch(std::get<net::IncomingMessage>(*r.value));
                }
            }
        }
    }

    std::mt19937_64 rng_;
    std::array<bool, kMachines> linked_{true, true, true};
    std::vector<std::unique_ptr<Side>> sides_;
    std::set<int> keys_down_;
    std::set<int> buttons_down_;
    std::set<int> untracked_;
    std::vector<std::string> trail_;
};

TEST(InputInjectionProperty, OnceTheUserLetsGoNothingIsDownOnAnyMachine) {
    const auto seed = seed_from_environment();
    std::cout << "seed " << seed << " (KORVANE_TEST_SEED repeats it)\n";
    std::mt19937_64 seeds(seed);
    // 100 worlds of 100 sequences: each sequence starts where the one before it left the machines.
    for (int w = 0; w < 100; ++w) {
        const auto world_seed = seeds();
        World world(world_seed);
        for (int s = 0; s < 100; ++s) {
            const int length = 5 + static_cast<int>(world_seed % 7) + s % 30;
            for (int i = 0; i < length; ++i) world.step();
            world.release_all();
            world.check(fmt::format("seed {} world {} (seed {}) sequence {}", seed, w, world_seed, s));
            if (::testing::Test::HasFailure()) return;
        }
    }
}

}  // namespace
}  // namespace korvane::input

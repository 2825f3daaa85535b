// Seeded random runs of the router: keys and buttons pressed and released (sometimes seen by two
// capture paths), crossings, focus changes, peers going offline, capture stopped, sharing withdrawn,
// desktop resets. Whatever happens, every key or button a peer was told is down gets released there,
// and once everything is released physically the router holds nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <map>
#include <random>
#include <set>

#include "router_rig.hpp"

namespace korvane::input {
namespace {

using namespace std::chrono_literals;
using screen_layout::ScreenLayout;

std::uint64_t seed_from_environment() {
    if (const char* s = std::getenv("KORVANE_TEST_SEED")) return std::strtoull(s, nullptr, 10);
    return std::random_device{}();
}

struct PeerState {
    std::set<std::uint32_t> keys;
    std::set<std::uint8_t> buttons;
};

class RandomRun {
public:
    explicit RandomRun(std::uint64_t seed)
        : rng_(seed), layout_(test::rig_layout({test::rig_local(), test::rig_peer(2, 1920, 0), test::rig_peer(3, 1920, 1080)})),
          rig_(layout_) {
        rig_.capture->capturing = true;
    }

    void step() {
        switch (pick(12)) {
            case 0:
            case 1:
            case 2: key_event(); break;
            case 3: button_event(); break;
            case 4:
            case 5: cross_or_move(); break;
            case 6: focus_change(); break;
            case 7: toggle_peer(); break;
            case 8: capture_switch(); break;
            case 9: sharing_change(); break;
            case 10: desktop_reset(); break;
            default: rig_.advance(std::chrono::milliseconds(pick(300))); break;
        }
        take_items();
    }

    // Everything physically down goes up, with capture and sharing on.
    void finish() {
        rig_.capture->capturing = true;
        apply_input_capture_settings(*rig_.capture, devices(true, true));
        take_items();
        for (auto k : std::set(keys_down_)) physical_key(k, false);
        for (auto b : std::set(buttons_down_)) physical_button(b, false);
        take_items();
    }

    void check(const std::string& context) {
        for (const auto& [addr, s] : peers_) {
            EXPECT_TRUE(s.keys.empty()) << context << ": keys left down on " << addr;
            EXPECT_TRUE(s.buttons.empty()) << context << ": buttons left down on " << addr;
        }
        std::lock_guard lock(rig_.capture->router_mu);
        EXPECT_TRUE(rig_.router().held_keys.empty()) << context;
        EXPECT_TRUE(rig_.router().held_buttons.empty()) << context;
    }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    std::vector<protocol::InputDeviceInfo> devices(bool keyboard, bool mouse) {
        using protocol::InputDeviceKind;
        return {{"k", "Keyboard 1", InputDeviceKind::Keyboard, keyboard}, {"m", "Mouse 1", InputDeviceKind::Mouse, mouse}};
    }

    // The hooks route only while capturing; otherwise the desktop sees the event untouched.
    void deliver(const CapturedEvent& e, std::optional<PointF> raw = std::nullopt) {
        if (rig_.capture->capturing) rig_.send(e, raw);
    }

    void physical_key(KeyName k, bool down) {
        // Keys of one finger are at least 19 ms apart; a second capture path reports a copy within 5 ms.
        rig_.advance(19ms);
        const CapturedEvent e = down ? CapturedEvent{KeyPress{Key::named(k)}} : CapturedEvent{KeyRelease{Key::named(k)}};
        deliver(e);
        if (pick(2) == 0) {
            rig_.advance(std::chrono::milliseconds(1 + pick(5)));
            deliver(e);
        }
        if (down)
            keys_down_.insert(k);
        else
            keys_down_.erase(k);
    }

    void physical_button(std::uint8_t code, bool down) {
        const auto b = button_from_code(code);
        deliver(down ? CapturedEvent{ButtonPress{b}} : CapturedEvent{ButtonRelease{b}});
        if (down)
            buttons_down_.insert(code);
        else
            buttons_down_.erase(code);
    }

    void key_event() {
        // Many keys, so that a key left down somewhere is seldom healed by pressing it again.
        const KeyName k = static_cast<KeyName>(pick(static_cast<int>(kNamedKeyCount)));
        if (!keys_down_.contains(k))
            physical_key(k, true);
        else
            physical_key(k, pick(4) == 0);  // an auto-repeat press, or the release
    }

    void button_event() {
        const auto code = static_cast<std::uint8_t>(pick(3));
        physical_button(code, !buttons_down_.contains(code));
    }

    void cross_or_move() {
        bool local;
        {
            std::lock_guard lock(rig_.capture->router_mu);
            local = screen_layout::is_local(rig_.router().route_target);
        }
        if (local) {
            deliver(MouseMove{1900, static_cast<double>(pick(1080))});
            deliver(MouseMove{1915, static_cast<double>(pick(1080))});
        } else {
            deliver(MouseMove{960, 540}, PointF{static_cast<double>(pick(1601) - 800), static_cast<double>(pick(1601) - 800)});
        }
    }

    void focus_change() {
        static const char* kDevices[] = {"dev-local", "dev-2", "dev-3", "dev-9"};
        std::lock_guard lock(rig_.capture->router_mu);
        apply_focus(rig_.router(), kDevices[pick(4)], std::string(kDevices[pick(4)]), pick(1920), pick(1080));
    }

    void toggle_peer() {
        auto& node = layout_.screens[1 + pick(2)];
        node.online = !node.online;
        // A peer that went away lets go of what it was told (the receiving side's part).
        if (!node.online) peers_.erase(screen_layout::peer_addr(node.id)->to_string());
        publish_layout_to_router(*rig_.capture, layout_);
    }

    void capture_switch() {
        if (rig_.capture->capturing)
            stop_input_capture(*rig_.capture);
        else
            rig_.capture->capturing = true;
    }

    void sharing_change() { apply_input_capture_settings(*rig_.capture, devices(pick(3) != 0, pick(3) != 0)); }

    void desktop_reset() {
        std::vector<InputRouteItem> items;
        {
            std::lock_guard lock(rig_.capture->router_mu);
            items = reset_local_clean_state(rig_.router(), "windows_input_desktop_changed");
        }
        send_route_items(*rig_.capture, std::move(items));
    }

    void take_items() {
        for (auto& item : rig_.items()) {
            if (!item.target) continue;
            auto& peer = peers_[item.target->to_string()];
            if (auto* p = std::get_if<protocol::KeyPress>(&item.msg)) peer.keys.insert(p->code);
            if (auto* r = std::get_if<protocol::KeyRelease>(&item.msg)) peer.keys.erase(r->code);
            if (auto* p = std::get_if<protocol::MousePress>(&item.msg)) peer.buttons.insert(p->button);
            if (auto* r = std::get_if<protocol::MouseRelease>(&item.msg)) peer.buttons.erase(r->button);
        }
    }

    std::mt19937_64 rng_;
    ScreenLayout layout_;
    test::RouterRig rig_;
    std::set<KeyName> keys_down_;
    std::set<std::uint8_t> buttons_down_;
    std::map<std::string, PeerState> peers_;
};

TEST(InputRouterProperty, EveryPressSentToAPeerIsReleasedThere) {
    const auto seed = seed_from_environment();
    std::cout << "seed " << seed << " (KORVANE_TEST_SEED repeats it)\n";
    std::mt19937_64 seeds(seed);
    for (int run = 0; run < 200; ++run) {
        const auto run_seed = seeds();
        RandomRun r(run_seed);
        for (int i = 0; i < 200; ++i) r.step();
        r.finish();
        r.check(fmt::format("seed {} run {} (seed {})", seed, run, run_seed));
        if (::testing::Test::HasFailure()) return;
    }
}

}  // namespace
}  // namespace korvane::input

// Real cores on simulated machines in one row, driven by one machine's physical keyboard and mouse:
// the pointer crosses onto the next machine's screen at the point the edge geometry gives, keys are
// injected there as the key table gives them and never reach the driving machine's application, a
// withheld keyboard keeps its keys home while the pointer still crosses, a cut link leaves no key or
// button down anywhere, and an 8 kHz pointer stream never builds up a backlog.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <random>
#include <set>
#include <thread>

#include "core_files.hpp"
#include "input_row.hpp"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using core_ipc::CoreStatus;
using test::InputRow;

constexpr std::string_view kMarker = "0x4b565249";

struct Cursor {
    int x = 0;
    int y = 0;
    int display_count = 0;
    friend bool operator==(const Cursor&, const Cursor&) = default;
};

std::ostream& operator<<(std::ostream& os, const Cursor& c) {
    return os << "(" << c.x << ", " << c.y << ") shown " << c.display_count;
}

Cursor cursor(InputRow& row, int i) {
    auto w = row.sim_words(i, {"cursor"});
    if (w.size() != 3) return {};
    return {std::stoi(w[0]), std::stoi(w[1]), std::stoi(w[2])};
}

// Waits until machine i's cursor stands at (x, y).
bool cursor_reaches(InputRow& row, int i, int x, int y, std::chrono::milliseconds limit = 5s) {
    return test::within(limit, [&] {
        auto c = cursor(row, i);
        return c.x == x && c.y == y;
    });
}

// The records of `verb` ("injected" or "app") from index `from` whose text starts with `prefix`,
// cut after `fields` comma-separated fields (the thread and time stamp of injected records go).
std::vector<std::string> records(InputRow& row, int i, const std::string& verb, std::size_t from,
                                 std::string_view prefix, std::size_t fields = 99) {
    std::vector<std::string> out;
    for (auto& w : row.sim_words(i, {verb, std::to_string(from)})) {
        if (!w.starts_with(prefix)) continue;
        std::size_t pos = 0;
        for (std::size_t f = 0; f < fields && pos != std::string::npos; ++f) pos = w.find(',', pos + (f ? 1 : 0));
        out.push_back(pos == std::string::npos ? w : w.substr(0, pos));
    }
    return out;
}

std::size_t record_count(InputRow& row, int i, const std::string& verb) { return row.sim_words(i, {verb}).size(); }

bool focus_is(const CoreStatus& s, const std::string& active, const std::string& source) {
    return s.active_device_id == active && s.focus_source_device_id == source;
}

const protocol::InputDeviceInfo* device_in(const CoreStatus& s, const std::string& owner, const std::string& id) {
    for (const auto& m : s.machines) {
        if (m.device_id != owner) continue;
        for (const auto& d : m.devices)
            if (d.id == id) return &d;
    }
    return nullptr;
}

// A's pointer from (x, y) over its right edge: a move short of the edge margin, then one over it.
void push_over_right_edge(InputRow& row, int i, int y) {
    row.sim(i, {"teleport", "1900", std::to_string(y)});
    row.sim(i, {"move", "5", "0"});
    row.sim(i, {"move", "10", "0"});
}

TEST(InputFlow, ThePointerCrossesOntoThePeerAndKeysFollowItUnlessTheKeyboardIsWithheld) {
    // B is a 1536 x 864 screen at 125 % that lies left of its primary origin: 1920 x 1080 physical.
    InputRow row({{"1920x1080", 96}, {"1536x864@-1536,0", 120}, {"1920x1080", 96}});
    ASSERT_TRUE(row.bring_up());
    const std::string a = row.device(1), b = row.device(2);

    // Over A's right edge at y 500: world y 500 on B's 864 logical rows, 16 logical pixels in, which
    // is B's pixel (20, 625) of 1920 x 1080, the OS point (-1520, 500).
    push_over_right_edge(row, 1, 500);
    EXPECT_TRUE(cursor_reaches(row, 2, -1520, 500)) << cursor(row, 2) << row.logs();
    EXPECT_EQ(cursor(row, 1), (Cursor{960, 540, -1})) << "A's cursor is hidden and parked at its centre";
    for (int i : {1, 2}) {
        auto s = row.status_where(i, [&](const CoreStatus& s) { return focus_is(s, b, a); });
        ASSERT_TRUE(s && focus_is(*s, b, a)) << "machine " << i << "\n" << row.logs();
    }

    // Keys typed on A: injected on B by scan code, with the marker; A's application sees none of them.
    const auto b_from = record_count(row, 2, "injected");
    const auto a_from = record_count(row, 1, "app");
    const auto b_app_from = record_count(row, 2, "app");
    for (const char* k : {"a", "lshift", "right"}) {
        row.sim(1, {"key", k, "down"});
        row.sim(1, {"key", k, "up"});
    }
    const std::vector<std::string> typed = {
        "key,0x0,0x1e,0x8," + std::string(kMarker),  "key,0x0,0x1e,0xa," + std::string(kMarker),
        "key,0x0,0x2a,0x8," + std::string(kMarker),  "key,0x0,0x2a,0xa," + std::string(kMarker),
        "key,0x0,0x4d,0x9," + std::string(kMarker),  "key,0x0,0x4d,0xb," + std::string(kMarker),
    };
    EXPECT_TRUE(test::within(5s, [&] { return records(row, 2, "injected", b_from, "key,", 5) == typed; }))
        << testing::PrintToString(records(row, 2, "injected", b_from, "key,", 5)) << row.logs();
    EXPECT_EQ(records(row, 2, "app", b_app_from, "key"),
              (std::vector<std::string>{"keydown,0x41,0x1e,0,injected", "keyup,0x41,0x1e,0,injected",
                                        "keydown,0xa0,0x2a,0,injected", "keyup,0xa0,0x2a,0,injected",
                                        "keydown,0x27,0x4d,1,injected", "keyup,0x27,0x4d,1,injected"}));
    EXPECT_EQ(records(row, 1, "app", a_from, "key"), std::vector<std::string>{});
    for (int i : {1, 2}) {
        auto s = row.status_where(i, [&](const CoreStatus& s) { return focus_is(s, b, a); });
        EXPECT_TRUE(s && focus_is(*s, b, a)) << "machine " << i << " after typing";
    }

    // B's GUI withholds A's only keyboard: both statuses show it unshared and A's keys stay home.
    row.machines().as_machine(2, [&] {
        return test::write_command(core_ipc::SetInputDeviceShared{a, "system-keyboard", false});
    });
    const auto withheld = [&](const CoreStatus& s) {
        const auto* d = device_in(s, a, "system-keyboard");
        return d && !d->shared;
    };
    for (int i : {1, 2}) {
        auto s = row.status_where(i, withheld);
        ASSERT_TRUE(s && withheld(*s)) << "machine " << i << "\n" << row.logs();
    }
    const auto b_keys_before = records(row, 2, "injected", 0, "key,").size();
    const auto a_app_before = record_count(row, 1, "app");
    row.sim(1, {"key", "b", "down"});
    row.sim(1, {"key", "b", "up"});
    EXPECT_EQ(records(row, 1, "app", a_app_before, "key"),
              (std::vector<std::string>{"keydown,0x42,0x30,0", "keyup,0x42,0x30,0"}));
    EXPECT_EQ(records(row, 2, "injected", 0, "key,").size(), b_keys_before) << "B injected no key";

    // The pointer still crosses: back over B's left edge (100 counts are 80 of B's logical pixels) onto
    // A 16 pixels inside its right edge, and over it again at y 300, which lands at B's OS point
    // (-1520, 300).
    std::this_thread::sleep_for(200ms);  // past the grace after the first crossing
    row.sim(1, {"move", "-100", "0"});
    EXPECT_TRUE(cursor_reaches(row, 1, 1903, 500)) << cursor(row, 1) << row.logs();
    auto home = row.status_where(1, [&](const CoreStatus& s) { return focus_is(s, a, a); });
    EXPECT_TRUE(home && focus_is(*home, a, a));
    push_over_right_edge(row, 1, 300);
    EXPECT_TRUE(cursor_reaches(row, 2, -1520, 300)) << cursor(row, 2) << row.logs();

    for (int i = 1; i <= 3; ++i) EXPECT_TRUE(row.machines().stop(i));
}

std::uint64_t seed_from_environment() {
    if (const char* s = std::getenv("KORVANE_TEST_SEED")) return std::strtoull(s, nullptr, 10);
    return std::random_device{}();
}

TEST(InputFlow, ALinkCutInARandomRunLeavesNothingDownAnywhere) {
    InputRow row({{"1920x1080", 96}, {"1920x1080", 96}, {"1920x1080", 96}});
    ASSERT_TRUE(row.bring_up());
    const auto seed = seed_from_environment();
    std::cout << "seed " << seed << " (KORVANE_TEST_SEED repeats it)\n";
    std::mt19937_64 rng(seed);
    const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };

    const std::vector<std::string> keys = {"a", "s", "lshift", "lctrl", "space", "right"};
    const std::vector<std::string> buttons = {"left", "right"};
    std::set<std::string> keys_down, buttons_down;
    const auto key = [&](const std::string& k, bool down) {
        row.sim(1, {"key", k, down ? "down" : "up"});
        if (down)
            keys_down.insert(k);
        else
            keys_down.erase(k);
    };
    const auto button = [&](const std::string& b, bool down) {
        row.sim(1, {"button", b, down ? "down" : "up"});
        if (down)
            buttons_down.insert(b);
        else
            buttons_down.erase(b);
    };

    // Onto B, holding Shift and the left button there.
    push_over_right_edge(row, 1, 500);
    ASSERT_TRUE(cursor_reaches(row, 1, 960, 540)) << row.logs();
    key("lshift", true);
    button("left", true);
    ASSERT_TRUE(test::within(5s, [&] { return row.sim(2, {"key-state", "lshift"}) == "down"; })) << row.logs();

    for (int step = 0; step < 40; ++step) {
        if (step == 20) {
            auto cut = row.machines().exec(2, {"ip", "link", "set", "eth0", "down"});
            ASSERT_TRUE(cut && cut->status.code == 0) << (cut ? cut->stderr_bytes : "");
        }
        switch (pick(5)) {
            case 0:
            case 1: {
                const auto& k = keys[static_cast<std::size_t>(pick(static_cast<int>(keys.size())))];
                key(k, !keys_down.contains(k));
                break;
            }
            case 2: {
                const auto& b = buttons[static_cast<std::size_t>(pick(2))];
                button(b, !buttons_down.contains(b));
                break;
            }
            case 3: row.sim(1, {"move", std::to_string(pick(601) - 300), std::to_string(pick(201) - 100)}); break;
            default: row.sim(1, {"wheel", std::to_string((pick(5) - 2) * 120)}); break;
        }
    }
    for (const auto& k : std::set(keys_down)) key(k, false);
    for (const auto& b : std::set(buttons_down)) button(b, false);

    // B lets go of what A held there once it sees A gone (the session's idle limit).
    const auto all_up = [&](int i) {
        for (const auto& k : keys)
            if (row.sim(i, {"key-state", k}) != "up") return false;
        for (const auto& b : buttons)
            if (row.sim(i, {"button-state", b}) != "up") return false;
        return true;
    };
    for (int i = 1; i <= 3; ++i) EXPECT_TRUE(test::within(30s, [&] { return all_up(i); })) << "machine " << i << "\n" << row.logs();
    for (int i = 1; i <= 3; ++i) EXPECT_TRUE(row.machines().stop(i));
}

// The newest CLOCK_MONOTONIC stamp of machine 1's physical moves and of machine 2's injected moves.
struct Stamps {
    std::uint64_t a_hook = 0;
    std::uint64_t b_inject = 0;
    std::size_t b_moves = 0;
    std::size_t a_moves = 0;
};

std::uint64_t last_field(const std::string& w) { return std::stoull(w.substr(w.rfind(',') + 1)); }

Stamps stamps(InputRow& row, std::size_t a_from, std::size_t b_from) {
    Stamps s;
    for (auto& w : row.sim_words(1, {"hook-times", std::to_string(a_from)}))
        if (w.starts_with("move,")) {
            s.a_hook = last_field(w);
            ++s.a_moves;
        }
    for (auto& w : row.sim_words(2, {"injected", std::to_string(b_from)}))
        if (w.starts_with("mouse,")) {
            s.b_inject = last_field(w);
            ++s.b_moves;
        }
    return s;
}

TEST(InputFlow, An8kHzPointerStreamNeverBuildsUpABacklogAlsoOnASlowDesktop) {
    InputRow row({{"1920x1080", 96}, {"1920x1080", 96}});
    ASSERT_TRUE(row.bring_up());
    push_over_right_edge(row, 1, 500);
    ASSERT_TRUE(cursor_reaches(row, 2, 16, 500)) << row.logs();
    std::this_thread::sleep_for(200ms);

    // 10 s at 8 kHz of one-count moves, turning round every 400: B's pointer sweeps 400 pixels back
    // and forth and ends 200 to the right of where the stream began.
    constexpr std::uint64_t kMoves = 80'200;
    for (bool slowed : {false, true}) {
        SCOPED_TRACE(slowed ? "SendInput slowed to 1 ms" : "SendInput at full speed");
        if (slowed) row.sim(2, {"slow-send-input", "1000"});
        const auto a_from = record_count(row, 1, "hook-times");
        const auto b_from = record_count(row, 2, "injected");
        // One move first, so that raw input is recent and carries the whole stream (the hook also
        // routes the first move after a pause).
        row.sim(1, {"move", "1", "0"});
        std::this_thread::sleep_for(100ms);
        const int start_x = cursor(row, 2).x;
        row.sim(1, {"move-stream", "1", "0", "8000", std::to_string(kMoves), "400"});
        // While it runs, B injects positions at most 250 ms older than A's newest move.
        for (int sample = 0; sample < 3; ++sample) {
            std::this_thread::sleep_for(2500ms);
            const auto s = stamps(row, a_from, b_from);
            EXPECT_LT(s.a_hook - std::min(s.a_hook, s.b_inject), 250'000'000u) << "sample " << sample;
        }
        ASSERT_TRUE(test::within(20s, [&] { return row.sim(1, {"move-stream-state"}) == "done"; }));
        // B stands where the stream left A's remote pointer: 200 right of the start, give or take the
        // hook's share of the first move and a raw record the capture thread did not get to under load.
        const int end_x = start_x + 200;
        Cursor end;
        EXPECT_TRUE(test::within(2s, [&] {
            end = cursor(row, 2);
            return std::abs(end.x - end_x) <= 2 && end.y == 500;
        })) << end << ", expected x " << end_x;
        const auto s = stamps(row, a_from, b_from);
        EXPECT_EQ(s.a_moves, kMoves + 1);
        EXPECT_LT(s.b_inject - std::min(s.b_inject, s.a_hook), 250'000'000u)
            << "B injected A's last position " << (s.b_inject - s.a_hook) / 1000 << " us after A's hook saw it";
        EXPECT_GE(s.b_inject, s.a_hook);
        if (slowed) {
            EXPECT_LT(s.b_moves, kMoves) << "a slow desktop injects only the newest of queued moves";
        }
        std::cout << (slowed ? "slowed" : "full speed") << ": A sent " << s.a_moves << " moves, B injected "
                  << s.b_moves << "\n";
    }
    row.sim(2, {"slow-send-input", "0"});
    for (int i = 1; i <= 2; ++i) EXPECT_TRUE(row.machines().stop(i));
}

}  // namespace
}  // namespace korvane

#include "win/input/send.hpp"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "sim/machine/machine.hpp"

namespace korvane::input {
namespace {

// What one call handed to SendInput on a simulated machine.
struct RecordingSink {
    sim::Machine machine;
    sim::Desktop& desktop = machine.desktop();
    std::vector<win::Input> sent() {
        std::vector<win::Input> out;
        for (const auto& r : desktop.injected()) out.push_back(r.input);
        return out;
    }
};

win::KeyboardInput key_record(std::uint16_t vk, std::uint16_t scan, std::uint32_t flags) {
    return {vk, scan, flags, 0, kSelfInjectionMarker};
}

TEST(SendInput, KeyRecords) {
    using namespace win;
    struct Case {
        Key key;
        bool release;
        KeyboardInput want;
    };
    const Case cases[] = {
        {Key::named(KeyName::A), false, key_record(0, 0x1E, kKeyEventScanCode)},
        {Key::named(KeyName::A), true, key_record(0, 0x1E, kKeyEventScanCode | kKeyEventKeyUp)},
        {Key::named(KeyName::AltGr), false, key_record(0, 0x38, kKeyEventScanCode | kKeyEventExtendedKey)},
        {Key::named(KeyName::KpReturn), true,
         key_record(0, 0x1C, kKeyEventScanCode | kKeyEventExtendedKey | kKeyEventKeyUp)},
        {Key::named(KeyName::NumLock), false, key_record(0, 0x45, kKeyEventScanCode)},
        // Pause by virtual key, so that the receiving hook reads it as Pause and not as Num Lock.
        {Key::named(KeyName::Pause), false, key_record(0x13, 0x45, 0)},
        {Key::named(KeyName::Pause), true, key_record(0x13, 0x45, kKeyEventKeyUp)},
        {Key::unknown(0xAD), false, key_record(0xAD, 0, 0)},
        {Key::unknown(0xFFFF), true, key_record(0xFFFF, 0, kKeyEventKeyUp)},
    };
    for (const auto& c : cases) {
        RecordingSink sink;
        ASSERT_TRUE(send_key_input(sink.desktop, c.key, c.release)) << key_log_name(c.key);
        auto sent = sink.sent();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(std::get<KeyboardInput>(sent[0]), c.want) << key_log_name(c.key);
    }
}

TEST(SendInput, ExactlyTheE0KeysAreExtended) {
    const std::set<KeyName> want = {
        KeyName::AltGr, KeyName::ControlRight, KeyName::Insert, KeyName::Delete, KeyName::Home,
        KeyName::End, KeyName::PageUp, KeyName::PageDown, KeyName::RightArrow, KeyName::LeftArrow,
        KeyName::DownArrow, KeyName::UpArrow, KeyName::MetaLeft, KeyName::MetaRight,
        KeyName::PrintScreen, KeyName::KpReturn, KeyName::KpDivide,
    };
    ASSERT_EQ(want.size(), 17u);
    std::set<KeyName> got;
    for (std::size_t i = 0; i < kNamedKeyCount; ++i) {
        auto k = Key::named(static_cast<KeyName>(i));
        auto rec = key_input(k, false);
        ASSERT_TRUE(rec) << key_log_name(k);
        if (rec->flags & win::kKeyEventExtendedKey) got.insert(k.name);
    }
    EXPECT_EQ(got, want);
}

TEST(SendInput, UnsendableKeysAndRefusedSends) {
    RecordingSink sink;
    auto& d = sink.desktop;
    EXPECT_EQ(send_key_input(d, Key::named(KeyName::Function), false).error().text, "unsupported Windows key");
    EXPECT_EQ(send_key_input(d, Key::unknown(0x10000), false).error().text, "unsupported Windows key");
    EXPECT_TRUE(sink.sent().empty());

    d.fail_calls(sim::DesktopCall::SendInput, -1, 5);
    EXPECT_EQ(send_key_input(d, Key::named(KeyName::A), false).error().text, "SendInput failed");
    EXPECT_EQ(send_mouse_button(d, MouseButton::left(), true).error().text, "SendInput mouse failed");
    EXPECT_EQ(move_cursor_absolute(d, {}, 1, 1).error().text, "SendInput mouse failed");
    EXPECT_TRUE(sink.sent().empty());
}

TEST(SendInput, ButtonRecords) {
    using namespace win;
    struct Case {
        MouseButton button;
        bool press;
        std::uint32_t flags;
        std::uint32_t data;
    };
    const Case cases[] = {
        {MouseButton::left(), true, kMouseEventLeftDown, 0},
        {MouseButton::left(), false, kMouseEventLeftUp, 0},
        {MouseButton::right(), true, kMouseEventRightDown, 0},
        {MouseButton::right(), false, kMouseEventRightUp, 0},
        {MouseButton::middle(), true, kMouseEventMiddleDown, 0},
        {MouseButton::middle(), false, kMouseEventMiddleUp, 0},
        {MouseButton::unknown(kExtraButton1), true, kMouseEventXDown, kXButton1},
        {MouseButton::unknown(kExtraButton2), false, kMouseEventXUp, kXButton2},
    };
    for (const auto& c : cases) {
        RecordingSink sink;
        ASSERT_TRUE(send_mouse_button(sink.desktop, c.button, c.press));
        auto sent = sink.sent();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(std::get<MouseInput>(sent[0]), (MouseInput{0, 0, c.data, c.flags, 0, kSelfInjectionMarker}))
            << int(button_code(c.button)) << " press=" << c.press;
    }
    // The hook's own extra-button numbers are Right's and Middle's codes; only 4 and 5 are X buttons.
    for (std::uint8_t n : {1, 2, 3, 6, 255}) {
        RecordingSink sink;
        EXPECT_EQ(send_mouse_button(sink.desktop, MouseButton::unknown(n), true).error().text,
                  "unsupported Windows mouse button")
            << int(n);
        EXPECT_TRUE(sink.sent().empty());
    }
}

// 1536 x 864 of OS coordinates left of the primary screen at 120 dpi: 1920 x 1080 physical pixels.
const PointerMapping kLeftHiDpi{1920, 1080, OsScreen{-1536, 0, 1536, 864}};

TEST(SendInput, AbsoluteMovesOverANegativeOriginScaledDesktop) {
    struct Case {
        double x, y;
        std::int32_t os_x, os_y;
        std::int32_t nx, ny;
    };
    const Case cases[] = {
        {0, 0, -1536, 0, 0, 0},
        {1919, 1079, -1, 863, 65535, 65535},
        {1919, 0, -1, 0, 65535, 0},
        {0, 1079, -1536, 863, 0, 65535},
        {960, 540, -768, 432, 32789, 32805},
        {-50, 5000, -1536, 863, 0, 65535},  // outside: clamped to the desktop
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pointer_to_os(kLeftHiDpi, c.x, c.y), std::pair(c.os_x, c.os_y)) << c.x << "," << c.y;
        RecordingSink sink;
        ASSERT_TRUE(move_cursor_absolute(sink.desktop, kLeftHiDpi, c.x, c.y));
        const auto m = std::get<win::MouseInput>(sink.sent().at(0));
        EXPECT_EQ(std::pair(m.dx, m.dy), std::pair(c.nx, c.ny)) << c.x << "," << c.y;
        EXPECT_EQ(m.flags, 0xC001u);
        EXPECT_EQ(m.extra_info, kSelfInjectionMarker);
    }
}

// The machine's own display gives the mapping, and a warp lands where it was aimed.
TEST(SendInput, WarpsLandOnTheSimulatedCursor) {
    sim::Machine machine({.display = {.screen = {1536, 864, -1536, 0}, .dpi = 120}});
    auto& desktop = machine.desktop();
    const auto mapping = pointer_mapping(machine.display());
    EXPECT_EQ(mapping.width, kLeftHiDpi.width);
    EXPECT_EQ(mapping.height, kLeftHiDpi.height);
    EXPECT_EQ(mapping.os, kLeftHiDpi.os);
    for (auto [x, y] : {std::pair(0.0, 0.0), std::pair(1919.0, 1079.0), std::pair(960.0, 540.0)}) {
        ASSERT_TRUE(move_cursor_absolute(desktop, mapping, x, y));
        ASSERT_TRUE(desktop.settle());
        EXPECT_EQ(desktop.cursor().pos, (win::Point{pointer_to_os(mapping, x, y).first, pointer_to_os(mapping, x, y).second}));
        auto back = cursor_position(desktop, mapping);
        ASSERT_TRUE(back);
        EXPECT_NEAR(back->first, x, 1.0);
        EXPECT_NEAR(back->second, y, 1.0);
    }
    desktop.fail_calls(sim::DesktopCall::GetCursorPos, 1, 5);
    EXPECT_FALSE(cursor_position(desktop, mapping));
}

TEST(SendInput, OsPointsMapBackToProgramPixels) {
    EXPECT_EQ(os_point_to_pixels(kLeftHiDpi, -1536, 0), std::pair(0.0, 0.0));
    EXPECT_EQ(os_point_to_pixels(kLeftHiDpi, -1, 863), std::pair(1919.0, 1079.0));
    EXPECT_EQ(os_point_to_pixels(kLeftHiDpi, -3000, 2000), std::pair(0.0, 1079.0));
    // Without usable OS metrics points pass unchanged, both ways.
    const PointerMapping none{1920, 1080, OsScreen{0, 0, 0, 0}};
    EXPECT_EQ(os_point_to_pixels(none, 12.5, -3), std::pair(12.5, -3.0));
    EXPECT_EQ(pointer_to_os(none, 12.5, -3), std::pair(13, -3));
    EXPECT_EQ(pointer_to_os(none, std::nan(""), 1e12), std::pair(0, 2147483647));
}

TEST(SendInput, PlainDesktopCorners) {
    const PointerMapping plain{1920, 1080, OsScreen{0, 0, 1920, 1080}};
    EXPECT_EQ(absolute_move_input(plain, 0, 0).dx, 0);
    EXPECT_EQ(absolute_move_input(plain, 1919, 1079).dx, 65535);
    EXPECT_EQ(absolute_move_input(plain, 1919, 1079).dy, 65535);
    EXPECT_EQ(scale_axis(5, 1, 100), 0);
    EXPECT_EQ(scale_axis(5, 100, 1), 0);
}

}  // namespace
}  // namespace korvane::input

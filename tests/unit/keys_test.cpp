#include "input/keys.hpp"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace korvane::input {
namespace {

Key nth_named(std::size_t i) { return Key::named(static_cast<KeyName>(i)); }

TEST(Keys, EveryNamedKeyRoundTripsThroughItsOwnUsage) {
    std::set<std::uint32_t> usages;
    for (std::size_t i = 0; i < kNamedKeyCount; ++i) {
        Key k = nth_named(i);
        auto usage = key_to_hid_usage(k);
        ASSERT_TRUE(usage) << key_log_name(k);
        EXPECT_TRUE(usages.insert(*usage).second) << "usage shared: " << *usage;
        EXPECT_EQ(hid_usage_to_key(*usage), k) << key_log_name(k);
    }
    std::size_t named = 0;
    for (const auto& e : HID_USAGE_TO_KEY) named += e.has_value();
    EXPECT_EQ(named, kNamedKeyCount);
    EXPECT_FALSE(key_to_hid_usage(Key::named(KeyName::Function)));
    EXPECT_FALSE(key_to_hid_usage(Key::unknown(0x41)));
}

// A key sent by its scan code (and Pause by its virtual key) must read back as the same key on the
// receiving machine's hook.
TEST(Keys, ScanCodesReadBackAsTheirKey) {
    for (std::size_t i = 0; i < kNamedKeyCount; ++i) {
        Key k = nth_named(i);
        auto sc = key_scan_code(k);
        ASSERT_TRUE(sc) << key_log_name(k);
        std::uint32_t vk = k.name == KeyName::Pause ? 0x13 : 0;
        EXPECT_EQ(key_from_vk(vk, sc->scan, sc->extended), k) << key_log_name(k);
    }
}

TEST(Keys, KeyFromVk) {
    struct Case {
        std::uint32_t vk, scan;
        bool ext;
        Key want;
    };
    const Case cases[] = {
        {0x0D, 0x1C, false, Key::named(KeyName::Return)},
        {0x0D, 0x1C, true, Key::named(KeyName::KpReturn)},
        {0x0D, 0, false, Key::named(KeyName::Return)},
        {0x90, 0x45, false, Key::named(KeyName::NumLock)},
        {0x90, 0x45, true, Key::named(KeyName::NumLock)},
        {0x13, 0x45, false, Key::named(KeyName::Pause)},
        {0x13, 0x45, true, Key::named(KeyName::NumLock)},
        {0x13, 0, false, Key::named(KeyName::Pause)},
        {0x6A, 0x37, false, Key::named(KeyName::KpMultiply)},
        {0x2C, 0x37, true, Key::named(KeyName::PrintScreen)},
        {0x5C, 0x5C, false, Key::unknown(0x5C)},
        {0x5C, 0x5C, true, Key::named(KeyName::MetaRight)},
        {0x0C, 0x4C, true, Key::unknown(0x0C)},
        {0x65, 0x4C, false, Key::named(KeyName::Kp5)},
        {0x41, 0, false, Key::named(KeyName::A)},
        {0xAD, 0, false, Key::unknown(0xAD)},
        {0x24, 0x47, true, Key::named(KeyName::Home)},
        {0x67, 0x47, false, Key::named(KeyName::Kp7)},
        {0x1B, 0x01, true, Key::named(KeyName::Escape)},  // "both": the flag does not matter
        {0xA2, 0x1D, false, Key::named(KeyName::ControlLeft)},
        {0xA3, 0x1D, true, Key::named(KeyName::ControlRight)},
        {0x10, 0, false, Key::unknown(0x10)},               // generic Shift
        {0x41, 0x54, false, Key::named(KeyName::A)},       // scan without a row: by vk
        {0x41, 0x60, false, Key::named(KeyName::A)},       // scan above 92: by vk
        {0x1234, 0, false, Key::unknown(0x1234)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(key_from_vk(c.vk, c.scan, c.ext), c.want)
            << std::hex << "vk=0x" << c.vk << " scan=0x" << c.scan << " ext=" << c.ext;
    EXPECT_FALSE(key_to_hid_usage(key_from_vk(0xAD, 0, false)));
}

TEST(Keys, UsageLookupAndFirstMapped) {
    EXPECT_FALSE(hid_usage_to_key(3));
    EXPECT_FALSE(hid_usage_to_key(0x32));
    EXPECT_FALSE(hid_usage_to_key(0xE8));
    EXPECT_FALSE(hid_usage_to_key(0x65));
    EXPECT_EQ(hid_usage_to_key(0xE7), Key::named(KeyName::MetaRight));
    EXPECT_EQ(hid_usage_to_key(0x04), Key::named(KeyName::A));

    EXPECT_FALSE(first_mapped_key(std::vector<std::uint32_t>{}));
    EXPECT_FALSE(first_mapped_key(std::vector<std::uint32_t>{0x32, 0x100, 2}));
    EXPECT_EQ(first_mapped_key(std::vector<std::uint32_t>{0x32, 0x04, 0x05}), Key::named(KeyName::A));
}

TEST(Keys, ButtonCodes) {
    struct Case {
        MouseButton button;
        std::uint8_t code;
    };
    const Case cases[] = {
        {MouseButton::left(), 0}, {MouseButton::right(), 1}, {MouseButton::middle(), 2},
        {MouseButton::unknown(4), 4}, {MouseButton::unknown(5), 5}, {MouseButton::unknown(200), 200},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(button_code(c.button), c.code);
        EXPECT_EQ(button_from_code(c.code), c.button) << int(c.code);
    }
}

TEST(Keys, LogNames) {
    EXPECT_EQ(key_log_name(Key::named(KeyName::A)), "KeyA");
    EXPECT_EQ(key_log_name(Key::named(KeyName::Function)), "Function");
    EXPECT_EQ(fmt::format("{}", Key::unknown(173)), "Unknown(173)");
}

}  // namespace
}  // namespace korvane::input

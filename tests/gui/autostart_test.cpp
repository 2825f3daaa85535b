// The Run-key entry that starts the GUI at logon, over the simulated user registry.
#include <gtest/gtest.h>

#include "config/app_config.hpp"
#include "config/paths.hpp"
#include "glent_app/autostart.hpp"
#include "sim/shell/user_registry.hpp"
#include "test_env.hpp"
#include "win/wide_string.hpp"

namespace korvane {
namespace {

using namespace glent_app;
namespace fs = std::filesystem;

std::vector<std::uint8_t> utf16(std::u16string_view s, bool nul = true) {
    std::vector<std::uint8_t> out;
    for (char16_t c : s) {
        out.push_back(static_cast<std::uint8_t>(c & 0xFF));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    if (nul) out.insert(out.end(), {0, 0});
    return out;
}

struct StoredValue {
    std::uint32_t type = 0;
    std::string text;
};

class Autostart : public ::testing::Test {
protected:
    std::optional<StoredValue> stored() {
        auto key = registry.open_key_read(kRunKeyPath);
        if (!key) return std::nullopt;
        std::vector<std::uint8_t> buf(1 << 16);
        auto info = registry.query_value(*key, kAutostartValueName, buf);
        registry.close_key(*key);
        if (!info) return std::nullopt;
        std::u16string wide;
        for (std::size_t i = 0; i + 1 < info->size; i += 2) wide.push_back(static_cast<char16_t>(buf[i] | buf[i + 1] << 8));
        while (!wide.empty() && wide.back() == 0) wide.pop_back();
        return StoredValue{info->type, win::to_utf8(wide)};
    }
    void put(std::uint32_t type, std::vector<std::uint8_t> data) {
        auto key = registry.create_key(kRunKeyPath);
        ASSERT_TRUE(key);
        ASSERT_TRUE(registry.set_value(*key, kAutostartValueName, type, data));
        registry.close_key(*key);
    }
    CurrentExe exe(fs::path p) {
        return [p] { return Result<fs::path>(p); };
    }

    test::IsolatedHome home;
    sim::UserRegistry registry;
};

TEST_F(Autostart, EnablingWritesOneQuotedCommandLineAndDisablingRemovesIt) {
    ASSERT_TRUE(set_gui_autostart(registry, true, exe("/opt/Kor\"vane/korvane")));
    auto v = stored();
    ASSERT_TRUE(v);
    EXPECT_EQ(v->type, win::kRegSz);
    EXPECT_EQ(v->text, "\"/opt/Kor\\\"vane/korvane\" --korvane-start-minimized");
    EXPECT_TRUE(read_gui_autostart(registry));
    auto root = registry.store_root();
    ASSERT_TRUE(root);
    std::size_t values = 0;
    for (const auto& e : fs::recursive_directory_iterator(*root)) values += e.is_regular_file();
    EXPECT_EQ(values, 1u);

    ASSERT_TRUE(set_gui_autostart(registry, false, exe("/unused")));
    EXPECT_FALSE(stored());
    EXPECT_FALSE(read_gui_autostart(registry));
    // Disabling with nothing there succeeds and leaves the key as it is.
    ASSERT_TRUE(set_gui_autostart(registry, false, exe("/unused")));
    EXPECT_EQ(registry.open_keys(), 0u);
}

TEST_F(Autostart, WhatCountsAsPresent) {
    struct Case {
        const char* what;
        std::uint32_t type;
        std::vector<std::uint8_t> data;
        bool present;
    };
    const std::u16string far_path = u"\"C:\\Elsewhere\\korvane.exe\" --korvane-start-minimized";
    std::u16string long_text(3000, u'x');
    long_text += u" --korvane-start-minimized";
    const Case cases[] = {
        {"expand string naming another path", win::kRegExpandSz, utf16(far_path), true},
        {"plain string without the flag", win::kRegSz, utf16(u"\"C:\\korvane.exe\""), false},
        {"number", win::kRegDword, {1, 0, 0, 0}, false},
        {"binary holding the flag's text", win::kRegBinary, utf16(far_path), false},
        {"multi-string, flag in its second part", win::kRegMultiSz,
         utf16(std::u16string(u"a\0--korvane-start-minimized\0", 29)), true},
        {"longer than the first buffer", win::kRegSz, utf16(long_text), true},
        {"string without a terminating NUL", win::kRegSz, utf16(far_path, false), true},
    };
    for (const auto& c : cases) {
        put(c.type, c.data);
        EXPECT_EQ(read_gui_autostart(registry), c.present) << c.what;
    }
}

TEST_F(Autostart, StartUpBringsTheRunKeyInLineWithTheStoredWish) {
    sync_gui_autostart(registry, true, exe("/opt/korvane/korvane"));
    EXPECT_TRUE(read_gui_autostart(registry));
    sync_gui_autostart(registry, false, exe("/opt/korvane/korvane"));
    EXPECT_FALSE(stored());
}

TEST_F(Autostart, TheCheckBoxStoresTheWishOrShowsWhyItCouldNot) {
    GuiState state(config::AppConfig{});
    MainWindow w;
    set_run_at_login(&w, state, registry, true, exe("/opt/korvane/korvane"));
    EXPECT_TRUE(w.run_at_login());
    EXPECT_TRUE(read_gui_autostart(registry));
    auto saved = config::read_stored_app_config();
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->autostart);
    fs::remove(config::app_config_path());

    // Enabling again fails (no executable path): the mark shows what the registry holds, the status line
    // says why, and nothing is stored.
    ASSERT_TRUE(set_gui_autostart(registry, false, exe("/unused")));
    test::LogRecorder log;
    set_run_at_login(&w, state, registry, true,
                     [] { return Result<fs::path>(fail("cannot locate current executable: gone")); });
    EXPECT_FALSE(w.run_at_login());
    EXPECT_EQ(w.status_text().toStdString(), "Failed to update autostart: cannot locate current executable: gone");
    EXPECT_FALSE(w.core_running());
    EXPECT_FALSE(fs::exists(config::app_config_path()));
    EXPECT_TRUE(log.contains("[gui:glent] failed to change GUI autostart setting: cannot locate current executable: gone"));
}

}  // namespace
}  // namespace korvane

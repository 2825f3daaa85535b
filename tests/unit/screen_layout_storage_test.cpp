#include "screen_layout/storage.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "config/paths.hpp"
#include "record/codec.hpp"
#include "screen_layout/compaction.hpp"
#include "screen_layout_fixtures.hpp"
#include "test_env.hpp"
#include "util/fnv.hpp"
#include "util/fs.hpp"

namespace korvane::screen_layout {
namespace {

namespace fs = std::filesystem;
using test::addr4;
using test::local_node_at;
using test::peer_node;

constexpr std::uint64_t kNow = 1'700'000'000'000ULL;

class ScreenLayoutFile : public ::testing::Test {
protected:
    fs::path path() const { return *config::screen_layout_path(); }

    void write(const std::vector<std::uint8_t>& bytes) {
        fs::create_directories(home_.data_dir());
        std::ofstream(path(), std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    template <class T>
    void write_record(const T& value) { write(record::encode(value)); }

    std::vector<std::uint8_t> file_bytes() const { return read_file(path()).value_or(std::vector<std::uint8_t>{}); }

    ScreenLayout load() { return load_screen_layout(1920, 1080, 1000, clock_); }

    std::vector<fs::path> data_dir_entries() const {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(home_.data_dir())) out.push_back(e.path().filename());
        return out;
    }

    test::IsolatedHome home_;
    ManualClock clock_{kNow};
};

StoredScreenNodeV2 stored_v2(const ScreenNode& n) {
    return {{n.id, n.device_id, n.label, n.online, n.enabled, n.x, n.y, n.w, n.h}, n.scale_milli};
}

// Two arranged machines that every stored form can express: no device ids, enabled, scale 1000.
std::vector<ScreenNode> plain_screens() {
    return {local_node_at({}), peer_node(1, {.x = 1920, .y = 200, .w = 1280, .h = 1024})};
}

TEST_F(ScreenLayoutFile, EveryOlderFormLoadsIntoTheSameLayout) {
    const auto screens = plain_screens();
    std::vector<StoredScreenNodeV2> v2;
    std::vector<PreviousScreenNode> previous;
    std::vector<LegacyScreenNode> legacy;
    for (const ScreenNode& n : screens) {
        v2.push_back(stored_v2(n));
        previous.push_back(v2.back());
        legacy.push_back({n.id, n.label, n.online, n.x, n.y, n.w, n.h});
    }
    const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> files = {
        {"StoredScreenLayoutV3", record::encode(StoredScreenLayoutV3{v2, {}, {}})},
        {"StoredScreenLayoutV2", record::encode(StoredScreenLayoutV2{v2, {}})},
        {"StoredScreenLayoutV1", record::encode(StoredScreenLayoutV1{v2})},
        {"PreviousScreenNode list", record::encode(previous)},
        {"LegacyScreenNode list", record::encode(legacy)},
    };

    ScreenLayout want;
    want.layout_version = 1;
    want.screens = screens;
    want.screens[1].online = false;  // other machines stay offline until they connect
    for (const auto& [what, bytes] : files) {
        write(bytes);
        EXPECT_EQ(load(), want) << what;
    }
}

TEST_F(ScreenLayoutFile, LegacyNodesAreEnabledUnscaledAndStampedOnce) {
    std::vector<LegacyScreenNode> legacy = {
        {Local{}, "desk", true, 0, 0, 1920, 1080},
        {peer_id(addr4(1)), "laptop", true, -1280, 0, 1280, 800},
    };
    write_record(legacy);
    ScreenLayout layout = load();
    ASSERT_EQ(layout.screens.size(), 2u);
    for (const ScreenNode& n : layout.screens) {
        EXPECT_TRUE(n.enabled);
        EXPECT_FALSE(n.device_id);
        EXPECT_EQ(n.scale_milli, 1000u);
        EXPECT_EQ(n.enabled_version, 1u);
        EXPECT_EQ(n.geometry_version, 1u);
        EXPECT_EQ(n.geometry_source_id, 0u);
        EXPECT_EQ(n.enabled_source_id, 0u);
    }
    EXPECT_EQ(layout.screens[1].label, "laptop");
    EXPECT_EQ(layout.screens[1].x, -1280);
}

TEST_F(ScreenLayoutFile, AVersion2FileRemembersItsDeletedMachinesAsRecent) {
    std::vector<StoredScreenNodeV2> deleted = {stored_v2(peer_node(5, {})), stored_v2(peer_node(6, {}))};
    write_record(StoredScreenLayoutV2{{stored_v2(local_node_at({}))}, deleted});
    ScreenLayout layout = load();
    ASSERT_EQ(layout.deleted.size(), 2u);
    EXPECT_EQ(layout.recent, layout.deleted);
    EXPECT_EQ(layout.recent[0].id, peer_id(addr4(5)));
    EXPECT_EQ(layout.recent[1].id, peer_id(addr4(6)));
}

TEST_F(ScreenLayoutFile, TheCurrentFormIsTakenAsStoredWithTrailingBytesIgnored) {
    ScreenLayout stored;
    stored.layout_version = 42;
    stored.layout_source_id = 7;
    stored.screens = plain_screens();
    stored.screens[0].device_id = "me";
    stored.screens[0].geometry_source_id = 3;
    stored.screens[0].enabled_source_id = 3;
    stored.screens[1].online = false;
    stored.screens[1].device_id = "p1";
    stored.screens[1].geometry_source_id = 8;
    stored.screens[1].enabled_source_id = 8;
    stored.recent = {stored.screens[1]};
    auto bytes = serialize_screen_layout(stored);
    bytes.insert(bytes.end(), {0xFF, 0x00, 0x13});
    write(bytes);
    EXPECT_EQ(load(), stored);
}

TEST_F(ScreenLayoutFile, ATwoLocalFileKeepsOnlyTheFirstLocalNode) {
    ScreenLayout stored;
    stored.screens = {local_node_at({.device_id = "a"}), local_node_at({.x = 1920, .device_id = "b"})};
    stored.deleted = {local_node_at({.device_id = "c"})};
    write_record(stored);
    ScreenLayout layout = load();
    ASSERT_EQ(layout.screens.size(), 1u);
    EXPECT_EQ(layout.screens[0].device_id, "a");
    EXPECT_TRUE(layout.deleted.empty());
}

TEST_F(ScreenLayoutFile, MissingDamagedOrTruncatedFilesGiveTheDefaultAndAreKeptAside) {
    ScreenLayout stored;
    stored.layout_version = 9;
    stored.screens = plain_screens();
    const auto good = serialize_screen_layout(stored);

    const ScreenLayout defaults = [&] {
        ScreenLayout d = default_screen_layout(1920, 1080, clock_);
        local_screen_layout(d, 1920, 1080, 1000, clock_);
        return d;
    }();
    EXPECT_EQ(load(), defaults) << "no file";
    EXPECT_FALSE(fs::exists(path())) << "loading writes nothing";

    auto bad_bool = good;
    bad_bool[16 + 8 + 4 + 1 + 8 + 11] = 7;  // the Local node's `online` byte
    const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> damaged = {
        {"empty", {}},
        {"one byte", {1}},
        {"bad bool", bad_bool},
        {"cut inside the first node", std::vector<std::uint8_t>(good.begin(), good.begin() + 40)},
        {"huge counts", std::vector<std::uint8_t>(64, 0xFF)},
    };
    for (const auto& [what, bytes] : damaged) {
        write(bytes);
        EXPECT_EQ(load(), defaults) << what;
        if (bytes.empty()) {
            EXPECT_EQ(file_bytes(), bytes) << what << ": nothing to keep, left as it was";
        } else {
            EXPECT_FALSE(fs::exists(path())) << what;
            EXPECT_EQ(test::take_kept_aside(path()), bytes) << what << ": kept aside whole";
        }
    }

    // Whatever prefix survives, loading yields a layout that keeps the invariants.
    for (std::size_t n = 0; n < good.size(); ++n) {
        write(std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)));
        ScreenLayout layout = load();
        auto locals = std::count_if(layout.screens.begin(), layout.screens.end(),
                                    [](const ScreenNode& s) { return is_local(s.id); });
        ASSERT_EQ(locals, 1) << "prefix " << n;
        EXPECT_FALSE(layout_needs_compaction(layout)) << "prefix " << n;
        test::take_kept_aside(path());
    }
}

TEST_F(ScreenLayoutFile, LoadSaveLoadGivesTheSameBytes) {
    std::vector<StoredScreenNodeV2> screens = {stored_v2(local_node_at({.w = 2560, .h = 1440})),
                                               stored_v2(peer_node(1, {.x = 100, .y = 100, .device_id = "p1"})),
                                               stored_v2(peer_node(2, {.x = 5000, .scale_milli = 1500}))};
    write_record(StoredScreenLayoutV3{screens, {stored_v2(peer_node(3, {}))}, {stored_v2(peer_node(4, {}))}});

    ScreenLayout first = load();
    ASSERT_TRUE(save_screen_layout(first));
    const auto saved = file_bytes();
    EXPECT_EQ(saved, serialize_screen_layout(first));

    clock_.advance(std::chrono::hours(1));
    ScreenLayout second = load();
    EXPECT_EQ(second, first);
    ASSERT_TRUE(save_screen_layout(second));
    EXPECT_EQ(file_bytes(), saved);
}

TEST_F(ScreenLayoutFile, SavingReplacesTheFileWholeAndLeavesNoTemporaryFile) {
    ScreenLayout a = default_screen_layout(1920, 1080, clock_);
    ASSERT_TRUE(save_screen_layout(a)) << "creates the data folder";
    ScreenLayout b = a;
    b.screens.push_back(peer_node(1, {.x = 1920}));
    ASSERT_TRUE(save_screen_layout(b));
    EXPECT_EQ(file_bytes(), serialize_screen_layout(b));
    EXPECT_EQ(data_dir_entries(), std::vector<fs::path>{"screen_layout.bin"});
}

TEST_F(ScreenLayoutFile, AFileWhereTheDataFolderShouldBeIsAnError) {
    fs::create_directories(home_.data_dir().parent_path());
    ASSERT_TRUE(write_file_atomic(home_.data_dir(), std::vector<std::uint8_t>{1}));
    EXPECT_FALSE(save_screen_layout(default_screen_layout(1920, 1080, clock_)));
}

TEST(ScreenLayoutWithoutDataFolder, NothingIsKeptAndSavingSucceeds) {
    test::TempDir cwd;
    test::EnvGuard env;
    env.set("XDG_CONFIG_HOME", std::nullopt);
    env.set("HOME", std::nullopt);
    ASSERT_FALSE(config::screen_layout_path());
    const fs::path old_cwd = fs::current_path();
    fs::current_path(cwd.path());
    ManualClock clock(kNow);
    ScreenLayout layout = default_screen_layout(1920, 1080, clock);
    EXPECT_TRUE(save_screen_layout(layout));
    EXPECT_TRUE(fs::is_empty(cwd.path())) << "nothing written, not even under the current folder";
    ScreenLayout loaded = load_screen_layout(1920, 1080, 1000, clock);
    fs::current_path(old_cwd);
    EXPECT_EQ(loaded.screens.size(), 1u);
    EXPECT_EQ(loaded.screens[0].label, "This device");
}

}  // namespace
}  // namespace korvane::screen_layout

// input_devices.bin: the withheld keyboards and mice, written whole and read back, and what happens to
// a file that cannot be read.
#include <gtest/gtest.h>

#include "config/input_devices.hpp"
#include "config/paths.hpp"
#include "record/codec.hpp"
#include "test_env.hpp"
#include "util/fs.hpp"

namespace korvane::config {
namespace {

namespace fs = std::filesystem;

TEST(InputPreferencesFile, SavedSetsReadBackAndDamagedFilesAreKeptAside) {
    test::IsolatedHome home;
    const auto path = *input_devices_path();
    EXPECT_TRUE(load_input_preferences().empty()) << "no file";
    ASSERT_TRUE(save_input_preferences({"k1", "m2"}));
    EXPECT_EQ(load_input_preferences(), (WithheldInputDevices{"k1", "m2"}));

    const std::vector<std::uint8_t> damaged = {2, 0, 0, 0, 0, 0, 0, 0, 9};  // two ids claimed, a cut one given
    test::put_file(path, damaged);
    test::LogRecorder logs;
    EXPECT_TRUE(load_input_preferences().empty());
    EXPECT_TRUE(logs.contains("[config] stored record could not be read; kept aside path=" + path.string()));
    EXPECT_FALSE(fs::exists(path));
    ASSERT_TRUE(save_input_preferences({"k3"}));
    EXPECT_EQ(test::take_kept_aside(path), damaged) << "the next save leaves the kept copy alone";
    EXPECT_EQ(load_input_preferences(), WithheldInputDevices{"k3"});
}

}  // namespace
}  // namespace korvane::config

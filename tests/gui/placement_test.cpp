// Where dialogs and popups go, in physical pixels.
#include <gtest/gtest.h>

#include "glent_app/placement.hpp"

namespace korvane {
namespace {

using namespace glent_app;

const WorkAreaNear kFullHd = [](PhysicalPoint) { return std::optional(WorkArea{0, 0, 1920, 1040}); };
const WorkAreaNear kNoWorkArea = [](PhysicalPoint) { return std::optional<WorkArea>(); };

TEST(Placement, CentredDialogs) {
    struct Case {
        const char* what;
        PhysicalRect main;
        double scale;
        double w, h;
        WorkAreaNear work;
        PhysicalRect expect;
    };
    const Case cases[] = {
        // 390 x 133 at 150 %: 585 x 199.5, taken to 200; the corner half the difference inside the main
        // window's (1323 x 972 physical = 882 x 648 logical).
        {"150 %", {300, 40, 1323, 972}, 1.5, 390, 133, kFullHd, {300 + 369, 40 + 386, 585, 200}},
        {"100 %", {100, 100, 882, 648}, 1.0, 390, 249, kFullHd, {100 + 246, 100 + 200, 390, 249}},
        {"a scale below 1 counts as 1", {100, 100, 882, 648}, 0.5, 390, 249, kFullHd, {346, 300, 390, 249}},
        {"pushed inside the work area", {1700, 900, 882, 648}, 1.0, 390, 249, kFullHd, {1920 - 390 - 12, 1040 - 249 - 12, 390, 249}},
        {"larger than the work area: at its left and top plus 12", {-500, -300, 3000, 2000}, 1.0, 2500, 1500, kFullHd,
         {12, 12, 2500, 1500}},
        {"no work area: kept 12 inside the main window", {100, 100, 300, 200}, 1.0, 390, 249, kNoWorkArea,
         {112, 112, 390, 249}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(place_centered(c.main, c.scale, c.w, c.h, c.work), c.expect) << c.what;
    }
}

TEST(Placement, PopupsAtThePointer) {
    const PhysicalRect main{100, 100, 882, 648};
    EXPECT_EQ(place_near_pointer(PhysicalPoint{400, 300}, main, 1.0, 10, 20, 300, 320, kFullHd),
              (PhysicalRect{400, 300, 300, 320}));
    // The pointer in the bottom-right corner: moved up and left to end 12 pixels inside.
    EXPECT_EQ(place_near_pointer(PhysicalPoint{1919, 1039}, main, 1.0, 10, 20, 300, 320, kFullHd),
              (PhysicalRect{1920 - 300 - 12, 1040 - 320 - 12, 300, 320}));
    EXPECT_EQ(place_near_pointer(PhysicalPoint{1919, 1039}, main, 2.0, 10, 20, 300, 320, kFullHd),
              (PhysicalRect{1920 - 600 - 12, 1040 - 640 - 12, 600, 640}));
    // Without a pointer: at the anchor's offset from the main window.
    EXPECT_EQ(place_near_pointer(std::nullopt, main, 1.0, 40, 50, 300, 320, kFullHd), (PhysicalRect{140, 150, 300, 320}));
    // Without a work area the pointer's corner is used as it is.
    EXPECT_EQ(place_near_pointer(PhysicalPoint{1919, 1039}, main, 1.0, 10, 20, 300, 320, kNoWorkArea),
              (PhysicalRect{1919, 1039, 300, 320}));
}

TEST(Placement, TheInputDevicesWindowGrowsWithItsRows) {
    struct Case {
        bool list;
        std::size_t rows;
        InputDevicesGeometry expect;
    };
    const Case cases[] = {
        {false, 5, {172, 28, false}},
        {true, 0, {272, 46, false}},
        {true, 1, {272, 46, false}},
        {true, 3, {380, 154, false}},
        {true, 9, {560, 334, true}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(input_devices_geometry(c.list, c.rows), c.expect) << c.list << " " << c.rows;
    }
}

TEST(Placement, PhysicalLengthsRoundHalvesAwayAndAreAtLeastOne) {
    EXPECT_EQ(physical_length(133, 1.5), 200);
    EXPECT_EQ(physical_length(0.2, 1.0), 1);
    EXPECT_EQ(physical_length(390, 1.25), 488);
}

}  // namespace
}  // namespace korvane

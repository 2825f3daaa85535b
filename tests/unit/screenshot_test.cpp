#include <gtest/gtest.h>

#include "clipboard/image_codec.hpp"
#include "clipboard_fixtures.hpp"
#include "screenshot/capture.hpp"
#include "sim/machine/machine.hpp"
#include "test_env.hpp"

namespace korvane::screenshot {
namespace {

using namespace protocol;

sim::MachineSetup screens(int cx, int cy, int x, int y) {
    return sim::MachineSetup{.display = {.screen = {cx, cy, x, y}, .dpi = 96}};
}

// Screens left of and above the primary one: the capture starts at the negative origin, covers the
// whole virtual screen, and is published as a PNG offer whose bytes are kept with it.
TEST(Screenshot, CapturesTheWholeVirtualScreenAndPublishesIt) {
    sim::Machine machine(screens(6, 4, -4, -2));
    machine.display().paint(-4, -2, 1, 1, 0xFF0000);  // the top left corner
    machine.display().paint(1, 1, 1, 1, 0x00FF00);    // the bottom right one
    test::ClipHarness h;
    test::LogRecorder logs;
    screenshot_capture_thread(h.shared, machine.display(), 42);
    auto offers = test::messages_of<ClipImageOffer>(h.sent());
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_EQ(offers[0].formats, (Bytes{1}));
    std::lock_guard lock(h.shared->image_offers.mu);
    const auto& offer = h.shared->image_offers.value.at(offers[0].offer_id);
    EXPECT_FALSE(offer.sequence);
    ASSERT_TRUE(offer.snapshot);
    auto decoded = clipboard::decode_clip_image(1, *offer.snapshot->bytes);
    ASSERT_TRUE(std::holds_alternative<clipboard::RgbaImage>(decoded));
    const auto& image = std::get<clipboard::RgbaImage>(decoded);
    ASSERT_EQ(image.width, 6u);
    ASSERT_EQ(image.height, 4u);
    EXPECT_EQ(std::vector<std::uint8_t>(image.rgba.begin(), image.rgba.begin() + 4), (std::vector<std::uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(std::vector<std::uint8_t>(image.rgba.end() - 4, image.rgba.end()), (std::vector<std::uint8_t>{0, 255, 0, 255}));
    EXPECT_EQ(image.rgba[4 * 7 + 3], 255);  // unpainted: black, opaque
    EXPECT_EQ(machine.display().last_raster_operation(), 0x40CC0020u);
    EXPECT_EQ(machine.display().live_gdi_objects(), 0u);
    EXPECT_TRUE(logs.contains("[clip:image] encoded image offer published label=remote_screenshot offer="));
    EXPECT_TRUE(logs.contains("[screenshot] published request=42 offer="));
}

// Every failing call ends the capture with its warning, releases every object it made, and publishes
// nothing.
TEST(Screenshot, EachFailureReleasesEveryGdiObject) {
    for (auto call : {sim::GdiCall::GetDC, sim::GdiCall::CreateCompatibleDC, sim::GdiCall::CreateCompatibleBitmap,
                      sim::GdiCall::SelectObject, sim::GdiCall::BitBlt, sim::GdiCall::GetDIBits}) {
        sim::Machine machine(screens(8, 8, 0, 0));
        machine.display().fail_gdi_calls(call, 1, 8);
        test::ClipHarness h;
        test::LogRecorder logs;
        screenshot_capture_thread(h.shared, machine.display(), 7);
        EXPECT_TRUE(logs.contains("[screenshot] capture failed request=7 elapsed_ms=")) << int(call);
        EXPECT_TRUE(logs.contains("Not enough memory")) << int(call);
        EXPECT_EQ(machine.display().live_gdi_objects(), 0u) << int(call);
        EXPECT_TRUE(h.sent().empty()) << int(call);
    }
}

TEST(Screenshot, EmptyVirtualScreenAndMissingOutbound) {
    {
        sim::Machine machine(screens(0, 1080, 0, 0));
        test::ClipHarness h;
        test::LogRecorder logs;
        screenshot_capture_thread(h.shared, machine.display(), 1);
        EXPECT_TRUE(logs.contains(": invalid virtual screen size"));
        EXPECT_TRUE(h.sent().empty());
    }
    sim::Machine machine(screens(2, 2, 0, 0));
    test::ClipHarness h;
    h.shared->outbound.value.reset();
    test::LogRecorder logs;
    screenshot_capture_thread(h.shared, machine.display(), 2);
    EXPECT_TRUE(logs.contains("[screenshot] failed publishing request=2 bytes="));
    EXPECT_TRUE(logs.contains(": clipboard outbound channel missing"));
}

// The offers table keeps 16: the 17th offer evicts the smallest id, here the screenshot.
TEST(Screenshot, SeventeenthOfferEvictsTheOldest) {
    sim::Machine machine(screens(2, 2, 0, 0));
    test::ClipHarness h;
    screenshot_capture_thread(h.shared, machine.display(), 1);
    const auto shot = test::messages_of<ClipImageOffer>(h.sent()).at(0).offer_id;
    std::lock_guard lock(h.shared->image_offers.mu);
    for (std::uint64_t i = 1; i <= 16; ++i)
        clipboard::insert_offer_evicting(h.shared->image_offers.value, shot + i, clipboard::ImageOffer{.formats = {5}, .sequence = 1, .snapshot = std::nullopt});
    EXPECT_EQ(h.shared->image_offers.value.size(), 16u);
    EXPECT_FALSE(h.shared->image_offers.value.contains(shot));
}

}  // namespace
}  // namespace korvane::screenshot

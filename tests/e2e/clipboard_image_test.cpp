// Two real cores on simulated machines joined by a manual connect: an image copied on one machine
// pastes on the other in each offered format or as a DIB, its bytes fetched only when a program
// pastes, and a screenshot request puts the other machine's screens on this one's clipboard.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "clipboard/image_codec.hpp"
#include "core_files.hpp"
#include "image_samples.hpp"
#include "simulated_machines.hpp"

namespace korvane {
namespace {

using namespace std::chrono_literals;

std::vector<std::uint8_t> file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void put_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

clipboard::RgbaImage decoded(std::uint8_t format, const std::vector<std::uint8_t>& bytes) {
    auto r = clipboard::decode_clip_image(format, bytes);
    if (!std::holds_alternative<clipboard::RgbaImage>(r)) {
        ADD_FAILURE() << "not decodable as format " << int(format);
        return {};
    }
    return std::get<clipboard::RgbaImage>(std::move(r));
}

struct Pair {
    Pair() {
        // B's screens lie left of and above its primary one.
        EXPECT_TRUE(m.connect_pair("image share", "secret", [](int i, test::EnvGuard& env) {
            if (i == 2) env.set("KORVANE_SIM_SCREEN", "2560x1440@-1280,-200");
        }));
    }
    bool sim_ok(int i, std::vector<std::string> request) {
        auto out = m.sim(i, std::move(request));
        if (!out || out->status.code != 0) {
            ADD_FAILURE() << (out ? out->stderr_bytes + out->stdout_bytes : std::string("no korvane-sim"));
            return false;
        }
        return true;
    }
    // Copies the formats on machine i (name, bytes).
    void copy(int i, const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& formats) {
        std::vector<std::string> request{"copy-formats"};
        int n = 0;
        for (const auto& [name, bytes] : formats) {
            const auto path = m.home(i) / ("copied-" + std::to_string(n++));
            put_bytes(path, bytes);
            request.push_back(name);
            request.push_back(path.string());
        }
        ASSERT_TRUE(sim_ok(i, request));
    }
    // Pastes a format on machine i once the offer has been installed there.
    std::optional<std::vector<std::uint8_t>> paste(int i, const std::string& name, const std::string& route,
                                                   std::size_t installs) {
        if (!test::within(20s, [&] {
                return test::occurrences(m.log(i), "Virtual clipboard image offer installed") >= installs;
            })) {
            ADD_FAILURE() << "no offer installed on " << i << m.log(i);
            return std::nullopt;
        }
        const auto out = m.home(i) / "pasted";
        if (!sim_ok(i, {"paste-format", name, route, out.string()})) return std::nullopt;
        return file_bytes(out);
    }

    test::SimulatedMachines m{2};
};

TEST(ClipboardImage, CopiedImagesPasteOnThePeerInEachFormat) {
    Pair p;
    const auto image = test::pattern_image(257, 129);
    const auto png = test::png_of(image);

    p.copy(1, {{"PNG", png}});
    auto pasted = p.paste(2, "PNG", "ole", 1);
    ASSERT_TRUE(pasted);
    EXPECT_EQ(*pasted, png);
    auto dib = p.paste(2, "CF_DIB", "win32", 1);
    ASSERT_TRUE(dib);
    EXPECT_EQ(decoded(5, *dib).rgba, image.rgba);
    // Nothing was sent back: A's clipboard holds the copy it made.
    EXPECT_EQ(test::occurrences(p.m.log(1), "Virtual clipboard image offer installed"), 0u);

    const auto jpeg = test::jpeg_of(image);
    p.copy(1, {{"JFIF", jpeg}});
    dib = p.paste(2, "CF_DIB", "ole", 2);
    ASSERT_TRUE(dib);
    EXPECT_EQ(decoded(5, *dib).rgba, decoded(2, jpeg).rgba);

    const auto raw = test::dib32_of(image);
    p.copy(1, {{"CF_DIB", raw}});
    dib = p.paste(2, "CF_DIB", "ole", 3);
    ASSERT_TRUE(dib);
    EXPECT_EQ(*dib, raw);

    // The other way round.
    const auto other = test::png_of(test::pattern_image(3, 5));
    p.copy(2, {{"image/png", other}});
    pasted = p.paste(1, "image/png", "win32", 1);
    ASSERT_TRUE(pasted);
    EXPECT_EQ(*pasted, other);
}

TEST(ClipboardImage, ScreenshotOfThePeerPastesHere) {
    Pair p;
    ASSERT_TRUE(p.sim_ok(2, {"paint-screen", "-1280", "-200", "2560", "1440", "204060"}));
    ASSERT_TRUE(p.sim_ok(2, {"paint-screen", "-1280", "-200", "10", "10", "FF0000"}));
    ASSERT_TRUE(p.sim_ok(2, {"paint-screen", "1270", "1230", "10", "10", "00FF00"}));
    p.m.as_machine(1, [&] { return test::write_command(core_ipc::RequestScreenshot{std::nullopt, p.m.listen_addr(2)}); });
    auto png = p.paste(1, "PNG", "ole", 1);
    ASSERT_TRUE(png) << p.m.log(2);
    const auto shot = decoded(1, *png);
    ASSERT_EQ(shot.width, 2560u);
    ASSERT_EQ(shot.height, 1440u);
    auto at = [&](std::uint32_t x, std::uint32_t y) {
        const auto* q = &shot.rgba[(static_cast<std::size_t>(y) * shot.width + x) * 4];
        return std::vector<std::uint8_t>(q, q + 4);
    };
    EXPECT_EQ(at(0, 0), (std::vector<std::uint8_t>{0xFF, 0, 0, 255}));
    EXPECT_EQ(at(2559, 1439), (std::vector<std::uint8_t>{0, 0xFF, 0, 255}));
    EXPECT_EQ(at(1280, 200), (std::vector<std::uint8_t>{0x20, 0x40, 0x60, 255}));
    EXPECT_TRUE(p.m.log_eventually_has(2, "[screenshot] published request=")) << p.m.log(2);
}

}  // namespace
}  // namespace korvane

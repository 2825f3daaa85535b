// Two real cores on simulated machines joined by a manual connect: text copied on one machine is on
// the other's clipboard, inline up to 524,288 bytes and fetched by request beyond, and the text the
// second core wrote is not sent back.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>

#include "core_files.hpp"
#include "simulated_machines.hpp"

namespace korvane {
namespace {

using namespace std::chrono_literals;

// Text of exactly `size` bytes that differs from every other size's, with multi-byte characters
// away from the end so that the length stays exact.
std::string text_of(std::size_t size) {
    std::string text = "size " + std::to_string(size) + " caf\xC3\xA9 \xE2\x82\xAC ";
    if (text.size() > size) text.resize(size);
    for (std::size_t i = text.size(); i < size; ++i) text.push_back(static_cast<char>('a' + (i * 7) % 26));
    return text;
}

std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The clipboard's sequence number, from "sequence=N formats=...".
std::optional<unsigned long> sequence_of(test::SimulatedMachines& m, int i) {
    auto state = m.sim(i, {"clipboard-state"});
    constexpr std::string_view kKey = "sequence=";
    if (!state || state->status.code != 0 || !state->stdout_bytes.starts_with(kKey)) return std::nullopt;
    return std::stoul(state->stdout_bytes.substr(kKey.size()));
}

TEST(ClipboardText, CopiedTextReachesThePeersClipboard) {
    test::SimulatedMachines m(2);
    ASSERT_TRUE(m.connect_pair("clip share", "secret"));

    struct Case {
        std::size_t size;
        bool offered;
    };
    const Case cases[] = {{10, false}, {524'288, false}, {524'289, true}, {3 * 1024 * 1024, true}};
    std::size_t offers = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string text = text_of(c.size);
        const auto in = m.home(1) / "copied.txt";
        const auto out = m.home(2) / "pasted.txt";
        std::ofstream(in, std::ios::binary) << text;
        auto copied = m.sim(1, {"copy-text-file", in.string()});
        ASSERT_TRUE(copied && copied->status.code == 0) << (copied ? copied->stderr_bytes : "");
        const bool arrived = test::within(20s, [&] {
            auto pasted = m.sim(2, {"paste-text-file", out.string()});
            return pasted && pasted->status.code == 0 && file_text(out) == text;
        });
        EXPECT_TRUE(arrived) << m.log(1) << m.log(2);
        if (c.offered) ++offers;
        // The text is placed just before its transfer's last line is written.
        EXPECT_TRUE(test::within(5s, [&] {
            const auto log = m.log(2);
            return test::occurrences(log, "[clip:text] offer_received") == offers &&
                   test::occurrences(log, "[clip:text] recv_end transfer=") == offers;
        })) << m.log(2);
    }

    // B wrote the last text itself; its poll must not send it back to A. B's poll publishes in the
    // order it sees changes, so once a text copied on B afterwards is on A's clipboard, an echo of
    // the written text would have reached A before it: A's clipboard then changed only by that one
    // write (an empty and a set).
    const auto before = sequence_of(m, 1);
    ASSERT_TRUE(before);
    const std::string marker = "copied on B afterwards";
    auto copied = m.sim(2, {"copy-text", marker});
    ASSERT_TRUE(copied && copied->status.code == 0) << (copied ? copied->stderr_bytes : "");
    EXPECT_TRUE(test::within(20s, [&] {
        auto pasted = m.sim(1, {"paste-text"});
        return pasted && pasted->status.code == 0 && pasted->stdout_bytes.find(marker) != std::string::npos;
    })) << m.log(1) << m.log(2);
    EXPECT_EQ(sequence_of(m, 1), *before + 2) << m.log(1) << m.log(2);
    EXPECT_EQ(test::occurrences(m.log(1), "[clip:text] offer_received"), 0u) << m.log(1);

    for (int i : {1, 2}) ASSERT_TRUE(m.stop(i));
}

}  // namespace
}  // namespace korvane

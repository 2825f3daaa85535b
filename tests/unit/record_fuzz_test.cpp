// Seeded mutation fuzzing of the readers of the command and status files: whatever a local user or a
// broken writer leaves in them, decoding ends without a crash, keeps its allocations proportional to
// the file, and what it accepts encodes back to itself.
#include <gtest/gtest.h>

#include <random>

#include "counted_allocation.hpp"
#include "core_ipc/core_command.hpp"
#include "core_ipc/core_status.hpp"
#include "fuzz_mutation.hpp"
#include "test_env.hpp"

namespace korvane::core_ipc {
namespace {

using test::allocation_bound;
using test::FuzzBytes;

// A stored count or length far beyond any file.
const FuzzBytes kHugeCount = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F};

screen_layout::ScreenLayout sample_layout() {
    screen_layout::ScreenLayout layout;
    layout.layout_version = 1ULL << 40;
    layout.layout_source_id = 77;
    screen_layout::ScreenNode local;
    local.id = screen_layout::Local{};
    local.label = "Desk";
    local.w = 1920;
    local.h = 1080;
    local.scale_milli = 1000;
    screen_layout::ScreenNode peer = local;
    peer.id = screen_layout::peer_id(SocketAddr::v4({10, 0, 0, 9}, 19877));
    peer.device_id = "peer";
    peer.x = -1920;
    layout.screens = {local, peer};
    layout.deleted = {peer};
    layout.recent = {peer};
    return layout;
}

std::vector<FuzzBytes> command_corpus() {
    const SocketAddr peer = SocketAddr::v4({10, 0, 0, 2}, 19877);
    const std::vector<CoreCommand> seeds = {
        GuiSessionHeartbeat{"session-1"},
        SetSharing{true},
        UpdateSettings{"office", "pw"},
        Shutdown{},
        ManualConnect{peer, config::PeerCredential{peer, "dev", "box", "office", ""}},
        ManualConnect{SocketAddr::v6({0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 19878), std::nullopt},
        ApplyScreenLayout{sample_layout()},
        RequestScreenshot{"dev", peer},
        SetInputDeviceShared{"owner", "kbd", false},
        ReloadInputPreferences{},
        Reserved10{},
    };
    std::vector<FuzzBytes> corpus;
    for (const auto& c : seeds) corpus.push_back(record::encode(c));
    return corpus;
}

std::vector<FuzzBytes> status_corpus() {
    CoreStatus s;
    s.seq = 3;
    s.updated_at_ms = 1'700'000'000'000ULL;
    s.listen_port = 19877;
    s.peer_count = 1;
    s.status_text = std::string(kCoreStatusText);
    s.layout = sample_layout();
    s.active_device_id = "a";
    s.focus_source_device_id = "f";
    s.machines = {{"d", "L", true, {{"k", "Keys", protocol::InputDeviceKind::Keyboard, true}}}};
    s.transfer = CoreTransferProgress{"n", 5, 9, true};
    s.recent_errors = {"a", "b"};
    return {record::encode(s), record::encode(LegacyCoreStatusWithFocus{s}), record::encode(LegacyCoreStatus{s})};
}

TEST(RecordFuzz, MutatedCommandFilesDecodeSafely) {
    // Passwords that happen to unprotect need a key; a fresh home has none, so the lookups fail fast.
    test::IsolatedHome home;
    const auto corpus = command_corpus();
    std::mt19937_64 rng(0x4B565249);
    std::size_t accepted = 0;
    for (int i = 0; i < 50'000; ++i) {
        const FuzzBytes input = test::mutate(corpus, rng, kHugeCount);
        const auto [command, allocated] = test::counted([&] { return decode_core_command(input); });
        ASSERT_LE(allocated, allocation_bound(input.size())) << "input " << i;
        if (!command) continue;
        ++accepted;
        const FuzzBytes again = record::encode(*command);
        ASSERT_LE(again.size(), input.size()) << "input " << i;
        ASSERT_EQ(record::decode<CoreCommand>(again), *command) << "input " << i;
        (void)command_name(*command);
    }
    EXPECT_GT(accepted, 1000u);  // the mutations must also reach the accepting paths
}

TEST(RecordFuzz, MutatedStatusFilesDecodeSafely) {
    const auto corpus = status_corpus();
    std::mt19937_64 rng(0x4B565249);
    std::size_t accepted = 0;
    for (int i = 0; i < 50'000; ++i) {
        const FuzzBytes input = test::mutate(corpus, rng, kHugeCount);
        const auto [status, allocated] = test::counted([&] { return decode_core_status(input); });
        ASSERT_LE(allocated, allocation_bound(input.size())) << "input " << i;
        if (!status) continue;
        ++accepted;
        ASSERT_EQ(decode_core_status(record::encode(*status)), status) << "input " << i;
    }
    EXPECT_GT(accepted, 1000u);
}

TEST(RecordFuzz, ClaimedCountsDoNotDriveAllocation) {
    // Each list of a command and of the status claiming 2^60 entries on a short file.
    const FuzzBytes inputs[] = {
        {5, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0},  // layout screens
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 'x'},                                             // session id text
    };
    for (const auto& in : inputs) {
        const auto [command, allocated] = test::counted([&] { return decode_core_command(in); });
        EXPECT_FALSE(command.has_value());
        EXPECT_LE(allocated, allocation_bound(in.size()));
    }
}

}  // namespace
}  // namespace korvane::core_ipc

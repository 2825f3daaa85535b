// The poll's ticks over a simulated clipboard: what the user copies goes out once per change, and
// what the core wrote itself never does.
#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <utility>

#include "clipboard/poll.hpp"
#include "clipboard/text_receive.hpp"
#include "clipboard_fixtures.hpp"
#include "sim/clipboard/clipboard.hpp"
#include "test_env.hpp"

namespace korvane::clipboard {
namespace {

using namespace std::chrono_literals;
using namespace protocol;
using test::messages_of;

struct PollRig : test::SimPollRig {
    std::vector<std::string> published() {
        std::vector<std::string> texts;
        for (auto& m : sent()) texts.push_back(std::get<ClipText>(m).data);
        return texts;
    }
};

TEST(ClipboardPoll, TextThereAtStartGoesOutOnTheFirstTick) {
    PollRig rig;
    ASSERT_TRUE(rig.clip.copy_text("already there"));
    test::LogRecorder log;
    rig.poller.log_start();
    EXPECT_TRUE(log.contains("clipboard poll starts with initial publish enabled sequence=Some("));
    EXPECT_EQ(rig.poller.tick(), PollStep::Continue);
    EXPECT_EQ(rig.published(), std::vector<std::string>{"already there"});
    EXPECT_EQ(rig.poller.tick(), PollStep::Continue);
    EXPECT_TRUE(rig.published().empty()) << "nothing changed";
}

TEST(ClipboardPoll, TheSameTextCopiedTwiceGoesTwice) {
    PollRig rig;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(rig.clip.copy_text("again"));
        (void)rig.poller.tick();
    }
    EXPECT_EQ(rig.published(), (std::vector<std::string>{"again", "again"}));
}

TEST(ClipboardPoll, TextFromAPeerIsNotSentBack) {
    PollRig rig;
    ASSERT_TRUE(rig.clip.copy_text("mine"));
    (void)rig.poller.tick();
    ASSERT_EQ(rig.published().size(), 1u);
    place_clipboard_text(*rig.shared, "from a peer");
    ASSERT_EQ(*rig.clip.paste_text(), "from a peer");
    const auto written = rig.clip.get_clipboard_sequence_number();
    (void)rig.poller.tick();  // skipped
    (void)rig.poller.tick();  // finds our own signature
    (void)rig.poller.tick();
    EXPECT_TRUE(rig.published().empty());
    EXPECT_EQ(rig.poller.state().last_sequence, written);
    // The peers have that text already, even when the user copies it once more; other text goes.
    ASSERT_TRUE(rig.clip.copy_text("from a peer"));
    (void)rig.poller.tick();
    EXPECT_TRUE(rig.published().empty());
    ASSERT_TRUE(rig.clip.copy_text("new"));
    (void)rig.poller.tick();
    EXPECT_EQ(rig.published(), std::vector<std::string>{"new"});
}

// A text from a peer that arrives while a tick reads the one written before it: the tick must still
// know what it reads as the core's own write. The second write starts while the tick holds the
// clipboard (its first open was refused); had it marked its text already, the tick would take the
// first text for the user's and send it back.
TEST(ClipboardPoll, AWriteThatArrivesDuringATickKeepsThePreviousWriteOurOwn) {
    ManualClock clock;
    sim::Clipboard clip{clock};
    std::function<void()> during_pause;
    auto shared = std::make_shared<ClipboardShared>(std::make_unique<platform::TextBackend>(
        clip, [&](std::chrono::milliseconds d) { clock.advance(d); }));
    auto [tx, rx] = make_channel<WireMessage>(256);
    ClipboardPoller poller{shared, clip, tx, clock, [&](std::chrono::milliseconds d) {
                               clock.advance(d);
                               if (during_pause) std::exchange(during_pause, {})();
                           }};

    place_clipboard_text(*shared, "first from a peer");
    (void)poller.tick();  // skipped
    const std::uint64_t first = shared->written_signature.load();
    std::jthread writer;
    during_pause = [&] {
        writer = std::jthread([&] { place_clipboard_text(*shared, "second from a peer"); });
        // The writer must wait for the clipboard; a mark made before that shows here at once.
        for (int i = 0; i < 100 && shared->written_signature.load() == first; ++i) std::this_thread::sleep_for(1ms);
    };
    clip.hold_by_other_program(1ms);
    (void)poller.tick();
    writer.join();
    ASSERT_EQ(*clip.paste_text(), "second from a peer");
    for (int i = 0; i < 3; ++i) (void)poller.tick();
    std::vector<WireMessage> sent;
    while (auto m = rx.try_receive().value) sent.push_back(std::move(*m));
    EXPECT_TRUE(messages_of<ClipText>(sent).empty());
}

TEST(ClipboardPoll, ABusyClipboardSkipsThatChange) {
    PollRig rig;
    ASSERT_TRUE(rig.clip.copy_text("busy"));
    rig.clip.hold_by_other_program(100ms);
    (void)rig.poller.tick();
    EXPECT_TRUE(rig.published().empty());
    EXPECT_EQ(rig.clip.refused_opens(), 6u);
    rig.clock.advance(100ms);
    (void)rig.poller.tick();
    EXPECT_TRUE(rig.published().empty()) << "retried only when the clipboard changes again";
    ASSERT_TRUE(rig.clip.copy_text("free"));
    (void)rig.poller.tick();
    EXPECT_EQ(rig.published(), std::vector<std::string>{"free"});
}

TEST(ClipboardPoll, ContentOfTheCoresOwnerWindowIsSkipped) {
    PollRig rig;
    ASSERT_TRUE(rig.clip.copy_text("delayed"));
    rig.shared->owner_window.store(sim::kUserProgramWindow.value);
    (void)rig.poller.tick();
    EXPECT_TRUE(rig.published().empty());
    rig.shared->owner_window.store(0);
    rig.shared->owner_install_sequence.store(rig.clip.get_clipboard_sequence_number());
    (void)rig.poller.tick();
    EXPECT_TRUE(rig.published().empty());
    ASSERT_TRUE(rig.clip.copy_text("user again"));
    (void)rig.poller.tick();
    EXPECT_EQ(rig.published(), std::vector<std::string>{"user again"});
}

TEST(ClipboardPoll, AClosedChannelStopsThePoll) {
    PollRig rig;
    rig.out.second.close();
    ASSERT_TRUE(rig.clip.copy_text("nobody listens"));
    EXPECT_EQ(rig.poller.tick(), PollStep::Stop);
}

}  // namespace
}  // namespace korvane::clipboard

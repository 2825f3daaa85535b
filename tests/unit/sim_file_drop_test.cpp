// Copied files on the simulated clipboard, as the file manager puts them there and DragQueryFileW
// reads them back.
#include <gtest/gtest.h>

#include "sim/clipboard/clipboard.hpp"
#include "sim/control/verbs.hpp"
#include "win/drop_files.hpp"

namespace korvane::sim {
namespace {

struct Opened {
    Clipboard& clip;
    explicit Opened(Clipboard& c) : clip(c) { EXPECT_TRUE(clip.open_clipboard({})); }
    ~Opened() { clip.close_clipboard(); }
    std::vector<std::uint8_t> bytes(win::ClipboardFormat format) {
        const auto h = clip.get_clipboard_data(format);
        const auto* p = clip.global_lock(h);
        if (!p) return {};
        std::vector<std::uint8_t> out(p, p + clip.global_size(h));
        clip.global_unlock(h);
        return out;
    }
};

TEST(SimFileDrop, ACopyIsADropFilesBlockAndExplorersDropEffect) {
    Clipboard clip;
    const std::vector<std::string> paths{"/home/u/a.txt", "/home/u/\xc3\xa9t\xc3\xa9"};
    const auto before = clip.get_clipboard_sequence_number();
    ASSERT_TRUE(clip.copy_files(paths, false));
    EXPECT_GT(clip.get_clipboard_sequence_number(), before);
    EXPECT_EQ(clip.get_clipboard_owner(), kUserProgramWindow);
    const auto effect = clip.register_clipboard_format(win::kPreferredDropEffectFormat);
    EXPECT_EQ(clip.state().formats, (std::vector<win::ClipboardFormat>{win::kCfHdrop, effect}));

    Opened open(clip);
    const auto block = open.bytes(win::kCfHdrop);
    std::vector<std::uint8_t> expected{20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
    for (char16_t u : u"/home/u/a.txt") expected.insert(expected.end(), {static_cast<std::uint8_t>(u), 0});
    for (char16_t u : u"/home/u/\u00e9t\u00e9") expected.insert(expected.end(), {static_cast<std::uint8_t>(u), 0});
    expected.insert(expected.end(), {0, 0});
    EXPECT_EQ(block, expected);
    EXPECT_EQ(open.bytes(effect), (std::vector<std::uint8_t>{5, 0, 0, 0}));
}

TEST(SimFileDrop, ACutOffersTheMoveEffect) {
    Clipboard clip;
    const std::vector<std::string> paths{"/a"};
    ASSERT_TRUE(clip.copy_files(paths, true));
    Opened open(clip);
    EXPECT_EQ(open.bytes(clip.register_clipboard_format("preferred dropeffect")), (std::vector<std::uint8_t>{2, 0, 0, 0}));
}

TEST(SimFileDrop, DragQueryFileCountsMeasuresAndCopies) {
    Clipboard clip;
    const std::vector<std::string> paths{"/one", "/second"};
    ASSERT_TRUE(clip.copy_files(paths, false));
    Opened open(clip);
    const auto h = clip.get_clipboard_data(win::kCfHdrop);
    EXPECT_EQ(clip.drag_query_file(h, win::kDragQueryCount, nullptr, 0), 2u);
    EXPECT_EQ(clip.drag_query_file(h, 1, nullptr, 0), 7u);
    char16_t buf[8];
    EXPECT_EQ(clip.drag_query_file(h, 1, buf, 8), 7u);
    EXPECT_EQ(std::u16string(buf), u"/second");
    EXPECT_EQ(clip.drag_query_file(h, 1, buf, 4), 3u) << "cut to the buffer, NUL included";
    EXPECT_EQ(std::u16string(buf), u"/se");
    EXPECT_EQ(clip.drag_query_file(h, 2, nullptr, 0), 0u);
    EXPECT_EQ(clip.drag_query_file(win::GlobalHandle{0x9999}, win::kDragQueryCount, nullptr, 0), 0u);
}

TEST(SimFileDrop, BlocksThatAreNotDropListsGiveNoPaths) {
    EXPECT_FALSE(win::drop_files_paths(std::vector<std::uint8_t>(19, 0)));
    std::vector<std::uint8_t> far(24, 0);
    far[0] = 200;  // pFiles past the end
    EXPECT_FALSE(win::drop_files_paths(far));
    std::vector<std::uint8_t> narrow{20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'a', 0, 'b', 0xE9, 0, 0};
    EXPECT_EQ(win::drop_files_paths(narrow), (std::vector<std::u16string>{u"a", u"b\u00e9"}));
    std::vector<std::uint8_t> unterminated{20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 'a', 0};
    EXPECT_EQ(win::drop_files_paths(unterminated), std::vector<std::u16string>{});
}

TEST(SimFileDrop, TheControlVerbCopiesOrCuts) {
    Machine machine;
    EXPECT_EQ(answer_control_request(machine, "copy-files"), (ControlReply{"\"copy-files\" takes at least 1 argument, not 0", {}}));
    EXPECT_EQ(answer_control_request(machine, "copy-files --cut"), (ControlReply{"no paths to copy", {}}));
    EXPECT_EQ(answer_control_request(machine, "copy-files --cut /x /y%20z"), (ControlReply{std::nullopt, {}}));
    Clipboard& clip = machine.clipboard();
    Opened open(clip);
    const auto h = clip.get_clipboard_data(win::kCfHdrop);
    ASSERT_EQ(clip.drag_query_file(h, win::kDragQueryCount, nullptr, 0), 2u);
    char16_t buf[8];
    clip.drag_query_file(h, 1, buf, 8);
    EXPECT_EQ(std::u16string(buf), u"/y z");
    EXPECT_EQ(open.bytes(clip.register_clipboard_format(win::kPreferredDropEffectFormat)),
              (std::vector<std::uint8_t>{2, 0, 0, 0}));
}

}  // namespace
}  // namespace korvane::sim

// The simulated clipboard as the clipboard code relies on it, and the text backend and reader that
// run over it.
#include <gtest/gtest.h>

#include <thread>

#include "sim/clipboard/clipboard.hpp"
#include "win/clipboard/clipboard_text.hpp"

namespace korvane::sim {
namespace {

using namespace std::chrono_literals;
namespace platform = clipboard::platform;

constexpr win::WindowHandle kCoreWindow{0x1234};

// Writes `bytes` as a new block; the caller still owns it.
win::GlobalHandle block_of(Clipboard& c, std::vector<std::uint8_t> bytes) {
    auto h = c.global_alloc(win::kGmemMoveable, bytes.size());
    std::copy(bytes.begin(), bytes.end(), c.global_lock(h));
    c.global_unlock(h);
    return h;
}

TEST(SimClipboard, RegisteredNamesAreNumberedFrom0xC000OncePerNameInAnyCase) {
    Clipboard c;
    const auto png = c.register_clipboard_format("PNG");
    EXPECT_EQ(png, 0xC000u);
    EXPECT_EQ(c.register_clipboard_format("png"), png);
    EXPECT_EQ(c.register_clipboard_format("Preferred DropEffect"), 0xC001u);
    EXPECT_EQ(c.register_clipboard_format("PREFERRED DROPEFFECT"), 0xC001u);
    EXPECT_EQ(c.format_name(png), "PNG");
    c.fail_registrations(1);
    EXPECT_EQ(c.register_clipboard_format("JFIF"), 0u);
    EXPECT_EQ(c.get_last_error(), win::kErrorNotEnoughMemory);
    EXPECT_EQ(c.register_clipboard_format("JFIF"), 0xC002u);
}

TEST(SimClipboard, TheSequenceNumberGrowsOnEmptyAndSetNeverOnARead) {
    Clipboard c;
    const auto start = c.get_clipboard_sequence_number();
    ASSERT_TRUE(c.open_clipboard(kCoreWindow));
    ASSERT_TRUE(c.empty_clipboard());
    EXPECT_EQ(c.get_clipboard_sequence_number(), start + 1);
    ASSERT_TRUE(c.set_clipboard_data(win::kCfUnicodeText, block_of(c, {'a', 0, 0, 0})));
    EXPECT_EQ(c.get_clipboard_sequence_number(), start + 2);
    const auto data = c.get_clipboard_data(win::kCfUnicodeText);
    ASSERT_TRUE(data);
    EXPECT_NE(c.global_lock(data), nullptr);
    c.global_unlock(data);
    EXPECT_EQ(c.global_size(data), 4u);
    EXPECT_TRUE(c.is_clipboard_format_available(win::kCfUnicodeText));
    EXPECT_FALSE(c.is_clipboard_format_available(win::kCfHdrop));
    ASSERT_TRUE(c.close_clipboard());
    EXPECT_EQ(c.get_clipboard_sequence_number(), start + 2);
    EXPECT_EQ(*c.paste_text(), "a");
    EXPECT_EQ(c.get_clipboard_sequence_number(), start + 2);
}

TEST(SimClipboard, OneThreadAtATimeHoldsItOpen) {
    Clipboard c;
    ASSERT_TRUE(c.open_clipboard(kCoreWindow));
    EXPECT_TRUE(c.open_clipboard(kCoreWindow)) << "the same thread again";
    std::thread([&] {
        EXPECT_FALSE(c.open_clipboard({}));
        EXPECT_EQ(c.get_last_error(), win::kErrorAccessDenied);
        EXPECT_FALSE(c.empty_clipboard());
        EXPECT_EQ(c.get_last_error(), win::kErrorClipboardNotOpen);
        EXPECT_FALSE(c.close_clipboard());
    }).join();
    EXPECT_FALSE(c.copy_text("x")) << "nor can the user copy meanwhile";
    EXPECT_FALSE(c.paste_text());
    ASSERT_TRUE(c.close_clipboard());
    std::thread([&] {
        EXPECT_TRUE(c.open_clipboard({}));
        EXPECT_TRUE(c.close_clipboard());
    }).join();
}

TEST(SimClipboard, TheOwnerIsTheWindowOfTheOpenThatEmptied) {
    Clipboard c;
    ASSERT_TRUE(c.copy_text("user's"));
    EXPECT_EQ(c.get_clipboard_owner(), kUserProgramWindow);
    ASSERT_TRUE(c.open_clipboard(kCoreWindow));
    EXPECT_EQ(c.get_clipboard_owner(), kUserProgramWindow) << "opening alone changes nothing";
    ASSERT_TRUE(c.empty_clipboard());
    EXPECT_EQ(c.get_clipboard_owner(), kCoreWindow);
    ASSERT_TRUE(c.close_clipboard());
    ASSERT_TRUE(c.open_clipboard({}));
    ASSERT_TRUE(c.empty_clipboard());
    EXPECT_FALSE(c.get_clipboard_owner());
    ASSERT_TRUE(c.close_clipboard());
}

TEST(SimClipboard, SetTakesTheBlockOver) {
    Clipboard c;
    const auto block = block_of(c, {'a', 0, 0, 0});
    EXPECT_FALSE(c.set_clipboard_data(win::kCfUnicodeText, block)) << "not open";
    EXPECT_EQ(c.get_last_error(), win::kErrorClipboardNotOpen);
    ASSERT_TRUE(c.open_clipboard({}));
    ASSERT_TRUE(c.set_clipboard_data(win::kCfUnicodeText, block));
    EXPECT_FALSE(c.set_clipboard_data(win::kCfUnicodeText, block)) << "no longer the caller's";
    EXPECT_EQ(c.global_free(block), block) << "the clipboard's block is not the caller's to free";
    EXPECT_EQ(c.get_last_error(), win::kErrorInvalidHandle);
    // A new block for the same format replaces the old one.
    ASSERT_TRUE(c.set_clipboard_data(win::kCfUnicodeText, block_of(c, {'b', 0, 0, 0})));
    EXPECT_EQ(c.state().formats, std::vector<win::ClipboardFormat>{win::kCfUnicodeText});
    ASSERT_TRUE(c.close_clipboard());
    EXPECT_EQ(*c.paste_text(), "b");
    // A block never handed over is the caller's to free.
    const auto own = block_of(c, {1, 2});
    EXPECT_FALSE(c.global_free(own));
    EXPECT_EQ(c.global_size(own), 0u);
}

TEST(SimClipboard, CopiedTextReadsBackWhole) {
    Clipboard c;
    const std::string text = "caf\xC3\xA9 \xF0\x9F\x98\x80 end";
    ASSERT_TRUE(c.copy_text(text));
    EXPECT_EQ(*c.paste_text(), text);
    ASSERT_TRUE(c.open_clipboard({}));
    EXPECT_EQ(platform::read_unicode_text(c), text);
    ASSERT_TRUE(c.close_clipboard());
    Clipboard empty;
    EXPECT_FALSE(empty.paste_text());
}

TEST(ClipboardTextBackend, WritesUnicodeTextThatProgramsPaste) {
    Clipboard c;
    platform::TextBackend backend(c);
    const auto before = c.get_clipboard_sequence_number();
    ASSERT_TRUE(backend.set_text("from a peer \xE2\x82\xAC"));
    EXPECT_EQ(*c.paste_text(), "from a peer \xE2\x82\xAC");
    EXPECT_GT(c.get_clipboard_sequence_number(), before);
    EXPECT_FALSE(c.state().open);
    EXPECT_FALSE(c.get_clipboard_owner()) << "written without an owner window";
    ASSERT_TRUE(backend.set_text(""));
    EXPECT_EQ(*c.paste_text(), "");
}

// Six opens 5 ms apart: a clipboard another program holds for less than 25 ms is still written.
TEST(ClipboardTextBackend, AHeldClipboardIsRetried) {
    struct Case {
        std::chrono::milliseconds held;
        bool written;
        unsigned refused;
    };
    for (const auto& k : {Case{0ms, true, 0}, Case{12ms, true, 3}, Case{25ms, true, 5}, Case{26ms, false, 6}}) {
        ManualClock clock;
        Clipboard c(clock);
        platform::TextBackend backend(c, [&](std::chrono::milliseconds d) { clock.advance(d); });
        c.hold_by_other_program(k.held);
        auto st = backend.set_text("x");
        EXPECT_EQ(st.has_value(), k.written) << k.held.count();
        EXPECT_EQ(c.refused_opens(), k.refused) << k.held.count();
        if (!k.written) {
            EXPECT_EQ(st.error().text, "failed to open the clipboard: Access is denied. (os error 5)");
        }
    }
}

TEST(ClipboardTextBackend, AFailedAllocationLeavesNoOpenClipboard) {
    Clipboard c;
    platform::TextBackend backend(c);
    c.fail_allocations(1);
    auto st = backend.set_text("x");
    ASSERT_FALSE(st);
    EXPECT_NE(st.error().text.find("Not enough memory"), std::string::npos);
    EXPECT_FALSE(c.state().open);
    EXPECT_TRUE(backend.set_text("y"));
}

}  // namespace
}  // namespace korvane::sim

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "sim/machine/machine.hpp"
#include "win/com_object.hpp"

namespace korvane::sim {
namespace {

using namespace std::chrono_literals;

// Renders one byte per format (the format's low byte) and counts the calls and their thread.
class CountingObject final : public win::ComObject<CountingObject>, public win::DataObject {
public:
    CountingObject(win::ClipboardApi& api, win::OleClipboard& ole) : api_(api), ole_(ole) {}
    COM_OBJECT_FORWARD_UNKNOWN
    void* interface_for(const win::Guid& iid) {
        return iid == win::kIidDataObject ? static_cast<win::DataObject*>(this) : nullptr;
    }
    win::HResult get_data(const win::FormatEtc* f, win::StgMedium* m) override {
        ++calls;
        thread = std::this_thread::get_id();
        auto block = api_.global_alloc(win::kGmemMoveable, 1);
        *api_.global_lock(block) = static_cast<std::uint8_t>(f->format);
        api_.global_unlock(block);
        *m = win::StgMedium{.tymed = win::kTymedHGlobal, .hglobal = block};
        return win::kSOk;
    }
    win::HResult get_data_here(const win::FormatEtc*, win::StgMedium*) override { return win::kENotImpl; }
    win::HResult query_get_data(const win::FormatEtc*) override { return win::kSOk; }
    win::HResult get_canonical_format_etc(const win::FormatEtc*, win::FormatEtc*) override { return win::kENotImpl; }
    win::HResult set_data(const win::FormatEtc*, win::StgMedium*, bool) override { return win::kENotImpl; }
    win::HResult enum_format_etc(std::uint32_t, win::EnumFormatEtc** out) override {
        const win::FormatEtc list[] = {{.format = 8}, {.format = 0xC123}};
        return ole_.sh_create_std_enum_fmt_etc(list, out);
    }
    win::HResult d_advise(const win::FormatEtc*, std::uint32_t, win::Unknown*, std::uint32_t*) override { return win::kENotImpl; }
    win::HResult d_unadvise(std::uint32_t) override { return win::kENotImpl; }
    win::HResult enum_d_advise(win::Unknown**) override { return win::kENotImpl; }

    std::atomic<int> calls{0};
    std::atomic<std::thread::id> thread{};

private:
    win::ClipboardApi& api_;
    win::OleClipboard& ole_;
};

TEST(SimOle, SetClipboardNeedsAnApartment) {
    Machine m;
    auto* object = new CountingObject(m.clipboard(), m.clipboard());
    EXPECT_EQ(m.clipboard().ole_set_clipboard(object), win::kCoENotInitialized);
    object->release();
}

// The object's formats are listed without data; a Win32 read renders once on the apartment thread,
// inside its pump, and keeps the result; an OLE read asks every time; the next copy releases it.
TEST(SimOle, DelayedFormatsRenderInTheApartmentsPump) {
    Machine m;
    auto& cb = m.clipboard();
    CountingObject* object = nullptr;
    std::promise<void> placed;
    std::atomic<bool> pump{false};
    std::atomic<bool> done{false};
    std::jthread apartment([&] {
        ASSERT_EQ(cb.ole_initialize(), win::kSOk);
        EXPECT_EQ(cb.ole_initialize(), win::kSFalse);
        win::Message msg;
        m.desktop().peek_message(msg, win::kPmNoRemove);  // the thread's message queue
        object = new CountingObject(cb, cb);
        const auto before = cb.get_clipboard_sequence_number();
        ASSERT_EQ(cb.ole_set_clipboard(object), win::kSOk);
        object->release();  // the clipboard holds its own reference
        EXPECT_GT(cb.get_clipboard_sequence_number(), before);
        placed.set_value();
        while (!done.load()) {
            if (pump.load()) m.desktop().peek_message(msg, win::kPmRemove);
            std::this_thread::sleep_for(1ms);
        }
    });
    placed.get_future().wait();
    EXPECT_EQ(cb.state().formats, (std::vector<win::ClipboardFormat>{8, 0xC123}));
    EXPECT_TRUE(cb.is_clipboard_format_available(0xC123));
    EXPECT_NE(cb.state().owner, win::WindowHandle{});
    EXPECT_NE(cb.state().owner, kUserProgramWindow);

    // The apartment does not pump yet: the paste waits.
    auto pasted = std::async(std::launch::async, [&] { return cb.paste_format(8, PasteRoute::Win32).value_or(std::vector<std::uint8_t>{}); });
    EXPECT_EQ(pasted.wait_for(50ms), std::future_status::timeout);
    EXPECT_EQ(object->calls.load(), 0);
    pump = true;
    EXPECT_EQ(pasted.get(), std::vector<std::uint8_t>{8});
    EXPECT_EQ(object->thread.load(), apartment.get_id());
    EXPECT_EQ(*cb.paste_format(8, PasteRoute::Win32), std::vector<std::uint8_t>{8});
    EXPECT_EQ(object->calls.load(), 1);
    EXPECT_EQ(*cb.paste_format(8, PasteRoute::Ole), std::vector<std::uint8_t>{8});
    EXPECT_EQ(*cb.paste_format(8, PasteRoute::Ole), std::vector<std::uint8_t>{8});
    EXPECT_EQ(object->calls.load(), 3);
    EXPECT_FALSE(cb.paste_format(13, PasteRoute::Ole));

    object->add_ref();
    ASSERT_TRUE(cb.copy_text("other"));
    EXPECT_EQ(object->release(), 0u);  // the clipboard held the other reference
    EXPECT_TRUE(cb.delayed_formats().empty());
    done = true;
}

// A copied image's formats, by standard and registered names.
TEST(SimOle, CopyFormatsByName) {
    Machine m;
    auto& cb = m.clipboard();
    const std::vector<CopiedFormat> formats{{"PNG", {1, 2}}, {"CF_DIB", {3}}};
    ASSERT_TRUE(cb.copy_formats(formats));
    EXPECT_EQ(cb.state().formats, (std::vector<win::ClipboardFormat>{*cb.format_by_name("PNG"), win::kCfDib}));
    EXPECT_EQ(cb.state().owner, kUserProgramWindow);
    EXPECT_EQ(*cb.paste_format(win::kCfDib, PasteRoute::Ole), std::vector<std::uint8_t>{3});
    EXPECT_EQ(*cb.paste_format(*cb.format_by_name("png"), PasteRoute::Win32), (std::vector<std::uint8_t>{1, 2}));
}

// The screen as GDI reads it: BGRA with a zero fourth byte, from the virtual screen's origin.
TEST(SimGdi, CaptureReadsThePaintedScreen) {
    Machine m(MachineSetup{.display = {.screen = {4, 2, -2, -1}, .dpi = 96}});
    auto& d = m.display();
    d.paint(-2, -1, 1, 1, 0x112233);
    d.paint(1, 0, 5, 5, 0xABCDEF);
    EXPECT_EQ(d.get_system_metrics(win::kSmXVirtualScreen), -2);
    auto screen = d.get_dc({});
    auto memory = d.create_compatible_dc(screen);
    auto bitmap = d.create_compatible_bitmap(screen, 4, 2);
    auto old = d.select_object(memory, bitmap);
    ASSERT_TRUE(old);
    EXPECT_FALSE(d.delete_object(bitmap));  // selected
    ASSERT_TRUE(d.bit_blt(memory, 0, 0, 4, 2, screen, -2, -1, win::kSrcCopy | win::kCaptureBlt));
    std::vector<std::uint8_t> bits(4 * 2 * 4);
    win::BitmapInfoHeader info{.width = 4, .height = -2, .bit_count = 32};
    ASSERT_EQ(d.get_di_bits(memory, bitmap, 0, 2, bits.data(), info, 0), 2);
    EXPECT_EQ(std::vector<std::uint8_t>(bits.begin(), bits.begin() + 4), (std::vector<std::uint8_t>{0x33, 0x22, 0x11, 0}));
    EXPECT_EQ(std::vector<std::uint8_t>(bits.end() - 4, bits.end()), (std::vector<std::uint8_t>{0xEF, 0xCD, 0xAB, 0}));
    EXPECT_EQ(d.live_gdi_objects(), 3u);
    d.select_object(memory, old);
    EXPECT_TRUE(d.delete_object(bitmap));
    EXPECT_TRUE(d.delete_dc(memory));
    EXPECT_EQ(d.release_dc({}, screen), 1);
    EXPECT_EQ(d.live_gdi_objects(), 0u);
}

}  // namespace
}  // namespace korvane::sim

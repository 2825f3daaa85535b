#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "clipboard/image_codec.hpp"
#include "clipboard/image_receive.hpp"
#include "clipboard/poll.hpp"
#include "clipboard/worker.hpp"
#include "clipboard_fixtures.hpp"
#include "image_samples.hpp"
#include "sim/machine/machine.hpp"
#include "test_env.hpp"
#include "util/fnv.hpp"
#include "win/clipboard/clipboard_text.hpp"
#include "win/clipboard/delayed_image.hpp"
#include "win/clipboard/ole_thread.hpp"

namespace korvane::clipboard {
namespace {

using namespace std::chrono_literals;
using namespace protocol;
using platform::OleClipboardOwner;

const SocketAddr kPeer = SocketAddr::v4({10, 0, 0, 2}, 19877);

// One machine's clipboard side: the simulated machine, the clipboard state over its clipboard, the
// OLE thread and the worker, with the outbound channel read back by the test acting as the peer.
struct ImageRig {
    explicit ImageRig(std::chrono::milliseconds idle_timeout = 2s, std::chrono::milliseconds window_wait = 2s) {
        shared = std::make_shared<ClipboardShared>(std::make_unique<platform::TextBackend>(machine.clipboard()));
        auto [tx, rx] = make_channel<WireMessage>(256);
        shared->outbound.value = std::move(tx);
        outbound = std::move(rx);
        host->idle_timeout = idle_timeout;
        host->clock = clock;
        ole = std::make_shared<OleClipboardOwner>(
            shared, platform::OlePlatform{machine.desktop(), machine.clipboard(), machine.clipboard()}, host, window_wait);
        ctx.shared = shared;
        ctx.api = &machine.clipboard();
        ctx.ole = ole;
    }
    ~ImageRig() { ole->stop(); }

    void process(WireMessage m) {
        process_incoming_clipboard(ctx, net::IncomingMessage{.device_id = "peer-dev", .message = std::move(m),
                                                             .frame = std::nullopt, .addr = kPeer});
    }
    // Installs a remote offer and waits until the OLE thread has placed it.
    void install(std::uint64_t offer, std::vector<std::uint8_t> formats) {
        const auto before = ole->installs();
        process(ClipImageOffer{.offer_id = offer, .formats = std::move(formats)});
        for (int i = 0; i < 500 && ole->installs() == before; ++i) std::this_thread::sleep_for(5ms);
        ASSERT_GT(ole->installs(), before);
    }
    template <class M>
    std::optional<M> next_sent(std::chrono::milliseconds limit = 5s) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            auto m = outbound.receive_blocking(until - std::chrono::steady_clock::now());
            if (!m) return std::nullopt;
            if (auto* p = std::get_if<M>(&*m)) return *p;
        }
        return std::nullopt;
    }
    // The peer's answer: an encoded stream of the bytes under the request's transfer id.
    void answer(const ClipImageRequest& r, const std::vector<std::uint8_t>& bytes) {
        process(ClipImageEncodedStart{.id = r.transfer_id, .format = r.format, .size = bytes.size(), .checksum = fnv1a64(bytes)});
        std::uint32_t seq = 0;
        for (std::size_t at = 0; at < bytes.size(); at += 16384, ++seq) {
            const auto n = std::min<std::size_t>(16384, bytes.size() - at);
            process(ClipImageChunk{.id = r.transfer_id, .seq = seq, .data = Bytes(bytes.begin() + at, bytes.begin() + at + n)});
        }
        process(ClipImageEnd{.id = r.transfer_id});
    }
    // A program pasting on a thread of its own; the bytes, or none when the paste failed.
    struct Pasted {
        std::optional<std::vector<std::uint8_t>> bytes;
        std::string error;
    };
    std::future<Pasted> paste(win::ClipboardFormat format, sim::PasteRoute route) {
        return std::async(std::launch::async, [this, format, route] {
            auto r = machine.clipboard().paste_format(format, route);
            return r ? Pasted{std::move(*r), {}} : Pasted{std::nullopt, r.error().text};
        });
    }
    win::ClipboardFormat named(std::string_view name) { return *machine.clipboard().format_by_name(name); }

    sim::Machine machine;
    ManualClock clock;
    std::shared_ptr<ClipboardShared> shared;
    Receiver<WireMessage> outbound;
    std::shared_ptr<platform::OleHost> host = std::make_shared<platform::OleHost>();
    std::shared_ptr<OleClipboardOwner> ole;
    ClipWorkerContext ctx{nullptr, std::make_shared<SharedClipRoutes>(), std::make_shared<SharedReceiveState>(),
                          std::make_shared<SenderThreads>(), clock, nullptr, nullptr};
};

// The Windows formats an offer is installed with, in format-number order: CF_DIB is added for any
// usable id and keeps the dib id when the offer has one.
TEST(ImageInstallFormats, ListsFollowTheOfferedIds) {
    sim::Clipboard clipboard;
    const auto png = clipboard.register_clipboard_format("PNG");
    const auto image_png = clipboard.register_clipboard_format("image/png");
    const auto image_tiff = clipboard.register_clipboard_format("image/tiff");
    using Pairs = std::vector<platform::ImageFormatPair>;
    auto p = [](win::ClipboardFormat f, std::uint8_t id) { return platform::ImageFormatPair{static_cast<std::uint16_t>(f), id}; };
    struct Case {
        std::vector<std::uint8_t> ids;
        Pairs expected;
    };
    const Case cases[] = {
        {{1}, {p(win::kCfDib, 1), p(png, 1), p(image_png, 1)}},
        {{5}, {p(win::kCfDib, 5)}},
        {{3, 5}, {p(win::kCfTiff, 3), p(win::kCfDib, 5), p(image_tiff, 3)}},
        {{9, 0}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::image_install_formats(clipboard, c.ids), c.expected);
    clipboard.fail_registrations(1);  // "PNG" is left out
    EXPECT_EQ(platform::image_install_formats(clipboard, {1}), (Pairs{p(win::kCfDib, 1), p(image_png, 1)}));
}

// An installed offer: its formats are on the clipboard without data, owned by OLE's window; the poll
// knows the change as the core's own, and the next installation replaces it.
TEST(OleClipboardThread, InstallsOffersInOrderAndMarksThemAsOwn) {
    ImageRig rig;
    test::LogRecorder logs;
    rig.install(11, {1});
    const auto state = rig.machine.clipboard().state();
    EXPECT_EQ(state.formats, (std::vector<win::ClipboardFormat>{win::kCfDib, rig.named("PNG"), rig.named("image/png")}));
    EXPECT_NE(state.owner, sim::kUserProgramWindow);
    EXPECT_NE(state.owner.value, rig.shared->owner_window.load());
    EXPECT_EQ(rig.shared->owner_install_sequence.load(), state.sequence);
    EXPECT_TRUE(clipboard_written_by_self(*rig.shared, rig.machine.clipboard()));
    EXPECT_TRUE(logs.contains("Virtual clipboard image offer installed offer=11 formats=[1]"));
    EXPECT_TRUE(logs.contains("[clip:image] remote image promise set offer=11 formats=[1]"));

    rig.shared->owner_install_batch.store(7);
    rig.install(12, {5});
    EXPECT_EQ(rig.machine.clipboard().state().formats, (std::vector<win::ClipboardFormat>{win::kCfDib}));
    EXPECT_EQ(rig.shared->owner_install_batch.load(), 0u);

    ASSERT_TRUE(rig.machine.clipboard().copy_text("mine"));
    EXPECT_FALSE(clipboard_written_by_self(*rig.shared, rig.machine.clipboard()));
}

TEST(OleClipboardThread, OffersWithoutUsableFormatsOrOleFailuresChangeNothing) {
    ImageRig rig;
    test::LogRecorder logs;
    ASSERT_TRUE(rig.machine.clipboard().copy_text("before"));
    const auto before = rig.machine.clipboard().state();
    rig.process(ClipImageOffer{.offer_id = 1, .formats = {}});
    EXPECT_FALSE(rig.shared->skip_next_poll.load());
    rig.process(ClipImageOffer{.offer_id = 2, .formats = {7}});
    rig.machine.clipboard().fail_ole_set_clipboard(1, win::kClipbrdECantOpen);
    rig.process(ClipImageOffer{.offer_id = 3, .formats = {1}});
    for (int i = 0; i < 500 && logs.count("Failed to install virtual clipboard image offer") < 2; ++i) std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(logs.contains("Failed to install virtual clipboard image offer: Invalid FORMATETC structure (0x80040064)"));
    EXPECT_TRUE(logs.contains("Failed to install virtual clipboard image offer: OpenClipboard Failed (0x800401D0)"));
    EXPECT_EQ(rig.machine.clipboard().state().sequence, before.sequence);
    EXPECT_EQ(rig.shared->owner_install_sequence.load(), 0u);
    EXPECT_EQ(rig.ole->installs(), 0u);
}

TEST(OleClipboardThread, WindowCreationFailureIsReportedAndRetriedLater) {
    ImageRig rig;
    test::LogRecorder logs;
    rig.machine.desktop().fail_calls(sim::DesktopCall::CreateWindowEx, 1, 8);
    rig.process(ClipImageOffer{.offer_id = 1, .formats = {1}});
    EXPECT_TRUE(logs.contains("Failed to set delayed clipboard image offer: Not enough memory"));
    EXPECT_EQ(rig.shared->owner_window.load(), 0u);
    rig.install(2, {1});
}

// A thread that never answers: each offer waits for its window and fails; the next start once the
// machine answers again succeeds, and the stop ends every thread started.
TEST(OleClipboardThread, AThreadThatNeverAnswersTimesOutEachOffer) {
    ImageRig rig(2s, 30ms);
    test::LogRecorder logs;
    rig.machine.clipboard().hold_ole_initialize(true);
    rig.process(ClipImageOffer{.offer_id = 1, .formats = {1}});
    rig.process(ClipImageOffer{.offer_id = 2, .formats = {1}});
    EXPECT_EQ(logs.count("Failed to set delayed clipboard image offer: clipboard owner timeout"), 2u);
    EXPECT_EQ(rig.shared->owner_window.load(), 0u);
    rig.machine.clipboard().hold_ole_initialize(false);
    // Each attempt on a loaded machine may still miss the short wait; one soon makes it.
    for (int i = 0; i < 100 && rig.shared->owner_window.load() == 0; ++i) {
        rig.process(ClipImageOffer{.offer_id = 3, .formats = {1}});
    }
    ASSERT_NE(rig.shared->owner_window.load(), 0u);
    for (int i = 0; i < 500 && rig.ole->installs() == 0; ++i) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(rig.ole->installs(), 1u);
    rig.ole->stop();
    EXPECT_TRUE(rig.ole->finished());
}

// A paste of a listed format asks the peer for the source encoding and hands over its bytes, or a
// DIB made from them; every paste asks anew.
TEST(DelayedImage, PastesFetchTheBytesOnDemand) {
    ImageRig rig;
    const RgbaImage image = test::pattern_image(5, 3);
    const auto png = test::png_of(image);
    rig.install(21, {1});
    EXPECT_TRUE(rig.shared->image_requests.value.empty());

    for (const auto& [format, route] : {std::pair{rig.named("PNG"), sim::PasteRoute::Ole},
                                        std::pair{rig.named("image/png"), sim::PasteRoute::Win32}}) {
        auto pasted = rig.paste(format, route);
        auto request = rig.next_sent<ClipImageRequest>();
        ASSERT_TRUE(request);
        EXPECT_EQ(request->offer_id, 21u);
        EXPECT_EQ(request->format, 1);
        rig.answer(*request, png);
        auto got = pasted.get();
        ASSERT_TRUE(got.bytes) << got.error;
        EXPECT_EQ(*got.bytes, png);
    }

    auto dib = rig.paste(win::kCfDib, sim::PasteRoute::Ole);
    auto request = rig.next_sent<ClipImageRequest>();
    ASSERT_TRUE(request);
    rig.answer(*request, png);
    auto got = dib.get();
    ASSERT_TRUE(got.bytes) << got.error;
    EXPECT_EQ(*got.bytes, *rgba_to_dib(image.width, image.height, image.rgba));
    {
        std::lock_guard lock(rig.shared->image_streams.mu);
        EXPECT_TRUE(rig.shared->image_streams.value.empty());
    }
    std::lock_guard lock(rig.shared->image_requests.mu);
    EXPECT_TRUE(rig.shared->image_requests.value.empty());
}

// A peer that never answers: four requests, each given up after the idle time, then DV_E_FORMATETC.
TEST(DelayedImage, SilentPeerFailsThePasteAfterFourAttempts) {
    ImageRig rig(20ms);
    test::LogRecorder logs;
    rig.install(31, {1});
    auto pasted = rig.paste(rig.named("PNG"), sim::PasteRoute::Ole);
    auto got = pasted.get();
    ASSERT_FALSE(got.bytes);
    EXPECT_EQ(got.error, "GetData failed: 0x80040064");
    for (int attempt = 0; attempt < 4; ++attempt) {
        EXPECT_TRUE(logs.contains(fmt::format("retry={}/3: clipboard stream idle timeout", attempt))) << attempt;
        EXPECT_TRUE(rig.next_sent<ClipImageRequest>(100ms)) << attempt;
    }
    EXPECT_FALSE(rig.next_sent<ClipImageRequest>(50ms));
    EXPECT_TRUE(logs.contains("[clip:image] failed to satisfy Windows paste offer=31 format=png: clipboard stream idle timeout"));
}

// The data object's other slots and its checks, without any peer contact.
TEST(DelayedImage, ChecksAndUnimplementedSlots) {
    ImageRig rig;
    auto object = platform::make_image_data_object(platform::ImageObjectSetup{
        .formats = {{static_cast<std::uint16_t>(win::kCfDib), 1}},
        .outbound = *outbound_sender(*rig.shared),
        .shared = rig.shared,
        .offer_id = 1,
        .api = &rig.machine.clipboard(),
        .ole = &rig.machine.clipboard(),
        .host = rig.host});
    auto f = [](std::uint16_t cf, std::uint32_t aspect, std::uint32_t tymed) {
        return win::FormatEtc{.format = cf, .target_device = nullptr, .aspect = aspect, .lindex = -1, .tymed = tymed};
    };
    struct Case {
        win::FormatEtc format;
        win::HResult result;
    };
    const Case cases[] = {
        {f(8, 1, win::kTymedHGlobal), win::kSOk},
        {f(8, 4, win::kTymedHGlobal), win::kDvEFormatEtc},
        {f(8, 1, win::kTymedIStream), win::kDvETymed},
        {f(49999, 1, win::kTymedHGlobal), win::kDvEFormatEtc},
    };
    for (const auto& c : cases) EXPECT_EQ(object->query_get_data(&c.format), c.result);
    EXPECT_EQ(object->query_get_data(nullptr), win::kDvEFormatEtc);
    win::StgMedium medium;
    EXPECT_EQ(object->get_data(&cases[2].format, &medium), win::kDvETymed);
    EXPECT_EQ(object->get_data(&cases[3].format, &medium), win::kDvEFormatEtc);
    EXPECT_FALSE(rig.next_sent<ClipImageRequest>(20ms));
    EXPECT_EQ(object->get_data_here(&cases[0].format, &medium), win::kENotImpl);
    EXPECT_EQ(object->set_data(&cases[0].format, &medium, false), win::kENotImpl);
    EXPECT_EQ(object->d_advise(&cases[0].format, 0, nullptr, nullptr), win::kENotImpl);
    EXPECT_EQ(object->d_unadvise(0), win::kENotImpl);
    EXPECT_EQ(object->enum_d_advise(nullptr), win::kENotImpl);
    win::EnumFormatEtc* e = nullptr;
    EXPECT_EQ(object->enum_format_etc(win::kDataDirSet, &e), win::kENotImpl);
    win::FormatEtc canonical = cases[0].format;
    canonical.target_device = &canonical;
    EXPECT_EQ(object->get_canonical_format_etc(&cases[0].format, &canonical), win::kSFalse);
    EXPECT_EQ(canonical.target_device, nullptr);

    // Identity ids give one pointer; the data object its own; a weak reference resolves while it lives.
    void* unknown = nullptr;
    void* inspectable = nullptr;
    void* data = nullptr;
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(object->query_interface(&win::kIidUnknown, &unknown), win::kSOk);
    EXPECT_EQ(object->query_interface(&win::kIidInspectable, &inspectable), win::kSOk);
    EXPECT_EQ(object->query_interface(&win::kIidDataObject, &data), win::kSOk);
    EXPECT_EQ(object->query_interface(&win::kIidStream, &none), win::kENoInterface);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(object->query_interface(nullptr, &none), win::kEPointer);
    EXPECT_EQ(unknown, inspectable);
    EXPECT_EQ(data, static_cast<void*>(object.get()));
    void* source_ptr = nullptr;
    ASSERT_EQ(object->query_interface(&win::kIidWeakReferenceSource, &source_ptr), win::kSOk);
    auto source = win::ComPtr<win::WeakReferenceSource>::adopt(static_cast<win::WeakReferenceSource*>(source_ptr));
    win::ComPtr<win::WeakReference> weak;
    ASSERT_EQ(source->get_weak_reference(weak.put()), win::kSOk);
    source.reset();
    static_cast<win::Unknown*>(unknown)->release();
    static_cast<win::Unknown*>(inspectable)->release();
    static_cast<win::Unknown*>(data)->release();
    void* resolved = nullptr;
    EXPECT_EQ(weak->resolve(&win::kIidDataObject, &resolved), win::kSOk);
    EXPECT_EQ(resolved, static_cast<void*>(object.get()));
    static_cast<win::Unknown*>(resolved)->release();
    object.reset();
    EXPECT_EQ(weak->resolve(&win::kIidDataObject, &resolved), win::kSOk);
    EXPECT_EQ(resolved, nullptr);
}

// A transfer no paste waits for lands directly, as PNG and CF_DIBV5, and the poll does not offer it
// back; a mismatch is re-requested.
TEST(BufferedImage, LateTransferLandsAndIsNotOfferedBack) {
    ImageRig rig;
    const RgbaImage image = test::pattern_image(4, 2);
    const auto png = test::png_of(image);
    {
        std::lock_guard lock(rig.shared->image_requests.mu);
        rig.shared->image_requests.value[77] = ImageRequest{.offer_id = 5, .format = 1, .retries = 0};
    }
    rig.answer(ClipImageRequest{.offer_id = 5, .transfer_id = 77, .format = 1}, png);
    EXPECT_EQ(*rig.machine.clipboard().paste_format(rig.named("PNG"), sim::PasteRoute::Win32), png);
    EXPECT_EQ(*rig.machine.clipboard().paste_format(win::kCfDibV5, sim::PasteRoute::Win32),
              *rgba_to_dibv5(image.width, image.height, image.rgba));
    EXPECT_TRUE(rig.shared->image_requests.value.empty());

    ClipboardPoller poller(rig.shared, rig.machine.clipboard(), *outbound_sender(*rig.shared), rig.clock);
    EXPECT_EQ(poller.tick(), PollStep::Continue);  // the skip
    EXPECT_EQ(poller.tick(), PollStep::Continue);
    EXPECT_FALSE(rig.next_sent<ClipImageOffer>(20ms));
    ASSERT_TRUE(rig.machine.clipboard().copy_formats(std::vector<sim::CopiedFormat>{{"PNG", png}}));
    poller.tick();
    EXPECT_TRUE(rig.next_sent<ClipImageOffer>(20ms));
}

TEST(BufferedImage, FailedChecksAreRetriedThreeTimes) {
    ImageRig rig;
    test::LogRecorder logs;
    {
        std::lock_guard lock(rig.shared->image_requests.mu);
        rig.shared->image_requests.value[100] = ImageRequest{.offer_id = 6, .format = 1, .retries = 0};
    }
    std::uint64_t transfer = 100;
    for (int round = 0; round < 4; ++round) {
        rig.process(ClipImageEncodedStart{.id = transfer, .format = 1, .size = 2, .checksum = 1});
        rig.process(ClipImageChunk{.id = transfer, .seq = 0, .data = {1, 2}});
        rig.process(ClipImageEnd{.id = transfer});
        if (round < 3) {
            auto retry = rig.next_sent<ClipImageRequest>(100ms);
            ASSERT_TRUE(retry) << round;
            EXPECT_EQ(retry->offer_id, 6u);
            transfer = retry->transfer_id;
        }
    }
    EXPECT_FALSE(rig.next_sent<ClipImageRequest>(20ms));
    EXPECT_TRUE(logs.contains("[clip:image] failed offer=6 transfer=" + std::to_string(transfer) +
                              " format=png after 3 retries reason=checksum mismatch"));
}

// A chunk past the announced size fails the transfer at once; a raw start whose size is not
// width x height x 4 is refused; a stalled transfer is dropped after 120 s.
TEST(BufferedImage, LyingSizesAndStalledTransfers) {
    ImageRig rig;
    test::LogRecorder logs;
    {
        std::lock_guard lock(rig.shared->image_requests.mu);
        rig.shared->image_requests.value[1] = ImageRequest{.offer_id = 9, .format = 5, .retries = 0};
    }
    rig.process(ClipImageEncodedStart{.id = 1, .format = 5, .size = 3, .checksum = 0});
    rig.process(ClipImageChunk{.id = 1, .seq = 0, .data = {1, 2, 3, 4}});
    EXPECT_TRUE(rig.ctx.receive->state.image_receives.empty());
    EXPECT_TRUE(rig.next_sent<ClipImageRequest>(100ms));

    rig.process(ClipImageStart{.id = 2, .width = 2, .height = 2, .size = 15, .checksum = 0});
    rig.process(ClipImageStart{.id = 3, .width = 0x10000, .height = 0x10000, .size = 0, .checksum = 0});
    EXPECT_TRUE(rig.ctx.receive->state.image_receives.empty());
    EXPECT_TRUE(logs.contains("[clip:image] refusing raw image transfer=2 2x2 with size=15"));

    rig.process(ClipImageStart{.id = 4, .width = 1, .height = 1, .size = 4, .checksum = 0});
    rig.clock.advance(121s);
    rig.process(Heartbeat{});
    EXPECT_TRUE(rig.ctx.receive->state.image_receives.empty());
    EXPECT_TRUE(logs.contains("[clip:image] dropping stalled transfer=4"));
}

// A raw start is buffered even while a paste waits under its transfer id; an encoded DIB too short for
// its header is unsupported, and leaves the clipboard as it was.
TEST(BufferedImage, RawStartsAreBufferedAndShortDibsUnsupported) {
    ImageRig rig;
    test::LogRecorder logs;
    auto waiting = new_receive_stream(0);
    {
        std::lock_guard lock(rig.shared->image_streams.mu);
        rig.shared->image_streams.value[40] = waiting;
    }
    rig.process(ClipImageStart{.id = 40, .width = 1, .height = 1, .size = 4, .checksum = 0});
    EXPECT_TRUE(rig.ctx.receive->state.image_receives.contains(40));

    ASSERT_TRUE(rig.machine.clipboard().copy_text("kept"));
    const Bytes short_dib{40, 0, 0};
    rig.answer(ClipImageRequest{.offer_id = 0, .transfer_id = 41, .format = 5}, short_dib);
    EXPECT_TRUE(logs.contains("Clipboard encoded image ignored: unsupported format=dib"));
    EXPECT_EQ(*rig.machine.clipboard().paste_text(), "kept");
}

// Offers posted back to back are installed in posting order.
TEST(OleClipboardThread, BackToBackOffersInstallInOrder) {
    ImageRig rig;
    rig.install(1, {1});
    rig.process(ClipImageOffer{.offer_id = 2, .formats = {4}});
    rig.process(ClipImageOffer{.offer_id = 3, .formats = {5}});
    for (int i = 0; i < 500 && rig.ole->installs() < 3; ++i) std::this_thread::sleep_for(5ms);
    ASSERT_EQ(rig.ole->installs(), 3u);
    EXPECT_EQ(rig.machine.clipboard().state().formats, (std::vector<win::ClipboardFormat>{win::kCfDib}));
}

// A raw transfer is placed as it came: the pixels read back from CF_DIBV5.
TEST(BufferedImage, RawPixelsArePlaced) {
    ImageRig rig;
    const RgbaImage image = test::pattern_image(3, 3);
    rig.process(ClipImageStart{.id = 8, .width = 3, .height = 3, .size = image.rgba.size(), .checksum = fnv1a64(image.rgba)});
    rig.process(ClipImageChunk{.id = 8, .seq = 0, .data = image.rgba});
    rig.process(ClipImageEnd{.id = 8});
    EXPECT_EQ(*rig.machine.clipboard().paste_format(win::kCfDibV5, sim::PasteRoute::Win32),
              *rgba_to_dibv5(3, 3, image.rgba));
}

}  // namespace
}  // namespace korvane::clipboard

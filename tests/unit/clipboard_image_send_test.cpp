#include <gtest/gtest.h>

#include "clipboard/image_send.hpp"
#include "clipboard/poll.hpp"
#include "clipboard/worker.hpp"
#include "win/clipboard/image_formats.hpp"
#include "clipboard_fixtures.hpp"
#include "sim/clipboard/clipboard.hpp"
#include "test_env.hpp"
#include "util/fnv.hpp"

namespace korvane::clipboard {
namespace {

using namespace std::chrono_literals;
using namespace protocol;
using test::ClipHarness;
using test::messages_of;

Bytes joined_chunks(const std::vector<WireMessage>& sent, std::uint64_t transfer) {
    Bytes out;
    for (const auto& c : messages_of<ClipImageChunk>(sent))
        if (c.id == transfer) out.insert(out.end(), c.data.begin(), c.data.end());
    return out;
}

ImageSendJob job_for(ClipHarness& h, std::uint64_t offer, std::uint64_t transfer, std::uint8_t format,
                     std::optional<std::uint32_t> sequence, std::optional<ImageSnapshot> snapshot = {}) {
    {
        std::lock_guard lock(h.shared->image_sends.mu);
        h.shared->image_sends.value[transfer] = ImageSend{.offer_id = offer, .format = format};
    }
    return ImageSendJob{.sequence = sequence, .snapshot = std::move(snapshot), .shared = h.shared,
                        .outbound = *outbound_sender(*h.shared), .offer_id = offer, .transfer_id = transfer, .format = format};
}

// The poll offers the image formats the clipboard holds, once each and ascending, before any text;
// the sender reads the first present format of the requested id from the live clipboard.
TEST(ImageOfferAndSend, LiveClipboardImage) {
    ClipHarness h;
    sim::Clipboard clipboard;
    const Bytes v5{1, 2, 3}, dib{4, 5};
    ASSERT_TRUE(clipboard.copy_formats(std::vector<sim::CopiedFormat>{
        {"CF_DIB", dib}, {"CF_DIBV5", v5}, {"CF_UNICODETEXT", {'a', 0, 0, 0}}, {"image/png", {9}}}));
    ClipboardPoller poller(h.shared, clipboard, *outbound_sender(*h.shared));
    poller.tick();
    auto sent = h.sent();
    ASSERT_EQ(sent.size(), 1u);
    const auto offer = std::get<ClipImageOffer>(sent[0]);
    EXPECT_EQ(offer.formats, (Bytes{1, 5}));
    {
        std::lock_guard lock(h.shared->image_offers.mu);
        EXPECT_EQ(h.shared->image_offers.value.at(offer.offer_id).sequence, clipboard.get_clipboard_sequence_number());
    }

    clip_send_image(job_for(h, offer.offer_id, 70, 5, clipboard.get_clipboard_sequence_number()), clipboard);
    sent = h.sent();
    auto starts = messages_of<ClipImageEncodedStart>(sent);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].format, 5);
    EXPECT_EQ(starts[0].checksum, fnv1a64(v5));
    EXPECT_EQ(joined_chunks(sent, 70), v5);
    EXPECT_EQ(messages_of<ClipImageEnd>(sent).size(), 1u);
    EXPECT_TRUE(h.shared->image_sends.value.empty());

    // The user copied something else: the offer is stale and nothing is sent.
    test::LogRecorder logs;
    const auto old_sequence = clipboard.get_clipboard_sequence_number();
    ASSERT_TRUE(clipboard.copy_text("later"));
    clip_send_image(job_for(h, offer.offer_id, 71, 5, old_sequence), clipboard);
    EXPECT_TRUE(h.sent().empty());
    EXPECT_TRUE(logs.contains("[clip:image] refusing stale image offer="));
    EXPECT_TRUE(h.shared->image_sends.value.empty());
    // And a format no longer there is unavailable.
    clip_send_image(job_for(h, offer.offer_id, 72, 1, std::nullopt), clipboard);
    EXPECT_TRUE(logs.contains("[clip:image] requested image data unavailable offer="));
}

// The offering side's candidates in reading order; a name that fails to register is left out.
TEST(ImageFormats, CandidatesAndNames) {
    sim::Clipboard clipboard;
    auto names = [](const std::vector<platform::ImageFormatCandidate>& list) {
        std::vector<std::string> out;
        for (const auto& c : list) out.push_back(c.name);
        return out;
    };
    const std::vector<std::string> all{"PNG", "image/png", "JFIF", "JPEG", "image/jpeg", "GIF",
                                       "image/gif", "CF_TIFF", "image/tiff", "CF_DIBV5", "CF_DIB"};
    clipboard.fail_registrations(1);  // "PNG", registered first
    auto without = all;
    without.erase(without.begin());
    EXPECT_EQ(names(platform::available_image_formats(clipboard)), without);
    EXPECT_EQ(names(platform::available_image_formats(clipboard)), all);
    for (std::uint8_t id : {0, 6}) EXPECT_EQ(platform::encoded_image_format_name(id), "unknown");
    EXPECT_EQ(platform::encoded_image_format_name(5), "dib");
}

// A stored snapshot answers only its own format; progress is logged every 8 MiB and at the end.
TEST(ImageOfferAndSend, SnapshotsAndProgress) {
    test::LogRecorder logs;
    struct Case {
        std::size_t size;
        std::size_t progress_lines;
    };
    for (const auto& c : {Case{8'388'608, 1}, Case{8'388'609, 2}}) {
        ClipHarness h(1024);
        sim::Clipboard clipboard;
        const auto before = logs.count("[clip:image] send_progress");
        auto bytes = std::make_shared<const Bytes>(c.size, 7);
        std::jthread drain([&h] {
            for (;;) {
                auto m = h.outbound_rx.receive_blocking(2s);
                if (!m || std::holds_alternative<ClipImageEnd>(*m)) return;
            }
        });
        clip_send_image(job_for(h, 1, 2, 1, std::nullopt, ImageSnapshot{.format = 1, .bytes = bytes}), clipboard);
        drain.join();
        EXPECT_EQ(logs.count("[clip:image] send_progress") - before, c.progress_lines) << c.size;
    }
    ClipHarness h;
    sim::Clipboard clipboard;
    clip_send_image(job_for(h, 1, 3, 5, std::nullopt, ImageSnapshot{.format = 1, .bytes = std::make_shared<const Bytes>(1, 1)}),
                    clipboard);
    EXPECT_TRUE(h.sent().empty());
    EXPECT_TRUE(logs.contains("[clip:image] encoded image request format mismatch offer=1 transfer=3 requested=dib stored=png"));
}

// The worker's answer: unknown offers and formats are refused; a repeated transfer id is ignored
// while its send runs, a new one starts a second sender.
TEST(ImageOfferAndSend, WorkerAnswersRequests) {
    ClipHarness h;
    sim::Clipboard clipboard;
    ManualClock clock;
    ClipWorkerContext ctx{h.shared, std::make_shared<SharedClipRoutes>(), std::make_shared<SharedReceiveState>(),
                          std::make_shared<SenderThreads>(), clock, &clipboard, nullptr};
    {
        std::lock_guard lock(h.shared->image_offers.mu);
        h.shared->image_offers.value[5] = ImageOffer{
            .formats = {1}, .sequence = std::nullopt,
            .snapshot = ImageSnapshot{.format = 1, .bytes = std::make_shared<const Bytes>(Bytes{1, 2, 3})}};
    }
    auto handle = [&](WireMessage m) { handle_clipboard_message(ctx, m, ctx.receive->state); };
    test::LogRecorder logs;
    handle(ClipImageRequest{.offer_id = 6, .transfer_id = 1, .format = 1});
    handle(ClipImageRequest{.offer_id = 5, .transfer_id = 1, .format = 5});
    EXPECT_TRUE(logs.contains("[clip:image] request for unknown image offer=6 transfer=1"));
    EXPECT_TRUE(logs.contains("[clip:image] request for unavailable image format offer=5 transfer=1 format=dib available=[1]"));
    {
        std::lock_guard lock(h.shared->image_sends.mu);
        h.shared->image_sends.value[9] = ImageSend{.started = clock.now(), .offer_id = 5, .format = 1};
    }
    clock.advance(250ms);
    handle(ClipImageRequest{.offer_id = 5, .transfer_id = 9, .format = 1});
    EXPECT_TRUE(logs.contains("[clip:image:lifecycle] send_already_active offer=5 transfer=9 format=png active_offer=5 "
                              "active_format=png age_ms=250"));
    handle(ClipImageRequest{.offer_id = 5, .transfer_id = 10, .format = 1});
    ASSERT_TRUE(ctx.senders->wait_idle(5s));
    auto sent = h.sent();
    EXPECT_EQ(joined_chunks(sent, 10), (Bytes{1, 2, 3}));
    EXPECT_TRUE(joined_chunks(sent, 9).empty());
}

}  // namespace
}  // namespace korvane::clipboard

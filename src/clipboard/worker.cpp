#include "clipboard/worker.hpp"

#include <algorithm>

#include "clipboard/file_receive.hpp"
#include "clipboard/file_sender.hpp"
#include "clipboard/image_receive.hpp"
#include "clipboard/image_send.hpp"
#include "clipboard/moves.hpp"
#include "clipboard/offer_receive.hpp"
#include "clipboard/senders.hpp"
#include "clipboard/text_receive.hpp"
#include "logging.hpp"
#include "win/clipboard/image_formats.hpp"
#include "win/clipboard/ole_thread.hpp"
#include "util/overloaded.hpp"

namespace korvane::clipboard {

namespace {

void answer_text_request(ClipWorkerContext& ctx, const protocol::ClipTextRequest& m) {
    auto outbound = outbound_sender(*ctx.shared);
    if (!outbound) {
        logging::warn(kClipLog, "[clip:text] cannot send offer={}: outbound channel missing", m.offer_id);
        return;
    }
    std::shared_ptr<const std::string> text;
    {
        std::lock_guard lock(ctx.shared->text_offers.mu);
        if (auto it = ctx.shared->text_offers.value.find(m.offer_id); it != ctx.shared->text_offers.value.end()) {
            text = it->second;
        }
    }
    if (!text) {
        logging::warn(kClipLog, "[clip:text] request for unknown text offer={} transfer={}", m.offer_id, m.transfer_id);
        return;
    }
    ctx.senders->spawn("text sender", [job = TextSendJob{std::move(text), std::move(*outbound), m.transfer_id},
                                       clock = ctx.clock]() mutable { clip_send_text(std::move(job), clock); });
}

void answer_image_request(ClipWorkerContext& ctx, const protocol::ClipImageRequest& m) {
    if (!ctx.api) return;
    auto outbound = outbound_sender(*ctx.shared);
    if (!outbound) {
        logging::warn(kClipLog, "Cannot send requested clipboard image: outbound channel missing");
        return;
    }
    std::optional<ImageOffer> offer;
    {
        std::lock_guard lock(ctx.shared->image_offers.mu);
        if (auto it = ctx.shared->image_offers.value.find(m.offer_id); it != ctx.shared->image_offers.value.end()) {
            offer = it->second;
        }
    }
    if (!offer) {
        logging::warn(kClipLog, "[clip:image] request for unknown image offer={} transfer={}", m.offer_id, m.transfer_id);
        return;
    }
    if (std::find(offer->formats.begin(), offer->formats.end(), m.format) == offer->formats.end()) {
        logging::warn(kClipLog, "[clip:image] request for unavailable image format offer={} transfer={} format={} available={}",
                      m.offer_id, m.transfer_id, platform::encoded_image_format_name(m.format),
                      platform::format_id_list(offer->formats));
        return;
    }
    {
        std::lock_guard lock(ctx.shared->image_sends.mu);
        auto& sends = ctx.shared->image_sends.value;
        if (auto it = sends.find(m.transfer_id); it != sends.end()) {
            logging::info(kClipLog,
                          "[clip:image:lifecycle] send_already_active offer={} transfer={} format={} active_offer={} "
                          "active_format={} age_ms={}",
                          m.offer_id, m.transfer_id, platform::encoded_image_format_name(m.format), it->second.offer_id,
                          platform::encoded_image_format_name(it->second.format),
                          std::chrono::duration_cast<std::chrono::milliseconds>(ctx.clock.now() - it->second.started).count());
            return;
        }
        sends.emplace(m.transfer_id, ImageSend{.started = ctx.clock.now(), .offer_id = m.offer_id, .format = m.format});
    }
    ImageSendJob job{.sequence = offer->sequence,
                     .snapshot = offer->snapshot,
                     .shared = ctx.shared,
                     .outbound = std::move(*outbound),
                     .offer_id = m.offer_id,
                     .transfer_id = m.transfer_id,
                     .format = m.format};
    const bool started = ctx.senders->spawn("image sender", [job = std::move(job), api = ctx.api, clock = ctx.clock]() mutable {
        clip_send_image(std::move(job), *api, clock);
    });
    if (!started) {
        std::lock_guard lock(ctx.shared->image_sends.mu);
        ctx.shared->image_sends.value.erase(m.transfer_id);
    }
}

}  // namespace

void record_incoming_clip_route(ClipRouteTables& t, const net::IncomingMessage& incoming, const Clock& clock) {
    using namespace protocol;
    prune_clip_routes(t, clock);
    auto record = [&](ClipRouteMap& map, std::uint64_t id) {
        insert_clip_route(map, id, incoming.device_id, incoming.addr, clock);
    };
    std::visit(Overloaded{
                   [&](const ClipTextOffer& m) { record(t.text_offer_routes, m.offer_id); },
                   [&](const ClipTextRequest& m) { record(t.text_transfer_routes, m.transfer_id); },
                   [&](const ClipTextEnd& m) { (void)take_clip_route(t.text_transfer_routes, m.id); },
                   [&](const ClipFilesOffer& m) { record(t.batch_routes, m.batch_id); },
                   [&]<OneOf<ClipFilesRequest, ClipFilesRequestRange> M>(const M& m) {
                       record(t.file_transfer_routes, m.transfer_id);
                   },
                   [&]<OneOf<ClipFilesEnd, ClipFilesCancel> M>(const M& m) {
                       (void)take_clip_route(t.file_transfer_routes, m.transfer_id);
                   },
                   [&](const ClipImageOffer& m) { record(t.image_offer_routes, m.offer_id); },
                   [&](const ClipImageRequest& m) { record(t.image_transfer_routes, m.transfer_id); },
                   [&](const ClipImageEnd& m) { (void)take_clip_route(t.image_transfer_routes, m.id); },
                   [](const auto&) {},
               },
               incoming.message);
}

void handle_clipboard_message(ClipWorkerContext& ctx, const protocol::WireMessage& message, ClipReceiveState& receive) {
    using namespace protocol;
    ClipboardShared& shared = *ctx.shared;
    const Clock& clock = ctx.clock;
    std::visit(Overloaded{
                   [&](const ClipText& m) { receive_clip_text(shared, m); },
                   [&](const ClipTextOffer& m) { receive_text_offer(shared, m, clock); },
                   [&](const ClipTextRequest& m) { answer_text_request(ctx, m); },
                   [&](const ClipTextStart& m) { receive_text_start(shared, m, clock); },
                   [&](const ClipTextChunk& m) { receive_text_chunk(shared, m, clock); },
                   [&](const ClipTextEnd& m) { receive_text_end(shared, m, clock); },
                   [&](const ClipImageOffer& m) {
                       if (ctx.ole) receive_image_offer(ctx.shared, *ctx.ole, m);
                   },
                   [&](const ClipImageRequest& m) { answer_image_request(ctx, m); },
                   [&](const ClipImageStart& m) { receive_image_start(shared, receive, m, clock); },
                   [&](const ClipImageEncodedStart& m) { receive_image_encoded_start(shared, receive, m, clock); },
                   [&](const ClipImageChunk& m) { receive_image_chunk(shared, receive, m, clock); },
                   [&](const ClipImageEnd& m) { receive_image_end(shared, receive, m, clock); },
                   [&]<OneOf<ClipFilesRequest, ClipFilesRequestRange> M>(const M& m) { answer_files_request(ctx, m); },
                   [&](const ClipFilesOffer& m) { receive_files_offer(ctx, receive, m); },
                   [&](const ClipFileStart& m) { receive_file_start(ctx, receive, m); },
                   [&](const ClipFileChunk& m) { receive_file_chunk(ctx, receive, m); },
                   [&](const ClipFileEnd& m) { receive_file_end(ctx, receive, m); },
                   [&](const ClipFilesEnd& m) { receive_files_end(receive, m); },
                   [&](const ClipFileList& m) { receive_file_list(ctx, m); },
                   [&](const ClipFilesCancel& m) { receive_files_cancel(shared, receive, m); },
                   [&](const ClipFilesMoved& m) { handle_files_moved(shared, m.batch_id); },
                   [](const auto&) {},
               },
               message);
}

void process_incoming_clipboard(ClipWorkerContext& ctx, const net::IncomingMessage& incoming) {
    {
        std::lock_guard lock(ctx.routes->mu);
        record_incoming_clip_route(ctx.routes->tables, incoming, ctx.clock);
    }
    std::lock_guard lock(ctx.receive->mu);
    expire_idle_text_receives(*ctx.shared, ctx.clock);
    expire_idle_image_receives(*ctx.shared, ctx.receive->state, ctx.clock);
    handle_clipboard_message(ctx, incoming.message, ctx.receive->state);
}

namespace {

// No more bytes arrive once the worker has ended: the readers that wait on its streams give up now
// rather than at their idle time-out.
void cancel_file_streams(ClipReceiveState& state) {
    for (auto& [key, transfer] : state.file_receives) {
        if (auto* stream = std::get_if<ReceiveStreamPtr>(&transfer.sink); stream && *stream) (*stream)->cancel();
    }
    for (auto& [id, stream] : state.file_streams) {
        if (stream) stream->cancel();
    }
}

}  // namespace

void clipboard_worker_thread(ClipWorkerContext ctx, Receiver<net::IncomingMessage> inbound,
                             const std::atomic<bool>& running) {
    struct EndStreams {
        ClipWorkerContext& ctx;
        ~EndStreams() {
            std::lock_guard lock(ctx.receive->mu);
            cancel_file_streams(ctx.receive->state);
        }
    } end_streams{ctx};
    while (running.load()) {
        bool timed_out = false;
        auto incoming = inbound.receive_blocking(kWorkerWait, &timed_out);
        if (!incoming) {
            if (timed_out) continue;
            return;  // closed and drained
        }
        try {
            process_incoming_clipboard(ctx, *incoming);
        } catch (const std::exception& e) {
            logging::warn(kClipLog, "[clip] clipboard message failed: {}", e.what());
        }
    }
}

}  // namespace korvane::clipboard

#include "clipboard/worker.hpp"

#include "clipboard/file_sender.hpp"
#include "clipboard/moves.hpp"
#include "clipboard/senders.hpp"
#include "clipboard/text_receive.hpp"
#include "logging.hpp"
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

void handle_clipboard_message(ClipWorkerContext& ctx, const protocol::WireMessage& message, ClipReceiveState&) {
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
                   [&]<OneOf<ClipFilesRequest, ClipFilesRequestRange> M>(const M& m) { answer_files_request(ctx, m); },
                   [&](const ClipFilesCancel& m) { receive_files_cancel(shared, m); },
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
    handle_clipboard_message(ctx, incoming.message, ctx.receive->state);
}

void clipboard_worker_thread(ClipWorkerContext ctx, Receiver<net::IncomingMessage> inbound,
                             const std::atomic<bool>& running) {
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

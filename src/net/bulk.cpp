#include "net/bulk.hpp"

#include <cstdlib>
#include <limits>
#include <unordered_set>

#include "logging.hpp"
#include "net/log_target.hpp"
#include "protocol/trace_switches.hpp"
#include "protocol/wire_texts.hpp"

namespace korvane::net {

namespace {

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

bool large(std::uint64_t size) { return size > kBulkTransferThreshold; }

// The message itself, or the innermost payload of a chain of envelopes; none when a payload on the
// way does not decode. `storage` keeps the decoded payload alive.
const protocol::WireMessage* innermost(const protocol::WireMessage& m, std::optional<protocol::WireMessage>& storage) {
    const protocol::WireMessage* cur = &m;
    while (const auto* r = std::get_if<protocol::Routed>(cur)) {
        storage = protocol::message_decode(r->payload);
        if (!storage) return nullptr;
        cur = &*storage;
    }
    return cur;
}

bool erase(std::unordered_set<std::uint64_t>& set, std::uint64_t id) { return set.erase(id) > 0; }

}  // namespace

std::uint64_t clip_files_total(const protocol::ClipFilesOffer& offer) {
    std::uint64_t total = 0;
    for (const auto& f : offer.files) {
        total = f.size > std::numeric_limits<std::uint64_t>::max() - total ? std::numeric_limits<std::uint64_t>::max()
                                                                          : total + f.size;
    }
    return total;
}

bool bulk_clipboard_enabled() {
    static const bool enabled = [] {
        const char* v = std::getenv(kBulkClipboardVariable.data());
        return v != nullptr && protocol::parse_trace_flag(v);
    }();
    return enabled;
}

bool mark_low_priority_transfer(PeerEntry& e, const protocol::WireMessage& message, bool bulk) {
    using namespace protocol;
    std::optional<WireMessage> storage;
    const WireMessage* m = innermost(message, storage);
    if (!m) return false;
    auto start = [&](std::unordered_set<std::uint64_t>& set, std::uint64_t id, std::uint64_t size) {
        if (large(size)) set.insert(id);
        return bulk && set.contains(id);
    };
    return std::visit(
        Overloaded{
            [&](const ClipText& v) { return bulk && v.data.size() > kBulkTransferThreshold; },
            [&](const ClipTextOffer& v) {
                if (large(v.size)) {
                    e.text_ids.insert(v.offer_id);
                    logging::info(kLogTarget, "[net:qos] text offer={} marked as low-priority clipboard transfer size={}",
                                  v.offer_id, v.size);
                }
                return false;
            },
            [&](const ClipTextStart& v) { return start(e.text_ids, v.id, v.size); },
            [&](const ClipTextChunk& v) { return bulk && e.text_ids.contains(v.id); },
            [&](const ClipTextEnd& v) { return erase(e.text_ids, v.id) && bulk; },
            [&](const ClipFilesOffer& v) {
                auto total = clip_files_total(v);
                if (large(total)) {
                    e.batch_ids.insert(v.batch_id);
                    for (const auto& f : v.files) e.file_ids.insert(f.id);
                    logging::info(kLogTarget,
                                  "[net:qos] batch={} marked as low-priority clipboard transfer total_size={} files={}",
                                  v.batch_id, total, v.files.size());
                }
                return false;
            },
            [&](const ClipFilesEnd& v) { return bulk && e.batch_ids.contains(v.batch_id); },
            [&](const ClipFileStart& v) { return start(e.file_ids, v.id, v.size); },
            [&](const ClipFileChunk& v) { return bulk && e.file_ids.contains(v.id); },
            [&](const ClipFileEnd& v) { return erase(e.file_ids, v.id) && bulk; },
            [&](const ClipImageStart& v) { return start(e.image_ids, v.id, v.size); },
            [&](const ClipImageEncodedStart& v) { return start(e.image_ids, v.id, v.size); },
            [&](const ClipImageChunk& v) { return bulk && e.image_ids.contains(v.id); },
            [&](const ClipImageEnd& v) { return erase(e.image_ids, v.id) && bulk; },
            [](const auto&) { return false; },
        },
        *m);
}

bool needs_bulk_channel(const PeerEntry& e, const protocol::WireMessage& message) {
    using namespace protocol;
    std::optional<WireMessage> storage;
    const WireMessage* m = innermost(message, storage);
    if (!m) return false;
    return std::visit(
        Overloaded{
            [&](const ClipTextRequest& v) { return e.outbound && e.text_ids.contains(v.offer_id); },
            [&](const ClipFilesRequest& v) { return e.outbound && e.batch_ids.contains(v.batch_id); },
            [&](const ClipFilesRequestRange& v) { return e.outbound && e.batch_ids.contains(v.batch_id); },
            [&](const ClipImageRequest&) { return e.outbound; },
            [&](const ClipText& v) { return v.data.size() > kBulkTransferThreshold; },
            [&](const ClipTextStart& v) { return large(v.size) || e.text_ids.contains(v.id); },
            [&](const ClipFileStart& v) { return large(v.size) || e.file_ids.contains(v.id); },
            [&](const ClipImageStart& v) { return large(v.size) || e.image_ids.contains(v.id); },
            [&](const ClipImageEncodedStart& v) { return large(v.size) || e.image_ids.contains(v.id); },
            [&](const ClipTextChunk& v) { return e.text_ids.contains(v.id); },
            [&](const ClipTextEnd& v) { return e.text_ids.contains(v.id); },
            [&](const ClipFileChunk& v) { return e.file_ids.contains(v.id); },
            [&](const ClipFileEnd& v) { return e.file_ids.contains(v.id); },
            [&](const ClipImageChunk& v) { return e.image_ids.contains(v.id); },
            [&](const ClipImageEnd& v) { return e.image_ids.contains(v.id); },
            [&](const ClipFilesEnd& v) { return e.batch_ids.contains(v.batch_id); },
            [](const auto&) { return false; },
        },
        *m);
}

std::optional<OutboundSelection> select_outbound_sender(const SocketAddr& addr, NetContext& context,
                                                        const protocol::WireMessage& message, bool bulk_enabled) {
    {
        std::lock_guard lock(context.peers->mu);
        auto it = context.peers->entries.find(addr);
        if (it == context.peers->entries.end()) return std::nullopt;
        auto& entry = it->second;
        if (!mark_low_priority_transfer(entry, message, bulk_enabled)) {
            return OutboundSelection{OutboundSelection::Queue::Primary, entry.sender};
        }
        if (entry.bulk_sender) return OutboundSelection{OutboundSelection::Queue::Bulk, *entry.bulk_sender};
    }
    logging::warn(kLogTarget,
                  "[net:bulk] dropping experimental bulk clipboard payload because bulk channel is unavailable: "
                  "addr={} msg={} {}",
                  addr.to_string(), protocol::message_kind_name(message), protocol::transfer_summary(message));
    return std::nullopt;
}

void drop_bulk_sender(const SocketAddr& addr, NetContext& context) {
    std::lock_guard lock(context.peers->mu);
    auto it = context.peers->entries.find(addr);
    if (it != context.peers->entries.end()) it->second.bulk_sender.reset();
}

}  // namespace korvane::net

#include "clipboard/poll.hpp"

#include <memory>

#include "clipboard/ids.hpp"
#include "clipboard/senders.hpp"
#include "clipboard/signatures.hpp"
#include "logging.hpp"
#include "util/fnv.hpp"
#include "util/text.hpp"

namespace korvane::clipboard {

namespace {

void publish_text_offer(ClipboardShared& shared, OutboundSender& outbound, std::string text, const Clock& clock) {
    const std::uint64_t id = next_clipboard_id(clock);
    const std::uint64_t size = text.size();
    const std::uint64_t checksum = fnv1a64(text);
    {
        std::lock_guard lock(shared.text_offers.mu);
        insert_offer_evicting(shared.text_offers.value, id, std::make_shared<const std::string>(std::move(text)));
    }
    logging::info(kClipLog, "[clip:text] local large text offer published offer={} size={}", id, size);
    if (!send_outbound_blocking(outbound, protocol::ClipTextOffer{.offer_id = id, .size = size, .checksum = checksum})
             .queued()) {
        {
            std::lock_guard lock(shared.text_offers.mu);
            shared.text_offers.value.erase(id);
        }
        logging::warn(kClipLog, "[clip:text] failed to publish large text offer={}", id);
    }
}

}  // namespace

bool should_publish_change(PollState& state, std::uint64_t applied, std::uint64_t signature, std::uint32_t seq) {
    const bool changed = state.last_sequence != seq;
    if (signature == 0 || signature == applied) {
        if (changed) {
            state.last_signature = signature;
            state.last_sequence = seq;
        }
        return false;
    }
    if (signature == state.last_signature && !changed) return false;
    state.last_signature = signature;
    state.last_sequence = seq;
    return true;
}

PollStep publish_text(ClipboardShared& shared, OutboundSender& outbound, PollState& state, std::string text,
                      std::uint32_t seq, const Clock& clock) {
    if (!should_publish_change(state, shared.written_signature.load(), text_signature(text), seq)) {
        return PollStep::Continue;
    }
    logging::debug(kClipLog, "Clipboard text changed, syncing");
    if (trim_start(text).starts_with(kScreenTextPrefix)) return PollStep::Continue;
    if (text.size() <= kInlineTextLimit) {
        if (!send_outbound_blocking(outbound, protocol::ClipText{.data = std::move(text)}).queued()) return PollStep::Stop;
        return PollStep::Continue;
    }
    publish_text_offer(shared, outbound, std::move(text), clock);
    return PollStep::Continue;
}

}  // namespace korvane::clipboard

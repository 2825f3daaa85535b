#include "clipboard/poll.hpp"

#include <memory>

#include "clipboard/file_offer.hpp"
#include "clipboard/ids.hpp"
#include "clipboard/senders.hpp"
#include "clipboard/signatures.hpp"
#include "config/debug_text.hpp"
#include "logging.hpp"
#include "util/fnv.hpp"
#include "util/text.hpp"
#include "win/clipboard/clipboard_files.hpp"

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

bool clipboard_written_by_self(ClipboardShared& shared, win::ClipboardApi& api) {
    const std::uint32_t installed = shared.owner_install_sequence.load();
    if (installed != 0 && installed == api.get_clipboard_sequence_number()) return true;
    const std::uint64_t owner = shared.owner_window.load();
    if (owner == 0) return false;
    return api.get_clipboard_owner().value == owner;
}

ClipboardPoller::ClipboardPoller(std::shared_ptr<ClipboardShared> shared, win::ClipboardApi& api,
                                 OutboundSender outbound, Clock clock, platform::Pause pause)
    : shared_(std::move(shared)), api_(api), outbound_(std::move(outbound)), clock_(std::move(clock)), pause_(std::move(pause)) {}

void ClipboardPoller::log_start() {
    logging::info(kClipLog, "[clip:poll] clipboard poll starts with initial publish enabled sequence={}",
                  config::debug_value(std::optional<std::uint32_t>(api_.get_clipboard_sequence_number())));
}

PollStep ClipboardPoller::tick() {
    if (shared_->skip_next_poll.exchange(false)) return PollStep::Continue;
    if (clipboard_written_by_self(*shared_, api_)) return PollStep::Continue;
    const std::uint32_t seq = api_.get_clipboard_sequence_number();
    if (state_.last_sequence == seq) return PollStep::Continue;

    // Files. A drop list with no readable path falls through to the text.
    if (!clipboard_written_by_self(*shared_, api_)) {
        if (auto drop = platform::read_clipboard_file_drop(api_); drop && !drop->paths.empty()) {
            publish_file_offer(*shared_, outbound_, state_, drop->paths, drop->cut, seq, clock_);
            return PollStep::Continue;
        }
    }

    // Text. The backend stays locked until the step ends, sends included, so that no received text
    // is written between the read and its publication.
    auto backend = lock_clipboard_backend(*shared_);
    std::optional<std::string> text;
    if (auto open = platform::open_clipboard_retrying(api_, win::WindowHandle{}, platform::kOpenAttempts, pause_)) {
        text = platform::read_unicode_text(api_);
    }
    PollStep step = PollStep::Continue;
    if (text) step = publish_text(*shared_, outbound_, state_, std::move(*text), seq, clock_);
    state_.last_sequence = seq;
    return step;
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

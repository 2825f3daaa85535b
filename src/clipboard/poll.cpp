#include "clipboard/poll.hpp"

#include <algorithm>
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
#include "win/clipboard/image_formats.hpp"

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
    const std::uint32_t seq = api.get_clipboard_sequence_number();
    const std::uint32_t installed = shared.owner_install_sequence.load();
    if (installed != 0 && installed == seq) return true;
    // Decoded pixels the core wrote carry a signature no poll reading can equal; their sequence
    // number tells them apart instead.
    const std::uint32_t written = shared.image_write_sequence.load();
    if (written != 0 && written == seq) return true;
    const std::uint64_t owner = api.get_clipboard_owner().value;
    // OLE owns the clipboard through a window of the installing thread, not through ours: the owner
    // read right after our last installation stays the owner while that content lasts.
    const std::uint64_t installed_owner = shared.owner_install_owner.load();
    if (installed_owner != 0 && owner == installed_owner) return true;
    const std::uint64_t window = shared.owner_window.load();
    if (window == 0) return false;
    return owner == window;
}

void publish_image_offer(ClipboardShared& shared, OutboundSender& outbound, PollState& state,
                         std::vector<std::uint8_t> ids, std::uint32_t seq, const Clock& clock) {
    if (!should_publish_change(state, shared.written_signature.load(), image_formats_signature(ids), seq)) return;
    const std::uint64_t id = next_clipboard_id(clock);
    {
        std::lock_guard lock(shared.image_offers.mu);
        insert_offer_evicting(shared.image_offers.value, id, ImageOffer{.formats = ids, .sequence = seq, .snapshot = {}});
    }
    logging::info(kClipLog, "[clip:image] local image offer published offer={} formats={}; bytes wait for paste request",
                  id, platform::format_id_list(ids));
    (void)send_outbound_blocking(outbound, protocol::ClipImageOffer{.offer_id = id, .formats = std::move(ids)});
}

std::vector<std::uint8_t> clipboard_image_ids(win::ClipboardApi& api) {
    std::vector<std::uint8_t> ids;
    for (const auto& c : platform::available_image_formats(api))
        if (api.is_clipboard_format_available(c.format)) ids.push_back(c.id);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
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

    if (auto ids = clipboard_image_ids(api_); !ids.empty()) {
        publish_image_offer(*shared_, outbound_, state_, std::move(ids), seq, clock_);
        return PollStep::Continue;
    }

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

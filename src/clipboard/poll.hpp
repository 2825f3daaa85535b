#pragma once
// The clipboard poll: watches the local clipboard's sequence number and tells the peers about every
// change the user made. Text of up to 524,288 bytes goes inline (ClipText); longer text is offered
// (ClipTextOffer) and kept in `text_offers` until a peer asks for it; copied files go before text, as
// a manifest (ClipFilesOffer, file_offer.hpp). Content the core wrote itself is recognised by its
// signature and never published back.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clipboard/shared.hpp"
#include "util/time.hpp"
#include "win/clipboard/clipboard_text.hpp"
#include "win/clipboard_api.hpp"

namespace korvane::clipboard {

inline constexpr std::chrono::milliseconds kPollInterval{350};
// Text up to this many bytes travels inline.
inline constexpr std::size_t kInlineTextLimit = 524'288;
// Text that starts with this (after leading white space) is a screen link of the core's own and is
// never published.
inline constexpr std::string_view kScreenTextPrefix = "Korvane-Screen/1:";

// The poll thread's own memory, for the life of the thread. No sequence number yet means that
// whatever the clipboard holds at start-up is published on the first tick.
struct PollState {
    std::uint64_t last_signature = 0;
    std::optional<std::uint32_t> last_sequence;
};

// Whether content with this signature, seen at sequence number `seq`, is published; records what it
// saw. `applied` is the signature of the core's own last write. A new sequence number with a non-zero
// signature other than `applied` is always published, even for content published before.
bool should_publish_change(PollState& state, std::uint64_t applied, std::uint64_t signature, std::uint32_t seq);

enum class PollStep { Continue, Stop };

// Publishes text read at `seq` (the backend lock held by the caller): inline, or as an offer. Stop
// when the inline send found the outbound channel closed; the poll then ends.
PollStep publish_text(ClipboardShared& shared, OutboundSender& outbound, PollState& state, std::string text,
                      std::uint32_t seq, const Clock& clock = system_clock());

// True when the core itself put the current content on the clipboard: the sequence number is the one
// read right after the last delayed-render installation or right after the core wrote decoded pixels,
// or the owner is the one read right after the last installation, or the core's hidden owner window.
bool clipboard_written_by_self(ClipboardShared& shared, win::ClipboardApi& api);

// The ClipImageFormat ids of the image formats the clipboard reports, ascending, once each (the
// clipboard is not opened).
std::vector<std::uint8_t> clipboard_image_ids(win::ClipboardApi& api);

// Publishes the image formats read at `seq` as an offer whose bytes wait in the live clipboard.
void publish_image_offer(ClipboardShared& shared, OutboundSender& outbound, PollState& state,
                         std::vector<std::uint8_t> ids, std::uint32_t seq, const Clock& clock = system_clock());

// One machine's poll: its private state and what one tick needs. Ticks run on the poll thread only.
class ClipboardPoller {
public:
    ClipboardPoller(std::shared_ptr<ClipboardShared> shared, win::ClipboardApi& api, OutboundSender outbound,
                    Clock clock = system_clock(), platform::Pause pause = platform::sleeping_pause());

    // The start record, with the sequence number the first tick will compare against nothing.
    void log_start();
    // One tick after its sleep: Stop when the poll must end (the outbound channel is closed).
    PollStep tick();
    const PollState& state() const { return state_; }

private:
    std::shared_ptr<ClipboardShared> shared_;
    win::ClipboardApi& api_;
    OutboundSender outbound_;
    const Clock clock_;
    platform::Pause pause_;
    PollState state_;
};

}  // namespace korvane::clipboard

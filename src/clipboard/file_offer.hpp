#pragma once
// The poll's file offer: the copied paths become a manifest, the batch goes into `file_batches`, and
// the manifest goes out as ClipFilesOffer. No file content is read; a peer fetches the bytes later by
// request.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

#include "clipboard/poll.hpp"
#include "clipboard/shared.hpp"
#include "util/time.hpp"

namespace korvane::clipboard {

// An offer must fit one routed frame: a longer encoding is neither sent nor stored.
inline constexpr std::size_t kFileOfferBudget = 917'504;

// Publishes the paths read at `seq` unless the poll has seen this list already. The batch is in
// `file_batches` before the offer leaves, so a request that answers it at once finds it; a failed send
// takes it out again. A tree that holds a directory is offered as a copy even when it was cut.
void publish_file_offer(ClipboardShared& shared, OutboundSender& outbound, PollState& state,
                        std::span<const std::filesystem::path> paths, bool cut, std::uint32_t seq,
                        const Clock& clock = system_clock());

}  // namespace korvane::clipboard

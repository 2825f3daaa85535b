#pragma once
// A peer's ClipFilesOffer, on the clipboard worker thread: the manifest must be a well-formed tree of
// plain names, none of them a device name (anything else is refused whole, the clipboard untouched),
// each file gets a prepared stream and its receive state, and the tree goes on the clipboard as
// virtual files through the OLE thread. No bytes move until a program reads a file.
#include <cstdint>
#include <span>
#include <string_view>

#include "clipboard/shared.hpp"
#include "clipboard/worker.hpp"
#include "protocol/wire_message.hpp"

namespace korvane::clipboard {

inline constexpr std::size_t kMaxOfferEntries = 50'000;
// The file name field of a file descriptor holds 260 UTF-16 units with its terminator.
inline constexpr std::size_t kMaxRelativePathUnits = 259;

// 1 to 50,000 entries with unique non-zero ids and unique (case-blind) paths whose components are
// plain names, each entry's name its path's last component, and each parent a directory of the offer.
bool valid_file_tree(std::span<const protocol::ClipFileEntry> entries);

void receive_files_offer(ClipWorkerContext& ctx, ClipReceiveState& state, const protocol::ClipFilesOffer& m);

}  // namespace korvane::clipboard

#include "clipboard/file_offer.hpp"

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "clipboard/ids.hpp"
#include "clipboard/manifest.hpp"
#include "clipboard/senders.hpp"
#include "clipboard/signatures.hpp"
#include "config/debug_text.hpp"
#include "logging.hpp"

namespace korvane::clipboard {

void publish_file_offer(ClipboardShared& shared, OutboundSender& outbound, PollState& state,
                        std::span<const std::filesystem::path> paths, bool cut, std::uint32_t seq,
                        const Clock& clock) {
    const std::uint64_t signature = file_list_signature(paths, cut);
    if (!should_publish_change(state, shared.written_signature.load(), signature, seq)) return;
    logging::info(kClipLog, "[clip:offer] local file clipboard changed files={} hash={} sequence={}", paths.size(),
                  signature, config::debug_value(std::optional<std::uint32_t>(seq)));
    auto manifest = build_manifest(paths, clock);
    if (!manifest) {
        logging::warn(kClipLog, "[clip:offer] not publishing incomplete directory tree: {}", manifest.error().text);
        return;
    }
    if (manifest->entries.empty() && manifest->files.empty()) return;

    const std::uint64_t batch_id = next_clipboard_id(clock);
    const auto directories = static_cast<std::size_t>(std::count_if(
        manifest->entries.begin(), manifest->entries.end(),
        [](const protocol::ClipFileEntry& e) { return e.kind == protocol::ClipFileKind::Directory; }));
    const bool effective_cut = cut && directories == 0;
    std::uint64_t total_size = 0;
    for (const auto& f : manifest->files) total_size = saturating_add(total_size, f.size);
    logging::info(kClipLog,
                  "[clip:offer] copied paths={} entries={} files={} dirs={} batch={} total_size={} cut={} "
                  "deferred_until_paste=true ids_are_source_path_hashes=true",
                  paths.size(), manifest->entries.size(), manifest->files.size(), directories, batch_id, total_size,
                  effective_cut);

    protocol::WireMessage offer =
        protocol::ClipFilesOffer{.batch_id = batch_id, .files = std::move(manifest->entries), .cut = effective_cut};
    if (protocol::message_encoded_size(offer) > kFileOfferBudget) {
        logging::warn(kClipLog,
                      "[clip:offer] directory manifest exceeds single routed frame budget; batch={} not published",
                      batch_id);
        return;
    }

    auto files = std::make_shared<std::unordered_map<std::uint64_t, SourceFile>>();
    for (auto& f : manifest->files) files->insert_or_assign(f.id, std::move(f));
    {
        std::lock_guard lock(shared.file_batches.mu);
        shared.file_batches.value.insert_or_assign(
            batch_id, FileBatch{.files = std::move(files), .cut = effective_cut, .delete_pending = false});
    }
    if (send_outbound_blocking(outbound, std::move(offer)).queued()) {
        logging::info(kClipLog, "[clip:offer] published file promise batch={} (no file bytes sent yet)", batch_id);
        return;
    }
    {
        std::lock_guard lock(shared.file_batches.mu);
        shared.file_batches.value.erase(batch_id);
    }
    logging::warn(kClipLog, "[clip:offer] failed to publish file offer batch={}", batch_id);
}

}  // namespace korvane::clipboard

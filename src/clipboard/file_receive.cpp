#include "clipboard/file_receive.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "clipboard/file_sender.hpp"
#include "clipboard/manifest.hpp"
#include "config/debug_text.hpp"
#include "logging.hpp"
#include "util/fnv.hpp"
#include "util/overloaded.hpp"
#include "win/clipboard/clipboard_files.hpp"

namespace korvane::clipboard {

namespace fs = std::filesystem;

namespace {

using config::debug_value;

fs::path stream_placeholder(std::string_view name) { return fs::path("<stream>") / sanitize_file_name(name); }

std::optional<std::uint64_t> batch_of(const ClipReceiveState& state, std::uint64_t file_id) {
    if (auto it = state.file_batch_of.find(file_id); it != state.file_batch_of.end()) return it->second;
    return std::nullopt;
}

// The transfer of another id under the same file and reader, if any.
std::optional<std::uint64_t> other_transfer(const ClipReceiveState& state, std::uint64_t file_id, std::uint64_t target_id) {
    for (const auto& [key, transfer] : state.file_receives) {
        if (key.file_id == file_id && key.target_id == target_id) return key.transfer_id;
    }
    return std::nullopt;
}

void log_stream_begin(const std::optional<std::uint64_t>& batch, const protocol::ClipFileStart& m) {
    if (!batch) return;
    logging::info(kClipLog,
                  "[clip:lifecycle] recv_stream_transfer_begin batch={} transfer={} source_path_id={} target_path_id={}",
                  *batch, m.transfer_id, m.id, m.target_id);
}

}  // namespace

void receive_file_start(ClipWorkerContext& ctx, ClipReceiveState& state, const protocol::ClipFileStart& m) {
    ClipboardShared& shared = *ctx.shared;
    const auto planned = state.file_targets.find(m.id);
    const std::optional<std::uint64_t> batch = batch_of(state, m.id);
    const FileStreamKey key{m.id, m.target_id, m.transfer_id};
    ReceiveStreamPtr exact = shared.file_stream_registry.take(key);
    if (!exact && m.target_id != 0) {
        logging::warn(kClipLog,
                      "[clip:lifecycle] recv_stream_target_mismatch source_path_id={} target_path_id={} transfer={} "
                      "expected_exact_receiver=true",
                      m.id, m.target_id, m.transfer_id);
        logging::warn(kClipLog, "Failed to create clipboard transfer file {}: {}", m.name,
                      "missing exact stream target receiver");
        return;
    }
    std::optional<ReceiveSink> sink;
    fs::path final_path = planned != state.file_targets.end() ? planned->second.path : stream_placeholder(m.name);
    if (exact) {
        // The reader's earlier transfers that have ended give way to this one; one still open stays.
        std::erase_if(state.file_receives, [&](const auto& entry) {
            if (entry.first.file_id != m.id || entry.first.target_id != m.target_id) return false;
            const auto* stream = std::get_if<ReceiveStreamPtr>(&entry.second.sink);
            return stream && (!*stream || (*stream)->done());
        });
        log_stream_begin(batch, m);
        sink.emplace(exact);
    } else if (state.file_streams.contains(m.id)) {
        // A file of an installed offer whose bytes come without a reader: its prepared stream has no
        // one to drain it, and a push would hold the worker once 16 MiB were queued there.
        logging::warn(kClipLog,
                      "[clip:lifecycle] recv_unrequested_offer_file source_path_id={} transfer={} batch={}; refusing "
                      "transfer without a reader",
                      m.id, m.transfer_id, debug_value(batch));
        return;
    } else {
        auto reserved = unique_file_name(shared.cache_dir, m.name, ctx.clock);
        if (!reserved) {
            logging::warn(kClipLog, "Failed to create clipboard transfer file {}: {}", m.name, reserved.error().text);
            return;
        }
        final_path = reserved->path;
        auto part = PartFile::open(std::move(*reserved));
        if (!part) {
            logging::warn(kClipLog, "Failed to create clipboard transfer file {}: {}", m.name, part.error().text);
            return;
        }
        sink.emplace(std::move(*part));
    }
    if (auto* stream = std::get_if<ReceiveStreamPtr>(&*sink)) (*stream)->reset(m.size, m.checksum);
    // A replaced entry's part file goes with it (PartFile removes what it did not finish).
    state.file_receives.insert_or_assign(key, IncomingFileTransfer{.batch = batch,
                                                                   .final_path = final_path,
                                                                   .sink = std::move(*sink),
                                                                   .expected_size = m.size,
                                                                   .expected_checksum = m.checksum,
                                                                   .received = 0,
                                                                   .checksum = kFnv1a64OffsetBasis,
                                                                   .next_progress = kFileReceiveProgressStep,
                                                                   .expected_seq = 0,
                                                                   .failed = false});
    logging::info(kClipLog,
                  "[clip:lifecycle] recv_file_start batch={} transfer={} source_path_id={} target_path_id={} name={:?} "
                  "size={}",
                  debug_value(batch), m.transfer_id, m.id, m.target_id, m.name, m.size);
}

void receive_file_chunk(ClipWorkerContext&, ClipReceiveState& state, const protocol::ClipFileChunk& m) {
    auto it = state.file_receives.find(FileStreamKey{m.id, m.target_id, m.transfer_id});
    if (it == state.file_receives.end()) {
        if (auto active = other_transfer(state, m.id, m.target_id)) {
            logging::warn(kClipLog,
                          "[clip:lifecycle] recv_stale_chunk source_path_id={} target_path_id={} transfer={} "
                          "active_transfer={}",
                          m.id, m.target_id, m.transfer_id, *active);
        } else {
            logging::warn(kClipLog,
                          "[clip:lifecycle] recv_chunk_without_start source_path_id={} target_path_id={} transfer={} "
                          "seq={}",
                          m.id, m.target_id, m.transfer_id, m.seq);
        }
        return;
    }
    IncomingFileTransfer& t = it->second;
    if (t.failed) return;
    const std::string shown = t.final_path.string();
    if (m.seq != t.expected_seq) {
        logging::warn(kClipLog, "Clipboard file chunk sequence mismatch for {}: expected {}, got {}", shown,
                      t.expected_seq, m.seq);
        t.failed = true;
        // Chunks skipped ahead: those between went with a connection that dropped under the transfer,
        // and the sender's later ones came through the next. The reader gets what arrived and asks
        // again from there. A repeated or older seq is a broken sender: that stays a failure.
        auto* stream = std::get_if<ReceiveStreamPtr>(&t.sink);
        if (stream && *stream && m.seq > t.expected_seq) {
            logging::warn(kClipLog, "[clip:recv] file chunks lost path={} transfer={} received={}/{}", shown,
                          m.transfer_id, t.received, t.expected_size);
            t.lost = true;
            (*stream)->lose();
        }
        return;
    }
    const std::uint64_t n = m.data.size();
    if (saturating_add(t.received, n) > t.expected_size) {
        logging::warn(kClipLog, "Clipboard file chunk overflow for {}: expected {}, got at least {}", shown,
                      t.expected_size, saturating_add(t.received, n));
        t.failed = true;
        return;
    }
    const bool delivered = std::visit(Overloaded{
                                          [&](ReceiveStreamPtr& stream) { return stream->push(m.seq, m.data); },
                                          [&](PartFile& file) {
                                              auto written = file.append(m.data);
                                              if (!written) {
                                                  logging::warn(kClipLog, "Failed to write clipboard file chunk for {}: {}",
                                                                shown, written.error().text);
                                              }
                                              return written.has_value();
                                          },
                                      },
                                      t.sink);
    if (!delivered) {
        t.failed = true;
        return;
    }
    t.received = saturating_add(t.received, n);
    // A stream keeps the same checksum over the same bytes; the end takes it from there.
    if (std::holds_alternative<PartFile>(t.sink)) {
        Fnv1a64 sum(t.checksum);
        sum.update(m.data);
        t.checksum = sum.value();
    }
    if (t.expected_seq != UINT32_MAX) ++t.expected_seq;
    if (t.received >= t.next_progress || t.received == t.expected_size) {
        logging::info(kClipLog, "[clip:recv] file progress path={} received={}/{}", shown, t.received, t.expected_size);
        while (t.next_progress <= t.received && t.next_progress != UINT64_MAX) {
            t.next_progress = saturating_add(t.next_progress, kFileReceiveProgressStep);
        }
    }
}

void receive_file_end(ClipWorkerContext& ctx, ClipReceiveState& state, const protocol::ClipFileEnd& m) {
    const std::optional<std::uint64_t> batch = batch_of(state, m.id);
    auto node = state.file_receives.extract(FileStreamKey{m.id, m.target_id, m.transfer_id});
    if (!node) {
        if (auto active = other_transfer(state, m.id, m.target_id)) {
            logging::warn(kClipLog,
                          "[clip:lifecycle] recv_stale_file_end source_path_id={} target_path_id={} transfer={} "
                          "active_transfer={}",
                          m.id, m.target_id, m.transfer_id, *active);
        }
        return;
    }
    IncomingFileTransfer& t = node.mapped();
    const std::string shown = t.final_path.string();
    if (auto* stream = std::get_if<ReceiveStreamPtr>(&t.sink); stream && *stream) t.checksum = (*stream)->checksum();
    auto verified = [&]() -> bool {
        if (t.failed) {
            logging::warn(kClipLog, "Clipboard file transfer failed before completion for {}", shown);
            return false;
        }
        if (t.received != t.expected_size) {
            logging::warn(kClipLog, "Clipboard file size mismatch for {}: expected {}, got {}", shown, t.expected_size,
                          t.received);
            return false;
        }
        if (t.expected_checksum != 0 && t.checksum != t.expected_checksum) {
            logging::warn(kClipLog, "Clipboard file checksum mismatch for {}: expected {}, got {}", shown,
                          t.expected_checksum, t.checksum);
            return false;
        }
        return true;
    };
    bool ok = verified();
    if (!ok) {
        // A lost stream stays lost: its reader resumes from what it got.
        if (!t.lost) discard_receive_sink(t.sink);
    } else {
        ok = std::visit(Overloaded{
                            [&](ReceiveStreamPtr& stream) { return stream->finish(); },
                            [&](PartFile& file) {
                                auto done = file.finalize();
                                if (!done) {
                                    logging::warn(kClipLog, "Failed to finalize received clipboard file {}: {}", shown,
                                                  done.error().text);
                                }
                                return done.has_value();
                            },
                        },
                        t.sink);
    }
    if (ok) {
        logging::info(kClipLog, "[clip:recv] file complete path={} received={}", shown, t.received);
        if (!batch && std::holds_alternative<PartFile>(t.sink) && ctx.api) {
            const std::vector<fs::path> paths{t.final_path};
            platform::set_clipboard_file_list(*ctx.shared, *ctx.api, paths);
        }
        return;
    }
    if (!batch) return;
    if (state.receive_batches.contains(*batch)) {
        logging::warn(kClipLog, "[clip:lifecycle] retry_stale_batch batch={} transfer={} active_transfer={}", *batch,
                      m.transfer_id, "None");
    }
    logging::warn(kClipLog,
                  "[clip:lifecycle] recv_file_failed batch={} transfer={} source_path_id={} target_path_id={} after {} "
                  "retries",
                  *batch, m.transfer_id, m.id, m.target_id, kMaxClipRetries);
}

void recv_cancel(ClipboardShared& shared, ClipReceiveState& state, std::uint64_t batch_id,
                 std::optional<std::uint64_t> transfer_id) {
    auto batch = state.receive_batches.find(batch_id);
    if (batch == state.receive_batches.end()) return;
    const auto& ids = batch->second.file_ids;
    for (auto it = state.file_receives.begin(); it != state.file_receives.end();) {
        const FileStreamKey key = it->first;
        if (!ids.contains(key.file_id) || (transfer_id && key.transfer_id != *transfer_id)) {
            ++it;
            continue;
        }
        discard_receive_sink(it->second.sink);
        it = state.file_receives.erase(it);
        shared.file_stream_registry.remove(key);
    }
    if (!transfer_id) {
        for (const std::uint64_t id : ids) {
            if (auto s = state.file_streams.find(id); s != state.file_streams.end() && s->second) s->second->cancel();
        }
    }
    logging::info(kClipLog, "[clip:lifecycle] recv_cancel_reset batch={} transfer={}", batch_id, debug_value(transfer_id));
}

void receive_files_cancel(ClipboardShared& shared, ClipReceiveState& state, const protocol::ClipFilesCancel& m) {
    logging::info(kClipLog, "[clip:lifecycle] cancel_received batch={} transfer={}", m.batch_id, m.transfer_id);
    cancel_outgoing_file_sends(shared, m.batch_id, m.transfer_id);
    recv_cancel(shared, state, m.batch_id, m.transfer_id);
}

void receive_files_end(const ClipReceiveState& state, const protocol::ClipFilesEnd& m) {
    if (!state.receive_batches.contains(m.batch_id)) return;
    logging::warn(kClipLog, "[clip:lifecycle] recv_stale_batch_end batch={} transfer={} active_transfer={}", m.batch_id,
                  m.transfer_id, "None");
}

bool offer_matches_batch(const ClipReceiveState& state, std::uint64_t batch_id,
                         std::span<const protocol::ClipFileEntry> entries) {
    auto batch = state.receive_batches.find(batch_id);
    if (batch == state.receive_batches.end()) return false;
    std::size_t files = 0;
    for (const auto& e : entries) {
        if (e.kind != protocol::ClipFileKind::File) continue;
        ++files;
        if (!batch->second.file_ids.contains(e.id) || !state.file_streams.contains(e.id)) return false;
    }
    return files == batch->second.file_ids.size();
}

std::vector<fs::path> cached_file_list(const fs::path& cache_dir, const std::vector<std::string>& files) {
    std::vector<fs::path> admitted;
    const fs::path root = cache_dir.lexically_normal();
    for (const std::string& text : files) {
        const fs::path path(text);
        auto refuse = [&](std::string_view why) {
            logging::warn(kClipLog, "[clip:recv] ignoring received file list path={:?}: {}", text, why);
        };
        if (!path.is_absolute() || cache_dir.empty()) {
            refuse("not a path in the clipboard cache");
            continue;
        }
        // Lexically inside the cache: no "..", every component of the cache first.
        const fs::path rel = path.lexically_relative(root);
        const bool inside = !rel.empty() && rel != "." &&
                            std::none_of(rel.begin(), rel.end(), [](const fs::path& c) { return c == ".." || c == "."; }) &&
                            path.lexically_normal() == path;
        if (!inside) {
            refuse("not a path in the clipboard cache");
            continue;
        }
        // Walk down from the cache folder without following a link at any step.
        int dir = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        bool ok = dir >= 0;
        const std::vector<fs::path> parts(rel.begin(), rel.end());
        for (std::size_t i = 0; ok && i < parts.size(); ++i) {
            struct stat st {};
            if (::fstatat(dir, parts[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(st.st_mode)) {
                ok = false;
                break;
            }
            if (i + 1 == parts.size()) {
                ok = S_ISREG(st.st_mode) || S_ISDIR(st.st_mode);
                break;
            }
            const int next = ::openat(dir, parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            ::close(dir);
            dir = next;
            ok = dir >= 0;
        }
        if (dir >= 0) ::close(dir);
        if (!ok) {
            refuse("not a file in the clipboard cache");
            continue;
        }
        admitted.push_back(path);
    }
    return admitted;
}

void receive_file_list(ClipWorkerContext& ctx, const protocol::ClipFileList& m) {
    const auto paths = cached_file_list(ctx.shared->cache_dir, m.files);
    if (paths.empty() || !ctx.api) return;
    platform::set_clipboard_file_list(*ctx.shared, *ctx.api, paths);
}

}  // namespace korvane::clipboard

#include "clipboard/offer_receive.hpp"

#include <algorithm>
#include <locale>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "clipboard/file_receive.hpp"
#include "clipboard/manifest.hpp"
#include "clipboard/poll.hpp"
#include "clipboard/signatures.hpp"
#include "config/debug_text.hpp"
#include "logging.hpp"
#include "util/text.hpp"
#include "util/utf8.hpp"
#include "win/clipboard/ole_thread.hpp"
#include "win/file_descriptor.hpp"
#include "win/wide_string.hpp"

namespace korvane::clipboard {

namespace {

using protocol::ClipFileEntry;
using protocol::ClipFileKind;

// Unicode lower case, one code point at a time (the full table of the C.UTF-8 locale; ASCII alone
// when the system lacks it).
std::u32string unicode_lower(std::string_view text) {
    static const std::ctype<wchar_t>* facet = []() -> const std::ctype<wchar_t>* {
        try {
            static const std::locale utf8("C.UTF-8");
            return &std::use_facet<std::ctype<wchar_t>>(utf8);
        } catch (const std::exception&) {
            return nullptr;
        }
    }();
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Char c = decode_utf8(text.substr(i));
        i += c.len;
        char32_t cp = c.ok ? c.cp : U'\uFFFD';
        if (facet) {
            cp = static_cast<char32_t>(facet->tolower(static_cast<wchar_t>(cp)));
        } else if (cp >= U'A' && cp <= U'Z') {
            cp += 32;
        }
        out.push_back(cp);
    }
    return out;
}

std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        const auto slash = path.find('/', start);
        out.push_back(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        if (slash == std::string_view::npos) return out;
        start = slash + 1;
    }
}

bool plain_component(std::string_view c) {
    if (c.empty() || c == "." || c == "..") return false;
    if (c.find_first_of(std::string_view("\\:\0", 3)) != std::string_view::npos) return false;
    return !win::reserved_device_name(c);
}

}  // namespace

bool valid_file_tree(std::span<const ClipFileEntry> entries) {
    if (entries.empty() || entries.size() > kMaxOfferEntries) return false;
    std::unordered_set<std::uint64_t> ids;
    std::set<std::u32string> lowered;
    std::unordered_map<std::string_view, std::pair<std::uint64_t, ClipFileKind>> recorded;
    for (const auto& e : entries) {
        if (e.id == 0 || !ids.insert(e.id).second) return false;
        if (!lowered.insert(unicode_lower(e.relative_path)).second) return false;
        const auto parts = components(e.relative_path);
        if (parts.back() != e.name) return false;
        if (!std::all_of(parts.begin(), parts.end(), plain_component)) return false;
        recorded.emplace(e.relative_path, std::pair{e.id, e.kind});
    }
    for (const auto& e : entries) {
        const auto slash = e.relative_path.rfind('/');
        if (slash == std::string::npos) {
            if (e.parent_id) return false;
            continue;
        }
        const auto parent = recorded.find(std::string_view(e.relative_path).substr(0, slash));
        if (parent == recorded.end() || !e.parent_id || parent->second.first != *e.parent_id ||
            parent->second.second != ClipFileKind::Directory) {
            return false;
        }
    }
    return true;
}

void receive_files_offer(ClipWorkerContext& ctx, ClipReceiveState& state, const protocol::ClipFilesOffer& m) {
    if (!valid_file_tree(m.files)) {
        logging::warn(kClipLog, "[clip:offer] rejected invalid file tree batch={}", m.batch_id);
        return;
    }
    ClipboardShared& shared = *ctx.shared;
    std::optional<std::uint64_t> current;
    if (ctx.api && clipboard_written_by_self(shared, *ctx.api)) {
        if (const auto b = shared.owner_install_batch.load(); b != 0) current = b;
    }
    if (offer_matches_batch(state, m.batch_id, m.files)) {
        if (current == m.batch_id) {
            logging::info(kClipLog,
                          "[clip:lifecycle] remote file offer refreshed for current stream-backed batch={} files={}; "
                          "keeping existing platform promise",
                          m.batch_id, m.files.size());
            return;
        }
        logging::info(kClipLog,
                      "[clip:lifecycle] remote file offer batch={} has existing stream state but platform promise is {}; "
                      "reinstalling",
                      m.batch_id, config::debug_value(current));
    }
    recv_cancel(shared, state, m.batch_id, std::nullopt);

    std::uint64_t total = 0;
    std::size_t file_count = 0;
    for (const auto& e : m.files) {
        if (e.kind != ClipFileKind::File) continue;
        ++file_count;
        total = saturating_add(total, e.size);
    }
    logging::info(kClipLog, "[clip:lifecycle] recv_batch_registered batch={} files={} total_size={} stream_backed=true",
                  m.batch_id, file_count, total);
    IncomingFileBatch batch;
    std::vector<ReceiveStreamPtr> streams;
    for (const auto& e : m.files) {
        if (e.kind != ClipFileKind::File) continue;
        state.file_batch_of[e.id] = m.batch_id;
        state.file_targets[e.id] = FileTarget{std::filesystem::path("<stream>") / sanitize_file_name(e.name), true};
        auto stream = new_receive_stream(e.size, ctx.clock);
        state.file_streams[e.id] = stream;
        streams.push_back(std::move(stream));
        batch.file_ids.insert(e.id);
    }
    state.receive_batches[m.batch_id] = std::move(batch);

    auto outbound = outbound_sender(shared);
    if (!outbound) {
        logging::warn(kClipLog, "Cannot set delayed file clipboard: outbound channel missing");
        return;
    }
    if (!ctx.ole) return;
    mark_remote_write(shared, file_offer_signature(m.files));
    auto failed = [&](const std::string& why) {
        logging::warn(kClipLog, "Failed to set delayed clipboard file list: {}", why);
    };
    if (auto window = ctx.ole->ensure_clipboard_owner_window(); !window) return failed(window.error().text);
    auto offer = std::make_unique<platform::VirtualFileOffer>();
    offer->outbound = std::move(*outbound);
    offer->shared = ctx.shared;
    offer->batch_id = m.batch_id;
    offer->cut = m.cut;
    std::size_t next_stream = 0;
    for (const auto& e : m.files) {
        if (win::to_utf16(e.relative_path).size() > kMaxRelativePathUnits) {
            return failed("relative path exceeds FILEDESCRIPTORW capacity");
        }
        platform::VirtualFile file{.name = e.name,
                                   .relative_path = e.relative_path,
                                   .file_id = e.id,
                                   .size = e.size,
                                   .stream = nullptr,
                                   .is_dir = e.kind == ClipFileKind::Directory};
        if (!file.is_dir) {
            if (next_stream >= streams.size()) return failed("missing stream receiver for clipboard file entry");
            file.stream = streams[next_stream++];
        }
        offer->files.push_back(std::move(file));
    }
    if (next_stream != streams.size()) return failed("too many stream receivers for clipboard file entries");
    if (auto posted = ctx.ole->post_file_offer(std::move(offer)); !posted) return failed(posted.error().text);
    logging::info(kClipLog, "[clip:offer] remote file promise set batch={} files={} cut={}; content waits for paste request",
                  m.batch_id, m.files.size(), m.cut);
}

}  // namespace korvane::clipboard

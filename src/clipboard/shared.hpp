#pragma once
// The core's clipboard state: created once by the run function before the clipboard threads start and
// shared by the poll, the worker, the sender threads and the clipboard data objects. Every table has
// its own lock, held only for a lookup, an insertion, an eviction loop or a removal, never across a
// send or a wait.
//
// Lock order: `backend` comes before every table lock (the poll's text step holds it while it records
// a text offer, and a writer holds it while it sets the clipboard). Two table locks are taken together
// only as `file_sends` before `file_batches`: a move completion tests for a running send and marks the
// batch in one scope, and a file send that ends unregisters and reads that mark in one scope, so that
// one of the two always finishes the move. `written_signature` and `skip_next_poll` are atomics and
// take no lock.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "clipboard/part_file.hpp"
#include "clipboard/receive_stream.hpp"
#include "protocol/wire_message.hpp"
#include "util/cancel_signal.hpp"
#include "util/channel.hpp"
#include "util/error.hpp"
#include "util/time.hpp"

namespace korvane::clipboard {

inline constexpr std::string_view kClipLog = "korvane::clipboard";
// The records of the code that calls the Windows clipboard.
inline constexpr std::string_view kClipPlatformLog = "korvane::clipboard::platform";

// The sending end of the clipboard outbound channel (clipboard to peers, 256 messages).
using OutboundSender = Sender<protocol::WireMessage>;

// A value and the mutex that guards it.
template <class T>
struct Guarded {
    std::mutex mu;
    T value{};
};

// ---- what this machine offers -------------------------------------------------------------------

// The bytes of an offer that do not come from the live clipboard (a screenshot).
struct ImageSnapshot {
    std::uint8_t format = 0;  // a ClipImageFormat id
    std::shared_ptr<const protocol::Bytes> bytes;
};

struct ImageOffer {
    std::vector<std::uint8_t> formats;     // ClipImageFormat ids, ascending, without duplicates
    std::optional<std::uint32_t> sequence;  // the clipboard's sequence number when offered
    std::optional<ImageSnapshot> snapshot;  // none: read from the live clipboard on request
};

// One file of an offered batch, as the file sender finds it again.
struct SourceFile {
    std::filesystem::path source_path;
    std::string name;
    std::string relative_path;
    std::uint64_t id = 0;
    std::uint64_t size = 0;
    std::optional<std::uint64_t> modified;  // last-write time as a Windows file time
};

struct FileBatch {
    std::shared_ptr<const std::unordered_map<std::uint64_t, SourceFile>> files;
    bool cut = false;
    bool delete_pending = false;
};

// One running file send: the request's batch, transfer, requested file (none: the whole batch) and
// the receiver's name for the reader of the bytes, which the sender only echoes.
struct FileSendKey {
    std::uint64_t batch_id = 0;
    std::uint64_t transfer_id = 0;
    std::optional<std::uint64_t> file_id;
    std::uint64_t target_id = 0;
    friend auto operator<=>(const FileSendKey&, const FileSendKey&) = default;
};

struct FileSend {
    CancelSender cancel;  // raised to stop the send between chunks
    // Which send holds the key: a send that was replaced or cancelled, and ends after the same key was
    // registered again, must not unregister its successor.
    std::uint64_t serial = 0;
};

// An image send in progress, by transfer id.
struct ImageSend {
    Clock::steady_time started{};
    std::uint64_t offer_id = 0;
    std::uint8_t format = 0;
};

// At most this many text and image offers are kept; the smallest ids (as a rule the oldest) go first.
inline constexpr std::size_t kMaxOffers = 16;

// ---- what this machine asked peers for -----------------------------------------------------------

struct TextRequest {
    std::uint64_t offer_id = 0;
    std::uint8_t retries = 0;  // re-requests made for the offer so far
};

struct TextChunk {
    std::uint32_t seq = 0;
    protocol::Bytes data{};
};

struct TextReceive {
    std::vector<TextChunk> chunks{};  // in arrival order
    std::uint64_t offer_id = 0;     // 0: a transfer this machine did not request
    std::uint64_t size = 0;
    std::uint64_t checksum = 0;
    std::uint64_t received = 0;  // saturating
    std::uint64_t next_progress = 0;
    Clock::steady_time last_activity{};  // the start, or the latest chunk
};

struct ImageRequest {
    std::uint64_t offer_id = 0;
    std::uint8_t format = 0;
    std::uint8_t retries = 0;
};

// ---- the clipboard itself -----------------------------------------------------------------------

// Writes received content to the local clipboard. One per machine, created with the state; callers
// reach it only through lock_clipboard_backend.
class ClipboardBackend {
public:
    virtual ~ClipboardBackend() = default;
    // Replaces the clipboard's content with the text as Unicode text.
    virtual Status set_text(std::string_view utf8) = 0;
    // Replaces the clipboard's content with the image (RGBA, rows top-down) as registered "PNG" and
    // CF_DIBV5; the clipboard's sequence number right after the write.
    virtual Result<std::uint32_t> set_image(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba) {
        (void)width, (void)height, (void)rgba;
        return fail("this clipboard takes no images");
    }
};

struct ClipboardShared {
    explicit ClipboardShared(std::unique_ptr<ClipboardBackend> b, std::filesystem::path cache = {})
        : cache_dir(std::move(cache)), backend(std::move(b)) {}
    ClipboardShared(const ClipboardShared&) = delete;
    ClipboardShared& operator=(const ClipboardShared&) = delete;

    std::filesystem::path cache_dir;
    std::mutex backend_mu;
    const std::unique_ptr<ClipboardBackend> backend;  // present for the life of the state
    // Signature of the content the core last wrote to the clipboard itself; 0 until then.
    std::atomic<std::uint64_t> written_signature{0};
    // The next poll tick only clears this and does nothing else.
    std::atomic<bool> skip_next_poll{false};
    // What the OLE clipboard thread installed last, by which the poll knows delayed-rendered content
    // as the core's own: the sequence number read right after the installation (0: none yet), the
    // clipboard's owner read then (OLE's window for the installing thread, 0: none), its hidden owner
    // window once that exists (0: none), and the batch of the virtual files installed last (0: an
    // image, or nothing yet). Per machine, so that the engines of one test process each have their
    // own. Written by the OLE thread only; a reader may see one updated before another.
    std::atomic<std::uint32_t> owner_install_sequence{0};
    std::atomic<std::uint64_t> owner_install_owner{0};
    std::atomic<std::uint64_t> owner_window{0};
    std::atomic<std::uint64_t> owner_install_batch{0};
    // The sequence number read right after the core last wrote decoded pixels itself (0: never), so
    // that the poll does not offer them back.
    std::atomic<std::uint32_t> image_write_sequence{0};
    Guarded<std::optional<OutboundSender>> outbound;

    Guarded<std::map<std::uint64_t, std::shared_ptr<const std::string>>> text_offers;
    Guarded<std::unordered_map<std::uint64_t, TextRequest>> text_requests;   // by transfer id
    Guarded<std::unordered_map<std::uint64_t, TextReceive>> text_receives;   // by transfer id
    Guarded<std::unordered_map<std::uint64_t, ImageRequest>> image_requests;  // by transfer id
    // The streams of pastes that wait for remote image bytes, by transfer id.
    Guarded<std::unordered_map<std::uint64_t, ReceiveStreamPtr>> image_streams;
    Guarded<std::unordered_map<std::uint64_t, FileBatch>> file_batches;      // by batch id
    Guarded<std::map<std::uint64_t, ImageOffer>> image_offers;
    Guarded<std::unordered_map<std::uint64_t, ImageSend>> image_sends;  // by transfer id
    Guarded<std::map<FileSendKey, FileSend>> file_sends;
    // The streams of this machine's virtual-file readers, until the worker claims each one.
    FileStreamRegistry file_stream_registry;
};

// A buffered image transfer: one that no paste waits for, verified and put on the clipboard at its end.
struct ImageReceive {
    std::vector<TextChunk> chunks{};  // in arrival order
    std::uint64_t offer_id = 0;       // 0: a transfer this machine did not request
    std::uint64_t size = 0;
    std::uint64_t checksum = 0;
    std::uint64_t received = 0;  // saturating
    std::uint64_t next_progress = 0;
    bool encoded = false;  // false: raw RGBA (ClipImageStart)
    std::uint8_t encoded_format = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t format = 0;  // the format a re-request names (0: none)
    Clock::steady_time last_activity{};  // the start, or the latest chunk
};

// One incoming file transfer, from its ClipFileStart to its ClipFileEnd.
struct IncomingFileTransfer {
    std::optional<std::uint64_t> batch;  // the file's batch when the start arrived
    std::filesystem::path final_path;    // for a file of an offer "<stream>/<name>", used in logs only
    ReceiveSink sink;
    std::uint64_t expected_size = 0;
    std::uint64_t expected_checksum = 0;  // 0: no checksum test
    std::uint64_t received = 0;           // saturating
    std::uint64_t checksum = 0;           // FNV-1a-64 state over the accepted bytes
    std::uint64_t next_progress = 0;
    std::uint32_t expected_seq = 0;
    bool failed = false;  // the first bad chunk fails it for good
    // The failure was a gap in the chunks' sequence: those between went missing with a dropped
    // connection, so the stream is left lost, for its reader to resume, rather than cancelled.
    bool lost = false;
};

// A received file offer: the ids of its files (every one stream-backed).
struct IncomingFileBatch {
    std::set<std::uint64_t> file_ids;
};

struct FileTarget {
    std::filesystem::path path;
    bool stream_backed = false;
};

// The worker's receive-side tables, behind one lock that the worker holds for the handling of one
// message.
struct ClipReceiveState {
    std::unordered_map<std::uint64_t, ImageReceive> image_receives;  // by transfer id
    std::map<FileStreamKey, IncomingFileTransfer> file_receives;     // by (file, target, transfer)
    std::unordered_map<std::uint64_t, IncomingFileBatch> receive_batches;  // by batch id
    std::unordered_map<std::uint64_t, std::uint64_t> file_batch_of;        // file id -> batch id
    std::unordered_map<std::uint64_t, FileTarget> file_targets;            // by file id
    std::unordered_map<std::uint64_t, ReceiveStreamPtr> file_streams;      // by file id
};

struct SharedReceiveState {
    std::mutex mu;
    ClipReceiveState state;
};

// The backend with its lock held; the clipboard is ours to write (or, for the poll, to read) until
// the guard goes.
class BackendGuard {
public:
    explicit BackendGuard(ClipboardShared& shared) : lock_(shared.backend_mu), backend_(*shared.backend) {}
    ClipboardBackend& operator*() const { return backend_; }
    ClipboardBackend* operator->() const { return &backend_; }

private:
    std::unique_lock<std::mutex> lock_;
    ClipboardBackend& backend_;
};

inline BackendGuard lock_clipboard_backend(ClipboardShared& shared) { return BackendGuard(shared); }

// Called right before the core puts remote content on the clipboard, so that the poll does not
// publish it back: the next tick skips, and later ticks find the content's signature applied. Only
// the latest write's signature is kept, so a writer marks while it holds the backend (or whatever
// keeps the poll from reading the clipboard meanwhile): marked earlier, a poll still reading the
// previous write would take that for the user's and send it back.
inline void mark_remote_write(ClipboardShared& shared, std::uint64_t signature) {
    shared.skip_next_poll.store(true);
    shared.written_signature.store(signature);
}

// A clone of the outbound sender; none before the run function has filled the slot.
inline std::optional<OutboundSender> outbound_sender(ClipboardShared& shared) {
    std::lock_guard lock(shared.outbound.mu);
    return shared.outbound.value;
}

// Inserts (replacing an entry of the same id), then drops the smallest ids while more than kMaxOffers
// are held.
template <class V>
void insert_offer_evicting(std::map<std::uint64_t, V>& offers, std::uint64_t id, V value) {
    offers.insert_or_assign(id, std::move(value));
    while (offers.size() > kMaxOffers) offers.erase(offers.begin());
}

}  // namespace korvane::clipboard

#pragma once
// The connection hello and the sealed frames that every peer connection carries after it.
//
// Each side sends "KVN1" and an 8-byte random nonce prefix; from then on each direction is a stream of
// frames "KV", LEB128 body length, 32-bit little-endian counter, ChaCha20-Poly1305 ciphertext and tag.
// The nonce of a frame is the sender's prefix followed by the counter. The key is chosen by the caller
// for every read and write: the label key for the authentication exchange, the group key after it.
//
// The reader survives garbage: it scans for the magic and drops what cannot be a frame one byte at a
// time. Frames under the label key can be sealed by anyone, so while that key is in use the reader and
// the writer keep to the tight bounds of kAuthExchangeLimits; a stream that keeps failing is closed
// rather than scanned for ever. Under the group key the peer has authenticated: damaged bytes are
// skipped however many there are, and only the body limit holds.
//
// The frame layer carries already-encoded messages as bytes. FrameSealer and FrameOpener hold all of
// the logic without any input or output; FrameWriter and FrameReader put them on an Asio stream.
#include <array>
#include <cstddef>
#include <limits>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "crypto/crypto.hpp"
#include "protocol/frame_stats.hpp"
#include "util/asio.hpp"
#include "util/error.hpp"

namespace korvane::net {

using crypto::Key;
using FrameStream = asio::ip::tcp::socket;
using NoncePrefix = std::array<std::uint8_t, 8>;
using ByteView = std::span<const std::uint8_t>;

inline constexpr std::array<std::uint8_t, 4> kHelloMagic{'K', 'V', 'N', '1'};
inline constexpr std::size_t kHelloSize = 12;
inline constexpr std::array<std::uint8_t, 2> kFrameMagic{'K', 'V'};
inline constexpr std::size_t kCounterSize = 4;
// Longest body a reader accepts once authenticated (counter + ciphertext + tag).
inline constexpr std::uint32_t kMaxFrameBody = 0x100000;
// Longest encoded message that fits that body: 1,048,556 bytes.
inline constexpr std::size_t kMaxMessageSize = kMaxFrameBody - kCounterSize - crypto::kTagSize;
// The last counter a writer sends; the next write fails and the connection must be made anew.
inline constexpr std::uint32_t kLastFrameCounter = 0xFFFFFFFE;

// Bounds of the resynchronising reader and of the writer. A reader gives up with
// "frame resynchronisation limit exceeded" after discarding more than max_discarded_bytes, or after
// max_failed_frames failed headers, since the last frame it accepted. One damaged frame among good ones
// stays well inside both.
struct FrameLimits {
    std::uint32_t max_body;
    std::size_t max_discarded_bytes;
    std::uint32_t max_failed_frames;
};
// Frames under the label key: the authentication messages are small, and the peer is not known yet.
inline constexpr FrameLimits kAuthExchangeLimits{0x10000, 2 * 0x10000, 16};
inline constexpr FrameLimits kSessionLimits{kMaxFrameBody, std::numeric_limits<std::size_t>::max(),
                                            std::numeric_limits<std::uint32_t>::max()};
// kAuthExchangeLimits for the label key, kSessionLimits for any other.
const FrameLimits& frame_limits(const Key& key);

using FrameStats = protocol::FrameStats;

// SHA-256 over "korvane.frame.key" and "protocol-v1": the same on every core.
const Key& protocol_label_hash();
// SHA-256 over the share name, ":" and the password when one is set (none and empty give the same key).
Key credential_hash(std::string_view share_name, std::optional<std::string_view> password);
// Shortest unsigned LEB128 form; returns the number of bytes used (1 to 5).
std::size_t varint_encode(std::uint32_t value, std::array<std::uint8_t, 5>& out);
crypto::Nonce frame_nonce(const NoncePrefix& prefix, std::uint32_t counter);

// Tells whether an opened plaintext is an encoded message; a plaintext it refuses is treated as a
// corrupt frame. An empty check accepts every plaintext. A caller that decodes here can keep the
// decoded value in its own capture and need not decode again.
using MessageCheck = std::function<bool(ByteView plain)>;

// The sending half's state: own prefix, next counter, the last frame written.
class FrameSealer {
public:
    struct Sealed {
        ByteView header;      // "KV", varint, counter
        ByteView ciphertext;  // ciphertext and tag
        std::uint32_t counter;
        FrameStats stats;
    };

    explicit FrameSealer(const NoncePrefix& own_prefix, std::uint32_t next_counter = 0);

    // Seals one message into the sealer's own buffers; the views stay valid until the next seal.
    // Errors: "frame nonce exhausted; reconnect required" (nothing sealed), "message too large" (the
    // body would exceed what the peer's reader accepts under this key; the counter stays used),
    // "encrypt" (the library failed).
    Result<Sealed> seal(const Key& key, ByteView message);
    // Records a sealed frame as written.
    void mark_written(const Sealed& frame);

    const NoncePrefix& nonce_prefix() const { return prefix_; }
    std::uint32_t counter() const { return counter_; }
    const std::optional<FrameStats>& last_frame() const { return last_frame_; }
    std::optional<std::uint32_t> last_counter() const { return last_counter_; }

private:
    NoncePrefix prefix_;
    std::uint32_t counter_;
    std::optional<FrameStats> last_frame_;
    std::optional<std::uint32_t> last_counter_;
    std::array<std::uint8_t, 2 + 5 + kCounterSize> header_{};
    std::vector<std::uint8_t> ciphertext_;  // grows to the largest frame, never shrinks
    crypto::ChaCha20Poly1305 aead_;
};

// The receiving half's state: received bytes not yet consumed, the peer's prefix, the last frame
// accepted, and the run of discarded input since then.
class FrameOpener {
public:
    struct Step {
        enum class Kind { NeedMore, Frame, Discarded };
        Kind kind;
        std::size_t need = 0;  // NeedMore: bytes still missing at least
        ByteView plain;        // Frame: valid until the next call of next()
    };

    explicit FrameOpener(const NoncePrefix& peer_prefix);

    // Room for at least `n` received bytes at the end of the buffer; commit() what was filled.
    std::span<std::uint8_t> prepare(std::size_t n);
    void commit(std::size_t n);
    void append(ByteView bytes);

    // One step of the reader: a frame, a discarded header (the caller should let other work run before
    // the next step), or a request for more input. Errors: "frame resynchronisation limit exceeded",
    // "frame length overflow".
    Result<Step> next(const Key& key, const MessageCheck& is_message);

    const NoncePrefix& peer_nonce_prefix() const { return peer_prefix_; }
    const std::optional<FrameStats>& last_frame() const { return last_frame_; }
    std::optional<std::uint32_t> last_counter() const { return last_counter_; }
    std::size_t buffered() const { return end_ - begin_; }

private:
    ByteView data() const { return {buf_.data() + begin_, end_ - begin_}; }
    void drop(std::size_t n);
    Status drop_unframed(std::size_t n, const FrameLimits& limits);
    Result<Step> discard_header(const char* record, const FrameLimits& limits);

    NoncePrefix peer_prefix_;
    std::optional<FrameStats> last_frame_;
    std::optional<std::uint32_t> last_counter_;
    std::vector<std::uint8_t> buf_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::vector<std::uint8_t> plain_;  // grows to the largest frame, never shrinks
    std::size_t discarded_ = 0;
    std::uint32_t failed_ = 0;
    crypto::ChaCha20Poly1305 aead_;
};

// The sending half of one connection, owned by the connection's writer task. It shares the stream
// with the reader; Asio allows one read and one write in flight on a socket at a time.
class FrameWriter {
public:
    FrameWriter(std::shared_ptr<FrameStream> stream, const NoncePrefix& own_prefix, std::uint32_t next_counter = 0);

    const std::shared_ptr<FrameStream>& stream() const { return stream_; }
    const NoncePrefix& nonce_prefix() const { return sealer_.nonce_prefix(); }
    std::uint32_t counter() const { return sealer_.counter(); }
    const std::optional<FrameStats>& last_frame() const { return sealer_.last_frame(); }
    std::optional<std::uint32_t> last_counter() const { return sealer_.last_counter(); }

    // For a task that puts the frames on the stream itself (the peer writer, which bounds each write
    // by its own deadline): seal one, write both views completely, then record it as written.
    Result<FrameSealer::Sealed> seal(const Key& key, ByteView message) { return sealer_.seal(key, message); }
    void mark_written(const FrameSealer::Sealed& frame) { sealer_.mark_written(frame); }

private:
    friend asio::awaitable<Status> frame_write(FrameWriter&, const Key&, ByteView);
    std::shared_ptr<FrameStream> stream_;
    FrameSealer sealer_;
};

// The receiving half of one connection, owned by the connection's reader task.
class FrameReader {
public:
    FrameReader(std::shared_ptr<FrameStream> stream, const NoncePrefix& peer_prefix, ByteView already_received = {});

    const std::shared_ptr<FrameStream>& stream() const { return stream_; }
    const NoncePrefix& peer_nonce_prefix() const { return opener_.peer_nonce_prefix(); }
    const std::optional<FrameStats>& last_frame() const { return opener_.last_frame(); }
    std::optional<std::uint32_t> last_counter() const { return opener_.last_counter(); }

private:
    friend asio::awaitable<Result<ByteView>> frame_read(FrameReader&, const Key&, const MessageCheck&);
    std::shared_ptr<FrameStream> stream_;
    FrameOpener opener_;
};

struct FramePair {
    FrameReader reader;
    FrameWriter writer;
};

// The hello on a freshly connected stream: writes "KVN1" and a fresh random prefix, then reads the
// peer's 12 bytes. Bytes that follow them stay with the reader. No time limit of its own.
// Errors: "early eof", "bad frame hello", "reflected frame hello" (the peer sent our own prefix back),
// a random-source or stream error.
asio::awaitable<Result<FramePair>> frame_hello(std::shared_ptr<FrameStream> stream);

// The error of a failed stream operation as the frame layer reports it ("early eof" for the end).
Error frame_stream_error(const asio::error_code& ec);

// Seals `message` and writes it as one frame in one gathered write. Errors: those of
// FrameSealer::seal (nothing written), or the stream's error (part of the frame may be on the wire,
// the connection is then unusable). Key and message are held by reference: await the call in the
// expression that makes it.
asio::awaitable<Status> frame_write(FrameWriter& writer, const Key& key, ByteView message);

// The plaintext of the next intact frame; the view stays valid until the next read on this reader.
// Damaged and foreign bytes are skipped within the reader's bounds. Errors: "early eof", a stream
// error, "frame resynchronisation limit exceeded", "frame length overflow".
// Key and check are held by reference: await the call in the expression that makes it.
asio::awaitable<Result<ByteView>> frame_read(FrameReader& reader, const Key& key, const MessageCheck& is_message = {});

}  // namespace korvane::net

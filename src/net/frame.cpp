#include "net/frame.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "logging.hpp"
#include "net/log_target.hpp"
#include "protocol/wire_primitives.hpp"
#include "util/continuation.hpp"

namespace korvane::net {
namespace {

constexpr std::size_t kReadChunk = 8192;
constexpr std::size_t kInitialBuffer = 8192;

constexpr const char* kInvalidLengthRecord = "Discarding frame header with invalid length and scanning for next header";
constexpr const char* kUndersizedRecord = "Discarding undersized encrypted frame and scanning for next header";
constexpr const char* kCorruptRecord = "Discarding corrupt encrypted frame and scanning for next frame header";
constexpr const char* kReplayedRecord = "Discarding replayed encrypted frame and scanning for next frame header";

std::uint32_t load_le32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

void store_le32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

enum class VarintState { Complete, Incomplete, Invalid };

// The body length after the magic: at most 5 bytes, and a fifth byte must not carry bits beyond 32.
VarintState parse_length(ByteView bytes, std::uint32_t& value, std::size_t& used) {
    const auto r = protocol::read_leb128<std::uint32_t>(bytes);
    if (r.end == protocol::VarintEnd::Incomplete) return VarintState::Incomplete;
    if (r.end == protocol::VarintEnd::TooLong || r.overflow) return VarintState::Invalid;
    value = r.value;
    used = r.used;
    return VarintState::Complete;
}

// Position of the first "KV", or npos. A trailing lone "K" does not count: it may pair with a "V"
// of the next read.
std::size_t find_magic(ByteView data) {
    const std::uint8_t* base = data.data();
    std::size_t pos = 0;
    while (pos + 1 < data.size()) {
        const void* hit = std::memchr(base + pos, kFrameMagic[0], data.size() - pos - 1);
        if (hit == nullptr) break;
        pos = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - base);
        if (base[pos + 1] == kFrameMagic[1]) return pos;
        ++pos;
    }
    return std::string_view::npos;
}

using Step = FrameOpener::Step;
Step need_more(std::size_t n) { return Step{Step::Kind::NeedMore, n, {}}; }

}  // namespace

Error frame_stream_error(const asio::error_code& ec) {
    if (ec == asio::error::eof) return Error("early eof");
    return Error(ec.message(), ec.value());
}

const FrameLimits& frame_limits(const Key& key) {
    return crypto::keys_equal(key, protocol_label_hash()) ? kAuthExchangeLimits : kSessionLimits;
}

const Key& protocol_label_hash() {
    static const Key key = crypto::Sha256().update("korvane.frame.key").update("protocol-v1").finish();
    return key;
}

Key credential_hash(std::string_view share_name, std::optional<std::string_view> password) {
    crypto::Sha256 h;
    h.update(share_name).update(":");
    if (password) h.update(*password);
    return h.finish();
}

std::size_t varint_encode(std::uint32_t value, std::array<std::uint8_t, 5>& out) {
    std::size_t n = 0;
    while (value >= 0x80) {
        out[n++] = static_cast<std::uint8_t>(value | 0x80);
        value >>= 7;
    }
    out[n++] = static_cast<std::uint8_t>(value);
    return n;
}

crypto::Nonce frame_nonce(const NoncePrefix& prefix, std::uint32_t counter) {
    crypto::Nonce nonce{};
    std::copy(prefix.begin(), prefix.end(), nonce.begin());
    store_le32(nonce.data() + prefix.size(), counter);
    return nonce;
}

// ---- sending half ----

FrameSealer::FrameSealer(const NoncePrefix& own_prefix, std::uint32_t next_counter)
    : prefix_(own_prefix), counter_(next_counter) {
    header_[0] = kFrameMagic[0];
    header_[1] = kFrameMagic[1];
}

Result<FrameSealer::Sealed> FrameSealer::seal(const Key& key, ByteView message) {
    if (counter_ == std::numeric_limits<std::uint32_t>::max()) {
        return fail("frame nonce exhausted; reconnect required");
    }
    const std::uint32_t c = counter_++;
    // The peer's reader skips a body above its limit for this key, so such a frame could never arrive.
    if (message.size() > frame_limits(key).max_body - kCounterSize - crypto::kTagSize) {
        return fail("message too large");
    }
    const std::size_t sealed_size = message.size() + crypto::kTagSize;
    if (ciphertext_.size() < sealed_size) ciphertext_.resize(sealed_size);
    const std::span<std::uint8_t> out(ciphertext_.data(), sealed_size);
    if (!aead_.seal(key, frame_nonce(prefix_, c), message, out)) return fail("encrypt");

    const auto body = static_cast<std::uint32_t>(sealed_size + kCounterSize);
    std::array<std::uint8_t, 5> varint{};
    const std::size_t n = varint_encode(body, varint);
    std::copy_n(varint.begin(), n, header_.begin() + 2);
    store_le32(header_.data() + 2 + n, c);
    const std::size_t header_size = 2 + n + kCounterSize;

    Sealed s{ByteView(header_.data(), header_size), ByteView(out), c, {}};
    s.stats = FrameStats{message.size(), sealed_size, body, header_size + sealed_size};
    return s;
}

void FrameSealer::mark_written(const Sealed& frame) {
    last_frame_ = frame.stats;
    last_counter_ = frame.counter;
}

// ---- receiving half ----

FrameOpener::FrameOpener(const NoncePrefix& peer_prefix) : peer_prefix_(peer_prefix), buf_(kInitialBuffer) {}

std::span<std::uint8_t> FrameOpener::prepare(std::size_t n) {
    if (buf_.size() - end_ < n && begin_ > 0) {
        std::memmove(buf_.data(), buf_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    if (buf_.size() - end_ < n) buf_.resize(end_ + n);
    return {buf_.data() + end_, buf_.size() - end_};
}

void FrameOpener::commit(std::size_t n) { end_ += std::min(n, buf_.size() - end_); }

void FrameOpener::append(ByteView bytes) {
    if (bytes.empty()) return;
    std::memcpy(prepare(bytes.size()).data(), bytes.data(), bytes.size());
    commit(bytes.size());
}

void FrameOpener::drop(std::size_t n) {
    begin_ += n;
    if (begin_ == end_) begin_ = end_ = 0;
}

Status FrameOpener::drop_unframed(std::size_t n, const FrameLimits& limits) {
    drop(n);
    discarded_ += n;
    if (discarded_ > limits.max_discarded_bytes) return fail("frame resynchronisation limit exceeded");
    return {};
}

Result<FrameOpener::Step> FrameOpener::discard_header(const char* record, const FrameLimits& limits) {
    logging::debug(kLogTarget, "{}", record);
    ++failed_;
    if (auto st = drop_unframed(1, limits); !st) return std::unexpected(st.error());
    if (failed_ >= limits.max_failed_frames) return fail("frame resynchronisation limit exceeded");
    return Step{Step::Kind::Discarded, 0, {}};
}

Result<FrameOpener::Step> FrameOpener::next(const Key& key, const MessageCheck& is_message) {
    const FrameLimits& limits = frame_limits(key);

    const std::size_t at = find_magic(data());
    if (at == std::string_view::npos) {
        if (buffered() > 1) {
            if (auto st = drop_unframed(buffered() - 1, limits); !st) return std::unexpected(st.error());
        }
        return need_more(1);
    }
    if (at > 0) {
        if (auto st = drop_unframed(at, limits); !st) return std::unexpected(st.error());
    }
    const ByteView bytes = data();
    if (bytes.size() <= kFrameMagic.size()) return need_more(kFrameMagic.size() + 1 - bytes.size());

    std::uint32_t length = 0;
    std::size_t varint_size = 0;
    switch (parse_length(bytes.subspan(kFrameMagic.size()), length, varint_size)) {
        case VarintState::Incomplete: return need_more(1);
        case VarintState::Invalid: return discard_header(kInvalidLengthRecord, limits);
        case VarintState::Complete: break;
    }
    if (length > limits.max_body) return discard_header(kInvalidLengthRecord, limits);
    if (length < kCounterSize) return discard_header(kUndersizedRecord, limits);

    const std::size_t header_size = kFrameMagic.size() + varint_size;
    if (length > std::numeric_limits<std::size_t>::max() - header_size) return fail("frame length overflow");
    const std::size_t total = header_size + length;
    if (bytes.size() < total) return need_more(total - bytes.size());

    const ByteView body = bytes.subspan(header_size, length);
    const std::uint32_t counter = load_le32(body.data());
    const ByteView sealed = body.subspan(kCounterSize);
    if (sealed.size() < crypto::kTagSize) return discard_header(kCorruptRecord, limits);
    // A counter at or below the last accepted one is a replay (or a reordering no honest sender makes);
    // checking it first also spares the cipher.
    if (last_counter_ && counter <= *last_counter_) return discard_header(kReplayedRecord, limits);

    const std::size_t plain_size = sealed.size() - crypto::kTagSize;
    if (plain_.size() < plain_size) plain_.resize(plain_size);
    const std::span<std::uint8_t> plain(plain_.data(), plain_size);
    if (!aead_.open(key, frame_nonce(peer_prefix_, counter), sealed, plain) || (is_message && !is_message(plain))) {
        return discard_header(kCorruptRecord, limits);
    }

    last_frame_ = FrameStats{plain_size, sealed.size(), length, total};
    last_counter_ = counter;
    discarded_ = 0;
    failed_ = 0;
    drop(total);
    return Step{Step::Kind::Frame, 0, plain};
}

// ---- on a stream ----

FrameWriter::FrameWriter(std::shared_ptr<FrameStream> stream, const NoncePrefix& own_prefix, std::uint32_t next_counter)
    : stream_(std::move(stream)), sealer_(own_prefix, next_counter) {}

FrameReader::FrameReader(std::shared_ptr<FrameStream> stream, const NoncePrefix& peer_prefix, ByteView already_received)
    : stream_(std::move(stream)), opener_(peer_prefix) {
    opener_.append(already_received);
}

asio::awaitable<Result<FramePair>> frame_hello(std::shared_ptr<FrameStream> stream) {
    NoncePrefix own{};
    if (auto st = crypto::random_bytes(own); !st) co_return std::unexpected(st.error());

    std::array<std::uint8_t, kHelloSize> hello{};
    std::copy(kHelloMagic.begin(), kHelloMagic.end(), hello.begin());
    std::copy(own.begin(), own.end(), hello.begin() + kHelloMagic.size());
    asio::error_code ec;
    // Written before anything is read, so two sides that dial each other never wait on each other.
    co_await asio::async_write(*stream, asio::buffer(hello), asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return std::unexpected(frame_stream_error(ec));

    std::vector<std::uint8_t> received(kReadChunk);
    std::size_t got = 0;
    while (got < kHelloSize) {
        const std::size_t n = co_await stream->async_read_some(
            asio::buffer(received.data() + got, received.size() - got), asio::redirect_error(asio::use_awaitable, ec));
        if (ec) co_return std::unexpected(frame_stream_error(ec));
        if (n == 0) co_return fail("early eof");
        got += n;
    }
    if (!std::equal(kHelloMagic.begin(), kHelloMagic.end(), received.begin())) co_return fail("bad frame hello");
    NoncePrefix peer{};
    std::copy_n(received.begin() + kHelloMagic.size(), peer.size(), peer.begin());
    // Our own prefix coming back means our own frames could be fed back to us as the peer's.
    if (peer == own) co_return fail("reflected frame hello");

    const ByteView rest(received.data() + kHelloSize, got - kHelloSize);
    co_return FramePair{FrameReader(stream, peer, rest), FrameWriter(stream, own)};
}

asio::awaitable<Status> frame_write(FrameWriter& writer, const Key& key, ByteView message) {
    auto sealed = writer.sealer_.seal(key, message);
    if (!sealed) co_return std::unexpected(std::move(sealed.error()));
    const std::array<asio::const_buffer, 2> frame{
        asio::buffer(sealed->header.data(), sealed->header.size()),
        asio::buffer(sealed->ciphertext.data(), sealed->ciphertext.size()),
    };
    asio::error_code ec;
    co_await asio::async_write(*writer.stream_, frame, as_continuation(asio::redirect_error(asio::use_awaitable, ec)));
    if (ec) co_return std::unexpected(frame_stream_error(ec));
    writer.sealer_.mark_written(*sealed);
    co_return Status{};
}

asio::awaitable<Result<ByteView>> frame_read(FrameReader& reader, const Key& key, const MessageCheck& is_message) {
    for (;;) {
        auto step = reader.opener_.next(key, is_message);
        if (!step) co_return std::unexpected(std::move(step.error()));
        switch (step->kind) {
            case FrameOpener::Step::Kind::Frame:
                co_return step->plain;
            case FrameOpener::Step::Kind::Discarded:
                // Each failed header may have cost a full open: give the worker back between them.
                co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
                break;
            case FrameOpener::Step::Kind::NeedMore: {
                const auto space = reader.opener_.prepare(std::max(step->need, kReadChunk));
                asio::error_code ec;
                const std::size_t n = co_await reader.stream_->async_read_some(
                    asio::buffer(space.data(), space.size()), as_continuation(asio::redirect_error(asio::use_awaitable, ec)));
                if (ec) co_return std::unexpected(frame_stream_error(ec));
                if (n == 0) co_return fail("early eof");
                reader.opener_.commit(n);
                break;
            }
        }
    }
}

}  // namespace korvane::net

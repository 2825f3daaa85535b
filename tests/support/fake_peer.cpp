#include "fake_peer.hpp"

#include <poll.h>

#include <algorithm>

#include "net/endpoint.hpp"

namespace korvane::test {

struct FakePeer::State {
    std::chrono::milliseconds read_limit{5000};
    asio::io_context io;
    asio::ip::tcp::socket socket{io};
    std::optional<net::FrameSealer> sealer;
    std::optional<net::FrameOpener> opener;
};

namespace {

Error error_of(const asio::error_code& ec) { return Error(ec.message(), ec.value()); }


}  // namespace

FakePeer::FakePeer(std::unique_ptr<State> s) : s_(std::move(s)) {}
FakePeer::FakePeer(FakePeer&&) noexcept = default;
FakePeer& FakePeer::operator=(FakePeer&&) noexcept = default;
FakePeer::~FakePeer() = default;

Result<FakePeer> FakePeer::dial(std::uint16_t port, std::chrono::milliseconds read_limit, std::array<std::uint8_t, 4> from) {
    auto s = std::make_unique<State>();
    asio::error_code ec;
    s->socket.open(asio::ip::tcp::v4(), ec);
    if (!ec) s->socket.bind({asio::ip::address_v4(from), 0}, ec);
    if (!ec) s->socket.connect({asio::ip::address_v4::loopback(), port}, ec);
    if (ec) return fail(error_of(ec));
    s->read_limit = read_limit;
    return FakePeer(std::move(s));
}

Status FakePeer::wait_readable() {
    pollfd p{s_->socket.native_handle(), POLLIN, 0};
    const int n = ::poll(&p, 1, static_cast<int>(s_->read_limit.count()));
    if (n == 0) return fail("read timed out");
    if (n < 0) return fail(Error::from_errno("poll", errno));
    return {};
}

Status FakePeer::hello() {
    net::NoncePrefix own{};
    if (auto st = crypto::random_bytes(own); !st) return st;
    std::array<std::uint8_t, net::kHelloSize> out{};
    std::copy(net::kHelloMagic.begin(), net::kHelloMagic.end(), out.begin());
    std::copy(own.begin(), own.end(), out.begin() + 4);
    asio::error_code ec;
    asio::write(s_->socket, asio::buffer(out), ec);
    if (ec) return fail(error_of(ec));
    std::array<std::uint8_t, net::kHelloSize> in{};
    std::size_t got = 0;
    while (got < in.size()) {
        if (auto st = wait_readable(); !st) return st;
        got += s_->socket.read_some(asio::buffer(in.data() + got, in.size() - got), ec);
        if (ec) return fail(error_of(ec));
    }
    if (!std::equal(net::kHelloMagic.begin(), net::kHelloMagic.end(), in.begin())) return fail("bad frame hello");
    net::NoncePrefix peer{};
    std::copy_n(in.begin() + 4, peer.size(), peer.begin());
    s_->sealer.emplace(own);
    s_->opener.emplace(peer);
    return {};
}

Status FakePeer::send(const net::Key& key, const protocol::WireMessage& message) {
    const auto bytes = protocol::message_encode(message);
    auto sealed = s_->sealer->seal(key, bytes);
    if (!sealed) return fail(sealed.error());
    const std::array<asio::const_buffer, 2> frame{asio::buffer(sealed->header.data(), sealed->header.size()),
                                                  asio::buffer(sealed->ciphertext.data(), sealed->ciphertext.size())};
    asio::error_code ec;
    asio::write(s_->socket, frame, ec);
    if (ec) return fail(error_of(ec));
    s_->sealer->mark_written(*sealed);
    return {};
}

Status FakePeer::send_raw(std::span<const std::uint8_t> bytes) {
    asio::error_code ec;
    asio::write(s_->socket, asio::buffer(bytes.data(), bytes.size()), ec);
    if (ec) return fail(error_of(ec));
    return {};
}

Result<protocol::WireMessage> FakePeer::receive(const net::Key& key) {
    std::optional<protocol::WireMessage> decoded;
    const net::MessageCheck check = [&decoded](net::ByteView plain) {
        decoded = protocol::message_decode(plain);
        return decoded.has_value();
    };
    for (;;) {
        auto step = s_->opener->next(key, check);
        if (!step) return fail(step.error());
        if (step->kind == net::FrameOpener::Step::Kind::Frame) return std::move(*decoded);
        if (step->kind == net::FrameOpener::Step::Kind::Discarded) continue;
        auto space = s_->opener->prepare(std::max<std::size_t>(step->need, 4096));
        if (auto st = wait_readable(); !st) return fail(st.error());
        asio::error_code ec;
        const auto n = s_->socket.read_some(asio::buffer(space.data(), space.size()), ec);
        if (ec) return fail(error_of(ec));
        s_->opener->commit(n);
    }
}

bool FakePeer::closed_by_peer() {
    std::array<std::uint8_t, 4096> sink{};
    for (;;) {
        if (!wait_readable()) return false;
        asio::error_code ec;
        s_->socket.read_some(asio::buffer(sink), ec);
        if (ec == asio::error::eof || ec == asio::error::connection_reset) return true;
        if (ec) return false;
    }
}

Result<protocol::WireMessage> FakePeer::authenticate(const std::string& device_id, const std::string& group_id,
                                                     const net::Key& key, std::uint16_t listen_port,
                                                     std::uint32_t peer_count) {
    if (auto st = hello(); !st) return fail(st.error());
    const protocol::WireMessage auth =
        protocol::Auth{group_id, key, device_id, device_id + "-host", peer_count, listen_port};
    if (auto st = send(net::protocol_label_hash(), auth); !st) return fail(st.error());
    return receive(net::protocol_label_hash());
}

SocketAddr FakePeer::local_addr() const { return net::socket_addr_of(s_->socket.local_endpoint()); }

void FakePeer::close() {
    asio::error_code ignored;
    s_->socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    s_->socket.close(ignored);
}

struct FakeListener::State {
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor{io, {asio::ip::address_v4::loopback(), 0}};
};

FakeListener::FakeListener() : s_(std::make_unique<State>()) {}
FakeListener::~FakeListener() = default;
std::uint16_t FakeListener::port() const { return s_->acceptor.local_endpoint().port(); }

Result<FakePeer> FakeListener::accept(std::chrono::milliseconds read_limit) {
    auto s = std::make_unique<FakePeer::State>();
    asio::error_code ec;
    s_->acceptor.accept(s->socket, ec);
    if (ec) return fail(error_of(ec));
    s->read_limit = read_limit;
    return FakePeer(std::move(s));
}

}  // namespace korvane::test

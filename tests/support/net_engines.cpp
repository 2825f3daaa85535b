#include "net_engines.hpp"

#include "core/channels.hpp"
#include "net/listener.hpp"
#include "net/session.hpp"

namespace korvane::test {

using namespace std::chrono_literals;

NetRuntime::NetRuntime(std::size_t threads) : guard_(asio::make_work_guard(io_)) {
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { io_.run(); });
}

NetRuntime::~NetRuntime() {
    guard_.reset();
    io_.stop();
    for (auto& t : threads_) t.join();
}

net::SessionTimeouts test_timeouts() {
    net::SessionTimeouts t;
    t.hello = 2s;
    t.auth = 2s;
    t.auth_confirmation = 2s;
    t.initial_screen_info = 2s;
    t.idle = 10s;
    t.clipboard_idle = 20s;
    t.accept_error_pause = 50ms;
    return t;
}

NetEngine::NetEngine(NetRuntime& rt, std::string device_id, std::string share, std::optional<std::string> password,
                     net::SessionTimeouts timeouts)
    : rt_(rt) {
    auto channels = core::make_core_channels();
    ctx_ = net::make_net_context(rt.io().get_executor(), device_id, device_id + "-host",
                                 net::make_share_identity(std::move(share), std::move(password)),
                                 std::move(channels.net));
    ctx_->base_listen_port = 0;
    ctx_->listen_ipv4 = {127, 0, 0, 1};
    ctx_->timeouts = timeouts;
    events_ = std::move(channels.events);
    incoming_ = std::move(channels.incoming);
}

// The sessions end before the runtime goes, as they do in the core.
NetEngine::~NetEngine() {
    raise_cancel_signal(ctx_->shutdown);
    eventually([&] { return ctx_->running_tasks->load() == 0; });
}

Status NetEngine::listen() { return net::start_tcp_server(ctx_); }

Status NetEngine::dial(const SocketAddr& to) { return rt_.run(net::connect_task(2s, to, ctx_, true)); }

const net::NetEvent* NetEngine::find_event(const std::function<bool(const net::NetEvent&)>& match,
                                           std::chrono::milliseconds limit) {
    for (auto& e : seen_) {
        if (match(e)) return &e;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return nullptr;
        auto ev = events_.receive_blocking(deadline - now);
        if (!ev) return nullptr;
        seen_.push_back(std::move(*ev));
        if (match(seen_.back())) return &seen_.back();
    }
}

std::vector<net::NetEvent> NetEngine::events_so_far() {
    for (auto r = events_.try_receive(); r.value; r = events_.try_receive()) seen_.push_back(std::move(*r.value));
    return seen_;
}

std::optional<net::IncomingMessage> NetEngine::incoming(std::chrono::milliseconds limit) {
    return incoming_.receive_blocking(limit);
}

std::size_t NetEngine::peer_count() const {
    std::lock_guard lock(ctx_->peers->mu);
    return ctx_->peers->entries.size();
}

std::optional<net::PeerEntry> NetEngine::entry_of(const std::string& device_id) const {
    std::lock_guard lock(ctx_->peers->mu);
    for (auto& [k, e] : ctx_->peers->entries) {
        if (e.device_id == device_id) return e;
    }
    return std::nullopt;
}

bool eventually(const std::function<bool()>& cond, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!cond()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

}  // namespace korvane::test

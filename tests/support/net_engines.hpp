#pragma once
// Several networking engines in one process for integration tests: one shared runtime, each engine a
// NetContext on 127.0.0.1 with a port the system picks, scaled-down time-outs, and its event and
// incoming channels read by the test.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/connect.hpp"
#include "net/context.hpp"

namespace korvane::test {

// Waits generously for what a healthy run does at once; a test only fails on this bound.
inline constexpr std::chrono::seconds kEventually{5};

class NetRuntime {
public:
    explicit NetRuntime(std::size_t threads = 3);
    ~NetRuntime();
    asio::io_context& io() { return io_; }
    net::RuntimeHandle handle() { return io_.get_executor(); }
    // Runs a task to its end.
    Status run(asio::awaitable<Status> task) { return net::run_blocking(handle(), std::move(task)); }

private:
    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> guard_;
    std::vector<std::thread> threads_;
};

// Short enough to keep tests fast, long enough that nothing expires in a healthy exchange.
net::SessionTimeouts test_timeouts();

class NetEngine {
public:
    NetEngine(NetRuntime& rt, std::string device_id, std::string share = "home",
              std::optional<std::string> password = std::nullopt, net::SessionTimeouts timeouts = test_timeouts());
    ~NetEngine();
    NetEngine(const NetEngine&) = delete;
    NetEngine& operator=(const NetEngine&) = delete;

    const std::shared_ptr<net::NetContext>& ctx() const { return ctx_; }
    const std::string& device_id() const { return ctx_->device_id; }
    // Starts the listener on a free port of 127.0.0.1.
    Status listen();
    std::uint16_t port() const { return ctx_->bound_listen_port.load(); }
    SocketAddr addr() const { return SocketAddr::v4({127, 0, 0, 1}, port()); }
    // connect_task with the context's share identity.
    Status dial(const SocketAddr& to);
    Status dial(const NetEngine& other) { return dial(other.addr()); }

    // The first event of type E (matching `pred`) seen so far or arriving within `limit`; earlier
    // events of other kinds stay available to later calls.
    template <class E>
    std::optional<E> event(std::function<bool(const E&)> pred = {},
                           std::chrono::milliseconds limit = kEventually) {
        auto match = [&](const net::NetEvent& ev) {
            auto* e = std::get_if<E>(&ev);
            return e && (!pred || pred(*e));
        };
        if (auto* e = find_event(match, limit)) return std::get<E>(*e);
        return std::nullopt;
    }
    // Every event taken from the channel so far (for checks that something did not happen).
    std::vector<net::NetEvent> events_so_far();
    // The next message delivered to the core.
    std::optional<net::IncomingMessage> incoming(std::chrono::milliseconds limit = kEventually);
    Receiver<net::IncomingMessage>& incoming_channel() { return incoming_; }

    std::size_t peer_count() const;
    // The entry of the device, if registered.
    std::optional<net::PeerEntry> entry_of(const std::string& device_id) const;

private:
    const net::NetEvent* find_event(const std::function<bool(const net::NetEvent&)>& match,
                                    std::chrono::milliseconds limit);
    NetRuntime& rt_;
    std::shared_ptr<net::NetContext> ctx_;
    Receiver<net::NetEvent> events_;
    Receiver<net::IncomingMessage> incoming_;
    std::vector<net::NetEvent> seen_;
};

// Polls `cond` until it holds or kEventually passes.
bool eventually(const std::function<bool()>& cond, std::chrono::milliseconds limit = kEventually);

}  // namespace korvane::test

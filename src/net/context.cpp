#include "net/context.hpp"

#include "net/frame.hpp"
#include "util/time.hpp"

namespace korvane::net {

OutboundMessage::OutboundMessage(protocol::WireMessage m) : message(std::move(m)) {
    const bool envelope = protocol::holds<protocol::Routed>(message);
    std::optional<protocol::WireMessage> inner;
    if (envelope) {
        inner = protocol::routed_payload_message(message);
        if (!inner) return;  // an envelope that does not decode is plain control traffic
    }
    const protocol::WireMessage& judged = envelope ? *inner : message;
    traffic_class = protocol::traffic_class(judged);
    bulk_transfer = protocol::is_bulk_transfer_message(judged);
    // Realtime input looks through one envelope only.
    realtime_input = protocol::is_realtime_input(judged) && !(envelope && protocol::holds<protocol::Routed>(judged));
}

std::optional<OutboundSender> clone_primary_sender(const PeerTable& table, const SocketAddr& addr) {
    std::lock_guard lock(table.mu);
    auto it = table.entries.find(addr);
    if (it == table.entries.end()) return std::nullopt;
    return it->second.sender;
}

std::optional<std::pair<SocketAddr, OutboundSender>> peer_table_next_other(const PeerTable& table, PeerIterator& it,
                                                                           const SocketAddr& excluded) {
    for (; it != table.entries.end(); ++it) {
        if (it->first == excluded) continue;
        auto out = std::make_pair(it->first, it->second.sender);
        ++it;
        return out;
    }
    return std::nullopt;
}

std::optional<SocketAddr> peer_table_next_for_device(const PeerTable& table, PeerIterator& it,
                                                     std::string_view device_id) {
    for (; it != table.entries.end(); ++it) {
        if (it->second.device_id != device_id) continue;
        auto key = it->first;
        ++it;
        return key;
    }
    return std::nullopt;
}

ShareIdentity make_share_identity(std::string group_id, std::optional<std::string> password) {
    ShareIdentity id;
    std::optional<std::string_view> pw;
    if (password) pw = *password;
    id.group_key = credential_hash(group_id, pw);
    id.password_hash = id.group_key;
    id.group_id = std::move(group_id);
    id.password = std::move(password);
    return id;
}

namespace {
SocketAddr ip_only(SocketAddr a) {
    a.port = 0;
    a.flowinfo = 0;
    a.scope_id = 0;
    return a;
}
}  // namespace

bool PendingAuthCounts::try_acquire(const SocketAddr& from, std::size_t max_total, std::size_t max_per_address) {
    std::lock_guard lock(mu_);
    if (total_ >= max_total) return false;
    auto& n = per_address_[ip_only(from)];
    if (n >= max_per_address) {
        if (n == 0) per_address_.erase(ip_only(from));
        return false;
    }
    ++n;
    ++total_;
    return true;
}

void PendingAuthCounts::release(const SocketAddr& from) {
    std::lock_guard lock(mu_);
    auto it = per_address_.find(ip_only(from));
    if (it == per_address_.end()) return;
    --total_;
    if (--it->second == 0) per_address_.erase(it);
}

std::size_t PendingAuthCounts::total() const {
    std::lock_guard lock(mu_);
    return total_;
}

std::size_t PendingAuthCounts::from(const SocketAddr& addr) const {
    std::lock_guard lock(mu_);
    auto it = per_address_.find(ip_only(addr));
    return it == per_address_.end() ? 0 : it->second;
}

bool RoutedSeen::insert_if_new(const std::string& origin_device_id, std::uint64_t origin_seq,
                               std::chrono::steady_clock::time_point now, std::chrono::steady_clock::duration keep) {
    std::lock_guard lock(mu_);
    while (!order_.empty() && now - order_.front().first > keep) {
        seen_.erase(order_.front().second);
        order_.pop_front();
    }
    auto key = std::make_pair(origin_device_id, origin_seq);
    if (!seen_.insert(key).second) return false;
    order_.emplace_back(now, std::move(key));
    return true;
}

std::size_t RoutedSeen::size() const {
    std::lock_guard lock(mu_);
    return seen_.size();
}

NetContext::NetContext(asio::any_io_executor ex, std::string own_device_id, std::string own_machine_name,
                       ShareIdentity share, NetChannelEnds channels)
    : executor(std::move(ex)),
      device_id(std::move(own_device_id)),
      machine_name(std::move(own_machine_name)),
      events(std::move(channels.events)),
      incoming(std::move(channels.incoming)),
      shutdown(std::move(channels.shutdown)),
      routed_seq((unix_millis() << 16) + 1) {
    identity->set(std::move(share));
}

std::shared_ptr<NetContext> make_net_context(asio::any_io_executor executor, std::string device_id,
                                             std::string machine_name, ShareIdentity identity,
                                             NetChannelEnds channels) {
    return std::make_shared<NetContext>(std::move(executor), std::move(device_id), std::move(machine_name),
                                        std::move(identity), std::move(channels));
}

asio::awaitable<bool> wait_network_stopped(const NetContext& context, std::chrono::milliseconds limit) {
    constexpr std::chrono::milliseconds kPoll{5};
    asio::steady_timer timer(co_await asio::this_coro::executor);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (context.running_tasks->load() != 0) {
        if (std::chrono::steady_clock::now() >= deadline) co_return false;
        timer.expires_after(kPoll);
        co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
    }
    co_return true;
}

}  // namespace korvane::net

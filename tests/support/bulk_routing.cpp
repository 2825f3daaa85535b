#include "bulk_routing.hpp"

#include "net/bulk.hpp"
#include "net/bulk_channel.hpp"

namespace korvane::test {

using namespace protocol;

asio::awaitable<void> send_choosing_bulk(SocketAddr addr, std::shared_ptr<net::NetContext> ctx, WireMessage message,
                                         bool bulk_enabled, net::OutboundEnv env) {
    bool wants = false;
    if (bulk_enabled) {
        std::lock_guard lock(ctx->peers->mu);
        auto it = ctx->peers->entries.find(addr);
        wants = it != ctx->peers->entries.end() && !it->second.bulk_sender && net::needs_bulk_channel(it->second, message);
    }
    if (wants) co_await net::connect_bulk_channel(addr, ctx, env);
    auto selected = net::select_outbound_sender(addr, *ctx, message, bulk_enabled);
    if (!selected) co_return;
    net::OutboundMessage out(std::move(message));
    if (selected->queue == net::OutboundSelection::Queue::Bulk) {
        co_await net::enqueue_bulk(addr, selected->sender, std::move(out), env);
    } else {
        co_await net::send_with_qos(addr, selected->sender, std::move(out), env);
    }
}

std::vector<WireMessage> large_file_transfer() {
    ClipFileEntry file{.id = 11, .kind = ClipFileKind::File, .parent_id = std::nullopt, .name = "big.bin",
                       .relative_path = "big.bin", .size = 600 * 1024, .checksum = 1};
    std::vector<WireMessage> out{ClipFilesOffer{.batch_id = 5, .files = {file}, .cut = false},
                                 ClipFileStart{.transfer_id = 9, .id = 11, .target_id = 0, .name = "big.bin",
                                               .size = 600 * 1024, .checksum = 1}};
    for (std::uint32_t seq = 0; seq < 3; ++seq) {
        out.push_back(ClipFileChunk{.transfer_id = 9, .id = 11, .target_id = 0, .seq = seq,
                                    .data = Bytes(200 * 1024, static_cast<std::uint8_t>(seq))});
    }
    out.push_back(ClipFileEnd{.transfer_id = 9, .id = 11, .target_id = 0});
    return out;
}

}  // namespace korvane::test

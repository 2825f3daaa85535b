#include "core_peer_fixture.hpp"

#include "core_files.hpp"

namespace korvane::test {

using namespace std::chrono_literals;
using namespace protocol;

void CoreWithFakePeer::SetUp() {
    home.env().set("KORVANE_WORKER_THREADS", "2");
    core.as_user([] { return write_command(core_ipc::UpdateSettings{"in-process", "pw"}); });
    core.start();
    auto listening = [](const core_ipc::CoreStatus& s) { return s.listen_port != 0 && !s.machines.empty(); };
    auto status = core.status_where(listening);
    ASSERT_TRUE(status && listening(*status));
    auto dialled = FakePeer::dial(status->listen_port, 10s);
    ASSERT_TRUE(dialled) << dialled.error().text;
    peer.emplace(std::move(*dialled));
    auto reply = peer->authenticate("fake-peer", "in-process", key, unused.port());
    ASSERT_TRUE(reply) << reply.error().text;
    ASSERT_TRUE(holds<AuthOk>(*reply));
    send(ScreenInfo{.w = 1920, .h = 1080, .x = 0, .y = 0, .scale_milli = 1000});
}

void CoreWithFakePeer::send(const WireMessage& m) {
    ASSERT_TRUE(peer->send(key, m));
    last_sent = std::chrono::steady_clock::now();
}

std::optional<WireMessage> CoreWithFakePeer::receive() {
    if (std::chrono::steady_clock::now() - last_sent > 2s) send(Heartbeat{});
    auto m = peer->receive(key);
    if (!m) return std::nullopt;
    if (auto* routed = std::get_if<Routed>(&*m)) {
        auto inner = message_decode(routed->payload);
        if (!inner) return std::nullopt;
        return std::move(*inner);
    }
    return std::move(*m);
}

}  // namespace korvane::test

#include "clipboard_fixtures.hpp"

namespace korvane::test {

Status RecordingBackend::set_text(std::string_view utf8) {
    if (failing) return korvane::fail("clipboard busy");
    std::lock_guard lock(mu_);
    texts_.emplace_back(utf8);
    return {};
}

std::vector<std::string> RecordingBackend::texts() const {
    std::lock_guard lock(mu_);
    return texts_;
}

ClipHarness::ClipHarness(std::size_t outbound_capacity) {
    auto owned = std::make_unique<RecordingBackend>();
    backend = owned.get();
    shared = std::make_shared<clipboard::ClipboardShared>(std::move(owned));
    auto [tx, rx] = make_channel<protocol::WireMessage>(outbound_capacity);
    shared->outbound.value = std::move(tx);
    outbound_rx = std::move(rx);
}

std::vector<protocol::WireMessage> ClipHarness::sent() {
    std::vector<protocol::WireMessage> out;
    for (;;) {
        auto r = outbound_rx.try_receive();
        if (!r.value) return out;
        out.push_back(std::move(*r.value));
    }
}

}  // namespace korvane::test

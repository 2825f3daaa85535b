#pragma once
// A clipboard state without a clipboard: the backend records what it was asked to write, and the
// outbound channel is read back by the test.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "clipboard/shared.hpp"
#include "protocol/wire_message.hpp"
#include "util/channel.hpp"

namespace korvane::test {

class RecordingBackend final : public clipboard::ClipboardBackend {
public:
    Status set_text(std::string_view utf8) override;
    std::vector<std::string> texts() const;
    bool failing = false;

private:
    mutable std::mutex mu_;
    std::vector<std::string> texts_;
};

struct ClipHarness {
    explicit ClipHarness(std::size_t outbound_capacity = 256);
    // Everything the clipboard code has sent so far, oldest first.
    std::vector<protocol::WireMessage> sent();

    RecordingBackend* backend;  // owned by `shared`
    std::shared_ptr<clipboard::ClipboardShared> shared;
    Receiver<protocol::WireMessage> outbound_rx;
};

template <class M>
std::vector<M> messages_of(const std::vector<protocol::WireMessage>& all) {
    std::vector<M> out;
    for (const auto& m : all) {
        if (const auto* p = std::get_if<M>(&m)) out.push_back(*p);
    }
    return out;
}

}  // namespace korvane::test

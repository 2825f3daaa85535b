#pragma once
// A clipboard state without a clipboard: the backend records what it was asked to write, and the
// outbound channel is read back by the test.
#include <filesystem>
#include <memory>
#include <span>
#include <mutex>
#include <string>
#include <vector>

#include "clipboard/manifest.hpp"
#include "clipboard/poll.hpp"
#include "clipboard/shared.hpp"
#include "protocol/wire_message.hpp"
#include "sim/clipboard/clipboard.hpp"
#include "util/channel.hpp"
#include "util/time.hpp"
#include "win/clipboard/clipboard_text.hpp"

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
    explicit ClipHarness(std::size_t outbound_capacity = 256, std::filesystem::path cache_dir = {});
    // Everything the clipboard code has sent so far, oldest first.
    std::vector<protocol::WireMessage> sent();

    RecordingBackend* backend;  // owned by `shared`
    std::shared_ptr<clipboard::ClipboardShared> shared;
    Receiver<protocol::WireMessage> outbound_rx;
};

// The poll over a simulated clipboard on a test clock, whose pauses only advance that clock.
struct SimPollRig {
    // Everything the poll has sent so far, oldest first.
    std::vector<protocol::WireMessage> sent();

    ManualClock clock;
    sim::Clipboard clip{clock};
    clipboard::platform::Pause pause = [this](std::chrono::milliseconds d) { clock.advance(d); };
    std::shared_ptr<clipboard::ClipboardShared> shared =
        std::make_shared<clipboard::ClipboardShared>(std::make_unique<clipboard::platform::TextBackend>(clip, pause));
    std::pair<clipboard::OutboundSender, Receiver<protocol::WireMessage>> out =
        make_channel<protocol::WireMessage>(256);
    clipboard::ClipboardPoller poller{shared, clip, out.first, clock, pause};
};

// Writes a file with its folders, as the user would.
void write_text_file(const std::filesystem::path& path, std::string_view bytes);

// The manifest of `paths`, stored in `file_batches` under `batch_id` as the poll stores an offer.
clipboard::FileManifest offer_files(clipboard::ClipboardShared& shared, std::uint64_t batch_id,
                                    std::span<const std::filesystem::path> paths, bool cut);

template <class M>
std::vector<M> messages_of(const std::vector<protocol::WireMessage>& all) {
    std::vector<M> out;
    for (const auto& m : all) {
        if (const auto* p = std::get_if<M>(&m)) out.push_back(*p);
    }
    return out;
}

}  // namespace korvane::test

#include "clipboard_fixtures.hpp"

#include <gtest/gtest.h>

#include <fstream>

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

ClipHarness::ClipHarness(std::size_t outbound_capacity, std::filesystem::path cache_dir) {
    auto owned = std::make_unique<RecordingBackend>();
    backend = owned.get();
    shared = std::make_shared<clipboard::ClipboardShared>(std::move(owned), std::move(cache_dir));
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

std::vector<protocol::WireMessage> SimPollRig::sent() {
    std::vector<protocol::WireMessage> all;
    for (auto r = out.second.try_receive(); r.value; r = out.second.try_receive()) all.push_back(std::move(*r.value));
    return all;
}

void write_text_file(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

clipboard::FileManifest offer_files(clipboard::ClipboardShared& shared, std::uint64_t batch_id,
                                    std::span<const std::filesystem::path> paths, bool cut) {
    auto manifest = clipboard::build_manifest(paths);
    EXPECT_TRUE(manifest) << manifest.error().text;
    if (!manifest) return {};
    auto files = std::make_shared<std::unordered_map<std::uint64_t, clipboard::SourceFile>>();
    for (const auto& f : manifest->files) files->emplace(f.id, f);
    std::lock_guard lock(shared.file_batches.mu);
    shared.file_batches.value.insert_or_assign(batch_id, clipboard::FileBatch{.files = files, .cut = cut});
    return std::move(*manifest);
}

}  // namespace korvane::test

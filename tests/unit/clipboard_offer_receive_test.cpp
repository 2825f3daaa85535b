#include <gtest/gtest.h>

#include "clipboard/file_receive.hpp"
#include "clipboard/offer_receive.hpp"
#include "clipboard_fixtures.hpp"
#include "test_env.hpp"

namespace korvane::clipboard {
namespace {

using namespace protocol;

ClipFileEntry dir(std::uint64_t id, std::string path, std::optional<std::uint64_t> parent = std::nullopt) {
    const auto slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return ClipFileEntry{.id = id, .kind = ClipFileKind::Directory, .parent_id = parent, .name = name,
                         .relative_path = path, .size = 0, .checksum = 0};
}
ClipFileEntry file(std::uint64_t id, std::string path, std::optional<std::uint64_t> parent = std::nullopt,
                   std::uint64_t size = 5) {
    auto e = dir(id, std::move(path), parent);
    e.kind = ClipFileKind::File;
    e.size = size;
    return e;
}

TEST(FileOfferValidation, OnlyWellFormedTreesOfPlainNamesPass) {
    auto renamed = file(2, "a/b.txt", 1);
    renamed.name = "c.txt";
    auto long_ok = file(1, std::string(259, 'x'));
    struct Case {
        const char* what;
        std::vector<ClipFileEntry> entries;
        bool valid;
    };
    const Case cases[] = {
        {"a and a/b.txt", {dir(1, "a"), file(2, "a/b.txt", 1)}, true},
        {"parent listed later", {file(2, "a/b.txt", 1), dir(1, "a")}, true},
        {"only folders", {dir(1, "a"), dir(2, "a/b", 1)}, true},
        {"259 bytes", {long_ok}, true},
        {"empty", {}, false},
        {"id 0", {file(0, "a.txt")}, false},
        {"repeated id", {file(1, "a.txt"), file(1, "b.txt")}, false},
        {"case duplicate", {dir(1, "A"), dir(2, "a"), file(3, "A/x", 1), file(4, "a/x", 2)}, false},
        {"unicode case duplicate", {file(1, "\xC3\x84.txt"), file(2, "\xC3\xA4.txt")}, false},
        {"name differs", {dir(1, "a"), renamed}, false},
        {"dot dot", {dir(1, "a"), file(2, "a/..", 1)}, false},
        {"dot", {file(1, ".")}, false},
        {"leading slash", {file(1, "/etc")}, false},
        {"trailing slash", {dir(1, "a/")}, false},
        {"doubled slash", {dir(1, "a"), file(2, "a//b", 1)}, false},
        {"drive", {file(1, "C:")}, false},
        {"backslash", {file(1, "a\\b")}, false},
        {"nul byte", {file(1, std::string("a\0b", 3))}, false},
        {"parent is a file", {file(1, "dir"), file(2, "dir/f", 1)}, false},
        {"wrong parent id", {dir(1, "a"), dir(3, "b"), file(2, "a/b.txt", 3)}, false},
        {"missing parent id", {dir(1, "a"), file(2, "a/b.txt")}, false},
        {"top level with parent", {dir(1, "a"), file(2, "b.txt", 1)}, false},
        {"parent not offered", {file(2, "a/b.txt", 1)}, false},
        {"nul.txt", {file(1, "nul.txt")}, false},
        {"COM1 in a folder", {dir(1, "d"), file(2, "d/COM1", 1)}, false},
        {"lpt9.log", {file(1, "lpt9.log")}, false},
        {"con folder", {dir(1, "Con"), file(2, "Con/x", 1)}, false},
        {"console is fine", {file(1, "console.txt")}, true},
        {"com10 is fine", {file(1, "com10")}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(valid_file_tree(c.entries), c.valid) << c.what;

    std::vector<ClipFileEntry> many;
    for (std::uint64_t i = 1; i <= kMaxOfferEntries; ++i) many.push_back(file(i, "f" + std::to_string(i)));
    EXPECT_TRUE(valid_file_tree(many));
    many.push_back(file(kMaxOfferEntries + 1, "extra"));
    EXPECT_FALSE(valid_file_tree(many));
}

struct Registered {
    test::ClipHarness h;
    ManualClock clock;
    ClipWorkerContext ctx{h.shared, std::make_shared<SharedClipRoutes>(), std::make_shared<SharedReceiveState>(),
                          std::make_shared<SenderThreads>(), clock};
    ClipReceiveState& state = ctx.receive->state;
};

// A valid offer registers each file with a prepared stream; an invalid one changes nothing; the same
// batch offered again cancels what its earlier registration left.
TEST(FileOfferRegistration, RegistersFilesAndResetsARepeatedBatch) {
    Registered r;
    test::LogRecorder logs;
    const ClipFilesOffer offer{.batch_id = 9, .files = {dir(1, "a"), file(2, "a/b.txt", 1), file(3, "c.txt", std::nullopt, 7)},
                               .cut = false};
    receive_files_offer(r.ctx, r.state, ClipFilesOffer{.batch_id = 8, .files = {file(1, "nul")}, .cut = false});
    EXPECT_TRUE(logs.contains("[clip:offer] rejected invalid file tree batch=8"));
    EXPECT_TRUE(r.state.receive_batches.empty());

    receive_files_offer(r.ctx, r.state, offer);
    EXPECT_TRUE(logs.contains("[clip:lifecycle] recv_batch_registered batch=9 files=2 total_size=12 stream_backed=true"));
    ASSERT_TRUE(r.state.receive_batches.contains(9));
    EXPECT_EQ(r.state.receive_batches[9].file_ids, (std::set<std::uint64_t>{2, 3}));
    EXPECT_EQ(r.state.file_batch_of.at(2), 9u);
    EXPECT_EQ(r.state.file_targets.at(3).path, std::filesystem::path("<stream>/c.txt"));
    EXPECT_TRUE(r.state.file_targets.at(3).stream_backed);
    EXPECT_FALSE(r.state.file_streams.contains(1));
    EXPECT_TRUE(offer_matches_batch(r.state, 9, offer.files));
    auto first = r.state.file_streams.at(2);

    // Offered again while not installed by us: the earlier streams are cancelled and replaced.
    receive_files_offer(r.ctx, r.state, offer);
    EXPECT_TRUE(logs.contains("remote file offer batch=9 has existing stream state but platform promise is None; reinstalling"));
    EXPECT_TRUE(logs.contains("[clip:lifecycle] recv_cancel_reset batch=9 transfer=None"));
    EXPECT_TRUE(first->done());
    EXPECT_NE(r.state.file_streams.at(2), first);
    EXPECT_FALSE(r.state.file_streams.at(2)->done());

    // An offer of folders alone registers a batch without files.
    receive_files_offer(r.ctx, r.state, ClipFilesOffer{.batch_id = 10, .files = {dir(20, "only"), dir(21, "only/sub", 20)},
                                                       .cut = false});
    EXPECT_TRUE(logs.contains("[clip:lifecycle] recv_batch_registered batch=10 files=0 total_size=0 stream_backed=true"));
    EXPECT_TRUE(r.state.receive_batches.at(10).file_ids.empty());

    // A stale whole-batch end changes nothing.
    receive_files_end(r.state, ClipFilesEnd{.batch_id = 9, .transfer_id = 44});
    EXPECT_TRUE(logs.contains("[clip:lifecycle] recv_stale_batch_end batch=9 transfer=44 active_transfer=None"));
}

}  // namespace
}  // namespace korvane::clipboard

// The poll's file step over a simulated clipboard: copied files and folders go out as one offer whose
// batch this machine keeps for the requests that follow.
#include <gtest/gtest.h>

#include "clipboard/file_offer.hpp"
#include "clipboard/poll.hpp"
#include "clipboard_fixtures.hpp"
#include "sim/clipboard/clipboard.hpp"
#include "test_env.hpp"

namespace korvane::clipboard {
namespace {

namespace fs = std::filesystem;
using namespace protocol;
using test::messages_of;

struct PollRig : test::SimPollRig {
    test::TempDir dir;

    void copy(const std::vector<fs::path>& paths, bool cut) {
        std::vector<std::string> names;
        for (const auto& p : paths) names.push_back(p.string());
        ASSERT_TRUE(clip.copy_files(names, cut));
        ASSERT_EQ(poller.tick(), PollStep::Continue);
    }
    std::size_t batches() {
        std::lock_guard lock(shared->file_batches.mu);
        return shared->file_batches.value.size();
    }
};

TEST(FileOffer, CopiedFilesGoOutAsOneOfferWhoseBatchIsKept) {
    PollRig rig;
    test::write_text_file(rig.dir / "docs/x", "xx");
    test::write_text_file(rig.dir / "docs/y", "yyy");
    test::write_text_file(rig.dir / "note.txt", "hello");
    test::LogRecorder log(logging::Level::Info);
    rig.copy({rig.dir / "docs", rig.dir / "note.txt"}, false);
    const auto offers = messages_of<ClipFilesOffer>(rig.sent());
    ASSERT_EQ(offers.size(), 1u);
    const auto& offer = offers[0];
    std::vector<std::string> paths;
    for (const auto& e : offer.files) paths.push_back(e.relative_path);
    EXPECT_EQ(paths, (std::vector<std::string>{"docs", "docs/x", "docs/y", "note.txt"}));
    EXPECT_FALSE(offer.cut);

    std::lock_guard lock(rig.shared->file_batches.mu);
    const auto& batch = rig.shared->file_batches.value.at(offer.batch_id);
    ASSERT_EQ(batch.files->size(), 3u);
    for (const auto& e : offer.files) {
        if (e.kind == ClipFileKind::File) {
            EXPECT_EQ(batch.files->at(e.id).relative_path, e.relative_path);
        }
    }
    EXPECT_FALSE(batch.cut);
    EXPECT_FALSE(batch.delete_pending);
    EXPECT_TRUE(log.contains(fmt::format("[clip:offer] copied paths=2 entries=4 files=3 dirs=1 batch={} total_size=10 "
                                         "cut=false deferred_until_paste=true ids_are_source_path_hashes=true",
                                         offer.batch_id)));
    EXPECT_TRUE(log.contains("[clip:offer] local file clipboard changed files=2 hash="));
    EXPECT_TRUE(log.contains(fmt::format("[clip:offer] published file promise batch={} (no file bytes sent yet)",
                                         offer.batch_id)));
}

TEST(FileOffer, OnlyACutOfPlainFilesIsOfferedAsACut) {
    struct Case {
        bool cut;
        bool with_folder;
        bool offered_cut;
    };
    const Case cases[] = {{true, false, true}, {true, true, false}, {false, false, false}};
    for (const auto& c : cases) {
        PollRig rig;
        test::write_text_file(rig.dir / "a.txt", "a");
        test::write_text_file(rig.dir / "folder/b.txt", "b");
        std::vector<fs::path> copied{rig.dir / "a.txt"};
        if (c.with_folder) copied.push_back(rig.dir / "folder");
        rig.copy(copied, c.cut);
        const auto offers = messages_of<ClipFilesOffer>(rig.sent());
        ASSERT_EQ(offers.size(), 1u);
        EXPECT_EQ(offers[0].cut, c.offered_cut) << c.cut << c.with_folder;
        std::lock_guard lock(rig.shared->file_batches.mu);
        EXPECT_EQ(rig.shared->file_batches.value.at(offers[0].batch_id).cut, c.offered_cut);
    }
}

TEST(FileOffer, TheSameFilesCopiedTwiceAreOfferedTwice) {
    PollRig rig;
    test::write_text_file(rig.dir / "a.txt", "a");
    rig.copy({rig.dir / "a.txt"}, false);
    rig.copy({rig.dir / "a.txt"}, false);
    const auto offers = messages_of<ClipFilesOffer>(rig.sent());
    ASSERT_EQ(offers.size(), 2u);
    EXPECT_NE(offers[0].batch_id, offers[1].batch_id);
    EXPECT_EQ(rig.batches(), 2u);
    EXPECT_EQ(rig.poller.tick(), PollStep::Continue);
    EXPECT_TRUE(rig.sent().empty());
}

TEST(FileOffer, WhatCannotBeOfferedIsNeitherSentNorKept) {
    PollRig rig;
    // A root alone has no entry: nothing at all goes out, not even as text.
    rig.copy({"/"}, false);
    EXPECT_TRUE(rig.sent().empty());

    // An unreadable path withholds the whole offer; the change counts as handled.
    test::write_text_file(rig.dir / "there", "1");
    test::LogRecorder log;
    rig.copy({rig.dir / "there", rig.dir / "gone"}, false);
    EXPECT_TRUE(log.contains(
        "[clip:offer] not publishing incomplete directory tree: No such file or directory (os error 2)"));
    EXPECT_EQ(rig.poller.tick(), PollStep::Continue);
    EXPECT_TRUE(rig.sent().empty());

    // A manifest over one routed frame's budget: about 1,900 entries with names of 250 bytes.
    const std::string long_name(245, 'n');
    for (int i = 0; i < 1900; ++i) test::write_text_file(rig.dir / "many" / (long_name + std::to_string(i)), "");
    rig.copy({rig.dir / "many"}, false);
    EXPECT_TRUE(log.contains("[clip:offer] directory manifest exceeds single routed frame budget; batch="));
    EXPECT_TRUE(rig.sent().empty());
    EXPECT_EQ(rig.batches(), 0u);
}

TEST(FileOffer, AnOfferThatCannotBeSentIsForgotten) {
    PollRig rig;
    test::write_text_file(rig.dir / "a.txt", "a");
    rig.out.second = {};  // the routing has gone
    test::LogRecorder log;
    rig.copy({rig.dir / "a.txt"}, false);
    EXPECT_TRUE(log.contains("[clip:offer] failed to publish file offer batch="));
    EXPECT_EQ(rig.batches(), 0u);
}

}  // namespace
}  // namespace korvane::clipboard

#include "net/bulk.hpp"

#include <gtest/gtest.h>

#include "net_test_support.hpp"
#include "protocol/trace_switches.hpp"
#include "test_env.hpp"

namespace korvane::net {
namespace {

using namespace protocol;
using test::LogRecorder;

constexpr std::uint64_t kLarge = kBulkTransferThreshold + 1;

WireMessage routed(const WireMessage& inner) {
    Routed r;
    r.origin_device_id = "dev-a";
    r.ttl = 16;
    r.payload = message_encode(inner);
    return r;
}

ClipFilesOffer files_offer(std::uint64_t batch, std::vector<std::pair<std::uint64_t, std::uint64_t>> id_sizes) {
    ClipFilesOffer o;
    o.batch_id = batch;
    for (auto [id, size] : id_sizes) {
        ClipFileEntry f;
        f.id = id;
        f.size = size;
        o.files.push_back(f);
    }
    return o;
}

TEST(BulkSwitch, ValuesAsWrittenByUsers) {
    // The switch shares the trace switches' reading of a value.
    for (auto [value, on] : std::vector<std::pair<std::string, bool>>{
             {"  ON ", true}, {"1", true}, {"Yes", true}, {"true", true}, {"enabled", false}, {"", false}, {"0", false}}) {
        EXPECT_EQ(parse_trace_flag(value), on) << value;
    }
}

// Steps applied in order to one entry: the message, the answer expected, and the four sets afterwards.
struct Step {
    const char* name;
    WireMessage message;
    bool bulk;
    bool answer;
    std::vector<std::uint64_t> batch, text, file, image;
};

std::vector<std::uint64_t> sorted(const std::unordered_set<std::uint64_t>& s) {
    std::vector<std::uint64_t> v(s.begin(), s.end());
    std::sort(v.begin(), v.end());
    return v;
}

void run_steps(const std::vector<Step>& steps) {
    PeerEntry e;
    for (const auto& s : steps) {
        EXPECT_EQ(mark_low_priority_transfer(e, s.message, s.bulk), s.answer) << s.name;
        EXPECT_EQ(sorted(e.batch_ids), s.batch) << s.name;
        EXPECT_EQ(sorted(e.text_ids), s.text) << s.name;
        EXPECT_EQ(sorted(e.file_ids), s.file) << s.name;
        EXPECT_EQ(sorted(e.image_ids), s.image) << s.name;
    }
}

TEST(MarkLowPriorityTransfer, TextTransfers) {
    run_steps({
        {"offer at the limit", ClipTextOffer{1, kBulkTransferThreshold, 0}, true, false, {}, {}, {}, {}},
        {"offer above the limit", ClipTextOffer{2, kLarge, 0}, true, false, {}, {2}, {}, {}},
        {"small start", ClipTextStart{3, 10, 0}, true, false, {}, {2}, {}, {}},
        {"start of the marked offer", ClipTextStart{2, 10, 0}, true, true, {}, {2}, {}, {}},
        {"large start", ClipTextStart{4, kLarge, 0}, true, true, {}, {2, 4}, {}, {}},
        {"chunk", ClipTextChunk{4, 0, {1, 2}}, true, true, {}, {2, 4}, {}, {}},
        {"chunk, switch off", ClipTextChunk{4, 1, {1, 2}}, false, false, {}, {2, 4}, {}, {}},
        {"end unmarks", ClipTextEnd{4}, true, true, {}, {2}, {}, {}},
        {"second end", ClipTextEnd{4}, true, false, {}, {2}, {}, {}},
        {"short inline text", ClipText{"hi"}, true, false, {}, {2}, {}, {}},
        {"long inline text", ClipText{std::string(kLarge, 'x')}, true, true, {}, {2}, {}, {}},
        {"long inline text, switch off", ClipText{std::string(kLarge, 'x')}, false, false, {}, {2}, {}, {}},
    });
}

TEST(MarkLowPriorityTransfer, FileAndImageTransfers) {
    ClipFileStart small_file{};
    small_file.id = 30;
    small_file.size = 5;
    ClipFileStart large_file{};
    large_file.id = 31;
    large_file.size = kLarge;
    ClipFileChunk chunk_11{};
    chunk_11.id = 11;
    ClipFileEnd end_11{};
    end_11.id = 11;
    ClipImageEncodedStart image{};
    image.id = 50;
    image.size = kLarge;
    run_steps({
        {"offer at the limit", files_offer(1, {{10, kBulkTransferThreshold}}), true, false, {}, {}, {}, {}},
        {"offer above the limit in total", files_offer(2, {{11, 300'000}, {12, 224'289}}), true, false, {2}, {},
         {11, 12}, {}},
        {"files end of the marked batch", ClipFilesEnd{2, 7}, true, true, {2}, {}, {11, 12}, {}},
        {"files end of another batch", ClipFilesEnd{9, 7}, true, false, {2}, {}, {11, 12}, {}},
        {"small file start", small_file, true, false, {2}, {}, {11, 12}, {}},
        {"large file start", large_file, false, false, {2}, {}, {11, 12, 31}, {}},
        {"chunk of an offered file", chunk_11, true, true, {2}, {}, {11, 12, 31}, {}},
        {"chunk inside an envelope", routed(chunk_11), true, true, {2}, {}, {11, 12, 31}, {}},
        {"end unmarks", end_11, true, true, {2}, {}, {12, 31}, {}},
        {"second end goes on the primary queue", end_11, true, false, {2}, {}, {12, 31}, {}},
        {"large image", image, true, true, {2}, {}, {12, 31}, {50}},
        {"image chunk", ClipImageChunk{50, 0, {}}, true, true, {2}, {}, {12, 31}, {50}},
        {"image end", ClipImageEnd{50}, true, true, {2}, {}, {12, 31}, {}},
        {"control message", Heartbeat{}, true, false, {2}, {}, {12, 31}, {}},
    });
}

TEST(MarkLowPriorityTransfer, EnvelopeThatDoesNotDecodeChangesNothing) {
    PeerEntry e;
    e.file_ids.insert(11);
    Routed r;
    r.payload = {0xFF, 0x00};
    EXPECT_FALSE(mark_low_priority_transfer(e, r, true));
    EXPECT_EQ(sorted(e.file_ids), std::vector<std::uint64_t>{11});
}

TEST(MarkLowPriorityTransfer, OffersLogOnlyWhenMarked) {
    LogRecorder log;
    PeerEntry e;
    mark_low_priority_transfer(e, ClipTextOffer{1, kBulkTransferThreshold, 0}, true);
    mark_low_priority_transfer(e, ClipTextOffer{2, kLarge, 0}, true);
    mark_low_priority_transfer(e, files_offer(3, {{10, kLarge}, {11, 1}}), true);
    EXPECT_EQ(log.count("[net:qos] text offer="), 1u);
    EXPECT_TRUE(log.contains("[net:qos] text offer=2 marked as low-priority clipboard transfer size=524289"));
    EXPECT_TRUE(log.contains("[net:qos] batch=3 marked as low-priority clipboard transfer total_size=524290 files=2"));
}

TEST(MarkLowPriorityTransfer, OfferSizesThatWouldWrapCountAsLarge) {
    PeerEntry e;
    mark_low_priority_transfer(e, files_offer(4, {{1, ~0ULL}, {2, 2}}), true);
    EXPECT_TRUE(e.batch_ids.contains(4));
}

TEST(NeedsBulkChannel, RequestsOnlyOnTheDiallingSideAndTransfersBySizeOrMark) {
    PeerEntry dialled;
    dialled.outbound = true;
    dialled.text_ids = {1};
    dialled.batch_ids = {2};
    dialled.file_ids = {3};
    dialled.image_ids = {4};
    PeerEntry accepted = dialled;
    accepted.outbound = false;
    ClipFilesRequest files_request{};
    files_request.batch_id = 2;
    ClipFilesRequestRange range_request{};
    range_request.batch_id = 9;
    ClipFileStart marked_file{};
    marked_file.id = 3;
    ClipFileStart large_file{};
    large_file.id = 8;
    large_file.size = kLarge;
    ClipFileChunk file_chunk{};
    file_chunk.id = 3;
    struct Case {
        const char* name;
        WireMessage message;
        bool dialled, accepted;
    };
    for (const auto& c : std::vector<Case>{
             {"text request, marked offer", ClipTextRequest{1, 5}, true, false},
             {"text request, unmarked offer", ClipTextRequest{7, 5}, false, false},
             {"files request, marked batch", files_request, true, false},
             {"range request, unmarked batch", range_request, false, false},
             {"image request", ClipImageRequest{1, 2, 1}, true, false},
             {"long text", ClipText{std::string(kLarge, 'x')}, true, true},
             {"text start at the limit", ClipTextStart{9, kBulkTransferThreshold, 0}, false, false},
             {"text start, marked", ClipTextStart{1, 1, 0}, true, true},
             {"file start, marked", marked_file, true, true},
             {"file start, large", large_file, true, true},
             {"image start, large", ClipImageStart{9, 1, 1, kLarge, 0}, true, true},
             {"file chunk, marked", file_chunk, true, true},
             {"image end, unmarked", ClipImageEnd{9}, false, false},
             {"files end, marked", ClipFilesEnd{2, 0}, true, true},
             {"chunk in an envelope", routed(file_chunk), true, true},
             {"control", Heartbeat{}, false, false},
         }) {
        EXPECT_EQ(needs_bulk_channel(dialled, c.message), c.dialled) << c.name;
        EXPECT_EQ(needs_bulk_channel(accepted, c.message), c.accepted) << c.name;
    }
}

struct TableFixture {
    asio::io_context io;
    std::shared_ptr<NetContext> ctx =
        test::net_context(io, "dev-self", "self", make_share_identity("home", std::nullopt));
    SocketAddr addr = SocketAddr::v4({10, 0, 0, 2}, 19877);
    OutboundReceiver primary_rx;
    OutboundSender primary_tx;

    TableFixture() {
        auto [tx, rx] = make_channel<OutboundMessage>(kOutboundQueueCapacity);
        primary_tx = tx;
        primary_rx = std::move(rx);
        PeerEntry e;
        e.device_id = "dev-b";
        e.sender = std::move(tx);
        e.file_ids = {3};
        ctx->peers->entries.emplace(addr, std::move(e));
    }
    PeerEntry& entry() { return ctx->peers->entries.at(addr); }
};

TEST(SelectOutboundSender, PrimaryBulkOrNone) {
    LogRecorder log;
    TableFixture f;
    ClipFileChunk marked{};
    marked.id = 3;

    EXPECT_FALSE(select_outbound_sender(SocketAddr::v4({10, 0, 0, 9}, 1), *f.ctx, Heartbeat{}, true));

    auto primary = select_outbound_sender(f.addr, *f.ctx, Heartbeat{}, true);
    ASSERT_TRUE(primary);
    EXPECT_EQ(primary->queue, OutboundSelection::Queue::Primary);
    EXPECT_TRUE(primary->sender.same_channel(f.primary_tx));

    auto off = select_outbound_sender(f.addr, *f.ctx, marked, false);
    ASSERT_TRUE(off);
    EXPECT_EQ(off->queue, OutboundSelection::Queue::Primary) << "with the switch off everything stays primary";

    EXPECT_FALSE(select_outbound_sender(f.addr, *f.ctx, marked, true));
    EXPECT_TRUE(log.contains("[net:bulk] dropping experimental bulk clipboard payload because bulk channel is "
                             "unavailable: addr=10.0.0.2:19877 msg=ClipFileChunk"));

    auto [bulk_tx, bulk_rx] = make_channel<OutboundMessage>(kBulkQueueCapacity);
    f.entry().bulk_sender = bulk_tx;
    auto bulk = select_outbound_sender(f.addr, *f.ctx, marked, true);
    ASSERT_TRUE(bulk);
    EXPECT_EQ(bulk->queue, OutboundSelection::Queue::Bulk);
    EXPECT_TRUE(bulk->sender.same_channel(bulk_tx));

    drop_bulk_sender(f.addr, *f.ctx);
    EXPECT_FALSE(f.entry().bulk_sender);
    drop_bulk_sender(SocketAddr::v4({10, 0, 0, 9}, 1), *f.ctx);  // no entry: nothing happens
}

}  // namespace
}  // namespace korvane::net

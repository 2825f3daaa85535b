#include "protocol/traffic.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <map>

#include "protocol/routed_envelope.hpp"
#include "protocol/wire_texts.hpp"

namespace korvane::protocol {
namespace {

using TC = TrafficClass;

WireMessage wrap(const WireMessage& inner, Bytes payload = {}) {
    return Routed{"o", 1, std::nullopt, 16, std::nullopt, payload.empty() ? message_encode(inner) : payload};
}

struct Expect {
    TC cls;
    bool realtime = false;
    bool bulk = false;
    bool relayable = false;
};

// One message of every kind with what the queues must make of it.
std::vector<std::pair<WireMessage, Expect>> kinds() {
    return {
        {Discovery{}, {TC::Control}},
        {Auth{}, {TC::Control}},
        {AuthOk{}, {TC::Control}},
        {AuthFail{}, {TC::Control}},
        {MouseMove{1, 1}, {TC::RealtimeInput, true}},
        {MousePress{}, {TC::RealtimeInput, true}},
        {MouseRelease{}, {TC::RealtimeInput, true}},
        {Scroll{}, {TC::RealtimeInput, true}},
        {KeyPress{}, {TC::RealtimeInput, true}},
        {KeyRelease{}, {TC::RealtimeInput, true}},
        {InputFocus{}, {TC::RealtimeInput, true}},
        {ClipText{"x"}, {TC::DeferredControl, false, false, true}},
        {ClipTextOffer{}, {TC::DeferredControl, false, false, true}},
        {ClipTextRequest{}, {TC::DeferredControl}},
        {ClipTextStart{}, {TC::LowPriorityData, false, true}},
        {ClipTextChunk{}, {TC::LowPriorityData, false, true}},
        {ClipTextEnd{}, {TC::LowPriorityData, false, true}},
        {ClipFileStart{}, {TC::LowPriorityData, false, true}},
        {ClipFileChunk{}, {TC::LowPriorityData, false, true}},
        {ClipFileEnd{}, {TC::LowPriorityData, false, true}},
        {ClipFileList{}, {TC::DeferredControl}},
        {ClipFilesOffer{}, {TC::DeferredControl, false, false, true}},
        {ClipFilesRequest{}, {TC::DeferredControl}},
        {ClipFilesRequestRange{}, {TC::DeferredControl}},
        {ClipFilesEnd{}, {TC::LowPriorityData, false, false}},
        {ClipImageStart{}, {TC::LowPriorityData, false, true}},
        {ClipImageEncodedStart{}, {TC::LowPriorityData, false, true}},
        {ClipImageOffer{}, {TC::DeferredControl, false, false, true}},
        {ClipImageRequest{}, {TC::DeferredControl}},
        {ClipImageChunk{}, {TC::LowPriorityData, false, true}},
        {ClipImageEnd{}, {TC::LowPriorityData, false, true}},
        {ScreenInfo{}, {TC::Control, false, false, true}},
        {ScreenLayout{}, {TC::Control, false, false, true}},
        {ScreenShareState{}, {TC::Control, false, false, true}},
        {InputDevices{}, {TC::Control, false, false, true}},
        {InputDevicesRequest{}, {TC::Control, false, false, true}},
        {InputDeviceSharing{}, {TC::Control, false, false, true}},
        {ReleaseCursor{}, {TC::Control}},
        {Heartbeat{}, {TC::Control}},
        {BulkAuth{}, {TC::Control}},
        {BulkAuthOk{}, {TC::Control}},
        {ClipFilesCancel{}, {TC::DeferredControl}},
        {ClipFilesMoved{}, {TC::DeferredControl}},
        {ScreenshotRequest{}, {TC::Control, false, false, true}},
    };
}

TEST(WireTraffic, ClassesOfEveryKindAndOfItsEnvelope) {
    for (const auto& [m, e] : kinds()) {
        const auto name = message_kind_name(m);
        EXPECT_EQ(traffic_class(m), e.cls) << name;
        EXPECT_EQ(is_realtime_input(m), e.realtime) << name;
        EXPECT_EQ(is_bulk_transfer_message(m), e.bulk) << name;
        EXPECT_EQ(is_relayable(m), e.relayable) << name;
        // What reaches the clipboard worker: every clipboard kind, and nothing else.
        EXPECT_EQ(is_clipboard_message(m), name.starts_with("Clip")) << name;
        // An envelope is sorted by what it carries, but is never relayable itself.
        const auto r = wrap(m);
        EXPECT_EQ(traffic_class(r), e.cls) << "Routed " << name;
        EXPECT_EQ(is_realtime_input(r), e.realtime) << "Routed " << name;
        EXPECT_EQ(is_bulk_transfer_message(r), e.bulk) << "Routed " << name;
        EXPECT_FALSE(is_relayable(r)) << "Routed " << name;
        EXPECT_FALSE(is_clipboard_message(r)) << "Routed " << name;
        EXPECT_EQ(routed_payload_message(r), m) << name;
        EXPECT_EQ(routed_payload_message(m), std::nullopt) << name;
    }
}

TEST(WireTraffic, LongClipTextIsBulkData) {
    const WireMessage at_limit = ClipText{std::string(524'288, 'a')};
    const WireMessage above = ClipText{std::string(524'289, 'a')};
    EXPECT_EQ(traffic_class(at_limit), TC::DeferredControl);
    EXPECT_FALSE(is_bulk_transfer_message(at_limit));
    EXPECT_EQ(traffic_class(above), TC::LowPriorityData);
    EXPECT_TRUE(is_bulk_transfer_message(above));
    EXPECT_TRUE(is_bulk_transfer_message(wrap(above)));
}

TEST(WireTraffic, EnvelopesWithBadPayloadsOrNesting) {
    const WireMessage bad = wrap({}, Bytes{0x14, 0x01});
    EXPECT_EQ(traffic_class(bad), TC::Control);
    EXPECT_FALSE(is_realtime_input(bad));
    EXPECT_FALSE(is_bulk_transfer_message(bad));
    EXPECT_EQ(routed_payload_message(bad), std::nullopt);

    const WireMessage twice = wrap(wrap(MouseMove{1, 2}));
    EXPECT_EQ(traffic_class(twice), TC::RealtimeInput);
    EXPECT_FALSE(is_realtime_input(twice));
    EXPECT_TRUE(is_bulk_transfer_message(wrap(wrap(ClipFileChunk{}))));
    EXPECT_EQ(traffic_class(wrap(wrap({}, Bytes{0x00}))), TC::Control);
}

TEST(WireTraffic, FirstIndexOfClass) {
    const std::deque<WireMessage> pending{ClipFileChunk{}, MouseMove{}, ClipTextOffer{}, MouseMove{}, KeyPress{}};
    EXPECT_EQ(first_index_of_class(pending, TC::RealtimeInput), 1u);
    EXPECT_EQ(first_index_of_class(pending, TC::DeferredControl), 2u);
    EXPECT_EQ(first_index_of_class(pending, TC::LowPriorityData), 0u);
    EXPECT_EQ(first_index_of_class(pending, TC::Control), std::nullopt);
    const std::vector<WireMessage> none;
    EXPECT_EQ(first_index_of_class(none, TC::Control), std::nullopt);
}

TEST(WireTraffic, ClassNames) {
    const std::map<TC, std::string_view> names{{TC::RealtimeInput, "RealtimeInput"},
                                               {TC::Control, "Control"},
                                               {TC::DeferredControl, "DeferredControl"},
                                               {TC::LowPriorityData, "LowPriorityData"}};
    for (const auto& [c, n] : names) EXPECT_EQ(traffic_class_name(c), n);
}

TEST(WireEnvelope, BuildsFromTheContext) {
    std::atomic<std::uint64_t> seq{initial_routed_seq(1000)};
    EXPECT_EQ(seq.load(), (1000ULL << 16) + 1);
    int probes = 0;
    std::optional<std::array<std::uint8_t, 4>> found = std::array<std::uint8_t, 4>{192, 168, 1, 7};
    EnvelopeSource src{"me", seq, 19877, [&] {
                           ++probes;
                           return found;
                       }};
    const WireMessage key = KeyPress{4};

    auto a = make_routed_envelope(src, key, "peer");
    EXPECT_EQ(a.origin_device_id, "me");
    EXPECT_EQ(a.origin_seq, (1000ULL << 16) + 1);
    EXPECT_EQ(a.origin_addr, SocketAddr::v4({192, 168, 1, 7}, 19877));
    EXPECT_EQ(a.ttl, 16);
    EXPECT_EQ(a.target_device_id, "peer");
    EXPECT_EQ(a.payload, message_encode(key));

    found.reset();
    auto b = make_routed_envelope(src, key, std::nullopt);
    EXPECT_EQ(b.origin_seq, a.origin_seq + 1);
    EXPECT_EQ(b.origin_addr, SocketAddr::v4({127, 0, 0, 1}, 19877));
    EXPECT_EQ(b.target_device_id, std::nullopt);
    EXPECT_EQ(probes, 2);

    src.listen_port = 0;
    auto c = make_routed_envelope(src, key, std::nullopt);
    EXPECT_EQ(c.origin_addr, std::nullopt);
    EXPECT_EQ(probes, 2);
    EXPECT_EQ(seq.load(), a.origin_seq + 3);
}

}  // namespace
}  // namespace korvane::protocol

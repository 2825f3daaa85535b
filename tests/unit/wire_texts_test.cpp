#include "protocol/wire_texts.hpp"

#include <gtest/gtest.h>

#include "protocol/trace_record.hpp"
#include "test_env.hpp"

namespace korvane::protocol {
namespace {

const SocketAddr kAddr = SocketAddr::v4({10, 0, 0, 2}, 19877);

Hash32 secret() {
    Hash32 h;
    h.fill(0x5A);
    return h;
}

LayoutScreen screen(ScreenOwner id) {
    LayoutScreen s;
    s.id = std::move(id);
    s.label = "L";
    return s;
}

struct TextCase {
    WireMessage message;
    const char* detail;
    const char* summary;
};

std::vector<TextCase> text_cases() {
    const Bytes chunk(5, 0x61);
    return {
        {Discovery{"g", "dev", kAddr, {19877}}, "device=dev advertised=10.0.0.2:19877", ""},
        {Auth{"g", secret(), "dev", "box", 2, 19877}, "device=dev machine=box listen_port=19877", ""},
        {AuthOk{"dev", "box", "g", 2, 19878}, "device=dev machine=box listen_port=19878", ""},
        {AuthFail{"dev", "box", "g"}, "device=dev machine=box", ""},
        {Routed{"a", 9, std::nullopt, 16, std::nullopt, {1, 2, 3}}, "origin=a seq=9 ttl=16 target=- payload_bytes=3", ""},
        {Routed{"a", 9, kAddr, 3, "b", {}}, "origin=a seq=9 ttl=3 target=b payload_bytes=0", ""},
        {MouseMove{3, -2}, "dx=3 dy=-2", ""},
        {MousePress{1}, "button=1 kind=press", ""},
        {MouseRelease{2}, "button=2 kind=release", ""},
        {Scroll{0, -120}, "scroll_dx=0 scroll_dy=-120", ""},
        {KeyPress{4}, "code=4 kind=press", ""},
        {KeyRelease{5}, "code=5 kind=release", ""},
        {InputFocus{"d", std::nullopt, 1, 2}, "device=d source=- x=1 y=2", ""},
        {InputFocus{"d", "s", -1, 0}, "device=d source=s x=-1 y=0", ""},
        {ClipText{"hello"}, "text_bytes=5", ""},
        {ClipTextOffer{1, 2, 3}, "text_offer=1 size=2 checksum=3", "text_offer=1"},
        {ClipTextRequest{1, 2}, "text_offer=1 transfer=2", "text_offer=1 transfer=2"},
        {ClipTextStart{4, 5, 6}, "text=4 size=5 checksum=6", "text=4"},
        {ClipTextChunk{4, 7, chunk}, "text=4 seq=7 bytes=5", "text=4"},
        {ClipTextEnd{4}, "text=4", "text=4"},
        {ClipFileStart{1, 2, 3, "f", 10, 11}, "transfer=1 source_path_id=2 target_path_id=3 size=10",
         "transfer=1 source_path_id=2 target_path_id=3"},
        {ClipFileChunk{1, 2, 3, 4, chunk}, "transfer=1 source_path_id=2 target_path_id=3 seq=4 bytes=5",
         "transfer=1 source_path_id=2 target_path_id=3"},
        {ClipFileEnd{1, 2, 3}, "transfer=1 source_path_id=2 target_path_id=3",
         "transfer=1 source_path_id=2 target_path_id=3"},
        {ClipFileList{{"a", "b", "c"}}, "files=3", ""},
        {ClipFilesOffer{8, {ClipFileEntry{}, ClipFileEntry{}}, false}, "batch=8 files=2", "batch=8"},
        {ClipFilesRequest{8, 9, 2, 3}, "batch=8 transfer=9 source_path_id=2 target_path_id=3",
         "batch=8 transfer=9 source_path_id=2 target_path_id=3"},
        {ClipFilesRequest{8, 9, std::nullopt, 3}, "batch=8 transfer=9 source_path_id=- target_path_id=3",
         "batch=8 transfer=9 source_path_id=- target_path_id=3"},
        {ClipFilesRequestRange{8, 9, 2, 3, 100, 50},
         "batch=8 transfer=9 source_path_id=2 target_path_id=3 offset=100 length=50",
         "batch=8 transfer=9 source_path_id=2 target_path_id=3 offset=100 length=50"},
        {ClipFilesEnd{8, 9}, "batch=8 transfer=9", "batch=8 transfer=9"},
        {ClipImageStart{6, 640, 480, 1000, 1}, "image=6 640x480 size=1000", "image=6"},
        {ClipImageEncodedStart{6, 2, 1000, 1}, "image=6 format=jpeg size=1000", "image=6"},
        {ClipImageOffer{7, {1, 5, 9}}, "image_offer=7 formats=[png,dib,unknown]", "image_offer=7"},
        {ClipImageRequest{7, 8, 4}, "image_offer=7 transfer=8 format=gif", "image_offer=7 transfer=8 format=gif"},
        {ClipImageChunk{6, 1, chunk}, "image=6 seq=1 bytes=5", "image=6"},
        {ClipImageEnd{6}, "image=6", "image=6"},
        {ScreenInfo{1920, 1080, -1920, 0, 1250}, "screen=1920x1080 at=(-1920, 0) scale=1250", ""},
        {ScreenLayout{5, 6, {screen(ScreenOwnerLocal{})}, {}, {screen(ScreenOwnerLocal{}), screen(ScreenOwnerLocal{})}},
         "source=6 version=5 screens=1 deleted=0 recent=2", ""},
        {ScreenShareState{true, false, 300, 7}, "online=true enabled=false source=7 version=300", ""},
        {InputDevices{{InputDeviceInfo{}}}, "devices=1", ""},
        {InputDevicesRequest{}, "", ""},
        {InputDeviceSharing{"o", "kbd", true, 4, 5}, "owner=o input_device=kbd shared=true source=5 version=4", ""},
        {ReleaseCursor{}, "", ""},
        {Heartbeat{}, "", ""},
        {BulkAuth{"g", secret(), "dev"}, "device=dev", ""},
        {BulkAuthOk{"dev", "g"}, "device=dev", ""},
        {ClipFilesCancel{8, 9}, "batch=8 transfer=9", "batch=8 transfer=9"},
        {ClipFilesMoved{8}, "batch=8", ""},
        {ScreenshotRequest{12}, "request=12", ""},
    };
}

TEST(WireTexts, PayloadDetailAndTransferSummary) {
    for (const auto& c : text_cases()) {
        EXPECT_EQ(payload_detail(c.message), c.detail) << message_kind_name(c.message);
        EXPECT_EQ(transfer_summary(c.message), c.summary) << message_kind_name(c.message);
    }
}

TEST(WireTexts, PeerTextsCannotForgeLogLines) {
    EXPECT_EQ(payload_detail(AuthFail{"a\nb", "m\x1b[2J", ""}), "device=a\\nb machine=m\\u{1b}[2J");
    EXPECT_EQ(log_safe("tab\there\x7f"), "tab\\there\\u{7f}");
}

TEST(WireTexts, KindNamesAndImageFormats) {
    EXPECT_EQ(message_kind_name(MouseMove{}), "MouseMove");
    EXPECT_EQ(message_kind_name(ClipFileChunk{}), "ClipFileChunk");
    EXPECT_EQ(message_kind_name(Routed{}), "Routed");
    const std::pair<int, const char*> formats[] = {{0, "unknown"}, {1, "png"},  {2, "jpeg"},   {3, "tiff"},
                                                   {4, "gif"},     {5, "dib"},  {6, "unknown"}, {255, "unknown"}};
    for (auto [code, name] : formats) EXPECT_EQ(image_format_name(static_cast<std::uint8_t>(code)), name) << code;
}

TEST(WireTexts, DebugForm) {
    struct Case {
        WireMessage message;
        const char* text;
    };
    LayoutScreen peer = screen(ScreenOwnerPeer{"p", kAddr});
    peer.device_id = "p";
    peer.x = -5;
    const Case cases[] = {
        {Heartbeat{}, "Heartbeat"},
        {MouseMove{100, -1}, "MouseMove { dx: 100, dy: -1 }"},
        {Auth{"g", secret(), "d", "m\"x\\", 2, 300},
         "Auth { group_id: \"g\", password_hash: <hidden>, device_id: \"d\", machine_name: \"m\\\"x\\\\\", "
         "peer_count: 2, listen_port: 300 }"},
        {BulkAuth{"g", secret(), "d"}, "BulkAuth { group_id: \"g\", password_hash: <hidden>, device_id: \"d\" }"},
        {InputFocus{"d", "s", -1, 2}, "InputFocus { device_id: \"d\", source_device_id: Some(\"s\"), x: -1, y: 2 }"},
        {InputFocus{"d\n", std::nullopt, 0, 0},
         "InputFocus { device_id: \"d\\n\", source_device_id: None, x: 0, y: 0 }"},
        {ClipText{"my password"}, "ClipText { data: <11 bytes> }"},
        {ClipFileChunk{1, 2, 3, 4, Bytes(16384, 0)},
         "ClipFileChunk { transfer_id: 1, id: 2, target_id: 3, seq: 4, data: <16384 bytes> }"},
        {Routed{"o", 7, kAddr, 16, std::nullopt, {1, 2}},
         "Routed { origin_device_id: \"o\", origin_seq: 7, origin_addr: Some(10.0.0.2:19877), ttl: 16, "
         "target_device_id: None, payload: <2 bytes> }"},
        {ClipFilesOffer{1, {ClipFileEntry{2, ClipFileKind::Directory, 1, "n", "r", 0, 9}}, true},
         "ClipFilesOffer { batch_id: 1, files: [ClipFileEntry { id: 2, kind: Directory, parent_id: Some(1), "
         "name: \"n\", relative_path: \"r\", size: 0, checksum: 9 }], cut: true }"},
        {ScreenLayout{1, 2, {screen(ScreenOwnerLocal{}), peer}, {}, {}},
         "ScreenLayout { layout_version: 1, layout_source_id: 2, screens: [LayoutScreen { id: Local, "
         "device_id: None, label: \"L\", online: false, enabled: false, enabled_version: 0, "
         "enabled_source_id: 0, x: 0, y: 0, w: 0, h: 0, scale_milli: 0 }, LayoutScreen { id: Peer { "
         "device_id: \"p\", addr: 10.0.0.2:19877 }, device_id: Some(\"p\"), label: \"L\", online: false, "
         "enabled: false, enabled_version: 0, enabled_source_id: 0, x: -5, y: 0, w: 0, h: 0, "
         "scale_milli: 0 }], deleted: [], recent: [] }"},
        {InputDevices{{InputDeviceInfo{"k", "Keys", InputDeviceKind::Mouse, true}}},
         "InputDevices { devices: [InputDeviceInfo { id: \"k\", name: \"Keys\", kind: Mouse, shared: true }] }"},
        {ClipImageOffer{3, {1, 2}}, "ClipImageOffer { offer_id: 3, formats: <2 bytes> }"},
        {Discovery{"g", "d", kAddr, {1, 2}},
         "Discovery { group_id: \"g\", device_id: \"d\", addr: 10.0.0.2:19877, ports: [1, 2] }"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_wire_message(c.message, false), c.text);
}

TEST(WireTexts, KeyCodesShowOnlyWhileInputTracing) {
    EXPECT_EQ(format_wire_message(KeyPress{30}, false), "KeyPress { code: <hidden> }");
    EXPECT_EQ(format_wire_message(KeyRelease{30}, true), "KeyRelease { code: 30 }");
    EXPECT_EQ(format_wire_message(MousePress{1}, false), "MousePress { button: 1 }");
}

TEST(WireTexts, InputSummaries) {
    struct Case {
        WireMessage message;
        const char* text;
    };
    const Case cases[] = {
        {MouseMove{.dx = 3, .dy = -2}, "MouseMove dx=3 dy=-2"},
        {MousePress{.button = 1}, "MousePress button=1"},
        {MouseRelease{.button = 2}, "MouseRelease button=2"},
        {Scroll{.dx = 0, .dy = -120}, "Scroll dx=0 dy=-120"},
        {KeyPress{.code = 4}, "KeyPress code=4"},
        {KeyRelease{.code = 5}, "KeyRelease code=5"},
        {InputFocus{.device_id = "b", .source_device_id = std::nullopt, .x = 1, .y = 2},
         "InputFocus device=b source=- x=1 y=2"},
        {InputFocus{.device_id = "b", .source_device_id = "a", .x = 1, .y = 2}, "InputFocus device=b source=a x=1 y=2"},
        // Device ids come from peers: a line break in one cannot start a forged log line.
        {InputFocus{.device_id = "b\nWARN forged", .source_device_id = "a\r", .x = 1, .y = 2},
         "InputFocus device=b\\nWARN forged source=a\\r x=1 y=2"},
        {ClipTextEnd{.id = 9}, "ClipTextEnd { id: 9 }"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_message_summary(c.message), c.text);
}

TEST(WireTexts, GroupKeyNeverAppears) {
    // Whatever the key, the texts stay the same: nothing of it is rendered.
    Hash32 other;
    other.fill(0x01);
    const std::pair<WireMessage, WireMessage> pairs[] = {
        {Auth{"g", secret(), "d", "m", 1, 2}, Auth{"g", other, "d", "m", 1, 2}},
        {BulkAuth{"g", secret(), "d"}, BulkAuth{"g", other, "d"}},
    };
    for (const auto& [a, b] : pairs) {
        for (bool show : {false, true}) EXPECT_EQ(format_wire_message(a, show), format_wire_message(b, show));
        EXPECT_EQ(payload_detail(a), payload_detail(b));
    }
}

TEST(WireTexts, FrameStats) {
    EXPECT_EQ(frame_stats_text({11, 27, 31, 34}), "plain_bytes=11 encrypted_bytes=27 payload_bytes=31 wire_bytes=34");
}

TEST(WireTrace, LineLayout) {
    const WireMessage hb = Heartbeat{};
    const WireMessage mv = MouseMove{3, -2};
    const FrameStats stats{4, 20, 24, 27};
    struct Case {
        TraceRecord record;
        bool detail_log;
        const char* line;
    };
    const Case cases[] = {
        {{"write", kAddr, 7, &hb, 12, "", std::nullopt}, false,
         "[input:net:write] addr=10.0.0.2:19877 frame=7 class=Control msg=Heartbeat stage_us=12 detail_log=false"},
        {{"enqueue", kAddr, std::nullopt, &mv, 0, "cap_before=128 cap_after=127", std::nullopt}, true,
         "[input:net:enqueue] addr=10.0.0.2:19877 frame=- class=RealtimeInput msg=MouseMove dx=3 dy=-2 stage_us=0 "
         "detail_log=true cap_before=128 cap_after=127"},
        {{"recv", kAddr, 0, &mv, 5, "", stats}, false,
         "[input:net:recv] addr=10.0.0.2:19877 frame=0 class=RealtimeInput msg=MouseMove dx=3 dy=-2 stage_us=5 "
         "detail_log=false plain_bytes=4 encrypted_bytes=20 payload_bytes=24 wire_bytes=27"},
        {{"bulk_write", kAddr, 9, &hb, 1, "channel=2", stats}, false,
         "[input:net:bulk_write] addr=10.0.0.2:19877 frame=9 class=Control msg=Heartbeat stage_us=1 "
         "detail_log=false channel=2 plain_bytes=4 encrypted_bytes=20 payload_bytes=24 wire_bytes=27"},
    };
    for (const auto& c : cases) EXPECT_EQ(trace_line(c.record, c.detail_log), c.line);
}

TEST(WireTrace, RecordsFollowTheSwitches) {
    const WireMessage mv = MouseMove{1, 1};
    const auto now = std::chrono::steady_clock::now();
    struct Case {
        TraceSwitches switches;
        std::string_view stage;
        std::optional<logging::Level> level;  // none: nothing written
    };
    const Case cases[] = {
        {{false, false}, "recv", std::nullopt},
        {{false, false}, kStageEnqueueMissingPeer, logging::Level::Info},
        {{true, false}, "recv", logging::Level::Info},
        {{false, true}, "recv", logging::Level::Warn},
        {{true, true}, "deliver", logging::Level::Warn},
    };
    for (const auto& c : cases) {
        test::LogRecorder rec;
        write_trace_record(c.switches, c.stage, kAddr, std::nullopt, mv, now, "x=1");
        const auto records = rec.records();
        if (!c.level) {
            EXPECT_TRUE(records.empty()) << c.stage;
            continue;
        }
        ASSERT_EQ(records.size(), 1u) << c.stage;
        EXPECT_EQ(records[0].level, *c.level);
        EXPECT_EQ(records[0].target, "korvane::net");
        EXPECT_EQ(records[0].message.rfind(fmt::format("[input:net:{}] addr=10.0.0.2:19877 frame=-", c.stage), 0), 0u)
            << records[0].message;
        EXPECT_NE(records[0].message.find(c.switches.payload_details ? "detail_log=true x=1" : "detail_log=false x=1"),
                  std::string::npos)
            << records[0].message;
    }
}

TEST(WireTrace, FlagValues) {
    const std::pair<const char*, bool> cases[] = {
        {"1", true},   {"true", true},      {"yes", true},  {"on", true},   {" On ", true}, {"TRUE\n", true},
        {"2", false},  {"enabled", false},  {"", false},    {"0", false},   {"off", false}, {"o n", false},
        {"\xff", false}, {"\xc3\xa9", false},
    };
    for (auto [text, on] : cases) EXPECT_EQ(parse_trace_flag(text), on) << text;
}

}  // namespace
}  // namespace korvane::protocol

// The command and status files as both programs see them: byte layouts, passwords at rest, the
// writer's naming protocol and the taking of a folder's files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <regex>

#include "config/paths.hpp"
#include "config/stored_password.hpp"
#include "core_files.hpp"
#include "core_ipc/core_command.hpp"
#include "core_ipc/core_status.hpp"
#include "core_ipc/gui_command.hpp"
#include "hex.hpp"
#include "test_env.hpp"
#include "util/fs.hpp"

namespace korvane::core_ipc {
namespace {

namespace fs = std::filesystem;
using test::hex;

const SocketAddr kPeer = SocketAddr::v4({10, 0, 0, 2}, 19877);
// 10.0.0.2:19877 in the stored form: family 0, the address, the port.
constexpr const char* kPeerHex = "00000000 0a000002 a54d";

screen_layout::ScreenLayout small_layout() {
    screen_layout::ScreenLayout l;
    l.layout_version = 7;
    l.layout_source_id = 9;
    return l;
}
constexpr const char* kSmallLayoutHex = "0700000000000000 0900000000000000 00*8 00*8 00*8";

std::string str_hex(std::string_view s) { return test::to_hex(std::vector<std::uint8_t>(s.begin(), s.end())); }

TEST(CoreCommandBytes, EveryVariantHasItsLayout) {
    config::PeerCredential credential{kPeer, "d1", "m", "g", ""};
    struct Case {
        CoreCommand command;
        std::string bytes;
    };
    const Case cases[] = {
        {GuiSessionHeartbeat{"s1"}, "00000000 0200000000000000 7331"},
        {SetSharing{true}, "01000000 01"},
        {SetSharing{false}, "01000000 00"},
        {UpdateSettings{"office", ""}, "02000000 0600000000000000 " + str_hex("office") + " 0000000000000000"},
        {Shutdown{}, "03000000"},
        {ManualConnect{kPeer, std::nullopt}, std::string("04000000 ") + kPeerHex + " 00"},
        {ManualConnect{kPeer, credential},
         std::string("04000000 ") + kPeerHex + " 01 " + kPeerHex +
             " 01 0200000000000000 6431 0100000000000000 6d 0100000000000000 67 0000000000000000"},
        {ManualConnect{SocketAddr::v6({0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 19878), std::nullopt},
         "04000000 01000000 fe80 00*13 01 a64d 00"},
        {ApplyScreenLayout{small_layout()}, std::string("05000000 ") + kSmallLayoutHex},
        {RequestScreenshot{"dev", kPeer}, std::string("06000000 01 0300000000000000 646576 01 ") + kPeerHex},
        {RequestScreenshot{}, "06000000 00 00"},
        {SetInputDeviceShared{"o", "i", false}, "07000000 0100000000000000 6f 0100000000000000 69 00"},
        {ReloadInputPreferences{}, "08000000"},
        {Reserved9{}, "09000000"},
        {Reserved10{}, "0a000000"},
    };
    test::IsolatedHome home;
    for (const auto& c : cases) {
        auto name = command_name(c.command);
        auto bytes = encode_core_command(c.command);
        ASSERT_TRUE(bytes) << name;
        EXPECT_EQ(test::to_hex(*bytes), test::to_hex(hex(c.bytes))) << name;
        auto back = decode_core_command(*bytes);
        ASSERT_TRUE(back) << name;
        EXPECT_EQ(*back, c.command) << name;
    }
}

TEST(CoreCommandBytes, PasswordsAreStoredProtectedAndReadBackPlain) {
    test::IsolatedHome home;
    const CoreCommand commands[] = {
        UpdateSettings{"office", "s3cret"},
        ManualConnect{kPeer, config::PeerCredential{kPeer, std::nullopt, "", "office", "s3cret"}},
    };
    for (const auto& command : commands) {
        auto bytes = encode_core_command(command);
        ASSERT_TRUE(bytes);
        std::string text(bytes->begin(), bytes->end());
        EXPECT_EQ(text.find("s3cret"), std::string::npos) << command_name(command);
        auto back = decode_core_command(*bytes);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, command);
    }
    // A password written by an older GUI in the clear still reads as itself.
    auto plain = hex("02000000 0100000000000000 6f 0600000000000000 " + str_hex("s3cret"));
    auto back = decode_core_command(plain);
    ASSERT_TRUE(back);
    EXPECT_EQ(std::get<UpdateSettings>(*back).password, "s3cret");
}

TEST(CoreCommandBytes, DamagedFilesAreUnreadable) {
    const char* cases[] = {
        "0b000000",                          // variant index 11
        "ffffffff",                          // far beyond the variants
        "010000",                            // a tag cut short
        "01000000",                          // SetSharing without its bool
        "01000000 02",                       // a bool byte of 2
        "00000000 0500000000000000 6869",    // a session id shorter than its length
        "00000000 0100000000000000 ff",      // invalid UTF-8
        "06000000 02",                       // an option tag of 2
        "",                                  // nothing at all
    };
    for (const char* c : cases) EXPECT_FALSE(decode_core_command(hex(c))) << c;
    // Bytes after a complete command are ignored.
    auto trailing = decode_core_command(hex("01000000 01 ffff"));
    ASSERT_TRUE(trailing);
    EXPECT_EQ(*trailing, CoreCommand(SetSharing{true}));
}

TEST(SendCoreCommand, WritesOneFinalFileNamedByTimeAndProcess) {
    test::IsolatedHome home;
    ManualClock clock(1'700'000'000'123);
    auto path = send_core_command(SetSharing{true}, clock);
    ASSERT_TRUE(path) << path.error().text;
    EXPECT_EQ(path->parent_path(), config::ipc_commands_dir());
    EXPECT_EQ(path->filename().string(), "1700000000123-" + std::to_string(::getpid()) + ".cmd");
    EXPECT_EQ(test::command_folder_names(), std::vector<std::string>{path->filename().string()});
    EXPECT_EQ(*read_file(*path), hex("01000000 01"));
}

// Two commands of one process in one millisecond, and a temporary name left behind by a writer that
// failed: nothing is lost or overwritten, and the names keep the order of writing.
TEST(SendCoreCommand, TakenNamesMoveOnToTheNextMillisecond) {
    test::IsolatedHome home;
    ManualClock clock(5000);
    const auto pid = std::to_string(::getpid());
    test::put_command_file("tmp-" + pid + "-5000", {0xee});
    auto first = send_core_command(SetSharing{true}, clock);
    auto second = send_core_command(SetSharing{false}, clock);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->filename().string(), "5000-" + pid + ".cmd");
    EXPECT_EQ(second->filename().string(), "5001-" + pid + ".cmd");
    EXPECT_EQ(*read_file(*first), hex("01000000 01"));
    EXPECT_EQ(*read_file(*second), hex("01000000 00"));
    EXPECT_EQ(*read_file(config::ipc_commands_dir() / ("tmp-" + pid + "-5000")), hex("ee"))
        << "another writer's temporary file is left alone";
}

TEST(TakeCommandFiles, OnlyCmdFilesInNameOrderAndEachIsRemoved) {
    test::IsolatedHome home;
    EXPECT_TRUE(take_command_files(config::ipc_commands_dir()).empty()) << "a missing folder holds nothing";
    test::put_command_file("200-7.cmd", hex("01000000 00"));
    test::put_command_file("100-7.cmd", hex("01000000 01"));
    test::put_command_file("tmp-7-300", hex("03000000"));
    test::put_command_file("x.CMD", hex("03000000"));
    test::put_command_file("y.cmd.old", hex("03000000"));
    fs::create_directories(config::ipc_commands_dir() / "z.cmd" / "inner");  // unreadable, not removable
    auto taken = take_command_files(config::ipc_commands_dir());
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[0].path.filename(), "100-7.cmd");
    EXPECT_EQ(*taken[0].bytes, hex("01000000 01"));
    EXPECT_EQ(taken[1].path.filename(), "200-7.cmd");
    EXPECT_EQ(taken[2].path.filename(), "z.cmd");
    EXPECT_FALSE(taken[2].bytes);
    EXPECT_EQ(test::command_folder_names(), (std::vector<std::string>{"tmp-7-300", "x.CMD", "y.cmd.old", "z.cmd"}))
        << "what cannot be removed is met again next time";
}

// One status with every field set, and its three stored forms.
CoreStatus full_status() {
    CoreStatus s;
    s.seq = 3;
    s.updated_at_ms = 0x0102;
    s.running = true;
    s.sharing_enabled = false;
    s.listen_port = 19877;
    s.peer_count = 1;
    s.status_text = "Sharing input";
    s.input_available = true;
    s.layout = small_layout();
    s.active_device_id = "a";
    s.focus_source_device_id = "f";
    s.machines = {{"d", "L", true, {{"k", "K", protocol::InputDeviceKind::Mouse, false}}}};
    s.transfer = CoreTransferProgress{"n", 5, 9, true};
    s.recent_errors = {"a", "b"};
    return s;
}

const std::string kHead = std::string("0300000000000000 0201 00*14 01 00 a54d 0100000000000000 0d00000000000000 ") +
                          str_hex("Sharing input") + " 01 " + kSmallLayoutHex;
const std::string kActive = "01 0100000000000000 61";
const std::string kFocus = "01 0100000000000000 66";
const std::string kTail =
    "0100000000000000 0100000000000000 64 0100000000000000 4c 01 "
    "0100000000000000 0100000000000000 6b 0100000000000000 4b 01000000 00 "
    "01 0100000000000000 6e 0500000000000000 0900000000000000 01 "
    "0200000000000000 0100000000000000 61 0100000000000000 62";

TEST(CoreStatusBytes, TheThreeFormsAndWhatReadersMakeOfThem) {
    struct Case {
        const char* form;
        std::string bytes;
        bool active;
        bool focus;
    };
    const Case cases[] = {
        {"CoreStatus", kHead + " " + kActive + " " + kFocus + " " + kTail, true, true},
        {"LegacyCoreStatusWithFocus", kHead + " " + kActive + " " + kTail, true, false},
        {"LegacyCoreStatus", kHead + " " + kTail, false, false},
    };
    for (const auto& c : cases) {
        CoreStatus want = full_status();
        if (!c.active) want.active_device_id.reset();
        if (!c.focus) want.focus_source_device_id.reset();
        auto got = decode_core_status(hex(c.bytes));
        ASSERT_TRUE(got) << c.form;
        EXPECT_EQ(*got, want) << c.form;
        auto trailing = hex(c.bytes + " 00 ff");
        EXPECT_EQ(decode_core_status(trailing), want) << c.form << " with trailing bytes";
    }
    EXPECT_EQ(test::to_hex(record::encode(full_status())), test::to_hex(hex(cases[0].bytes)));
    EXPECT_EQ(test::to_hex(record::encode(LegacyCoreStatusWithFocus{full_status()})), test::to_hex(hex(cases[1].bytes)));
    EXPECT_EQ(test::to_hex(record::encode(LegacyCoreStatus{full_status()})), test::to_hex(hex(cases[2].bytes)));
    EXPECT_FALSE(decode_core_status(hex(kHead)));
    EXPECT_FALSE(decode_core_status({}));
}

TEST(StoreCoreStatus, ReplacesTheFileThroughItsTemporaryName) {
    test::IsolatedHome home;
    EXPECT_FALSE(read_core_status()) << "no file, no status";
    EXPECT_EQ(core_status_temp_name(42, 1700000000000, "0123456789abcdef"),
              "core_state.tmp-42-1700000000000-0123456789abcdef");
    auto s = full_status();
    ASSERT_TRUE(store_core_status(s, 1000));
    s.seq = 4;
    ASSERT_TRUE(store_core_status(s, 1001));
    EXPECT_EQ(read_core_status(), s);
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(config::ipc_dir())) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"core_state.bin"});
}

TEST(StoreCoreStatus, FailedWritesLeaveNoTemporaryFileOfTheirOwn) {
    test::IsolatedHome home;
    auto temp = config::ipc_dir() / core_status_temp_name(::getpid(), 2000, "feed");
    ASSERT_TRUE(store_core_status(full_status(), 1000));
    // Someone else's file under this write's temporary name: the write fails and touches neither.
    std::ofstream(temp) << "other";
    auto busy = store_core_status(CoreStatus{}, 2000, "feed");
    ASSERT_FALSE(busy);
    EXPECT_EQ(busy.error().os_code, EEXIST);
    EXPECT_EQ(read_core_status(), full_status());
    EXPECT_EQ(*read_file(temp), hex(str_hex("other")));
    fs::remove(temp);
    // A rename that fails (core_state.bin is a folder here) removes the temporary file it made.
    fs::remove(config::core_state_path());
    fs::create_directories(config::core_state_path() / "x");
    EXPECT_FALSE(store_core_status(full_status(), 2000, "feed"));
    EXPECT_FALSE(fs::exists(temp));
}

}  // namespace
}  // namespace korvane::core_ipc

namespace korvane::core_ipc {
namespace {

TEST(GuiCommandBytes, TheTwoVariantsAndWhatIsUnreadable) {
    EXPECT_EQ(encode_gui_command(ShowMainWindow{}), hex("00000000"));
    EXPECT_EQ(encode_gui_command(OpenScreenHost{5900, "h"}), hex("01000000 0c17 0100000000000000 68"));
    EXPECT_EQ(decode_gui_command(hex("01000000 0c17 0100000000000000 68")).value(),
              GuiCommand(OpenScreenHost{5900, "h"}));
    EXPECT_EQ(decode_gui_command(hex("00000000 ff")).value(), GuiCommand(ShowMainWindow{}));
    for (const char* bad : {"02000000", "000000", "01000000 0c17 0500000000000000 68"}) {
        EXPECT_FALSE(decode_gui_command(hex(bad))) << bad;
    }
}

TEST(SendGuiCommand, GoesToTheGuiCommandsFolderByTheSameProtocol) {
    test::IsolatedHome home;
    ManualClock clock(42);
    auto first = send_gui_command(ShowMainWindow{}, clock);
    auto second = send_gui_command(ShowMainWindow{}, clock);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->parent_path(), config::gui_commands_dir());
    EXPECT_EQ(first->filename().string(), "42-" + std::to_string(::getpid()) + ".cmd");
    EXPECT_EQ(second->filename().string(), "43-" + std::to_string(::getpid()) + ".cmd");
    EXPECT_EQ(*read_file(*first), hex("00000000"));
    EXPECT_FALSE(fs::exists(config::ipc_commands_dir()));
}

}  // namespace
}  // namespace korvane::core_ipc

#pragma once
// The commands that the GUI hands to the core, one per file in the data folder's ipc/commands folder,
// each file holding exactly one CoreCommand in the stored-record encoding. Passwords are plain in
// memory; the encoder stores them protected and the decoder unprotects them.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "config/peer_credential.hpp"
#include "record/codec.hpp"
#include "screen_layout/model.hpp"
#include "util/error.hpp"
#include "util/socket_addr.hpp"
#include "util/time.hpp"

namespace korvane::core_ipc {

inline constexpr std::string_view kLogTarget = "korvane::core_ipc";

struct GuiSessionHeartbeat {
    std::string session_id;
    friend bool operator==(const GuiSessionHeartbeat&, const GuiSessionHeartbeat&) = default;
};
struct SetSharing {
    bool enabled = false;
    friend bool operator==(const SetSharing&, const SetSharing&) = default;
};
struct UpdateSettings {
    std::string share_name;
    std::string password;
    friend bool operator==(const UpdateSettings&, const UpdateSettings&) = default;
};
struct Shutdown {
    friend bool operator==(const Shutdown&, const Shutdown&) = default;
};
struct ManualConnect {
    SocketAddr addr;
    std::optional<config::PeerCredential> credential;
    friend bool operator==(const ManualConnect&, const ManualConnect&) = default;
};
struct ApplyScreenLayout {
    screen_layout::ScreenLayout layout;
    friend bool operator==(const ApplyScreenLayout&, const ApplyScreenLayout&) = default;
};
struct RequestScreenshot {
    std::optional<std::string> device_id;
    std::optional<SocketAddr> addr;
    friend bool operator==(const RequestScreenshot&, const RequestScreenshot&) = default;
};
struct SetInputDeviceShared {
    std::string owner_device_id;
    std::string input_device_id;
    bool shared = false;
    friend bool operator==(const SetInputDeviceShared&, const SetInputDeviceShared&) = default;
};
struct ReloadInputPreferences {
    friend bool operator==(const ReloadInputPreferences&, const ReloadInputPreferences&) = default;
};
struct Reserved9 {
    friend bool operator==(const Reserved9&, const Reserved9&) = default;
};
struct Reserved10 {
    friend bool operator==(const Reserved10&, const Reserved10&) = default;
};

template <class Ar>
void record_fields(Ar& ar, GuiSessionHeartbeat& v) { ar(v.session_id); }
template <class Ar>
void record_fields(Ar& ar, SetSharing& v) { ar(v.enabled); }
template <class Ar>
void record_fields(Ar& ar, UpdateSettings& v) { ar(v.share_name, v.password); }
template <class Ar>
void record_fields(Ar&, Shutdown&) {}
template <class Ar>
void record_fields(Ar& ar, ManualConnect& v) { ar(v.addr, v.credential); }
template <class Ar>
void record_fields(Ar& ar, ApplyScreenLayout& v) { ar(v.layout); }
template <class Ar>
void record_fields(Ar& ar, RequestScreenshot& v) { ar(v.device_id, v.addr); }
template <class Ar>
void record_fields(Ar& ar, SetInputDeviceShared& v) { ar(v.owner_device_id, v.input_device_id, v.shared); }
template <class Ar>
void record_fields(Ar&, ReloadInputPreferences&) {}
template <class Ar>
void record_fields(Ar&, Reserved9&) {}
template <class Ar>
void record_fields(Ar&, Reserved10&) {}

// The variant index is the tag written in the file.
using CoreCommand = std::variant<GuiSessionHeartbeat, SetSharing, UpdateSettings, Shutdown, ManualConnect,
                                 ApplyScreenLayout, RequestScreenshot, SetInputDeviceShared,
                                 ReloadInputPreferences, Reserved9, Reserved10>;

// The variant's name ("SetSharing"), for log lines.
std::string_view command_name(const CoreCommand& command);

// The bytes of a command file: the tag and the fields, with the passwords of UpdateSettings and of a
// ManualConnect credential in their protected form. Fails only when the protection fails.
Result<std::vector<std::uint8_t>> encode_core_command(const CoreCommand& command);

// One command from the front of a file's bytes, passwords unprotected (a stored value that does not
// unprotect is taken as the password itself). An unknown tag, a missing field, a bad bool or option
// byte or invalid UTF-8 make the bytes unreadable.
Result<CoreCommand> decode_core_command(std::span<const std::uint8_t> bytes);

// Writes one command file into `dir` (created when missing) and returns its final path: the bytes go to
// "tmp-{pid}-{millis}-{random}" (created new, never over an existing file or through a link), which is
// then renamed to
// "{millis}-{pid}.cmd" without replacing anything. A name already taken (a second command of this
// process in the same millisecond, still waiting for its reader) moves on to the next millisecond, so no
// command is lost and the order of writing stays the order of the names.
Result<std::filesystem::path> write_command_file(const std::filesystem::path& dir, std::span<const std::uint8_t> bytes,
                                                 const Clock& clock = system_clock());

// The command's bytes as one file of ipc/commands (write_command_file).
Result<std::filesystem::path> send_core_command(const CoreCommand& command, const Clock& clock = system_clock());

// One file taken from a command folder: its path and its bytes, or why they could not be read.
struct TakenCommandFile {
    std::filesystem::path path;
    Result<std::vector<std::uint8_t>> bytes;
};

// The largest command file that is read. The largest real command carries a whole layout, a few
// hundred bytes a screen: even ten thousand screens with long labels stay far below this.
inline constexpr std::size_t kMaxCommandFileSize = 16u << 20;

// Takes every waiting file of a command folder: lists it (a folder that cannot be listed holds
// nothing), keeps the entries whose extension is exactly "cmd", sorts their paths ascending, then
// opens, removes and reads each in that order (a failed removal is ignored: that file is taken again
// next time). Only a regular file of at most kMaxCommandFileSize bytes is read; a link, a FIFO, a
// device or a larger file is taken as unreadable, without following it, waiting on it or reading it.
std::vector<TakenCommandFile> take_command_files(const std::filesystem::path& dir);

}  // namespace korvane::core_ipc

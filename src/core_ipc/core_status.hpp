#pragma once
// What the core tells the GUI: one CoreStatus record in ipc/core_state.bin, rewritten by the core's
// main loop about every 250 ms and read by the GUI on its own timer. Readers also accept the two older,
// shorter forms that earlier cores wrote.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/wire_types.hpp"
#include "record/codec.hpp"
#include "screen_layout/model.hpp"
#include "util/error.hpp"
#include "util/time.hpp"

namespace korvane::core_ipc {

struct CoreInputMachine {
    std::string device_id;
    std::string label;
    bool online = false;
    std::vector<protocol::InputDeviceInfo> devices;
    friend bool operator==(const CoreInputMachine&, const CoreInputMachine&) = default;
};

template <class Ar>
void record_fields(Ar& ar, CoreInputMachine& v) {
    ar(v.device_id, v.label, v.online, v.devices);
}

// Carried for the GUI's transfer badge; the core writes none.
struct CoreTransferProgress {
    std::string name;
    std::uint64_t transferred_bytes = 0;
    std::uint64_t total_bytes = 0;
    bool flag = false;
    friend bool operator==(const CoreTransferProgress&, const CoreTransferProgress&) = default;
};

template <class Ar>
void record_fields(Ar& ar, CoreTransferProgress& v) {
    ar(v.name, v.transferred_bytes, v.total_bytes, v.flag);
}

inline constexpr std::string_view kCoreStatusText = "Sharing input";

struct CoreStatus {
    std::uint64_t seq = 0;
    u128 updated_at_ms = 0;
    bool running = true;
    bool sharing_enabled = false;
    std::uint16_t listen_port = 0;
    std::uint64_t peer_count = 0;
    std::string status_text;
    bool input_available = true;
    screen_layout::ScreenLayout layout;
    std::optional<std::string> active_device_id;        // the machine whose screen gets the input
    std::optional<std::string> focus_source_device_id;  // the machine whose keyboard and mouse drive it
    std::vector<CoreInputMachine> machines;              // this machine first
    std::optional<CoreTransferProgress> transfer;
    std::vector<std::string> recent_errors;
    friend bool operator==(const CoreStatus&, const CoreStatus&) = default;
};

// The fields in stored order; the older forms leave out the router's device ids.
template <class Ar>
void status_fields(Ar& ar, CoreStatus& s, bool with_active_device, bool with_focus_source) {
    ar(s.seq, s.updated_at_ms, s.running, s.sharing_enabled, s.listen_port, s.peer_count, s.status_text,
       s.input_available, s.layout);
    if (with_active_device) ar(s.active_device_id);
    if (with_focus_source) ar(s.focus_source_device_id);
    ar(s.machines, s.transfer, s.recent_errors);
}

template <class Ar>
void record_fields(Ar& ar, CoreStatus& v) {
    status_fields(ar, v, true, true);
}

// The older forms as views of a CoreStatus: the 13 fields without `focus_source_device_id`, and the 12
// fields without both device ids. Decoding one leaves the missing fields absent.
struct LegacyCoreStatusWithFocus {
    CoreStatus status;
};
template <class Ar>
void record_fields(Ar& ar, LegacyCoreStatusWithFocus& v) {
    status_fields(ar, v.status, true, false);
}

struct LegacyCoreStatus {
    CoreStatus status;
};
template <class Ar>
void record_fields(Ar& ar, LegacyCoreStatus& v) {
    status_fields(ar, v.status, false, false);
}

// The status in the bytes of a core_state.bin: the current form, else the 13-field form, else the
// 12-field one; none when no form decodes. Bytes after a complete record are ignored.
std::optional<CoreStatus> decode_core_status(std::span<const std::uint8_t> bytes);

// decode_core_status of the whole core_state.bin; none when it cannot be read.
std::optional<CoreStatus> read_core_status();

// The temporary name of one status write: "core_state.tmp-{pid}-{millis}-{random}". The random part
// keeps another local user from claiming the name in advance, which would stop every write.
std::string core_status_temp_name(long pid, std::uint64_t unix_ms, std::string_view random_part);

// Writes the record to core_state.bin: the folder is created when missing, the bytes go to the
// temporary name (created new: a name that exists already, a link included, fails the write and is
// left alone), and the temporary file is renamed over core_state.bin. A temporary file this write
// created is removed again when the write fails. The random part is drawn anew for every write, unless
// given.
Status store_core_status(const CoreStatus& status, std::uint64_t unix_ms);
Status store_core_status(const CoreStatus& status, std::uint64_t unix_ms, std::string_view random_part);

}  // namespace korvane::core_ipc

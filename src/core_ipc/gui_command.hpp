#pragma once
// The commands that reach a running GUI, one per file in the data folder's ipc/gui_commands folder, in
// the stored-record encoding. A second start of the GUI writes ShowMainWindow and exits; the running
// GUI's status thread takes the files.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "record/codec.hpp"
#include "util/error.hpp"
#include "util/time.hpp"

namespace korvane::core_ipc {

struct ShowMainWindow {
    friend bool operator==(const ShowMainWindow&, const ShowMainWindow&) = default;
};
// Carried for older writers; the GUI takes it and does nothing with it.
struct OpenScreenHost {
    std::uint16_t port = 0;
    std::string host;
    friend bool operator==(const OpenScreenHost&, const OpenScreenHost&) = default;
};

template <class Ar>
void record_fields(Ar&, ShowMainWindow&) {}
template <class Ar>
void record_fields(Ar& ar, OpenScreenHost& v) { ar(v.port, v.host); }

// The variant index is the tag written in the file.
using GuiCommand = std::variant<ShowMainWindow, OpenScreenHost>;

std::vector<std::uint8_t> encode_gui_command(const GuiCommand& command);
Result<GuiCommand> decode_gui_command(std::span<const std::uint8_t> bytes);

// Writes one command file into ipc/gui_commands (created with its parents when missing), by the same
// protocol as the core's command files.
Result<std::filesystem::path> send_gui_command(const GuiCommand& command, const Clock& clock = system_clock());

}  // namespace korvane::core_ipc

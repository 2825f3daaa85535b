#include "core_ipc/gui_command.hpp"

#include "config/paths.hpp"
#include "core_ipc/core_command.hpp"

namespace korvane::core_ipc {

std::vector<std::uint8_t> encode_gui_command(const GuiCommand& command) { return record::encode(command); }

Result<GuiCommand> decode_gui_command(std::span<const std::uint8_t> bytes) {
    auto command = record::decode<GuiCommand>(bytes);
    if (!command) return fail(command.error().text());
    return std::move(*command);
}

Result<std::filesystem::path> send_gui_command(const GuiCommand& command, const Clock& clock) {
    return write_command_file(config::gui_commands_dir(), encode_gui_command(command), clock);
}

}  // namespace korvane::core_ipc

#include "core_ipc/core_command.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <fmt/format.h>

#include "config/command_listing.hpp"
#include "config/paths.hpp"
#include "config/stored_password.hpp"
#include "util/fs.hpp"

namespace korvane::core_ipc {

namespace fs = std::filesystem;

namespace {

// How many following milliseconds a writer tries when names are taken; far more than one process
// writes in a burst, and small enough that a folder full of stale names fails quickly.
constexpr int kNameAttempts = 1000;

bool already_exists(const Error& e) { return e.os_code == EEXIST; }

}  // namespace

std::string_view command_name(const CoreCommand& command) {
    static constexpr std::string_view kNames[] = {
        "GuiSessionHeartbeat", "SetSharing",           "UpdateSettings",         "Shutdown",
        "ManualConnect",       "ApplyScreenLayout",    "RequestScreenshot",      "SetInputDeviceShared",
        "ReloadInputPreferences", "Reserved9",         "Reserved10",
    };
    static_assert(std::size(kNames) == std::variant_size_v<CoreCommand>);
    return kNames[command.index()];
}

Result<std::vector<std::uint8_t>> encode_core_command(const CoreCommand& command) {
    CoreCommand stored = command;
    if (auto* s = std::get_if<UpdateSettings>(&stored)) {
        auto password = config::protect_password(s->password);
        if (!password) return fail(password.error());
        s->password = std::move(*password);
    } else if (auto* m = std::get_if<ManualConnect>(&stored); m && m->credential) {
        auto credential = config::protect_credential(*m->credential);
        if (!credential) return fail(credential.error());
        m->credential = std::move(*credential);
    }
    return record::encode(stored);
}

Result<CoreCommand> decode_core_command(std::span<const std::uint8_t> bytes) {
    auto command = record::decode<CoreCommand>(bytes);
    if (!command) return fail(command.error().text());
    if (auto* s = std::get_if<UpdateSettings>(&*command)) {
        s->password = config::unprotect_password(s->password);
    } else if (auto* m = std::get_if<ManualConnect>(&*command); m && m->credential) {
        m->credential = config::unprotect_credential(std::move(*m->credential));
    }
    return std::move(*command);
}

Result<fs::path> write_command_file(const fs::path& dir, std::span<const std::uint8_t> bytes, const Clock& clock) {
    if (auto st = create_private_dirs(dir); !st) return fail(st.error());
    const auto pid = static_cast<long>(::getpid());
    std::uint64_t final_ms = clock.unix_ms();
    std::uint64_t temp_ms = clock.unix_ms();
    fs::path temp;
    for (int attempt = 0;; ++attempt, ++temp_ms) {
        temp = dir / fmt::format("tmp-{}-{}-{}", pid, temp_ms, random_name_part());
        auto st = write_new_file(temp, bytes);
        if (st) break;
        if (!already_exists(st.error()) || attempt + 1 == kNameAttempts) return fail(st.error());
    }
    for (int attempt = 0;; ++attempt, ++final_ms) {
        fs::path final_path = dir / fmt::format("{}-{}.cmd", final_ms, pid);
        auto st = rename_no_replace(temp, final_path);
        if (st) return final_path;
        if (!already_exists(st.error()) || attempt + 1 == kNameAttempts) return fail(st.error());
    }
}

Result<fs::path> send_core_command(const CoreCommand& command, const Clock& clock) {
    auto bytes = encode_core_command(command);
    if (!bytes) return fail(bytes.error().with_context("cannot encode the command"));
    return write_command_file(config::ipc_commands_dir(), *bytes, clock);
}

std::vector<TakenCommandFile> take_command_files(const fs::path& dir) {
    std::error_code ec;
    fs::directory_iterator listing(dir, ec);
    if (ec) return {};
    std::vector<fs::path> paths;
    while (auto p = config::next_command_file(listing)) paths.push_back(std::move(*p));
    std::sort(paths.begin(), paths.end());
    std::vector<TakenCommandFile> taken;
    taken.reserve(paths.size());
    for (auto& p : paths) {
        // Removed as soon as it is open: whatever the file turns out to be, it is met only once.
        auto file = UntrustedFile::open(p);
        fs::remove(p, ec);
        Result<std::vector<std::uint8_t>> bytes = file ? file->read_regular(kMaxCommandFileSize) : fail(file.error());
        taken.push_back({std::move(p), std::move(bytes)});
    }
    return taken;
}

}  // namespace korvane::core_ipc

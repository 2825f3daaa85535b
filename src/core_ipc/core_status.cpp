#include "core_ipc/core_status.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <fmt/format.h>

#include "config/paths.hpp"
#include "util/fs.hpp"

namespace korvane::core_ipc {

namespace fs = std::filesystem;

std::optional<CoreStatus> decode_core_status(std::span<const std::uint8_t> bytes) {
    if (auto s = record::decode<CoreStatus>(bytes)) return std::move(*s);
    if (auto s = record::decode<LegacyCoreStatusWithFocus>(bytes)) return std::move(s->status);
    if (auto s = record::decode<LegacyCoreStatus>(bytes)) return std::move(s->status);
    return std::nullopt;
}

std::optional<CoreStatus> read_core_status() {
    auto bytes = read_file(config::core_state_path());
    if (!bytes) return std::nullopt;
    return decode_core_status(*bytes);
}

std::string core_status_temp_name(long pid, std::uint64_t unix_ms, std::string_view random_part) {
    return fmt::format("core_state.tmp-{}-{}-{}", pid, unix_ms, random_part);
}

Status store_core_status(const CoreStatus& status, std::uint64_t unix_ms) {
    return store_core_status(status, unix_ms, random_name_part());
}

Status store_core_status(const CoreStatus& status, std::uint64_t unix_ms, std::string_view random_part) {
    auto path = config::core_state_path();
    if (auto st = create_private_dirs(path.parent_path()); !st) return st;
    auto bytes = record::encode(status);
    auto temp = path.parent_path() / core_status_temp_name(static_cast<long>(::getpid()), unix_ms, random_part);
    // No flush: the snapshot is replaced every 250 ms and means nothing after a power loss, while the
    // rename alone already keeps readers from ever seeing half a record.
    if (auto st = write_new_file(temp, bytes, FileFlush::None); !st) return st;
    // A rename replaces the old record in one step, so a reader finds either record, never a gap.
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        auto e = Error::from_errno("cannot replace " + path.string(), errno);
        ::unlink(temp.c_str());
        return fail(std::move(e));
    }
    return {};
}

}  // namespace korvane::core_ipc

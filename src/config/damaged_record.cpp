#include "config/damaged_record.hpp"

#include <cerrno>
#include <string>

#include "logging.hpp"
#include "util/fs.hpp"
#include "util/time.hpp"

namespace korvane::config {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLogTarget = "korvane::config";
// How many following milliseconds are tried when a kept name is taken already.
constexpr int kNameAttempts = 100;

bool missing(const Error& e) { return e.os_code == ENOENT || e.os_code == ENOTDIR; }

}  // namespace

std::optional<std::vector<std::uint8_t>> read_record_file(const fs::path& path) {
    auto bytes = read_file(path);
    if (!bytes) {
        if (!missing(bytes.error())) keep_damaged_record(path, bytes.error().text);
        return std::nullopt;
    }
    if (bytes->empty()) return std::nullopt;
    return std::move(*bytes);
}

std::optional<fs::path> keep_damaged_record(const fs::path& path, std::string_view reason) {
    const std::uint64_t ms = unix_millis();
    Error last;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        fs::path kept = path;
        kept += ".damaged-" + std::to_string(ms + static_cast<std::uint64_t>(attempt));
        auto moved = rename_no_replace(path, kept);
        if (moved) {
            logging::warn(kLogTarget, "[config] stored record could not be read; kept aside path={} kept={} reason={}",
                          path.string(), kept.string(), reason);
            return kept;
        }
        last = std::move(moved.error());
        if (last.os_code != EEXIST) break;
    }
    logging::warn(kLogTarget, "[config] stored record could not be read nor kept aside path={} reason={} error={}",
                  path.string(), reason, last.text);
    return std::nullopt;
}

}  // namespace korvane::config

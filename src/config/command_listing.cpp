#include "config/command_listing.hpp"

namespace korvane::config {

namespace fs = std::filesystem;

std::optional<fs::path> next_command_file(fs::directory_iterator& listing) {
    const fs::directory_iterator end;
    std::error_code ec;
    while (listing != end) {
        const fs::directory_entry& entry = *listing;
        std::optional<fs::path> found;
        entry.symlink_status(ec);
        if (!ec && entry.path().extension() == ".cmd") found = entry.path();
        listing.increment(ec);
        if (ec) listing = end;
        if (found) return found;
    }
    return std::nullopt;
}

}  // namespace korvane::config

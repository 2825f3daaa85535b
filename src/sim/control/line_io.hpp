#pragma once
// Line exchange over a Unix stream socket with a deadline, for both ends of the control channel. A
// wake descriptor (or -1) cuts a wait short: the server's stop.
#include <sys/socket.h>
#include <sys/un.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace korvane::sim {

using Deadline = std::chrono::steady_clock::time_point;

// The address of a socket path; an error when the path does not fit sun_path.
Result<sockaddr_un> unix_address(const std::filesystem::path& path);

struct LineRead {
    std::string line;
    bool too_long = false;  // more than the limit came before a line end; the rest was not read
};
// Reads up to the first line feed (not included) or the end of the stream; an error at the deadline,
// when woken, or on a failed read.
Result<LineRead> read_line(int fd, std::size_t max_bytes, Deadline deadline, int wake_fd = -1);

// Writes the bytes and a line feed.
Status write_line(int fd, std::string_view line, Deadline deadline, int wake_fd = -1);

}  // namespace korvane::sim

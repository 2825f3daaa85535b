#include "sim/control/line_io.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace korvane::sim {

namespace {

// Waits until `fd` is ready for `events`; an error at the deadline or when the wake descriptor fires.
Status wait_ready(int fd, short events, Deadline deadline, int wake_fd) {
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return fail("timed out");
        pollfd fds[2] = {{fd, events, 0}, {wake_fd, POLLIN, 0}};
        int n = ::poll(fds, wake_fd >= 0 ? 2 : 1, static_cast<int>(std::min<long long>(left.count(), 60'000)));
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(Error::from_errno("poll", errno));
        }
        if (wake_fd >= 0 && fds[1].revents) return fail("stopped");
        if (fds[0].revents) return {};
    }
}

}  // namespace

Result<sockaddr_un> unix_address(const std::filesystem::path& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string& text = path.native();
    if (text.empty() || text.size() >= sizeof addr.sun_path) {
        return fail(fmt::format("socket path of {} bytes does not fit ({} at most): {}", text.size(),
                                sizeof addr.sun_path - 1, text));
    }
    std::memcpy(addr.sun_path, text.data(), text.size());
    return addr;
}

Result<LineRead> read_line(int fd, std::size_t max_bytes, Deadline deadline, int wake_fd) {
    LineRead out;
    std::string& line = out.line;
    char buf[64 * 1024];
    for (;;) {
        if (auto st = wait_ready(fd, POLLIN, deadline, wake_fd); !st) return fail(st.error());
        ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return fail(Error::from_errno("read", errno));
        }
        if (n == 0) return out;
        std::string_view got(buf, static_cast<std::size_t>(n));
        auto end = got.find('\n');
        line.append(got.substr(0, end));
        if (line.size() > max_bytes) {
            line.clear();
            out.too_long = true;
            return out;
        }
        if (end != std::string_view::npos) return out;
    }
}

Status write_line(int fd, std::string_view line, Deadline deadline, int wake_fd) {
    std::string out(line);
    out += '\n';
    std::size_t done = 0;
    while (done < out.size()) {
        if (auto st = wait_ready(fd, POLLOUT, deadline, wake_fd); !st) return st;
        ssize_t n = ::send(fd, out.data() + done, out.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return fail(Error::from_errno("write", errno));
        }
        done += static_cast<std::size_t>(n);
    }
    return {};
}

}  // namespace korvane::sim

#include "sim/control/client.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "sim/control/line_io.hpp"

namespace korvane::sim {

Result<ControlReply> control_request(const std::filesystem::path& socket, const ControlRequest& request,
                                     std::chrono::milliseconds timeout) {
    return control_request_line(socket, format_control_request(request), timeout);
}

Result<ControlReply> control_request_line(const std::filesystem::path& socket, std::string_view line,
                                          std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto addr = unix_address(socket);
    if (!addr) return fail(addr.error());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return fail(Error::from_errno("socket", errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0) {
        return fail(Error::from_errno("connect " + socket.string(), errno));
    }
    if (auto st = write_line(fd, line, deadline); !st) return fail(st.error().with_context("sending the request"));
    auto read = read_line(fd, kMaxControlLine, deadline);
    if (!read) return fail(read.error().with_context("reading the reply"));
    if (read->too_long) return fail("reply longer than the channel allows");
    if (read->line.empty()) return fail("the machine closed the connection without a reply");
    return parse_control_reply(read->line);
}

}  // namespace korvane::sim

#include "sim/control/server.hpp"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "config/paths.hpp"
#include "logging.hpp"
#include "sim/control/line_io.hpp"
#include "sim/control/verbs.hpp"
#include "util/fs.hpp"

namespace korvane::sim {

namespace fs = std::filesystem;

namespace {

// A client gets this long to send its request, and as long again to take its reply once the verb
// has run (a paste may run for minutes).
constexpr std::chrono::seconds kExchangeLimit{10};
constexpr int kBacklog = 16;

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    Fd& operator=(Fd&&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// The socket file must not be reachable by anyone else at any moment: it is bound under a temporary
// name, made 0600 and only then renamed into place.
Result<Fd> bind_private_socket(const fs::path& path) {
    auto final_addr = unix_address(path);
    if (!final_addr) return fail(final_addr.error());
    const fs::path temp = path.parent_path() / fmt::format(".{}.{}", path.filename().string(), ::getpid());
    auto temp_addr = unix_address(temp);
    if (!temp_addr) return fail(temp_addr.error());

    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0) return fail(Error::from_errno("socket", errno));
    ::unlink(temp.c_str());
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*temp_addr), sizeof *temp_addr) != 0) {
        return fail(Error::from_errno("bind " + temp.string(), errno));
    }
    auto discard = [&](const std::string& step) {
        int e = errno;
        ::unlink(temp.c_str());
        return fail(Error::from_errno(fmt::format("{} {}", step, temp.string()), e));
    };
    if (::chmod(temp.c_str(), 0600) != 0) return discard("chmod");
    if (::rename(temp.c_str(), path.c_str()) != 0) return discard("rename to " + path.string() + " from");

    if (::listen(fd.get(), kBacklog) != 0) {
        int e = errno;
        ::unlink(path.c_str());
        return fail(Error::from_errno("listen " + path.string(), e));
    }
    return fd;
}

// A socket left by a core that ended without removing it is replaced; a file of another kind is not
// ours to remove.
Status clear_stale_socket(const fs::path& path) {
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return {};
        return fail(Error::from_errno("stat " + path.string(), errno));
    }
    if (!S_ISSOCK(st.st_mode)) return fail(fmt::format("{} exists and is not a socket", path.string()));
    if (::unlink(path.c_str()) != 0) return fail(Error::from_errno("remove stale " + path.string(), errno));
    return {};
}

}  // namespace

std::optional<fs::path> control_socket_path() {
    auto dir = config::data_dir();
    if (!dir) return std::nullopt;
    return *dir / kControlSocketName;
}

Result<std::unique_ptr<ControlServer>> ControlServer::start(Machine& machine, fs::path path) {
    if (auto addr = unix_address(path); !addr) return fail(addr.error());
    if (auto st = create_private_dirs(path.parent_path()); !st) return fail(st.error());
    if (auto st = clear_stale_socket(path); !st) return fail(st.error());
    auto listener = bind_private_socket(path);
    if (!listener) return fail(listener.error());
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return fail(Error::from_errno("stat " + path.string(), errno));
    Fd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (wake.get() < 0) {
        int e = errno;
        ::unlink(path.c_str());
        return fail(Error::from_errno("eventfd", e));
    }
    std::unique_ptr<ControlServer> server(
        new ControlServer(machine, std::move(path), listener->release(), wake.release(), st.st_ino));
    server->thread_ = std::jthread([s = server.get()](std::stop_token stop) { s->serve(std::move(stop)); });
    return server;
}

ControlServer::ControlServer(Machine& machine, fs::path path, int listen_fd, int wake_fd, ino_t inode)
    : machine_(machine), path_(std::move(path)), listen_fd_(listen_fd), wake_fd_(wake_fd), inode_(inode) {}

ControlServer::~ControlServer() {
    stop();
    ::close(listen_fd_);
    ::close(wake_fd_);
}

void ControlServer::stop() {
    if (!thread_.joinable()) return;
    thread_.request_stop();
    const std::uint64_t one = 1;
    (void)!::write(wake_fd_, &one, sizeof one);
    thread_.join();
    // Another server may have taken the path since (a later core of the same user): leave its socket.
    struct stat st{};
    if (::lstat(path_.c_str(), &st) == 0 && st.st_ino == inode_) ::unlink(path_.c_str());
}

void ControlServer::serve(std::stop_token stop) {
    ::pthread_setname_np(::pthread_self(), "korvane-sim-ctl");
    while (!stop.stop_requested()) {
        pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            logging::warn(kLogTarget, "[sim] control channel stopped: {}", Error::from_errno("poll", errno).text);
            return;
        }
        if (fds[1].revents) return;
        if (!fds[0].revents) continue;
        Fd client(::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC));
        if (client.get() < 0) {
            logging::debug(kLogTarget, "[sim] control accept failed: {}", Error::from_errno("accept", errno).text);
            continue;
        }
        answer(client.get());
    }
}

void ControlServer::answer(int fd) {
    auto read = read_line(fd, kMaxControlLine, std::chrono::steady_clock::now() + kExchangeLimit, wake_fd_);
    if (!read) {
        // A client that stalled or went away gets no reply.
        logging::debug(kLogTarget, "[sim] control request not read: {}", read.error().text);
        return;
    }
    ControlReply reply = read->too_long
                             ? ControlReply{fmt::format("request longer than {} bytes", kMaxControlLine), {}}
                             : answer_control_request(machine_, read->line);
    const auto deadline = std::chrono::steady_clock::now() + kExchangeLimit;
    if (auto st = write_line(fd, format_control_reply(reply), deadline, wake_fd_); !st) {
        logging::debug(kLogTarget, "[sim] control reply not delivered: {}", st.error().text);
    }
}

}  // namespace korvane::sim

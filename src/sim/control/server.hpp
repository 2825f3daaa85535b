#pragma once
// The control channel's server: a Unix stream socket of mode 0600 in the data folder, served by one
// thread of its own. Each connection carries one request line and gets one reply line, then closes;
// connections are served one after the other, so the driver API sees one request at a time from here.
// Only this user reaches the socket; the channel is for tests and the demo.
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>

#include "sim/machine/machine.hpp"
#include "util/error.hpp"

namespace korvane::sim {

inline constexpr std::string_view kLogTarget = "korvane::sim";
inline constexpr std::string_view kControlSocketName = "sim-control.sock";

// The socket of this user's simulated machine: the data folder + "sim-control.sock"; none without a
// data folder.
std::optional<std::filesystem::path> control_socket_path();

class ControlServer {
public:
    // Binds the socket (replacing a stale socket left at that path; any other file there is an
    // error) and starts serving `machine`, which must outlive the server.
    static Result<std::unique_ptr<ControlServer>> start(Machine& machine, std::filesystem::path path);
    ~ControlServer();
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Ends the serving thread (a request being served is cut short) and removes the socket file when
    // it is still this server's. Idempotent.
    void stop();

private:
    ControlServer(Machine& machine, std::filesystem::path path, int listen_fd, int wake_fd, ino_t inode);
    void serve(std::stop_token stop);
    void answer(int fd);

    Machine& machine_;
    const std::filesystem::path path_;
    const int listen_fd_;
    const int wake_fd_;
    const ino_t inode_;
    std::jthread thread_;
};

}  // namespace korvane::sim

#pragma once
// The one way either program starts a child process: by name through PATH, with an argument vector
// (never through a shell), standard input empty, standard output and standard error captured, and
// waited for. The tools the system drives (schtasks, netsh, net, taskkill) all go through here, so a
// missing tool is a clear error rather than a silent success.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/error.hpp"

namespace korvane::process {

// Windows process-creation flag that keeps a console tool from opening a window. Carried so that
// the Windows runner can pass it to CreateProcessW; this machine's runner never opens windows.
inline constexpr std::uint32_t CREATE_NO_WINDOW = 0x08000000;

// The file name extension of executables on this machine ("exe" on Windows, none here).
inline constexpr std::string_view kExecutableExtension = "";

struct Command {
    std::string program;  // looked up through PATH unless it contains a '/'
    std::vector<std::string> args;
    std::uint32_t creation_flags = 0;
    // Variables set for the child on top of this process's environment.
    std::vector<std::pair<std::string, std::string>> env;
    // When set, a child still running after this long is killed (with the children it started) and
    // the run fails.
    std::optional<std::chrono::milliseconds> timeout;
    // When a stop is requested while the child runs, it is killed (with the children it started) and
    // the run fails at once, so a thread waiting on a tool can be ended promptly.
    std::stop_token stop;

    Command& arg(std::string a) {
        args.push_back(std::move(a));
        return *this;
    }
};

// A command for a console tool that must not show a window.
Command hidden_command(std::string program);

struct ExitStatus {
    std::optional<int> code;  // none when the child was ended by a signal
    int signal = 0;
    bool success() const { return code == 0; }
    // "exit code: 1", or "signal: 9" for a child ended by a signal.
    std::string display() const;
};

struct Output {
    ExitStatus status;
    std::string stdout_bytes;
    std::string stderr_bytes;
};

// A started child. Its output is read while waiting, so a chatty child never blocks on a full pipe.
class Child {
public:
    Child(Child&& other) noexcept;
    Child& operator=(Child&&) = delete;
    Child(const Child&) = delete;
    ~Child();  // a child that was never waited for is killed and reaped

    Result<Output> wait();

private:
    friend Result<Child> spawn(const Command& command);
    Child() = default;
    void release();
    void kill_and_reap();

    std::string program_;
    std::optional<std::chrono::milliseconds> timeout_;
    std::stop_token stop_;
    int pid_ = -1;
    int pidfd_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
};

Result<Child> spawn(const Command& command);
Result<Output> run(const Command& command);

// Starts a program that outlives this process and is never waited for: it runs in a session of its
// own, is re-parented away from this process (so it never lingers as a zombie here), reads an empty
// standard input and writes to this process's standard output and error. `timeout` is not used. Fails
// when the program cannot be found or executed.
Status spawn_detached(const Command& command);

// Output bytes as text: UTF-8, each malformed sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);
// "status=exit code: 1, stdout=..., stderr=..." with both outputs decoded leniently and trimmed.
std::string describe_exit(const Output& output);

// The path of the running executable; the error text is "cannot locate current executable: " and the
// system's error.
Result<std::filesystem::path> current_exe_path();

}  // namespace korvane::process

#include "process/process.hpp"

#include "util/text.hpp"
#include "util/utf8.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <pthread.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <system_error>

#include <fmt/format.h>

extern char** environ;

namespace korvane::process {

namespace {

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

ExitStatus status_from_wait(int st) {
    ExitStatus s;
    if (WIFEXITED(st)) s.code = WEXITSTATUS(st);
    else if (WIFSIGNALED(st)) s.signal = WTERMSIG(st);
    return s;
}

Result<int> reap(int pid) {
    int st = 0;
    while (::waitpid(pid, &st, 0) < 0) {
        if (errno != EINTR) return fail(Error::from_errno("cannot wait for child process", errno));
    }
    return st;
}

// Reads what is there; false at end of file or on a read error, so the caller stops watching the pipe.
bool drain(int fd, std::string& into) {
    char buf[16384];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            into.append(buf, static_cast<std::size_t>(n));
            if (static_cast<std::size_t>(n) < sizeof buf) return true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        return false;
    }
}

// The environment for the child: ours, with the command's variables replacing or joining it.
std::vector<std::string> child_environment(const Command& c) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        auto eq = entry.find('=');
        std::string_view name = entry.substr(0, eq);
        bool replaced = false;
        for (const auto& [n, v] : c.env) replaced = replaced || n == name;
        if (!replaced) env.emplace_back(entry);
    }
    for (const auto& [n, v] : c.env) env.push_back(n + "=" + v);
    return env;
}

std::vector<std::string> argument_vector(const Command& c) {
    std::vector<std::string> out;
    out.push_back(c.program);
    out.insert(out.end(), c.args.begin(), c.args.end());
    return out;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    out.reserve(strings.size() + 1);
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

}  // namespace

Command hidden_command(std::string program) {
    Command c;
    c.program = std::move(program);
    c.creation_flags = CREATE_NO_WINDOW;
    return c;
}

std::string ExitStatus::display() const {
    if (code) return fmt::format("exit code: {}", *code);
    return fmt::format("signal: {}", signal);
}

Child::Child(Child&& o) noexcept
    : program_(std::move(o.program_)),
      timeout_(o.timeout_),
      stop_(std::move(o.stop_)),
      pid_(std::exchange(o.pid_, -1)),
      pidfd_(std::exchange(o.pidfd_, -1)),
      out_fd_(std::exchange(o.out_fd_, -1)),
      err_fd_(std::exchange(o.err_fd_, -1)) {}

Child::~Child() { kill_and_reap(); }

void Child::kill_and_reap() {
    if (pid_ > 0) {
        // The child leads its own group; the group kill reaches whatever it started as well.
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
        (void)reap(pid_);
    }
    release();
}

void Child::release() {
    pid_ = -1;
    close_fd(pidfd_);
    close_fd(out_fd_);
    close_fd(err_fd_);
}

Result<Output> Child::wait() {
    if (pid_ <= 0) return fail("child process " + program_ + " was already waited for");
    using clock = std::chrono::steady_clock;
    std::optional<clock::time_point> deadline;
    if (timeout_) deadline = clock::now() + *timeout_;

    // A stop request is an event the poll below watches; the callback may run on any thread, and it
    // is unregistered (by its destructor) before the event's descriptor is closed.
    struct StopEvent {
        int fd = -1;
        ~StopEvent() { close_fd(fd); }
    } stop_event;
    std::optional<std::stop_callback<std::function<void()>>> on_stop;
    if (stop_.stop_possible()) {
        stop_event.fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (stop_event.fd < 0) {
            int e = errno;
            kill_and_reap();
            return fail(Error::from_errno("cannot watch child process " + program_, e));
        }
        on_stop.emplace(stop_, std::function<void()>([fd = stop_event.fd] {
                            const std::uint64_t one = 1;
                            (void)!::write(fd, &one, sizeof one);
                        }));
    }

    Output out;
    bool exited = false;
    for (;;) {
        pollfd fds[4];
        nfds_t n = 0;
        int out_slot = -1, err_slot = -1, pid_slot = -1, stop_slot = -1;
        if (out_fd_ >= 0) { out_slot = static_cast<int>(n); fds[n++] = {out_fd_, POLLIN, 0}; }
        if (err_fd_ >= 0) { err_slot = static_cast<int>(n); fds[n++] = {err_fd_, POLLIN, 0}; }
        if (!exited && pidfd_ >= 0) { pid_slot = static_cast<int>(n); fds[n++] = {pidfd_, POLLIN, 0}; }
        // Without a pidfd the exit can only be awaited by waitpid, after the pipes have closed.
        if (out_slot < 0 && err_slot < 0 && (exited || pidfd_ < 0)) break;
        if (stop_event.fd >= 0) { stop_slot = static_cast<int>(n); fds[n++] = {stop_event.fd, POLLIN, 0}; }

        int wait_ms = -1;
        if (deadline) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - clock::now()).count();
            wait_ms = left > 0 ? static_cast<int>(std::min<long long>(left, 1 << 30)) : 0;
        }
        int r = ::poll(fds, n, wait_ms);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            int e = errno;
            kill_and_reap();
            return fail(Error::from_errno("cannot watch child process " + program_, e));
        }
        if (r == 0) {
            auto ms = timeout_ ? timeout_->count() : 0;
            kill_and_reap();
            return fail(fmt::format("{} timed out after {} ms and was killed", program_, ms));
        }
        if (stop_slot >= 0 && fds[stop_slot].revents) {
            kill_and_reap();
            return fail(fmt::format("{} was stopped", program_));
        }
        if (out_slot >= 0 && fds[out_slot].revents && !drain(out_fd_, out.stdout_bytes)) close_fd(out_fd_);
        if (err_slot >= 0 && fds[err_slot].revents && !drain(err_fd_, out.stderr_bytes)) close_fd(err_fd_);
        if (pid_slot >= 0 && fds[pid_slot].revents) exited = true;
    }
    auto st = reap(pid_);
    release();
    if (!st) return fail(st.error());
    out.status = status_from_wait(*st);
    return out;
}

Result<Child> spawn(const Command& c) {
    if (c.program.empty()) return fail("cannot start a process without a program name");
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    if (::pipe2(out, O_CLOEXEC) != 0) return fail(Error::from_errno("cannot start " + c.program, errno));
    if (::pipe2(err, O_CLOEXEC) != 0) {
        int e = errno;
        close_fd(out[0]);
        close_fd(out[1]);
        return fail(Error::from_errno("cannot start " + c.program, e));
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);

    // The child gets its own process group, so a time-out can end everything it started, and the
    // signal state of a fresh process: the runtime's blocked or ignored signals must not leak into it.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    posix_spawnattr_setpgroup(&attr, 0);
    sigset_t all, none;
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);

    std::vector<std::string> argv_strings = argument_vector(c);
    auto argv = pointers(argv_strings);
    auto env_strings = child_environment(c);
    auto envp = pointers(env_strings);

    pid_t pid = -1;
    int rc = ::posix_spawnp(&pid, c.program.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close_fd(out[1]);
    close_fd(err[1]);
    if (rc != 0) {
        close_fd(out[0]);
        close_fd(err[0]);
        if (rc == ENOENT) {
            return fail(Error("cannot start " + c.program + ": program not found", rc));
        }
        return fail(Error::from_errno("cannot start " + c.program, rc));
    }
    ::fcntl(out[0], F_SETFL, ::fcntl(out[0], F_GETFL) | O_NONBLOCK);
    ::fcntl(err[0], F_SETFL, ::fcntl(err[0], F_GETFL) | O_NONBLOCK);

    Child child;
    child.program_ = c.program;
    child.timeout_ = c.timeout;
    child.stop_ = c.stop;
    child.pid_ = pid;
    child.pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    child.out_fd_ = out[0];
    child.err_fd_ = err[0];
    return child;
}

namespace {

// The file that execve gets: the name itself when it holds a '/', else the first executable match in
// PATH, resolved before forking because the search allocates.
std::optional<std::string> resolve_program(const std::string& program) {
    if (program.find('/') != std::string::npos) return program;
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "/usr/bin:/bin";
    while (true) {
        auto colon = rest.find(':');
        std::string dir(rest.substr(0, colon));
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        if (colon == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(colon + 1);
    }
}

}  // namespace

Status spawn_detached(const Command& c) {
    if (c.program.empty()) return fail("cannot start a process without a program name");
    auto file = resolve_program(c.program);
    if (!file) return fail(Error("cannot start " + c.program + ": program not found", ENOENT));
    std::vector<std::string> argv_strings = argument_vector(c);
    auto argv = pointers(argv_strings);
    auto env_strings = child_environment(c);
    auto envp = pointers(env_strings);

    // The grandchild reports a failed exec through this pipe; a successful exec closes it (CLOEXEC).
    int report[2] = {-1, -1};
    if (::pipe2(report, O_CLOEXEC) != 0) return fail(Error::from_errno("cannot start " + c.program, errno));
    sigset_t all, old;
    sigfillset(&all);
    // No signal handler of this process may run in the children before they exec.
    ::pthread_sigmask(SIG_SETMASK, &all, &old);
    pid_t middle = ::fork();
    if (middle == 0) {
        // Only async-signal-safe calls from here to exec: other threads of the parent may hold locks.
        ::close(report[0]);
        ::setsid();
        pid_t grandchild = ::fork();
        if (grandchild != 0) ::_exit(grandchild < 0 ? 1 : 0);
        int null_fd = ::open("/dev/null", O_RDONLY);
        if (null_fd >= 0 && null_fd != 0) {
            ::dup2(null_fd, 0);
            ::close(null_fd);
        }
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &dfl, nullptr);
        sigset_t none;
        sigemptyset(&none);
        ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
        ::execve(file->c_str(), argv.data(), envp.data());
        int e = errno;
        (void)!::write(report[1], &e, sizeof e);
        ::_exit(127);
    }
    int fork_errno = errno;
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ::close(report[1]);
    if (middle < 0) {
        ::close(report[0]);
        return fail(Error::from_errno("cannot start " + c.program, fork_errno));
    }
    auto st = reap(middle);
    int exec_errno = 0;
    ssize_t n;
    do {
        n = ::read(report[0], &exec_errno, sizeof exec_errno);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    if (!st) return fail(st.error());
    if (!WIFEXITED(*st) || WEXITSTATUS(*st) != 0) return fail("cannot start " + c.program + ": fork failed");
    if (n == static_cast<ssize_t>(sizeof exec_errno)) return fail(Error::from_errno("cannot start " + c.program, exec_errno));
    return {};
}

Result<Output> run(const Command& c) {
    auto child = spawn(c);
    if (!child) return fail(child.error());
    return child->wait();
}

std::string lossy_utf8(std::string_view bytes) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const Utf8Char c = decode_utf8(bytes.substr(i));
        if (c.ok) out.append(bytes.substr(i, c.len));
        else out.append(kReplacement);
        i += c.len;
    }
    return out;
}

std::string describe_exit(const Output& o) {
    return fmt::format("status={}, stdout={}, stderr={}", o.status.display(), trim(lossy_utf8(o.stdout_bytes)),
                       trim(lossy_utf8(o.stderr_bytes)));
}

Result<std::filesystem::path> current_exe_path() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return fail(Error::from_errno("cannot locate current executable", ec.value()));
    return p;
}

}  // namespace korvane::process

#include "util/fs.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <random>

#include "util/time.hpp"

namespace korvane {

namespace fs = std::filesystem;

Result<std::vector<std::uint8_t>> read_file(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(Error::from_errno("cannot open " + path.string(), errno));
    std::vector<std::uint8_t> out;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
    std::uint8_t buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            ::close(fd);
            return fail(Error::from_errno("cannot read " + path.string(), e));
        }
        if (n == 0) break;
        out.insert(out.end(), buf, buf + n);
    }
    ::close(fd);
    return out;
}

namespace {

// Writes the whole buffer to `fd`, flushes it to disk when asked and closes it; on failure `fd` is closed
// too and the error names `file`.
Status write_all_and_close(int fd, const fs::path& file, std::span<const std::uint8_t> bytes,
                           FileFlush flush = FileFlush::ToDisk) {
    auto give_up = [&](const std::string& what, int e) {
        ::close(fd);
        return fail(Error::from_errno(what + " " + file.string(), e));
    };
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return give_up("cannot write", errno);
        }
        done += static_cast<std::size_t>(n);
    }
    if (flush == FileFlush::ToDisk && ::fsync(fd) != 0) return give_up("cannot flush", errno);
    if (::close(fd) != 0) return fail(Error::from_errno("cannot close " + file.string(), errno));
    return {};
}

// Created new, never through a link or over anything already there: a link planted under the name
// would otherwise carry the bytes to wherever it points.
int create_new(const fs::path& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

}  // namespace

std::string random_name_part() {
    std::array<std::uint8_t, 8> b{};
    std::size_t got = 0;
    while (got < b.size()) {
        ssize_t n = ::getrandom(b.data() + got, b.size() - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got < b.size()) {
        // Only a kernel without the call gets here; random_device reads the same pool another way.
        std::random_device rd;
        for (std::size_t i = got; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(rd());
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * b.size());
    for (auto x : b) {
        out += kHex[x >> 4];
        out += kHex[x & 0x0F];
    }
    return out;
}

Status write_file_atomic(const fs::path& path, std::span<const std::uint8_t> bytes) {
    fs::path tmp = path.parent_path() / ("tmp-" + std::to_string(::getpid()) + "-" + std::to_string(unix_millis()) +
                                         "-" + random_name_part());
    int fd = create_new(tmp);
    if (fd < 0) return fail(Error::from_errno("cannot create " + tmp.string(), errno));
    if (auto st = write_all_and_close(fd, tmp, bytes); !st) {
        ::unlink(tmp.c_str());
        return st;
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        int e = errno;
        ::unlink(tmp.c_str());
        return fail(Error::from_errno("cannot replace " + path.string(), e));
    }
    // The rename lives in the folder: without this a crash soon after could bring the old file back.
    // The new file is in place either way, so a failure here is not reported.
    if (int dir = ::open(path.parent_path().empty() ? "." : path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

Status write_new_file(const fs::path& path, std::span<const std::uint8_t> bytes, FileFlush flush) {
    int fd = create_new(path);
    if (fd < 0) return fail(Error::from_errno("cannot create " + path.string(), errno));
    if (auto st = write_all_and_close(fd, path, bytes, flush); !st) {
        ::unlink(path.c_str());
        return st;
    }
    return {};
}

// renameat2 with RENAME_NOREPLACE; filesystems without that flag get link and unlink, which equally
// refuse an existing name.
Status rename_no_replace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    if (errno != EINVAL && errno != ENOSYS) {
        return fail(Error::from_errno("cannot rename " + from.string() + " to " + to.string(), errno));
    }
    if (::link(from.c_str(), to.c_str()) != 0) {
        return fail(Error::from_errno("cannot rename " + from.string() + " to " + to.string(), errno));
    }
    ::unlink(from.c_str());
    return {};
}

Result<UntrustedFile> UntrustedFile::open(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail(Error::from_errno("cannot open " + path.string(), errno));
    return UntrustedFile(fd, path);
}

UntrustedFile::~UntrustedFile() {
    if (fd_ >= 0) ::close(fd_);
}

Result<std::vector<std::uint8_t>> UntrustedFile::read_regular(std::size_t max_size) const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return fail(Error::from_errno("cannot examine " + path_.string(), errno));
    // The type of the open file, not of the name: the name may have been swapped since it was listed.
    if (!S_ISREG(st.st_mode)) return fail(path_.string() + " is not a regular file");
    const auto too_large = [&] { return fail(path_.string() + " is larger than " + std::to_string(max_size) + " bytes"); };
    if (static_cast<std::uintmax_t>(st.st_size) > max_size) return too_large();
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(st.st_size));
    std::uint8_t buf[65536];
    for (;;) {
        ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(Error::from_errno("cannot read " + path_.string(), errno));
        }
        if (n == 0) break;
        // The size taken at fstat does not bind a file that is still growing.
        if (static_cast<std::size_t>(n) > max_size - out.size()) return too_large();
        out.insert(out.end(), buf, buf + n);
    }
    return out;
}

Status create_private_dirs(const fs::path& dir) {
    if (dir.empty()) return {};
    std::error_code ec;
    if (fs::is_directory(dir, ec)) return {};
    if (auto parent = dir.parent_path(); !parent.empty() && parent != dir) {
        if (auto st = create_private_dirs(parent); !st) return st;
    }
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        return fail(Error::from_errno("cannot create folder " + dir.string(), errno));
    }
    return {};
}

}  // namespace korvane

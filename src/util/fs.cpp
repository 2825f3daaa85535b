#include "util/fs.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>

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

}  // namespace

Status write_file_atomic(const fs::path& path, std::span<const std::uint8_t> bytes, const std::string& temp_name) {
    static std::atomic<std::uint64_t> counter{0};
    std::string name = temp_name;
    if (name.empty()) {
        name = "tmp-" + std::to_string(::getpid()) + "-" + std::to_string(unix_millis()) + "-" +
               std::to_string(counter.fetch_add(1));
    }
    fs::path tmp = path.parent_path() / name;
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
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
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return fail(Error::from_errno("cannot create " + path.string(), errno));
    if (auto st = write_all_and_close(fd, path, bytes, flush); !st) {
        ::unlink(path.c_str());
        return st;
    }
    return {};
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

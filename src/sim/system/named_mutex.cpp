// Named mutexes on this machine: one lock file per name in the per-user temporary folder, held with
// flock. A second holder of the same name, in this process or another, finds the lock taken, which
// is what ERROR_ALREADY_EXISTS tells a Windows caller; closing the handle or ending the process
// releases it.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "config/paths.hpp"
#include "win/named_mutex.hpp"
#include "win/wide_string.hpp"

namespace korvane::win {

namespace {

// Mutex names carry a namespace prefix with a backslash ("Local\..."); a file name takes neither
// separator.
std::string lock_file_name(std::u16string_view name) {
    std::string out = to_utf8(name);
    for (auto& c : out) {
        if (c == '\\' || c == '/' || c == '\0') c = '_';
    }
    return out + ".lock";
}

Result<std::string> lock_file_path(std::u16string_view name) {
    auto dir = config::user_temp_dir();
    if (!dir) return fail(dir.error());
    return (*dir / lock_file_name(name)).string();
}

// Whether the kernel's lock table lists an flock on the file: reading it takes no lock, unlike a trial
// flock, which would make a creator racing with us see the name taken. None when the table cannot be read.
std::optional<bool> listed_as_locked(const struct stat& st) {
    std::ifstream locks("/proc/locks");
    if (!locks) return std::nullopt;
    // Entries read "1: FLOCK  ADVISORY  WRITE 1234 fe:00:10952817 0 EOF", the device in hex.
    char dev[64];
    std::snprintf(dev, sizeof dev, "%02x:%02x:%lu", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long>(st.st_ino));
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string ordinal, kind, mode, access, pid, where;
        fields >> ordinal >> kind;
        if (kind == "->") fields >> kind;  // a waiter listed under the holder
        fields >> mode >> access >> pid >> where;
        if (kind == "FLOCK" && where == dev) return true;
    }
    return false;
}

}  // namespace

void MutexHandle::close() {
    if (raw_ != kInvalid) ::close(static_cast<int>(raw_));
    raw_ = kInvalid;
}

Result<CreatedMutex> create_mutex(std::u16string_view name, bool /*initial_owner*/) {
    // flock gives ownership to the one holder by its nature; there is no unowned state to ask for.
    auto dir = config::user_temp_dir();
    if (!dir) return fail(dir.error());
    auto path = *dir / lock_file_name(name);
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return fail(Error::from_errno("cannot open " + path.string(), errno));
    CreatedMutex created{MutexHandle(fd), false};
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) {
            created.already_exists = true;
            break;
        }
        return fail(Error::from_errno("cannot lock " + path.string(), errno));
    }
    return created;
}

}  // namespace korvane::win

namespace korvane::win {

Result<MutexHandle> open_mutex(std::u16string_view name) {
    auto path = lock_file_path(name);
    if (!path) return fail(path.error());
    auto not_found = [&] { return fail(Error("no mutex named " + to_utf8(name), ERROR_FILE_NOT_FOUND)); };
    int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return not_found();
    MutexHandle handle(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail(Error::from_errno("cannot inspect " + *path, errno));
    auto listed = listed_as_locked(st);
    if (!listed) {
        // Without the lock table only a trial lock can tell; it is released at once.
        if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
            ::flock(fd, LOCK_UN);
            return not_found();
        }
        return handle;
    }
    if (!*listed) return not_found();
    return handle;
}

}  // namespace korvane::win

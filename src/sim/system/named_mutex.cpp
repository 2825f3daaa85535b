// Named mutexes on this machine: one lock file per name in the per-user temporary folder, held with
// flock. A second holder of the same name, in this process or another, finds the lock taken, which
// is what ERROR_ALREADY_EXISTS tells a Windows caller; closing the handle or ending the process
// releases it.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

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

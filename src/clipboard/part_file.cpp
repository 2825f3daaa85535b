#include "clipboard/part_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "clipboard/ids.hpp"
#include "clipboard/manifest.hpp"
#include "util/fs.hpp"
#include "util/overloaded.hpp"

namespace korvane::clipboard {

namespace fs = std::filesystem;

namespace {

// The stem and extension of a sanitized name, as a path's file stem and extension are taken: a
// leading dot starts no extension.
std::pair<std::string, std::string> split_name(const std::string& safe) {
    const auto dot = safe.rfind('.');
    if (dot == std::string::npos || dot == 0) return {safe, ""};
    return {safe.substr(0, dot), safe.substr(dot)};
}

// Creates the empty file exclusively; EEXIST means the name is taken.
Result<ReservedName> reserve(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return fail(Error::from_errno("cannot create " + path.string(), errno));
    struct stat st {};
    const int rc = ::fstat(fd, &st);
    ::close(fd);
    if (rc != 0) {
        const int e = errno;
        ::unlink(path.c_str());
        return fail(Error::from_errno("cannot inspect " + path.string(), e));
    }
    return ReservedName{path, st.st_dev, st.st_ino};
}

}  // namespace

fs::path part_file_name(const fs::path& final_path) {
    const auto last = final_component_text(final_path);
    const std::string base = last && !last->empty() ? *last : std::string("clipboard-file");
    return final_path.parent_path() / (base + std::string(kPartFileSuffix));
}

Result<ReservedName> unique_file_name(const fs::path& directory, std::string_view name, const Clock& clock) {
    const std::string safe = sanitize_file_name(name);
    const auto [stem, ext] = split_name(safe);
    for (int n = 0; n <= 9999; ++n) {
        const std::string candidate = n == 0 ? safe : fmt::format("{} ({}){}", stem, n, ext);
        auto reserved = reserve(directory / candidate);
        if (reserved) return reserved;
        if (reserved.error().os_code != EEXIST) return reserved;
    }
    return reserve(directory / fmt::format("{}-{}", next_clipboard_id(clock), safe));
}

bool still_reserved(const ReservedName& reserved) {
    struct stat st {};
    if (::lstat(reserved.path.c_str(), &st) != 0) return false;
    return S_ISREG(st.st_mode) && st.st_dev == reserved.dev && st.st_ino == reserved.ino;
}

Result<PartFile> PartFile::open(ReservedName final_name) {
    auto release = [&] {
        if (still_reserved(final_name)) ::unlink(final_name.path.c_str());
    };
    if (auto made = create_private_dirs(final_name.path.parent_path()); !made) {
        release();
        return fail(made.error());
    }
    fs::path part = part_file_name(final_name.path);
    ::unlink(part.c_str());  // a stale part file; a missing one is the rule
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int e = errno;
        release();
        return fail(Error::from_errno("cannot create " + part.string(), e));
    }
    return PartFile(std::move(final_name), std::move(part), fd);
}

PartFile::~PartFile() { discard(); }

void PartFile::discard() {
    if (finalized_) return;
    finalized_ = true;
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    ::unlink(part_.c_str());
    if (still_reserved(final_)) ::unlink(final_.path.c_str());
}

Status PartFile::append(std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(Error::from_errno("cannot write " + part_.string(), errno));
        }
        done += static_cast<std::size_t>(n);
    }
    return {};
}

Status PartFile::finalize() {
    if (!still_reserved(final_)) {
        discard();
        return fail(fmt::format("{} no longer holds the reserved file", final_.path.string()));
    }
    ::unlink(final_.path.c_str());
    if (auto moved = rename_no_replace(part_, final_.path); !moved) {
        discard();
        return moved;
    }
    finalized_ = true;
    ::close(std::exchange(fd_, -1));
    return {};
}

void discard_receive_sink(ReceiveSink& sink) {
    std::visit(Overloaded{
                   [](ReceiveStreamPtr& stream) {
                       if (stream) stream->cancel();
                   },
                   [](PartFile& file) { file.discard(); },
               },
               sink);
}

}  // namespace korvane::clipboard

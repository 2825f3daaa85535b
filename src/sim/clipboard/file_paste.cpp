#include "sim/clipboard/file_paste.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "util/fs.hpp"
#include "win/drop_files.hpp"
#include "win/file_descriptor.hpp"
#include "win/wide_string.hpp"

namespace korvane::sim {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kPasteReadSize = 64 * 1024;

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    Fd& operator=(Fd&& o) noexcept {
        std::swap(fd_, o.fd_);
        return *this;
    }
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_;
};

std::string errno_text(std::string_view what, int e) { return fmt::format("{}: {}", what, std::strerror(e)); }

std::vector<std::u16string> split_path(std::u16string_view name) {
    std::vector<std::u16string> parts;
    std::size_t start = 0;
    for (;;) {
        const auto slash = name.find(u'\\', start);
        parts.emplace_back(name.substr(start, slash == std::u16string_view::npos ? std::u16string_view::npos : slash - start));
        if (slash == std::u16string_view::npos) return parts;
        start = slash + 1;
    }
}

win::FormatEtc format_etc(Clipboard& clip, std::string_view name, std::int32_t lindex, std::uint32_t tymed) {
    return win::FormatEtc{.format = static_cast<std::uint16_t>(clip.register_clipboard_format(name)),
                          .target_device = nullptr,
                          .aspect = win::kDvAspectContent,
                          .lindex = lindex,
                          .tymed = tymed};
}

// A global block's bytes, freed afterwards (ReleaseStgMedium).
std::vector<std::uint8_t> take_block(Clipboard& clip, win::GlobalHandle block) {
    std::vector<std::uint8_t> out;
    const std::size_t size = clip.global_size(block);
    if (const std::uint8_t* p = clip.global_lock(block)) {
        out.assign(p, p + size);
        clip.global_unlock(block);
    }
    clip.global_free(block);
    return out;
}

Result<std::vector<std::uint8_t>> get_global(Clipboard& clip, win::DataObject& object, std::string_view format_name,
                                            std::int32_t lindex = -1) {
    win::FormatEtc f = format_etc(clip, format_name, lindex, win::kTymedHGlobal);
    win::StgMedium medium;
    if (const auto hr = object.get_data(&f, &medium); win::failed(hr)) {
        return korvane::fail(fmt::format("GetData {} failed: 0x{:08X}", format_name, static_cast<std::uint32_t>(hr)));
    }
    if (medium.tymed != win::kTymedHGlobal) return korvane::fail(fmt::format("GetData {} gave no global memory", format_name));
    return take_block(clip, medium.hglobal);
}

void set_effect(Clipboard& clip, win::DataObject& object, std::string_view format_name, std::uint32_t effect) {
    const win::GlobalHandle block = clip.global_alloc(win::kGmemMoveable, 4);
    if (!block) return;
    if (std::uint8_t* p = clip.global_lock(block)) {
        win::store_u32le(effect, p);
        clip.global_unlock(block);
    }
    win::FormatEtc f = format_etc(clip, format_name, -1, win::kTymedHGlobal);
    win::StgMedium medium{.tymed = win::kTymedHGlobal, .hglobal = block, .stream = nullptr, .release_object = nullptr};
    (void)object.set_data(&f, &medium, false);  // not handed over: ours to free
    clip.global_free(block);
}

// The folder of an entry's parent, opened from `root` one component at a time, no link followed.
Result<Fd> open_parent(int root, const std::vector<std::string>& parts) {
    Fd dir(::dup(root));
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        Fd next(::openat(dir.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) return korvane::fail(errno_text("cannot open folder " + parts[i], errno));
        dir = std::move(next);
    }
    return dir;
}

// The content of entry `index` written to `out` (none: read and dropped): the bytes read.
Result<std::uint64_t> read_contents(Clipboard& clip, win::DataObject& object, std::int32_t index, int out,
                                    const FilePasteOptions& options) {
    auto write_all = [&](const std::uint8_t* p, std::size_t n) -> Status {
        while (out >= 0 && n > 0) {
            const ssize_t w = ::write(out, p, n);
            if (w < 0) {
                if (errno == EINTR) continue;
                return korvane::fail(errno_text("cannot write", errno));
            }
            p += w;
            n -= static_cast<std::size_t>(w);
        }
        return {};
    };
    if (options.global_memory) {
        auto bytes = get_global(clip, object, win::kFileContentsFormat, index);
        if (!bytes) return std::unexpected(bytes.error());
        if (auto st = write_all(bytes->data(), bytes->size()); !st) return std::unexpected(st.error());
        return bytes->size();
    }
    win::FormatEtc f = format_etc(clip, win::kFileContentsFormat, index, win::kTymedIStream);
    win::StgMedium medium;
    if (const auto hr = object.get_data(&f, &medium); win::failed(hr)) {
        return korvane::fail(fmt::format("GetData FileContents failed: 0x{:08X}", static_cast<std::uint32_t>(hr)));
    }
    if (medium.tymed != win::kTymedIStream || !medium.stream) return korvane::fail("GetData FileContents gave no stream");
    auto stream = win::ComPtr<win::Stream>::adopt(medium.stream);
    std::vector<std::uint8_t> buffer(kPasteReadSize);
    std::uint64_t total = 0;
    for (;;) {
        std::uint32_t want = static_cast<std::uint32_t>(buffer.size());
        if (options.release_after) {
            if (total >= *options.release_after) return korvane::fail(fmt::format("released after {} bytes", total));
            want = static_cast<std::uint32_t>(std::min<std::uint64_t>(want, *options.release_after - total));
        }
        if (options.hold_after) {
            if (total == *options.hold_after) {
                std::error_code ec;
                while (!fs::exists(options.resume_when, ec)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            } else if (total < *options.hold_after) {
                want = static_cast<std::uint32_t>(std::min<std::uint64_t>(want, *options.hold_after - total));
            }
        }
        std::uint32_t got = 0;
        const auto hr = stream->read(buffer.data(), want, &got);
        if (win::failed(hr)) return korvane::fail(fmt::format("stream read failed: 0x{:08X}", static_cast<std::uint32_t>(hr)));
        if (auto st = write_all(buffer.data(), got); !st) return std::unexpected(st.error());
        total += got;
        if (got == 0 || hr == win::kSFalse) return total;  // S_FALSE: the end of the file
    }
}

}  // namespace

bool plain_windows_name(std::u16string_view c) {
    if (c.empty() || c == u"." || c == u"..") return false;
    if (c.back() == u'.' || c.back() == u' ') return false;
    for (const char16_t u : c) {
        if (u < 0x20) return false;
        if (std::u16string_view(u"<>:\"/\\|?*").find(u) != std::u16string_view::npos) return false;
    }
    return !win::reserved_device_name(win::to_utf8(c));
}

Result<FilePasteReport> paste_files_into(Clipboard& clip, const fs::path& dir, const FilePasteOptions& options) {
    auto object = clip.ole_get_clipboard();
    if (!object) return korvane::fail("no data object on the clipboard");
    auto tree_block = get_global(clip, *object, win::kFileGroupDescriptorFormat);
    if (!tree_block) return std::unexpected(tree_block.error());
    auto tree = win::load_file_group_descriptor(*tree_block);
    if (!tree) return korvane::fail("FileGroupDescriptorW is cut short");
    std::uint32_t preferred = win::kDropEffectCopy;
    if (auto effect = get_global(clip, *object, win::kPreferredDropEffectFormat); effect && effect->size() >= 4) {
        preferred = win::load_u32le(effect->data());
    }
    Fd root(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!root) return korvane::fail(errno_text("cannot open " + dir.string(), errno));

    FilePasteReport report;
    for (std::size_t i = 0; i < tree->size(); ++i) {
        const win::FileDescriptor& d = (*tree)[i];
        const std::string shown = win::to_utf8(d.name);
        auto failed = [&](const std::string& why) { report.errors.push_back(fmt::format("{}: {}", shown, why)); };
        std::vector<std::string> parts;
        bool plain = true;
        for (const auto& c : split_path(d.name)) {
            plain = plain && plain_windows_name(c);
            parts.push_back(win::to_utf8(c));
        }
        if (!plain) {
            failed("not a plain file name");
            continue;
        }
        std::string relative;
        for (const auto& p : parts) relative += (relative.empty() ? "" : "/") + p;
        const bool is_dir = (d.attributes & win::kFileAttributeDirectory) != 0;
        if (options.read_only) {
            if (is_dir) continue;
            auto got = read_contents(clip, *object, static_cast<std::int32_t>(i), -1, options);
            if (!got) failed(got.error().text);
            continue;
        }
        auto parent = open_parent(root.get(), parts);
        if (!parent) {
            failed(parent.error().text);
            continue;
        }
        const std::string& leaf = parts.back();
        if (is_dir) {
            if (::mkdirat(parent->get(), leaf.c_str(), 0700) != 0) {
                struct stat st {};
                const int e = errno;
                if (e != EEXIST || ::fstatat(parent->get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                    !S_ISDIR(st.st_mode)) {
                    failed(errno_text("cannot make folder", e));
                    continue;
                }
            }
            report.stored.push_back(relative);
            continue;
        }
        const std::string temp = ".korvane-paste-" + random_name_part();
        Fd out(::openat(parent->get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!out) {
            failed(errno_text("cannot create", errno));
            continue;
        }
        auto drop_temp = [&] { ::unlinkat(parent->get(), temp.c_str(), 0); };
        auto got = read_contents(clip, *object, static_cast<std::int32_t>(i), out.get(), options);
        if (!got) {
            drop_temp();
            failed(got.error().text);
            continue;
        }
        if ((d.flags & win::kFdFileSize) != 0 && *got != d.size) {
            drop_temp();
            failed(fmt::format("got {} bytes of {}", *got, d.size));
            continue;
        }
        if (::renameat2(parent->get(), temp.c_str(), parent->get(), leaf.c_str(), RENAME_NOREPLACE) != 0) {
            const int e = errno;
            drop_temp();
            failed(errno_text("cannot store", e));
            continue;
        }
        report.stored.push_back(relative);
    }
    if (!options.read_only && report.errors.empty()) {
        report.performed_effect = (preferred & win::kDropEffectMove) != 0 ? win::kDropEffectMove : win::kDropEffectCopy;
        set_effect(clip, *object, win::kPerformedDropEffectFormat, report.performed_effect);
        set_effect(clip, *object, win::kPasteSucceededFormat, report.performed_effect);
    }
    return report;
}

}  // namespace korvane::sim

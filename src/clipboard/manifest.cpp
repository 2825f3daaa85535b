#include "clipboard/manifest.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include "clipboard/ids.hpp"
#include "process/process.hpp"
#include "util/fnv.hpp"
#include "util/text.hpp"
#include "util/utf8.hpp"

namespace korvane::clipboard {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kFileIdTag = "korvane:file-source-path:v1";
constexpr std::string_view kDirectoryIdTag = "korvane:directory-source-path:v1";

bool replaced_in_file_names(char c) {
    switch (c) {
        case '\0': case '"': case '*': case '/': case ':': case '<': case '>': case '?': case '\\': case '|':
            return true;
        default:
            return false;
    }
}

// A name as the sort of a directory's children sees it: its bytes when they are UTF-8, else nothing.
std::string_view sort_key(const std::string& name) { return valid_utf8(name) ? std::string_view(name) : std::string_view(); }

struct Child {
    std::string name;  // the raw component
    std::string key;
};

// The children of a directory, opened without following a link that replaced it since its metadata
// was read. "." and ".." are left out.
Result<std::vector<Child>> list_children(const fs::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return fail(Error::from_errno("", errno));
    DIR* d = ::fdopendir(fd);
    if (!d) {
        const int e = errno;
        ::close(fd);
        return fail(Error::from_errno("", e));
    }
    std::unique_ptr<DIR, int (*)(DIR*)> guard(d, ::closedir);
    std::vector<Child> children;
    for (;;) {
        errno = 0;
        const dirent* e = ::readdir(d);
        if (!e) {
            if (errno != 0) return fail(Error::from_errno("", errno));
            break;
        }
        const std::string_view name(e->d_name);
        if (name == "." || name == "..") continue;
        Child c{std::string(name), {}};
        c.key = std::string(sort_key(c.name));
        children.push_back(std::move(c));
    }
    std::stable_sort(children.begin(), children.end(), [](const Child& a, const Child& b) { return a.key < b.key; });
    return children;
}

// Byte order of relative paths; on equal paths a directory first.
bool entry_before(const protocol::ClipFileEntry& a, const protocol::ClipFileEntry& b) {
    if (a.relative_path != b.relative_path) return a.relative_path < b.relative_path;
    return a.kind == protocol::ClipFileKind::Directory && b.kind == protocol::ClipFileKind::File;
}

void hash_sized(Fnv1a64& h, std::string_view text) {
    h.update_u64(text.size());
    h.update(text);
}

}  // namespace

std::string sanitize_file_name(std::string_view name) {
    std::string replaced(name);
    for (char& c : replaced) {
        if (replaced_in_file_names(c)) c = '_';
    }
    std::string out(trim(replaced));
    while (!out.empty() && out.back() == '.') out.pop_back();
    if (out.empty()) return "clipboard-file";
    return out;
}

std::string top_level_entry_name(std::string_view name) {
    std::string out = sanitize_file_name(name);
    if (out == "." || out == "..") return "clipboard-item";
    return out;
}

std::string unique_sibling_name(std::string_view name, const std::set<std::string>& used, const Clock& clock) {
    std::string whole(name);
    if (!used.contains(whole)) return whole;
    const auto dot = name.rfind('.');
    const bool has_ext = dot != std::string_view::npos && dot != 0;
    const std::string_view stem = has_ext ? name.substr(0, dot) : name;
    const std::string_view ext = has_ext ? name.substr(dot) : std::string_view();
    for (int n = 1; n <= 9999; ++n) {
        std::string candidate = std::string(stem) + " (" + std::to_string(n) + ")" + std::string(ext);
        if (!used.contains(candidate)) return candidate;
    }
    return whole + "-" + std::to_string(next_clipboard_id(clock));
}

std::optional<std::string_view> parent_relative_path(std::string_view relative_path) {
    const auto slash = relative_path.rfind('/');
    if (slash == std::string_view::npos) return std::nullopt;
    return relative_path.substr(0, slash);
}

std::optional<std::string> final_component_text(const fs::path& path) {
    // As the clipboard's paths name things: trailing separators and "." components do not count, and
    // a path that ends in ".." or at a root has no name of its own.
    std::optional<std::string> last;
    for (const auto& part : path.relative_path()) {
        const std::string& s = part.native();
        if (s.empty() || s == ".") continue;
        last = s;
    }
    if (!last || *last == "..") return std::nullopt;
    return process::lossy_utf8(*last);
}

Status build_file_manifest(const fs::path& path, const std::string& relative_path, ManifestBuild& build,
                           const Clock& clock) {
    if (build.entries.size() >= kMaxManifestEntries) {
        return fail("clipboard manifest entry limit exceeded");
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return fail(Error::from_errno("", errno));
    const bool directory = S_ISDIR(st.st_mode);
    if (!directory && !S_ISREG(st.st_mode)) return {};  // a link, a FIFO, a socket or a device

    const auto slash = relative_path.rfind('/');
    const std::string name = slash == std::string::npos ? relative_path : relative_path.substr(slash + 1);
    if (directory) {
        if (build.used.insert(relative_path).second) {
            build.entries.push_back(protocol::ClipFileEntry{.id = 0,
                                                            .kind = protocol::ClipFileKind::Directory,
                                                            .parent_id = std::nullopt,
                                                            .name = name,
                                                            .relative_path = relative_path,
                                                            .size = 0,
                                                            .checksum = 0});
        }
        auto children = list_children(path);
        if (!children) return fail(children.error());
        std::set<std::string> siblings;
        for (const Child& child : *children) {
            const fs::path child_path = path / child.name;
            const auto component = final_component_text(child_path);
            if (!component) continue;
            std::string unique = unique_sibling_name(top_level_entry_name(*component), siblings, clock);
            siblings.insert(unique);
            if (auto st2 = build_file_manifest(child_path, relative_path + "/" + unique, build, clock); !st2) return st2;
        }
        return {};
    }

    if (!build.used.insert(relative_path).second) return {};
    const auto size = static_cast<std::uint64_t>(st.st_size);
    build.entries.push_back(protocol::ClipFileEntry{.id = 0,
                                                    .kind = protocol::ClipFileKind::File,
                                                    .parent_id = std::nullopt,
                                                    .name = name,
                                                    .relative_path = relative_path,
                                                    .size = size,
                                                    .checksum = 0});
    build.files.push_back(SourceFile{.source_path = path,
                                     .name = name,
                                     .relative_path = relative_path,
                                     .id = 0,
                                     .size = size,
                                     .modified = windows_file_time(st.st_mtim.tv_sec, st.st_mtim.tv_nsec)});
    return {};
}

std::uint64_t directory_source_id(std::string_view relative_path) {
    Fnv1a64 h;
    h.update(kDirectoryIdTag);
    hash_sized(h, relative_path);
    return nonzero_id(h.value());
}

std::uint64_t file_source_id(std::uint64_t index, const SourceFile& file) {
    Fnv1a64 h;
    h.update(kFileIdTag);
    h.update_u64(index);
    hash_sized(h, process::lossy_utf8(file.source_path.native()));
    hash_sized(h, file.relative_path);
    h.update(file.name);
    h.update_u64(file.size);
    // The time is read again here, links followed, as seconds and nanoseconds since 1970.
    struct stat st {};
    if (::stat(file.source_path.c_str(), &st) == 0 && st.st_mtim.tv_sec >= 0) {
        h.update_u64(static_cast<std::uint64_t>(st.st_mtim.tv_sec));
        h.update_u64(static_cast<std::uint64_t>(st.st_mtim.tv_nsec));
    } else {
        h.update_u64(0);
    }
    return nonzero_id(h.value());
}

FileManifest finish_file_manifest(ManifestBuild build) {
    FileManifest m{std::move(build.entries), std::move(build.files)};
    std::stable_sort(m.entries.begin(), m.entries.end(), entry_before);
    std::stable_sort(m.files.begin(), m.files.end(),
                     [](const SourceFile& a, const SourceFile& b) { return a.relative_path < b.relative_path; });
    std::unordered_map<std::string_view, std::uint64_t> file_ids;
    for (std::size_t i = 0; i < m.files.size(); ++i) {
        m.files[i].id = file_source_id(i, m.files[i]);
        file_ids.emplace(m.files[i].relative_path, m.files[i].id);
    }
    for (auto& e : m.entries) {
        const auto parent = parent_relative_path(e.relative_path);
        e.parent_id = parent && !parent->empty() ? std::optional(directory_source_id(*parent)) : std::nullopt;
        if (e.kind == protocol::ClipFileKind::Directory) {
            e.id = directory_source_id(e.relative_path);
        } else if (auto it = file_ids.find(e.relative_path); it != file_ids.end()) {
            e.id = it->second;
        }
    }
    return m;
}

Result<FileManifest> build_manifest(std::span<const fs::path> paths, const Clock& clock) {
    ManifestBuild build;
    for (const auto& path : paths) {
        const auto component = final_component_text(path);
        if (!component) continue;
        const std::string name = unique_sibling_name(top_level_entry_name(*component), build.used, clock);
        if (auto st = build_file_manifest(path, name, build, clock); !st) return fail(st.error());
    }
    return finish_file_manifest(std::move(build));
}

}  // namespace korvane::clipboard

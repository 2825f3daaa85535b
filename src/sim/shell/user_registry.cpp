#include "sim/shell/user_registry.hpp"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "config/paths.hpp"
#include "util/fs.hpp"

namespace korvane::sim {

namespace fs = std::filesystem;

namespace {

// Registry names compare without regard to ASCII case; every byte outside a small safe set is
// written as %XX, so no name can climb out of its folder or collide with the store's own files.
std::string encode_component(std::string_view name) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : name) {
        if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

std::string value_file_name(std::string_view name) { return "v" + encode_component(name); }

Error reg_error(const std::string& what, int code) { return Error(what, code); }

}  // namespace

Result<fs::path> UserRegistry::store_root() const {
    if (root_) return *root_;
    auto data = config::data_dir();
    if (!data) return fail(reg_error("no user profile folder for the registry", win::kErrorFileNotFound));
    return data->parent_path() / "korvane-sim-registry";
}

Result<fs::path> UserRegistry::key_folder(std::string_view subkey) const {
    auto root = store_root();
    if (!root) return fail(root.error());
    fs::path folder = *root / "HKCU";
    std::size_t start = 0;
    while (start <= subkey.size()) {
        const auto end = subkey.find('\\', start);
        const auto part = subkey.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!part.empty()) folder /= "k" + encode_component(part);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return folder;
}

win::RegKey UserRegistry::add(OpenKey k) {
    std::lock_guard lock(mu_);
    const win::RegKey key = next_++;
    keys_.emplace(key, std::move(k));
    return key;
}

Result<UserRegistry::OpenKey> UserRegistry::find(win::RegKey key) const {
    std::lock_guard lock(mu_);
    auto it = keys_.find(key);
    if (it == keys_.end()) return fail(reg_error("invalid registry key handle", 6));
    return it->second;
}

Result<win::RegKey> UserRegistry::create_key(std::string_view subkey) {
    auto folder = key_folder(subkey);
    if (!folder) return fail(folder.error());
    if (auto st = create_private_dirs(*folder); !st) return fail(st.error());
    return add(OpenKey{*folder, true});
}

Result<win::RegKey> UserRegistry::open_key_read(std::string_view subkey) {
    auto folder = key_folder(subkey);
    if (!folder) return fail(folder.error());
    std::error_code ec;
    if (!fs::is_directory(*folder, ec)) {
        return fail(reg_error("The system cannot find the file specified.", win::kErrorFileNotFound));
    }
    return add(OpenKey{*folder, false});
}

Status UserRegistry::set_value(win::RegKey key, std::string_view name, std::uint32_t type,
                               std::span<const std::uint8_t> data) {
    auto k = find(key);
    if (!k) return fail(k.error());
    if (!k->writable) return fail(reg_error("Access is denied.", 5));
    std::vector<std::uint8_t> bytes(4);
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(type >> (8 * i));
    bytes.insert(bytes.end(), data.begin(), data.end());
    return write_file_atomic(k->folder / value_file_name(name), bytes);
}

Status UserRegistry::delete_value(win::RegKey key, std::string_view name) {
    auto k = find(key);
    if (!k) return fail(k.error());
    if (!k->writable) return fail(reg_error("Access is denied.", 5));
    std::error_code ec;
    if (!fs::remove(k->folder / value_file_name(name), ec)) {
        if (ec) return fail(Error::from_errno("delete registry value", ec.value()));
        return fail(reg_error("The system cannot find the file specified.", win::kErrorFileNotFound));
    }
    return {};
}

Result<win::RegValueInfo> UserRegistry::query_value(win::RegKey key, std::string_view name,
                                                    std::span<std::uint8_t> buffer) {
    auto k = find(key);
    if (!k) return fail(k.error());
    auto bytes = read_file(k->folder / value_file_name(name));
    if (!bytes) return fail(reg_error("The system cannot find the file specified.", win::kErrorFileNotFound));
    if (bytes->size() < 4) return fail(reg_error("The configuration registry database is corrupt.", 1015));
    std::uint32_t type = 0;
    for (int i = 0; i < 4; ++i) type |= static_cast<std::uint32_t>((*bytes)[i]) << (8 * i);
    const std::size_t size = bytes->size() - 4;
    if (size > buffer.size()) return fail(reg_error("More data is available.", win::kErrorMoreData));
    std::copy(bytes->begin() + 4, bytes->end(), buffer.begin());
    return win::RegValueInfo{type, size};
}

void UserRegistry::close_key(win::RegKey key) {
    std::lock_guard lock(mu_);
    keys_.erase(key);
}

Result<fs::path> UserRegistry::value_path(std::string_view subkey, std::string_view name) const {
    auto folder = key_folder(subkey);
    if (!folder) return fail(folder.error());
    return *folder / value_file_name(name);
}

std::size_t UserRegistry::open_keys() const {
    std::lock_guard lock(mu_);
    return keys_.size();
}

}  // namespace korvane::sim

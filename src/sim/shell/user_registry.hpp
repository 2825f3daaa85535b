#pragma once
// The simulated current-user registry: each key is a folder of a per-user store, each value a file in
// it holding its type and its bytes. The store lies beside the data folder ($XDG_CONFIG_HOME/
// korvane-sim-registry), so every simulated user (and every test that points XDG_CONFIG_HOME elsewhere)
// has a registry of its own. Nothing here writes a desktop autostart entry: a Run value is only data,
// and no login on this machine ever starts a program because of it.
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>

#include "win/registry.hpp"

namespace korvane::sim {

class UserRegistry final : public win::Registry {
public:
    // `root` unset: the store beside the data folder, looked up at each key's opening.
    explicit UserRegistry(std::optional<std::filesystem::path> root = std::nullopt) : root_(std::move(root)) {}

    Result<win::RegKey> create_key(std::string_view subkey) override;
    Result<win::RegKey> open_key_read(std::string_view subkey) override;
    Status set_value(win::RegKey key, std::string_view name, std::uint32_t type,
                     std::span<const std::uint8_t> data) override;
    Status delete_value(win::RegKey key, std::string_view name) override;
    Result<win::RegValueInfo> query_value(win::RegKey key, std::string_view name,
                                          std::span<std::uint8_t> buffer) override;
    void close_key(win::RegKey key) override;

    // The folder of the store in use.
    Result<std::filesystem::path> store_root() const;
    // The value's file, for tests that look at the store directly.
    Result<std::filesystem::path> value_path(std::string_view subkey, std::string_view name) const;
    std::size_t open_keys() const;

private:
    struct OpenKey {
        std::filesystem::path folder;
        bool writable = false;
    };
    Result<std::filesystem::path> key_folder(std::string_view subkey) const;
    Result<OpenKey> find(win::RegKey key) const;
    win::RegKey add(OpenKey k);

    std::optional<std::filesystem::path> root_;
    mutable std::mutex mu_;
    std::map<win::RegKey, OpenKey> keys_;
    win::RegKey next_ = 0x80000100;
};

}  // namespace korvane::sim

#pragma once
// Small fixtures shared by the tests: a private temporary folder and environment overrides that are
// undone at the end of the test. No test touches the real home folder.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "logging.hpp"

namespace korvane::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Sets (or, with nullopt, unsets) environment variables for its lifetime.
class EnvGuard {
public:
    EnvGuard() = default;
    ~EnvGuard();
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;
    void set(const std::string& name, const std::optional<std::string>& value);

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

// A temporary folder used as XDG_CONFIG_HOME, HOME and TMPDIR at once: a fresh simulated user.
class IsolatedHome {
public:
    IsolatedHome();
    const std::filesystem::path& root() const { return dir_.path(); }
    std::filesystem::path data_dir() const { return dir_.path() / "config" / "Korvane"; }
    EnvGuard& env() { return env_; }

private:
    TempDir dir_;
    EnvGuard env_;
};

// Collects log records while alive.
class LogRecorder {
public:
    explicit LogRecorder(logging::Level min_level = logging::Level::Trace);
    struct Record {
        logging::Level level;
        std::string target;
        std::string message;
    };
    std::vector<Record> records() const;
    // True when some record's message contains `text`.
    bool contains(const std::string& text) const;
    std::size_t count(const std::string& text) const;

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<logging::Capture> capture_;
};

std::vector<std::uint8_t> bytes_of(std::initializer_list<int> values);

// Writes a file with its folders, as another program or the user would, bypassing our writers.
void put_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// The copies of a damaged record kept beside it ("<name>.damaged-<millis>"), sorted.
std::vector<std::filesystem::path> kept_aside(const std::filesystem::path& record);
// The bytes of the one copy kept aside, which is then removed; none when there is none. More than one
// fails the test.
std::optional<std::vector<std::uint8_t>> take_kept_aside(const std::filesystem::path& record);

}  // namespace korvane::test

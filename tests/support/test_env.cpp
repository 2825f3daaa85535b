#include "test_env.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>

#include "util/fs.hpp"

namespace korvane::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::random_device rd;
    for (int i = 0; i < 100; ++i) {
        auto p = fs::temp_directory_path() / ("korvane-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
        std::error_code ec;
        if (fs::create_directory(p, ec)) {
            fs::permissions(p, fs::perms::owner_all, ec);
            path_ = p;
            return;
        }
    }
    std::abort();
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

EnvGuard::~EnvGuard() {
    for (auto& [name, value] : saved_) {
        if (value) ::setenv(name.c_str(), value->c_str(), 1);
        else ::unsetenv(name.c_str());
    }
}

void EnvGuard::set(const std::string& name, const std::optional<std::string>& value) {
    if (!saved_.contains(name)) {
        const char* old = std::getenv(name.c_str());
        saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) ::setenv(name.c_str(), value->c_str(), 1);
    else ::unsetenv(name.c_str());
}

IsolatedHome::IsolatedHome() {
    fs::create_directories(dir_.path() / "config");
    fs::create_directories(dir_.path() / "home");
    fs::create_directories(dir_.path() / "tmp");
    env_.set("XDG_CONFIG_HOME", (dir_.path() / "config").string());
    env_.set("HOME", (dir_.path() / "home").string());
    env_.set("TMPDIR", (dir_.path() / "tmp").string());
}

struct LogRecorder::Shared {
    mutable std::mutex mu;
    std::vector<Record> records;
};

LogRecorder::LogRecorder(logging::Level min_level) : shared_(std::make_shared<Shared>()) {
    auto s = shared_;
    capture_ = std::make_unique<logging::Capture>(
        [s](logging::Level l, std::string_view t, std::string_view m) {
            std::lock_guard lock(s->mu);
            s->records.push_back({l, std::string(t), std::string(m)});
        },
        min_level);
}

std::vector<LogRecorder::Record> LogRecorder::records() const {
    std::lock_guard lock(shared_->mu);
    return shared_->records;
}

bool LogRecorder::contains(const std::string& text) const { return count(text) > 0; }

std::size_t LogRecorder::count(const std::string& text) const {
    std::lock_guard lock(shared_->mu);
    std::size_t n = 0;
    for (auto& r : shared_->records) n += r.message.find(text) != std::string::npos;
    return n;
}

std::vector<std::uint8_t> bytes_of(std::initializer_list<int> values) {
    std::vector<std::uint8_t> out;
    for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

void put_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::filesystem::path> kept_aside(const std::filesystem::path& record) {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    const std::string prefix = record.filename().string() + ".damaged-";
    for (const auto& e : std::filesystem::directory_iterator(record.parent_path(), ec)) {
        if (e.path().filename().string().starts_with(prefix)) out.push_back(e.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::optional<std::vector<std::uint8_t>> take_kept_aside(const std::filesystem::path& record) {
    auto kept = kept_aside(record);
    EXPECT_LE(kept.size(), 1u) << record;
    if (kept.empty()) return std::nullopt;
    auto bytes = read_file(kept.front());
    EXPECT_TRUE(bytes) << kept.front();
    std::filesystem::remove_all(kept.front());
    return bytes.value_or(std::vector<std::uint8_t>{});
}

}  // namespace korvane::test

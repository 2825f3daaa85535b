#include "core_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "config/paths.hpp"
#include "util/fs.hpp"

namespace korvane::test {

namespace fs = std::filesystem;

fs::path write_command(const core_ipc::CoreCommand& command) {
    auto path = core_ipc::send_core_command(command);
    EXPECT_TRUE(path) << (path ? "" : path.error().text);
    return path ? *path : fs::path();
}

fs::path put_command_file(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    auto dir = config::ipc_commands_dir();
    EXPECT_TRUE(create_private_dirs(dir));
    auto path = dir / name;
    EXPECT_TRUE(write_file_atomic(path, bytes));
    return path;
}

std::vector<std::string> command_folder_names() {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(config::ipc_commands_dir(), ec), end; !ec && it != end; it.increment(ec)) {
        names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<core_ipc::CoreStatus> read_status() { return core_ipc::read_core_status(); }

std::optional<core_ipc::CoreStatus> wait_for_status(const std::function<bool(const core_ipc::CoreStatus&)>& accept,
                                                    std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::optional<core_ipc::CoreStatus> last;
    for (;;) {
        if (auto s = read_status()) {
            last = std::move(s);
            if (accept(*last)) return last;
        }
        if (std::chrono::steady_clock::now() >= deadline) return last;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace korvane::test

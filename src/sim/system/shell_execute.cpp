// ShellExecuteExW on this machine: the file is started through the process runner and the handle
// waits for it. There is no elevation prompt; a "runas" child is told it is elevated through
// KORVANE_SIM_ELEVATED, which the simulated system's tools honour.
#include <string>
#include <vector>

#include "process/process.hpp"
#include "win/shell_execute.hpp"

namespace korvane::win {

namespace {

// The inverse of the quoting that callers apply to a single argument: a text wrapped in double quotes
// with its inner quotes escaped by a backslash is one argument; anything else is taken whole, and
// an empty text is no argument.
std::vector<std::string> split_parameters(const std::string& p) {
    if (p.empty()) return {};
    if (p.size() >= 2 && p.front() == '"' && p.back() == '"') {
        std::string inner = p.substr(1, p.size() - 2);
        std::string arg;
        for (std::size_t i = 0; i < inner.size(); ++i) {
            if (inner[i] == '\\' && i + 1 < inner.size() && inner[i + 1] == '"') {
                arg.push_back('"');
                ++i;
            } else {
                arg.push_back(inner[i]);
            }
        }
        return {arg};
    }
    return {p};
}

class SimProcessHandle final : public ProcessHandle {
public:
    explicit SimProcessHandle(process::Child child) : child_(std::move(child)) {}

    void wait() override {
        if (waited_) return;
        waited_ = true;
        // The elevated copy runs in a console of its own on Windows; its output is not ours to show.
        if (auto out = child_.wait(); out && out->status.code) {
            code_ = static_cast<std::uint32_t>(*out->status.code);
        }
    }
    std::optional<std::uint32_t> exit_code() override { return waited_ ? code_ : std::nullopt; }

private:
    process::Child child_;
    bool waited_ = false;
    std::optional<std::uint32_t> code_;
};

}  // namespace

Result<std::unique_ptr<ProcessHandle>> shell_execute_ex(const ShellExecuteRequest& request) {
    process::Command cmd;
    cmd.program = request.file.string();
    cmd.args = split_parameters(request.parameters);
    if (request.verb == "runas") cmd.env.emplace_back(std::string(kSimElevatedVariable), "1");
    auto child = process::spawn(cmd);
    if (!child) return fail(child.error());
    return std::unique_ptr<ProcessHandle>(std::make_unique<SimProcessHandle>(std::move(*child)));
}

}  // namespace korvane::win

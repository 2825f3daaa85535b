#include "install/task.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "config/paths.hpp"
#include "util/time.hpp"

namespace korvane::install {

const std::string_view CORE_TASK_DEFINITION =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<Task version="1.4" xmlns="http://schemas.microsoft.com/windows/2004/02/mit/task">
  <RegistrationInfo>
    <Author>Korvane</Author>
    <Description>Starts Korvane core when the user logs on.</Description>
  </RegistrationInfo>
  <Triggers>
    <LogonTrigger>
      <Enabled>true</Enabled>
    </LogonTrigger>
  </Triggers>
  <Principals>
    <Principal id="Author">
      <LogonType>InteractiveToken</LogonType>
      <RunLevel>HighestAvailable</RunLevel>
    </Principal>
  </Principals>
  <Settings>
    <MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>
    <DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>
    <StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>
    <AllowHardTerminate>true</AllowHardTerminate>
    <StartWhenAvailable>true</StartWhenAvailable>
    <RunOnlyIfNetworkAvailable>false</RunOnlyIfNetworkAvailable>
    <IdleSettings>
      <StopOnIdleEnd>false</StopOnIdleEnd>
      <RestartOnIdle>false</RestartOnIdle>
    </IdleSettings>
    <AllowStartOnDemand>true</AllowStartOnDemand>
    <Enabled>true</Enabled>
    <Hidden>false</Hidden>
    <RunOnlyIfIdle>false</RunOnlyIfIdle>
    <WakeToRun>false</WakeToRun>
    <ExecutionTimeLimit>PT0S</ExecutionTimeLimit>
    <Priority>4</Priority>
  </Settings>
  <Actions Context="Author">
    <Exec>
      <Command>{}</Command>
    </Exec>
  </Actions>
</Task>
)";

std::string xml_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

std::string core_task_definition(const std::filesystem::path& core_executable) {
    constexpr std::string_view slot = "{}";
    auto at = CORE_TASK_DEFINITION.find(slot);
    std::string out(CORE_TASK_DEFINITION.substr(0, at));
    out += xml_escape(core_executable.string());
    out += CORE_TASK_DEFINITION.substr(at + slot.size());
    return out;
}

Result<std::filesystem::path> write_task_definition(std::string_view xml) {
    auto dir = config::user_temp_dir();
    if (!dir) return fail(dir.error());
    auto path = *dir / fmt::format("korvane-core-task-{}-{}.xml", ::getpid(),
                                   static_cast<std::uint64_t>(unix_millis_u128()));
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return fail(Error::from_errno("cannot create " + path.string(), errno));
    std::size_t done = 0;
    while (done < xml.size()) {
        ssize_t n = ::write(fd, xml.data() + done, xml.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int e = errno;
            ::close(fd);
            ::unlink(path.c_str());
            return fail(Error::from_errno("cannot write " + path.string(), e));
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) {
        int e = errno;
        ::unlink(path.c_str());
        return fail(Error::from_errno("cannot write " + path.string(), e));
    }
    return path;
}

Status run_checked_command(const process::Command& command, std::string_view context) {
    auto out = process::run(command);
    if (!out) return fail(fmt::format("{}: {}", context, out.error().text));
    if (!out->status.success()) return fail(fmt::format("{} failed: {}", context, process::describe_exit(*out)));
    return {};
}

bool core_task_exists() {
    auto cmd = process::hidden_command("schtasks");
    cmd.args = {"/Query", "/TN", std::string(kCoreTaskName)};
    auto out = process::run(cmd);
    return out && out->status.success();
}

}  // namespace korvane::install

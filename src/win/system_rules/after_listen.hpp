#pragma once
// The core's runtime firewall check: once the TCP listener is bound, make sure the four rules exist for
// the real listening port, adding the missing ones, and tell the user in the interface language what
// failed. It never removes a rule and never retries.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "config/ui_language.hpp"
#include "process/process.hpp"
#include "util/error.hpp"
#include "util/part.hpp"

namespace korvane::system_rules {

inline constexpr std::string_view kLogTarget = "korvane::core";

// The plain check: whether `netsh ... show rule name=NAME` exited with code 0; an error when netsh
// cannot be started.
Result<bool> rule_exists(std::string_view name);

// The failure text of an add that exited non-zero: the configuration-failed text with the name, then
// the output part when the trimmed standard output is not empty, then the error part likewise.
std::string netsh_failure_text(config::UiLanguage language, std::string_view name, const process::Output& output);

// Check the rule and add it when missing; the user-facing error text when either step failed.
std::optional<std::string> ensure_program_rule(config::UiLanguage language, std::string_view name,
                                               std::string_view dir, const std::filesystem::path& program);
std::optional<std::string> ensure_port_rule(config::UiLanguage language, std::string_view name,
                                            std::string_view protocol, std::uint16_t port);

struct RulesFailure {
    std::string summary;
    std::string detail;
};

// Ensures the four rules for this executable and the listening port, each regardless of the others.
// With `running`, a rule is begun only while it is true (the core's stop ends the check between two
// rules).
std::expected<void, RulesFailure> ensure_system_rules(config::UiLanguage language, std::uint16_t listen_port,
                                                      const std::atomic<bool>* running = nullptr);

// The body of the thread that the run function starts. Waits up to 100 rounds of 100 ms for the
// listening port to leave 0, then ensures the rules and logs the outcome; it ends quietly whenever the
// running flag drops, also between two rules. `sleep` defaults to a real sleep.
void apply_system_rules_after_listen(config::UiLanguage language, const std::atomic<bool>& keep_running,
                                     const std::atomic<std::uint16_t>& listen_port,
                                     const std::function<void(std::chrono::milliseconds)>& sleep = {});

// The check as a part of the core: the body on a plain, unnamed thread of its own, which a stop ends
// between the rounds of its wait (a netsh call in progress runs to its end first). `listen_port` is
// the listener's bound port; `keep_alive` is held until the thread has ended (the core's networking
// task token, so that the network's stop waits for the last log line).
class AfterListenCheck final : public CorePart {
public:
    AfterListenCheck(config::UiLanguage language, std::shared_ptr<const std::atomic<std::uint16_t>> listen_port,
                     std::shared_ptr<const void> keep_alive);

    void request_stop() override { thread_.request_stop(); }
    bool finished() const override { return thread_.finished(); }

private:
    std::shared_ptr<const void> keep_alive_;
    PartThread thread_;
};

}  // namespace korvane::system_rules

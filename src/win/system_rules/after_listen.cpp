#include "util/text.hpp"
#include "win/system_rules/after_listen.hpp"

#include <thread>
#include <vector>

#include <fmt/format.h>

#include "logging.hpp"
#include "platform_setup/firewall.hpp"
#include "win/system_rules/texts.hpp"

namespace korvane::system_rules {

namespace {

using config::UiLanguage;

std::optional<std::string> ensure_rule(UiLanguage language, std::string_view name, Text start_failure,
                                       const process::Command& add) {
    auto exists = rule_exists(name);
    if (!exists) return format_text(Text::CheckFailed, language, {name, exists.error().text});
    if (*exists) return std::nullopt;
    auto out = process::run(add);
    if (!out) return format_text(start_failure, language, {out.error().text});
    if (!out->status.success()) return netsh_failure_text(language, name, *out);
    return std::nullopt;
}

}  // namespace

Result<bool> rule_exists(std::string_view name) {
    auto out = process::run(platform_setup::show_rule_command(name, false));
    if (!out) return fail(out.error());
    return out->status.success();
}

std::string netsh_failure_text(UiLanguage language, std::string_view name, const process::Output& output) {
    auto text = format_text(Text::RuleConfigFailed, language, {name});
    auto out = process::lossy_utf8(output.stdout_bytes);
    auto err = process::lossy_utf8(output.stderr_bytes);
    if (auto t = korvane::trim(out); !t.empty()) text += format_text(Text::RuleOutput, language, {t});
    if (auto t = korvane::trim(err); !t.empty()) text += format_text(Text::RuleError, language, {t});
    return text;
}

std::optional<std::string> ensure_program_rule(UiLanguage language, std::string_view name, std::string_view dir,
                                               const std::filesystem::path& program) {
    return ensure_rule(language, name, Text::ProgramRuleWriteFailed,
                       platform_setup::add_program_rule_command(name, dir, program));
}

std::optional<std::string> ensure_port_rule(UiLanguage language, std::string_view name, std::string_view protocol,
                                            std::uint16_t port) {
    return ensure_rule(language, name, Text::PortRuleWriteFailed,
                       platform_setup::add_port_rule_command(name, protocol, port));
}

std::expected<void, RulesFailure> ensure_system_rules(UiLanguage language, std::uint16_t listen_port,
                                                      const std::atomic<bool>* running) {
    auto exe = process::current_exe_path();
    if (!exe) {
        return std::unexpected(RulesFailure{format_text(Text::PathUnknown, language),
                                            format_text(Text::PathUnreadable, language, {exe.error().text})});
    }
    std::vector<std::string> errors;
    const std::function<std::optional<std::string>()> rules[] = {
        [&] { return ensure_program_rule(language, platform_setup::kInboundRuleName, "in", *exe); },
        [&] { return ensure_program_rule(language, platform_setup::kOutboundRuleName, "out", *exe); },
        [&] { return ensure_port_rule(language, platform_setup::tcp_rule_name(listen_port), "TCP", listen_port); },
        [&] {
            return ensure_port_rule(language, platform_setup::kDiscoveryRuleName, "UDP", platform_setup::kDiscoveryUdpPort);
        },
    };
    for (const auto& rule : rules) {
        if (running && !running->load()) break;
        if (auto e = rule()) errors.push_back(std::move(*e));
    }
    if (errors.empty()) return {};
    std::string detail;
    for (const auto& e : errors) detail += (detail.empty() ? "" : "; ") + e;
    return std::unexpected(RulesFailure{format_text(Text::MayBeBlocking, language), std::move(detail)});
}

void apply_system_rules_after_listen(UiLanguage language, const std::atomic<bool>& keep_running,
                                     const std::atomic<std::uint16_t>& listen_port,
                                     const std::function<void(std::chrono::milliseconds)>& sleep) {
    constexpr int kRounds = 100;
    constexpr std::chrono::milliseconds kRound{100};
    std::uint16_t port = 0;
    for (int round = 0; round < kRounds && port == 0; ++round) {
        if (!keep_running.load()) return;
        port = listen_port.load();
        if (port != 0) break;
        if (sleep) sleep(kRound);
        else std::this_thread::sleep_for(kRound);
    }
    if (port == 0) {
        logging::warn(kLogTarget, "[core] timed out waiting for listen port before applying system rules");
        return;
    }
    auto outcome = ensure_system_rules(language, port, &keep_running);
    if (!keep_running.load()) return;
    if (outcome) {
        logging::info(kLogTarget, "[core] {}", format_text(Text::RulesChecked, language));
    } else {
        logging::warn(kLogTarget, "[core] {}: {}", outcome.error().summary, outcome.error().detail);
    }
}

}  // namespace korvane::system_rules

namespace korvane::system_rules {

AfterListenCheck::AfterListenCheck(config::UiLanguage language,
                                   std::shared_ptr<const std::atomic<std::uint16_t>> listen_port,
                                   std::shared_ptr<const void> keep_alive)
    : keep_alive_(std::move(keep_alive)),
      thread_(std::nullopt, [language, listen_port = std::move(listen_port)](const PartThread::Run& run) {
          apply_system_rules_after_listen(language, run.running(), *listen_port,
                                          [&run](std::chrono::milliseconds d) { run.sleep_for(d); });
      }) {}

}  // namespace korvane::system_rules

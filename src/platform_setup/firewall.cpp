#include "platform_setup/firewall.hpp"

#include <fmt/format.h>

#include "elevation/elevation.hpp"
#include "logging.hpp"
#include "util/text.hpp"

namespace korvane::platform_setup {

namespace {

process::Command netsh_rule(std::string_view verb, std::string_view name) {
    auto c = process::hidden_command("netsh");
    c.args = {"advfirewall", "firewall", std::string(verb), "rule", fmt::format("name={}", name)};
    return c;
}

Status checked_add(std::string_view name, const process::Command& command) {
    auto out = process::run(command);
    if (!out) return fail(fmt::format("{}: {}", name, out.error().text));
    if (!out->status.success()) return fail(fmt::format("{}: {}", name, process::describe_exit(*out)));
    return {};
}

}  // namespace

std::string tcp_rule_name(std::uint16_t port) { return fmt::format("Korvane TCP {}", port); }

process::Command add_program_rule_command(std::string_view name, std::string_view dir,
                                          const std::filesystem::path& program) {
    auto c = netsh_rule("add", name);
    for (auto a : {fmt::format("dir={}", dir), std::string("action=allow"), fmt::format("program={}", program.string()),
                   std::string("enable=yes"), std::string("profile=any")}) {
        c.arg(std::move(a));
    }
    return c;
}

process::Command add_port_rule_command(std::string_view name, std::string_view protocol, std::uint16_t port) {
    auto c = netsh_rule("add", name);
    for (auto a : {std::string("dir=in"), std::string("action=allow"), fmt::format("protocol={}", protocol),
                   fmt::format("localport={}", port), std::string("enable=yes"), std::string("profile=any")}) {
        c.arg(std::move(a));
    }
    return c;
}

process::Command show_rule_command(std::string_view name, bool verbose) {
    auto c = netsh_rule("show", name);
    if (verbose) c.arg("verbose");
    return c;
}

process::Command delete_rule_command(std::string_view name) { return netsh_rule("delete", name); }

bool rule_matches(std::string_view name, const std::optional<std::string>& expected_path_lower,
                  std::optional<std::uint16_t> port) {
    auto out = process::run(show_rule_command(name, true));
    if (!out || !out->status.success()) return false;
    auto text = ascii_lower(process::lossy_utf8(out->stdout_bytes) + "\n" + process::lossy_utf8(out->stderr_bytes));
    if (expected_path_lower && text.find(*expected_path_lower) == std::string::npos) return false;
    if (port && text.find(std::to_string(*port)) == std::string::npos) return false;
    return true;
}

bool firewall_rules_missing() {
    auto exe = process::current_exe_path();
    if (!exe) return true;
    auto path = ascii_lower(exe->string());
    return !rule_matches(kInboundRuleName, path, std::nullopt) || !rule_matches(kOutboundRuleName, path, std::nullopt) ||
           !rule_matches(tcp_rule_name(kDefaultTcpPort), std::nullopt, kDefaultTcpPort) ||
           !rule_matches(kDiscoveryRuleName, std::nullopt, kDiscoveryUdpPort);
}

Status remove_firewall_rules() {
    for (const auto& name : {std::string(kInboundRuleName), std::string(kOutboundRuleName),
                             tcp_rule_name(kDefaultTcpPort), std::string(kDiscoveryRuleName)}) {
        if (auto out = process::run(delete_rule_command(name)); !out) return fail(out.error());
    }
    return {};
}

Status add_program_rule(std::string_view name, std::string_view dir, const std::filesystem::path& program) {
    return checked_add(name, add_program_rule_command(name, dir, program));
}

Status add_port_rule(std::string_view name, std::string_view protocol, std::uint16_t port) {
    return checked_add(name, add_port_rule_command(name, protocol, port));
}

Status apply_firewall_rules() {
    auto exe = process::current_exe_path();
    if (!exe) return fail(exe.error());
    if (auto st = remove_firewall_rules(); !st) return st;
    if (auto st = add_program_rule(kInboundRuleName, "in", *exe); !st) return st;
    if (auto st = add_program_rule(kOutboundRuleName, "out", *exe); !st) return st;
    if (auto st = add_port_rule(tcp_rule_name(kDefaultTcpPort), "TCP", kDefaultTcpPort); !st) return st;
    return add_port_rule(kDiscoveryRuleName, "UDP", kDiscoveryUdpPort);
}

void check_firewall_rules_at_start() {
    if (!firewall_rules_missing()) return;
    if (elevation::is_elevated()) {
        if (auto st = apply_firewall_rules(); !st) {
            logging::warn(kLogTarget, "[setup] Windows elevated setup failed: {}", st.error().text);
        }
        return;
    }
    if (auto st = elevation::launch_system_setup_helper(); !st) {
        logging::warn(kLogTarget, "[setup] Windows elevated helper launch failed: {}", st.error().text);
    }
}

}  // namespace korvane::platform_setup

#pragma once
// The four firewall rules that let peers reach the core, written and checked with netsh. This is the
// set-up path that both programs share: it always uses the default TCP port and runs with
// administrator rights (install, the set-up helper, or an elevated start).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "process/process.hpp"
#include "util/error.hpp"

namespace korvane::platform_setup {

inline constexpr std::string_view kLogTarget = "korvane::platform_setup";

inline constexpr std::uint16_t kDefaultTcpPort = 19877;
inline constexpr std::uint16_t kDiscoveryUdpPort = 19876;
inline constexpr std::string_view kInboundRuleName = "Korvane Inbound";
inline constexpr std::string_view kOutboundRuleName = "Korvane Outbound";
inline constexpr std::string_view kDiscoveryRuleName = "Korvane Discovery UDP 19876";

// "Korvane TCP " followed by the port.
std::string tcp_rule_name(std::uint16_t port);

// netsh command lines; values follow their "name=", "dir=", ... prefixes unquoted, one argument each.
process::Command add_program_rule_command(std::string_view name, std::string_view dir,
                                          const std::filesystem::path& program);
process::Command add_port_rule_command(std::string_view name, std::string_view protocol, std::uint16_t port);
process::Command show_rule_command(std::string_view name, bool verbose);
process::Command delete_rule_command(std::string_view name);

// The verbose check: netsh ran, exited 0, and its output (standard output, a line feed, standard
// error; ASCII letters lowered) holds the expected program path (given lowered) and the port.
bool rule_matches(std::string_view name, const std::optional<std::string>& expected_path_lower,
                  std::optional<std::uint16_t> port);

// True when the running executable's path is unknown or any of the four rules does not match.
bool firewall_rules_missing();

// Deletes the four rules; an error only when netsh cannot be started (a rule that is not there is fine).
Status remove_firewall_rules();

// Errors: NAME + ": " + the start error, or NAME + ": status=..., stdout=..., stderr=...".
Status add_program_rule(std::string_view name, std::string_view dir, const std::filesystem::path& program);
Status add_port_rule(std::string_view name, std::string_view protocol, std::uint16_t port);

// Removes the four rules and adds them again for this executable and the default port, so a moved
// executable is picked up. The first error ends it.
Status apply_firewall_rules();

// At program start: when rules are missing, add them (elevated) or run the elevated set-up helper and
// wait for it. Failures are logged; the program goes on in every case.
void check_firewall_rules_at_start();

}  // namespace korvane::platform_setup

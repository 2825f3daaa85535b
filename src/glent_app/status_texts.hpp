#pragma once
// The small texts the main window derives from a core status: the peer count in the interface
// language, byte sizes, the transfer line, and the permission notice (which of the core's recent
// error lines the user should see, which repair buttons they call for, and how tall the notice is).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/ui_language.hpp"
#include "core_ipc/core_status.hpp"

namespace korvane::glent_app {

// "{count}" and the language's suffix (" connected", " 个已连接", ...).
std::string connected_count_text(std::uint64_t count, config::UiLanguage language);

// "1023 B", "1.5 KB", ... "TB" (values of 1024 TB and more stay in TB).
std::string format_byte_size(std::uint64_t bytes);

// "name: done/total (p%)", or "name: done" when the total is 0.
std::string transfer_line(const core_ipc::CoreTransferProgress& transfer);

// The lines worth showing, in order: connection noise never, then only permission, listen and
// firewall problems.
std::vector<std::string> core_error_hint_filter(std::span<const std::string> lines);

inline constexpr float kPermissionNoticeHeightWithout = 92;

struct PermissionNotice {
    bool visible = false;
    std::string text;  // the hints joined by line feeds
    float height = kPermissionNoticeHeightWithout;
    bool needs_accessibility = false;
    bool needs_input_monitoring = false;
    bool needs_device_access = false;
    bool needs_firewall = false;
    friend bool operator==(const PermissionNotice&, const PermissionNotice&) = default;
};

// The notice for the core's recent error lines.
PermissionNotice permission_notice(std::span<const std::string> recent_errors);

}  // namespace korvane::glent_app

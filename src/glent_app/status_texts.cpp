#include "glent_app/status_texts.hpp"

#include <QString>

#include <algorithm>
#include <array>

#include <fmt/format.h>

namespace korvane::glent_app {

namespace {

// The lower-case form as Unicode defines it (not only ASCII), as the notice's words are matched.
std::string lower(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).toLower().toStdString();
}

bool contains_any(std::string_view text, std::initializer_list<std::string_view> parts) {
    return std::any_of(parts.begin(), parts.end(), [&](std::string_view p) { return text.find(p) != std::string_view::npos; });
}

std::size_t scalar_count(std::string_view utf8) {
    std::size_t n = 0;
    for (unsigned char b : utf8) n += (b & 0xC0) != 0x80 ? 1 : 0;
    return n;
}

// Lines as a standard line split counts them: a final line break starts no further line.
std::size_t line_count(std::string_view text) {
    if (text.empty()) return 0;
    std::size_t n = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    return text.back() == '\n' ? n : n + 1;
}

}  // namespace

std::string connected_count_text(std::uint64_t count, config::UiLanguage language) {
    std::string_view suffix = " connected";
    switch (language) {
        case config::UiLanguage::English: suffix = " connected"; break;
        case config::UiLanguage::SimplifiedChinese: suffix = " 个已连接"; break;
        case config::UiLanguage::Japanese: suffix = " 接続"; break;
        case config::UiLanguage::TraditionalChinese: suffix = " 個已連線"; break;
        case config::UiLanguage::French: suffix = " connecté(s)"; break;
        case config::UiLanguage::German: suffix = " verbunden"; break;
    }
    return fmt::format("{}{}", count, suffix);
}

std::string format_byte_size(std::uint64_t bytes) {
    if (bytes < 1024) return fmt::format("{} B", bytes);
    static constexpr std::array<std::string_view, 4> kUnits{"KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes);
    std::size_t unit = 0;
    value /= 1024;
    while (value >= 1024 && unit + 1 < kUnits.size()) {
        value /= 1024;
        ++unit;
    }
    return fmt::format("{:.1f} {}", value, kUnits[unit]);
}

std::string transfer_line(const core_ipc::CoreTransferProgress& t) {
    if (t.total_bytes == 0) return fmt::format("{}: {}", t.name, format_byte_size(t.transferred_bytes));
    const double percent = std::clamp(
        static_cast<double>(t.transferred_bytes) / static_cast<double>(t.total_bytes) * 100.0, 0.0, 100.0);
    return fmt::format("{}: {}/{} ({:.1f}%)", t.name, format_byte_size(t.transferred_bytes),
                       format_byte_size(t.total_bytes), percent);
}

std::vector<std::string> core_error_hint_filter(std::span<const std::string> lines) {
    std::vector<std::string> out;
    for (const auto& line : lines) {
        const std::string lc = lower(line);
        if (contains_any(lc, {"failed to connect", "connection to ", "became idle", "refused the connection",
                              "timed out reaching", "peer idle timeout", "rejected peer", "rejected this connection",
                              "group id or password"})) {
            continue;
        }
        if (contains_any(lc, {"权限提示", "權限提示", "permission notice", "failed to listen", "tcp accept", "firewall",
                              "防火墙", "防火牆"})) {
            out.push_back(line);
        }
    }
    return out;
}

PermissionNotice permission_notice(std::span<const std::string> recent_errors) {
    PermissionNotice n;
    const auto hints = core_error_hint_filter(recent_errors);
    if (hints.empty()) return n;
    n.visible = true;
    std::size_t rows = 0;
    for (std::size_t i = 0; i < hints.size(); ++i) {
        const std::string& hint = hints[i];
        if (i > 0) n.text += '\n';
        n.text += hint;
        const std::string lc = lower(hint);
        n.needs_accessibility |= contains_any(hint, {"辅助功能", "輔助功能"}) || contains_any(lc, {"accessibility"});
        n.needs_input_monitoring |= contains_any(hint, {"输入监控", "輸入監控"}) || contains_any(lc, {"input monitoring"});
        n.needs_device_access |= contains_any(hint, {"/dev/uinput", "/dev/input"}) || contains_any(lc, {"uinput", "event*"});
        n.needs_firewall |= contains_any(hint, {"防火墙", "防火牆"}) || contains_any(lc, {"firewall", "tcp port"});
        const std::size_t chars = scalar_count(hint);
        rows += std::max({(chars + 88) / 89, line_count(hint), std::size_t{1}});
    }
    const bool any = n.needs_accessibility || n.needs_input_monitoring || n.needs_device_access || n.needs_firewall;
    const double height = 18.0 * static_cast<double>(rows) + 32 + (any ? 30 : 0);
    n.height = static_cast<float>(std::clamp(height, 74.0, 190.0));
    return n;
}

}  // namespace korvane::glent_app

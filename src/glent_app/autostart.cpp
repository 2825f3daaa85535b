#include "glent_app/autostart.hpp"

#include "config/app_config.hpp"
#include "glent_app/core_control.hpp"
#include "glent_app/status_view.hpp"
#include "glent_app/run_gui.hpp"
#include "logging.hpp"
#include "win/wide_string.hpp"

namespace korvane::glent_app {

namespace {

std::string system_error_text(const Error& e) {
    return e.os_code ? e.text + " (os error " + std::to_string(*e.os_code) + ")" : e.text;
}

std::vector<std::uint8_t> utf16le_with_nul(std::string_view text) {
    const std::u16string wide = win::to_utf16(text);
    std::vector<std::uint8_t> out;
    out.reserve((wide.size() + 1) * 2);
    for (char16_t c : wide) {
        out.push_back(static_cast<std::uint8_t>(c & 0xFF));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    out.push_back(0);
    out.push_back(0);
    return out;
}

// Registry text data: UTF-16LE, trailing NULs dropped, inner NULs of a multi-string made line feeds.
std::string registry_text(std::span<const std::uint8_t> data, std::uint32_t type) {
    std::u16string wide;
    wide.reserve(data.size() / 2);
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
        wide.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    }
    while (!wide.empty() && wide.back() == u'\0') wide.pop_back();
    if (type == win::kRegMultiSz) {
        for (auto& c : wide) {
            if (c == u'\0') c = u'\n';
        }
    }
    return win::to_utf8(wide);
}

}  // namespace

std::string autostart_command_line(const std::filesystem::path& exe) {
    std::string quoted;
    for (char c : exe.string()) {
        if (c == '"') quoted += "\\\"";
        else quoted.push_back(c);
    }
    return "\"" + quoted + "\" " + std::string(kStartMinimizedFlag);
}

Status set_gui_autostart(win::Registry& registry, bool enabled, const CurrentExe& current_exe) {
    auto key = registry.create_key(kRunKeyPath);
    if (!key) return fail("open Windows Run key: " + system_error_text(key.error()));
    Status result;
    if (enabled) {
        if (auto exe = current_exe(); !exe) {
            result = fail(exe.error());
        } else {
            const auto data = utf16le_with_nul(autostart_command_line(*exe));
            if (auto st = registry.set_value(*key, kAutostartValueName, win::kRegSz, data); !st) {
                result = fail("set Windows GUI autostart: " + system_error_text(st.error()));
            }
        }
    } else {
        (void)registry.delete_value(*key, kAutostartValueName);
    }
    registry.close_key(*key);
    return result;
}

bool read_gui_autostart(win::Registry& registry) {
    auto key = registry.open_key_read(kRunKeyPath);
    if (!key) return false;
    std::vector<std::uint8_t> buffer(2048);
    Result<win::RegValueInfo> info;
    for (;;) {
        info = registry.query_value(*key, kAutostartValueName, buffer);
        if (info || info.error().os_code != win::kErrorMoreData) break;
        buffer.resize(buffer.size() * 2);
    }
    registry.close_key(*key);
    if (!info) return false;
    if (info->type != win::kRegSz && info->type != win::kRegExpandSz && info->type != win::kRegMultiSz) return false;
    const std::string text = registry_text(std::span(buffer).first(info->size), info->type);
    return text.find(kStartMinimizedFlag) != std::string::npos;
}

void sync_gui_autostart(win::Registry& registry, bool stored, const CurrentExe& current_exe) {
    if (read_gui_autostart(registry) == stored) return;
    if (auto st = set_gui_autostart(registry, stored, current_exe); !st) {
        logging::warn(kLogTarget, "[gui:glent] failed to sync GUI autostart setting: {}", st.error().text);
    }
}

void set_run_at_login(MainWindow* window, GuiState& state, win::Registry& registry, bool enabled,
                      const CurrentExe& current_exe) {
    if (window) window->set_run_at_login_checked(enabled);
    if (auto st = set_gui_autostart(registry, enabled, current_exe); !st) {
        logging::warn(kLogTarget, "[gui:glent] failed to change GUI autostart setting: {}", st.error().text);
        if (window) {
            window->set_run_at_login_checked(read_gui_autostart(registry));
            window->set_status_text(QString::fromStdString("Failed to update autostart: " + st.error().text));
            window->set_core_running(false);
            fit_status_badge_width(*window);
        }
        return;
    }
    state.with([&](GuiStateFields& f) {
        f.config.autostart = enabled;
        if (auto st = config::write_app_config(f.config); !st) {
            logging::warn(kLogTarget, "[gui:glent] failed to save GUI autostart setting: {}", st.error().text);
        }
    });
}

}  // namespace korvane::glent_app

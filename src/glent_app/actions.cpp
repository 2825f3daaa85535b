#include "glent_app/actions.hpp"

#include <algorithm>
#include <cctype>

#include "config/app_config.hpp"
#include "config/paths.hpp"
#include "config/peer_credential.hpp"
#include "core_ipc/core_command.hpp"
#include "glent_app/status_view.hpp"
#include "logging.hpp"
#include "process/process.hpp"
#include "record/codec.hpp"
#include "screen_layout/model.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace korvane::glent_app {

namespace {

void show_failure(MainWindow& w, const std::string& text) {
    w.set_status_text(QString::fromStdString(text));
    w.set_core_running(false);
    fit_status_badge_width(w);
}

// The remembered peers as this side can read them, and whether the file is there at all. Unlike the
// core's reader this never moves a damaged file aside: the GUI only looks.
struct StoredCredentials {
    std::vector<config::PeerCredential> list;
    bool file_exists = false;
};

StoredCredentials peek_peer_credentials() {
    StoredCredentials out;
    const auto path = config::peer_credentials_path();
    std::error_code ec;
    // Anything but a clear "not there" counts as there, so that nothing is written over it.
    out.file_exists = std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found;
    if (!out.file_exists) return out;
    auto bytes = read_file(path);
    if (!bytes) return out;
    auto list = record::decode<std::vector<config::PeerCredential>>(*bytes);
    if (!list) return out;
    for (auto& c : *list) c = config::unprotect_credential(std::move(c));
    out.list = std::move(*list);
    return out;
}

bool starts_with_scheme(std::string_view url, std::string_view scheme) {
    if (url.size() < scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
    }
    return true;
}

}  // namespace

void save_settings(GuiState& state, const std::string& name, const std::string& password, const CoreSystem& core) {
    state.with([&](GuiStateFields& f) {
        if (name == f.config.share_name && password == f.config.password) return;
        f.config.share_name = name;
        f.config.password = password;
        if (auto st = config::write_app_config(f.config); !st) {
            logging::warn(kLogTarget, "[gui:glent] failed to save settings: {}", st.error().text);
        }
        if (auto st = core_ipc::send_core_command(core_ipc::UpdateSettings{f.config.share_name, f.config.password});
            !st) {
            logging::warn(kLogTarget, "[gui:glent] failed to send settings to core: {}", st.error().text);
        }
        if (!core.core_alive() || !core_status_fresh(core)) {
            if (auto started = ensure_core_running(core); !started) {
                logging::warn(kLogTarget, "[gui:glent] failed to restart core after settings save: {}",
                              started.error().text);
            }
        }
    });
}

void share_settings_edited(const std::shared_ptr<PendingShareSettings>& pending, const std::shared_ptr<GuiState>& state,
                           UiTimers& timers, CoreSystem core, const std::string& name, const std::string& password) {
    std::uint64_t counter = 0;
    {
        std::lock_guard lock(pending->mu);
        counter = ++pending->counter;
        pending->name = name;
        pending->password = password;
    }
    (void)timers.single_shot(kShareSettingsDebounce, [pending, state, counter, core = std::move(core)] {
        std::string n, p;
        {
            std::lock_guard lock(pending->mu);
            if (pending->counter != counter) return;
            n = pending->name;
            p = pending->password;
        }
        save_settings(*state, n, p, core);
    });
}

void save_share_settings(PendingShareSettings& pending, GuiState& state, const CoreSystem& core,
                         const std::string& name, const std::string& password) {
    {
        std::lock_guard lock(pending.mu);
        ++pending.counter;
        pending.name = name;
        pending.password = password;
    }
    save_settings(state, name, password, core);
}

std::optional<SocketAddr> parse_manual_address(std::string_view trimmed) {
    if (auto a = SocketAddr::parse(trimmed)) return a;
    const std::string port = std::to_string(kDefaultPeerPort);
    std::string candidate;
    if (trimmed.starts_with('[') || trimmed.find(':') == std::string_view::npos ||
        trimmed.find('.') != std::string_view::npos) {
        candidate = std::string(trimmed) + ":" + port;
    } else {
        candidate = "[" + std::string(trimmed) + "]:" + port;
    }
    return SocketAddr::parse(candidate);
}

void manual_connect(MainWindow* window, GuiState& state, const std::string& text) {
    if (!window) return;
    const std::string_view trimmed = trim(text);
    if (trimmed.empty()) {
        show_failure(*window, "Enter a peer IP address");
        return;
    }
    const auto addr = parse_manual_address(trimmed);
    if (!addr) {
        show_failure(*window, "Invalid address: " + std::string(trimmed));
        return;
    }
    const StoredCredentials stored = peek_peer_credentials();
    std::optional<config::PeerCredential> credential;
    if (auto it = std::ranges::find_if(stored.list, [&](const auto& c) { return c.addr == *addr; });
        it != stored.list.end()) {
        credential = *it;
    }
    if (auto st = core_ipc::send_core_command(core_ipc::ManualConnect{*addr, credential}); !st) {
        logging::warn(kLogTarget, "[gui:glent] failed to send manual connect command: {}", st.error().text);
        show_failure(*window, "Failed to connect: " + st.error().text);
        return;
    }
    state.with([&](GuiStateFields& f) {
        f.config.manual_address = text;
        (void)config::write_app_config(f.config);
    });
    // Only a missing file is created (holding the empty list). Writing back what was read would turn a
    // file this side cannot decode into an empty list and overwrite a credential the core saved since.
    // The no-replace write keeps a file that the core created meanwhile.
    if (!stored.file_exists) {
        const auto path = config::peer_credentials_path();
        if (create_private_dirs(path.parent_path())) {
            (void)write_new_file(path, record::encode(std::vector<config::PeerCredential>{}));
        }
    }
    window->set_status_text(QString::fromStdString("Connecting to " + addr->to_string()));
    window->set_core_running(true);
    fit_status_badge_width(*window);
}

void set_input_device_shared(MainWindow* window, GuiState& state, const std::string& owner_device_id,
                             const std::string& input_device_id, bool shared) {
    if (window && !window->input_device_control_enabled()) return;
    if (auto st = core_ipc::send_core_command(core_ipc::SetInputDeviceShared{owner_device_id, input_device_id, shared});
        !st) {
        logging::warn(kLogTarget, "[gui:glent] failed to toggle input device sharing: {}", st.error().text);
    }
    state.with([&](GuiStateFields& f) {
        if (!f.last_status) return;
        for (auto& m : f.last_status->machines) {
            if (m.device_id != owner_device_id) continue;
            for (auto& d : m.devices) {
                if (d.id == input_device_id) d.shared = shared;
            }
        }
    });
}

void request_screenshot(GuiState& state, const std::string& node_key) {
    const auto target = state.with([&](GuiStateFields& f) -> std::optional<core_ipc::RequestScreenshot> {
        if (!f.last_status) return std::nullopt;
        for (const auto& node : f.last_status->layout.screens) {
            if (screen_layout::screen_node_key(node) != node_key) continue;
            core_ipc::RequestScreenshot r;
            r.device_id = node.device_id;
            if (const SocketAddr* a = screen_layout::peer_addr(node.id)) r.addr = *a;
            return r;
        }
        return std::nullopt;
    });
    if (!target) {
        logging::warn(kLogTarget, "[gui:glent] screenshot target not found key={}", node_key);
        return;
    }
    if (auto st = core_ipc::send_core_command(*target); !st) {
        logging::warn(kLogTarget, "[gui:glent] failed to request screenshot: {}", st.error().text);
    }
}

Status open_external_url(std::string_view url) {
    // A handler chosen by the desktop for other schemes (file:, a custom one) could open or run local
    // content; the links this program opens are web and mail addresses only.
    if (!starts_with_scheme(url, "http://") && !starts_with_scheme(url, "https://") &&
        !starts_with_scheme(url, "mailto:")) {
        return fail("refused to open a link that is not a web or mail address: " + std::string(url));
    }
    process::Command c;
    c.program = "xdg-open";
    c.arg(std::string(url));
    return process::spawn_detached(c);
}

void open_external_url_logged(std::string_view url) {
    if (auto st = open_external_url(url); !st) {
        logging::warn(kLogTarget, "[gui:glent] failed to open external URL: {}", st.error().text);
    }
}

void open_firewall_settings() {
    process::Command c;
    c.program = "control.exe";
    c.arg("firewall.cpl");
    if (auto st = process::spawn_detached(c); !st) {
        logging::warn(kLogTarget, "[gui:glent] failed to open Windows firewall settings: {}", st.error().text);
    }
}

}  // namespace korvane::glent_app

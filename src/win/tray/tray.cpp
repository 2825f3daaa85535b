#include "win/tray/tray.hpp"

#include <memory>

#include "logging.hpp"
#include "util/fs.hpp"
#include "win/wide_string.hpp"

namespace korvane::win::tray {

namespace {

// What the window keeps in its user data from creation until WM_DESTROY.
struct WindowData {
    std::function<void(std::uint8_t)> send_event;
    std::function<std::string()> show_text;
    std::function<std::string()> quit_text;
};

std::string os_error(std::uint32_t code) { return "os error " + std::to_string(code); }

void show_menu(NotificationArea& area, WindowHandle window, const WindowData& data) {
    Point pt;
    (void)area.get_cursor_pos(pt);
    // Without the foreground the menu would not close when the user clicks elsewhere.
    (void)area.set_foreground_window(window);
    const MenuHandle menu = area.create_popup_menu();
    const std::string show = data.show_text ? data.show_text() : "Show Korvane";
    const std::string quit = data.quit_text ? data.quit_text() : "Quit Korvane";
    (void)area.append_menu(menu, kMfString, kMenuShow, show);
    (void)area.append_menu(menu, kMfSeparator, 0, "");
    (void)area.append_menu(menu, kMfString, kMenuQuit, quit);
    const std::uint32_t chosen =
        area.track_popup_menu(menu, kTpmReturnCmd | kTpmNoNotify | kTpmRightButton, pt.x, pt.y, window);
    (void)area.destroy_menu(menu);
    if (chosen == kMenuQuit) {
        data.send_event(kEventQuit);
    } else if (chosen == kMenuShow) {
        data.send_event(kEventToggle);
    }
}

}  // namespace

void TrayReply::send(WindowHandle window) {
    {
        std::lock_guard lock(mu_);
        if (window_) return;
        window_ = window;
    }
    cv_.notify_all();
}

std::optional<WindowHandle> TrayReply::wait_until(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mu_);
    cv_.wait_until(lock, deadline, [&] { return window_.has_value(); });
    return window_;
}

std::optional<WindowHandle> TrayReply::peek() {
    std::lock_guard lock(mu_);
    return window_;
}

std::u16string notify_tip(std::string_view text) {
    std::u16string tip = to_utf16(text);
    if (tip.size() > kNotifyTipUnits - 1) {
        tip.resize(kNotifyTipUnits - 1);
        // A surrogate pair cut in half would leave a lone high surrogate at the end.
        if (!tip.empty() && tip.back() >= 0xD800 && tip.back() <= 0xDBFF) tip.pop_back();
    }
    return tip;
}

LResult tray_window_proc(NotificationArea& area, WindowHandle window, std::uint32_t message, WParam wparam,
                         LParam lparam) {
    switch (message) {
        case kWmNcCreate:
            area.set_window_long_ptr(window, kGwlpUserData, lparam);
            return area.def_window_proc(window, message, wparam, lparam);
        case kWmClose:
            area.destroy_window(window);
            return 0;
        case kWmDestroy: {
            if (auto* data = reinterpret_cast<WindowData*>(area.get_window_long_ptr(window, kGwlpUserData))) {
                delete data;
                area.set_window_long_ptr(window, kGwlpUserData, 0);
            }
            area.post_quit_message(0);
            return 0;
        }
        case kTrayCallbackMessage: {
            auto* data = reinterpret_cast<WindowData*>(area.get_window_long_ptr(window, kGwlpUserData));
            if (!data) return 0;
            const auto mouse = static_cast<std::uint32_t>(lparam);
            if (mouse == kWmLButtonUp || mouse == kWmLButtonDblClk) {
                data->send_event(kEventShow);
            } else if (mouse == kWmRButtonUp) {
                show_menu(area, window, *data);
            }
            return 0;
        }
        default:
            return area.def_window_proc(window, message, wparam, lparam);
    }
}

void tray_thread_main(NotificationArea& area, TraySetup setup) {
    auto run = [&]() -> Status {
        const auto module = area.get_module_handle();
        const ModuleHandle instance = module ? *module : ModuleHandle{};
        TrayWindowClass wc;
        wc.proc = [&area](WindowHandle w, std::uint32_t m, WParam wp, LParam lp) {
            return tray_window_proc(area, w, m, wp, lp);
        };
        wc.instance = instance;
        wc.class_name = std::string(kTrayClassName);
        if (auto atom = area.register_class(wc); !atom) {
            return fail("RegisterClass failed: " + os_error(atom.error().code));
        }
        auto data = std::make_unique<WindowData>(WindowData{setup.send_event, setup.show_text, setup.quit_text});
        auto window = area.create_message_window(std::string(kTrayClassName), instance,
                                                 reinterpret_cast<LParam>(data.get()));
        if (!window) return fail("CreateWindow failed: " + os_error(window.error().code));
        (void)data.release();  // the window's WM_DESTROY frees it from now on

        IconHandle icon = 0;
        if (setup.icon_dir) {
            if (auto dir = setup.icon_dir()) {
                const auto path = *dir / std::string(kTrayIconFileName);
                if (write_file_atomic(path, setup.icon_bytes)) {
                    if (auto loaded = area.load_icon_file(path, 16, 16)) icon = *loaded;
                }
            }
        }
        if (icon == 0) icon = area.load_default_application_icon();

        NotifyIconData nid;
        nid.window = *window;
        nid.id = kTrayIconId;
        nid.flags = kNifMessage | kNifIcon | kNifTip;
        nid.callback_message = kTrayCallbackMessage;
        nid.icon = icon;
        nid.tip = notify_tip(setup.tooltip);
        if (!area.shell_notify_icon(kNimAdd, nid)) {
            area.destroy_window(*window);
            return fail("Shell_NotifyIcon ADD failed");
        }
        if (setup.reply) setup.reply->send(*window);

        Message msg;
        while (area.get_message(msg) > 0) {
            area.translate_message(msg);
            area.dispatch_message(msg);
        }
        (void)area.shell_notify_icon(kNimDelete, nid);
        return {};
    };
    if (auto st = run(); !st) logging::error(kLogTarget, "Tray thread error: {}", st.error().text);
}

}  // namespace korvane::win::tray

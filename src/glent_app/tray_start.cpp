#include "glent_app/tray_start.hpp"

#include <QFile>

#include <pthread.h>

#include <atomic>
#include <system_error>

#include "config/paths.hpp"
#include "win/tray/tray.hpp"

namespace korvane::glent_app {

std::vector<std::uint8_t> tray_icon_bytes() {
    QFile f(QStringLiteral(":/korvane/korvane-app-icon.ico"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = f.readAll();
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

void start_tray(TrayHandle& tray, win::NotificationArea& area, std::vector<std::uint8_t> icon_bytes,
                std::chrono::milliseconds wait) {
    auto events = std::make_shared<TrayEventQueue>();
    auto show = std::make_shared<TrayLabelCell>(std::string(kTrayShowLabel));
    auto quit = std::make_shared<TrayLabelCell>(std::string(kTrayQuitLabel));
    auto reply = std::make_shared<win::tray::TrayReply>();
    auto finished = std::make_shared<std::atomic<bool>>(false);

    win::tray::TraySetup setup;
    setup.send_event = [events](std::uint8_t e) { events->push(e); };
    setup.reply = reply;
    setup.tooltip = "Korvane";
    setup.show_text = [show] { return show->get(); };
    setup.quit_text = [quit] { return quit->get(); };
    setup.icon_bytes = std::move(icon_bytes);
    setup.icon_dir = [] { return config::user_temp_dir(); };

    TrayState state;
    state.events = events;
    state.show_label = show;
    state.quit_label = quit;
    try {
        state.thread = std::thread([&area, setup = std::move(setup), finished]() mutable {
            ::pthread_setname_np(::pthread_self(), std::string(win::tray::kTrayThreadName).c_str());
            win::tray::tray_thread_main(area, std::move(setup));
            finished->store(true);
        });
    } catch (const std::system_error&) {
        // No tray; the GUI runs without one.
        return;
    }
    const auto answered = reply->wait_until(std::chrono::steady_clock::now() + wait);
    state.window = answered ? answered->value : 0;
    state.post_close = [&area](std::uintptr_t window) {
        (void)area.post_message(win::WindowHandle{window}, win::kWmClose, 0, 0);
    };
    state.late_window = [reply]() -> std::uintptr_t {
        const auto late = reply->peek();
        return late ? late->value : 0;
    };
    state.finished = finished;
    tray.install(std::move(state));
}

}  // namespace korvane::glent_app

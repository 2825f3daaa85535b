// The secondary windows of a running session under Xvfb: the settings dialog at a first start
// (centred, modal, its save), the close request, the popups at the pointer. The same program runs
// again at 150 % (QT_SCALE_FACTOR=1.5), so the placement holds in physical pixels at both scales.
#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <cmath>

#include "config/app_config.hpp"
#include "config/paths.hpp"
#include "glent_app/run_gui.hpp"
#include "gui_support.hpp"
#include "sim/shell/shell.hpp"
#include "test_env.hpp"

namespace korvane {
namespace {

using namespace glent_app;
using namespace std::chrono_literals;

// Equal up to the one physical pixel that a window's logical position can miss at a fractional scale.
::testing::AssertionResult placed_at(const PhysicalRect& got, const PhysicalRect& want) {
    const bool near = std::abs(got.left - want.left) <= 1 && std::abs(got.top - want.top) <= 1 && got.width == want.width &&
                      got.height == want.height;
    if (near) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "placed at " << got.left << "," << got.top << " " << got.width << "x" << got.height
                                         << ", wanted " << want.left << "," << want.top << " " << want.width << "x"
                                         << want.height;
}

std::string scale_tag() {
    const double s = QGuiApplication::primaryScreen()->devicePixelRatio();
    return s > 1.01 ? "-150" : "";
}

struct Dialog : ::testing::Test {
    test::IsolatedHome home;
    sim::Shell shell;

    std::unique_ptr<GuiSession> start(std::vector<std::string> args = {}) {
        GuiRunOptions options;
        options.args = std::move(args);
        options.core = test::quiet_core_system();
        options.platform = shell.platform();
        auto s = GuiSession::start(std::move(options));
        EXPECT_TRUE(s) << (s ? "" : s.error().text);
        return s ? std::move(*s) : nullptr;
    }

    // A session whose share name is set, so no settings dialog comes up, with its main window exposed.
    std::unique_ptr<GuiSession> start_with_share_name() {
        config::AppConfig c;
        c.share_name = "office";
        if (!config::write_app_config(c)) return nullptr;
        auto s = start();
        if (s && !test::wait_exposed(*s->window())) return nullptr;
        return s;
    }

    // The rectangle centred on the main window, as the placement computes it.
    static PhysicalRect centred(GuiSession& s, DialogSize size) {
        auto& d = s.dialogs();
        const auto work = [](PhysicalPoint) -> std::optional<WorkArea> {
            QScreen* screen = QGuiApplication::primaryScreen();
            const double k = screen->devicePixelRatio();
            const QRect a = screen->availableGeometry();
            return WorkArea{int(std::lround(a.x() * k)), int(std::lround(a.y() * k)),
                            int(std::lround((a.x() + a.width()) * k)), int(std::lround((a.y() + a.height()) * k))};
        };
        return place_centered(d.window_screen_rect(s.window()), d.scale(), size.w, size.h, work);
    }
};

TEST_F(Dialog, AFirstStartShowsTheSettingsDialogCentredAndModalAndItsSaveIsStored) {
    auto s = start({"--korvane-start-minimized"});
    ASSERT_TRUE(s);
    auto& d = s->dialogs();
    QQuickWindow* settings = d.settings_window();
    ASSERT_TRUE(test::pump_until([&] { return settings->isExposed(); }, 5s));
    // Shown over the main window even though the start asked for the tray only.
    EXPECT_TRUE(s->window()->isVisible());
    EXPECT_TRUE(s->main_window().settings_open());
    EXPECT_EQ(settings->modality(), Qt::WindowModal);
    EXPECT_EQ(settings->transientParent(), s->window());
    EXPECT_EQ(d.settings().share_hint(), "Set a share name before using Korvane. Password is optional.");
    // The main window is disabled and owns the dialog.
    auto& seam = s->window_control().seam();
    const auto dialog_handle = seam.native_window(settings->winId());
    const auto main_handle = s->window_control().main_window_handle();
    EXPECT_EQ(shell.windows().owner(dialog_handle), main_handle);
    EXPECT_FALSE(shell.windows().enabled(main_handle));
    QTest::qWait(60);  // the 30 ms re-placement
    const PhysicalRect expect = centred(*s, kSettingsSize);
    EXPECT_TRUE(placed_at(d.window_screen_rect(settings), expect));
    EXPECT_EQ(settings->width(), 390);
    EXPECT_EQ(settings->height(), 249);

    // The screen as a person sees it: the dialog's white where it was placed.
    QTest::qWait(100);
    QScreen* screen = QGuiApplication::primaryScreen();
    const QImage grab = screen->grabWindow(0).toImage();
    test::save_screenshot(*settings, "settings-at-start" + scale_tag());
    grab.save(QString::fromStdString((test::gui_artifact_dir() / ("screen-settings-at-start" + scale_tag() + ".png")).string()));
    const double k = grab.width() / double(screen->geometry().width());
    const QPoint inside(int((expect.left + 6) / d.scale() * k), int((expect.top + 6) / d.scale() * k));
    EXPECT_EQ(grab.pixelColor(inside), QColor("#ffffff"));

    // A blank name leaves it open; a name with spaces is stored trimmed and sent.
    QMetaObject::invokeMethod(&d.settings(), "settings_save", Q_ARG(QString, "   "), Q_ARG(QString, "pw"));
    QTest::qWait(150);
    EXPECT_TRUE(settings->isVisible());
    QMetaObject::invokeMethod(&d.settings(), "settings_save", Q_ARG(QString, " office "), Q_ARG(QString, " pw "));
    const auto stored = config::read_stored_app_config();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->share_name, "office");
    EXPECT_EQ(stored->password, " pw ");
    bool sent = false;
    for (const auto& c : test::take_core_commands()) {
        if (auto* u = std::get_if<core_ipc::UpdateSettings>(&c)) sent = sent || (u->share_name == "office" && u->password == " pw ");
    }
    EXPECT_TRUE(sent);
    EXPECT_FALSE(s->main_window().settings_open());
    EXPECT_TRUE(test::pump_until([&] { return !settings->isVisible(); }, 2s));
    EXPECT_TRUE(shell.windows().enabled(main_handle));
    s->finish();
}

TEST_F(Dialog, TheMainWindowsCloseOpensTheCloseDialogAndItsOwnCloseHidesIt) {
    auto s = start_with_share_name();
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->dialogs().settings_window()->isVisible());
    s->window()->close();
    QQuickWindow* dialog = s->dialogs().close_dialog_window();
    ASSERT_TRUE(test::pump_until([&] { return dialog->isExposed(); }, 5s));
    EXPECT_TRUE(s->window()->isVisible());
    EXPECT_TRUE(s->main_window().close_dialog_open());
    QTest::qWait(60);
    EXPECT_TRUE(placed_at(s->dialogs().window_screen_rect(dialog), centred(*s, kCloseDialogSize)));
    test::save_screenshot(*dialog, "close-dialog" + scale_tag());
    dialog->close();
    EXPECT_TRUE(test::pump_until([&] { return !dialog->isVisible(); }, 2s));
    EXPECT_FALSE(s->main_window().close_dialog_open());
    // Cancel: the flag at once, the dialog after 80 ms.
    s->main_window().show_close_dialog();
    ASSERT_TRUE(test::pump_until([&] { return dialog->isVisible(); }, 2s));
    s->dialogs().close_dialog().close_dialog_cancel();
    EXPECT_FALSE(s->main_window().close_dialog_open());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(test::pump_until([&] { return !dialog->isVisible(); }, 2s));
    s->finish();
}

TEST_F(Dialog, PopupsOpenAtThePointer) {
    auto s = start_with_share_name();
    ASSERT_TRUE(s);
    QCursor::setPos(QPoint(200, 150));
    ASSERT_TRUE(test::pump_until([] { return QCursor::pos() == QPoint(200, 150); }, 2s));
    auto& d = s->dialogs();
    s->main_window().show_recent_connections();
    QQuickWindow* recent = d.recent_window();
    ASSERT_TRUE(test::pump_until([&] { return recent->isExposed(); }, 5s));
    QTest::qWait(60);
    const double k = d.scale();
    EXPECT_EQ(d.window_screen_rect(recent),
              (PhysicalRect{int(std::lround(200 * k)), int(std::lround(150 * k)), physical_length(300, k), physical_length(320, k)}));
    test::save_screenshot(*recent, "recent-popup" + scale_tag());
    // The other popup takes its place; then both go at once.
    s->main_window().show_input_devices();
    QQuickWindow* devices = d.input_devices_window();
    ASSERT_TRUE(test::pump_until([&] { return devices->isExposed(); }, 5s));
    EXPECT_FALSE(recent->isVisible());
    EXPECT_EQ(devices->height(), 172);
    s->main_window().close_popup_windows();
    EXPECT_FALSE(devices->isVisible());
    s->finish();
}

}  // namespace
}  // namespace korvane

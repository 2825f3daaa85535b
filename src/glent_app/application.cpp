#include "glent_app/application.hpp"

#include <QCoreApplication>
#include <QFont>
#include <QQmlComponent>
#include <QQuickStyle>
#include <QSocketNotifier>
#include <QUrl>
#include <QVariantMap>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <utility>

#include "glent_app/concealed_field_accessible.hpp"

namespace korvane::glent_app {

namespace {

// The write end of the signal pipe; the handler may only write a byte.
int g_signal_fd = -1;

void on_quit_signal(int) {
    if (g_signal_fd >= 0) {
        char b = 1;
        (void)!::write(g_signal_fd, &b, 1);
    }
}

int g_read_fd = -1;

}  // namespace

void prepare_web_engine() {
    const char* given = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
    std::string flags = given ? given : "";
    auto add = [&flags](const std::string& flag) {
        if ((" " + flags + " ").find(" " + flag + " ") != std::string::npos) return;
        if (!flags.empty()) flags += ' ';
        flags += flag;
    };
    add("--disable-background-networking");
    if (::geteuid() == 0) add("--no-sandbox");
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.c_str(), 1);
    QtWebEngineQuick::initialize();
}

void insert_font_substitutions() {
    QFont::insertSubstitution(QStringLiteral("Segoe UI"), QStringLiteral("DejaVu Sans"));
    QFont::insertSubstitution(QStringLiteral("Microsoft YaHei UI"), QStringLiteral("Noto Sans CJK SC"));
    QFont::insertSubstitution(QStringLiteral("Yu Gothic UI"), QStringLiteral("Noto Sans CJK JP"));
}

void use_controls_style() { QQuickStyle::setStyle(QStringLiteral("Universal")); }

void prepare_qml_engine(QQmlEngine& engine) {
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    install_concealed_field_accessibility();
}

Result<std::unique_ptr<QQuickWindow>> create_main_window(QQmlEngine& engine, MainWindow& state) {
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Korvane/MainWindow.qml")));
    QVariantMap initial{{QStringLiteral("app"), QVariant::fromValue(&state)}, {QStringLiteral("visible"), false}};
    std::unique_ptr<QObject> object(component.createWithInitialProperties(initial));
    auto* window = qobject_cast<QQuickWindow*>(object.get());
    if (!window) {
        QString messages = component.errorString();
        if (messages.isEmpty()) messages = QStringLiteral("the main window's markup made no window");
        return fail("cannot create the main window: " + messages.trimmed().toStdString());
    }
    object.release();
    return std::unique_ptr<QQuickWindow>(window);
}

QuitOnSignals::QuitOnSignals(QObject* parent) : QObject(parent) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0) return;
    g_read_fd = fds[0];
    g_signal_fd = fds[1];
    notifier_ = new QSocketNotifier(g_read_fd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [] {
        char buf[16];
        while (::read(g_read_fd, buf, sizeof buf) > 0) {
        }
        QCoreApplication::quit();
    });
    struct sigaction sa {};
    sa.sa_handler = on_quit_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
}

QuitOnSignals::~QuitOnSignals() {
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    delete notifier_;
    notifier_ = nullptr;
    if (g_signal_fd >= 0) ::close(std::exchange(g_signal_fd, -1));
    if (g_read_fd >= 0) ::close(std::exchange(g_read_fd, -1));
}

}  // namespace korvane::glent_app

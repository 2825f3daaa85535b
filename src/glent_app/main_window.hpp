#pragma once
// The main window's properties and callbacks as one QObject that the QML markup binds to. Setters
// notify only on a change, so bindings that depend on a property re-run only when it moved. Each
// callback is an invokable that runs the one handler installed for it; a new handler replaces the old,
// and a callback without one does nothing.
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <utility>

// A property with a getter, a setter that notifies only on a change, and its change signal.
#define KORVANE_PROPERTY(type, name, initial)                                          \
    Q_PROPERTY(type name READ name WRITE set_##name NOTIFY name##Changed)              \
public:                                                                                \
    type name() const { return name##_; }                                              \
    void set_##name(const type& value) {                                               \
        if (name##_ == value) return;                                                  \
        name##_ = value;                                                               \
        Q_EMIT name##Changed();                                                        \
    }                                                                                  \
    Q_SIGNAL void name##Changed();                                                     \
                                                                                       \
private:                                                                               \
    type name##_ = initial;

// A callback without arguments.
#define KORVANE_CALLBACK0(name)                                                        \
public:                                                                                \
    Q_INVOKABLE void name() {                                                          \
        if (auto h = name##_handler_) h();                                             \
    }                                                                                  \
    void set_##name##_handler(std::function<void()> handler) { name##_handler_ = std::move(handler); } \
                                                                                       \
private:                                                                               \
    std::function<void()> name##_handler_;

namespace korvane::glent_app {

class MainWindow : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(MainWindowState)

public:
    explicit MainWindow(QObject* parent = nullptr) : QObject(parent) {}

    KORVANE_PROPERTY(QString, window_title, QStringLiteral("Korvane"))
    KORVANE_PROPERTY(QString, version_text, QString())
    KORVANE_PROPERTY(QString, font_family, QString())

    // The title-bar close request; the window itself stays open whatever the handler does.
    KORVANE_CALLBACK0(main_window_close_requested)
};

}  // namespace korvane::glent_app

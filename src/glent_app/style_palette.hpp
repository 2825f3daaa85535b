#pragma once
// The palette that the standard widgets of one window take their colours from. Qt 6.4 reports no colour
// scheme of its own, so the scheme is read off the platform palette: dark when its window colour is
// darker than its text. The window's own elements keep their fixed colours and never read this.
#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace korvane::glent_app {

class StylePaletteGlobal : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(QColor accent READ accent NOTIFY changed)
    Q_PROPERTY(QColor foreground READ foreground NOTIFY changed)
    Q_PROPERTY(QColor control_border READ control_border NOTIFY changed)

public:
    explicit StylePaletteGlobal(QObject* parent = nullptr);
    ~StylePaletteGlobal() override;

    bool dark() const { return dark_; }
    QColor accent() const { return accent_; }
    QColor foreground() const { return foreground_; }
    QColor control_border() const { return control_border_; }

    static constexpr QRgb kLightAccent = 0xff005fb8;
    static constexpr QRgb kDarkAccent = 0xff60cdff;

Q_SIGNALS:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void read_platform_palette();

    bool dark_ = false;
    QColor accent_{kLightAccent};
    QColor foreground_;
    QColor control_border_;
};

}  // namespace korvane::glent_app

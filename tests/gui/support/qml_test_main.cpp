// The QuickTest runner over tests/gui/qml/tst_*.qml, with the program's QML module, fonts and widget
// style, and the test helpers of KorvaneTest.
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

#include <QObject>
#include <QQmlEngine>

#include "glent_app/application.hpp"
#include "qml_test_helpers.hpp"

Q_IMPORT_QML_PLUGIN(KorvanePlugin)

class Setup : public QObject {
    Q_OBJECT
public slots:
    void applicationAvailable() {
        korvane::glent_app::insert_font_substitutions();
        korvane::glent_app::use_controls_style();
        korvane::test::register_qml_test_helpers();
    }
    void qmlEngineAvailable(QQmlEngine* engine) { korvane::glent_app::prepare_qml_engine(*engine); }
};

QUICK_TEST_MAIN_WITH_SETUP(korvane_qml, Setup)

#include "qml_test_main.moc"

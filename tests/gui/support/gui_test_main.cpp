// The main of every gtest GUI program: one QApplication for all its tests, as the program has one.
#include <QApplication>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include "glent_app/application.hpp"

Q_IMPORT_QML_PLUGIN(KorvanePlugin)

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    korvane::glent_app::insert_font_substitutions();
    korvane::glent_app::use_controls_style();
    return RUN_ALL_TESTS();
}

// The main of every gtest GUI program: one QApplication for all its tests, as the program has one.
#include <QApplication>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include "glent_app/application.hpp"
#include "gui_support.hpp"

Q_IMPORT_QML_PLUGIN(KorvanePlugin)

int main(int argc, char** argv) {
#ifdef KORVANE_GUI_TEST_IN_OWN_NETNS
    // A program that reaches servers or starts cores runs only inside a network namespace of its own.
    if (!korvane::test::in_private_network_namespace()) {
        return korvane::test::rerun_in_private_network_namespace(argc, argv);
    }
#endif
    ::testing::InitGoogleTest(&argc, argv);
    korvane::glent_app::prepare_web_engine();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    korvane::glent_app::insert_font_substitutions();
    korvane::glent_app::use_controls_style();
    return RUN_ALL_TESTS();
}

// korvane: the GUI program.
#include <QtQml/qqmlextensionplugin.h>

#include "glent_app/entry.hpp"

Q_IMPORT_QML_PLUGIN(KorvanePlugin)

int main(int argc, char** argv) { return korvane::glent_app::gui_main(argc, argv); }

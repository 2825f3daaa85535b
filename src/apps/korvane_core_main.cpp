// korvane-core: the background program.
#include "logging.hpp"

int main(int /*argc*/, char** /*argv*/) {
    korvane::logging::install();
    return 0;
}

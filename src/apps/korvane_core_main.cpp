// korvane-core: the background program.
#include "core/entry.hpp"

int main(int argc, char** argv) { return korvane::core::core_main(argc, argv); }

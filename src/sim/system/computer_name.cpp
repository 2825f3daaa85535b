// The simulated machine's name: this host's name.
#include <unistd.h>

#include <climits>

#include "win/computer_name.hpp"

namespace korvane::win {

std::optional<std::string> computer_name() {
    char buf[HOST_NAME_MAX + 1] = {};
    if (::gethostname(buf, sizeof buf - 1) != 0) return std::nullopt;
    return std::string(buf);
}

}  // namespace korvane::win

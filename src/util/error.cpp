#include "util/error.hpp"

#include <cstring>

namespace korvane {

Error Error::from_errno(const std::string& context, int code) {
    std::string text = context;
    if (!text.empty()) text += ": ";
    text += std::strerror(code);
    text += " (os error " + std::to_string(code) + ")";
    return Error(std::move(text), code);
}

Error Error::with_context(const std::string& context) const {
    return Error(context + ": " + text, os_code);
}

}  // namespace korvane

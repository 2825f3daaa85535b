#pragma once
// Trimming as the records mean it: leading and trailing Unicode white space (the White_Space property,
// not only ASCII blanks), on UTF-8 text. Bytes that are not valid UTF-8 count as text, never as space.
#include <string_view>

namespace korvane {

std::string_view trim(std::string_view text);

// True when nothing but white space is left after trimming (the empty text included).
bool is_blank(std::string_view text);

}  // namespace korvane

#pragma once
// Text helpers for user-entered values (share names, device ids, configuration lines).
#include <string>
#include <string_view>

namespace korvane {

// Removes leading and trailing white space: ASCII blanks and controls \t \n \v \f \r, and the other
// Unicode White_Space characters (NEL, no-break space, the U+2000 block, ideographic space...), so a
// share name typed with a full-width space matches the same name typed without it. Text that is not
// valid UTF-8 is trimmed of ASCII white space only where it breaks off.
std::string_view trim(std::string_view text);
// The same white space removed from the front only.
std::string_view trim_start(std::string_view text);

// True when nothing but white space is left after trimming (the empty text included).
bool is_blank(std::string_view text);

// ASCII letters lowered; every other byte unchanged.
std::string ascii_lower(std::string_view text);

}  // namespace korvane

#pragma once
// What the core's runtime firewall check tells the user, in the interface language. "{}" marks
// where a value goes.
#include <string>
#include <string_view>

#include "config/ui_language.hpp"

namespace korvane::system_rules {

enum class Text {
    PathUnknown,             // summary: the executable's path is unknown
    PathUnreadable,          // detail, with the lookup error
    CheckFailed,             // netsh could not be called for a check: rule name, error
    ProgramRuleWriteFailed,  // netsh could not be started for a program rule: error
    PortRuleWriteFailed,     // netsh could not be started for a port rule: error
    RuleConfigFailed,        // an add exited non-zero: rule name (output and error parts follow)
    RuleOutput,              // the add's standard output
    RuleError,               // the add's standard error
    MayBeBlocking,           // summary when any rule could not be ensured
    RulesChecked,            // success
};

// The template for a language; a value outside the known languages selects English.
std::string_view text_template(Text text, config::UiLanguage language);

// The template with each "{}" filled by the next value, in order.
std::string format_text(Text text, config::UiLanguage language, std::initializer_list<std::string_view> values = {});

}  // namespace korvane::system_rules

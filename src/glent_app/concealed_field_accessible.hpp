#pragma once
// Assistive technology and password fields. Qt 6.4 hands a password field's plain text to assistive
// technology (as its value and through its text interface), whatever the field shows. A field that
// declares `korvane_conceals_text: true` gets this interface instead: role editable text, the password
// state, its placeholder as description, and no value, no text interface and no children. Setting its
// value still works, through the field's `set_text_from_assistive`, which counts as the user's edit.
namespace korvane::glent_app {

// Installs the accessibility factory for concealed fields; idempotent. It must run before assistive
// technology first asks for a field, which preparing the QML engine guarantees.
void install_concealed_field_accessibility();

}  // namespace korvane::glent_app

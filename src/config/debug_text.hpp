#pragma once
// The field-listing form in which records appear in log lines:
//     AppConfig { language: English, share_name: "office", password: <redacted>, ... }
// Texts are quoted and escaped, an absent optional value is None and a present one Some(value).
#include <concepts>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "util/socket_addr.hpp"

namespace korvane::config {

inline std::string debug_value(std::string_view text) { return fmt::format("{:?}", text); }
inline std::string debug_value(const std::string& text) { return debug_value(std::string_view(text)); }
inline std::string debug_value(bool b) { return b ? "true" : "false"; }
template <std::integral T>
    requires(!std::same_as<T, bool>)
std::string debug_value(T v) { return fmt::format("{}", v); }
inline std::string debug_value(const SocketAddr& a) { return a.to_string(); }
template <class T>
std::string debug_value(const std::optional<T>& v) {
    return v ? "Some(" + debug_value(*v) + ")" : std::string("None");
}

// Secrets never reach a log: a set password shows only that it is set.
inline std::string redacted_secret(std::string_view secret) { return secret.empty() ? "\"\"" : "<redacted>"; }

class FieldList {
public:
    explicit FieldList(std::string_view record_name) : out_(record_name) {}
    template <class T>
    FieldList& field(std::string_view name, const T& value) { return shown(name, debug_value(value)); }
    // A field whose value text the caller has already made (a variant name, a redacted secret).
    FieldList& shown(std::string_view name, std::string_view value_text) {
        out_ += fields_ ? ", " : " { ";
        out_ += name;
        out_ += ": ";
        out_ += value_text;
        fields_ = true;
        return *this;
    }
    std::string finish() const { return fields_ ? out_ + " }" : out_; }

private:
    std::string out_;
    bool fields_ = false;
};

// Base of the fmt formatter of a record that has a to_string (found by argument-dependent lookup):
//     template <> struct fmt::formatter<R> : korvane::config::ToStringFormatter<R> {};
template <class T>
struct ToStringFormatter : fmt::formatter<std::string_view> {
    auto format(const T& v, fmt::format_context& ctx) const {
        return fmt::formatter<std::string_view>::format(to_string(v), ctx);
    }
};

}  // namespace korvane::config

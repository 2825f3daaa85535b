#pragma once
// Errors are values: a text for the log or the user, and the operating-system code when one caused it.
#include <expected>
#include <optional>
#include <string>
#include <utility>

namespace korvane {

struct Error {
    std::string text;
    std::optional<int> os_code;

    Error() = default;
    explicit Error(std::string t, std::optional<int> code = std::nullopt) : text(std::move(t)), os_code(code) {}

    // "context: strerror(code)" from an errno value.
    static Error from_errno(const std::string& context, int code);

    // The same error with "context: " in front of its text.
    Error with_context(const std::string& context) const;

    const std::string& message() const { return text; }
};

template <class T>
using Result = std::expected<T, Error>;

// Success without a value.
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string text) { return std::unexpected(Error(std::move(text))); }
inline std::unexpected<Error> fail(Error e) { return std::unexpected(std::move(e)); }

}  // namespace korvane

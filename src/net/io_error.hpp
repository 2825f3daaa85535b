#pragma once
// The kinds of networking failure that callers act on (the listener's failure texts, the quiet log
// line of a suppressed duplicate). A kind travels as the errno value in `Error::os_code`, so errors
// that the system reports (a refused bind, a reset connection) and the session's own errors are
// sorted the same way.
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace korvane::net {

enum class IoKind {
    Other,
    TimedOut,
    InvalidData,
    PermissionDenied,
    ConnectionAborted,
    NotConnected,
    AddrNotAvailable,
    AddrInUse,
    UnexpectedEof,
    ConnectionReset,
    Interrupted,
    BrokenPipe,
};

// The kind's name as the logs print it (TimedOut, UnexpectedEof, ...).
std::string_view io_kind_name(IoKind kind);

Error io_error(IoKind kind, std::string text);
IoKind io_kind(const Error& e);

}  // namespace korvane::net

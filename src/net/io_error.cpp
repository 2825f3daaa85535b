#include "net/io_error.hpp"

#include <cerrno>

namespace korvane::net {

namespace {
constexpr int kUnexpectedEofCode = 0x10000;
}  // namespace

Error io_error(IoKind kind, std::string text) {
    int code = 0;
    switch (kind) {
        case IoKind::TimedOut: code = ETIMEDOUT; break;
        case IoKind::InvalidData: code = EBADMSG; break;
        case IoKind::PermissionDenied: code = EACCES; break;
        case IoKind::ConnectionAborted: code = ECONNABORTED; break;
        case IoKind::NotConnected: code = ENOTCONN; break;
        case IoKind::AddrNotAvailable: code = EADDRNOTAVAIL; break;
        case IoKind::AddrInUse: code = EADDRINUSE; break;
        // No errno names a clean end of data; a code of our own, outside the system's range, does.
        case IoKind::UnexpectedEof: code = kUnexpectedEofCode; break;
        case IoKind::ConnectionReset: code = ECONNRESET; break;
        case IoKind::Interrupted: code = EINTR; break;
        case IoKind::BrokenPipe: code = EPIPE; break;
        case IoKind::Other: return Error(std::move(text));
    }
    return Error(std::move(text), code);
}

IoKind io_kind(const Error& e) {
    if (!e.os_code) return IoKind::Other;
    switch (*e.os_code) {
        case ETIMEDOUT: return IoKind::TimedOut;
        case EBADMSG: return IoKind::InvalidData;
        case EACCES:
        case EPERM: return IoKind::PermissionDenied;
        case ECONNABORTED: return IoKind::ConnectionAborted;
        case ENOTCONN: return IoKind::NotConnected;
        case EADDRNOTAVAIL: return IoKind::AddrNotAvailable;
        case EADDRINUSE: return IoKind::AddrInUse;
        case kUnexpectedEofCode: return IoKind::UnexpectedEof;
        case ECONNRESET: return IoKind::ConnectionReset;
        case EINTR: return IoKind::Interrupted;
        case EPIPE: return IoKind::BrokenPipe;
        default: return IoKind::Other;
    }
}

}  // namespace korvane::net

namespace korvane::net {

std::string_view io_kind_name(IoKind kind) {
    switch (kind) {
        case IoKind::Other: return "Other";
        case IoKind::TimedOut: return "TimedOut";
        case IoKind::InvalidData: return "InvalidData";
        case IoKind::PermissionDenied: return "PermissionDenied";
        case IoKind::ConnectionAborted: return "ConnectionAborted";
        case IoKind::NotConnected: return "NotConnected";
        case IoKind::AddrNotAvailable: return "AddrNotAvailable";
        case IoKind::AddrInUse: return "AddrInUse";
        case IoKind::UnexpectedEof: return "UnexpectedEof";
        case IoKind::ConnectionReset: return "ConnectionReset";
        case IoKind::Interrupted: return "Interrupted";
        case IoKind::BrokenPipe: return "BrokenPipe";
    }
    return "Other";
}

}  // namespace korvane::net

#include "net/io_error.hpp"

#include <cerrno>

namespace korvane::net {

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
        default: return IoKind::Other;
    }
}

}  // namespace korvane::net

#pragma once
// Remembered peers (peer_credentials.bin): the share name and password to authenticate with when
// connecting to an address.
#include <optional>
#include <string>
#include <vector>

#include "config/debug_text.hpp"
#include "record/codec.hpp"
#include "util/error.hpp"
#include "util/socket_addr.hpp"

namespace korvane::config {

struct PeerCredential {
    SocketAddr addr;  // the lookup key; the encoding keeps no IPv6 scope id
    std::optional<std::string> device_id;
    std::string machine_name;  // kept and carried, read by nothing
    std::string group_id;      // the share name
    std::string password;      // plain in memory, protected in files
    friend bool operator==(const PeerCredential&, const PeerCredential&) = default;
};

template <class Ar>
void record_fields(Ar& ar, PeerCredential& v) {
    ar(v.addr, v.device_id, v.machine_name, v.group_id, v.password);
}

// The list in peer_credentials.bin; empty when the file is missing, cannot be read or any part of it
// fails to decode (never a partial list). A file that cannot be read or decoded is kept aside, with a
// warning, before a writer could replace it with the empty list.
std::vector<PeerCredential> load_peer_credentials();

// Writes the list back (passwords protected), replacing the file atomically; creates the data folder
// (mode 0700) when missing.
Status write_peer_credentials(const std::vector<PeerCredential>& credentials);

// A credential in its stored form and back, for every file that carries one (this list and the
// manual-connect command file).
Result<PeerCredential> protect_credential(PeerCredential credential);
PeerCredential unprotect_credential(PeerCredential credential);

// Field-listing diagnostic text; the password is never shown.
std::string to_string(const PeerCredential& credential);

}  // namespace korvane::config

template <>
struct fmt::formatter<korvane::config::PeerCredential>
    : korvane::config::ToStringFormatter<korvane::config::PeerCredential> {};

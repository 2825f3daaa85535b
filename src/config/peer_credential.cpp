#include "config/peer_credential.hpp"

#include "config/damaged_record.hpp"
#include "config/debug_text.hpp"
#include "config/paths.hpp"
#include "config/stored_password.hpp"
#include "util/fs.hpp"

namespace korvane::config {

std::vector<PeerCredential> load_peer_credentials() {
    const auto path = peer_credentials_path();
    auto bytes = read_record_file(path);
    if (!bytes) return {};
    auto list = record::decode<std::vector<PeerCredential>>(*bytes);
    if (!list) {
        keep_damaged_record(path, list.error().text());
        return {};
    }
    for (auto& c : *list) c = unprotect_credential(std::move(c));
    return std::move(*list);
}

Status write_peer_credentials(const std::vector<PeerCredential>& credentials) {
    auto path = peer_credentials_path();
    if (auto st = create_private_dirs(path.parent_path()); !st) return st;
    std::vector<PeerCredential> stored;
    stored.reserve(credentials.size());
    for (const auto& c : credentials) {
        auto s = protect_credential(c);
        if (!s) return fail(s.error());
        stored.push_back(std::move(*s));
    }
    return write_file_atomic(path, record::encode(stored));
}

Result<PeerCredential> protect_credential(PeerCredential credential) {
    auto password = protect_password(credential.password);
    if (!password) return fail(password.error());
    credential.password = std::move(*password);
    return credential;
}

PeerCredential unprotect_credential(PeerCredential credential) {
    credential.password = unprotect_password(credential.password);
    return credential;
}

std::string to_string(const PeerCredential& v) {
    return FieldList("PeerCredential")
        .field("addr", v.addr)
        .field("device_id", v.device_id)
        .field("machine_name", v.machine_name)
        .field("group_id", v.group_id)
        .shown("password", redacted_secret(v.password))
        .finish();
}

}  // namespace korvane::config

#include "config/app_config.hpp"

#include <openssl/rand.h>

#include <array>
#include <optional>
#include <random>

#include "config/damaged_record.hpp"
#include "config/debug_text.hpp"
#include "config/paths.hpp"
#include "config/stored_password.hpp"
#include "util/text.hpp"
#include "util/fs.hpp"

namespace korvane::config {

namespace {

AppConfig from_form(AppConfig v) { return v; }

AppConfig from_form(LegacyAppConfigWithAutostart v) {
    return {v.language, std::move(v.share_name), std::move(v.password), std::move(v.manual_address),
            std::move(v.device_id), v.autostart, false};
}

AppConfig from_form(LegacyAppConfigWithDeviceId v) {
    return from_form(LegacyAppConfigWithAutostart{std::move(v), true});
}

// The four-field form had no device id; it stays empty here so that a reader can tell a stored id from
// none (load_app_config gives a blank one a new id).
AppConfig from_form(LegacyAppConfig v) { return from_form(LegacyAppConfigWithDeviceId{std::move(v), {}}); }

template <class Form>
std::optional<AppConfig> try_form(std::span<const std::uint8_t> bytes) {
    auto v = record::decode<Form>(bytes);
    if (!v) return std::nullopt;
    return from_form(std::move(*v));
}

// The newest form first: a shorter form also decodes from the front of a longer file.
std::optional<AppConfig> decode_any_form(std::span<const std::uint8_t> bytes) {
    if (auto v = try_form<AppConfig>(bytes)) return v;
    if (auto v = try_form<LegacyAppConfigWithAutostart>(bytes)) return v;
    if (auto v = try_form<LegacyAppConfigWithDeviceId>(bytes)) return v;
    return try_form<LegacyAppConfig>(bytes);
}

AppConfig default_app_config() {
    AppConfig c;
    c.language = detect_ui_language();
    c.device_id = new_device_id();
    c.autostart = true;
    c.option7 = false;
    return c;
}

}  // namespace

std::optional<AppConfig> read_stored_app_config() {
    const auto path = app_config_path();
    auto bytes = read_record_file(path);
    if (!bytes) return std::nullopt;
    auto stored = decode_any_form(*bytes);
    if (!stored) {
        keep_damaged_record(path, "no known form of the record decodes");
        return std::nullopt;
    }
    stored->password = unprotect_password(stored->password);
    return stored;
}

AppConfig load_app_config() {
    auto stored = read_stored_app_config();
    AppConfig config = stored ? std::move(*stored) : default_app_config();
    if (trim(config.device_id).empty()) config.device_id = new_device_id();
    return config;
}

Status write_app_config(const AppConfig& config) {
    auto path = app_config_path();
    if (auto st = create_private_dirs(path.parent_path()); !st) return st;
    AppConfig stored = config;
    auto password = protect_password(config.password);
    if (!password) return fail(password.error());
    stored.password = std::move(*password);
    return write_file_atomic(path, record::encode(stored));
}

std::string new_device_id() {
    std::array<std::uint8_t, 16> b{};
    if (RAND_bytes(b.data(), static_cast<int>(b.size())) != 1) {
        // OpenSSL draws from getrandom(); should it ever fail, random_device reads the same source.
        std::random_device rd;
        for (auto& x : b) x = static_cast<std::uint8_t>(rd());
    }
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += kHex[b[i] >> 4];
        out += kHex[b[i] & 0x0F];
    }
    return out;
}

std::string to_string(const AppConfig& v) {
    return FieldList("AppConfig")
        .shown("language", ui_language_name(v.language))
        .field("share_name", v.share_name)
        .shown("password", redacted_secret(v.password))
        .field("manual_address", v.manual_address)
        .field("device_id", v.device_id)
        .field("autostart", v.autostart)
        .field("option7", v.option7)
        .finish();
}

}  // namespace korvane::config

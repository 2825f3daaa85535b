#pragma once
// The configuration record in app_config.bin, its three older forms, and the device id.
#include <optional>
#include <string>

#include "config/debug_text.hpp"
#include "config/ui_language.hpp"
#include "record/codec.hpp"
#include "util/error.hpp"

namespace korvane::config {

struct AppConfig {
    UiLanguage language = UiLanguage::English;
    std::string share_name;
    // The plain password in memory; the file holds its protected form.
    std::string password;
    std::string manual_address;
    std::string device_id;
    bool autostart = true;
    // Carried as read; nothing gives it a behaviour. False in every new or upgraded record.
    bool option7 = false;
    friend bool operator==(const AppConfig&, const AppConfig&) = default;
};

template <class Ar>
void record_fields(Ar& ar, AppConfig& v) {
    ar(v.language, v.share_name, v.password, v.manual_address, v.device_id, v.autostart, v.option7);
}

// The older, shorter files: each form is the one before it with one more field, and AppConfig adds
// `option7`, so every older encoding is a prefix of a newer one.
struct LegacyAppConfig {
    UiLanguage language = UiLanguage::English;
    std::string share_name;
    std::string password;
    std::string manual_address;
    friend bool operator==(const LegacyAppConfig&, const LegacyAppConfig&) = default;
};

template <class Ar>
void record_fields(Ar& ar, LegacyAppConfig& v) {
    ar(v.language, v.share_name, v.password, v.manual_address);
}

struct LegacyAppConfigWithDeviceId : LegacyAppConfig {
    std::string device_id;
    friend bool operator==(const LegacyAppConfigWithDeviceId&, const LegacyAppConfigWithDeviceId&) = default;
};

template <class Ar>
void record_fields(Ar& ar, LegacyAppConfigWithDeviceId& v) {
    record_fields(ar, static_cast<LegacyAppConfig&>(v));
    ar(v.device_id);
}

struct LegacyAppConfigWithAutostart : LegacyAppConfigWithDeviceId {
    bool autostart = true;
    friend bool operator==(const LegacyAppConfigWithAutostart&, const LegacyAppConfigWithAutostart&) = default;
};

template <class Ar>
void record_fields(Ar& ar, LegacyAppConfigWithAutostart& v) {
    record_fields(ar, static_cast<LegacyAppConfigWithDeviceId&>(v));
    ar(v.autostart);
}

// The configuration from app_config.bin: the newest form that decodes, older forms upgraded, and the
// defaults (with the detected interface language) when the file is missing or nothing decodes (the
// file is then kept aside). A device id that is blank is replaced by a new one. Never fails.
AppConfig load_app_config();

// The configuration as app_config.bin holds it (older forms upgraded, the password unprotected, the
// device id as stored: empty for the four-field form); none when the file is missing or no form decodes.
// A file that exists but cannot be read or decoded is kept aside first (keep_damaged_record), so the
// next write cannot destroy it.
std::optional<AppConfig> read_stored_app_config();

// Writes app_config.bin in the newest form with the password protected, creating the data folder
// (mode 0700) when missing. The file is replaced atomically, so a failure leaves the old one whole.
Status write_app_config(const AppConfig& config);

// A new device id: a random version-4 UUID in lower-case hyphenated text (36 characters), from the
// operating system's random source.
std::string new_device_id();

// Field-listing diagnostic text; the password is never shown.
std::string to_string(const AppConfig& config);

}  // namespace korvane::config

template <>
struct fmt::formatter<korvane::config::AppConfig> : korvane::config::ToStringFormatter<korvane::config::AppConfig> {};

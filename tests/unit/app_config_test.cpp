#include "config/app_config.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <regex>
#include <set>

#include "config/base64.hpp"
#include "config/paths.hpp"
#include "test_env.hpp"
#include "util/fs.hpp"

namespace korvane::config {
namespace {

namespace fs = std::filesystem;
using test::bytes_of;

// AppConfig{German, "ab", "", "m", "id", autostart false, option7 true}; each older form is a prefix.
const std::vector<std::uint8_t> kSevenFieldBytes = bytes_of({
    5, 0, 0, 0,                          // language German
    2, 0, 0, 0, 0, 0, 0, 0, 'a', 'b',    // share_name
    0, 0, 0, 0, 0, 0, 0, 0,              // password (empty)
    1, 0, 0, 0, 0, 0, 0, 0, 'm',         // manual_address        <- end of the 4-field form (31 bytes)
    2, 0, 0, 0, 0, 0, 0, 0, 'i', 'd',    // device_id             <- end of the 5-field form (41)
    0,                                   // autostart false       <- end of the 6-field form (42)
    1,                                   // option7 true
});

std::vector<std::uint8_t> prefix(std::size_t n) { return {kSevenFieldBytes.begin(), kSevenFieldBytes.begin() + n}; }

bool is_device_id(const std::string& s) {
    static const std::regex re("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    return std::regex_match(s, re);
}

void write_raw(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> read_raw(const fs::path& path) {
    auto b = read_file(path);
    return b ? *b : std::vector<std::uint8_t>{};
}

class AppConfigFile : public testing::Test {
protected:
    void SetUp() override {
        // The detected language of new configurations: French.
        home.env().set("LANGUAGE", std::nullopt);
        home.env().set("LC_ALL", std::nullopt);
        home.env().set("LC_MESSAGES", "fr_FR.UTF-8");
        home.env().set("LANG", "en_US.UTF-8");
    }
    test::IsolatedHome home;
};

TEST(AppConfigRecord, GoldenBytesOfEveryForm) {
    AppConfig full{UiLanguage::German, "ab", "", "m", "id", false, true};
    LegacyAppConfig four{UiLanguage::German, "ab", "", "m"};
    LegacyAppConfigWithDeviceId five{four, "id"};
    LegacyAppConfigWithAutostart six{five, false};
    EXPECT_EQ(record::encode(full), kSevenFieldBytes);
    EXPECT_EQ(record::encode(six), prefix(42));
    EXPECT_EQ(record::encode(five), prefix(41));
    EXPECT_EQ(record::encode(four), prefix(31));
    EXPECT_EQ(record::encoded_size(full), kSevenFieldBytes.size());
    EXPECT_EQ(record::decode<AppConfig>(kSevenFieldBytes).value(), full);
    EXPECT_EQ(record::decode<LegacyAppConfigWithAutostart>(prefix(42)).value(), six);
    EXPECT_EQ(record::decode<LegacyAppConfigWithDeviceId>(prefix(41)).value(), five);
    EXPECT_EQ(record::decode<LegacyAppConfig>(prefix(31)).value(), four);
}

TEST_F(AppConfigFile, FallsBackThroughTheOlderForms) {
    const std::string kFresh = "<fresh>";
    struct Case {
        const char* what;
        std::vector<std::uint8_t> file;
        UiLanguage language;
        std::string share_name;
        std::string manual_address;
        std::string device_id;  // kFresh: a new id
        bool autostart;
        bool option7;
    };
    auto with = [](std::vector<std::uint8_t> b, std::size_t at, std::uint8_t v) {
        b[at] = v;
        return b;
    };
    auto extra = kSevenFieldBytes;
    extra.insert(extra.end(), {0xFF, 7, 7});
    auto blank_id = record::encode(AppConfig{UiLanguage::Japanese, "s", "", "", " \t ", false, false});
    const Case cases[] = {
        {"seven fields", kSevenFieldBytes, UiLanguage::German, "ab", "m", "id", false, true},
        {"seven fields and extra bytes", extra, UiLanguage::German, "ab", "m", "id", false, true},
        {"six fields keep autostart", prefix(42), UiLanguage::German, "ab", "m", "id", false, false},
        {"five fields", prefix(41), UiLanguage::German, "ab", "m", "id", true, false},
        {"four fields", prefix(31), UiLanguage::German, "ab", "m", kFresh, true, false},
        {"option7 byte 2 falls to six fields", with(kSevenFieldBytes, 42, 2), UiLanguage::German, "ab", "m", "id",
         false, false},
        {"cut inside device_id", prefix(36), UiLanguage::German, "ab", "m", kFresh, true, false},
        {"language index 7", with(kSevenFieldBytes, 0, 7), UiLanguage::French, "", "", kFresh, true, false},
        {"language index 6", with(kSevenFieldBytes, 0, 6), UiLanguage::French, "", "", kFresh, true, false},
        {"share_name longer than the file", with(kSevenFieldBytes, 11, 0x40), UiLanguage::French, "", "", kFresh,
         true, false},
        {"share_name not UTF-8", with(kSevenFieldBytes, 12, 0xFF), UiLanguage::French, "", "", kFresh, true, false},
        {"empty file", {}, UiLanguage::French, "", "", kFresh, true, false},
        {"cut inside language", prefix(3), UiLanguage::French, "", "", kFresh, true, false},
        {"blank device_id", blank_id, UiLanguage::Japanese, "s", "", kFresh, false, false},
    };
    for (const auto& c : cases) {
        write_raw(app_config_path(), c.file);
        AppConfig got = load_app_config();
        EXPECT_EQ(got.language, c.language) << c.what;
        EXPECT_EQ(got.share_name, c.share_name) << c.what;
        EXPECT_EQ(got.password, "") << c.what;
        EXPECT_EQ(got.manual_address, c.manual_address) << c.what;
        if (c.device_id == kFresh) {
            EXPECT_TRUE(is_device_id(got.device_id)) << c.what << ": " << got.device_id;
        } else {
            EXPECT_EQ(got.device_id, c.device_id) << c.what;
        }
        EXPECT_EQ(got.autostart, c.autostart) << c.what;
        EXPECT_EQ(got.option7, c.option7) << c.what;
        // What no form decodes is kept aside whole, so that no later write can replace it.
        const bool decodes = c.language != UiLanguage::French;
        EXPECT_EQ(fs::exists(app_config_path()), decodes || c.file.empty()) << c.what;
        if (fs::exists(app_config_path())) {
            EXPECT_EQ(read_raw(app_config_path()), c.file) << c.what << ": never written";
        }
        EXPECT_EQ(test::take_kept_aside(app_config_path()),
                  decodes || c.file.empty() ? std::nullopt : std::optional(c.file))
            << c.what;
    }
}

TEST_F(AppConfigFile, MissingFileGivesDefaultsAndWritesNothing) {
    AppConfig got = load_app_config();
    EXPECT_EQ(got.language, UiLanguage::French);
    EXPECT_EQ(got.share_name, "");
    EXPECT_EQ(got.password, "");
    EXPECT_EQ(got.manual_address, "");
    EXPECT_TRUE(is_device_id(got.device_id));
    EXPECT_TRUE(got.autostart);
    EXPECT_FALSE(got.option7);
    EXPECT_FALSE(fs::exists(home.data_dir()));
}

TEST_F(AppConfigFile, FourFieldFileGetsANewDeviceIdOnEveryLoad) {
    write_raw(app_config_path(), prefix(31));
    std::string first = load_app_config().device_id;
    std::string second = load_app_config().device_id;
    EXPECT_TRUE(is_device_id(first));
    EXPECT_TRUE(is_device_id(second));
    EXPECT_NE(first, second);
}

TEST_F(AppConfigFile, WriteCreatesAPrivateFolderAndTheExactBytes) {
    ASSERT_FALSE(fs::exists(home.data_dir()));
    AppConfig c{UiLanguage::German, "ab", "", "m", "id", false, true};
    ASSERT_TRUE(write_app_config(c));
    EXPECT_EQ(read_raw(app_config_path()), kSevenFieldBytes);  // an empty password is stored as empty text
    struct stat st {};
    ASSERT_EQ(::stat(home.data_dir().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The temporary file was renamed into place, not left behind.
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(home.data_dir())) names.insert(e.path().filename().string());
    EXPECT_EQ(names, std::set<std::string>{"app_config.bin"});
}

TEST_F(AppConfigFile, PasswordIsStoredProtectedAndReadBackPlain) {
    AppConfig c{UiLanguage::English, "office", "s3cret-Passw0rd", "10.0.0.2:19877", new_device_id(), true, false};
    ASSERT_TRUE(write_app_config(c));
    auto bytes = read_raw(app_config_path());
    auto stored = record::decode<AppConfig>(bytes).value();
    EXPECT_NE(stored.password, c.password);
    EXPECT_TRUE(base64_decode(stored.password).has_value());
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()).find(c.password), std::string::npos);
    EXPECT_EQ(load_app_config(), c);
}

TEST_F(AppConfigFile, PlainPasswordIsReadAsWrittenAndProtectedOnTheNextWrite) {
    // Written before protection existed; "Zm9v" is valid Base64 but does not unprotect.
    for (std::string plain : {"hunter2", "Zm9v"}) {
        write_raw(app_config_path(), record::encode(AppConfig{UiLanguage::English, "s", plain, "", "id", true, false}));
        AppConfig got = load_app_config();
        EXPECT_EQ(got.password, plain);
        ASSERT_TRUE(write_app_config(got));
        EXPECT_NE(record::decode<AppConfig>(read_raw(app_config_path())).value().password, plain);
        EXPECT_EQ(load_app_config().password, plain);
    }
}

TEST_F(AppConfigFile, TamperedProtectedPasswordFallsBackToTheStoredText) {
    ASSERT_TRUE(write_app_config(AppConfig{UiLanguage::English, "s", "pw", "", "id", true, false}));
    auto stored = record::decode<AppConfig>(read_raw(app_config_path())).value();
    auto blob = base64_decode(stored.password).value();
    blob[blob.size() / 2] ^= 0x01;
    stored.password = base64_encode(blob);
    write_raw(app_config_path(), record::encode(stored));
    EXPECT_EQ(load_app_config().password, stored.password);
}

TEST_F(AppConfigFile, FailedWriteReportsAnErrorAndKeepsTheOldFile) {
    ASSERT_TRUE(write_app_config(AppConfig{UiLanguage::English, "old", "", "", "id", true, false}));
    auto before = read_raw(app_config_path());
    // A folder where the file should be: the rename fails and nothing is lost.
    fs::remove(app_config_path());
    fs::create_directory(app_config_path());
    fs::create_directory(app_config_path() / "x");
    auto st = write_app_config(AppConfig{UiLanguage::English, "new", "", "", "id", true, false});
    EXPECT_FALSE(st);
    fs::remove_all(app_config_path());
    write_raw(app_config_path(), before);
    // The data folder cannot be created: a file stands in its place.
    home.env().set("XDG_CONFIG_HOME", (home.root() / "blocked").string());
    write_raw(home.root() / "blocked", {1});
    EXPECT_FALSE(write_app_config(AppConfig{}));
    home.env().set("XDG_CONFIG_HOME", (home.root() / "config").string());
    EXPECT_EQ(read_raw(app_config_path()), before);
}

TEST_F(AppConfigFile, DamagedProtectionKeyFailsTheWriteInsteadOfStoringPlainText) {
    ASSERT_TRUE(write_app_config(AppConfig{UiLanguage::English, "s", "pw", "", "id", true, false}));
    auto before = read_raw(app_config_path());
    std::ofstream(data_dir_path("protection.key"), std::ios::binary | std::ios::trunc) << "short";
    auto st = write_app_config(AppConfig{UiLanguage::English, "s", "other", "", "id", true, false});
    ASSERT_FALSE(st);
    EXPECT_NE(st.error().text.find("cannot protect the password"), std::string::npos) << st.error().text;
    EXPECT_EQ(read_raw(app_config_path()), before);
}

TEST(DeviceId, IsALowerCaseVersion4Uuid) {
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        std::string id = new_device_id();
        EXPECT_TRUE(is_device_id(id)) << id;
        EXPECT_TRUE(seen.insert(id).second) << id;
    }
}

TEST(AppConfigText, ListsTheFieldsAndHidesThePassword) {
    AppConfig c{UiLanguage::TraditionalChinese, "office", "topsecret", "", "id-1", true, false};
    std::string text = fmt::format("{}", c);
    EXPECT_EQ(text,
              "AppConfig { language: TraditionalChinese, share_name: \"office\", password: <redacted>, "
              "manual_address: \"\", device_id: \"id-1\", autostart: true, option7: false }");
    EXPECT_EQ(text.find("topsecret"), std::string::npos);
    c.password.clear();
    EXPECT_NE(to_string(c).find("password: \"\""), std::string::npos);
}

TEST(UiLanguageRule, FirstPreferredLanguageDecides) {
    struct Case {
        std::vector<std::string> preferred;
        UiLanguage want;
    };
    const Case cases[] = {
        {{"zh-HK"}, UiLanguage::TraditionalChinese},
        {{"zh-Hant"}, UiLanguage::TraditionalChinese},
        {{"ZH-TW"}, UiLanguage::TraditionalChinese},
        {{"zh-MO"}, UiLanguage::TraditionalChinese},
        {{"zh-Hans-CN"}, UiLanguage::SimplifiedChinese},
        {{"zh"}, UiLanguage::SimplifiedChinese},
        {{"ja-JP"}, UiLanguage::Japanese},
        {{"fr-CA"}, UiLanguage::French},
        {{"de-CH"}, UiLanguage::German},
        {{"pt-BR"}, UiLanguage::English},
        {{"pt-BR", "de-DE"}, UiLanguage::English},
        {{"C"}, UiLanguage::English},
        {{}, UiLanguage::English},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ui_language_for_preferred(c.preferred), c.want)
            << (c.preferred.empty() ? std::string("(none)") : c.preferred.front());
    }
}

TEST(UiLanguageRule, PreferredLanguagesComeFromTheLocaleEnvironment) {
    struct Case {
        std::optional<std::string> language, lc_all, lc_messages, lang;
        std::vector<std::string> want;
        UiLanguage detected;
    };
    const Case cases[] = {
        {"fr_CA:de", std::nullopt, std::nullopt, "en_US.UTF-8", {"fr-CA", "de", "en-US"}, UiLanguage::French},
        {std::nullopt, "", "zh_TW.UTF-8", "C", {"zh-TW", "C"}, UiLanguage::TraditionalChinese},
        {"::", std::nullopt, std::nullopt, "ja_JP.eucJP@mod", {"ja-JP"}, UiLanguage::Japanese},
        {std::nullopt, "de_CH.UTF-8", "fr_FR", "zh_CN", {"de-CH", "fr-FR", "zh-CN"}, UiLanguage::German},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}, UiLanguage::English},
    };
    for (const auto& c : cases) {
        test::EnvGuard env;
        env.set("LANGUAGE", c.language);
        env.set("LC_ALL", c.lc_all);
        env.set("LC_MESSAGES", c.lc_messages);
        env.set("LANG", c.lang);
        EXPECT_EQ(preferred_ui_languages(), c.want);
        EXPECT_EQ(detect_ui_language(), c.detected);
    }
}

}  // namespace
}  // namespace korvane::config

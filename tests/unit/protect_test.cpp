#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "config/base64.hpp"
#include "config/paths.hpp"
#include "config/stored_password.hpp"
#include "test_env.hpp"
#include "win/data_protection.hpp"

namespace korvane::config {
namespace {

namespace fs = std::filesystem;

fs::path key_file() { return data_dir_path("protection.key"); }

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

unsigned mode_of(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xFFFFu;
}

TEST(Base64, StandardAlphabetWithPadding) {
    struct Case {
        const char* plain;
        const char* text;
    };
    const Case cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xfb\xff", "+/8="},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base64_encode(bytes(c.plain)), c.text);
        EXPECT_EQ(base64_decode(c.text), bytes(c.plain)) << c.text;
    }
}

TEST(Base64, RejectsAnythingButCanonicalText) {
    for (const char* text : {"Zg=", "Zg", "Z===", "====", "Zm9v====", "Zm=v", "Zm9v\n", " Zm9v", "Zh==", "Zm9=",
                             "Zm9v-_==", "h\xc3\xa9!!"}) {
        EXPECT_FALSE(base64_decode(text).has_value()) << text;
    }
}

TEST(StoredPassword, EmptyStaysEmptyAndNeedsNoKey) {
    test::IsolatedHome home;
    EXPECT_EQ(protect_password("").value(), "");
    EXPECT_EQ(unprotect_password(""), "");
    EXPECT_FALSE(fs::exists(key_file()));
}

TEST(StoredPassword, RoundTripUnderAPrivateKeyFile) {
    test::IsolatedHome home;
    const std::string plain = "pässwörd with spaces ";
    auto a = protect_password(plain).value();
    auto b = protect_password(plain).value();
    EXPECT_NE(a, plain);
    EXPECT_NE(a, b);  // a fresh nonce every time
    EXPECT_TRUE(base64_decode(a).has_value());
    EXPECT_EQ(unprotect_password(a), plain);
    EXPECT_EQ(unprotect_password(b), plain);
    EXPECT_EQ(mode_of(key_file()), 0600u);
    EXPECT_EQ(mode_of(home.data_dir()), 0700u);
    EXPECT_EQ(fs::file_size(key_file()), 32u);
}

TEST(StoredPassword, DamagedBlobsAreTakenAsThePasswordItself) {
    test::IsolatedHome home;
    auto blob = base64_decode(protect_password("pw").value()).value();
    // Version byte, nonce, ciphertext and tag; then a blob cut short and one grown by a byte.
    for (std::size_t at : {std::size_t{0}, std::size_t{5}, std::size_t{13}, blob.size() - 1}) {
        auto damaged = blob;
        damaged[at] ^= 0x80;
        std::string stored = base64_encode(damaged);
        EXPECT_EQ(unprotect_password(stored), stored) << "byte " << at;
    }
    auto shorter = blob;
    shorter.pop_back();
    EXPECT_EQ(unprotect_password(base64_encode(shorter)), base64_encode(shorter));
    auto longer = blob;
    longer.push_back(0);
    EXPECT_EQ(unprotect_password(base64_encode(longer)), base64_encode(longer));
    EXPECT_EQ(unprotect_password("not base64!"), "not base64!");
}

TEST(StoredPassword, AnotherUsersKeyDoesNotUnprotect) {
    std::string stored;
    {
        test::IsolatedHome alice;
        stored = protect_password("alice-pw").value();
    }
    test::IsolatedHome bob;
    EXPECT_EQ(unprotect_password(stored), stored);
    EXPECT_FALSE(fs::exists(key_file()));  // reading never creates a key
}

TEST(StoredPassword, KeyLinkedAsASymlinkIsRefused) {
    test::IsolatedHome home;
    fs::create_directories(home.data_dir());
    std::ofstream(home.root() / "elsewhere", std::ios::binary) << std::string(32, 'k');
    fs::create_symlink(home.root() / "elsewhere", key_file());
    EXPECT_FALSE(win::protect_user_data(bytes("pw")).has_value());
}

TEST(StoredPassword, ProgramsCreatingTheKeyAtOnceAgreeOnOne) {
    test::IsolatedHome home;
    constexpr int kThreads = 8;
    std::vector<std::string> stored(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&stored, i] { stored[i] = protect_password("pw" + std::to_string(i)).value_or("failed"); });
    }
    for (auto& t : threads) t.join();
    for (int i = 0; i < kThreads; ++i) EXPECT_EQ(unprotect_password(stored[i]), "pw" + std::to_string(i));
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(home.data_dir())) ++files;
    EXPECT_EQ(files, 1u);  // the key alone; no temporary key files left
}

}  // namespace
}  // namespace korvane::config

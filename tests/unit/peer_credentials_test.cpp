#include <gtest/gtest.h>

#include <fstream>

#include "config/base64.hpp"
#include "config/paths.hpp"
#include "config/peer_credential.hpp"
#include "test_env.hpp"
#include "util/fs.hpp"

namespace korvane::config {
namespace {

namespace fs = std::filesystem;
using test::bytes_of;

std::array<std::uint8_t, 16> fe80_1() {
    std::array<std::uint8_t, 16> ip{0xfe, 0x80};
    ip[15] = 1;
    return ip;
}

const PeerCredential kV4{SocketAddr::v4({192, 168, 1, 5}, 19877), "dev", "pc", "office", ""};
const std::vector<std::uint8_t> kV4Bytes = bytes_of({
    0, 0, 0, 0, 192, 168, 1, 5, 0xA5, 0x4D,        // IPv4 192.168.1.5:19877
    1, 3, 0, 0, 0, 0, 0, 0, 0, 'd', 'e', 'v',      // device_id Some("dev")
    2, 0, 0, 0, 0, 0, 0, 0, 'p', 'c',              // machine_name
    6, 0, 0, 0, 0, 0, 0, 0, 'o', 'f', 'f', 'i', 'c', 'e',  // group_id
    0, 0, 0, 0, 0, 0, 0, 0,                        // password (empty)
});

const PeerCredential kV6{SocketAddr::v6(fe80_1(), 19877), std::nullopt, "", "g", ""};
const std::vector<std::uint8_t> kV6Bytes = bytes_of({
    1, 0, 0, 0, 0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0xA5, 0x4D,  // [fe80::1]:19877
    0,                                             // device_id None
    0, 0, 0, 0, 0, 0, 0, 0,                        // machine_name
    1, 0, 0, 0, 0, 0, 0, 0, 'g',                   // group_id
    0, 0, 0, 0, 0, 0, 0, 0,                        // password (empty)
});

std::vector<std::uint8_t> list_bytes(std::uint64_t count, std::initializer_list<const std::vector<std::uint8_t>*> records) {
    std::vector<std::uint8_t> out;
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(count >> (8 * i)));
    for (const auto* r : records) out.insert(out.end(), r->begin(), r->end());
    return out;
}

void write_raw(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
}

TEST(PeerCredentialRecord, GoldenBytesForBothAddressFamilies) {
    EXPECT_EQ(record::encode(kV4), kV4Bytes);
    EXPECT_EQ(record::encode(kV6), kV6Bytes);
    EXPECT_EQ(record::decode<PeerCredential>(kV4Bytes).value(), kV4);
    EXPECT_EQ(record::decode<PeerCredential>(kV6Bytes).value(), kV6);
    EXPECT_EQ(record::encode(std::vector<PeerCredential>{kV4, kV6}), list_bytes(2, {&kV4Bytes, &kV6Bytes}));
}

TEST(PeerCredentialFile, AnyFailureGivesTheEmptyList) {
    auto bad_tag = kV6Bytes;
    bad_tag[22] = 2;  // device_id option tag
    auto cut = list_bytes(1, {&kV4Bytes});
    cut.pop_back();
    struct Case {
        const char* what;
        std::optional<std::vector<std::uint8_t>> file;  // none: no file
        std::vector<PeerCredential> want;
    };
    const Case cases[] = {
        {"no file", std::nullopt, {}},
        {"zero bytes", std::vector<std::uint8_t>{}, {}},
        {"count cut short", bytes_of({2, 0, 0}), {}},
        {"count 0", list_bytes(0, {}), {}},
        {"count claims more than follow", list_bytes(2, {&kV4Bytes}), {}},
        {"huge count", list_bytes(1ULL << 62, {&kV4Bytes}), {}},
        {"last record cut short", cut, {}},
        {"bad option tag in the second record", list_bytes(2, {&kV4Bytes, &bad_tag}), {}},
        {"two records", list_bytes(2, {&kV4Bytes, &kV6Bytes}), {kV4, kV6}},
        {"two records and extra bytes", list_bytes(1, {&kV4Bytes, &kV6Bytes}), {kV4}},
    };
    for (const auto& c : cases) {
        test::IsolatedHome home;
        if (c.file) write_raw(peer_credentials_path(), *c.file);
        EXPECT_EQ(load_peer_credentials(), c.want) << c.what;
        // A file that fails to decode is kept aside whole; one that decodes, or holds nothing, stays.
        const bool decodes = !c.file || c.file->empty() || record::decode<std::vector<PeerCredential>>(*c.file);
        if (decodes && c.file) {
            EXPECT_EQ(read_file(peer_credentials_path()).value(), *c.file) << c.what << ": left as it was";
        }
        EXPECT_EQ(test::take_kept_aside(peer_credentials_path()), decodes ? std::nullopt : c.file) << c.what;
    }
}

TEST(PeerCredentialFile, Ipv6ScopeIdIsNotStored) {
    test::IsolatedHome home;
    PeerCredential c = kV6;
    c.addr = SocketAddr::parse("[fe80::1%3]:19877").value();
    ASSERT_EQ(c.addr.scope_id, 3u);
    ASSERT_TRUE(write_peer_credentials({c}));
    EXPECT_EQ(read_file(peer_credentials_path()).value(), list_bytes(1, {&kV6Bytes}));
    auto back = load_peer_credentials();
    ASSERT_EQ(back.size(), 1u);
    EXPECT_TRUE(back[0].addr.is_v6());
    EXPECT_EQ(back[0].addr.ip, fe80_1());
    EXPECT_EQ(back[0].addr.port, 19877);
    EXPECT_EQ(back[0].addr.scope_id, 0u);
}

TEST(PeerCredentialFile, PasswordsAreProtectedAtRestAndPlainFilesStillRead) {
    test::IsolatedHome home;
    PeerCredential plain = kV4;
    plain.password = "letmein";
    // A file written without protection: read as written...
    write_raw(peer_credentials_path(), record::encode(std::vector<PeerCredential>{plain, kV6}));
    auto list = load_peer_credentials();
    ASSERT_EQ(list, (std::vector<PeerCredential>{plain, kV6}));
    // ...and written back protected.
    ASSERT_TRUE(write_peer_credentials(list));
    auto stored = record::decode<std::vector<PeerCredential>>(read_file(peer_credentials_path()).value()).value();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_NE(stored[0].password, "letmein");
    EXPECT_TRUE(base64_decode(stored[0].password).has_value());
    EXPECT_EQ(stored[1].password, "");
    EXPECT_EQ(load_peer_credentials(), list);
}

TEST(PeerCredentialFile, EmptyListIsWrittenAsCountZero) {
    test::IsolatedHome home;
    ASSERT_TRUE(write_peer_credentials({}));
    EXPECT_EQ(read_file(peer_credentials_path()).value(), list_bytes(0, {}));
}

TEST(PeerCredentialText, ListsTheFieldsAndHidesThePassword) {
    PeerCredential c = kV4;
    c.password = "letmein";
    std::string text = fmt::format("{}", c);
    EXPECT_EQ(text,
              "PeerCredential { addr: 192.168.1.5:19877, device_id: Some(\"dev\"), machine_name: \"pc\", "
              "group_id: \"office\", password: <redacted> }");
    EXPECT_NE(to_string(kV6).find("addr: [fe80::1]:19877, device_id: None"), std::string::npos);
}

}  // namespace
}  // namespace korvane::config

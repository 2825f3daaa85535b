#include "crypto/crypto.hpp"

#include <gtest/gtest.h>

#include <string>

#include "hex.hpp"

namespace korvane::crypto {
namespace {

using test::from_hex;
using test::to_hex;

Key key_of(std::string_view hex) {
    Key k{};
    const auto v = from_hex(hex);
    std::copy(v.begin(), v.end(), k.begin());
    return k;
}

Nonce nonce_of(std::string_view hex) {
    Nonce n{};
    const auto v = from_hex(hex);
    std::copy(v.begin(), v.end(), n.begin());
    return n;
}

Bytes bytes(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

TEST(Sha256, KnownAnswers) {
    struct Case {
        std::string input;
        const char* digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(to_hex(sha256(c.input)), c.digest) << c.input.size();
        // Fed in uneven pieces, and reused after finish().
        Sha256 h;
        h.update("junk").finish();
        for (std::size_t at = 0; at < c.input.size(); at += 997) h.update(std::string_view(c.input).substr(at, 997));
        EXPECT_EQ(to_hex(h.finish()), c.digest) << c.input.size();
    }
}

// RFC 8439 section 2.8.2.
const Key kRfcKey = key_of("808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f");
const Nonce kRfcNonce = nonce_of("070000004041424344454647");
const auto kRfcAad = from_hex("50515253c0c1c2c3c4c5c6c7");
constexpr std::string_view kRfcPlain =
    "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, sunscreen would be it.";
const auto kRfcSealed = from_hex(
    "d31a8d34648e60db7b86afbc53ef7ec2a4aded51296e08fea9e2b5a736ee62d63dbea45e8ca9671282fafb69da92728b"
    "1a71de0a9e060b2905d6a5b67ecd3b3692ddbd7f2d778b8c9803aee328091b58fab324e4fad675945585808b4831d7bc"
    "3ff4def08e4b7a9de576d26586cec64b6116"
    "1ae10b594f09e26a7e902ecbd0600691");

TEST(ChaCha20Poly1305, RfcVectorSealsAndOpens) {
    ChaCha20Poly1305 aead;
    std::vector<std::uint8_t> sealed(kRfcPlain.size() + kTagSize);
    ASSERT_TRUE(aead.seal(kRfcKey, kRfcNonce, bytes(kRfcPlain), sealed, kRfcAad));
    EXPECT_EQ(sealed, kRfcSealed);

    std::vector<std::uint8_t> plain(kRfcPlain.size());
    ASSERT_TRUE(aead.open(kRfcKey, kRfcNonce, kRfcSealed, plain, kRfcAad));
    EXPECT_EQ(std::string(plain.begin(), plain.end()), kRfcPlain);
}

TEST(ChaCha20Poly1305, RejectsAnyChange) {
    struct Case {
        const char* what;
        std::size_t flip_at;  // byte of the sealed text to flip, or npos
        bool other_aad;
        bool other_nonce;
    };
    const Case cases[] = {
        {"first ciphertext byte", 0, false, false},
        {"last tag byte", kRfcSealed.size() - 1, false, false},
        {"associated data", std::string::npos, true, false},
        {"nonce", std::string::npos, false, true},
    };
    ChaCha20Poly1305 aead;
    for (const auto& c : cases) {
        auto sealed = kRfcSealed;
        if (c.flip_at != std::string::npos) sealed[c.flip_at] ^= 0x01;
        auto aad = kRfcAad;
        if (c.other_aad) aad[0] ^= 0x01;
        auto nonce = kRfcNonce;
        if (c.other_nonce) nonce[11] ^= 0x01;
        std::vector<std::uint8_t> plain(sealed.size() - kTagSize);
        EXPECT_FALSE(aead.open(kRfcKey, nonce, sealed, plain, aad)) << c.what;
    }
    // The context is still good after failures.
    std::vector<std::uint8_t> plain(kRfcPlain.size());
    EXPECT_TRUE(aead.open(kRfcKey, kRfcNonce, kRfcSealed, plain, kRfcAad));
}

TEST(AeadOneShot, EmptyAssociatedDataKnownAnswersAndShortInput) {
    struct Case {
        std::string_view plain;
        const char* sealed;
    };
    // Computed with two independent implementations of RFC 8439.
    const Case cases[] = {
        {"", "a0784d7a4716f3feb4f64e7f4b39bf04"},
        {"Korvane", "d4149b2b60932529440b1862799ab9656e9c9cbe127d70"},
    };
    for (const auto& c : cases) {
        const auto sealed = aead_seal(kRfcKey, kRfcNonce, bytes(c.plain));
        ASSERT_TRUE(sealed.has_value());
        EXPECT_EQ(to_hex(*sealed), c.sealed);
        const auto opened = aead_open(kRfcKey, kRfcNonce, *sealed);
        ASSERT_TRUE(opened.has_value());
        EXPECT_EQ(std::string(opened->begin(), opened->end()), c.plain);
    }
    const std::vector<std::uint8_t> short_input(kTagSize - 1, 0);
    EXPECT_FALSE(aead_open(kRfcKey, kRfcNonce, short_input).has_value());
    EXPECT_FALSE(aead_open(kRfcKey, kRfcNonce, {}).has_value());
}

// The context keeps its key between calls: it must still follow every change of key and direction,
// and a failed open under a wrong key must not leave that key behind for the next call.
TEST(ChaCha20Poly1305, ReusedContextMatchesFreshOnesAcrossKeysAndDirections) {
    const Key other = key_of("0000000000000000000000000000000000000000000000000000000000000001");
    ChaCha20Poly1305 aead;
    for (const Key* key : {&kRfcKey, &other, &kRfcKey}) {
        const Key* wrong = key == &other ? &kRfcKey : &other;
        std::vector<std::uint8_t> sealed(kRfcPlain.size() + kTagSize);
        ASSERT_TRUE(aead.seal(*key, kRfcNonce, bytes(kRfcPlain), sealed));
        EXPECT_EQ(sealed, aead_seal(*key, kRfcNonce, bytes(kRfcPlain)).value());

        std::vector<std::uint8_t> plain(kRfcPlain.size());
        EXPECT_FALSE(aead.open(*wrong, kRfcNonce, sealed, plain));
        ASSERT_TRUE(aead.open(*key, kRfcNonce, sealed, plain));
        EXPECT_EQ(std::string(plain.begin(), plain.end()), kRfcPlain);
        EXPECT_FALSE(aead.open(*key, nonce_of("000000000000000000000001"), sealed, plain));
    }
}

TEST(ChaCha20Poly1305, RefusesMismatchedOutputSizes) {
    ChaCha20Poly1305 aead;
    std::vector<std::uint8_t> too_small(kRfcPlain.size() + kTagSize - 1);
    EXPECT_FALSE(aead.seal(kRfcKey, kRfcNonce, bytes(kRfcPlain), too_small));
    std::vector<std::uint8_t> too_big(kRfcPlain.size() + 1);
    EXPECT_FALSE(aead.open(kRfcKey, kRfcNonce, kRfcSealed, too_big, kRfcAad));
}

TEST(ConstantTimeEqual, ComparesLengthAndBytes) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    const Case cases[] = {
        {"", "", true},
        {"00112233", "00112233", true},
        {"00112233", "00112232", false},
        {"80112233", "00112233", false},
        {"001122", "00112233", false},
    };
    for (const auto& c : cases) EXPECT_EQ(constant_time_equal(from_hex(c.a), from_hex(c.b)), c.equal) << c.a << " " << c.b;
}

TEST(KeysEqual, AnyDifferingBitMakesKeysUnequal) {
    EXPECT_TRUE(keys_equal(kRfcKey, kRfcKey));
    for (std::size_t at = 0; at < kKeySize; ++at) {
        Key other = kRfcKey;
        other[at] ^= 0x80;
        EXPECT_FALSE(keys_equal(kRfcKey, other)) << at;
    }
}

TEST(RandomBytes, FillsFreshBytes) {
    std::array<std::uint8_t, 32> a{}, b{};
    ASSERT_TRUE(random_bytes(a).has_value());
    ASSERT_TRUE(random_bytes(b).has_value());
    EXPECT_NE(a, b);
    EXPECT_NE(a, (std::array<std::uint8_t, 32>{}));
}

}  // namespace
}  // namespace korvane::crypto

/*
 * Checks private keys, their signatures, their DER form and BIP32 derivation, using fixed boundary
 * values, random keys, OpenSSL and a table of vectors. Keys are made by SetSecret, GenerateNew or
 * SetMasterFromSeed, and the public key derived from them serves to judge signatures and imports.
 * Compression is a property of the key object which the exported DER does not carry, so the import
 * tests look at it separately. Misuse shows up in two ways: some calls return false, while others
 * stop the process and are run as death tests. The closing test starts and stops the curve context
 * itself and therefore uses no fixture.
 */
#include <key/key.h>

#include <consensus/chainparams.h>
#include <key/base58.h>
#include <key/pubkey.h>
#include <test/fixtures/key_fixture.h>
#include <util/strencodings.h>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;


class KeyTest : public EllipticCurveTest
{
protected:
    // Builds a key from fixed hex without asserting success; a secret of wrong length or out of
    // range gives an invalid key, so callers must pass a good one.
    static CKey KeyOf(const std::string& hex, bool compressed)
    {
        const Bytes secret = DecodeHexString(hex);
        CKey key;
        key.SetSecret(secret.begin(), secret.end(), compressed);
        return key;
    }
};

// A valid secret lies between 1 and the group order minus 1. The rows sit on both edges: zero and
// one, then order minus 1 (ending 4140), the order itself (4141) and the value after it.
TEST_F(KeyTest, SecretRange)
{
    struct Case {
        const char* secret;
        bool valid;
    } cases[] = {
        {"0000000000000000000000000000000000000000000000000000000000000000", false},
        {"0000000000000000000000000000000000000000000000000000000000000001", true},
        {"fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364140", true},
        {"fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141", false},
        {"fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364142", false},
        {"ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff", false},
    };
    for (const Case& c : cases) {
        const Bytes secret = DecodeHexString(c.secret);
        EXPECT_EQ(CKey::IsValidSecret(secret.data()), c.valid) << c.secret;
        CKey key;
        key.SetSecret(secret.begin(), secret.end(), true);
        EXPECT_EQ(key.IsValid(), c.valid) << c.secret;
        // An invalid key reports size 0, so code that copies begin() to end() gets no bytes from
        // it.
        EXPECT_EQ(key.size(), c.valid ? 32u : 0u);
    }
    CKey key;
    // The length is checked before the range: 31 bytes are refused although their value would be
    // in range.
    const Bytes shortSecret(31, 1);
    key.SetSecret(shortSecret.begin(), shortSecret.end(), true);
    EXPECT_FALSE(key.IsValid());
    EXPECT_FALSE(CKey().IsValid());
    EXPECT_FALSE(CKey().IsCompressed());
}

TEST_F(KeyTest, GenerateNewGivesDistinctValidKeys)
{
    CKey a, b;
    a.GenerateNew(true);
    b.GenerateNew(false);
    EXPECT_TRUE(a.IsValid());
    EXPECT_TRUE(a.IsCompressed());
    EXPECT_TRUE(b.IsValid());
    EXPECT_FALSE(b.IsCompressed());
    // Random secrets have to meet the same range rule as given ones.
    EXPECT_TRUE(CKey::IsValidSecret(a.begin()));
    EXPECT_NE(ToHex(a.begin(), a.end()), ToHex(b.begin(), b.end()));
    EXPECT_EQ(a.DerivePubKey().size(), 33u);
    EXPECT_EQ(b.DerivePubKey().size(), 65u);
    EXPECT_TRUE(EllipticCurveSelfTest());
}

TEST_F(KeyTest, DerSignatures)
{
    // A fixed key and hash, because the test compares whole signatures with each other.
    const CKey key = KeyOf("0101010101010101010101010101010101010101010101010101010101010101", true);
    const CPubKey pub = key.DerivePubKey();
    const uint256 hash = uint256S("c0ffee");
    Bytes a, b, c;
    ASSERT_TRUE(key.SignDer(hash, a));
    ASSERT_TRUE(key.SignDer(hash, b));
    // Signing is deterministic, so a and b are equal. The extra argument of 1 leads to another
    // signature of the same hash, which must be just as valid.
    ASSERT_TRUE(key.SignDer(hash, c, 1));
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    // Six bytes of DER framing plus two integers of at most 33 bytes each give 72.
    EXPECT_LE(a.size(), 72u);
    for (const Bytes* sig : {&a, &c}) {
        EXPECT_TRUE(pub.VerifySignature(hash, *sig));
        // For every signature (r, s) the pair (r, order - s) verifies too. Keeping the lower s
        // leaves one accepted form, so a third party cannot alter a signature unnoticed.
        EXPECT_TRUE(CPubKey::IsLowSSignature(*sig));
    }
    Bytes sig;
    // Signing with an invalid key returns false, unlike DerivePubKey and ExportDer, which stop the
    // process.
    EXPECT_FALSE(CKey().SignDer(hash, sig));
    EXPECT_FALSE(CKey().SignRecoverable(hash, sig));
}

TEST_F(KeyTest, CompactSignatureHeaders)
{
    const uint256 hash = uint256S("abcdef");
    for (bool compressed : {true, false}) {
        // The header depends on the key and the hash, so several random keys are tried to meet
        // different recovery ids.
        for (int i = 0; i < 8; i++) {
            CKey key;
            key.GenerateNew(compressed);
            Bytes sig;
            ASSERT_TRUE(key.SignRecoverable(hash, sig));
            ASSERT_EQ(sig.size(), 65u);
            // The header is 27 plus a recovery id of 0 to 3, plus 4 for a compressed key: 27 to 30
            // or 31 to 34.
            EXPECT_GE(sig[0], compressed ? 31 : 27);
            EXPECT_LE(sig[0], compressed ? 34 : 30);
            CPubKey rec;
            ASSERT_TRUE(rec.RecoverFromCompactSignature(hash, sig));
            // The compression bit in the header matters here: without it recovery would find the
            // same point but could not choose the matching serialization.
            EXPECT_EQ(rec, key.DerivePubKey());
        }
    }
}

TEST_F(KeyTest, VerifyPubKeyChecksPairAndCompression)
{
    CKey key, other;
    key.GenerateNew(true);
    other.GenerateNew(true);
    const CPubKey pub = key.DerivePubKey();
    CPubKey full = pub;
    // Same point, longer serialization, so the refusal below is due to the form and not to the
    // pair.
    ASSERT_TRUE(full.MakeUncompressed());
    EXPECT_TRUE(key.VerifyPubKey(pub));
    EXPECT_FALSE(key.VerifyPubKey(full));
    EXPECT_FALSE(other.VerifyPubKey(pub));
    CKey uncompressed;
    // The same secret with the other flag: now the full form matches and the compressed one does
    // not.
    uncompressed.SetSecret(key.begin(), key.end(), false);
    EXPECT_TRUE(uncompressed.VerifyPubKey(full));
    EXPECT_FALSE(uncompressed.VerifyPubKey(pub));
}

// OpenSSL, an independent implementation, reads the exported form and checks our signatures with it.
TEST_F(KeyTest, ExportedDerReadsInOpenSsl)
{
    for (bool compressed : {true, false}) {
        CKey key;
        key.GenerateNew(compressed);
        const CPrivKey der = key.ExportDer();
        // A three-byte sequence header and 0xd3 = 211 bytes of content make 214.
        ASSERT_EQ(der.size(), 214u);
        // Sequence header 30 81 d3, version 02 01 01, then 04 20 announcing 32 octets; the secret
        // therefore starts at offset 8.
        EXPECT_EQ(ToHex(der.begin(), der.begin() + 8), "3081d30201010420");
        EXPECT_EQ(ToHex(der.begin() + 8, der.begin() + 40), ToHex(key.begin(), key.end()));
        CPubKey pub = key.DerivePubKey();
        CKey compressedCopy;
        compressedCopy.SetSecret(key.begin(), key.end(), true);
        // The last 33 bytes, 181 to 213, hold the compressed public key even when the key itself
        // is marked uncompressed.
        EXPECT_EQ(ToHex(der.begin() + 181, der.end()), ToHex(compressedCopy.DerivePubKey()));

        // d2i_PrivateKey moves the pointer it is given, so it gets a separate one. Its final
        // position at the end of the buffer shows that no trailing bytes were left over.
        const unsigned char* p = der.data();
        EVP_PKEY* pkey = d2i_PrivateKey(EVP_PKEY_EC, nullptr, &p, static_cast<long>(der.size()));
        ASSERT_NE(pkey, nullptr);
        EXPECT_EQ(p, der.data() + der.size());
        // Starting from null makes OpenSSL allocate the number, which the test then owns and
        // clears below.
        BIGNUM* priv = nullptr;
        ASSERT_EQ(EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_PRIV_KEY, &priv), 1);
        unsigned char secret[32];
        // Pads on the left to 32 bytes; a random secret with leading zero bytes would otherwise
        // come out shorter and fail the comparison.
        ASSERT_EQ(BN_bn2binpad(priv, secret, 32), 32);
        EXPECT_EQ(ToHex(secret, secret + 32), ToHex(key.begin(), key.end()));
        BN_clear_free(priv);

        const uint256 hash = uint256S("1234");
        Bytes sig;
        ASSERT_TRUE(key.SignDer(hash, sig));
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(pkey, nullptr);
        ASSERT_EQ(EVP_PKEY_verify_init(ctx), 1);
        // No digest is set on the context, so the 32 bytes are taken as the finished hash and not
        // hashed again.
        EXPECT_EQ(EVP_PKEY_verify(ctx, sig.data(), sig.size(), hash.begin(), 32), 1);
        EVP_PKEY_CTX_free(ctx);
        EVP_PKEY_free(pkey);

        CKey loaded;
        ASSERT_TRUE(loaded.LoadWithPubKey(der, pub, false));
        EXPECT_EQ(loaded, key);
        // The DER form does not say which compression the key used, so LoadWithPubKey takes it
        // from the public key.
        EXPECT_EQ(loaded.IsCompressed(), compressed);
        CKey fromDer;
        // Here the caller's argument decides; the opposite flag is passed to show that nothing in
        // the DER overrides it.
        ASSERT_TRUE(fromDer.SetFromDer(der, !compressed));
        EXPECT_EQ(fromDer.IsCompressed(), !compressed);
        EXPECT_EQ(ToHex(fromDer.begin(), fromDer.end()), ToHex(key.begin(), key.end()));
    }
}

TEST_F(KeyTest, LoadWithPubKeyChecksThePair)
{
    CKey key, other;
    key.GenerateNew(true);
    other.GenerateNew(true);
    const CPrivKey der = key.ExportDer();
    CKey loaded;
    EXPECT_FALSE(loaded.LoadWithPubKey(der, other.DerivePubKey(), false));
    // True skips the comparison with the public key, so a foreign one is accepted. A caller that
    // passes it must vouch for the pair itself.
    EXPECT_TRUE(loaded.LoadWithPubKey(der, other.DerivePubKey(), true));
    CPrivKey broken = der;
    // 0x31 in place of the sequence tag 0x30. Skipping the pair check does not skip parsing, so
    // this still fails.
    broken[0] = 0x31;
    EXPECT_FALSE(loaded.LoadWithPubKey(broken, key.DerivePubKey(), true));
}

TEST_F(KeyTest, ParsePrivateKeyDerLengths)
{
    const Bytes secret32 = DecodeHexString("11223344556677889900aabbccddeeff11223344556677889900aabbccddeeff");
    // Puts together the tag 0x30, the raw length bytes in head, version 1, an octet string and a
    // tail. The length is not computed, so a case can state a false one. With 32 octets the
    // content is 5 + 32 = 37 = 0x25 bytes.
    auto form = [](const Bytes& head, const Bytes& octets, const Bytes& tail) {
        Bytes body{0x02, 0x01, 0x01, 0x04, static_cast<unsigned char>(octets.size())};
        body.insert(body.end(), octets.begin(), octets.end());
        body.insert(body.end(), tail.begin(), tail.end());
        // Sized up front: growing a one-byte vector trips gcc 12's -Warray-bounds at -O3.
        Bytes out;
        out.reserve(1 + head.size() + body.size());
        out.push_back(0x30);
        out.insert(out.end(), head.begin(), head.end());
        out.insert(out.end(), body.begin(), body.end());
        return out;
    };
    const Bytes secret31(secret32.begin() + 1, secret32.end());
    Bytes secret33 = secret32;
    // The added zero leaves the numeric value unchanged, so the refusal of this secret is about
    // its length alone.
    secret33.insert(secret33.begin(), 0);
    const Bytes order = DecodeHexString("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141");
    struct Case {
        const char* name;
        Bytes der;
        bool ok;
        std::string secret;
    } cases[] = {
        {"one length byte", form({0x81, 0x25}, secret32, {}), true, ToHex(secret32)},
        {"two length bytes", form({0x82, 0x00, 0x25}, secret32, {}), true, ToHex(secret32)},
        {"trailing bytes", form({0x81, 0x25}, secret32, {0xA0, 0x00, 0x99}), true, ToHex(secret32)},
        {"31-byte secret is padded", form({0x81, 0x24}, secret31, {}), true, "00" + ToHex(secret31)},
        {"33-byte secret", form({0x81, 0x26}, secret33, {}), false, ""},
        {"three length bytes", form({0x83, 0x00, 0x00, 0x25}, secret32, {}), false, ""},
        {"no length bytes", form({0x80}, secret32, {}), false, ""},
        {"short-form length", form({0x25}, secret32, {}), false, ""},
        {"sequence longer than the input", form({0x81, 0x26}, secret32, {}), false, ""},
        {"secret equal to the order", form({0x81, 0x25}, order, {}), false, ""},
        {"empty secret", form({0x81, 0x05}, {}, {}), false, ""},
        {"empty input", Bytes{}, false, ""},
        {"tag only", Bytes{0x30}, false, ""},
    };
    for (const Case& c : cases) {
        unsigned char out[32];
        // Filled with a marker first, so the zeros expected after a failure must have been written
        // by the parser and no stale bytes can pass as a secret.
        std::memset(out, 0xCC, sizeof(out));
        const bool ok = ParsePrivateKeyDer(secp256k1_context_static, out, c.der.data(), c.der.size());
        EXPECT_EQ(ok, c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(ToHex(out, out + 32), c.secret) << c.name;
        } else {
            EXPECT_EQ(ToHex(out, out + 32), std::string(64, '0')) << c.name;
        }
    }
    Bytes wrongVersion = form({0x81, 0x25}, secret32, {});
    // After 30 81 25 come 02 01 01, so index 5 is the version value; anything but 1 is refused.
    wrongVersion[5] = 0x02;
    unsigned char out[32];
    EXPECT_FALSE(ParsePrivateKeyDer(secp256k1_context_static, out, wrongVersion.data(), wrongVersion.size()));
}

TEST_F(KeyTest, HardenedAndNormalChildrenDiffer)
{
    CExtendedKey master;
    const Bytes seed(32, 9);
    master.SetMasterFromSeed(seed.data(), static_cast<unsigned int>(seed.size()));
    CExtendedKey normal, hardened;
    ASSERT_TRUE(master.DeriveChild(normal, 3));
    // Setting the top bit of the same index 3 selects the hardened form, which must give a
    // different key and chain code.
    ASSERT_TRUE(master.DeriveChild(hardened, 3 | 0x80000000));
    EXPECT_NE(ToHex(normal.key.begin(), normal.key.end()), ToHex(hardened.key.begin(), hardened.key.end()));
    EXPECT_NE(normal.chaincode, hardened.chaincode);
    EXPECT_TRUE(normal.key.IsCompressed());

    CKey uncompressed;
    uncompressed.SetSecret(master.key.begin(), master.key.end(), false);
    CKey child;
    ChainCode cc;
    // EXPECT_DEATH runs the statement in a child process, so the abort does not end this test.
    // Derivation insists on a compressed key, and the pattern matches the text of the failed
    // assertion.
    EXPECT_DEATH(uncompressed.DeriveChild(child, cc, 1, master.chaincode), "IsCompressed\\(\\)");
    EXPECT_DEATH(CKey().DeriveChild(child, cc, 1, master.chaincode), "IsValid\\(\\)");
    CExtendedKey empty;
    unsigned char code[74];
    EXPECT_DEATH(empty.EncodeBip32(code), "key.size\\(\\) == 32");
    EXPECT_DEATH(CKey().DerivePubKey(), "fValid");
    EXPECT_DEATH(CKey().ExportDer(), "fValid");
}

TEST_F(KeyTest, ExtendedKeyEncoding)
{
    CExtendedKey master;
    const Bytes seed(64, 3);
    master.SetMasterFromSeed(seed.data(), static_cast<unsigned int>(seed.size()));
    CExtendedKey child;
    ASSERT_TRUE(master.DeriveChild(child, 0x80000001));
    unsigned char code[74];
    child.EncodeBip32(code);
    // Layout of the 74 bytes: depth at 0, parent fingerprint at 1 to 4, child number at 5 to 8,
    // chain code at 9 to 40, a zero at 41 and the secret at 42 to 73. The child number is
    // big-endian.
    EXPECT_EQ(code[0], 1);
    EXPECT_EQ(ToHex(code + 5, code + 9), "80000001");
    EXPECT_EQ(code[41], 0);
    EXPECT_EQ(ToHex(code + 42, code + 74), ToHex(child.key.begin(), child.key.end()));
    CExtendedKey back;
    code[41] = 0x55; // not examined
    back.DecodeBip32(code);
    EXPECT_TRUE(back == child);
}

// Path texts of the vector file: "m", then "/n" or "/n'" per level.
std::vector<unsigned int> ParsePath(const std::string& path)
{
    // For "m/0'/1" the first slash is at 1 and the next at 4, so the part is "0'" and gives
    // 0x80000000; the second part gives 1. Plain "m" has length 1, skips the loop and returns an
    // empty path.
    std::vector<unsigned int> out;
    size_t pos = 1;
    while (pos < path.size()) {
        size_t next = path.find('/', pos + 1);
        std::string part = path.substr(pos + 1, next == std::string::npos ? std::string::npos : next - pos - 1);
        unsigned int n = 0;
        if (!part.empty() && part.back() == '\'') {
            // The mark has to go before the number is read; it has already been turned into the
            // hardened bit.
            part.pop_back();
            n = 0x80000000;
        }
        // std::stoul throws on an empty or non-numeric part, so a malformed path stops the test
        // instead of being read as 0.
        n |= static_cast<unsigned int>(std::stoul(part));
        out.push_back(n);
        pos = next == std::string::npos ? path.size() : next;
    }
    return out;
}

TEST_F(KeyTest, Bip32Vectors)
{
    const auto rows = ReadTestDataTable("bip32-vectors.tsv");
    // A fixed row count keeps a shortened or empty table from passing with little or nothing
    // checked.
    ASSERT_EQ(rows.size(), 9u);
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 4u);
        const Bytes seed = DecodeHexString(row[0]);
        CExtendedKey key;
        key.SetMasterFromSeed(seed.data(), static_cast<unsigned int>(seed.size()));
        ASSERT_TRUE(key.key.IsValid());
        // The public chain follows the private one while no step is hardened.
        bool publicOnly = true;
        // Starts at the master and is derived from public data alone, next to the private chain.
        CExtendedPubKey pub = key.ToExtPubKey();
        for (unsigned int n : ParsePath(row[1])) {
            CExtendedKey next;
            ASSERT_TRUE(key.DeriveChild(next, n));
            key = next;
            // Hardened children need the private key, so from the first such step on pub stays
            // behind and is left out, even if later steps are normal.
            if (n & 0x80000000) publicOnly = false;
            if (publicOnly) {
                CExtendedPubKey nextPub;
                ASSERT_TRUE(pub.DeriveChild(nextPub, n));
                pub = nextPub;
            }
        }
        EXPECT_EQ(EncodeExtendedKey(key, Params("main")), row[2]) << row[1];
        EXPECT_EQ(EncodeExtendedPubKey(key.ToExtPubKey(), Params("main")), row[3]) << row[1];
        // Compared only when every step was normal; both routes must then end in the same encoded
        // key. For the path "m" this checks the master itself.
        if (publicOnly) {
            EXPECT_EQ(EncodeExtendedPubKey(pub, Params("main")), row[3]) << row[1];
        }
    }
}

TEST(EllipticCurve, StartTwiceStops)
{
    StartEllipticCurve();
    // The second start fails in a child process, so the context of this process survives and the
    // first stop below still has one to destroy.
    EXPECT_DEATH(StartEllipticCurve(), "secp256k1_context_sign == NULL");
    StopEllipticCurve();
    StopEllipticCurve(); // no context: nothing to destroy
}

} // namespace

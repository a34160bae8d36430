/*
 * Checks the wallet's passphrase-to-key derivation and its AES-256-CBC encryption, from raw
 * buffers up to stored private keys. A probe subclass exposes the key and vector held by a
 * crypter, so derivation can be compared with a reference loop written here, while the cipher is
 * compared with a published example. Later tests build on those layers: a serialized master key
 * record, secrets encrypted under a master key, and private keys that must match their public key.
 * Tables of cases stream a label or the input into each assertion, so a failing row can be told
 * from its neighbours.
 */
#include <wallet/crypter.h>

#include <crypto/sha512.h>
#include <primitives/streams.h>
#include <support/pagelocker.h>
#include <test/fixtures/hex_bytes.h>
#include <test/fixtures/key_fixture.h>
#include <test/fixtures/log_capture.h>
#include <test/fixtures/wallet_fixture.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using test_wallet::Secure;

using test_util::FromHex;
using test_util::Hex;
using Bytes = std::vector<unsigned char>;

// Hex fixtures decode into ordinary vectors, while the crypter takes keys and plaintext as
// SecureByteVector, so the bytes are copied across.
SecureByteVector SecureBytes(const Bytes& b) { return SecureByteVector(b.begin(), b.end()); }

/** Lets a test see the key and vector a crypter holds. */
class CrypterProbe : public CWalletCrypter
{
public:
    // sizeof yields the whole buffer because the member is an array and not a pointer. Comparisons
    // with Bytes(32, ...) further down depend on both buffers being 32 bytes long.
    Bytes Key() const { return Bytes(vchAesKey, vchAesKey + sizeof(vchAesKey)); }
    Bytes IV() const { return Bytes(vchAesIV, vchAesIV + sizeof(vchAesIV)); }
    // The addresses serve the page lock lookup in KeyMaterialIsLockedAndCleaned; the contents are
    // not read through them.
    const void* KeyAddress() const { return vchAesKey; }
    const void* IVAddress() const { return vchAesIV; }
};

/** The derivation as its definition states it, over the tree's own SHA-512. */
void ReferenceDerivation(const std::string& passphrase, const Bytes& salt, unsigned rounds, Bytes& key, Bytes& iv)
{
    unsigned char digest[CSha512Hasher::OUTPUT_SIZE];
    CSha512Hasher hasher;
    hasher.Update(reinterpret_cast<const unsigned char*>(passphrase.data()), passphrase.size());
    hasher.Update(salt.data(), salt.size());
    hasher.Finish(digest);
    // Hashing passphrase and salt already counts as the first round, so the loop starts at 1:
    // rounds = 1 skips it, and rounds = 3 hashes the digest twice more.
    for (unsigned i = 1; i < rounds; ++i) {
        // The digest is input first and output second: Update takes the old value in before Finish
        // overwrites it. Restart is needed because the hasher has already been finished once.
        hasher.Restart().Update(digest, sizeof(digest));
        hasher.Finish(digest);
    }
    // Of the 64 digest bytes, 0 to 31 become the key and 32 to 47 the vector; the last 16 are
    // dropped.
    key.assign(digest, digest + 32);
    iv.assign(digest + 32, digest + 48);
}

// Eight bytes is the salt length the derivation takes; RefusedDerivations shows 7, 9 and 0 being
// turned down.
const Bytes SALT = FromHex("0102030405060708");

// The curve fixture is there for DecryptWalletKey, the test here that generates keys and derives
// public keys.
class CrypterTest : public EllipticCurveTest
{
};

TEST_F(CrypterTest, DerivationMatchesItsDefinition)
{
    // The row with an embedded NUL passes the length 10 explicitly. Built from the literal alone,
    // the string would end after three bytes and the row would no longer show that the whole
    // passphrase is hashed.
    struct Case {
        std::string passphrase;
        Bytes salt;
        unsigned rounds;
    } cases[] = {
        {"", SALT, 1},
        {"pass", SALT, 1},
        {"pass", SALT, 2},
        {"correct horse", FromHex("ffeeddccbbaa9988"), 25000},
        {std::string("nul\0inside", 10), SALT, 3},
    };
    for (const Case& c : cases) {
        CrypterProbe crypter;
        ASSERT_TRUE(crypter.DeriveKeyFromPassphrase(Secure(c.passphrase), c.salt, c.rounds, 0)) << c.rounds;
        EXPECT_TRUE(crypter.IsKeyReady());
        Bytes key, iv;
        ReferenceDerivation(c.passphrase, c.salt, c.rounds, key, iv);
        EXPECT_EQ(Hex(crypter.Key()), Hex(key)) << c.passphrase << " " << c.rounds;
        // The cipher reads only the first half of the vector buffer.
        const Bytes held = crypter.IV();
        EXPECT_EQ(Hex(Bytes(held.begin(), held.begin() + 16)), Hex(iv)) << c.passphrase << " " << c.rounds;
        // Derivation supplies 16 bytes for a 32-byte buffer. The other half must read as zero, not
        // as leftover digest bytes, which would also make IV() differ between equal derivations.
        EXPECT_EQ(Hex(Bytes(held.begin() + 16, held.end())), Hex(Bytes(16, 0))) << c.passphrase << " " << c.rounds;
    }

    // One round more changes key and vector alike.
    CrypterProbe a, b;
    ASSERT_TRUE(a.DeriveKeyFromPassphrase(Secure("pass"), SALT, 1000, 0));
    ASSERT_TRUE(b.DeriveKeyFromPassphrase(Secure("pass"), SALT, 1001, 0));
    EXPECT_NE(a.Key(), b.Key());
    EXPECT_NE(a.IV(), b.IV());
}

TEST_F(CrypterTest, RefusedDerivations)
{
    // Refused before anything is derived: an earlier key stays in place and in use.
    struct Case {
        const char* what;
        Bytes salt;
        // Unsigned so that the last row can hold 0x80000000, which is 2147483648 and one more than
        // a signed 32-bit count can represent.
        uint32_t rounds;
    } cases[] = {
        {"no rounds", SALT, 0},
        {"7-byte salt", FromHex("01020304050607"), 1},
        {"9-byte salt", FromHex("010203040506070809"), 1},
        {"empty salt", Bytes(), 1},
        {"more rounds than the library counts", SALT, 0x80000000u},
    };
    const SecureByteVector plain(32, 0x5a);
    for (const Case& c : cases) {
        CrypterProbe crypter;
        ASSERT_TRUE(crypter.DeriveKeyFromPassphrase(Secure("first"), SALT, 10, 0));
        const Bytes key = crypter.Key();
        const Bytes iv = crypter.IV();
        Bytes before, after;
        // With key and vector fixed, encryption is deterministic, so equal ciphertext before and
        // after shows that the key in use is unchanged, not merely the buffers the probe reads.
        ASSERT_TRUE(crypter.EncryptBytes(plain, before));
        // A different passphrase from the first one, so that a derivation that went ahead anyway
        // would show up as a changed key.
        EXPECT_FALSE(crypter.DeriveKeyFromPassphrase(Secure("second"), c.salt, c.rounds, 0)) << c.what;
        EXPECT_TRUE(crypter.IsKeyReady()) << c.what;
        EXPECT_EQ(crypter.Key(), key) << c.what;
        EXPECT_EQ(crypter.IV(), iv) << c.what;
        ASSERT_TRUE(crypter.EncryptBytes(plain, after)) << c.what;
        EXPECT_EQ(after, before) << c.what;
    }

    // An unknown method gets as far as the derivation: what it leaves is no key, so none is kept.
    for (uint32_t method : {1u, 2u, 0xffffffffu}) {
        CrypterProbe crypter;
        ASSERT_TRUE(crypter.DeriveKeyFromPassphrase(Secure("first"), SALT, 10, 0));
        // Passphrase, salt and rounds repeat the call that just succeeded, so the method alone
        // causes the refusal. Unlike the rows above, this failure costs the crypter its earlier
        // key: both buffers are zeroed and it stops being ready.
        EXPECT_FALSE(crypter.DeriveKeyFromPassphrase(Secure("first"), SALT, 10, method)) << method;
        EXPECT_EQ(crypter.Key(), Bytes(32, 0)) << method;
        EXPECT_EQ(crypter.IV(), Bytes(32, 0)) << method;
        EXPECT_FALSE(crypter.IsKeyReady()) << method;
        Bytes cipher;
        EXPECT_FALSE(crypter.EncryptBytes(SecureByteVector(32, 1), cipher)) << method;
    }
}

TEST_F(CrypterTest, KeyMaterialIsLockedAndCleaned)
{
    CrypterProbe crypter;
    // Locked from construction on, before any key is in it.
    EXPECT_GE(LockedPageRegistry::Instance().GetPageCount(crypter.KeyAddress()), 1);
    EXPECT_GE(LockedPageRegistry::Instance().GetPageCount(crypter.IVAddress()), 1);
    EXPECT_FALSE(crypter.IsKeyReady());

    ASSERT_TRUE(crypter.DeriveKeyFromPassphrase(Secure("pass"), SALT, 5, 0));
    // Without a nonzero key here, the zero checks after CleanKey would pass even if it did
    // nothing.
    EXPECT_NE(crypter.Key(), Bytes(32, 0));
    crypter.CleanKey();
    EXPECT_EQ(crypter.Key(), Bytes(32, 0));
    EXPECT_EQ(crypter.IV(), Bytes(32, 0));
    EXPECT_FALSE(crypter.IsKeyReady());
    Bytes cipher;
    SecureByteVector plain;
    EXPECT_FALSE(crypter.EncryptBytes(SecureByteVector(32, 1), cipher));
    // 48 bytes is a whole number of blocks, so the length gives no reason to refuse; the missing
    // key does.
    EXPECT_FALSE(crypter.DecryptBytes(Bytes(48, 1), plain));
}

TEST_F(CrypterTest, SetKeyAndIVSizes)
{
    // Both inputs must be exactly 32 bytes, even though the cipher uses 16 bytes of the vector:
    // 32/16 is refused. The fills 7 and 9 differ so that a key written into the vector buffer
    // would be noticed, and a refused call must leave the new crypter's buffers at zero.
    struct Case {
        size_t key, iv;
        bool ok;
    } cases[] = {{32, 32, true}, {31, 32, false}, {33, 32, false}, {32, 16, false},
                 {32, 31, false}, {32, 33, false}, {0, 0, false}};
    for (const Case& c : cases) {
        CrypterProbe crypter;
        EXPECT_EQ(crypter.SetKeyAndIV(SecureByteVector(c.key, 7), Bytes(c.iv, 9)), c.ok) << c.key << "/" << c.iv;
        EXPECT_EQ(crypter.IsKeyReady(), c.ok) << c.key << "/" << c.iv;
        EXPECT_EQ(crypter.Key(), c.ok ? Bytes(32, 7) : Bytes(32, 0)) << c.key << "/" << c.iv;
        EXPECT_EQ(crypter.IV(), c.ok ? Bytes(32, 9) : Bytes(32, 0)) << c.key << "/" << c.iv;
    }
}

// AES-256-CBC, first block of the published example (NIST SP 800-38A, F.2.5).
const char* const NIST_KEY = "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4";
const char* const NIST_IV = "000102030405060708090a0b0c0d0e0f";
const char* const NIST_PLAIN = "6bc1bee22e409f96e93d7e117393172a";
const char* const NIST_CIPHER = "f58c4c04d6e5f1ba779eabfb5f7bfbd6";

TEST_F(CrypterTest, CipherIsAes256Cbc)
{
    CWalletCrypter crypter;
    // Bytes past the sixteenth of the vector buffer must not reach the cipher.
    Bytes iv = FromHex(NIST_IV);
    // Growing the vector to 32 bytes satisfies SetKeyAndIV, and the nonzero tail would spoil the
    // expected ciphertext if it were used.
    iv.resize(32, 0xee);
    ASSERT_TRUE(crypter.SetKeyAndIV(SecureBytes(FromHex(NIST_KEY)), iv));
    Bytes cipher;
    ASSERT_TRUE(crypter.EncryptBytes(SecureBytes(FromHex(NIST_PLAIN)), cipher));
    // A plaintext of one full block gets a second block made up entirely of padding. In CBC the
    // first block does not depend on what follows it, so those 16 bytes can still be compared with
    // the published value.
    ASSERT_EQ(cipher.size(), 32u);
    EXPECT_EQ(Hex(Bytes(cipher.begin(), cipher.begin() + 16)), NIST_CIPHER);
}

TEST_F(CrypterTest, EncryptionSizesAndRoundTrip)
{
    CWalletCrypter crypter;
    ASSERT_TRUE(crypter.DeriveKeyFromPassphrase(Secure("pass"), SALT, 100, 0));
    // Padding adds 1 to 16 bytes, so the ciphertext length is (plain / 16 + 1) * 16: 15 gives 16,
    // 16 gives 32 and 33 gives 48. All rows share one crypter, which also shows that one message
    // leaves nothing behind that disturbs the next.
    struct Case {
        size_t plain, cipher;
    } cases[] = {{0, 16}, {1, 16}, {15, 16}, {16, 32}, {17, 32}, {31, 32}, {32, 48}, {33, 48}, {64, 80}};
    for (const Case& c : cases) {
        SecureByteVector plain(c.plain);
        // The factor 13 is odd, so no value repeats within these 64 bytes or fewer, and a swapped
        // or repeated block would be visible after the round trip.
        for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<unsigned char>(i * 13 + 1);
        Bytes cipher;
        ASSERT_TRUE(crypter.EncryptBytes(plain, cipher)) << c.plain;
        EXPECT_EQ(cipher.size(), c.cipher) << c.plain;
        SecureByteVector back;
        ASSERT_TRUE(crypter.DecryptBytes(cipher, back)) << c.plain;
        EXPECT_EQ(back, plain) << c.plain;
    }

    // A replaced output vector is not appended to.
    Bytes cipher(100, 3);
    ASSERT_TRUE(crypter.EncryptBytes(SecureByteVector(32, 1), cipher));
    // Appending would have given 148 bytes, the 100 old ones plus 48.
    EXPECT_EQ(cipher.size(), 48u);
}

TEST_F(CrypterTest, DecryptionFailures)
{
    CWalletCrypter crypter;
    ASSERT_TRUE(crypter.DeriveKeyFromPassphrase(Secure("right"), SALT, 100, 0));
    Bytes cipher;
    ASSERT_TRUE(crypter.EncryptBytes(SecureByteVector(32, 0x42), cipher));

    CWalletCrypter wrong;
    // The padding is what gives a wrong key away here, and a wrongly decrypted block ends in valid
    // padding about once in 256 tries. Passphrases, salt and rounds are fixed, so the outcome is
    // the same on each run; changing any of them calls for checking that this row still fails.
    ASSERT_TRUE(wrong.DeriveKeyFromPassphrase(Secure("wrong"), SALT, 100, 0));
    Bytes flipped = cipher;
    flipped.back() ^= 0x01;
    struct Case {
        const char* what;
        // A reference, so both crypters must outlive the table; they are locals declared before
        // it.
        const CWalletCrypter& crypter;
        Bytes cipher;
    } cases[] = {
        {"wrong passphrase", wrong, cipher},
        {"last byte changed", crypter, flipped},
        {"not a whole block", crypter, Bytes(cipher.begin(), cipher.end() - 1)},
        {"empty", crypter, Bytes()},
    };
    for (const Case& c : cases) {
        SecureByteVector plain;
        EXPECT_FALSE(c.crypter.DecryptBytes(c.cipher, plain)) << c.what;
    }
}

TEST_F(CrypterTest, MasterKeyRecord)
{
    const CMasterKey fresh;
    EXPECT_TRUE(fresh.vchEncryptedKey.empty());
    EXPECT_TRUE(fresh.vchKeySalt.empty());
    EXPECT_EQ(fresh.nDeriveMethod, 0u);
    EXPECT_EQ(fresh.nDeriveIterations, 25000u);
    EXPECT_TRUE(fresh.vchDeriveParams.empty());

    // As the wallet makes one: a 32-byte master key under a passphrase key.
    CMasterKey record;
    record.vchKeySalt = FromHex("a1a2a3a4a5a6a7a8");
    CWalletCrypter crypter;
    ASSERT_TRUE(crypter.DeriveKeyFromPassphrase(Secure("pass"), record.vchKeySalt, record.nDeriveIterations,
                                                record.nDeriveMethod));
    const SecureByteVector master(32, 0x77);
    ASSERT_TRUE(crypter.EncryptBytes(master, record.vchEncryptedKey));
    ASSERT_EQ(record.vchEncryptedKey.size(), 48u);

    CDataStream ss(SER_DISK, 0);
    ss << record;
    const Bytes bytes = ss.GetBytes();
    // Each byte vector is preceded by its length: 0x30 is 48 for the encrypted key and 08 is the
    // salt. The two integers are four bytes each, low byte first, so 25000 = 0x61a8 is written a8
    // 61 00 00. The final 00 is the length of the empty parameters. A change here means that
    // records already on disk would no longer be read the same way.
    EXPECT_EQ(Hex(bytes), "30" + Hex(record.vchEncryptedKey) + "08" + "a1a2a3a4a5a6a7a8" + "00000000" + "a8610000" + "00");

    CMasterKey back;
    ss >> back;
    EXPECT_EQ(back.vchEncryptedKey, record.vchEncryptedKey);
    EXPECT_EQ(back.vchKeySalt, record.vchKeySalt);
    EXPECT_EQ(back.nDeriveMethod, 0u);
    EXPECT_EQ(back.nDeriveIterations, 25000u);
    EXPECT_TRUE(back.vchDeriveParams.empty());

    // The record's own fields get the master key back.
    CWalletCrypter unlocker;
    // A new crypter fed from the record that was read back, so nothing kept in memory by the first
    // one can help.
    ASSERT_TRUE(unlocker.DeriveKeyFromPassphrase(Secure("pass"), back.vchKeySalt, back.nDeriveIterations, back.nDeriveMethod));
    SecureByteVector decrypted;
    ASSERT_TRUE(unlocker.DecryptBytes(back.vchEncryptedKey, decrypted));
    EXPECT_EQ(decrypted, master);
}

TEST_F(CrypterTest, WalletSecrets)
{
    const SecureByteVector master(32, 0x11);
    const SecureByteVector secret(32, 0x99);
    uint256 ivSource;
    for (size_t i = 0; i < 32; ++i) ivSource.begin()[i] = static_cast<unsigned char>(i);

    Bytes cipher;
    ASSERT_TRUE(EncryptWalletSecret(master, secret, ivSource, cipher));
    EXPECT_EQ(cipher.size(), 48u);
    SecureByteVector back;
    ASSERT_TRUE(DecryptWalletSecret(master, cipher, ivSource, back));
    EXPECT_EQ(back, secret);

    // Only the first 16 bytes of the source value are the vector.
    uint256 lateByte = ivSource;
    // Byte 20 lies beyond the 16 used and must not matter, while byte 3, changed below, lies
    // inside them and must.
    lateByte.begin()[20] ^= 0xff;
    uint256 earlyByte = ivSource;
    earlyByte.begin()[3] ^= 0xff;
    Bytes sameCipher, otherCipher;
    ASSERT_TRUE(EncryptWalletSecret(master, secret, lateByte, sameCipher));
    ASSERT_TRUE(EncryptWalletSecret(master, secret, earlyByte, otherCipher));
    EXPECT_EQ(sameCipher, cipher);
    EXPECT_NE(otherCipher, cipher);

    // A locked store's empty master key, or any other size, is no key at all.
    for (size_t size : {0, 16, 31, 33}) {
        Bytes c;
        SecureByteVector p;
        // The fill is the real master key's, so the 16- and 31-byte values are true prefixes of it
        // and their length alone gives them away.
        EXPECT_FALSE(EncryptWalletSecret(SecureByteVector(size, 0x11), secret, ivSource, c)) << size;
        EXPECT_FALSE(DecryptWalletSecret(SecureByteVector(size, 0x11), cipher, ivSource, p)) << size;
    }
}

TEST_F(CrypterTest, DecryptWalletKey)
{
    CKey key;
    key.GenerateNew(true);
    const CPubKey pub = key.DerivePubKey();
    CKey other;
    other.GenerateNew(true);
    CKey uncompressed;
    // Same secret, other form: the public key serializes differently, so its hash, and with it the
    // vector, differs too.
    uncompressed.SetSecret(key.begin(), key.end(), false);

    const SecureByteVector master(32, 0x31);
    const SecureByteVector secret(key.begin(), key.end());
    Bytes cipher;
    // The public key's hash serves as vector source, the same value DecryptWalletKey can obtain
    // from the public key it is given.
    ASSERT_TRUE(EncryptWalletSecret(master, secret, pub.GetHash(), cipher));

    // Under the right iv source, but a secret that cannot be a key.
    Bytes shortCipher, zeroCipher;
    // Both ciphertexts have valid padding and decrypt without complaint. The refusal has to come
    // from the secret itself: 31 bytes is too short, and zero is outside the range of valid
    // private keys.
    ASSERT_TRUE(EncryptWalletSecret(master, SecureByteVector(secret.begin(), secret.end() - 1), pub.GetHash(), shortCipher));
    ASSERT_TRUE(EncryptWalletSecret(master, SecureByteVector(32, 0), pub.GetHash(), zeroCipher));
    // A valid secret that is not the public key's.
    const SecureByteVector otherSecret(other.begin(), other.end());
    Bytes otherCipher;
    ASSERT_TRUE(EncryptWalletSecret(master, otherSecret, pub.GetHash(), otherCipher));

    // A wrong public key also means a wrong vector, but in CBC that garbles the first 16 plaintext
    // bytes and leaves the padding in the last block intact. Decryption therefore succeeds in
    // those rows, and it takes the comparison with the public key to refuse the result.
    struct Case {
        const char* what;
        SecureByteVector master;
        Bytes cipher;
        CPubKey pub;
        bool ok;
    } cases[] = {
        {"right key", master, cipher, pub, true},
        {"wrong master key", SecureByteVector(32, 0x32), cipher, pub, false},
        {"empty master key", SecureByteVector(), cipher, pub, false},
        {"another public key", master, cipher, other.DerivePubKey(), false},
        {"same secret, uncompressed public key", master, cipher, uncompressed.DerivePubKey(), false},
        {"31-byte secret", master, shortCipher, pub, false},
        {"zero secret", master, zeroCipher, pub, false},
        {"secret of another key", master, otherCipher, pub, false},
    };
    for (const Case& c : cases) {
        CKey out;
        EXPECT_EQ(DecryptWalletKey(c.master, c.cipher, c.pub, out), c.ok) << c.what;
        if (c.ok) {
            EXPECT_TRUE(out == key) << c.what;
            EXPECT_TRUE(out.IsCompressed()) << c.what;
        }
    }

    // An uncompressed key comes back uncompressed.
    const CPubKey uncompressedPub = uncompressed.DerivePubKey();
    Bytes uncompressedCipher;
    ASSERT_TRUE(EncryptWalletSecret(master, secret, uncompressedPub.GetHash(), uncompressedCipher));
    CKey out;
    // The 32 encrypted bytes do not say which form the key had; that comes from the public key
    // passed in.
    ASSERT_TRUE(DecryptWalletKey(master, uncompressedCipher, uncompressedPub, out));
    EXPECT_FALSE(out.IsCompressed());
    EXPECT_TRUE(out == uncompressed);
}

TEST_F(CrypterTest, TextAes256)
{
    // The length is given because key bytes may include zeros. The temporary from FromHex lives
    // until the end of this statement, long enough for the string to copy from it.
    const SecureString key(reinterpret_cast<const char*>(FromHex(NIST_KEY).data()), 32);
    const Bytes ivBytes = FromHex(NIST_IV);
    const std::string iv(ivBytes.begin(), ivBytes.end());
    const Bytes plainBytes = FromHex(NIST_PLAIN);
    const SecureString plain(plainBytes.begin(), plainBytes.end());

    std::string cipher;
    ASSERT_TRUE(EncryptAES256(key, plain, iv, cipher));
    ASSERT_EQ(cipher.size(), 32u);
    // The same published block as in CipherIsAes256Cbc, so the string functions and the crypter
    // class are held to one cipher.
    EXPECT_EQ(Hex(reinterpret_cast<const unsigned char*>(cipher.data()), 16), NIST_CIPHER);
    SecureString back;
    ASSERT_TRUE(DecryptAES256(key, cipher, iv, back));
    EXPECT_EQ(back, plain);

    std::string emptyCipher;
    ASSERT_TRUE(EncryptAES256(key, SecureString(), iv, emptyCipher));
    EXPECT_EQ(emptyCipher.size(), 16u);
    // back still holds the previous plaintext, so this also shows that the output is replaced even
    // when the result is empty.
    ASSERT_TRUE(DecryptAES256(key, emptyCipher, iv, back));
    EXPECT_TRUE(back.empty());

    std::string flipped = cipher;
    flipped.back() ^= 1;
    EXPECT_FALSE(DecryptAES256(key, flipped, iv, back));

    struct Case {
        size_t key, iv;
        const char* encryptLog;
    } cases[] = {
        {31, 16, "crypter EncryptAES256 - Invalid key or block size: Key: 31 sIV:16\n"},
        {32, 15, "crypter EncryptAES256 - Invalid key or block size: Key: 32 sIV:15\n"},
        {33, 17, "crypter EncryptAES256 - Invalid key or block size: Key: 33 sIV:17\n"},
        {0, 0, "crypter EncryptAES256 - Invalid key or block size: Key: 0 sIV:0\n"},
    };
    for (const Case& c : cases) {
        const SecureString k(c.key, 'k');
        const std::string v(c.iv, 'v');
        std::string out;
        SecureString outPlain;
        CConsoleLogCapture log;
        EXPECT_FALSE(EncryptAES256(k, plain, v, out)) << c.key << "/" << c.iv;
        EXPECT_FALSE(DecryptAES256(k, cipher, v, outPlain)) << c.key << "/" << c.iv;
        // One capture spans both calls, so the exact match fixes their order and allows one line
        // from each. The encrypt message reports the sizes it was given, the decrypt message does
        // not.
        EXPECT_EQ(log.Finish(), std::string(c.encryptLog) + "crypter DecryptAES256 - Invalid key or block size\n");
    }
}

} // namespace

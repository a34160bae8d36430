/*
 * Checks CMessageSignature from the outside: the digest it signs, signing and verifying, the exact
 * error texts, and reading a key pair out of a Base58 secret. The fixture selects the main network
 * and makes a random key for each test, so expected texts are put together at run time from key
 * ids, the hash and the Base64 signature. Verification recovers a public key from the 65-byte
 * signature and compares it with the expected key or key id, which is why failures split into
 * "cannot recover" and "don't match".
 */
#include <key/messagesigner.h>

#include <consensus/chainparams.h>
#include <crypto/sha256.h>
#include <key/base58.h>
#include <test/fixtures/key_fixture.h>
#include <util/strencodings.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

class MessageSignerTest : public EllipticCurveTest
{
protected:
    CKey key;
    CPubKey pub;
    // The network has to be chosen here because KeysFromSecret reads Params() and expects a secret
    // encoded for "test" to be refused. The argument true asks for the compressed form.
    void SetUp() override
    {
        SelectChainParams("main");
        key.GenerateNew(true);
        pub = key.DerivePubKey();
    }
};

TEST(MessageSigner, HashCoversMagicAndMessage)
{
    // The magic with its length byte 0x19, then the message's length and bytes, hashed twice.
    for (const std::string& msg : {std::string(), std::string("hello"), std::string(300, 'x')}) {
        // 0x19 is 25, the number of characters in the magic, its newline included.
        std::string framed = "\x19" "Zentavor Signed Message:\n";
        // Lengths below 253 take one byte. 300 takes three: 0xFD, then 300 & 0xFF = 44, then 300
        // >> 8 = 1, low byte first.
        if (msg.size() < 253) {
            framed += static_cast<char>(msg.size());
        } else {
            framed += "\xFD";
            framed += static_cast<char>(msg.size() & 0xFF);
            framed += static_cast<char>(msg.size() >> 8);
        }
        framed += msg;
        unsigned char once[32];
        uint256 twice;
        CSha256Hasher().Update(reinterpret_cast<const unsigned char*>(framed.data()), framed.size()).Finish(once);
        CSha256Hasher().Update(once, 32).Finish(twice.begin());
        EXPECT_EQ(CMessageSignature::MessageHash(msg), twice) << msg.size();
    }
    // sizeof also counts the terminating zero, hence the minus one.
    EXPECT_EQ(sizeof(SignedMessageMagic) - 1, 25u);
}

TEST_F(MessageSignerTest, SignAndVerify)
{
    Bytes sig, again;
    ASSERT_TRUE(CMessageSignature::SignMessage("masternode ping 42", sig, key));
    ASSERT_TRUE(CMessageSignature::SignMessage("masternode ping 42", again, key));
    // Equal bytes from two calls mean that signing is deterministic for a given key and text.
    EXPECT_EQ(sig, again);
    ASSERT_EQ(sig.size(), 65u);
    // A non-empty start value shows that successful verification leaves the error string alone.
    std::string err = "untouched";
    EXPECT_TRUE(CMessageSignature::VerifyMessage(pub, sig, "masternode ping 42", err));
    EXPECT_TRUE(CMessageSignature::VerifyMessage(pub.GetID(), sig, "masternode ping 42", err));
    EXPECT_EQ(err, "untouched");
    // A default-constructed key holds no secret, so signing reports false.
    EXPECT_FALSE(CMessageSignature::SignMessage("x", sig, CKey()));
}

TEST_F(MessageSignerTest, Failures)
{
    Bytes sig;
    ASSERT_TRUE(CMessageSignature::SignMessage("text", sig, key));
    CKey other;
    other.GenerateNew(true);
    const CPubKey otherPub = other.DerivePubKey();
    CPubKey full = pub;
    ASSERT_TRUE(full.MakeUncompressed());
    const uint256 hash = CMessageSignature::MessageHash("text");
    const std::string sig64 = EncodeBase64Bytes(sig.data(), sig.size());

    // The first three cases fail before any keys are compared. The zero signature carries header
    // 31, a valid one, so it is r and s that stop the recovery.
    struct Case {
        const char* name;
        CPubKey against;
        Bytes sig;
        std::string error;
    } cases[] = {
        {"64-byte signature", pub, Bytes(sig.begin(), sig.end() - 1), "Error recovering public key."},
        {"empty signature", pub, Bytes{}, "Error recovering public key."},
        {"zero r and s", pub, [] { Bytes b(65, 0); b[0] = 31; return b; }(), "Error recovering public key."},
        {"another key", otherPub, sig,
         "Keys don't match: pubkey=" + otherPub.GetID().ToString() + ", pubkeyFromSig=" + pub.GetID().ToString() +
             ", hash=" + hash.ToString() + ", vchSig=" + sig64},
        {"uncompressed form of the signer", full, sig,
         "Keys don't match: pubkey=" + full.GetID().ToString() + ", pubkeyFromSig=" + pub.GetID().ToString() +
             ", hash=" + hash.ToString() + ", vchSig=" + sig64},
    };
    for (const Case& c : cases) {
        std::string err;
        EXPECT_FALSE(CMessageSignature::VerifyMessage(c.against, c.sig, "text", err)) << c.name;
        EXPECT_EQ(err, c.error) << c.name;
    }
    std::string err;
    // The overload taking a key id words its error with "keyid=" where the other has "pubkey=".
    EXPECT_FALSE(CMessageSignature::VerifyMessage(otherPub.GetID(), sig, "text", err));
    EXPECT_EQ(err, "Keys don't match: keyid=" + otherPub.GetID().ToString() + ", pubkeyFromSig=" + pub.GetID().ToString() +
                       ", hash=" + hash.ToString() + ", vchSig=" + sig64);
    // Just the refusal is checked, as the changed hash may recover a foreign key or none.
    EXPECT_FALSE(CMessageSignature::VerifyMessage(pub, sig, "other text", err));

    // Signed by the uncompressed form, checked against the compressed one.
    CKey uncompressed;
    // The same secret with the compressed flag off: the signature header records the form, so the
    // recovered key matches full and not pub.
    uncompressed.SetSecret(key.begin(), key.end(), false);
    Bytes sigFull;
    ASSERT_TRUE(CMessageSignature::SignMessage("text", sigFull, uncompressed));
    EXPECT_FALSE(CMessageSignature::VerifyMessage(pub, sigFull, "text", err));
    EXPECT_TRUE(CMessageSignature::VerifyMessage(full, sigFull, "text", err));
}

TEST_F(MessageSignerTest, KeysFromSecret)
{
    CBase58Secret secret(key);
    CKey got;
    CPubKey gotPub;
    ASSERT_TRUE(CMessageSignature::GetKeysFromSecret(secret.ToString(), got, gotPub));
    EXPECT_TRUE(got == key);
    EXPECT_EQ(gotPub, pub);

    CBase58Address address;
    address.SetKeyId(pub.GetID());
    CBase58Payload zero;
    // The right prefix and length, but zero is no valid secret on the curve. The temporary vector
    // lives until the call ends, so its pointer stays good.
    zero.SetData(Params().Base58Prefix(PREFIX_SECRET_KEY), Bytes(32, 0).data(), 32);
    CBase58Secret otherNet;
    // The same key under another network's prefix, while main is still selected.
    otherNet.SetKey(key, Params("test"));
    for (const std::string& text : {address.ToString(), zero.ToString(), otherNet.ToString(), std::string("junk"), std::string()}) {
        EXPECT_FALSE(CMessageSignature::GetKeysFromSecret(text, got, gotPub)) << text;
    }
}

} // namespace

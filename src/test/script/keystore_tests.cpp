/*
 * Exercises the basic key store: redeem scripts found by their hash, private keys found by key id,
 * and watched scripts, which can also make a public key known. Public key lookups draw on both
 * private keys and watched scripts, so several tests add or remove one and then look through the
 * other. Most checks also pin what a miss, a repeat or a refusal leaves behind. The last test uses
 * a subclass to show that the base class goes through its overridable operations.
 */
#include <script/keystore.h>

#include <script/standard.h>
#include <test/fixtures/key_fixture.h>
#include <test/fixtures/log_capture.h>
#include <test/fixtures/policy_fixture.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

class KeyStoreTest : public EllipticCurveTest
{
};

// Built from raw bytes, because streaming a vector with << would push it as data and add length
// bytes to the size.
CScript ScriptOfSize(size_t size)
{
    // OP_NOP fillers: a script of exactly this many bytes, whatever it does.
    return CScript(std::vector<unsigned char>(size, OP_NOP));
}

TEST_F(KeyStoreTest, RedeemScriptSizeLimit)
{
    // 520 and 521 sit on either side of the limit; the empty script is accepted as well.
    struct Case {
        size_t size;
        bool ok;
    } cases[] = {{0, true}, {1, true}, {520, true}, {521, false}, {10000, false}};
    for (const Case& c : cases) {
        CBasicKeyStore store;
        const CScript script = ScriptOfSize(c.size);
        CConsoleLogCapture log;
        EXPECT_EQ(store.AddCScript(script), c.ok) << c.size;
        // Finished before the lookups below, so the text is compared with what was logged up to
        // the end of AddCScript.
        const std::string text = log.Finish();
        // A refused script must not be left in the store, so the lookup has to agree with the
        // return value.
        EXPECT_EQ(store.HasCScript(CScriptID(script)), c.ok) << c.size;
        if (c.ok) {
            EXPECT_EQ(text, "") << c.size;
            CScript out;
            ASSERT_TRUE(store.LookupCScript(CScriptID(script), out));
            EXPECT_EQ(out, script);
        } else {
            // Compared whole, including the newline, so any rewording of the message must be made
            // here too.
            EXPECT_EQ(text, "ERROR: CBasicKeyStore::AddCScript(): redeemScripts > 520 bytes are invalid\n") << c.size;
        }
    }
}

TEST_F(KeyStoreTest, RedeemScriptsByTheirId)
{
    CBasicKeyStore store;
    const CScript a = CScript() << OP_1 << OP_EQUAL;
    const CScript b = CScript() << OP_2 << OP_EQUAL;
    EXPECT_TRUE(store.AddCScript(a));
    // Adding the same script again counts as success, not as a duplicate error.
    EXPECT_TRUE(store.AddCScript(a));
    EXPECT_TRUE(store.HasCScript(CScriptID(a)));
    EXPECT_FALSE(store.HasCScript(CScriptID(b)));

    // A miss leaves the caller's script alone.
    CScript out = b;
    EXPECT_FALSE(store.LookupCScript(CScriptID(b), out));
    EXPECT_EQ(out, b);
    ASSERT_TRUE(store.LookupCScript(CScriptID(a), out));
    EXPECT_EQ(out, a);
}

TEST_F(KeyStoreTest, PrivateKeys)
{
    CBasicKeyStore store;
    // k2 is the uncompressed one, which is why its public key comes back as 65 bytes further down.
    const CKey k1 = FixedKey(1), k2 = FixedKey(2, false), k3 = FixedKey(3);
    ASSERT_TRUE(k1.IsValid() && k2.IsValid() && k3.IsValid());
    EXPECT_TRUE(store.AddPrivateKey(k1));
    EXPECT_TRUE(store.AddPrivateKey(k2));
    EXPECT_TRUE(store.HasKey(k1.DerivePubKey().GetID()));
    EXPECT_TRUE(store.HasKey(k2.DerivePubKey().GetID()));
    EXPECT_FALSE(store.HasKey(k3.DerivePubKey().GetID()));

    // The pairing is not checked: the key sits under the id of the public key given.
    EXPECT_TRUE(store.AddKeyPair(k3, k1.DerivePubKey()));
    CKey got;
    // k1 was stored under this id before; the later pair replaced it, so k3 comes back.
    ASSERT_TRUE(store.GetKey(k1.DerivePubKey().GetID(), got));
    EXPECT_EQ(got, k3);

    // The public key follows the private key's compression, not what was passed in.
    CPubKey pub;
    // The answer is derived from the stored private key. After the mismatched pair, looking up
    // k1's id therefore yields k3's public key, whose own id is a different one.
    ASSERT_TRUE(store.LookupPubKey(k1.DerivePubKey().GetID(), pub));
    EXPECT_EQ(pub, k3.DerivePubKey());
    EXPECT_EQ(pub.size(), 33u);
    ASSERT_TRUE(store.LookupPubKey(k2.DerivePubKey().GetID(), pub));
    EXPECT_EQ(pub.size(), 65u);

    // Misses leave out arguments unchanged.
    CKey keep = FixedKey(9);
    // k3 is in the store, but under k1's id, so asking by its own id misses.
    EXPECT_FALSE(store.GetKey(k3.DerivePubKey().GetID(), keep));
    EXPECT_EQ(keep, FixedKey(9));
    CPubKey keepPub = FixedKey(9).DerivePubKey();
    EXPECT_FALSE(store.LookupPubKey(k3.DerivePubKey().GetID(), keepPub));
    EXPECT_EQ(keepPub, FixedKey(9).DerivePubKey());

    // The listing replaces the set's contents, in id order.
    std::set<CKeyID> ids{k3.DerivePubKey().GetID(), CKeyID()};
    // The set starts with two ids the store does not have; if the listing merged instead of
    // replacing, they would still be there and the comparison would fail.
    store.ListKeyIds(ids);
    const std::set<CKeyID> expected{k1.DerivePubKey().GetID(), k2.DerivePubKey().GetID()};
    EXPECT_EQ(ids, expected);
}

TEST_F(KeyStoreTest, PayToPubKeyShapes)
{
    const CPubKey pub = FixedKey(4).DerivePubKey();
    // The same secret in its uncompressed form: 65 bytes instead of 33, and so a different key id.
    const CPubKey pubFull = FixedKey(4, false).DerivePubKey();
    // Length and header are those of a compressed key, so only a check of the point itself can
    // turn it down.
    std::vector<unsigned char> notPoint(33, 0x11);
    notPoint[0] = 0x02;
    // A real key's 33 bytes under the header of the 65-byte form, so header and length disagree.
    std::vector<unsigned char> header4(PubKeyBytes(pub));
    header4[0] = 0x04;
    // The push opcode may vary, but the script must be one valid key followed by OP_CHECKSIG and
    // nothing else. Sizes 32 and 66 lie just outside the two valid lengths, 33 and 65. In the last
    // row 0x21 announces 33 bytes and only two follow.
    struct Case {
        const char* name;
        CScript script;
        bool isP2PK;
    } cases[] = {
        {"direct push", PayToPubKeyWithPush(pub, OP_0), true},
        {"uncompressed", PayToPubKeyWithPush(pubFull, OP_0), true},
        {"pushdata1", PayToPubKeyWithPush(pub, OP_PUSHDATA1), true},
        {"pushdata2", PayToPubKeyWithPush(pub, OP_PUSHDATA2), true},
        {"trailing op", PayToPubKeyWithPush(pub, OP_0) << OP_NOP, false},
        {"checksigverify", CScript() << PubKeyBytes(pub) << OP_CHECKSIGVERIFY, false},
        {"no checksig", CScript() << PubKeyBytes(pub), false},
        {"header 4 with 33 bytes", CScript() << header4 << OP_CHECKSIG, false},
        {"32 bytes", CScript() << std::vector<unsigned char>(32, 2) << OP_CHECKSIG, false},
        {"66 bytes", CScript() << std::vector<unsigned char>(66, 4) << OP_CHECKSIG, false},
        {"not a point", CScript() << notPoint << OP_CHECKSIG, false},
        {"opcode first", CScript() << OP_DUP << OP_CHECKSIG, false},
        {"empty", CScript(), false},
        {"truncated push", CScript(std::vector<unsigned char>{0x21, 0x02, 0x03}), false},
    };
    for (const Case& c : cases) {
        CPubKey out;
        EXPECT_EQ(ExtractPayToPubKey(c.script, out), c.isP2PK) << c.name;

        // Watched in every case; the key becomes known only for the real shape.
        CBasicKeyStore store;
        EXPECT_TRUE(store.AddWatchScript(c.script));
        EXPECT_TRUE(store.HasWatchScript(c.script)) << c.name;
        CPubKey looked;
        // Both ids are tried because a row may hold either form of the key. Rows such as the one
        // with OP_CHECKSIGVERIFY contain the genuine key bytes, and still it must not become
        // known.
        EXPECT_EQ(store.LookupPubKey(pub.GetID(), looked) || store.LookupPubKey(pubFull.GetID(), looked), c.isP2PK)
            << c.name;
    }
}

TEST_F(KeyStoreTest, WatchScripts)
{
    const CPubKey pub = FixedKey(5).DerivePubKey();
    // This and the next script pay the same key but differ in bytes, so the store treats them as
    // two watched scripts.
    const CScript direct = PayToPubKeyWithPush(pub, OP_0);
    const CScript pushdata = PayToPubKeyWithPush(pub, OP_PUSHDATA1);
    const CScript other = CScript() << OP_RETURN;

    CBasicKeyStore store;
    EXPECT_FALSE(store.HasAnyWatchScript());
    // Removal reports success even when nothing was there.
    EXPECT_TRUE(store.RemoveWatchScript(other));
    EXPECT_FALSE(store.HasAnyWatchScript());

    EXPECT_TRUE(store.AddWatchScript(direct));
    EXPECT_TRUE(store.HasAnyWatchScript());
    EXPECT_TRUE(store.AddWatchScript(direct));
    CPubKey out;
    ASSERT_TRUE(store.LookupPubKey(pub.GetID(), out));
    EXPECT_EQ(out, pub);
    // Knowing a public key through a watched script does not count as holding its private key.
    EXPECT_FALSE(store.HasKey(pub.GetID()));

    EXPECT_TRUE(store.RemoveWatchScript(direct));
    EXPECT_FALSE(store.HasWatchScript(direct));
    EXPECT_FALSE(store.HasAnyWatchScript());
    // The public key was known only through the script, so it goes when the script does.
    EXPECT_FALSE(store.LookupPubKey(pub.GetID(), out));

    // Two push forms of one key: removing either drops the key, the other stays watched.
    EXPECT_TRUE(store.AddWatchScript(direct));
    EXPECT_TRUE(store.AddWatchScript(pushdata));
    EXPECT_TRUE(store.RemoveWatchScript(pushdata));
    EXPECT_TRUE(store.HasWatchScript(direct));
    EXPECT_FALSE(store.HasWatchScript(pushdata));
    EXPECT_FALSE(store.LookupPubKey(pub.GetID(), out));

    // Removing a script that is not watched changes nothing.
    EXPECT_TRUE(store.RemoveWatchScript(other));
    EXPECT_TRUE(store.HasWatchScript(direct));
}

// Counts what reaches the overridable operations, as the wallet's stores would see it.
class CountingStore : public CBasicKeyStore
{
public:
    // The counters are mutable because GetKey is const and still has to count.
    mutable int nAddKeyPair = 0;
    mutable int nGetKey = 0;
    // Never added to the store, so only the GetKey override can supply it.
    CKey derived = FixedKey(7);

    // Counts and then forwards, so the key is still stored as usual.
    bool AddKeyPair(const CKey& key, const CPubKey& pubkey) override
    {
        nAddKeyPair++;
        return CBasicKeyStore::AddKeyPair(key, pubkey);
    }
    bool GetKey(const CKeyID& address, CKey& keyOut) const override
    {
        nGetKey++;
        // Keys that are only derived on demand, never stored.
        if (address == derived.DerivePubKey().GetID()) {
            keyOut = derived;
            return true;
        }
        return CBasicKeyStore::GetKey(address, keyOut);
    }
};

TEST_F(KeyStoreTest, DerivedStoresAreAsked)
{
    CountingStore store;
    EXPECT_TRUE(store.AddPrivateKey(FixedKey(6)));
    // AddPrivateKey has to go through the virtual AddKeyPair; if it wrote to the base class's
    // storage directly, this would stay 0.
    EXPECT_EQ(store.nAddKeyPair, 1);
    CPubKey out;
    // No script with this key is watched, so the lookup has to ask the overridden GetKey and
    // derive the public key from what it returns.
    ASSERT_TRUE(store.LookupPubKey(store.derived.DerivePubKey().GetID(), out));
    EXPECT_EQ(out, store.derived.DerivePubKey());
    // Exactly one call: the lookup must not ask for the private key twice.
    EXPECT_EQ(store.nGetKey, 1);
}

} // namespace

/*
 * Takes CCryptoKeyStore through its states: plain keys, encryption under a master key, locking,
 * full or mixing-only unlocking, and the HD chain kept beside the keys. ProbeStore overrides the
 * store's hooks to count, fail or record calls, and reads its protected members for the
 * assertions. Helpers produce sorted keys and keys or chains encrypted under a chosen master key,
 * so tables can mix good and undecryptable entries and check what UnlockWithMasterKey makes of
 * them. Order matters in the setups: plain keys and a plain chain go in before encryption, because
 * an encrypted store refuses a plain chain and takes a new key only while it holds its master key.
 * The last test reads the state from several threads during changes.
 */
#include <wallet/crypter.h>

#include <support/pagelocker.h>
#include <test/fixtures/key_fixture.h>
#include <test/fixtures/log_capture.h>
#include <test/fixtures/wallet_fixture.h>
#include <util/strencodings.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using test_wallet::Secure;

using Bytes = std::vector<unsigned char>;


// SetMnemonic has to accept this phrase. The last word of such a mnemonic carries checksum bits,
// so words cannot be exchanged freely.
const char* const PHRASE = "legal winner thank year wave sausage worth useful legal winner thank yellow";

/** A store that shows its master key and counts what reaches the wallet's hooks. */
class ProbeStore : public CCryptoKeyStore
{
public:
    // Counts attempts, including one that nFailAddAt makes fail.
    int nAddEncrypted = 0;
    int nStatusSignals = 0;
    /** The add that fails, counted from 1; 0 for none. */
    int nFailAddAt = 0;

    ProbeStore()
    {
        // The callback captures this, so a probe has to stay at the address where it was
        // constructed.
        StoreStatusChanged.connect([this](CCryptoKeyStore* store) {
            EXPECT_EQ(store, this);
            ++nStatusSignals;
        });
    }

    bool AddEncryptedKey(const CPubKey& pub, const std::vector<unsigned char>& secret) override
    {
        ++nAddEncrypted;
        // Returns before the base class is reached, so the failing key is not stored, as if the
        // wallet could not write its record.
        if (nFailAddAt != 0 && nAddEncrypted == nFailAddAt) return false;
        return CCryptoKeyStore::AddEncryptedKey(pub, secret);
    }

    // The answer this store gives when asked whether another master key exists.
    // KeysUnderTwoMasterKeys sets it to show that it can turn an accepted candidate into a refused
    // one.
    bool fOtherMasterKeys = false;
    bool HoldsOtherMasterKeys() const override { return fOtherMasterKeys; }

    std::vector<CPubKey> setAside;
    void KeysSetAside(const std::vector<CPubKey>& pubkeys) override
    {
        // Appends instead of replacing, so a key reported twice would appear twice.
        setAside.insert(setAside.end(), pubkeys.begin(), pubkeys.end());
    }

    // Size 0 means no master key is held. The store's own mutex is taken because Lock and
    // UnlockWithMasterKey change this vector.
    size_t MasterKeySize() const
    {
        LockGuard<RecursiveMutex> lock(cs_KeyStore);
        return vActiveMasterKey.size();
    }
    /** Nothing allocated: a dropped master key's storage went back, wiped, to the allocator. */
    size_t MasterKeyCapacity() const
    {
        LockGuard<RecursiveMutex> lock(cs_KeyStore);
        return vActiveMasterKey.capacity();
    }
    // Ask this only while a master key is held; an empty vector has no storage whose address could
    // be looked up.
    int MasterKeyPageCount() const
    {
        LockGuard<RecursiveMutex> lock(cs_KeyStore);
        return LockedPageRegistry::Instance().GetPageCount(vActiveMasterKey.data());
    }
    // Counts plain entries only. Converted keys live elsewhere, so 0 after encryption means no
    // plain secret was left in the map.
    size_t PlainKeyCount() const
    {
        LockGuard<RecursiveMutex> lock(cs_KeyStore);
        return mapKeys.size();
    }
    // Hands out a reference without taking the lock, so it is for tests in which no other thread
    // uses the store.
    const CHDChain& PlainChain() const { return hdChain; }
};

// Different fill bytes make different master keys, all of the 32 bytes that EncryptAllKeys asks
// for.
SecureByteVector MasterKey(unsigned char fill) { return SecureByteVector(32, fill); }

std::vector<CKey> NewKeys(size_t n)
{
    std::vector<CKey> keys(n);
    for (CKey& k : keys) k.GenerateNew(true);
    // In key-id order, the order in which the store walks its keys.
    std::sort(keys.begin(), keys.end(), [](const CKey& a, const CKey& b) {
        return a.DerivePubKey().GetID() < b.DerivePubKey().GetID();
    });
    return keys;
}

Bytes Encrypted(const SecureByteVector& master, const CKey& key)
{
    Bytes cipher;
    // The vector source is the public key's hash, as the store itself expects, so the result can
    // be handed to AddEncryptedKey like a record the store made. EXPECT is used because the fatal
    // ASSERT macros need a function returning void.
    EXPECT_TRUE(EncryptWalletSecret(master, SecureByteVector(key.begin(), key.end()), key.DerivePubKey().GetHash(), cipher));
    return cipher;
}

/** An encrypted, locked store holding the keys under master. */
void FillEncrypted(ProbeStore& store, const std::vector<CKey>& keys, const SecureByteVector& master)
{
    for (const CKey& k : keys) ASSERT_TRUE(store.AddPrivateKey(k));
    ASSERT_TRUE(store.EncryptAllKeys(master));
}

CHDChain ChainFromPhrase(const std::string& passphrase)
{
    CHDChain chain;
    EXPECT_TRUE(chain.SetMnemonic(Secure(PHRASE), Secure(passphrase), true));
    return chain;
}

class CryptoKeyStoreTest : public EllipticCurveTest
{
};

TEST_F(CryptoKeyStoreTest, PlainStore)
{
    ProbeStore store;
    const std::vector<CKey> keys = NewKeys(2);
    for (const CKey& k : keys) ASSERT_TRUE(store.AddPrivateKey(k));
    EXPECT_FALSE(store.IsEncrypted());
    EXPECT_FALSE(store.IsLocked());
    EXPECT_FALSE(store.IsLocked(true));
    for (const CKey& k : keys) {
        const CKeyID id = k.DerivePubKey().GetID();
        EXPECT_TRUE(store.HasKey(id));
        EXPECT_TRUE(store.HaveKey(id));
        CKey out;
        ASSERT_TRUE(store.GetKey(id, out));
        EXPECT_TRUE(out == k);
        CPubKey pub;
        ASSERT_TRUE(store.LookupPubKey(id, pub));
        EXPECT_EQ(pub, k.DerivePubKey());
    }
    // Starts with a null id in the set, which must be gone afterwards: ListKeyIds replaces the
    // contents and does not add to them.
    std::set<CKeyID> ids{CKeyID()};
    store.ListKeyIds(ids);
    EXPECT_EQ(ids, (std::set<CKeyID>{keys[0].DerivePubKey().GetID(), keys[1].DerivePubKey().GetID()}));

    // While plain keys are held nothing may turn the store encrypted.
    EXPECT_FALSE(store.SwitchToEncrypted());
    EXPECT_FALSE(store.Lock());
    EXPECT_FALSE(store.Lock(true));
    CKey extra;
    extra.GenerateNew(true);
    // The blob is well formed, so the refusal is due to the plain keys in the store. Accepting it
    // would have mixed plain and encrypted keys.
    EXPECT_FALSE(store.AddEncryptedKey(extra.DerivePubKey(), Encrypted(MasterKey(1), extra)));
    EXPECT_FALSE(store.UnlockWithMasterKey(MasterKey(1)));
    EXPECT_FALSE(store.IsEncrypted());
    EXPECT_FALSE(store.HasKey(extra.DerivePubKey().GetID()));
    EXPECT_EQ(store.nStatusSignals, 0);

    // An empty plain store can be switched, once and for good.
    ProbeStore empty;
    EXPECT_TRUE(empty.SwitchToEncrypted());
    // Repeating the switch succeeds and changes nothing, unlike EncryptAllKeys, which returns
    // false on an encrypted store.
    EXPECT_TRUE(empty.SwitchToEncrypted());
    EXPECT_TRUE(empty.IsEncrypted());
    EXPECT_TRUE(empty.IsLocked());
    // The store is encrypted but holds no master key, so there is nothing to encrypt the new key
    // with and it is refused.
    EXPECT_FALSE(empty.AddPrivateKey(extra));
}

TEST_F(CryptoKeyStoreTest, EncryptAllKeys)
{
    const SecureByteVector master = MasterKey(0x21);
    const std::vector<CKey> keys = NewKeys(3);
    ProbeStore store;
    for (const CKey& k : keys) ASSERT_TRUE(store.AddPrivateKey(k));

    // A 31-byte master key is refused before any change, which is why the same store can still be
    // encrypted below.
    EXPECT_FALSE(store.EncryptAllKeys(SecureByteVector(31, 1)));
    EXPECT_FALSE(store.IsEncrypted());
    EXPECT_EQ(store.PlainKeyCount(), 3u);

    ASSERT_TRUE(store.EncryptAllKeys(master));
    EXPECT_FALSE(store.EncryptAllKeys(master));
    EXPECT_TRUE(store.IsEncrypted());
    // Every key went through the overridable add, so the wallet could write each record.
    EXPECT_EQ(store.nAddEncrypted, 3);
    EXPECT_EQ(store.PlainKeyCount(), 0u);
    // The master key passed in is used for the conversion and not retained, so reading a secret
    // needs an explicit unlock.
    EXPECT_EQ(store.MasterKeySize(), 0u);
    EXPECT_TRUE(store.IsLocked());
    EXPECT_TRUE(store.IsLocked(true));

    std::set<CKeyID> ids;
    // Listing ids, HasKey and LookupPubKey work while locked; GetKey, which needs the secret, does
    // not.
    store.ListKeyIds(ids);
    EXPECT_EQ(ids.size(), 3u);
    for (const CKey& k : keys) {
        const CKeyID id = k.DerivePubKey().GetID();
        EXPECT_TRUE(ids.count(id));
        EXPECT_TRUE(store.HasKey(id));
        CKey out;
        EXPECT_FALSE(store.GetKey(id, out));
        // The public key is known without the master key.
        CPubKey pub;
        ASSERT_TRUE(store.LookupPubKey(id, pub));
        EXPECT_EQ(pub, k.DerivePubKey());
    }

    ASSERT_TRUE(store.UnlockWithMasterKey(master));
    for (const CKey& k : keys) {
        CKey out;
        ASSERT_TRUE(store.GetKey(k.DerivePubKey().GetID(), out));
        EXPECT_TRUE(out == k);
    }

    // A store without keys still switches, and only once.
    ProbeStore empty;
    EXPECT_TRUE(empty.EncryptAllKeys(master));
    EXPECT_TRUE(empty.IsEncrypted());
    EXPECT_FALSE(empty.EncryptAllKeys(master));
    // No keys, so no adds: the switch to encrypted mode does not depend on having something to
    // convert.
    EXPECT_EQ(empty.nAddEncrypted, 0);
}

TEST_F(CryptoKeyStoreTest, EncryptAllKeysStopsAtAFailedAdd)
{
    const std::vector<CKey> keys = NewKeys(3);
    ProbeStore store;
    for (const CKey& k : keys) ASSERT_TRUE(store.AddPrivateKey(k));
    // The first add succeeds, the second fails and the third is not tried, hence a count of 2
    // below.
    store.nFailAddAt = 2;
    EXPECT_FALSE(store.EncryptAllKeys(MasterKey(5)));
    // Encrypted for good, the first key converted, the rest still plain: the wallet stops on this.
    EXPECT_TRUE(store.IsEncrypted());
    EXPECT_EQ(store.nAddEncrypted, 2);
    // Still 3 although one key has been converted: the plain entries are dropped only after all
    // adds have succeeded, so a failure partway loses no secret.
    EXPECT_EQ(store.PlainKeyCount(), 3u);
}

TEST_F(CryptoKeyStoreTest, LockStates)
{
    const SecureByteVector master = MasterKey(0x44);
    const std::vector<CKey> keys = NewKeys(2);
    const CKeyID id = keys[0].DerivePubKey().GetID();

    // The four operations that change the lock state. The KEEP and MIXING variants pass true for
    // the mixing argument.
    enum Op { LOCK, LOCK_KEEP, UNLOCK, UNLOCK_MIXING };
    struct Step {
        // The state expected after the operation. Three combinations occur: fully unlocked (false,
        // false, 32), open for mixing only (true, false, 32) and locked (true, true, 0). In the
        // middle one the master key is held although IsLocked() says true.
        Op op;
        bool locked, lockedForMixing;
        size_t masterKeySize;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"full unlock", {{UNLOCK, false, false, 32}}},
        {"unlock for mixing", {{UNLOCK_MIXING, true, false, 32}}},
        {"mixing, then full", {{UNLOCK_MIXING, true, false, 32}, {UNLOCK, false, false, 32}}},
        {"full, then lock keeping for mixing", {{UNLOCK, false, false, 32}, {LOCK_KEEP, true, false, 32}}},
        {"full, then lock", {{UNLOCK, false, false, 32}, {LOCK, true, true, 0}}},
        {"mixing, then lock", {{UNLOCK_MIXING, true, false, 32}, {LOCK, true, true, 0}}},
        {"lock keeping for mixing while locked", {{LOCK_KEEP, true, true, 0}}},
        {"kept for mixing, then full again", {{UNLOCK, false, false, 32}, {LOCK_KEEP, true, false, 32}, {UNLOCK, false, false, 32}}},
    };
    for (const Case& c : cases) {
        ProbeStore store;
        FillEncrypted(store, keys, master);
        int signals = 0;
        for (const Step& s : c.steps) {
            bool ok = false;
            switch (s.op) {
            case LOCK: ok = store.Lock(); break;
            case LOCK_KEEP: ok = store.Lock(true); break;
            case UNLOCK: ok = store.UnlockWithMasterKey(master); break;
            case UNLOCK_MIXING: ok = store.UnlockWithMasterKey(master, true); break;
            }
            EXPECT_TRUE(ok) << c.what;
            // Each successful operation signals exactly once, even if the state stays the same, as
            // when a locked store is locked again with the mixing argument.
            EXPECT_EQ(store.nStatusSignals, ++signals) << c.what;
            EXPECT_EQ(store.IsLocked(), s.locked) << c.what;
            EXPECT_EQ(store.IsLocked(true), s.lockedForMixing) << c.what;
            EXPECT_EQ(store.MasterKeySize(), s.masterKeySize) << c.what;
            // The key store itself still decrypts while the master key is held; callers that
            // spend ask IsLocked() first.
            CKey out;
            EXPECT_EQ(store.GetKey(id, out), s.masterKeySize != 0) << c.what;
            if (s.masterKeySize == 0) {
                // Size 0 alone could leave the old allocation in place; capacity 0 shows that it
                // was released as well.
                EXPECT_EQ(store.MasterKeyCapacity(), 0u) << c.what;
            } else {
                EXPECT_GE(store.MasterKeyPageCount(), 1) << c.what;
            }
        }
    }
}

TEST_F(CryptoKeyStoreTest, AddingKeysToAnEncryptedStore)
{
    const SecureByteVector master = MasterKey(0x45);
    // Adding depends on whether the master key is held and not on IsLocked(): a store open for
    // mixing reports locked and still accepts the key.
    struct Case {
        const char* what;
        bool unlock, mixingOnly;
        bool added;
    } cases[] = {
        {"locked", false, false, false},
        {"unlocked for mixing", true, true, true},
        {"unlocked", true, false, true},
    };
    for (const Case& c : cases) {
        ProbeStore store;
        FillEncrypted(store, NewKeys(1), master);
        if (c.unlock) {
            ASSERT_TRUE(store.UnlockWithMasterKey(master, c.mixingOnly)) << c.what;
        }
        const int addsBefore = store.nAddEncrypted;
        CKey key;
        key.GenerateNew(true);
        const CKeyID id = key.DerivePubKey().GetID();
        EXPECT_EQ(store.AddPrivateKey(key), c.added) << c.what;
        // A refused add does not reach the overridable AddEncryptedKey, so a wallet would not
        // write a record for a key it did not take.
        EXPECT_EQ(store.nAddEncrypted, addsBefore + (c.added ? 1 : 0)) << c.what;
        EXPECT_EQ(store.HasKey(id), c.added) << c.what;
        EXPECT_EQ(store.PlainKeyCount(), 0u) << c.what;
        if (!c.added) continue;
        // Stored encrypted under the master key: it comes back after a lock and a full unlock.
        ASSERT_TRUE(store.Lock()) << c.what;
        CKey out;
        EXPECT_FALSE(store.GetKey(id, out)) << c.what;
        ASSERT_TRUE(store.UnlockWithMasterKey(master)) << c.what;
        ASSERT_TRUE(store.GetKey(id, out)) << c.what;
        EXPECT_TRUE(out == key) << c.what;
    }

    // An encrypted key replaces an entry of the same id.
    ProbeStore store;
    const std::vector<CKey> keys = NewKeys(1);
    FillEncrypted(store, keys, master);
    // The store is locked here, and the add is accepted all the same, because an already encrypted
    // key needs no master key to be stored.
    ASSERT_TRUE(store.AddEncryptedKey(keys[0].DerivePubKey(), Encrypted(MasterKey(0x46), keys[0])));
    std::set<CKeyID> ids;
    store.ListKeyIds(ids);
    EXPECT_EQ(ids.size(), 1u);
    // The store's single key is now under 0x46, so the old master key decrypts nothing and is
    // refused, while the new one is accepted.
    EXPECT_FALSE(store.UnlockWithMasterKey(master));
    EXPECT_TRUE(store.UnlockWithMasterKey(MasterKey(0x46)));
}

TEST_F(CryptoKeyStoreTest, WrongMasterKeyChangesNothing)
{
    const SecureByteVector master = MasterKey(0x51);
    const std::vector<CKey> keys = NewKeys(3);
    const CKeyID id = keys[1].DerivePubKey().GetID();
    enum Start { LOCKED, MIXING, FULL };
    struct Case {
        const char* what;
        Start start;
        // Besides a wrong key of the right length, an empty one and a 31-byte prefix of the
        // correct one are tried, neither of which can be a key.
        SecureByteVector candidate;
        bool mixingOnly;
    } cases[] = {
        {"locked, wrong key", LOCKED, MasterKey(0x52), false},
        {"locked, wrong key for mixing", LOCKED, MasterKey(0x52), true},
        {"locked, empty key", LOCKED, SecureByteVector(), false},
        {"locked, short key", LOCKED, SecureByteVector(master.begin(), master.end() - 1), false},
        {"unlocked for mixing, wrong key", MIXING, MasterKey(0x52), false},
        {"unlocked, wrong key", FULL, MasterKey(0x52), false},
        {"unlocked, wrong key for mixing", FULL, MasterKey(0x52), true},
    };
    for (const Case& c : cases) {
        ProbeStore store;
        FillEncrypted(store, keys, master);
        if (c.start != LOCKED) {
            ASSERT_TRUE(store.UnlockWithMasterKey(master, c.start == MIXING));
        }
        // The state before the attempt is recorded and compared afterwards, so the same checks
        // serve all three starting states.
        const bool locked = store.IsLocked();
        const bool lockedForMixing = store.IsLocked(true);
        const size_t masterSize = store.MasterKeySize();
        const int signals = store.nStatusSignals;

        CConsoleLogCapture log;
        EXPECT_FALSE(store.UnlockWithMasterKey(c.candidate, c.mixingOnly)) << c.what;
        EXPECT_EQ(log.Finish(), "") << c.what;
        EXPECT_EQ(store.IsLocked(), locked) << c.what;
        EXPECT_EQ(store.IsLocked(true), lockedForMixing) << c.what;
        EXPECT_EQ(store.MasterKeySize(), masterSize) << c.what;
        EXPECT_EQ(store.nStatusSignals, signals) << c.what;
        CKey out;
        // A store that was already open keeps its correct master key, so secrets remain readable
        // after the failed attempt.
        EXPECT_EQ(store.GetKey(id, out), c.start != LOCKED) << c.what;
        if (c.start != LOCKED) {
            EXPECT_TRUE(out == keys[1]) << c.what;
        }
    }
}

/** The encrypted HD chain a store makes of chain under master. */
CHDChain EncryptedChain(const CHDChain& chain, const SecureByteVector& master)
{
    // The source store has no keys, yet EncryptAllKeys must come first: EncryptHDChain refuses a
    // store that is still plain.
    ProbeStore source;
    EXPECT_TRUE(source.SetPlainHDChain(chain));
    EXPECT_TRUE(source.EncryptAllKeys(master));
    EXPECT_TRUE(source.EncryptHDChain(master));
    CHDChain crypted;
    EXPECT_TRUE(source.GetHDChain(crypted));
    return crypted;
}

TEST_F(CryptoKeyStoreTest, KeysUnderTwoMasterKeys)
{
    const SecureByteVector master = MasterKey(0x61);
    const SecureByteVector otherMaster = MasterKey(0x62);
    const std::vector<CKey> keys = NewKeys(3);
    const CHDChain chain = ChainFromPhrase("proof");
    // The HD chain of the store: none, under the candidate, or one that does not decrypt with it
    // (damaged, or under another master key: the same to the candidate).
    enum Chain { NO_CHAIN, OWN_CHAIN, OTHER_CHAIN };
    // Which of the three keys (in id order) are under the other master key, and which of them the
    // unlock sets aside: the chain or most of the keys prove the candidate, the others are damage.
    struct Case {
        const char* what;
        Chain chain;
        // Indexed like keys, in key-id order. That is also the order in which entries are checked
        // and set aside, which decides what "the first" means in the rows.
        std::vector<bool> underOther;
        bool unlockedFirst;
        bool ok;
        // The flag the unlock reports through its last argument. It goes with a refusal in which
        // the candidate does decrypt some keys without being proved: with one of three it is true,
        // with none of three it is false. Without a deciding chain, two of three are enough to be
        // accepted.
        bool otherMasterKey;
        std::vector<bool> setAside;
        // The file holds another master key's record besides the candidate's.
        bool otherRecord = false;
    } cases[] = {
        {"all under the candidate", NO_CHAIN, {false, false, false}, false, true, false, {false, false, false}},
        {"the last under another", NO_CHAIN, {false, false, true}, false, true, false, {false, false, true}},
        {"the middle under another", NO_CHAIN, {false, true, false}, false, true, false, {false, true, false}},
        {"the first under another", NO_CHAIN, {true, false, false}, false, true, false, {true, false, false}},
        // A foreign master key's record brings its own few keys along: they prove nothing.
        {"all but one under another", NO_CHAIN, {true, false, true}, false, false, true, {false, false, false}},
        {"all under another", NO_CHAIN, {true, true, true}, false, false, false, {false, false, false}},
        // The chain proves the candidate however few keys decrypt.
        {"chain, all keys damaged", OWN_CHAIN, {true, true, true}, false, true, false, {true, true, true}},
        {"chain, all but one damaged", OWN_CHAIN, {true, false, true}, false, true, false, {true, false, true}},
        // A chain that does not decrypt: the keys still prove it, by the same rule.
        {"chain damaged, every key decrypts", OTHER_CHAIN, {false, false, false}, false, true, false, {false, false, false}},
        {"chain damaged, the first key too", OTHER_CHAIN, {true, false, false}, false, true, false, {true, false, false}},
        {"chain and all but one key under another", OTHER_CHAIN, {true, true, false}, false, false, true, {false, false, false}},
        // Unless another master key could be the chain's: then the keys are that record's own.
        {"another record, chain under another, every key decrypts", OTHER_CHAIN, {false, false, false}, false, false, true,
         {false, false, false}, true},
        {"another record, chain, all keys damaged", OWN_CHAIN, {true, true, true}, false, true, false, {true, true, true}, true},
        {"another record, no chain, the first key damaged", NO_CHAIN, {true, false, false}, false, true, false,
         {true, false, false}, true},
        // What a wrong passphrase that passes the master key's padding check gives.
        {"chain and every key under another", OTHER_CHAIN, {true, true, true}, false, false, false, {false, false, false}},
        // After a first unlock has checked every key, later unlocks check the first one only.
        {"the last replaced after a full check", NO_CHAIN, {false, false, true}, true, true, false, {false, false, false}},
        {"the first replaced after a full check", NO_CHAIN, {true, false, false}, true, true, false, {true, false, false}},
        {"all but one replaced after a full check", NO_CHAIN, {true, true, false}, true, false, true, {false, false, false}},
    };
    for (const Case& c : cases) {
        ProbeStore store;
        store.fOtherMasterKeys = c.otherRecord;
        // All entries start out under the candidate; those meant to be bad are replaced further
        // down.
        for (const CKey& k : keys) ASSERT_TRUE(store.AddEncryptedKey(k.DerivePubKey(), Encrypted(master, k)));
        if (c.chain != NO_CHAIN) {
            ASSERT_TRUE(store.SetEncryptedHDChain(EncryptedChain(chain, c.chain == OWN_CHAIN ? master : otherMaster)));
        }
        if (c.unlockedFirst) {
            // This full check has to happen before any entry is replaced. Later unlocks then try
            // the first key and look at the others only if it fails: a bad last key goes
            // unnoticed, a bad first key is set aside, and two bad keys including the first lead
            // to a refusal.
            ASSERT_TRUE(store.UnlockWithMasterKey(master)) << c.what;
            ASSERT_TRUE(store.Lock()) << c.what;
        }
        for (size_t i = 0; i < keys.size(); ++i) {
            if (c.underOther[i]) {
                ASSERT_TRUE(store.AddEncryptedKey(keys[i].DerivePubKey(), Encrypted(otherMaster, keys[i]))) << c.what;
            }
        }
        // One warning for each key set aside, in id order. The exact comparison below also catches
        // a warning in a row that expects none.
        std::string expectedLog;
        std::vector<CPubKey> expectedAside;
        for (size_t i = 0; i < keys.size(); ++i) {
            if (!c.setAside[i]) continue;
            const CPubKey pub = keys[i].DerivePubKey();
            expectedAside.push_back(pub);
            expectedLog += "Warning: the encrypted key of public key " + HexText(pub.begin(), pub.size()) +
                           " does not decrypt with the master key: set aside, the wallet opens without it\n";
        }
        const int signals = store.nStatusSignals;
        CConsoleLogCapture log;
        // Starts as the opposite of the expected value, so an unlock that returns without writing
        // the flag is caught.
        bool fOtherMasterKey = !c.otherMasterKey;
        EXPECT_EQ(store.UnlockWithMasterKey(master, false, nullptr, nullptr, &fOtherMasterKey), c.ok) << c.what;
        EXPECT_EQ(fOtherMasterKey, c.otherMasterKey) << c.what;
        EXPECT_EQ(log.Finish(), expectedLog) << c.what;
        EXPECT_EQ(store.IsLocked(), !c.ok) << c.what;
        EXPECT_EQ(store.MasterKeySize(), c.ok ? 32u : 0u) << c.what;
        EXPECT_EQ(store.nStatusSignals, signals + (c.ok ? 1 : 0)) << c.what;
        EXPECT_EQ(store.setAside, expectedAside) << c.what;
        for (size_t i = 0; i < keys.size(); ++i) {
            // A key set aside is out of the store; every other one signs as before.
            CKey out;
            const bool fAside = c.ok && c.setAside[i];
            // A refused unlock removes nothing: keys leave the store only when the candidate was
            // accepted.
            EXPECT_EQ(store.HaveKey(keys[i].DerivePubKey().GetID()), !fAside) << c.what << " key " << i;
            // Entries that do not decrypt but were not set aside are skipped. They occur after an
            // earlier full check, for example when the last key was replaced.
            if (c.ok && !fAside && !c.underOther[i]) {
                EXPECT_TRUE(store.GetKey(keys[i].DerivePubKey().GetID(), out) && out == keys[i]) << c.what << " key " << i;
            }
        }
        // A chain that did not decrypt stays in the store, and derives nothing.
        CHDChain plain;
        EXPECT_EQ(store.DecryptHDChain(plain), c.ok && c.chain == OWN_CHAIN) << c.what;
        // Whether the chain is kept does not depend on the unlock, so one that this candidate
        // cannot decrypt remains available for another master key.
        EXPECT_EQ(store.GetHDChain(plain), c.chain != NO_CHAIN) << c.what;
    }
}

TEST_F(CryptoKeyStoreTest, UnlockNeedsSomethingToCheck)
{
    ProbeStore store;
    // With neither a key nor a chain there is nothing that could prove a candidate, so a master
    // key of the proper length is refused as well.
    EXPECT_FALSE(store.UnlockWithMasterKey(MasterKey(1)));
    // The attempt alone switched the empty store to encrypted mode.
    EXPECT_TRUE(store.IsEncrypted());
    EXPECT_TRUE(store.IsLocked());
    EXPECT_EQ(store.nStatusSignals, 0);
}

TEST_F(CryptoKeyStoreTest, HDChainOfAPlainStore)
{
    ProbeStore store;
    CHDChain chain = ChainFromPhrase("pass");
    EXPECT_TRUE(store.SetPlainHDChain(chain));
    CHDChain got;
    ASSERT_TRUE(store.GetHDChain(got));
    EXPECT_EQ(got.GetID(), chain.GetID());
    EXPECT_EQ(got.GetSeed(), chain.GetSeed());
    ASSERT_TRUE(store.GetActiveHDChain(got));
    EXPECT_EQ(got.GetID(), chain.GetID());

    // Nothing to decrypt: the output is left as it was.
    CHDChain out;
    // The output starts with a recognizable chain of its own. DecryptHDChain reports success on a
    // plain store without writing to it, so true does not mean that the output now holds the
    // store's chain.
    ASSERT_TRUE(out.SetSeed(SecureByteVector(16, 3), true));
    const uint256 outId = out.GetID();
    EXPECT_TRUE(store.DecryptHDChain(out));
    EXPECT_EQ(out.GetID(), outId);
    EXPECT_EQ(out.GetSeed(), SecureByteVector(16, 3));

    // Keys first: the chain cannot be encrypted in a plain store.
    EXPECT_FALSE(store.EncryptHDChain(MasterKey(1)));
    EXPECT_FALSE(store.IsEncrypted());

    // The crypted mark decides which setter takes a chain: SetPlainHDChain refuses a marked one
    // and SetEncryptedHDChain an unmarked one.
    CHDChain marked = chain;
    marked.SetCrypted(true);
    EXPECT_FALSE(store.SetPlainHDChain(marked));
    // A refused encrypted chain leaves the store plain.
    EXPECT_FALSE(store.SetEncryptedHDChain(chain));
    EXPECT_FALSE(store.IsEncrypted());
    ASSERT_TRUE(store.GetHDChain(got));
    EXPECT_FALSE(got.IsCrypted());

    ProbeStore none;
    EXPECT_FALSE(none.GetHDChain(got));
}

TEST_F(CryptoKeyStoreTest, HDChainEncryption)
{
    const SecureByteVector master = MasterKey(0x71);
    struct Case {
        const char* what;
        CHDChain chain;
        bool withKeys;
    } cases[] = {
        {"phrase and passphrase", ChainFromPhrase("secret words"), true},
        {"phrase without passphrase", ChainFromPhrase(""), true},
        {"chain only, no keys", ChainFromPhrase("x"), false},
        {"seed without phrase", [] {
             // Setting a seed is a call that modifies the chain, so a lambda, invoked on the spot,
             // builds this row's value inside the initializer.
             CHDChain c;
             EXPECT_TRUE(c.SetSeed(SecureByteVector(64, 0x29), true));
             return c;
         }(), true},
    };
    for (const Case& c : cases) {
        ProbeStore store;
        // The plain chain has to go in before encryption; an encrypted store refuses it, as the
        // reloaded store shows at the end of the loop.
        ASSERT_TRUE(store.SetPlainHDChain(c.chain)) << c.what;
        if (c.withKeys) {
            FillEncrypted(store, NewKeys(2), master);
        } else {
            ASSERT_TRUE(store.EncryptAllKeys(master)) << c.what;
        }
        ASSERT_TRUE(store.EncryptHDChain(master)) << c.what;
        EXPECT_TRUE(store.PlainChain().IsNull()) << c.what;

        CHDChain crypted;
        ASSERT_TRUE(store.GetHDChain(crypted)) << c.what;
        EXPECT_TRUE(crypted.IsCrypted()) << c.what;
        // The id is still that of the plain seed while the stored seed is now ciphertext, so the
        // seed's hash no longer equals the id. After decryption the id can again be checked
        // against the seed.
        EXPECT_EQ(crypted.GetID(), c.chain.GetID()) << c.what;
        // All these seeds are 64 bytes, and padding adds a full block: (64 / 16 + 1) * 16 = 80.
        EXPECT_EQ(crypted.GetSeed().size(), 80u) << c.what;
        EXPECT_NE(crypted.GetSeedHash(), crypted.GetID()) << c.what;
        SecureByteVector plainPhrase, plainPass, cryptPhrase, cryptPass;
        const bool hasPhrase = c.chain.GetMnemonic(plainPhrase, plainPass);
        EXPECT_EQ(crypted.GetMnemonic(cryptPhrase, cryptPass), hasPhrase) << c.what;
        if (hasPhrase) {
            EXPECT_NE(cryptPhrase, plainPhrase) << c.what;
            EXPECT_EQ(cryptPhrase.size(), (plainPhrase.size() / 16 + 1) * 16) << c.what;
            // An empty passphrase stays empty rather than becoming one padding block.
            EXPECT_EQ(cryptPass.size(), plainPass.empty() ? 0 : (plainPass.size() / 16 + 1) * 16) << c.what;
        }

        // Done once: a second call changes nothing.
        EXPECT_TRUE(store.EncryptHDChain(MasterKey(0x72))) << c.what;
        CHDChain again;
        ASSERT_TRUE(store.GetHDChain(again)) << c.what;
        EXPECT_EQ(again.GetSeed(), crypted.GetSeed()) << c.what;

        CHDChain out;
        // Still locked, so decryption fails, and the output must remain null rather than receive
        // the encrypted chain.
        EXPECT_FALSE(store.DecryptHDChain(out)) << c.what;
        EXPECT_TRUE(out.IsNull()) << c.what;

        ASSERT_TRUE(store.UnlockWithMasterKey(master)) << c.what;
        ASSERT_TRUE(store.DecryptHDChain(out)) << c.what;
        EXPECT_FALSE(out.IsCrypted()) << c.what;
        EXPECT_EQ(out.GetID(), c.chain.GetID()) << c.what;
        EXPECT_EQ(out.GetSeed(), c.chain.GetSeed()) << c.what;
        SecureByteVector phrase, pass;
        EXPECT_EQ(out.GetMnemonic(phrase, pass), hasPhrase) << c.what;
        EXPECT_EQ(phrase, plainPhrase) << c.what;
        EXPECT_EQ(pass, plainPass) << c.what;

        // The wallet's first-encryption path stores the encrypted chain back in a fresh store.
        ProbeStore reloaded;
        ASSERT_TRUE(reloaded.SetEncryptedHDChain(crypted)) << c.what;
        EXPECT_TRUE(reloaded.IsEncrypted()) << c.what;
        EXPECT_FALSE(reloaded.SetPlainHDChain(c.chain)) << c.what;
        // This store has a chain and no keys, so the chain alone tells the wrong master key from
        // the right one.
        EXPECT_FALSE(reloaded.UnlockWithMasterKey(MasterKey(0x73))) << c.what;
        EXPECT_TRUE(reloaded.UnlockWithMasterKey(master)) << c.what;
    }
}

TEST_F(CryptoKeyStoreTest, HDChainRefusals)
{
    const SecureByteVector master = MasterKey(0x81);

    // A chain whose id no longer names its seed is not encrypted.
    ProbeStore mismatched;
    CHDChain chain = ChainFromPhrase("p");
    // Passing false replaces the seed and leaves the id as it was, which produces the mismatch.
    ASSERT_TRUE(chain.SetSeed(SecureByteVector(64, 0x0c), false));
    ASSERT_TRUE(mismatched.SetPlainHDChain(chain));
    ASSERT_TRUE(mismatched.EncryptAllKeys(master));
    EXPECT_FALSE(mismatched.EncryptHDChain(master));
    CHDChain got;
    // An encrypted store answers with its encrypted chain, and none was made. The plain chain is
    // still there, as the next check shows, so the refusal has not discarded the seed.
    EXPECT_FALSE(mismatched.GetHDChain(got));
    EXPECT_FALSE(mismatched.PlainChain().IsNull());

    // No plain chain at all: nothing that could be encrypted.
    ProbeStore noChain;
    ASSERT_TRUE(noChain.EncryptAllKeys(master));
    EXPECT_FALSE(noChain.EncryptHDChain(master));

    // An encrypted chain marked plain, or a null one, cannot be decrypted.
    ProbeStore store;
    FillEncrypted(store, NewKeys(1), master);
    ASSERT_TRUE(store.UnlockWithMasterKey(master));
    CHDChain out;
    // The store is unlocked, so what is missing is the chain and not the master key.
    EXPECT_FALSE(store.DecryptHDChain(out));
    EXPECT_FALSE(store.SetEncryptedHDChain(ChainFromPhrase("p")));
}

TEST_F(CryptoKeyStoreTest, LockStateReadWhileItChanges)
{
    const SecureByteVector master = MasterKey(0xa1);
    const std::vector<CKey> keys = NewKeys(2);
    ProbeStore store;
    FillEncrypted(store, keys, master);
    ASSERT_TRUE(store.UnlockWithMasterKey(master));
    // FillEncrypted and the first unlock may already have signalled, so the final count is
    // measured from here.
    const int signalsBefore = store.nStatusSignals;

    constexpr int ROUNDS = 200;
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&] {
            const CKeyID id = keys[0].DerivePubKey().GetID();
            while (!done) {
                store.IsLocked();
                store.IsLocked(true);
                // Encrypted mode is not left again, so this must hold at any moment, whatever the
                // lock state is.
                EXPECT_TRUE(store.IsEncrypted());
                CKey out;
                // GetKey may fail while the main thread has the store locked. When it succeeds the
                // key must be the right one, since a master key read halfway through a change
                // would give a wrong result or none.
                if (store.GetKey(id, out)) {
                    EXPECT_TRUE(out == keys[0]);
                }
                std::set<CKeyID> ids;
                store.ListKeyIds(ids);
                EXPECT_EQ(ids.size(), 2u);
                ++reads;
            }
        });
    }
    // The changes start once every reader is reading.
    while (reads < 3) std::this_thread::yield();
    int successes = 0;
    // Each round makes four changes: lock keeping the master key, unlock either way, lock fully,
    // unlock fully. All must succeed despite the readers, and each adds 1, so 200 rounds give 800
    // successes and 800 signals. The last step leaves the store fully unlocked.
    for (int i = 0; i < ROUNDS; ++i) {
        successes += store.Lock(true);
        successes += store.UnlockWithMasterKey(master, i % 2 == 0);
        successes += store.Lock();
        successes += store.UnlockWithMasterKey(master);
    }
    // Must be set before the joins, because the readers loop until they see it.
    done = true;
    for (std::thread& t : readers) t.join();
    EXPECT_EQ(successes, 4 * ROUNDS);
    // The signal counter is a plain int: the main thread makes all the changes, and the readers
    // call nothing that signals.
    EXPECT_EQ(store.nStatusSignals, signalsBefore + 4 * ROUNDS);
    EXPECT_FALSE(store.IsLocked());
}

} // namespace

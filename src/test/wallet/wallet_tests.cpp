/*
 * Exercises CWallet objects held in memory: keys are derived from an HD chain or made at random,
 * wait in an external and an internal pool, and leave it through reservations, direct takes or
 * mining scripts. Most tests start from a fixed phrase on regtest, so that the derived keys are
 * the same in each run. Others cover locking, damaged chains, chain creation, the address book,
 * destination data, watch-only scripts and accounting entries. Chain parameters, the backup count
 * and the mocked clock are global, so the fixture puts them back after each test.
 */
#include <wallet/wallet.h>

#include <consensus/chainparams.h>
#include <key/mnemonic.h>
#include <primitives/hash.h>
#include <script/ismine.h>
#include <script/standard.h>
#include <test/fixtures/key_fixture.h>
#include <test/fixtures/wallet_fixture.h>
#include <util/random.h>
#include <util/time.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using test_wallet::Secure;
using test_wallet::PHRASE;
using test_wallet::EncryptAndLock;


// A valid 24-word phrase (its checksum word is right); the key paths are checked outside too.

class WalletTest : public EllipticCurveTest
{
protected:
    void SetUp() override
    {
        SelectChainParams("regtest");
        // Set here as well as in TearDown, because the count decides whether the keys-left counter
        // runs at all.
        g_walletBackupCount = DEFAULT_WALLET_BACKUPS;
    }
    void TearDown() override
    {
        g_walletBackupCount = DEFAULT_WALLET_BACKUPS;
        // Zero ends the mocking, so later tests see the real clock again.
        SetMockedTime(0);
        SelectChainParams("main");
    }

    /** A wallet on the fixed phrase with pools of the given size. */
    static std::unique_ptr<CWallet> NewHDWallet(unsigned int nPool)
    {
        auto wallet = std::make_unique<CWallet>();
        std::string error;
        // The arguments are seed hex, phrase and passphrase; with the seed empty the phrase is
        // used. ASSERT macros return void and cannot stand in a function that returns a value, so
        // a failure here is recorded and the test goes on.
        EXPECT_TRUE(wallet->GenerateNewHDChain(SecureString(), Secure(PHRASE), SecureString(), error)) << error;
        // The chain must exist before the first top-up: a wallet without one fills its pool with
        // random keys. The target counts for each pool, so 3 gives 6 keys in all.
        wallet->SetKeyPoolTarget(nPool);
        EXPECT_TRUE(wallet->TopUpKeyPool());
        return wallet;
    }
};

TEST_F(WalletTest, TopUpFillsBothPoolsWithProgress)
{
    // Built by hand and not with NewHDWallet, which would change the default pool target that this
    // test measures.
    CWallet wallet;
    std::string error;
    ASSERT_TRUE(wallet.GenerateNewHDChain(SecureString(), Secure(PHRASE), SecureString(), error));
    std::vector<std::pair<std::string, int>> progress;
    // The alias is the same signal.
    wallet.ProgressChanged.connect([&progress](const std::string& title, int n) { progress.emplace_back(title, n); });

    // Zero asks for the wallet's own target, here the default of 1000 for each pool, hence 2000
    // reserve keys.
    ASSERT_TRUE(wallet.TopUpKeyPool(0));
    EXPECT_EQ(wallet.ExternalKeyPoolSize(), 1000u);
    EXPECT_EQ(wallet.InternalKeyPoolSize(), 1000u);
    EXPECT_EQ(wallet.GetAllReserveKeys().size(), 2000u);

    // At least a first and a last report are needed for the checks on front and back to mean
    // different things.
    ASSERT_GE(progress.size(), 2u);
    EXPECT_EQ(progress.front().first.rfind("Loading wallet... (", 0), 0u) << progress.front().first;
    EXPECT_EQ(progress.back().second, 100);
    // Progress may repeat a value but must not run backwards.
    for (size_t i = 1; i < progress.size(); ++i) EXPECT_GE(progress[i].second, progress[i - 1].second);

    // A full pool makes nothing and starts no progress.
    progress.clear();
    EXPECT_TRUE(wallet.TopUpKeyPool(0));
    EXPECT_TRUE(progress.empty());
    EXPECT_EQ(wallet.ExternalKeyPoolSize(), 1000u);
}

TEST_F(WalletTest, PoolKeysAreHDKeysOnTheirChains)
{
    std::unique_ptr<CWallet> wallet = NewHDWallet(3);
    CHDChain chain;
    ASSERT_TRUE(wallet->GetPlainHDChain(chain));
    // Reserve keys come ordered by their ids, not by their index, so the paths are gathered in a
    // set and compared as a whole.
    std::set<std::string> paths;
    for (const CKeyID& id : wallet->GetAllReserveKeys()) {
        CHDPubKey hdPubKey;
        ASSERT_TRUE(wallet->GetHDPubKey(id, hdPubKey));
        EXPECT_EQ(hdPubKey.hdchainID, chain.GetID());
        paths.insert(hdPubKey.FormatKeyPath());
        EXPECT_TRUE(wallet->HasKey(id));
        CPubKey pubkey;
        ASSERT_TRUE(wallet->LookupPubKey(id, pubkey));
        CKey key;
        ASSERT_TRUE(wallet->GetKey(id, key));
        // The private key and the stored public key are fetched separately; this shows that they
        // belong together.
        EXPECT_EQ(key.DerivePubKey(), pubkey);
        EXPECT_EQ(IsMineDestination(*wallet, id), OWNERSHIP_SPENDABLE);
    }
    // The next-to-last part is the change index: 0 for the external pool, 1 for the internal one.
    // Each chain counts its own keys from 0, so three keys a pool give indexes 0 to 2 on both.
    const std::set<std::string> expected{"m/44'/1'/0'/0/0", "m/44'/1'/0'/0/1", "m/44'/1'/0'/0/2",
                                         "m/44'/1'/0'/1/0", "m/44'/1'/0'/1/1", "m/44'/1'/0'/1/2"};
    EXPECT_EQ(paths, expected);

    // A foreign key is not the wallet's.
    CKey foreign;
    foreign.GenerateNew(true);
    CKey out;
    EXPECT_FALSE(wallet->HasKey(foreign.DerivePubKey().GetID()));
    EXPECT_FALSE(wallet->GetKey(foreign.DerivePubKey().GetID(), out));
}

TEST_F(WalletTest, ReservationsReturnOrLeave)
{
    // Expected results for a pool of 4 after one reservation: a returned key leaves 4 in the pool
    // and 4 on the counter, a kept one 3 and 3. With backups off the counter is 0 from the start
    // and must stay there instead of going to -1.
    struct Case {
        const char* name;
        int nBackups;
        bool fKeep;
        size_t nSizeAfter;
        int64_t nLeftAfter;
    };
    const Case cases[] = {
        {"returned", DEFAULT_WALLET_BACKUPS, false, 4, 4},
        {"kept while backups are on", DEFAULT_WALLET_BACKUPS, true, 3, 3},
        {"kept while backups are off", 0, true, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before the counter is reset below, since the reset gives 4 or 0 depending on
        // this value.
        g_walletBackupCount = c.nBackups;
        std::unique_ptr<CWallet> wallet = NewHDWallet(4);
        wallet->ResetKeysLeftSinceAutoBackup();
        EXPECT_EQ(wallet->nKeysLeftSinceAutoBackup.load(), c.nBackups > 0 ? 4 : 0);
        // Declared outside the block, because the key is compared again after its reservation has
        // ended.
        CPubKey first;
        {
            // The block ends the reservation: the destructor gives the key back unless
            // KeepReserved was called.
            CReserveKey reserve(wallet.get());
            ASSERT_TRUE(reserve.GetReservedKey(first, false));
            // A second ask hands out the same reservation.
            CPubKey again;
            ASSERT_TRUE(reserve.GetReservedKey(again, false));
            EXPECT_EQ(again, first);
            // Two asks took one key, so 3 of 4 are left.
            EXPECT_EQ(wallet->ExternalKeyPoolSize(), 3u);
            if (c.fKeep) reserve.KeepReserved();
        }
        EXPECT_EQ(wallet->ExternalKeyPoolSize(), c.nSizeAfter);
        // The reservation was for an external key, so the internal pool is untouched in each case.
        EXPECT_EQ(wallet->InternalKeyPoolSize(), 4u);
        EXPECT_EQ(wallet->nKeysLeftSinceAutoBackup.load(), c.nLeftAfter);
        EXPECT_EQ(wallet->GetAllReserveKeys().count(first.GetID()), c.fKeep ? 0u : 1u);
        // The next reservation is the returned key again, or the next one after a kept key.
        CReserveKey next(wallet.get());
        CPubKey second;
        ASSERT_TRUE(next.GetReservedKey(second, false));
        EXPECT_EQ(second == first, !c.fKeep);
    }
}

TEST_F(WalletTest, TakeKeyFromPoolKeepsTheKey)
{
    // The clock is fixed before the pool is filled, because the pool's age comes from the time its
    // keys were made.
    SetMockedTime(1700000000);
    std::unique_ptr<CWallet> wallet = NewHDWallet(2);
    EXPECT_EQ(wallet->OldestKeyPoolTime(), 1700000000);
    CPubKey internal;
    // The second argument picks the pool: true takes from the internal one, which the change index
    // of 1 confirms below.
    ASSERT_TRUE(wallet->TakeKeyFromPool(internal, true));
    CHDPubKey hdPubKey;
    ASSERT_TRUE(wallet->GetHDPubKey(internal.GetID(), hdPubKey));
    EXPECT_EQ(hdPubKey.nChangeIndex, 1u);
    // The key has left the reserve, yet the lookup above still found its HD record: taking a key
    // does not make the wallet forget it.
    EXPECT_EQ(wallet->GetAllReserveKeys().count(internal.GetID()), 0u);
    // The pool is one short until the next top-up.
    EXPECT_EQ(wallet->InternalKeyPoolSize(), 1u);

    // A wallet without a pool answers with the time now.
    CWallet empty;
    SetMockedTime(1700000500);
    EXPECT_EQ(empty.OldestKeyPoolTime(), 1700000500);
}

TEST_F(WalletTest, LockedWalletMakesNoKeys)
{
    std::unique_ptr<CWallet> wallet = NewHDWallet(2);
    // The master key is kept to unlock the wallet further down.
    const SecureByteVector master = EncryptAndLock(*wallet);
    const std::set<CKeyID> before = wallet->GetAllReserveKeys();

    // Five is above the two keys present, so new ones would be needed. The refusal must also leave
    // the reserve as it was.
    EXPECT_FALSE(wallet->TopUpKeyPool(5));
    EXPECT_EQ(wallet->GetAllReserveKeys(), before);
    CKey key;
    // A pool key's public half is known, but its private half cannot be had while the wallet is
    // locked.
    EXPECT_FALSE(wallet->GetKey(*before.begin(), key));

    // The pool's two keys come out, then nothing: a locked wallet cannot make a third.
    CPubKey pubkey;
    EXPECT_TRUE(wallet->TakeKeyFromPool(pubkey, false));
    EXPECT_TRUE(wallet->TakeKeyFromPool(pubkey, false));
    EXPECT_EQ(wallet->ExternalKeyPoolSize(), 0u);
    EXPECT_FALSE(wallet->TakeKeyFromPool(pubkey, false));
    std::shared_ptr<CReserveScript> script;
    // There is no return value to check: with the pool empty and the wallet locked, the pointer
    // simply stays null, so a caller has to test it.
    wallet->ProvideMiningScript(script);
    EXPECT_FALSE(script);

    // Unlocked, the encrypted chain derives again and its keys sign.
    ASSERT_TRUE(wallet->UnlockWithMasterKey(master));
    // The external pool was emptied above, so all three of its keys are made after the unlock.
    ASSERT_TRUE(wallet->TopUpKeyPool(3));
    EXPECT_EQ(wallet->ExternalKeyPoolSize(), 3u);
    // pubkey still holds the second key taken while locked, since the refused third take left it
    // alone. Its private key is available again now.
    ASSERT_TRUE(wallet->GetKey(pubkey.GetID(), key));
    EXPECT_EQ(key.DerivePubKey(), pubkey);
    for (const CKeyID& id : wallet->GetAllReserveKeys()) {
        ASSERT_TRUE(wallet->GetKey(id, key));
        EXPECT_EQ(key.DerivePubKey().GetID(), id);
    }
}

TEST_F(WalletTest, KeyOfAChainNotItsOwnIsRefused)
{
    std::unique_ptr<CWallet> wallet = NewHDWallet(1);
    const CKeyID id = *wallet->GetAllReserveKeys().begin();
    CHDChain chain;
    ASSERT_TRUE(wallet->GetPlainHDChain(chain));
    // Same id, other seed: a damaged record.
    ASSERT_TRUE(chain.SetSeed(SecureByteVector(64, 0x5a), false));
    ASSERT_TRUE(wallet->SetHDChain(chain, true));
    CKey key;
    // Caught by hand to compare the message too, which EXPECT_THROW does not do.
    try {
        (void)wallet->GetKey(id, key);
        ADD_FAILURE() << "no throw";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "GetKey: Wrong HD chain!");
    }
    // Nor is a new key derived from it.
    EXPECT_FALSE(wallet->TopUpKeyPool(2));
    // Unlike GetKey, the top-up reports the bad chain by returning false, and the one key already
    // in the pool stays.
    EXPECT_EQ(wallet->ExternalKeyPoolSize(), 1u);
}

TEST_F(WalletTest, NewHDChainFromOptions)
{
    // These are the 16 bytes 00 to 0f, the same ones the loop below puts into seed for the
    // comparison.
    const std::string seedHex = "000102030405060708090a0b0c0d0e0f";
    SecureByteVector seed;
    for (int i = 0; i < 16; ++i) seed.push_back(static_cast<unsigned char>(i));
    // The same phrase, its last word changed: the checksum no longer fits.
    std::string badChecksum = PHRASE;
    // rfind finds the last match, so it is the final word that is swapped, and the phrase keeps
    // its 24 words.
    badChecksum.replace(badChecksum.rfind("art"), 3, "zoo");
    struct Case {
        const char* name;
        std::string seedHex, mnemonic;
        bool fOk;
    };
    // Each refused case has one fault of its own. The 32 x characters have the right length for 16
    // bytes but are not hex, "abc" has an odd number of digits, and "0001" is good hex for only
    // two bytes.
    const Case cases[] = {
        {"seed", seedHex, "", true},
        {"seed wins over words", seedHex, PHRASE, true},
        {"fixed words", "", PHRASE, true},
        {"new words", "", "", true},
        {"wrong checksum word", "", badChecksum, false},
        {"word not in the list", "", std::string(PHRASE).replace(0, 7, "vesknot"), false},
        {"odd hex", "abc", "", false},
        {"not hex", std::string(32, 'x'), "", false},
        {"seed too short", "0001", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CWallet wallet;
        std::string error;
        EXPECT_EQ(wallet.GenerateNewHDChain(Secure(c.seedHex), Secure(c.mnemonic), Secure("pass"), error), c.fOk);
        // A refused call must leave the wallet without a chain, not with a half-made one.
        EXPECT_EQ(wallet.HasHDChain(), c.fOk);
        if (!c.fOk) {
            EXPECT_FALSE(error.empty());
            // The reason repeats none of the secret.
            if (!c.mnemonic.empty()) {
                // Error texts may reach logs or the screen, so they must not quote a word of the
                // phrase.
                EXPECT_EQ(error.find("abandon"), std::string::npos) << error;
                EXPECT_EQ(error.find("zoo"), std::string::npos) << error;
            }
            continue;
        }
        CHDChain chain;
        ASSERT_TRUE(wallet.GetPlainHDChain(chain));
        EXPECT_EQ(chain.GetID(), chain.GetSeedHash());
        // Also covers the case with both options given: the chain holds the given seed, so the
        // words were ignored.
        if (!c.seedHex.empty()) {
            EXPECT_EQ(chain.GetSeed(), seed);
        }
        SecureString words, passphrase;
        // Words are asked for only where the chain was made from words, given or new.
        if (c.seedHex.empty()) {
            ASSERT_TRUE(chain.GetMnemonic(words, passphrase));
            EXPECT_TRUE(CMnemonicWords::Validate(words));
            // 23 spaces separate 24 words; newly made phrases have this length too.
            EXPECT_EQ(std::count(words.begin(), words.end(), ' '), 23);
            EXPECT_EQ(std::string(passphrase.begin(), passphrase.end()), "pass");
        }
        // A wallet keeps the chain it has.
        EXPECT_FALSE(wallet.GenerateNewHDChain(SecureString(), SecureString(), SecureString(), error));
    }
}

TEST_F(WalletTest, WalletWithoutChainMakesRandomKeys)
{
    CWallet wallet;
    wallet.SetKeyPoolTarget(2);
    ASSERT_TRUE(wallet.TopUpKeyPool());
    EXPECT_FALSE(wallet.HasHDChain());
    for (const CKeyID& id : wallet.GetAllReserveKeys()) {
        CHDPubKey hdPubKey;
        // Random keys have no HD record, but the wallet can still give their private halves.
        EXPECT_FALSE(wallet.GetHDPubKey(id, hdPubKey));
        CKey key;
        ASSERT_TRUE(wallet.GetKey(id, key));
        EXPECT_EQ(key.DerivePubKey().GetID(), id);
    }
    EXPECT_GT(wallet.FirstKeyTime(), 1);
}

TEST_F(WalletTest, AddressBookSignals)
{
    std::unique_ptr<CWallet> wallet = NewHDWallet(1);
    const CKeyID own = *wallet->GetAllReserveKeys().begin();
    CKey foreignKey;
    foreignKey.GenerateNew(true);
    const CKeyID foreign = foreignKey.DerivePubKey().GetID();

    // The purpose stands before isMine here, while the signal passes them the other way round, so
    // the lambda reorders its arguments when it fills this in.
    struct Seen {
        CTxDestination dest;
        std::string label, purpose;
        bool isMine;
        ChangeType status;
    };
    std::vector<Seen> seen;
    wallet->NotifyAddressBookChanged.connect(
        [&seen](CWallet*, const CTxDestination& d, const std::string& l, bool m, const std::string& p, ChangeType s) {
            seen.push_back({d, l, p, m, s});
        });

    EXPECT_TRUE(wallet->SetAddressBookEntry(own, "mine", "receive"));
    EXPECT_TRUE(wallet->SetAddressBookEntry(own, "renamed", ""));
    EXPECT_TRUE(wallet->SetAddressBookEntry(foreign, "mine", "send"));
    EXPECT_TRUE(wallet->DelAddressBook(own));
    // An ASSERT, because the loop below runs to seen.size() and would read past the four expected
    // rows if more signals had come.
    ASSERT_EQ(seen.size(), 4u);
    // One row for each call above, in order. The entry for a deletion carries an empty label and
    // purpose, though the record had both.
    const struct {
        CTxDestination dest;
        const char* label;
        const char* purpose;
        bool isMine;
        ChangeType status;
    } expected[] = {
        {own, "mine", "receive", true, CT_NEW},
        // An empty purpose keeps the one set before.
        {own, "renamed", "receive", true, CT_UPDATED},
        {foreign, "mine", "send", false, CT_NEW},
        {own, "", "", true, CT_DELETED},
    };
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(seen[i].dest == expected[i].dest);
        EXPECT_EQ(seen[i].label, expected[i].label);
        EXPECT_EQ(seen[i].purpose, expected[i].purpose);
        EXPECT_EQ(seen[i].isMine, expected[i].isMine);
        EXPECT_EQ(seen[i].status, expected[i].status);
    }
    CAddressBookRecord entry;
    EXPECT_FALSE(wallet->GetAddressBookEntry(own, entry));
    ASSERT_TRUE(wallet->GetAddressBookEntry(foreign, entry));
    EXPECT_EQ(entry.purpose, "send");

    // A script address built around the wallet's own key, so that the label search has two kinds
    // of destination to find.
    const CScriptID script(BuildScriptForDestination(own));
    EXPECT_TRUE(wallet->SetAddressBookEntry(script, "mine", "send"));
    EXPECT_TRUE(wallet->SetAddressBookEntry(own, "other", "receive"));
    // own was first labelled "mine" but was deleted and has now come back as "other", so only
    // foreign and script carry the label.
    EXPECT_TRUE(wallet->AddressesOfAccount("mine") == (std::set<CTxDestination>{foreign, script}));
    EXPECT_TRUE(wallet->AddressesOfAccount("nobody").empty());
}

TEST_F(WalletTest, DestinationData)
{
    CWallet wallet;
    CKey key;
    key.GenerateNew(true);
    const CKeyID dest = key.DerivePubKey().GetID();
    // Data needs a real address: the empty destination is refused, and so is erasing a key that
    // was never stored.
    EXPECT_FALSE(wallet.StoreDestinationData(CNoDestination(), "rr0", "x"));
    EXPECT_FALSE(wallet.EraseDestinationData(dest, "rr0"));

    ASSERT_TRUE(wallet.StoreDestinationData(dest, "rr0", "first"));
    ASSERT_TRUE(wallet.StoreDestinationData(dest, "rr0", "second"));
    std::string value;
    ASSERT_TRUE(wallet.GetDestData(dest, "rr0", value));
    // Memory holds the value last written, as the file will.
    EXPECT_EQ(value, "second");
    EXPECT_TRUE(wallet.EraseDestinationData(dest, "rr0"));
    EXPECT_FALSE(wallet.GetDestData(dest, "rr0", value));
    // Erasing is not repeatable: the second time there is nothing left, and the answer is false.
    EXPECT_FALSE(wallet.EraseDestinationData(dest, "rr0"));

    // Data brought in by the load call is read back through the same lookup as data that was
    // stored.
    EXPECT_TRUE(wallet.LoadDestData(dest, "rr1", "loaded"));
    ASSERT_TRUE(wallet.GetDestData(dest, "rr1", value));
    EXPECT_EQ(value, "loaded");
}

TEST_F(WalletTest, WatchOnlySignalAndAccounting)
{
    CWallet wallet;
    std::vector<bool> seen;
    wallet.NotifyWatchonlyChanged.connect([&seen](bool f) { seen.push_back(f); });
    CKey key;
    key.GenerateNew(true);
    // Two different scripts for one key, one by its hash and one by the full public key, so the
    // second call below adds a new script and not a duplicate.
    const CScript a = BuildScriptForDestination(key.DerivePubKey().GetID());
    const CScript b = BuildScriptForPubKey(key.DerivePubKey());
    EXPECT_TRUE(wallet.AddWatchScript(a));
    EXPECT_TRUE(wallet.AddWatchScript(b));
    // One signal for two scripts: only the first one changes whether the wallet has watch-only
    // scripts.
    EXPECT_EQ(seen, std::vector<bool>{true});
    // The key itself was never added, so the script is known to the wallet but cannot be spent
    // from; both ends of the scale are ruled out.
    EXPECT_NE(IsMineScript(wallet, a), OWNERSHIP_NO);
    EXPECT_NE(IsMineScript(wallet, a), OWNERSHIP_SPENDABLE);

    CAccountingEntry entry;
    entry.strAccount = "a";
    entry.nCreditDebit = -5;
    entry.nOrderPos = wallet.NextOrderPosition();
    EXPECT_TRUE(wallet.RecordAccountingEntry(entry));
    // Each call hands out the next position. Recording the entry used the one it was given and
    // took no other, so the difference is exactly 1.
    EXPECT_EQ(wallet.NextOrderPosition(), entry.nOrderPos + 1);
    const std::list<CAccountingEntry> entries = wallet.AccountingEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries.front().nCreditDebit, -5);
}

TEST_F(WalletTest, MiningScriptKeepsItsKey)
{
    // The three ways a mining script can end: dropped, or kept through either of its two calls.
    enum Keep { NONE, MARK_USED, KEEP_RESERVED };
    const struct {
        const char* name;
        Keep keep;
    } cases[] = {{"released unused", NONE}, {"block accepted", MARK_USED}, {"miner done", KEEP_RESERVED}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CWallet> wallet = NewHDWallet(3);
        // Outlives the block, so that the key can be looked up after the script is gone.
        CKeyID paid;
        {
            // This is the test's only handle on the script; when the block ends, an unkept key
            // goes back to the pool.
            std::shared_ptr<CReserveScript> script;
            wallet->ProvideMiningScript(script);
            ASSERT_TRUE(script);
            CTxDestination dest;
            ASSERT_TRUE(ExtractScriptDestination(script->reserveScript, dest));
            // Checked first, because std::get on another kind of destination would throw.
            ASSERT_TRUE(std::get_if<CKeyID>(&dest));
            paid = std::get<CKeyID>(dest);
            EXPECT_EQ(IsMineScript(*wallet, script->reserveScript), OWNERSHIP_SPENDABLE);
            CHDPubKey hdPubKey;
            ASSERT_TRUE(wallet->GetHDPubKey(paid, hdPubKey));
            // Mining rewards are paid to a key from the external pool.
            EXPECT_EQ(hdPubKey.nChangeIndex, 0u);
            if (c.keep == MARK_USED) script->MarkUsed();
            if (c.keep == KEEP_RESERVED) script->KeepReservedScript();
            // Keeping twice keeps one key.
            if (c.keep != NONE) script->MarkUsed();
        }
        // The pool starts with 3 keys: a dropped script gives its key back and leaves 3, a kept
        // one leaves 2. If the second keep took another key, the size would be 1.
        EXPECT_EQ(wallet->GetAllReserveKeys().count(paid), c.keep == NONE ? 1u : 0u);
        EXPECT_EQ(wallet->ExternalKeyPoolSize(), c.keep == NONE ? 3u : 2u);
    }
}

} // namespace

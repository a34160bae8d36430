/*
 * Checks an HD wallet chain from its seed or phrase down to derived keys, stored bytes and
 * key-path texts. The tests fill a CHDChain with SetSeed or SetMnemonic, then read it back through
 * the getters, DeriveChildExtendedKey or a CDataStream round trip. The last argument of both
 * setters decides whether the chain id is renewed from the seed. A CHDPubKey record takes its key
 * and id from such a chain and prints its path. The selected network is global state, so tests
 * that switch it go back to main at their end. The last test works on plain counters and index
 * sets, without a chain.
 */
#include <key/hdchain.h>

#include <consensus/chainparams.h>
#include <key/base58.h>
#include <key/mnemonic.h>
#include <primitives/hash.h>
#include <primitives/streams.h>
#include <test/fixtures/key_fixture.h>
#include <test/fixtures/wallet_fixture.h>
#include <util/strencodings.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

using test_wallet::Secure;

using Bytes = std::vector<unsigned char>;

// Copies the text into an ordinary std::string, so that it can be compared with the plain literals
// used in the tests.
std::string Plain(const SecureString& s) { return std::string(s.begin(), s.end()); }

// Twelve words with eleven single spaces, 75 characters in all. The spacing tests expect this
// exact text back, and the serialized size is computed from its length.
const char* const PHRASE = "legal winner thank year wave sausage worth useful legal winner thank yellow";

class HDChainTest : public EllipticCurveTest
{
};

// A chain without a seed is null and has a zero id, yet it already holds account 0 with both
// counters at zero.
TEST_F(HDChainTest, NewChain)
{
    CHDChain chain;
    EXPECT_TRUE(chain.IsNull());
    EXPECT_EQ(chain.GetVersion(), 1);
    EXPECT_TRUE(chain.GetID().IsNull());
    EXPECT_FALSE(chain.IsCrypted());
    EXPECT_EQ(chain.CountAccounts(), 1u);
    CHDAccount acc;
    // A value other than the expected zero, so the check below shows that GetAccount really writes
    // into its argument.
    acc.nExternalChainCounter = 9;
    ASSERT_TRUE(chain.GetAccount(0, acc));
    EXPECT_EQ(acc.nExternalChainCounter, 0u);
    EXPECT_EQ(acc.nInternalChainCounter, 0u);
    EXPECT_FALSE(chain.GetAccount(1, acc));
    // SetAccount only updates an account that exists; with index 1 it returns false instead of
    // adding one.
    EXPECT_FALSE(chain.SetAccount(1, acc));
    SecureString m, p;
    EXPECT_FALSE(chain.GetMnemonic(m, p));
}

TEST_F(HDChainTest, Seeds)
{
    CHDChain chain;
    // An empty seed is refused even when an id update is asked for, and the chain stays null.
    EXPECT_FALSE(chain.SetSeed(SecureByteVector(), true));
    EXPECT_TRUE(chain.IsNull());

    const SecureByteVector seed(64, 0x21);
    ASSERT_TRUE(chain.SetSeed(seed, true));
    EXPECT_FALSE(chain.IsNull());
    EXPECT_EQ(chain.GetID(), chain.GetSeedHash());
    // The id is the double SHA-256 of the raw seed bytes, so the same seed gives the same id in
    // any wallet.
    EXPECT_EQ(chain.GetID(), DoubleSha256(seed.begin(), seed.end()));
    EXPECT_EQ(chain.GetSeed(), seed);

    const uint256 oldId = chain.GetID();
    // With false the seed is replaced but the id stays, so the id no longer equals the hash of the
    // held seed. Code that compares the two must allow for this state.
    ASSERT_TRUE(chain.SetSeed(SecureByteVector(64, 0x22), false));
    EXPECT_EQ(chain.GetID(), oldId);
    EXPECT_NE(chain.GetSeedHash(), chain.GetID());
}

TEST_F(HDChainTest, MnemonicSetUp)
{
    CHDChain generated;
    // An empty phrase asks for a newly generated one, which is why the text is read back and
    // validated instead of compared.
    ASSERT_TRUE(generated.SetMnemonic(SecureString(), SecureString(), true));
    // The passphrase starts as "x" to show that GetMnemonic overwrites it with the empty one
    // stored in the chain.
    SecureString phrase, pass = Secure("x");
    ASSERT_TRUE(generated.GetMnemonic(phrase, pass));
    // A generated phrase has 24 words, hence 23 separating spaces.
    EXPECT_EQ(std::count(phrase.begin(), phrase.end(), ' '), 23);
    EXPECT_TRUE(CMnemonicWords::Validate(phrase));
    EXPECT_TRUE(pass.empty());
    EXPECT_EQ(generated.GetSeed().size(), 64u);
    EXPECT_EQ(generated.GetID(), generated.GetSeedHash());

    // The seed is the standard one of the phrase with an empty passphrase (vector file).
    CHDChain a, b;
    ASSERT_TRUE(a.SetMnemonic(Secure(PHRASE), SecureString(), true));
    // The same words with another passphrase must lead to another seed, and through it to another
    // id.
    ASSERT_TRUE(b.SetMnemonic(Secure(PHRASE), Secure("other"), true));
    EXPECT_EQ(ToHex(a.GetSeed()), "878386efb78845b3355bd15ea4d39ef97d179cb712b77d5c12b6be415fffeffe5f377ba02bf3f8544ab800b955e51fbff09828f682052a20faa6addbbddfb096");
    EXPECT_NE(a.GetSeed(), b.GetSeed());
    EXPECT_NE(a.GetID(), b.GetID());
    SecureByteVector vm, vp;
    ASSERT_TRUE(b.GetMnemonic(vm, vp));
    EXPECT_EQ(std::string(vm.begin(), vm.end()), PHRASE);
    EXPECT_EQ(std::string(vp.begin(), vp.end()), "other");

    // A chain that is set up refuses a second set-up and keeps its texts.
    EXPECT_FALSE(b.SetMnemonic(Secure(PHRASE), Secure("new"), true));
    ASSERT_TRUE(b.GetMnemonic(phrase, pass));
    EXPECT_EQ(Plain(pass), "other");

    // Byte-vector form behaves the same.
    CHDChain c;
    const std::string p(PHRASE);
    // The id comes from the seed, so equal ids here show that both argument types lead to the same
    // derivation.
    ASSERT_TRUE(c.SetMnemonic(SecureByteVector(p.begin(), p.end()), SecureByteVector{'o', 't', 'h', 'e', 'r'}, true));
    EXPECT_EQ(c.GetID(), b.GetID());
}

TEST_F(HDChainTest, InvalidMnemonicNamesNoWords)
{
    CHDChain chain;
    // Each word also occurs in PHRASE, so no single word is unknown; the last word alone differs
    // and makes the phrase invalid.
    const std::string bad = "legal winner thank year wave sausage worth useful legal winner thank thank";
    // The message is compared in full, which EXPECT_THROW could not do: it must carry neither the
    // phrase nor the passphrase, since error texts may end up in logs.
    try {
        chain.SetMnemonic(Secure(bad), Secure("secret passphrase"), true);
        FAIL() << "accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "SetMnemonic: invalid mnemonic");
    }
    // The refusal comes before anything is stored: no seed, no id and no mnemonic remain.
    EXPECT_TRUE(chain.IsNull());
    SecureString m, p;
    EXPECT_FALSE(chain.GetMnemonic(m, p));

    // Without id update any text is kept, seed and id untouched.
    ASSERT_TRUE(chain.SetSeed(SecureByteVector(64, 5), true));
    const uint256 id = chain.GetID();
    // The same kind of text would throw with true as the last argument. With false it is stored
    // without validation, which lets encrypted bytes take the place of the words.
    EXPECT_TRUE(chain.SetMnemonic(Secure("ciphertext bytes"), Secure("more"), false));
    ASSERT_TRUE(chain.GetMnemonic(m, p));
    EXPECT_EQ(Plain(m), "ciphertext bytes");
    EXPECT_EQ(chain.GetID(), id);
    EXPECT_EQ(chain.GetSeed(), SecureByteVector(64, 5));
}

TEST_F(HDChainTest, MnemonicWithOtherSpacesGivesTheSameSeed)
{
    // In turn: a doubled space, a leading space with a trailing newline, and a tab with two
    // no-break spaces (C2 A0 in UTF-8). The phrase text itself is the input of the seed
    // derivation, so without normalization each would give a different seed.
    const std::string spaced[] = {
        "legal  winner thank year wave sausage worth useful legal winner thank yellow",
        " legal winner thank year wave sausage worth useful legal winner thank yellow\n",
        "legal\twinner thank year wave sausage worth useful legal winner thank\xC2\xA0\xC2\xA0yellow",
    };
    for (const std::string& phrase : spaced) {
        CHDChain chain;
        ASSERT_TRUE(chain.SetMnemonic(Secure(phrase), SecureString(), true)) << phrase;
        // The standard seed of the phrase with single spaces (vector file), and that phrase kept.
        EXPECT_EQ(ToHex(chain.GetSeed()), "878386efb78845b3355bd15ea4d39ef97d179cb712b77d5c12b6be415fffeffe5f377ba02bf3f8544ab800b955e51fbff09828f682052a20faa6addbbddfb096") << phrase;
        SecureString m, p;
        ASSERT_TRUE(chain.GetMnemonic(m, p));
        EXPECT_EQ(Plain(m), PHRASE);
    }
    // Spaces only are no phrase: refused, never a new one made in their place.
    CHDChain blank;
    // An empty phrase means "generate one", so text that shrinks to nothing has to be told apart
    // from it. Otherwise a user who typed blanks would silently get a wallet with unknown words.
    EXPECT_THROW(blank.SetMnemonic(Secure(" \t "), SecureString(), true), std::runtime_error);
    EXPECT_TRUE(blank.IsNull());
}

TEST_F(HDChainTest, DerivationPath)
{
    CHDChain chain;
    ASSERT_TRUE(chain.SetMnemonic(Secure(PHRASE), SecureString(), true));
    const SecureByteVector seed = chain.GetSeed();
    // 5 is the coin type of main, 1 that of test and regtest, as the network loop further down
    // confirms.
    for (int coinType : {5, 1}) {
        CExtendedKey viaChain;
        chain.DeriveChildExtendedKey(0, false, 0, viaChain, coinType);
        // The same path stepped by hand from the master key.
        CExtendedKey k;
        k.SetMasterFromSeed(seed.data(), static_cast<unsigned int>(seed.size()));
        // The steps are 44', coin type', account 0', change 0 and child 0. The first three are
        // hardened by the top bit, and five steps give the depth of 5 checked below.
        for (unsigned int n : {44u | 0x80000000u, static_cast<unsigned int>(coinType) | 0x80000000u, 0x80000000u, 0u, 0u}) {
            CExtendedKey next;
            ASSERT_TRUE(k.DeriveChild(next, n));
            // Derivation goes into a separate object first, so the parent is not overwritten while
            // its child is being computed.
            k = next;
        }
        EXPECT_TRUE(viaChain == k) << coinType;
        EXPECT_EQ(viaChain.nDepth, 5);
        EXPECT_EQ(viaChain.nChild, 0u);
    }
    CExtendedKey main0, test0, internal, hardenedAccount, plainAccount;
    chain.DeriveChildExtendedKey(0, false, 0, main0, 5);
    chain.DeriveChildExtendedKey(0, false, 0, test0, 1);
    // True selects the internal branch, which must not share keys with the external one at equal
    // indexes.
    chain.DeriveChildExtendedKey(0, true, 0, internal, 5);
    EXPECT_FALSE(main0 == test0);
    EXPECT_FALSE(main0 == internal);
    // The hardened bit is or-ed into the account index.
    chain.DeriveChildExtendedKey(3 | 0x80000000u, false, 2, hardenedAccount, 5);
    chain.DeriveChildExtendedKey(3, false, 2, plainAccount, 5);
    EXPECT_TRUE(hardenedAccount == plainAccount);
    // The selected network's coin type is the default.
    for (const char* network : {"main", "test", "regtest"}) {
        SelectChainParams(network);
        CExtendedKey selected;
        chain.DeriveChildExtendedKey(0, false, 0, selected);
        EXPECT_TRUE(selected == (std::string(network) == "main" ? main0 : test0)) << network;
    }
    // Later tests in the same process would otherwise run with regtest selected.
    SelectChainParams("main");
}

TEST_F(HDChainTest, SerializedForm)
{
    CHDChain chain;
    ASSERT_TRUE(chain.SetMnemonic(Secure(PHRASE), Secure("pw"), true));
    CHDAccount acc;
    acc.nExternalChainCounter = 7;
    // Four different bytes, so that the byte order in the stream can be seen.
    acc.nInternalChainCounter = 0x01020304;
    ASSERT_TRUE(chain.SetAccount(0, acc));
    chain.SetCrypted(true);

    CDataStream ss(SER_DISK, 2060200);
    ss << chain;
    const size_t phraseLen = std::string(PHRASE).size();
    // Version 4, id 32, crypted flag 1, seed 1 + 64, phrase 1 + 75, passphrase 1 + 2, account
    // count 1 and one account of 12 bytes: 194 in total. Stored wallets depend on this layout.
    ASSERT_EQ(ss.size(), 4 + 32 + 1 + 65 + (1 + phraseLen) + 3 + 1 + 12);
    EXPECT_EQ(ToHex(ss.begin(), ss.begin() + 4), "01000000");
    // The flag follows the version and the id, so it sits at offset 4 + 32 = 36.
    EXPECT_EQ(static_cast<unsigned char>(ss[36]), 1);
    // One account: index 0, external counter 7, internal counter 0x01020304, with the integers in
    // little-endian order.
    EXPECT_EQ(ToHex(ss.end() - 13, ss.end()), "01" "00000000" "07000000" "04030201");

    CHDChain back;
    // Reading consumes a stream, so a copy is read and ss stays whole for the variants below.
    CDataStream copy = ss;
    copy >> back;
    EXPECT_EQ(back.GetID(), chain.GetID());
    EXPECT_TRUE(back.IsCrypted());
    EXPECT_EQ(back.GetSeed(), chain.GetSeed());
    SecureString m, p;
    ASSERT_TRUE(back.GetMnemonic(m, p));
    EXPECT_EQ(Plain(m), PHRASE);
    EXPECT_EQ(Plain(p), "pw");
    CHDAccount read;
    ASSERT_TRUE(back.GetAccount(0, read));
    EXPECT_EQ(read.nExternalChainCounter, 7u);
    EXPECT_EQ(read.nInternalChainCounter, 0x01020304u);

    // Any non-zero flag byte reads as set.
    CDataStream flag = ss;
    flag[36] = 5;
    flag >> back;
    EXPECT_TRUE(back.IsCrypted());

    // Zero accounts stay zero; two entries of one index keep the first.
    for (const std::string& tail : {std::string("00"), std::string("02" "00000000" "01000000" "00000000" "00000000" "02000000" "00000000")}) {
        // Cuts off the last 13 bytes, the count and the single account, so that another account
        // list can be appended.
        CDataStream other(ss.data(), ss.data() + ss.size() - 13, SER_DISK, 2060200);
        const Bytes t = DecodeHexString(tail);
        other.write(reinterpret_cast<const char*>(t.data()), t.size());
        other >> back;
        if (tail == "00") {
            // Since back already held an account from the reads above, a count of zero also shows
            // that reading replaces the old list.
            EXPECT_EQ(back.CountAccounts(), 0u);
            EXPECT_FALSE(back.GetAccount(0, read));
        } else {
            EXPECT_EQ(back.CountAccounts(), 1u);
            ASSERT_TRUE(back.GetAccount(0, read));
            EXPECT_EQ(read.nExternalChainCounter, 1u);
        }
    }
}

TEST_F(HDChainTest, CopiesAreIndependent)
{
    CHDChain chain;
    ASSERT_TRUE(chain.SetMnemonic(Secure(PHRASE), SecureString(), true));
    CHDChain copy(chain);
    CHDChain assigned;
    assigned = chain;
    for (CHDChain* c : {&copy, &assigned}) {
        EXPECT_EQ(c->GetID(), chain.GetID());
        EXPECT_EQ(c->GetSeed(), chain.GetSeed());
    }
    CHDAccount acc;
    acc.nInternalChainCounter = 4;
    ASSERT_TRUE(copy.SetAccount(0, acc));
    // Reads the source chain into the same variable: the 4 written to the copy must not show up
    // here.
    ASSERT_TRUE(chain.GetAccount(0, acc));
    EXPECT_EQ(acc.nInternalChainCounter, 0u);
    // Clearing one chain must leave the seed of the chain it was assigned from in place.
    ASSERT_TRUE(assigned.SetNull());
    EXPECT_FALSE(chain.IsNull());
}

TEST_F(HDChainTest, PubKeyRecord)
{
    CHDChain chain;
    ASSERT_TRUE(chain.SetSeed(SecureByteVector(32, 1), true));
    CExtendedKey key;
    chain.DeriveChildExtendedKey(0, true, 7, key, 5);
    CHDPubKey rec;
    EXPECT_EQ(rec.nVersion, 1);
    EXPECT_FALSE(rec.extPubKey.pubkey.IsValid());
    rec.extPubKey = key.ToExtPubKey();
    rec.hdchainID = chain.GetID();
    rec.nAccountIndex = 0;
    rec.nChangeIndex = 1;

    struct Case {
        int coinType;
        uint32_t account, change, child;
        const char* path;
    } cases[] = {
        {5, 0, 1, 7, "m/44'/5'/0'/1/7"},
        {1, 0, 0, 0, "m/44'/1'/0'/0/0"},
        {5, 2, 0, 0x7FFFFFFF, "m/44'/5'/2'/0/2147483647"},
        {5, 0x80000000u, 0, 0xFFFFFFFFu, "m/44'/5'/-2147483648'/0/-1"},
    };
    for (const Case& c : cases) {
        CHDPubKey k = rec;
        k.nAccountIndex = c.account;
        k.nChangeIndex = c.change;
        k.extPubKey.nChild = c.child;
        EXPECT_EQ(k.FormatKeyPath(c.coinType), c.path);
    }
    struct Selected {
        const char* network;
        const char* path;
    } selected[] = {{"main", "m/44'/5'/0'/1/7"}, {"test", "m/44'/1'/0'/1/7"}, {"regtest", "m/44'/1'/0'/1/7"}};
    for (const Selected& c : selected) {
        SelectChainParams(c.network);
        // Without an argument the coin type comes from the selected network, so one record prints
        // differently on main and on test.
        EXPECT_EQ(rec.FormatKeyPath(), c.path) << c.network;
    }
    SelectChainParams("main");

    CDataStream ss(SER_DISK, 2060200);
    ss << rec;
    // Version 4, then a length byte with 74 bytes of extended key, chain id 32, account 4 and
    // change 4: 119 bytes.
    ASSERT_EQ(ss.size(), 4u + 75 + 32 + 4 + 4);
    EXPECT_EQ(static_cast<unsigned char>(ss[4]), 0x4A);
    CHDPubKey back;
    CDataStream copy = ss;
    copy >> back;
    EXPECT_EQ(back.extPubKey, rec.extPubKey);
    EXPECT_EQ(back.hdchainID, rec.hdchainID);
    EXPECT_EQ(back.nChangeIndex, 1u);
    // One less and one more than the required 74.
    for (unsigned char len : {73, 75}) {
        CDataStream bad = ss;
        bad[4] = static_cast<char>(len);
        try {
            bad >> back;
            // Records the failure without leaving the test, so the second length is still tried.
            ADD_FAILURE() << "length " << int(len) << " was read";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Invalid extended key size\n");
        }
    }
}

// The counter is raised to one past the highest held index, never lowered, and the indexes missing
// below the result are returned. With counter 2 and held {0, 4} it becomes 5, and 1, 2 and 3 are
// lost.
TEST(HDChainCounter, RaisedPastHeldAndLostBelow)
{
    struct Case {
        const char* what;
        uint32_t counter;
        std::set<uint32_t> held;
        uint32_t raised;
        std::vector<uint32_t> lost;
    } cases[] = {
        {"nothing made", 0, {}, 0, {}},
        {"every key held", 3, {0, 1, 2}, 3, {}},
        {"every record lost", 3, {}, 3, {0, 1, 2}},
        {"gaps at both ends and inside", 6, {1, 3, 4}, 6, {0, 2, 5}},
        // A chain record older than its keys: the counter would hand held indexes out again.
        {"a stale counter", 2, {0, 4}, 5, {1, 2, 3}},
        {"a stale counter, all held", 1, {0, 1, 2}, 3, {}},
        {"a stale counter of zero", 0, {7}, 8, {0, 1, 2, 3, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        // The function changes its argument in place, so each case works on its own copy and
        // checks it after the call.
        uint32_t nCounter = c.counter;
        EXPECT_EQ(RaiseCounterPastHeld(nCounter, c.held), c.lost) << c.what;
        EXPECT_EQ(nCounter, c.raised) << c.what;
    }
}

} // namespace

/*
 * Checks how a script or destination is classed against a key store: spendable, watched and
 * solvable, watched but unsolvable, or not ours. The main test is a table in which each row
 * carries a script, a function that fills a store, and the class expected; the loop runs the
 * function on a new store and then classifies. The other two tests fill one store step by step and
 * check destinations and the counting of held keys, so there the order of statements matters.
 */
#include <script/ismine.h>

#include <script/keystore.h>
#include <script/standard.h>
#include <test/fixtures/key_fixture.h>
#include <test/fixtures/policy_fixture.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

class IsMineTest : public EllipticCurveTest
{
};

TEST_F(IsMineTest, Classification)
{
    const CKey k1 = FixedKey(31), k2 = FixedKey(32);
    const CPubKey p1 = k1.DerivePubKey(), p2 = k2.DerivePubKey();
    const CScript p2pkh1 = BuildScriptForDestination(p1.GetID());
    const CScript p2pk1 = BuildScriptForPubKey(p1);
    // One signature could spend this, yet the table expects it to be spendable only when both keys
    // are held, since otherwise the holder of the other key could spend it too.
    const CScript multi1of2 = BuildScriptForMultisig(1, {p1, p2});
    // Both slots name one key, so holding k1 alone fills them both.
    const CScript multiSameKey = BuildScriptForMultisig(2, {p1, p1});
    const CScript p2shMulti = BuildScriptForDestination(CScriptID(multi1of2));
    const CScript p2shP2pkh = BuildScriptForDestination(CScriptID(p2pkh1));
    const CScript opReturn = CScript() << OP_RETURN << std::vector<unsigned char>{1, 2};
    const CScript nonstandard = CScript() << OP_1 << OP_ADD;

    // A deferred fill: building the table only creates these functions, and the loop later runs
    // them on the row's own store.
    typedef std::function<void(CBasicKeyStore&)> Setup;
    // The inner lambda copies ks because the parameter is gone once keys returns, long before the
    // setup runs.
    auto keys = [&](std::vector<CKey> ks) { return Setup([ks](CBasicKeyStore& s) { for (const CKey& k : ks) s.AddPrivateKey(k); }); };
    // Setups nest: watch(p2pkh1, knowP1) watches the hash script first and then runs knowP1 on the
    // same store. The test of more is needed because calling an empty std::function throws.
    auto watch = [](CScript script, Setup more = {}) {
        return Setup([script, more](CBasicKeyStore& s) {
            s.AddWatchScript(script);
            if (more) more(s);
        });
    };
    // Files the script as a redeem script without watching it. The rows rely on that difference:
    // storing the script alone never gives a watch result.
    auto redeem = [](CScript script, Setup more = {}) {
        return Setup([script, more](CBasicKeyStore& s) {
            s.AddCScript(script);
            if (more) more(s);
        });
    };
    // The public key becomes known through a watched pay-to-public-key script.
    const Setup knowP1 = watch(p2pk1);

    // Rows come in near pairs that differ in one ingredient. With k1 alone, multi1of2 is not ours;
    // watching it as well makes it solvable; adding k2 instead makes it spendable.
    struct Case {
        const char* name;
        CScript script;
        Setup setup;
        OwnershipClass expected;
    } cases[] = {
        {"held p2pkh", p2pkh1, keys({k1}), OWNERSHIP_SPENDABLE},
        {"held p2pk", p2pk1, keys({k1}), OWNERSHIP_SPENDABLE},
        {"foreign p2pkh", p2pkh1, keys({k2}), OWNERSHIP_NO},
        {"watched p2pkh, pubkey known", p2pkh1, watch(p2pkh1, knowP1), OWNERSHIP_WATCH_SOLVABLE},
        {"watched p2pkh, pubkey unknown", p2pkh1, watch(p2pkh1), OWNERSHIP_WATCH_UNSOLVABLE},
        {"watched p2pk", p2pk1, watch(p2pk1), OWNERSHIP_WATCH_SOLVABLE},
        {"1-of-2, one key", multi1of2, keys({k1}), OWNERSHIP_NO},
        {"1-of-2, both keys", multi1of2, keys({k1, k2}), OWNERSHIP_SPENDABLE},
        {"2-of-2 of one held key twice", multiSameKey, keys({k1}), OWNERSHIP_SPENDABLE},
        {"1-of-2 watched, one key", multi1of2, watch(multi1of2, keys({k1})), OWNERSHIP_WATCH_SOLVABLE},
        {"p2sh, redeem stored and spendable", p2shMulti, redeem(multi1of2, keys({k1, k2})), OWNERSHIP_SPENDABLE},
        {"p2sh, keys but no redeem script", p2shMulti, keys({k1, k2}), OWNERSHIP_NO},
        {"p2sh, redeem stored, key missing", p2shMulti, redeem(multi1of2, keys({k1})), OWNERSHIP_NO},
        {"p2sh, redeem stored, key missing, watched", p2shMulti, watch(p2shMulti, redeem(multi1of2, keys({k1}))),
         OWNERSHIP_WATCH_SOLVABLE},
        // A watched redeem script does not make its hash spendable.
        {"p2sh, redeem only watched", p2shP2pkh, redeem(p2pkh1, watch(p2pkh1, knowP1)), OWNERSHIP_NO},
        {"watched p2sh, redeem unknown", p2shMulti, watch(p2shMulti, keys({k1, k2})), OWNERSHIP_WATCH_UNSOLVABLE},
        {"op_return", opReturn, keys({k1}), OWNERSHIP_NO},
        {"watched op_return", opReturn, watch(opReturn), OWNERSHIP_WATCH_UNSOLVABLE},
        {"nonstandard", nonstandard, keys({k1}), OWNERSHIP_NO},
        {"watched nonstandard", nonstandard, watch(nonstandard), OWNERSHIP_WATCH_UNSOLVABLE},
        {"empty store", p2pkh1, Setup([](CBasicKeyStore&) {}), OWNERSHIP_NO},
    };
    for (const Case& c : cases) {
        // A new store per row keeps keys and scripts of earlier rows from changing later results.
        CBasicKeyStore store;
        c.setup(store);
        EXPECT_EQ(IsMineScript(store, c.script), c.expected) << c.name;
    }
}

TEST_F(IsMineTest, Destinations)
{
    const CKey k = FixedKey(33);
    const CScript redeem = BuildScriptForPubKey(k.DerivePubKey());
    CBasicKeyStore store;
    store.AddPrivateKey(k);
    // The script id resolves through this entry; the private key alone would cover only the key
    // id.
    store.AddCScript(redeem);
    EXPECT_EQ(IsMineDestination(store, k.DerivePubKey().GetID()), OWNERSHIP_SPENDABLE);
    EXPECT_EQ(IsMineDestination(store, CScriptID(redeem)), OWNERSHIP_SPENDABLE);
    EXPECT_EQ(IsMineDestination(store, FixedKey(34).DerivePubKey().GetID()), OWNERSHIP_NO);
    // Must run before the empty script is watched below, as the store is shared by all these
    // checks.
    EXPECT_EQ(IsMineDestination(store, CNoDestination()), OWNERSHIP_NO);
    // No destination is the empty script: ours only when that is watched.
    store.AddWatchScript(CScript());
    EXPECT_EQ(IsMineDestination(store, CNoDestination()), OWNERSHIP_WATCH_UNSOLVABLE);
}

TEST_F(IsMineTest, CountHeldKeys)
{
    const CKey k1 = FixedKey(35), k2 = FixedKey(36);
    CBasicKeyStore store;
    store.AddPrivateKey(k1);
    const auto b1 = PubKeyBytes(k1.DerivePubKey()), b2 = PubKeyBytes(k2.DerivePubKey());
    // A held key's bytes with one extra at the end, so a match on the leading bytes alone would
    // wrongly count it.
    std::vector<unsigned char> wrongLength = b1;
    wrongLength.push_back(0);
    struct Case {
        std::vector<std::vector<unsigned char>> keys;
        // Counts entries, not distinct keys: {b1, b2, b1} gives 2 because b1 is counted at both
        // places.
        unsigned int held;
    } cases[] = {{{}, 0}, {{b1}, 1}, {{b2}, 0}, {{b1, b2, b1}, 2}, {{wrongLength}, 0}};
    for (const Case& c : cases) EXPECT_EQ(CountHeldKeys(c.keys, store), c.held) << c.keys.size();
}

} // namespace

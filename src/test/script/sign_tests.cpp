/*
 * Checks how input scripts are signed and how partly signed ones are merged. Spending builds a
 * transaction that pays from a given output script, the signing calls fill its scriptSig, and the
 * result is either run through the evaluator by Verifies or split into pushes by Items. The dummy
 * creator is tested for its fixed bytes, the real one for signatures that verify, and both for
 * what they leave behind when signing cannot be completed. Merging then joins the partial scripts
 * that signers with different keys produce. Keys and transactions are fixed, so separate calls can
 * be compared byte for byte.
 */
#include <script/sign.h>

#include <policy/policy.h>
#include <script/interpreter.h>
#include <script/keystore.h>
#include <script/standard.h>
#include <test/fixtures/key_fixture.h>
#include <test/fixtures/policy_fixture.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// The members initialize in the order they are declared, and each builds on the one before: keys,
// then their public keys, then the multisig script. Reordering them would read members that are
// not yet set.
class SignTest : public EllipticCurveTest
{
protected:
    // The third key is uncompressed, so the multisig script and its signatures mix both public key
    // forms.
    CKey keys[3] = {FixedKey(21), FixedKey(22), FixedKey(23, false)};
    CPubKey pubs[3] = {keys[0].DerivePubKey(), keys[1].DerivePubKey(), keys[2].DerivePubKey()};
    CScript multisig2of3 = BuildScriptForMultisig(2, {pubs[0], pubs[1], pubs[2]});

    /** A version-103 transaction spending output 0 of a previous one that pays to scriptPubKey. */
    static CMutableTransaction Spending(const CScript& scriptPubKey, CTransaction* prevOut = nullptr)
    {
        CMutableTransaction prev;
        prev.vin.emplace_back(uint256::FromBytes(Bytes(32, 9)).value(), 3);
        prev.vout.emplace_back(50000, scriptPubKey, 7);
        const CTransaction prevTx(prev);
        if (prevOut != nullptr) *prevOut = prevTx;
        CMutableTransaction tx;
        // The hash and index 0 tie the input to prevTx, which the SignTransactionInput form that
        // takes the whole previous transaction needs to find the output being spent.
        tx.vin.emplace_back(prevTx.GetHash(), 0);
        tx.vout.emplace_back(40000, BuildScriptForDestination(CKeyID(blob160(Bytes(20, 5)))));
        // The reserve must not be empty: RealSignaturesVerify flips a bit in its last byte.
        tx.vout[0].vReserve = Bytes(50, 0x33);
        return tx;
    }

    static bool Verifies(const CMutableTransaction& tx, const CScript& scriptPubKey)
    {
        // The checker keeps working on this object through a pointer, so it has to be a named
        // local that lives through the whole VerifyScript call.
        const CTransaction ctx(tx);
        return VerifyScript(ctx.vin[0].scriptSig, scriptPubKey, STANDARD_SCRIPT_VERIFY_FLAGS,
                            TransactionSignatureChecker(&ctx, 0));
    }

    /** The pushed items of a push-only script. */
    static std::vector<Bytes> Items(const CScript& script)
    {
        // Only the data of each push is returned, so OP_0 shows up as an empty item. That is why
        // the leading element of a multisig scriptSig appears as Bytes() in the tables below.
        std::vector<Bytes> items;
        CScript::const_iterator pc = script.begin();
        OpcodeType op;
        Bytes data;
        while (pc < script.end()) {
            EXPECT_TRUE(script.ReadOpcode(pc, op, data));
            items.push_back(data);
        }
        return items;
    }
};

Bytes DummySignature()
{
    // Spelled out here as positions and bytes over zeros, so that the expected value does not come
    // from the creator under test.
    Bytes sig(72, 0);
    const std::pair<int, unsigned char> set[] = {{0, 0x30}, {1, 0x45}, {2, 0x02}, {3, 0x21}, {4, 0x01},
                                                 {37, 0x02}, {38, 0x20}, {39, 0x01}, {71, 0x01}};
    for (const auto& p : set) sig[p.first] = p.second;
    return sig;
}

TEST_F(SignTest, DummySignatureBytes)
{
    // The store is still empty in this loop: MakeSignature succeeds for any key id, known or not.
    CBasicKeyStore store;
    const DummySignatureCreator creator(&store);
    for (const CKeyID& id : {CKeyID(), pubs[0].GetID(), CKeyID(blob160(Bytes(20, 0xff)))}) {
        // Starts filled so that the comparison also shows the old content being replaced and not
        // added to.
        Bytes sig{1, 2, 3};
        ASSERT_TRUE(creator.MakeSignature(sig, id, CScript() << OP_TRUE));
        EXPECT_EQ(sig, DummySignature());
    }
    // Shaped like a real signature: the evaluator's encoding checks pass it.
    ScriptError err;
    EXPECT_TRUE(IsStrictDerSignature(DummySignature()));
    EXPECT_TRUE(CheckSignatureEncoding(DummySignature(), STANDARD_SCRIPT_VERIFY_FLAGS, &err));

    // With its checker any well-shaped script verifies, without a private key.
    store.AddWatchScript(BuildScriptForPubKey(pubs[0]));
    // The key hash script needs the public key itself, which the watched script supplies. With an
    // empty store the same kind of script fails in PartialAndUnsolvable.
    for (const CScript& spk : {BuildScriptForDestination(pubs[0].GetID()), BuildScriptForPubKey(pubs[1]), multisig2of3}) {
        CScript scriptSig;
        EXPECT_TRUE(ProduceScriptSignature(creator, spk, scriptSig));
        // The multisig scriptSig opens with an empty item, so its first signature sits at index 1.
        EXPECT_EQ(Items(scriptSig)[spk == multisig2of3 ? 1 : 0], DummySignature());
    }
}

TEST_F(SignTest, RealSignaturesVerify)
{
    CBasicKeyStore store;
    for (const CKey& k : keys) store.AddPrivateKey(k);
    const CScript redeem = BuildScriptForMultisig(1, {pubs[2]});
    store.AddCScript(redeem);
    // The item counts follow from the script: signature and public key make 2, a lone signature 1,
    // the empty item and two signatures 3, and the empty item, one signature and the redeem script
    // 3. The 2-of-3 case stays at 3 although all three keys are in the store, so signing stops
    // once enough signatures exist.
    struct Case {
        const char* name;
        CScript spk;
        size_t items;
    } cases[] = {
        {"pay to key hash", BuildScriptForDestination(pubs[0].GetID()), 2},
        {"pay to key hash, uncompressed", BuildScriptForDestination(pubs[2].GetID()), 2},
        {"pay to public key", BuildScriptForPubKey(pubs[1]), 1},
        {"2-of-3", multisig2of3, 3},
        {"script hash of 1-of-1", BuildScriptForDestination(CScriptID(redeem)), 3},
    };
    for (const Case& c : cases) {
        CTransaction prev;
        CMutableTransaction tx = Spending(c.spk, &prev);
        ASSERT_TRUE(SignTransactionInput(store, prev, tx, 0)) << c.name;
        EXPECT_TRUE(Verifies(tx, c.spk)) << c.name;
        EXPECT_EQ(Items(tx.vin[0].scriptSig).size(), c.items) << c.name;

        // The first form signs the same (deterministic nonces).
        CMutableTransaction again = Spending(c.spk);
        // The comparison below also needs Spending to build the same transaction each time, since
        // any difference would change the signed hash.
        ASSERT_TRUE(SignTransactionInput(store, c.spk, again, 0));
        EXPECT_EQ(again.vin[0].scriptSig, tx.vin[0].scriptSig) << c.name;

        // The signature covers the fork fields of the outputs.
        CMutableTransaction changed = tx;
        // A single flipped bit in the reserve, with value and script untouched, so the failure can
        // only come from the reserve being part of the signature hash.
        changed.vout[0].vReserve.back() ^= 1;
        EXPECT_FALSE(Verifies(changed, c.spk)) << c.name;
    }
}

TEST_F(SignTest, HashTypeByte)
{
    CBasicKeyStore store;
    store.AddPrivateKey(keys[0]);
    const CScript spk = BuildScriptForPubKey(pubs[0]);
    // The type is the last byte of the pushed signature. SINGLE works here because Spending gives
    // the transaction an output at index 0, matching the input.
    struct Case {
        int hashType;
        unsigned char last;
    } cases[] = {{SIGHASH_ALL, 0x01}, {SIGHASH_ALL | SIGHASH_ANYONECANPAY, 0x81}, {SIGHASH_SINGLE, 0x03}};
    for (const Case& c : cases) {
        CMutableTransaction tx = Spending(spk);
        EXPECT_TRUE(SignTransactionInput(store, spk, tx, 0, c.hashType));
        const std::vector<Bytes> items = Items(tx.vin[0].scriptSig);
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].back(), c.last) << c.hashType;
        EXPECT_TRUE(Verifies(tx, spk));
    }
}

TEST_F(SignTest, PartialAndUnsolvable)
{
    const CScript p2pkh = BuildScriptForDestination(pubs[0].GetID());
    const CScript redeem2of2 = BuildScriptForMultisig(2, {pubs[0], pubs[1]});
    const CScript p2sh2of2 = BuildScriptForDestination(CScriptID(redeem2of2));
    // Only one level of script hash is followed. Signing this one yields the inner script as a
    // push and then fails, since that inner script is again a script hash.
    const CScript p2shOfP2sh = BuildScriptForDestination(CScriptID(p2sh2of2));
    const Bytes redeemBytes(redeem2of2.begin(), redeem2of2.end());
    const Bytes p2shBytes(p2sh2of2.begin(), p2sh2of2.end());

    CBasicKeyStore empty;
    CBasicKeyStore oneKey;
    oneKey.AddPrivateKey(keys[0]);
    oneKey.AddCScript(redeem2of2);
    oneKey.AddCScript(p2sh2of2);
    // Holds the outer redeem script only: the inner one is never reached.
    CBasicKeyStore nested;
    nested.AddCScript(p2sh2of2);
    CBasicKeyStore allKeys;
    for (const CKey& k : keys) allKeys.AddPrivateKey(k);

    // {0xAA, i} in an item list stands for a real signature by key i.
    struct Case {
        // A case that fails still states its items, because the pushes made before the failure
        // stay in scriptSig and merging relies on them. With one key of a 2-of-3, the result is
        // false but the empty item and that one signature remain.
        const char* name;
        const CKeyStore* store;
        bool dummy;
        CScript spk;
        bool ok;
        std::vector<Bytes> items;
    } cases[] = {
        {"p2pkh, public key unknown", &empty, true, p2pkh, false, {DummySignature(), Bytes()}},
        {"p2pkh, key missing", &empty, false, p2pkh, false, {}},
        {"p2sh, redeem script unknown", &empty, true, p2sh2of2, false, {}},
        {"p2sh, one of two keys", &oneKey, false, p2sh2of2, false, {Bytes(), {0xAA, 0}, redeemBytes}},
        {"p2sh of p2sh", &nested, true, p2shOfP2sh, false, {p2shBytes}},
        {"2-of-3, no key", &empty, false, multisig2of3, false, {Bytes()}},
        {"2-of-3, one key", &oneKey, false, multisig2of3, false, {Bytes(), {0xAA, 0}}},
        {"2-of-3, all keys", &allKeys, false, multisig2of3, true, {Bytes(), {0xAA, 0}, {0xAA, 1}}},
        {"nonstandard", &allKeys, true, CScript() << OP_TRUE, false, {}},
        {"data carrier", &allKeys, true, CScript() << OP_RETURN, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMutableTransaction tx = Spending(c.spk);
        const CTransaction ctx(tx);
        const TransactionSignatureCreator real(c.store, &ctx, 0);
        const DummySignatureCreator dummy(c.store);
        // Starts with a push of its own to show that the output is overwritten even on failure:
        // the nonstandard case expects no items at all, so a leftover would change the count.
        CScript scriptSig = CScript() << OP_9;
        // The cast gives both arms of the conditional a common type. It binds a reference to the
        // base, so no creator is copied and the virtual calls reach the real object.
        EXPECT_EQ(ProduceScriptSignature(c.dummy ? static_cast<const BaseSignatureCreator&>(dummy) : real, c.spk, scriptSig),
                  c.ok)
            << c.name;
        const std::vector<Bytes> items = Items(scriptSig);
        ASSERT_EQ(items.size(), c.items.size()) << c.name;
        for (size_t i = 0; i < items.size(); i++) {
            // The marker is recognized by its two-byte length and first byte, so an expected
            // literal item must not have that form.
            if (c.items[i].size() == 2 && c.items[i][0] == 0xAA) {
                // A real signature by that key over the script code of its level.
                const CScript code = c.spk == multisig2of3 ? multisig2of3 : redeem2of2;
                // For the script hash case the signature covers the redeem script, not the output
                // script that holds only its hash.
                EXPECT_TRUE(TransactionSignatureChecker(&ctx, 0).CheckScriptSignature(items[i], PubKeyBytes(pubs[c.items[i][1]]), code))
                    << c.name << " item " << i;
            } else {
                EXPECT_EQ(items[i], c.items[i]) << c.name << " item " << i;
            }
        }
    }
}

TEST_F(SignTest, MergeMultisigHalves)
{
    CBasicKeyStore only[3];
    for (int i = 0; i < 3; i++) only[i].AddPrivateKey(keys[i]);
    CMutableTransaction tx = Spending(multisig2of3);
    const CTransaction ctx(tx);
    // One key out of the two required, so signing reports false yet leaves the empty item and one
    // signature to merge.
    auto signedBy = [&](int i) {
        CScript scriptSig;
        EXPECT_FALSE(ProduceScriptSignature(TransactionSignatureCreator(&only[i], &ctx, 0), multisig2of3, scriptSig));
        return scriptSig;
    };
    const CScript half1 = signedBy(0), half3 = signedBy(2);
    const Bytes sig1 = Items(half1)[1], sig3 = Items(half3)[1];

    const CScript expected = CScript() << OP_0 << sig1 << sig3;
    // Both argument orders must give the same script, with the signatures in the order of the
    // keys: OP_CHECKMULTISIG walks keys and signatures in step and would reject sig3 before sig1.
    EXPECT_EQ(MergeInputSignatures(multisig2of3, ctx, 0, half3, half1), expected);
    EXPECT_EQ(MergeInputSignatures(multisig2of3, ctx, 0, half1, half3), expected);
    // The signatures were made on ctx while scriptSig was empty. They stay valid because the
    // signature hash puts the script code in its place.
    tx.vin[0].scriptSig = expected;
    EXPECT_TRUE(Verifies(tx, multisig2of3));

    // A signature that fits no key is dropped and its place left empty.
    const CScript junk = CScript() << OP_0 << DummySignature();
    EXPECT_EQ(MergeInputSignatures(multisig2of3, ctx, 0, junk, half1), CScript() << OP_0 << sig1 << OP_0);
    // The leading empty item plus one OP_0 for each of the two required signatures.
    EXPECT_EQ(MergeInputSignatures(multisig2of3, ctx, 0, CScript(), CScript()), CScript() << OP_0 << OP_0 << OP_0);
    // The same signature in both copies counts once.
    EXPECT_EQ(MergeInputSignatures(multisig2of3, ctx, 0, half1, half1), CScript() << OP_0 << sig1 << OP_0);
}

TEST_F(SignTest, MergeBehindScriptHash)
{
    const CScript redeem = multisig2of3;
    const CScript spk = BuildScriptForDestination(CScriptID(redeem));
    CBasicKeyStore a, b;
    a.AddPrivateKey(keys[1]);
    b.AddPrivateKey(keys[2]);
    a.AddCScript(redeem);
    b.AddCScript(redeem);
    CMutableTransaction tx = Spending(spk);
    const CTransaction ctx(tx);
    CScript sigA, sigB;
    EXPECT_FALSE(ProduceScriptSignature(TransactionSignatureCreator(&a, &ctx, 0), spk, sigA));
    EXPECT_FALSE(ProduceScriptSignature(TransactionSignatureCreator(&b, &ctx, 0), spk, sigB));

    const CScript merged = MergeInputSignatures(spk, ctx, 0, sigA, sigB);
    const Bytes redeemBytes(redeem.begin(), redeem.end());
    // The redeem script is set aside for the merge and pushed again once, as the last item, where
    // script hash evaluation looks for it.
    EXPECT_EQ(merged, CScript() << OP_0 << Items(sigA)[1] << Items(sigB)[1] << redeemBytes);
    tx.vin[0].scriptSig = merged;
    EXPECT_TRUE(Verifies(tx, spk));

    // Without a redeem script on one side the other side is taken as it is.
    EXPECT_EQ(MergeInputSignatures(spk, ctx, 0, CScript(), sigB), sigB);
    // A last push that is empty counts as no redeem script, just like a script without pushes.
    EXPECT_EQ(MergeInputSignatures(spk, ctx, 0, sigA, CScript() << OP_0), sigA);
}

TEST_F(SignTest, MergeSingleKeyAndNonstandard)
{
    CBasicKeyStore store;
    store.AddPrivateKey(keys[0]);
    const CScript p2pkh = BuildScriptForDestination(pubs[0].GetID());
    CMutableTransaction tx = Spending(p2pkh);
    ASSERT_TRUE(SignTransactionInput(store, p2pkh, tx, 0));
    const CTransaction ctx(tx);
    const CScript full = tx.vin[0].scriptSig;
    // For a single-key script the first copy wins unless it is empty or its first item is, and the
    // content is not verified. For a nonstandard script the copy with more items wins and a tie
    // goes to the first: 1 against 1 keeps the first, 1 against 2 takes the second.
    struct Case {
        const char* name;
        CScript spk, first, second, merged;
    } cases[] = {
        {"key hash, first empty", p2pkh, CScript(), full, full},
        {"key hash, first empty push", p2pkh, CScript() << OP_0 << Bytes(33, 2), full, full},
        {"key hash, first signed", p2pkh, full, CScript() << Bytes(5, 1), full},
        {"nonstandard, equal counts", CScript() << OP_TRUE, CScript() << Bytes{1}, CScript() << Bytes{2}, CScript() << Bytes{1}},
        {"nonstandard, second longer", CScript() << OP_TRUE, CScript() << Bytes{1}, CScript() << Bytes{2} << Bytes{3},
         CScript() << Bytes{2} << Bytes{3}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MergeInputSignatures(c.spk, ctx, 0, c.first, c.second), c.merged) << c.name;
    }
}

TEST_F(SignTest, PushStackItems)
{
    // The three lengths need different encodings: an empty item becomes OP_0, one byte takes a
    // direct push, and 80 bytes exceed the 75 that a direct push can hold.
    const std::vector<Bytes> stack{Bytes(), Bytes{0x07}, Bytes(80, 0x01)};
    CScript expected;
    expected << OP_0 << Bytes{0x07} << Bytes(80, 0x01);
    EXPECT_EQ(PushStackItems(stack), expected);
    EXPECT_EQ(PushStackItems({}), CScript());
}

TEST_F(SignTest, InputIndexMustExist)
{
    CBasicKeyStore store;
    CTransaction prev;
    CMutableTransaction tx = Spending(BuildScriptForPubKey(pubs[0]), &prev);
    // Index 1 equals the input count, the first value out of range. The text is matched as a
    // pattern against what the dying process prints, so it has to follow the asserted condition if
    // that is reworded.
    EXPECT_DEATH(SignTransactionInput(store, prev.vout[0].scriptPubKey, tx, 1), "nIn < txTo.vin.size()");
    // The previous transaction has one output, so 1 is just past its end. EXPECT_DEATH runs its
    // statement in a child process, which is why tx can still be used after the first one.
    tx.vin[0].prevout.n = 1;
    EXPECT_DEATH(SignTransactionInput(store, prev, tx, 0), "txin.prevout.n < txFrom.vout.size()");
}

} // namespace

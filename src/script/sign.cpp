/*
 * Builds signature scripts for transaction inputs and merges partly signed ones. Signing runs from
 * SignTransactionInput through ProduceScriptSignature, which calls SignScriptStep once for the
 * output script and once more for a redeem script, then verifies the result. The creator passed
 * along decides whether signatures are real or placeholders, and supplies the checker that accepts
 * them. Merging goes the other way: both scripts are evaluated into stacks, combined by output
 * type and written out again as pushes. Signing and merging share one layout, with the redeem
 * script as the last push and multisig signatures in key order.
 */
#include <script/sign.h>

#include <key/key.h>
#include <key/pubkey.h>
#include <script/keystore.h>

#include <cstdio>
#include <cstdlib>
#include <set>

typedef std::vector<unsigned char> valtype;

namespace {

// Kept in release builds: a caller passing a wrong index would otherwise read past the inputs.
[[noreturn]] void SignAssertionFailed(const char* expression, int line)
{
    std::fprintf(stderr, "script/sign.cpp:%d: Assertion `%s' failed.\n", line, expression);
    std::fflush(stderr);
    // Ends the process, so code after a SIGN_ASSERT may rely on its condition.
    std::abort();
}

} // namespace

// Expands to a single void expression that evaluates its argument once; the line printed is that
// of the use, not of this definition.
#define SIGN_ASSERT(expression) ((expression) ? (void)0 : SignAssertionFailed(#expression, __LINE__))

// The checker is built from the members txTo and nIn, not the parameters, which works because the
// class declares both ahead of it. Keep that order.
TransactionSignatureCreator::TransactionSignatureCreator(const CKeyStore* keystoreIn, const CTransaction* txToIn,
                                                         unsigned int nInIn, int nHashTypeIn)
    : BaseSignatureCreator(keystoreIn), txTo(txToIn), nIn(nInIn), nHashType(nHashTypeIn), checker(txTo, nIn)
{
}

bool TransactionSignatureCreator::MakeSignature(std::vector<unsigned char>& vchSig, const CKeyID& keyid,
                                                const CScript& scriptCode) const
{
    CKey key;
    // When the store has no such key, vchSig is left as it was.
    if (!keystore->GetKey(keyid, key)) return false;
    const uint256 hash = ComputeSignatureHash(scriptCode, *txTo, nIn, nHashType);
    std::vector<unsigned char> sig;
    if (!key.SignDer(hash, sig)) return false;
    // The hash-type byte follows the DER bytes, so a 70-byte DER signature gives 71 bytes. The
    // hash above takes the whole nHashType, while this keeps its low byte.
    sig.push_back(static_cast<unsigned char>(nHashType));
    vchSig.swap(sig);
    return true;
}

namespace {

/** Accepts every signature; lock-time and sequence checks stay refused. */
class DummySignatureChecker : public BaseSignatureChecker
{
public:
    bool CheckScriptSignature(const std::vector<unsigned char>&, const std::vector<unsigned char>&,
                              const CScript&) const override
    {
        return true;
    }
};

} // namespace

const BaseSignatureChecker& DummySignatureCreator::GetChecker() const
{
    // Built on first use, so a creator made during another unit's static set-up still finds it.
    static const DummySignatureChecker checker;
    return checker;
}

// Ignores the key id and succeeds for any key, held or not, so a multisig script gets its full
// number of placeholders.
bool DummySignatureCreator::MakeSignature(std::vector<unsigned char>& vchSig, const CKeyID&, const CScript&) const
{
    // The largest low-S DER form: R of 33 bytes (0x01 then zeros), S of 32 bytes, SIGHASH_ALL.
    vchSig.assign(72, 0);
    vchSig[0] = 0x30;
    // 0x45 is 69, the bytes of both integers with their headers: 2 + 33 + 2 + 32. With the two
    // bytes before them and the hash type after, that makes 72.
    vchSig[1] = 0x45;
    vchSig[2] = 0x02;
    vchSig[3] = 0x21;
    vchSig[4] = 0x01;
    // R fills indexes 4 to 36, so the header of S sits at 37 and 38, and S itself runs from 39 to
    // 70.
    vchSig[4 + 33] = 0x02;
    vchSig[5 + 33] = 0x20;
    vchSig[6 + 33] = 0x01;
    vchSig[71] = SIGHASH_ALL;
    return true;
}

bool SignForKeyId(const CKeyID& keyid, const BaseSignatureCreator& creator, const CScript& scriptCode, CScript& scriptSigRet)
{
    std::vector<unsigned char> vchSig;
    // Failing before the push lets the multisig loop move on to the next key without leaving a gap
    // in the script.
    if (!creator.MakeSignature(vchSig, keyid, scriptCode)) return false;
    scriptSigRet << vchSig;
    return true;
}

bool SignScriptStep(const BaseSignatureCreator& creator, const CScript& scriptPubKey, CScript& scriptSigRet,
                    OutputType& typeRet)
{
    // Earlier contents are dropped, so scriptPubKey must not be the same object as scriptSigRet.
    scriptSigRet.Clear();
    std::vector<valtype> vSolutions;
    if (!SolveScriptTemplate(scriptPubKey, typeRet, vSolutions)) return false;

    switch (typeRet) {
    case OUTPUT_PUBKEY:
        return SignForKeyId(CPubKey(vSolutions[0]).GetID(), creator, scriptPubKey, scriptSigRet);
    case OUTPUT_PUBKEYHASH: {
        const CKeyID keyID{blob160(vSolutions[0])};
        if (!SignForKeyId(keyID, creator, scriptPubKey, scriptSigRet)) return false;
        CPubKey pubkey;
        creator.KeyStore().LookupPubKey(keyID, pubkey);
        scriptSigRet << std::vector<unsigned char>(pubkey.begin(), pubkey.end());
        return true;
    }
    case OUTPUT_SCRIPTHASH:
        // This writes the redeem script itself, not a push of it; ProduceScriptSignature takes it
        // from there and signs the inner level.
        return creator.KeyStore().LookupCScript(CScriptID(blob160(vSolutions[0])), scriptSigRet);
    case OUTPUT_MULTISIG: {
        // OP_CHECKMULTISIG pops one item more than it uses, and this empty push supplies it.
        scriptSigRet << OP_0;
        const int nRequired = vSolutions.front()[0];
        int nSigned = 0;
        // The solutions hold the required count, the keys, then the key count. For 2-of-3 that is
        // five items, with keys at 1 to 3. Walking them in script order gives the signature order
        // that OP_CHECKMULTISIG needs, and stopping at the required number avoids surplus pushes.
        for (size_t i = 1; i + 1 < vSolutions.size() && nSigned < nRequired; i++) {
            if (SignForKeyId(CPubKey(vSolutions[i]).GetID(), creator, scriptPubKey, scriptSigRet)) nSigned++;
        }
        return nSigned == nRequired;
    }
    case OUTPUT_NONSTANDARD:
    case OUTPUT_NULLDATA:
        break;
    }
    return false;
}

bool ProduceScriptSignature(const BaseSignatureCreator& creator, const CScript& fromPubKey, CScript& scriptSig)
{
    OutputType type;
    if (!SignScriptStep(creator, fromPubKey, scriptSig, type)) return false;

    if (type == OUTPUT_SCRIPTHASH) {
        // Copied because the next step clears scriptSig before it reads the redeem script.
        const CScript redeemScript = scriptSig;
        OutputType innerType;
        // A redeem script that is itself pay-to-script-hash can never be satisfied.
        const bool fSolved = SignScriptStep(creator, redeemScript, scriptSig, innerType) && innerType != OUTPUT_SCRIPTHASH;
        // Pushed even when the inner level is incomplete, since merging looks for the redeem
        // script as the last item.
        scriptSig << std::vector<unsigned char>(redeemScript.begin(), redeemScript.end());
        if (!fSolved) return false;
    }
    return VerifyScript(scriptSig, fromPubKey, STANDARD_SCRIPT_VERIFY_FLAGS, creator.GetChecker());
}

bool SignTransactionInput(const CKeyStore& keystore, const CScript& fromPubKey, CMutableTransaction& txTo,
                          unsigned int nIn, int nHashType)
{
    SIGN_ASSERT(nIn < txTo.vin.size());
    // Signed over the transaction as it stands now; the signature script is written after.
    const CTransaction txToConst(txTo);
    // The creator keeps pointers to the keystore and to txToConst, so both have to live until
    // signing is done.
    const TransactionSignatureCreator creator(&keystore, &txToConst, nIn, nHashType);
    return ProduceScriptSignature(creator, fromPubKey, txTo.vin[nIn].scriptSig);
}

bool SignTransactionInput(const CKeyStore& keystore, const CTransaction& txFrom, CMutableTransaction& txTo,
                          unsigned int nIn, int nHashType)
{
    SIGN_ASSERT(nIn < txTo.vin.size());
    const CTxIn& txin = txTo.vin[nIn];
    SIGN_ASSERT(txin.prevout.n < txFrom.vout.size());
    const CTxOut& txout = txFrom.vout[txin.prevout.n];
    return SignTransactionInput(keystore, txout.scriptPubKey, txTo, nIn, nHashType);
}

CScript PushStackItems(const SignatureStack& stack)
{
    CScript result;
    for (const valtype& item : stack) result << item;
    return result;
}

namespace {

CScript MergeMultisig(const CScript& scriptPubKey, const BaseSignatureChecker& checker,
                      const std::vector<valtype>& vSolutions, const SignatureStack& sigs1, const SignatureStack& sigs2)
{
    // Byte order on the candidates: the outcome does not depend on which copy carried what.
    std::set<valtype> allsigs;
    // Empty items are the leading dummy or the padding for absent signatures, so they are no
    // candidates.
    for (const valtype& v : sigs1)
        if (!v.empty()) allsigs.insert(v);
    for (const valtype& v : sigs2)
        if (!v.empty()) allsigs.insert(v);

    SIGN_ASSERT(vSolutions.size() > 1);
    const unsigned int nSigsRequired = vSolutions.front()[0];
    const unsigned int nPubKeys = vSolutions.size() - 2;
    // Slot 0 stays unused so that indexes match vSolutions. The pointers refer to elements of
    // allsigs, which is not changed after this.
    std::vector<const valtype*> sigForKey(nPubKeys + 1, nullptr);
    for (const valtype& sig : allsigs) {
        for (unsigned int i = 1; i <= nPubKeys; i++) {
            // A key takes one signature; a second one made by the same key finds no slot and is
            // dropped.
            if (sigForKey[i] != nullptr) continue;
            if (checker.CheckScriptSignature(sig, vSolutions[i], scriptPubKey)) {
                sigForKey[i] = &sig;
                break;
            }
        }
    }

    CScript result;
    result << OP_0;
    unsigned int nSigsHave = 0;
    // Output follows key order: in 2-of-3, signatures for keys 3 and 1 come out as OP_0, the one
    // for key 1, the one for key 3.
    for (unsigned int i = 1; i <= nPubKeys && nSigsHave < nSigsRequired; i++) {
        if (sigForKey[i] != nullptr) {
            result << *sigForKey[i];
            nSigsHave++;
        }
    }
    // Pads up to the required count: 2-of-3 with just key 1 signed gives OP_0, signature, OP_0. A
    // later merge skips the padding again.
    for (; nSigsHave < nSigsRequired; nSigsHave++) result << OP_0;
    return result;
}

} // namespace

CScript MergeSignatureStacks(const CScript& scriptPubKey, const BaseSignatureChecker& checker, OutputType type,
                             const std::vector<valtype>& vSolutions, SignatureStack& sigs1, SignatureStack& sigs2)
{
    switch (type) {
    case OUTPUT_NONSTANDARD:
    case OUTPUT_NULLDATA:
        return PushStackItems(sigs1.size() >= sigs2.size() ? sigs1 : sigs2);
    case OUTPUT_PUBKEY:
    case OUTPUT_PUBKEYHASH:
        // An empty first item means there is no signature, so the other stack is taken whole;
        // items of the two are not mixed.
        if (sigs1.empty() || sigs1[0].empty()) return PushStackItems(sigs2);
        return PushStackItems(sigs1);
    case OUTPUT_SCRIPTHASH: {
        if (sigs1.empty() || sigs1.back().empty()) return PushStackItems(sigs2);
        if (sigs2.empty() || sigs2.back().empty()) return PushStackItems(sigs1);
        // Copied before the pop below, because it is appended again after the inner merge.
        const valtype spk = sigs1.back();
        const CScript redeemScript(spk);
        std::vector<valtype> vSolutions2;
        OutputType type2;
        SolveScriptTemplate(redeemScript, type2, vSolutions2);
        // With the redeem script off both stacks, the inner merge sees just the items meant for
        // it. Each level removes one item, so the recursion ends.
        sigs1.pop_back();
        sigs2.pop_back();
        CScript result = MergeSignatureStacks(redeemScript, checker, type2, vSolutions2, sigs1, sigs2);
        result << spk;
        return result;
    }
    case OUTPUT_MULTISIG:
        return MergeMultisig(scriptPubKey, checker, vSolutions, sigs1, sigs2);
    }
    return CScript();
}

CScript MergeScriptSignatures(const CScript& scriptPubKey, const BaseSignatureChecker& checker,
                              const CScript& scriptSig1, const CScript& scriptSig2)
{
    OutputType type;
    std::vector<valtype> vSolutions;
    SolveScriptTemplate(scriptPubKey, type, vSolutions);

    SignatureStack stack1;
    // Evaluation serves to turn the pushes into stack items. Its result is not tested, so the
    // merge works with whatever items it left.
    EvaluateScript(stack1, scriptSig1, SCRIPT_VERIFY_STRICT_ENCODING, BaseSignatureChecker());
    SignatureStack stack2;
    EvaluateScript(stack2, scriptSig2, SCRIPT_VERIFY_STRICT_ENCODING, BaseSignatureChecker());
    return MergeSignatureStacks(scriptPubKey, checker, type, vSolutions, stack1, stack2);
}

CScript MergeInputSignatures(const CScript& scriptPubKey, const CTransaction& txTo, unsigned int nIn,
                             const CScript& scriptSig1, const CScript& scriptSig2)
{
    // This checker matches multisig signatures to keys, so txTo and nIn must be the transaction
    // and input that both scripts were signed for.
    const TransactionSignatureChecker checker(&txTo, nIn);
    return MergeScriptSignatures(scriptPubKey, checker, scriptSig1, scriptSig2);
}

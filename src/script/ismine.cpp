/*
 * Classifies a script by how far a key store can go towards spending it. IsMineScript splits the
 * script into a template type and its solutions, and IsSpendable checks those against the held
 * keys. A script-hash output sends its redeem script back through IsMineScript, so the two
 * functions recurse into each other. The watch list is consulted only when spending is ruled out.
 */
#include <script/ismine.h>

#include <key/pubkey.h>
#include <script/keystore.h>
#include <script/sign.h>

typedef std::vector<unsigned char> valtype;

unsigned int CountHeldKeys(const std::vector<valtype>& pubkeys, const CKeyStore& keystore)
{
    unsigned int nResult = 0;
    for (const valtype& pubkey : pubkeys) {
        if (keystore.HasKey(CPubKey(pubkey).GetID())) nResult++;
    }
    return nResult;
}

namespace {

bool IsSpendable(const CKeyStore& keystore, OutputType type, const std::vector<valtype>& vSolutions)
{
    switch (type) {
    case OUTPUT_PUBKEY:
        return keystore.HasKey(CPubKey(vSolutions[0]).GetID());
    case OUTPUT_PUBKEYHASH:
        return keystore.HasKey(CKeyID(blob160(vSolutions[0])));
    case OUTPUT_SCRIPTHASH: {
        CScript redeemScript;
        // A redeem script the store lacks rules out spending only; IsMineScript can still report
        // the output as watched.
        if (!keystore.LookupCScript(CScriptID(blob160(vSolutions[0])), redeemScript)) return false;
        // Only a spendable redeem script carries over; a watched one says nothing about this output.
        return IsMineScript(keystore, redeemScript) == OWNERSHIP_SPENDABLE;
    }
    case OUTPUT_MULTISIG: {
        // Every key, not just m of them: an output that someone else can also spend is not ours.
        const std::vector<valtype> keys(vSolutions.begin() + 1, vSolutions.end() - 1);
        // The first and last solutions are not keys and were cut off above. For a 2-of-3 script,
        // holding two keys gives 2 against 3, so it is not spendable. A key listed twice counts
        // twice on both sides.
        return CountHeldKeys(keys, keystore) == keys.size();
    }
    case OUTPUT_NONSTANDARD:
    case OUTPUT_NULLDATA:
        break;
    }
    return false;
}

} // namespace

OwnershipClass IsMineScript(const CKeyStore& keystore, const CScript& scriptPubKey)
{
    std::vector<valtype> vSolutions;
    OutputType type;
    if (!SolveScriptTemplate(scriptPubKey, type, vSolutions)) {
        return keystore.HasWatchScript(scriptPubKey) ? OWNERSHIP_WATCH_UNSOLVABLE : OWNERSHIP_NO;
    }
    if (IsSpendable(keystore, type, vSolutions)) return OWNERSHIP_SPENDABLE;
    if (keystore.HasWatchScript(scriptPubKey)) {
        CScript scriptSig;
        const DummySignatureCreator creator(&keystore);
        // A trial signing run with the dummy creator decides whether the watched script is
        // solvable; the scriptSig it fills is discarded.
        return ProduceScriptSignature(creator, scriptPubKey, scriptSig) ? OWNERSHIP_WATCH_SOLVABLE
                                                                        : OWNERSHIP_WATCH_UNSOLVABLE;
    }
    return OWNERSHIP_NO;
}

OwnershipClass IsMineDestination(const CKeyStore& keystore, const CTxDestination& dest)
{
    return IsMineScript(keystore, BuildScriptForDestination(dest));
}

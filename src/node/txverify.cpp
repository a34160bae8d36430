#include <node/txverify.h>

#include <app/payload.h>
#include <consensus/assert.h>
#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <consensus/forkconsensus.h>
#include <consensus/txcheck.h>
#include <key/base58.h>
#include <policy/policy.h>
#include <primitives/amount.h>
#include <primitives/coinvalue.h>
#include <primitives/moneystr.h>
#include <script/script_error.h>
#include <script/standard.h>
#include <storage/coins.h>
#include <storage/undo.h>
#include <util/logging.h>
#include <util/timedata.h>

#include <algorithm>
#include <stdexcept>

CHookSlot<CCandyClaimTests> g_candyClaimTests{"CandyClaimTests", {
    RequiredHook("IsUncheckedClaimInput", &CCandyClaimTests::IsUncheckedClaimInput),
    RequiredHook("IsCandyPoolClaim", &CCandyClaimTests::IsCandyPoolClaim),
}};

namespace {

bool ReadPayloadCommand(const CTxOut& out, uint32_t& command)
{
    CAppHeader header;
    std::vector<unsigned char> body;
    if (!ParseReserve(out.vReserve, header, body)) return false;
    command = header.nAppCmd;
    return true;
}

/** Application and asset commands whose outputs may be spent only once they are in a block. */
bool NeedsConfirmedInput(uint32_t command)
{
    switch (command) {
    case 100:
    case 101:
    case 102:
    case 200:
    case 201:
    case 203:
    case 205:
    case 206:
        return true;
    }
    return false;
}


bool RunScriptCheck(const CScript& scriptPubKey, const CTransaction& tx, unsigned int nIn, unsigned int flags,
                    bool fCacheStore, ScriptError& error)
{
    InputScriptCheck check(scriptPubKey, tx, nIn, flags, fCacheStore);
    const bool ok = check();
    error = check.GetScriptError();
    return ok;
}

} // namespace


bool IsCandyPoolClaimInput(const CTxIn& in, const CTxOut& spent)
{
    const auto isPoolClaim = g_candyClaimTests.Get(&CCandyClaimTests::IsCandyPoolClaim);
    return isPoolClaim && isPoolClaim(in, spent);
}

bool IsMatureCoinbase(int32_t nCoinHeight, int32_t nSpendHeight)
{
    const int64_t h = nCoinHeight, s = nSpendHeight, S = g_nStartVPOSHeight;
    if (s <= S) return s - h >= COINBASE_MATURITY;
    const int64_t M = VposCoinbaseMaturity();
    if (h > S) return s - h >= M;
    // Created before the change, spent after it: the remaining old-era depth counts at the new pace.
    const int64_t nNeeded = static_cast<int64_t>((1.0 - double(S - h) / 100.0) * double(M) + 1.0);
    return s >= nNeeded;
}

int32_t VposCoinbaseMaturity()
{
    const ConsensusParams& params = Params().GetConsensus();
    return static_cast<int32_t>(int64_t(COINBASE_MATURITY) * params.nPowBlockSpacing / params.nVposBlockSpacing);
}

bool IsSpentOutputLocked(const CCoinsEntry& coins, const CTxOut& spent, int32_t nSpendHeight)
{
    const int32_t nCreated = coins.nTxHeight == MEMPOOL_COINS_HEIGHT ? nSpendHeight : coins.nTxHeight;
    return IsUnlockHeightLocked(spent.nUnlockedHeight, nCreated, coins.nTxVersion, nSpendHeight - 1,
                                Params().GetConsensus().BlockSpacingRatio());
}

unsigned int CountP2SHSigOps(const CTransaction& tx, const CCoinsViewCache& view)
{
    if (tx.IsCoinbaseTx()) return 0;
    unsigned int n = 0;
    for (const CTxIn& in : tx.vin) {
        const CTxOut& spent = view.GetPrevOutput(in);
        if (spent.scriptPubKey.IsPayToScriptHash()) n += spent.scriptPubKey.CountP2SHSigOps(in.scriptSig);
    }
    return n;
}

bool CheckTxInputValues(const CTransaction& tx, CValidationState& state, const CCoinsViewCache& view, int32_t nSpendHeight)
{
    if (!view.HasAllInputs(tx)) return state.SetInvalid(0, false, 0, "", false, "Inputs unavailable");

    CAmount nValueIn = 0;
    for (const CTxIn& in : tx.vin) {
        const CCoinsEntry* coins = view.PeekCoins(in.prevout.hash);
        CONSENSUS_ASSERT(coins);

        if (coins->fCoinbaseTx && !IsMatureCoinbase(coins->nTxHeight, nSpendHeight)) {
            return state.SetInvalid(0, false, REJECT_INVALID_DATA, "bad-txns-premature-spend-of-coinbase", false,
                                    FormatToString("tried to spend coinbase at depth %d", nSpendHeight - coins->nTxHeight));
        }

        const CTxOut& spent = coins->vout[in.prevout.n];
        if (IsSpentOutputLocked(*coins, spent, nSpendHeight)) {
            return state.SetInvalid(100, false, REJECT_INVALID_DATA, "invalid-txin-locked", false, in.prevout.ToString());
        }
        uint32_t command = 0;
        const bool fPayload = ReadPayloadCommand(spent, command);
        if (CountsAsCoinInput(spent)) {
            // The value is tested before it is added, so the sum stays within twice the limit.
            const bool fValueOk = IsValidCoinAmount(spent.nValue);
            if (fValueOk) nValueIn += spent.nValue;
            if (!fValueOk || !IsValidCoinAmount(nValueIn)) {
                return state.SetInvalid(100, false, REJECT_INVALID_DATA,
                                        fPayload ? "app_txout: bad-txns-inputvalues-outofrange"
                                                 : "vesk_txout: bad-txns-inputvalues-outofrange");
            }
        }
        // An application or asset output must be in a block before it is spent; a coin of the
        // memory pool carries a height above any spend height, one of the block being
        // connected the spend height itself.
        if (fPayload && NeedsConfirmedInput(command) && coins->nTxHeight >= nSpendHeight) {
            return state.SetInvalid(10, false, REJECT_INVALID_DATA,
                                    "app_tx/asset_tx: txin need 1 confirmation at least, " + in.prevout.ToString());
        }
    }

    CAmount nValueOut = 0;
    try {
        nValueOut = tx.GetValueOut(false);
    } catch (const std::runtime_error&) {
        // The context-free check refuses such a transaction before it gets here.
        return state.SetInvalid(100, false, REJECT_INVALID_DATA, "vesk_txout: total value is too large");
    }
    if (nValueIn < nValueOut) {
        return state.SetInvalid(100, false, REJECT_INVALID_DATA, "bad-txns-in-belowout", false,
                                FormatToString("value in (%s) < value out (%s)", FormatCoinAmount(nValueIn),
                                               FormatCoinAmount(nValueOut)));
    }
    const CAmount nFee = nValueIn - nValueOut;
    if (nFee < 0) return state.SetInvalid(100, false, REJECT_INVALID_DATA, "bad-txns-fee-negative");
    if (!IsValidCoinAmount(nFee)) return state.SetInvalid(100, false, REJECT_INVALID_DATA, "bad-txns-fee-outofrange");
    return true;
}

bool CPassedScripts::Has(unsigned int nIn, const CScript& scriptPubKey, unsigned int flags) const
{
    for (const Passed& passed : inputs) {
        if (passed.nIn == nIn && passed.flags == flags && passed.scriptPubKey == scriptPubKey) return true;
    }
    return false;
}

bool CheckInputs(const CTransaction& tx, CValidationState& state, const CCoinsViewCache& view, int32_t nSpendHeight,
                 bool fScriptChecks, unsigned int flags, bool fCacheStore, std::vector<InputScriptCheck>* pvChecks,
                 const CPassedScripts* pPassed)
{
    if (tx.IsCoinbaseTx()) return true;
    if (!CheckTxInputValues(tx, state, view, nSpendHeight)) return false;
    if (pvChecks) pvChecks->reserve(pvChecks->size() + tx.vin.size());
    if (!fScriptChecks) return true;

    const auto isUncheckedClaim = g_candyClaimTests.Get(&CCandyClaimTests::IsUncheckedClaimInput);
    for (unsigned int i = 0; i < tx.vin.size(); i++) {
        const COutPoint& prevout = tx.vin[i].prevout;
        const CCoinsEntry* coins = view.PeekCoins(prevout.hash);
        CONSENSUS_ASSERT(coins);
        const CTxOut& spent = coins->vout[prevout.n];
        if (isUncheckedClaim && isUncheckedClaim(tx, i, spent)) continue;
        if (pPassed && pPassed->Has(i, spent.scriptPubKey, flags)) continue;

        if (pvChecks) {
            pvChecks->emplace_back(spent.scriptPubKey, tx, i, flags, fCacheStore);
            continue;
        }
        ScriptError error = SCRIPT_ERROR_UNKNOWN;
        if (RunScriptCheck(spent.scriptPubKey, tx, i, flags, fCacheStore, error)) continue;
        if (flags & SCRIPT_VERIFY_STANDARD_NOT_MANDATORY) {
            // Passing without the standard-only flags makes the input non-standard, not invalid:
            // the sender is not punished for it.
            ScriptError mandatoryError = SCRIPT_ERROR_UNKNOWN;
            if (RunScriptCheck(spent.scriptPubKey, tx, i, flags & ~SCRIPT_VERIFY_STANDARD_NOT_MANDATORY, fCacheStore,
                               mandatoryError)) {
                return state.SetInvalid(0, false, REJECT_NOT_STANDARD,
                                        FormatToString("non-mandatory-script-verify-flag (%s)", ScriptErrorText(error)));
            }
        }
        return state.SetInvalid(100, false, REJECT_INVALID_DATA,
                                FormatToString("mandatory-script-verify-flag-failed (%s)", ScriptErrorText(error)));
    }
    return true;
}

void ApplyTransactionToCoins(const CTransaction& tx, CValidationState& /*state*/, CCoinsViewCache& view, CTransactionUndo& txundo,
                             int32_t nHeight)
{
    if (tx.IsCoinbaseTx()) {
        // EditCoins reads any record already there, so a repeated coinbase id replaces it.
        CCoinsEditHandle coins = view.EditCoins(tx.GetHash());
        coins->FromTransaction(tx, nHeight);
        return;
    }
    txundo.vInputUndo.reserve(txundo.vInputUndo.size() + tx.vin.size());
    const auto isPoolClaim = g_candyClaimTests.Get(&CCandyClaimTests::IsCandyPoolClaim);
    for (const CTxIn& in : tx.vin) {
        const CCoinsEntry* coins = view.PeekCoins(in.prevout.hash);
        const uint32_t n = in.prevout.n;
        CONSENSUS_ASSERT(coins && coins->IsAvailable(n));
        if (isPoolClaim && isPoolClaim(in, coins->vout[n])) continue;

        txundo.vInputUndo.emplace_back();
        const bool fSpent = view.SpendOutput(in.prevout, txundo.vInputUndo.back());
        CONSENSUS_ASSERT(fSpent);
    }
    CCoinsEditHandle created = view.EditNewCoins(tx.GetHash());
    created->FromTransaction(tx, nHeight);
}

void ApplyTransactionToCoins(const CTransaction& tx, CValidationState& state, CCoinsViewCache& view, int32_t nHeight)
{
    CTransactionUndo discarded;
    ApplyTransactionToCoins(tx, state, view, discarded, nHeight);
}

bool GetTxOutAddress(const CTxOut& out, std::string* pAddress)
{
    CTxDestination dest;
    if (!ExtractScriptDestination(out.scriptPubKey, dest)) return false;
    const CBase58Address address(dest);
    if (!address.IsValid()) return false;
    if (pAddress) *pAddress = address.ToString();
    return true;
}

bool IsFinalForNextBlock(const CTransaction& tx, const CBlockIndex* pTip, int flags)
{
    if (flags < 0) flags = 0;
    const int32_t nBlockHeight = pTip ? pTip->nHeight + 1 : 0;
    const int64_t nBlockTime = (flags & LOCKTIME_MEDIAN_TIME_PAST) && pTip ? pTip->ComputeMedianTime() : GetAdjustedTime();
    return IsTransactionFinal(tx, nBlockHeight, nBlockTime);
}

std::pair<int32_t, int64_t> ComputeSequenceLockBounds(const CTransaction& tx, int flags, std::vector<int32_t>& vPrevHeights,
                                                      const CBlockIndex& block)
{
    CONSENSUS_ASSERT(vPrevHeights.size() == tx.vin.size());
    int32_t nMinHeight = -1;
    int64_t nMinTime = -1;
    // Every fork version counts as version 2 or later here.
    if (static_cast<uint32_t>(tx.nVersion) < 2 || !(flags & LOCKTIME_VERIFY_SEQUENCE)) return {nMinHeight, nMinTime};

    for (size_t i = 0; i < tx.vin.size(); i++) {
        const uint32_t nSequence = tx.vin[i].nSequence;
        if (nSequence & SEQUENCE_LOCKTIME_DISABLE_FLAG) {
            vPrevHeights[i] = 0;
            continue;
        }
        const int32_t h = vPrevHeights[i];
        const int64_t v = nSequence & SEQUENCE_LOCKTIME_MASK;
        if (nSequence & SEQUENCE_LOCKTIME_TYPE_FLAG) {
            const CBlockIndex* pCoinBlock = block.GetAncestorAtHeight(std::max(h - 1, 0));
            CONSENSUS_ASSERT(pCoinBlock);
            const int64_t nCoinTime = pCoinBlock->ComputeMedianTime();
            nMinTime = std::max(nMinTime, nCoinTime + (v << SEQUENCE_LOCKTIME_GRANULARITY) - 1);
        } else {
            nMinHeight = static_cast<int32_t>(std::max<int64_t>(nMinHeight, int64_t(h) + v - 1));
        }
    }
    return {nMinHeight, nMinTime};
}

bool SequenceLocksMet(const CBlockIndex& block, const std::pair<int32_t, int64_t>& bounds)
{
    CONSENSUS_ASSERT(block.pprev);
    return bounds.first < block.nHeight && bounds.second < block.pprev->ComputeMedianTime();
}

bool CheckSequenceLocks(const CTransaction& tx, int flags, const CBlockIndex* pTip, const CCoinsView& view, CLockPoints* lp,
                        bool fUseExistingLockPoints)
{
    CONSENSUS_ASSERT(pTip);
    // The block after the tip as far as the bounds need it: its height and its parent.
    CBlockIndex next;
    next.pprev = const_cast<CBlockIndex*>(pTip);
    next.nHeight = pTip->nHeight + 1;

    std::pair<int32_t, int64_t> bounds;
    if (!fUseExistingLockPoints) {
        std::vector<int32_t> vPrevHeights;
        vPrevHeights.reserve(tx.vin.size());
        // Only the heights are needed: a cache lends its entry rather than copying out every
        // output of a parent that may have thousands.
        const CCoinsViewCache* cache = dynamic_cast<const CCoinsViewCache*>(&view);
        for (const CTxIn& in : tx.vin) {
            int32_t nCoinHeight = 0;
            if (cache) {
                const CCoinsEntry* coins = cache->PeekCoins(in.prevout.hash);
                if (!coins) return LogError("%s: Missing input", "CheckSequenceLocks");
                nCoinHeight = coins->nTxHeight;
            } else {
                CCoinsEntry coins;
                if (!view.ReadCoins(in.prevout.hash, coins)) return LogError("%s: Missing input", "CheckSequenceLocks");
                nCoinHeight = coins.nTxHeight;
            }
            // A pool coin is taken to be confirmed in the next block.
            vPrevHeights.push_back(nCoinHeight == MEMPOOL_COINS_HEIGHT ? next.nHeight : nCoinHeight);
        }
        bounds = ComputeSequenceLockBounds(tx, flags, vPrevHeights, next);
        if (lp) {
            lp->nHeight = bounds.first;
            lp->nTime = bounds.second;
            int32_t nMaxInputHeight = 0;
            for (int32_t h : vPrevHeights) {
                if (h != next.nHeight) nMaxInputHeight = std::max(nMaxInputHeight, h);
            }
            lp->pMaxInputBlock = pTip->GetAncestorAtHeight(nMaxInputHeight);
        }
    } else {
        CONSENSUS_ASSERT(lp);
        bounds = {lp->nHeight, lp->nTime};
    }
    return SequenceLocksMet(next, bounds);
}

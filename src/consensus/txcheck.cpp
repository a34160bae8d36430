/*
 * Judges a transaction by fixed rules and by heights the caller supplies, without looking up the
 * coins it spends. CheckTransaction stops at the first broken rule, so the order of its tests
 * decides which score and reason end up in the state. ComputeTxSerializedSize feeds both the
 * general size limit there and the tighter pool limit, which applies only while a deployment is
 * active. Finality and forbidden inputs are separate questions, answered from block height, block
 * time and the inputs' creation heights.
 */
#include <consensus/txcheck.h>

#include <consensus/forkconsensus.h>
#include <primitives/amount.h>
#include <primitives/serialize.h>
#include <util/logging.h>

#include <algorithm>
#include <limits>
#include <set>

namespace {

const char* ModePrefix(int32_t nMode)
{
    switch (nMode) {
    case CHECK_TX_BLOCK:
        return "block_tx: ";
    case CHECK_TX_WALLET:
        return "wallet_tx: ";
    case CHECK_TX_NEW:
        return "new_tx: ";
    }
    // An unknown mode gets no prefix, and CheckTransaction then applies neither its version rules
    // nor the unlock-height check.
    return "";
}

bool IsDefaultReserve(const std::vector<unsigned char>& r) { return r == DefaultTxOutReserve(); }

bool StartsWithDefaultReserve(const std::vector<unsigned char>& r)
{
    const std::vector<unsigned char>& tag = DefaultTxOutReserve();
    // The length test must come first, since std::equal reads tag.size() bytes from r.
    return r.size() >= tag.size() && std::equal(tag.begin(), tag.end(), r.begin());
}

/** The span from the transaction's height to the unlock height lies in the version's window. */
bool UnlockHeightInWindow(int32_t nTxVersion, int64_t nUnlockedHeight, int32_t nTxHeight)
{
    // u - h cannot be formed in 64 bits when h is negative and u near the top; such a span is far
    // beyond any window anyway.
    if (nTxHeight < 0 && nUnlockedHeight > std::numeric_limits<int64_t>::max() + nTxHeight) return false;
    return IsValidLockDuration(nTxVersion, nUnlockedHeight - nTxHeight);
}

bool Invalid(CValidationState& state, int32_t nScore, const std::string& reason)
{
    return state.SetInvalid(nScore, false, REJECT_INVALID_DATA, reason);
}

} // namespace

void ComputeTxSerializedSize(const CTransaction& tx, uint64_t& nBytes)
{
    // The 4 is the version; an input adds a 36-byte outpoint and a 4-byte sequence besides its
    // script, and the final 4 is the lock time. One input with a 100-byte script and one output
    // with a 25-byte script, without fork fields, make 185 bytes.
    uint64_t n = 4 + GetCompactSizeLength(tx.vin.size());
    for (const CTxIn& in : tx.vin) n += 36 + GetCompactSizeLength(in.scriptSig.size()) + in.scriptSig.size() + 4;
    n += GetCompactSizeLength(tx.vout.size());
    const bool fForkFields = TxVersionHasForkFields(tx.nVersion);
    for (const CTxOut& out : tx.vout) {
        n += 8 + GetCompactSizeLength(out.scriptPubKey.size()) + out.scriptPubKey.size();
        if (fForkFields) n += 8 + GetCompactSizeLength(out.vReserve.size()) + out.vReserve.size();
    }
    nBytes += n + 4;
}

bool CheckTransaction(const CTransaction& tx, CValidationState& state, int32_t nMode, int32_t nHeight,
                      const CTxPlacement& placement)
{
    const bool fBlockMode = nMode == CHECK_TX_BLOCK;
    const int32_t nTxHeight = fBlockMode ? nHeight : placement.nTxHeight;
    const std::string prefix = ModePrefix(nMode);

    if (tx.vin.empty()) return Invalid(state, 10, "bad-txns-vin-empty");
    if (tx.vout.empty()) return Invalid(state, 10, "bad-txns-vout-empty");
    uint64_t nSize = 0;
    ComputeTxSerializedSize(tx, nSize);
    if (nSize > MAX_TX_SERIALIZED_SIZE) return Invalid(state, 100, "bad-txns-oversize");

    const bool fProtocolV0 = IsProtocolV0Height(nTxHeight);
    // Version 101 passes on both sides of the protocol change. A wallet transaction that is not in
    // a block skips these tests.
    if (fBlockMode || (nMode == CHECK_TX_WALLET && placement.fInBlock)) {
        if (fProtocolV0 && tx.nVersion > 101) return Invalid(state, 50, prefix + "bad tx version in protocol v0");
        if (!fProtocolV0 && tx.nVersion <= 100) return Invalid(state, 50, prefix + "bad tx version in protocol v1");
    } else if (nMode == CHECK_TX_NEW) {
        // New transactions face a stricter rule than blocks: 101 can still pass in a block but is
        // refused here.
        if (tx.nVersion <= 101) return Invalid(state, 50, prefix + "bad tx version");
    }

    bool fCheckUnlock = false;
    if (fBlockMode) fCheckUnlock = true;
    if (nMode == CHECK_TX_WALLET) fCheckUnlock = placement.fInBlock;
    if (nMode == CHECK_TX_NEW) fCheckUnlock = placement.fMasternodeSyncStarted;

    const bool fCoinbaseForm = tx.IsCoinbaseTx();
    // Coins and assets are summed apart, so units of one never count against the other's limit.
    uint64_t nCoinSum = 0;
    uint64_t nAssetSum = 0;
    for (const CTxOut& out : tx.vout) {
        // Tested before the cast, which would turn -1 into 2^64 - 1.
        if (out.nValue < 0) return Invalid(state, 100, "bad-txns-vout-negative");
        const uint64_t nValue = static_cast<uint64_t>(out.nValue);
        // Each sum is checked after every addition, so neither can grow past twice its limit.
        if (IsAssetTxOut(out)) {
            if (nValue > static_cast<uint64_t>(MAX_ASSET_AMOUNT)) return Invalid(state, 100, "asset_txout: value is too large");
            nAssetSum += nValue;
            if (nAssetSum > static_cast<uint64_t>(MAX_ASSET_AMOUNT))
                return Invalid(state, 100, "asset_txout: total value is too large");
        } else {
            if (nValue > static_cast<uint64_t>(MAX_MONEY)) return Invalid(state, 100, "vesk_txout: value is too large");
            nCoinSum += nValue;
            if (nCoinSum > static_cast<uint64_t>(MAX_MONEY)) return Invalid(state, 100, "vesk_txout: total value is too large");
        }

        const int64_t u = out.nUnlockedHeight;
        if (fCheckUnlock && u > 0 && !UnlockHeightInWindow(tx.nVersion, u, nTxHeight))
            return Invalid(state, 50, prefix + "invalid txout unlocked height");

        if (fCoinbaseForm) {
            // Before the VPOS era a locked coinbase output must keep the plain reserve; nHeight is
            // the caller's argument, -1 outside a block.
            if (!fProtocolV0 && tx.nVersion > 100 && u != 0 && nHeight + 1 < g_nStartVPOSHeight && !IsDefaultReserve(out.vReserve))
                return Invalid(state, 50, "coinsbase: invalid txout reserve");
        } else if (tx.nVersion == 101) {
            if (u != 0 || !IsDefaultReserve(out.vReserve)) return Invalid(state, 50, "tx: invalid txout reserve in protocol v1");
        } else if (tx.nVersion > 101) {
            const size_t n = out.vReserve.size();
            // Unlike version 101, later versions may lock outputs and append data to the default
            // reserve, up to 3000 bytes in all.
            if (u < 0 || n < MIN_TXOUT_RESERVE_SIZE || n > MAX_TXOUT_RESERVE_SIZE || !StartsWithDefaultReserve(out.vReserve))
                return Invalid(state, 50, "tx: invalid txout reserve in protocol v2");
        }
    }

    std::set<COutPoint> seen;
    for (const CTxIn& in : tx.vin) {
        // An outpoint already in the set makes insert report false; accepting it would spend one
        // coin twice. Two outputs of the same transaction differ in their index and pass.
        if (!seen.insert(in.prevout).second) return Invalid(state, 100, "bad-txns-inputs-duplicate");
    }

    if (fCoinbaseForm) {
        const size_t n = tx.vin[0].scriptSig.size();
        if (n < MIN_COINBASE_SCRIPT_SIZE || n > MAX_COINBASE_SCRIPT_SIZE) return Invalid(state, 100, "bad-cb-length");
    } else {
        for (const CTxIn& in : tx.vin) {
            // A null prevout names no coin to spend, so it is let through only in the coinbase
            // form.
            if (in.prevout.IsNull()) return Invalid(state, 10, "bad-txns-prevout-null");
        }
    }
    return true;
}

bool AllSequencesFinal(const CTransaction& tx)
{
    for (const CTxIn& in : tx.vin) {
        if (in.nSequence != CTxIn::SEQUENCE_FINAL) return false;
    }
    return true;
}

bool IsTransactionFinal(const CTransaction& tx, int32_t nBlockHeight, int64_t nBlockTime)
{
    if (tx.nLockTime == 0) return true;
    const int64_t nLimit = tx.nLockTime < LOCKTIME_THRESHOLD ? int64_t(nBlockHeight) : nBlockTime;
    // Strictly less: a lock time of 100 has passed for block 101 but not for block 100, where the
    // transaction is final only if its sequences are.
    if (int64_t(tx.nLockTime) < nLimit) return true;
    return AllSequencesFinal(tx);
}

bool ContainsForbiddenInput(const std::vector<int32_t>& vInputHeights)
{
    for (size_t i = 0; i < vInputHeights.size(); i++) {
        // An input created exactly at the fork height is allowed, and an empty list holds nothing
        // forbidden.
        if (vInputHeights[i] < g_nForkHeight) {
            LogError("transaction contain forbidden txin[%d]", i);
            return true;
        }
    }
    return false;
}

bool IsForbiddenTxAtHeight(int32_t nHeight, const std::vector<int32_t>& vInputHeights)
{
    // Returning before the scan also keeps the error line out of the log at earlier heights.
    if (nHeight < g_nForbidStartHeight) return false;
    return ContainsForbiddenInput(vInputHeights);
}

bool CheckTxSizeForNextBlock(const CTransaction& tx, CValidationState& state, const CBlockIndex* pindexPrev,
                             const ConsensusParams& params, DeploymentStateCaches& caches)
{
    // Being locked in is not enough: until the state is active, a 150000-byte transaction passes
    // here. Once active it is refused, while exactly 100000 bytes stay allowed.
    if (GetVersionBitsState(pindexPrev, params, DEPLOYMENT_ZOM0001, caches) != THRESHOLD_ACTIVE) return true;
    uint64_t nSize = 0;
    ComputeTxSerializedSize(tx, nSize);
    if (nSize > MAX_TX_SIZE_ZOM0001) return Invalid(state, 100, "bad-txns-oversize");
    return true;
}

#include <quelmix/quelmix.h>

#include <consensus/chain.h>
#include <consensus/validation.h>
#include <key/messagesigner.h>
#include <mempool/accept.h>
#include <mempool/txmempool.h>
#include <net/net.h>
#include <net/protocol.h>
#include <node/chainstate.h>
#include <p2p/messages.h>
#include <primitives/block.h>
#include <primitives/coinvalue.h>
#include <primitives/moneystr.h>
#include <quelmix/mixhooks.h>
#include <storage/coinentry.h>
#include <util/logging.h>
#include <util/random.h>
#include <util/time.h>
#include <util/timedata.h>
#include <util/tinyformat.h>

#include <atomic>
#include <utility>

namespace {
Mutex g_denominationsMutex;
std::vector<CAmount> g_vecDenominations GUARDED_BY(g_denominationsMutex);

RecursiveMutex g_mxtxLock;
std::map<uint256, CMurmsendBroadcastTx> mapMXTX GUARDED_BY(g_mxtxLock);

std::vector<CAmount> Denominations()
{
    LockGuard<Mutex> lock(g_denominationsMutex);
    return g_vecDenominations;
}

// Signed and checked with our own masternode's keys; false on a node that runs none.
bool SignWithLocalMasternode(const std::string& text, std::vector<unsigned char>& vchSig, CPubKey& pubKey)
{
    COutPoint outpoint;
    CKey key;
    if (!quelmixhooks::GetLocalMasternode(outpoint, pubKey, key)) return false;
    return CMessageSignature::SignMessage(text, vchSig, key);
}

std::atomic<bool> g_fQuelmixLiteMode{false};
} // namespace

void SetQuelmixLiteMode(bool fLite) { g_fQuelmixLiteMode = fLite; }

bool IsQuelmixLiteMode() { return g_fQuelmixLiteMode; }

// ---- CMurmSendEntry -----------------------------------------------------------------------

CMurmSendEntry::CMurmSendEntry(const std::vector<CTxIn>& vecTxIn, const std::vector<CTxOut>& vecTxOut,
                               const CTransaction& txCollateralIn)
    : vecTxMXIn(vecTxIn.begin(), vecTxIn.end()), vecTxMXOut(vecTxOut.begin(), vecTxOut.end()), txCollateral(txCollateralIn)
{
}

bool CMurmSendEntry::SetInputSignature(const CTxIn& txin)
{
    for (CMixingTxIn& in : vecTxMXIn) {
        if (in.prevout != txin.prevout || in.nSequence != txin.nSequence) continue;
        if (in.fSigned) return false;
        in.scriptSig = txin.scriptSig;
        in.scriptAux = txin.scriptAux;
        in.fSigned = true;
        return true;
    }
    return false;
}

// ---- CMurmsendQueue -----------------------------------------------------------------------

CMurmsendQueue::CMurmsendQueue() : vin(COutPoint()) {}

CMurmsendQueue::CMurmsendQueue(int32_t nDenomIn, const COutPoint& outpoint, int64_t nTimeIn, bool fReadyIn)
    : nDenom(nDenomIn), vin(outpoint), nTime(nTimeIn), fReady(fReadyIn)
{
}

std::string CMurmsendQueue::SignedText() const
{
    return vin.ToString() + FormatToString("%d%d%d", nDenom, nTime, fReady ? 1 : 0);
}

bool CMurmsendQueue::Sign()
{
    if (!fRunAsMasternode) return false;
    CPubKey pubKey;
    if (!SignWithLocalMasternode(SignedText(), vchSig, pubKey)) {
        LogPrintCategory(nullptr, "CMurmsendQueue::Sign -- SignMessage() failed, %s\n", ToString());
        return false;
    }
    return CheckSignature(pubKey);
}

bool CMurmsendQueue::CheckSignature(const CPubKey& pubKeyMasternode) const
{
    std::string error;
    if (!CMessageSignature::VerifyMessage(pubKeyMasternode, vchSig, SignedText(), error)) {
        LogPrintCategory(nullptr, "CMurmsendQueue::CheckSignature -- Got bad Masternode queue signature: %s; error: %s\n",
                         ToString(), error);
        return false;
    }
    return true;
}

bool CMurmsendQueue::RelayToPeers(CConnman& connman) const
{
    const std::vector<CNode*> nodes = connman.SnapshotNodes();
    for (CNode* pnode : nodes) {
        if (pnode->nPeerVersion >= MIXING_MIN_PEER_PROTO) SendTypedMessage(connman, pnode, 0, 0, NetMsgType::MIXQUEUE, *this);
    }
    connman.ReleaseNodeSnapshot(nodes);
    return true;
}

bool CMurmsendQueue::HasExpired() const { return GetAdjustedTime() - nTime > MIXING_QUEUE_TIMEOUT; }

std::string CMurmsendQueue::ToString() const
{
    return FormatToString("nDenom=%d, nTime=%lld, fReady=%s, fTried=%s, masternode=%s", nDenom, nTime,
                          fReady ? "true" : "false", fTried ? "true" : "false", vin.prevout.ToHashIndexString());
}

// ---- CMurmsendBroadcastTx -----------------------------------------------------------------

CMurmsendBroadcastTx::CMurmsendBroadcastTx() : vin(COutPoint()) {}

CMurmsendBroadcastTx::CMurmsendBroadcastTx(const CTransaction& txIn, const COutPoint& outpoint, int64_t sigTimeIn)
    : tx(txIn), vin(outpoint), sigTime(sigTimeIn)
{
}

bool CMurmsendBroadcastTx::IsKnown() const { return tx.GetHash() != CTransaction().GetHash(); }

std::string CMurmsendBroadcastTx::SignedText() const { return tx.GetHash().ToString() + FormatToString("%d", sigTime); }

bool CMurmsendBroadcastTx::Sign()
{
    if (!fRunAsMasternode) return false;
    CPubKey pubKey;
    if (!SignWithLocalMasternode(SignedText(), vchSig, pubKey)) {
        LogPrintCategory(nullptr, "CMurmsendBroadcastTx::Sign -- SignMessage() failed\n");
        return false;
    }
    return CheckSignature(pubKey);
}

bool CMurmsendBroadcastTx::CheckSignature(const CPubKey& pubKeyMasternode) const
{
    std::string error;
    if (!CMessageSignature::VerifyMessage(pubKeyMasternode, vchSig, SignedText(), error)) {
        LogPrintCategory(nullptr, "CMurmsendBroadcastTx::CheckSignature -- Got bad mxtx signature, error: %s\n", error);
        return false;
    }
    return true;
}

bool CMurmsendBroadcastTx::HasExpired(int nHeight) const
{
    return nIncludedHeight != -1 && int64_t(nHeight) - nIncludedHeight > MIXING_BROADCAST_EXPIRY_BLOCKS;
}

// ---- CQuelmix -----------------------------------------------------------------------------

void CQuelmix::InitDenominations()
{
    LockGuard<Mutex> lock(g_denominationsMutex);
    g_vecDenominations.clear();
    // Each a power of ten above a zell multiple, so change never looks like a denomination.
    g_vecDenominations.push_back(1000010000);
    g_vecDenominations.push_back(100001000);
    g_vecDenominations.push_back(10000100);
    g_vecDenominations.push_back(1000010);
}

const std::vector<CAmount>& CQuelmix::GetStandardDenominations()
{
    static const std::vector<CAmount> standard{1000010000, 100001000, 10000100, 1000010};
    return standard;
}

namespace {
// In range when below 2^N as a signed number: negative masks count and are read by their low bits.
bool InRange(int32_t nDenom, size_t nCount) { return int64_t(nDenom) < (int64_t(1) << nCount); }
} // namespace

std::string CQuelmix::DenominationsToText(int32_t nDenom)
{
    const std::vector<CAmount> denoms = Denominations();
    if (!InRange(nDenom, denoms.size())) return "out-of-bounds";
    std::string text;
    for (size_t i = 0; i < denoms.size(); i++) {
        if (!(uint32_t(nDenom) & (1u << i))) continue;
        if (!text.empty()) text += "+";
        text += FormatCoinAmount(denoms[i]);
    }
    return text.empty() ? "non-denom" : text;
}

bool CQuelmix::DenominationBitsToIndexes(int32_t nDenom, std::vector<int>& vecIndexes)
{
    const std::vector<CAmount> denoms = Denominations();
    if (!InRange(nDenom, denoms.size())) return false;
    vecIndexes.clear();
    for (size_t i = 0; i < denoms.size(); i++) {
        if (uint32_t(nDenom) & (1u << i)) vecIndexes.push_back(int(i));
    }
    return !vecIndexes.empty();
}

int32_t CQuelmix::OutputsToDenominationBits(const std::vector<CTxOut>& vecTxOut, bool fRandomPick)
{
    const std::vector<CAmount> denoms = Denominations();
    std::vector<std::pair<CAmount, bool>> used;
    for (CAmount d : denoms) used.emplace_back(d, false);
    for (const CTxOut& out : vecTxOut) {
        bool found = false;
        for (auto& pair : used) {
            if (pair.first == out.nValue) {
                pair.second = true;
                found = true;
            }
        }
        if (!found) return 0;
    }
    int32_t nDenom = 0;
    for (size_t i = 0; i < used.size(); i++) {
        if (!fRandomPick) {
            if (used[i].second) nDenom |= int32_t(1) << i;
            continue;
        }
        if (RandomIntBelow(2) == 1 && used[i].second) {
            nDenom |= int32_t(1) << i;
            break;
        }
    }
    return nDenom;
}

int32_t CQuelmix::OutputsToDenominationBits(const std::vector<CMixingTxOut>& vecTxOut)
{
    return OutputsToDenominationBits(std::vector<CTxOut>(vecTxOut.begin(), vecTxOut.end()), false);
}

int32_t CQuelmix::AmountsToDenominationBits(const std::vector<CAmount>& vecAmount)
{
    std::vector<CTxOut> outs;
    for (CAmount amount : vecAmount) outs.emplace_back(amount, CScript(), 0);
    return OutputsToDenominationBits(outs, true);
}

bool CQuelmix::IsCollateralValid(const CTransaction& txCollateral)
{
    if (txCollateral.vout.empty() || txCollateral.nLockTime != 0) return false;

    CAmount nValueIn = 0;
    CAmount nValueOut = 0;
    for (const CTxOut& out : txCollateral.vout) {
        nValueOut += out.nValue;
        if (!out.scriptPubKey.IsPayToKeyHash()) {
            LogPrintCategory(nullptr, "CQuelmix::IsCollateralValid -- Invalid Script, txCollateral=%s", txCollateral.ToString());
            return false;
        }
        // Values from a peer: a sum outside the money range is no collateral.
        if (!IsValidCoinAmount(out.nValue) || !IsValidCoinAmount(nValueOut)) return false;
    }
    for (const CTxIn& in : txCollateral.vin) {
        CCoinsEntry coins;
        if (!GetUnspentCoins(in.prevout, coins) || !coins.IsAvailable(in.prevout.n)) {
            LogPrintCategory("quelmix",
                             "CQuelmix::IsCollateralValid -- Unknown inputs in collateral transaction, txCollateral=%s",
                             txCollateral.ToString());
            return false;
        }
        const CTxOut& prev = coins.vout[in.prevout.n];
        if (CountsAsLockValue(prev)) nValueIn += prev.nValue;
        if (!IsValidCoinAmount(nValueIn)) return false;
    }
    if (nValueIn - nValueOut < MIXING_COLLATERAL) {
        LogPrintCategory("quelmix",
                         "CQuelmix::IsCollateralValid -- did not include enough fees in transaction: fees: %d, txCollateral=%s",
                         nValueIn - nValueOut, txCollateral.ToString());
        return false;
    }
    LogPrintCategory("quelmix", "CQuelmix::IsCollateralValid -- %s", txCollateral.ToString());
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        CValidationState state;
        if (!AcceptToMemoryPool(g_txMemPool, state, txCollateral, false, nullptr, false, true, true)) {
            LogPrintCategory("quelmix", "CQuelmix::IsCollateralValid -- didn't pass AcceptToMemoryPool()\n");
            return false;
        }
    }
    return true;
}

std::string CQuelmix::MessageTextForCode(int32_t nMessageID)
{
    switch (nMessageID) {
    case ERR_ALREADY_HAVE: return "Already have that input.";
    case ERR_DENOM: return "No matching denominations found for mixing.";
    case ERR_ENTRIES_FULL: return "Entries are full.";
    case ERR_EXISTING_TX: return "Not compatible with existing transactions.";
    case ERR_FEES: return "Transaction fees are too high.";
    case ERR_INVALID_COLLATERAL: return "Collateral not valid.";
    case ERR_INVALID_INPUT: return "Input is not valid.";
    case ERR_INVALID_SCRIPT: return "Invalid script detected.";
    case ERR_INVALID_TX: return "Transaction not valid.";
    case ERR_MAXIMUM: return "Entry exceeds maximum size.";
    case ERR_MN_LIST: return "Not in the Masternode list.";
    case ERR_MODE: return "Incompatible mode.";
    case ERR_NON_STANDARD_PUBKEY: return "Non-standard public key detected.";
    case ERR_NOT_A_MN: return "This is not a Masternode.";
    case ERR_QUEUE_FULL: return "Masternode queue is full.";
    case ERR_RECENT: return "Last Quelmix was too recent.";
    case ERR_SESSION: return "Session not complete!";
    case ERR_MISSING_TX: return "Missing input transaction information.";
    case ERR_VERSION: return "Incompatible version.";
    case MSG_NOERR: return "No errors detected.";
    case MSG_SUCCESS: return "Transaction created successfully.";
    case MSG_ENTRIES_ADDED: return "Your entries added successfully.";
    default: return "Unknown response.";
    }
}

void CQuelmix::AddBroadcastTx(const CMurmsendBroadcastTx& mxtx)
{
    LockGuard<RecursiveMutex> lock(g_mxtxLock);
    mapMXTX.emplace(mxtx.tx.GetHash(), mxtx);
}

CMurmsendBroadcastTx CQuelmix::FindBroadcastTx(const uint256& hash)
{
    LockGuard<RecursiveMutex> lock(g_mxtxLock);
    const auto it = mapMXTX.find(hash);
    return it == mapMXTX.end() ? CMurmsendBroadcastTx() : it->second;
}

size_t CQuelmix::BroadcastTxCount()
{
    LockGuard<RecursiveMutex> lock(g_mxtxLock);
    return mapMXTX.size();
}

void CQuelmix::CheckMXTXes(int nHeight)
{
    std::vector<uint256> erased;
    {
        LockGuard<RecursiveMutex> lock(g_mxtxLock);
        for (auto it = mapMXTX.begin(); it != mapMXTX.end();) {
            CMurmsendBroadcastTx& mxtx = it->second;
            if (mxtx.nIncludedHeight == -1) {
                // A transaction that never confirms would otherwise stay, with its pool priority, for good.
                if (mxtx.nFirstCheckedHeight == -1 || nHeight < mxtx.nFirstCheckedHeight) mxtx.nFirstCheckedHeight = nHeight;
            } else {
                mxtx.nFirstCheckedHeight = -1;
            }
            const bool fStale = mxtx.nIncludedHeight == -1 &&
                                int64_t(nHeight) - mxtx.nFirstCheckedHeight > MIXING_BROADCAST_EXPIRY_BLOCKS;
            if (mxtx.HasExpired(nHeight) || fStale) {
                erased.push_back(it->first);
                it = mapMXTX.erase(it);
            } else {
                ++it;
            }
        }
        LogPrintCategory("quelmix", "CQuelmix::CheckMXTXes -- mapMXTX.size()=%llu\n",
                         static_cast<unsigned long long>(mapMXTX.size()));
    }
    for (const uint256& hash : erased) g_txMemPool.ForgetTxDeltas(hash);
}

void CQuelmix::ClearBroadcastTxes()
{
    LockGuard<RecursiveMutex> lock(g_mxtxLock);
    mapMXTX.clear();
}

void CQuelmix::SyncTransaction(const CTransaction& tx, const CBlock* pblock)
{
    if (tx.IsCoinbaseTx()) return;
    LockGuard<RecursiveMutex> chainLock(g_chainLock);
    LockGuard<RecursiveMutex> lock(g_mxtxLock);
    const auto it = mapMXTX.find(tx.GetHash());
    if (it == mapMXTX.end()) return;
    int nHeight = -1;
    if (pblock) {
        const uint256 hashBlock = pblock->GetHash();
        const auto mi = mapBlockIndex.find(hashBlock);
        if (mi == mapBlockIndex.end() || mi->second == nullptr) {
            LogPrintCategory("quelmix", "CQuelmixClient::SyncTransaction -- Failed to find block %s\n", hashBlock.ToString());
            return;
        }
        nHeight = mi->second->nHeight;
    }
    it->second.nIncludedHeight = nHeight;
    LogPrintCategory("quelmix", "CQuelmixClient::SyncTransaction -- txid=%s\n", tx.GetHash().ToString());
}

// ---- CQuelmixSessionBase ------------------------------------------------------------------

std::string CQuelmixSessionBase::StateNameOf(int32_t nState)
{
    switch (nState) {
    case POOL_STATE_IDLE: return "IDLE";
    case POOL_STATE_QUEUE: return "QUEUE";
    case POOL_STATE_ACCEPTING_ENTRIES: return "ACCEPTING_ENTRIES";
    case POOL_STATE_SIGNING: return "SIGNING";
    case POOL_STATE_ERROR: return "ERROR";
    case POOL_STATE_SUCCESS: return "SUCCESS";
    default: return "UNKNOWN";
    }
}

void CQuelmixSessionBase::ResetSessionBase()
{
    nState = POOL_STATE_IDLE;
    nSessionID = 0;
    nSessionDenom = 0;
    vecSessionEntries.clear();
    finalMutableTransaction.vin.clear();
    finalMutableTransaction.vout.clear();
    nLastStepTimeMs = GetClockMilliseconds();
}

// ---- "mxtx" from peers --------------------------------------------------------------------

bool CheckIncomingMixingBroadcast(const CMurmsendBroadcastTx& mxtx, bool& fSkip)
{
    fSkip = false;
    const uint256 hash = mxtx.tx.GetHash();
    if (CQuelmix::FindBroadcastTx(hash).IsKnown()) {
        LogPrintCategory("quelmix", "MXTX -- Already have %s, skipping...\n", hash.ToString());
        fSkip = true;
        return true;
    }
    CQuelmixMasternodeInfo info;
    if (!quelmixhooks::LookupMasternode(mxtx.vin.prevout, info)) {
        LogPrintCategory("quelmix", "MXTX -- Can't find masternode %s to verify %s\n",
                         mxtx.vin.prevout.ToHashIndexString(), hash.ToString());
        return false;
    }
    if (!info.fAllowMixingTx) {
        LogPrintCategory("quelmix", "MXTX -- Masternode %s is sending too many transactions %s\n",
                         mxtx.vin.prevout.ToHashIndexString(), hash.ToString());
        fSkip = true;
        return true;
    }
    if (!mxtx.CheckSignature(info.pubKeyMasternode)) {
        LogPrintCategory("quelmix", "MXTX -- CheckSignature() failed for %s\n", hash.ToString());
        return false;
    }
    LogPrintCategory(nullptr, "MXTX -- Got Masternode transaction %s\n", hash.ToString());
    g_txMemPool.PrioritiseTransaction(hash, hash.ToString(), MIXING_PRIORITY_DELTA, MIXING_FEE_DELTA);
    quelmixhooks::DisallowMixing(mxtx.vin.prevout);
    return true;
}

void StoreAcceptedMixingBroadcast(const CMurmsendBroadcastTx& mxtx, int nPeerId)
{
    LogPrintCategory(nullptr, "MXTX -- Masternode transaction accepted, txid=%s, peer=%d\n", mxtx.tx.GetHash().ToString(),
                     nPeerId);
    CQuelmix::AddBroadcastTx(mxtx);
}

bool ReadIncomingMixingBroadcast(const CTransaction& tx, CDataStream& vRecv, bool& fSkip,
                                 std::function<void(int nPeerId)>& onAccepted)
{
    CMurmsendBroadcastTx mxtx;
    mxtx.tx = tx;
    vRecv >> mxtx.vin >> mxtx.vchSig >> mxtx.sigTime;
    if (!CheckIncomingMixingBroadcast(mxtx, fSkip)) return false;
    onAccepted = [mxtx](int nPeerId) { StoreAcceptedMixingBroadcast(mxtx, nPeerId); };
    return true;
}

bool WriteMixingBroadcast(const uint256& hash, CDataStream& stream)
{
    const CMurmsendBroadcastTx mxtx = CQuelmix::FindBroadcastTx(hash);
    if (!mxtx.IsKnown()) return false;
    stream << mxtx;
    return true;
}

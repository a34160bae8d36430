#include <wallet/quelmixclient.h>

#include <consensus/chainparams.h>
#include <masternode/sync.h>
#include <mempool/txmempool.h>
#include <net/net.h>
#include <node/chainstate.h>
#include <util/args.h>
#include <util/logging.h>
#include <util/time.h>
#include <util/timedata.h>
#include <util/tinyformat.h>
#include <util/translation.h>
#include <wallet/wallet.h>

#include <algorithm>

CQuelmixClient g_quelmixClient;

namespace {

bool IsClientOff() { return fRunAsMasternode || IsQuelmixLiteMode(); }

std::string Suffix(int p, int nOne, int nTwo)
{
    if (p <= nOne) return ".";
    if (p <= nTwo) return "..";
    return "...";
}

} // namespace

CQuelmixClient::CQuelmixClient()
    : walletOf([] { return pwalletMain; }), clockMs([] { return GetClockMilliseconds(); }),
      clockSeconds([] { return GetClockSeconds(); })
{
    ClearSession();
}

void CQuelmixClient::ReadSettings()
{
    const int64_t nLiquidity = std::clamp<int64_t>(GetInt64Option("-liquidityprovider", 0), 0, MAX_LIQUIDITY_PROVIDER);
    nLiquidityProvider = static_cast<int>(nLiquidity);
    fEnableQuelmix = GetBoolOption("-enablequelmix", false);
    fQuelmixMultiSession = GetBoolOption("-quelmixmultisession", false);
    const int64_t nRoundsMax = nLiquidity != 0 ? MAX_QUELMIX_ROUNDS_LIQUIDITY : MAX_QUELMIX_ROUNDS;
    nQuelmixRounds = static_cast<int>(
        std::clamp<int64_t>(GetInt64Option("-quelmixrounds", DEFAULT_QUELMIX_ROUNDS), MIN_QUELMIX_ROUNDS, nRoundsMax));
    nQuelmixAmount = static_cast<int>(
        std::clamp<int64_t>(GetInt64Option("-quelmixamount", DEFAULT_QUELMIX_AMOUNT), MIN_QUELMIX_AMOUNT, MAX_QUELMIX_AMOUNT));
    LogPrintCategory(nullptr, "Quelmix rounds %d\n", nQuelmixRounds.load());
    LogPrintCategory(nullptr, "Quelmix amount %d\n", nQuelmixAmount.load());
    LockGuard<RecursiveMutex> lock(cs_quelmix);
    // A liquidity provider waits longer between sessions the higher its level.
    if (nLiquidity != 0) nMinBlocksBetweenSessions = static_cast<int32_t>(15 * nLiquidity);
}

void CQuelmixClient::ResetSession()
{
    LockGuard<RecursiveMutex> lock(cs_quelmix);
    nLastSuccessBlock = 0;
    txCollateral = CMutableTransaction();
    vecMasternodesUsed.clear();
    ReleaseFrozenInputsLocked();
    keyHolders.ReturnAll();
    ClearSessionLocked();
}

void CQuelmixClient::StopMixing()
{
    fEnableQuelmix = false;
    // Switched off, the client runs no session timeout any more: nothing else would release them.
    LockGuard<RecursiveMutex> lock(cs_quelmix);
    AbandonSessionLocked();
}

void CQuelmixClient::ClearSession()
{
    LockGuard<RecursiveMutex> lock(cs_quelmix);
    ClearSessionLocked();
}

void CQuelmixClient::ClearSessionLocked()
{
    nEntriesCount = 0;
    fEntryAccepted = false;
    SetMixingMasternode(false);
    infoMixingMasternode = CQuelmixMasternodeInfo();
    nMixingPeerId = -1;
    // The partial transactions were only tested, never added: their deltas have nothing left to lift.
    for (const uint256& hash : vecPrioritisedTx) g_txMemPool.ForgetTxDeltas(hash);
    vecPrioritisedTx.clear();
    ResetSessionBase();
    nLastStepTimeMs = NowMs();
}

void CQuelmixClient::ReleaseFrozenInputs()
{
    LockGuard<RecursiveMutex> lock(cs_quelmix);
    ReleaseFrozenInputsLocked();
}

void CQuelmixClient::ReleaseFrozenInputsLocked()
{
    CWallet* const wallet = Wallet();
    if (wallet != nullptr && !vecFrozenOutpoints.empty()) {
        // Only tried: a thread holding the wallet may be on its way to the client. Gives up after
        // the bound, so that a long wallet operation delays the release instead of stalling the client.
        if (!TryLockFor(wallet->cs_wallet, nReleaseTryMs, 50)) {
            // Kept for the next tick of the timeout check.
            LogPrintCategory("quelmix", "CQuelmixClient::ReleaseFrozenInputs -- wallet busy, %d inputs left for later\n",
                             static_cast<int>(vecFrozenOutpoints.size()));
            return;
        }
        for (const COutPoint& outpoint : vecFrozenOutpoints) wallet->UnfreezeCoin(outpoint);
        wallet->cs_wallet.unlock();
    }
    vecFrozenOutpoints.clear();
}

void CQuelmixClient::AbandonSessionLocked()
{
    ReleaseFrozenInputsLocked();
    keyHolders.ReturnAll();
    ClearSessionLocked();
}

void CQuelmixClient::SetState(PoolSessionState nStateNew)
{
    LogPrintCategory(nullptr, "CQuelmixClient::SetState -- nState: %d, nStateNew: %d\n", static_cast<int>(nState),
                     static_cast<int>(nStateNew));
    nState = nStateNew;
}

bool CQuelmixClient::MustWaitForNextBlock() const
{
    if (!g_masternodeSync.IsMasternodeListSynced()) return true;
    if (fQuelmixMultiSession) return false;
    LockGuard<RecursiveMutex> lock(cs_quelmix);
    return nCachedBlockHeight - nLastSuccessBlock < nMinBlocksBetweenSessions;
}

void CQuelmixClient::CheckPool()
{
    LockGuard<RecursiveMutex> lock(cs_quelmix);
    CheckPoolLocked();
}

void CQuelmixClient::CheckPoolLocked()
{
    if (nState != POOL_STATE_ERROR && nState != POOL_STATE_SUCCESS) return;
    if (NowMs() - nLastStepTimeMs < QUELMIX_RESET_LAG_MS) return;
    LogPrintCategory("quelmix", "CQuelmixClient::CheckPool -- timeout, RESETTING\n");
    ReleaseFrozenInputsLocked();
    if (nState == POOL_STATE_ERROR) {
        keyHolders.ReturnAll();
    } else {
        keyHolders.KeepAll();
    }
    ClearSessionLocked();
}

void CQuelmixClient::CompletedTransaction(int32_t nMessageID)
{
    if (fRunAsMasternode) return;
    LockGuard<RecursiveMutex> lock(cs_quelmix);
    if (nMessageID == MSG_SUCCESS) {
        LogPrintCategory(nullptr, "CompletedTransaction -- success\n");
        nLastSuccessBlock = nCachedBlockHeight;
        keyHolders.KeepAll();
    } else {
        LogPrintCategory(nullptr, "CompletedTransaction -- error\n");
        keyHolders.ReturnAll();
    }
    ReleaseFrozenInputsLocked();
    ClearSessionLocked();
    strLastPoolMessage = CQuelmix::MessageTextForCode(nMessageID);
}

bool CQuelmixClient::CheckPoolStateUpdate(PoolSessionState nStateNew, int nEntriesCountNew, PoolStatusUpdate nStatusUpdate,
                                          int32_t nMessageID, int32_t nSessionIDNew)
{
    if (fRunAsMasternode) return false;
    LockGuard<RecursiveMutex> lock(cs_quelmix);
    if (nState == POOL_STATE_IDLE || nState == POOL_STATE_ERROR || nState == POOL_STATE_SUCCESS) return false;

    strAutoResult = TranslateText("Masternode:") + " " + CQuelmix::MessageTextForCode(nMessageID);

    if (nStatusUpdate == STATUS_REJECTED) {
        LogPrintCategory(nullptr, "CQuelmixClient::CheckPoolStateUpdate -- entry is rejected by Masternode\n");
        ReleaseFrozenInputsLocked();
        keyHolders.ReturnAll();
        ClearSessionLocked();
        SetState(POOL_STATE_ERROR);
        strLastPoolMessage = CQuelmix::MessageTextForCode(nMessageID);
        return true;
    }
    if (nStatusUpdate == STATUS_ACCEPTED && nState == nStateNew) {
        if (nStateNew == POOL_STATE_QUEUE && nSessionID == 0 && nSessionIDNew != 0) {
            nSessionID = nSessionIDNew;
            nLastStepTimeMs = NowMs();
            LogPrintCategory(nullptr, "CQuelmixClient::CheckPoolStateUpdate -- set nSessionID to %d\n", nSessionID);
            return true;
        }
        if (nStateNew == POOL_STATE_ACCEPTING_ENTRIES && nEntriesCount != nEntriesCountNew) {
            nEntriesCount = nEntriesCountNew;
            nLastStepTimeMs = NowMs();
            fEntryAccepted = true;
            LogPrintCategory(nullptr, "CQuelmixClient::CheckPoolStateUpdate -- new entry accepted!\n");
            return true;
        }
    }
    return false;
}

std::string CQuelmixClient::GetStatusText()
{
    LockGuard<RecursiveMutex> lock(cs_quelmix);
    nStatusProgress += 10;
    if (MustWaitForNextBlock() || WaitsAfterRefusedCommit() || !g_masternodeSync.IsBlockchainSynced()) return strAutoResult;

    const int p = nStatusProgress % 70;
    const int nMaxEntries = Params().MixingPoolMaxEntries();
    switch (nState) {
    case POOL_STATE_IDLE: return TranslateText("Quelmix is idle.");
    case POOL_STATE_QUEUE:
        return FormatToString(TranslateText("Submitted to masternode, waiting in queue %s"), Suffix(p, 30, 50));
    case POOL_STATE_ACCEPTING_ENTRIES:
        if (nEntriesCount == 0) {
            nStatusProgress = 0;
            return strAutoResult;
        }
        if (fEntryAccepted) {
            return TranslateText("Quelmix request complete:") + " " +
                   TranslateText("Your transaction was accepted into the pool!");
        }
        if (p <= 40) {
            return FormatToString(TranslateText("Submitted following entries to masternode: %u / %d"), nEntriesCount,
                                  nMaxEntries);
        }
        return FormatToString(TranslateText("Submitted to masternode, waiting for more entries ( %u / %d ) %s"),
                              nEntriesCount, nMaxEntries, Suffix(p, 50, 60));
    case POOL_STATE_SIGNING:
        if (p <= 40) return TranslateText("Found enough users, signing ...");
        return FormatToString(TranslateText("Found enough users, signing ( waiting %s )"), Suffix(p, 50, 60));
    case POOL_STATE_ERROR:
        return TranslateText("Quelmix request incomplete:") + " " + strLastPoolMessage + " " + TranslateText("Will retry...");
    case POOL_STATE_SUCCESS: return TranslateText("Quelmix request complete:") + " " + strLastPoolMessage;
    default: return FormatToString(TranslateText("Unknown state: id = %u"), static_cast<int>(nState));
    }
}

void CQuelmixClient::CheckTimeout()
{
    // Runs every second: a busy client skips this round, session timeouts included.
    if (!cs_quelmix.try_lock()) return;
    CheckTimeoutLocked();
    cs_quelmix.unlock();
}

void CQuelmixClient::CheckTimeoutLocked()
{
    const int64_t nNow = GetAdjustedTime();
    for (auto it = vecQueue.begin(); it != vecQueue.end();) {
        if (nNow - it->nTime > MIXING_QUEUE_TIMEOUT) {
            LogPrintCategory("quelmix", "CQuelmixClient::CheckTimeout -- Removing expired queue (%s)\n", it->ToString());
            it = vecQueue.erase(it);
        } else {
            ++it;
        }
    }

    // Inputs a busy wallet kept frozen at the end of the last session.
    if (nState == POOL_STATE_IDLE && !vecFrozenOutpoints.empty()) ReleaseFrozenInputsLocked();

    if (!fEnableQuelmix && !fRunAsMasternode) return;

    if (!fRunAsMasternode) {
        if (nState == POOL_STATE_ERROR) {
            LogPrintCategory("quelmix", "CQuelmixClient::CheckTimeout -- Pool error -- Running CheckPool\n");
            CheckPoolLocked();
        } else if (nState == POOL_STATE_SUCCESS) {
            LogPrintCategory("quelmix", "CQuelmixClient::CheckTimeout -- Pool success -- Running CheckPool\n");
            CheckPoolLocked();
        }
    }
    const int64_t nLagMs = fRunAsMasternode ? 0 : QUELMIX_RESET_LAG_MS;
    const int64_t nTimeout = nState == POOL_STATE_SIGNING ? MIXING_SIGNING_TIMEOUT : MIXING_QUEUE_TIMEOUT;
    if (nState == POOL_STATE_IDLE || NowMs() - nLastStepTimeMs < nTimeout * 1000 + nLagMs) return;

    LogPrintCategory("quelmix", "CQuelmixClient::CheckTimeout -- %s timed out (%ds) -- restting\n",
                     nState == POOL_STATE_SIGNING ? "Signing" : "Session", static_cast<int>(nTimeout));
    ReleaseFrozenInputsLocked();
    keyHolders.ReturnAll();
    ClearSessionLocked();
    SetState(POOL_STATE_ERROR);
    strLastPoolMessage = TranslateText("Session timed out.");
}

void CQuelmixClient::NewBlock()
{
    const int64_t nNow = clockSeconds ? clockSeconds() : 0;
    if (nNow - nLastNewBlockTime < QUELMIX_NEW_BLOCK_SECONDS) return;
    nLastNewBlockTime = nNow;
    LogPrintCategory("quelmix", "CQuelmixClient::NewBlock\n");
    CheckTimeout();
}

void CQuelmixClient::UpdatedBlockTip(const CBlockIndex* pindex)
{
    nCachedBlockHeight = pindex->nHeight;
    LogPrintCategory("quelmix", "CQuelmixClient::UpdatedBlockTip -- nCachedBlockHeight: %d\n", pindex->nHeight);
    if (!IsClientOff() && g_masternodeSync.IsMasternodeListSynced()) NewBlock();
    CQuelmix::CheckMXTXes(pindex->nHeight);
}

void CQuelmixClient::AddQueue(const CMurmsendQueue& queue)
{
    LockGuard<RecursiveMutex> lock(cs_quelmix);
    vecQueue.push_back(queue);
}

size_t CQuelmixClient::QueueCount() const
{
    LockGuard<RecursiveMutex> lock(cs_quelmix);
    return vecQueue.size();
}

void CQuelmixClient::SetMixingMasternode(bool fValid, const CNetworkEndpoint& addr)
{
    LockGuard<Mutex> lock(cs_mixingMasternode);
    fMixingMasternodeValid = fValid;
    addrMixingMasternode = fValid ? addr : CNetworkEndpoint();
}

bool CQuelmixClient::GetMixingMasternode(CNetworkEndpoint& addr) const
{
    LockGuard<Mutex> lock(cs_mixingMasternode);
    if (!fMixingMasternodeValid) return false;
    addr = addrMixingMasternode;
    return true;
}

bool CQuelmixClient::GetMixingMasternode(CNetworkEndpoint& addr, COutPoint& outpoint) const
{
    LockGuard<RecursiveMutex> lock(cs_quelmix);
    if (!GetMixingMasternode(addr)) return false;
    outpoint = infoMixingMasternode.outpoint;
    return true;
}

void CQuelmixClient::SetSkippedDenominations(const std::vector<CAmount>& vecDenoms)
{
    LockGuard<Mutex> lock(cs_skipped);
    vecSkippedDenominations = vecDenoms;
}

std::vector<CAmount> CQuelmixClient::GetSkippedDenominations() const
{
    LockGuard<Mutex> lock(cs_skipped);
    return vecSkippedDenominations;
}

void CQuelmixClient::ClearSkippedDenominations()
{
    LockGuard<Mutex> lock(cs_skipped);
    vecSkippedDenominations.clear();
}

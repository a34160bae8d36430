#include <node/vposstate.h>

#include <consensus/chain.h>
#include <consensus/forkconsensus.h>
#include <util/hookslot.h>
#include <util/logging.h>
#include <util/time.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>

RecursiveMutex g_vposSelectionLock;
VposProducerList g_vecResultMasternodes;
int32_t g_nSelectMasterNodeRet = 0;
int32_t g_nVposIndex = -2;
int64_t g_nStartNewLoopTime = 0;
int32_t g_nTimeoutCount = 0;
int32_t g_nPushForwardTime = 0;
int64_t g_nFirstSelectMasterNodeTime = 0;
int64_t g_nAllowMasterNodeSyncErrorTime = 0;


namespace {

// The VPOS era's block spacing, the same on every network.
constexpr int32_t VPOS_BLOCK_SPACING = 30;

CHookSlot<VposSelector> g_selector{"VposSelection", {RequiredHook<VposSelector>("selector")}};
CHookSlot<SporkValueLookup> g_sporkLookup{"SporkValues", {RequiredHook<SporkValueLookup>("sporkValue")}};

Mutex g_connectingMutex;
std::condition_variable g_connectingCondition;
bool g_fConnectingBlock GUARDED_BY(g_connectingMutex) = false;

int32_t RunSelector(const VposSelectionRequest& request, VposSelectionResult& result)
{
    const VposSelector selector = g_selector.Get();
    // Without the masternode code there is nobody to select; the loop state stays.
    if (!selector) return VPOS_KEEP_CURRENT;
    return selector(request, result);
}

std::optional<int64_t> ActiveSporkValue(int nSporkId)
{
    const SporkValueLookup lookup = g_sporkLookup.Get();
    if (!lookup) return std::nullopt;
    return lookup(nSporkId);
}

void StoreResult(const VposSelectionResult& result)
{
    SetVposSelectionResult(result.producers, result.fSelected, result.nResult, result.nIndex, result.nStartTime);
}

} // namespace

void SetVposSelector(VposSelector selector) { g_selector.Set(std::move(selector)); }

int32_t RunVposSelector(const VposSelectionRequest& request, VposSelectionResult& result)
{
    return RunSelector(request, result);
}

std::optional<int64_t> GetActiveSporkValue(int nSporkId) { return ActiveSporkValue(nSporkId); }

void SetSporkValueLookup(SporkValueLookup lookup) { g_sporkLookup.Set(std::move(lookup)); }

void SetVposSelectionResult(const VposProducerList& producers, bool fReplaceEvenIfEmpty, int32_t nResult, int32_t nIndex,
                            int64_t nStartTime)
{
    LockGuard<RecursiveMutex> lock(g_vposSelectionLock);
    if (fReplaceEvenIfEmpty || !producers.empty()) {
        g_vecResultMasternodes.clear();
        g_vecResultMasternodes = producers;
    }
    if (nResult != VPOS_KEEP_CURRENT) g_nSelectMasterNodeRet = nResult;
    if (nIndex != VPOS_KEEP_CURRENT) g_nVposIndex = nIndex;
    if (nStartTime != static_cast<int64_t>(VPOS_KEEP_CURRENT)) g_nStartNewLoopTime = nStartTime;
}

void GetForwardAndScoreHeight(int32_t nCurrentHeight, int32_t& nForwardHeight, int32_t& nScoreHeight)
{
    LockGuard<RecursiveMutex> lock(g_vposSelectionLock);
    const int64_t lagged = static_cast<int64_t>(nCurrentHeight) - VPOS_FORWARD_LAG;
    if (lagged > g_nStartVPOSHeight) {
        nForwardHeight = nScoreHeight = static_cast<int32_t>(std::max<int64_t>(lagged, 0));
    } else {
        nForwardHeight = nScoreHeight = nCurrentHeight;
    }
    if (g_nTimeoutCount > 0) {
        const int64_t back = static_cast<int64_t>(nCurrentHeight) - static_cast<int64_t>(g_nTimeoutCount) * VPOS_TIMEOUT_STEP;
        nScoreHeight = static_cast<int32_t>(std::max<int64_t>(back, 0));
    }
    LogPrintCategory(nullptr,
                     "VPOS_Message:forwardHeight:%d,scoreHeight:%d,nCurrBlockHeight:%d,g_nTimeoutCount:%d,g_nPushForwardTime:%d\n",
                     nForwardHeight, nScoreHeight, nCurrentHeight, g_nTimeoutCount, g_nPushForwardTime);
}

void SetVposTimeoutCount(int32_t nCount)
{
    LockGuard<RecursiveMutex> lock(g_vposSelectionLock);
    g_nTimeoutCount = nCount;
}

void InitVposPushForwardTime(int32_t nHeight)
{
    LockGuard<RecursiveMutex> lock(g_vposSelectionLock);
    if (g_nPushForwardTime == 0 && static_cast<int64_t>(nHeight) - VPOS_FORWARD_LAG > g_nStartVPOSHeight) {
        g_nPushForwardTime = VPOS_FORWARD_LAG * VPOS_BLOCK_SPACING;
    }
}

void SetFirstSelectMasterNodeTime(int64_t nTime)
{
    LockGuard<RecursiveMutex> lock(g_vposSelectionLock);
    g_nFirstSelectMasterNodeTime = nTime;
}

void SetAllowMasterNodeSyncErrorTime(int64_t nSeconds)
{
    LockGuard<RecursiveMutex> lock(g_vposSelectionLock);
    g_nAllowMasterNodeSyncErrorTime = nSeconds;
}

void SetVposConnectingFlag(bool fConnecting)
{
    {
        LockGuard<Mutex> lock(g_connectingMutex);
        g_fConnectingBlock = fConnecting;
    }
    if (!fConnecting) g_connectingCondition.notify_all();
}

bool IsVposConnecting()
{
    LockGuard<Mutex> lock(g_connectingMutex);
    return g_fConnectingBlock;
}

bool WaitWhileVposConnecting(int64_t nTimeoutMs)
{
    UniqueLock lock(g_connectingMutex);
    return lock.WaitFor(g_connectingCondition, std::chrono::milliseconds(nTimeoutMs),
                        [&]() NO_THREAD_SAFETY_ANALYSIS { return !g_fConnectingBlock; });
}

void CopyMasternodePayeeMap(MasternodePayeeMap& out)
{
    // A mutex that cannot be taken throws its own system error to the caller.
    LockGuard<Mutex> lock(g_masternodePayeeMutex);
    for (const auto& item : g_mapMasternodePayee) out[item.first] = item.second;
}

void UpdateVposSelectionOnConnect(const CBlockIndex* pindexNew)
{
    const int32_t h = pindexNew->nHeight;
    VposSelectionResult result;

    int32_t nForwardHeight = 0;
    int32_t nScoreHeight = 0;
    GetForwardAndScoreHeight(h, nForwardHeight, nScoreHeight);

    const CBlockIndex* pindexForward = chainActive.AtHeight(nForwardHeight);
    if (!pindexForward) {
        LogPrintCategory(nullptr, "VPOS_Warning:forwardIndex is NULL,height:%d,connect new block:%d\n", nForwardHeight, h);
        return;
    }
    const CBlockIndex* pindexScore = chainActive.AtHeight(nScoreHeight);
    if (!pindexScore) {
        LogPrintCategory(nullptr, "VPOS_Warning:scoreIndex is NULL,height:%d,connect new block:%d\n", nForwardHeight, h);
        return;
    }

    VposSelectionRequest request;
    request.nHeight = h;
    request.nForwardTime = pindexForward->GetBlockTime();
    request.nScoreTime = pindexScore->GetBlockTime();

    const std::optional<int64_t> sporkValue = ActiveSporkValue(SPORK_6_VPOS_ENABLED);
    if (sporkValue) {
        // All digits but the last are the height; the last is the count. A value too short to
        // split, or a negative one, has no valid count.
        const int64_t nSporkHeight = *sporkValue >= 0 ? *sporkValue / 10 : 0;
        const int32_t nOfficialCount = *sporkValue >= 10 ? static_cast<int32_t>(*sporkValue % 10) : 0;
        if (static_cast<int64_t>(h) + 1 >= nSporkHeight) {
            if (nOfficialCount < 1 || nOfficialCount > g_nMasternodeVPosCount) {
                LogPrintCategory(nullptr,
                                 "VPOS_Warning: ConnectTip() nOfficialMasterNodeCount is error,pindexNew->nHeight:%d, "
                                 "nOfficialMasterNodeCount:%d, g_nMasternodeVPosCount:%d\n",
                                 h, nOfficialCount, g_nMasternodeVPosCount);
                return;
            }
            request.fOfficialSpork = true;
            request.nCount = nOfficialCount;
            request.nMode = 1;
            request.fLast = false;
            const int32_t nOfficialResult = RunSelector(request, result);
            if (nOfficialCount != g_nMasternodeVPosCount && nOfficialResult > 0) {
                request.fOfficialSpork = false;
                request.nCount = g_nMasternodeVPosCount - nOfficialCount;
                request.nMode = 2;
                request.fLast = true;
                RunSelector(request, result);
            }
            StoreResult(result);
            return;
        }
    }

    const int64_t now = GetTime();
    int64_t nFirst = 0;
    int64_t nGrace = 0;
    {
        LockGuard<RecursiveMutex> lock(g_vposSelectionLock);
        nFirst = g_nFirstSelectMasterNodeTime;
        nGrace = g_nAllowMasterNodeSyncErrorTime;
    }
    if (nGrace != 0 && now - nFirst <= nGrace) {
        LogPrintCategory(nullptr,
                         "VPOS_Warning:Does not satisfy the condition of selecting the master node,height:%d,connect new "
                         "block:%d,nCurrentTime:%lld,g_nFirstSelectMasterNodeTime:%lld,g_nAllowMasterNodeSyncErrorTime:%lld\n",
                         nForwardHeight, h, static_cast<long long>(now), static_cast<long long>(nFirst),
                         static_cast<long long>(nGrace));
        return;
    }
    request.fOfficialSpork = false;
    request.nCount = g_nMasternodeVPosCount;
    request.nMode = 0;
    request.fLast = false;
    RunSelector(request, result);
    StoreResult(result);
}

void ResetVposState()
{
    {
        LockGuard<RecursiveMutex> lock(g_vposSelectionLock);
        g_vecResultMasternodes.clear();
        g_nSelectMasterNodeRet = 0;
        g_nVposIndex = -2;
        g_nStartNewLoopTime = 0;
        g_nTimeoutCount = 0;
        g_nPushForwardTime = 0;
        g_nFirstSelectMasterNodeTime = 0;
        g_nAllowMasterNodeSyncErrorTime = 0;
    }
    SetVposConnectingFlag(false);
}

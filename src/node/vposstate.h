#ifndef VESK_NODE_VPOSSTATE_H
#define VESK_NODE_VPOSSTATE_H

#include <consensus/forkconsensus.h>
#include <node/blockindexes.h>
#include <node/chainstate.h>
#include <util/sync.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CBlockIndex;
class CMasternode;

// The shared state of the current VPOS producer loop: who produces in which slot, when the
// loop started and how often producers timed out. The selection itself belongs to the
// masternode code; block connection triggers it after every block near or past the VPOS start.

/** Taken after the chain lock, never before it. */
extern RecursiveMutex g_vposSelectionLock;

/** The forward block lies this many blocks behind the new tip once the VPOS era is that deep. */
static constexpr int32_t VPOS_FORWARD_LAG = 18;
/** The score block moves this many blocks further back for every producer timeout. */
static constexpr int32_t VPOS_TIMEOUT_STEP = 30;
/** The spork that switches on the official producers (its value: height digits, then the count). */
static constexpr int SPORK_6_VPOS_ENABLED = 10005;

/** The producers of a loop in slot order; the masternode code makes the entries and never changes them. */
typedef std::vector<std::shared_ptr<const CMasternode>> VposProducerList;

extern VposProducerList g_vecResultMasternodes GUARDED_BY(g_vposSelectionLock);
extern int32_t g_nSelectMasterNodeRet GUARDED_BY(g_vposSelectionLock);
extern int32_t g_nVposIndex GUARDED_BY(g_vposSelectionLock);
extern int64_t g_nStartNewLoopTime GUARDED_BY(g_vposSelectionLock);
extern int32_t g_nTimeoutCount GUARDED_BY(g_vposSelectionLock);
extern int32_t g_nPushForwardTime GUARDED_BY(g_vposSelectionLock);
extern int64_t g_nFirstSelectMasterNodeTime GUARDED_BY(g_vposSelectionLock);
/** Seconds after the first selection attempt during which connects do not select; 0 = none. */
extern int64_t g_nAllowMasterNodeSyncErrorTime GUARDED_BY(g_vposSelectionLock);

/** What one selection hands back; starts with nothing to change. */
struct VposSelectionResult {
    VposProducerList producers;
    bool fSelected = false;
    int32_t nResult = VPOS_KEEP_CURRENT;
    int32_t nIndex = VPOS_KEEP_CURRENT;
    int64_t nStartTime = VPOS_KEEP_CURRENT;
};

/** One call of the masternode code's producer selection. */
struct VposSelectionRequest {
    int32_t nHeight = 0;
    int64_t nForwardTime = 0;
    int64_t nScoreTime = 0;
    bool fOfficialSpork = false;
    /** Skip the regular-selection conditions (the VPOS spork's forced selection). */
    bool fForce = false;
    bool fTimeoutReselect = false;
    int32_t nCount = 0;
    /** 0 regular, 1 the official producers, 2 the rest after the official ones. */
    int32_t nMode = 0;
    bool fLast = false;
};
/** Fills the result slots and answers the selection's result code (positive: selected). */
typedef std::function<int32_t(const VposSelectionRequest&, VposSelectionResult&)> VposSelector;
/** The value of an active spork; none when it is not active. */
typedef std::function<std::optional<int64_t>(int nSporkId)> SporkValueLookup;
/** The masternode and spork code install these; without them a connect selects nothing. */
void SetVposSelector(VposSelector selector);
void SetSporkValueLookup(SporkValueLookup lookup);
/** The value of an active spork through the installed lookup; none without one. */
std::optional<int64_t> GetActiveSporkValue(int nSporkId);
/** One call of the installed selector; VPOS_KEEP_CURRENT without one. */
int32_t RunVposSelector(const VposSelectionRequest& request, VposSelectionResult& result);

void SetVposSelectionResult(const VposProducerList& producers, bool fReplaceEvenIfEmpty, int32_t nResult, int32_t nIndex,
                            int64_t nStartTime) EXCLUDES(g_vposSelectionLock);
void GetForwardAndScoreHeight(int32_t nCurrentHeight, int32_t& nForwardHeight, int32_t& nScoreHeight)
    EXCLUDES(g_vposSelectionLock);
void SetVposTimeoutCount(int32_t nCount) EXCLUDES(g_vposSelectionLock);
void InitVposPushForwardTime(int32_t nHeight) EXCLUDES(g_vposSelectionLock);
/** The selection notes its first attempt here. */
void SetFirstSelectMasterNodeTime(int64_t nTime) EXCLUDES(g_vposSelectionLock);
void SetAllowMasterNodeSyncErrorTime(int64_t nSeconds) EXCLUDES(g_vposSelectionLock);

/**
 * Set around each single block connection. The re-selection thread waits for it to clear with
 * WaitWhileVposConnecting instead of polling.
 */
void SetVposConnectingFlag(bool fConnecting);
bool IsVposConnecting();
/** True once no block is being connected; false when the timeout passed first. */
bool WaitWhileVposConnecting(int64_t nTimeoutMs);

/** The masternode payee map (node/blockindexes.h), as the producer selection reads it. */
typedef std::map<std::string, CMasternodePayee_IndexValue> MasternodePayeeMap;
/** Adds or overwrites every entry of the payee map in out; other entries of out stay. */
void CopyMasternodePayeeMap(MasternodePayeeMap& out) EXCLUDES(g_masternodePayeeMutex);

/**
 * The selection trigger after a connect; ConnectTip calls it right after the tip moved, only
 * when the new tip's height + 1 has reached the VPOS start. Missing forward or score blocks,
 * a malformed official count or the start-up grace time leave the loop state as it is.
 */
void UpdateVposSelectionOnConnect(const CBlockIndex* pindexNew) REQUIRES(g_chainLock) EXCLUDES(g_vposSelectionLock);

/** Back to the start values (tests). */
void ResetVposState();

#endif // VESK_NODE_VPOSSTATE_H

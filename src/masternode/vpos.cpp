/*
 * Chooses the loop of masternodes that produce blocks in turn, and checks a block against that
 * loop. A selection joins payee records with the masternode list, sorts the eligible entries by a
 * hash score and hands the producers back through reference arguments. CheckVPOSBlock later
 * derives a position in the stored loop from the block time and requires the signer to be the
 * masternode at that place. Both sides must therefore compute alike on every node, or blocks are
 * refused. InstallVposProduction connects selection, check and coinbase payee to their callers;
 * the loop state is shared under g_vposSelectionLock.
 */
#include <masternode/vpos.h>

#include <app/vposreserve.h>
#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <consensus/forkconsensus.h>
#include <consensus/validation.h>
#include <key/messagesigner.h>
#include <masternode/mnhooks.h>
#include <masternode/mnman.h>
#include <masternode/sync.h>
#include <mining/blockassembler.h>
#include <node/blockcheck.h>
#include <node/blockindexes.h>
#include <node/txverify.h>
#include <node/chainstate.h>
#include <primitives/hash.h>
#include <script/standard.h>
#include <util/hookslot.h>
#include <util/logging.h>
#include <util/strencodings.h>
#include <util/time.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>

namespace {

CHookSlot<CVposHooks> g_vposHooks{"VposHooks", {
    // Empty, these ask the sync, the chain parameters and the coins themselves.
    OptionalHook("isSynced", &CVposHooks::isSynced),
    OptionalHook("officialMasternodes", &CVposHooks::officialMasternodes),
    OptionalHook("checkCollateral", &CVposHooks::checkCollateral),
    RequiredHook("localMasternodeKey", &CVposHooks::localMasternodeKey),
}};

// Written only by regular selections, which come from block connection under the chain lock.
std::atomic<int64_t> g_nLastSelectMasterNodeHeight{0};

/** The first nine lines of a kind always reach the log, later ones only with "vposinfo". */
const char* CountedCategory(int nCount) { return nCount <= 9 ? nullptr : "vposinfo"; }

const char* BoolText(bool f) { return f ? "true" : "false"; }

// The lock covers the test alone, so the answer may be outdated by the time the caller uses it.
bool LoopIsEmpty()
{
    LockGuard<RecursiveMutex> lock(g_vposSelectionLock);
    return g_vecResultMasternodes.empty();
}

std::string KeyIdText(const CPubKey& pubKey) { return pubKey.GetID().ToString(); }

} // namespace

// ---- Hooks ------------------------------------------------------------------------------

void SetVposHooks(const CVposHooks& hooks) { g_vposHooks.Set(hooks); }

// The wrappers in namespace vpos fetch their function anew on each call, so replaced hooks take
// effect from the next call on.
CVposHooks GetVposHooks() { return g_vposHooks.Get(); }

namespace vpos {
bool IsSynced()
{
    const auto f = GetVposHooks().isSynced;
    return f ? f() : g_masternodeSync.IsSynced();
}
std::vector<COutPoint> OfficialMasternodes()
{
    const auto f = GetVposHooks().officialMasternodes;
    return f ? f() : Params().OfficialMasternodes();
}
// A result of 0 is what GetFullMasternodeData takes as a good collateral, with its height in
// nHeightRet; any other value rules the masternode out.
int CheckCollateral(const COutPoint& outpoint, int& nHeightRet)
{
    const auto f = GetVposHooks().checkCollateral;
    return f ? f(outpoint, nHeightRet) : CMasternode::CheckCollateralOutpoint(outpoint, nHeightRet);
}
bool GetLocalMasternodeKey(CKey& key, CPubKey& pubKey)
{
    const auto f = GetVposHooks().localMasternodeKey;
    // An empty hook means that there is no local key: the result is false and both arguments stay
    // as they were.
    return f && f(key, pubKey);
}
} // namespace vpos

// This text joins the payee records with the masternode list. The lookups here and the keys of the
// payee map must use the same form, or payees would no longer be found.
std::string VposPayeeKey(const CPubKey& pubKeyCollateral) { return KeyIdText(pubKeyCollateral); }

int64_t GetLastSelectMasterNodeHeight() { return g_nLastSelectMasterNodeHeight; }

// ---- Eligibility ------------------------------------------------------------------------

void CMasternodeMan::GetFullMasternodeData(std::map<COutPoint, CMasternode>& mapResult, const MasternodePayeeMap& mapPayees,
                                           int nHeight, bool fOfficial)
{
    // The chain lock is taken before cs; code that needs both must keep this order to avoid a
    // deadlock. cs has to stay held to the end, because byKey stores pointers into
    // mapMasternodeEntries.
    LockGuard<RecursiveMutex> chainLock(g_chainLock);
    LockGuard<RecursiveMutex> lock(cs);

    // Later outpoints win when two entries share a collateral key.
    std::map<std::string, std::pair<COutPoint, const CMasternode*>> byKey;
    for (const auto& item : mapMasternodeEntries) {
        byKey[VposPayeeKey(item.second.pubKeyCollateralAddress)] = {item.first, &item.second};
    }

    COutPoint localOutpoint;
    CPubKey localKey;
    const bool fHaveLocal = mnhooks::GetLocalMasternode(localOutpoint, localKey);

    int nNotFound = 0;
    int nOld = 0;
    // The walk starts from the payee records and not from the list, so a masternode without a
    // record does not become a candidate, however old its collateral is. Results are added to
    // mapResult, which is not cleared first.
    for (const auto& payee : mapPayees) {
        const CMasternodePayee_IndexValue& record = payee.second;
        const auto found = byKey.find(payee.first);
        if (found == byKey.end()) {
            // In an official selection a payee missing from the list is passed over without a
            // count or a log line.
            if (fOfficial) continue;
            ++nNotFound;
            LogPrintCategory(CountedCategory(nNotFound),
                             nNotFound <= 9 ? "VPOS_Warning:payee(%s) not found in masternode map,nHeight:%d,blockTime:%lld,nPayeeTimes:%d\n"
                                            : "VPOS_Warning:extra payee(%s) not found in masternode map,nHeight:%d,blockTime:%lld,nPayeeTimes:%d\n",
                             payee.first, record.nHeight, static_cast<long long>(record.blockTime), record.nPayeeTimes);
            continue;
        }
        // A copy, so that writing nLockedTxHeight below leaves the list entry unchanged.
        CMasternode mn(*found->second.second);
        const bool fLocal = fHaveLocal && mn.pubKeyMasternode == localKey;
        const std::string strHost = mn.addr.ToStringHost();

        // Widened to 64 bits so the subtraction cannot overflow. With a history of 1000 blocks, at
        // height 5000 a record from 4001 is kept and one from 4000 is dropped as too old. Official
        // selections have no such limit.
        if (!fOfficial && static_cast<int64_t>(nHeight) - record.nHeight >= g_nPayeeHistoryBlocks) {
            if (!fLocal) {
                ++nOld;
                LogPrintCategory(CountedCategory(nOld),
                                 nOld <= 9 ? "VPOS_Message:payee(%s),ip:%s,nHeight:%d is old,blockTime:%lld,nPayeeTimes:%d,currHeight:%d\n"
                                           : "VPOS_Message:extra payee(%s),ip:%s,nHeight:%d is old,blockTime:%lld,nPayeeTimes:%d,currHeight:%d\n",
                                 payee.first, strHost, record.nHeight, static_cast<long long>(record.blockTime),
                                 record.nPayeeTimes, nHeight);
            } else {
                LogPrintCategory("vposinfo",
                                 "VPOS_Message:not meeted active masternode,payee(%s),ip:%s,nHeight:%d is old,blockTime:%lld,"
                                 "nPayeeTimes:%d,currHeight:%d\n",
                                 payee.first, strHost, record.nHeight, static_cast<long long>(record.blockTime),
                                 record.nPayeeTimes, nHeight);
            }
            continue;
        }

        mn.nLockedTxHeight = -1;
        int nTxHeight = -1;
        const int nErr = vpos::CheckCollateral(found->second.first, nTxHeight);
        // Written before the collateral age is asked for. After a failed check it stays at -1, and
        // nErr excludes the entry whatever the age says.
        mn.nLockedTxHeight = nErr == 0 ? nTxHeight : -1;
        const uint32_t nAge = mn.GetCollateralAge(nHeight);
        // The age has to exceed the limit, not just reach it, which is the same bound
        // CheckVPOSBlock applies to nNonce. An official selection waives the age but still demands
        // a good collateral.
        const bool fEligible =
            nErr == 0 && (fOfficial || nAge > static_cast<uint32_t>(g_nMasternodeCanBeSelectedTime));
        if (fEligible) mapResult[found->second.first] = mn;
        if (fLocal) {
            LogPrintCategory(fEligible ? nullptr : "vposinfo",
                             fEligible ? "VPOS_Message:meeted active masternode:%s,output:%s,err:%d,canBeSelectTime:%d,nProtocolVersion:%d,height:%d\n"
                                       : "VPOS_Message:not meeted active masternode:%s,output:%s,err:%d,canBeSelectTime:%d,nProtocolVersion:%d,height:%d\n",
                             strHost, found->second.first.ToString(), nErr, nAge, mn.nProtocolVersion, nHeight);
        }
    }
    LogPrintCategory(nullptr, "VPOS_Message:after GetFullMasternodeData,old masternode count:%d,pay not found count:%d\n", nOld,
                     nNotFound);
}

// ---- Selection --------------------------------------------------------------------------

std::array<unsigned char, 32> VposCandidateScore(const CPubKey& pubKeyCollateral, uint32_t nScoreTime)
{
    // Two steps: the key is hashed first, then that hash together with the four time bytes, 36
    // bytes in all. The time is part of the input, so another nScoreTime gives the same keys
    // another order.
    const uint256 h = DoubleSha256(pubKeyCollateral.begin(), pubKeyCollateral.end());
    unsigned char buf[36];
    std::memcpy(buf, h.begin(), 32);
    // The time is written lowest byte first by shifts, which gives the same bytes on any
    // processor: 0x01020304 becomes 04 03 02 01.
    buf[32] = static_cast<unsigned char>(nScoreTime);
    buf[33] = static_cast<unsigned char>(nScoreTime >> 8);
    buf[34] = static_cast<unsigned char>(nScoreTime >> 16);
    buf[35] = static_cast<unsigned char>(nScoreTime >> 24);
    const uint256 score = DoubleSha256(buf, buf + sizeof(buf));
    std::array<unsigned char, 32> out;
    std::memcpy(out.data(), score.begin(), 32);
    return out;
}

// Orders the candidates by ascending score through the map's own key order, appends copies to
// vecOut and finally shuffles them. The scores depend on keys and time alone, not on the order in
// which a node learned of its masternodes. The payees argument serves the log only.
void SortMasternodeByScore(const VposCandidateMap& candidates, std::vector<CMasternode>& vecOut, uint32_t nScoreTime,
                           const std::string& strLabel, const MasternodePayeeMap& payees)
{
    // std::array compares byte by byte, first byte first; an equal score replaces the earlier entry.
    std::map<std::array<unsigned char, 32>, const CMasternode*> scored;
    for (const auto& item : candidates) scored[VposCandidateScore(item.second.pubKeyCollateralAddress, nScoreTime)] = &item.second;

    LogPrintCategory(nullptr, "VPOS_Message:%s(size:%d) after sort:\n", strLabel, scored.size());
    int k = 0;
    for (const auto& item : scored) {
        const CMasternode& mn = *item.second;
        const std::string strKey = VposPayeeKey(mn.pubKeyCollateralAddress);
        const auto payee = payees.find(strKey);
        // From the tenth entry on, lines go to the "vposinfo" category, which keeps a long
        // candidate list out of the ordinary log.
        const bool fExtra = k >= 9;
        if (payee != payees.end()) {
            LogPrintCategory(fExtra ? "vposinfo" : nullptr,
                             fExtra ? "VPOS_Info:extra %s[%d]:ip:%s,collateralAddress:%s,nScoreTime:%d,nPayeeBlockTime:%d,nPayeeTimes:%d,lastHeight:%d,nState:%d\n"
                                    : "VPOS_Info:%s[%d]:ip:%s,collateralAddress:%s,nScoreTime:%d,nPayeeBlockTime:%d,nPayeeTimes:%d,lastHeight:%d,nState:%d\n",
                             strLabel, k, mn.addr.ToStringHost(), strKey, nScoreTime, payee->second.blockTime,
                             payee->second.nPayeeTimes, payee->second.nHeight, mn.nState);
        } else {
            LogPrintCategory(fExtra ? "vposinfo" : nullptr,
                             fExtra ? "VPOS_Error:extra SortMasternodeByScore,payee not found,ip:%s,strPubKeyCollateralAddress:%s\n"
                                    : "VPOS_Error:SortMasternodeByScore,payee not found,ip:%s,strPubKeyCollateralAddress:%s\n",
                             mn.addr.ToStringHost(), strKey);
        }
        vecOut.push_back(mn);
        ++k;
    }
    // The shuffle receives the whole vector, so entries already in vecOut would be handed to it as
    // well; the callers here pass an empty one.
    VposShuffle(vecOut, nScoreTime);
}

namespace {

// Writes one log line for a chosen producer and changes nothing. A null strLocation, as used for
// official producers, selects the wording without the P1 to P3 group.
void LogProducer(const char* strKind, int nPos, const CMasternode& mn, const MasternodePayeeMap& payees, int32_t nCurrHeight,
                 const char* strLocation)
{
    const std::string strKey = VposPayeeKey(mn.pubKeyCollateralAddress);
    const auto payee = payees.find(strKey);
    const std::string strHost = mn.addr.ToStringHost();
    const long long nPing = static_cast<long long>(mn.lastPing.sigTime);
    const long long nSig = static_cast<long long>(mn.sigTime);
    if (strLocation) {
        if (payee != payees.end()) {
            LogPrintCategory(nullptr,
                             "VPOS_Message:%s masterNodeIP[%d]:%s(vpos_select),keyid:%s,pingTime:%lld,sigTime:%lld,location:%s,"
                             "currHeight:%d,nPayeeBlockTime:%d,nPayeeTimes:%d,lastHeight:%d\n",
                             strKind, nPos, strHost, strKey, nPing, nSig, strLocation, nCurrHeight, payee->second.blockTime,
                             payee->second.nPayeeTimes, payee->second.nHeight);
        } else {
            LogPrintCategory(nullptr,
                             "VPOS_Error:%s masterNodeIP[%d] not fount payeeinfo:%s(vpos_select),keyid:%s,pingTime:%lld,"
                             "sigTime:%lld,location:%s,currHeight:%d\n",
                             strKind, nPos, strHost, strKey, nPing, nSig, strLocation, nCurrHeight);
        }
    } else if (payee != payees.end()) {
        LogPrintCategory(nullptr,
                         "VPOS_Message:%s masterNodeIP[%d]:%s(vpos_select),keyid:%s,pingTime:%lld,sigTime:%lld,currHeight:%d,"
                         "nPayeeBlockTime:%d,nPayeeTimes:%d,lastHeight:%d\n",
                         strKind, nPos, strHost, strKey, nPing, nSig, nCurrHeight, payee->second.blockTime,
                         payee->second.nPayeeTimes, payee->second.nHeight);
    } else {
        LogPrintCategory(nullptr,
                         "VPOS_Error:%s masterNodeIP[%d] not fount payeeinfo:%s(vpos_select),keyid:%s,pingTime:%lld,sigTime:%lld,"
                         "currHeight:%d\n",
                         strKind, nPos, strHost, strKey, nPing, nSig, nCurrHeight);
    }
}

// Stops at the end of vecFrom even if nTake is larger, which the general selection depends on when
// a computed share exceeds its group. Each producer is a copy of its own, so later changes to the
// source vector do not reach the loop.
void AppendProducers(VposProducerList& vecResult, const std::vector<CMasternode>& vecFrom, size_t nTake)
{
    for (size_t i = 0; i < nTake && i < vecFrom.size(); i++) vecResult.push_back(std::make_shared<const CMasternode>(vecFrom[i]));
}

} // namespace

// Builds a new loop in vecResult, going through preconditions, candidates and then the official or
// the general pick. A return from the preconditions normally leaves the outputs untouched; the
// exception is a node that is syncing and still has a loop. nResult becomes 1 for a usable loop,
// -1 for too few candidates and 0 when the old loop is to be dropped during a sync. bClearVec
// tells the caller to discard the loop in place, since this function does not change
// g_vecResultMasternodes itself.
void SelectMasterNodeByPayee(int32_t nCurrHeight, uint32_t nTime, uint32_t nScoreTime, bool fOfficial, bool fForce,
                             VposProducerList& vecResult, bool& bClearVec, int32_t& nResult, int32_t& nIndex,
                             int64_t& nStart, bool fTimeoutReselect, uint32_t nCount, int32_t nSelectType,
                             bool fRemoveOfficial)
{
    // The regular-selection conditions; true when the call stops here.
    const auto regularStops = [&]() {
        // The chain may ask again at the height of the last general selection; a second regular
        // run for it stops here.
        if (static_cast<int64_t>(nCurrHeight) == g_nLastSelectMasterNodeHeight) {
            LogPrintCategory(nullptr,
                             "VPOS_Message:g_nLastSelectMasterNodeHeight equal to nNewBlockHeight %d,not SelectMasterNodeByPayee\n",
                             nCurrHeight);
            return true;
        }
        // Regular selections happen at multiples of g_nMasternodeVPosCount. If that were 10,
        // height 40 would pass and 41 would stop. The warning marks the case where the height just
        // below g_nStartVPOSHeight is no multiple, so that no regular selection runs there.
        if (static_cast<uint32_t>(nCurrHeight) % static_cast<uint32_t>(g_nMasternodeVPosCount) != 0) {
            if (nCurrHeight + 1 == g_nStartVPOSHeight)
                LogPrintCategory(nullptr, "VPOS_Warning:error g_nStartVPOSHeight config,please check config\n");
            return true;
        }
        return false;
    };

    if (!vpos::IsSynced()) {
        // While syncing, no new loop is chosen. An existing one is given up, at a selection height
        // or when forced, by asking for a clear with result 0. CheckVPOSBlock accepts an empty
        // loop when g_nSelectMasterNodeRet is 0.
        if (LoopIsEmpty()) return;
        if (!fForce && regularStops()) return;
        bClearVec = true;
        nResult = 0;
        LogPrintCategory("vposinfo",
                         "VPOS_Warning:masternode is syncing,reset g_nSelectMasterNodeRet,wait next loop to select masternode\n");
        return;
    }
    if (!fForce) {
        if (regularStops()) return;
        int64_t nGrace = 0;
        int64_t nFirst = 0;
        {
            LockGuard<RecursiveMutex> lock(g_vposSelectionLock);
            nGrace = g_nAllowMasterNodeSyncErrorTime;
            nFirst = g_nFirstSelectMasterNodeTime;
        }
        // With a grace time configured, the first regular attempt merely records the time and
        // returns. A later attempt finds nFirst set and goes on.
        if (nGrace != 0 && nFirst == 0) {
            SetFirstSelectMasterNodeTime(GetTime());
            return;
        }
    }

    int32_t nLocalStart = 0;
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        nLocalStart = g_nLocalStartSavePayeeHeight;
    }
    // A node that began recording payees less than g_nPayeeHistoryBlocks ago lacks part of the
    // history, and its loop could differ from that of others. With a history of 1000 and a start
    // at 5000, height 5999 stops and 6000 goes on. The default start height is exempt. Forced
    // selections are held back too, and the unsigned subtraction avoids signed overflow.
    if (static_cast<int32_t>(static_cast<uint32_t>(nCurrHeight) - static_cast<uint32_t>(nLocalStart)) < g_nPayeeHistoryBlocks &&
        nLocalStart != g_nDefaultSavePayeeHeight) {
        LogPrintCategory(nullptr,
                         "VPOS_Warning:local start save masternode height(%d) minus curr height(%d) less than masternode can be "
                         "select height(%d),default save masternode payee height:%d\n",
                         nLocalStart, nCurrHeight, g_nPayeeHistoryBlocks, g_nDefaultSavePayeeHeight);
        return;
    }

    const std::vector<COutPoint> vOfficial = vpos::OfficialMasternodes();
    // Our network has no official masternodes: after three timeouts the official-only round
    // would leave an empty loop that refuses every block for good, so it falls back to the
    // general selection.
    if (nSelectType == VPOS_SELECT_OFFICIAL_ONLY && vOfficial.empty()) {
        LogPrintCategory(nullptr, "VPOS_Warning:no official masternode configured,official only round uses the general selection\n");
        fOfficial = false;
        nSelectType = VPOS_SELECT_GENERAL;
        fRemoveOfficial = false;
    }

    int32_t nTimeoutCount = 0;
    int32_t nPush = 0;
    {
        // Copied under the lock for the log lines below, so the lock is not held during the long
        // selection.
        LockGuard<RecursiveMutex> lock(g_vposSelectionLock);
        nTimeoutCount = g_nTimeoutCount;
        nPush = g_nPushForwardTime;
    }
    LogPrintCategory(nullptr, "VPOS_Info:--------------------------------------------------------\n");
    LogPrintCategory(nullptr, "VPOS_Message:start select masternode,nCurrHeight:%d,fTimeoutReselect:%s,g_nTimeoutCount:%d.\n",
                     nCurrHeight, BoolText(fTimeoutReselect), nTimeoutCount);

    MasternodePayeeMap payees;
    CopyMasternodePayeeMap(payees);
    VposCandidateMap candidates;
    if (!fOfficial) {
        mnodeman.GetFullMasternodeData(candidates, payees, nCurrHeight, false);
        if (fRemoveOfficial) {
            // Leaves the official masternodes out, so that a general round following an official
            // one does not pick the same entries twice.
            for (const COutPoint& outpoint : vOfficial) candidates.erase(outpoint);
        }
    } else {
        LogPrintCategory(nullptr, "VPOS_Message:Spork message select official master node\n");
        VposCandidateMap all;
        mnodeman.GetFullMasternodeData(all, payees, nCurrHeight, true);
        // Narrows the eligible entries to the configured outpoints. A configured one without a
        // payee record, a list entry or a good collateral is missing from the result.
        for (const COutPoint& outpoint : vOfficial) {
            const auto it = all.find(outpoint);
            if (it != all.end()) candidates.insert(*it);
        }
    }

    // There is something to clear only if a loop is in place.
    if (!LoopIsEmpty()) bClearVec = true;
    // Milliseconds, whereas nTime is in seconds; CheckVPOSBlock divides its loop start by 1000
    // again. From this point on the outputs are written even if the selection fails further down.
    nStart = static_cast<int64_t>(nTime) * 1000;
    nIndex = -2;
    nResult = 1;
    InitVposPushForwardTime(nCurrHeight);

    if (candidates.empty()) {
        LogPrintCategory(nullptr, "VPOS_Error:meeted mapMasternodes is empty,actual masternode map size:%d\n", mnodeman.size());
        nResult = -1;
        return;
    }

    if (nSelectType == VPOS_SELECT_OFFICIAL || nSelectType == VPOS_SELECT_OFFICIAL_ONLY) {
        std::vector<CMasternode> sorted;
        SortMasternodeByScore(candidates, sorted, nScoreTime, "Official", payees);
        // Takes the first nCount of the shuffled entries, or all of them if there are fewer.
        const size_t nTake = std::min<size_t>(sorted.size(), nCount);
        for (size_t i = 0; i < nTake; i++) {
            vecResult.push_back(std::make_shared<const CMasternode>(sorted[i]));
            LogProducer("Official", static_cast<int>(i), sorted[i], payees, nCurrHeight, nullptr);
        }
        // The minimum applies only when a whole loop was asked for. A smaller nCount means that
        // the official producers are just a part of the loop, so no minimum is demanded of them
        // here.
        if (nCount == static_cast<uint32_t>(g_nMasternodeVPosCount) && vecResult.size() < static_cast<size_t>(g_nMasternodeMinCount)) {
            LogPrintCategory(nullptr,
                             "VPOS_Error: tmpVecResultMasternodes size less than masternode min count,tmpVecResultMasternodes "
                             "size:%d,g_nMasternodeMinCount:%d\n",
                             vecResult.size(), g_nMasternodeMinCount);
            nResult = -1;
        }
        return;
    }

    // General: split by how long ago each candidate was last paid.
    const int32_t N = static_cast<int32_t>(candidates.size());
    // Integer division sets the borders between the groups. With 21 candidates half is 10: last
    // paid up to 10 blocks ago goes to L1, 11 to 20 to L2, and 21 or more to L3.
    const uint32_t half = static_cast<uint32_t>(N / 2);
    VposCandidateMap mapL1, mapL2, mapL3;
    for (const auto& item : candidates) {
        const std::string strKey = VposPayeeKey(item.second.pubKeyCollateralAddress);
        const auto payee = payees.find(strKey);
        if (payee == payees.end()) {
            LogPrintCategory(nullptr,
                             "VPOS_Error:payee not found,GetFullMasternodeData have already checked the payee,ip:%s,"
                             "strPubKeyCollateralAddress:%s\n",
                             item.second.addr.ToStringHost(), strKey);
            continue;
        }
        // A record above the current height (left over from a reorganisation) counts as just
        // paid rather than wrapping round to the longest unpaid.
        if (payee->second.nHeight > nCurrHeight) {
            mapL1.insert(item);
            continue;
        }
        const uint32_t d = static_cast<uint32_t>(nCurrHeight) - static_cast<uint32_t>(payee->second.nHeight);
        if (d > 2 * half)
            mapL3.insert(item);
        else if (d > half)
            mapL2.insert(item);
        else
            mapL1.insert(item);
    }
    std::vector<CMasternode> v1, v2, v3;
    SortMasternodeByScore(mapL1, v1, nScoreTime, "L1", payees);
    SortMasternodeByScore(mapL2, v2, nScoreTime, "L2", payees);
    SortMasternodeByScore(mapL3, v3, nScoreTime, "L3", payees);
    // The sizes come from the sorted vectors and not from the maps, because equal scores merge
    // into one entry in SortMasternodeByScore.
    const int32_t s1 = static_cast<int32_t>(v1.size());
    const int32_t s2 = static_cast<int32_t>(v2.size());
    const int32_t s3 = static_cast<int32_t>(v3.size());
    const double C = static_cast<double>(nCount);
    // Each group gets places in proportion to its size, rounded down. With 10 candidates split 5,
    // 3 and 2 and 7 places, the shares are 3, 2 and 1, which leaves one place over. The order of
    // the floating-point steps is part of the result: 1 / 49 * 49 comes out just below 1 and is
    // cut to 0, where integer arithmetic would give 1. Changing it could give nodes different
    // loops.
    const int32_t nP1 = static_cast<int32_t>(std::trunc(static_cast<double>(s1) / static_cast<double>(N) * C));
    const int32_t nP2 = static_cast<int32_t>(std::trunc(static_cast<double>(s2) / static_cast<double>(N) * C));
    const int32_t nP3 = static_cast<int32_t>(std::trunc(static_cast<double>(s3) / static_cast<double>(N) * C));
    // In a general round that follows an official one, vecResult already holds the official
    // producers. They count towards the minimum below and are skipped when the new ones are
    // logged.
    const int32_t nSporkLoop1Size = nSelectType == VPOS_SELECT_GENERAL_AFTER_OFFICIAL ? static_cast<int32_t>(vecResult.size()) : 0;
    const int nFull = mnodeman.size();

    // Compares everyone who could serve, not only the nCount that will be taken. If they are too
    // few, the selection fails before any general producer is added.
    if (static_cast<uint32_t>(s1 + s2 + s3 + nSporkLoop1Size) < static_cast<uint32_t>(g_nMasternodeMinCount)) {
        LogPrintCategory(nullptr,
                         "VPOS_Error:mnSize less than masternode min count,mnSize:%d,nSporkLoop1Size:%d,g_nMasternodeMinCount:%d,"
                         "nFullMasternode:%d,nMeetedMasternode:%d,payeeInfoCount:%d,nP1:%d,nP2:%d,nP3:%d,mapMasternodesL1:%d,"
                         "mapMasternodesL2:%d,mapMasternodesL3:%d\n",
                         s1 + s2 + s3, nSporkLoop1Size, g_nMasternodeMinCount, nFull, N, payees.size(), nP1, nP2, nP3,
                         mapL1.size(), mapL2.size(), mapL3.size());
        nResult = -1;
        return;
    }

    // Places lost to rounding go to L1 first, then to L2 and last to L3, as far as each has unused
    // entries. In the example of 5, 3 and 2 the one spare place goes to L1, giving 4, 2 and 1.
    int32_t nRemainNum = static_cast<int32_t>(nCount) - nP3 - nP1 - nP2;
    int32_t nP1Increase = 0, nP2Increase = 0, nP3Increase = 0;
    if (nRemainNum > 0) {
        // Negative when the share is larger than the group, which happens with fewer candidates
        // than places. With groups of 2, 1 and 1 and 10 places, the shares are 5, 2 and 2 with 1
        // left over; the increases become -3, -1 and -1, so 2, 1 and 1 are taken and nRemainNum
        // ends at 6, the places nobody can fill.
        const int32_t a1 = s1 - nP1;
        if (a1 < nRemainNum) {
            nP1Increase = a1;
            nRemainNum -= a1;
        } else {
            nP1Increase = nRemainNum;
            nRemainNum = 0;
        }
    }
    if (nRemainNum > 0) {
        const int32_t a2 = s2 - nP2;
        if (a2 < nRemainNum) {
            nP2Increase = a2;
            nRemainNum -= a2;
            if (nRemainNum > 0) {
                const int32_t a3 = s3 - nP3;
                if (a3 < nRemainNum) {
                    nP3Increase = a3;
                    nRemainNum -= a3;
                } else {
                    nP3Increase = nRemainNum;
                    nRemainNum = 0;
                }
            }
        } else {
            nP2Increase = nRemainNum;
            nRemainNum = 0;
        }
    }
    const int32_t T1 = nP1 + nP1Increase;
    const int32_t T2 = nP2 + nP2Increase;
    const int32_t T3 = nP3 + nP3Increase;
    // Reached when the shares leave no remainder to run the correction above: groups of 2, 1 and 1
    // with 8 places give 4, 2 and 2. AppendProducers then limits the number taken to the group.
    if (static_cast<uint32_t>(T1) > static_cast<uint32_t>(s1)) LogPrintCategory(nullptr, "VPOS_Error:nP1:%d,nP1Increase:%d,vec1Size:%d\n", nP1, nP1Increase, s1);
    AppendProducers(vecResult, v1, T1 > 0 ? static_cast<size_t>(T1) : 0);
    if (static_cast<uint32_t>(T2) > static_cast<uint32_t>(s2)) LogPrintCategory(nullptr, "VPOS_Error:nP2:%d,nP2Increase:%d,vec2Size:%d\n", nP2, nP2Increase, s2);
    AppendProducers(vecResult, v2, T2 > 0 ? static_cast<size_t>(T2) : 0);
    // The order of appending matters, since a producer's position in the loop decides which time
    // slots it may sign.
    AppendProducers(vecResult, v3, T3 > 0 ? static_cast<size_t>(T3) : 0);

    // Written after success, so a failed regular selection can be tried again at this height.
    // Forced selections leave it alone and do not block the regular one.
    if (!fForce) g_nLastSelectMasterNodeHeight = nCurrHeight;

    std::string strLocal = "none";
    {
        COutPoint outpoint;
        CPubKey pubKey;
        if (mnhooks::GetLocalMasternode(outpoint, pubKey)) strLocal = outpoint.ToString();
    }
    const int64_t nStartSeconds = nStart / 1000;
    LogPrintCategory(nullptr,
                     "VPOS_Message:start new loop,local info:%s,currHeight:%d,startNewLoopTime:%lld(%s),select %d masternode,min "
                     "online masternode count:%d,nRemainNum:%d,intervalHeight:%d,"
                     "mnSize:%d,g_nMasternodeMinCount:%d,nFullMasternode:%d,nMeetedMasternode:%d,payeeInfoCount:%d,"
                     "mapMasternodesL1:%d,mapMasternodesL2:%d,mapMasternodesL3:%d,nP1:%d(nP1Increase:%d),nP2:%d(nP2Increase:%d),"
                     "nP3:%d(nP3Increase:%d),g_nTimeoutCount:%d,g_nPushForwardTime:%d\n",
                     strLocal, nCurrHeight, static_cast<long long>(nStart), FormatDateTimeText(nStartSeconds),
                     vecResult.size(), g_nMasternodeMinCount, nRemainNum, g_nMasternodeVPosCount, s1 + s2 + s3,
                     g_nMasternodeMinCount, nFull, N, payees.size(), mapL1.size(), mapL2.size(), mapL3.size(), nP1,
                     nP1Increase, nP2, nP2Increase, nP3, nP3Increase, nTimeoutCount, nPush);
    // Repeats the limits applied by AppendProducers, so that the labels match what was really
    // added. With 4, 2 and 1 taken, positions 0 to 3 are P1, 4 and 5 are P2, and 6 is P3.
    const int32_t nTaken1 = std::min(std::max(T1, 0), s1);
    const int32_t nTaken2 = std::min(std::max(T2, 0), s2);
    for (size_t i = static_cast<size_t>(nSporkLoop1Size); i < vecResult.size(); i++) {
        const int32_t nPos = static_cast<int32_t>(i) - nSporkLoop1Size;
        const char* strLocation = nPos < nTaken1 ? "P1" : (nPos < nTaken1 + nTaken2 ? "P2" : "P3");
        LogProducer("General", static_cast<int>(i), *vecResult[i], payees, nCurrHeight, strLocation);
    }
}

// Adapts the request and result structures to the long argument list. The mapping goes by
// position: fLast arrives as fRemoveOfficial, fOfficialSpork as fOfficial and fSelected as
// bClearVec. The return value repeats result.nResult, which keeps its earlier value when the
// selection stops at a precondition.
int32_t RunVposSelectionRequest(const VposSelectionRequest& request, VposSelectionResult& result)
{
    SelectMasterNodeByPayee(request.nHeight, static_cast<uint32_t>(request.nForwardTime), static_cast<uint32_t>(request.nScoreTime),
                            request.fOfficialSpork, request.fForce, result.producers, result.fSelected, result.nResult,
                            result.nIndex, result.nStartTime, request.fTimeoutReselect, static_cast<uint32_t>(request.nCount),
                            request.nMode, request.fLast);
    return result.nResult;
}

// ---- Block check ------------------------------------------------------------------------

namespace {

// Common exit for refused blocks: the long text goes to the log and the short reason into the
// state, whose return value becomes the result of CheckVPOSBlock.
bool RefuseVposBlock(CValidationState& state, const char* strReason, const std::string& strText)
{
    LogError("%s", strText);
    return state.SetInvalid(100, 16, std::string(strReason), true, std::string());
}

} // namespace

// Checks from the cheap to the costly: fixed fields, time, the signed reserve data, and then the
// place in the loop. The tests before the lock need nothing but the block and the clock, so they
// hold even while the node is syncing. The later ones compare against this node's own loop. fLog
// controls only the closing success line.
bool CheckVPOSBlock(const CBlock& block, CValidationState& state, const int& nHeight, bool fLog)
{
    // Null for a block without transactions or without a first output; parsing is then skipped and
    // the block is refused as "bad-vReserve".
    const CTxOut* pout = !block.vtx.empty() && !block.vtx[0].vout.empty() ? &block.vtx[0].vout[0] : nullptr;
    if (pout) {
        std::string strAddress;
        if (GetTxOutAddress(*pout, &strAddress)) {
            LogPrintCategory("vposinfo", "VPOS_Message:AAAAABlockAddress:%s, height:%d, blockHash:%s\n", strAddress, nHeight,
                             block.GetHash().ToString());
        }
    }
    if (block.nBits != 0) {
        return RefuseVposBlock(state, "bad-nBits",
                               FormatToString("VPOS_Warning CheckVPOSBlock(): block.nBits  not equal to 0,this block may receive "
                                              "from pow chain,height:%d,",
                                              nHeight));
    }
    const int64_t now = GetTime();
    const int64_t nBlockTime = static_cast<int64_t>(block.nTime);
    // Limits only how far a block may lie in the future. An old timestamp passes here, as blocks
    // fetched later need it to.
    if (nBlockTime - now > g_nAllowableErrorTime) {
        return RefuseVposBlock(state, "bad-nTime",
                               FormatToString("VPOS_Warning CheckVPOSBlock():Block time(block.nTime:%lld,%s) minus local time(now:%lld,%s) "
                                              "exceeds allowable time error range(allowableErrorTime:%d),height:%d",
                                              static_cast<long long>(nBlockTime), FormatDateTimeText(nBlockTime), static_cast<long long>(now),
                                              FormatDateTimeText(now), static_cast<int>(g_nAllowableErrorTime), nHeight));
    }

    std::vector<unsigned char> vchKeyId, vchSig, vchTag;
    uint16_t nVersion = 0;
    std::string strSigned;
    const bool fParsed = pout && ParseVposReserve(pout->vReserve, vchKeyId, vchSig, vchTag, nVersion, strSigned);
    // The sizes are tested before the bytes are used: the tag size guards the memcmp, and the key
    // ID size guards the conversion to a 160-bit value below.
    if (!fParsed || vchTag.size() != VPOS_TAG_SIZE || std::memcmp(vchTag.data(), "vpos", VPOS_TAG_SIZE) != 0 ||
        vchKeyId.size() != VPOS_KEY_ID_SIZE) {
        return RefuseVposBlock(state, "bad-vReserve",
                               FormatToString("VPOS_Error CheckVPOSBlock(): analysis CTxOut vReserve fail, height:%d, vchConAlg size:%d",
                                              nHeight, vchTag.size()));
    }
    CKeyID keyId{blob160(vchKeyId)};
    std::string strError;
    // Shows merely that the signer holds the key named in the block itself. That this key belongs
    // to the producer whose turn it is follows from the comparison with the loop further down.
    if (!CMessageSignature::VerifyMessage(keyId, vchSig, strSigned, strError)) {
        return RefuseVposBlock(state, "bad-signature",
                               FormatToString("VPOS_Error CheckVPOSBlock():Signature verification does not pass, height:%d, keyID:%s, "
                                              "strSigMessage:%s, vchSig size:%d",
                                              nHeight, keyId.ToString(), ToHex(strSigned.begin(), strSigned.end()), vchSig.size()));
    }

    // Held to the end, so that start time, push-forward time and loop belong together and the loop
    // is not replaced during the check. The installed callback already holds this lock, which the
    // recursive mutex permits.
    LockGuard<RecursiveMutex> lock(g_vposSelectionLock);
    const int64_t nStartMs = g_nStartNewLoopTime;
    const size_t N = g_vecResultMasternodes.size();
    const int32_t nPush = g_nPushForwardTime;
    // A node that is still syncing has no dependable loop to compare with, so the checks above are
    // enough for it.
    if (!vpos::IsSynced()) return true;
    if (N == 0) {
        // An empty loop with result 0 means that no selection has taken effect, and the block
        // passes. With another result there should have been producers, so it is refused.
        if (g_nSelectMasterNodeRet == 0) return true;
        return RefuseVposBlock(state, "bad-mnSize",
                               FormatToString("VPOS_Error CheckVPOSBlock():g_vecResultMasternodes is empty,height:%d, signature error, "
                                              "keyID:%s, strSigMessage:%s, vchSig size:%d,g_nSelectMasterNodeRet:%d",
                                              nHeight, keyId.ToString(), ToHex(strSigned.begin(), strSigned.end()), vchSig.size(),
                                              g_nSelectMasterNodeRet));
    }
    // The first producer's slot begins one slot length after the loop start, hence the -1. Assume
    // slots of 10 seconds, a start at 1000, no push-forward and 3 producers: a block at 1010 gives
    // slot 0 and index 0, one at 1045 gives 4 - 1 = 3 and again index 0. A block at 1009 gives -1,
    // which the next test refuses.
    const int64_t nSlot64 = (nBlockTime - nStartMs / 1000 - nPush) / VPOS_SLOT_SECONDS - 1;
    const int32_t nSlot = static_cast<int32_t>(nSlot64);
    const int32_t nIndex = nSlot % static_cast<int32_t>(N);
    if (nIndex < 0) {
        return RefuseVposBlock(state, "bad-index",
                               FormatToString("VPOS_Error CheckVPOSBlock():incorrect index value,height:%d, invalid index:%d,blockTime:%lld,"
                                              "startLoopTime:%lld",
                                              nHeight, nIndex, static_cast<long long>(nBlockTime), static_cast<long long>(nStartMs)));
    }
    const CMasternode mn(*g_vecResultMasternodes[static_cast<size_t>(nIndex)]);
    const CKeyID mnKeyId = mn.pubKeyMasternode.GetID();
    // The signature was checked against the key ID carried by the block; this ties it to the
    // producer expected in the slot. Nodes with differing loops therefore refuse each other's
    // blocks here.
    if (mnKeyId != keyId) {
        return RefuseVposBlock(state, "bad-blockaddress",
                               FormatToString("VPOS_Warning CheckVPOSBlock():the keyID in out.vReserve is not equal to the keyid of the "
                                              "index master node, height:%d,remote keyID:%s,local mnkeyID:%s,local nIndex:%d,ip:%s,"
                                              "blocktime:%lld,startlooptime:%lld\n",
                                              nHeight, keyId.ToString(), mnKeyId.ToString(), nIndex, mn.addr.ToStringHost(),
                                              static_cast<long long>(nBlockTime), static_cast<long long>(nStartMs)));
    }
    // nNonce carries the collateral age claimed by the producer. It must exceed the selection
    // limit and may not exceed the age computed here: with a limit of 100 and a real age of 150,
    // values from 101 to 150 pass.
    const uint32_t nActive = mn.GetCollateralAge(nHeight);
    if (block.nNonce <= static_cast<uint32_t>(g_nMasternodeCanBeSelectedTime)) {
        return RefuseVposBlock(state, "bad-nNonce",
                               FormatToString("VPOS_Error CheckVPOSBlock():the block.nNonce(%d) is less than can be selected time(%d),height:%d\n",
                                              block.nNonce, g_nMasternodeCanBeSelectedTime, nHeight));
    }
    if (nActive < block.nNonce) {
        return RefuseVposBlock(state, "bad-nNonce",
                               FormatToString("VPOS_Error CheckVPOSBlock():the block.nNonce(%d) is bigger than real active time(%d),height:%d\n",
                                              block.nNonce, nActive, nHeight));
    }
    if (fLog) {
        LogPrintCategory(nullptr,
                         "VPOS_Message:check vpos block succ,height:%d,index:%d,ip:%s,blockTime:%lld(%s),nStartNewLoopTime:%lld(%s),"
                         "mnSize:%d,nPushForwardTime:%d,strKeyID:%s\n",
                         nHeight, nIndex, mn.addr.ToStringHost(), static_cast<long long>(nBlockTime), FormatDateTimeText(nBlockTime),
                         static_cast<long long>(nStartMs / 1000), FormatDateTimeText(nStartMs / 1000), N, nPush, keyId.ToString());
    }
    return true;
}

// ---- Installation -----------------------------------------------------------------------

void InstallVposProduction()
{
    SetVposSelector(RunVposSelectionRequest);
    // fCheckPOW is passed on as the fLog argument, so here it decides about the success line and
    // not about any check.
    SetVposBlockCheck([](const CBlock& block, CValidationState& state, int nHeight, bool fCheckPOW) {
        LockGuard<RecursiveMutex> lock(g_vposSelectionLock);
        return CheckVPOSBlock(block, state, nHeight, fCheckPOW);
    });
    SetVposCoinbasePayee([](CScript& payee) {
        COutPoint outpoint;
        CPubKey pubKey;
        CMasternodeInfo info;
        // Without a local masternode, or with one that is missing from the list, the result is
        // false and payee stays unset. The list lookup runs only after the first call has filled
        // outpoint.
        if (!mnhooks::GetLocalMasternode(outpoint, pubKey) || !mnodeman.LookupMasternodeInfo(outpoint, info)) {
            LogPrintCategory(nullptr,
                             "VPOS_Warning:create block not find the outpoint(%s),maybe need to start alias or check the masternode list\n",
                             outpoint.ToString());
            return false;
        }
        // Pays to the collateral key and not to the masternode key that CheckVPOSBlock compares
        // with the signer.
        payee = BuildScriptForDestination(info.pubKeyCollateralAddress.GetID());
        return true;
    });
}

// Replaces the three callbacks set by InstallVposProduction with empty ones. The hooks from
// SetVposHooks and the last selection height stay as they are.
void UninstallVposProduction()
{
    SetVposSelector({});
    SetVposBlockCheck({});
    SetVposCoinbasePayee({});
}

// Lets a test repeat a regular selection at a height used before. Height 0 itself then counts as
// already selected.
void ResetVposSelectionForTesting() { g_nLastSelectMasterNodeHeight = 0; }

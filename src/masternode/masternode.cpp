/*
 * Keeps the record of one masternode up to date: it tests the collateral, scores the entry against
 * a block hash, finds its last payment and derives its state. A ping enters through
 * CheckAndUpdate, is tested against the entry, stored in lastPing, and then Check(true) recomputes
 * nState, which decides whether the ping is relayed. Check draws on the collateral rule, the age
 * of the last ping and the mnhooks calls, and IsPayable reads the state it left. Check takes cs
 * first and then only tries g_chainLock, while the ping path holds g_chainLock first and takes cs
 * inside Check, so a blocking wait in Check could deadlock.
 */
#include <masternode/masternode.h>

#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <consensus/forkconsensus.h>
#include <consensus/subsidy.h>
#include <masternode/mnhooks.h>
#include <net/localaddr.h>
#include <node/blockstorage.h>
#include <node/chainstate.h>
#include <primitives/block.h>
#include <primitives/coinvalue.h>
#include <primitives/hash.h>
#include <primitives/streams.h>
#include <script/standard.h>
#include <storage/coinentry.h>
#include <util/logging.h>
#include <util/shutdown.h>
#include <util/time.h>
#include <util/timedata.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <map>
#include <set>

std::atomic<bool> fFeeDeploymentLockedIn{false};

namespace {

// While this spork is on, a masternode whose watchdog expired is not paid.
constexpr int SPORK_REQUIRE_WATCHDOG = 10013;

// GetLockMonth's span is empty exactly when it throws for "below one month"; the same span rule,
// without the division.
bool LockSpanIsEmpty(int32_t nTxHeight, const CTxOut& out, int32_t nTxVersion)
{
    const int64_t U = out.nUnlockedHeight;
    const int64_t H = nTxHeight;
    // From the VPOS start height on, or for a transaction version above 102, the unlock height is
    // compared directly. Otherwise it is scaled by the spacing ratio first: with a ratio of 5,
    // unlock height 100 is an empty span for a transaction at height 500.
    if (nTxVersion > 102 || nTxHeight < g_nStartVPOSHeight) return U == H;
    return U <= H && Params().GetConsensus().BlockSpacingRatio() * U == H;
}

} // namespace

int64_t MasternodeSecondsBetween(int64_t nEarlier, int64_t nLater)
{
    int64_t nResult = 0;
    // The builtin returns true when the difference does not fit, so the plain result is used only
    // when it is exact.
    if (!__builtin_sub_overflow(nLater, nEarlier, &nResult)) return nResult;
    // Overflow needs operands of opposite sign, so comparing them tells which end was passed: from
    // the int64 minimum to 1 gives the maximum, the reverse gives the minimum.
    return nLater > nEarlier ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

CollateralCheckResult CheckCollateralLock(int32_t nTxHeight, const CTxOut& out, int32_t nTxVersion)
{
    int32_t nMonths = 0;
    try {
        // GetLockMonth throws for spans outside its range. The handler separates the two ends: an
        // empty span is too short, anything else that throws is NotFound, which Check treats as a
        // spent collateral.
        nMonths = GetLockMonth(nTxHeight, out, nTxVersion);
    } catch (const std::exception&) {
        // Out of 1..120 months: never let it leave the checks (they run on the message thread).
        return LockSpanIsEmpty(nTxHeight, out, nTxVersion) ? CollateralCheckResult::LockTooShort
                                                           : CollateralCheckResult::NotFound;
    }
    // The bound is exclusive: 5 months gives LockTooShort, 6 months gives Ok.
    return nMonths > MASTERNODE_COLLATERAL_MIN_MONTHS_EXCLUSIVE ? CollateralCheckResult::Ok
                                                                : CollateralCheckResult::LockTooShort;
}

// ---- CMasternodeInfo -----------------------------------------------------------------------

int CMasternodeInfo::GetLockedActiveTime(int nHeight) const
{
    // A negative height is the default of -1, meaning that the collateral's height was never
    // filled in.
    if (nLockedTxHeight < 0) {
        LogPrintCategory(nullptr, "VPOS_Warning:masternode(ip:%s,vin:%s) tx height not found,height:%d,locked tx height:%d\n",
                         addr.ToStringHost(), vin.ToString(), nHeight, nLockedTxHeight);
        return 0;
    }
    if (nLockedTxHeight > nHeight) {
        LogPrintCategory(nullptr,
                         "VPOS_Error:masternode(ip:%s,vin:%s) height error,curr height(%d) is less than locked tx height(%d)\n",
                         addr.ToStringHost(), vin.ToString(), nHeight, nLockedTxHeight);
        return 0;
    }
    // Blocks elapsed times the block spacing: locked at 900 and asked at 1000, the result is 100
    // spacings. Equal heights give 0, the same value as the two failure cases above.
    return static_cast<int>((nHeight - nLockedTxHeight) * Params().GetConsensus().nVposBlockSpacing);
}

// ---- Construction --------------------------------------------------------------------------

CMasternode::CMasternode()
{
    // The base class defaults to state 0, which is PRE_ENABLED, so a new entry has to be set to
    // ENABLED explicitly.
    nState = MASTERNODE_ENABLED;
    nProtocolVersion = MASTERNODE_PROTOCOL_VERSION;
    sigTime = GetAdjustedTime();
}

// Delegates to the default constructor first, so the entry also starts ENABLED with the current
// adjusted time as sigTime; only the protocol version set there is replaced.
CMasternode::CMasternode(const CNetworkEndpoint& addrNew, const COutPoint& outpoint, const CPubKey& pubKeyCollateralAddressNew,
                         const CPubKey& pubKeyMasternodeNew, int nProtocolVersionIn)
    : CMasternode()
{
    vin = CTxIn(outpoint);
    addr = addrNew;
    pubKeyCollateralAddress = pubKeyCollateralAddressNew;
    pubKeyMasternode = pubKeyMasternodeNew;
    nProtocolVersion = nProtocolVersionIn;
}

// The mutex is not copied: the new object gets its own cs, and CopyFrom transfers the data fields.
CMasternode::CMasternode(const CMasternode& other) : CMasternodeInfo() { CopyFrom(other); }

CMasternode& CMasternode::operator=(const CMasternode& other)
{
    if (this != &other) CopyFrom(other);
    return *this;
}

// Copies field by field under the source's lock; the lock of the destination is not taken here. A
// field added to CMasternode must be added here too, or copies silently lose it, while fields of
// CMasternodeInfo come along with the base assignment.
void CMasternode::CopyFrom(const CMasternode& other)
{
    LockGuard<RecursiveMutex> lock(other.cs);
    static_cast<CMasternodeInfo&>(*this) = static_cast<const CMasternodeInfo&>(other);
    lastPing = other.lastPing;
    vchSig = other.vchSig;
    hashCollateralConfirmedBlock = other.hashCollateralConfirmedBlock;
    nLastPaidHeight = other.nLastPaidHeight;
    nPoSeScore = other.nPoSeScore;
    nBannedTillHeight = other.nBannedTillHeight;
    fMixingAllowed = other.fMixingAllowed;
    fTestEntry = other.fTestEntry;
    mapVotedGovernanceObjects = other.mapVotedGovernanceObjects;
}

CMasternodeInfo CMasternode::ToInfo() const
{
    LockGuard<RecursiveMutex> lock(cs);
    // Slices the entry down to its base part. The ping time lives in lastPing, so it has to be
    // filled in separately, and fValid sets the result apart from a default-constructed info.
    CMasternodeInfo info = *this;
    info.nLastPingTime = lastPing.sigTime;
    info.fValid = true;
    return info;
}

// ---- Small queries -------------------------------------------------------------------------

std::string CMasternode::StateName(int nStateIn)
{
    switch (nStateIn) {
    case MASTERNODE_PRE_ENABLED: return "PRE_ENABLED";
    case MASTERNODE_ENABLED: return "ENABLED";
    case MASTERNODE_EXPIRED: return "EXPIRED";
    case MASTERNODE_OUTPOINT_SPENT: return "OUTPOINT_SPENT";
    case MASTERNODE_UPDATE_REQUIRED: return "UPDATE_REQUIRED";
    case MASTERNODE_WATCHDOG_EXPIRED: return "WATCHDOG_EXPIRED";
    case MASTERNODE_NEW_START_REQUIRED: return "NEW_START_REQUIRED";
    case MASTERNODE_POSE_BAN: return "POSE_BAN";
    // nState is also read from a stream as a plain integer, so values outside the enum can reach
    // this point.
    default: return "UNKNOWN";
    }
}

bool CMasternode::IsPayable() const
{
    if (nState == MASTERNODE_ENABLED) return true;
    // An expired watchdog blocks payment only while the spork is on; with it off, such an entry is
    // paid like an enabled one.
    return nState == MASTERNODE_WATCHDOG_EXPIRED && !mnhooks::IsSporkActive(SPORK_REQUIRE_WATCHDOG);
}

// The limit is strict: for a ping signed at 1000 and a limit of 540, time 1539 is within and 1540
// is not. A ping signed later than nTime gives a negative gap and counts as within.
bool CMasternode::PingedWithin(int64_t nSeconds, int64_t nTime) const
{
    if (lastPing.IsEmpty()) return false;
    if (nTime == -1) nTime = GetAdjustedTime();
    return MasternodeSecondsBetween(lastPing.sigTime, nTime) < nSeconds;
}

bool CMasternode::IsUsableAddress(const CNetworkEndpoint& addrIn)
{
    // Regtest accepts every address, so local test nodes can use loopback or private ones.
    if (Params().NetworkName() == "regtest") return true;
    return addrIn.IsIPv4() && IsAddressReachable(addrIn) && addrIn.IsPublicRoutable();
}

bool CMasternode::IsOurOwn() const
{
    COutPoint outpoint;
    CPubKey pubKeyLocal;
    // Only the masternode key decides; the outpoint is fetched because the call needs somewhere to
    // put it.
    return mnhooks::GetLocalMasternode(outpoint, pubKeyLocal) && pubKeyLocal == pubKeyMasternode;
}

uint256 CMasternode::GetAnnouncementHash() const
{
    CHashStream ss(SER_GETHASH, MASTERNODE_PROTOCOL_VERSION);
    // The order of the fields is part of the hash. The ping path uses the result to find the
    // stored announcement, so a change here would break that match.
    ss << vin << pubKeyCollateralAddress << sigTime;
    return ss.GetHash();
}

// ---- Score ---------------------------------------------------------------------------------

arith_uint256 CMasternode::ComputeScore(const uint256& blockHash) const
{
    // The two formulas give unrelated scores for the same entry and block, so rankings made on
    // different sides of this switch cannot be compared.
    if (fFeeDeploymentLockedIn) {
        CHashStream ss(SER_GETHASH, MASTERNODE_PROTOCOL_VERSION);
        ss << vin.prevout.hash << vin.prevout.n << hashCollateralConfirmedBlock << blockHash;
        return ArithFromUint256(ss.GetHash());
    }
    // Adding the output index to the transaction hash gives outputs of one transaction different
    // inputs, and so different scores.
    const uint256 aux = Uint256FromArith(ArithFromUint256(vin.prevout.hash) + arith_uint256(vin.prevout.n));
    const uint256 h2 = DoubleSha256(blockHash.begin(), blockHash.end());
    unsigned char both[64];
    // The second hash covers 64 bytes: the block hash in the first 32 and the outpoint value in
    // the last 32.
    std::memcpy(both, blockHash.begin(), 32);
    std::memcpy(both + 32, aux.begin(), 32);
    const uint256 h3 = DoubleSha256(both, both + 64);
    const arith_uint256 a2 = ArithFromUint256(h2);
    const arith_uint256 a3 = ArithFromUint256(h3);
    // The score is the absolute difference. The type is unsigned, so the smaller value must be
    // subtracted from the larger or the result would wrap: 5 and 9 give 4 either way round.
    return a3 > a2 ? a3 - a2 : a2 - a3;
}

// ---- Collateral ----------------------------------------------------------------------------

CollateralCheckResult CMasternode::CheckCollateralCoins(const CCoinsEntry& coins, uint32_t nIndex)
{
    // Has to come before vout is indexed, since nIndex comes from the caller.
    if (!coins.IsAvailable(nIndex)) return CollateralCheckResult::NotFound;
    const CTxOut& out = coins.vout[nIndex];
    if (!HasCollateralReserve(out)) return CollateralCheckResult::NotFound;
    // The order of the tests decides the result: an output without the reserve is NotFound
    // whatever its value, and the lock is examined only once the amount matches exactly.
    if (out.nValue != MASTERNODE_COLLATERAL_AMOUNT) return CollateralCheckResult::WrongAmount;
    return CheckCollateralLock(coins.nTxHeight, out, coins.nTxVersion);
}

CollateralCheckResult CMasternode::CheckCollateralOutput(const COutPoint& outpoint, int& nHeightRet)
{
    CCoinsEntry coins;
    if (!GetUnspentCoins(outpoint, coins)) return CollateralCheckResult::NotFound;
    const CollateralCheckResult result = CheckCollateralCoins(coins, outpoint.n);
    // nHeightRet is written only on Ok; on any other result the caller's value stays as it was.
    if (result == CollateralCheckResult::Ok) nHeightRet = coins.nTxHeight;
    return result;
}

CollateralCheckResult CMasternode::CheckCollateralOutput(const COutPoint& outpoint)
{
    int nHeight = 0;
    return CheckCollateralOutput(outpoint, nHeight);
}

// ---- State check ---------------------------------------------------------------------------

void CMasternode::Check(bool fForce)
{
    LockGuard<RecursiveMutex> lock(cs);
    if (IsShutdownRequested()) return;
    // Calls less than 5 seconds after the last check do nothing unless forced. The time is stamped
    // before the exits below, so a check that gave up on the chain lock also waits out the
    // interval.
    if (!fForce && GetTime() - nLastCheckedTime < CHECK_INTERVAL_SECONDS) return;
    nLastCheckedTime = GetTime();

    const std::string strOutpoint = vin.prevout.ToHashIndexString();
    LogPrintCategory("masternode", "CMasternode::Check -- Masternode %s is in %s state\n", strOutpoint, StateText());

    // A spent collateral is final: no later check moves the entry out of this state.
    if (nState == MASTERNODE_OUTPOINT_SPENT) return;

    int nHeight = 0;
    // A test entry skips the collateral lookup, and nHeight then stays 0 for the ban logic below.
    if (!fTestEntry) {
        // The list manager may hold the chain lock on another thread; never wait for it here.
        if (!g_chainLock.try_lock()) return;
        int nCollateralHeight = 0;
        // Only NotFound marks the collateral as spent; WrongAmount and LockTooShort leave the
        // state to the rules below.
        if (CheckCollateralOutput(vin.prevout, nCollateralHeight) == CollateralCheckResult::NotFound) {
            g_chainLock.unlock();
            nState = MASTERNODE_OUTPOINT_SPENT;
            LogPrintCategory("masternode", "CMasternode::Check -- Failed to find Masternode UTXO, masternode=%s\n", strOutpoint);
            return;
        }
        // The height must be read before the unlock. The lock is held by hand, so each path out of
        // this block has to release it.
        nHeight = chainActive.Height();
        g_chainLock.unlock();
    }

    // A ban lasts one block per list entry: at height 1000 with 300 entries it ends at 1300. The
    // score then drops by one, so 5 becomes 4 and the entry is judged afresh below. A score of 7
    // becomes 6, and the next check that gets this far bans it again.
    if (nState == MASTERNODE_POSE_BAN) {
        if (nHeight < nBannedTillHeight) return;
        LogPrintCategory(nullptr, "CMasternode::Check -- Masternode %s is unbanned and back in list now\n", strOutpoint);
        if (nPoSeScore > -POSE_BAN_SCORE) nPoSeScore--;
    } else if (nPoSeScore >= POSE_BAN_SCORE) {
        nState = MASTERNODE_POSE_BAN;
        nBannedTillHeight = nHeight + mnhooks::ListSize();
        LogPrintCategory(nullptr, "CMasternode::Check -- Masternode %s is banned till block %d now\n", strOutpoint,
                         nBannedTillHeight);
        return;
    }

    const int nPrevState = nState;
    const bool fOurOwn = IsOurOwn();
    int nNewState = MASTERNODE_ENABLED;
    bool fDecided = false;

    // An outdated protocol outranks every ping and watchdog rule. This node's own entry must also
    // carry the current version, even where the payment minimum is lower.
    if (nProtocolVersion < mnhooks::MinPaymentProtocol() || (fOurOwn && nProtocolVersion < MASTERNODE_PROTOCOL_VERSION)) {
        nNewState = MASTERNODE_UPDATE_REQUIRED;
        fDecided = true;
    }

    // Until the list is synced, a missing recent ping may only mean that it has not arrived yet.
    // Other nodes' entries are therefore not expired for it, and ones already expired keep their
    // state until a ping comes.
    const bool fWaitingForPing = !mnhooks::IsListSynced() && !PingedWithin(MIN_PING_INTERVAL);
    if (!fDecided && fWaitingForPing && !fOurOwn) {
        if (nState == MASTERNODE_EXPIRED || nState == MASTERNODE_WATCHDOG_EXPIRED || nState == MASTERNODE_NEW_START_REQUIRED) {
            LogPrintCategory("masternode", "CMasternode::Check -- Masternode %s is in %s state, waiting for ping\n",
                             strOutpoint, StateText());
            return;
        }
    } else if (!fDecided) {
        // The limits are tried from worst to mildest. A ping 4 hours old means NEW_START_REQUIRED;
        // one 70 minutes old passes the 3 hour limit but not the 65 minute one, so it means
        // EXPIRED unless the watchdog rule applies first.
        if (!PingedWithin(RESTART_NEEDED_SECONDS)) {
            nNewState = MASTERNODE_NEW_START_REQUIRED;
            fDecided = true;
        } else {
            const int64_t nNow = GetAdjustedTime();
            const bool fWatchdogExpired =
                mnhooks::IsSyncFinished() && mnhooks::IsWatchdogActive() && MasternodeSecondsBetween(nTimeLastWatchdogVote, nNow) > WATCHDOG_MAX_SECONDS;
            LogPrintCategory("masternode",
                             "CMasternode::Check -- outpoint=%s, nTimeLastWatchdogVote=%d, GetAdjustedTime()=%d, fWatchdogExpired=%d\n",
                             strOutpoint, nTimeLastWatchdogVote, nNow, fWatchdogExpired);
            if (fWatchdogExpired) {
                nNewState = MASTERNODE_WATCHDOG_EXPIRED;
                fDecided = true;
            } else if (!PingedWithin(PING_EXPIRY_SECONDS)) {
                nNewState = MASTERNODE_EXPIRED;
                fDecided = true;
            }
        }
    }

    if (!fDecided) {
        // An entry is PRE_ENABLED until a ping is signed at least 10 minutes after the
        // announcement: with sigTime 1000, a ping at 1300 leaves it PRE_ENABLED and one at 1600
        // makes it ENABLED.
        nNewState = MasternodeSecondsBetween(sigTime, lastPing.sigTime) < MIN_PING_INTERVAL ? MASTERNODE_PRE_ENABLED : MASTERNODE_ENABLED;
    }

    nState = nNewState;
    if (nState != nPrevState) {
        LogPrintCategory("masternode", "CMasternode::Check -- Masternode %s is in %s state now\n", strOutpoint, StateText());
    }
}

// ---- Last payment --------------------------------------------------------------------------

void CMasternode::UpdateLastPaidBlock(const CBlockIndex* pindex, int nMaxBlocksToScanBack)
{
    if (!pindex) return;
    const CScript payee = BuildScriptForDestination(pubKeyCollateralAddress.GetID());
    const ConsensusParams& consensus = Params().GetConsensus();

    const CBlockIndex* p = pindex;
    // Walks from the given block towards older ones and stops at the payment already known, so an
    // older payment never replaces a newer one. Skipped blocks count towards the scan limit too.
    for (int i = 0; p && p->nHeight > nLastPaidHeight && i < nMaxBlocksToScanBack; i++, p = p->pprev) {
        // Asked before the block is loaded, which spares a disk read where the payee lacks the
        // votes.
        if (!mnhooks::PayeeHasVotes(p->nHeight, payee, 2)) continue;
        // A block that cannot be read counts as scanned; the search steps back past it.
        CBlock block;
        if (!ReadBlockFromDisk(block, p, consensus) || block.vtx.empty()) continue;
        const CTransaction& coinbase = block.vtx[0];
        // The expected share depends on the height and on the coinbase total. Script and amount
        // must both match, so another output to the same key is not taken for a masternode
        // payment.
        const CAmount nPayment = GetMasternodePaymentAmount(p->nHeight, coinbase.GetValueOut());
        for (const CTxOut& out : coinbase.vout) {
            if (out.scriptPubKey == payee && out.nValue == nPayment) {
                nLastPaidHeight = p->nHeight;
                nLastPaidTime = p->GetBlockTime();
                LogPrintCategory("masternode",
                                 "CMasternode::UpdateLastPaidBlock -- searching for block with payment to %s -- found new %d\n",
                                 vin.prevout.ToHashIndexString(), nLastPaidHeight);
                return;
            }
        }
    }
}

void CMasternode::UpdateLastPaidBlocks(const std::vector<CMasternode*>& vEntries, const CBlockIndex* pindex, int nMaxBlocksToScanBack)
{
    if (!pindex || vEntries.empty()) return;
    const ConsensusParams& consensus = Params().GetConsensus();
    // Several entries can share one collateral key, so each script maps to a list.
    std::map<CScript, std::vector<CMasternode*>> mapByPayee;
    int nLowestPaid = std::numeric_limits<int>::max();
    for (CMasternode* mn : vEntries) {
        mapByPayee[BuildScriptForDestination(mn->pubKeyCollateralAddress.GetID())].push_back(mn);
        // The walk must go back far enough for the entry paid longest ago: with last payments at
        // 500 and 800 it may reach 501, and the height test in the inner loop protects the entry
        // at 800.
        nLowestPaid = std::min(nLowestPaid, static_cast<int>(mn->nLastPaidHeight));
    }
    std::set<const CMasternode*> setFound;

    const CBlockIndex* p = pindex;
    for (int i = 0; p && p->nHeight > nLowestPaid && i < nMaxBlocksToScanBack && setFound.size() < vEntries.size(); i++, p = p->pprev) {
        CBlock block;
        if (!ReadBlockFromDisk(block, p, consensus) || block.vtx.empty()) continue;
        const CTransaction& coinbase = block.vtx[0];
        const CAmount nPayment = GetMasternodePaymentAmount(p->nHeight, coinbase.GetValueOut());
        // The loop does not stop at a match, because another output may pay a different payee.
        for (const CTxOut& out : coinbase.vout) {
            if (out.nValue != nPayment) continue;
            const auto it = mapByPayee.find(out.scriptPubKey);
            if (it == mapByPayee.end()) continue;
            // As for a single entry: the newest block above its last payment that pays it and whose payee had votes.
            if (!mnhooks::PayeeHasVotes(p->nHeight, out.scriptPubKey, 2)) continue;
            for (CMasternode* mn : it->second) {
                // The height test runs first, so an entry joins setFound only when it is about to
                // be updated. The size of the set is then the number of settled entries, which
                // lets the outer loop end early.
                if (mn->nLastPaidHeight >= p->nHeight || !setFound.insert(mn).second) continue;
                mn->nLastPaidHeight = p->nHeight;
                mn->nLastPaidTime = p->GetBlockTime();
                LogPrintCategory("masternode", "CMasternode::UpdateLastPaidBlock -- searching for block with payment to %s -- found new %d\n",
                                 mn->vin.prevout.ToHashIndexString(), mn->nLastPaidHeight);
            }
        }
    }
}

// ---- Watchdog and governance votes ----------------------------------------------------------

void CMasternode::SetWatchdogVoteTime(int64_t nVoteTime)
{
    LockGuard<RecursiveMutex> lock(cs);
    // Zero, the default argument, stands for the current adjusted time.
    nTimeLastWatchdogVote = nVoteTime == 0 ? GetAdjustedTime() : nVoteTime;
}

void CMasternode::CountGovernanceVote(const uint256& hashObject)
{
    // The first vote on an object creates its counter at 0, so it ends up at 1.
    ++mapVotedGovernanceObjects[hashObject];
}

void CMasternode::ForgetGovernanceObject(const uint256& hashObject) { mapVotedGovernanceObjects.erase(hashObject); }

void CMasternode::MarkVotedObjectsDirty()
{
    // The keys are copied first, so a hook that changes the map cannot invalidate the iteration.
    std::vector<uint256> vecDirty;
    vecDirty.reserve(mapVotedGovernanceObjects.size());
    for (const auto& entry : mapVotedGovernanceObjects) vecDirty.push_back(entry.first);
    for (const uint256& hash : vecDirty) mnhooks::MarkGovernanceObjectDirty(hash);
}

// ---- The ping against its entry --------------------------------------------------------------
// Defined here rather than with the ping: it works on the entry, whose header includes the ping's.

bool CMasternodePing::CheckAndUpdate(CMasternode* pmn, bool fFromNewBroadcast, int& nBanScore, CConnman& connman)
{
    // Held across the whole check, because the block index and the active chain are read in it.
    // The callback given below writes the accepted ping into the stored announcement.
    LockGuard<RecursiveMutex> lock(g_chainLock);
    return CheckAndUpdateLocked(pmn, fFromNewBroadcast, nBanScore, connman, [this, pmn] {
        mnhooks::UpdateSeenAnnouncementPing(pmn->GetAnnouncementHash(), *this);
    });
}

// Expects the caller to hold g_chainLock. A false result does not prove that nothing changed: the
// ping is stored before the final state test, so it can be kept without being relayed.
bool CMasternodePing::CheckAndUpdateLocked(CMasternode* pmn, bool fFromNewBroadcast, int& nBanScore, CConnman& connman,
                                           const std::function<void()>& storeSeen) const
{
    nBanScore = 0;
    if (!SimpleCheckLocked(nBanScore)) return false;

    const std::string strOutpoint = vin.prevout.ToHashIndexString();
    if (pmn == nullptr) {
        LogPrintCategory("masternode", "CMasternodePing::CheckAndUpdate -- Couldn't find Masternode entry, masternode=%s\n",
                         strOutpoint);
        return false;
    }

    // A ping that comes with a new announcement skips these tests, since the entry's current state
    // may be the very one the announcement is meant to end.
    if (!fFromNewBroadcast) {
        if (pmn->nState == CMasternode::MASTERNODE_UPDATE_REQUIRED) {
            LogPrintCategory("masternode", "CMasternodePing::CheckAndUpdate -- masternode protocol is outdated, masternode=%s\n",
                             strOutpoint);
            return false;
        }
        if (pmn->nState == CMasternode::MASTERNODE_NEW_START_REQUIRED) {
            LogPrintCategory("masternode",
                             "CMasternodePing::CheckAndUpdate -- masternode is completely expired, new start is required, masternode=%s\n",
                             strOutpoint);
            return false;
        }
    }

    const BlockMap::const_iterator it = mapBlockIndex.find(blockHash);
    // A block this node does not know is not refused here; only a known one too far below the tip
    // is. With a limit of 10 and the tip at 1000, height 989 fails and 990 passes.
    if (it != mapBlockIndex.end() && it->second && it->second->nHeight < chainActive.Height() - MASTERNODE_PING_MAX_BLOCK_AGE) {
        LogPrintCategory(nullptr,
                         "CMasternodePing::CheckAndUpdate -- Masternode ping is invalid, block hash is too old: masternode=%s  blockHash=%s\n",
                         strOutpoint, blockHash.ToString());
        return false;
    }

    LogPrintCategory("masternode", "CMasternodePing::CheckAndUpdate -- New ping: masternode=%s  blockHash=%s  sigTime=%d\n",
                     strOutpoint, blockHash.ToString(), sigTime);

    // Signing times are compared, not arrival times, and the gap must be at least 540 seconds. A
    // repeated or older ping has a zero or negative gap and is refused as well.
    if (pmn->PingedWithin(CMasternode::MIN_PING_INTERVAL - 60, sigTime)) {
        LogPrintCategory("masternode", "CMasternodePing::CheckAndUpdate -- Masternode ping arrived too early, masternode=%s\n",
                         strOutpoint);
        return false;
    }

    // Nothing in the entry has been touched up to here, so a ping with a bad signature leaves it
    // unchanged.
    if (!CheckSignature(pmn->pubKeyMasternode, nBanScore)) return false;

    // Measures the previous ping, so it must run before lastPing is replaced. An entry never
    // pinged, or last pinged 1950 or more seconds ago, counts as sync progress.
    if (!mnhooks::IsListSynced() && !pmn->PingedWithin(CMasternode::PING_EXPIRY_SECONDS / 2)) {
        LogPrintCategory("masternode", "CMasternodePing::CheckAndUpdate -- bumping sync timeout, masternode=%s\n", strOutpoint);
        mnhooks::BumpSyncActivity("CMasternodePing::CheckAndUpdate");
    }

    LogPrintCategory("masternode", "CMasternodePing::CheckAndUpdate -- Masternode ping accepted, masternode=%s\n", strOutpoint);
    // Must precede Check, which derives the state from lastPing.
    pmn->lastPing = *this;

    // The stored announcement of this masternode carries its newest ping too.
    if (storeSeen) storeSeen();

    // Forced, because the 5 second limit could otherwise leave the old state in place for the test
    // below.
    pmn->Check(true);
    const int nState = pmn->nState;
    // The ping is passed on only in these three states. In others, such as PRE_ENABLED or
    // POSE_BAN, it stays stored but the result is false.
    if (nState == CMasternode::MASTERNODE_ENABLED || nState == CMasternode::MASTERNODE_EXPIRED ||
        nState == CMasternode::MASTERNODE_WATCHDOG_EXPIRED) {
        LogPrintCategory("masternode", "CMasternodePing::CheckAndUpdate -- Masternode ping acceepted and relayed, masternode=%s\n",
                         strOutpoint);
        Relay(connman);
        return true;
    }
    return false;
}

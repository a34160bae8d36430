#ifndef VESK_MASTERNODE_MASTERNODE_H
#define VESK_MASTERNODE_MASTERNODE_H

#include <key/pubkey.h>
#include <masternode/mnping.h>
#include <net/netaddress.h>
#include <primitives/arith_uint256.h>
#include <primitives/serialize.h>
#include <primitives/transaction.h>
#include <primitives/uint256.h>
#include <util/sync.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CBlockIndex;
class CConnman;
class CCoinsEntry;
class CMasternodeBroadcast;

/** Protocol version this node's masternode records carry. */
static constexpr int MASTERNODE_PROTOCOL_VERSION = 70210;

/** Exactly this much locks a masternode collateral. */
static constexpr int64_t MASTERNODE_COLLATERAL_AMOUNT = 100000000000LL;
/** A collateral must be locked for more months than this. */
static constexpr int32_t MASTERNODE_COLLATERAL_MIN_MONTHS_EXCLUSIVE = 5;

/**
 * Set while version-bits deployment 2 (the fee deployment) is locked in or active for the block
 * after the tip; from then on a score also commits to the collateral's confirmation block. The
 * masternode notification adapter keeps it; false until then.
 */
extern std::atomic<bool> fFeeDeploymentLockedIn;

enum class CollateralCheckResult : int {
    Ok = 0,
    NotFound = 1,
    WrongAmount = 2,
    LockTooShort = 3,
};

/**
 * later - earlier in seconds, saturated at the int64 range: signing times come from peers and
 * may be anything, and a plain difference of two of them can overflow.
 */
int64_t MasternodeSecondsBetween(int64_t nEarlier, int64_t nLater);

/** The lock part of the collateral rule: more than 5 months; a span past 120 months counts as NotFound. */
CollateralCheckResult CheckCollateralLock(int32_t nTxHeight, const CTxOut& out, int32_t nTxVersion);

/** What the list hands out about an entry: a plain copy of its first part. */
class CMasternodeInfo
{
public:
    enum State : int32_t {
        MASTERNODE_PRE_ENABLED = 0,
        MASTERNODE_ENABLED = 1,
        MASTERNODE_EXPIRED = 2,
        MASTERNODE_OUTPOINT_SPENT = 3,
        MASTERNODE_UPDATE_REQUIRED = 4,
        MASTERNODE_WATCHDOG_EXPIRED = 5,
        MASTERNODE_NEW_START_REQUIRED = 6,
        MASTERNODE_POSE_BAN = 7,
    };

    int32_t nState = 0;
    int32_t nProtocolVersion = 0;
    int64_t sigTime = 0;
    CTxIn vin{COutPoint()};
    CNetworkEndpoint addr;
    CPubKey pubKeyCollateralAddress;
    CPubKey pubKeyMasternode;
    int64_t nTimeLastWatchdogVote = 0;
    int64_t nLastMxq = 0;
    int64_t nLastCheckedTime = 0;
    int64_t nLastPaidTime = 0;
    int64_t nLastPingTime = 0;
    bool fValid = false;
    int32_t nLockedTxHeight = -1;

    /** Seconds the collateral has been locked at the height, at the VPOS-era block spacing; 0 when unknown. */
    int GetLockedActiveTime(int nHeight) const;
    uint32_t GetCollateralAge(int nHeight) const { return static_cast<uint32_t>(GetLockedActiveTime(nHeight)); }
};

/** One entry of the masternode list, keyed there by its collateral outpoint. */
class CMasternode : public CMasternodeInfo
{
public:
    static constexpr int64_t CHECK_INTERVAL_SECONDS = 5;
    static constexpr int64_t MIN_PING_INTERVAL = 10 * 60;
    static constexpr int64_t PING_EXPIRY_SECONDS = 65 * 60;
    static constexpr int64_t RESTART_NEEDED_SECONDS = 3 * 60 * 60;
    static constexpr int64_t WATCHDOG_MAX_SECONDS = 120 * 60;
    static constexpr int POSE_BAN_SCORE = 5;

    mutable RecursiveMutex cs;
    CMasternodePing lastPing;
    std::vector<unsigned char> vchSig;
    uint256 hashCollateralConfirmedBlock;
    int32_t nLastPaidHeight = 0;
    int32_t nPoSeScore = 0;
    int32_t nBannedTillHeight = 0;
    bool fMixingAllowed = true;
    bool fTestEntry = false;
    std::map<uint256, int32_t> mapVotedGovernanceObjects;

    CMasternode();
    CMasternode(const CNetworkEndpoint& addrNew, const COutPoint& outpoint, const CPubKey& pubKeyCollateralAddressNew,
                const CPubKey& pubKeyMasternodeNew, int nProtocolVersionIn);
    /** The announced fields of an announcement; everything else as a new entry. */
    explicit CMasternode(const CMasternodeBroadcast& mnb);
    CMasternode(const CMasternode& other);
    CMasternode& operator=(const CMasternode& other);

    CMasternodeInfo ToInfo() const;
    CMasternodeInfo GetInfo() const { return ToInfo(); }

    static std::string StateName(int nStateIn);
    std::string StateText() const { return StateName(nState); }
    std::string StatusText() const { return StateName(nState); }
    std::string GetStateString() const { return StateName(nState); }

    bool IsPayable() const;
    /** False for an entry never pinged; else whether the last ping is less than nSeconds before nTime (-1: now). */
    bool PingedWithin(int64_t nSeconds, int64_t nTime = -1) const;
    bool IsUsableAddress() const { return IsUsableAddress(addr); }
    static bool IsUsableAddress(const CNetworkEndpoint& addrIn);

    arith_uint256 ComputeScore(const uint256& blockHash) const;
    arith_uint256 CalculateScore(const uint256& blockHash) const { return ComputeScore(blockHash); }

    /** The collateral rule against the unspent coins; nHeightRet is the collateral's block height on Ok. */
    static CollateralCheckResult CheckCollateralOutput(const COutPoint& outpoint, int& nHeightRet);
    static CollateralCheckResult CheckCollateralOutput(const COutPoint& outpoint);
    /** The same rule on an output already read from its coins record. */
    static CollateralCheckResult CheckCollateralCoins(const CCoinsEntry& coins, uint32_t nIndex);
    /** Alias of CheckCollateralOutput with the result as a number. */
    static int CheckCollateralOutpoint(const COutPoint& outpoint, int& nHeightRet)
    {
        return static_cast<int>(CheckCollateralOutput(outpoint, nHeightRet));
    }

    void Check(bool fForce = false);
    void UpdateLastPaidBlock(const CBlockIndex* pindex, int nMaxBlocksToScanBack);
    /** UpdateLastPaidBlock for many entries in one walk back from the tip: each block is read once. */
    static void UpdateLastPaidBlocks(const std::vector<CMasternode*>& vEntries, const CBlockIndex* pindex, int nMaxBlocksToScanBack);
    bool UpdateFromNewBroadcast(CMasternodeBroadcast& mnb, CConnman& connman);

    void SetWatchdogVoteTime(int64_t nVoteTime = 0);
    void CountGovernanceVote(const uint256& hashObject);
    void RecordGovernanceVote(const uint256& hashObject) { CountGovernanceVote(hashObject); }
    void ForgetGovernanceObject(const uint256& hashObject);
    void MarkVotedObjectsDirty();
    void MarkGovernanceItemsDirty() { MarkVotedObjectsDirty(); }

    /** The hash the announcement that made this entry has: input, collateral key, signing time. */
    uint256 GetAnnouncementHash() const;

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        LockGuard<RecursiveMutex> lock(cs);
        ::Serialize(s, vin);
        ::Serialize(s, addr);
        ::Serialize(s, pubKeyCollateralAddress);
        ::Serialize(s, pubKeyMasternode);
        ::Serialize(s, lastPing);
        ::Serialize(s, vchSig);
        ::Serialize(s, sigTime);
        ::Serialize(s, nLastMxq);
        ::Serialize(s, nLastCheckedTime);
        ::Serialize(s, nLastPaidTime);
        ::Serialize(s, nTimeLastWatchdogVote);
        ::Serialize(s, nState);
        ::Serialize(s, hashCollateralConfirmedBlock);
        ::Serialize(s, nLastPaidHeight);
        ::Serialize(s, nProtocolVersion);
        ::Serialize(s, nPoSeScore);
        ::Serialize(s, nBannedTillHeight);
        ::Serialize(s, fMixingAllowed);
        ::Serialize(s, fTestEntry);
        ::Serialize(s, mapVotedGovernanceObjects);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        LockGuard<RecursiveMutex> lock(cs);
        ::Unserialize(s, vin);
        ::Unserialize(s, addr);
        ::Unserialize(s, pubKeyCollateralAddress);
        ::Unserialize(s, pubKeyMasternode);
        ::Unserialize(s, lastPing);
        ::Unserialize(s, vchSig);
        ::Unserialize(s, sigTime);
        ::Unserialize(s, nLastMxq);
        ::Unserialize(s, nLastCheckedTime);
        ::Unserialize(s, nLastPaidTime);
        ::Unserialize(s, nTimeLastWatchdogVote);
        ::Unserialize(s, nState);
        ::Unserialize(s, hashCollateralConfirmedBlock);
        ::Unserialize(s, nLastPaidHeight);
        ::Unserialize(s, nProtocolVersion);
        ::Unserialize(s, nPoSeScore);
        ::Unserialize(s, nBannedTillHeight);
        ::Unserialize(s, fMixingAllowed);
        ::Unserialize(s, fTestEntry);
        ::Unserialize(s, mapVotedGovernanceObjects);
    }

private:
    void CopyFrom(const CMasternode& other);
    bool IsOurOwn() const;
};

#endif // VESK_MASTERNODE_MASTERNODE_H

#ifndef VESK_GOVERNANCE_OBJECT_H
#define VESK_GOVERNANCE_OBJECT_H

#include <governance/caches.h>
#include <governance/exception.h>
#include <governance/vote.h>
#include <governance/votefile.h>
#include <key/key.h>
#include <key/pubkey.h>
#include <primitives/amount.h>
#include <primitives/serialize.h>
#include <primitives/transaction.h>
#include <primitives/uint256.h>
#include <util/logging.h>
#include <util/sync.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include <univalue.h>

class CConnman;
class CNode;

enum GovernanceObjectType : int32_t {
    GOVERNANCE_OBJECT_UNKNOWN = 0,
    GOVERNANCE_OBJECT_PROPOSAL = 1,
    GOVERNANCE_OBJECT_TRIGGER = 2,
    GOVERNANCE_OBJECT_WATCHDOG = 3,
};

/** The fee a proposal burns in its collateral transaction. */
static constexpr CAmount GOVERNANCE_PROPOSAL_FEE_TX = 5 * ZELLS_PER_COIN;
/** Confirmations a proposal's collateral needs before the block interval changes. */
static constexpr int GOVERNANCE_FEE_CONFIRMATIONS = 6;
static constexpr size_t MAX_GOVERNANCE_OBJECT_DATA_SIZE = 16384;
/** How long a vote of an unknown masternode waits for the masternode. */
static constexpr int64_t GOVERNANCE_ORPHAN_EXPIRATION_TIME = 600;
/** Shortest time between two accepted votes of one masternode on one signal while rate checks are on. */
static constexpr int64_t GOVERNANCE_UPDATE_MIN = 3600;
/**
 * Votes of unlisted masternodes held per object. Anyone can send them, so they are bounded;
 * the oldest go first.
 */
static constexpr uint32_t MAX_ORPHAN_VOTES_PER_OBJECT = 10000;

/** A masternode's current vote on one signal. */
struct GovernanceVoteInstance {
    int32_t nOutcome = VOTE_OUTCOME_NONE;
    /** When the last vote was accepted (adjusted time): the reference of the rate limit. */
    int64_t nTime = 0;
    /** The time of the vote held. */
    int64_t nCreationTime = 0;

    SERIALIZE_METHODS(GovernanceVoteInstance, obj) { READWRITE(obj.nOutcome, obj.nTime, obj.nCreationTime); }
};

/** A masternode's current votes by signal. */
using GovernanceVoteRecord = std::map<int32_t, GovernanceVoteInstance>;

/** Orders (vote, expiry) pairs by the vote alone. */
struct OrphanVoteLess {
    bool operator()(const std::pair<CGovernanceVote, int64_t>& a, const std::pair<CGovernanceVote, int64_t>& b) const
    {
        return a.first < b.first;
    }
};

using OrphanVoteCache = CBoundedCacheMultiMap<COutPoint, std::pair<CGovernanceVote, int64_t>, OrphanVoteLess>;

/** A proposal, trigger or watchdog that masternodes vote on. */
class CGovernanceObject
{
public:
    CGovernanceObject();
    CGovernanceObject(const uint256& nParentHashIn, int32_t nRevisionIn, int64_t nTimeIn, const uint256& nCollateralHashIn,
                      const std::string& strDataIn);
    CGovernanceObject(const CGovernanceObject& other);
    CGovernanceObject& operator=(const CGovernanceObject&) = delete;

    int32_t GetObjectType() const { return nObjectType; }
    const uint256& GetParentHash() const { return nParentHash; }
    int32_t GetRevision() const { return nRevision; }
    int64_t GetCreationTime() const { return nTime; }
    int64_t GetDeletionTime() const { return nDeletionTime; }
    const uint256& GetCollateralHash() const { return nCollateralHash; }
    const CTxIn& GetMasternodeVin() const { return vinMasternode; }
    const std::vector<unsigned char>& GetSignature() const { return vchSig; }
    bool IsSetCachedLocalValidity() const { return fCachedLocalValidity; }
    const std::string& GetLocalValidityError() const { return strLocalValidityError; }
    bool IsSetCachedFunding() const { return fCachedFunding; }
    bool IsSetCachedValid() const { return fCachedValid; }
    bool IsSetCachedDelete() const { return fCachedDelete; }
    bool IsSetCachedEndorsed() const { return fCachedEndorsed; }
    bool IsSetDirtyCache() const { return fDirtyCache; }
    bool IsSetExpired() const { return fExpired; }
    bool IsUnparsable() const { return fUnparsable; }
    void SetExpired() { fExpired = true; }
    void SetDeletionTime(int64_t nTimeIn) { nDeletionTime = nTimeIn; }
    /** The votes changed under the object (masternodes left): flags and validity are recomputed. */
    void SetDirtyCache() { fDirtyCache = true; }
    void SetMasternodeOutpoint(const COutPoint& outpoint);
    /** For objects built by hand (tests, RPC); objects read from peers keep the type they carry. */
    void SetObjectType(int32_t nType) { nObjectType = nType; }

    CAmount GetCollateralFee() const;
    const std::string& GetDataHex() const { return strData; }
    std::string GetDataString() const;
    void LoadData();
    void ParseData(UniValue& valueRet) const;
    /** The object's JSON object; throws the element access error when the document has none. */
    UniValue GetDataObject() const;

    uint256 ComputeHash() const;
    std::string GetSignatureMessage() const;
    bool Sign(const CKey& keyMasternode, const CPubKey& pubKeyMasternode);
    bool CheckSignature(const CPubKey& pubKeyMasternode) const;

    /** The caller holds the chain lock. */
    bool IsCollateralValid(std::string& strError, bool& fMissingConfirmations) const;
    bool CheckLocalValidity(std::string& strError, bool& fMissingMasternode, bool& fMissingConfirmations,
                            bool fCheckCollateral) const;
    bool CheckLocalValidity(std::string& strError, bool fCheckCollateral) const;
    void UpdateLocalValidity();

    /** Steps of the collateral test that need no chain. */
    static bool CheckCollateralOutputs(const CTransaction& tx, const uint256& nExpectedHash, CAmount nFee,
                                       std::string& strError);
    static int RequiredCollateralConfirmations(int nTipHeight);
    static bool CheckCollateralConfirmations(int nConfirmations, int nRequired, std::string& strError,
                                             bool& fMissingConfirmations);

    bool ProcessVote(CNode* pfrom, const CGovernanceVote& vote, CGovernanceException& exception, CConnman& connman);
    void CheckOrphanVotes(CConnman& connman);
    int CountVotes(int32_t nSignal, int32_t nOutcome) const;
    int GetYesCount(int32_t nSignal) const { return CountVotes(nSignal, VOTE_OUTCOME_YES); }
    int GetNoCount(int32_t nSignal) const { return CountVotes(nSignal, VOTE_OUTCOME_NO); }
    int GetAbstainCount(int32_t nSignal) const { return CountVotes(nSignal, VOTE_OUTCOME_ABSTAIN); }
    int GetAbsoluteYesCount(int32_t nSignal) const { return GetYesCount(nSignal) - GetNoCount(nSignal); }
    int GetAbsoluteNoCount(int32_t nSignal) const { return GetNoCount(nSignal) - GetYesCount(nSignal); }
    void UpdateCachedFlags();
    bool GetVoteRecord(const COutPoint& outpoint, GovernanceVoteRecord& recordRet) const;
    void RemoveVotesOfMissingMasternodes();
    const CGovernanceVoteFile& GetVoteFile() const { return voteFile; }
    const OrphanVoteCache& GetOrphanVotes() const { return cacheOrphanVotes; }

    void Relay(CConnman& connman) const;

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        SerializeNetworkPart(s);
        if (s.GetType() & SER_DISK) {
            LogPrintCategory("gobject", "CGovernanceObject::SerializationOp Reading/writing votes from/to disk\n");
            ::Serialize(s, nDeletionTime);
            ::Serialize(s, fExpired);
            ::Serialize(s, mapVotesByMasternode);
            ::Serialize(s, voteFile);
            LogPrintCategory("gobject", "CGovernanceObject::SerializationOp hash = %s, vote count = %d\n",
                             ComputeHash().ToString(), voteFile.nVoteCount);
        }
    }

    template <typename Stream>
    void Unserialize(Stream& s)
    {
        ::Unserialize(s, nParentHash);
        ::Unserialize(s, nRevision);
        ::Unserialize(s, nTime);
        ::Unserialize(s, nCollateralHash);
        auto data = LIMITED_STRING<MAX_GOVERNANCE_OBJECT_DATA_SIZE>(strData);
        ::Unserialize(s, data);
        ::Unserialize(s, nObjectType);
        ::Unserialize(s, vinMasternode.prevout);
        ::Unserialize(s, vinMasternode.scriptSig);
        ::Unserialize(s, vinMasternode.nSequence);
        ::Unserialize(s, vchSig);
        if (s.GetType() & SER_DISK) {
            LogPrintCategory("gobject", "CGovernanceObject::SerializationOp Reading/writing votes from/to disk\n");
            ::Unserialize(s, nDeletionTime);
            ::Unserialize(s, fExpired);
            ::Unserialize(s, mapVotesByMasternode);
            ::Unserialize(s, voteFile);
            LogPrintCategory("gobject", "CGovernanceObject::SerializationOp hash = %s, vote count = %d\n",
                             ComputeHash().ToString(), voteFile.nVoteCount);
        }
    }

private:
    template <typename Stream>
    void SerializeNetworkPart(Stream& s) const
    {
        ::Serialize(s, nParentHash);
        ::Serialize(s, nRevision);
        ::Serialize(s, nTime);
        ::Serialize(s, nCollateralHash);
        WriteCompactSize(s, strData.size());
        if (!strData.empty()) s.write(strData.data(), strData.size());
        ::Serialize(s, nObjectType);
        ::Serialize(s, vinMasternode.prevout);
        ::Serialize(s, vinMasternode.scriptSig);
        ::Serialize(s, vinMasternode.nSequence);
        ::Serialize(s, vchSig);
    }

    /** Guards the signed text and the signature. */
    mutable RecursiveMutex cs;

    int32_t nObjectType = GOVERNANCE_OBJECT_UNKNOWN;
    uint256 nParentHash;
    int32_t nRevision = 0;
    int64_t nTime = 0;
    int64_t nDeletionTime = 0;
    uint256 nCollateralHash;
    std::string strData;
    CTxIn vinMasternode;
    std::vector<unsigned char> vchSig;
    bool fCachedLocalValidity = false;
    std::string strLocalValidityError;
    bool fCachedFunding = false;
    bool fCachedValid = true;
    bool fCachedDelete = false;
    bool fCachedEndorsed = false;
    bool fDirtyCache = true;
    bool fExpired = false;
    bool fUnparsable = false;
    std::map<COutPoint, GovernanceVoteRecord> mapVotesByMasternode;
    OrphanVoteCache cacheOrphanVotes{MAX_ORPHAN_VOTES_PER_OBJECT};
    CGovernanceVoteFile voteFile;
};

#endif // VESK_GOVERNANCE_OBJECT_H

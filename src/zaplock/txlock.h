#ifndef VESK_ZAPLOCK_TXLOCK_H
#define VESK_ZAPLOCK_TXLOCK_H

// The records of an instant transaction lock: the request (a transaction sent as "zx"), one
// masternode's vote for one of its inputs ("txlvote"), the votes of one input and the
// candidate that collects them.

#include <primitives/amount.h>
#include <primitives/serialize.h>
#include <primitives/transaction.h>
#include <primitives/uint256.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CConnman;
class CNode;

static constexpr int ZAPLOCK_MIN_PROTOCOL = 70210;
static constexpr int ZAPLOCK_VOTES_REQUIRED = 6;
static constexpr int ZAPLOCK_VOTERS = 10;
static constexpr int ZAPLOCK_RANK_HEIGHT_OFFSET = 4;
static constexpr int ZAPLOCK_CONFIRMATIONS = 6;
static constexpr size_t ZAPLOCK_WARN_INPUTS = 100;
static constexpr int64_t ZAPLOCK_VOTE_TIMEOUT = 15;
static constexpr int64_t ZAPLOCK_FAIL_TIMEOUT = 60;
static constexpr int64_t ZAPLOCK_ORPHAN_EXPIRY = 600;
static constexpr CAmount ZAPLOCK_INPUT_FEE = 100000;
static constexpr CAmount ZAPLOCK_INPUT_FEE_DEPLOYED = 10000;

/** A transaction its sender asks to have locked; stored, hashed and sent as the transaction. */
class CTxLockRequest : public CTransaction
{
public:
    CTxLockRequest() = default;
    explicit CTxLockRequest(const CTransaction& tx) : CTransaction(tx) {}

    /** Inputs unspent and old enough, value within the spork limit, final, fee paid. Takes the chain lock. */
    bool IsValid() const;
    CAmount RequiredFee() const;
    /** Every masternode allowed to vote for each input. */
    int MaxSignatureCount() const { return static_cast<int>(vin.size()) * ZAPLOCK_VOTERS; }
    bool IsSet() const;
};

class CTxLockVote
{
public:
    uint256 txHash;
    COutPoint outpoint;
    COutPoint masternodeOutpoint;
    std::vector<unsigned char> vchSig;
    // Local only.
    int32_t nHeight = -1;
    int64_t nCreatedTime;

    CTxLockVote();
    CTxLockVote(const uint256& txHashIn, const COutPoint& outpointIn, const COutPoint& masternodeOutpointIn);

    SERIALIZE_METHODS(CTxLockVote, obj) { READWRITE(obj.txHash, obj.outpoint, obj.masternodeOutpoint, obj.vchSig); }

    /** Covers the vote's first 104 wire bytes: the signature is left out. */
    uint256 GetHash() const;
    std::string GetSignedText() const;
    bool Sign();
    bool CheckSignature() const;
    /**
     * Masternode known, input unspent, rank within the voters, signature. pfBadSignature (when
     * given) tells a signature failure, the one outcome a later copy cannot change.
     */
    bool IsValid(CNode* pnode, CConnman* connman, bool* pfBadSignature = nullptr) const;
    void Relay(CConnman& connman) const;

    bool IsExpiredAt(int nHeightNow) const;
    bool IsPastLockTimeout() const;
    /** Needs the manager: a vote whose transaction is fully locked never fails. */
    bool IsFailedAttempt() const;
};

class COutPointVotes
{
public:
    COutPoint outpoint;
    std::map<COutPoint, CTxLockVote> votesByMasternode;
    bool fConflicted = false;

    COutPointVotes() = default;
    explicit COutPointVotes(const COutPoint& outpointIn) : outpoint(outpointIn) {}

    bool AddMasternodeVote(const CTxLockVote& vote);
    bool HasVoteFrom(const COutPoint& masternodeOutpoint) const;
    std::vector<CTxLockVote> ListVotes() const;
    int CountVotes() const { return fConflicted ? 0 : static_cast<int>(votesByMasternode.size()); }
    bool IsReady() const { return !fConflicted && votesByMasternode.size() >= ZAPLOCK_VOTES_REQUIRED; }
};

class CTxLockCandidate
{
public:
    int32_t nHeight = -1;
    int64_t nCreatedTime;
    CTxLockRequest request;
    std::map<COutPoint, COutPointVotes> inputVotes;

    CTxLockCandidate();
    explicit CTxLockCandidate(const CTxLockRequest& requestIn);

    uint256 GetHash() const { return request.GetHash(); }
    void AddOutpoint(const COutPoint& outpoint);
    bool AddMasternodeVote(const CTxLockVote& vote);
    bool AreAllOutpointsReady() const;
    bool HasVoteFrom(const COutPoint& outpoint, const COutPoint& masternodeOutpoint) const;
    int CountValidVotes() const;
    bool IsExpiredAt(int nHeightNow) const;
    bool IsPastLockTimeout() const;
    void MarkOutpointConflicted(const COutPoint& outpoint);
};

#endif // VESK_ZAPLOCK_TXLOCK_H

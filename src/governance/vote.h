#ifndef VESK_GOVERNANCE_VOTE_H
#define VESK_GOVERNANCE_VOTE_H

#include <key/key.h>
#include <key/pubkey.h>
#include <primitives/serialize.h>
#include <primitives/transaction.h>
#include <primitives/uint256.h>

#include <cstdint>
#include <string>
#include <vector>

class CConnman;

enum GovernanceVoteSignal : int32_t {
    VOTE_SIGNAL_NONE = 0,
    VOTE_SIGNAL_FUNDING = 1,
    VOTE_SIGNAL_VALID = 2,
    VOTE_SIGNAL_DELETE = 3,
    VOTE_SIGNAL_ENDORSED = 4,
    VOTE_SIGNAL_NOOP1 = 5,
    VOTE_SIGNAL_NOOP11 = 15,
    VOTE_SIGNAL_CUSTOM1 = 16,
    VOTE_SIGNAL_CUSTOM20 = 35,
};

enum GovernanceVoteOutcome : int32_t {
    VOTE_OUTCOME_NONE = 0,
    VOTE_OUTCOME_YES = 1,
    VOTE_OUTCOME_NO = 2,
    VOTE_OUTCOME_ABSTAIN = 3,
};

/** Hashes and signed texts of governance records are made with this stream version. */
static constexpr int GOVERNANCE_HASH_VERSION = 70210;
/** How far ahead of the adjusted time a vote may be dated. */
static constexpr int64_t GOVERNANCE_VOTE_MAX_FUTURE_SECONDS = 3600;

/** A masternode's signed outcome on one signal of one governance object. */
class CGovernanceVote
{
public:
    int32_t nVoteSignal = VOTE_SIGNAL_NONE;
    CTxIn vinMasternode;
    uint256 nParentHash;
    int32_t nVoteOutcome = VOTE_OUTCOME_NONE;
    int64_t nTime = 0;
    std::vector<unsigned char> vchSig;

    CGovernanceVote() = default;
    /** A new vote of this node, dated now (adjusted time), unsigned. */
    CGovernanceVote(const COutPoint& outpointMasternode, const uint256& nParentHashIn, int32_t nSignal, int32_t nOutcome);

    uint256 ComputeHash() const;
    /** "outpoint|parent|signal|outcome|time". */
    std::string GetSignatureMessage() const;
    bool Sign(const CKey& keyMasternode, const CPubKey& pubKeyMasternode);
    bool IsValid(bool fSignatureCheck) const;
    void Relay(CConnman& connman) const;
    std::string ToString() const;

    static int32_t ConvertVoteSignal(const std::string& strSignal);
    static int32_t ConvertVoteOutcome(const std::string& strOutcome);
    static std::string SignalToString(int32_t nSignal);
    static std::string OutcomeToString(int32_t nOutcome);

    SERIALIZE_METHODS(CGovernanceVote, obj)
    {
        READWRITE(obj.vinMasternode, obj.nParentHash, obj.nVoteOutcome, obj.nVoteSignal, obj.nTime, obj.vchSig);
    }

    // The signature takes no part: one vote signed twice is one vote.
    friend bool operator==(const CGovernanceVote& a, const CGovernanceVote& b)
    {
        return a.vinMasternode == b.vinMasternode && a.nParentHash == b.nParentHash &&
               a.nVoteOutcome == b.nVoteOutcome && a.nVoteSignal == b.nVoteSignal && a.nTime == b.nTime;
    }
    friend bool operator!=(const CGovernanceVote& a, const CGovernanceVote& b) { return !(a == b); }
    /** A total order over the fields that equality compares, in their wire order. */
    friend bool operator<(const CGovernanceVote& a, const CGovernanceVote& b);
};

#endif // VESK_GOVERNANCE_VOTE_H

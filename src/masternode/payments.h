#ifndef VESK_MASTERNODE_PAYMENTS_H
#define VESK_MASTERNODE_PAYMENTS_H

// The payment votes kept by hash and, per block height, the payees voted for with the hashes of
// their votes; from these tallies: who is to be paid at a height and whether a coinbase pays it.
// Saved to and loaded from "mnpayments.dat".

#include <masternode/paymenthooks.h>
#include <masternode/paymentvote.h>
#include <primitives/amount.h>
#include <primitives/script.h>
#include <primitives/serialize.h>
#include <primitives/transaction.h>
#include <primitives/uint256.h>
#include <util/sync.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

class CBlockIndex;
class CConnman;
class CDataStream;
class CInv;
class CNode;

/** Votes a payee needs before blocks are held to it. */
static constexpr int MN_PAYMENT_VOTES_REQUIRED = 6;
/** How far ahead of the tip votes are cast and accepted. */
static constexpr int MN_PAYMENT_VOTE_LEAD = 10;
static constexpr int MN_PAYMENT_VOTE_MAX_AHEAD = 20;
/** Received votes that failed their checks and are remembered so that a copy is not checked again. */
static constexpr size_t MAX_FAILED_PAYMENT_VOTES = 20000;
/** Inventory items per "getdata" of the low-data payment block request. */
static constexpr size_t MAX_PAYMENT_BLOCK_REQUEST = 50000;

/** One payee of one height and the hashes of the votes for it, in order of arrival. */
class CMasternodePayeeTally
{
public:
    CScript scriptPubKey;
    std::vector<uint256> vVoteHashes;

    CMasternodePayeeTally() = default;
    CMasternodePayeeTally(const CScript& payee, const uint256& hashFirstVote) : scriptPubKey(payee) { vVoteHashes.push_back(hashFirstVote); }

    int GetVoteCount() const { return static_cast<int>(vVoteHashes.size()); }

    SERIALIZE_METHODS(CMasternodePayeeTally, obj) { READWRITE(obj.scriptPubKey, obj.vVoteHashes); }
};

/** All payees of one height. Every record shares one lock for its tallies. */
class CMasternodeBlockPayees
{
public:
    static RecursiveMutex cs_payeeList;

    int32_t nBlockHeight = 0;
    std::vector<CMasternodePayeeTally> vPayeeTallies GUARDED_BY(cs_payeeList);

    CMasternodeBlockPayees() = default;
    explicit CMasternodeBlockPayees(int32_t nBlockHeightIn) : nBlockHeight(nBlockHeightIn) {}

    void AddVote(const CMasternodePaymentVote& vote) EXCLUDES(cs_payeeList);
    bool GetBestPayee(CScript& payeeRet) const EXCLUDES(cs_payeeList);
    bool HasPayeeWithVotes(const CScript& payee, int nVotesReq) const EXCLUDES(cs_payeeList);
    bool IsTransactionValid(const CTransaction& txNew) const EXCLUDES(cs_payeeList);
    std::string GetRequiredPaymentsString() const EXCLUDES(cs_payeeList);

    template <typename Stream>
    void Serialize(Stream& s) const EXCLUDES(cs_payeeList)
    {
        LockGuard<RecursiveMutex> lock(cs_payeeList);
        ::Serialize(s, nBlockHeight);
        ::Serialize(s, vPayeeTallies);
    }
    template <typename Stream>
    void Unserialize(Stream& s) EXCLUDES(cs_payeeList)
    {
        LockGuard<RecursiveMutex> lock(cs_payeeList);
        ::Unserialize(s, nBlockHeight);
        ::Unserialize(s, vPayeeTallies);
    }
};

class CMasternodePayments
{
public:
    /** The chain's block hash at a height; false when the active chain has none there. */
    using BlockHashLookup = std::function<bool(uint256&, int)>;

    const float nStorageFactor = 1.25f;
    const int nMinStoredBlocks = 5000;

    mutable RecursiveMutex cs_paymentVotes;
    mutable RecursiveMutex cs_payeeHeights;

    std::map<uint256, CMasternodePaymentVote> mapVotesByHash GUARDED_BY(cs_paymentVotes);
    std::map<int, CMasternodeBlockPayees> mapPayeesByHeight GUARDED_BY(cs_payeeHeights);
    std::map<COutPoint, int> mapLastVoteHeight GUARDED_BY(cs_paymentVotes);
    /** Diagnostics only; touched with both locks held. */
    std::map<COutPoint, int> mapMissedVotes GUARDED_BY(cs_paymentVotes);

    CMasternodePayments();

    /** 70210 while the updated-nodes spork is active, else 70206. */
    static int GetMinPaymentProtocol() { return ::GetMinPaymentProtocol(); }

    bool AddPaymentVote(const CMasternodePaymentVote& vote) EXCLUDES(cs_payeeHeights, cs_paymentVotes);
    bool HasSignedVote(const uint256& hashIn) const EXCLUDES(cs_paymentVotes);
    bool RecordVoteHeight(const COutPoint& outpoint, int nBlockHeight) EXCLUDES(cs_paymentVotes);
    bool GetBlockPayee(int nBlockHeight, CScript& payeeRet) const EXCLUDES(cs_payeeHeights);
    /** Whether the height's record gives the payee at least nVotes votes. */
    bool HasPayeeWithVotes(int nBlockHeight, const CScript& payee, int nVotes) const EXCLUDES(cs_payeeHeights);
    bool IsPayeeQueued(const CPaymentMasternodeInfo& mnInfo, int nSkipHeight) const EXCLUDES(cs_payeeHeights);
    bool IsTransactionValid(const CTransaction& txNew, int nBlockHeight) const EXCLUDES(cs_payeeHeights);
    std::string GetRequiredPaymentsString(int nBlockHeight) const EXCLUDES(cs_payeeHeights);
    int GetStorageDepth() const;
    bool HasEnoughPayeeData() const EXCLUDES(cs_payeeHeights);
    void CheckAndRemove() EXCLUDES(cs_payeeHeights, cs_paymentVotes);
    /** Forgets the last vote heights and missed-vote counts of masternodes no longer listed. */
    void DropUnlistedVoters() EXCLUDES(cs_payeeHeights, cs_paymentVotes);
    /** Erases stored votes without a signature (older cache files kept such placeholders). */
    int DropUnsignedVotes() EXCLUDES(cs_payeeHeights, cs_paymentVotes);
    /**
     * Drops tally hashes that name no stored signed vote of the tally's height and payee, then
     * tallies and records left empty: a cache file must not hand a payee votes nobody signed.
     * Answers the number of hashes dropped.
     */
    int DropUnbackedTallyHashes() EXCLUDES(cs_payeeHeights, cs_paymentVotes);
    void Clear() EXCLUDES(cs_payeeHeights, cs_paymentVotes);
    std::string ToString() const EXCLUDES(cs_payeeHeights, cs_paymentVotes);

    /** Appends the elected (or next queued) masternode's payment to a new coinbase. */
    void FillBlockPayee(CMutableTransaction& txNew, int nBlockHeight, CAmount blockReward, CTxOut& txoutMasternodeRet) const;

    // ---- Voting and vote exchange ------------------------------------------------------------

    void UpdatedBlockTip(const CBlockIndex* pindex, CConnman& connman) EXCLUDES(cs_payeeHeights, cs_paymentVotes);
    /** Votes for the height when the local masternode is one of its voters; true when a vote went out. */
    bool ProcessBlock(int nBlockHeight, CConnman& connman) EXCLUDES(cs_payeeHeights, cs_paymentVotes);
    void CheckPreviousBlockVotes(int nPrevBlockHeight) EXCLUDES(cs_payeeHeights, cs_paymentVotes);
    /** "mnget" and "mnw"; every other command is ignored. */
    void HandleMessage(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv, CConnman& connman)
        EXCLUDES(cs_payeeHeights, cs_paymentVotes);
    /** Announces the signed votes of the next twenty heights, then their number in "ssc". */
    void Sync(CNode* pnode, CConnman& connman) EXCLUDES(cs_payeeHeights, cs_paymentVotes);
    /** Asks the peer for the votes of recent heights of which too little is known. */
    void SyncLowDataPaymentBlocks(CNode* pnode, CConnman& connman) EXCLUDES(cs_payeeHeights, cs_paymentVotes);
    /** Whether this (hash, signature) pair already failed checks here that do not depend on the voter's key. */
    bool IsKnownFailedVote(const CMasternodePaymentVote& vote) const EXCLUDES(cs_paymentVotes);
    /** For inventory types 7 and 8 only: whether the item is held here and need not be asked for. */
    bool HaveInventoryItem(const CInv& inv) const EXCLUDES(cs_payeeHeights, cs_paymentVotes);
    /** Sends the "mnw" messages that answer a request for an item of type 7 or 8; false when none was sent. */
    bool ServeInventoryItem(const CInv& inv, CNode* pnode, CConnman& connman) const EXCLUDES(cs_payeeHeights, cs_paymentVotes);
    void SetLiteMode(bool fLite) { fLiteMode = fLite; }

    int GetCachedBlockHeight() const { return nCachedBlockHeight; }
    void SetCachedBlockHeight(int nHeight) { nCachedBlockHeight = nHeight; }
    /** Replaces the active-chain lookup that AddPaymentVote uses (tests and benchmarks). */
    void SetBlockHashLookup(BlockHashLookup lookup) { blockHashLookup = std::move(lookup); }

    template <typename Stream>
    void Serialize(Stream& s) const EXCLUDES(cs_payeeHeights, cs_paymentVotes)
    {
        LockGuard<RecursiveMutex> lockHeights(cs_payeeHeights);
        LockGuard<RecursiveMutex> lockVotes(cs_paymentVotes);
        ::Serialize(s, mapVotesByHash);
        ::Serialize(s, mapPayeesByHeight);
    }
    template <typename Stream>
    void Unserialize(Stream& s) EXCLUDES(cs_payeeHeights, cs_paymentVotes)
    {
        LockGuard<RecursiveMutex> lockHeights(cs_payeeHeights);
        LockGuard<RecursiveMutex> lockVotes(cs_paymentVotes);
        ::Unserialize(s, mapVotesByHash);
        ::Unserialize(s, mapPayeesByHeight);
    }

private:
    /** Remembers a vote that failed its checks (by its filter key); the oldest one goes once the filter is full. */
    void RememberFailedVote(const uint256& key) EXCLUDES(cs_paymentVotes);
    void ProcessVote(CNode* pfrom, CMasternodePaymentVote& vote, CConnman& connman) EXCLUDES(cs_payeeHeights, cs_paymentVotes);

    std::atomic<int> nCachedBlockHeight{0};
    std::atomic<bool> fLiteMode{false};
    BlockHashLookup blockHashLookup;
    std::set<uint256> setFailedVotes GUARDED_BY(cs_paymentVotes);
    std::deque<uint256> dequeFailedVotes GUARDED_BY(cs_paymentVotes);
};

extern CMasternodePayments g_masternodePayments;

/** The superblock's payees when one is triggered at the height, else the store's tallies. */
std::string GetRequiredPaymentsString(int nBlockHeight);

/** Start-up load of "mnpayments.dat"; false stops start-up. */
bool LoadMasternodePaymentsCache();
/** The same file's start-up check without taking its votes: damage is moved aside as by the load. */
bool CheckMasternodePaymentsCache();
/** Shutdown write of "mnpayments.dat"; false when nothing was written. */
bool DumpMasternodePaymentsCache();

#endif // VESK_MASTERNODE_PAYMENTS_H

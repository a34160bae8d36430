#ifndef VESK_WALLET_WALLETTX_H
#define VESK_WALLET_WALLETTX_H

#include <key/destination.h>
#include <node/chainstate.h>
#include <primitives/amount.h>
#include <primitives/serialize.h>
#include <primitives/transaction.h>
#include <primitives/uint256.h>
#include <util/sync.h>
#include <wallet/walletrecords.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class CBlockIndex;
class CWallet;

/** Block hash of an abandoned transaction: the number 1 (first stored byte 01). */
uint256 AbandonMarkerHash();

/** Ownership filter of every class, and the watch-only part of it. */
static constexpr int OWNERSHIP_FILTER_ALL = 7;
static constexpr int OWNERSHIP_FILTER_WATCH = 3;

/** Coinbase waits: 100 more blocks at depth 1 up to the VPOS start, 500 above it. */
static constexpr int COINBASE_MATURITY_BEFORE_VPOS = 101;
static constexpr int COINBASE_MATURITY_FROM_VPOS = 501;

/** Whether a transaction mined at nTxHeight is forbidden once the chain is at nChainHeight. */
bool IsForbiddenTxHeight(int64_t nTxHeight, int32_t nChainHeight);

/** Whether the instant-lock manager holds the transaction fully locked; replaceable (tests). */
using FullLockQuery = std::function<bool(const uint256& txid)>;
void SetFullLockQuery(FullLockQuery query);
bool IsTxFullyLockedForWallet(const uint256& txid);

/** One received or sent amount of a transaction, as the history shows it. */
struct COutputEntry {
    CTxDestination destination;
    CAmount amount;
    int vout;
};

/** A transaction and where it sits in a block. */
class CMerkleBranchTx
{
public:
    CTransaction tx;
    uint256 hashBlock;
    /** Position in the block; -1 for none or a conflicted transaction. */
    int nIndex = -1;

    CMerkleBranchTx() = default;
    explicit CMerkleBranchTx(const CTransaction& txIn) : tx(txIn) {}

    const uint256& GetHash() const { return tx.GetHash(); }
    bool IsCoinbaseTx() const { return tx.IsCoinbaseTx(); }
    bool IsBlockHashUnset() const { return hashBlock.IsNull() || hashBlock == AbandonMarkerHash(); }
    bool IsAbandoned() const { return hashBlock == AbandonMarkerHash(); }
    void SetAbandoned() { hashBlock = AbandonMarkerHash(); nIndex = -1; }
    bool InMempool() const;

    /**
     * Blocks from the tip down to the transaction's block (1 at the tip), negated for a
     * conflicted one (index -1); 0 in the pool and -1 in neither. With fLockSwitch, a fully
     * instant-locked transaction at depth 5 or less shows the instant-lock depth more.
     */
    int ChainDepth(const CBlockIndex*& pindexRet, bool fLockSwitch = true) const REQUIRES(g_chainLock);
    int ChainDepth(bool fLockSwitch = true) const REQUIRES(g_chainLock)
    {
        const CBlockIndex* pindex = nullptr;
        return ChainDepth(pindex, fLockSwitch);
    }
    int GetChainDepth(const CBlockIndex*& pindexRet, bool fLockSwitch = true) const REQUIRES(g_chainLock)
    {
        return ChainDepth(pindexRet, fLockSwitch);
    }
    bool IsInMainChain() const REQUIRES(g_chainLock) { return ChainDepth(false) > 0; }
};

/** A transaction of the wallet, with what the wallet knows about it. */
class CWalletTx : public CMerkleBranchTx
{
public:
    const CWallet* pwallet = nullptr;
    std::map<std::string, std::string> mapValue;
    std::vector<std::pair<std::string, std::string>> vOrderForm;
    uint32_t fTimeReceivedIsTxTime = 0;
    uint32_t nTimeReceived = 0;
    uint32_t nTimeSmart = 0;
    bool fFromMe = false;
    std::string strFromAccount;
    /** Position in the wallet's history; -1 for none. */
    int64_t nOrderPos = -1;
    /** Height of its block, or the chain height + 1 while unconfirmed; 0 or less when unknown. */
    int64_t nHeight = 0;
    /** nHeight as the time-lock rules take a height. */
    int32_t LockHeight() const { return static_cast<int32_t>(std::min<int64_t>(nHeight, std::numeric_limits<int32_t>::max())); }

    // Credit caches, cleared together.
    mutable bool fCreditCached[OWNERSHIP_FILTER_ALL + 1] = {};
    mutable CAmount nCreditCached[OWNERSHIP_FILTER_ALL + 1] = {};
    mutable bool fDebitCached[OWNERSHIP_FILTER_ALL + 1] = {};
    mutable CAmount nDebitCached[OWNERSHIP_FILTER_ALL + 1] = {};
    mutable bool fAnonymizedCreditCached = false;
    mutable CAmount nAnonymizedCreditCached = 0;
    // Denominated credit, [0] confirmed and [1] unconfirmed.
    mutable bool fDenomCreditCached[2] = {};
    mutable CAmount nDenomCreditCached[2] = {};

    CWalletTx() = default;
    CWalletTx(const CWallet* pwalletIn, const CTransaction& txIn) : CMerkleBranchTx(txIn), pwallet(pwalletIn) {}

    void BindWallet(const CWallet* pwalletIn)
    {
        pwallet = pwalletIn;
        MarkDirty();
    }
    void MarkDirty() const
    {
        for (int i = 0; i <= OWNERSHIP_FILTER_ALL; i++) fCreditCached[i] = fDebitCached[i] = false;
        fAnonymizedCreditCached = false;
        fDenomCreditCached[0] = fDenomCreditCached[1] = false;
    }

    int ConfirmationDepth(const CBlockIndex*& pindexRet, bool fLockSwitch = true) const REQUIRES(g_chainLock)
    {
        return ChainDepth(pindexRet, fLockSwitch);
    }
    /** Blocks a coinbase still waits; 0 for every other transaction. */
    int BlocksUntilMature() const REQUIRES(g_chainLock);
    /** Mined below the fork height, on a chain past the forbid height. */
    bool IsForbidden() const;
    /**
     * Whether its outputs may be spent: final, and confirmed; or, unconfirmed and pooled, the
     * wallet's own spend of its own spendable outputs while -spendzeroconfchange is on.
     */
    bool IsTrustedForSpend() const REQUIRES(g_chainLock);
    /** The credit for the filter (0 for an immature coinbase) and the debit, cached per filter. */
    CAmount GetCachedCredit(int filter) const REQUIRES(g_chainLock);
    CAmount GetCachedDebit(int filter) const;
    /** What its outputs hold that went through enough mixing rounds (wallet/mixing.cpp). */
    CAmount GetAnonymizedCredit(bool fUseCache = true) const REQUIRES(g_chainLock);
    /** What its denominated outputs hold, when confirmed or (fUnconfirmed) not yet. */
    CAmount GetDenominatedCredit(bool fUnconfirmed, bool fUseCache = true) const REQUIRES(g_chainLock);
    /** The coin value going back to the wallet's change addresses. */
    CAmount GetCachedChange() const;
    /** What it received and sent for the filter, and the fee when the wallet paid. */
    void GetAmounts(std::list<COutputEntry>& listReceived, std::list<COutputEntry>& listSent, CAmount& nFee,
                    std::string& strSentAccount, int filter) const;
    int64_t GetDisplayTime() const { return nTimeSmart != 0 ? nTimeSmart : nTimeReceived; }
    /** The other wallet transactions that spend an output this one spends; none for an unbound one. */
    std::set<uint256> GetConflictingTxids() const;

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        std::map<std::string, std::string> mapValueCopy = mapValue;
        mapValueCopy["fromaccount"] = strFromAccount;
        WriteOrderPositionField(nOrderPos, mapValueCopy);
        if (nTimeSmart != 0) mapValueCopy["timesmart"] = std::to_string(nTimeSmart);
        const std::vector<uint256> vMerkleBranch; // always empty on disk
        const char fSpent = 0;
        ::Serialize(s, tx);
        ::Serialize(s, hashBlock);
        ::Serialize(s, vMerkleBranch);
        ::Serialize(s, nIndex);
        WriteCompactSize(s, 0); // no inputs' transactions
        ::Serialize(s, mapValueCopy);
        ::Serialize(s, vOrderForm);
        ::Serialize(s, fTimeReceivedIsTxTime);
        ::Serialize(s, nTimeReceived);
        ::Serialize(s, fFromMe);
        ::Serialize(s, fSpent);
    }

    template <typename Stream>
    void Unserialize(Stream& s)
    {
        const CWallet* const pwalletKeep = pwallet;
        *this = CWalletTx();
        pwallet = pwalletKeep;
        std::vector<uint256> vMerkleBranch;
        char fSpent = 0;
        ::Unserialize(s, tx);
        ::Unserialize(s, hashBlock);
        ::Unserialize(s, vMerkleBranch);
        ::Unserialize(s, nIndex);
        // Earlier writers kept the inputs' transactions here; they are read and dropped.
        const uint64_t nPrev = ReadCompactSize(s);
        for (uint64_t i = 0; i < nPrev; i++) {
            CTransaction prevTx;
            uint256 prevBlock;
            std::vector<uint256> prevBranch;
            int prevIndex;
            ::Unserialize(s, prevTx);
            ::Unserialize(s, prevBlock);
            ::Unserialize(s, prevBranch);
            ::Unserialize(s, prevIndex);
        }
        ::Unserialize(s, mapValue);
        ::Unserialize(s, vOrderForm);
        ::Unserialize(s, fTimeReceivedIsTxTime);
        ::Unserialize(s, nTimeReceived);
        ::Unserialize(s, fFromMe);
        ::Unserialize(s, fSpent);
        const auto from = mapValue.find("fromaccount");
        strFromAccount = from == mapValue.end() ? std::string() : from->second;
        ReadOrderPositionField(nOrderPos, mapValue);
        const auto smart = mapValue.find("timesmart");
        nTimeSmart = smart == mapValue.end() ? 0 : static_cast<uint32_t>(std::strtoll(smart->second.c_str(), nullptr, 10));
        for (const char* key : {"fromaccount", "version", "spent", "n", "timesmart"}) mapValue.erase(key);
    }
};

#endif // VESK_WALLET_WALLETTX_H

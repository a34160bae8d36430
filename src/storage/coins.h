#ifndef VESK_STORAGE_COINS_H
#define VESK_STORAGE_COINS_H

#include <primitives/amount.h>
#include <primitives/saltedhasher.h>
#include <primitives/transaction.h>
#include <primitives/uint256.h>
#include <storage/coinentry.h>
#include <storage/undo.h>

#include <cstddef>
#include <cstdint>
#include <unordered_map>

/** A coins entry held by a cache, with what the cache knows of it relative to its base view. */
struct CCoinsCacheItem {
    CCoinsEntry coins;
    unsigned char flags = 0;

    enum Flags : unsigned char {
        /** May differ from the base view; must be written down. */
        DIRTY = 1,
        /** The base view has no unspent output for this txid: once fully spent the item can be
         *  dropped instead of written. */
        FRESH = 2,
    };
};

typedef std::unordered_map<uint256, CCoinsCacheItem, SaltedTxidHasher> CCoinsItemMap;

/** What the statistics walk over the coin database reports. */
struct CCoinsViewStats {
    int nHeight = 0;
    uint256 hashBlock;
    uint64_t nTransactions = 0;
    uint64_t nTransactionOutputs = 0;
    uint64_t nSerializedSize = 0;
    uint256 hashSerialized;
    CAmount nTotalAmount = 0;
};

/** The interface of every view of the unspent outputs, with answers for a view that holds nothing. */
class CCoinsView
{
public:
    /** Fills coins and answers true when the view has an entry for the txid. */
    [[nodiscard]] virtual bool ReadCoins(const uint256& txid, CCoinsEntry& coins) const;
    [[nodiscard]] virtual bool HasCoins(const uint256& txid) const;
    /** The block up to which the view is current; null when unknown. */
    virtual uint256 GetBestBlock() const;
    /**
     * Takes over the dirty items of a child cache and sets the best block. The map is left
     * empty whatever the result; a false result or an exception means the changes are lost
     * and the caller must treat the view as unusable.
     */
    [[nodiscard]] virtual bool WriteCoinsMap(CCoinsItemMap& mapCoins, const uint256& hashBlock);
    [[nodiscard]] virtual bool GetStats(CCoinsViewStats& stats) const;
    virtual ~CCoinsView() {}
};

/** Forwards everything to a base view that it does not own. */
class CCoinsViewBacked : public CCoinsView
{
protected:
    CCoinsView* base;

public:
    explicit CCoinsViewBacked(CCoinsView* viewIn) : base(viewIn) {}
    [[nodiscard]] bool ReadCoins(const uint256& txid, CCoinsEntry& coins) const override;
    [[nodiscard]] bool HasCoins(const uint256& txid) const override;
    uint256 GetBestBlock() const override;
    [[nodiscard]] bool WriteCoinsMap(CCoinsItemMap& mapCoins, const uint256& hashBlock) override;
    [[nodiscard]] bool GetStats(CCoinsViewStats& stats) const override;
    void SetBaseView(CCoinsView* viewIn) { base = viewIn; }
};

class CCoinsViewCache;

/**
 * Read-write access to one cached entry. While it is open its cache refuses another edit,
 * a merge and destruction; closing it trims the entry, settles the cache's memory count and
 * drops a fresh entry that ended up fully spent.
 */
class CCoinsEditHandle
{
    CCoinsViewCache& cache;
    // A pointer, not an iterator: reads while the handle is open may rehash the map, which
    // moves no element but invalidates iterators.
    CCoinsItemMap::value_type* item;
    size_t cachedCoinUsage;

    friend class CCoinsViewCache;
    CCoinsEditHandle(CCoinsViewCache& cacheIn, CCoinsItemMap::iterator itIn, size_t usage);

public:
    CCoinsEditHandle(const CCoinsEditHandle&) = delete;
    CCoinsEditHandle& operator=(const CCoinsEditHandle&) = delete;
    ~CCoinsEditHandle();

    CCoinsEntry* operator->() { return &item->second.coins; }
    CCoinsEntry& operator*() { return item->second.coins; }
};

/**
 * Write-back cache over a base view: fetches on a miss, marks what it changed and writes the
 * changes down in one step. Not thread-safe: the tip cache is used under the chain-state lock,
 * every other cache belongs to the thread that made it.
 */
class CCoinsViewCache : public CCoinsViewBacked
{
    friend class CCoinsEditHandle;

protected:
    bool hasModifier;
    mutable uint256 hashBlock;
    mutable CCoinsItemMap cacheCoins;
    /** Sum of the entries' own memory, kept current so that GetMemoryUsage is constant time. */
    mutable size_t cachedCoinsUsage;
    /** Entries of another cache read in place (LendEntry); not counted in the usage. */
    std::unordered_map<uint256, const CCoinsEntry*, SaltedTxidHasher> lentEntries;

public:
    explicit CCoinsViewCache(CCoinsView* baseIn);
    ~CCoinsViewCache() override;
    CCoinsViewCache(const CCoinsViewCache&) = delete;
    CCoinsViewCache& operator=(const CCoinsViewCache&) = delete;

    [[nodiscard]] bool ReadCoins(const uint256& txid, CCoinsEntry& coins) const override;
    [[nodiscard]] bool HasCoins(const uint256& txid) const override;
    uint256 GetBestBlock() const override;
    void SetBestBlock(const uint256& hashBlock);
    [[nodiscard]] bool WriteCoinsMap(CCoinsItemMap& mapCoins, const uint256& hashBlock) override;

    /** The cached entry, fetched on a miss; null when no view has the txid. */
    const CCoinsEntry* PeekCoins(const uint256& txid) const;
    /** An entry to change, fetched or created; marked dirty. */
    CCoinsEditHandle EditCoins(const uint256& txid);
    /** A reset entry for outputs being created; marked dirty and fresh. */
    CCoinsEditHandle EditNewCoins(const uint256& txid);
    /**
     * Spends one unspent output as an edit of its entry would, in time that does not grow with
     * the entry's output count: block connection spends many outputs of one large entry. The
     * output moves into the undo record, and the entry's own fields join it when this was its
     * last unspent output. False, and nothing changes, when no view holds the output unspent.
     */
    bool SpendOutput(const COutPoint& outpoint, CInputUndo& undo);
    /** Whether this cache holds an item for the txid, or has it lent (no fetch). */
    bool IsCached(const uint256& txid) const;
    /**
     * Reads of txid answer from another cache's entry in place of a copy of it: a check that
     * reads one output of a large entry then costs the same whatever the entry's size. The
     * txid is read-only here (an edit, a spend or a merge of it is refused), and the entry must
     * stay where it is, unchanged, until EndLoans or this cache's end. Only a txid this cache
     * does not hold yet may be lent.
     */
    void LendEntry(const uint256& txid, const CCoinsEntry& coins);
    /** Forgets the lent entries, which need not be valid any longer. */
    void EndLoans() { lentEntries.clear(); }

    /**
     * Writes every change down to the base view and empties this cache. The items are handed
     * over even when the base fails, so a false result (or an exception) means the changes are
     * gone: the caller must stop, not go on as if they had been written.
     */
    [[nodiscard]] bool Flush();
    /** Drops an item that is neither dirty nor fresh. */
    void RemoveFromCache(const uint256& txid);

    unsigned int GetEntryCount() const;
    size_t GetMemoryUsage() const;

    /** The output an input spends; it must be there and unspent. */
    const CTxOut& GetPrevOutput(const CTxIn& input) const;
    /** Value of the coin (fAsset false: what the fee counts) or asset (fAsset true) outputs the inputs spend. */
    CAmount SumInputValues(const CTransaction& tx, bool fAsset) const;
    bool HasAllInputs(const CTransaction& tx) const;
    /** Age-weighted value of the coin inputs confirmed at or below height. */
    double GetInputPriority(const CTransaction& tx, int nHeight, CAmount& inChainInputValue) const;

protected:
    CCoinsItemMap::iterator LookupEntry(const uint256& txid) const;
    const CCoinsEntry* FindLent(const uint256& txid) const;
};

#endif // VESK_STORAGE_COINS_H

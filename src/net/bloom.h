#ifndef VESK_NET_BLOOM_H
#define VESK_NET_BLOOM_H

// Probabilistic sets: the transaction filter a light peer loads, and the rolling filter of
// recently seen items. Neither has a lock; each owner guards its own.

#include <primitives/serialize.h>
#include <primitives/uint256.h>

#include <cstdint>
#include <vector>

class COutPoint;
class CTransaction;

/** The largest filter a peer may load. */
static constexpr unsigned int MAX_BLOOM_FILTER_SIZE = 36000; // bytes
static constexpr unsigned int MAX_HASH_FUNCS = 50;

enum BloomFlags : unsigned char {
    BLOOM_UPDATE_NONE = 0,
    BLOOM_UPDATE_ALL = 1,
    /** Outpoints are added only for outputs paying to a public key or a multisignature. */
    BLOOM_UPDATE_P2PUBKEY_ONLY = 2,
    BLOOM_UPDATE_MASK = 3,
};

class CTxBloomFilter
{
public:
    /** Sized for n items (at least 1) at the false-positive rate, within the peer limits. */
    CTxBloomFilter(uint32_t nElements, double fpRate, uint32_t tweak, unsigned char flags);
    /** No bytes and marked full: matches everything until a filter is loaded. */
    CTxBloomFilter();
    /** The same sizing without the peer limits (the rolling filter's halves). */
    static CTxBloomFilter CreateUncapped(uint32_t nElements, double fpRate, uint32_t tweak);

    void Insert(const std::vector<unsigned char>& key);
    void InsertHash(const uint256& hash);
    void InsertOutPoint(const COutPoint& outpoint);
    bool Contains(const std::vector<unsigned char>& key) const;
    bool ContainsHash(const uint256& hash) const;
    bool ContainsOutPoint(const COutPoint& outpoint) const;

    void Clear();
    void Reset(uint32_t tweak);
    bool IsWithinSizeLimits() const;
    /** To be called after reading a filter: the flags are not stored. */
    void RecomputeEmptyFull();

    /** Whether the transaction concerns the filter; adds the outpoints of matching outputs as the flags say. */
    bool MatchesTransactionAndUpdate(const CTransaction& tx);

    size_t GetSize() const { return vData.size(); }
    unsigned int GetHashFuncCount() const { return nHashFuncs; }
    uint32_t GetTweak() const { return nTweak; }
    unsigned char GetFlags() const { return nFlags; }
    bool IsFull() const { return isFull; }
    bool IsEmpty() const { return isEmpty; }

    SERIALIZE_METHODS(CTxBloomFilter, obj) { READWRITE(obj.vData, obj.nHashFuncs, obj.nTweak, obj.nFlags); }

private:
    CTxBloomFilter(uint32_t nElements, double fpRate, uint32_t tweak, unsigned char flags, bool capped);
    unsigned int Hash(unsigned int nHashNum, const std::vector<unsigned char>& data) const;

    std::vector<unsigned char> vData;
    bool isFull;
    bool isEmpty;
    uint32_t nHashFuncs;
    uint32_t nTweak;
    unsigned char nFlags;
};

/**
 * Remembers about the last n items inserted: two halves, each sized for 2n items; every n
 * insertions the older half is cleared. Answers from the half that has seen more.
 */
class CRollingTxFilter
{
public:
    CRollingTxFilter(uint32_t nElements, double fpRate);

    void Insert(const std::vector<unsigned char>& key);
    void InsertHash(const uint256& hash);
    bool Contains(const std::vector<unsigned char>& key) const;
    bool ContainsHash(const uint256& hash) const;
    /** A new random tweak, both halves empty. */
    void Reset();

private:
    void BeforeInsert();

    uint32_t nCycle;
    uint32_t nInsertions;
    CTxBloomFilter b1;
    CTxBloomFilter b2;
};

#endif // VESK_NET_BLOOM_H

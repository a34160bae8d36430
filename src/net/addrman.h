#ifndef VESK_NET_ADDRMAN_H
#define VESK_NET_ADDRMAN_H

// The book of peer addresses: a "new" table of addresses heard of and a "tried" table of
// addresses once reached. Placement is a keyed hash over the address, its network group and
// the group of the peer that told us, so one peer or one range fills only a bounded share.

#include <net/netaddress.h>
#include <net/protocol.h>
#include <primitives/serialize.h>
#include <primitives/uint256.h>
#include <util/sync.h>

#include <array>
#include <cstdint>
#include <map>
#include <vector>

class CDataStream;

static constexpr int ADDRMAN_TRIED_BUCKET_COUNT = 256;
static constexpr int ADDRMAN_NEW_BUCKET_COUNT = 1024;
static constexpr int ADDRMAN_BUCKET_SIZE = 64;
static constexpr int ADDRMAN_TRIED_BUCKETS_PER_GROUP = 8;
static constexpr int ADDRMAN_NEW_BUCKETS_PER_SOURCE_GROUP = 64;
static constexpr int ADDRMAN_NEW_BUCKETS_PER_ADDRESS = 8;
static constexpr int64_t ADDRMAN_HORIZON_SECONDS = 30 * 24 * 60 * 60;
static constexpr int ADDRMAN_RETRIES = 3;
static constexpr int ADDRMAN_MAX_FAILURES = 10;
static constexpr int64_t ADDRMAN_MIN_FAIL_SECONDS = 7 * 24 * 60 * 60;
static constexpr int ADDRMAN_GETADDR_MAX_PCT = 23;
static constexpr int ADDRMAN_GETADDR_MAX = 2500;

/** One entry of the book. */
class CKnownAddress : public CPeerAddress
{
public:
    CKnownAddress() = default;
    CKnownAddress(const CPeerAddress& addr, const CNetworkAddress& source) : CPeerAddress(addr), addrSource(source) {}

    /** The tried bucket this entry belongs in. */
    int TriedBucketOf(const uint256& key) const;
    /** The new bucket this entry belongs in when learned from source. */
    int NewBucketOf(const uint256& key, const CNetworkAddress& source) const;
    int NewBucketOf(const uint256& key) const { return NewBucketOf(key, addrSource); }
    int SlotOf(const uint256& key, bool fNew, int bucket) const;
    /** Stale, far in the future, or failed too often; never for one attempted in the last minute. */
    bool IsWorthless(int64_t now) const;
    double SelectionChance(int64_t now) const;

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        CPeerAddress::Serialize(s);
        ::Serialize(s, addrSource);
        ::Serialize(s, nLastSuccessTime);
        ::Serialize(s, nFailedAttempts);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        CPeerAddress::Unserialize(s);
        ::Unserialize(s, addrSource);
        ::Unserialize(s, nLastSuccessTime);
        ::Unserialize(s, nFailedAttempts);
    }

    int64_t nLastAttemptTime = 0; // not stored
    CNetworkAddress addrSource;
    int64_t nLastSuccessTime = 0;
    int32_t nFailedAttempts = 0;
    int32_t nRefCount = 0;     // new-table slots holding this entry; not stored
    bool fInTried = false;     // not stored
    int32_t nRandomIndex = -1; // position in vRandom; not stored
};

class CAddrMan
{
public:
    CAddrMan();
    virtual ~CAddrMan();
    CAddrMan(const CAddrMan&) = delete;
    CAddrMan& operator=(const CAddrMan&) = delete;

    /** True when the address was new to the book. */
    bool Add(const CPeerAddress& addr, const CNetworkAddress& source, int64_t nTimePenalty = 0) EXCLUDES(cs);
    bool AddMany(const std::vector<CPeerAddress>& addrs, const CNetworkAddress& source, int64_t nTimePenalty = 0)
        EXCLUDES(cs);
    /** An outgoing connection succeeded: the entry moves to the tried table. */
    void MarkGood(const CNetworkEndpoint& addr, int64_t now) EXCLUDES(cs);
    void MarkGood(const CNetworkEndpoint& addr) EXCLUDES(cs);
    void MarkAttempt(const CNetworkEndpoint& addr, int64_t now) EXCLUDES(cs);
    void MarkAttempt(const CNetworkEndpoint& addr) EXCLUDES(cs);
    void MarkConnected(const CNetworkEndpoint& addr, int64_t now) EXCLUDES(cs);
    void MarkConnected(const CNetworkEndpoint& addr) EXCLUDES(cs);
    void UpdateServices(const CNetworkEndpoint& addr, uint64_t nServices) EXCLUDES(cs);
    /** An entry to connect to, weighted by its chance; the default record when there is none. */
    CKnownAddress Select(bool fNewOnly = false) EXCLUDES(cs);
    /** At most 23 % of the entries and 2500, skipping worthless ones: the reply to a request for addresses. */
    std::vector<CPeerAddress> SampleAddresses() EXCLUDES(cs);
    size_t Size() const EXCLUDES(cs);
    int CountTried() const EXCLUDES(cs)
    {
        LockGuard<RecursiveMutex> lock(cs);
        return nTried;
    }
    int CountNew() const EXCLUDES(cs)
    {
        LockGuard<RecursiveMutex> lock(cs);
        return nNew;
    }
    /** Empty, with a new random key. */
    void Clear() EXCLUDES(cs);

    /** The "peers.dat" form: header, new entries, tried entries, new-bucket slots. */
    void Serialize(CDataStream& s) const EXCLUDES(cs);
    /** Throws a stream failure on malformed data (the book is then partly filled; callers Clear). */
    void Unserialize(CDataStream& s) EXCLUDES(cs);

    // Names other modules know these by.
    size_t Count() const EXCLUDES(cs) { return Size(); }
    void ResetBook() EXCLUDES(cs) { Clear(); }
    bool AddAddress(const CPeerAddress& addr, const CNetworkAddress& source, int64_t nTimePenalty = 0) EXCLUDES(cs)
    {
        return Add(addr, source, nTimePenalty);
    }
    bool AddAddresses(const std::vector<CPeerAddress>& addrs, const CNetworkAddress& source, int64_t nTimePenalty = 0)
        EXCLUDES(cs)
    {
        return AddMany(addrs, source, nTimePenalty);
    }
    CKnownAddress PickAddress(bool fNewOnly = false) EXCLUDES(cs) { return Select(fNewOnly); }
    void RecordAttempt(const CNetworkEndpoint& addr, int64_t now) EXCLUDES(cs) { MarkAttempt(addr, now); }
    void GetSample(std::vector<CPeerAddress>& out) EXCLUDES(cs)
    {
        const std::vector<CPeerAddress> sample = SampleAddresses();
        out.insert(out.end(), sample.begin(), sample.end());
    }
    void SetServices(const CNetworkEndpoint& addr, uint64_t nServices) EXCLUDES(cs) { UpdateServices(addr, nServices); }

protected:
    /** Uniform in [0, nMax); every random choice of the book but the stepping over empty slots. */
    virtual int DrawRandom(int nMax);

    CKnownAddress* Find(const CNetworkAddress& addr, int* pId = nullptr) REQUIRES(cs);
    CKnownAddress* Create(const CPeerAddress& addr, const CNetworkAddress& source, int* pId) REQUIRES(cs);
    void SwapRandomPositions(int i, int j) REQUIRES(cs);
    void DeleteEntry(int id) REQUIRES(cs);
    void ClearNewSlot(int bucket, int slot) REQUIRES(cs);
    void MoveToTried(CKnownAddress& info, int id) REQUIRES(cs);
    bool AddLocked(const CPeerAddress& addr, const CNetworkAddress& source, int64_t nTimePenalty) REQUIRES(cs);
    void MarkGoodLocked(const CNetworkEndpoint& addr, int64_t now) REQUIRES(cs);
    void MarkAttemptLocked(const CNetworkEndpoint& addr, int64_t now) REQUIRES(cs);
    void MarkConnectedLocked(const CNetworkEndpoint& addr, int64_t now) REQUIRES(cs);
    void UpdateServicesLocked(const CNetworkEndpoint& addr, uint64_t nServices) REQUIRES(cs);
    CKnownAddress SelectLocked(bool fNewOnly) REQUIRES(cs);
    void SampleAddressesLocked(std::vector<CPeerAddress>& out) REQUIRES(cs);
    void ClearLocked() REQUIRES(cs);

    mutable RecursiveMutex cs;
    int nNextId GUARDED_BY(cs) = 0;
    std::map<int, CKnownAddress> mapInfo GUARDED_BY(cs);
    std::map<CNetworkAddress, int> mapIdByAddress GUARDED_BY(cs);
    std::vector<int> vRandom GUARDED_BY(cs);
    int nTried GUARDED_BY(cs) = 0;
    std::vector<std::array<int, ADDRMAN_BUCKET_SIZE>> vvTried GUARDED_BY(cs);
    int nNew GUARDED_BY(cs) = 0;
    std::vector<std::array<int, ADDRMAN_BUCKET_SIZE>> vvNew GUARDED_BY(cs);
    uint256 nBucketKey GUARDED_BY(cs);
};

#endif // VESK_NET_ADDRMAN_H

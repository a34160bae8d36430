#include <script/sigcache.h>

#include <crypto/sha256.h>
#include <key/pubkey.h>
#include <util/random.h>

#include <atomic>
#include <limits>
#include <mutex>

CSignatureCache::CSignatureCache()
{
    GetRandBytes(nonce, sizeof(nonce));
}

uint256 CSignatureCache::ComputeEntry(const uint256& hash, const std::vector<unsigned char>& sig, const CPubKey& pubkey) const
{
    uint256 entry;
    CSha256Hasher()
        .Update(nonce, sizeof(nonce))
        .Update(hash.begin(), hash.size())
        .Update(pubkey.begin(), pubkey.size())
        .Update(sig.data(), sig.size())
        .Finish(entry.begin());
    return entry;
}

bool CSignatureCache::Get(const uint256& entry, bool erase)
{
    {
        std::shared_lock<std::shared_mutex> lock(cs_sigcache);
        if (setValid.find(entry) == setValid.end()) return false;
        if (!erase) return true;
    }
    // Another thread may have taken it meanwhile; it was found, so the answer stands.
    std::unique_lock<std::shared_mutex> lock(cs_sigcache);
    setValid.erase(entry);
    return true;
}

size_t CSignatureCache::MemoryUsageLocked() const
{
    // What the allocator is taken to hand out: 64 bytes per node, the bucket array rounded
    // up the way the allocator rounds its blocks.
    const size_t buckets = setValid.bucket_count() * sizeof(void*);
    const size_t bucketsAlloc = buckets == 0 ? 0 : ((buckets + 31) >> 4) << 4;
    return setValid.size() * 64 + bucketsAlloc;
}

void CSignatureCache::Set(const uint256& entry, size_t maxBytes)
{
    if (maxBytes == 0) return;
    std::unique_lock<std::shared_mutex> lock(cs_sigcache);
    // Stops when the set is empty: a limit lowered below the bucket array alone would
    // otherwise never be met.
    while (!setValid.empty() && MemoryUsageLocked() > maxBytes) {
        const size_t bucket = size_t(RandomBelow(setValid.bucket_count()));
        auto it = setValid.begin(bucket);
        if (it != setValid.end(bucket)) setValid.erase(*it);
    }
    setValid.insert(entry);
}

size_t CSignatureCache::Size() const
{
    std::shared_lock<std::shared_mutex> lock(cs_sigcache);
    return setValid.size();
}

size_t CSignatureCache::MemoryUsage() const
{
    std::shared_lock<std::shared_mutex> lock(cs_sigcache);
    return MemoryUsageLocked();
}

void CSignatureCache::Clear()
{
    std::unique_lock<std::shared_mutex> lock(cs_sigcache);
    setValid.clear();
}

CSignatureCache& GetSignatureCache()
{
    static CSignatureCache cache;
    return cache;
}

size_t SignatureCacheBytesFromMegabytes(int64_t megabytes)
{
    // A negative size taken as unsigned would be a cache without bound.
    if (megabytes <= 0) return 0;
    const uint64_t mb = uint64_t(megabytes);
    if (mb > std::numeric_limits<size_t>::max() >> 20) return std::numeric_limits<size_t>::max();
    return size_t(mb << 20);
}

namespace {
std::atomic<size_t> g_nMaxSignatureCacheBytes{size_t(DEFAULT_MAX_SIG_CACHE_SIZE) << 20};
} // namespace

void SetMaxSignatureCacheBytes(size_t bytes) { g_nMaxSignatureCacheBytes = bytes; }

size_t GetMaxSignatureCacheBytes() { return g_nMaxSignatureCacheBytes; }

bool CachingTransactionSignatureChecker::VerifySignature(const std::vector<unsigned char>& sig, const CPubKey& pubkey,
                                                         const uint256& hash) const
{
    CSignatureCache& cache = GetSignatureCache();
    const uint256 entry = cache.ComputeEntry(hash, sig, pubkey);
    if (cache.Get(entry, !store)) return true;
    if (!TransactionSignatureChecker::VerifySignature(sig, pubkey, hash)) return false;
    if (store) cache.Set(entry, GetMaxSignatureCacheBytes());
    return true;
}

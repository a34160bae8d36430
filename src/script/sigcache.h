#ifndef VESK_SCRIPT_SIGCACHE_H
#define VESK_SCRIPT_SIGCACHE_H

#include <crypto/common.h>
#include <primitives/uint256.h>
#include <script/interpreter.h>

#include <cstddef>
#include <cstdint>
#include <shared_mutex>
#include <unordered_set>
#include <vector>

class CPubKey;

/** Megabytes of verified signatures kept when -maxsigcachesize is not given. */
static constexpr int64_t DEFAULT_MAX_SIG_CACHE_SIZE = 40;

/**
 * Signatures already verified, so that a transaction checked on entering the memory pool is
 * not checked on the curve again when its block arrives. Entries are salted with a nonce drawn
 * per process, so that no peer can predict which entries collide or get evicted.
 */
class CSignatureCache
{
public:
    CSignatureCache();

    /** SHA-256 of the nonce, the signature hash, the key's bytes and the DER signature. */
    uint256 ComputeEntry(const uint256& hash, const std::vector<unsigned char>& sig, const CPubKey& pubkey) const;

    /** Whether the entry is stored; with erase a found entry is removed. */
    bool Get(const uint256& entry, bool erase);
    /** Stores the entry after evicting random entries until the set fits maxBytes; 0 stores nothing. */
    void Set(const uint256& entry, size_t maxBytes);

    size_t Size() const;
    /** Bytes the set is taken to use: 64 per entry plus the allocation of its bucket array. */
    size_t MemoryUsage() const;
    void Clear();

private:
    struct EntryHasher {
        size_t operator()(const uint256& entry) const
        {
            // The entries are already uniform: their first 8 bytes are a good hash.
            return size_t(ReadLE64(entry.begin()));
        }
    };

    size_t MemoryUsageLocked() const;

    unsigned char nonce[32];
    std::unordered_set<uint256, EntryHasher> setValid;
    mutable std::shared_mutex cs_sigcache;
};

/** The process's one cache, made on first use. */
CSignatureCache& GetSignatureCache();

/** -maxsigcachesize in bytes: megabytes, where a negative value counts as 0 (store nothing). */
size_t SignatureCacheBytesFromMegabytes(int64_t megabytes);
/** The cache's limit in bytes, which start-up sets from -maxsigcachesize; 40 MB until then. */
void SetMaxSignatureCacheBytes(size_t bytes);
size_t GetMaxSignatureCacheBytes();

/**
 * The checker validation uses. With store set (memory-pool acceptance) verified signatures are
 * remembered; with it clear (block connection) a remembered signature is accepted once and
 * then forgotten, as a block spends it only once.
 */
class CachingTransactionSignatureChecker : public TransactionSignatureChecker
{
    bool store;

public:
    CachingTransactionSignatureChecker(const CTransaction* txToIn, unsigned int nInIn, bool storeIn)
        : TransactionSignatureChecker(txToIn, nInIn), store(storeIn) {}

    bool VerifySignature(const std::vector<unsigned char>& sig, const CPubKey& pubkey, const uint256& hash) const override;
};

#endif // VESK_SCRIPT_SIGCACHE_H

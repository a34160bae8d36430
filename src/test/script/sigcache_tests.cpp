#include <script/sigcache.h>

#include <key/key.h>
#include <key/pubkey.h>
#include <script/interpreter.h>
#include <test/fixtures/key_fixture.h>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

typedef std::vector<unsigned char> Bytes;

class SigCacheTest : public EllipticCurveTest
{
protected:
    CKey key;
    CPubKey pub;
    CScript p2pk;
    CMutableTransaction m;
    Bytes sig; // with its hash-type byte

    void SetUp() override
    {
        savedLimit = GetMaxSignatureCacheBytes();
        SetMaxSignatureCacheBytes(SignatureCacheBytesFromMegabytes(DEFAULT_MAX_SIG_CACHE_SIZE));
        GetSignatureCache().Clear();

        key.GenerateNew(true);
        pub = key.DerivePubKey();
        p2pk = CScript() << Bytes(pub.begin(), pub.end()) << OP_CHECKSIG;
        m.vin.resize(1);
        m.vin[0].prevout.n = 3;
        m.vout.push_back(CTxOut(1234, CScript() << OP_1));
        sig = Sign(m);
    }
    void TearDown() override
    {
        SetMaxSignatureCacheBytes(savedLimit);
        GetSignatureCache().Clear();
    }

    Bytes Sign(const CMutableTransaction& tx) const
    {
        Bytes s;
        EXPECT_TRUE(key.SignDer(ComputeSignatureHash(p2pk, CTransaction(tx), 0, SIGHASH_ALL), s));
        s.push_back(SIGHASH_ALL);
        return s;
    }

    bool Check(const CTransaction& tx, const Bytes& s, bool store) const
    {
        return VerifyScript(CScript() << s, p2pk, SCRIPT_VERIFY_P2SH, CachingTransactionSignatureChecker(&tx, 0, store));
    }

    /** The cache entry that a check of s on tx would look up. */
    uint256 EntryOf(const CTransaction& tx, const Bytes& s) const
    {
        const uint256 hash = ComputeSignatureHash(p2pk, tx, 0, s.back());
        return GetSignatureCache().ComputeEntry(hash, Bytes(s.begin(), s.end() - 1), pub);
    }

private:
    size_t savedLimit = 0;
};

} // namespace

TEST_F(SigCacheTest, StoredVerificationIsNotRecomputed)
{
    // A signature for another transaction does not verify here; once its entry is planted in
    // the cache it passes, which only a lookup in place of the curve check can explain.
    CMutableTransaction other = m;
    other.vout[0].nValue = 999;
    const Bytes foreign = Sign(other);
    const CTransaction tx(m);
    ASSERT_FALSE(Check(tx, foreign, true));
    ASSERT_FALSE(Check(tx, foreign, false));
    EXPECT_EQ(GetSignatureCache().Size(), 0u); // failures are never stored

    GetSignatureCache().Set(EntryOf(tx, foreign), size_t(1) << 20);
    EXPECT_TRUE(Check(tx, foreign, true));  // hit; kept
    EXPECT_TRUE(Check(tx, foreign, true));
    EXPECT_TRUE(Check(tx, foreign, false)); // hit; consumed by the check that does not store
    EXPECT_FALSE(Check(tx, foreign, false));
    EXPECT_EQ(GetSignatureCache().Size(), 0u);
}

TEST_F(SigCacheTest, StoreThenConsumeThenVerifyAgain)
{
    const CTransaction tx(m);
    const uint256 entry = EntryOf(tx, sig);

    EXPECT_TRUE(Check(tx, sig, true));
    EXPECT_TRUE(GetSignatureCache().Get(entry, false));
    EXPECT_EQ(GetSignatureCache().Size(), 1u);

    EXPECT_TRUE(Check(tx, sig, false));
    EXPECT_FALSE(GetSignatureCache().Get(entry, false));

    // Verified on the curve again, and a check that does not store leaves nothing behind.
    EXPECT_TRUE(Check(tx, sig, false));
    EXPECT_EQ(GetSignatureCache().Size(), 0u);
}

TEST_F(SigCacheTest, EntryDependsOnEveryPart)
{
    const CSignatureCache& cache = GetSignatureCache();
    const uint256 h1 = uint256S("01"), h2 = uint256S("02");
    const Bytes s1{0x30, 0x01}, s2{0x30, 0x02};
    CKey other;
    other.GenerateNew(false);
    const CPubKey pub2 = other.DerivePubKey();
    const uint256 base = cache.ComputeEntry(h1, s1, pub);
    EXPECT_EQ(cache.ComputeEntry(h1, s1, pub), base);
    EXPECT_NE(cache.ComputeEntry(h2, s1, pub), base);
    EXPECT_NE(cache.ComputeEntry(h1, s2, pub), base);
    EXPECT_NE(cache.ComputeEntry(h1, s1, pub2), base);
    // A key that is not valid contributes no bytes, yet still gives an entry.
    EXPECT_NE(cache.ComputeEntry(h1, s1, CPubKey()), base);
}

TEST_F(SigCacheTest, SizeOptionTable)
{
    struct Case {
        int64_t megabytes; // the -maxsigcachesize value
        size_t bytes;
    };
    const Case cases[] = {
        {DEFAULT_MAX_SIG_CACHE_SIZE, size_t(40) << 20},
        {1, size_t(1) << 20},
        {0, 0},
        {-1, 0},
        {std::numeric_limits<int64_t>::min(), 0},
        {std::numeric_limits<int64_t>::max(), std::numeric_limits<size_t>::max()},
    };
    for (const auto& c : cases) EXPECT_EQ(SignatureCacheBytesFromMegabytes(c.megabytes), c.bytes) << c.megabytes;
}

TEST_F(SigCacheTest, ZeroOrNegativeLimitStoresNothing)
{
    const CTransaction tx(m);
    for (const int64_t megabytes : {0, -1, -40}) {
        SetMaxSignatureCacheBytes(SignatureCacheBytesFromMegabytes(megabytes));
        EXPECT_TRUE(Check(tx, sig, true)) << megabytes;
        EXPECT_EQ(GetSignatureCache().Size(), 0u) << megabytes;
    }
    // And with a positive limit the same check stores.
    SetMaxSignatureCacheBytes(SignatureCacheBytesFromMegabytes(1));
    EXPECT_TRUE(Check(tx, sig, true));
    EXPECT_EQ(GetSignatureCache().Size(), 1u);
}

TEST_F(SigCacheTest, EvictionKeepsTheSetWithinTheLimit)
{
    CSignatureCache& cache = GetSignatureCache();
    const size_t limit = 1 << 16;
    std::mt19937_64 rng(7);
    uint256 e;
    for (int i = 0; i < 5000; i++) {
        for (int w = 0; w < 4; w++) {
            const uint64_t r = rng();
            std::memcpy(e.begin() + 8 * w, &r, 8);
        }
        cache.Set(e, limit);
        // The newest entry always gets in; eviction happens before it.
        ASSERT_TRUE(cache.Get(e, false)) << i;
        ASSERT_LE(64 * (cache.Size() - 1), limit) << i;
    }
    EXPECT_GT(cache.Size(), 100u); // evicting does not empty it
    EXPECT_GT(cache.MemoryUsage(), 64 * cache.Size()); // the bucket array counts too

    // A limit below what the bucket array alone takes must not spin: it empties and inserts.
    cache.Set(uint256S("0102"), 1);
    EXPECT_EQ(cache.Size(), 1u);
    EXPECT_TRUE(cache.Get(uint256S("0102"), false));
}

TEST_F(SigCacheTest, ConcurrentUse)
{
    CSignatureCache& cache = GetSignatureCache();
    std::vector<std::thread> threads;
    std::vector<int> misses(4, 0);
    for (int t = 0; t < 4; t++) {
        threads.emplace_back([&cache, &misses, t] {
            for (int i = 0; i < 2000; i++) {
                uint256 e;
                e.begin()[0] = uint8_t(t);
                std::memcpy(e.begin() + 1, &i, sizeof(i));
                cache.Set(e, size_t(40) << 20);
                if (!cache.Get(e, i % 2 == 0)) misses[t]++;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(misses, std::vector<int>(4, 0));
    EXPECT_EQ(cache.Size(), 4u * 1000u); // the even ones were taken out
}

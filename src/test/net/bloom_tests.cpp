/*
 * Exercises the bloom filters that pick out transactions, and a rolling variant that forgets old
 * items. The cases run from size arithmetic through insertion and the serialized form to matching
 * whole transactions, where a match may itself insert an outpoint and so change what the filter
 * matches next. The order of calls inside a test therefore matters. A filter read from a stream
 * gets RecomputeEmptyFull before its lookups, because the stream does not carry the summary flags.
 */
#include <net/bloom.h>

#include <primitives/script.h>
#include <primitives/streams.h>
#include <primitives/transaction.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::vector<unsigned char> Bytes(const std::string& s) { return std::vector<unsigned char>(s.begin(), s.end()); }

TEST(BloomTest, Sizing)
{
    // The optimal size is -n * ln(p) / (ln 2)^2 bits: about 19170 for 1000 items at 0.0001, cut
    // down to 2396 whole bytes. Those 19168 bits over 1000 items, times ln 2, give a little over
    // 13, hence 13 hash functions.
    const CTxBloomFilter f(1000, 0.0001, 0, BLOOM_UPDATE_ALL);
    EXPECT_EQ(f.GetSize(), 2396u);
    EXPECT_EQ(f.GetHashFuncCount(), 13u);
    EXPECT_TRUE(f.IsWithinSizeLimits());

    // Capped at 36000 bytes, and 288000 bits over a million items gives no hash function at all.
    CTxBloomFilter big(1000000, 0.0001, 0, BLOOM_UPDATE_NONE);
    EXPECT_EQ(big.GetSize(), 36000u);
    EXPECT_EQ(big.GetHashFuncCount(), 0u);
    // Without a hash function there is no bit to set or test. The filter says no while nothing has
    // been inserted and yes to everything afterwards, so one item turns it into match-all.
    EXPECT_FALSE(big.Contains(Bytes("anything")));
    big.Insert(Bytes("one"));
    EXPECT_TRUE(big.Contains(Bytes("anything else")));

    // The uncapped form keeps growing.
    EXPECT_GT(CTxBloomFilter::CreateUncapped(1000000, 0.0001, 0).GetSize(), 36000u);
    // So small a rate would ask for hundreds of functions for a single item; the count stops at
    // 50.
    EXPECT_EQ(CTxBloomFilter(1, 1e-300, 0, 0).GetHashFuncCount(), 50u);
}

TEST(BloomTest, SizeLimitsOfALoadedFilter)
{
    struct Case {
        size_t bytes;
        uint32_t funcs;
        bool within;
    };
    // Reading accepts all three shapes. The limits are inclusive, 36000 bytes and 50 functions,
    // and show up only in IsWithinSizeLimits, so whoever loads a filter has to ask.
    for (const Case& c : {Case{36000, 50, true}, Case{36001, 1, false}, Case{10, 51, false}}) {
        CDataStream s(SER_NETWORK, 70210);
        s << std::vector<unsigned char>(c.bytes, 0) << c.funcs << uint32_t(0) << uint8_t(0);
        CTxBloomFilter f;
        s >> f;
        EXPECT_EQ(f.IsWithinSizeLimits(), c.within) << c.bytes << " " << c.funcs;
    }
}

TEST(BloomTest, InsertContainsAndWireForm)
{
    CTxBloomFilter f(10, 0.001, 5, BLOOM_UPDATE_ALL);
    EXPECT_FALSE(f.Contains(Bytes("a")));
    f.Insert(Bytes("a"));
    EXPECT_TRUE(f.Contains(Bytes("a")));
    EXPECT_FALSE(f.Contains(Bytes("b")));
    uint256 h;
    h.begin()[0] = 7;
    f.InsertHash(h);
    EXPECT_TRUE(f.ContainsHash(h));

    CDataStream s(SER_NETWORK, 70210);
    s << f;
    // One length byte is enough because this filter is far below 253 bytes. The bits follow, then
    // a 4-byte function count, a 4-byte tweak and one byte of flags.
    EXPECT_EQ(s.size(), 1 + f.GetSize() + 4 + 4 + 1);
    CTxBloomFilter back;
    s >> back;
    back.RecomputeEmptyFull();
    EXPECT_TRUE(back.Contains(Bytes("a")));
    EXPECT_FALSE(back.Contains(Bytes("b")));
    EXPECT_EQ(back.GetTweak(), 5u);

    f.Clear();
    EXPECT_FALSE(f.Contains(Bytes("a")));
    EXPECT_TRUE(f.IsEmpty());
    f.Reset(9);
    EXPECT_EQ(f.GetTweak(), 9u);
}

TEST(BloomTest, FilterWithoutBytesMatchesEverything)
{
    CDataStream s(SER_NETWORK, 70210);
    s << std::vector<unsigned char>() << uint32_t(10) << uint32_t(0) << uint8_t(1);
    CTxBloomFilter f(10, 0.01, 0, 0);
    s >> f;
    f.RecomputeEmptyFull();
    // With no bytes, no bit is clear and no bit is set, so both flags hold at once. Full has to
    // win in lookups, or the output below would not match.
    EXPECT_TRUE(f.IsFull());
    EXPECT_TRUE(f.IsEmpty());
    CMutableTransaction mtx;
    mtx.vout.emplace_back(1, CScript());
    EXPECT_TRUE(f.MatchesTransactionAndUpdate(CTransaction(mtx)));
    f.Insert(Bytes("x")); // ignored, no crash
    EXPECT_TRUE(f.Contains(Bytes("y")));
    EXPECT_TRUE(CTxBloomFilter().MatchesTransactionAndUpdate(CTransaction(mtx)));
}

TEST(BloomTest, MatchingOutputAddsItsOutpoint)
{
    const std::vector<unsigned char> key(20, 0xAB);
    CMutableTransaction funding;
    funding.vin.emplace_back(COutPoint(uint256S("01"), 0));
    funding.vout.emplace_back(1, CScript() << OP_DUP << OP_HASH160 << std::vector<unsigned char>(20, 0x11)
                                           << OP_EQUALVERIFY << OP_CHECKSIG);
    funding.vout.emplace_back(2, CScript() << OP_DUP << OP_HASH160 << key << OP_EQUALVERIFY << OP_CHECKSIG);
    const CTransaction fundingTx(funding);

    CMutableTransaction spending;
    spending.vin.emplace_back(COutPoint(fundingTx.GetHash(), 1));
    spending.vout.emplace_back(1, CScript() << OP_TRUE);
    const CTransaction spendingTx(spending);

    struct Case {
        unsigned char mode;
        bool spenderMatches;
    };
    for (const Case& c : {Case{BLOOM_UPDATE_ALL, true}, Case{BLOOM_UPDATE_NONE, false}, Case{BLOOM_UPDATE_P2PUBKEY_ONLY, false}}) {
        CTxBloomFilter f(10, 0.000001, 0, c.mode);
        f.Insert(key);
        // The spender goes first, while the filter holds just the key. Matching the funding
        // transaction then inserts outpoint 1 under BLOOM_UPDATE_ALL, and that insertion is what
        // makes the same spender match in the last check. Output 0 pays another hash, so its
        // outpoint stays out.
        EXPECT_FALSE(f.MatchesTransactionAndUpdate(spendingTx)) << int(c.mode);
        EXPECT_TRUE(f.MatchesTransactionAndUpdate(fundingTx)) << int(c.mode);
        EXPECT_EQ(f.ContainsOutPoint(COutPoint(fundingTx.GetHash(), 1)), c.spenderMatches) << int(c.mode);
        EXPECT_FALSE(f.ContainsOutPoint(COutPoint(fundingTx.GetHash(), 0))) << int(c.mode);
        EXPECT_EQ(f.MatchesTransactionAndUpdate(spendingTx), c.spenderMatches) << int(c.mode);
    }

    // Pay-to-public-key outputs count for the third mode.
    const std::vector<unsigned char> pubkey(33, 0x02);
    CMutableTransaction p2pk;
    p2pk.vout.emplace_back(1, CScript() << pubkey << OP_CHECKSIG);
    const CTransaction p2pkTx(p2pk);
    CTxBloomFilter f(10, 0.000001, 0, BLOOM_UPDATE_P2PUBKEY_ONLY);
    f.Insert(pubkey);
    EXPECT_TRUE(f.MatchesTransactionAndUpdate(p2pkTx));
    EXPECT_TRUE(f.ContainsOutPoint(COutPoint(p2pkTx.GetHash(), 0)));

    // A push in an input's signature script, and the transaction's own id.
    CMutableTransaction signer;
    signer.vin.emplace_back(COutPoint(uint256S("02"), 3), CScript() << std::vector<unsigned char>{1, 2, 3, 4});
    const CTransaction signerTx(signer);
    CTxBloomFilter g(10, 0.000001, 0, BLOOM_UPDATE_NONE);
    g.Insert({9, 9});
    EXPECT_FALSE(g.MatchesTransactionAndUpdate(signerTx));
    g.Insert({1, 2, 3, 4});
    EXPECT_TRUE(g.MatchesTransactionAndUpdate(signerTx));
    CTxBloomFilter byId(10, 0.000001, 0, BLOOM_UPDATE_NONE);
    byId.InsertHash(spendingTx.GetHash());
    EXPECT_TRUE(byId.MatchesTransactionAndUpdate(spendingTx));
}

TEST(BloomTest, RollingFilterRemembersTheLatestItems)
{
    CRollingTxFilter f(2, 0.000001);
    std::vector<std::vector<unsigned char>> items;
    for (int i = 0; i < 50; ++i) {
        items.push_back(Bytes("item" + std::to_string(i)));
        f.Insert(items.back());
        EXPECT_TRUE(f.Contains(items[i])) << i;
        // Capacity 2 promises the latest two items, hence i and i - 1. An older item may linger
        // until enough insertions have pushed it out.
        if (i >= 1) {
            EXPECT_TRUE(f.Contains(items[i - 1])) << i;
        }
    }
    // Long-forgotten items are gone (a false positive at this rate would be a fault).
    EXPECT_FALSE(f.Contains(items[0]));
    EXPECT_FALSE(f.Contains(items[10]));
    f.Reset();
    EXPECT_FALSE(f.Contains(items[49]));
    uint256 h;
    f.InsertHash(h);
    EXPECT_TRUE(f.ContainsHash(h));
}

} // namespace

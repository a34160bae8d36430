/*
 * Checks how the fee estimator chooses its buckets, answers targets and survives a save and load.
 * The file tests take the bytes a pool writes, change or cut them at fixed offsets and load them
 * into another pool. Writing that pool out again and comparing the bytes shows what the load
 * changed. The offsets rest on one layout: three 4-byte header values, the fee block, then the
 * priority block.
 */
#include <mempool/fees.h>

#include <mempool/txmempool.h>
#include <primitives/serialize.h>
#include <primitives/streams.h>
#include <test/fixtures/environment.h>
#include <test/fixtures/log_capture.h>
#include <util/clientversion.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<unsigned char>;

/** The bytes WriteFeeEstimates gives for the file. */
Bytes WrittenBytes(const CTxMemPool& pool)
{
    CDataStream stream(SER_DISK, NODE_CLIENT_VERSION);
    EXPECT_TRUE(pool.WriteFeeEstimates(stream));
    return Bytes(stream.begin(), stream.end());
}

/** Reads the bytes into the pool's estimator; the log of it in logText. */
bool ReadBytes(CTxMemPool& pool, const Bytes& bytes, std::string* logText = nullptr)
{
    FILE* f = std::tmpfile();
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    CAutoFile file(f, SER_DISK, NODE_CLIENT_VERSION);
    // The capture starts once the file is ready and ends right after the read, so the text covers
    // the read and not the preparation.
    CConsoleLogCapture log;
    const bool ok = pool.ReadFeeEstimates(file);
    const std::string text = log.Finish();
    if (logText) *logText = text;
    return ok;
}

// Overwrites four bytes from pos, lowest byte first: 4242 is 0x1092 and becomes 92 10 00 00. The
// vector must already reach to pos + 4.
void PutInt32(Bytes& b, size_t pos, int32_t v)
{
    for (int i = 0; i < 4; i++) b[pos + i] = static_cast<unsigned char>(uint32_t(v) >> (8 * i));
}

TEST(FeeEstimator, BucketCountsFollowTheFloor)
{
    EXPECT_EQ(CFeeEstimator(CFeePerKb(10000)).FeeRateStats().BucketCount(), 74u);
    EXPECT_EQ(CFeeEstimator(CFeePerKb(1000)).FeeRateStats().BucketCount(), 98u);
    EXPECT_EQ(CFeeEstimator(CFeePerKb(10)).FeeRateStats().BucketCount(), 146u);
    EXPECT_EQ(CFeeEstimator(CFeePerKb(1)).FeeRateStats().BucketCount(), 146u); // floored at 10
    const CFeeEstimator e(CFeePerKb(10000));
    EXPECT_EQ(e.PriorityStats().BucketCount(), 29u);
    EXPECT_EQ(e.PriorityStats().Bounds()[27], 7730941132800000.0);
    EXPECT_EQ(e.FeeRateStats().Bounds().back(), 3.7e15);
}

TEST(FeeEstimator, FreshEstimatorHasNoAnswers)
{
    CTxMemPool pool(CFeePerKb(10000));
    // The targets lie at and just outside both ends of the range 1 to 25, so 0 and 26 check that
    // an out-of-range target gets the same answer as one without data.
    for (int target : {0, 1, 2, 25, 26}) {
        EXPECT_EQ(pool.FeeEstimate(target).GetFeePerKb(), 0) << target;
        EXPECT_EQ(pool.PriorityEstimate(target), -1) << target;
    }
    int reached = 0;
    // With no data the search climbs from target 2 to the last one, 25, and reports where it
    // stopped. 26 is already past the end and comes back unchanged.
    EXPECT_EQ(pool.SmartFeeEstimate(2, &reached).GetFeePerKb(), 0);
    EXPECT_EQ(reached, 25);
    EXPECT_EQ(pool.SmartPriorityEstimate(2, &reached), -1);
    EXPECT_EQ(reached, 25);
    EXPECT_EQ(pool.SmartFeeEstimate(26, &reached).GetFeePerKb(), 0);
    EXPECT_EQ(reached, 26);
}

TEST(FeeEstimator, ValuesAboveTheLastBoundCountInTheLastBucket)
{
    CConfirmStats stats;
    stats.Initialize({10, 20, 30}, 25, 0.998, "FeeRate");
    // 1e30 exceeds the last bound, 30, and lands in index 2, which is then handed back to
    // RemoveUnconfirmed. The 15 further down lands in index 1, bounded by 20.
    EXPECT_EQ(stats.AddUnconfirmed(5, 1e30), 2u);
    stats.RecordConfirmed(1, 1e30);
    stats.RemoveUnconfirmed(5, 5, 2);
    EXPECT_EQ(stats.AddUnconfirmed(5, 15), 1u);
}

TEST(FeeEstimatesFile, LayoutOfAFreshEstimator)
{
    // Sizes follow from the bucket count n. A block has 8 bytes of decay, a one-byte row count and
    // 28 vectors of n doubles with a one-byte length: 9 + 28 * (1 + 8n). For n = 74 that is 16613;
    // the 29 priority buckets give 6533; the 12-byte header makes it 23158.
    const struct {
        CAmount floor;
        size_t size;
    } cases[] = {{10000, 23158}, {1000, 28534}, {10, 39286}};
    for (const auto& c : cases) {
        CTxMemPool pool(CFeePerKb(c.floor));
        const Bytes bytes = WrittenBytes(pool);
        EXPECT_EQ(bytes.size(), c.size) << c.floor;
        ASSERT_GE(bytes.size(), 12u);
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 8), (Bytes{0xC0, 0xD4, 0x01, 0x00, 0xA8, 0x6F, 0x1F, 0x00}));
    }
}

// The source has 98 fee buckets and the target 74, so equal bytes afterwards show that the load
// replaced the target's buckets.
TEST(FeeEstimatesFile, RoundTripIsBitExact)
{
    CTxMemPool source(CFeePerKb(1000));
    Bytes bytes = WrittenBytes(source);
    PutInt32(bytes, 8, 4242); // a best height to carry over
    CTxMemPool target(CFeePerKb(10000));
    ASSERT_TRUE(ReadBytes(target, bytes));
    EXPECT_EQ(WrittenBytes(target), bytes);
}

// The refused bytes come from a pool with another floor, so even a partial load would change what
// this pool writes and break the comparison with fresh.
TEST(FeeEstimatesFile, NewerFormatIsRefusedBeforeReading)
{
    CTxMemPool pool(CFeePerKb(10000));
    const Bytes fresh = WrittenBytes(pool);
    Bytes bytes = WrittenBytes(CTxMemPool(CFeePerKb(1000)));
    PutInt32(bytes, 0, 2060201);
    std::string text;
    EXPECT_FALSE(ReadBytes(pool, bytes, &text));
    EXPECT_NE(text.find("ERROR: CTxMemPool::ReadFeeEstimates(): up-version (2060201) fee estimate file\n"), std::string::npos) << text;
    EXPECT_EQ(WrittenBytes(pool), fresh);

    PutInt32(bytes, 0, 2060200);
    PutInt32(bytes, 4, 99999999);
    EXPECT_TRUE(ReadBytes(pool, bytes));
}

TEST(FeeEstimatesFile, DamagedFilesAreRefusedAndLeaveTheEstimatorEmpty)
{
    const Bytes good = WrittenBytes(CTxMemPool(CFeePerKb(10000)));
    // The fee block follows the 12-byte header, and its bounds follow the 8-byte decay. The row
    // count then lies at 20 + 3 * 593 = 1799.
    const size_t feeBlock = 12;
    const size_t bounds = feeBlock + 8;
    // Rows of the fee block start after decay, three vectors of 74 doubles.
    const size_t rows = bounds + 3 * (1 + 8 * 74);
    struct Case {
        const char* name;
        Bytes bytes;
    };
    std::vector<Case> cases;
    auto withByte = [&](size_t pos, unsigned char v) {
        Bytes b = good;
        b[pos] = v;
        return b;
    };
    auto withDouble = [&](size_t pos, double d) {
        Bytes b = good;
        std::memcpy(&b[pos], &d, 8);
        return b;
    };
    cases.push_back({"empty", {}});
    cases.push_back({"header only", Bytes(good.begin(), good.begin() + 8)});
    cases.push_back({"cut in the fee block", Bytes(good.begin(), good.begin() + 500)});
    cases.push_back({"decay 0", withDouble(feeBlock, 0.0)});
    cases.push_back({"decay 1", withDouble(feeBlock, 1.0)});
    cases.push_back({"one bound", withByte(bounds, 1)});
    cases.push_back({"no rows", withByte(rows, 0)});
    cases.push_back({"count past the data", withByte(rows, 200)});
    cases.push_back({"non-canonical size", withByte(bounds, 0xFD)});
    {
        // Nine rows of targets: the cut-offs need the rows of 2 and 10.
        Bytes b(good.begin(), good.begin() + rows);
        b.push_back(9);
        for (int r = 0; r < 9; r++) {
            b.push_back(74);
            b.insert(b.end(), 8 * 74, 0);
        }
        cases.push_back({"nine rows", b});
    }
    for (const Case& c : cases) {
        CTxMemPool pool(CFeePerKb(10000));
        std::string text;
        EXPECT_FALSE(ReadBytes(pool, c.bytes, &text)) << c.name;
        // This message stands for a failure up to the end of the fee block. A file cut later logs
        // a different one, as the next test shows.
        EXPECT_NE(text.find("CTxMemPool::ReadFeeEstimates(): unable to read policy estimator data (non-fatal)\n"), std::string::npos)
            << c.name << ": " << text;
        EXPECT_EQ(WrittenBytes(pool), good) << c.name;
        EXPECT_EQ(pool.FeeEstimate(1).GetFeePerKb(), 0) << c.name;
    }
}

TEST(FeeEstimatesFile, ACutPriorityBlockKeepsTheFeeBlockButNotTheHeight)
{
    CTxMemPool source(CFeePerKb(1000));
    Bytes bytes = WrittenBytes(source);
    PutInt32(bytes, 8, 77);
    // A priority row takes 1 + 8 * 29 = 233 bytes, so dropping 100 cuts into the last row and
    // leaves the fee block whole.
    bytes.resize(bytes.size() - 100);
    CTxMemPool pool(CFeePerKb(10000));
    std::string text;
    EXPECT_FALSE(ReadBytes(pool, bytes, &text));
    // The log says what the node goes on with.
    EXPECT_NE(text.find("CTxMemPool::ReadFeeEstimates(): the fee rate estimates were loaded; the priority estimates after "
                        "them could not be read and start empty (non-fatal)\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("unable to read"), std::string::npos) << text;
    const Bytes after = WrittenBytes(pool);
    EXPECT_EQ(after[8], 0); // best height untouched
    EXPECT_EQ(after.size(), 28534u); // the 98 fee buckets came from the file
}

TEST(FeeEstimator, ConfirmedTransactionsTeachAnEstimate)
{
    CFeeEstimator estimator(CFeePerKb(10000));
    CMutableTransaction m;
    m.vin.emplace_back(COutPoint(uint256(std::vector<unsigned char>(32, 1)), 0));
    m.vout.emplace_back(1000, CScript() << OP_TRUE);
    const CTransaction base(m);
    unsigned int height = 1;
    std::vector<CTxPoolEntry> entries;
    // Every block confirms 10 transactions at 50000 zells per 1000 bytes that entered one block before.
    for (int block = 0; block < 200; block++, height++) {
        entries.clear();
        for (int i = 0; i < 10; i++) {
            // A lock time of its own gives each transaction its own txid: block 3 with i = 4 gives
            // 304. Values cannot collide because i stays below 100.
            m.nLockTime = uint32_t(block * 100 + i);
            const CTransaction tx(m);
            const CAmount fee = CAmount(tx.SerializedSize()) * 50;
            entries.emplace_back(tx, fee, 0, 0.0, height, true, 0, false, 1, CRelativeLockCache());
            estimator.OnTransactionAdded(entries.back(), true);
        }
        estimator.OnBlockConnected(height + 1, entries, true);
        for (const CTxPoolEntry& e : entries) estimator.OnTransactionRemoved(e.GetTxid());
    }
    EXPECT_EQ(estimator.TrackedCount(), 0u);
    const CAmount estimate = estimator.FeeForTarget(1).GetFeePerKb();
    EXPECT_GE(estimate, 45000);
    EXPECT_LE(estimate, 55000);
    // The entries carry a real fee but priority 0.0, so the fee side learns an estimate and the
    // priority side still has no answer.
    EXPECT_EQ(estimator.PriorityForTarget(1), -1);
}

} // namespace

/*
 * Pins the fork's consensus arithmetic at its boundaries: the falling cancelled amount, fees for
 * reserve bytes, output locks, and the one block that opens the fork. Much of it turns on height
 * 1092826, where block spacing drops from 150 s to 30 s, so that one old block counts as five new
 * ones. Most functions get heights, versions and the ratio as arguments and need no setup. The
 * output lock test near the end instead depends on the selected network and on g_nChainHeight,
 * which it puts back afterwards.
 */
#include <consensus/forkconsensus.h>

#include <consensus/chain.h>
#include <consensus/chainparams.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace {

// New blocks per old block, 150 s / 30 s. Passing it in keeps the lock tests independent of the
// selected network.
const int64_t RATIO = 5;

// The amount starts at 500 coins and loses 5 percent per period of 30 days, where a day is 576
// blocks before the VPOS start and 2880 after it. Each step is rounded to 0.01 coin before the
// next one: eight periods give 331.72, while rounding once at the end would give 331.71. At the
// change, (1092826 - 943809) / 576 leaves 258 whole days, so the ninth period begins 12 new days
// later, at day 270.
TEST(ForkConsensus, CancelledAmountSchedule)
{
    struct Case {
        int32_t height;
        CAmount amount;
    } cases[] = {
        {0, 0},
        {g_nForkHeight, 0},
        {943808, 0},                               // one below the forbid start
        {943809, 50000000000},                     // 500 coins
        {943809 + 17279, 50000000000},
        {943809 + 17280, 47500000000},             // one period: 475
        {943809 + 2 * 17280, 45125000000},         // 451.25
        {943809 + 3 * 17280, 42869000000},         // 428.6875 rounds up to 428.69
        {943809 + 4 * 17280, 40726000000},         // 407.2555 rounds up to 407.26
        {943809 + 5 * 17280, 38690000000},         // 386.897 -> 386.90
        {1092825, 33172000000},                    // 8 periods just below the VPOS start
        {1092826, 33172000000},                    // 258 whole old days = 8 periods
        {1092826 + 2880 * 12 - 1, 33172000000},    // 269 days
        {1092826 + 2880 * 12, 31513000000},        // 270 days = 9 periods: 315.134 -> 315.13
        {1092826 + 2880 * (30 * 10 - 258), 29937000000},    // 10 periods: 299.37
        {1092826 + 2880 * (30 * 20 - 258), 17926000000},    // 20 periods: 179.26
        {1092826 + 2880 * (30 * 44 - 258), 5235000000},     // 44 periods: 52.35
        {1092826 + 2880 * (30 * 45 - 258), 5000000000},     // floor of 50 coins
        {2000000000, 5000000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        EXPECT_EQ(GetCancelledAmount(c.height), c.amount);
    }
}

TEST(ForkConsensus, CancelledAmountNeverBelowFloorAndNeverRises)
{
    CAmount last = GetCancelledAmount(g_nForbidStartHeight);
    // The step is just under half of a new 2880-block day, so each such day is sampled, and each
    // old 17280-block period about twelve times. The upper bound lies beyond height 4237786, where
    // the 45th period reaches the floor, so the flat part is covered too.
    for (int32_t h = g_nForbidStartHeight; h < 5000000; h += 1439) {
        const CAmount a = GetCancelledAmount(h);
        // Fatal checks stop at the first bad height instead of reporting thousands of them.
        ASSERT_GE(a, 5000000000);
        ASSERT_LE(a, last) << h;
        // Two decimals of a coin: whole multiples of 1000000 zells.
        ASSERT_EQ(a % 1000000, 0) << h;
        last = a;
    }
}

// Up to 4 bytes are free; beyond that each started block of 300 bytes costs 10000, so 301 bytes
// cost 20000. Above 3000 bytes the result is -1, which marks a refusal and must not be added up as
// a fee.
TEST(ForkConsensus, ReserveExtraFeeBySize)
{
    struct Case {
        size_t bytes;
        CAmount fee;
    } cases[] = {{0, 0}, {4, 0}, {5, 10000}, {300, 10000}, {301, 20000}, {600, 20000}, {601, 30000}, {3000, 100000}, {3001, -1}, {100000, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(GetReserveExtraFeeForSize(c.bytes), c.fee);
    }
}

// Both ends are pinned: the length must exceed 28 days and may not exceed 120 months of 30 days.
// For version 102 that is 28 * 576 = 16128 and 120 * 17280 = 2073600 blocks; for version 103 both
// bounds are five times as large. Version 1 shares the window of 102, and a negative length is
// never valid.
TEST(ForkConsensus, LockDurationWindows)
{
    struct Case {
        int32_t version;
        int64_t blocks;
        bool valid;
    } cases[] = {
        {102, 16128, false}, {102, 16129, true}, {102, 2073600, true}, {102, 2073601, false}, {1, 20000, true},
        {103, 80640, false}, {103, 80641, true}, {103, 10368000, true}, {103, 10368001, false}, {102, -20000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << " " << c.blocks);
        EXPECT_EQ(IsValidLockDuration(c.version, c.blocks), c.valid);
    }
}

TEST(ForkConsensus, LockTestByEra)
{
    // An output counts as locked while its unlock height, converted to new blocks where needed, is
    // above the chain height; at equality it is free. A length outside the version's window means
    // no lock at all, as with 1180000 - 1100000 = 80000, which is below the 80641 needed for
    // version 103.
    struct Case {
        const char* what;
        int64_t unlock;
        int32_t txHeight;
        int32_t version;
        int32_t chainHeight;
        bool locked;
    } cases[] = {
        {"no unlock height", 0, 1000, 103, 1000, false},
        {"negative unlock height", -5, 1000, 103, 1000, false},
        {"version 0", 2000000, 1000000, 0, 1000000, false},
        {"new era, unlock equals chain height", 1200000, 1100000, 103, 1200000, false},
        {"new era, unlock above chain height", 1200000, 1100000, 103, 1199999, true},
        {"new era, length below window", 1180000, 1100000, 103, 1100000, false},
        // Mined below the VPOS start: 1092826 + 5 * (1100000 - 1092826) = 1128696.
        {"old tx across the change, still locked", 1100000, 1000000, 102, 1128695, true},
        {"old tx across the change, released", 1100000, 1000000, 102, 1128696, false},
        {"old tx below the change", 1030000, 1000000, 102, 1029999, true},
        {"old tx below the change, released", 1030000, 1000000, 102, 1030000, false},
        {"old tx length out of window", 1000100, 1000000, 102, 1000000, false},
        // Mined from the VPOS start with an old version: the unlock height counts five
        // times, while the length test still takes the unconverted U - H.
        {"old version in the new era", 1120000, 1100000, 102, 5599999, true},
        {"old version in the new era, released", 1120000, 1100000, 102, 5600000, false},
        {"old version in the new era, unlock below tx height", 250000, 1100000, 102, 1000000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(IsUnlockHeightLocked(c.unlock, c.txHeight, c.version, c.chainHeight, RATIO), c.locked);
    }
}

TEST(ForkConsensus, LockTestOnHugeUnlockHeights)
{
    // 5 * U and the converted height leave 64 and 32 bits here; the sanitizer build traps
    // any signed wrap. Such lengths are outside every window, so nothing is locked.
    EXPECT_FALSE(IsUnlockHeightLocked(INT64_MAX / 2, 1100000, 102, 1200000, RATIO));
    // Mined before the change, so this takes the other conversion path, the one that scales just
    // the part beyond 1092826.
    EXPECT_FALSE(IsUnlockHeightLocked(INT64_MAX, 1000000, 102, 1200000, RATIO));
    // Version 103 needs no conversion; the length alone is far beyond the 10368000 limit.
    EXPECT_FALSE(IsUnlockHeightLocked(INT64_MAX, 1000000, 103, 1200000, RATIO));
    // A long valid lock mined before the change that ends after it.
    const int32_t txHeight = 1092826 - 100000;
    // The length of 2000000 old blocks is inside the 2073600 limit for version 102, so the lock is
    // a real one.
    const int64_t unlock = txHeight + 2000000;
    // The 100000 blocks before the change count once and the remaining 1900000 count five times,
    // giving 1092826 + 9500000 = 10592826, which still fits in 32 bits.
    const int32_t released = static_cast<int32_t>(1092826 + 5 * (unlock - 1092826));
    EXPECT_TRUE(IsUnlockHeightLocked(unlock, txHeight, 102, released - 1, RATIO));
    EXPECT_FALSE(IsUnlockHeightLocked(unlock, txHeight, 102, released, RATIO));
}

TEST(ForkConsensus, LockMonths)
{
    // Months are rounded up: 17280 old blocks make one month and 17281 make two, with 86400 blocks
    // to a month in the new era. No unlock height, version 0 or an unlock height below the
    // transaction's yields 0 instead of an error.
    struct Case {
        int64_t unlock;
        int32_t txHeight;
        int32_t version;
        int32_t months;
    } cases[] = {
        {0, 1000, 102, 0},
        {500, 1000, 102, 0},                 // unlock below the tx height
        {20000, 1000, 0, 0},
        {1000 + 17280, 1000, 102, 1},
        {1000 + 17281, 1000, 102, 2},
        {1000 + 2073600, 1000, 102, 120},
        {1100000 + 86400, 1100000, 103, 1},
        {1100000 + 86401, 1100000, 103, 2},
        {1100000 + 86400 * 120, 1100000, 103, 120},
        // Old version in the new era: length 5 * U - H = 4500000, 52.08 months.
        {1120000, 1100000, 102, 53},
        {237280, 1100000, 102, 0},           // 5 * U - H would be one month, but U < H
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.unlock << " " << c.txHeight << " " << c.version);
        EXPECT_EQ(LockMonthsOf(c.unlock, c.txHeight, c.version, RATIO), c.months);
    }
}

TEST(ForkConsensus, LockMonthsOutOfRangeThrows)
{
    // An unlock height equal to the transaction's throws, although one below it gives 0 months in
    // the test above. In the last row the wrapped value would leave 1186404 - 1100000 = 86404
    // blocks, just over one month, so the range has to be tested before multiplying.
    struct Case {
        int64_t unlock;
        int32_t txHeight;
        int32_t version;
    } cases[] = {
        {1000, 1000, 102},               // zero length
        {1000 + 2073601, 1000, 102},     // 121 months
        {1100000 + 86400 * 120 + 1, 1100000, 103},
        {INT64_MAX, 1100000, 102},       // 5 * U would wrap in 64 bits
        {INT64_MAX, 1000, 103},
        // 5 * U wraps in 64 bits to 1186404, which would read as a 2-month lock.
        {3689348814742147604LL, 1100000, 102},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unlock);
        // Caught by hand because the message is checked as well as the type. ADD_FAILURE records
        // the miss and lets the loop go on to the next case.
        try {
            LockMonthsOf(c.unlock, c.txHeight, c.version, RATIO);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "GetLockMonth() : locked month out of range");
        }
    }
}

TEST(ForkConsensus, ChainHeightStartsUnset)
{
    // Holds as long as no earlier test leaves another value behind, so any test that sets the
    // height must restore it.
    EXPECT_EQ(g_nChainHeight.load(), -1);
    // A compile-time property: reading the height never takes a hidden lock.
    EXPECT_TRUE(g_nChainHeight.is_always_lock_free);
}

} // namespace

namespace {

// Different tags give different scripts, which is how the tests below tell the right payee from a
// wrong one.
CScript PayeeScript(unsigned char tag)
{
    // A pay-to-key-hash script; the tag stands in for the fork payee's key id.
    return CScript() << OP_DUP << OP_HASH160 << std::vector<unsigned char>(20, tag) << OP_EQUALVERIFY << OP_CHECKSIG;
}

// A parent entry for the fork's first block, by default at the height just below the fork. The
// entry points at the hash inside the same object, so a copy would still point into the original;
// keep the object in place while its entry is in use.
struct ForkParent {
    uint256 hash = uint256S("00000000000000000000000000000000000000000000000000000000000c50ac");
    CBlockIndex entry;
    ForkParent(int height = g_nForkHeight - 1)
    {
        entry.pBlockHash = &hash;
        entry.nHeight = height;
        entry.nTime = 1530000000;
    }
};

TEST(ForkConsensus, ForkFirstBlockLayout)
{
    ForkParent parent;
    const CScript payee = PayeeScript(7);
    const CBlock b = CreateForkFirstBlock(&parent.entry, 0x20000000, ForkFirstBlockTime(parent.entry), FORK_FIRST_BLOCK_BITS, payee);
    EXPECT_EQ(b.hashPrevBlock, parent.hash);
    // The block time follows from the parent alone: 1530000000 plus 30 s. Every node thus arrives
    // at the same header.
    EXPECT_EQ(b.nTime, 1530000030u);
    EXPECT_EQ(b.nBits, 0x1e0ffff0u);
    EXPECT_EQ(b.nNonce, 0u);
    ASSERT_EQ(b.vtx.size(), 1u);
    const CTransaction& cb = b.vtx[0];
    EXPECT_EQ(cb.nVersion, 101);
    EXPECT_TRUE(cb.IsCoinbaseTx());
    EXPECT_EQ(cb.vin[0].nSequence, 0xFFFFFFFFu);
    // The script opens with the height in the BIP34 manner: 03 pushes three bytes, and AD 50 0C
    // read from the low end is 0x0C50AD = 807085. The closing 00 is an empty push.
    EXPECT_EQ(std::vector<unsigned char>(cb.vin[0].scriptSig.begin(), cb.vin[0].scriptSig.end()),
              (std::vector<unsigned char>{0x03, 0xAD, 0x50, 0x0C, 0x00}));
    ASSERT_EQ(cb.vout.size(), 1u);
    // This is 21000000 coins at 100000000 zells each, paid in full to the one payee script.
    EXPECT_EQ(cb.vout[0].nValue, 2100000000000000);
    EXPECT_EQ(cb.vout[0].scriptPubKey, payee);
    EXPECT_EQ(b.hashMerkleRoot, cb.GetHash());
    // Without a parent the result is a block with no transactions rather than a crash, so callers
    // can detect the failure by the empty vtx.
    EXPECT_TRUE(CreateForkFirstBlock(nullptr, 1, 2, 3, payee).vtx.empty());
}

TEST(ForkConsensus, RecognisesTheForkFirstBlock)
{
    ForkParent parent;
    const CScript payee = PayeeScript(7);
    const uint32_t t = ForkFirstBlockTime(parent.entry);
    // The block is the fork's only with the version the caller asks for, not with its own.
    const int32_t versions[] = {0x20000000, 0x20000002, 0x30000001};
    // Each block is tested against all three versions, so nine pairs are covered and just the
    // three matching ones may be accepted.
    for (int32_t version : versions) {
        SCOPED_TRACE(version);
        const CBlock b = CreateForkFirstBlock(&parent.entry, version, t, FORK_FIRST_BLOCK_BITS, payee);
        for (int32_t asked : versions) EXPECT_EQ(IsForkFirstBlockOn(b, &parent.entry, asked, payee), asked == version);
    }
    const CBlock good = CreateForkFirstBlock(&parent.entry, 0x20000000, t, FORK_FIRST_BLOCK_BITS, payee);
    struct Case {
        const char* what;
        CBlock block;
        int parentHeight;
    } cases[] = {
        {"other payee", CreateForkFirstBlock(&parent.entry, 0x20000000, t, FORK_FIRST_BLOCK_BITS, PayeeScript(8)), g_nForkHeight - 1},
        {"other time", CreateForkFirstBlock(&parent.entry, 0x20000000, t + 1, FORK_FIRST_BLOCK_BITS, payee), g_nForkHeight - 1},
        {"other bits", CreateForkFirstBlock(&parent.entry, 0x20000000, t, 0x1d00ffff, payee), g_nForkHeight - 1},
        {"parent one too high", good, g_nForkHeight},
        {"parent one too low", good, g_nForkHeight - 2},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // This parent has the same hash and time as the one the blocks were built on and can
        // differ in height alone. A refusal of the two "parent" cases therefore comes from the
        // height check.
        ForkParent p(c.parentHeight);
        EXPECT_FALSE(IsForkFirstBlockOn(c.block, &p.entry, 0x20000000, payee));
    }
    // The nonce is part of the comparison, so even a block that is otherwise identical is refused
    // once it is not zero.
    CBlock nonce = good;
    nonce.nNonce = 1;
    EXPECT_FALSE(IsForkFirstBlockOn(nonce, &parent.entry, 0x20000000, payee));
    // The control: the same block passes untouched, so the refusals above are due to the single
    // change made in each case.
    EXPECT_TRUE(IsForkFirstBlockOn(good, &parent.entry, 0x20000000, payee));
    EXPECT_FALSE(IsForkFirstBlockOn(good, nullptr, 0x20000000, payee));
}

TEST(ForkConsensus, ReserveFeeOfATransaction)
{
    CMutableTransaction tx;
    tx.vout.resize(3);
    tx.vout[0].vReserve.assign(4, 0);
    tx.vout[1].vReserve.assign(301, 0);
    tx.vout[2].vReserve.assign(3000, 0);
    // The fee is worked out per output and then added: 0 + 20000 + 100000. Taking the sizes
    // together would give 3305 bytes, which is over the limit.
    EXPECT_EQ(GetReserveExtraFee(CTransaction(tx)), 120000);
    tx.vout.emplace_back();
    tx.vout.back().vReserve.assign(3001, 0);
    // One output above 3000 bytes makes the whole result -1; it is not summed into 119999.
    EXPECT_EQ(GetReserveExtraFee(CTransaction(tx)), -1);
    EXPECT_EQ(GetReserveExtraFee(CTransaction(CMutableTransaction())), 0);
}

TEST(ForkConsensus, OutputLockAgainstTheChainHeight)
{
    // The calls below take neither a ratio nor a chain height, so a network has to be selected and
    // g_nChainHeight set before them.
    SelectChainParams("main");
    CTxOut out;
    out.nUnlockedHeight = 1200000;
    // Stores the test height and fetches the old one in a single step. The checks that follow are
    // non-fatal, so a failing one does not skip the restore at the end.
    const int32_t saved = g_nChainHeight.exchange(1199999);
    EXPECT_TRUE(IsTxOutLocked(1100000, out, 103));
    g_nChainHeight = 1200000;
    EXPECT_FALSE(IsTxOutLocked(1100000, out, 103));
    // One block more than a 17280-block month, which rounds up to 2.
    out.nUnlockedHeight = 1000000 + 17281;
    EXPECT_EQ(GetLockMonth(1000000, out, 102), 2);
    out.nUnlockedHeight = 0;
    EXPECT_EQ(GetLockMonth(1000000, out, 102), 0);
    EXPECT_FALSE(IsTxOutLocked(1000000, out, 102));
    g_nChainHeight = saved;
}

TEST(ForkConsensus, ProtocolV0Heights)
{
    // -1 is also the value g_nChainHeight has before it is set, and it falls on the old protocol's
    // side.
    EXPECT_TRUE(IsProtocolV0Height(-1));
    EXPECT_TRUE(IsProtocolV0Height(0));
    EXPECT_TRUE(IsProtocolV0Height(809219));
    // 809220 is the first height outside the old protocol; the boundary itself is excluded.
    EXPECT_FALSE(IsProtocolV0Height(809220));
    EXPECT_FALSE(IsProtocolV0Height(2000000000));
}

} // namespace

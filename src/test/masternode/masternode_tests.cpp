/*
 * Checks a single masternode entry: whether its collateral is acceptable, which state Check gives
 * it, its score, its last payment, and its stored form. The fixture supplies the surroundings as
 * plain switches, such as sync stage, list size, sporks and votes, together with a made-up chain
 * and a mocked clock. TestEntry builds an entry from two times and skips the collateral lookup;
 * tests that need the coin turn that off and use MakeCollateral. Most limits are tested on both
 * sides, one second, block or unit apart. One test uses a whole list manager to check the order of
 * its locks.
 */
#include <masternode/masternode.h>

#include <masternode/mnhooks.h>
#include <masternode/mnman.h>
#include <primitives/streams.h>
#include <test/fixtures/log_capture.h>
#include <test/fixtures/reserve_bytes.h>
#include <test/masternode/mn_fixture.h>

#include <algorithm>
#include <future>
#include <limits>

using test_util::Reserve;

// The array position is the state number, so the test also pins the order of the states. Numbers
// on either side of 0..7 give UNKNOWN.
TEST(MasternodeStateTest, NamesOfTheStates)
{
    const char* names[] = {"PRE_ENABLED",     "ENABLED",          "EXPIRED",            "OUTPOINT_SPENT",
                           "UPDATE_REQUIRED", "WATCHDOG_EXPIRED", "NEW_START_REQUIRED", "POSE_BAN"};
    for (int i = 0; i < 8; i++) EXPECT_EQ(CMasternode::StateName(i), names[i]);
    EXPECT_EQ(CMasternode::StateName(8), "UNKNOWN");
    EXPECT_EQ(CMasternode::StateName(-1), "UNKNOWN");
    CMasternode mn;
    // A state number outside the table must also be harmless when it is read through an entry.
    mn.nState = 8;
    EXPECT_EQ(mn.StatusText(), "UNKNOWN");
    EXPECT_EQ(mn.GetStateString(), "UNKNOWN");
}

// A bare info starts as invalid and empty, while a new entry starts as enabled at the current
// protocol.
TEST(MasternodeStateTest, BareInfoAndNewEntry)
{
    const CMasternodeInfo info;
    EXPECT_EQ(info.nState, 0);
    EXPECT_EQ(info.nProtocolVersion, 0);
    // -1 stands for a height not known, since 0 would be a real block height.
    EXPECT_EQ(info.nLockedTxHeight, -1);
    EXPECT_FALSE(info.fValid);
    EXPECT_TRUE(info.vin.prevout.IsNull());
    EXPECT_EQ(info.vin.nSequence, 0xFFFFFFFFu);

    CMasternode mn;
    EXPECT_EQ(mn.nState, CMasternode::MASTERNODE_ENABLED);
    EXPECT_EQ(mn.nProtocolVersion, 70210);
    EXPECT_TRUE(mn.fMixingAllowed);
    EXPECT_TRUE(mn.lastPing.IsEmpty());
    mn.lastPing.sigTime = 1234;
    // GetInfo marks the copy as valid and takes the ping time out of lastPing, which the info
    // itself does not hold.
    const CMasternodeInfo copy = mn.GetInfo();
    EXPECT_TRUE(copy.fValid);
    EXPECT_EQ(copy.nLastPingTime, 1234);
}

// ---- Collateral -----------------------------------------------------------------------------

TEST_F(MasternodeTest, CollateralRule)
{
    struct Case {
        const char* name;
        CAmount nValue;
        int64_t nLockBlocks;
        std::vector<unsigned char> reserve;
        CollateralCheckResult expected;
    };
    // MN_COIN is one whole coin in the smallest unit, so k - 1 is 999.99999999 and k + 1 is
    // 1000.00000001. The amount must match exactly.
    const CAmount k = 1000 * MN_COIN;
    const int64_t six = 6 * MN_MONTH_BLOCKS;
    // The lock must be longer than 5 months: 5 * MN_MONTH_BLOCKS is refused and one block more is
    // accepted. At the upper end 120 months pass and 121 do not.
    const std::vector<Case> cases = {
        {"plain 1000 locked 6 months", k, six, {}, CollateralCheckResult::Ok},
        {"transfer with remark (300)", k, six, Reserve(50, nullptr, 300), CollateralCheckResult::Ok},
        {"asset command 200", k, six, Reserve(50, nullptr, 200), CollateralCheckResult::NotFound},
        {"vpos marker, judged by amount and lock", k, six, Reserve(50, "vpos", 200), CollateralCheckResult::Ok},
        {"vpos marker, wrong amount", k - 1, six, Reserve(50, "vpos", 200), CollateralCheckResult::WrongAmount},
        {"reserve of 35 bytes has no command", k, six, Reserve(35, nullptr, 0), CollateralCheckResult::Ok},
        {"999.99999999", k - 1, six, {}, CollateralCheckResult::WrongAmount},
        {"1000.00000001", k + 1, six, {}, CollateralCheckResult::WrongAmount},
        {"exactly 5 months", k, 5 * MN_MONTH_BLOCKS, {}, CollateralCheckResult::LockTooShort},
        {"5 months and a block", k, 5 * MN_MONTH_BLOCKS + 1, {}, CollateralCheckResult::Ok},
        {"not locked", k, -100, {}, CollateralCheckResult::LockTooShort},
        // Outside GetLockMonth's 1..120 months: an answer, never an exception.
        {"zero span", k, 0, {}, CollateralCheckResult::LockTooShort},
        {"121 months", k, 121 * MN_MONTH_BLOCKS, {}, CollateralCheckResult::NotFound},
        {"120 months", k, 120 * MN_MONTH_BLOCKS, {}, CollateralCheckResult::Ok},
    };
    BuildChain(20);
    uint32_t salt = 0;
    for (const Case& c : cases) {
        // The salt differs for each row, so every row gets a transaction and an outpoint of its
        // own.
        const CTransaction tx = CollateralTx(7, c.nValue, c.nLockBlocks, m_pubCollateral, c.reserve, salt++);
        AddCoins(tx, 7);
        // Set to -1 for each row, so that the check below can tell whether the call wrote a
        // height.
        int nHeight = -1;
        CollateralCheckResult result = CollateralCheckResult::Ok;
        EXPECT_NO_THROW(result = CMasternode::CheckCollateralOutput(COutPoint(tx.GetHash(), 0), nHeight)) << c.name;
        EXPECT_EQ(result, c.expected) << c.name;
        // The height is filled in only on success: 7, where the coin was added. On a refusal the
        // caller's value stays.
        EXPECT_EQ(nHeight, c.expected == CollateralCheckResult::Ok ? 7 : -1) << c.name;
        // The second form must give the same answer as a plain number.
        EXPECT_EQ(CMasternode::CheckCollateralOutpoint(COutPoint(tx.GetHash(), 0), nHeight), static_cast<int>(c.expected)) << c.name;
    }
    // An outpoint with no coin behind it is reported as not found, and the height argument may be
    // left out.
    EXPECT_EQ(CMasternode::CheckCollateralOutput(COutPoint(ChainHash(77), 0)), CollateralCheckResult::NotFound);
}

// ---- State check ---------------------------------------------------------------------------

namespace {

/** An entry that skips the collateral lookup, announced at nAnnounced and last pinged at nPinged (0: never). */
CMasternode TestEntry(int64_t nAnnounced, int64_t nPinged)
{
    // Starts from a default entry, so the state is ENABLED and the protocol 70210 unless the test
    // changes them.
    CMasternode mn;
    mn.fTestEntry = true;
    mn.vin = CTxIn(COutPoint(MasternodeTest::ChainHash(500), 0));
    mn.sigTime = nAnnounced;
    // The watchdog vote is as old as the announcement, so an entry announced over 7200 s ago is
    // open to watchdog expiry once the network has an active watchdog.
    mn.nTimeLastWatchdogVote = nAnnounced;
    // With 0 the ping is left as constructed, which is what counts as never pinged.
    if (nPinged != 0) {
        mn.lastPing.vin = mn.vin;
        mn.lastPing.blockHash = MasternodeTest::ChainHash(3);
        mn.lastPing.sigTime = nPinged;
    }
    return mn;
}

} // namespace

// Each row gives ages in seconds before MN_NOW, and one forced check must lead to the expected
// state.
TEST_F(MasternodeTest, StateFromPingsAndProtocol)
{
    struct Case {
        const char* name;
        int64_t nAnnouncedAgo;
        int64_t nPingedAgo; // -1: never pinged
        int nProtocol;
        int nSyncAsset;
        int nStartState;
        int expected;
    };
    const int FIN = SYNC_FINISHED;
    const int INIT = SYNC_INITIAL;
    // PRE_ENABLED depends on the gap between announcement and ping, not on the ping's age:
    // announced 1000 s ago and pinged 401 s ago is a gap of 599 s, one too few. The later limits,
    // 3900 s and 10800 s, do measure the ping's age. Start state 1 is ENABLED and 2 is EXPIRED.
    const std::vector<Case> cases = {
        {"ping 599 s after the announcement", 1000, 401, 70210, FIN, 1, CMasternode::MASTERNODE_PRE_ENABLED},
        {"ping 600 s after the announcement", 1000, 400, 70210, FIN, 1, CMasternode::MASTERNODE_ENABLED},
        {"never pinged, list synced", 1000, -1, 70210, FIN, 1, CMasternode::MASTERNODE_NEW_START_REQUIRED},
        {"never pinged, list not synced", 1000, -1, 70210, INIT, 1, CMasternode::MASTERNODE_PRE_ENABLED},
        {"expired waits for a ping while unsynced", 20000, 5000, 70210, INIT, 2, CMasternode::MASTERNODE_EXPIRED},
        {"no ping for 3899 s", 20000, 3899, 70210, FIN, 1, CMasternode::MASTERNODE_ENABLED},
        {"no ping for 3900 s", 20000, 3900, 70210, FIN, 1, CMasternode::MASTERNODE_EXPIRED},
        {"no ping for 10799 s", 20000, 10799, 70210, FIN, 1, CMasternode::MASTERNODE_EXPIRED},
        {"no ping for 10800 s", 20000, 10800, 70210, FIN, 1, CMasternode::MASTERNODE_NEW_START_REQUIRED},
        {"protocol below the payment minimum", 1000, 10, 70205, FIN, 1, CMasternode::MASTERNODE_UPDATE_REQUIRED},
        {"protocol at the payment minimum", 1000, 10, 70206, FIN, 1, CMasternode::MASTERNODE_ENABLED},
    };
    for (const Case& c : cases) {
        m_syncAsset = c.nSyncAsset;
        // Ages become points in time here. A negative ping age becomes 0, which TestEntry takes as
        // no ping at all.
        CMasternode mn = TestEntry(MN_NOW - c.nAnnouncedAgo, c.nPingedAgo < 0 ? 0 : MN_NOW - c.nPingedAgo);
        mn.nProtocolVersion = c.nProtocol;
        mn.nState = c.nStartState;
        // Forced, so the 5 s pause between checks plays no part.
        mn.Check(true);
        EXPECT_EQ(mn.StateText(), CMasternode::StateName(c.expected)) << c.name;
    }
}

// A late watchdog vote has an effect only if the network has an active watchdog, and it costs the
// payment only if the spork demands a watchdog.
TEST_F(MasternodeTest, WatchdogExpiryNeedsSyncAndAnActiveWatchdog)
{
    m_syncAsset = SYNC_FINISHED;
    CMasternode mn = TestEntry(MN_NOW - 10000, MN_NOW - 100);
    // One second over the limit of 7200 s. The ping is only 100 s old, so nothing else can change
    // the state.
    mn.nTimeLastWatchdogVote = MN_NOW - 7201;
    mn.Check(true);
    EXPECT_EQ(mn.nState, CMasternode::MASTERNODE_ENABLED) << "no watchdog seen on the network";

    m_watchdogActive = true;
    mn.Check(true);
    EXPECT_EQ(mn.nState, CMasternode::MASTERNODE_WATCHDOG_EXPIRED);
    // Without the spork a masternode with an expired watchdog is still paid. The same entry in the
    // same state stops being payable once the spork is on.
    EXPECT_TRUE(mn.IsPayable());
    m_activeSporks.insert(SPORK_REQUIRE_WATCHDOG);
    EXPECT_FALSE(mn.IsPayable());

    // Exactly 7200 s is still in time, so the next check brings the entry back to ENABLED.
    mn.SetWatchdogVoteTime(MN_NOW - 7200);
    mn.Check(true);
    EXPECT_EQ(mn.nState, CMasternode::MASTERNODE_ENABLED);
    // Without an argument the present time is taken.
    mn.SetWatchdogVoteTime();
    EXPECT_EQ(mn.nTimeLastWatchdogVote, MN_NOW);
}

TEST_F(MasternodeTest, OwnMasternodeIsCheckedWhileUnsyncedAndNeedsTheNewestProtocol)
{
    // Two things make the entry our own: the node runs as a masternode, and the entry carries its
    // key.
    m_localMasternode = true;
    CMasternode mn = TestEntry(MN_NOW - 20000, MN_NOW - 5000);
    mn.pubKeyMasternode = m_pubMasternode;
    mn.nState = CMasternode::MASTERNODE_EXPIRED;
    mn.Check(true);
    EXPECT_EQ(mn.nState, CMasternode::MASTERNODE_EXPIRED) << "our own entry is judged, not left waiting";
    // A fresh ping is enough to recover, even though the sync stage has not changed.
    mn.lastPing.sigTime = MN_NOW - 10;
    mn.Check(true);
    EXPECT_EQ(mn.nState, CMasternode::MASTERNODE_ENABLED);
    // 70209 is above the payment minimum of 70206, which is enough for other entries, but our own
    // must have 70210.
    mn.nProtocolVersion = 70209;
    mn.Check(true);
    EXPECT_EQ(mn.nState, CMasternode::MASTERNODE_UPDATE_REQUIRED);
}

// An unforced check does its work at most once in 5 s, counted from nLastCheckedTime.
TEST_F(MasternodeTest, CheckIntervalAndShutdownOfTheCheck)
{
    m_syncAsset = SYNC_FINISHED;
    CMasternode mn = TestEntry(MN_NOW - 1000, MN_NOW - 400);
    mn.Check();
    EXPECT_EQ(mn.nState, CMasternode::MASTERNODE_ENABLED);
    EXPECT_EQ(mn.nLastCheckedTime, MN_NOW);
    // The ping is made old after the check, so the next check that really runs must see a
    // different result: at MN_NOW + 5 it is 10005 s old, between the limits of 3900 s and 10800 s.
    mn.lastPing.sigTime = MN_NOW - 10000;
    SetMockedTime(MN_NOW + 4);
    mn.Check();
    EXPECT_EQ(mn.nState, CMasternode::MASTERNODE_ENABLED) << "within 5 s an unforced check does nothing";
    SetMockedTime(MN_NOW + 5);
    mn.Check();
    EXPECT_EQ(mn.nState, CMasternode::MASTERNODE_EXPIRED);
}

// Follows one entry through the ban: score 5 triggers it, the tip ends it, and the score drops by
// one on the way out.
TEST_F(MasternodeTest, ProofOfServiceBan)
{
    m_syncAsset = SYNC_FINISHED;
    m_listSize = 10;
    const COutPoint outpoint = MakeCollateral(5, 100);
    CMasternode mn = TestEntry(MN_NOW - 1000, MN_NOW - 400);
    // The collateral is a real one from here on, so the check looks it up on the made-up chain
    // instead of skipping it.
    mn.fTestEntry = false;
    mn.vin = CTxIn(outpoint);

    // One below the ban limit, so the entry is left alone.
    mn.nPoSeScore = 4;
    mn.Check(true);
    EXPECT_EQ(mn.nState, CMasternode::MASTERNODE_ENABLED);

    mn.nPoSeScore = 5;
    mn.Check(true);
    EXPECT_EQ(mn.nState, CMasternode::MASTERNODE_POSE_BAN);
    EXPECT_EQ(mn.nBannedTillHeight, 110) << "tip 100 plus the list size";

    // One block short of height 110, so the ban holds and the score is not touched.
    BuildChain(109);
    mn.Check(true);
    EXPECT_EQ(mn.nState, CMasternode::MASTERNODE_POSE_BAN);
    EXPECT_EQ(mn.nPoSeScore, 5);

    BuildChain(110);
    CConsoleLogCapture capture;
    mn.Check(true);
    EXPECT_NE(capture.Finish().find("is unbanned and back in list now"), std::string::npos);
    EXPECT_EQ(mn.nState, CMasternode::MASTERNODE_ENABLED);
    // The lower score matters: at 5 the next check would ban the entry again at once.
    EXPECT_EQ(mn.nPoSeScore, 4);

    // Unbanning never pushes the score below -5.
    mn.nState = CMasternode::MASTERNODE_POSE_BAN;
    // A height long passed, so the ban ends at the next check and only the lower bound of the
    // score is tested.
    mn.nBannedTillHeight = 0;
    mn.nPoSeScore = -5;
    mn.Check(true);
    EXPECT_EQ(mn.nPoSeScore, -5);
}

TEST_F(MasternodeTest, SpentCollateralIsFinalAndABusyChainLockChangesNothing)
{
    m_syncAsset = SYNC_FINISHED;
    const COutPoint outpoint = MakeCollateral(5, 100);
    CMasternode mn = TestEntry(MN_NOW - 1000, MN_NOW - 400);
    mn.fTestEntry = false;
    mn.vin = CTxIn(outpoint);
    // EXPIRED is deliberately out of date: the ping is 400 s old, so a check that really runs
    // would change it to ENABLED. That makes a skipped check visible.
    mn.nState = CMasternode::MASTERNODE_EXPIRED;

    // Another thread holds the chain lock: the check gives up and leaves the state.
    {
        CChainLockHolder holder;
        mn.Check(true);
        EXPECT_EQ(mn.nState, CMasternode::MASTERNODE_EXPIRED);
    }
    // The same call with the chain lock free does its work, so nothing but the lock held it back.
    mn.Check(true);
    EXPECT_EQ(mn.nState, CMasternode::MASTERNODE_ENABLED);

    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        // Declared after the lock, so the handle is destroyed first and its change to the coins
        // ends while the chain lock is still held.
        CCoinsEditHandle coins = m_cache->EditCoins(outpoint.hash);
        ASSERT_TRUE(coins->SpendOutput(outpoint.n));
    }
    mn.Check(true);
    EXPECT_EQ(mn.nState, CMasternode::MASTERNODE_OUTPOINT_SPENT);
    // Final: a fresh ping does not bring it back.
    mn.lastPing.sigTime = MN_NOW;
    // Without the spent collateral this entry would be ENABLED, as its ping is brand new.
    mn.Check(true);
    EXPECT_EQ(mn.nState, CMasternode::MASTERNODE_OUTPOINT_SPENT);
}

// The limit is exclusive: a ping 100 s old is not within 100 s but is within 101 s.
TEST_F(MasternodeTest, PingedWithinNeedsAPing)
{
    CMasternode mn = TestEntry(MN_NOW - 1000, 0);
    // The huge span of 1 << 40 seconds reaches back beyond time zero, so an empty ping with time 0
    // would pass if only the times were compared.
    for (int64_t nSeconds : {int64_t(1), int64_t(600), int64_t(1) << 40}) EXPECT_FALSE(mn.PingedWithin(nSeconds));
    mn = TestEntry(MN_NOW - 1000, MN_NOW - 100);
    EXPECT_FALSE(mn.PingedWithin(100));
    EXPECT_TRUE(mn.PingedWithin(101));
    // The second argument replaces the present time: seen from MN_NOW - 95 the ping at MN_NOW -
    // 100 is 5 s old.
    EXPECT_TRUE(mn.PingedWithin(10, MN_NOW - 95));

    // Peers choose signing times: the extremes compare without overflowing.
    const int64_t nMin = std::numeric_limits<int64_t>::min();
    const int64_t nMax = std::numeric_limits<int64_t>::max();
    mn.lastPing.sigTime = nMin;
    EXPECT_FALSE(mn.PingedWithin(600));
    EXPECT_TRUE(mn.PingedWithin(600, nMin + 1));
    // A ping dated in the future has a negative age, which is below any positive span and so
    // counts as recent.
    mn.lastPing.sigTime = nMax;
    EXPECT_TRUE(mn.PingedWithin(600));
    EXPECT_TRUE(mn.PingedWithin(600, nMin));
    // The result is the second time minus the first, held at the ends of the 64-bit range: 10 to
    // 25 gives 15, while the largest to the smallest gives the smallest instead of wrapping round.
    EXPECT_EQ(MasternodeSecondsBetween(nMax, nMin), nMin);
    EXPECT_EQ(MasternodeSecondsBetween(nMin, nMax), nMax);
    EXPECT_EQ(MasternodeSecondsBetween(10, 25), 15);
    // With the announcement at the far end of time, the ping lies long before it. The gap is
    // hugely negative and thus below 600 s, so the entry stays PRE_ENABLED.
    mn.sigTime = nMax;
    m_syncAsset = SYNC_FINISHED;
    mn.lastPing.sigTime = MN_NOW;
    mn.Check(true);
    EXPECT_EQ(mn.nState, CMasternode::MASTERNODE_PRE_ENABLED);
}

TEST_F(MasternodeTest, LockedActiveTime)
{
    CMasternodeInfo info;
    CConsoleLogCapture capture;
    // No locked height is set yet, so the answer is 0 and not a span counted from -1.
    EXPECT_EQ(info.GetLockedActiveTime(50), 0);
    info.nLockedTxHeight = 50;
    EXPECT_EQ(info.GetLockedActiveTime(50), 0);
    // Each block counts as 30 s: one block gives 30, and the ten blocks from 50 to 60 give 300.
    EXPECT_EQ(info.GetLockedActiveTime(51), 30);
    EXPECT_EQ(info.GetCollateralAge(60), 300u);
    // A current height below the locked one gives 0 instead of a negative time, and leaves a
    // warning in the log.
    EXPECT_EQ(info.GetLockedActiveTime(49), 0);
    const std::string log = capture.Finish();
    EXPECT_NE(log.find("VPOS_Warning:masternode(ip:"), std::string::npos);
    EXPECT_NE(log.find("height error,curr height(49) is less than locked tx height(50)"), std::string::npos);
}

// ---- Score ---------------------------------------------------------------------------------

TEST_F(MasternodeTest, ScoreTakesTheConfirmationBlockOnlyOnceTheFeeDeploymentIsLockedIn)
{
    // The two entries differ in nothing but the confirmation block, so a difference in score can
    // come only from there.
    CMasternode a = TestEntry(MN_NOW, 0);
    CMasternode b = a;
    a.hashCollateralConfirmedBlock = ChainHash(10);
    b.hashCollateralConfirmedBlock = ChainHash(11);
    const uint256 block = ChainHash(42);

    EXPECT_EQ(a.ComputeScore(block), b.ComputeScore(block));
    EXPECT_NE(a.ComputeScore(block), a.ComputeScore(ChainHash(43)));
    CMasternode c = a;
    // The output index is part of the score, so two collaterals in one transaction are ranked
    // apart.
    c.vin.prevout.n = 1;
    EXPECT_NE(a.ComputeScore(block), c.ComputeScore(block));

    fFeeDeploymentLockedIn = true;
    EXPECT_NE(a.ComputeScore(block), b.ComputeScore(block));
    EXPECT_EQ(a.CalculateScore(block), a.ComputeScore(block));
    fFeeDeploymentLockedIn = false;
}

// ---- Last payment --------------------------------------------------------------------------

TEST_F(MasternodeTest, LastPaidBlockNeedsTwoVotesAndTheExactPayment)
{
    SelectChainParams("regtest");
    const CAmount nValue = 50 * MN_COIN;
    const int nPaidHeight = 30;
    const CAmount nPayment = GetMasternodePaymentAmount(nPaidHeight, nValue);
    // Stores a coinbase that splits nValue between a neutral output and the payee. The height in
    // the input script keeps the coinbases of different blocks apart.
    auto coinbaseAt = [&](int nHeight, CAmount nToPayee) {
        CMutableTransaction cb;
        cb.nVersion = 1;
        cb.vin.resize(1);
        cb.vin[0].scriptSig = CScript() << nHeight;
        cb.vout.emplace_back(nValue - nToPayee, CScript() << OP_TRUE);
        cb.vout.emplace_back(nToPayee, PayScript(m_pubCollateral));
        StoreInBlock(CTransaction(cb), nHeight, true);
    };
    coinbaseAt(nPaidHeight, nPayment);
    coinbaseAt(35, GetMasternodePaymentAmount(35, nValue) - 1); // one zell short
    BuildChain(40);

    const CBlockIndex* tip = nullptr;
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        tip = chainActive.Tip();
    }
    // The same answers one entry at a time and for the whole list in one walk back.
    for (const bool fBatch : {false, true}) {
        // New entries for each pass, or the second pass would begin with the payment found by the
        // first.
        CMasternode mn = TestEntry(MN_NOW, 0);
        mn.pubKeyCollateralAddress = m_pubCollateral;
        // Never paid, and first in the batch: finding nothing for it must neither end the walk nor
        // disturb the result of the other entry.
        CMasternode unpaid = TestEntry(MN_NOW, 0);
        unpaid.vin.prevout.n = 7;
        auto update = [&](const CBlockIndex* pindex, int nDepth) {
            if (!fBatch) return mn.UpdateLastPaidBlock(pindex, nDepth);
            CMasternode::UpdateLastPaidBlocks({&unpaid, &mn}, pindex, nDepth);
        };
        // Two near misses: height 35 has votes enough but pays one unit too little, and height 30
        // pays exactly but has a single vote.
        m_payeeVotes = {{35, 5}, {nPaidHeight, 1}};
        update(tip, 100);
        EXPECT_EQ(mn.nLastPaidHeight, 0) << fBatch << ": one vote is not enough, a short payment is no payment";

        m_payeeVotes[nPaidHeight] = 2;
        m_payeeVotes[38] = 2; // no block data at 38: skipped
        // Five blocks back from the tip at 40 do not reach the payment at 30.
        update(tip, 5);
        EXPECT_EQ(mn.nLastPaidHeight, 0) << fBatch << ": the scan stops after 5 blocks";
        update(tip, 100);
        EXPECT_EQ(mn.nLastPaidHeight, nPaidHeight) << fBatch;
        // The time is that of the paying block, not the time of the scan.
        EXPECT_EQ(mn.nLastPaidTime, ChainTime(nPaidHeight)) << fBatch;
        EXPECT_EQ(unpaid.nLastPaidHeight, 0) << fBatch;
        // Without a starting block nothing is scanned, and the payment already found is kept.
        update(nullptr, 100);
        EXPECT_EQ(mn.nLastPaidHeight, nPaidHeight) << fBatch;
    }
}

// The lock order is chain first, then list. The hook probes, at the moments it is called, whether
// the chain lock is really taken.
TEST_F(MasternodeTest, ListScanForPaymentsHoldsTheChainLockFirst)
{
    // The block producer holds the chain lock and then asks the list; a scan that took the
    // list's lock first and the chain lock for each block read waited on it for ever.
    SelectChainParams("regtest");
    const CAmount nValue = 50 * MN_COIN;
    CMutableTransaction cb;
    cb.nVersion = 1;
    cb.vin.resize(1);
    // A payment at height 30 that the scan must find, which shows that it did its work while it
    // was being probed.
    cb.vin[0].scriptSig = CScript() << 30;
    const CAmount nPayment = GetMasternodePaymentAmount(30, nValue);
    cb.vout.emplace_back(nValue - nPayment, CScript() << OP_TRUE);
    cb.vout.emplace_back(nPayment, PayScript(m_pubCollateral));
    StoreInBlock(CTransaction(cb), 30, true);
    BuildChain(40);
    const CBlockIndex* tip = nullptr;
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        tip = chainActive.Tip();
    }

    std::vector<bool> chainLockFree;
    CMasternodeRecordHooks record = GetMasternodeRecordHooks();
    record.hasPayeeWithVotes = [&](int, const CScript&, int) {
        // Asked between block reads, under the list's lock: another thread must not get the chain lock.
        chainLockFree.push_back(std::async(std::launch::async, [] {
                                    // The attempt must come from another thread, as a recursive
                                    // lock would let the scanning thread in again. try_lock keeps
                                    // the probe from waiting for a lock that the scan holds.
                                    if (!g_chainLock.try_lock()) return false;
                                    g_chainLock.unlock();
                                    return true;
                                }).get());
        // Every height counts as voted for, so the amount paid is all that decides.
        return true;
    };
    SetMasternodeRecordHooks(record);

    // A manager of its own keeps this test away from the global list.
    CMasternodeMan man;
    CMasternodeListHooks list;
    list.isWinnersListSynced = [] { return true; };
    // The scan may go back 100 blocks, more than the 10 between the tip and the payment.
    list.paymentStorageLimit = [] { return 100; };
    man.listHooks.Set(list);
    man.SetNodeMode(true, false);
    CMasternode mn = TestEntry(MN_NOW, 0);
    mn.pubKeyCollateralAddress = m_pubCollateral;
    ASSERT_TRUE(man.Add(mn));

    man.UpdateLastPaidBlocks(tip);
    CMasternodeInfo info;
    ASSERT_TRUE(man.LookupMasternodeInfo(mn.vin.prevout, info));
    EXPECT_EQ(info.nLastPaidTime, ChainTime(30));
    // An empty record would pass the count below without a single probe having been made.
    ASSERT_FALSE(chainLockFree.empty());
    EXPECT_EQ(std::count(chainLockFree.begin(), chainLockFree.end(), true), 0);
}

// ---- Governance votes, copies, cache form ---------------------------------------------------

TEST_F(MasternodeTest, GovernanceVotesAndDirtyObjects)
{
    CMasternode mn;
    // Two votes on one object add up under one key.
    mn.CountGovernanceVote(ChainHash(1));
    mn.CountGovernanceVote(ChainHash(1));
    mn.RecordGovernanceVote(ChainHash(2));
    EXPECT_EQ(mn.mapVotedGovernanceObjects[ChainHash(1)], 2);
    EXPECT_EQ(mn.mapVotedGovernanceObjects[ChainHash(2)], 1);
    const CMasternode copy = mn;
    // The copy made above has its own map, so it still knows both objects.
    mn.ForgetGovernanceObject(ChainHash(1));
    EXPECT_EQ(mn.mapVotedGovernanceObjects.size(), 1u);
    EXPECT_EQ(copy.mapVotedGovernanceObjects.size(), 2u);
    CMasternode assigned;
    assigned = copy;
    // Each object is reported once and in key order, though the first was voted on twice.
    assigned.MarkVotedObjectsDirty();
    EXPECT_EQ(m_dirtyObjects, (std::vector<uint256>{ChainHash(1), ChainHash(2)}));
}

// Writes an entry, reads it back and writes it again: equal bytes mean that no stored field is
// lost or changed on the way.
TEST_F(MasternodeTest, CacheFormRoundTripsByteForByte)
{
    // The fields get values that differ from the defaults and mostly from each other, so that a
    // dropped or swapped field shows up.
    CMasternode mn(Endpoint("1.2.3.4", 5555), COutPoint(ChainHash(9), 3), m_pubCollateral, m_pubMasternode, 70210);
    mn.lastPing.vin = mn.vin;
    mn.lastPing.blockHash = ChainHash(8);
    mn.lastPing.sigTime = MN_NOW - 5;
    mn.lastPing.vchSig.assign(65, 0x42);
    mn.lastPing.fWatchdogCurrent = true;
    mn.lastPing.nWatchdogVersion = 7;
    mn.vchSig.assign(65, 0x24);
    mn.nLastMxq = 11;
    mn.nLastCheckedTime = 12;
    mn.nLastPaidTime = 13;
    mn.nTimeLastWatchdogVote = 14;
    mn.nState = CMasternode::MASTERNODE_POSE_BAN;
    mn.hashCollateralConfirmedBlock = ChainHash(7);
    mn.nLastPaidHeight = 15;
    mn.nPoSeScore = -3;
    mn.nBannedTillHeight = 16;
    mn.fMixingAllowed = false;
    mn.fTestEntry = true;
    // Given in the opposite order to the one expected in the bytes. An entry of the map takes 36
    // bytes, a hash of 32 and a count of 4, and the map comes last, so the first of the two begins
    // 72 bytes before the end.
    mn.mapVotedGovernanceObjects = {{ChainHash(2), 5}, {ChainHash(1), 6}};
    // This field and the next are set only to show that they are not written.
    mn.nLockedTxHeight = 99;
    mn.fValid = true;

    CDataStream ss(SER_DISK, 70210);
    // The ping's 152 bytes are its input 41, block hash 32, time 8, signature 66, flag 1 and
    // watchdog version 4. A signature takes 66 because a length byte precedes its 65.
    ss << mn;
    // vin 41, addr 18, keys 2 x 34, ping 152, sig 66, five times 40, state 4, hash 32, four ints 16,
    // two flags 2, the map 1 + 2 x 36.
    EXPECT_EQ(ss.size(), 41u + 18 + 68 + 152 + 66 + 40 + 4 + 32 + 16 + 2 + 73);
    const std::string bytes = ss.str();

    CMasternode back;
    ss >> back;
    // The reader must use up exactly what was written, 512 bytes in all.
    EXPECT_TRUE(ss.empty());
    CDataStream again(SER_DISK, 70210);
    again << back;
    EXPECT_EQ(again.str(), bytes);
    EXPECT_EQ(back.nLockedTxHeight, -1) << "not part of the cache form";
    EXPECT_FALSE(back.fValid);
    EXPECT_EQ(back.lastPing.nWatchdogVersion, 7u);
    EXPECT_TRUE(back.lastPing.fWatchdogCurrent);
    EXPECT_EQ(back.mapVotedGovernanceObjects, mn.mapVotedGovernanceObjects);
    EXPECT_EQ(back.addr, mn.addr);
    EXPECT_EQ(back.nPoSeScore, -3);
    // The map goes in key order: hash 1 before hash 2.
    EXPECT_EQ(bytes.substr(bytes.size() - 72, 32), std::string(reinterpret_cast<const char*>(ChainHash(1).begin()), 32));
}

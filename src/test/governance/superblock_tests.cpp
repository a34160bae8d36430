/*
 * Follows superblock triggers from a stored governance object to the payments of a block. Adding a
 * trigger registers a record under the object's hash with the parsed schedule; funding votes then
 * decide which record serves a height, and the block's coinbase is built from it or checked
 * against it. The tests also cover the superblock heights, the payments limit, amount parsing and
 * the removal of old records. Records are read under the governance manager's lock, which must not
 * be held while a trigger is added.
 */
#include <consensus/chainparams.h>
#include <consensus/subsidy.h>
#include <governance/superblock.h>
#include <script/standard.h>
#include <test/fixtures/log_capture.h>
#include <test/governance/trigger_fixture.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {
// Main-network superblock heights around the interval change.
constexpr int FIRST_SUPERBLOCK = 631408;
// 27 old cycles of 16616 blocks after the first superblock: 631408 + 448632 = 1080040.
constexpr int LAST_OLD_CYCLE = 1080040;
// The new cycle is 83080 blocks, five old ones, and this is its 14th multiple. The height before
// it, 1080040, is the 13th, so the two lie exactly one new cycle apart.
constexpr int FIRST_NEW_CYCLE = 1163120;

// Returns the message that parsing throws, or an empty string if the amount is accepted.
std::string ParseError(const std::string& text)
{
    try {
        ParsePaymentAmount(text);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

class SuperblockTest : public GovernanceManagerTest
{
protected:
    // Has to yield the script of the address that AddressOf gives for the same seed, because tests
    // write addresses into triggers and compare scripts in coinbases.
    CScript ScriptOf(unsigned char seed) { return BuildScriptForDestination(TestKey(seed).DerivePubKey().GetID()); }

    CTransaction Coinbase(const std::vector<CTxOut>& outputs)
    {
        CMutableTransaction mtx;
        // A single input with a null outpoint is what marks a transaction as a coinbase.
        mtx.vin.emplace_back(COutPoint());
        mtx.vout = outputs;
        return CTransaction(mtx);
    }

    /** Stores a trigger for the height paying the two test payees and gives it the yes votes. */
    uint256 StoredTrigger(int nHeight, const std::string& amounts, int nYes, unsigned char fill, int64_t nTime = NOW)
    {
        CGovernanceObject trigger = Trigger(mn, nHeight, AddressOf(41) + "|" + AddressOf(42), amounts, nTime);
        EXPECT_TRUE(Add(trigger));
        VoteFunding(trigger.ComputeHash(), nYes, fill);
        return trigger.ComputeHash();
    }
};
} // namespace

TEST_F(SuperblockTest, MainHeightsAndLimit)
{
    int nCount = 0;
    // Starts at 614820, before the first superblock, so the loop also shows that no earlier height
    // qualifies.
    for (int h = 614820; h <= LAST_OLD_CYCLE; ++h) {
        if (!CSuperblock::IsSuperblockHeight(h)) continue;
        EXPECT_EQ((h - FIRST_SUPERBLOCK) % 16616, 0) << h;
        ++nCount;
    }
    // 27 steps plus the first height make 28. With the remainder check in the loop this proves
    // that no height of the old cycle was left out.
    EXPECT_EQ(nCount, (LAST_OLD_CYCLE - FIRST_SUPERBLOCK) / 16616 + 1);
    EXPECT_TRUE(CSuperblock::IsSuperblockHeight(FIRST_SUPERBLOCK));
    EXPECT_TRUE(CSuperblock::IsSuperblockHeight(648024));
    EXPECT_TRUE(CSuperblock::IsSuperblockHeight(LAST_OLD_CYCLE));
    // The 83079 heights between the two cycles hold no superblock. The assertion ends the test at
    // the first failure, which avoids thousands of messages.
    for (int h = LAST_OLD_CYCLE + 1; h < FIRST_NEW_CYCLE; ++h) ASSERT_FALSE(CSuperblock::IsSuperblockHeight(h)) << h;
    EXPECT_TRUE(CSuperblock::IsSuperblockHeight(FIRST_NEW_CYCLE));
    EXPECT_TRUE(CSuperblock::IsSuperblockHeight(1246200));
    // One old cycle before a new superblock is no longer enough.
    EXPECT_FALSE(CSuperblock::IsSuperblockHeight(1246200 - 16616));

    // The start height is not a multiple of the cycle: no limit, and the query answers before the lock.
    EXPECT_FALSE(CSuperblock::IsSuperblockHeight(614820));
    EXPECT_EQ(CSuperblock::GetPaymentsLimit(614820), 0);
    // Declared outside the lock's scope, because a future from std::async waits for its thread
    // when destroyed. Waiting with the lock held could hang the test if the query needed that
    // lock.
    std::future<bool> triggered;
    {
        LockGuard<RecursiveMutex> lock(g_governanceManager.cs);
        // Asks from another thread while this one holds the manager's lock. If the query took the
        // lock before looking at the height, it could not finish and the wait below would time
        // out.
        triggered = std::async(std::launch::async, [] { return CSuperblockManager::IsSuperblockTriggered(614820); });
        EXPECT_EQ(triggered.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    }
    EXPECT_FALSE(triggered.get());

    // One tenth of the block subsidy for every block of the cycle (five times as many after the change).
    const ConsensusParams& consensus = Params().GetConsensus();
    EXPECT_EQ(CSuperblock::GetPaymentsLimit(FIRST_SUPERBLOCK),
              CalcBlockSubsidy(1, FIRST_SUPERBLOCK - 1, consensus, true) * 16616);
    EXPECT_EQ(CSuperblock::GetPaymentsLimit(FIRST_NEW_CYCLE), CalcVposBlockSubsidy(FIRST_NEW_CYCLE - 1, consensus, true) * 83080);
    EXPECT_GT(CSuperblock::GetPaymentsLimit(FIRST_SUPERBLOCK), 0);
}

TEST_F(SuperblockTest, ParsePaymentAmount)
{
    const std::string fixedPoint = "ParsePaymentAmount: ParseFixedPoint failed for string: ";
    // Signs, exponents, commas and blanks fail the character check. Digits with a single point
    // inside or at the end reach the fixed-point parser, which refuses an empty fraction, leading
    // zeros and a ninth decimal. The last row is one unit above the largest amount.
    const struct {
        std::string text;
        std::string error;
    } refused[] = {
        {"", "ParsePaymentAmount: Amount is empty"},
        {std::string(21, '1'), "ParsePaymentAmount: Amount string too long"},
        {"1,5", "ParsePaymentAmount: Amount string contains invalid character"},
        {"-1", "ParsePaymentAmount: Amount string contains invalid character"},
        {"1e5", "ParsePaymentAmount: Amount string contains invalid character"},
        {" 1", "ParsePaymentAmount: Amount string contains invalid character"},
        {".5", "ParsePaymentAmount: Invalid amount string, leading decimal point not allowed"},
        {"1.2.3", "ParsePaymentAmount: Invalid amount string, too many decimal points"},
        {"1.", fixedPoint + "1."},
        {"01", fixedPoint + "01"},
        {"00", fixedPoint + "00"},
        {"0.000000001", fixedPoint + "0.000000001"},
        {"37000000.00000001", "ParsePaymentAmount: Invalid amount string, value outside of valid money range"},
    };
    for (const auto& c : refused) EXPECT_EQ(ParseError(c.text), c.error) << c.text;

    EXPECT_EQ(ParsePaymentAmount("1.5"), 150000000);
    // The upper end of the range is itself allowed: 37000000 coins of 100000000 units.
    EXPECT_EQ(ParsePaymentAmount("37000000"), 3700000000000000LL);
    EXPECT_EQ(ParsePaymentAmount("0"), 0);
    EXPECT_EQ(ParsePaymentAmount("0.00000001"), 1);
}

TEST_F(SuperblockTest, SchedulesAndRecords)
{
    const std::string a = AddressOf(41), b = AddressOf(42);
    // The second list has an empty part in the middle and one at the end. Empty parts are skipped,
    // so it still yields two payees for the two amounts.
    for (const std::string& addresses : {a + "|" + b, a + "||" + b + "|"}) {
        CGovernanceObject trigger = Trigger(mn, FIRST_SUPERBLOCK, addresses, "1|2", NOW + static_cast<int64_t>(addresses.size()));
        // Adding takes the chain lock before the manager's: the manager's is taken after.
        ASSERT_TRUE(Add(trigger));
        LockGuard<RecursiveMutex> lock(g_governanceManager.cs);
        const CSuperblockPtr record = g_triggerManager.Get(trigger.ComputeHash());
        ASSERT_TRUE(record) << addresses;
        EXPECT_EQ(record->GetStatus(), TRIGGER_STATUS_VALID);
        EXPECT_EQ(record->GetBlockStart(), FIRST_SUPERBLOCK);
        ASSERT_EQ(record->GetPayments().size(), 2u);
        EXPECT_EQ(record->GetPayments()[0].scriptPayee, ScriptOf(41));
        EXPECT_EQ(record->GetPayments()[0].nPaymentAmount, 100000000);
        EXPECT_EQ(record->GetPayments()[1].scriptPayee, ScriptOf(42));
        EXPECT_EQ(record->GetPayments()[1].nPaymentAmount, 200000000);
        // A second registration of the same hash keeps the first record.
        EXPECT_FALSE(g_triggerManager.AddNewTrigger(trigger.ComputeHash()));
        // Compares the pointers, so it is the same record and not an equal new one.
        EXPECT_EQ(g_triggerManager.Get(trigger.ComputeHash()), record);
    }

    // Triggers that cannot be read get no record, but stay stored; the log names the reason.
    const struct {
        std::string height, addresses, amounts, logged;
    } bad[] = {
        {"\"631408\"", "\"" + a + "\"", "\"1\"", "JSON value is not an integer as expected"},
        {"631408", "\"" + a + "\"", "1", "JSON value is not a string as expected"},
        {"631408", "\"" + a + "|" + b + "\"", "\"1\"", "CSuperblock::ParsePaymentSchedule -- Mismatched payments and amounts"},
        {"631408", "\"|\"", "\"|\"", "CSuperblock::ParsePaymentSchedule -- Error no payments"},
        {"631408", "\"\"", "\"\"", "CSuperblock::ParsePaymentSchedule -- Error no payments"},
        {"631408", "\"nope\"", "\"1\"", "CSuperblock::ParsePaymentSchedule -- Invalid Vesk Address : nope"},
        {"631408", "\"" + a + "\"", "\"-1\"", "ParsePaymentAmount: Amount string contains invalid character"},
    };
    // Starts well after the times used above and rises with each row, so every trigger is a
    // separate object.
    int64_t nTime = NOW + 100;
    for (const auto& c : bad) {
        CConsoleLogCapture capture;
        CGovernanceObject trigger = Trigger(mn, c.height, c.addresses, c.amounts, ++nTime);
        EXPECT_TRUE(Add(trigger)) << c.logged;
        LockGuard<RecursiveMutex> lock(g_governanceManager.cs);
        EXPECT_FALSE(g_triggerManager.Get(trigger.ComputeHash())) << c.logged;
        EXPECT_NE(capture.Finish().find("CGovernanceTriggerManager::AddNewTrigger -- Error creating superblock: " + c.logged),
                  std::string::npos)
            << c.logged;
    }
    LockGuard<RecursiveMutex> lock(g_governanceManager.cs);
    // The two good triggers from the first loop; none of the unreadable ones added a record.
    EXPECT_EQ(g_triggerManager.Count(), 2u);
}

TEST_F(SuperblockTest, BestSuperblockByAbsoluteYesCount)
{
    const uint256 five = StoredTrigger(FIRST_SUPERBLOCK, "1|2", 5, 0x51, NOW);
    const uint256 seven = StoredTrigger(FIRST_SUPERBLOCK, "3|4", 7, 0x52, NOW + 1);
    {
        LockGuard<RecursiveMutex> lock(g_governanceManager.cs);
        CSuperblockPtr best;
        ASSERT_TRUE(CSuperblockManager::FindBestSuperblock(best, FIRST_SUPERBLOCK));
        EXPECT_EQ(best->GetHash(), seven);
        // One cycle later there is no trigger, so nothing is found.
        EXPECT_FALSE(CSuperblockManager::FindBestSuperblock(best, FIRST_SUPERBLOCK + 16616));
    }
    (void)five;
    // Stands for a coinbase that already has the miner's output. The payments are appended after
    // it, giving 1 + 2 = 3 outputs, while vout receives the two payments alone.
    CMutableTransaction mtx;
    mtx.vout.emplace_back(1, ScriptOf(9));
    std::vector<CTxOut> vout;
    CSuperblockManager::CreateSuperblock(mtx, FIRST_SUPERBLOCK, vout);
    ASSERT_EQ(vout.size(), 2u);
    ASSERT_EQ(mtx.vout.size(), 3u);
    EXPECT_EQ(mtx.vout[1].nValue, 300000000);
    EXPECT_EQ(mtx.vout[2].nValue, 400000000);
    EXPECT_EQ(mtx.vout[2].scriptPubKey, ScriptOf(42));
    std::vector<CTxOut> payments;
    EXPECT_TRUE(CSuperblockManager::GetSuperblockPayments(FIRST_SUPERBLOCK, payments));
    EXPECT_EQ(payments, vout);
    EXPECT_EQ(CSuperblockManager::GetRequiredPaymentsString(FIRST_SUPERBLOCK), AddressOf(41) + ", " + AddressOf(42));
    // For a height without a superblock the function returns this text instead of failing.
    EXPECT_EQ(CSuperblockManager::GetRequiredPaymentsString(FIRST_SUPERBLOCK + 16616), "error");
}

TEST_F(SuperblockTest, NoSuperblockWithoutPositiveCount)
{
    StoredTrigger(FIRST_SUPERBLOCK, "1|2", 0, 0x53, NOW);
    StoredTrigger(FIRST_SUPERBLOCK, "3|4", -3, 0x54, NOW + 1);
    CMutableTransaction mtx;
    mtx.vout.emplace_back(1, ScriptOf(9));
    // Filled beforehand, so that the check below can tell an untouched list from a cleared one.
    std::vector<CTxOut> vout{CTxOut(5, ScriptOf(9))};
    CSuperblockManager::CreateSuperblock(mtx, FIRST_SUPERBLOCK, vout);
    EXPECT_EQ(mtx.vout.size(), 1u);
    EXPECT_EQ(vout.size(), 1u); // untouched
    EXPECT_FALSE(CSuperblockManager::IsSuperblockValid(CTransaction(mtx), FIRST_SUPERBLOCK, 1));
    std::vector<CTxOut> payments;
    EXPECT_FALSE(CSuperblockManager::GetSuperblockPayments(FIRST_SUPERBLOCK, payments));
}

TEST_F(SuperblockTest, CoinbaseCheck)
{
    StoredTrigger(FIRST_SUPERBLOCK, "10|20", 3, 0x55);
    const CTxOut miner(50 * ZELLS_PER_COIN, ScriptOf(9));
    const CTxOut payA(10 * ZELLS_PER_COIN, ScriptOf(41)), payB(20 * ZELLS_PER_COIN, ScriptOf(42));
    const CAmount reward = 50 * ZELLS_PER_COIN;
    // Payments must appear in the schedule's order, but other outputs may stand before or between
    // them, and none is required besides them. In the swapped row the search goes on after the
    // first payment's output and no longer meets the second, hence index 1 in the message. The
    // outputs total 80 coins, exactly the reward of 50 plus payments of 30, so a reward one unit
    // smaller breaks the value limit.
    const struct {
        std::vector<CTxOut> outputs;
        CAmount reward;
        bool fValid;
        std::string logged;
    } cases[] = {
        {{miner, payA, payB}, reward, true, ""},
        {{payA, miner, payB}, reward, true, ""},
        {{miner, payB, payA}, reward, false, "Block invalid: 1 payment 2000000000 to " + AddressOf(42) + " not found"},
        {{payA, payB}, reward, true, ""},
        {{payA}, reward, false, "too few superblock payments"},
        {{miner, payA, CTxOut(payB.nValue - 1, ScriptOf(42))}, reward, false, "not found"},
        {{miner, payA, payB}, reward - 1, false, "block value limit exceeded"},
    };
    for (const auto& c : cases) {
        CConsoleLogCapture capture;
        EXPECT_EQ(CSuperblockManager::IsSuperblockValid(Coinbase(c.outputs), FIRST_SUPERBLOCK, c.reward), c.fValid) << c.logged;
        if (!c.logged.empty()) {
            EXPECT_NE(capture.Finish().find(c.logged), std::string::npos) << c.logged;
        }
    }
}

TEST_F(SuperblockTest, EachPaymentNeedsItsOwnOutput)
{
    CGovernanceObject trigger = Trigger(mn, FIRST_SUPERBLOCK, AddressOf(41) + "|" + AddressOf(41), "10|10");
    ASSERT_TRUE(Add(trigger));
    VoteFunding(trigger.ComputeHash(), 1, 0x56);
    const CTxOut payA(10 * ZELLS_PER_COIN, ScriptOf(41));
    // Two outputs for two payments are enough by number, so the refusal comes from matching: the
    // single payment output cannot serve twice.
    EXPECT_FALSE(CSuperblockManager::IsSuperblockValid(Coinbase({CTxOut(1, ScriptOf(9)), payA}), FIRST_SUPERBLOCK, 1));
    EXPECT_TRUE(CSuperblockManager::IsSuperblockValid(Coinbase({CTxOut(1, ScriptOf(9)), payA, payA}), FIRST_SUPERBLOCK, 1));
}

TEST_F(SuperblockTest, PaymentsAboveTheLimit)
{
    const int NEXT_SUPERBLOCK = FIRST_SUPERBLOCK + 16616;
    const CAmount limit = CSuperblock::GetPaymentsLimit(FIRST_SUPERBLOCK);
    // Both heights share one limit, so an amount above it is too much for either.
    ASSERT_EQ(CSuperblock::GetPaymentsLimit(NEXT_SUPERBLOCK), limit);
    const std::string over = std::to_string(limit / ZELLS_PER_COIN + 1);
    std::string fraction = std::to_string(limit % ZELLS_PER_COIN);
    // Pads the remainder to eight digits. A remainder of 1234 units must become 00001234; without
    // the zeros it would be read as 0.1234 coins.
    fraction.insert(0, 8 - fraction.size(), '0');
    const std::string atLimit = std::to_string(limit / ZELLS_PER_COIN) + "." + fraction;
    ASSERT_EQ(ParsePaymentAmount(atLimit), limit);
    // Twenty enabled masternodes: ten yes votes fund a trigger.
    list.nEnabled = 20;
    // Stores a trigger with a single payee and gives it its votes. The two oversized ones get 12
    // votes and the fitting one 10, so votes alone would favour an oversized trigger.
    auto stored = [&](int nHeight, const std::string& amount, int nYes, unsigned char fill, int64_t nTime) {
        CGovernanceObject trigger = Trigger(mn, nHeight, AddressOf(41), amount, nTime);
        EXPECT_TRUE(Add(trigger));
        VoteFunding(trigger.ComputeHash(), nYes, fill);
        return trigger.ComputeHash();
    };
    const uint256 overHere = stored(FIRST_SUPERBLOCK, over, 12, 0x57, NOW);
    const uint256 fitting = stored(FIRST_SUPERBLOCK, atLimit, 10, 0x58, NOW + 1);
    const uint256 overNext = stored(NEXT_SUPERBLOCK, over, 12, 0x59, NOW + 2);

    // The coinbase check itself refuses the payments.
    const CTxOut pay(ParsePaymentAmount(over), ScriptOf(41));
    {
        LockGuard<RecursiveMutex> lock(g_governanceManager.cs);
        CConsoleLogCapture capture;
        // The allowed reward is twice the limit, so the block's value cannot be what fails; the
        // limit on payments is.
        EXPECT_FALSE(g_triggerManager.Get(overHere)->IsValid(Coinbase({pay}), FIRST_SUPERBLOCK, limit * 2));
        EXPECT_NE(capture.Finish().find("payments limit exceeded"), std::string::npos);
    }

    // So a funded trigger above the limit neither makes a superblock nor wins over one that fits,
    // though it has more votes: otherwise no block could be valid at that height.
    EXPECT_TRUE(CSuperblockManager::IsSuperblockTriggered(FIRST_SUPERBLOCK));
    EXPECT_FALSE(CSuperblockManager::IsSuperblockTriggered(NEXT_SUPERBLOCK));
    {
        LockGuard<RecursiveMutex> lock(g_governanceManager.cs);
        CGovernanceObject* pOverNext = g_governanceManager.FindObject(overNext);
        // Brings the flags up to date and shows that the trigger is funded. Its absence from the
        // result below is therefore due to its amount and not to a lack of votes.
        pOverNext->UpdateCachedFlags();
        ASSERT_TRUE(pOverNext->IsSetCachedFunding());
        CSuperblockPtr best;
        ASSERT_TRUE(CSuperblockManager::FindBestSuperblock(best, FIRST_SUPERBLOCK));
        EXPECT_EQ(best->GetHash(), fitting);
        EXPECT_FALSE(CSuperblockManager::FindBestSuperblock(best, NEXT_SUPERBLOCK));
    }
    // A payment of exactly the limit is accepted.
    const CTxOut payLimit(limit, ScriptOf(41));
    EXPECT_TRUE(CSuperblockManager::IsSuperblockValid(Coinbase({CTxOut(1, ScriptOf(9)), payLimit}), FIRST_SUPERBLOCK, 1));
    std::vector<CTxOut> payments;
    EXPECT_FALSE(CSuperblockManager::GetSuperblockPayments(NEXT_SUPERBLOCK, payments));
}

TEST_F(SuperblockTest, CleanUpByHeightAndType)
{
    SelectChainParams("regtest");
    CGovernanceObject trigger = Trigger(mn, 1000, AddressOf(41), "1");
    ASSERT_TRUE(Add(trigger));
    const uint256 hash = trigger.ComputeHash();
    {
        LockGuard<RecursiveMutex> lock(g_governanceManager.cs);
        ASSERT_TRUE(g_triggerManager.Get(hash));
        // The trigger is for height 1000. At 1576, 576 blocks later, its record is kept; at 1577
        // it is dropped.
        g_governanceManager.SetCachedBlockHeight(1576);
        g_triggerManager.CleanAndRemove();
        ASSERT_TRUE(g_triggerManager.Get(hash));
        EXPECT_FALSE(g_governanceManager.FindObject(hash)->IsSetExpired());
        g_governanceManager.SetCachedBlockHeight(1577);
        g_triggerManager.CleanAndRemove();
        EXPECT_FALSE(g_triggerManager.Get(hash));
        // Removing the record leaves the object in the manager, now marked expired and stamped
        // with the current time as its deletion time.
        EXPECT_TRUE(g_governanceManager.FindObject(hash)->IsSetExpired());
        EXPECT_EQ(g_governanceManager.FindObject(hash)->GetDeletionTime(), NOW);
    }

    // A record whose object turned out not to be a trigger goes at once. Adding takes the chain
    // lock before the manager's, so the manager's is not held across it.
    CGovernanceObject other = Trigger(mn, 5000, AddressOf(41), "1", NOW + 1);
    ASSERT_TRUE(Add(other));
    LockGuard<RecursiveMutex> lock(g_governanceManager.cs);
    // Height 5000 still lies ahead of the cached height, so age cannot explain the removal; the
    // changed type does.
    g_governanceManager.FindObject(other.ComputeHash())->SetObjectType(GOVERNANCE_OBJECT_PROPOSAL);
    g_triggerManager.CleanAndRemove();
    EXPECT_FALSE(g_triggerManager.Get(other.ComputeHash()));
}

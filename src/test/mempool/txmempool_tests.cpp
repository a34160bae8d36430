/*
 * Puts small hand-made transaction chains into a pool and compares its links, totals, memory
 * estimate, orderings and indexes with figures worked out beforehand. Confirmed outputs live in an
 * in-memory coins cache; spends of them enter through AddEntryUnchecked, and the assertions then
 * use the pool's calls or, under poolLock, look into its containers. The fork index tests also
 * install a decoder whose answers the test sets, and fill the indexes by separate calls once the
 * entry is in. Chain parameters, mocked clock and decoder are shared by the whole process, so the
 * fixtures set them up and reset the clock and the decoder afterwards.
 */
#include <mempool/txmempool.h>

#include <consensus/chainparams.h>
#include <key/base58.h>
#include <mempool/fees.h>
#include <script/standard.h>
#include <storage/coins.h>
#include <test/fixtures/key_fixture.h>
#include <test/fixtures/log_capture.h>
#include <test/fixtures/policy_fixture.h>
#include <util/time.h>

#include <limits>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<unsigned char>;
// Leaves one limit of CollectAncestors open, so that a test can trip another one by itself.
constexpr uint64_t NO_LIMIT = std::numeric_limits<uint64_t>::max();

// Gives a test a pool with a relay floor of 10000 and a coins cache over an empty base, so the
// coins found are those the test put in. GoogleTest builds a new object for each test, hence no
// entries carry over.
class MemPoolTest : public EllipticCurveTest
{
protected:
    void SetUp() override { SelectChainParams("main"); }
    // The mocked clock is global; setting it to 0 keeps one test's time from reaching the next.
    void TearDown() override { SetMockedTime(0); }

    CTxMemPool pool{CFeePerKb(10000)};
    // Declared before coins, which is built with a pointer to it: members are constructed in this
    // order and destroyed in reverse.
    CCoinsView base;
    CCoinsViewCache coins{&base};
    const CScript p2pkh = BuildScriptForDestination(FixedKey(7).DerivePubKey().GetID());
    // Fills the bytes of the made-up input id in AddChainCoins, so two calls with equal values
    // still give different txids. It is cut to one byte there, so the ids repeat after 256 calls
    // within a test.
    unsigned int nextId = 1;

    /** A confirmed transaction in the coins with one output per value; its id. */
    uint256 AddChainCoins(const std::vector<CAmount>& values, int32_t height = 100)
    {
        CMutableTransaction m;
        m.vin.emplace_back(uint256::FromBytes(Bytes(32, static_cast<unsigned char>(nextId++))).value(), 0);
        for (CAmount v : values) m.vout.emplace_back(v, p2pkh);
        const CTransaction tx(m);
        CCoinsEditHandle h = coins.EditNewCoins(tx.GetHash());
        h->FromTransaction(tx, height);
        return tx.GetHash();
    }

    static CTransaction Spend(const std::vector<COutPoint>& prevouts, const std::vector<CAmount>& values, const CScript& script)
    {
        CMutableTransaction m;
        for (const COutPoint& p : prevouts) m.vin.emplace_back(p);
        for (CAmount v : values) m.vout.emplace_back(v, script);
        return CTransaction(m);
    }
    CTransaction Spend(const std::vector<COutPoint>& prevouts, const std::vector<CAmount>& values) const
    {
        return Spend(prevouts, values, p2pkh);
    }

    // The fee is taken as given and not worked out from inputs and outputs. The entry priority is
    // fixed at 0.0.
    static CTxPoolEntry Entry(const CTransaction& tx, CAmount fee, int64_t time = 1000, uint32_t height = 10)
    {
        return CTxPoolEntry(tx, fee, time, 0.0, height, true, 0, false, 1, CRelativeLockCache());
    }

    // ASSERT_TRUE ends only this helper, so after a failed add the calling test still goes on.
    void Add(const CTransaction& tx, CAmount fee, int64_t time = 1000)
    {
        ASSERT_TRUE(pool.AddEntryUnchecked(tx.GetHash(), Entry(tx, fee, time), coins));
    }

    // The id must be in the pool, because the iterator is dereferenced at once. The reference
    // outlives the lock and is good until the entry is removed.
    const CTxPoolEntry& Get(const uint256& id)
    {
        LockGuard<RecursiveMutex> lock(pool.poolLock);
        return *pool.mapTx.find(id);
    }

    /** The memory estimate computed from the containers themselves. */
    size_t ExpectedUsage()
    {
        LockGuard<RecursiveMutex> lock(pool.poolLock);
        size_t inner = 0;
        for (const CTxPoolEntry& e : pool.mapTx) inner += e.GetHeapUsage();
        // A link between parent and child is counted twice, 64 bytes in the parent's children and
        // 64 in the child's parents. The figures below are fixed costs per element of each
        // container.
        for (const auto& links : pool.mapLinks) inner += 64 * (links.second.parents.size() + links.second.children.size());
        return 336 * pool.mapTx.size() + 112 * pool.mapNextTx.size() + 96 * pool.mapTxDeltas.size() + 160 * pool.mapLinks.size() + inner;
    }

    // Lists the txids in one index order: 1 is descendant score with the next to evict in front, 2
    // entry time, 3 mining score. Another number gives an empty list.
    std::vector<uint256> Order(int which)
    {
        LockGuard<RecursiveMutex> lock(pool.poolLock);
        std::vector<uint256> ids;
        if (which == 1) for (const auto& e : pool.mapTx.get<ByDescendantScore>()) ids.push_back(e.GetTxid());
        if (which == 2) for (const auto& e : pool.mapTx.get<ByEntryTime>()) ids.push_back(e.GetTxid());
        if (which == 3) for (const auto& e : pool.mapTx.get<ByMiningScore>()) ids.push_back(e.GetTxid());
        return ids;
    }
};

TEST_F(MemPoolTest, ParentAndChildLinkBothWaysAndPackageTotalsGrow)
{
    const uint256 chain = AddChainCoins({100000});
    const CTransaction parent = Spend({COutPoint(chain, 0)}, {90000});
    Add(parent, 10000);
    const size_t usageBefore = pool.GetMemoryUsage();
    EXPECT_EQ(usageBefore, ExpectedUsage());

    const CTransaction child = Spend({COutPoint(parent.GetHash(), 0)}, {85000});
    Add(child, 5000);
    const CTxPoolEntry& p = Get(parent.GetHash());
    const CTxPoolEntry& c = Get(child.GetHash());
    EXPECT_EQ(p.GetCountWithDescendants(), 2u);
    EXPECT_EQ(p.GetSizeWithDescendants(), p.GetTxSize() + c.GetTxSize());
    // The child's 5000 is added to the parent's 10000, while the child's own count stays at one,
    // since totals grow towards ancestors and not towards descendants.
    EXPECT_EQ(p.GetModFeesWithDescendants(), 15000);
    EXPECT_EQ(c.GetCountWithDescendants(), 1u);
    {
        LockGuard<RecursiveMutex> lock(pool.poolLock);
        const auto pit = pool.mapTx.find(parent.GetHash());
        const auto cit = pool.mapTx.find(child.GetHash());
        EXPECT_EQ(pool.GetMemPoolChildren(pit).count(cit), 1u);
        EXPECT_EQ(pool.GetMemPoolParents(cit).count(pit), 1u);
        EXPECT_TRUE(pool.GetMemPoolParents(pit).empty());
    }
    // Entry, spend record and links record of the child, its heap, and one element in each link set.
    EXPECT_EQ(pool.GetMemoryUsage(), usageBefore + 336 + 112 + 160 + c.GetHeapUsage() + 128);
    EXPECT_EQ(pool.GetMemoryUsage(), ExpectedUsage());

    // Leaving takes the child's share off again; the parent's totals are back to its own.
    std::list<CTransaction> removed;
    // From here on c refers to a removed entry, so the checks below fetch the parent afresh and
    // leave c alone.
    pool.RemoveTx(child, removed);
    EXPECT_EQ(Get(parent.GetHash()).GetCountWithDescendants(), 1u);
    EXPECT_EQ(Get(parent.GetHash()).GetModFeesWithDescendants(), 10000);
    EXPECT_EQ(pool.GetMemoryUsage(), usageBefore);
}

// The four limits are, in order, ancestor count, ancestor size, descendant count and descendant
// size. The counts include the transaction itself: c with its ancestors a and b makes 3, refused
// at 2 and accepted at 3, although the collected set holds 2.
TEST_F(MemPoolTest, AncestorLimitsNameTheLimit)
{
    const uint256 chain = AddChainCoins({100000});
    const CTransaction a = Spend({COutPoint(chain, 0)}, {90000});
    const CTransaction b = Spend({COutPoint(a.GetHash(), 0)}, {80000});
    const CTransaction c = Spend({COutPoint(b.GetHash(), 0)}, {70000});
    Add(a, 10000);
    Add(b, 10000);

    // Held to the end because ancestors collects iterators into mapTx. The lock is recursive, so
    // Get may take it again.
    LockGuard<RecursiveMutex> lock(pool.poolLock);
    EntrySet ancestors;
    std::string error;
    // One direct parent plus b itself is already more than 1, so the parents trip the limit. For c
    // below, its single parent fits into 2 and the walk up to a is what fails.
    EXPECT_FALSE(pool.CollectAncestors(Entry(b, 10000), ancestors, 1, NO_LIMIT, NO_LIMIT, NO_LIMIT, error));
    EXPECT_EQ(error, "too many unconfirmed parents [limit: 1]");
    ancestors.clear();
    EXPECT_FALSE(pool.CollectAncestors(Entry(c, 10000), ancestors, 2, NO_LIMIT, NO_LIMIT, NO_LIMIT, error));
    EXPECT_EQ(error, "too many unconfirmed ancestors [limit: 2]");
    ancestors.clear();
    EXPECT_TRUE(pool.CollectAncestors(Entry(c, 10000), ancestors, 3, NO_LIMIT, NO_LIMIT, NO_LIMIT, error));
    EXPECT_EQ(ancestors.size(), 2u);

    // The limit is the size of a plus b. The three transactions have the same shape and size, so b
    // with c just reaches it, while a with b and c exceeds it; that is why the error names a.
    const uint64_t size = Get(a.GetHash()).GetSizeWithDescendants();
    ancestors.clear();
    EXPECT_FALSE(pool.CollectAncestors(Entry(c, 10000), ancestors, NO_LIMIT, NO_LIMIT, NO_LIMIT, size, error));
    EXPECT_EQ(error, "exceeds descendant size limit for tx " + a.GetHash().ToString() + " [limit: " + std::to_string(size) + "]");
    ancestors.clear();
    EXPECT_FALSE(pool.CollectAncestors(Entry(c, 10000), ancestors, NO_LIMIT, NO_LIMIT, 2, NO_LIMIT, error));
    EXPECT_EQ(error, "too many descendants for tx " + a.GetHash().ToString() + " [limit: 2]");
    ancestors.clear();
    EXPECT_FALSE(pool.CollectAncestors(Entry(c, 10000), ancestors, NO_LIMIT, 100, NO_LIMIT, NO_LIMIT, error));
    EXPECT_EQ(error, "exceeds ancestor size limit [limit: 100]");
}

TEST_F(MemPoolTest, OrderingsAtEqualFeeRate)
{
    const uint256 chain = AddChainCoins({100000, 100000});
    const CTransaction x = Spend({COutPoint(chain, 0)}, {90000});
    const CTransaction y = Spend({COutPoint(chain, 1)}, {90000});
    // Equal size and fee make the fee rates equal, so the tie-breakers alone decide the orders
    // below.
    ASSERT_EQ(x.SerializedSize(), y.SerializedSize());
    Add(x, 10000, 1000);
    Add(y, 10000, 2000);
    // Which txid is greater depends on the hashes, so the expected mining order is worked out and
    // not written down.
    const bool xGreater = TxidBytesLess(y.GetHash(), x.GetHash());
    const uint256 greater = xGreater ? x.GetHash() : y.GetHash();
    const uint256 lesser = xGreater ? y.GetHash() : x.GetHash();
    EXPECT_EQ(Order(3), (std::vector<uint256>{greater, lesser}));           // mining: greater id first
    EXPECT_EQ(Order(1), (std::vector<uint256>{y.GetHash(), x.GetHash()})); // descendant score: later first
    EXPECT_EQ(Order(2), (std::vector<uint256>{x.GetHash(), y.GetHash()})); // entry time: earlier first

    // A prioritised entry sorts by its modified fee in both fee orderings.
    pool.PrioritiseTransaction(x.GetHash(), x.GetHash().ToString(), 0, 5000);
    // x now counts as paying 15000 against 10000 for y: first to be mined and last to be evicted.
    EXPECT_EQ(Order(3).front(), x.GetHash());
    EXPECT_EQ(Order(1).back(), x.GetHash());
    EXPECT_EQ(Get(x.GetHash()).GetModFeesWithDescendants(), 15000);
}

// The three transactions have the same size, so fees compare like rates. Alone, low (1000) sits
// before mid (5000). With its child the package pays 50000 for two, or 25000 apiece, so low moves
// behind mid; the child, at 49000, comes last.
TEST_F(MemPoolTest, DescendantScoreUsesThePackageRateOnlyWhenHigher)
{
    const uint256 chain = AddChainCoins({100000, 100000});
    const CTransaction low = Spend({COutPoint(chain, 0)}, {99000});
    const CTransaction mid = Spend({COutPoint(chain, 1)}, {95000});
    Add(low, 1000, 1000);
    Add(mid, 5000, 1000);
    EXPECT_EQ(Order(1).front(), low.GetHash());
    // A rich child lifts low's package above mid's own rate.
    const CTransaction child = Spend({COutPoint(low.GetHash(), 0)}, {50000});
    Add(child, 49000, 1000);
    const std::vector<uint256> order = Order(1);
    EXPECT_EQ(order.front(), mid.GetHash());
    EXPECT_EQ(order.back(), child.GetHash());
}

// At 0.9 of the limit the rate halves in 43200 seconds; at 0.4 that time drops to a half and at
// 0.2 to a quarter.
TEST_F(MemPoolTest, RollingMinimumFeeHalvesByPoolFullnessAndDropsToZero)
{
    const uint256 chain = AddChainCoins({100000});
    const CTransaction tx = Spend({COutPoint(chain, 0)}, {90000});
    struct Case {
        double fill; // usage as a share of the limit
        int64_t halflife;
    };
    for (const Case& c : {Case{0.9, 43200}, Case{0.4, 21600}, Case{0.2, 10800}}) {
        CTxMemPool p(CFeePerKb(10000));
        SetMockedTime(1000000);
        ASSERT_TRUE(p.AddEntryUnchecked(tx.GetHash(), Entry(tx, 10000), coins));
        const size_t usage = p.GetMemoryUsage();
        // A limit of 0 evicts the sole entry, and that eviction is what raises the rolling rate.
        p.TrimToMemoryLimit(0);
        ASSERT_EQ(p.Size(), 0u);
        // The evicted transaction's rate plus the relay floor of 10000. If it had 100 bytes, the
        // fee of 10000 would be 100000 per 1000 bytes and the sum 110000.
        const CAmount bumped = CFeePerKb(10000, size_t(tx.SerializedSize())).GetFeePerKb() + 10000;
        // Held until a block arrives, however long that takes.
        SetMockedTime(1000000 + 10 * c.halflife);
        EXPECT_EQ(p.GetMinFeeRate(1000000).GetFeePerKb(), bumped);
        std::list<CTransaction> conflicts;
        // Even an empty block starts the decay, which is measured from this moment: one half-life
        // later half the rate is left.
        p.RemoveForConnectedBlock({}, 1, conflicts);
        // Refill to the case's share of the limit.
        ASSERT_TRUE(p.AddEntryUnchecked(tx.GetHash(), Entry(tx, 10000), coins));
        // Fullness is usage over limit, so the limit is made to fit: at 0.4 it is 2.5 times the
        // usage.
        const size_t limit = size_t(double(usage) / c.fill);
        SetMockedTime(1000000 + 10 * c.halflife + c.halflife);
        EXPECT_EQ(p.GetMinFeeRate(limit).GetFeePerKb(), bumped / 2) << c.halflife;
        // Below half the relay floor (5000) the rate is gone.
        SetMockedTime(1000000 + 10 * c.halflife + 10 * c.halflife);
        // Ten half-lives after the block would divide the rate by 1024. Asking a second time shows
        // that zero holds.
        EXPECT_EQ(p.GetMinFeeRate(limit).GetFeePerKb(), 0);
        EXPECT_EQ(p.GetMinFeeRate(limit).GetFeePerKb(), 0);
    }
}

TEST_F(MemPoolTest, CoinsViewShowsPooledTransactionsAtThePoolHeight)
{
    const uint256 chain = AddChainCoins({100000, 5});
    CMutableTransaction m;
    m.vin.emplace_back(COutPoint(chain, 0));
    m.vout.emplace_back(50000, p2pkh);
    m.vout.emplace_back(0, CScript() << OP_RETURN);
    const CTransaction tx(m);
    Add(tx, 50000);

    CCoinsViewMemPool view(&coins, pool);
    CCoinsEntry entry;
    ASSERT_TRUE(view.ReadCoins(tx.GetHash(), entry));
    // The largest signed 32-bit value marks the pool, so it does not pass for a real block height;
    // the confirmed record below keeps its 100.
    EXPECT_EQ(entry.nTxHeight, 2147483647);
    EXPECT_EQ(entry.vout.size(), 1u); // the trailing OP_RETURN output is dropped
    EXPECT_TRUE(view.HasCoins(tx.GetHash()));
    ASSERT_TRUE(view.ReadCoins(chain, entry));
    EXPECT_EQ(entry.nTxHeight, 100);

    // A base record with every output spent counts as absent.
    {
        // The scope of the handle ends before the view reads the record again.
        CCoinsEditHandle h = coins.EditCoins(chain);
        h->SpendOutput(0);
        h->SpendOutput(1);
    }
    EXPECT_FALSE(view.ReadCoins(chain, entry));

    // Outputs spent in the pool are pruned only on request.
    const CTransaction child = Spend({COutPoint(tx.GetHash(), 0)}, {40000});
    Add(child, 10000);
    // The child spends output 0, yet the view still shows it. PruneSpentOutputs then marks it
    // spent, and with the OP_RETURN output dropped nothing unspent is left.
    ASSERT_TRUE(view.ReadCoins(tx.GetHash(), entry));
    pool.PruneSpentOutputs(tx.GetHash(), entry);
    EXPECT_TRUE(entry.IsFullySpent());
}

TEST_F(MemPoolTest, RemovalsConflictsExpiryAndDeltas)
{
    const uint256 chain = AddChainCoins({100000, 100000});
    const CTransaction a = Spend({COutPoint(chain, 0)}, {90000});
    const CTransaction aChild = Spend({COutPoint(a.GetHash(), 0)}, {80000});
    const CTransaction b = Spend({COutPoint(chain, 1)}, {90000});
    const CTransaction bChild = Spend({COutPoint(b.GetHash(), 0)}, {80000});
    const CTransaction bRival = Spend({COutPoint(chain, 1)}, {85000});
    // Set before b is in the pool: the delta waits under the txid and is applied on entry, 10000 +
    // 777 = 10777.
    pool.PrioritiseTransaction(b.GetHash(), "b", 1.0, 777);
    Add(a, 10000, 100);
    Add(aChild, 10000, 500);
    Add(b, 10000, 200);
    Add(bChild, 10000, 900);
    EXPECT_EQ(Get(b.GetHash()).GetModifiedFee(), 10777);

    // Block with a and a rival of b: a leaves, its child stays; b and its child are conflicts.
    std::list<CTransaction> conflicts;
    pool.RemoveForConnectedBlock({a, bRival}, 11, conflicts);
    EXPECT_FALSE(pool.HasTransaction(a.GetHash()));
    EXPECT_TRUE(pool.HasTransaction(aChild.GetHash()));
    // b clashes with bRival over the same chain output and takes bChild along, which makes two.
    EXPECT_EQ(conflicts.size(), 2u);
    double dp = 0;
    CAmount df = 0;
    pool.ApplyTxDeltas(b.GetHash(), dp, df);
    EXPECT_EQ(df, 0);
    {
        LockGuard<RecursiveMutex> lock(pool.poolLock);
        EXPECT_TRUE(pool.GetMemPoolParents(pool.mapTx.find(aChild.GetHash())).empty());
    }

    // Expiry keeps an entry of exactly the cut-off time and takes descendants along.
    Add(a, 10000, 100);
    ASSERT_TRUE(pool.HasTransaction(aChild.GetHash()));
    // a came back while its child was already pooled, so the link between them is missing until
    // this call rebuilds it together with the totals.
    pool.RelinkAfterReorg({a.GetHash()});
    EXPECT_EQ(Get(a.GetHash()).GetCountWithDescendants(), 2u);
    EXPECT_EQ(pool.ExpireOlderThan(100), 0);
    // a carries time 100 and is now older than the cut-off. aChild is from 500 and leaves as its
    // descendant, which makes two.
    EXPECT_EQ(pool.ExpireOlderThan(101), 2);
    EXPECT_EQ(pool.Size(), 0u);
    EXPECT_EQ(pool.GetTotalTxSize(), 0u);

    // Recursive removal of a transaction not in the pool takes its spenders.
    Add(aChild, 10000, 500);
    std::list<CTransaction> removed;
    // a itself is not in the pool, so without recursion nothing happens; with it, the spender of
    // a's output is found and removed.
    pool.RemoveTx(a, removed, false);
    EXPECT_TRUE(pool.HasTransaction(aChild.GetHash()));
    pool.RemoveTx(a, removed, true);
    EXPECT_FALSE(pool.HasTransaction(aChild.GetHash()));
}

TEST_F(MemPoolTest, TrimEvictsLowestPackagesAndReportsUnspentParents)
{
    const uint256 chain = AddChainCoins({100000});
    const uint256 other = AddChainCoins({100000});
    const CTransaction cheap = Spend({COutPoint(chain, 0)}, {99000});
    const CTransaction dear = Spend({COutPoint(other, 0)}, {50000});
    Add(cheap, 1000);
    Add(dear, 50000);
    // Half the usage of two like-sized entries is the cost of one, so a limit of one + 1 forces a
    // single eviction. A limit equal to the usage, tried first, evicts nothing.
    const size_t one = pool.GetMemoryUsage() / 2;
    CConsoleLogCapture log({"mempool"});
    std::vector<uint256> noSpends;
    pool.TrimToMemoryLimit(pool.GetMemoryUsage(), &noSpends);
    EXPECT_EQ(pool.Size(), 2u);
    pool.TrimToMemoryLimit(one + 1, &noSpends);
    EXPECT_TRUE(pool.HasTransaction(dear.GetHash()));
    EXPECT_FALSE(pool.HasTransaction(cheap.GetHash()));
    // chain is reported because it is not in the pool itself and, with cheap gone, no pooled
    // transaction spends its output.
    EXPECT_EQ(noSpends, (std::vector<uint256>{chain}));
    const std::string text = log.Finish();
    EXPECT_NE(text.find("Removed 1 txn, rolling minimum fee bumped to "), std::string::npos) << text;
}

// The 5 inputs are one of a and two each of b and c. c descends from a both directly and through
// b, yet the total of a counts it once, giving 3.
TEST_F(MemPoolTest, ConsistencyCheckPassesOnAChainOfPoolTransactions)
{
    const uint256 chain = AddChainCoins({100000, 100000});
    const CTransaction a = Spend({COutPoint(chain, 0)}, {90000, 1000});
    const CTransaction b = Spend({COutPoint(a.GetHash(), 0), COutPoint(chain, 1)}, {180000});
    const CTransaction c = Spend({COutPoint(b.GetHash(), 0), COutPoint(a.GetHash(), 1)}, {170000});
    // Added child first: links come from RelinkAfterReorg as after a disconnected block.
    Add(c, 11000);
    Add(a, 10000);
    Add(b, 10000);
    pool.RelinkAfterReorg({a.GetHash(), b.GetHash()});

    CConsoleLogCapture log({"mempool"});
    pool.CheckConsistency(coins, 200); // rate 0: nothing, not even a log line
    pool.SetCheckRate(CheckRateFromOption(1));
    pool.CheckConsistency(coins, 200);
    const std::string text = log.Finish();
    EXPECT_EQ(CountOccurrences(text, "Checking mempool with"), 1u) << text;
    EXPECT_NE(text.find("Checking mempool with 3 transactions and 5 inputs"), std::string::npos) << text;
    EXPECT_EQ(Get(a.GetHash()).GetCountWithDescendants(), 3u);
}

TEST_F(MemPoolTest, ConsistencyCheckStopsOnABrokenPool)
{
    const uint256 chain = AddChainCoins({100000});
    const CTransaction a = Spend({COutPoint(chain, 0)}, {90000});
    Add(a, 10000);
    pool.SetCheckRate(CheckRateFromOption(1));
    // This view knows no coins, so the input of a is found neither here nor in the pool.
    // EXPECT_DEATH runs the check in a child process, so the failed assert ends that process and
    // not the test run.
    CCoinsView empty;
    CCoinsViewCache other(&empty);
    EXPECT_DEATH(pool.CheckConsistency(other, 200), "coins && coins->IsAvailable|coinsEntry && coinsEntry->IsAvailable");
}

// The rate is 4294967295 divided by the option, so 1000000 gives 4294. 5000000 would give 858; the
// same 4294 shows that the option is capped at 1000000. Zero and negative options give rate 0.
TEST(MemPoolOptions, CheckRateFromOption)
{
    EXPECT_EQ(CheckRateFromOption(0), 0u);
    EXPECT_EQ(CheckRateFromOption(-5), 0u);
    EXPECT_EQ(CheckRateFromOption(1), 4294967295u);
    EXPECT_EQ(CheckRateFromOption(2), 2147483647u);
    EXPECT_EQ(CheckRateFromOption(1000000), 4294u);
    EXPECT_EQ(CheckRateFromOption(5000000), 4294u);
}

TEST(MemPoolEntry, PriorityAndDescendantState)
{
    SelectChainParams("main");
    CMutableTransaction m;
    m.vin.emplace_back(COutPoint(uint256::FromBytes(Bytes(32, 9)).value(), 0));
    m.vout.emplace_back(1000, CScript() << OP_TRUE);
    const CTransaction tx(m);
    // Ten blocks after entry, 10 * 1100 / size has been added to the -50, which lifts the priority
    // above zero as long as the size is below 220.
    CTxPoolEntry e(tx, 100, 0, -50.0, 10, true, 1100, false, 1, CRelativeLockCache());
    EXPECT_EQ(e.GetPriorityAtHeight(10), 0.0); // negative entry priority clamps at 0
    EXPECT_DOUBLE_EQ(e.GetPriorityAtHeight(20), -50.0 + 10.0 * 1100 / double(e.GetPrioritySize()));
    // With no confirmed input value the priority does not age and stays at 5.0.
    CTxPoolEntry pooled(tx, 100, 0, 5.0, 10, false, 0, false, 1, CRelativeLockCache());
    EXPECT_EQ(pooled.GetPriorityAtHeight(1000), 5.0);

    // After the reset the adjustment is ignored: the count stays 0 and the size is the entry's
    // own, without the 500. A fee delta still counts, 100 + 30 = 130.
    e.ResetDescendantState();
    e.AdjustDescendantState(500, 70, 1);
    EXPECT_EQ(e.GetCountWithDescendants(), 0u);
    EXPECT_EQ(e.GetSizeWithDescendants(), e.GetTxSize());
    e.SetFeeDelta(30);
    EXPECT_EQ(e.GetModFeesWithDescendants(), 130);
    EXPECT_EQ(e.GetModifiedFee(), 130);
}

// ---- Fork and address indexes -----------------------------------------------------------

/** Payloads by reserve bytes: the indexes see exactly what the test registers. */
class FakeDecoder : public CPoolPayloadDecoder
{
public:
    std::map<std::vector<unsigned char>, CPoolPayload> payloads;
    std::string candyAddress;
    // Looks the output up by its exact reserve bytes. One that was not registered, such as a plain
    // payment, gives false and leaves payload as it was.
    bool Decode(const CTxOut& out, CPoolPayload& payload) const override
    {
        const auto it = payloads.find(out.vReserve);
        if (it == payloads.end()) return false;
        payload = it->second;
        return true;
    }
    std::string CandyAddress() const override { return candyAddress; }
};

/** A 42-byte reserve with the command where the payload header keeps it. */
std::vector<unsigned char> Reserve(uint32_t command, unsigned char tag)
{
    // The resize fills bytes 4 to 41 with tag, then the command overwrites 38 to 41, lowest byte
    // first. The tag left in between keeps outputs with the same command apart in the decoder's
    // map.
    std::vector<unsigned char> r = {'v', 'e', 's', 'k'};
    r.resize(42, tag);
    for (int i = 0; i < 4; i++) r[38 + i] = static_cast<unsigned char>(command >> (8 * i));
    return r;
}

// Installs its decoder member globally for one test. TearDown resets the global before the fixture
// object, and the decoder with it, is destroyed.
class MemPoolForkIndexTest : public MemPoolTest
{
protected:
    void SetUp() override
    {
        MemPoolTest::SetUp();
        g_poolPayloadDecoder.Set(&decoder);
    }
    void TearDown() override
    {
        g_poolPayloadDecoder.Reset();
        MemPoolTest::TearDown();
    }
    FakeDecoder decoder;
    const uint256 assetId = uint256::FromBytes(Bytes(32, 0xA5)).value();

    // Builds an output of value 0 and, as a side effect, registers its payload under the reserve
    // bytes. Repeating command and tag replaces the earlier payload.
    CTxOut Payload(uint32_t command, unsigned char tag, int64_t unlocked = 0)
    {
        CTxOut out(0, p2pkh, unlocked);
        out.vReserve = Reserve(command, tag);
        CPoolPayload p;
        p.nCommand = command;
        p.assetId = assetId;
        p.assetData.shortName = "ShOrT";
        p.assetData.assetName = "Mixed Name";
        decoder.payloads[out.vReserve] = p;
        return out;
    }

    // Mirrors the order the indexes need: first the entry, then a call for each index, with coins
    // supplying the outputs the transaction spends.
    void AddWithIndexes(const CTransaction& tx)
    {
        const CTxPoolEntry e = Entry(tx, 1000);
        ASSERT_TRUE(pool.AddEntryUnchecked(tx.GetHash(), e, coins));
        pool.AddAddressDeltas(e, coins);
        pool.AddSpentOutputs(e, coins);
        pool.AddAppRegistrations(e, coins);
        pool.AddAppTxs(e, coins);
        pool.AddAuths(e, coins);
        pool.AddAssetIssues(e, coins);
        pool.AddAssetTxs(e, coins);
        pool.AddGetCandies(e, coins);
        pool.AddGetCandyCounts(e, coins);
    }
};

TEST_F(MemPoolForkIndexTest, AssetTransactionClassesByCommand)
{
    const uint256 chain = AddChainCoins({100000});
    CMutableTransaction m;
    m.vin.emplace_back(COutPoint(chain, 0));
    // Command 202 appears twice: with 500 unlocked it becomes class 3, with 0 class 7.
    m.vout = {Payload(200, 1), Payload(201, 2), Payload(202, 3, 500), Payload(202, 4, 0), Payload(203, 5),
              Payload(204, 6), Payload(205, 7), Payload(206, 8), CTxOut(1000, p2pkh)};
    const CTransaction tx(m);
    AddWithIndexes(tx);

    std::map<uint32_t, int> classByOutput;
    {
        LockGuard<RecursiveMutex> lock(pool.poolLock);
        for (const auto& item : pool.mapAssetTx) classByOutput[item.first.out.n] = item.first.txClass;
    }
    const std::map<uint32_t, int> expected = {{0, 4}, {1, 5}, {2, 3}, {3, 7}, {4, 6}, {6, 8}, {7, 9}};
    EXPECT_EQ(classByOutput, expected); // the asset change (204) and the plain output have none

    std::vector<COutPoint> outs;
    // No output is stored under class 2, yet asking for 2 finds six of the seven, while 3 finds
    // just the class 3 output. The argument is therefore a filter and not simply a stored class.
    EXPECT_TRUE(pool.FindAssetTxsByAssetId(assetId, 2, outs));
    EXPECT_EQ(outs.size(), 6u);
    outs.clear();
    EXPECT_TRUE(pool.FindAssetTxsByAssetId(assetId, 3, outs));
    EXPECT_EQ(outs, (std::vector<COutPoint>{COutPoint(tx.GetHash(), 2)}));
    uint256 found;
    EXPECT_TRUE(pool.FindAssetIdByAssetName("MIXED NAME", found));
    EXPECT_EQ(found, assetId);
    EXPECT_TRUE(pool.FindAssetIdByShortName("short", found));

    // Asset outputs are no coin movements; the plain output and the input are.
    std::vector<std::pair<CPoolAddressDeltaKey, CPoolAddressDelta>> deltas;
    CPoolAddressDeltaKey any;
    {
        LockGuard<RecursiveMutex> lock(pool.poolLock);
        // One delta for the input and one for the plain output. Both use the same script, so the
        // address from either key finds the two.
        EXPECT_EQ(pool.mapAddressDeltas.size(), 2u);
        any = pool.mapAddressDeltas.begin()->first;
    }
    pool.FindAddressDeltas({{any.hash, any.type}}, deltas);
    EXPECT_EQ(deltas.size(), 2u);

    std::list<CTransaction> removed;
    pool.RemoveTx(tx, removed);
    LockGuard<RecursiveMutex> lock(pool.poolLock);
    EXPECT_TRUE(pool.mapAssetTx.empty());
    EXPECT_TRUE(pool.mapAssetTxByTx.empty());
    EXPECT_TRUE(pool.mapAssetName_AssetId.empty());
    EXPECT_TRUE(pool.mapAddressDeltas.empty());
    EXPECT_TRUE(pool.mapSpentOutputs.empty());
}

TEST_F(MemPoolForkIndexTest, ClearAlsoEmptiesTheForkIndexesButKeepsDeltas)
{
    const uint256 chain = AddChainCoins({100000});
    CMutableTransaction m;
    m.vin.emplace_back(COutPoint(chain, 0));
    m.vout = {Payload(200, 1), Payload(205, 2)};
    const CTransaction tx(m);
    // The delta belongs to an id that is not in the pool, so the single record left at the end
    // cannot come from an entry.
    pool.PrioritiseTransaction(uint256::FromBytes(Bytes(32, 3)).value(), "x", 0, 5);
    AddWithIndexes(tx);
    {
        LockGuard<RecursiveMutex> lock(pool.poolLock);
        // Unless the indexes are filled here, finding them empty after Clear would prove nothing.
        ASSERT_FALSE(pool.mapAssetTx.empty());
        ASSERT_FALSE(pool.mapAssetId_AssetInfo.empty());
    }
    pool.Clear();
    LockGuard<RecursiveMutex> lock(pool.poolLock);
    EXPECT_TRUE(pool.mapTx.empty());
    EXPECT_TRUE(pool.mapAssetTx.empty());
    EXPECT_TRUE(pool.mapAssetTxByTx.empty());
    EXPECT_TRUE(pool.mapAssetId_AssetInfo.empty());
    EXPECT_TRUE(pool.mapShortName_AssetId.empty());
    EXPECT_TRUE(pool.mapAddressDeltas.empty());
    EXPECT_TRUE(pool.mapSpentOutputsByTx.empty());
    EXPECT_EQ(pool.mapTxDeltas.size(), 1u);
}

TEST_F(MemPoolForkIndexTest, CandyClaimsRecordNoSpenderAndSumTheirAmounts)
{
    std::string candyAddress;
    ASSERT_TRUE(GetTxOutAddress(CTxOut(0, p2pkh), &candyAddress));
    // Makes the address behind p2pkh the candy address, which is also the script the put-candy
    // output pays to.
    decoder.candyAddress = candyAddress;
    const uint256 chain = AddChainCoins({100000});
    // The put-candy output, confirmed.
    CMutableTransaction put;
    put.vin.emplace_back(COutPoint(chain, 0));
    put.vout = {Payload(205, 9)};
    const CTransaction putTx(put);
    {
        CCoinsEditHandle h = coins.EditNewCoins(putTx.GetHash());
        h->FromTransaction(putTx, 150);
    }
    const CScript otherScript = BuildScriptForDestination(FixedKey(8).DerivePubKey().GetID());
    std::vector<CTransaction> claims;
    // Both claims spend the same output, which for ordinary transactions would be a conflict. One
    // pays the candy address itself, the other a second key.
    for (unsigned char tag : {20, 21}) {
        CMutableTransaction m;
        m.vin.emplace_back(COutPoint(putTx.GetHash(), 0));
        CTxOut claim = Payload(206, tag);
        claim.scriptPubKey = tag == 20 ? p2pkh : otherScript;
        // The amount goes into the registered payload, since that is what Decode hands out.
        decoder.payloads[claim.vReserve].candyAmount = 40;
        m.vout = {claim};
        claims.emplace_back(m);
        AddWithIndexes(claims.back());
    }
    CAmount total = 0;
    EXPECT_TRUE(pool.FindCandyClaimedTotal(assetId, COutPoint(putTx.GetHash(), 0), total));
    EXPECT_EQ(total, 80);
    {
        LockGuard<RecursiveMutex> lock(pool.poolLock);
        EXPECT_TRUE(pool.mapNextTx.empty());
        EXPECT_EQ(pool.mapGetCandy.size(), 2u);
        // One record for two claims, because they spend the same output.
        EXPECT_EQ(pool.mapSpentOutputs.size(), 1u);
    }
    std::list<CTransaction> removed;
    pool.RemoveTx(claims[0], removed);
    // The total is set and not added to: 40 + 40 gave 80, and now 40 comes back although total
    // still held 80. Once no claim is left the call returns false.
    EXPECT_TRUE(pool.FindCandyClaimedTotal(assetId, COutPoint(putTx.GetHash(), 0), total));
    EXPECT_EQ(total, 40);
    pool.RemoveTx(claims[1], removed);
    EXPECT_FALSE(pool.FindCandyClaimedTotal(assetId, COutPoint(putTx.GetHash(), 0), total));
}

} // namespace

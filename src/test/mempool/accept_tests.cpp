/*
 * Drives AcceptToMemoryPool and the checks around it against a prepared chain, and compares
 * verdict, reject code, reason, score and side effects with expected ones. AcceptTest adds a pool
 * of its own to the chain fixture; its tests put coins in the chain, build spends of them with
 * Spend and submit them mostly through Accept, which copies the validation state into a Result.
 * PrecheckTest builds on it with a key and really signed spends, for the signature checks that run
 * ahead of acceptance. The policy switches, the signature cache, the active chain and the signals
 * are shared by the whole process, so the fixtures reset the switches and the cache and disconnect
 * the signal around each test. Several tests depend on the order of their submissions, because a
 * transaction accepted earlier stays in the pool and decides what happens to later ones.
 */
#include <mempool/accept.h>

#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <consensus/forkconsensus.h>
#include <consensus/txcheck.h>
#include <mempool/txmempool.h>
#include <node/flush.h>
#include <node/chainstate.h>
#include <node/txverify.h>
#include <node/validationinterface.h>
#include <policy/policy.h>
#include <script/keystore.h>
#include <script/sigcache.h>
#include <script/sign.h>
#include <script/standard.h>
#include <storage/coins.h>
#include <test/fixtures/index_chain_fixture.h>
#include <test/fixtures/key_fixture.h>
#include <test/fixtures/policy_fixture.h>
#include <util/time.h>

#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <boost/signals2/connection.hpp>
#include <gtest/gtest.h>

namespace {

// The height of the block after the tip, which is the first one a pooled transaction could be
// mined in. Locks and pool consistency are judged at this height, not at that of the tip.
constexpr int32_t SPEND_HEIGHT = IndexChainTest::TIP_HEIGHT + 1;

/** The shared index chain with a pool of its own and the pool's switches at their defaults. */
class AcceptTest : public IndexChainTest
{
protected:
    // The switches are globals that another test may have changed, so they are set here as well as
    // in TearDown.
    void SetUp() override
    {
        IndexChainTest::SetUp();
        g_fRequireStandard = true;
        g_nBytesPerSigOp = DEFAULT_BYTES_PER_SIGOP;
        g_fPoolReplacement = false;
        // The handler captures this and sits in a process-wide signal, so it must be disconnected
        // before the fixture is destroyed. It counts calls whatever the transaction or block.
        m_sync = GetValidationSignals().SyncTransaction.connect([this](const CTransaction&, const CBlock*) { m_nSynced++; });
    }
    void TearDown() override
    {
        m_sync.disconnect();
        pool.Clear();
        g_fRequireStandard = true;
        g_nBytesPerSigOp = DEFAULT_BYTES_PER_SIGOP;
        g_fPoolReplacement = false;
        IndexChainTest::TearDown();
    }

    CTxMemPool pool{CFeePerKb(DEFAULT_MIN_RELAY_TX_FEE)};
    // Pays to the hash of fixed key 9. PrecheckTest signs with that same key, so the two must stay
    // in step.
    const CScript payee = BuildScriptForDestination(FixedKey(9).DerivePubKey().GetID());
    boost::signals2::connection m_sync;
    int m_nSynced = 0;

    /** Spends the outpoints (each a script-hash coin) into outputs of the given values. */
    CTransaction Spend(const std::vector<COutPoint>& prevouts, const std::vector<CAmount>& values, int32_t nVersion = 103,
                       uint32_t nSequence = CTxIn::SEQUENCE_FINAL, const CScript* pScript = nullptr) const
    {
        // No fee is passed in: it is whatever the coins hold beyond the listed values, so a coin
        // of 100000000 spent into 99990000 pays 10000.
        CMutableTransaction m;
        m.nVersion = nVersion;
        for (const COutPoint& p : prevouts) m.vin.push_back(FreeInput(p, nSequence));
        for (CAmount v : values) m.vout.emplace_back(v, pScript ? *pScript : p2sh);
        return CTransaction(m);
    }

    // The verdict copied out of the validation state. ok and valid are separate: a transaction
    // whose parent is missing has ok false but valid true, while a refused one is expected to give
    // a code and a reason.
    struct Result {
        bool ok;
        unsigned int code;
        std::string reason;
        int32_t score;
        std::string debug;
        bool inputsMissing;
        bool valid;
    };
    Result Accept(const CTransaction& tx, bool fRejectHighFee = false, bool fCheckOnly = false, bool fRateLimitFree = false,
                  const CPassedScripts* pPassed = nullptr)
    {
        CValidationState state;
        // Starts as true so that a false in the result shows that the acceptance code wrote it.
        bool fMissing = true;
        // Only ok can be filled in here. The other fields get placeholders, since the state has
        // nothing to report until the call has returned.
        Result r{AcceptToMemoryPool(pool, state, tx, fRateLimitFree, &fMissing, false, fRejectHighFee, fCheckOnly, pPassed), 0, "",
                 0, "", false, false};
        r.code = state.GetRejectCode();
        r.reason = state.GetRejectReason();
        // Called for the score it writes through its argument; the returned flag is dropped.
        state.IsInvalid(r.score);
        r.debug = state.GetDebugMessage();
        r.inputsMissing = fMissing;
        r.valid = state.IsValid();
        return r;
    }
    static uint64_t SizeOf(const CTransaction& tx)
    {
        uint64_t n = 0;
        ComputeTxSerializedSize(tx, n);
        return n;
    }
};

// Each case is built to fail for one reason. The pooled transaction and the locking parent must go
// in before the table runs, since the duplicate, double spend and pooled lock cases are judged
// against them.
TEST_F(AcceptTest, RefusalsWithCodeReasonAndScore)
{
    const CAmount COIN_VALUE = 100000000;
    const CTransaction pooled = Spend({AddCoin(COIN_VALUE)}, {COIN_VALUE - 10000});
    ASSERT_TRUE(Accept(pooled).ok);

    CMutableTransaction coinbase;
    coinbase.vin.emplace_back(COutPoint(), CScript() << OP_1 << OP_1);
    coinbase.vout.emplace_back(COIN_VALUE, p2sh);
    CMutableTransaction version2(Spend({AddCoin(COIN_VALUE)}, {COIN_VALUE - 10000}));
    version2.nVersion = 2;
    for (CTxOut& out : version2.vout) out.vReserve.clear();
    CMutableTransaction version101(Spend({AddCoin(COIN_VALUE)}, {COIN_VALUE - 10000}));
    version101.nVersion = 101;
    const CTransaction known = AddChainTx({CTxOut(COIN_VALUE, p2sh)});
    // A v102 lock of a month, judged for a v103 spender and a v102 one alike.
    const COutPoint lockedByV102 = AddCoin(COIN_VALUE, 10, 10 + 17280, 102);
    // An unconfirmed parent locking its output: a v103 lock from the next block on.
    const CTransaction lockingParent = [&] {
        CMutableTransaction m(Spend({AddCoin(COIN_VALUE)}, {COIN_VALUE - 10000}));
        // 86400 blocks past the next one, so a child spending this output right away meets a lock
        // that exists only in the pool.
        m.vout[0].nUnlockedHeight = SPEND_HEIGHT + 86400;
        return CTransaction(m);
    }();
    ASSERT_TRUE(Accept(lockingParent).ok);
    // Young coins of little value and no fee.
    const CTransaction noPriority = Spend({AddCoin(1000000, TIP_HEIGHT - 1)}, {1000000});
    // Pays 900000000 in fees and is otherwise acceptable, which is why the same transaction can be
    // accepted after the table when no fee limit is asked for.
    const CTransaction highFee = Spend({AddCoin(10 * COIN_VALUE)}, {COIN_VALUE});

    const struct {
        const char* name;
        CTransaction tx;
        unsigned int code;
        const char* reason;
        int32_t score;
        bool fRejectHighFee;
    } cases[] = {
        {"coinbase", CTransaction(coinbase), REJECT_INVALID_DATA, "coinbase", 100, false},
        {"already pooled", pooled, REJECT_ALREADY_KNOWN, "txn-already-in-mempool", 0, false},
        {"outputs already in the chain", known, REJECT_ALREADY_KNOWN, "txn-already-known", 0, false},
        {"double spend of a pooled transaction", Spend({pooled.vin[0].prevout}, {COIN_VALUE - 20000}), REJECT_CONFLICT,
         "txn-mempool-conflict", 0, false},
        // The pool's context-free check holds new transactions to version 102 and up, so a v2
        // spend never reaches the premature-version test.
        {"version 2", CTransaction(version2), REJECT_INVALID_DATA, "new_tx: bad tx version", 50, false},
        {"version 101", CTransaction(version101), REJECT_INVALID_DATA, "new_tx: bad tx version", 50, false},
        {"v103 spend of a v102 lock", Spend({lockedByV102}, {COIN_VALUE - 10000}, 103), REJECT_NOT_STANDARD,
         "invalid-txin-locked", 100, false},
        {"v102 spend of a v102 lock", Spend({lockedByV102}, {COIN_VALUE - 10000}, 102), REJECT_NOT_STANDARD,
         "invalid-txin-locked", 100, false},
        {"spend of a pooled lock", Spend({COutPoint(lockingParent.GetHash(), 0)}, {COIN_VALUE - 20000}), REJECT_NOT_STANDARD,
         "invalid-txin-locked", 100, false},
        {"free and young", noPriority, REJECT_FEE_TOO_LOW, "insufficient priority", 0, false},
        {"absurd fee", highFee, REJECT_HIGHFEE, "absurdly-high-fee", 0, true},
    };
    // The cases share one pool and run in order. The size check shows that a refusal leaves
    // nothing behind that could change the verdict on the next case.
    for (const auto& c : cases) {
        const size_t nBefore = pool.Size();
        const Result r = Accept(c.tx, c.fRejectHighFee);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_EQ(r.code, c.code) << c.name;
        EXPECT_EQ(r.reason, c.reason) << c.name;
        EXPECT_EQ(r.score, c.score) << c.name;
        EXPECT_FALSE(r.inputsMissing) << c.name;
        EXPECT_EQ(pool.Size(), nBefore) << c.name;
    }
    // The same high fee passes when the caller does not ask, and a fee of no more than the
    // limit passes when it does.
    EXPECT_TRUE(Accept(highFee).ok);
    // Never submitted: it exists to measure the size of a spend with one input and one output,
    // from which the limit is worked out. Its coin therefore stays free for atLimit.
    const CTransaction probe = Spend({AddCoin(10 * COIN_VALUE)}, {0});
    const CAmount nLimit = g_minRelayFeeRate.FeeForSize(SizeOf(probe)) * ABSURD_FEE_RELAY_FACTOR;
    const CTransaction atLimit = Spend({probe.vin[0].prevout}, {10 * COIN_VALUE - nLimit});
    EXPECT_TRUE(Accept(atLimit, true).ok);
    // One unit above the limit. Together with atLimit this fixes the comparison as strictly
    // greater: a fee equal to the limit passes, and the debug text shows both numbers.
    const CTransaction overLimit = Spend({AddCoin(10 * COIN_VALUE)}, {10 * COIN_VALUE - nLimit - 1});
    const Result over = Accept(overLimit, true);
    EXPECT_EQ(over.reason, "absurdly-high-fee");
    EXPECT_EQ(over.debug, FormatToString("%d > %d", nLimit + 1, nLimit));
    // Old coins may go free.
    EXPECT_TRUE(Accept(Spend({AddCoin(COIN_VALUE, 10)}, {COIN_VALUE})).ok);
}

TEST_F(AcceptTest, SignatureOperationLimits)
{
    // Outputs of bare signature checks are not standard: only the counts are under test here.
    g_fRequireStandard = false;
    // A ratio of 0 turns the limit by size off, which leaves the fixed bound: 4000 operations pass
    // and 4001 do not. The last two cases stay far below that bound and test the limit by size
    // alone.
    const struct {
        unsigned int nSigOps;
        unsigned int nBytesPerSigOp;
        bool ok;
    } cases[] = {
        {4000, 0, true},
        {4001, 0, false},
        // 75 bytes and one per operation: 78 bytes carry 3, 79 bytes not 4.
        {3, DEFAULT_BYTES_PER_SIGOP, true},
        {4, DEFAULT_BYTES_PER_SIGOP, false},
    };
    for (const auto& c : cases) {
        g_nBytesPerSigOp = c.nBytesPerSigOp;
        CScript checks;
        for (unsigned int i = 0; i < c.nSigOps; i++) checks << OP_CHECKSIG;
        // A new coin for each case, because an accepted spend stays in the pool and would conflict
        // with the next one. The fee of 10000000 keeps fee rules out of the verdict.
        const CTransaction tx = Spend({AddCoin(100000000)}, {90000000}, 103, CTxIn::SEQUENCE_FINAL, &checks);
        const Result r = Accept(tx);
        EXPECT_EQ(r.ok, c.ok) << c.nSigOps << " at " << c.nBytesPerSigOp;
        // Guards the division below when the limit by size is off. The division rounds down, so a
        // part of an operation's share of bytes earns nothing. This ties the expected verdicts to
        // the real serialized size.
        if (c.nBytesPerSigOp != 0) {
            EXPECT_EQ(c.ok, c.nSigOps <= SizeOf(tx) / c.nBytesPerSigOp) << c.nSigOps;
        }
        if (!c.ok) {
            EXPECT_EQ(r.code, REJECT_NOT_STANDARD);
            EXPECT_EQ(r.reason, "bad-txns-too-many-sigops");
            // The debug text is the number of operations counted. It equals the number put in the
            // output, so the input adds none.
            EXPECT_EQ(r.debug, std::to_string(c.nSigOps));
        }
    }
}

TEST_F(AcceptTest, CheckOnlyChangesNothingAndSignalsNothing)
{
    const COutPoint coin = AddCoin(100000000);
    const CTransaction tx = Spend({coin}, {99990000});
    // Without this the later check that the coin is not cached could not tell a dropped entry from
    // one that was never loaded, or a drop from a coin that had been there before.
    ASSERT_FALSE(m_tip.IsCached(coin.hash));

    const Result dry = Accept(tx, false, true);
    EXPECT_TRUE(dry.ok);
    EXPECT_TRUE(dry.valid);
    EXPECT_EQ(pool.Size(), 0u);
    EXPECT_EQ(m_nSynced, 0);
    // What the check pulled into the coins tip is dropped again.
    EXPECT_FALSE(m_tip.IsCached(coin.hash));
    // Acceptance also asks whether the transaction's own outputs are in the chain, and that lookup
    // must leave no entry either.
    EXPECT_FALSE(m_tip.IsCached(tx.GetHash()));

    // The same transaction goes in for real, which would fail as already known had the dry run
    // stored it. This time the signal fires once and the coin stays cached.
    EXPECT_TRUE(Accept(tx).ok);
    EXPECT_EQ(pool.Size(), 1u);
    EXPECT_EQ(m_nSynced, 1);
    EXPECT_TRUE(m_tip.IsCached(coin.hash));
}

TEST_F(AcceptTest, MissingParentIsNoRefusal)
{
    // The parent id belongs to no coin or transaction made here. A caller has to look at the
    // missing flag, since ok is false just as for a refusal while the state stays valid, with code
    // 0 and no reason.
    const CTransaction orphan = Spend({COutPoint(NumberedHash(0xabcdef), 0)}, {1000000});
    const Result r = Accept(orphan);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.inputsMissing);
    EXPECT_TRUE(r.valid);
    EXPECT_EQ(r.code, 0u);
    EXPECT_EQ(r.reason, "");
    EXPECT_EQ(pool.Size(), 0u);

    // Once the parent is pooled the child goes in after it.
    const COutPoint coin = AddCoin(100000000);
    const CTransaction parent = Spend({coin}, {99990000});
    ASSERT_TRUE(Accept(parent).ok);
    const Result child = Accept(Spend({COutPoint(parent.GetHash(), 0)}, {99980000}));
    EXPECT_TRUE(child.ok);
    EXPECT_FALSE(child.inputsMissing);
    EXPECT_EQ(pool.Size(), 2u);
}

// Acceptance keeps of each parent only the outputs the candidate spends; a spent output must
// still be told apart from a parent that is gone, and outputs far apart must both be found.
TEST_F(AcceptTest, SpentOutputOfAPartlySpentParent)
{
    const CAmount VALUE = 100000000;
    // Five outputs, numbered 0 to 4, so that index 5 is the first one past the end.
    const CTransaction parent = AddChainTx(std::vector<CTxOut>(5, CTxOut(VALUE, p2sh)));
    const CTransaction gone = AddChainTx({CTxOut(VALUE, p2sh)});
    {
        // The handle is confined to its own block so that the edit is finished before the coins
        // are read again.
        CCoinsEditHandle h = m_db.EditCoins(parent.GetHash());
        ASSERT_TRUE(h->SpendOutput(1));
    }
    {
        CCoinsEditHandle h = m_db.EditCoins(gone.GetHash());
        // This was the parent's sole output. With it spent nothing of the parent is left to find,
        // so a spend of it counts as missing inputs and not as spent ones.
        ASSERT_TRUE(h->SpendOutput(0));
    }
    const uint256 p = parent.GetHash();
    // A parent that still has unspent outputs makes an unavailable index a refusal, even an index
    // it never had. One bad input is enough, whatever the others are. The last case lists the
    // outputs in descending order, so the lookup may not rely on sorted inputs.
    const struct {
        const char* name;
        std::vector<COutPoint> inputs;
        bool ok, missing;
        const char* reason;
    } cases[] = {
        {"the spent one", {COutPoint(p, 1)}, false, false, "bad-txns-inputs-spent"},
        {"an unspent one beside the spent one", {COutPoint(p, 0), COutPoint(p, 1)}, false, false, "bad-txns-inputs-spent"},
        {"past the last output", {COutPoint(p, 5)}, false, false, "bad-txns-inputs-spent"},
        {"of a parent spent whole", {COutPoint(gone.GetHash(), 0)}, false, true, ""},
        {"the first and the last", {COutPoint(p, 4), COutPoint(p, 0)}, true, false, ""},
    };
    for (const auto& c : cases) {
        // The fee is 20000 for any number of inputs: two inputs give 200000000 - 20000 =
        // 199980000.
        std::vector<CAmount> values{CAmount(c.inputs.size()) * VALUE - 20000};
        // Check-only, so the case that passes does not enter the pool.
        const Result r = Accept(Spend(c.inputs, values), false, true);
        EXPECT_EQ(r.ok, c.ok) << c.name;
        EXPECT_EQ(r.inputsMissing, c.missing) << c.name;
        EXPECT_EQ(r.reason, c.reason) << c.name;
    }
}

TEST_F(AcceptTest, ReplacementOfAnOptedInTransaction)
{
    g_fPoolReplacement = true;
    const COutPoint coin = AddCoin(100000000);
    // The sequence number 0xFFFFFFFD is what opts in to replacement. The child below keeps the
    // final sequence and can still be evicted, because it depends on this transaction.
    const CTransaction first = Spend({coin}, {99990000}, 103, 0xFFFFFFFD);
    const CTransaction child = Spend({COutPoint(first.GetHash(), 0)}, {99980000});
    ASSERT_TRUE(Accept(first).ok);
    ASSERT_TRUE(Accept(child).ok);

    // Not more than the 20000 the two pay: refused.
    const Result cheap = Accept(Spend({coin}, {99980000}));
    EXPECT_EQ(cheap.code, REJECT_FEE_TOO_LOW);
    EXPECT_EQ(cheap.reason, "insufficient fee");
    EXPECT_EQ(pool.Size(), 2u);

    // Pays 50000 against 20000. The pool ends with one entry, since the child leaves together with
    // the parent it spends.
    const CTransaction better = Spend({coin}, {99950000});
    EXPECT_TRUE(Accept(better).ok);
    EXPECT_EQ(pool.Size(), 1u);
    EXPECT_TRUE(pool.HasTransaction(better.GetHash()));

    // A transaction that does not opt in stays.
    const Result again = Accept(Spend({coin}, {99000000}));
    EXPECT_EQ(again.code, REJECT_CONFLICT);
    EXPECT_EQ(again.reason, "txn-mempool-conflict");
}

TEST_F(AcceptTest, AShorterChainLocksAgainWhatALockHadFreed)
{
    // A v102 lock of 16129 blocks from height 100: spendable once the chain is 16229 high.
    const int nTip = 16300;
    BuildChain(nTip);
    const COutPoint freed = AddCoin(100000000, 100, 100 + 16129, 102);
    const CTransaction tx = Spend({freed}, {99990000});
    ASSERT_TRUE(Accept(tx).ok);
    // Equally old but without a lock. It must survive both steps, which shows that the removal
    // picks out the relocked spend and does not just empty the pool.
    const CTransaction other = Spend({AddCoin(100000000, 100)}, {99990000});
    ASSERT_TRUE(Accept(other).ok);

    // Held from the first tip change to the last check, so no other holder of the lock sees the
    // tip moved while the pool still reflects the old one.
    LockGuard<RecursiveMutex> lock(g_chainLock);
    const struct {
        int nNewTip;
        bool fKept;
    } cases[] = {{16229, true}, {16228, false}};
    // The tip only goes down from case to case, as a removed transaction does not come back. The
    // lock ends at 100 + 16129 = 16229: with the tip at 16229 the next block is 16230 and the
    // spend stays, with the tip at 16228 the next block is 16229 and it goes.
    for (const auto& c : cases) {
        chainActive.SetTipIndex(chainActive[c.nNewTip]);
        pool.RemoveInvalidAfterReorg(m_tip, static_cast<uint32_t>(c.nNewTip + 1), POOL_LOCKTIME_FLAGS);
        EXPECT_EQ(pool.HasTransaction(tx.GetHash()), c.fKept) << c.nNewTip;
        EXPECT_TRUE(pool.HasTransaction(other.GetHash())) << c.nNewTip;
    }
    pool.SetCheckRate(std::numeric_limits<uint32_t>::max());
    pool.CheckConsistency(m_tip, chainActive.Height() + 1);
}

// Two threads submit rival spends of the same coins in the same order, so they compete for each
// coin. Replacement is off, so whichever spend of a pair enters first stays, although the second
// set pays 20000 and the first 10000.
TEST_F(AcceptTest, ConcurrentDoubleSpendsNeverBothEnter)
{
    constexpr int N = 150;
    std::vector<CTransaction> a, b;
    for (int i = 0; i < N; i++) {
        const COutPoint coin = AddCoin(100000000);
        a.push_back(Spend({coin}, {99990000}));
        b.push_back(Spend({coin}, {99980000}));
    }
    auto submit = [this](const std::vector<CTransaction>& txs) {
        for (const CTransaction& tx : txs) {
            CValidationState state;
            // Submits directly instead of through Accept and ignores the verdict, since which
            // thread wins is not determined. The null pointer means the caller does not ask about
            // missing inputs.
            AcceptToMemoryPool(pool, state, tx, false, nullptr);
        }
    };
    // std::thread copies its arguments, so std::cref is used to share the vectors. They outlive
    // both threads because of the joins below.
    std::thread ta(submit, std::cref(a));
    std::thread tb(submit, std::cref(b));
    ta.join();
    tb.join();

    EXPECT_EQ(pool.Size(), static_cast<size_t>(N));
    for (int i = 0; i < N; i++) {
        // Needed besides the size: a pool of 150 could also come from both spends of one coin and
        // none of another. Exactly one of each pair must be present.
        EXPECT_NE(pool.HasTransaction(a[i].GetHash()), pool.HasTransaction(b[i].GetHash())) << i;
    }
    pool.SetCheckRate(std::numeric_limits<uint32_t>::max());
    LockGuard<RecursiveMutex> lock(g_chainLock);
    pool.CheckConsistency(m_tip, SPEND_HEIGHT);
}

/** Signed spends of pay-to-key-hash coins of the chain, for the signatures checked before the locks. */
class PrecheckTest : public AcceptTest
{
protected:
    void SetUp() override
    {
        AcceptTest::SetUp();
        // Lets the signing code find the key behind payee.
        keystore.AddKeyPair(key, key.DerivePubKey());
        // The cache belongs to the process, and the tests count its entries, so signatures left by
        // earlier tests would spoil the numbers.
        GetSignatureCache().Clear();
    }
    void TearDown() override
    {
        GetSignatureCache().Clear();
        AcceptTest::TearDown();
    }

    static constexpr CAmount VALUE = 100000000;
    const CKey key = FixedKey(9); // the key of payee
    CBasicKeyStore keystore;

    /** Spends the parent's first output; with fResign false the output changes after signing. */
    CTransaction SignedSpend(const CTransaction& parent, CAmount value, bool fResign = true)
    {
        CMutableTransaction m;
        m.nVersion = 103;
        m.vin.emplace_back(COutPoint(parent.GetHash(), 0));
        m.vout.emplace_back(value, payee);
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(SignTransactionInput(keystore, parent, m, 0));
        // The signature covers the outputs, so lowering the value by one unit breaks it. The
        // transaction stays well formed and its fee grows by 1, so the script is what fails.
        if (!fResign) m.vout[0].nValue -= 1;
        return CTransaction(m);
    }
};

TEST_F(PrecheckTest, OnlyWhatPassesTheCheapChecksIsVerifiedAndTheAcceptanceDecidesAlike)
{
    // The three cases stop at different depths: the first verifies, the second reads its parent
    // and then fails the script, and the third fails as dust before any coin is read, although its
    // signature is good.
    const struct {
        const char* name;
        CAmount value;
        bool fResign;
        size_t cached;   // signatures the early check stored
        bool fLookedUp;  // the parent was read into the coins tip
        bool fPassed;    // input 0 listed as passed under both flag sets
        const char* reason;
    } cases[] = {
        {"signed", VALUE - 20000, true, 1, true, true, ""},
        {"output changed after signing", VALUE - 20000, false, 0, true, false, "mandatory-script-verify-flag-failed"},
        {"dust output", 1, true, 0, false, false, "dust"},
    };
    for (const auto& c : cases) {
        GetSignatureCache().Clear();
        const CTransaction parent = AddChainTx({CTxOut(VALUE, payee)});
        const CTransaction tx = SignedSpend(parent, c.value, c.fResign);
        CPassedScripts passed;
        // Returns the ids of the parents it read into the coins tip. The caller keeps them to take
        // them out again if the transaction is refused.
        const std::vector<uint256> pulledIn = PrecheckPoolSignatures(pool, tx, &passed);
        EXPECT_EQ(GetSignatureCache().Size(), c.cached) << c.name;
        EXPECT_EQ(pulledIn, c.fLookedUp ? std::vector<uint256>{parent.GetHash()} : std::vector<uint256>{}) << c.name;
        // Two entries for the single input, one for the standard and one for the mandatory flags,
        // while the cache holds just one signature.
        EXPECT_EQ(passed.inputs.size(), c.fPassed ? 2u : 0u) << c.name;
        for (const unsigned int flags : {STANDARD_SCRIPT_VERIFY_FLAGS, MANDATORY_SCRIPT_VERIFY_FLAGS})
            EXPECT_EQ(passed.Has(0, payee, flags), c.fPassed) << c.name;

        // The acceptance gets the list of passed scripts. For the altered transaction the list is
        // empty, so the script runs here and the refusal comes from the acceptance itself.
        const Result r = Accept(tx, false, false, false, &passed);
        EXPECT_EQ(r.ok, *c.reason == '\0') << c.name;
        // Only the beginning is compared, as a script failure may append details. For the accepted
        // case the expected text is empty and this holds for any reason, so the line above carries
        // that case.
        EXPECT_EQ(r.reason.substr(0, std::string(c.reason).size()), c.reason) << c.name;
        if (!r.ok) {
            LockGuard<RecursiveMutex> lock(g_chainLock);
            UncacheTipCoins(pulledIn);
            EXPECT_FALSE(m_tip.IsCached(parent.GetHash())) << c.name;
        }
    }
    // A pooled transaction is not checked again.
    const CTransaction parent = AddChainTx({CTxOut(VALUE, payee)});
    const CTransaction tx = SignedSpend(parent, VALUE - 20000);
    ASSERT_TRUE(Accept(tx).ok);
    // Emptied after the acceptance, so that any entry found below could only come from the second
    // precheck.
    GetSignatureCache().Clear();
    EXPECT_TRUE(PrecheckPoolSignatures(pool, tx).empty());
    EXPECT_EQ(GetSignatureCache().Size(), 0u);
}

// The transaction's signature is broken, so CheckInputs can succeed only by skipping the script.
// ok in the table therefore means that the entry was honoured.
TEST_F(PrecheckTest, PassedScriptsSpareOnlyTheirOwnInputScriptAndFlags)
{
    const CTransaction parent = AddChainTx({CTxOut(VALUE, payee)});
    // Changed after signing: its script fails wherever it is run.
    const CTransaction tx = SignedSpend(parent, VALUE - 20000, false);
    const CScript other = CScript() << OP_TRUE;
    const unsigned int nStandard = STANDARD_SCRIPT_VERIFY_FLAGS;
    // An entry counts only if input index, script and flags all match. The last case shows that
    // passing the mandatory flags does not stand in for the standard ones.
    const struct {
        const char* name;
        CPassedScripts passed;
        bool ok;
    } cases[] = {
        {"nothing passed", {}, false},
        {"this input, script and flags", {{{0, payee, nStandard}}}, true},
        {"another input", {{{1, payee, nStandard}}}, false},
        {"another script", {{{0, other, nStandard}}}, false},
        {"other flags", {{{0, payee, MANDATORY_SCRIPT_VERIFY_FLAGS}}}, false},
    };
    LockGuard<RecursiveMutex> lock(g_chainLock);
    for (const auto& c : cases) {
        CValidationState state;
        EXPECT_EQ(CheckInputs(tx, state, m_tip, chainActive.Height() + 1, true, nStandard, false, nullptr, &c.passed), c.ok)
            << c.name;
        if (!c.ok) {
            // 35 is the length of the expected text; whatever follows it in the reason is ignored.
            EXPECT_EQ(state.GetRejectReason().substr(0, 35), "mandatory-script-verify-flag-failed") << c.name;
        }
    }
}

TEST_F(PrecheckTest, TipHasNoCoinsOfOnlyWithACachedUnspentInput)
{
    // Two outputs, so that the parent still has an unspent one after output 0 is spent. The answer
    // then changes because of the spent input, not because the parent is gone.
    const CTransaction parent = AddChainTx({CTxOut(VALUE, payee), CTxOut(VALUE, payee)});
    const CTransaction tx = SignedSpend(parent, VALUE - 20000);
    // In the chain already: its own coins are there, its input is not.
    const CTransaction mined = AddChainTx({CTxOut(VALUE, payee)});
    LockGuard<RecursiveMutex> lock(g_chainLock);
    // False here means that nothing can be concluded from the cache alone, not that the coins
    // exist. A caller must then do the real lookup.
    EXPECT_FALSE(TipHasNoCoinsOf(tx)) << "the parent not cached: not known without a read";
    // Peeking reads the parent into the cached tip, and that is all that changes the answer to
    // true.
    ASSERT_TRUE(m_tip.PeekCoins(parent.GetHash()));
    EXPECT_TRUE(TipHasNoCoinsOf(tx)) << "its input unspent in the cached tip";
    {
        CCoinsEditHandle h = m_tip.EditCoins(parent.GetHash());
        ASSERT_TRUE(h->SpendOutput(0));
    }
    EXPECT_FALSE(TipHasNoCoinsOf(tx)) << "its input spent";
    // Loads the transaction's own coins first, so that the false below is given with them in the
    // cache.
    ASSERT_TRUE(m_tip.PeekCoins(mined.GetHash()));
    EXPECT_FALSE(TipHasNoCoinsOf(mined)) << "a transaction of the chain";
}

} // namespace

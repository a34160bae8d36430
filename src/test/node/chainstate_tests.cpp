/*
 * Checks how the node picks, reports and guards its best chain, on made-up block index entries
 * that carry just the fields the code under test reads. The fixture resets global state around a
 * test, and a few loops call its reset by hand to separate their cases. Tests build entries either
 * as linked chains or as loose candidates, then set the active tip directly or through UpdateTip,
 * and look at return values, globals and captured log text. Much of that state is process-wide and
 * guarded by g_chainLock, so the order of reset, lock, set-up and capture matters. The progress
 * estimate is tested without the fixture, since it needs only one entry and a table.
 */
#include <node/chainstate.h>

#include <consensus/chainparams.h>
#include <consensus/checkpoints.h>
#include <consensus/forkconsensus.h>
#include <consensus/validation.h>
#include <node/checkpoints.h>
#include <test/fixtures/log_capture.h>
#include <util/shutdown.h>
#include <util/time.h>
#include <util/ui_interface.h>
#include <util/warnings.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Writes n into the first four bytes, lowest byte first, so 0x0102 starts 02 01 and different
// numbers give different hashes. The fixed last byte keeps the hash from being null even for n =
// 0. Tests use large numbers such as 9999 for hashes that must not be in the index, as their own
// entries count up from 1.
uint256 NumberedHash(uint32_t n)
{
    uint256 h;
    for (int i = 0; i < 4; i++) h.begin()[i] = static_cast<unsigned char>(n >> (8 * i));
    h.begin()[31] = 0x5a;
    return h;
}

/** Entries live in the node's own block index, as in the running node; each test starts empty. */
class ChainStateTest : public ::testing::Test
{
protected:
    // Runs before a test, and again by hand inside looping tests. It takes g_chainLock itself and
    // puts back the main network and the initial-download latch, so a case that wants regtest or a
    // latched-off download must set them after this call.
    void SetUp() override
    {
        SelectChainParams("main");
        LockGuard<RecursiveMutex> lock(g_chainLock);
        ClearBlockIndexEntries();
        fIbdLatchedOff = false;
        fImporting = false;
        g_fReindexing = false;
        SetMiscWarning("");
        fLargeForkWarning = false;
        fInvalidChainWarning = false;
        g_nChainHeight = -1;
    }
    void TearDown() override
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        ClearBlockIndexEntries();
        // The cached deployment states were worked out for the entries just cleared. Kept, they
        // could answer for the different chain that the next case builds.
        for (DeploymentStateCache& cache : g_unknownBitsWarningCache) cache.clear();
        g_deploymentStateCache.Clear();
        fIbdLatchedOff = false;
        // Reset here and not in SetUp, so a loop that wants a fresh case must call TearDown as
        // well as SetUp.
        fUnknownRulesWarned = false;
        SetMiscWarning("");
        fLargeForkWarning = false;
        fInvalidChainWarning = false;
        g_nChainHeight = -1;
        // The fatal error test really requests a shutdown; without this the request would still
        // stand for the tests after it.
        ResetShutdownRequest();
    }

    // Links a new entry under parent, or makes a root of height 0 when parent is null. Each entry
    // adds one unit of work and one transaction, so an entry at height 10 has work 11 and nChainTx
    // 11. Times start at a fixed past moment and go up by 150 seconds, which makes these tips old
    // unless a test changes nTime.
    CBlockIndex* Add(CBlockIndex* parent, int32_t version = VERSIONBITS_TOP_BITS) REQUIRES(g_chainLock)
    {
        CBlockIndex* p = FindOrAddBlockIndex(NumberedHash(++m_next));
        p->pprev = parent;
        p->nHeight = parent ? parent->nHeight + 1 : 0;
        p->nVersion = version;
        p->nTime = parent ? parent->nTime + 150 : 1600000000;
        p->nChainWork = (parent ? parent->nChainWork : arith_uint256(0)) + arith_uint256(1);
        p->nChainTx = (parent ? parent->nChainTx : 0) + 1;
        // Has to come after pprev and nHeight are set, because the skip pointer is worked out from
        // both, and ancestor lookups follow it.
        p->SetSkipPointer();
        return p;
    }
    // Adds n entries in a row and returns the last one, at height from + n. With n = 0 it returns
    // from itself.
    CBlockIndex* Extend(CBlockIndex* from, int n) REQUIRES(g_chainLock)
    {
        for (int i = 0; i < n; i++) from = Add(from);
        return from;
    }
    /** A free-standing candidate: only the fields the candidate order reads. */
    CBlockIndex* Candidate(int height, uint64_t work, uint64_t nonceSum, uint32_t sequence) REQUIRES(g_chainLock)
    {
        // No parent is linked, so height, work and sum can contradict each other freely, which
        // real chains would rarely allow. Such an entry has no ancestors to walk; tests that need
        // a fork point or a locator use Add and Extend.
        CBlockIndex* p = FindOrAddBlockIndex(NumberedHash(++m_next));
        p->nHeight = height;
        p->nChainWork = arith_uint256(work);
        p->nChainNonceSum = arith_uint256(nonceSum);
        p->nSequenceId = sequence;
        return p;
    }

    // Raised before use, so the first hash is number 1. It keeps counting when a test calls
    // TearDown and SetUp by hand, so later cases get new hashes.
    uint32_t m_next = 0;
};

// Pins the pairwise rule. If one side is in the VPOS era, the higher entry wins when its nonce sum
// is strictly greater; otherwise more work wins, and then the smaller sequence id.
TEST_F(ChainStateTest, CandidateOrder)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    const int V = g_nStartVPOSHeight;
    struct Case {
        const char* name;
        int ha;
        uint64_t worka, suma;
        uint32_t seqa;
        int hb;
        uint64_t workb, sumb;
        uint32_t seqb;
        bool aBelowB;
    };
    // Worked example: V + 6 with sum 4 against V + 5 with sum 10. The higher entry lacks the
    // greater sum, work is 0 on both sides, so sequence id 1 beats 9 and the higher entry ranks
    // below. At the era border, height V with sum 3 beats V - 1 with sum 0, although the latter
    // has 5000 work against none.
    const Case cases[] = {
        {"work era: more work wins", 100, 5, 0, 1, 101, 6, 0, 9, true},
        {"work era: equal work, smaller sequence id wins", 100, 5, 0, 2, 100, 5, 0, 1, true},
        {"work era: equal work, smaller sequence id wins (other side)", 100, 5, 0, 1, 100, 5, 0, 2, false},
        {"VPOS, same height: sequence id decides whatever the sums", V + 5, 0, 900, 7, V + 5, 0, 1, 3, true},
        {"VPOS: higher with the greater sum wins", V + 5, 0, 10, 1, V + 6, 0, 11, 9, true},
        {"VPOS: higher with an equal sum ranks by work, then sequence id", V + 5, 0, 10, 1, V + 6, 0, 10, 9, false},
        {"VPOS: higher with a smaller sum ranks by work, then sequence id", V + 6, 0, 4, 9, V + 5, 0, 10, 1, true},
        {"the first VPOS block beats the last work-era block", V - 1, 5000, 0, 1, V, 0, 3, 2, true},
        {"the first VPOS block beats it the other way round too", V, 0, 3, 2, V - 1, 5000, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CBlockIndex* a = Candidate(c.ha, c.worka, c.suma, c.seqa);
        CBlockIndex* b = Candidate(c.hb, c.workb, c.sumb, c.seqb);
        EXPECT_EQ(CandidateRanksBelow(a, b), c.aBelowB);
        // An entry must not rank below itself, or the comparison would not be a strict one.
        EXPECT_FALSE(CandidateRanksBelow(a, a));
    }

    // Equal sequence ids (entries from disk): the lower address ranks higher.
    CBlockIndex* x = Candidate(10, 5, 0, 0);
    CBlockIndex* y = Candidate(10, 5, 0, 0);
    // std::less orders any two pointers consistently, while the built-in operator gives no such
    // promise for separate objects.
    CBlockIndex* low = std::less<CBlockIndex*>()(x, y) ? x : y;
    CBlockIndex* high = low == x ? y : x;
    EXPECT_TRUE(CandidateRanksBelow(high, low));
    EXPECT_FALSE(CandidateRanksBelow(low, high));
}

TEST_F(ChainStateTest, BestCandidateInTheVposEraIsFoundByTheRuleNotTheSetOrder)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    const int V = g_nStartVPOSHeight;
    // A cycle under the pairwise rule: A < B (B higher, greater sum), B < C and C < A (sequence ids).
    CBlockIndex* a = Candidate(V + 1, 0, 10, 1);
    CBlockIndex* b = Candidate(V + 2, 0, 20, 3);
    CBlockIndex* c = Candidate(V + 3, 0, 5, 2);
    ASSERT_TRUE(CandidateRanksBelow(a, b));
    ASSERT_TRUE(CandidateRanksBelow(b, c));
    ASSERT_TRUE(CandidateRanksBelow(c, a));

    // The set keeps a total order whatever the insertion order, and the scan picks the same tip.
    const std::vector<std::vector<CBlockIndex*>> orders = {{a, b, c}, {c, b, a}, {b, a, c}};
    for (const auto& order : orders) {
        setBlockIndexCandidates.clear();
        for (CBlockIndex* p : order) setBlockIndexCandidates.insert(p);
        // A std::set needs a consistent order. Sorted by the cyclic rule it could lose or misplace
        // entries depending on how they were inserted.
        ASSERT_EQ(setBlockIndexCandidates.size(), 3u);
        // Work is equal, so the set sorts by sequence id alone, from 3 at the bottom to 1 at the
        // top.
        EXPECT_EQ(std::vector<CBlockIndex*>(setBlockIndexCandidates.begin(), setBlockIndexCandidates.end()),
                  (std::vector<CBlockIndex*>{b, c, a}));
        // Each of the three loses to one of the others, so there is no outright winner. The answer
        // is repeatable only because the scan runs over a set whose order does not depend on
        // insertion.
        EXPECT_EQ(FindBestCandidate(), a);
    }

    // Without a cycle the scan gives what the rule says, where the set's last element would not:
    // the work-era entry has more work, the VPOS one is higher with a greater sum.
    setBlockIndexCandidates.clear();
    CBlockIndex* lastWork = Candidate(V - 1, 5000, 0, 1);
    CBlockIndex* firstVpos = Candidate(V, 0, 3, 2);
    setBlockIndexCandidates.insert(lastWork);
    setBlockIndexCandidates.insert(firstVpos);
    // The set ranks 5000 work over 0, so its last element is the wrong answer here and must not be
    // taken as the best candidate.
    EXPECT_EQ(*setBlockIndexCandidates.rbegin(), lastWork);
    EXPECT_EQ(FindBestCandidate(), firstVpos);

    setBlockIndexCandidates.clear();
    // No candidates gives null, which callers have to expect.
    EXPECT_EQ(FindBestCandidate(), nullptr);
}

// Work values are genesis 1, side 4, tip 6 and better 7. The tip itself must survive, so the set
// cannot become empty while the tip is in it.
TEST_F(ChainStateTest, DropWorseCandidatesKeepsTheTipAndBetter)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    CBlockIndex* genesis = Add(nullptr);
    CBlockIndex* tip = Extend(genesis, 5);
    CBlockIndex* side = Extend(genesis, 3);
    CBlockIndex* better = Extend(tip, 1);
    chainActive.SetTipIndex(tip);
    for (CBlockIndex* p : {genesis, side, tip, better}) setBlockIndexCandidates.insert(p);
    DropWorseCandidates();
    EXPECT_EQ(setBlockIndexCandidates, (BlockIndexCandidateSet{tip, better}));
    EXPECT_EQ(FindBestCandidate(), better);
}

TEST_F(ChainStateTest, DropWorseCandidatesAppliesTheVposRuleOnBothSidesOfTheTip)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    const int V = g_nStartVPOSHeight;
    struct Case {
        const char* name;
        int hTip;
        uint64_t workTip, sumTip;
        int h;
        uint64_t work, sum;
        bool fDropped;
    };
    // Worked example: the tip is at V + 10 with work 100 and sum 50, the other entry at V + 5 with
    // work 200. With sum 40 the higher tip also has the greater sum and wins, so the entry drops.
    // With sum 60 the height rule does not apply, and work 200 over 100 keeps it.
    const Case cases[] = {
        {"work era: less work drops", V - 10, 100, 0, V - 20, 90, 0, true},
        {"work era: more work stays", V - 10, 100, 0, V - 5, 110, 0, false},
        {"work-era tip: a higher VPOS entry with a greater sum stays despite less work", V - 1, 100, 5, V, 90, 6, false},
        {"work-era tip: a higher VPOS entry with a smaller sum and less work drops", V - 1, 100, 5, V, 90, 4, true},
        {"VPOS tip: a lower entry with more work but a smaller sum drops", V + 10, 100, 50, V + 5, 200, 40, true},
        {"VPOS tip: a lower entry with more work and a greater sum stays", V + 10, 100, 50, V + 5, 200, 60, false},
        {"VPOS tip: a higher entry with a greater sum stays", V + 10, 100, 50, V + 11, 90, 51, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CBlockIndex* tip = Candidate(c.hTip, c.workTip, c.sumTip, 1);
        CBlockIndex* other = Candidate(c.h, c.work, c.sum, 2);
        chainActive.SetTipIndex(tip);
        // The previous case's entries are still in the block index, but must leave the set, or
        // they would be judged against this case's tip.
        setBlockIndexCandidates.clear();
        setBlockIndexCandidates.insert(tip);
        setBlockIndexCandidates.insert(other);
        DropWorseCandidates();
        EXPECT_EQ(setBlockIndexCandidates.count(other) == 0, c.fDropped);
        EXPECT_EQ(setBlockIndexCandidates.count(tip), 1u);
    }
    chainActive.SetTipIndex(nullptr);
    setBlockIndexCandidates.clear();
}

// Covers finding a shared block from a peer's locator, and looking up hashes by height, where -1
// stands for the tip.
TEST_F(ChainStateTest, LocatorForkAndHeightQueries)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    CBlockIndex* genesis = Add(nullptr);
    CBlockIndex* tip = Extend(genesis, 30);
    // The branches part at height 20, yet the expected answer is 18. A locator steps back one
    // block at a time at first and then in doubling strides, so the true fork point can be passed
    // over and the next listed shared block is used.
    CBlockIndex* side = Extend(tip->GetAncestorAtHeight(20), 15);
    chainActive.SetTipIndex(tip);

    // A peer on the side branch (35, forked after 20) lists 35..24, 22, 18, ...: 18 is the first on our chain.
    EXPECT_EQ(FindLocatorFork(chainActive, chainActive.MakeLocator(side)), tip->GetAncestorAtHeight(18));
    EXPECT_EQ(FindLocatorFork(chainActive, chainActive.MakeLocator(tip)), tip);
    // If no listed hash is known, the answer falls back to the chain's genesis; an empty chain has
    // none, so the result is null.
    EXPECT_EQ(FindLocatorFork(chainActive, CBlockLocator({NumberedHash(9999)})), genesis);
    EXPECT_EQ(FindLocatorFork(CChain(), CBlockLocator({NumberedHash(9999)})), nullptr);

    uint256 hash;
    EXPECT_TRUE(GetBlockHashAtHeight(hash, -1));
    EXPECT_EQ(hash, tip->GetBlockHash());
    EXPECT_TRUE(GetBlockHashAtHeight(hash, 0));
    EXPECT_EQ(hash, genesis->GetBlockHash());
    // One past the tip and anything under -1 are refused through the return value.
    EXPECT_FALSE(GetBlockHashAtHeight(hash, tip->nHeight + 1));
    EXPECT_FALSE(GetBlockHashAtHeight(hash, -2));
    chainActive.SetTipIndex(nullptr);
    // Without a tip, -1 has nothing to stand for and fails too.
    EXPECT_FALSE(GetBlockHashAtHeight(hash, -1));
}

// The order of the steps matters: the first false answer latches, and after it neither an old tip
// nor a reindex makes the function return true again.
TEST_F(ChainStateTest, InitialBlockDownload)
{
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        EXPECT_TRUE(InInitialBlockDownload()); // no tip

        // A VPOS-era tip younger than the tip age limit: caught up, whatever its work.
        CBlockIndex* tip = Candidate(g_nStartVPOSHeight, 0, 1, 1);
        // Candidate leaves nTime alone, so the tip has to be given a recent time here.
        tip->nTime = static_cast<uint32_t>(GetTime());
        chainActive.SetTipIndex(tip);
    }
    // Asked before the latch has closed. The tip already counts as caught up, so the reindex flag
    // alone explains the true answer.
    g_fReindexing = true;
    EXPECT_TRUE(InInitialBlockDownload());
    g_fReindexing = false;
    // This call is also the one that sets the latch which the next steps rely on.
    EXPECT_FALSE(InInitialBlockDownload());
    {
        // Once caught up, an old tip (or a reindex) does not bring it back.
        LockGuard<RecursiveMutex> lock(g_chainLock);
        chainActive.Tip()->nTime = 1;
    }
    g_fReindexing = true;
    EXPECT_FALSE(InInitialBlockDownload());
    g_fReindexing = false;

    // A work-era tip below the network's minimum chain work is still catching up, however young.
    fIbdLatchedOff = false;
    LockGuard<RecursiveMutex> lock(g_chainLock);
    CBlockIndex* young = Add(nullptr);
    young->nTime = static_cast<uint32_t>(GetTime());
    chainActive.SetTipIndex(young);
    EXPECT_TRUE(InInitialBlockDownload());
}

/** The main network's parameters with checkpoints of the test's own. */
class CheckpointParams : public CChainParams
{
public:
    explicit CheckpointParams(const std::map<int, uint256>& points) : CChainParams(Params("main"))
    {
        // Only the height-to-hash map is replaced. The rest of the checkpoint table and the
        // consensus values, the genesis hash among them, stay those of the main network.
        checkpoints.mapCheckpointHashes = points;
    }
};

// The index passed to the check is the new header's parent, so the height judged is one above it.
// Parent 998 means a header at 999, under the last known checkpoint at 1000, and is refused;
// parent 999 means a header at 1000 and passes.
TEST_F(ChainStateTest, CheckpointRefusesOlderForks)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    CBlockIndex* genesis = Add(nullptr);
    CBlockIndex* main = Extend(genesis, 1000);
    CBlockIndex* fork = Extend(main->GetAncestorAtHeight(900), 98); // height 998
    const CheckpointParams params({{500, main->GetAncestorAtHeight(500)->GetBlockHash()},
                                   {1000, main->GetBlockHash()},
                                   {2000, NumberedHash(77777)}}); // not known yet: skipped
    // The highest checkpoint whose hash is in the block index is used. The one at 2000 is listed
    // but not indexed, so 1000 is the answer.
    EXPECT_EQ(GetLastCheckpointIndex(params.Checkpoints()), main);

    CValidationState refused;
    EXPECT_FALSE(CheckIndexAgainstCheckpoint(fork, refused, params)); // a header at 999
    int32_t score = 0;
    ASSERT_TRUE(refused.IsInvalid(score));
    EXPECT_EQ(score, 100);
    // The refusal carries a score but neither a reject code nor a reason, and callers cannot count
    // on having text to show.
    EXPECT_EQ(refused.GetRejectCode(), 0u);
    EXPECT_EQ(refused.GetRejectReason(), "");
    EXPECT_FALSE(refused.CorruptionPossible());

    CValidationState state;
    EXPECT_TRUE(CheckIndexAgainstCheckpoint(main->GetAncestorAtHeight(999), state, params)); // a header at 1000
    EXPECT_TRUE(state.IsValid());

    // With no checkpoint known (a new node) every header passes.
    const CheckpointParams unknown({{1000, NumberedHash(88888)}});
    EXPECT_EQ(GetLastCheckpointIndex(unknown.Checkpoints()), nullptr);
    // The same fork that was refused above passes now, because the check has no known checkpoint
    // to measure it against.
    EXPECT_TRUE(CheckIndexAgainstCheckpoint(fork, state, unknown));
    EXPECT_TRUE(state.IsValid());
}

// A header directly on the network's genesis has height 1, below the checkpoint at 1000, and still
// passes. The next one up, with its parent at height 1, is refused, so the exception covers the
// genesis parent alone.
TEST_F(ChainStateTest, HeaderOnTheNetworksGenesisPassesTheCheckpoints)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    const uint256 genesisHash = Params("main").GetConsensus().hashGenesisBlock;
    // Looked up by the real genesis hash and not made with Add, whose numbered hash would not
    // match the one in the consensus parameters.
    CBlockIndex* genesis = FindOrAddBlockIndex(genesisHash);
    CBlockIndex* main = Extend(genesis, 1000);
    const CheckpointParams params({{1000, main->GetBlockHash()}});
    CValidationState state;
    EXPECT_TRUE(CheckIndexAgainstCheckpoint(genesis, state, params));
    EXPECT_FALSE(CheckIndexAgainstCheckpoint(main->GetAncestorAtHeight(1), state, params));
}

// The sync index lies 100 blocks under the tip: 250 gives 150. A height passes only when it is
// above that, so 150 fails and is logged while 151 passes.
TEST_F(ChainStateTest, VposSyncHeight)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    CBlockIndex* genesis = Add(nullptr);
    chainActive.SetTipIndex(Extend(genesis, 250));
    EXPECT_EQ(GetVposSyncIndex()->nHeight, 150);
    CConsoleLogCapture capture;
    EXPECT_FALSE(CheckVposSyncHeight(150));
    EXPECT_TRUE(CheckVposSyncHeight(151));
    EXPECT_NE(capture.Finish().find("VPOS_ERROR:nHeight:150, pindexSync->nHeight:150, chain active height:250\n"),
              std::string::npos);

    // With a tip at 50 there are not 100 blocks to step back, so the walk ends at genesis instead
    // of null.
    chainActive.SetTipIndex(Extend(genesis, 50));
    EXPECT_EQ(GetVposSyncIndex(), genesis);
    EXPECT_TRUE(CheckVposSyncHeight(1));
}

TEST(VerificationProgressTest, Estimate)
{
    // The estimate reads the clock again later, so results that depend on elapsed time are
    // compared with a tolerance. The exact comparisons use times where a second more or less
    // changes nothing.
    const int64_t now = GetClockSeconds();
    CBlockIndex entry;
    EXPECT_EQ(EstimateVerificationProgress(CCheckpointTable{{}, now, 1000, 100.0}, nullptr, true), 0.0);

    // At the checkpoint's count with the clock at (or behind) its time: all done.
    entry.nChainTx = 1000;
    entry.nTime = static_cast<uint32_t>(now);
    EXPECT_DOUBLE_EQ(EstimateVerificationProgress(CCheckpointTable{{}, now + 3600, 1000, 100.0}, &entry, true), 1.0);

    // Half the checkpoint's transactions, checkpoint a day old at 1000 a day weighed 5: 500 / (500 + 500 + 5000).
    entry.nChainTx = 500;
    const double half = EstimateVerificationProgress(CCheckpointTable{{}, now - 86400, 1000, 1000.0}, &entry, true);
    EXPECT_NEAR(half, 500.0 / 6000.0, 1e-3);
    // With the last argument false, later transactions weigh 1 instead of 5, so the day since the
    // checkpoint counts 1000: 500 / (500 + 500 + 1000).
    EXPECT_NEAR(EstimateVerificationProgress(CCheckpointTable{{}, now - 86400, 1000, 1000.0}, &entry, false),
                500.0 / 2000.0, 1e-3);

    // Past the checkpoint, a tip a day old: (1000 + 100 * 5) / (1500 + 5 * 1000).
    entry.nChainTx = 1100;
    entry.nTime = static_cast<uint32_t>(now - 86400);
    EXPECT_NEAR(EstimateVerificationProgress(CCheckpointTable{{}, now - 10 * 86400, 1000, 1000.0}, &entry, true),
                1500.0 / 6500.0, 1e-3);

    // A tip stamped in the future never reports more than all.
    entry.nTime = static_cast<uint32_t>(now + 86400);
    EXPECT_DOUBLE_EQ(EstimateVerificationProgress(CCheckpointTable{{}, now - 10 * 86400, 1000, 1000.0}, &entry, true), 1.0);

    // A network without history and a header without data: nothing to report, not NaN.
    entry.nChainTx = 0;
    // Done and total work are both zero here, and a plain division would give NaN, which would
    // also fail this comparison.
    EXPECT_EQ(EstimateVerificationProgress(CCheckpointTable{{}, 0, 0, 0.0}, &entry, true), 0.0);
}

// The warning needs more than 50 unexpected versions, while the log line appears from smaller
// counts too: 50 is logged without a warning and 51 does both.
TEST_F(ChainStateTest, UnknownBlockVersionsWarnAboveHalfOfTheLastHundred)
{
    const int32_t unknown = VERSIONBITS_TOP_BITS | (1 << 20);
    struct Case {
        const char* name;
        int count;
        int32_t version;
        bool warns;
        // Null means that no line about unexpected versions may appear at all.
        const char* logged;
    };
    const Case cases[] = {
        {"51 of 100", 51, unknown, true, "UpdateTip: 51 of last 100 blocks have unexpected version\n"},
        {"50 of 100", 50, unknown, false, "UpdateTip: 50 of last 100 blocks have unexpected version\n"},
        {"versions of 4 and below never count", 100, 4, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Done before the lock is taken and before the chain is built, because it clears the block
        // index. It also drops the previous case's warning, which would otherwise satisfy or spoil
        // the next check.
        TearDown();
        SetUp();
        LockGuard<RecursiveMutex> lock(g_chainLock);
        // Genesis plus 100 blocks puts the tip at height 100. For a count of 51, heights 1 to 49
        // are ordinary and 50 to 100 carry the unknown bit, so the last hundred blocks hold
        // exactly the intended number.
        CBlockIndex* p = Extend(Add(nullptr), 100 - c.count);
        for (int i = 0; i < c.count; i++) p = Add(p, c.version);
        // The entries are old, so without this UpdateTip would take the node to be in its initial
        // download and skip the version check.
        fIbdLatchedOff = true;
        CConsoleLogCapture capture;
        UpdateTip(p);
        const std::string log = capture.Finish();
        EXPECT_EQ(chainActive.Tip(), p);
        EXPECT_EQ(g_nChainHeight.load(), p->nHeight);
        EXPECT_NE(log.find("UpdateTip: new best=" + p->GetBlockHash().ToString() + "  height=100"), std::string::npos) << log;
        if (c.logged) {
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        } else {
            EXPECT_EQ(log.find("unexpected version"), std::string::npos) << log;
        }
        EXPECT_EQ(GetMiscWarning(), c.warns ? "Warning: Unknown block versions being mined! It's possible unknown rules are in effect" : "");
        EXPECT_EQ(fUnknownRulesWarned, c.warns);
    }
}

TEST_F(ChainStateTest, UnknownRulesWarnAfterTheStatesWereWarmedAtAStart)
{
    // Regtest: periods of 144, lock-in at 108. The states are warmed on the chain a start found,
    // before any period signalled; the lock-in and activation that come later still warn.
    SelectChainParams("regtest");
    const int32_t unknown = VERSIONBITS_TOP_BITS | (1 << 20);
    const std::string activated = "Warning: unknown new rules activated (versionbit 20)";
    const std::string aboutTo = "UpdateTip: unknown new rules are about to activate (versionbit 20)\n";
    // One signalling count on the threshold and one just under it: 108 of 144 locks in, 107 does
    // not.
    for (const int signalling : {108, 107}) {
        SCOPED_TRACE(signalling);
        TearDown();
        SetUp();
        // SetUp has just gone back to the main network, so regtest and its short periods must be
        // selected again for each case.
        SelectChainParams("regtest");
        fIbdLatchedOff = true;
        CBlockIndex* p;
        {
            LockGuard<RecursiveMutex> lock(g_chainLock);
            p = Extend(Add(nullptr), 143);
            UpdateTip(p);
        }
        WarmVersionBitsStates();
        LockGuard<RecursiveMutex> lock(g_chainLock);
        EXPECT_EQ(g_unknownBitsWarningCache[20].size(), 2u); // before genesis, and boundary 143
        // These are heights 144 to 287, one full period, with the signalling blocks first. The 143
        // blocks after it end at 430, one short of the next boundary, so the rules are locked in
        // but not yet active.
        for (int i = 0; i < 144; i++) p = Add(p, i < signalling ? unknown : VERSIONBITS_TOP_BITS);
        // Far enough on that the last hundred blocks carry no unknown version of their own.
        p = Extend(p, 143);
        CConsoleLogCapture lockIn;
        UpdateTip(p);
        EXPECT_EQ(lockIn.Finish().find(aboutTo) != std::string::npos, signalling == 108);
        // Lock-in is only logged. The warning shown to the user waits for activation.
        EXPECT_EQ(GetMiscWarning(), "");
        // Height 431 completes the period, so the state for the following block turns active.
        p = Add(p);
        UpdateTip(p);
        EXPECT_EQ(GetMiscWarning(), signalling == 108 ? activated : "");
        EXPECT_EQ(fUnknownRulesWarned, signalling == 108);
    }
}

TEST_F(ChainStateTest, AnImportLogsTheTipOnceASecondAndItsLastBlockAtTheEnd)
{
    std::vector<CBlockIndex*> entries;
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        // The walk goes from the tip back to genesis, and inserting at the front turns that into
        // connection order, genesis first.
        for (CBlockIndex* p = Extend(Add(nullptr), 500); p != nullptr; p = p->pprev) entries.insert(entries.begin(), p);
    }
    const auto count = [](const std::string& log, const std::string& what) {
        size_t n = 0;
        for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) n++;
        return n;
    };
    // The fixture does not reset this flag. It has to be cleared again below, or later tests would
    // find their tip lines held back.
    g_fImportingAndConnecting = true;
    CConsoleLogCapture capture;
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        for (CBlockIndex* p : entries) UpdateTip(p);
    }
    g_fImportingAndConnecting = false;
    const std::string during = capture.Finish();
    // 501 blocks in far less than a second: one line at most (none when the last was just now).
    EXPECT_LE(count(during, "UpdateTip: new best="), 1u) << during;
    // A tip line written during an import comes with one progress line, so the two counts must
    // agree whether they are 0 or 1.
    EXPECT_EQ(count(during, "UpdateTip: new best="), count(during, "Importing blocks: height ")) << during;

    CConsoleLogCapture end;
    LogTipAfterBulkWork();
    // Called twice on purpose: the first call writes the held-back line for the final tip, the
    // second has nothing left to report.
    LogTipAfterBulkWork();
    const std::string after = end.Finish();
    EXPECT_EQ(count(after, "UpdateTip: new best="), 1u) << after;
    EXPECT_NE(after.find("UpdateTip: new best=" + entries.back()->GetBlockHash().ToString() + "  height=500 "),
              std::string::npos) << after;

    // Out of an import, every block has its line.
    CConsoleLogCapture normal;
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        for (size_t i = 0; i < 10; i++) UpdateTip(entries[i]);
    }
    EXPECT_EQ(count(normal.Finish(), "UpdateTip: new best="), 10u);
}

// 60 of the 61 blocks carry the unknown bit, enough to pass the limit of 50, so the silence comes
// from the initial download and not from a low count.
TEST_F(ChainStateTest, UpdateTipDuringInitialDownloadOnlyLogs)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    CBlockIndex* p = Add(nullptr);
    for (int i = 0; i < 60; i++) p = Add(p, VERSIONBITS_TOP_BITS | (1 << 20));
    CConsoleLogCapture capture;
    UpdateTip(p); // the tip is old: still in the initial download
    const std::string log = capture.Finish();
    EXPECT_NE(log.find("UpdateTip: new best="), std::string::npos);
    EXPECT_EQ(log.find("unexpected version"), std::string::npos);
    EXPECT_EQ(GetMiscWarning(), "");
}

// Two separate rules are at work. The nonce sum decides which invalid entry is remembered as the
// best, and its height above the tip decides whether to warn. The entry at V + 107 warns with sum
// 2 although the tip has sum 100.
TEST_F(ChainStateTest, InvalidChainWarnings)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    fIbdLatchedOff = true;
    const int V = g_nStartVPOSHeight;
    CBlockIndex* tip = Candidate(V + 100, 0, 100, 1);
    chainActive.SetTipIndex(tip);

    CConsoleLogCapture capture;
    InvalidChainFound(Candidate(V + 106, 0, 1, 2)); // 6 above the tip: not enough
    EXPECT_FALSE(fInvalidChainWarning);
    // The sum must beat the 1 of the entry before it. Otherwise V + 106 would stay the best
    // invalid entry, and it is not far enough above the tip to warn.
    InvalidChainFound(Candidate(V + 107, 0, 2, 3)); // 7 above, a greater sum than the last invalid one
    EXPECT_TRUE(fInvalidChainWarning);
    EXPECT_FALSE(fLargeForkWarning);
    EXPECT_EQ(pindexMostWorkInvalid->nHeight, V + 107);
    const std::string log = capture.Finish();
    EXPECT_NE(log.find("CheckForkWarningConditions: Warning: Found invalid chain at least ~6 blocks longer than our best chain.\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("InvalidChainFound: invalid block="), std::string::npos);
    EXPECT_NE(log.find("InvalidChainFound:  current best=" + tip->GetBlockHash().ToString()), std::string::npos);
    EXPECT_EQ(GetWarnings("rpc"),
              "Warning: We do not appear to fully agree with our peers! You may need to upgrade, or other nodes may need to upgrade.");

    // A lower sum does not replace the best invalid entry, whatever its height.
    InvalidChainFound(Candidate(V + 300, 0, 1, 4));
    EXPECT_EQ(pindexMostWorkInvalid->nHeight, V + 107);
}

// The fork starts at height 10 and reaches 18 while the tip stands at 20. The warning then depends
// on how far the tip moves past 18.
TEST_F(ChainStateTest, LargeForkWarningLastsUntilTheForkIs72BlocksBehind)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    fIbdLatchedOff = true;
    CBlockIndex* genesis = Add(nullptr);
    CBlockIndex* base = Extend(genesis, 10);
    CBlockIndex* tip = Extend(base, 10);
    chainActive.SetTipIndex(tip);
    CBlockIndex* forkTip = base;
    // Each entry adds work 1; the base's own block work (from nBits 0) is 0, so 8 blocks weigh more than 7 of it.
    for (int i = 0; i < 8; i++) forkTip = Add(forkTip);

    CConsoleLogCapture capture;
    CheckForkWarningOnNewFork(forkTip);
    EXPECT_EQ(pindexForkWarningTip, forkTip);
    EXPECT_EQ(pindexForkWarningBase, base);
    EXPECT_TRUE(fLargeForkWarning);
    EXPECT_NE(capture.Finish().find("CheckForkWarningConditions: Warning: Large valid fork found\n  forking the chain at height 10 ("),
              std::string::npos);

    // Adds 18 + 71 - 20 = 69 blocks, so the tip is at 89, 71 above the fork's end, and the warning
    // still holds. One block more makes it 72 and the fork is forgotten.
    chainActive.SetTipIndex(Extend(tip, forkTip->nHeight + 71 - tip->nHeight));
    CheckForkWarningConditions();
    EXPECT_TRUE(fLargeForkWarning);
    chainActive.SetTipIndex(Add(chainActive.Tip()));
    // Moving the tip does not touch the warning flags by itself; they change when the conditions
    // are checked again.
    CheckForkWarningConditions();
    EXPECT_EQ(pindexForkWarningTip, nullptr);
    EXPECT_FALSE(fLargeForkWarning);
    EXPECT_FALSE(fInvalidChainWarning);
}

TEST_F(ChainStateTest, FatalErrorsWarnShowTheBoxAndRequestShutdown)
{
    // A stop asked for before is no failure; the fatal error makes it one.
    RequestShutdown();
    EXPECT_FALSE(IsShutdownAfterFailure());
    std::vector<std::pair<std::string, unsigned int>> boxes;
    // Declared after boxes, so it is destroyed first and the handler is disconnected before the
    // vector it captures by reference goes away.
    boost::signals2::scoped_connection box = g_clientNotifier.ShowMessageBox.connect(
        [&](const std::string& message, const std::string&, unsigned int style) {
            boxes.emplace_back(message, style);
            return false;
        });

    CValidationState failed;
    // The state is already invalid when the fatal error arrives. It turns into an error but keeps
    // its first reject reason, whereas a fresh state takes the fatal message as its reason.
    failed.SetInvalid(10, REJECT_INVALID_DATA, "bad-blk-length");
    CConsoleLogCapture capture;
    // The function returns false, so a caller can report and fail in one return statement.
    EXPECT_FALSE(ReportFatalErrorToState(failed, "Failed to read block"));
    EXPECT_TRUE(failed.IsError());
    EXPECT_EQ(failed.GetRejectReason(), "bad-blk-length");

    CValidationState fresh;
    EXPECT_FALSE(ReportFatalErrorToState(fresh, "Disk space is low!", "Error: Disk space is low!"));
    EXPECT_TRUE(fresh.IsError());
    EXPECT_EQ(fresh.GetRejectReason(), "Disk space is low!");
    const std::string log = capture.Finish();

    EXPECT_NE(log.find("*** Failed to read block\n"), std::string::npos);
    ASSERT_EQ(boxes.size(), 2u);
    // No user text was passed with the first error, so the box wraps the internal message in a
    // general one. The second error brought its own text, which is shown unchanged.
    EXPECT_EQ(boxes[0], std::make_pair(std::string("Error: A fatal internal error occurred (Failed to read block), see debug.log for details"), 0x10000402u));
    EXPECT_EQ(boxes[1].first, "Error: Disk space is low!");
    // The later fatal message has replaced the earlier one, as there is a single text of this
    // kind.
    EXPECT_EQ(GetMiscWarning(), "Disk space is low!");
    EXPECT_EQ(GetWarnings("statusbar"), "Disk space is low!");
    EXPECT_TRUE(IsShutdownRequested());
    // The stop requested at the start was an ordinary one; a fatal error still marks it as a
    // failure even though shutdown was already under way.
    EXPECT_TRUE(IsShutdownAfterFailure());
}

} // namespace

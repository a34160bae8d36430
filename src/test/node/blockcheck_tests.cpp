#include <node/blockcheck.h>

#include <consensus/chainparams.h>
#include <consensus/forkconsensus.h>
#include <consensus/merkle.h>
#include <consensus/pow.h>
#include <consensus/validation.h>
#include <consensus/versionbits.h>
#include <node/txverify.h>
#include <test/fixtures/block_fixture.h>
#include <test/fixtures/log_capture.h>
#include <util/time.h>
#include <util/timedata.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr int64_t NOW = 1700000000;

uint256 NumberedHash(uint32_t n) { return blocktest::NumberedHash(n, 0xb1); }

using blocktest::Coinbase;

CMutableTransaction Spend(uint32_t seed, int32_t nVersion = 1)
{
    CMutableTransaction m;
    m.nVersion = nVersion;
    m.vin.emplace_back(NumberedHash(seed), 0);
    m.vout.emplace_back(1000, CScript() << OP_1);
    return m;
}

/** A script of n copies of one opcode. */
CScript Filler(size_t n, OpcodeType op)
{
    const std::vector<unsigned char> b(n, static_cast<unsigned char>(op));
    return CScript(b.begin(), b.end());
}

CBlock MakeBlock(const std::vector<CMutableTransaction>& txs, const uint256& hashPrev, uint32_t nTime)
{
    CBlock block;
    block.nVersion = VERSIONBITS_TOP_BITS;
    block.hashPrevBlock = hashPrev;
    block.nTime = nTime;
    block.nBits = 0x207fffff;
    for (const CMutableTransaction& m : txs) block.vtx.emplace_back(m);
    block.hashMerkleRoot = ComputeBlockMerkleRoot(block);
    return block;
}

struct Outcome {
    bool ok;
    std::string reason;
    int32_t score;
    unsigned int code;
    bool corrupt;
};

Outcome OutcomeOf(bool ok, const CValidationState& state)
{
    int32_t score = -1;
    if (ok) {
        EXPECT_TRUE(state.IsValid());
    } else {
        EXPECT_TRUE(state.IsInvalid(score));
        EXPECT_EQ(state.GetDebugMessage(), "");
    }
    return {ok, state.GetRejectReason(), score, state.GetRejectCode(), state.CorruptionPossible()};
}

/** Each test starts with an empty block index on the network it names, at a mocked time. */
class BlockCheckTest : public ::testing::Test
{
protected:
    void SetUp() override { Use("regtest"); }
    void TearDown() override
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        ClearBlockIndexEntries();
        g_deploymentStateCache.Clear();
        g_mapLockConflictBlocks.clear();
        SetVposBlockCheck(nullptr);
        SetInstantLockView(InstantLockView());
        SetForkFirstBlockPayee(CScript());
        SetMockedTime(0);
        SelectChainParams("main");
    }
    void Use(const std::string& network)
    {
        SelectChainParams(network);
        LockGuard<RecursiveMutex> lock(g_chainLock);
        ClearBlockIndexEntries();
        g_deploymentStateCache.Clear();
        SetMockedTime(NOW);
    }

    /** A run of n entries on parent (or, without one, starting at firstHeight), 150 s apart. */
    CBlockIndex* Extend(CBlockIndex* parent, int n, uint32_t nBits, int32_t nVersion = VERSIONBITS_TOP_BITS,
                        int firstHeight = 0) REQUIRES(g_chainLock)
    {
        for (int i = 0; i < n; i++) {
            CBlockIndex* p = FindOrAddBlockIndex(NumberedHash(++m_next));
            p->pprev = parent;
            p->nHeight = parent ? parent->nHeight + 1 : firstHeight;
            p->nTime = parent ? parent->nTime + 150 : static_cast<uint32_t>(NOW - 400000);
            p->nBits = nBits;
            p->nVersion = nVersion;
            // A run that starts above height 0 has no ancestors to skip to.
            if (!parent ? firstHeight == 0 : parent->nHeight == 0 || parent->pskip) p->SetSkipPointer();
            parent = p;
        }
        return parent;
    }

    /** A header on the parent whose bits are the required ones. */
    static CBlockHead HeaderOn(const CBlockIndex* parent, uint32_t nTime)
    {
        CBlockHead h;
        h.nVersion = VERSIONBITS_TOP_BITS;
        h.hashPrevBlock = parent->GetBlockHash();
        h.nTime = nTime;
        h.nBits = GetNextWorkRequired(parent, &h, Params().GetConsensus());
        return h;
    }

    /** Stands in for the chain below a short run: the state every deployment reads at the
     *  period boundary that a block on the tip takes its state from. */
    static void SeedDeploymentStates(const CBlockIndex* tip, const ThresholdState (&states)[MAX_VERSION_BITS_DEPLOYMENTS])
        REQUIRES(g_chainLock)
    {
        const ConsensusParams& params = Params().GetConsensus();
        for (int i = 0; i < static_cast<int>(MAX_VERSION_BITS_DEPLOYMENTS); i++) {
            const int64_t nOverride = params.deployments[i].nWindowOverride;
            const int period = static_cast<int>(nOverride != 0 ? nOverride : params.nRuleChangeWindow);
            const CBlockIndex* boundary = tip->GetAncestorAtHeight(tip->nHeight - (tip->nHeight + 1) % period);
            ASSERT_NE(boundary, nullptr);
            g_deploymentStateCache.caches[i][boundary] = states[i];
        }
    }

    uint32_t m_next = 0;
};

} // namespace

TEST_F(BlockCheckTest, HeaderTimeLimits)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    CBlockIndex* tip = Extend(nullptr, 11, 0x207fffff);
    const int64_t median = tip->ComputeMedianTime();
    const int64_t now = GetAdjustedTime();
    const struct {
        int64_t nTime;
        bool fContextual;
        const char* reason;
    } cases[] = {
        {now + 7200, false, ""},
        {now + 7201, false, "time-too-new"},
        {median, true, "time-too-old"},
        {median - 1, true, "time-too-old"},
        {median + 1, true, ""},
    };
    for (const auto& c : cases) {
        const CBlockHead h = HeaderOn(tip, static_cast<uint32_t>(c.nTime));
        CValidationState state;
        const bool ok = c.fContextual ? ContextualCheckBlockHeader(h, state, tip) : CheckBlockHeader(h, state, false);
        const Outcome o = OutcomeOf(ok, state);
        EXPECT_EQ(o.reason, c.reason) << c.nTime;
        if (!ok) {
            EXPECT_EQ(o.score, 0);
            EXPECT_EQ(o.code, REJECT_INVALID_DATA);
        }
    }
}

TEST_F(BlockCheckTest, MedianOverFewerThanElevenAncestors)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    CBlockIndex* tip = Extend(nullptr, 4, 0x207fffff);
    // Times t, t+150, t+300, t+450: the element at index 2 of four.
    const int64_t median = tip->pprev->GetBlockTime();
    CValidationState state;
    EXPECT_FALSE(ContextualCheckBlockHeader(HeaderOn(tip, static_cast<uint32_t>(median)), state, tip));
    EXPECT_EQ(state.GetRejectReason(), "time-too-old");
    CValidationState later;
    EXPECT_TRUE(ContextualCheckBlockHeader(HeaderOn(tip, static_cast<uint32_t>(median + 1)), later, tip));
}

TEST_F(BlockCheckTest, ProofOfWorkBelowTheVposHeightOnly)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    // Main's limit is so hard that an arbitrary header misses it.
    Use("main");
    CBlockIndex* below = Extend(nullptr, 1, 0x1e0ffff0, VERSIONBITS_TOP_BITS, g_nStartVPOSHeight - 2);
    CBlockIndex* vposParent = Extend(below, 1, 0);
    CBlockHead h;
    h.nVersion = VERSIONBITS_TOP_BITS;
    h.nTime = static_cast<uint32_t>(NOW);
    h.nBits = 0x1e0ffff0;

    const struct {
        uint256 prev;
        uint32_t nBits;
        bool fCheckPOW;
        const char* reason;
    } cases[] = {
        {below->GetBlockHash(), 0x1e0ffff0, true, "high-hash"},
        {below->GetBlockHash(), 0x1e0ffff0, false, ""},
        // Unknown parent and no headers near the clock to tell its era: its work is not judged.
        {NumberedHash(999999), 0x1e0ffff0, true, ""},
        // From the VPOS start height on nothing of the work is looked at.
        {vposParent->GetBlockHash(), 0, true, ""},
        {vposParent->GetBlockHash(), 0x1e0ffff0, true, ""},
    };
    for (const auto& c : cases) {
        h.hashPrevBlock = c.prev;
        h.nBits = c.nBits;
        CValidationState state;
        const Outcome o = OutcomeOf(CheckBlockHeader(h, state, c.fCheckPOW), state);
        EXPECT_EQ(o.reason, c.reason);
        if (!o.ok) {
            EXPECT_EQ(o.score, 50);
        }
    }

    // Any bits pass the contextual check in the VPOS era.
    for (uint32_t nBits : {0u, 0x1d00ffffu, 0x207fffffu}) {
        h.hashPrevBlock = vposParent->GetBlockHash();
        h.nBits = nBits;
        CValidationState state;
        EXPECT_TRUE(ContextualCheckBlockHeader(h, state, vposParent)) << nBits;
    }
}

TEST_F(BlockCheckTest, MainToleratesNearbyBitsBelowHeight68590)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    Use("main");
    for (int nHeight : {68589, 68590}) {
        CBlockIndex* parent = Extend(nullptr, 40, 0x1c0a0000, VERSIONBITS_TOP_BITS, nHeight - 40);
        ASSERT_EQ(parent->nHeight + 1, nHeight);
        const CBlockHead exact = HeaderOn(parent, parent->nTime + 150);
        arith_uint256 target;
        target.SetFromCompact(exact.nBits);

        // A target 25% easier: difficulty 0.8 of the required one, within half of its own.
        CBlockHead near = exact;
        near.nBits = (target / 4 * 5).ToCompact();
        // Difficulty 1/1.6 of the required one: the gap is 0.6 of its own difficulty.
        CBlockHead far = exact;
        far.nBits = (target / 5 * 8).ToCompact();

        const bool fTolerant = nHeight < DGW_TOLERANCE_END_HEIGHT;
        CValidationState s1, s2, s3;
        EXPECT_TRUE(ContextualCheckBlockHeader(exact, s1, parent)) << nHeight;
        EXPECT_EQ(ContextualCheckBlockHeader(near, s2, parent), fTolerant) << nHeight;
        EXPECT_FALSE(ContextualCheckBlockHeader(far, s3, parent)) << nHeight;
        for (const CValidationState* s : {&s2, &s3}) {
            if (s->IsValid()) continue;
            const Outcome o = OutcomeOf(false, *s);
            EXPECT_EQ(o.reason, "bad-diffbits");
            EXPECT_EQ(o.score, 100);
        }
    }
}

TEST_F(BlockCheckTest, ExactBitsFromTheFirstBlockElsewhere)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    for (const char* network : {"test", "regtest"}) {
        Use(network);
        CBlockIndex* parent = Extend(nullptr, 1, 0x1e0ffff0);
        CBlockHead h = HeaderOn(parent, parent->nTime + 150);
        CValidationState ok;
        EXPECT_TRUE(ContextualCheckBlockHeader(h, ok, parent)) << network;
        h.nBits -= 1;
        CValidationState state;
        EXPECT_FALSE(ContextualCheckBlockHeader(h, state, parent)) << network;
        EXPECT_EQ(state.GetRejectReason(), "bad-diffbits");
    }
}

TEST_F(BlockCheckTest, OutdatedVersionsAgainstTheirSuperMajority)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    Use("test"); // 75 of 100
    const struct {
        int32_t windowVersion;
        int nNewer; // entries of windowVersion on top of 100 of version 1
        int32_t headerVersion;
        const char* log;
    } cases[] = {
        {4, 75, 3, "ContextualCheckBlockHeader : rejected nVersion=3 block"},
        {4, 74, 3, nullptr},
        {4, 75, 4, nullptr},
        {3, 75, 3, nullptr},
        {3, 75, 2, "ContextualCheckBlockHeader: rejected nVersion=2 block"},
        // Version 1 is tested against version 2 first.
        {4, 75, 1, "ContextualCheckBlockHeader: rejected nVersion=1 block"},
    };
    for (const auto& c : cases) {
        CBlockIndex* tip = Extend(nullptr, 100, 0x1e0ffff0, 1);
        tip = Extend(tip, c.nNewer, 0x1e0ffff0, c.windowVersion);
        CBlockHead h = HeaderOn(tip, tip->nTime + 150);
        h.nVersion = c.headerVersion;
        CValidationState state;
        CConsoleLogCapture capture;
        const bool ok = ContextualCheckBlockHeader(h, state, tip);
        const std::string log = capture.Finish();
        EXPECT_EQ(ok, c.log == nullptr) << c.headerVersion << " " << c.nNewer;
        if (c.log) {
            EXPECT_EQ(state.GetRejectReason(), "bad-version");
            EXPECT_EQ(state.GetRejectCode(), REJECT_OUTDATED);
            EXPECT_NE(log.find(std::string("ERROR: ") + c.log + "\n"), std::string::npos) << log;
        }
    }
}

/** The walk over the window that IsSuperMajority's carried counts must always agree with. */
bool SuperMajorityByWalk(int minVersion, const CBlockIndex* pstart, unsigned int nRequired, int nWindow)
{
    unsigned int nFound = 0;
    for (int i = 0; i < nWindow && pstart; i++, pstart = pstart->pprev) {
        if (pstart->nVersion >= minVersion) ++nFound;
    }
    return nFound >= nRequired;
}

/** Entries that stay where they are, linked as the block index links them. */
class VersionChains
{
public:
    /** A run of entries on parent, or from firstHeight without one, with the versions of the pattern in turn. */
    std::vector<const CBlockIndex*> Extend(CBlockIndex* parent, int n, const std::vector<int32_t>& versions,
                                           int firstHeight = 0, bool fHeights = true)
    {
        std::vector<const CBlockIndex*> run;
        for (int i = 0; i < n; i++) {
            m_entries.emplace_back();
            CBlockIndex* p = &m_entries.back();
            p->pprev = parent;
            p->nHeight = !fHeights ? 0 : parent ? parent->nHeight + 1 : firstHeight;
            p->nVersion = versions[i % versions.size()];
            if (fHeights && (!parent ? firstHeight == 0 : parent->nHeight == 0 || parent->pskip)) p->SetSkipPointer();
            run.push_back(p);
            parent = p;
        }
        return run;
    }
    static CBlockIndex* Last(const std::vector<const CBlockIndex*>& run) { return const_cast<CBlockIndex*>(run.back()); }

private:
    std::deque<CBlockIndex> m_entries;
};

/** Every answer for the entries in the order given, over the windows and thresholds of a window of nWindow. */
void ExpectSuperMajorityAsWalked(const std::vector<const CBlockIndex*>& order, int nWindow, const std::string& label)
{
    const unsigned int w = static_cast<unsigned int>(std::max(nWindow, 0));
    const unsigned int thresholds[] = {0, 1, w / 2, w * 3 / 4, w > 0 ? w - 1 : 0, w, w + 1};
    for (const CBlockIndex* p : order) {
        for (int minVersion = 1; minVersion <= 5; minVersion++) {
            for (unsigned int nRequired : thresholds) {
                ASSERT_EQ(IsSuperMajority(minVersion, p, nRequired, nWindow), SuperMajorityByWalk(minVersion, p, nRequired, nWindow))
                    << label << ": height " << p->nHeight << " version " << minVersion << " required " << nRequired
                    << " window " << nWindow;
            }
        }
    }
}

TEST(BlockCheckHelpers, SuperMajorityCarriedAlongAChainAnswersAsTheWalk)
{
    // Patterns that start on versions that count, so that a first entry wrongly kept or dropped shows.
    const std::vector<int32_t> upgrade = {4, 1, 2, 2, 3, 4, 4, 4, 1, 4, 3, 2, 4, 4, 0x20000000, -1};
    const std::vector<int32_t> downgrade = {3, 0x20000000, 2, 4, 4, 1, 1, 2, 3, 3, 4, 1, 2};
    const std::vector<int32_t> allNew = {4};
    const std::vector<int32_t> allOld = {1, 2, 3};

    struct Case {
        const char* label;
        int nWindow;
    } windows[] = {{"one entry", 1}, {"short", 7}, {"the regtest window", 100}, {"longer than the chain", 1000}, {"none", 0},
                   {"negative", -3}};
    for (const Case& c : windows) {
        VersionChains chains;
        // A chain from height 0, then a branch from height 150 that outgrows it, then the first chain again.
        const auto main = chains.Extend(nullptr, 300, upgrade);
        const auto branch = chains.Extend(const_cast<CBlockIndex*>(main[150]), 200, allOld);
        const auto onBranch = chains.Extend(VersionChains::Last(branch), 40, allNew);
        ExpectSuperMajorityAsWalked(main, c.nWindow, std::string(c.label) + ", up the first chain");
        ExpectSuperMajorityAsWalked(branch, c.nWindow, std::string(c.label) + ", up the branch");
        ExpectSuperMajorityAsWalked(onBranch, c.nWindow, std::string(c.label) + ", up the branch's new versions");
        ExpectSuperMajorityAsWalked(main, c.nWindow, std::string(c.label) + ", the first chain again");

        // Down a chain nothing is carried from the parent; the order of a reorganisation mixes both.
        const auto other = chains.Extend(nullptr, 250, downgrade);
        ExpectSuperMajorityAsWalked(std::vector<const CBlockIndex*>(other.rbegin(), other.rend()), c.nWindow,
                                    std::string(c.label) + ", down");
        std::vector<const CBlockIndex*> mixed;
        for (size_t i = 0; i < other.size(); i += 3) {
            mixed.push_back(other[i]);
            mixed.push_back(other[other.size() - 1 - i]);
            if (i + 1 < other.size()) mixed.push_back(other[i + 1]);
        }
        ExpectSuperMajorityAsWalked(mixed, c.nWindow, std::string(c.label) + ", mixed");

        // A run that does not start at height 0, and one whose heights were never set.
        ExpectSuperMajorityAsWalked(chains.Extend(nullptr, 180, downgrade, 1000), c.nWindow, std::string(c.label) + ", from 1000");
        ExpectSuperMajorityAsWalked(chains.Extend(nullptr, 120, upgrade, 0, false), c.nWindow,
                                    std::string(c.label) + ", no heights");
    }

    // One entry asked with two windows in turn keeps its answers for both.
    VersionChains chains;
    const auto run = chains.Extend(nullptr, 60, upgrade);
    for (const CBlockIndex* p : run) {
        for (int nWindow : {5, 20, 5}) ExpectSuperMajorityAsWalked({p}, nWindow, "windows in turn");
    }
}

TEST(BlockCheckHelpers, SuperMajorityWalk)
{
    CBlockIndex a, b, c;
    a.nVersion = 4, b.nVersion = 2, c.nVersion = 4;
    b.pprev = &a, c.pprev = &b;
    EXPECT_TRUE(IsSuperMajority(4, &c, 2, 3));
    EXPECT_FALSE(IsSuperMajority(4, &c, 2, 2));
    EXPECT_FALSE(IsSuperMajority(4, &c, 3, 100)); // the chain ends first
    EXPECT_FALSE(IsSuperMajority(1, &c, 1, 0));
    EXPECT_TRUE(IsSuperMajority(9, nullptr, 0, 0));
}

TEST(BlockCheckHelpers, DifficultyOfCompactBits)
{
    EXPECT_DOUBLE_EQ(GetDifficultyOfBits(0x1d00ffff), 1.0);
    EXPECT_DOUBLE_EQ(GetDifficultyOfBits(0x1c00ffff), 256.0);
    EXPECT_DOUBLE_EQ(GetDifficultyOfBits(0x1e00ffff), 1.0 / 256);
    EXPECT_DOUBLE_EQ(GetDifficultyOfBits(0x1d007fff), 65535.0 / 32767);
    // A zero mantissa has no target; its difficulty is never near the required one.
    EXPECT_EQ(GetDifficultyOfBits(0x1d000000), 0.0);
}

TEST_F(BlockCheckTest, CoinbasePlacementAndMerkleRoot)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    CBlockIndex* tip = Extend(nullptr, 1, 0x207fffff);
    const uint256 prev = tip->GetBlockHash();
    const uint32_t t = tip->nTime + 150;

    CBlock wrongRoot = MakeBlock({Coinbase(1), Spend(1)}, prev, t);
    wrongRoot.hashMerkleRoot = NumberedHash(7);
    // The same root as {cb, A, B}: the last pair of the tree repeats.
    CBlock duplicated = MakeBlock({Coinbase(1), Spend(1), Spend(2)}, prev, t);
    duplicated.vtx.push_back(duplicated.vtx.back());
    ASSERT_EQ(ComputeBlockMerkleRoot(duplicated), duplicated.hashMerkleRoot);
    CMutableTransaction twice = Spend(1);
    twice.vin.push_back(twice.vin[0]);
    CBlock noCoinbaseButBadTime = MakeBlock({Spend(1)}, prev, static_cast<uint32_t>(NOW + 99999));

    const struct {
        CBlock block;
        const char* reason;
        bool corrupt;
    } cases[] = {
        {MakeBlock({Coinbase(1)}, prev, t), "", false},
        {MakeBlock({}, prev, t), "bad-cb-missing", false},
        // Placement comes before the header: the time is not what fails.
        {noCoinbaseButBadTime, "bad-cb-missing", false},
        // The clock was asked when the header came in; the block itself is not refused for it
        // (a clock set back since would fail a stored block and mark it invalid for good).
        {MakeBlock({Coinbase(1)}, prev, static_cast<uint32_t>(NOW + 99999)), "", false},
        {MakeBlock({Coinbase(1), Coinbase(2)}, prev, t), "bad-cb-multiple", false},
        {wrongRoot, "bad-txnmrklroot", true},
        {duplicated, "bad-txns-duplicate", true},
        // Each transaction goes through its own checks.
        {MakeBlock({Coinbase(1), twice}, prev, t), "bad-txns-inputs-duplicate", false},
    };
    for (const auto& c : cases) {
        CValidationState state;
        const Outcome o = OutcomeOf(CheckBlock(c.block, 1, state, false, true), state);
        EXPECT_EQ(o.reason, c.reason);
        EXPECT_EQ(o.corrupt, c.corrupt) << c.reason;
        if (!o.ok) {
            EXPECT_EQ(o.score, 100) << c.reason;
        }
    }
}

TEST_F(BlockCheckTest, CheckedFlagOnlyAfterAFullPass)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    CBlockIndex* tip = Extend(nullptr, 1, 0x207fffff);
    CBlock block = MakeBlock({Coinbase(1)}, tip->GetBlockHash(), tip->nTime + 150);
    while (!CheckProofOfWork(block.GetHash(), block.nBits, Params().GetConsensus())) ++block.nNonce;

    CValidationState s1;
    EXPECT_TRUE(CheckBlock(block, 1, s1, true, false));
    EXPECT_FALSE(block.fBlockChecked);
    CValidationState s2;
    EXPECT_TRUE(CheckBlock(block, 1, s2));
    EXPECT_TRUE(block.fBlockChecked);
    // Once checked, the same object is not looked at again.
    block.vtx.clear();
    CValidationState s3;
    EXPECT_TRUE(CheckBlock(block, 1, s3));
}

TEST_F(BlockCheckTest, SizeLimitsByDeployment)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    CBlockIndex* tip = Extend(nullptr, 1, 0x207fffff);
    // Two transactions of large output scripts, padded to an exact block size.
    auto blockOfSize = [&](uint64_t nTarget) {
        CMutableTransaction a = Spend(1), b = Spend(2);
        a.vout[0].scriptPubKey = Filler(500000, OP_0);
        b.vout[0].scriptPubKey = Filler(400000, OP_0);
        CBlock block = MakeBlock({Coinbase(1), a, b}, tip->GetBlockHash(), tip->nTime + 150);
        const uint64_t nNow = ComputeBlockSerializedSize(block);
        // The script length prefix stays 5 bytes for all sizes here.
        b.vout[0].scriptPubKey = Filler(400000 + (nTarget - nNow), OP_0);
        block = MakeBlock({Coinbase(1), a, b}, tip->GetBlockHash(), tip->nTime + 150);
        EXPECT_EQ(ComputeBlockSerializedSize(block), nTarget);
        EXPECT_EQ(ComputeBlockSerializedSize(block), GetSerializeSize(block, SER_NETWORK, TX_PROTOCOL_VERSION));
        return block;
    };
    for (uint64_t nSize : {uint64_t(1000000), uint64_t(1000001)}) {
        const CBlock block = blockOfSize(nSize);
        CValidationState s1, s2;
        EXPECT_TRUE(CheckBlock(block, 1, s1, false));
        const Outcome o = OutcomeOf(ContextualCheckBlock(block, s2, tip), s2);
        EXPECT_EQ(o.reason, nSize > 1000000 ? "bad-blk-length" : "") << nSize;
    }
}

TEST_F(BlockCheckTest, SignatureOperationLimits)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    CBlockIndex* tip = Extend(nullptr, 1, 0x207fffff);
    auto blockWithSigOps = [&](size_t n) {
        CMutableTransaction a = Spend(1);
        a.vout[0].scriptPubKey = Filler(n, OP_CHECKSIG);
        return MakeBlock({Coinbase(1), a}, tip->GetBlockHash(), tip->nTime + 150);
    };
    const struct {
        size_t n;
        const char* plain;
        const char* contextual;
    } cases[] = {
        {20000, "", ""},
        {20001, "", "bad-blk-sigops"},
        {40001, "bad-blk-sigops", "bad-blk-sigops"},
    };
    for (const auto& c : cases) {
        const CBlock block = blockWithSigOps(c.n);
        CValidationState s1, s2;
        EXPECT_EQ(OutcomeOf(CheckBlock(block, 1, s1, false), s1).reason, c.plain) << c.n;
        EXPECT_EQ(OutcomeOf(ContextualCheckBlock(block, s2, tip), s2).reason, c.contextual) << c.n;
    }
    // A multisig counts 20 however many keys it names.
    CMutableTransaction m = Spend(1);
    m.vout[0].scriptPubKey = CScript() << OP_1 << OP_1 << OP_CHECKMULTISIG;
    EXPECT_EQ(CountLegacySigOps(CTransaction(m)), 20u);
}

TEST_F(BlockCheckTest, FinalityAndCoinbaseHeight)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    Use("test"); // coinbase height once 51 of 100 carry version 2
    CBlockIndex* tip = Extend(nullptr, 100, 0x1e0ffff0, 2);
    const int h = tip->nHeight + 1;

    CMutableTransaction locked = Spend(1);
    locked.vin[0].nSequence = 0;
    locked.nLockTime = static_cast<uint32_t>(h);
    CMutableTransaction lockedFinalSeq = locked;
    lockedFinalSeq.vin[0].nSequence = CTxIn::SEQUENCE_FINAL;
    CMutableTransaction past = locked;
    past.nLockTime = static_cast<uint32_t>(h - 1);

    CMutableTransaction cbHigher = Coinbase(h + 1);
    CMutableTransaction cbNonMinimal = Coinbase(h);
    // h pushed in two bytes with a needless zero byte.
    cbNonMinimal.vin[0].scriptSig = CScript() << std::vector<unsigned char>{static_cast<unsigned char>(h), 0x00} << OP_0;
    CMutableTransaction cbShort = Coinbase(h);
    cbShort.vin[0].scriptSig = CScript() << OP_1;

    const struct {
        std::vector<CMutableTransaction> txs;
        int32_t nVersion;
        const char* reason;
        int32_t score;
    } cases[] = {
        {{Coinbase(h)}, VERSIONBITS_TOP_BITS, "", 0},
        {{Coinbase(h), locked}, VERSIONBITS_TOP_BITS, "bad-txns-nonfinal", 10},
        {{Coinbase(h), lockedFinalSeq}, VERSIONBITS_TOP_BITS, "", 0},
        {{Coinbase(h), past}, VERSIONBITS_TOP_BITS, "", 0},
        {{cbHigher}, VERSIONBITS_TOP_BITS, "bad-cb-height", 100},
        {{cbNonMinimal}, VERSIONBITS_TOP_BITS, "bad-cb-height", 100},
        {{cbShort}, VERSIONBITS_TOP_BITS, "bad-cb-height", 100},
        // A version-1 block is not held to the rule.
        {{cbHigher}, 1, "", 0},
    };
    for (const auto& c : cases) {
        CBlock block = MakeBlock(c.txs, tip->GetBlockHash(), tip->nTime + 150);
        block.nVersion = c.nVersion;
        CValidationState state;
        const Outcome o = OutcomeOf(ContextualCheckBlock(block, state, tip), state);
        EXPECT_EQ(o.reason, c.reason);
        if (!o.ok) {
            EXPECT_EQ(o.score, c.score) << c.reason;
        }
    }

    // Below the super-majority the coinbase may start with anything.
    CBlockIndex* old = Extend(nullptr, 100, 0x1e0ffff0, 1);
    CBlock block = MakeBlock({Coinbase(0)}, old->GetBlockHash(), old->nTime + 150);
    CValidationState state;
    EXPECT_TRUE(ContextualCheckBlock(block, state, old));
}

TEST_F(BlockCheckTest, VposBlocksGoToTheProducerCheck)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    CBlockIndex* parent = Extend(nullptr, 1, 0, VERSIONBITS_TOP_BITS, g_nStartVPOSHeight - 1);
    CBlock block = MakeBlock({Coinbase(g_nStartVPOSHeight, 103)}, parent->GetBlockHash(), parent->nTime + 30);
    block.nBits = 0;

    // Until masternodes install their check, the producer part passes.
    CValidationState s0;
    EXPECT_TRUE(CheckBlock(block, g_nStartVPOSHeight, s0, true, false));

    std::vector<std::pair<int, bool>> calls;
    SetVposBlockCheck([&](const CBlock&, CValidationState& state, int nHeight, bool fCheckPOW) {
        calls.emplace_back(nHeight, fCheckPOW);
        return state.SetInvalid(100, REJECT_INVALID_DATA, "bad-signature");
    });
    CValidationState s1;
    EXPECT_FALSE(CheckBlock(block, g_nStartVPOSHeight, s1, true, false));
    EXPECT_EQ(s1.GetRejectReason(), "bad-signature");
    // Below the VPOS height the producer check is not asked.
    CValidationState s2;
    CBlock early = MakeBlock({Coinbase(5)}, uint256(), static_cast<uint32_t>(NOW));
    EXPECT_TRUE(CheckBlock(early, 5, s2, false, false));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], std::make_pair(g_nStartVPOSHeight, true));
}

TEST_F(BlockCheckTest, InstantLockConflicts)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    CBlockIndex* tip = Extend(nullptr, 1, 0x207fffff);
    const CMutableTransaction spend = Spend(1);
    const CBlock block = MakeBlock({Coinbase(1), spend}, tip->GetBlockHash(), tip->nTime + 150);
    bool fActive = true;
    uint256 holder = NumberedHash(4242);
    InstantLockView view;
    view.isFilteringActive = [&] { return fActive; };
    view.getLockingTx = [&](const COutPoint& out, uint256& hash) {
        if (out.hash != NumberedHash(1)) return false;
        hash = holder;
        return true;
    };
    SetInstantLockView(view);

    CValidationState s1;
    EXPECT_FALSE(CheckBlock(block, 1, s1, false));
    const Outcome o = OutcomeOf(false, s1);
    EXPECT_EQ(o.reason, "conflict-tx-lock");
    EXPECT_EQ(o.score, 0);
    ASSERT_EQ(g_mapLockConflictBlocks.count(block.GetHash()), 1u);
    EXPECT_EQ(g_mapLockConflictBlocks[block.GetHash()], NOW);
    // A second rejection keeps the first time.
    SetMockedTime(NOW + 50);
    CValidationState s2;
    EXPECT_FALSE(CheckBlock(block, 1, s2, false));
    EXPECT_EQ(g_mapLockConflictBlocks[block.GetHash()], NOW);

    // The lock's own transaction may spend it; with the spork off nothing is checked.
    holder = CTransaction(spend).GetHash();
    CValidationState s3;
    EXPECT_TRUE(CheckBlock(block, 1, s3, false));
    holder = NumberedHash(4242);
    fActive = false;
    CConsoleLogCapture capture;
    CValidationState s4;
    EXPECT_TRUE(CheckBlock(block, 1, s4, false));
    EXPECT_NE(capture.Finish().find("CheckBlock(VESK): spork is off, skipping transaction locking checks\n"), std::string::npos);
}

TEST_F(BlockCheckTest, EachNetworksGenesisPassesEveryCheck)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    for (const char* network : {"main", "test", "regtest"}) {
        Use(network);
        const CBlock& genesis = Params().GenesisBlock();
        ASSERT_EQ(genesis.GetHash(), Params().GetConsensus().hashGenesisBlock);
        CBlock copy = genesis;
        copy.fBlockChecked = false;
        CValidationState s1, s2, s3;
        EXPECT_TRUE(CheckBlockHeader(copy, s1)) << network << " " << s1.GetRejectReason();
        EXPECT_TRUE(CheckBlock(copy, 0, s2)) << network << " " << s2.GetRejectReason();
        EXPECT_TRUE(copy.fBlockChecked);
        EXPECT_TRUE(ContextualCheckBlock(copy, s3, nullptr)) << network << " " << s3.GetRejectReason();
    }
}

TEST_F(BlockCheckTest, LockPointsHoldWhileTheirBlockIsActive)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    CBlockIndex* tip = Extend(nullptr, 3, 0x207fffff);
    CBlockIndex* side = Extend(tip->pprev, 1, 0x207fffff);
    chainActive.SetTipIndex(tip);
    CLockPoints lp;
    EXPECT_TRUE(AreLockPointsValid(&lp));
    lp.pMaxInputBlock = tip->pprev;
    EXPECT_TRUE(AreLockPointsValid(&lp));
    lp.pMaxInputBlock = side;
    EXPECT_FALSE(AreLockPointsValid(&lp));
}

TEST_F(BlockCheckTest, ForkFirstBlockOnlyWithItsPayeeKnown)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    Use("main");
    CBlockIndex* parent = Extend(nullptr, 700, 0x1c0a0000, VERSIONBITS_TOP_BITS, g_nForkHeight - 700);
    SeedDeploymentStates(parent, {THRESHOLD_ACTIVE, THRESHOLD_ACTIVE, THRESHOLD_FAILED});
    ASSERT_EQ(GetNextBlockVersion(parent, Params().GetConsensus(), false), VERSIONBITS_TOP_BITS);
    const CScript payee = CScript() << OP_2;
    const CBlock fork = CreateForkFirstBlock(parent, VERSIONBITS_TOP_BITS, ForkFirstBlockTime(*parent), FORK_FIRST_BLOCK_BITS, payee);
    ASSERT_NE(fork.nBits, GetNextWorkRequired(parent, &fork, Params().GetConsensus()));
    EXPECT_FALSE(IsForkFirstBlock(fork));
    CValidationState s0;
    EXPECT_FALSE(CheckBlockHeader(fork, s0));

    SetForkFirstBlockPayee(payee);
    EXPECT_TRUE(IsForkFirstBlock(fork));
    CValidationState s1;
    EXPECT_TRUE(CheckBlockHeader(fork, s1));
    // Its bits are exempt, its time is not: a parent that is older than its own median makes
    // the fork block's fixed time too early.
    CValidationState s2;
    EXPECT_TRUE(ContextualCheckBlockHeader(fork, s2, parent));
    parent->nTime = parent->pprev->nTime - 1000;
    const CBlock early = CreateForkFirstBlock(parent, VERSIONBITS_TOP_BITS, ForkFirstBlockTime(*parent), FORK_FIRST_BLOCK_BITS, payee);
    CValidationState s3;
    EXPECT_TRUE(CheckBlockHeader(early, s3));
    EXPECT_FALSE(ContextualCheckBlockHeader(early, s3, parent));
    EXPECT_EQ(s3.GetRejectReason(), "time-too-old");
    // Another payee is another block, checked like any other.
    SetForkFirstBlockPayee(CScript() << OP_3);
    EXPECT_FALSE(IsForkFirstBlock(early));
}

TEST_F(BlockCheckTest, ForkFirstBlockTakesTheVersionItsParentCallsFor)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    const CScript payee = CScript() << OP_2;
    SetForkFirstBlockPayee(payee);
    // The deployments of regtest: "testdummy" bit 28, "csv" bit 0, "zom0001" bit 1 (the last
    // also needs an upgraded payee, which no node knows for this height here).
    const struct {
        const char* what;
        ThresholdState states[MAX_VERSION_BITS_DEPLOYMENTS];
        int32_t nVersion;
    } cases[] = {
        {"all started", {THRESHOLD_STARTED, THRESHOLD_STARTED, THRESHOLD_STARTED}, 0x30000001},
        {"locked in and started", {THRESHOLD_LOCKED_IN, THRESHOLD_FAILED, THRESHOLD_STARTED}, 0x30000000},
        {"none signalled", {THRESHOLD_DEFINED, THRESHOLD_ACTIVE, THRESHOLD_FAILED}, 0x20000000},
    };
    const int32_t others[] = {0x20000000, 0x30000001, 0x30000003, 0x20000001, 4};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Use("regtest");
        CBlockIndex* parent = Extend(nullptr, 300, 0x207fffff, VERSIONBITS_TOP_BITS, g_nForkHeight - 300);
        SeedDeploymentStates(parent, c.states);
        ASSERT_EQ(GetNextBlockVersion(parent, Params().GetConsensus(), false), c.nVersion);

        const uint32_t t = ForkFirstBlockTime(*parent);
        const CBlock right = CreateForkFirstBlock(parent, c.nVersion, t, FORK_FIRST_BLOCK_BITS, payee);
        EXPECT_TRUE(IsForkFirstBlock(right));
        CValidationState ok1, ok2;
        EXPECT_TRUE(CheckBlockHeader(right, ok1));
        EXPECT_TRUE(ContextualCheckBlockHeader(right, ok2, parent)) << ok2.GetRejectReason();

        for (int32_t other : others) {
            if (other == c.nVersion) continue;
            SCOPED_TRACE(other);
            CBlock wrong = CreateForkFirstBlock(parent, other, t, FORK_FIRST_BLOCK_BITS, payee);
            EXPECT_FALSE(IsForkFirstBlock(wrong));
            // Not the fork block, so its fixed bits must carry the proof of work of any other block.
            CValidationState s;
            EXPECT_FALSE(CheckBlockHeader(wrong, s));
            EXPECT_EQ(s.GetRejectReason(), "high-hash");
            int32_t score = 0;
            EXPECT_TRUE(s.IsInvalid(score));
            EXPECT_EQ(score, 50);
            // The version is the only field that differs: set it right and the block is the fork's.
            wrong.nVersion = c.nVersion;
            EXPECT_EQ(wrong.GetHash(), right.GetHash());
            EXPECT_TRUE(IsForkFirstBlock(wrong));
        }
    }
}

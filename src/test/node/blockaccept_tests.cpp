/*
 * Tests how headers and blocks enter the block index, first on the index alone and then with
 * blocks written to real files. Both fixtures accept the network's genesis block and make it the
 * tip; the tests then build headers or blocks on it, offer them to the accepting functions, and
 * compare the reject reason, score and code as well as the flags and sets of the index entries.
 * The index, the active chain, the best header, the deployment cache and the clock are global, so
 * each fixture clears its part before switching networks and after a test. Entries are read and
 * changed under the chain lock.
 */
#include <node/blockaccept.h>

#include <consensus/chainparams.h>
#include <consensus/forkconsensus.h>
#include <consensus/merkle.h>
#include <consensus/pow.h>
#include <consensus/validation.h>
#include <consensus/versionbits.h>
#include <node/blockcheck.h>
#include <node/blockstorage.h>
#include <node/validationinterface.h>
#include <primitives/hash.h>
#include <test/buildpaths.h>
#include <test/fixtures/block_fixture.h>
#include <test/fixtures/environment.h>
#include <util/time.h>
#include <util/ui_interface.h>

#include <fstream>
#include <string>
#include <vector>

#include <boost/signals2/connection.hpp>
#include <gtest/gtest.h>

namespace {

uint256 NumberedHash(uint32_t n) { return blocktest::NumberedHash(n, 0xac); }

using blocktest::Coinbase;
using blocktest::Entry;
using blocktest::HeaderRun;
using blocktest::Mine;
using blocktest::NextBlock;

/** Counts what the hubs announce while it lives. */
class Listener : public CValidationInterface
{
public:
    // Both connections hold a pointer to this object, so the destructor has to undo them before
    // the vectors go away.
    Listener()
    {
        RegisterValidationInterface(this);
        m_ui = g_clientNotifier.HeaderTipUpdated.connect([this](bool, const CBlockIndex* p) { uiTips.push_back(p); });
    }
    ~Listener()
    {
        m_ui.disconnect();
        UnregisterValidationInterface(this);
    }
    void AcceptedBlockHeader(const CBlockIndex* p) override { accepted.push_back(p); }
    void NotifyHeaderTip(const CBlockIndex* p, bool) override { tips.push_back(p); }

    // Entries in the order announced: tips come through the validation interface and uiTips
    // through the client notifier, so a test can compare the two routes.
    std::vector<const CBlockIndex*> accepted, tips, uiTips;

private:
    boost::signals2::connection m_ui;
};

/** Regtest; the genesis block's entry with its data (at a made-up place) and the tip. */
class BlockAcceptTest : public ::testing::Test
{
protected:
    void SetUp() override { Use("regtest"); }
    void TearDown() override
    {
        Reset();
        SelectChainParams("main");
    }
    // The deployment cache is keyed by pointers to index entries, so it is cleared together with
    // them; otherwise a new entry at a reused address could pick up an old state.
    static void Reset()
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        ClearBlockIndexEntries();
        g_deploymentStateCache.Clear();
    }
    void Use(const std::string& network)
    {
        Reset();
        SelectChainParams(network);
        LockGuard<RecursiveMutex> lock(g_chainLock);
        CValidationState state;
        CBlockIndex* pindex = nullptr;
        // A failed assertion returns from this function only, but when it is called from SetUp the
        // framework then skips the test body, so m_genesis is not used while null.
        ASSERT_TRUE(AcceptBlockHeader(Params().GenesisBlock(), state, Params(), &pindex)) << state.GetRejectReason();
        // Accepting the header alone gives no transaction data. This step supplies it without
        // writing a file, and blocks on top of genesis need it before they can be linked.
        ASSERT_TRUE(ReceivedBlockTransactions(Params().GenesisBlock(), state, pindex, CBlockDiskPosition(0, 8)));
        chainActive.SetTipIndex(pindex);
        m_genesis = pindex;
    }

    /**
     * A whole chain up to the given height, made directly (skip pointers need every ancestor),
     * with its top n entries in the block index; the guard takes them out of the index again,
     * which does not own them.
     */
    class LongChain
    {
    public:
        // The vector gets its full size here and must not grow later: pprev, the skip pointers,
        // the block index and the active chain all point into it.
        LongChain(int nTipHeight, int nIndexed) REQUIRES(g_chainLock) : m_entries(nTipHeight + 1), m_hashes(nIndexed)
        {
            const uint32_t nTop = static_cast<uint32_t>(GetTime() - 100000);
            for (int h = 0; h <= nTipHeight; h++) {
                CBlockIndex& e = m_entries[h];
                e.pprev = h ? &m_entries[h - 1] : nullptr;
                e.nHeight = h;
                // Entries are 30 s apart, counted back from the tip, so the one 100 below it is
                // 3000 s older. The tip itself lies 100000 s behind the clock, which leaves room
                // for headers on top that are not in the future.
                e.nTime = nTop - 30 * static_cast<uint32_t>(nTipHeight - h);
                e.nVersion = VERSIONBITS_TOP_BITS;
                e.nStatus = BLOCK_VALID_TRANSACTIONS | BLOCK_HAVE_DATA;
                // Needs pprev and the height set first, and the ancestors finished, hence the loop
                // from the bottom up.
                e.SetSkipPointer();
            }
            // Only these top entries get a hash, so only they can serve as parents in VposHeader.
            // With a tip at the VPOS start + 150 and 152 indexed entries, the lowest one is at the
            // VPOS start - 1.
            for (int i = 0; i < nIndexed; i++) {
                m_hashes[i] = NumberedHash(900000 + i);
                CBlockIndex& e = m_entries[nTipHeight - i];
                // The entry points at the key inside the map, not at m_hashes; the copy there is
                // what the destructor erases by.
                e.pBlockHash = &mapBlockIndex.emplace(m_hashes[i], &e).first->first;
            }
        }
        ~LongChain()
        {
            LockGuard<RecursiveMutex> lock(g_chainLock);
            // The active chain must let go of the entries before the vector that holds them is
            // destroyed.
            chainActive.SetTipIndex(nullptr);
            for (const uint256& hash : m_hashes) mapBlockIndex.erase(hash);
        }
        CBlockIndex* Tip() { return &m_entries.back(); }

    private:
        std::vector<CBlockIndex> m_entries;
        std::vector<uint256> m_hashes;
    };
    // The result depends only on the parent and dt, so a second call with the same arguments gives
    // the same hash and can be used to look up an accepted header. A negative dt puts the header
    // before its parent.
    static CBlockHead VposHeader(const CBlockIndex* parent, int64_t dt)
    {
        CBlockHead h;
        h.nVersion = VERSIONBITS_TOP_BITS;
        h.hashPrevBlock = parent->GetBlockHash();
        h.nTime = static_cast<uint32_t>(parent->nTime + dt);
        h.nBits = 0;
        h.nNonce = 1234;
        return h;
    }

    // Owned by the block index; it dangles after Reset until Use sets it again.
    CBlockIndex* m_genesis = nullptr;
};

struct Outcome {
    bool ok;
    std::string reason;
    int32_t score;
    unsigned int code;
};

// An accepted result keeps the score -1. A failure must be an invalid verdict with a score; a
// failure of another kind is reported here and not mistaken for a rejection.
Outcome OutcomeOf(bool ok, const CValidationState& state)
{
    int32_t score = -1;
    if (!ok) {
        EXPECT_TRUE(state.IsInvalid(score));
    }
    return {ok, state.GetRejectReason(), score, state.GetRejectCode()};
}

} // namespace

TEST_F(BlockAcceptTest, HeaderParentsAndDuplicates)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    Listener listener;
    const std::vector<CBlock> run = HeaderRun(m_genesis, 2);
    ASSERT_EQ(listener.accepted.size(), 2u);

    // Known again: success without a check or a notification.
    CValidationState again;
    CBlockIndex* pindex = nullptr;
    EXPECT_TRUE(AcceptBlockHeader(run[0], again, Params(), &pindex));
    EXPECT_EQ(pindex, Entry(run[0]));
    EXPECT_EQ(listener.accepted.size(), 2u);

    CBlockIndex* failed = Entry(run[1]);
    // The flag is set by hand, so a later child meets a parent known to be bad (score 100), while
    // a header whose parent is merely unknown scores 10.
    failed->nStatus |= BLOCK_FAILED_SELF;
    CBlock orphan = NextBlock(failed);
    orphan.hashPrevBlock = NumberedHash(5);
    // Changing the parent changed the hash, so the work has to be found again; otherwise the
    // header could fail on its work before its parent is looked up.
    Mine(orphan);
    // An orphan without work. Headers near the clock say the era after them is the work era: its
    // header fails before its parent is sought. Headers behind the clock cannot say which era it
    // belongs to (the network may be past the VPOS start): it only waits for its parent.
    CBlockHead workless = VposHeader(m_genesis, 30);
    workless.hashPrevBlock = NumberedHash(6);
    const int64_t nHeadersCurrent = pindexBestHeader->GetBlockTime() + 60;
    // One second past the tip age limit, the smallest step at which the headers count as behind.
    const int64_t nHeadersBehind = pindexBestHeader->GetBlockTime() + Params().TipAgeLimit() + 1;

    const struct {
        CBlockHead header;
        int64_t nNow;
        const char* reason;
        int32_t score;
        unsigned int code;
    } cases[] = {
        {run[1], nHeadersCurrent, "duplicate", 0, 0},
        {orphan, nHeadersCurrent, "bad-prevblk", 10, 0},
        {orphan, nHeadersBehind, "bad-prevblk", 10, 0},
        {workless, nHeadersCurrent, "high-hash", 50, REJECT_INVALID_DATA},
        {workless, nHeadersBehind, "bad-prevblk", 10, 0},
        {NextBlock(failed), nHeadersBehind, "bad-prevblk", 100, REJECT_INVALID_DATA},
    };
    for (const auto& c : cases) {
        SetMockedTime(c.nNow);
        CValidationState state;
        const Outcome o = OutcomeOf(AcceptBlockHeader(c.header, state, Params()), state);
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(o.reason, c.reason);
        EXPECT_EQ(o.score, c.score) << c.reason << " at " << c.nNow - pindexBestHeader->GetBlockTime() << " s";
        EXPECT_EQ(o.code, c.code) << c.reason;
    }
    // The mocked clock is global and TearDown leaves it alone, so the test puts it back itself.
    SetMockedTime(0);
    EXPECT_EQ(listener.accepted.size(), 2u);
}

TEST_F(BlockAcceptTest, AnAcceptedHeaderRunsTheConsistencyCheckWhenItIsOn)
{
    // The child process of the death test runs the binary afresh up to the dying statement instead
    // of continuing from a bare fork, which matters in a process that may have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CBlock next;
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        next = NextBlock(m_genesis);
        // A broken index the check notices at once: entries beside the genesis, no active chain.
        chainActive.SetTipIndex(nullptr);
    }
    const auto accept = [&next] {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        CValidationState state;
        AcceptBlockHeader(next, state, Params());
    };
    g_fCheckBlockIndexEnabled = true;
    // The statement runs in the child, where genesis and the new header make two entries and the
    // condition fails. The parent's index is untouched, so the accept below still adds the second
    // entry.
    EXPECT_DEATH(accept(), "mapBlockIndex\\.size\\(\\) <= 1");
    g_fCheckBlockIndexEnabled = false;
    accept();
    LockGuard<RecursiveMutex> lock(g_chainLock);
    EXPECT_EQ(mapBlockIndex.size(), 2u);
}

TEST_F(BlockAcceptTest, VposIntervalAndSyncPoint)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    LongChain chain(g_nStartVPOSHeight + 150, 152);
    CBlockIndex* tip = chain.Tip();
    chainActive.SetTipIndex(tip);
    const int nTipHeight = tip->nHeight;
    auto at = [&](int h) { return tip->GetAncestorAtHeight(h); };

    // With the tip at the VPOS start + 150 the sync point is at the start + 50: a parent at start
    // + 49 is refused with score 10, a parent on the sync point itself is fine. The parent at
    // start - 1 is 151 below the tip and still passes, so the sync point does not hold it back
    // either.
    const struct {
        const CBlockIndex* parent;
        int64_t dt;
        const char* reason;
        int32_t score;
    } cases[] = {
        {tip, 28, "", 0},
        {tip, 27, "bad-prevblk", 100},
        {tip, -5, "bad-prevblk", 100},
        // The first VPOS header's parent is below the VPOS height: no interval rule.
        {at(g_nStartVPOSHeight - 1), 1, "", 0},
        // The sync point is the active block 100 below the tip.
        {at(nTipHeight - 101), 28, "bad-prevblk", 10},
        {at(nTipHeight - 100), 28, "", 0},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.parent);
        CValidationState state;
        const Outcome o = OutcomeOf(AcceptBlockHeader(VposHeader(c.parent, c.dt), state, Params()), state);
        EXPECT_EQ(o.reason, c.reason) << c.parent->nHeight << " " << c.dt;
        if (!o.ok) {
            EXPECT_EQ(o.score, c.score);
            EXPECT_EQ(o.code, REJECT_INVALID_DATA);
        }
    }
    // An orphan once the best header is of the VPOS era has no work to check: it waits for its
    // parent at the orphan's score.
    pindexBestHeader = tip;
    CBlockHead orphan = VposHeader(tip, 28);
    orphan.hashPrevBlock = NumberedHash(7);
    CValidationState orphanState;
    const Outcome o = OutcomeOf(AcceptBlockHeader(orphan, orphanState, Params()), orphanState);
    EXPECT_EQ(o.reason, "bad-prevblk");
    EXPECT_EQ(o.score, 10);
    pindexBestHeader = nullptr;

    // VPOS-era entries weigh by their nonces.
    CBlockIndex* pindex = Entry(VposHeader(tip, 28));
    ASSERT_TRUE(pindex);
    EXPECT_EQ(pindex->nChainNonceSum, tip->nChainNonceSum + arith_uint256(1234));
    // The entries made by LongChain carry no work and a VPOS header adds none, so the sum stays
    // zero while the nonce sum grows by 1234.
    EXPECT_EQ(pindex->nChainWork, arith_uint256(0));
}

TEST_F(BlockAcceptTest, HeaderRunsAnnounceTheirTipOnce)
{
    std::vector<CBlockHead> headers;
    CBlockIndex* pindex = nullptr;
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        // The second header is built on a stand-in entry of the first, which stays unknown.
        const CBlock b1 = NextBlock(m_genesis);
        const uint256 h1 = b1.GetHash();
        // Lives only as long as this block, as do the header and hash it points to. Just the
        // finished header is kept, and it names its parent by hash.
        CBlockIndex scratch;
        scratch.pBlockHash = &h1;
        scratch.pprev = m_genesis;
        scratch.nHeight = 1;
        scratch.nTime = b1.nTime;
        scratch.nBits = b1.nBits;
        headers.push_back(b1);
        headers.push_back(NextBlock(&scratch));
    }
    Listener listener;
    // A broken second header stops the run: the third is never looked at.
    std::vector<CBlockHead> broken = headers;
    broken[1].nBits = 0x1d00ffff;
    // This is the good second header, and its parent is known once the first header is accepted.
    // It would be accepted if the run went on, so its absence from the index shows that the run
    // stopped.
    broken.push_back(headers[1]);
    CValidationState bad;
    EXPECT_FALSE(ProcessBlockHeaders(broken, bad, Params()));
    EXPECT_TRUE(listener.tips.empty());
    EXPECT_TRUE(listener.uiTips.empty());
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        EXPECT_EQ(Entry(headers[1]), nullptr);
    }

    CValidationState state;
    // The first header is already known from the broken run and passes again; the second is new
    // and becomes the one announced tip.
    EXPECT_TRUE(ProcessBlockHeaders(headers, state, Params(), &pindex));
    ASSERT_EQ(listener.tips.size(), 1u);
    EXPECT_EQ(listener.tips[0], pindex);
    EXPECT_EQ(listener.uiTips, listener.tips);
    // The best header has not changed since the last announcement, so asking again announces
    // nothing.
    SignalHeaderTip();
    EXPECT_EQ(listener.tips.size(), 1u);
}

TEST_F(BlockAcceptTest, ChildrenWaitForTheirParentsData)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    const std::vector<CBlock> run = HeaderRun(m_genesis, 3);
    CBlockIndex* parent = Entry(run[0]);
    CBlockIndex* child = Entry(run[1]);
    CBlockIndex* grandchild = Entry(run[2]);

    CValidationState state;
    // Data arrives from the top down, so the upper two blocks have to wait until their ancestors
    // have theirs.
    EXPECT_TRUE(ReceivedBlockTransactions(run[2], state, grandchild, CBlockDiskPosition(0, 3000)));
    EXPECT_TRUE(ReceivedBlockTransactions(run[1], state, child, CBlockDiskPosition(0, 2000)));
    EXPECT_NE(child->nStatus & BLOCK_HAVE_DATA, 0u);
    EXPECT_EQ(child->nChainTx, 0u);
    EXPECT_EQ(child->nBlockDataPos, 2000u);
    // The map is keyed by the parent waited for: the child is filed under parent and the
    // grandchild under child.
    EXPECT_EQ(mapBlocksUnlinked.count(parent), 1u);
    EXPECT_EQ(mapBlocksUnlinked.count(child), 1u);
    EXPECT_EQ(setBlockIndexCandidates.count(child), 0u);

    // The last missing piece: linking the parent releases the child, and that in turn releases the
    // grandchild. With one transaction each, the chain counts become genesis + 1, + 2 and + 3.
    EXPECT_TRUE(ReceivedBlockTransactions(run[0], state, parent, CBlockDiskPosition(0, 1000)));
    EXPECT_EQ(parent->nChainTx, m_genesis->nChainTx + 1);
    EXPECT_EQ(child->nChainTx, m_genesis->nChainTx + 2);
    EXPECT_EQ(grandchild->nChainTx, m_genesis->nChainTx + 3);
    // Sequence ids follow the parent-then-child order, not the order the data came in.
    EXPECT_EQ(child->nSequenceId, parent->nSequenceId + 1);
    EXPECT_EQ(grandchild->nSequenceId, child->nSequenceId + 1);
    EXPECT_TRUE(mapBlocksUnlinked.empty());
    for (CBlockIndex* p : {parent, child, grandchild}) {
        EXPECT_EQ(setBlockIndexCandidates.count(p), 1u);
        EXPECT_TRUE(p->IsValidUpTo(BLOCK_VALID_TRANSACTIONS));
    }
}

namespace {

// Both unnamed namespaces of a source file are one and the same, so this needs a name of its own
// beside NumberedHash.
uint256 StoredNumberedHash(uint32_t n) { return blocktest::NumberedHash(n, 0xad); }

using blocktest::Coinbase;
using blocktest::Entry;
using blocktest::HeaderRun;
using blocktest::Mine;
using blocktest::NextBlock;

// Different seeds spend different outputs, so the transactions differ. The outputs spent do not
// exist; accepting a block into storage does not look them up.
CMutableTransaction Spend(uint32_t seed)
{
    CMutableTransaction m;
    m.nVersion = 1;
    m.vin.emplace_back(StoredNumberedHash(seed), 0);
    m.vout.emplace_back(1000, CScript() << OP_1);
    return m;
}

/** Regtest in a data directory of its own; the genesis block stored and made the tip. */
class BlockStoreTest : public UtilEnvironmentTest
{
protected:
    void SetUp() override
    {
        UtilEnvironmentTest::SetUp();
        // The data directory has to be in place before Use, which writes the genesis block into
        // it.
        UseDataDir();
        Use("regtest");
    }
    void TearDown() override
    {
        Reset();
        SelectChainParams("main");
        UtilEnvironmentTest::TearDown();
    }
    static void Reset()
    {
        fCheckForPruneFiles = false;
        {
            // The block file records start over at file 0, so the next genesis block is again the
            // first thing stored. This lock is released before the chain lock is taken, so the two
            // are not held together here.
            LockGuard<RecursiveMutex> lock(g_blockFileLock);
            vBlockFileInfo.clear();
            nLastBlockFileNum = 0;
            setBlockFileInfoToWrite.clear();
        }
        LockGuard<RecursiveMutex> lock(g_chainLock);
        ClearBlockIndexEntries();
        g_deploymentStateCache.Clear();
    }
    /** Stores the network's genesis block and makes it the tip. */
    void Use(const std::string& network)
    {
        Reset();
        SelectChainParams(network);
        LockGuard<RecursiveMutex> lock(g_chainLock);
        CValidationState state;
        CBlockIndex* pindex = nullptr;
        ASSERT_TRUE(AcceptBlock(Params().GenesisBlock(), state, Params(), &pindex, true, nullptr, nullptr))
            << state.GetRejectReason();
        chainActive.SetTipIndex(pindex);
        m_genesis = pindex;
    }

    CBlockIndex* m_genesis = nullptr;
};

} // namespace

TEST_F(BlockStoreTest, StoredGenesisHashesBelowItsTarget)
{
    // The node's X11 is first held to an independent implementation's digest of an 80-byte input.
    std::ifstream vectors(std::string(TEST_DATA_DIR) + "/x11-vectors.txt");
    std::string line, expected80;
    while (std::getline(vectors, line)) {
        // The prefix is 14 characters long, so the digest starts at index 14. If the file or the
        // line is missing, the string stays empty and the length check below stops the test.
        if (line.rfind("x11 pattern80 ", 0) == 0) expected80 = line.substr(14);
    }
    ASSERT_EQ(expected80.size(), 64u);
    unsigned char pattern[80];
    // Byte i is (7 * i + 3) mod 256: 3, 10, 17 and so on, wrapping from 255 at i = 36 to 6 at i =
    // 37.
    for (int i = 0; i < 80; i++) pattern[i] = static_cast<unsigned char>((7 * i + 3) % 256);
    ASSERT_EQ(X11ChainHash(pattern, pattern + 80).ToString(), expected80);

    for (const char* network : {"main", "test", "regtest"}) {
        Use(network);
        const CChainParams& params = Params();
        const std::string data = ReadWholeFile(GetBlockStorePath(CBlockDiskPosition(0, 0), "blk"));
        ASSERT_GE(data.size(), 8u + 80u) << network;
        EXPECT_EQ(data.compare(0, 4, reinterpret_cast<const char*>(params.MessageStart()), 4), 0) << network;
        // A stored block is preceded by 8 bytes, of which the first 4 are the network's message
        // start.
        const unsigned char* header = reinterpret_cast<const unsigned char*>(data.data()) + 8;
        const uint256 hash = X11ChainHash(header, header + 80);
        EXPECT_EQ(hash, params.GetConsensus().hashGenesisBlock) << network;
        uint32_t nBits = 0;
        // The bits follow version (4), previous hash (32), merkle root (32) and time (4), hence
        // offset 72. They are put together from the low byte up, so the result does not depend on
        // the machine's byte order.
        for (int i = 0; i < 4; i++) nBits |= uint32_t(header[72 + i]) << (8 * i);
        arith_uint256 target;
        target.SetFromCompact(nBits);
        EXPECT_LE(ArithFromUint256(hash), target) << network;
        EXPECT_LE(target, ArithFromUint256(params.GetConsensus().hashPowLimit)) << network;
    }
}

TEST_F(BlockStoreTest, WhichBlocksAreStored)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    // Genesis is at height 0, so run[i] has height i + 1. The steps below show the limit for
    // unrequested blocks: 288 above the tip is stored, 289 is not.
    const std::vector<CBlock> run = HeaderRun(m_genesis, 289);
    const CBlock& far = run[288];
    ASSERT_EQ(Entry(far)->nHeight, chainActive.Height() + 289);

    const struct {
        const CBlock* block;
        bool fRequested;
        bool fStored;
        bool fNew;
    } steps[] = {
        {&far, false, false, false}, // too far above the tip
        {&run[287], false, true, true},
        {&far, true, true, true},
        {&far, true, true, false}, // had already
        {&far, false, true, false},
    };
    for (const auto& s : steps) {
        CValidationState state;
        // Starts as the opposite of the expected value, so the check fails if AcceptBlock leaves
        // it unset.
        bool fNew = !s.fNew;
        // Success does not mean stored: a block that is passed over also returns true, and only
        // the data flag tells the two apart.
        EXPECT_TRUE(AcceptBlock(*s.block, state, Params(), nullptr, s.fRequested, nullptr, &fNew)) << state.GetRejectReason();
        const CBlockIndex* e = Entry(*s.block);
        EXPECT_EQ((e->nStatus & BLOCK_HAVE_DATA) != 0, s.fStored) << e->nHeight;
        EXPECT_EQ(fNew, s.fNew) << e->nHeight;
    }
    // Stored above a gap: linked, not yet a candidate.
    const CBlockIndex* e = Entry(far);
    EXPECT_EQ(e->nChainTx, 0u);
    EXPECT_EQ(setBlockIndexCandidates.count(const_cast<CBlockIndex*>(e)), 0u);

    // An unrequested block without more work than the tip is not stored.
    chainActive.SetTipIndex(Entry(run[10]));
    CBlock side = NextBlock(m_genesis, {}, 1);
    CValidationState state;
    EXPECT_TRUE(AcceptBlock(side, state, Params(), nullptr, false, nullptr, nullptr));
    EXPECT_EQ(Entry(side)->nStatus & BLOCK_HAVE_DATA, 0u);
}

TEST_F(BlockStoreTest, CorruptCopiesDoNotCondemnTheBlock)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    const CBlock good = NextBlock(m_genesis, {Spend(1), Spend(2)});
    CBlock mutated = good;
    // With the coinbase there are three transactions, and the merkle tree pairs an odd last one
    // with itself. Repeating it therefore keeps the root and the block hash, so both copies share
    // one index entry.
    mutated.vtx.push_back(mutated.vtx.back());

    CValidationState s1;
    CBlockIndex* pindex = nullptr;
    EXPECT_FALSE(AcceptBlock(mutated, s1, Params(), &pindex, true, nullptr, nullptr));
    EXPECT_EQ(s1.GetRejectReason(), "bad-txns-duplicate");
    EXPECT_TRUE(s1.CorruptionPossible());
    ASSERT_TRUE(pindex);
    // Had the entry been marked failed here, the good copy with the same hash would be refused
    // below.
    EXPECT_EQ(pindex->nStatus & (BLOCK_FAILED_MASK | BLOCK_HAVE_DATA), 0u);

    CValidationState s2;
    EXPECT_TRUE(AcceptBlock(good, s2, Params(), nullptr, true, nullptr, nullptr)) << s2.GetRejectReason();
    EXPECT_NE(pindex->nStatus & BLOCK_HAVE_DATA, 0u);

    // A block that breaks a rule is marked for good.
    const CBlock bad = NextBlock(m_genesis, {Coinbase(7)}, 2);
    CValidationState s3;
    EXPECT_FALSE(AcceptBlock(bad, s3, Params(), &pindex, true, nullptr, nullptr));
    EXPECT_EQ(s3.GetRejectReason(), "bad-cb-multiple");
    EXPECT_NE(pindex->nStatus & BLOCK_FAILED_SELF, 0u);
    // The failed mark is queued for writing with the entry, not just kept in memory.
    EXPECT_EQ(setBlockIndexToWrite.count(pindex), 1u);
    CValidationState s4;
    EXPECT_FALSE(AcceptBlock(bad, s4, Params(), nullptr, true, nullptr, nullptr));
    // The second offer fails on the marked entry, before the block's contents are judged again.
    EXPECT_EQ(s4.GetRejectReason(), "duplicate");
}


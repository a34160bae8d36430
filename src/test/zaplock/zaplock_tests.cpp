/*
 * Drives the global lock manager through the life of a transaction lock: request, votes,
 * completion, conflict and expiry. Nearly every test starts from one request with two inputs, and
 * a lock needs six counted votes on each of them, so twelve in total. Votes go in through the
 * fixture's Deliver or, where the peer matters, through HandleMessage. Ageing is tested by moving
 * the mocked clock or by handing the manager a new tip, followed by CheckAndRemove, which does
 * nothing until the masternode list is synced.
 */
#include <zaplock/zaplock.h>
#include <init/wiring.h>
#include <quelmix/maintenance.h>
#include <util/hookslot.h>

#include <net/protocol.h>
#include <node/validationinterface.h>
#include <primitives/block.h>
#include <primitives/streams.h>
#include <test/fixtures/log_capture.h>
#include <test/zaplock/zaplock_fixture.h>

#include <boost/signals2/connection.hpp>

#include <string>
#include <vector>

namespace {
constexpr CAmount VESK = ZELLS_PER_COIN;

/** Two coins old enough, a request spending both, and eight masternodes in the top ten. */
class ZaplockManagerTest : public ZaplockTest
{
protected:
    void SetUp() override
    {
        // The base comes first: AddCoin writes into the cache that it creates.
        ZaplockTest::SetUp();
        // With the tip at 200, a coin from height 100 has 101 confirmations.
        a = AddCoin(100, 10 * VESK);
        b = AddCoin(100, 10 * VESK);
        // The inputs are worth 20 coins and 19 are paid out, which leaves a fee of 1.
        request = Request({a, b}, 19 * VESK);
        txHash = request.GetHash();
        // The vector counts from 0 but numbers and ranks from 1: masternodes[0] has rank 1 and
        // masternodes[7] has rank 8.
        for (int i = 1; i <= 8; i++) masternodes.push_back(Masternode(i, i));
        // Records every lock signal, so a test can tell one completion from two.
        locked = GetValidationSignals().TransactionLocked.connect([this](const CTransaction& tx) {
            lockedTxids.push_back(tx.GetHash());
        });
    }
    void TearDown() override
    {
        // The slot writes into this fixture, so it is disconnected before the rest is torn down.
        locked.disconnect();
        ZaplockTest::TearDown();
    }

    /** Votes of masternodes [from, to) for the input. */
    void VoteFor(const COutPoint& input, int from, int to, const uint256* forTx = nullptr)
    {
        // The range is half open: 0 to 6 means masternodes[0] to masternodes[5], ranks 1 to 6. The
        // upper end must not exceed the eight registered masternodes. Each vote is expected to be
        // accepted, so refused votes have to go through Deliver directly.
        for (int i = from; i < to; i++) EXPECT_TRUE(Deliver(SignedVote(forTx ? *forTx : txHash, input, masternodes[i])));
    }
    void LockIt()
    {
        // The request goes in before the votes; votes that come first would open an empty
        // candidate and be kept as orphans.
        ASSERT_TRUE(g_zaplock.ProcessTxLockRequest(request, m_connman));
        VoteFor(a, 0, 6);
        VoteFor(b, 0, 6);
        ASSERT_TRUE(g_zaplock.IsTxFullyLocked(txHash));
    }
    CBlock BlockKnownAt(int nHeight)
    {
        CBlock block;
        block.nTime = 1234;
        // The height doubles as nonce, so blocks for different heights get different hashes.
        block.nNonce = static_cast<uint32_t>(nHeight);
        LockGuard<RecursiveMutex> lock(g_chainLock);
        CBlockIndex* p = FindOrAddBlockIndex(block.GetHash());
        // The entry is known by hash and has a height but is not linked into the active chain.
        // That is enough for SyncTransaction to find the height.
        p->nHeight = nHeight;
        return block;
    }
    static CBlockIndex TipAt(int nHeight)
    {
        CBlockIndex index;
        index.nHeight = nHeight;
        return index;
    }

    COutPoint a, b;
    CTxLockRequest request;
    uint256 txHash;
    std::vector<COutPoint> masternodes;
    std::vector<uint256> lockedTxids;
    boost::signals2::scoped_connection locked;
};
} // namespace

TEST_F(ZaplockManagerTest, SixthVoteOnTheLastInputLocksOnce)
{
    // The counter is global, so the test checks how much it grows and not its value.
    const int completedBefore = g_nCompletedTxLocks.load();
    ASSERT_TRUE(g_zaplock.ProcessTxLockRequest(request, m_connman));
    EXPECT_EQ(g_zaplock.CountLockSignatures(txHash), 0);
    VoteFor(a, 0, 6);
    // Eleven votes now: the first input has its six, the second is one short. Even the finished
    // input is not reported as locked, because inputs are locked together with the whole
    // transaction.
    VoteFor(b, 0, 5);
    EXPECT_FALSE(g_zaplock.IsTxFullyLocked(txHash));
    uint256 holder;
    EXPECT_FALSE(g_zaplock.GetLockingTxForOutpoint(a, holder));
    EXPECT_TRUE(lockedTxids.empty());

    EXPECT_EQ(g_nCompletedTxLocks.load(), completedBefore);
    VoteFor(b, 5, 6);
    EXPECT_TRUE(g_zaplock.IsTxFullyLocked(txHash));
    // Counted for the window even though no wallet holds the transaction.
    EXPECT_EQ(g_nCompletedTxLocks.load(), completedBefore + 1);
    ASSERT_TRUE(g_zaplock.GetLockingTxForOutpoint(b, holder));
    EXPECT_EQ(holder, txHash);
    EXPECT_EQ(lockedTxids, std::vector<uint256>{txHash});
    EXPECT_EQ(g_zaplock.GetLockConfirmations(txHash), DEFAULT_ZAPLOCK_DEPTH);

    // A seventh vote is counted but completes nothing again.
    VoteFor(a, 6, 7);
    // Twelve votes completed the lock, and the late one makes 13.
    EXPECT_EQ(g_zaplock.CountLockSignatures(txHash), 13);
    EXPECT_EQ(lockedTxids.size(), 1u);
    EXPECT_EQ(g_nCompletedTxLocks.load(), completedBefore + 1);
    // No wallet answered: no wallet lock counted.
    EXPECT_EQ(g_zaplock.GetLockedCount(), 0);

    // A rival request for a locked input is still taken, with a warning; once its own votes
    // complete it, both locks are dropped and both requests remembered as refused.
    const CTxLockRequest rival = Request({a}, 9 * VESK);
    const uint256 rivalHash = rival.GetHash();
    {
        CConsoleLogCapture capture;
        ASSERT_TRUE(g_zaplock.ProcessTxLockRequest(rival, m_connman));
        EXPECT_NE(capture.Finish().find("WARNING: Found conflicting completed Transaction Lock, txid=" + rivalHash.ToString()),
                  std::string::npos);
    }
    SyncList();
    CBlockIndex tip;
    tip.nHeight = 100;
    g_zaplock.UpdatedBlockTip(&tip);
    // Numbers 20 to 25 get ranks 1 to 6. New masternodes are needed because the earlier ones have
    // already voted for this input, and a vote for the rival from one of them would be a
    // conflicting vote.
    for (int i = 20; i < 26; i++) EXPECT_TRUE(Deliver(SignedVote(rivalHash, a, Masternode(i, i - 19))));
    EXPECT_FALSE(g_zaplock.IsTxFullyLocked(txHash));
    EXPECT_FALSE(g_zaplock.IsTxFullyLocked(rivalHash));
    EXPECT_FALSE(g_zaplock.GetLockingTxForOutpoint(a, holder));
    // The candidate is gone, yet the hash stays known, so the refused request is remembered
    // without its votes.
    EXPECT_FALSE(g_zaplock.HasLockRequest(txHash));
    EXPECT_TRUE(g_zaplock.IsKnownItem(txHash));
    EXPECT_TRUE(g_zaplock.IsKnownItem(rivalHash));
    // The rival reached six votes on its single input but was never announced as locked.
    EXPECT_EQ(lockedTxids.size(), 1u);
}

TEST_F(ZaplockManagerTest, EarlyVotesOpenAnEmptyCandidate)
{
    // Without orphan votes the average is 0, not a division by zero.
    EXPECT_EQ(g_zaplock.AverageOrphanVoteExpiry(), 0);
    VoteFor(a, 0, 1);
    CTxLockRequest found;
    ASSERT_TRUE(g_zaplock.GetLockRequest(txHash, found));
    // The candidate exists with no request in it: GetLockRequest succeeds, but what it returns is
    // not set.
    EXPECT_FALSE(found.IsSet());
    EXPECT_TRUE(g_zaplock.HasLockRequest(txHash));
    // With one orphan the average is simply its own expiry time.
    EXPECT_EQ(g_zaplock.AverageOrphanVoteExpiry(), GetTime() + ZAPLOCK_ORPHAN_EXPIRY);

    // Within 15 seconds the request fills the candidate; the orphan vote is not carried over.
    SetMockedTime(GetTime() + 15);
    {
        CConsoleLogCapture capture;
        EXPECT_TRUE(g_zaplock.ProcessTxLockRequest(request, m_connman));
        EXPECT_NE(capture.Finish().find("CZaplock::CreateTxLockCandidate -- update empty, txid=" + txHash.ToString()),
                  std::string::npos);
    }
    CTxLockCandidate candidate;
    ASSERT_TRUE(g_zaplock.GetCandidate(txHash, candidate));
    // Both inputs came in with the request, and their votes start from zero although one vote had
    // arrived before.
    EXPECT_EQ(candidate.inputVotes.size(), 2u);
    EXPECT_EQ(candidate.CountValidVotes(), 0);
}

TEST_F(ZaplockManagerTest, RequestAfterFifteenSecondsTimesOut)
{
    VoteFor(a, 0, 1);
    // One second past the limit of 15. The time runs from the early vote that opened the
    // candidate, not from the request.
    SetMockedTime(GetTime() + 16);
    CConsoleLogCapture capture;
    EXPECT_FALSE(g_zaplock.ProcessTxLockRequest(request, m_connman));
    const std::string log = capture.Finish();
    EXPECT_NE(log.find("CZaplock::CreateTxLockCandidate -- timed out, txid=" + txHash.ToString()), std::string::npos);
    EXPECT_NE(log.find("CZaplock::ProcessTxLockRequest -- CreateTxLockCandidate failed"), std::string::npos);
    EXPECT_TRUE(g_zaplock.IsLockAttemptTimedOut(txHash));

    // Votes on the timed-out candidate come too late.
    EXPECT_FALSE(Deliver(SignedVote(txHash, b, masternodes[1])));
}

TEST_F(ZaplockManagerTest, OrphanQuorumAndItsCount)
{
    // Remembers the request without processing it, so the votes below are still orphans.
    g_zaplock.RecordAcceptedRequest(request);
    // Five orphans on an input are no quorum; the sixth on the first input still leaves the second short.
    VoteFor(a, 0, 5);
    EXPECT_FALSE(g_zaplock.HasOrphanQuorumForInput(txHash, a));
    VoteFor(a, 5, 6);
    EXPECT_TRUE(g_zaplock.HasOrphanQuorumForInput(txHash, a));
    EXPECT_FALSE(g_zaplock.HasOrphanQuorumForInput(txHash, b));
    // The whole request has a quorum only when every input has one.
    EXPECT_FALSE(g_zaplock.HasOrphanQuorum(request));

    // The sixth orphan of the second input makes the manager process the remembered request.
    VoteFor(b, 0, 5);
    // The capture starts after the eleventh vote, so the message it finds belongs to the twelfth.
    CConsoleLogCapture capture({"zaplock"});
    VoteFor(b, 5, 6);
    EXPECT_NE(capture.Finish().find("Found enough orphan votes, reprocessing Transaction Lock Request: txid=" + txHash.ToString()),
              std::string::npos);
    CTxLockRequest found;
    ASSERT_TRUE(g_zaplock.GetLockRequest(txHash, found));
    EXPECT_TRUE(found.IsSet());

    // Timed-out orphans leave the count with their votes.
    SyncList();
    SetMockedTime(GetTime() + 16);
    g_zaplock.CheckAndRemove();
    EXPECT_FALSE(g_zaplock.HasOrphanQuorumForInput(txHash, a));
}

TEST_F(ZaplockManagerTest, ConflictingVotesOfOneMasternode)
{
    const CTxLockRequest rival = Request({a}, 9 * VESK);
    ASSERT_TRUE(g_zaplock.ProcessTxLockRequest(request, m_connman));
    ASSERT_TRUE(g_zaplock.ProcessTxLockRequest(rival, m_connman));
    // All eight vote for the first input, two more than needed. The second input has no votes yet,
    // so nothing is locked.
    VoteFor(a, 0, 8);
    const uint256 rivalHash = rival.GetHash();
    CConsoleLogCapture capture;
    // The vote itself is accepted; the penalty falls on the masternode, and the input stops
    // counting in both candidates.
    EXPECT_TRUE(Deliver(SignedVote(rivalHash, a, masternodes[2])));
    EXPECT_NE(capture.Finish().find("CZaplock::ProcessTxLockVote -- masternode sent conflicting votes! " +
                                    masternodes[2].ToHashIndexString()),
              std::string::npos);
    EXPECT_EQ(m_banned[masternodes[2]], 1);
    EXPECT_EQ(m_banned.size(), 1u);

    // Eight votes on the conflicted input now count nothing, in both transactions.
    CTxLockCandidate mine, theirs;
    ASSERT_TRUE(g_zaplock.GetCandidate(txHash, mine));
    ASSERT_TRUE(g_zaplock.GetCandidate(rivalHash, theirs));
    // The votes stay stored and the input as a whole counts 0. Dropping just the offender's vote
    // would leave seven, still enough for a lock.
    EXPECT_EQ(mine.inputVotes.at(a).votesByMasternode.size(), 8u);
    EXPECT_EQ(mine.inputVotes.at(a).CountVotes(), 0);
    EXPECT_EQ(theirs.CountValidVotes(), 0);
    // Six votes on the second input would complete the lock if the first input still counted.
    VoteFor(b, 0, 6);
    EXPECT_FALSE(g_zaplock.IsTxFullyLocked(txHash));
}

TEST_F(ZaplockManagerTest, SwitchesThatHideLocks)
{
    LockIt();
    uint256 holder;

    // CountLockSignatures tells the reasons apart by negative results: -1 when locking is disabled
    // or the hash is unknown, -2 under a fork or invalid chain warning, -3 when the spork is off.
    // Each flag is put back before the next is set, so that each result has one cause.
    fZaplockEnabled = false;
    EXPECT_FALSE(g_zaplock.IsTxFullyLocked(txHash));
    EXPECT_EQ(g_zaplock.CountLockSignatures(txHash), -1);
    EXPECT_EQ(g_zaplock.GetLockConfirmations(txHash), 0);
    EXPECT_FALSE(g_zaplock.GetLockingTxForOutpoint(a, holder));
    fZaplockEnabled = true;

    fLargeForkWarning = true;
    EXPECT_EQ(g_zaplock.CountLockSignatures(txHash), -2);
    EXPECT_FALSE(g_zaplock.IsTxFullyLocked(txHash));
    fLargeForkWarning = false;
    fInvalidChainWarning = true;
    EXPECT_EQ(g_zaplock.CountLockSignatures(txHash), -2);
    fInvalidChainWarning = false;
    // The twelve votes were hidden, not lost: they count again once the flags are back.
    EXPECT_EQ(g_zaplock.CountLockSignatures(txHash), 12);
    EXPECT_EQ(g_zaplock.CountLockSignatures(uint256()), -1);

    // Block filtering off: the inputs stay locked, but the transaction no longer counts as locked.
    SetSpork(SPORK_3_ZAPLOCK_BLOCK_FILTERING, SPORK_OFF_TIME);
    EXPECT_FALSE(g_zaplock.IsTxFullyLocked(txHash));
    EXPECT_TRUE(g_zaplock.GetLockingTxForOutpoint(a, holder));

    SetSpork(SPORK_2_ZAPLOCK_ENABLED, SPORK_OFF_TIME);
    EXPECT_EQ(g_zaplock.CountLockSignatures(txHash), -3);
}

TEST_F(ZaplockManagerTest, DepthOption)
{
    LockIt();
    // The depth is held between 0 and 60: 100 becomes 60, -3 becomes 0, and 7 is kept.
    const struct {
        const char* arg;
        int depth;
    } cases[] = {{"-zaplockdepth=100", 60}, {"-zaplockdepth=-3", 0}, {"-zaplockdepth=7", 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arg);
        SetCommandLine({c.arg});
        g_zaplock.ReadSettings();
        // The same lock answers with a new depth each time, so the depth is applied when asked for
        // and is not stored with the lock.
        EXPECT_EQ(g_zaplock.GetLockConfirmations(txHash), c.depth);
    }
    SetCommandLine({"-enablezaplock=0"});
    g_zaplock.ReadSettings();
    // No depth is given on this command line, so the default returns and the 7 of the last case
    // does not linger.
    EXPECT_EQ(nZaplockDepth, DEFAULT_ZAPLOCK_DEPTH);
    EXPECT_FALSE(g_zaplock.IsTxFullyLocked(txHash));
}

TEST_F(ZaplockManagerTest, MinedRecordsExpireAfterTheKeepDepth)
{
    // The keep depth depends on the chain; the fixture's regtest is swapped for main, where it is
    // 24.
    SelectChainParams("main");
    ASSERT_EQ(Params().ZaplockKeepDepth(), 24);
    LockIt();
    const CTxLockVote vote = SignedVote(txHash, a, masternodes[0]);
    CTxLockVote stored;
    ASSERT_TRUE(g_zaplock.GetLockVote(vote.GetHash(), stored));

    const CBlock block = BlockKnownAt(100);
    g_zaplock.SyncTransaction(request, &block);
    ASSERT_TRUE(g_zaplock.GetLockVote(vote.GetHash(), stored));
    // The block's height is copied into the stored votes, and their expiry is measured from it.
    EXPECT_EQ(stored.nHeight, 100);

    // Before the list is synced nothing is removed and nothing logged.
    CBlockIndex tip = TipAt(200);
    g_zaplock.UpdatedBlockTip(&tip);
    {
        CConsoleLogCapture capture({"zaplock"});
        g_zaplock.CheckAndRemove();
        EXPECT_EQ(capture.Finish(), "");
    }
    EXPECT_TRUE(g_zaplock.HasLockRequest(txHash));

    SyncList();
    // 124 - 100 = 24 equals the keep depth, and the records stay. At 125 the distance is 25 and
    // they go.
    tip = TipAt(124);
    g_zaplock.UpdatedBlockTip(&tip);
    g_zaplock.CheckAndRemove();
    EXPECT_TRUE(g_zaplock.HasLockRequest(txHash));
    EXPECT_TRUE(g_zaplock.IsTxFullyLocked(txHash));

    tip = TipAt(125);
    g_zaplock.UpdatedBlockTip(&tip);
    CConsoleLogCapture capture({"zaplock"});
    g_zaplock.CheckAndRemove();
    const std::string log = capture.Finish();
    EXPECT_NE(log.find("CZaplock::CheckAndRemove -- Removing expired Transaction Lock Candidate: txid=" + txHash.ToString()),
              std::string::npos);
    // The votes and the locked inputs expire in the same run as the candidate.
    EXPECT_NE(log.find("CZaplock::CheckAndRemove -- Lock Candidates: 0, Votes 0\n"), std::string::npos);
    EXPECT_FALSE(g_zaplock.HasLockRequest(txHash));
    EXPECT_FALSE(g_zaplock.GetLockVote(vote.GetHash(), stored));
    uint256 holder;
    EXPECT_FALSE(g_zaplock.GetLockingTxForOutpoint(a, holder));
    // The run every minute leaves the default log alone.
    CConsoleLogCapture quiet;
    g_zaplock.CheckAndRemove();
    EXPECT_EQ(quiet.Finish(), "");
}

TEST_F(ZaplockManagerTest, LeavingABlockStopsExpiry)
{
    LockIt();
    const CBlock block = BlockKnownAt(100);
    g_zaplock.SyncTransaction(request, &block);
    // A null block means that the transaction is no longer in a block. This takes back the height
    // 100 set one line above; otherwise a tip of 1000 would be 900 blocks past it.
    g_zaplock.SyncTransaction(request, nullptr);
    SyncList();
    CBlockIndex tip = TipAt(1000);
    g_zaplock.UpdatedBlockTip(&tip);
    g_zaplock.CheckAndRemove();
    EXPECT_TRUE(g_zaplock.IsTxFullyLocked(txHash));

    // A block the node does not know changes no height.
    CBlock unknown;
    // This nonce gives a hash that was never added to the block index.
    unknown.nNonce = 99999;
    g_zaplock.SyncTransaction(request, &unknown);
    g_zaplock.CheckAndRemove();
    EXPECT_TRUE(g_zaplock.IsTxFullyLocked(txHash));
}

TEST_F(ZaplockManagerTest, FailedVotesGoAfterAMinuteAndUnminedCandidatesAfterAnHour)
{
    SyncList();
    ASSERT_TRUE(g_zaplock.ProcessTxLockRequest(request, m_connman));
    // One vote out of the twelve needed, so the lock attempt is bound to fail.
    const CTxLockVote vote = SignedVote(txHash, a, masternodes[0]);
    ASSERT_TRUE(Deliver(vote));
    EXPECT_TRUE(g_zaplock.IsKnownItem(vote.GetHash()));

    // Just over a minute: the vote of the failed attempt is forgotten, while the candidate stays
    // for the longer keep time.
    SetMockedTime(GetTime() + 61);
    g_zaplock.CheckAndRemove();
    EXPECT_FALSE(g_zaplock.IsKnownItem(vote.GetHash()));
    // A new copy is checked again and refused as too late.
    EXPECT_FALSE(Deliver(vote));
    EXPECT_TRUE(g_zaplock.HasLockRequest(txHash));

    // Added to the 61 seconds already gone, this puts the candidate's age past the keep time.
    SetMockedTime(GetTime() + ZAPLOCK_UNMINED_KEEP_TIME);
    g_zaplock.CheckAndRemove();
    EXPECT_FALSE(g_zaplock.HasLockRequest(txHash));
}

// The node's maintenance step, as the wiring installs it, runs this clean-up once a minute.
TEST_F(ZaplockManagerTest, MaintenanceStepOfTheWiringCleansUp)
{
    // Installs the real hooks, so the clean-up is reached through the maintenance tick and not by
    // calling the manager directly.
    WireMinerAndMaintenanceAnswers();
    SyncList();
    ASSERT_TRUE(g_zaplock.ProcessTxLockRequest(request, m_connman));
    // The candidate is already old enough before tick 59, so what keeps it there is the tick
    // number alone.
    SetMockedTime(GetTime() + ZAPLOCK_UNMINED_KEEP_TIME + 1);
    RunQuelmixMaintenanceTick(59, m_connman);
    EXPECT_TRUE(g_zaplock.HasLockRequest(txHash)) << "only every 60th step cleans up";
    RunQuelmixMaintenanceTick(60, m_connman);
    EXPECT_FALSE(g_zaplock.HasLockRequest(txHash));
    // The hooks installed by the wiring are global and must not reach the next test.
    ClearAllHookTablesForTesting();
}

TEST_F(ZaplockManagerTest, LockedUnminedCandidatesStay)
{
    LockIt();
    SyncList();
    // An unlocked candidate would be removed after half this time; a completed lock that is not
    // yet mined is kept.
    SetMockedTime(GetTime() + 2 * ZAPLOCK_UNMINED_KEEP_TIME);
    g_zaplock.CheckAndRemove();
    EXPECT_TRUE(g_zaplock.IsTxFullyLocked(txHash));
}

TEST_F(ZaplockManagerTest, RejectedRequestsAreBounded)
{
    std::vector<uint256> hashes;
    // The loop runs one past the limit on purpose, to push out exactly one entry. Tags start at 1
    // because tag 0 adds no output; each tag gives a different hash for the same input.
    for (size_t i = 0; i <= ZAPLOCK_MAX_REJECTED_REQUESTS; i++) {
        const CTxLockRequest r = Request({a}, VESK, static_cast<uint32_t>(i + 1));
        hashes.push_back(r.GetHash());
        g_zaplock.RecordRejectedRequest(r);
    }
    // The oldest entry leaves first: the front is forgotten, and the second is still there.
    EXPECT_FALSE(g_zaplock.IsKnownItem(hashes.front()));
    EXPECT_TRUE(g_zaplock.IsKnownItem(hashes[1]));
    EXPECT_TRUE(g_zaplock.IsKnownItem(hashes.back()));
}

TEST_F(ZaplockManagerTest, ForgedCopyDoesNotShutOutTheRealVote)
{
    SyncList();
    ASSERT_TRUE(g_zaplock.ProcessTxLockRequest(request, m_connman));
    CNetworkAddress addr;
    CNode peer(1, NODE_NETWORK, 0, INVALID_SOCKET, CPeerAddress(CNetworkEndpoint(addr, 5555), NODE_NETWORK), "", true, false);
    // Set by hand because messages from peers below this version are ignored.
    peer.nPeerVersion = ZAPLOCK_MIN_PROTOCOL;

    const CTxLockVote real = SignedVote(txHash, a, masternodes[0]);
    CTxLockVote forged = real;
    // The copy names masternodes[0] but carries a signature made with the key of masternodes[1],
    // so it fails against the key of the masternode it names.
    forged.vchSig = SignedVote(txHash, a, masternodes[1]).vchSig;
    // Sends the vote as a serialized message from a given peer, unlike the fixture's Deliver,
    // which hands it to the manager with a null peer.
    auto deliver = [&](const CTxLockVote& vote, CNode& from) {
        CDataStream s(SER_NETWORK, ZAPLOCK_MIN_PROTOCOL);
        s << vote;
        g_zaplock.HandleMessage(&from, NetMsgType::TXLOCKVOTE, s, m_connman);
    };

    deliver(forged, peer);
    CTxLockVote stored;
    EXPECT_FALSE(g_zaplock.GetLockVote(real.GetHash(), stored));
    // The same forgery again is dropped before its signature is checked.
    {
        CConsoleLogCapture capture;
        deliver(forged, peer);
        EXPECT_EQ(capture.Finish().find("Signature invalid"), std::string::npos);
    }
    // The refused copy must not mark the real vote as seen, or this delivery would be dropped and
    // the count would stay at 0.
    deliver(real, peer);
    ASSERT_TRUE(g_zaplock.GetLockVote(real.GetHash(), stored));
    EXPECT_EQ(stored.vchSig, real.vchSig);
    EXPECT_EQ(g_zaplock.CountLockSignatures(txHash), 1);

    // Peers below the protocol are not heard.
    CNode old(2, NODE_NETWORK, 0, INVALID_SOCKET, CPeerAddress(CNetworkEndpoint(addr, 5556), NODE_NETWORK), "", true, false);
    // One below the minimum. The vote itself is properly signed and for an input without votes, so
    // the unchanged count is due to the version.
    old.nPeerVersion = ZAPLOCK_MIN_PROTOCOL - 1;
    deliver(SignedVote(txHash, b, masternodes[0]), old);
    EXPECT_EQ(g_zaplock.CountLockSignatures(txHash), 1);
}

TEST_F(ZaplockManagerTest, LocalMasternodeVotesOnlyForAcceptedRequests)
{
    // The node flag and the view's answer are set together; the local masternode is the one with
    // rank 1.
    fRunAsMasternode = true;
    m_local = true;
    m_localOutpoint = masternodes[0];
    ASSERT_TRUE(g_zaplock.ProcessTxLockRequest(request, m_connman));
    // The request is a candidate by now but has not been recorded as accepted, so no vote is cast.
    g_zaplock.VoteForTransaction(txHash, m_connman);
    EXPECT_EQ(g_zaplock.CountLockSignatures(txHash), 0);

    g_zaplock.RecordAcceptedRequest(request);
    g_zaplock.VoteForTransaction(txHash, m_connman);
    // One vote for each of the two inputs.
    EXPECT_EQ(g_zaplock.CountLockSignatures(txHash), 2);

    // It never votes for an input twice, not even for another transaction.
    const CTxLockRequest rival = Request({a}, 9 * VESK);
    ASSERT_TRUE(g_zaplock.ProcessTxLockRequest(rival, m_connman));
    // The rival is accepted as well, so the earlier vote for the shared input is what stops this
    // one.
    g_zaplock.RecordAcceptedRequest(rival);
    CConsoleLogCapture capture;
    g_zaplock.VoteForTransaction(rival.GetHash(), m_connman);
    EXPECT_NE(capture.Finish().find("CZaplock::Vote -- WARNING: We already voted for this outpoint, skipping"), std::string::npos);
    EXPECT_EQ(g_zaplock.CountLockSignatures(rival.GetHash()), 0);
}

#include <consensus/chainparams.h>
#include <governance/manager.h>
#include <primitives/arith_uint256.h>
#include <primitives/streams.h>
#include <test/fixtures/log_capture.h>
#include <test/governance/trigger_fixture.h>

#include <string>

#include <gtest/gtest.h>

namespace {
class ManagerTest : public GovernanceManagerTest
{
};
} // namespace

TEST_F(ManagerTest, EmptySummary)
{
    EXPECT_EQ(g_governanceManager.SummaryString(),
              "Governance Objects: 0 (Proposals: 0, Triggers: 0, Watchdogs: 0/0, Other: 0; Erased: 0), Votes: 0");
    EXPECT_EQ(g_governanceManager.CountVotes(), 0);
    EXPECT_FALSE(g_governanceManager.HasObject(uint256()));
}

TEST_F(ManagerTest, WatchdogTimeBounds)
{
    EXPECT_FALSE(Add(Watchdog(mn, NOW + 7201)));
    EXPECT_FALSE(Add(Watchdog(mn, NOW - 7201)));
    CGovernanceObject edge = Watchdog(mn, NOW + 7200);
    EXPECT_TRUE(Add(edge));
    EXPECT_EQ(g_governanceManager.GetCurrentWatchdogHash(), edge.ComputeHash());
    EXPECT_EQ(g_governanceManager.SummaryString(),
              "Governance Objects: 1 (Proposals: 0, Triggers: 0, Watchdogs: 1/1, Other: 0; Erased: 0), Votes: 0");
    // Dated ahead of the relay margin: relayed once more later.
    EXPECT_TRUE(g_governanceManager.IsScheduledForRelay(edge.ComputeHash()));
}

TEST_F(ManagerTest, WatchdogReplacement)
{
    CGovernanceObject old = Watchdog(mn, NOW - 4000);
    ASSERT_TRUE(Add(old));
    // Exactly an hour old: never better.
    EXPECT_FALSE(Add(Watchdog(mn, NOW - 3600)));
    // Younger than an hour against a current one older than an hour: replaces it, whatever the hash.
    CGovernanceObject young = Watchdog(mn, NOW - 100);
    ASSERT_TRUE(Add(young));
    EXPECT_EQ(g_governanceManager.GetCurrentWatchdogHash(), young.ComputeHash());
    const CGovernanceObject* pOld = g_governanceManager.FindObject(old.ComputeHash());
    ASSERT_TRUE(pOld);
    EXPECT_TRUE(pOld->IsSetExpired());
    EXPECT_EQ(pOld->GetDeletionTime(), NOW);

    // Against a fresh current watchdog only a numerically greater hash wins.
    for (int64_t t = NOW - 99; t < NOW - 90; ++t) {
        CGovernanceObject next = Watchdog(mn, t);
        const uint256 current = g_governanceManager.GetCurrentWatchdogHash();
        const bool fGreater = ArithFromUint256(next.ComputeHash()) > ArithFromUint256(current);
        EXPECT_EQ(Add(next), fGreater);
        EXPECT_EQ(g_governanceManager.GetCurrentWatchdogHash(), fGreater ? next.ComputeHash() : current);
    }
}

TEST_F(ManagerTest, TriggerRateCheck)
{
    SelectChainParams("regtest");
    list.fSyncFinished = true;
    // Regtest: a cycle of 10 blocks of 150 seconds.
    const int64_t nCycle = CGovernanceManager::GetCycleSeconds(0);
    ASSERT_EQ(nCycle, 1500);
    const int64_t t0 = NOW - 2 * nCycle;
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(Add(Trigger(mn, 1500, AddressOf(41), "1", t0 + i)));

    // The fifth trigger: 5 objects over their span must stay below 2.2 per cycle.
    const int64_t nSpan = 5 * nCycle * 10 / 22; // 3409.09... rounded down
    EXPECT_FALSE(g_governanceManager.MasternodeRateCheck(Trigger(mn, 1500, AddressOf(41), "1", t0 + nSpan)));
    EXPECT_TRUE(g_governanceManager.MasternodeRateCheck(Trigger(mn, 1500, AddressOf(41), "1", t0 + nSpan + 1)));

    // The time window: exactly twice the cycle back and an hour ahead pass, one second more does not.
    const COutPoint fresh = TestOutpoint(2);
    AddMasternode(fresh);
    EXPECT_TRUE(g_governanceManager.MasternodeRateCheck(Trigger(fresh, 1500, AddressOf(41), "1", NOW - 2 * nCycle)));
    EXPECT_FALSE(g_governanceManager.MasternodeRateCheck(Trigger(fresh, 1500, AddressOf(41), "1", NOW - 2 * nCycle - 1)));
    EXPECT_TRUE(g_governanceManager.MasternodeRateCheck(Trigger(fresh, 1500, AddressOf(41), "1", NOW + 3600)));
    EXPECT_FALSE(g_governanceManager.MasternodeRateCheck(Trigger(fresh, 1500, AddressOf(41), "1", NOW + 3601)));

    // Before the sync has finished every check passes.
    list.fSyncFinished = false;
    EXPECT_TRUE(g_governanceManager.MasternodeRateCheck(Trigger(fresh, 1500, AddressOf(41), "1", NOW + 9999)));
}

TEST_F(ManagerTest, RateFailureIsRecordedUntilNextAdmission)
{
    SelectChainParams("regtest");
    list.fSyncFinished = true;
    const int64_t t0 = NOW - 3000;
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(Add(Trigger(mn, 1500, AddressOf(41), "1", t0 + i)));
    const CGovernanceObject tooFast = Trigger(mn, 1500, AddressOf(41), "1", t0 + 10);
    bool fPassedOnStatus = false;
    // Within rate so far: the cheap form passes on the record's status.
    EXPECT_TRUE(g_governanceManager.MasternodeRateCheck(tooFast, true, false, fPassedOnStatus));
    EXPECT_TRUE(fPassedOnStatus);
    EXPECT_FALSE(g_governanceManager.MasternodeRateCheck(tooFast, true, true, fPassedOnStatus));
    EXPECT_FALSE(fPassedOnStatus);
    // Now the status is failing, so the cheap form computes too.
    EXPECT_FALSE(g_governanceManager.MasternodeRateCheck(tooFast, true, false, fPassedOnStatus));
    EXPECT_FALSE(fPassedOnStatus);
}

TEST_F(ManagerTest, OrphanVotesApplyOnAdmission)
{
    CGovernanceObject trigger = Trigger(mn, 631408, AddressOf(41), "1");
    const uint256 hash = trigger.ComputeHash();
    const COutPoint voter = TestOutpoint(7, 0x61);
    AddMasternode(voter);
    const CGovernanceVote vote = SignedVote(voter, hash, VOTE_SIGNAL_FUNDING, VOTE_OUTCOME_YES);
    const CGovernanceVote expired = SignedVote(TestOutpoint(8, 0x61), hash, VOTE_SIGNAL_FUNDING, VOTE_OUTCOME_YES);
    AddMasternode(TestOutpoint(8, 0x61));

    CGovernanceException exception;
    SetMockedTime(NOW - 601);
    EXPECT_FALSE(g_governanceManager.ProcessVote(nullptr, expired, exception, connman));
    SetMockedTime(NOW);
    EXPECT_FALSE(g_governanceManager.ProcessVote(nullptr, vote, exception, connman));
    EXPECT_EQ(exception.GetType(), GOVERNANCE_EXCEPTION_WARNING);
    EXPECT_EQ(exception.GetNodePenalty(), 0);
    EXPECT_NE(exception.GetMessage().find("CGovernanceManager::ProcessVote -- Unknown parent object , MN outpoint = " +
                                          voter.ToHashIndexString() + ", governance object hash = " + hash.ToString()),
              std::string::npos);
    // The same vote again is refused by the orphan cache, logged only under its category.
    {
        CConsoleLogCapture capture;
        EXPECT_FALSE(g_governanceManager.ProcessVote(nullptr, vote, exception, connman));
        EXPECT_EQ(capture.Finish().find("Unknown parent object"), std::string::npos);
    }

    ASSERT_TRUE(Add(trigger));
    const CGovernanceObject* pObj = g_governanceManager.FindObject(hash);
    EXPECT_EQ(pObj->GetAbsoluteYesCount(VOTE_SIGNAL_FUNDING), 1); // the expired one is dropped
    EXPECT_TRUE(g_governanceManager.HasVote(vote.ComputeHash()));
    EXPECT_FALSE(g_governanceManager.HasVote(expired.ComputeHash()));
    CDataStream ss(SER_NETWORK, PEER_PROTOCOL_VERSION);
    ASSERT_TRUE(g_governanceManager.WriteVote(vote.ComputeHash(), ss));
    CGovernanceVote read;
    ss >> read;
    EXPECT_EQ(read, vote);
    EXPECT_EQ(read.vchSig, vote.vchSig);
    ASSERT_EQ(g_governanceManager.ListVotes(hash).size(), 1u);

    // The current votes of every listed masternode, and of one.
    list.masternodes.erase(TestOutpoint(8, 0x61));
    // Every listed masternode with a vote on the object: the voter (the other voter is no longer listed).
    const auto all = g_governanceManager.ListCurrentVotes(hash, COutPoint());
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].vinMasternode.prevout, voter);
    const auto current = g_governanceManager.ListCurrentVotes(hash, voter);
    ASSERT_EQ(current.size(), 1u);
    EXPECT_EQ(current[0].nVoteOutcome, VOTE_OUTCOME_YES);
    EXPECT_EQ(current[0].nTime, NOW);
    EXPECT_TRUE(g_governanceManager.ListCurrentVotes(hash, TestOutpoint(9, 0x61)).empty());

    CDataStream so(SER_NETWORK, PEER_PROTOCOL_VERSION);
    ASSERT_TRUE(g_governanceManager.WriteObject(hash, so));
    EXPECT_FALSE(g_governanceManager.WriteObject(vote.ComputeHash(), so));
}

TEST_F(ManagerTest, ForgedCopyDoesNotShutOutTheGenuineVote)
{
    InstallGovernanceManagerView();
    CGovernanceObject trigger = Trigger(mn, 631408, AddressOf(41), "1");
    ASSERT_TRUE(Add(trigger));
    const COutPoint voter = TestOutpoint(7, 0x62);
    AddMasternode(voter);
    const CGovernanceVote genuine = SignedVote(voter, trigger.ComputeHash(), VOTE_SIGNAL_FUNDING, VOTE_OUTCOME_YES);
    CGovernanceVote forged = genuine;
    forged.vchSig[10] ^= 0x55;
    ASSERT_EQ(forged.ComputeHash(), genuine.ComputeHash());

    CGovernanceException exception;
    EXPECT_FALSE(g_governanceManager.ProcessVote(nullptr, forged, exception, connman));
    EXPECT_EQ(exception.GetNodePenalty(), 20);
    // The forged copy again: refused as seen before.
    CGovernanceException again;
    EXPECT_FALSE(g_governanceManager.ProcessVote(nullptr, forged, again, connman));
    EXPECT_EQ(again.GetType(), GOVERNANCE_EXCEPTION_PERMANENT_ERROR);
    EXPECT_EQ(again.GetNodePenalty(), 20);
    EXPECT_NE(again.GetMessage().find("CGovernanceManager::ProcessVote -- Old invalid vote , MN outpoint = "), std::string::npos);

    CGovernanceException accepted;
    EXPECT_TRUE(g_governanceManager.ProcessVote(nullptr, genuine, accepted, connman)) << accepted.GetMessage();
    EXPECT_EQ(g_governanceManager.FindObject(trigger.ComputeHash())->GetAbsoluteYesCount(VOTE_SIGNAL_FUNDING), 1);
    EXPECT_EQ(g_governanceManager.CountVotes(), 1);
}

TEST_F(ManagerTest, ObjectsAwaitingTheirMasternode)
{
    const COutPoint unknown = TestOutpoint(3, 0x63);
    list.collateral = GovernanceCollateralStatus::OK;
    std::vector<CGovernanceObject> waiting;
    for (int i = 0; i < 11; ++i) waiting.push_back(Trigger(unknown, 631408, AddressOf(41), "1", NOW + i));
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(g_governanceManager.AddObjectAwaitingMasternode(waiting[i], 5));
    EXPECT_FALSE(g_governanceManager.AddObjectAwaitingMasternode(waiting[10], 5));

    // Still unknown: kept.
    g_governanceManager.RetryObjectsAwaitingMasternode(connman);
    EXPECT_TRUE(g_governanceManager.IsAwaitingMasternode(waiting[0].ComputeHash()));

    // Listed now: admitted and no longer waiting; the count of the masternode is freed.
    AddMasternode(unknown);
    g_governanceManager.RetryObjectsAwaitingMasternode(connman);
    for (int i = 0; i < 10; ++i) {
        EXPECT_FALSE(g_governanceManager.IsAwaitingMasternode(waiting[i].ComputeHash()));
        EXPECT_TRUE(g_governanceManager.FindObject(waiting[i].ComputeHash()));
    }
    EXPECT_TRUE(g_governanceManager.AddObjectAwaitingMasternode(waiting[10], 5));

    // Expired entries are dropped (their relayer is not charged: our list may be the incomplete one).
    list.masternodes.erase(unknown);
    SetMockedTime(NOW + 601);
    g_governanceManager.RetryObjectsAwaitingMasternode(connman);
    EXPECT_FALSE(g_governanceManager.IsAwaitingMasternode(waiting[10].ComputeHash()));
    EXPECT_FALSE(g_governanceManager.FindObject(waiting[10].ComputeHash()));
}

TEST_F(ManagerTest, PostponedObjectsAreHeldAndServed)
{
    CGovernanceObject trigger = Trigger(mn, 631408, AddressOf(41), "1");
    g_governanceManager.PostponeObject(trigger);
    EXPECT_TRUE(g_governanceManager.IsPostponed(trigger.ComputeHash()));
    EXPECT_TRUE(g_governanceManager.HasObject(trigger.ComputeHash()));
    EXPECT_FALSE(g_governanceManager.FindObject(trigger.ComputeHash()));
    CDataStream ss(SER_NETWORK, PEER_PROTOCOL_VERSION);
    EXPECT_TRUE(g_governanceManager.WriteObject(trigger.ComputeHash(), ss));
    CGovernanceObject read;
    ss >> read;
    EXPECT_EQ(read.ComputeHash(), trigger.ComputeHash());
}

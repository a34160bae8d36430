#include <governance/vote.h>
#include <masternode/sync.h>
#include <net/net.h>
#include <net/protocol.h>
#include <primitives/streams.h>
#include <test/fixtures/log_capture.h>
#include <test/governance/governance_fixture.h>

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {
const std::string CONVERT_ERROR = "CGovernanceVote::ConvertVoteSignal: error : ";

class GovernanceVoteTest : public GovernanceTest
{
protected:
    const COutPoint outpoint = TestOutpoint(1);
    const uint256 parent = TestOutpoint(0, 0x22).hash;
};
} // namespace

TEST(GovernanceVoteTextTest, ConvertVoteSignal)
{
    struct Case {
        const char* text;
        int32_t signal;
        bool logged;
    };
    const Case cases[] = {
        {"funding", 1, false}, {"valid", 2, false}, {"delete", 3, false}, {"endorsed", 4, false},
        {"16", 16, false},     {"35", 35, false},   {"15", 0, false},     {"36", 0, false},
        {"-1", 0, false},      {"0", 0, false},     {"Funding", 0, true}, {"abc", 0, true},
        {" funding", 0, true}, {"", 0, true},       {"99999999999", 0, true},
    };
    for (const Case& c : cases) {
        CConsoleLogCapture capture;
        EXPECT_EQ(CGovernanceVote::ConvertVoteSignal(c.text), c.signal) << c.text;
        const std::string log = capture.Finish();
        EXPECT_EQ(log.find(CONVERT_ERROR) != std::string::npos, c.logged) << c.text << ": " << log;
    }
}

TEST(GovernanceVoteTextTest, OutcomesAndTexts)
{
    EXPECT_EQ(CGovernanceVote::ConvertVoteOutcome("yes"), 1);
    EXPECT_EQ(CGovernanceVote::ConvertVoteOutcome("no"), 2);
    EXPECT_EQ(CGovernanceVote::ConvertVoteOutcome("abstain"), 3);
    EXPECT_EQ(CGovernanceVote::ConvertVoteOutcome("YES"), 0);
    const std::vector<std::pair<int32_t, std::string>> signals = {
        {0, "NONE"}, {1, "FUNDING"},   {2, "VALID"},    {3, "DELETE"},    {4, "ENDORSED"}, {5, "NOOP1"},
        {15, "NOOP11"}, {16, "CUSTOM1"}, {35, "CUSTOM20"}, {36, "NONE"}, {-1, "NONE"},
    };
    for (const auto& s : signals) EXPECT_EQ(CGovernanceVote::SignalToString(s.first), s.second) << s.first;
    EXPECT_EQ(CGovernanceVote::OutcomeToString(0), "NONE");
    EXPECT_EQ(CGovernanceVote::OutcomeToString(3), "ABSTAIN");
    EXPECT_EQ(CGovernanceVote::OutcomeToString(4), "error");
    EXPECT_EQ(CGovernanceVote::OutcomeToString(-1), "error");
}

TEST_F(GovernanceVoteTest, WireFormHashAndSignedText)
{
    CGovernanceVote vote = SignedVote(outpoint, parent, VOTE_SIGNAL_FUNDING, VOTE_OUTCOME_NO);
    EXPECT_EQ(vote.vchSig.size(), 65u);
    CDataStream ss(SER_NETWORK, 0);
    ss << vote;
    ASSERT_EQ(ss.size(), 155u);
    const std::string wire = ss.str();
    // Outcome then signal on the wire.
    EXPECT_EQ(wire.substr(73, 4), std::string("\x02\x00\x00\x00", 4));
    EXPECT_EQ(wire.substr(77, 4), std::string("\x01\x00\x00\x00", 4));
    CGovernanceVote read;
    ss >> read;
    EXPECT_EQ(read, vote);
    EXPECT_EQ(read.vchSig, vote.vchSig);

    const uint256 hash = vote.ComputeHash();
    vote.vchSig.assign(65, 0x01);
    EXPECT_EQ(vote.ComputeHash(), hash);

    // Signal and outcome swapped: another vote, another hash.
    CGovernanceVote swapped = vote;
    std::swap(swapped.nVoteSignal, swapped.nVoteOutcome);
    EXPECT_NE(swapped.ComputeHash(), hash);

    EXPECT_EQ(vote.GetSignatureMessage(), outpoint.ToHashIndexString() + "|" + parent.ToString() + "|1|2|" + std::to_string(NOW));
    vote.nTime = -5;
    EXPECT_EQ(vote.GetSignatureMessage().substr(vote.GetSignatureMessage().size() - 3), "|-5");
    EXPECT_EQ(vote.ToString(), vote.vinMasternode.ToString() + ":-5:NO:FUNDING");
}

TEST_F(GovernanceVoteTest, IsValid)
{
    AddMasternode(outpoint);
    EXPECT_TRUE(SignedVote(outpoint, parent, 1, 1).IsValid(true));
    EXPECT_TRUE(SignedVote(outpoint, parent, 1, 1, NOW + 3600).IsValid(true));
    EXPECT_FALSE(SignedVote(outpoint, parent, 1, 1, NOW + 3601).IsValid(true));
    EXPECT_TRUE(SignedVote(outpoint, parent, 1, 1, 0).IsValid(true)); // no lower limit
    // Signed comparisons: negative values pass both tests.
    EXPECT_TRUE(SignedVote(outpoint, parent, -1, -1).IsValid(true));
    EXPECT_FALSE(SignedVote(outpoint, parent, 1, 4).IsValid(true));

    CGovernanceVote tampered = SignedVote(outpoint, parent, 1, 1);
    tampered.nVoteOutcome = 2;
    EXPECT_TRUE(tampered.IsValid(false));
    {
        CConsoleLogCapture capture;
        EXPECT_FALSE(tampered.IsValid(true));
        EXPECT_NE(capture.Finish().find("CGovernanceVote::IsValid -- VerifyMessage() failed, error: "), std::string::npos);
    }

    // The signal is tested before the masternode is looked up.
    const COutPoint unknown = TestOutpoint(9);
    CGovernanceVote badSignal = SignedVote(unknown, parent, 5, 1);
    CConsoleLogCapture capture({"gobject"});
    EXPECT_FALSE(badSignal.IsValid(false));
    EXPECT_FALSE(SignedVote(unknown, parent, 1, 1).IsValid(false));
    const std::string log = capture.Finish();
    EXPECT_NE(log.find("Client attempted to vote on invalid signal(5)"), std::string::npos);
    EXPECT_EQ(log.find("Unknown Masternode - " + unknown.ToHashIndexString()),
              log.rfind("Unknown Masternode - " + unknown.ToHashIndexString()));
    EXPECT_NE(log.find("Unknown Masternode - " + unknown.ToHashIndexString()), std::string::npos);
}

TEST_F(GovernanceVoteTest, SignFailsAgainstAnotherKey)
{
    CGovernanceVote vote(outpoint, parent, 1, 1);
    CConsoleLogCapture capture;
    EXPECT_FALSE(vote.Sign(key, TestKey(8).DerivePubKey()));
    EXPECT_NE(capture.Finish().find("CGovernanceVote::Sign -- VerifyMessage() failed, error: "), std::string::npos);
}

TEST_F(GovernanceVoteTest, OrderingIsTotalOverTheComparedFields)
{
    CGovernanceVote base(outpoint, parent, 1, 1);
    std::vector<CGovernanceVote> votes(9, base);
    votes[1].vinMasternode.prevout.n = 2;
    votes[2].vinMasternode.prevout.hash = TestOutpoint(0, 0x10).hash;
    votes[3].vinMasternode.scriptSig = CScript() << OP_1;
    votes[4].vinMasternode.scriptSig = CScript() << OP_1 << OP_2; // the shorter one, a prefix, first
    votes[5].vinMasternode.nSequence = 0;
    votes[6].nVoteSignal = 2;
    votes[7].nVoteOutcome = 2;
    votes[8].nTime = NOW + 1;
    for (size_t i = 0; i < votes.size(); i++) {
        for (size_t j = 0; j < votes.size(); j++) {
            const int relations = int(votes[i] < votes[j]) + int(votes[j] < votes[i]) + int(votes[i] == votes[j]);
            EXPECT_EQ(relations, 1) << i << " " << j;
        }
    }
    EXPECT_TRUE(votes[3] < votes[4]);
    EXPECT_EQ(std::set<CGovernanceVote>(votes.begin(), votes.end()).size(), votes.size());

    // The signature takes no part.
    CGovernanceVote signedCopy = base;
    signedCopy.vchSig.assign(65, 0x05);
    EXPECT_EQ(signedCopy, base);
    EXPECT_FALSE(signedCopy < base || base < signedCopy);
}

TEST_F(GovernanceVoteTest, RelayWaitsForTheSync)
{
    CConnman connman;
    CNode* oldPeer = new CNode(connman.NewPeerId(), 0, 0, INVALID_SOCKET, CPeerAddress(), "", false, false);
    CNode* peer = new CNode(connman.NewPeerId(), 0, 0, INVALID_SOCKET, CPeerAddress(), "", false, false);
    oldPeer->nPeerVersion = MIN_GOVERNANCE_PEER_PROTO_VERSION - 1;
    peer->nPeerVersion = MIN_GOVERNANCE_PEER_PROTO_VERSION;
    connman.AddPeerForTesting(oldPeer);
    connman.AddPeerForTesting(peer);
    auto queued = [](CNode* node) {
        LockGuard<RecursiveMutex> lock(node->cs_inventoryQueue);
        return node->vInventoryQueue;
    };
    const CGovernanceVote vote(outpoint, parent, 1, 1);
    vote.Relay(connman);
    EXPECT_TRUE(queued(peer).empty());
    list.fSyncFinished = true;
    vote.Relay(connman);
    ASSERT_EQ(queued(peer).size(), 1u);
    EXPECT_EQ(queued(peer)[0].type, MSG_GOVERNANCE_OBJECT_VOTE);
    EXPECT_EQ(queued(peer)[0].hash, vote.ComputeHash());
    EXPECT_TRUE(queued(oldPeer).empty());
    connman.StopNetworking();
}

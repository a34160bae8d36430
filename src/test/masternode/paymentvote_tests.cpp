#include <masternode/paymentvote.h>

#include <masternode/paymenthooks.h>
#include <masternode/payments.h>
#include <net/net.h>
#include <net/netbase.h>
#include <p2p/peerstate.h>
#include <net/protocol.h>
#include <primitives/streams.h>
#include <script/standard.h>
#include <test/fixtures/key_fixture.h>
#include <test/fixtures/log_capture.h>

#include <map>
#include <string>

#include <gtest/gtest.h>

namespace {

uint256 HashOf(unsigned char fill)
{
    uint256 h;
    for (unsigned char* p = h.begin(); p != h.end(); ++p) *p = fill;
    return h;
}

CScript KeyHashScript(unsigned char fill)
{
    CScript s;
    s << OP_DUP << OP_HASH160 << std::vector<unsigned char>(20, fill) << OP_EQUALVERIFY << OP_CHECKSIG;
    return s;
}

/** A masternode list and sync for the vote checks: ranks, protocols and states set per case. */
struct FakeList {
    std::map<COutPoint, CPaymentMasternodeInfo> infos;
    std::map<COutPoint, int> ranks;
    int nSyncStage = 999;
    bool fSporkPayUpdated = false;
    bool fFeeLockedIn = false;
    int nAsked = 0;

    void Install()
    {
        UpdatePaymentHooks([this](PaymentHooks& h) {
            h.syncStage = [this] { return nSyncStage; };
            h.sporkActive = [this](PaymentSpork s) { return s == PaymentSpork::PayUpdatedNodes && fSporkPayUpdated; };
            h.lookupMasternode = [this](const COutPoint& o, CPaymentMasternodeInfo& info) {
                auto it = infos.find(o);
                if (it == infos.end()) return false;
                info = it->second;
                return true;
            };
            h.masternodeRank = [this](const COutPoint& o, int& rank, int, int) {
                auto it = ranks.find(o);
                if (it == ranks.end()) return false;
                rank = it->second;
                return true;
            };
            h.askForMasternode = [this](CNode*, const COutPoint&, CConnman&) { nAsked++; };
            h.feeDeploymentLockedIn = [this] { return fFeeLockedIn; };
        });
    }
};

class PaymentVoteTest : public EllipticCurveTest
{
protected:
    void SetUp() override { list.Install(); }
    void TearDown() override
    {
        ResetPaymentHooks();
        fRunAsMasternode = false;
    }

    CMasternodePaymentVote VoteFrom(const COutPoint& voter, int nHeight) const
    {
        return CMasternodePaymentVote(CTxIn(voter, CScript(), 0xFFFFFFFF), nHeight, KeyHashScript(0x11));
    }

    FakeList list;
    CConnman connman;
};

TEST(PaymentVoteFormTest, SignedTextHasNoSeparators)
{
    const COutPoint voter(HashOf(0xab), 1);
    const CMasternodePaymentVote vote(CTxIn(voter, CScript(), 0xFFFFFFFF), 1200000, KeyHashScript(0x22));
    EXPECT_EQ(vote.GetSignedText(), voter.hash.ToString() + "-1" + "1200000" +
                                        "OP_DUP OP_HASH160 " + std::string(40, '2') + " OP_EQUALVERIFY OP_CHECKSIG");
    EXPECT_EQ(vote.ToString(), voter.hash.ToString() + "-1, 1200000, OP_DUP OP_HASH160 " + std::string(40, '2') +
                                   " OP_EQUALVERIFY OP_CHECKSIG, 0");
}

TEST(PaymentVoteFormTest, HashCoversPayeeHeightAndOutpointOnly)
{
    const CMasternodePaymentVote base(CTxIn(COutPoint(HashOf(1), 2), CScript(), 0xFFFFFFFF), 500, KeyHashScript(3));
    const uint256 h = base.GetHash();

    CMasternodePaymentVote same = base;
    same.vchSig.assign(65, 7);
    same.vinVoter.scriptSig = CScript() << OP_1;
    same.vinVoter.nSequence = 0;
    EXPECT_EQ(same.GetHash(), h);

    struct Change {
        const char* name;
        void (*apply)(CMasternodePaymentVote&);
    };
    const Change changes[] = {
        {"payee", [](CMasternodePaymentVote& v) { v.payee = KeyHashScript(4); }},
        {"height", [](CMasternodePaymentVote& v) { v.nBlockHeight++; }},
        {"txid", [](CMasternodePaymentVote& v) { v.vinVoter.prevout.hash = HashOf(9); }},
        {"index", [](CMasternodePaymentVote& v) { v.vinVoter.prevout.n++; }},
    };
    for (const Change& c : changes) {
        CMasternodePaymentVote v = base;
        c.apply(v);
        EXPECT_NE(v.GetHash(), h) << c.name;
    }
}

TEST(PaymentVoteFormTest, WireFormRoundTripsWithScriptAndSequence)
{
    CMasternodePaymentVote vote(CTxIn(COutPoint(HashOf(5), 3), CScript() << OP_2, 17), -4, KeyHashScript(6));
    vote.vchSig.assign(65, 0x5a);
    CDataStream s(SER_NETWORK, PEER_PROTOCOL_VERSION);
    s << vote;
    // outpoint 36, script 1+1, sequence 4, height 4, payee 1+25, signature 1+65
    EXPECT_EQ(s.size(), 36u + 2 + 4 + 4 + 26 + 66);
    CMasternodePaymentVote back;
    s >> back;
    EXPECT_EQ(back.vinVoter.scriptSig, vote.vinVoter.scriptSig);
    EXPECT_EQ(back.vinVoter.nSequence, 17u);
    EXPECT_EQ(back.nBlockHeight, -4);
    EXPECT_EQ(back.payee, vote.payee);
    EXPECT_EQ(back.vchSig, vote.vchSig);
    EXPECT_EQ(back.GetHash(), vote.GetHash());
    CDataStream cut(SER_NETWORK, PEER_PROTOCOL_VERSION);
    cut << vote;
    cut.resize(cut.size() - 1);
    EXPECT_THROW(cut >> back, CStreamFailure);
}

TEST_F(PaymentVoteTest, SignAndCheckSignatureWithBanScores)
{
    CKey key;
    key.GenerateNew(true);
    const CPubKey pubKey = key.DerivePubKey();
    CMasternodePaymentVote vote = VoteFrom(COutPoint(HashOf(1), 0), 1000);
    EXPECT_FALSE(vote.Sign()) << "no local masternode key";
    UpdatePaymentHooks([&](PaymentHooks& h) {
        h.localMasternodeKeys = [&](CKey& k, CPubKey& p) {
            k = key;
            p = pubKey;
            return true;
        };
    });
    ASSERT_TRUE(vote.Sign());
    EXPECT_EQ(vote.vchSig.size(), 65u);
    int nBan = -1;
    EXPECT_TRUE(vote.CheckSignature(pubKey, 999, nBan));
    EXPECT_EQ(nBan, 0);

    CKey other;
    other.GenerateNew(true);
    struct Case {
        int nReference;
        int nSyncStage;
        int nBan;
    };
    // Only a bad signature on a future height, once the list is synced, is punished.
    const Case cases[] = {{1000, 999, 0}, {999, 999, 20}, {999, 2, 0}, {1001, 999, 0}};
    for (const Case& c : cases) {
        list.nSyncStage = c.nSyncStage;
        CConsoleLogCapture log;
        EXPECT_FALSE(vote.CheckSignature(other.DerivePubKey(), c.nReference, nBan));
        EXPECT_EQ(nBan, c.nBan) << c.nReference << " " << c.nSyncStage;
        EXPECT_NE(log.Finish().find("ERROR: CMasternodePaymentVote::CheckSignature -- Got bad Masternode payment signature, masternode=" +
                                    vote.vinVoter.prevout.ToHashIndexString() + ", error: Keys don't match"),
                  std::string::npos);
    }
}

TEST_F(PaymentVoteTest, IsValidByVoterProtocolAndRank)
{
    const COutPoint voter(HashOf(2), 1);
    std::string strError;
    // Unknown voter: asked for once the list is synced.
    EXPECT_FALSE(VoteFrom(voter, 100).IsValid(nullptr, 100, strError, connman));
    EXPECT_EQ(strError, "Unknown Masternode: prevout=" + voter.ToHashIndexString());
    EXPECT_EQ(list.nAsked, 1);
    list.nSyncStage = 2;
    EXPECT_FALSE(VoteFrom(voter, 100).IsValid(nullptr, 100, strError, connman));
    EXPECT_EQ(list.nAsked, 1);
    list.nSyncStage = 999;

    list.infos[voter].nProtocolVersion = MIN_PAYMENT_PROTO_OLD;
    list.ranks[voter] = 1;
    EXPECT_TRUE(VoteFrom(voter, 100).IsValid(nullptr, 100, strError, connman));
    list.fSporkPayUpdated = true;
    strError.clear();
    EXPECT_FALSE(VoteFrom(voter, 100).IsValid(nullptr, 100, strError, connman));
    EXPECT_EQ(strError, "Masternode protocol is too old: nProtocolVersion=70206, nMinRequiredProtocol=70210");
    EXPECT_TRUE(VoteFrom(voter, 99).IsValid(nullptr, 100, strError, connman)) << "past heights need only the older protocol";
    list.fSporkPayUpdated = false;

    // A plain node takes an unranked voter's vote on a past height; a masternode checks the rank.
    list.ranks.erase(voter);
    EXPECT_TRUE(VoteFrom(voter, 99).IsValid(nullptr, 100, strError, connman));
    fRunAsMasternode = true;
    EXPECT_FALSE(VoteFrom(voter, 99).IsValid(nullptr, 100, strError, connman));
    fRunAsMasternode = false;

    struct Case {
        int nRank;
        int nHeight;
        const char* error;
        bool fLogged;
    };
    const Case cases[] = {
        {10, 101, "", false},
        {11, 101, "Masternode is not in the top 10 (11)", false},
        {20, 101, "Masternode is not in the top 10 (20)", false},
        {21, 101, "Masternode is not in the top 20 (21)", true},
        {21, 100, "Masternode is not in the top 10 (21)", false},
    };
    for (const Case& c : cases) {
        list.ranks[voter] = c.nRank;
        strError.clear();
        CConsoleLogCapture log;
        EXPECT_EQ(VoteFrom(voter, c.nHeight).IsValid(nullptr, 100, strError, connman), c.nRank <= 10);
        EXPECT_EQ(strError, c.error) << c.nRank;
        EXPECT_EQ(log.Finish().find("CMasternodePaymentVote::IsValid -- Error: ") != std::string::npos, c.fLogged) << c.nRank;
    }
}

TEST_F(PaymentVoteTest, FarOutsideVotersOnAFutureHeightCostTwentyOnlyOnceTheFeeDeploymentIsLockedIn)
{
    CNetworkAddress a;
    ASSERT_TRUE(ResolveHostAddress("10.9.8.7", a, false));
    CNode node(41, NODE_NETWORK, 0, INVALID_SOCKET, CPeerAddress(CNetworkEndpoint(a, 5555), NODE_NETWORK), "", true, false);
    CreatePeerState(node);
    const COutPoint voter(HashOf(3), 0);
    list.infos[voter].nProtocolVersion = MIN_PAYMENT_PROTO_NEW;
    list.ranks[voter] = 21;
    auto score = [&] {
        CPeerStateStats stats;
        EXPECT_TRUE(GetPeerStateStats(node.nPeerId, stats));
        return stats.nMisbehaviourScore;
    };
    std::string strError;
    EXPECT_FALSE(VoteFrom(voter, 101).IsValid(&node, 100, strError, connman));
    EXPECT_EQ(score(), 0);
    list.fFeeLockedIn = true;
    EXPECT_FALSE(VoteFrom(voter, 100).IsValid(&node, 100, strError, connman));
    EXPECT_EQ(score(), 0) << "the reference height itself is never punished";
    EXPECT_FALSE(VoteFrom(voter, 101).IsValid(&node, 100, strError, connman));
    EXPECT_EQ(score(), 20);
    bool fUpdate = false;
    FinalizePeer(node.nPeerId, fUpdate);
}

TEST_F(PaymentVoteTest, MinimumPaymentProtocolFollowsTheSpork)
{
    EXPECT_EQ(CMasternodePayments::GetMinPaymentProtocol(), 70206);
    list.fSporkPayUpdated = true;
    EXPECT_EQ(CMasternodePayments::GetMinPaymentProtocol(), 70210);
}

} // namespace

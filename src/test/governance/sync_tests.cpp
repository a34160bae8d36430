/*
 * Drives the governance manager through its message handler, request functions and clean-up pass,
 * with captured peers standing in for the network and a mocked clock for time. Most cases fill the
 * manager with Load, which feeds it a hand-built cache stream, then read what a peer was sent,
 * what was announced to it and its penalty score. The manager, the fulfilled-request tracker and
 * the masternode list are state shared with the base fixture, so set-up and tear-down clear the
 * tracker around each test. The last group runs on a temporary data directory and checks the cache
 * files byte for byte.
 */
#include <consensus/chainparams.h>
#include <governance/manager.h>
#include <masternode/sync.h>
#include <net/bloom.h>
#include <net/fulfilled.h>
#include <primitives/arith_uint256.h>
#include <storage/flatfilecache.h>
#include <test/fixtures/environment.h>
#include <test/fixtures/log_capture.h>
#include <test/governance/peer_fixture.h>
#include <test/governance/trigger_fixture.h>
#include <util/clientversion.h>
#include <util/time.h>
#include <util/ui_interface.h>

#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {
// Reading through `peers` uses up what it returns: Sent and Announced give only what has gathered
// since the last read. Tests that ask several times depend on this, and must read between two
// requests if they want to tell the answers apart.
class GovernanceSyncTest : public GovernanceManagerTest
{
protected:
    // The base set-up runs first, so the tracker and node mode set here are what the test starts
    // with. Both flags of SetNodeMode are off: neither a masternode nor a lite node.
    void SetUp() override
    {
        GovernanceManagerTest::SetUp();
        g_fulfilledRequests.Clear();
        g_governanceManager.SetNodeMode(false, false);
    }
    // The tracker is global and is cleared before the base is torn down, so a "govsync" marked as
    // served here cannot make a later test's first request look like a repeat.
    void TearDown() override
    {
        g_fulfilledRequests.Clear();
        GovernanceManagerTest::TearDown();
    }

    /** A proposal as a peer would carry it; nothing here checks its collateral. */
    CGovernanceObject Proposal(const std::string& name, int64_t nTime = NOW)
    {
        // The name goes into the hashed data, so proposals with different names get different
        // hashes, while the same name and time give the same hash again. Tests use this to name an
        // object the manager does not hold.
        const std::string json = "[[\"proposal\",{\"type\":1,\"name\":\"" + name + "\"}]]";
        CGovernanceObject proposal(uint256(), 1, nTime, uint256(), Hex(json));
        proposal.SetObjectType(GOVERNANCE_OBJECT_PROPOSAL);
        return proposal;
    }

    /** Replaces the manager's contents with the objects, as a cache file holding them would. */
    static void Load(const std::vector<CGovernanceObject>& objects)
    {
        // The fields must follow the order in which the manager reads its cache: version, one map,
        // the two bounded maps, the objects, then the trailing fields. The version has to be the
        // current one, since the manager comes out empty after reading another.
        CDataStream ss(SER_DISK, NODE_CLIENT_VERSION);
        ss << std::string(GOVERNANCE_CACHE_VERSION) << std::map<uint256, int64_t>()
           << CBoundedCacheMap<uint256, CGovernanceVote>(GOVERNANCE_CACHE_CAPACITY)
           << CGovernanceManager::OrphanVoteByParent(GOVERNANCE_CACHE_CAPACITY);
        // The objects are written the way a map is: a count, then pairs of key and value. The key
        // has to be the object's own hash, or a lookup by hash would miss it.
        WriteCompactSize(ss, objects.size());
        for (const CGovernanceObject& object : objects) ss << object.ComputeHash() << object;
        ss << std::map<uint256, int64_t>() << uint256() << int64_t(0) << std::map<COutPoint, CMasternodeObjectRates>();
        g_governanceManager.Unserialize(ss);
        // Runs after the read, as it does after a restart, because the stream carries the objects
        // but not what is built from them, such as the vote index and the triggers.
        g_governanceManager.PrepareAfterLoad();
    }

    // The handler takes a stream it can read from, so it gets a copy and the caller's payload
    // stays whole.
    void Receive(CNode* peer, const std::string& command, const CDataStream& payload)
    {
        CDataStream copy(payload);
        g_governanceManager.HandleMessage(peer, command, copy, connman);
    }
    // A null hash asks for the whole object list, any other hash for that one object and its
    // votes. The default filter has had nothing inserted, so it holds back no votes.
    CDataStream GovSync(const uint256& nProp, const CTxBloomFilter& filter = CTxBloomFilter(10, 0.01, 0, 1))
    {
        CDataStream ss(SER_NETWORK, PEER_PROTOCOL_VERSION);
        ss << nProp << filter;
        return ss;
    }
    /** Tells the manager it asked for the object, then hands it the object from the peer. */
    void ReceiveRequested(CNode* peer, const CGovernanceObject& object)
    {
        // This step records the hash as awaited. Without it the manager would log the object as
        // unrequested and drop it before any of the checks a test wants to reach.
        EXPECT_TRUE(g_governanceManager.ConfirmInventoryRequest(CInv(MSG_GOVERNANCE_OBJECT, object.ComputeHash())));
        CDataStream ss(SER_NETWORK, PEER_PROTOCOL_VERSION);
        ss << object;
        Receive(peer, NetMsgType::MNGOVERNANCEOBJECT, ss);
    }

    /** The "ssc" pairs among the messages, in order. */
    static std::vector<std::pair<int32_t, int32_t>> StatusCounts(const std::vector<CapturedMessage>& messages)
    {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const CapturedMessage& m : messages) {
            if (m.command != NetMsgType::SYNCSTATUSCOUNT) continue;
            // The payload is two 32-bit integers, an item code and a count. In the answers tested
            // here code 10 counts objects and code 11 counts votes, so one full answer adds two
            // pairs.
            CDataStream ss(m.payload.data(), m.payload.data() + m.payload.size(), SER_NETWORK, PEER_PROTOCOL_VERSION);
            int32_t nItem = 0, nCount = 0;
            ss >> nItem >> nCount;
            out.emplace_back(nItem, nCount);
        }
        return out;
    }
    static size_t CountOfType(const std::vector<CInv>& invs, int type)
    {
        size_t n = 0;
        // The comparison adds 1 for a match and 0 otherwise.
        for (const CInv& inv : invs) n += inv.type == type;
        return n;
    }
    /** The object hashes of the "govsync" messages among them. */
    static std::vector<uint256> AskedHashes(const std::vector<CapturedMessage>& messages)
    {
        std::vector<uint256> out;
        for (const CapturedMessage& m : messages) {
            if (m.command != NetMsgType::MNGOVERNANCESYNC) continue;
            uint256 hash;
            // The hash comes first in the payload whether or not a filter follows, so copying 32
            // bytes serves old and new peers alike. The payload must hold at least that many.
            std::memcpy(hash.begin(), m.payload.data(), 32);
            out.push_back(hash);
        }
        return out;
    }

    // Built on the same connman the tests hand to the manager, which is how messages sent through
    // it can be read back here.
    CapturedPeers peers{connman};
};
} // namespace

// ---- "govsync" answers ------------------------------------------------------------------

TEST_F(GovernanceSyncTest, WholeListSkipsDeletedObjectsAndIsLimitedPerExpiry)
{
    list.fSyncFinished = true;
    CGovernanceObject expired = Proposal("c");
    expired.SetExpired();
    // A deleted object is still held until clean-up erases it, so leaving it out of the answer is
    // a choice made while answering and not a result of its absence.
    expired.SetDeletionTime(NOW);
    Load({Proposal("a"), Proposal("b"), expired});
    CNode* peer = peers.Add(PEER_PROTOCOL_VERSION, 1);

    Receive(peer, NetMsgType::MNGOVERNANCESYNC, GovSync(uint256()));
    const std::vector<CInv> invs = CapturedPeers::Announced(peer);
    EXPECT_EQ(invs.size(), 2u);
    EXPECT_EQ(CountOfType(invs, MSG_GOVERNANCE_OBJECT), 2u);
    for (const CInv& inv : invs) EXPECT_NE(inv.hash, expired.ComputeHash());
    // Three objects are loaded and one is expired, which leaves 2 objects. The vote count is 0,
    // and it is sent even so, because a whole-list answer announces objects only.
    const std::vector<std::pair<int32_t, int32_t>> expected{{10, 2}, {11, 0}};
    EXPECT_EQ(StatusCounts(peers.Sent(peer)), expected);
    EXPECT_EQ(CapturedPeers::Score(peer), 0);

    // Again within the expiry: no answer, and the peer pays for it.
    Receive(peer, NetMsgType::MNGOVERNANCESYNC, GovSync(uint256()));
    EXPECT_TRUE(CapturedPeers::Announced(peer).empty());
    EXPECT_TRUE(peers.Sent(peer).empty());
    EXPECT_EQ(CapturedPeers::Score(peer), 20);

    // Past the expiry (five minutes off the main network) the list is served again.
    SelectChainParams("regtest");
    // Forgets the request served above, so the next one counts as a first request and its expiry
    // is set under the chain just selected.
    g_fulfilledRequests.Clear();
    Receive(peer, NetMsgType::MNGOVERNANCESYNC, GovSync(uint256()));
    SetMockedTime(NOW + Params().FulfilledRequestTtl() + 1);
    Receive(peer, NetMsgType::MNGOVERNANCESYNC, GovSync(uint256()));
    // Two answers were sent without a read in between, and each holds two counts: 2 * 2 = 4. The
    // score stays at the 20 from the earlier repeat, so neither request was taken as too early.
    EXPECT_EQ(StatusCounts(peers.Sent(peer)).size(), 4u);
    EXPECT_EQ(CapturedPeers::Score(peer), 20);
}

TEST_F(GovernanceSyncTest, OneObjectSendsTheVotesOutsideThePeersFilter)
{
    list.fSyncFinished = true;
    const CGovernanceObject proposal = Proposal("votes");
    const uint256 hash = proposal.ComputeHash();
    Load({proposal});
    VoteFunding(hash, 5, 0x71);
    const std::vector<CGovernanceVote> votes = g_governanceManager.ListVotes(hash);
    ASSERT_EQ(votes.size(), 5u);
    // The very low false positive rate matters: a chance match would hide one of the other three
    // votes and upset the counts. With votes 0 and 3 inserted, 5 - 2 = 3 votes are left to
    // announce.
    CTxBloomFilter filter(10, 0.000001, 5, 1);
    filter.InsertHash(votes[0].ComputeHash());
    filter.InsertHash(votes[3].ComputeHash());
    CNode* peer = peers.Add(PEER_PROTOCOL_VERSION, 2);

    // Asked twice: single-object requests are not limited, and the remembered signature checks
    // give the same answer as the first full check.
    for (int round = 0; round < 2; ++round) {
        Receive(peer, NetMsgType::MNGOVERNANCESYNC, GovSync(hash, filter));
        const std::vector<CInv> invs = CapturedPeers::Announced(peer);
        // One object and three votes. The object itself is expected first, ahead of its votes.
        ASSERT_EQ(invs.size(), 4u) << round;
        EXPECT_EQ(invs[0], CInv(MSG_GOVERNANCE_OBJECT, hash));
        EXPECT_EQ(CountOfType(invs, MSG_GOVERNANCE_OBJECT_VOTE), 3u);
        for (const CInv& inv : invs) {
            EXPECT_NE(inv.hash, votes[0].ComputeHash());
            EXPECT_NE(inv.hash, votes[3].ComputeHash());
        }
        const std::vector<std::pair<int32_t, int32_t>> expected{{10, 1}, {11, 3}};
        EXPECT_EQ(StatusCounts(peers.Sent(peer)), expected);
    }
    EXPECT_EQ(CapturedPeers::Score(peer), 0);

    // A masternode that now signs with another key: its remembered check no longer counts.
    list.masternodes[votes[1].vinMasternode.prevout] = TestKey(99).DerivePubKey();
    Receive(peer, NetMsgType::MNGOVERNANCESYNC, GovSync(hash, filter));
    EXPECT_EQ(CountOfType(CapturedPeers::Announced(peer), MSG_GOVERNANCE_OBJECT_VOTE), 2u);
    EXPECT_EQ(StatusCounts(peers.Sent(peer)), (std::vector<std::pair<int32_t, int32_t>>{{10, 1}, {11, 2}}));

    // An object that is not stored, or is deleted: no answer at all.
    Receive(peer, NetMsgType::MNGOVERNANCESYNC, GovSync(Proposal("unknown").ComputeHash(), filter));
    CGovernanceObject expired = Proposal("gone");
    expired.SetExpired();
    Load({expired});
    Receive(peer, NetMsgType::MNGOVERNANCESYNC, GovSync(expired.ComputeHash(), filter));
    // Covers both requests at once, as nothing was read after the first. Even the status counts
    // are missing, so the peer cannot tell an unknown object from a deleted one.
    EXPECT_TRUE(CapturedPeers::Announced(peer).empty());
    EXPECT_TRUE(peers.Sent(peer).empty());
}

TEST_F(GovernanceSyncTest, GovernanceMessagesNeedTheSyncAndARecentPeer)
{
    Load({Proposal("a")});
    struct Case {
        int nVersion;
        int nAsset;
        bool fLite;
        bool fAnswered;
    };
    // The second row is the one that gets an answer, and each of the others differs from it in one
    // field: the peer's version, the sync stage or the lite mode.
    const Case cases[] = {
        {70205, MASTERNODE_SYNC_FINISHED, false, false},
        {70206, MASTERNODE_SYNC_FINISHED, false, true},
        {70206, MASTERNODE_SYNC_GOVERNANCE, false, false},
        {70206, MASTERNODE_SYNC_WAITING, false, false},
        {70206, MASTERNODE_SYNC_FINISHED, true, false},
    };
    unsigned char host = 10;
    for (const Case& c : cases) {
        // The finished flag is derived from the stage, so the two ways of asking the list about
        // its progress agree in each case.
        list.fSyncFinished = c.nAsset == MASTERNODE_SYNC_FINISHED;
        list.nSyncAsset = c.nAsset;
        g_governanceManager.SetNodeMode(false, c.fLite);
        // Each case needs its own host, since served requests are remembered by address. Reusing
        // the address answered in the second case would make later ones silent because of the
        // repeat limit, and would cost that peer 20 points.
        CNode* peer = peers.Add(c.nVersion, host++);
        Receive(peer, NetMsgType::MNGOVERNANCESYNC, GovSync(uint256()));
        EXPECT_EQ(StatusCounts(peers.Sent(peer)).size(), c.fAnswered ? 2u : 0u) << c.nVersion << " " << c.nAsset;
        EXPECT_EQ(CapturedPeers::Score(peer), 0);
    }
}

TEST_F(GovernanceSyncTest, OversizedFilterIsRefused)
{
    list.fSyncFinished = true;
    Load({Proposal("a")});
    CNode* peer = peers.Add(PEER_PROTOCOL_VERSION, 3);
    CDataStream ss(SER_NETWORK, PEER_PROTOCOL_VERSION);
    // The filter is written field by field: one byte of data, the number of hash functions, the
    // tweak and the flags. The data is tiny; the million hash functions are what puts it over the
    // limit.
    ss << Proposal("a").ComputeHash() << std::vector<unsigned char>(1, 0) << uint32_t(1000000) << uint32_t(0) << uint8_t(0);
    Receive(peer, NetMsgType::MNGOVERNANCESYNC, ss);
    EXPECT_TRUE(peers.Sent(peer).empty());
    // The refusal costs 100 at once, against 20 for a repeated list request, and the object is not
    // sent although it is held.
    EXPECT_EQ(CapturedPeers::Score(peer), 100);
}

// ---- Asking peers -------------------------------------------------------------------------

TEST_F(GovernanceSyncTest, RequestCarriesTheFilterOfTheVotesHeld)
{
    const CGovernanceObject proposal = Proposal("filtered");
    const uint256 hash = proposal.ComputeHash();
    Load({proposal});
    VoteFunding(hash, 2, 0x72);
    const std::vector<CGovernanceVote> votes = g_governanceManager.ListVotes(hash);
    CNode* oldPeer = peers.Add(70205, 4);
    CNode* peer = peers.Add(PEER_PROTOCOL_VERSION, 5);

    // The last argument asks for a filter of the votes held. This peer's version is below 70206,
    // so the filter is left out even though votes exist.
    g_governanceManager.RequestGovernanceObject(oldPeer, hash, connman, true);
    std::vector<CapturedMessage> sent = peers.Sent(oldPeer);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].payload.size(), 32u) << "an old peer gets the hash alone";

    g_governanceManager.RequestGovernanceObject(peer, hash, connman, true);
    sent = peers.Sent(peer);
    ASSERT_EQ(sent.size(), 1u);
    CDataStream ss(sent[0].payload.data(), sent[0].payload.data() + sent[0].payload.size(), SER_NETWORK,
                   PEER_PROTOCOL_VERSION);
    uint256 asked;
    CTxBloomFilter filter;
    ss >> asked >> filter;
    EXPECT_EQ(asked, hash);
    EXPECT_EQ(filter.GetFlags(), 1);
    // The full and empty marks are not part of the serialised form and have to be worked out from
    // the bytes. A filter still marked as full matches any hash, and the checks that follow would
    // then prove nothing.
    filter.RecomputeEmptyFull();
    for (const CGovernanceVote& vote : votes) EXPECT_TRUE(filter.ContainsHash(vote.ComputeHash()));
    EXPECT_FALSE(filter.IsFull());

    // Without the filter, or for an object not held: the empty filter.
    for (const uint256& nHash : {hash, Proposal("other").ComputeHash()}) {
        // The flag is false for the object held and true for the other one. So the empty filter
        // comes once because none was wanted, and once because there are no votes to put in it.
        g_governanceManager.RequestGovernanceObject(peer, nHash, connman, nHash != hash);
        sent = peers.Sent(peer);
        ASSERT_EQ(sent.size(), 1u);
        // The ten zero bytes are an empty filter: 1 for the data length, 4 for the hash function
        // count, 4 for the tweak and 1 for the flags.
        EXPECT_EQ(sent[0].payload, std::string(reinterpret_cast<const char*>(nHash.begin()), 32) + std::string(10, '\0'));
    }
    // There is nothing to read back here: the case passes if a null peer is tolerated and the call
    // returns.
    g_governanceManager.RequestGovernanceObject(nullptr, hash, connman);
}

TEST_F(GovernanceSyncTest, ObjectsPerRoundFollowTheNetworkAndTheList)
{
    struct Case {
        const char* network;
        int nMasternodes;
        size_t nAsked;
    };
    // Ten objects are held in each case. On the test network a longer list means fewer objects per
    // round, from all 10 down to 1 but not to none, and a list size of 0 must not break the sum.
    // The main network asks for 1 where the test network asks for 4.
    const Case cases[] = {{"test", 500, 4}, {"test", 3000, 1}, {"test", 1, 10}, {"test", 0, 10}, {"main", 500, 1}};
    unsigned char host = 20;
    for (const Case& c : cases) {
        SelectChainParams(c.network);
        list.nListSize = c.nMasternodes;
        std::vector<CGovernanceObject> objects;
        for (int i = 0; i < 10; ++i) objects.push_back(Proposal("p" + std::to_string(i)));
        // The ten proposals have the same hashes in each case, so each case starts over from an
        // empty manager before loading them.
        Reset();
        Load(objects);
        CNode* peer = peers.Add(PEER_PROTOCOL_VERSION, host++);
        const int nLeft = g_governanceManager.RequestGovernanceObjectVotes(std::vector<CNode*>{peer}, connman);
        EXPECT_EQ(AskedHashes(peers.Sent(peer)).size(), c.nAsked) << c.network << " " << c.nMasternodes;
        // The return value is the number of objects still to be asked for. With 500 masternodes on
        // the test network 4 are asked, so 10 - 4 = 6 are left.
        EXPECT_EQ(nLeft, static_cast<int>(10 - c.nAsked)) << c.network << " " << c.nMasternodes;
    }

    // The failure answers.
    EXPECT_EQ(g_governanceManager.RequestGovernanceObjectVotes(std::vector<CNode*>{}, connman), -1);
    EXPECT_EQ(g_governanceManager.RequestGovernanceObjectVotes(peers.Add(70205, host++), connman), -3);
    Reset();
    EXPECT_EQ(g_governanceManager.RequestGovernanceObjectVotes(peers.Add(PEER_PROTOCOL_VERSION, host++), connman), -2);
}

TEST_F(GovernanceSyncTest, TriggersAreAskedForFirst)
{
    std::vector<CGovernanceObject> objects;
    std::set<uint256> triggers;
    for (int i = 0; i < 3; ++i) {
        // A different block height for each trigger gives each its own hash; with equal ones the
        // set would hold fewer than three.
        objects.push_back(Trigger(mn, 631408 + i, AddressOf(41), "1"));
        triggers.insert(objects.back().ComputeHash());
    }
    for (int i = 0; i < 4; ++i) objects.push_back(Proposal("p" + std::to_string(i)));
    Load(objects);
    CNode* peer = peers.Add(PEER_PROTOCOL_VERSION, 30);
    std::vector<uint256> order;
    // Hashes are gathered in the order they were asked for, so the check holds however the seven
    // requests are spread over the rounds.
    for (int round = 0; round < 7; ++round) {
        g_governanceManager.RequestGovernanceObjectVotes(std::vector<CNode*>{peer}, connman);
        for (const uint256& hash : AskedHashes(peers.Sent(peer))) order.push_back(hash);
    }
    ASSERT_EQ(order.size(), 7u);
    // Positions 0 to 2 must be triggers and 3 to 6 must not be. The order inside each group is
    // left open.
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(triggers.count(order[i]) != 0, i < 3) << i;
    EXPECT_EQ(std::set<uint256>(order.begin(), order.end()).size(), 7u) << "each asked once";
}

TEST_F(GovernanceSyncTest, AnObjectIsAskedOfThreePeersAnHour)
{
    SelectChainParams("test");
    CGovernanceObject expired = Proposal("gone");
    expired.SetExpired();
    // At NOW the deletion is exactly 600 seconds old, which is just enough for the clean-up
    // further down to erase the object. Until then it is still asked for like the other.
    expired.SetDeletionTime(NOW - 600);
    const CGovernanceObject kept = Proposal("kept");
    Load({kept, expired});
    std::vector<CNode*> four;
    for (unsigned char host = 40; host < 44; ++host) four.push_back(peers.Add(PEER_PROTOCOL_VERSION, host));
    // Skipped whatever the object: a masternode connection and a peer with a full request set.
    CNode* masternode = peers.Add(PEER_PROTOCOL_VERSION, 44);
    masternode->fMasternode = true;
    CNode* busy = peers.Add(PEER_PROTOCOL_VERSION, 45);
    {
        LockGuard<RecursiveMutex> lock(busy->cs_inventoryQueue);
        // The bound is inclusive, so this inserts one hash more than GOVERNANCE_MAX_PEER_ASK_FOR.
        // The lock is held because setAskFor belongs to the inventory queue.
        for (uint32_t i = 0; i <= GOVERNANCE_MAX_PEER_ASK_FOR; ++i) busy->setAskFor.insert(Uint256FromArith(arith_uint256(i)));
    }
    // The two peers to be skipped come first. If either were counted as asked, it would use up one
    // of the three places and one of the first three ordinary peers would get less.
    std::vector<CNode*> all{masternode, busy};
    all.insert(all.end(), four.begin(), four.end());

    auto askedOf = [&](CNode* node) { return AskedHashes(peers.Sent(node)).size(); };
    EXPECT_EQ(g_governanceManager.RequestGovernanceObjectVotes(all, connman), 0);
    EXPECT_EQ(askedOf(masternode), 0u);
    EXPECT_EQ(askedOf(busy), 0u);
    // Each object of the first three peers; the fourth is not needed.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(askedOf(four[i]), 2u) << i;
    EXPECT_EQ(askedOf(four[3]), 0u);
    // Counts objects, not requests: six messages went out, but for two hashes.
    EXPECT_EQ(g_governanceManager.CountAskedRecently(), 2u);

    // Within the hour nothing more; the key of an object that was erased goes.
    g_governanceManager.UpdateCachesAndClean();
    ASSERT_FALSE(g_governanceManager.FindObject(expired.ComputeHash()));
    // Exactly 3600 seconds later still counts as within the hour; the limit lifts one second after
    // that.
    SetMockedTime(NOW + 3600);
    // The result is 0 although nothing is sent, so 0 means no object is left to ask about and not
    // that a request went out.
    EXPECT_EQ(g_governanceManager.RequestGovernanceObjectVotes(all, connman), 0);
    for (CNode* node : four) EXPECT_EQ(askedOf(node), 0u);
    EXPECT_EQ(g_governanceManager.CountAskedRecently(), 1u);

    // Once the hour has passed the same peers may be asked again.
    SetMockedTime(NOW + 3601);
    g_governanceManager.RequestGovernanceObjectVotes(all, connman);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(AskedHashes(peers.Sent(four[i])), std::vector<uint256>{kept.ComputeHash()});
}

TEST_F(GovernanceSyncTest, APeerIsNotAskedTwiceWithinTheHour)
{
    SelectChainParams("test");
    const CGovernanceObject proposal = Proposal("one");
    Load({proposal});
    CNode* first = peers.Add(PEER_PROTOCOL_VERSION, 50);
    CNode* inbound = peers.Add(PEER_PROTOCOL_VERSION, 51, true);
    g_governanceManager.SetNodeMode(true, false);
    // Both peers are offered in one call, so the inbound one is passed over because of the node's
    // mode, set just before, and not for lack of a chance.
    g_governanceManager.RequestGovernanceObjectVotes(std::vector<CNode*>{first, inbound}, connman);
    EXPECT_EQ(AskedHashes(peers.Sent(first)).size(), 1u);
    EXPECT_TRUE(peers.Sent(inbound).empty()) << "a masternode does not ask its inbound peers";
    // Two peer entries leave the object in the round, but the peer already asked is skipped.
    EXPECT_EQ(g_governanceManager.RequestGovernanceObjectVotes(first, connman), 0);
    EXPECT_TRUE(peers.Sent(first).empty());
}

// ---- Announcements and received objects ----------------------------------------------------

TEST_F(GovernanceSyncTest, AnnouncementsAreFetchedFromTheGovernanceStageOn)
{
    const CGovernanceObject held = Trigger(mn, 631408, AddressOf(41), "1");
    ASSERT_TRUE(Add(held));
    const CInv newObject(MSG_GOVERNANCE_OBJECT, Proposal("new").ComputeHash());
    list.nSyncAsset = MASTERNODE_SYNC_MNW;
    // A refusal must leave no trace: the next line checks that the hash was not recorded as
    // awaited.
    EXPECT_FALSE(g_governanceManager.ConfirmInventoryRequest(newObject));
    EXPECT_FALSE(g_governanceManager.ConsumeObjectRequest(newObject.hash));
    list.nSyncAsset = MASTERNODE_SYNC_GOVERNANCE;
    EXPECT_TRUE(g_governanceManager.ConfirmInventoryRequest(newObject));
    EXPECT_TRUE(g_governanceManager.ConfirmInventoryRequest(newObject)) << "asked once more, still awaited";
    EXPECT_FALSE(g_governanceManager.ConfirmInventoryRequest(CInv(MSG_GOVERNANCE_OBJECT, held.ComputeHash())));
    // The hash is the one just accepted as an object, so the inventory type alone makes the
    // difference.
    EXPECT_FALSE(g_governanceManager.ConfirmInventoryRequest(CInv(MSG_TX, newObject.hash)));
    // The hash was confirmed twice but can be consumed only once, so repeated announcements do not
    // add up to several permits.
    EXPECT_TRUE(g_governanceManager.ConsumeObjectRequest(newObject.hash));
    EXPECT_FALSE(g_governanceManager.ConsumeObjectRequest(newObject.hash)) << "an awaited hash is consumed once";

    // The vote announcement borrows the hash of a held object on purpose. The object was refused
    // above as already held, yet the same hash is wanted as a vote, and failing to consume it as
    // an object must leave it awaited as a vote.
    const CInv vote(MSG_GOVERNANCE_OBJECT_VOTE, held.ComputeHash());
    EXPECT_TRUE(g_governanceManager.ConfirmInventoryRequest(vote));
    EXPECT_FALSE(g_governanceManager.ConsumeObjectRequest(vote.hash)) << "votes and objects are awaited apart";
    EXPECT_TRUE(g_governanceManager.ConsumeVoteRequest(vote.hash));
}

TEST_F(GovernanceSyncTest, ReceivedObjectsTakeTheirRoute)
{
    list.fSyncFinished = true;
    CNode* peer = peers.Add(PEER_PROTOCOL_VERSION, 60);

    // Not asked for: logged, not stored, no penalty.
    const CGovernanceObject unrequested = Trigger(mn, 631408, AddressOf(41), "1");
    {
        CConsoleLogCapture capture;
        CDataStream ss(SER_NETWORK, PEER_PROTOCOL_VERSION);
        ss << unrequested;
        Receive(peer, NetMsgType::MNGOVERNANCEOBJECT, ss);
        EXPECT_NE(capture.Finish().find("MNGOVERNANCEOBJECT -- Received unrequested object: " +
                                        unrequested.ComputeHash().ToString()),
                  std::string::npos);
    }
    EXPECT_FALSE(g_governanceManager.FindObject(unrequested.ComputeHash()));

    // Asked for: stored; the same copy again is unrequested, as the awaited hash was consumed.
    ReceiveRequested(peer, unrequested);
    EXPECT_TRUE(g_governanceManager.FindObject(unrequested.ComputeHash()));

    // Signed by an unknown masternode whose collateral exists: ten wait, the eleventh is asked again.
    const COutPoint unknown = TestOutpoint(9, 0x64);
    // The outpoint is not in the masternode list but its collateral is reported as good. That
    // combination makes the manager hold the object until the masternode turns up.
    list.collateral = GovernanceCollateralStatus::OK;
    for (int i = 0; i < 10; ++i) {
        // Stepping the time back by one second gives each trigger its own hash; otherwise the
        // second would be a copy of the first.
        const CGovernanceObject waiting = Trigger(unknown, 631408, AddressOf(41), "1", NOW - i);
        ReceiveRequested(peer, waiting);
        EXPECT_TRUE(g_governanceManager.IsAwaitingMasternode(waiting.ComputeHash())) << i;
    }
    const CGovernanceObject eleventh = Trigger(unknown, 631408, AddressOf(41), "1", NOW - 10);
    ReceiveRequested(peer, eleventh);
    EXPECT_FALSE(g_governanceManager.IsAwaitingMasternode(eleventh.ComputeHash()));
    {
        LockGuard<RecursiveMutex> lock(peer->cs_inventoryQueue);
        // The object beyond the limit is not kept, but its hash is queued again for the same peer,
        // so it can be fetched later. None of the eleven costs the peer anything.
        EXPECT_EQ(peer->setAskFor.count(eleventh.ComputeHash()), 1u);
    }
    EXPECT_EQ(CapturedPeers::Score(peer), 0);

    // Signed with a key that is not the masternode's: invalid, and the sender pays.
    CGovernanceObject forged = Trigger(mn, 631409, AddressOf(41), "1");
    // Signing again with another key leaves a signature that is well formed but not the
    // masternode's. The height differs from the stored trigger's, so the object is refused for its
    // signature and not as one already seen.
    ASSERT_TRUE(forged.Sign(TestKey(55), TestKey(55).DerivePubKey()));
    ReceiveRequested(peer, forged);
    EXPECT_FALSE(g_governanceManager.FindObject(forged.ComputeHash()));
    EXPECT_EQ(CapturedPeers::Score(peer), 20);
}

TEST_F(GovernanceSyncTest, RefusedVotesCostThePenaltyOnlyOnceSynced)
{
    InstallGovernanceManagerView();
    const CGovernanceObject trigger = Trigger(mn, 631408, AddressOf(41), "1");
    ASSERT_TRUE(Add(trigger));
    const COutPoint voter = TestOutpoint(7, 0x65);
    AddMasternode(voter);
    CGovernanceVote forged = SignedVote(voter, trigger.ComputeHash(), VOTE_SIGNAL_FUNDING, VOTE_OUTCOME_YES);
    // The signature is altered after signing, so the voter is known and only the signature check
    // can fail.
    forged.vchSig[5] ^= 0x21;
    CNode* peer = peers.Add(PEER_PROTOCOL_VERSION, 61);
    auto receive = [&](const CGovernanceVote& vote) {
        // This must succeed for the second delivery too: the first one consumed the awaited hash
        // and the refused vote was not stored, so the vote is still wanted.
        EXPECT_TRUE(g_governanceManager.ConfirmInventoryRequest(CInv(MSG_GOVERNANCE_OBJECT_VOTE, vote.ComputeHash())));
        CDataStream ss(SER_NETWORK, PEER_PROTOCOL_VERSION);
        ss << vote;
        Receive(peer, NetMsgType::MNGOVERNANCEOBJECTVOTE, ss);
    };
    list.nSyncAsset = MASTERNODE_SYNC_GOVERNANCE;
    receive(forged);
    EXPECT_EQ(CapturedPeers::Score(peer), 0);
    list.fSyncFinished = true;
    receive(forged);
    EXPECT_EQ(CapturedPeers::Score(peer), 20);
}

// ---- Postponed objects and second relays ----------------------------------------------------

TEST_F(GovernanceSyncTest, AScheduledRelayGoesOnceWithinTheMargin)
{
    CNode* peer = peers.Add(PEER_PROTOCOL_VERSION, 70);
    // At NOW the trigger lies 3570 seconds ahead, which is accepted but too far ahead to relay. At
    // NOW + 30 it is 3540 ahead and goes out. Relaying too early could reach peers whose clocks
    // run behind.
    const CGovernanceObject ahead = Trigger(mn, 631408, AddressOf(41), "1", NOW + 3570);
    const uint256 hash = ahead.ComputeHash();
    ASSERT_TRUE(Add(ahead));
    ASSERT_TRUE(g_governanceManager.IsScheduledForRelay(hash));
    list.fSyncFinished = true;

    g_governanceManager.CheckPostponedObjects(connman);
    EXPECT_TRUE(CapturedPeers::Announced(peer).empty());
    EXPECT_TRUE(g_governanceManager.IsScheduledForRelay(hash));

    SetMockedTime(NOW + 30);
    g_governanceManager.CheckPostponedObjects(connman);
    EXPECT_EQ(CapturedPeers::Announced(peer), std::vector<CInv>{CInv(MSG_GOVERNANCE_OBJECT, hash)});
    EXPECT_FALSE(g_governanceManager.IsScheduledForRelay(hash));
    g_governanceManager.CheckPostponedObjects(connman);
    EXPECT_TRUE(CapturedPeers::Announced(peer).empty());
}

// ---- Clean-up -------------------------------------------------------------------------------

TEST_F(GovernanceSyncTest, ErasedHashesAreRefusedForTheirTime)
{
    CGovernanceObject proposal = Proposal("deleted");
    proposal.SetExpired();
    proposal.SetDeletionTime(NOW - 600);
    CGovernanceObject trigger = Trigger(mn, 631408, AddressOf(41), "1", NOW - 100);
    trigger.SetExpired();
    // Only 599 seconds have passed at NOW, one short of the 600 needed, so the trigger outlives
    // the first clean-up and goes one second later.
    trigger.SetDeletionTime(NOW - 599);
    Load({proposal, trigger});

    // Not yet 600 seconds since the trigger's deletion: only the proposal goes.
    g_governanceManager.UpdateCachesAndClean();
    int64_t nExpiry = 0;
    ASSERT_TRUE(g_governanceManager.GetErasedExpiry(proposal.ComputeHash(), nExpiry));
    // The largest value stands for no expiry: a deleted proposal stays refused for good.
    EXPECT_EQ(nExpiry, std::numeric_limits<int64_t>::max());
    EXPECT_TRUE(g_governanceManager.FindObject(trigger.ComputeHash()));

    SetMockedTime(NOW + 1);
    g_governanceManager.UpdateCachesAndClean();
    const int64_t nCycle = CGovernanceManager::GetCycleSeconds(-1);
    ASSERT_TRUE(g_governanceManager.GetErasedExpiry(trigger.ComputeHash(), nExpiry));
    // The time is counted from the trigger's creation at NOW - 100, not from its deletion: two
    // cycles plus 600 seconds.
    EXPECT_EQ(nExpiry, NOW - 100 + 2 * nCycle + 600);
    // The list hears of each erased object once, in the order in which the two clean-ups erased
    // them.
    EXPECT_EQ(list.forgotten, (std::vector<uint256>{proposal.ComputeHash(), trigger.ComputeHash()}));

    // An erased hash is refused as seen.
    list.fSyncFinished = true;
    CNode* peer = peers.Add(PEER_PROTOCOL_VERSION, 80);
    {
        CConsoleLogCapture capture;
        CDebugCategories categories({"gobject"});
        // The announcement is still accepted, since the object is no longer held. The erased hash
        // takes effect only when the object itself arrives.
        ReceiveRequested(peer, trigger);
        EXPECT_NE(capture.Finish().find("Received already seen object: " + trigger.ComputeHash().ToString()),
                  std::string::npos);
    }

    // Past its time the trigger's hash is forgotten (a copy then fails the rate check as too old);
    // the proposal's stays for good.
    SetMockedTime(nExpiry + 1);
    // nExpiry still holds the trigger's time from above, so the clock now stands one second past
    // it and this pass drops the hash.
    g_governanceManager.UpdateCachesAndClean();
    EXPECT_FALSE(g_governanceManager.GetErasedExpiry(trigger.ComputeHash(), nExpiry));
    EXPECT_TRUE(g_governanceManager.GetErasedExpiry(proposal.ComputeHash(), nExpiry));
    {
        CConsoleLogCapture capture;
        ReceiveRequested(peer, trigger);
        EXPECT_NE(capture.Finish().find("rejected due to too old timestamp"), std::string::npos);
    }
    EXPECT_FALSE(g_governanceManager.FindObject(trigger.ComputeHash()));
}

TEST_F(GovernanceSyncTest, ALoneWatchdogNeverExpires)
{
    const CGovernanceObject first = Watchdog(mn, NOW);
    ASSERT_TRUE(Add(first));
    SetMockedTime(NOW + 100000);
    g_governanceManager.UpdateCachesAndClean();
    ASSERT_TRUE(g_governanceManager.FindObject(first.ComputeHash()));
    EXPECT_FALSE(g_governanceManager.FindObject(first.ComputeHash())->IsSetExpired());
    EXPECT_EQ(g_governanceManager.GetCurrentWatchdogHash(), first.ComputeHash());

    // With a second one the first expires, and is erased 600 seconds later.
    const CGovernanceObject second = Watchdog(mn, NOW + 100000);
    ASSERT_TRUE(Add(second));
    // This pass only marks the first watchdog as expired, now that a newer one has taken its
    // place. It is still found afterwards, and the 600 seconds run from here to NOW + 100600.
    g_governanceManager.UpdateCachesAndClean();
    ASSERT_TRUE(g_governanceManager.FindObject(first.ComputeHash()));
    SetMockedTime(NOW + 100600);
    g_governanceManager.UpdateCachesAndClean();
    EXPECT_FALSE(g_governanceManager.FindObject(first.ComputeHash()));
    EXPECT_EQ(g_governanceManager.GetCurrentWatchdogHash(), second.ComputeHash());
    EXPECT_EQ(g_governanceManager.SummaryString(),
              "Governance Objects: 1 (Proposals: 0, Triggers: 0, Watchdogs: 1/1, Other: 0; Erased: 1), Votes: 0");
}

TEST_F(GovernanceSyncTest, CleanUpRecountsTheObjectsTheListMarked)
{
    const CGovernanceObject proposal = Proposal("recount");
    Load({proposal});
    VoteFunding(proposal.ComputeHash(), 3, 0x73);
    ASSERT_EQ(g_governanceManager.CountIndexedVotes(), 3);
    // The outpoint carries the same 0x73 given to VoteFunding, so this removes one of the three
    // voters. Its vote must go in the recount, leaving 3 - 1 = 2.
    list.masternodes.erase(TestOutpoint(100, 0x73));
    list.dirty.push_back(proposal.ComputeHash());
    g_governanceManager.UpdateCachesAndClean();
    EXPECT_EQ(g_governanceManager.FindObject(proposal.ComputeHash())->GetAbsoluteYesCount(VOTE_SIGNAL_FUNDING), 2);
    EXPECT_EQ(g_governanceManager.ListVotes(proposal.ComputeHash()).size(), 2u);
    // The marked hashes are taken off the list as they are handled, so a later clean-up does not
    // recount them again.
    EXPECT_TRUE(list.dirty.empty());
}

// ---- The cache files ------------------------------------------------------------------------

namespace {
// Adds a data directory of its own for each test, so that dumping and loading work on real files
// and leave nothing behind for the next test.
class GovernanceCacheFileTest : public GovernanceSyncTest
{
protected:
    void SetUp() override
    {
        GovernanceSyncTest::SetUp();
        SetCommandLine({"-datadir=" + dir.Path().string()});
        // The data directory is remembered once looked up. It has to be forgotten after the option
        // changes and before the next lookup, or the files would land in the earlier directory.
        ResetDataDirectoryCache();
        boost::filesystem::create_directories(GetDataDirectory());
    }
    void TearDown() override
    {
        // Undone in the same order, so no later test is pointed at a directory that is about to
        // vanish.
        SetCommandLine({});
        ResetDataDirectoryCache();
        GovernanceSyncTest::TearDown();
    }
    static std::string Bytes(const CGovernanceManager& manager)
    {
        CDataStream ss(SER_DISK, NODE_CLIENT_VERSION);
        ss << manager;
        return ss.str();
    }
    // As a member it exists before SetUp uses its path and is destroyed only after TearDown has
    // run.
    ScopedTempDir dir;
};
} // namespace

TEST_F(GovernanceCacheFileTest, EmptyFormsAndFileSizes)
{
    CGovernanceManager fresh;
    const std::string bytes = Bytes(fresh);
    ASSERT_EQ(bytes.size(), 92u);
    const std::string cache = std::string("\x40\x42\x0f\x00", 4) + std::string(5, '\0');
    // The 92 bytes are 1 + 29 for the version, 1 for an empty map, 9 for each bounded map, then 43
    // zeros: two empty maps, a null hash of 32, a time of 8 and one more empty map.
    EXPECT_EQ(bytes, std::string(1, 29) + GOVERNANCE_CACHE_VERSION + std::string(1, '\0') + cache + cache +
                         std::string(2 + 32 + 8 + 1, '\0'));

    CFulfilledRequestTracker tracker;
    CDataStream ss(SER_DISK, NODE_CLIENT_VERSION);
    ss << tracker;
    EXPECT_EQ(ss.str(), std::string(1, '\0'));

    ASSERT_TRUE(DumpGovernanceCache());
    ASSERT_TRUE(DumpFulfilledRequestCache());
    // The global manager must be empty here, as nothing was loaded. The file adds 57 bytes around
    // the 92 of the manager, and 56 around the single byte of the tracker.
    EXPECT_EQ(ReadWholeFile(GetDataDirectory() / "governance.dat").size(), 149u);
    EXPECT_EQ(ReadWholeFile(GetDataDirectory() / "netfulfilled.dat").size(), 57u);
}

TEST_F(GovernanceCacheFileTest, RestartKeepsObjectsVotesAndTriggers)
{
    const CGovernanceObject trigger = Trigger(mn, 631408, AddressOf(41), "1");
    ASSERT_TRUE(Add(trigger));
    const CGovernanceObject proposal = Proposal("kept");
    Load({trigger, proposal});
    VoteFunding(proposal.ComputeHash(), 3, 0x74);
    const std::string summary = g_governanceManager.SummaryString();
    // Taken before the dump, to be compared after the reload: equal bytes show that nothing stored
    // was lost or changed on the way.
    const std::string before = Bytes(g_governanceManager);
    g_fulfilledRequests.MarkFulfilled(CNetworkAddress(), "govsync");
    ASSERT_TRUE(DumpGovernanceCache());
    ASSERT_TRUE(DumpFulfilledRequestCache());

    // Memory is emptied first, so whatever is found afterwards can only have come from the two
    // files.
    Reset();
    g_fulfilledRequests.Clear();
    CConsoleLogCapture capture;
    ASSERT_TRUE(LoadGovernanceCache());
    ASSERT_TRUE(LoadFulfilledRequestCache());
    const std::string log = capture.Finish();
    EXPECT_NE(log.find("Masternode indexes and governance triggers prepared  "), std::string::npos);
    EXPECT_NE(log.find("     " + summary + "\n"), std::string::npos);
    EXPECT_EQ(g_governanceManager.SummaryString(), summary);
    // The vote index is not in the stream, so a count of 3 shows it was rebuilt from the votes
    // stored with the proposal.
    EXPECT_EQ(g_governanceManager.CountIndexedVotes(), 3);
    EXPECT_EQ(Bytes(g_governanceManager), before);
    {
        // The trigger manager is read under the governance manager's lock.
        LockGuard<RecursiveMutex> lock(g_governanceManager.cs);
        EXPECT_TRUE(g_triggerManager.Get(trigger.ComputeHash()));
    }
    EXPECT_TRUE(g_fulfilledRequests.IsFulfilled(CNetworkAddress(), "govsync"));
}

TEST_F(GovernanceCacheFileTest, AnotherVersionLoadsEmpty)
{
    Load({Proposal("old")});
    std::string bytes = Bytes(g_governanceManager);
    // Offset 9 is the last digit, so "Version-12" becomes "Version-11". The length is unchanged
    // and the rest of the stream still lines up.
    bytes[bytes.find("Version-12") + 9] = '1';
    CGovernanceManager loaded;
    CDataStream ss(bytes.data(), bytes.data() + bytes.size(), SER_DISK, NODE_CLIENT_VERSION);
    CConsoleLogCapture capture;
    CDebugCategories categories({"gobject"});
    ss >> loaded;
    EXPECT_NE(capture.Finish().find("Governance object manager was cleared\n"), std::string::npos);
    // The old contents are read through to the end before being dropped, so a reader of data
    // placed after them would not lose its position.
    EXPECT_TRUE(ss.empty());
    EXPECT_EQ(loaded.SummaryString(),
              "Governance Objects: 0 (Proposals: 0, Triggers: 0, Watchdogs: 0/0, Other: 0; Erased: 0), Votes: 0");
    EXPECT_EQ(Bytes(loaded), Bytes(CGovernanceManager()));
}

TEST_F(GovernanceCacheFileTest, ObjectDataLengthLimit)
{
    // The largest length accepted and the first one refused. The limit applies on reading; writing
    // the longer string goes through.
    for (size_t nLength : {size_t(16384), size_t(16385)}) {
        Reset();
        CGovernanceObject big(uint256(), 1, NOW, uint256(), std::string(nLength, 'a'));
        big.SetObjectType(GOVERNANCE_OBJECT_PROPOSAL);
        CDataStream ss(SER_DISK, NODE_CLIENT_VERSION);
        // Same layout as in Load, but read into a manager of its own, so the exception leaves the
        // global one untouched.
        ss << std::string(GOVERNANCE_CACHE_VERSION) << std::map<uint256, int64_t>()
           << CBoundedCacheMap<uint256, CGovernanceVote>(GOVERNANCE_CACHE_CAPACITY)
           << CGovernanceManager::OrphanVoteByParent(GOVERNANCE_CACHE_CAPACITY);
        WriteCompactSize(ss, 1);
        ss << big.ComputeHash() << big;
        ss << std::map<uint256, int64_t>() << uint256() << int64_t(0) << std::map<COutPoint, CMasternodeObjectRates>();
        CGovernanceManager loaded;
        if (nLength == 16384) {
            ss >> loaded;
            EXPECT_EQ(loaded.FindObject(big.ComputeHash())->GetDataHex().size(), nLength);
        } else {
            try {
                ss >> loaded;
                ADD_FAILURE() << "read past the limit";
            } catch (const std::exception& e) {
                EXPECT_STREQ(e.what(), "String length limit exceeded");
            }
            // The entry fails halfway through its own fields, so it must not show up in the map
            // with partial data.
            EXPECT_FALSE(loaded.FindObject(big.ComputeHash())) << "the incomplete object is not kept";
        }
    }
}

TEST_F(GovernanceCacheFileTest, DamagedFileIsMovedAsideAndTheManagerStartsEmpty)
{
    ASSERT_TRUE(DumpGovernanceCache());
    const boost::filesystem::path path = GetDataDirectory() / "governance.dat";
    std::string bytes = ReadWholeFile(path);
    bytes[30] ^= 0x01;
    WriteWholeFile(path, bytes);
    // Gives the manager contents that differ from the file, so the empty summary after loading
    // shows that they were cleared and not merely left alone.
    Load({Proposal("in memory")});
    // Unread, the damaged file is never overwritten.
    EXPECT_FALSE(DumpGovernanceCache());
    EXPECT_EQ(ReadWholeFile(path), bytes);

    std::string warning;
    // The handler writes to `warning` by reference. The connection is declared after the string
    // and so is cut before the string is destroyed.
    boost::signals2::scoped_connection box = g_clientNotifier.ShowMessageBox.connect(
        [&](const std::string& message, const std::string&, unsigned int) {
            warning = message;
            return false;
        });
    // Loading reports success although the file was damaged, because moving it aside and starting
    // empty counts as handled.
    EXPECT_TRUE(LoadGovernanceCache());
    // The name contains the time of the move, so this relies on the clock giving the same second
    // as it did during the load.
    const boost::filesystem::path aside = path.string() + "." + std::to_string(GetTime()) + ".bad";
    EXPECT_EQ(ReadWholeFile(aside), bytes);
    EXPECT_NE(warning.find(path.string()), std::string::npos) << warning;
    EXPECT_EQ(g_governanceManager.SummaryString(),
              "Governance Objects: 0 (Proposals: 0, Triggers: 0, Watchdogs: 0/0, Other: 0; Erased: 0), Votes: 0");
    // With the damaged file out of the way the dump is allowed again, and it writes the 149 bytes
    // of an empty manager.
    EXPECT_TRUE(DumpGovernanceCache());
    EXPECT_EQ(ReadWholeFile(path).size(), 149u);
}

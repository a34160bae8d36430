/*
 * Drives a masternode payment vote store through its public calls and checks what it keeps,
 * relays, refuses and logs. A shared fixture replaces the masternode list, ranks, payment queue,
 * local keys and sync stage with hooks that read the fixture's own fields, so a test changes a
 * field and the next store call sees it. Votes enter either as serialized peer messages, which go
 * through all the receiving checks, or directly through AddPaymentVote, which skips them. Results
 * are read back from the store, the captured outgoing messages, the peers' inventory queues, their
 * misbehaviour scores and the log. Set-up installs global state (clock, chain parameters, hooks,
 * observer), and tear-down must remove it before the fixture's members are destroyed.
 */
#include <masternode/payments.h>

#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <key/base58.h>
#include <key/key.h>
#include <key/messagesigner.h>
#include <consensus/subsidy.h>
#include <masternode/payeechecks.h>
#include <masternode/paymenthooks.h>
#include <masternode/paymentvote.h>
#include <masternode/sync.h>
#include <net/fulfilled.h>
#include <p2p/messages.h>
#include <net/net.h>
#include <net/netbase.h>
#include <p2p/peerstate.h>
#include <net/protocol.h>
#include <node/chainstate.h>
#include <primitives/streams.h>
#include <script/standard.h>
#include <test/fixtures/environment.h>
#include <test/fixtures/key_fixture.h>
#include <test/fixtures/log_capture.h>
#include <util/time.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Start of the mocked clock. Time stands still until a test raises now and passes it to
// SetMockedTime again.
constexpr int64_t START = 1800000000;

// Fills the hash with one byte value and then overwrites the final byte, so HashOf(0x77) is 31
// bytes of 0x77 followed by a zero. The last argument tells apart hashes that share a fill.
uint256 HashOf(unsigned char fill, unsigned char last = 0)
{
    uint256 h;
    for (unsigned char* p = h.begin(); p != h.end(); ++p) *p = fill;
    *(h.end() - 1) = last;
    return h;
}

// One outgoing message as the observer saw it. The payload is raw serialized bytes and may contain
// zeros, so readers must use data() with size() and not treat it as text.
struct Sent {
    int peer;
    std::string command;
    std::string payload;
};

/** One listed masternode of the fake list: its keys, its record and its rank. */
struct FakeMasternode {
    COutPoint outpoint;
    // Signs this masternode's votes. The store checks signatures against info.pubKeyMasternode, so
    // a test that changes one of the two on its own makes the votes of VoteOf fail.
    CKey key;
    CPaymentMasternodeInfo info;
    // Counts from 1. Ranks 1 to 10 may vote, so a test sets 11 to get the first refused rank.
    int nRank = 1;
    // When false, Find skips the entry, so the info and rank hooks report it as unknown. The hook
    // that returns the whole ranking still includes it.
    bool fListed = true;

    // Built from the collateral key, not from the voting key, so replacing a masternode's signing
    // key leaves its payee script the same.
    CScript Payee() const { return BuildScriptForDestination(info.pubKeyCollateralAddress.GetID()); }
};

/**
 * A regtest node with a fake masternode list and sync, fake peers without sockets and a store
 * of its own whose chain knows every block hash; the local masternode is masternode 0.
 */
class PaymentVotingTest : public EllipticCurveTestOf<UtilEnvironmentTest>
{
protected:
    void SetUp() override
    {
        UtilEnvironmentTest::SetUp();
        SelectChainParams("regtest");
        SetMockedTime(now);
        g_fulfilledRequests.Clear();
        // Eight entries with ranks 1 to 8 all lie within the top 10, and they are enough for the
        // votes a binding payee needs, with mns[7] left over as the payee.
        for (unsigned char i = 0; i < 8; i++) {
            FakeMasternode mn;
            mn.outpoint = COutPoint(HashOf(0x60 + i), i);
            mn.key.GenerateNew(true);
            // The collateral's private key is dropped at the end of the pass. Payees are only
            // compared as scripts, so nothing has to spend from them.
            CKey collateral;
            collateral.GenerateNew(true);
            mn.info.outpoint = mn.outpoint;
            mn.info.nProtocolVersion = MIN_PAYMENT_PROTO_NEW;
            mn.info.pubKeyMasternode = mn.key.DerivePubKey();
            mn.info.pubKeyCollateralAddress = collateral.DerivePubKey();
            mn.nRank = i + 1;
            mns.push_back(mn);
        }
        // Succeeds with the same hash for any height from 0 up, including heights above the tip,
        // and fails for negative ones. Ranks come from the hooks below and do not depend on this
        // hash.
        store.SetBlockHashLookup([](uint256& hash, int nHeight) {
            hash = HashOf(0x77);
            return nHeight >= 0;
        });
        // The hooks capture this and read the fields when they are called, not now. That is what
        // lets tests switch stages, ranks and keys between calls, and why the hooks must be reset
        // before the fixture goes away.
        UpdatePaymentHooks([this](PaymentHooks& h) {
            h.syncStage = [this] { return nSyncStage; };
            h.masternodeCount = [] { return 0; };
            h.feeDeploymentLockedIn = [] { return false; };
            h.lookupMasternode = [this](const COutPoint& o, CPaymentMasternodeInfo& info) {
                const FakeMasternode* mn = Find(o);
                if (!mn) return false;
                info = mn->info;
                return true;
            };
            // The height is recorded before the lookup, so queries about unknown masternodes show
            // up in vRankHeights too.
            h.masternodeRank = [this](const COutPoint& o, int& nRank, int nHeight, int) {
                vRankHeights.push_back(nHeight);
                const FakeMasternode* mn = Find(o);
                if (!mn) return false;
                nRank = mn->nRank;
                return true;
            };
            h.masternodeRanks = [this](int nHeight, int, std::vector<std::pair<int, COutPoint>>& ranks) {
                vRankHeights.push_back(nHeight);
                for (const FakeMasternode& mn : mns) ranks.emplace_back(mn.nRank, mn.outpoint);
                return true;
            };
            // A negative nNextInQueue means that nobody is due for payment. Otherwise it is an
            // index into mns and must be below its size.
            h.nextMasternodeInQueue = [this](int, bool, int& nCount, CPaymentMasternodeInfo& info) {
                if (nNextInQueue < 0) return false;
                nCount = static_cast<int>(mns.size());
                info = mns[nNextInQueue].info;
                return true;
            };
            // The collateral and the keys of the local masternode have separate switches, so a
            // test can let it know its outpoint and still fail at signing.
            h.localMasternodeOutpoint = [this](COutPoint& o) {
                if (!fLocalOutpoint) return false;
                o = mns[0].outpoint;
                return true;
            };
            h.localMasternodeKeys = [this](CKey& k, CPubKey& p) {
                if (!fLocalKeys) return false;
                k = mns[0].key;
                p = mns[0].info.pubKeyMasternode;
                return true;
            };
            // The request for a masternode entry is counted, not sent. Tests use the count to see
            // that a vote which could not be verified made the node ask for fresher data.
            h.askForMasternode = [this](CNode*, const COutPoint&, CConnman&) { nAskedForMasternode++; };
            h.bumpSyncAssetTime = [this](const std::string&) { nBumped++; };
        });
        // The peers have no socket, so this record is where tests see what was sent to them.
        // Messages to all peers land in one list, in sending order.
        SetSentMessageObserver([this](const CNode& node, const std::string& cmd, int, const std::string& p) {
            sent.push_back(Sent{node.nPeerId, cmd, p});
        });
        fRunAsMasternode = false;
        // The base for the height arithmetic of the receiving tests. Those that need another tip
        // set it themselves.
        store.SetCachedBlockHeight(10000);
    }
    void TearDown() override
    {
        // The observer captures this, so it goes first, before the peers and the connection
        // manager are taken down.
        SetSentMessageObserver(nullptr);
        // Peer state is finalized while the connection manager still exists, because the ids are
        // read from the node objects that were handed to it.
        for (CNode* node : peers) {
            bool fUpdate = false;
            FinalizePeer(node->nPeerId, fUpdate);
        }
        connman.reset();
        {
            // The active tip and the block index map hold pointers into vIndexes, which dies with
            // the fixture. Leaving them would give the next test dangling entries. Without a
            // BuildChain call vBlockHashes is empty and the loop does nothing.
            LockGuard<RecursiveMutex> lock(g_chainLock);
            chainActive.SetTipIndex(nullptr);
            for (const uint256& hash : vBlockHashes) mapBlockIndex.erase(hash);
        }
        // After this no hook refers to the fixture any more.
        ResetPaymentHooks();
        g_fulfilledRequests.Clear();
        fRunAsMasternode = false;
        SetMockedTime(0);
        SelectChainParams("main");
        UtilEnvironmentTest::TearDown();
    }

    // Returns null both for an unknown outpoint and for an unlisted entry. The pointer leads into
    // mns and stays valid while that vector does not grow.
    const FakeMasternode* Find(const COutPoint& o) const
    {
        for (const FakeMasternode& mn : mns) {
            if (mn.outpoint == o && mn.fListed) return &mn;
        }
        return nullptr;
    }

    // Adds a peer that looks connected without any network traffic: version and handshake flag are
    // set by hand, and its peer state is created so that Score can read it. The version parameter
    // serves tests of peers that are too old.
    CNode* NewPeer(int version = PEER_PROTOCOL_VERSION)
    {
        CNetworkAddress a;
        EXPECT_TRUE(ResolveHostAddress("10.8.1." + std::to_string(peers.size() + 1), a, false));
        CNode* node = new CNode(connman->NewPeerId(), NODE_NETWORK, 0, INVALID_SOCKET,
                                CPeerAddress(CNetworkEndpoint(a, 5555), NODE_NETWORK), "", false, true);
        node->nPeerVersion = version;
        node->fHandshakeDone = true;
        CreatePeerState(*node);
        connman->AddPeerForTesting(node);
        peers.push_back(node);
        return node;
    }

    static int Score(const CNode* node)
    {
        CPeerStateStats stats;
        EXPECT_TRUE(GetPeerStateStats(node->nPeerId, stats));
        return stats.nMisbehaviourScore;
    }

    // Returns a copy taken under the lock, so the caller can examine it without holding the
    // queue's mutex.
    static std::vector<CInv> InventoryOf(CNode* node)
    {
        LockGuard<RecursiveMutex> lock(node->cs_inventoryQueue);
        return node->vInventoryQueue;
    }

    /** A vote of masternode n signed with the given key (its own unless another is given). */
    CMasternodePaymentVote VoteOf(size_t n, int nHeight, const CScript& payee, const CKey* signer = nullptr) const
    {
        CMasternodePaymentVote vote(CTxIn(mns[n].outpoint, CScript(), 0xFFFFFFFF), nHeight, payee);
        // The signature is not part of the vote's hash. Signing with a foreign key therefore gives
        // a vote with the same hash as the genuine one, which the forgery tests rely on.
        EXPECT_TRUE(CMessageSignature::SignMessage(vote.GetSignedText(), vote.vchSig, signer ? *signer : mns[n].key));
        return vote;
    }

    void Send(CNode* peer, const std::string& command, const CDataStream& payload)
    {
        // The handler reads from the stream it is given and uses it up. Working on a copy lets a
        // test send the same request several times.
        CDataStream s = payload;
        store.HandleMessage(peer, command, s, *connman);
    }
    // The vote goes through serialization, so the store decodes its own object from the bytes as
    // it would for a real peer.
    void Receive(CNode* peer, const CMasternodePaymentVote& vote)
    {
        CDataStream s(SER_NETWORK, PEER_PROTOCOL_VERSION);
        s << vote;
        Send(peer, NetMsgType::MASTERNODEPAYMENTVOTE, s);
    }
    /** The log of receiving the vote, with the payment category on. */
    std::string ReceiveLogged(CNode* peer, const CMasternodePaymentVote& vote)
    {
        CConsoleLogCapture log({"mnpayments"});
        Receive(peer, vote);
        return log.Finish();
    }
    // Looks up by hash alone. It tells whether a signed vote with this content is held, not which
    // copy of it arrived.
    bool Stored(const CMasternodePaymentVote& vote) const { return store.HasSignedVote(vote.GetHash()); }

    // Keeps the sending order, so back() on the result is the latest message of that command.
    std::vector<Sent> SentOf(const std::string& command) const
    {
        std::vector<Sent> out;
        for (const Sent& s : sent) {
            if (s.command == command) out.push_back(s);
        }
        return out;
    }

    /** An active chain of fake block indexes 0..nTip, known to the block index map. */
    void BuildChain(int nTip)
    {
        // Both vectors get their final size before any address is taken. Growing them later would
        // move the elements and break pprev, pBlockHash and the map entries.
        vBlockHashes.resize(nTip + 1);
        vIndexes.resize(nTip + 1);
        LockGuard<RecursiveMutex> lock(g_chainLock);
        for (int h = 0; h <= nTip; h++) {
            // The last byte carries the height and the first byte is changed below, so no block
            // hash equals a plain HashOf value. The height is cut to one byte, so hashes are
            // distinct up to height 255; 256 would repeat the hash of height 0.
            vBlockHashes[h] = HashOf(0x30, static_cast<unsigned char>(h));
            *vBlockHashes[h].begin() = 0x31;
            vIndexes[h].nHeight = h;
            vIndexes[h].pprev = h > 0 ? &vIndexes[h - 1] : nullptr;
            vIndexes[h].pBlockHash = &vBlockHashes[h];
            mapBlockIndex[vBlockHashes[h]] = &vIndexes[h];
        }
        chainActive.SetTipIndex(&vIndexes[nTip]);
    }

    int64_t now = START;
    std::vector<FakeMasternode> mns;
    // A store of the fixture's own, separate from the global g_masternodePayments, which one test
    // below uses and cleans up itself.
    CMasternodePayments store;
    std::unique_ptr<CConnman> connman = std::make_unique<CConnman>();
    // Raw pointers used for finding the peers again; the fixture does not delete them.
    std::vector<CNode*> peers;
    std::vector<Sent> sent;
    std::vector<int> vRankHeights;
    std::vector<uint256> vBlockHashes;
    std::vector<CBlockIndex> vIndexes;
    int nSyncStage = MASTERNODE_SYNC_FINISHED;
    // With the default 3, the local masternode votes to pay mns[3].
    int nNextInQueue = 3;
    bool fLocalOutpoint = true;
    bool fLocalKeys = true;
    int nAskedForMasternode = 0;
    int nBumped = 0;
};

// ---- Voting on a new tip ----------------------------------------------------------------------

TEST_F(PaymentVotingTest, TipVotesTenAheadAndReportsTheHeightBefore)
{
    fRunAsMasternode = true;
    CNode* peer = NewPeer();
    CBlockIndex tip;
    tip.nHeight = 1000;
    CConsoleLogCapture log({"mnpayments"});
    // A tip at 1000 first triggers the report on height 1009 and then the vote for 1010. The
    // recorded rank heights, 908 before 909, pin down that order.
    store.UpdatedBlockTip(&tip, *connman);
    const std::string text = log.Finish();

    EXPECT_EQ(store.GetCachedBlockHeight(), 1000);
    // The report ranks on the block 101 before 1009, the vote on the block 101 before 1010.
    EXPECT_EQ(vRankHeights, (std::vector<int>{908, 909}));
    EXPECT_NE(text.find("CMasternodePayments::CheckPreviousBlockVotes -- nPrevBlockHeight=1009, expected voting MNs:"),
              std::string::npos);
    EXPECT_NE(text.find("CMasternodePayments::ProcessBlock -- Start: nBlockHeight=1010, masternode=" + mns[0].outpoint.ToHashIndexString()),
              std::string::npos);

    CScript payee;
    ASSERT_TRUE(store.GetBlockPayee(1010, payee));
    EXPECT_EQ(payee, mns[3].Payee());
    // Left unsigned on purpose: since the hash ignores the signature, this is enough to find the
    // signed vote that the store made.
    const CMasternodePaymentVote expected(CTxIn(mns[0].outpoint, CScript(), 0xFFFFFFFF), 1010, mns[3].Payee());
    EXPECT_TRUE(Stored(expected));
    const std::vector<CInv> inv = InventoryOf(peer);
    // The new vote is offered to the peer as inventory, exactly once.
    ASSERT_EQ(inv.size(), 1u);
    EXPECT_EQ(inv[0].type, MSG_MASTERNODE_PAYMENT_VOTE);
    EXPECT_EQ(inv[0].hash, expected.GetHash());

    // Nobody voted for 1009: each of the ranked masternodes missed once.
    for (const FakeMasternode& mn : mns) {
        // The ranking hook returns all eight masternodes, so the local one is reported as well:
        // its new vote is for 1010, not for 1009.
        EXPECT_NE(text.find(mn.outpoint.ToHashIndexString() + " - no vote received"), std::string::npos);
        EXPECT_NE(text.find(mn.outpoint.ToHashIndexString() + ": 1"), std::string::npos);
    }
    {
        LockGuard<RecursiveMutex> lock(store.cs_paymentVotes);
        EXPECT_EQ(store.mapLastVoteHeight.count(mns[0].outpoint), 0u) << "own votes do not use up a turn";
    }

    // A second notice of the same tip makes the same vote, which the store refuses.
    EXPECT_FALSE(store.ProcessBlock(1010, *connman));
    // The refused vote is not relayed a second time.
    EXPECT_EQ(InventoryOf(peer).size(), 1u);
    // A null tip is ignored and leaves the cached height as it was.
    store.UpdatedBlockTip(nullptr, *connman);
    EXPECT_EQ(store.GetCachedBlockHeight(), 1000);
}

// Walks through the conditions for casting a vote. The first row meets all of them; each refused
// row differs from it in a single field, so its failure has one possible cause.
TEST_F(PaymentVotingTest, ProcessBlockVotesOnlyAsARankedMasternodeThatCanSign)
{
    struct Case {
        const char* name;
        bool fMasternode;
        bool fLite;
        int nSyncStage;
        bool fOutpoint;
        int nRank;
        int nNext;
        bool fKeys;
        bool fVotes;
        // A part of the expected log text. An empty string means that ProcessBlock must write
        // nothing, which is the case for the nodes that stop before any masternode work.
        const char* log;
    };
    const Case cases[] = {
        {"votes", true, false, 999, true, 1, 3, true, true, "ProcessBlock -- AddPaymentVote()"},
        {"rank 10 votes", true, false, 999, true, 10, 2, true, true, "ProcessBlock -- AddPaymentVote()"},
        {"rank 11", true, false, 999, true, 11, 3, true, false, "ProcessBlock -- Masternode not in the top 10 (11)"},
        {"plain node", false, false, 999, true, 1, 3, true, false, ""},
        {"lite mode", true, true, 999, true, 1, 3, true, false, ""},
        {"list not synced", true, false, MASTERNODE_SYNC_LIST, true, 1, 3, true, false, ""},
        {"no collateral", true, false, 999, false, 1, 3, true, false, "ProcessBlock -- Unknown Masternode"},
        {"nobody to pay", true, false, 999, true, 1, -1, true, false, "ERROR: Failed to find masternode to pay"},
        {"no keys", true, false, 999, true, 1, 3, false, false, "CMasternodePaymentVote::Sign -- SignMessage() failed"},
    };
    int nHeight = 2000;
    for (const Case& c : cases) {
        // All the switches are set on each pass, so no row inherits the state of the one before.
        fRunAsMasternode = c.fMasternode;
        store.SetLiteMode(c.fLite);
        nSyncStage = c.nSyncStage;
        fLocalOutpoint = c.fOutpoint;
        mns[0].nRank = c.nRank;
        nNextInQueue = c.nNext;
        fLocalKeys = c.fKeys;
        // A height of its own per case, so that no case sees another one's vote.
        nHeight++;
        CConsoleLogCapture log({"mnpayments"});
        EXPECT_EQ(store.ProcessBlock(nHeight, *connman), c.fVotes) << c.name;
        const std::string text = log.Finish();
        CScript payee;
        // A refused vote must leave no payee record at its height either, so the lookup and the
        // return value have to agree.
        EXPECT_EQ(store.GetBlockPayee(nHeight, payee), c.fVotes) << c.name;
        if (c.fVotes) {
            EXPECT_EQ(payee, mns[c.nNext].Payee()) << c.name;
        }
        if (*c.log) {
            EXPECT_NE(text.find(c.log), std::string::npos) << c.name << "\n" << text;
        } else {
            EXPECT_EQ(text.find("ProcessBlock"), std::string::npos) << c.name;
        }
    }
}

TEST_F(PaymentVotingTest, PreviousBlockReportNamesWhatEachVoterVotedFor)
{
    // Masternode 1 voted at 1009 for masternode 3; a tally hash without its vote is reported.
    ASSERT_TRUE(store.AddPaymentVote(VoteOf(1, 1009, mns[3].Payee())));
    {
        LockGuard<RecursiveMutex> lock(store.cs_payeeHeights);
        LockGuard<RecursiveMutex> lockList(CMasternodeBlockPayees::cs_payeeList);
        // Appended behind the real vote's hash, which AddPaymentVote put first. Masternode 1's
        // walk stops at its own vote and never meets the dangling hash, while the other seven walk
        // on into it: two reports give 2 * 7 = 14 lines.
        store.mapPayeesByHeight[1009].vPayeeTallies[0].vVoteHashes.push_back(HashOf(0xdd));
    }
    CConsoleLogCapture log({"mnpayments"});
    // Run twice to show that missed votes add up over reports: the silent masternodes end at 2.
    store.CheckPreviousBlockVotes(1009);
    store.CheckPreviousBlockVotes(1009);
    const std::string text = log.Finish();
    CTxDestination dest;
    ASSERT_TRUE(ExtractScriptDestination(mns[3].Payee(), dest));
    EXPECT_EQ(CountOccurrences(text, mns[1].outpoint.ToHashIndexString() + " - voted for " + CBase58Address(dest).ToString()), 2u);
    EXPECT_EQ(CountOccurrences(text, "could not find vote " + HashOf(0xdd).ToString()), 2u * (mns.size() - 1))
        << "once per report for each voter whose walk reaches it";
    EXPECT_NE(text.find(mns[0].outpoint.ToHashIndexString() + ": 2"), std::string::npos);
    // A masternode that voted gets no missed-vote line at all, not one with a zero.
    EXPECT_EQ(text.find(mns[1].outpoint.ToHashIndexString() + ": "), std::string::npos);

    // Before the payment votes are synced there is no report and no count.
    nSyncStage = MASTERNODE_SYNC_MNW;
    CConsoleLogCapture quiet({"mnpayments"});
    store.CheckPreviousBlockVotes(1009);
    EXPECT_EQ(quiet.Finish().find("CheckPreviousBlockVotes"), std::string::npos);
    LockGuard<RecursiveMutex> lock(store.cs_paymentVotes);
    // Still 2: the call made at the earlier sync stage neither logged nor counted.
    EXPECT_EQ(store.mapMissedVotes[mns[0].outpoint], 2);
}

// ---- Received votes ---------------------------------------------------------------------------

TEST_F(PaymentVotingTest, ReceivedVotesMustLieWithinTheStorageDepthAndTwentyAhead)
{
    // Tip 10000, storage depth 5000: 5000 to 10020 are taken.
    CNode* peer = NewPeer();
    struct Case {
        int nHeight;
        bool fTaken;
        const char* again; // what a second copy meets
    };
    const Case cases[] = {
        {4999, false, " seen"},
        {5000, true, " seen"},
        {10020, true, " seen"},
        {10021, false, "vote out of range"}, // too early is not too late: checked again
    };
    for (const Case& c : cases) {
        // All rows use the same voter. The two accepted votes, for 5000 and 10020, show that one
        // masternode may vote for several heights as long as they differ.
        const CMasternodePaymentVote vote = VoteOf(1, c.nHeight, mns[2].Payee());
        const std::string text = ReceiveLogged(peer, vote);
        EXPECT_EQ(Stored(vote), c.fTaken) << c.nHeight;
        EXPECT_EQ(text.find("vote out of range: nFirstBlock=5000, nBlockHeight=" + std::to_string(c.nHeight) + ", nHeight=10000") !=
                      std::string::npos,
                  !c.fTaken)
            << c.nHeight;
        // An accepted copy is recognised as stored and a too-old one as already failed, since it
        // can never come back into range. The too-early one is not remembered, because the tip may
        // still catch up with it.
        EXPECT_NE(ReceiveLogged(peer, vote).find(c.again), std::string::npos) << "second copy of " << c.nHeight;
    }
    // A wrong height alone costs the peer nothing.
    EXPECT_EQ(Score(peer), 0);
    EXPECT_EQ(nBumped, 2) << "accepted votes below the block-interval change move the sync on";

    // One block later the early vote is in range.
    store.SetCachedBlockHeight(10001);
    const CMasternodePaymentVote early = VoteOf(1, 10021, mns[2].Payee());
    Receive(peer, early);
    EXPECT_TRUE(Stored(early));
}

TEST_F(PaymentVotingTest, ReceivedVoteIgnoredFromOldPeersAndBeforeTheListIsSynced)
{
    // One below the older protocol minimum, so the highest version that is still refused.
    CNode* oldPeer = NewPeer(MIN_PAYMENT_PROTO_OLD - 1);
    CNode* peer = NewPeer();
    const CMasternodePaymentVote vote = VoteOf(1, 10005, mns[2].Payee());
    {
        LockGuard<RecursiveMutex> lock(peer->cs_inventoryQueue);
        // Pretends that this vote was requested from the peer, so the test can see the pending
        // request being removed.
        peer->setAskFor.insert(vote.GetHash());
    }
    nSyncStage = MASTERNODE_SYNC_LIST;
    Receive(peer, vote);
    EXPECT_FALSE(Stored(vote));
    {
        LockGuard<RecursiveMutex> lock(peer->cs_inventoryQueue);
        EXPECT_EQ(peer->setAskFor.count(vote.GetHash()), 0u) << "the request is settled even when the vote is ignored";
    }
    nSyncStage = 999;
    Receive(oldPeer, vote);
    EXPECT_FALSE(Stored(vote));
    // Neither left anything behind: the same vote is taken now.
    Receive(peer, vote);
    EXPECT_TRUE(Stored(vote));

    store.SetLiteMode(true);
    // From another voter, so the refusal must come from lite mode and not from the first vote
    // already held for this height.
    const CMasternodePaymentVote other = VoteOf(2, 10005, mns[3].Payee());
    Receive(peer, other);
    EXPECT_FALSE(Stored(other));
}

TEST_F(PaymentVotingTest, ForgedVoteArrivingFirstDoesNotBlockTheSignedOne)
{
    CNode* forger = NewPeer();
    CNode* honest = NewPeer();
    CKey wrong;
    wrong.GenerateNew(true);
    const CMasternodePaymentVote forged = VoteOf(1, 10005, mns[2].Payee(), &wrong);
    const CMasternodePaymentVote genuine = VoteOf(1, 10005, mns[2].Payee());
    // The whole test depends on this: a store that remembered failures by hash alone would take
    // the genuine vote for the forged one.
    ASSERT_EQ(forged.GetHash(), genuine.GetHash());

    CConsoleLogCapture log({"mnpayments"});
    Receive(forger, forged);
    EXPECT_NE(log.Finish().find("MASTERNODEPAYMENTVOTE -- ERROR: invalid signature"), std::string::npos);
    EXPECT_EQ(Score(forger), 20) << "a bad signature on a future height";
    // A bad signature can also mean that the list holds an outdated key, so the node asks for the
    // masternode's entry.
    EXPECT_EQ(nAskedForMasternode, 1);
    {
        // Nothing of it is kept where the cache file or a later vote would find it.
        LockGuard<RecursiveMutex> lock(store.cs_paymentVotes);
        EXPECT_TRUE(store.mapVotesByHash.empty());
        EXPECT_TRUE(store.mapLastVoteHeight.empty());
    }
    // If the store claimed to have this hash, peers' offers of the genuine vote would be passed
    // over.
    EXPECT_FALSE(store.HaveInventoryItem(CInv(MSG_MASTERNODE_PAYMENT_VOTE, genuine.GetHash()))) << "the real vote is still asked for";

    // The same forged copy again is not checked again (and costs nothing more).
    EXPECT_NE(ReceiveLogged(forger, forged).find(" seen"), std::string::npos);
    EXPECT_EQ(Score(forger), 20);

    // It has the forged vote's hash but another signature. Failed votes are remembered by both
    // together, so this copy is checked afresh and accepted.
    EXPECT_EQ(ReceiveLogged(honest, genuine).find(" seen"), std::string::npos);
    EXPECT_TRUE(Stored(genuine));
    EXPECT_EQ(Score(honest), 0);
    CScript payee;
    ASSERT_TRUE(store.GetBlockPayee(10005, payee));
    EXPECT_EQ(payee, mns[2].Payee());
}

TEST_F(PaymentVotingTest, VoteSignedWithANewerKeyIsTakenOnceTheListHasIt)
{
    CNode* peer = NewPeer();
    CKey newer;
    newer.GenerateNew(true);
    const CMasternodePaymentVote vote = VoteOf(1, 10005, mns[2].Payee(), &newer);
    Receive(peer, vote);
    EXPECT_FALSE(Stored(vote));
    // The repeated copy is dropped before the signature check, so the score stays at 20 instead of
    // rising again.
    EXPECT_NE(ReceiveLogged(peer, vote).find(" seen"), std::string::npos) << "the same key refuses the same copy at once";
    EXPECT_EQ(Score(peer), 20);

    // The masternode's newer announcement arrives.
    mns[1].key = newer;
    // The remembered failure counts only while the listed key is the one it was checked with. Once
    // the key changes, the same bytes are verified again and pass.
    mns[1].info.pubKeyMasternode = newer.DerivePubKey();
    Receive(peer, vote);
    EXPECT_TRUE(Stored(vote));
    EXPECT_EQ(Score(peer), 20);
}

TEST_F(PaymentVotingTest, SecondSignedVoteOfAVoterForAHeightIsRefused)
{
    CNode* peer = NewPeer();
    const CMasternodePaymentVote first = VoteOf(1, 10005, mns[2].Payee());
    // Another payee gives another hash, so the check for known votes does not catch it. The
    // refusal comes from the record of the voter's last vote height.
    const CMasternodePaymentVote second = VoteOf(1, 10005, mns[3].Payee());
    Receive(peer, first);
    ASSERT_TRUE(Stored(first));
    const std::string text = ReceiveLogged(peer, second);
    EXPECT_NE(text.find("MASTERNODEPAYMENTVOTE -- masternode already voted, masternode=" + mns[1].outpoint.ToHashIndexString()),
              std::string::npos);
    EXPECT_FALSE(Stored(second));
    // The payees of a height are joined with commas, so a text without one shows that the second
    // payee was not added.
    EXPECT_EQ(store.GetRequiredPaymentsString(10005).find(","), std::string::npos) << "one payee only";
    EXPECT_EQ(Score(peer), 0);

    const CMasternodePaymentVote next = VoteOf(1, 10006, mns[3].Payee());
    Receive(peer, next);
    EXPECT_TRUE(Stored(next));
}

TEST_F(PaymentVotingTest, VoteOfAnUnlistedMasternodeIsTakenOnceItIsListed)
{
    CNode* peer = NewPeer();
    mns[1].fListed = false;
    const CMasternodePaymentVote vote = VoteOf(1, 10005, mns[2].Payee());
    const std::string text = ReceiveLogged(peer, vote);
    EXPECT_NE(text.find("invalid message, error: Unknown Masternode: prevout=" + mns[1].outpoint.ToHashIndexString()), std::string::npos);
    EXPECT_FALSE(Stored(vote));
    EXPECT_EQ(nAskedForMasternode, 1);

    // Being unlisted is not remembered as a failure. The same copy is accepted as soon as the
    // entry appears, without a new signature.
    mns[1].fListed = true;
    Receive(peer, vote);
    EXPECT_TRUE(Stored(vote));
}

TEST_F(PaymentVotingTest, RankedOutVoterIsRefusedAndItsCopiesAreNotCheckedAgain)
{
    CNode* peer = NewPeer();
    mns[1].nRank = 11;
    const CMasternodePaymentVote vote = VoteOf(1, 10005, mns[2].Payee());
    EXPECT_NE(ReceiveLogged(peer, vote).find("invalid message, error: Masternode is not in the top 10 (11)"), std::string::npos);
    EXPECT_FALSE(Stored(vote));
    // Unlike the vote of an unlisted masternode, this one is remembered, and the second copy is
    // dropped as seen before its rank is looked up again.
    EXPECT_TRUE(store.IsKnownFailedVote(vote));
    EXPECT_NE(ReceiveLogged(peer, vote).find(" seen"), std::string::npos);
}

TEST_F(PaymentVotingTest, FailedVoteFilterForgetsTheOldestOnceFull)
{
    CNode* peer = NewPeer();
    // Out-of-range votes fail before any signature check: cheap fillers.
    std::vector<CMasternodePaymentVote> votes;
    // The bound is inclusive and makes one vote more than the filter holds, so exactly one entry
    // has to go.
    for (size_t i = 0; i <= MAX_FAILED_PAYMENT_VOTES; i++) {
        // Height 1 lies far below the lowest accepted height of 5000. The differing output index
        // gives each vote its own hash.
        CMasternodePaymentVote vote(CTxIn(COutPoint(HashOf(0x50), static_cast<uint32_t>(i)), CScript(), 0xFFFFFFFF), 1, mns[2].Payee());
        vote.vchSig.assign(65, 0x01);
        votes.push_back(vote);
    }
    for (const CMasternodePaymentVote& vote : votes) Receive(peer, vote);
    // The votes arrived in vector order, so the first is the oldest and is pushed out, while the
    // second must still be there.
    EXPECT_FALSE(store.IsKnownFailedVote(votes.front()));
    EXPECT_TRUE(store.IsKnownFailedVote(votes[1]));
    EXPECT_TRUE(store.IsKnownFailedVote(votes.back()));
    // Another signature makes another pair.
    CMasternodePaymentVote resigned = votes.back();
    resigned.vchSig.assign(65, 0x02);
    EXPECT_FALSE(store.IsKnownFailedVote(resigned));
}

TEST_F(PaymentVotingTest, SixReceivedVotesMakeTheTemplatePayThePayeeAndBlocksWithoutItInvalid)
{
    // The node-wide store, as block checks and templates use it.
    g_masternodePayments.Clear();
    g_masternodePayments.SetBlockHashLookup([](uint256& hash, int nHeight) {
        hash = HashOf(0x77);
        return nHeight >= 0;
    });
    g_masternodePayments.SetCachedBlockHeight(10000);
    // Turns on payment enforcement and no other spork, so a missing masternode payment makes a
    // block invalid.
    UpdatePaymentHooks([](PaymentHooks& h) { h.sporkActive = [](PaymentSpork s) { return s == PaymentSpork::PaymentEnforcement; }; });
    CNode* peer = NewPeer();
    const int nHeight = 10010;
    const CAmount nReward = 25 * ZELLS_PER_COIN;
    const CScript payee = mns[7].Payee();
    CMutableTransaction bare;
    bare.vin.resize(1);
    // The whole reward goes to one output that is not the voted payee, so this transaction is
    // acceptable just as long as the votes do not bind.
    bare.vout.emplace_back(nReward, CScript() << OP_TRUE);

    for (size_t voter = 0; voter < MN_PAYMENT_VOTES_REQUIRED; voter++) {
        // Checked before each vote is added, which covers every count from none to one short of
        // the required number. The check after the loop covers the required number itself.
        EXPECT_TRUE(IsBlockPayeeValid(CTransaction(bare), nHeight, nReward)) << voter << " votes do not bind blocks yet";
        CDataStream s(SER_NETWORK, PEER_PROTOCOL_VERSION);
        s << VoteOf(voter, nHeight, payee);
        g_masternodePayments.HandleMessage(peer, NetMsgType::MASTERNODEPAYMENTVOTE, s, *connman);
    }
    EXPECT_FALSE(IsBlockPayeeValid(CTransaction(bare), nHeight, nReward));

    CMutableTransaction filled = bare;
    CTxOut txoutMasternode;
    std::vector<CTxOut> voutSuperblock;
    FillBlockPayments(filled, nHeight, nReward, txoutMasternode, voutSuperblock);
    EXPECT_EQ(txoutMasternode.scriptPubKey, payee);
    EXPECT_EQ(txoutMasternode.nValue, GetMasternodePaymentAmount(nHeight, nReward));
    // The total is still the full 25 coins: the masternode's share is taken out of the existing
    // output, not added on top.
    EXPECT_EQ(CTransaction(filled).GetValueOut(), nReward);
    EXPECT_TRUE(IsBlockPayeeValid(CTransaction(filled), nHeight, nReward));
    EXPECT_EQ(Score(peer), 0);

    // Tear-down does not touch the global store, so it is emptied here and given its normal block
    // hash lookup back. The test uses EXPECT and no ASSERT, since an ASSERT failure would return
    // early and skip these lines.
    g_masternodePayments.Clear();
    g_masternodePayments.SetCachedBlockHeight(0);
    g_masternodePayments.SetBlockHashLookup([](uint256& hash, int h) { return GetBlockHashAtHeight(hash, h); });
}

// ---- Vote list requests -----------------------------------------------------------------------

TEST_F(PaymentVotingTest, VoteListRequestIsAnsweredOncePerAddressWithinTheExpiry)
{
    CNode* peer = NewPeer();
    CDataStream request(SER_NETWORK, PEER_PROTOCOL_VERSION);
    request << int32_t(5000);

    // Not fully synced: nothing answered, nothing recorded, no ban.
    nSyncStage = MASTERNODE_SYNC_GOVERNANCE;
    Send(peer, NetMsgType::MASTERNODEPAYMENTSYNC, request);
    EXPECT_TRUE(SentOf(NetMsgType::SYNCSTATUSCOUNT).empty());
    // A request that was not answered must not be recorded, or the peer would be penalised for
    // asking again after this node has synced.
    EXPECT_FALSE(g_fulfilledRequests.IsFulfilled(peer->addrPeer, NetMsgType::MASTERNODEPAYMENTSYNC));

    nSyncStage = 999;
    Send(peer, NetMsgType::MASTERNODEPAYMENTSYNC, request);
    EXPECT_EQ(SentOf(NetMsgType::SYNCSTATUSCOUNT).size(), 1u);
    EXPECT_EQ(Score(peer), 0);

    // Regtest keeps the record 300 seconds.
    now += 299;
    SetMockedTime(now);
    CConsoleLogCapture log;
    Send(peer, NetMsgType::MASTERNODEPAYMENTSYNC, request);
    EXPECT_NE(log.Finish().find("MASTERNODEPAYMENTSYNC -- peer already asked me for the list, peer=" + std::to_string(peer->nPeerId)),
              std::string::npos);
    EXPECT_EQ(SentOf(NetMsgType::SYNCSTATUSCOUNT).size(), 1u);
    EXPECT_EQ(Score(peer), 20);

    // Now 301 seconds after the answered request. The refused one at 299 did not renew the record,
    // otherwise it would still be in force.
    now += 2;
    SetMockedTime(now);
    Send(peer, NetMsgType::MASTERNODEPAYMENTSYNC, request);
    EXPECT_EQ(SentOf(NetMsgType::SYNCSTATUSCOUNT).size(), 2u);
    EXPECT_EQ(Score(peer), 20);
}

TEST_F(PaymentVotingTest, SyncAnnouncesTheSignedVotesOfTheNextTwentyHeights)
{
    CNode* peer = NewPeer();
    // Builds the exact bytes of the expected status message: the sync stage, then the number of
    // votes announced, both as 32-bit integers.
    auto ssc = [](int32_t nCount) {
        CDataStream s(SER_NETWORK, PEER_PROTOCOL_VERSION);
        s << int32_t(MASTERNODE_SYNC_MNW) << nCount;
        return std::string(s.begin(), s.end());
    };

    store.Sync(peer, *connman);
    ASSERT_EQ(SentOf(NetMsgType::SYNCSTATUSCOUNT).size(), 1u);
    EXPECT_EQ(SentOf(NetMsgType::SYNCSTATUSCOUNT)[0].payload, ssc(0)) << "an empty answer still tells the count";

    // Tip 10000: 10000 to 10019 are announced; 9999 and 10020 are not, nor an unsigned vote.
    std::set<uint256> expected;
    // Takes both edges of the range from inside and outside: 10000 and 10019 are in, since twenty
    // heights from the tip end at 10019. AddPaymentVote stores all four.
    for (int h : {9999, 10000, 10019, 10020}) {
        const CMasternodePaymentVote vote = VoteOf(1, h, mns[2].Payee());
        ASSERT_TRUE(store.AddPaymentVote(vote));
        if (h == 10000 || h == 10019) expected.insert(vote.GetHash());
    }
    CMasternodePaymentVote unsigned_ = VoteOf(2, 10001, mns[3].Payee());
    // The store keeps this vote but must not announce it, as a receiver could not verify it.
    unsigned_.DropSignature();
    ASSERT_TRUE(store.AddPaymentVote(unsigned_));
    store.Sync(peer, *connman);
    std::set<uint256> announced;
    for (const CInv& inv : InventoryOf(peer)) {
        EXPECT_EQ(inv.type, MSG_MASTERNODE_PAYMENT_VOTE);
        announced.insert(inv.hash);
    }
    EXPECT_EQ(announced, expected);
    // The count covers the announced votes, so it is 2 although the store holds five.
    EXPECT_EQ(SentOf(NetMsgType::SYNCSTATUSCOUNT).back().payload, ssc(2));

    // Before this node has the votes itself it tells nothing.
    nSyncStage = MASTERNODE_SYNC_MNW;
    store.Sync(peer, *connman);
    EXPECT_EQ(SentOf(NetMsgType::SYNCSTATUSCOUNT).size(), 2u);
}

TEST_F(PaymentVotingTest, LowDataRequestAsksForMissingAndUndecidedHeights)
{
    BuildChain(130);
    store.SetCachedBlockHeight(130);
    CNode* peer = NewPeer();
    // Tallies per height: 5+3 (enough in all), 5+2 (undecided), 6 (a winner).
    const std::vector<std::pair<int, std::vector<int>>> records = {{110, {5, 3}}, {111, {5, 2}}, {112, {6}}};
    // Runs on across all records, so no outpoint votes twice and each vote adds to its tally.
    size_t nVoter = 0;
    for (const auto& record : records) {
        for (size_t t = 0; t < record.second.size(); t++) {
            for (int v = 0; v < record.second[t]; v++) {
                // These voters are not in the fake list and the signature below is filler.
                // AddPaymentVote accepts both, which allows large tallies without making keys.
                CMasternodePaymentVote vote(CTxIn(COutPoint(HashOf(0x90), static_cast<uint32_t>(nVoter++)), CScript(), 0xFFFFFFFF),
                                            record.first, mns[t].Payee());
                vote.vchSig.assign(65, 0x01);
                ASSERT_TRUE(store.AddPaymentVote(vote));
            }
        }
    }

    // At the list stage nothing may be requested; the next stage, where votes are being fetched,
    // sends the request.
    nSyncStage = MASTERNODE_SYNC_LIST;
    store.SyncLowDataPaymentBlocks(peer, *connman);
    EXPECT_TRUE(SentOf(NetMsgType::GETDATA).empty());

    nSyncStage = MASTERNODE_SYNC_MNW;
    store.SyncLowDataPaymentBlocks(peer, *connman);
    const std::vector<Sent> getdata = SentOf(NetMsgType::GETDATA);
    ASSERT_EQ(getdata.size(), 1u);
    CDataStream s(getdata[0].payload.data(), getdata[0].payload.data() + getdata[0].payload.size(), SER_NETWORK,
                  PEER_PROTOCOL_VERSION);
    std::vector<CInv> items;
    s >> items;
    std::set<uint256> asked;
    for (const CInv& inv : items) {
        EXPECT_EQ(inv.type, MSG_MASTERNODE_PAYMENT_BLOCK);
        asked.insert(inv.hash);
    }
    std::set<uint256> expected;
    for (int h = 0; h <= 130; h++) {
        // Height 111 has a record but is still asked for, because 5 + 2 votes neither name a
        // winner nor reach enough in all. Of the 131 heights 0 to 130, 129 remain.
        if (h != 110 && h != 112) expected.insert(vBlockHashes[h]);
    }
    // Comparing the sets alone would hide a height that was asked for twice, so the size of the
    // raw list is checked as well.
    EXPECT_EQ(items.size(), expected.size()) << "each height once";
    EXPECT_EQ(asked, expected);
}

// ---- Inventory --------------------------------------------------------------------------------

TEST_F(PaymentVotingTest, InventoryOfVotesAndOfBlockPayeeRecords)
{
    // Requests for payee records name a block hash, which the store has to turn into a height, so
    // the blocks must be in the index map.
    BuildChain(112);
    CNode* peer = NewPeer();
    const CMasternodePaymentVote a = VoteOf(1, 111, mns[2].Payee());
    const CMasternodePaymentVote b = VoteOf(2, 111, mns[3].Payee());
    CMasternodePaymentVote unsigned_ = VoteOf(3, 111, mns[3].Payee());
    unsigned_.DropSignature();
    for (const CMasternodePaymentVote& v : {a, b, unsigned_}) ASSERT_TRUE(store.AddPaymentVote(v));

    const CInv voteA(MSG_MASTERNODE_PAYMENT_VOTE, a.GetHash());
    const CInv unknownVote(MSG_MASTERNODE_PAYMENT_VOTE, HashOf(0xee));
    const CInv block11(MSG_MASTERNODE_PAYMENT_BLOCK, vBlockHashes[111]);
    const CInv block12(MSG_MASTERNODE_PAYMENT_BLOCK, vBlockHashes[112]);
    const CInv unknownBlock(MSG_MASTERNODE_PAYMENT_BLOCK, HashOf(0xef));
    EXPECT_TRUE(store.HaveInventoryItem(voteA));
    EXPECT_FALSE(store.HaveInventoryItem(unknownVote));
    EXPECT_TRUE(store.HaveInventoryItem(block11));
    EXPECT_FALSE(store.HaveInventoryItem(block12)) << "a known block without a record";
    EXPECT_FALSE(store.HaveInventoryItem(unknownBlock));

    // Makes one request and returns the hashes of the votes sent in reply. The earlier messages
    // are cleared first so that they do not count, and the return value must be true exactly when
    // something was sent.
    auto served = [&](const CInv& inv) {
        sent.clear();
        const bool fAnswered = store.ServeInventoryItem(inv, peer, *connman);
        std::set<uint256> hashes;
        for (const Sent& s : SentOf(NetMsgType::MASTERNODEPAYMENTVOTE)) {
            CDataStream stream(s.payload.data(), s.payload.data() + s.payload.size(), SER_NETWORK, PEER_PROTOCOL_VERSION);
            CMasternodePaymentVote vote;
            stream >> vote;
            EXPECT_TRUE(vote.HasSignature());
            hashes.insert(vote.GetHash());
        }
        EXPECT_EQ(fAnswered, !hashes.empty());
        return hashes;
    };
    EXPECT_EQ(served(voteA), (std::set<uint256>{a.GetHash()}));
    EXPECT_EQ(served(block11), (std::set<uint256>{a.GetHash(), b.GetHash()})) << "signed votes only";
    // Held in the store but not served: a request by its hash gets the same silence as one for an
    // unknown item.
    EXPECT_TRUE(served(CInv(MSG_MASTERNODE_PAYMENT_VOTE, unsigned_.GetHash())).empty());
    EXPECT_TRUE(served(block12).empty());
    EXPECT_TRUE(served(unknownBlock).empty());
}

// ---- Clean-up ---------------------------------------------------------------------------------

TEST_F(PaymentVotingTest, CleanUpForgetsVotersNoLongerListed)
{
    CNode* peer = NewPeer();
    Receive(peer, VoteOf(1, 10005, mns[2].Payee()));
    Receive(peer, VoteOf(2, 10005, mns[2].Payee()));
    // Nobody voted for 10004, so this gives all the masternodes a missed-vote entry. Together with
    // the two votes received above, masternodes 1 and 2 now appear in both maps.
    store.CheckPreviousBlockVotes(10004);
    mns[2].fListed = false;
    store.CheckAndRemove();
    LockGuard<RecursiveMutex> lock(store.cs_paymentVotes);
    // Masternode 1 is still listed and must keep its entries, which shows that the clean-up
    // removes by listing and does not simply empty the maps.
    EXPECT_EQ(store.mapLastVoteHeight.count(mns[1].outpoint), 1u);
    EXPECT_EQ(store.mapLastVoteHeight.count(mns[2].outpoint), 0u);
    EXPECT_EQ(store.mapMissedVotes.count(mns[1].outpoint), 1u);
    EXPECT_EQ(store.mapMissedVotes.count(mns[2].outpoint), 0u);
}

TEST_F(PaymentVotingTest, CacheCleanUpDropsPlaceholdersOfOlderFiles)
{
    CMasternodePaymentVote placeholder = VoteOf(1, 10005, mns[2].Payee());
    placeholder.DropSignature();
    // For the same height and payee as the unsigned one, so both votes share a tally and the
    // clean-up has to pick out just one of them.
    const CMasternodePaymentVote signedVote = VoteOf(2, 10005, mns[2].Payee());
    ASSERT_TRUE(store.AddPaymentVote(placeholder));
    ASSERT_TRUE(store.AddPaymentVote(signedVote));
    EXPECT_EQ(store.DropUnsignedVotes(), 1);
    EXPECT_TRUE(Stored(signedVote));
    // The hash is gone completely, so the node can ask its peers for the signed form of this vote.
    EXPECT_FALSE(store.HaveInventoryItem(CInv(MSG_MASTERNODE_PAYMENT_VOTE, placeholder.GetHash())));
}

} // namespace

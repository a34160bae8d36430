/*
 * Feeds hand-built wire payloads to the peer message handlers and checks what goes back out, how
 * the misbehaviour score moves and what the peer records hold afterwards. Most tests create a
 * node, pass messages in with Deliver and read the replies from the `sent` list through Find and
 * All; that list is shared between nodes and grows until a test clears it. Tests that need blocks
 * link bare index entries into the global active chain, and tests about timeouts swap in a clock
 * they move by hand. The chain, the clock, the orphan pool and the mempool are process-wide, so
 * what a test puts there has to be taken out again before the next one runs.
 */
#include <p2p/peerlogic.h>

#include <consensus/chainparams.h>
#include <p2p/addrrelay.h>
#include <p2p/controlmsgs.h>
#include <p2p/invrelay.h>
#include <mempool/poolentry.h>
#include <mempool/txmempool.h>
#include <p2p/messages.h>
#include <p2p/sendstep.h>
#include <net/netbase.h>
#include <p2p/orphans.h>
#include <p2p/peerstate.h>
#include <test/fixtures/fake_peers.h>
#include <test/fixtures/log_capture.h>
#include <test/fixtures/peer_settings.h>
#include <storage/coins.h>
#include <util/clientversion.h>
#include <util/time.h>
#include <util/timedata.h>

#include <cstring>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Sent = SentMessage;

// Adds payload builders and a chain of index entries to the fake-peer fixture. The chain globals
// point into this object while a test runs, so they must be detached before it is destroyed.
class PeerLogicTest : public FakePeerTest
{
protected:
    // The clock and the active chain outlive the fixture. Without these resets the next test would
    // start with a hand-moved time or with a tip that points into a destroyed deque.
    void TearDown() override
    {
        SetPeerLogicClock(nullptr);
        ClearChain();
        FakePeerTest::TearDown();
    }
    CNode* NewPeer(bool inbound = true) { return FakePeerTest::NewPeer("1.2", inbound, false); }

    // Writes the fields in wire order: version, services, time, two addresses, nonce, agent, start
    // height, relay flag. The height a peer announces is fixed at 7, so tests that depend on
    // height have to set our own tip instead.
    static std::string VersionPayload(int version, const std::string& userAgent)
    {
        CDataStream s(SER_NETWORK, INIT_PROTO_VERSION);
        s << int32_t(version) << uint64_t(NODE_NETWORK) << int64_t(GetTime()) << CPeerAddress() << CPeerAddress()
          << uint64_t(42) << userAgent << int32_t(7) << true;
        return s.str();
    }
    // Builds the complete expected payload, both strings with their length prefixes, so that
    // comparing it for equality also catches a wrong code or extra trailing bytes.
    static std::string RejectPayload(const std::string& command, unsigned char code, const std::string& reason)
    {
        CDataStream s(SER_NETWORK, INIT_PROTO_VERSION);
        s << command << code << reason;
        return s.str();
    }

    // A peer past the handshake.
    CNode* ReadyPeer(bool inbound = true)
    {
        CNode* node = NewPeer(inbound);
        Deliver(node, "version", VersionPayload(PEER_PROTOCOL_VERSION, "/a:1/"));
        Deliver(node, "verack", "");
        // The handshake itself produces replies. Dropping them lets a test count just the messages
        // its own input causes, but it also drops whatever was recorded for other nodes.
        sent.clear();
        return node;
    }
    // Index entries only (no block data) linked into the active chain, blocks 150 s apart.
    void BuildChain(int height, int64_t tipTime)
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        for (int h = 0; h <= height; h++) {
            uint256 hash;
            // The marker byte followed by the height's bytes gives each height its own hash, and
            // keeps these apart from the hashes of the sparse chain, which start with a different
            // byte.
            hash.begin()[0] = 0xc0;
            std::memcpy(hash.begin() + 1, &h, sizeof(h));
            CBlockIndex& entry = chain.emplace_back();
            auto it = mapBlockIndex.emplace(hash, &entry).first;
            // The entry borrows the map's own key instead of holding a hash, so its map element
            // has to stay in place for as long as the entry's hash is asked for.
            entry.pBlockHash = &it->first;
            // Looking up the parent by position is right only if the deque was empty at the start,
            // so a test that builds a second chain has to call ClearChain first.
            entry.pprev = h ? &chain[h - 1] : nullptr;
            entry.nHeight = h;
            // Counts back from the tip, which gets exactly tipTime. With height 3, block 0 lies 3
            // * 150 = 450 seconds before it.
            entry.nTime = static_cast<uint32_t>(tipTime - (height - h) * 150);
            entry.nStatus = BLOCK_VALID_SCRIPTS_CHECKED;
            // Work grows by one per block, from 1 at height 0, so the tip has the most work of the
            // chain.
            entry.nChainWork = arith_uint256(h + 1);
            if (h) entry.SetSkipPointer();
        }
        chainActive.SetTipIndex(&chain.back());
        pindexBestHeader = &chain.back();
    }
    // Only a genesis entry and the tip: the handlers that read just the height need no more.
    void SetSparseTip(int height)
    {
        // Makes the helper repeatable within one test, and leaves pindexBestHeader null, since
        // only the active tip is set below. ClearChain takes the chain lock itself.
        ClearChain();
        LockGuard<RecursiveMutex> lock(g_chainLock);
        // The height must not be 0: both entries would then get the same hash and compete for one
        // map element.
        for (int h : {0, height}) {
            uint256 hash;
            hash.begin()[0] = 0xd0;
            std::memcpy(hash.begin() + 1, &h, sizeof(h));
            CBlockIndex& entry = chain.emplace_back();
            entry.pBlockHash = &mapBlockIndex.emplace(hash, &entry).first->first;
            // The tip's parent is the genesis entry whatever the height, so the heights in between
            // have no entries. Code that walks the chain block by block needs BuildChain.
            entry.pprev = h ? &chain.front() : nullptr;
            entry.nHeight = h;
        }
        chainActive.SetTipIndex(&chain.back());
    }
    // Lets go from the outside in: first the global pointers, then the map elements, whose keys
    // are read through the entries, and the entries last. Clearing the deque earlier would leave
    // the globals dangling and the hashes unreadable. On an empty chain it just sets the pointers
    // to null, so it can be called at any time.
    void ClearChain()
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        chainActive.SetTipIndex(nullptr);
        pindexBestHeader = nullptr;
        for (const CBlockIndex& entry : chain) mapBlockIndex.erase(entry.GetBlockHash());
        chain.clear();
    }
    // The entries of an inventory-shaped payload (count, then 36-byte items).
    static std::vector<CInv> Items(const std::string& payload)
    {
        CDataStream s(payload.data(), payload.data() + payload.size(), SER_NETWORK, PEER_PROTOCOL_VERSION);
        std::vector<CInv> items;
        s >> items;
        return items;
    }

    // Owns the entries that mapBlockIndex, chainActive and pindexBestHeader point to. A deque
    // keeps its elements in place when it grows at the end; a vector could move them and break the
    // pointers already handed out.
    std::deque<CBlockIndex> chain;
};

// Time in microseconds for the tests that install FakeMicros. The value carries over from one test
// to the next, so each of those tests sets it before making any request.
int64_t g_fakeMicros = 0;
int64_t FakeMicros() { return g_fakeMicros; }

} // namespace

TEST_F(PeerLogicTest, ParseFailuresAreRejectedWithoutScore)
{
    CNode* node = NewPeer();
    {
        CConsoleLogCapture capture;
        // Ten bytes hold the 4-byte version and 6 of the 8 service bytes, so the stream runs out
        // inside the second field.
        Deliver(node, "version", VersionPayload(PEER_PROTOCOL_VERSION, "").substr(0, 10));
        EXPECT_NE(capture.Finish().find("Exception 'CDataStream::read(): end of data' caught, normally caused"),
                  std::string::npos);
    }
    const Sent* reject = Find("reject");
    ASSERT_NE(reject, nullptr);
    // No version has been agreed at this point, so the reject has to go out in the initial
    // protocol version.
    EXPECT_EQ(reject->version, INIT_PROTO_VERSION);
    EXPECT_EQ(reject->payload, RejectPayload("version", 0x01, "error parsing message"));
    EXPECT_EQ(Score(node), 0);

    sent.clear();
    // Here the payload is complete and just the agent is too long. It is treated like a truncated
    // message, and the peer's version stays 0, so nothing of a half-read message is kept.
    Deliver(node, "version", VersionPayload(PEER_PROTOCOL_VERSION, std::string(257, 'a')));
    ASSERT_NE(Find("reject"), nullptr);
    EXPECT_EQ(Find("reject")->payload, RejectPayload("version", 0x01, "error parsing message"));
    EXPECT_EQ(node->nPeerVersion, 0);
}

TEST_F(PeerLogicTest, CommandsBeforeVersionAndUnknownCommands)
{
    CNode* node = NewPeer();
    // A well-formed ping, whose 8 bytes are the nonce, but sent before the version message: it
    // costs one point and gets no pong.
    Deliver(node, "ping", std::string(8, '\0'));
    EXPECT_EQ(Score(node), 1);
    EXPECT_EQ(Find("pong"), nullptr);

    Deliver(node, "version", VersionPayload(PEER_PROTOCOL_VERSION, "/a:1/"));
    {
        // The unknown-command line is a debug message, so its category has to be switched on for
        // the capture to see it.
        CConsoleLogCapture capture({"net"});
        Deliver(node, "bogus", "");
        // One zero byte is an empty list. The command is known and needs no answer, so it must be
        // reported neither as unknown nor as failed.
        Deliver(node, "notfound", std::string(1, '\0'));
        const std::string log = capture.Finish();
        EXPECT_NE(log.find("Unknown command \"bogus\" from peer=" + std::to_string(node->nPeerId)), std::string::npos);
        EXPECT_EQ(log.find("Unknown command \"notfound\""), std::string::npos);
        EXPECT_EQ(log.find("FAILED"), std::string::npos);
    }
    // Still the point from the early ping: an unknown command is logged but costs nothing, which
    // leaves room for peers that speak newer messages.
    EXPECT_EQ(Score(node), 1);
}

TEST_F(PeerLogicTest, HandshakeMessagesAndRefusals)
{
    CNode* node = NewPeer();
    Deliver(node, "version", VersionPayload(PEER_PROTOCOL_VERSION, "/a:1/"));
    EXPECT_EQ(node->nPeerVersion, PEER_PROTOCOL_VERSION);
    EXPECT_EQ(node->GetSendProtoVersion(), PEER_PROTOCOL_VERSION);
    ASSERT_NE(Find("version"), nullptr); // an inbound peer is answered with ours
    ASSERT_NE(Find("verack"), nullptr);
    EXPECT_EQ(Find("verack")->version, INIT_PROTO_VERSION);
    EXPECT_FALSE(node->fDisconnectPending);

    // The family keeps the given version even once the peer's is known.
    SendEmptyMessage(connman, node, INIT_PROTO_VERSION, 0, "getsporks");
    ASSERT_NE(Find("getsporks"), nullptr);
    EXPECT_EQ(Find("getsporks")->version, INIT_PROTO_VERSION);

    sent.clear();
    // The handshake is complete only with the peer's verack. From here on replies use the agreed
    // version, as sendheaders shows, whereas our own verack still went out in the initial one.
    Deliver(node, "verack", "");
    EXPECT_TRUE(node->fHandshakeDone);
    ASSERT_NE(Find("sendheaders"), nullptr);
    EXPECT_EQ(Find("sendheaders")->version, PEER_PROTOCOL_VERSION);

    sent.clear();
    // A repeated version message is refused with its own code and one point, and the version from
    // the first message stays in force.
    Deliver(node, "version", VersionPayload(PEER_PROTOCOL_VERSION, "/a:1/"));
    ASSERT_NE(Find("reject"), nullptr);
    EXPECT_EQ(Find("reject")->payload, RejectPayload("version", 0x12, "Duplicate version message"));
    EXPECT_EQ(Score(node), 1);
    EXPECT_EQ(node->nPeerVersion, PEER_PROTOCOL_VERSION);

    // 70209 is one below the lowest accepted version. Being outdated ends the connection but is no
    // misbehaviour, so the score stays 0 and no verack is sent.
    CNode* old = NewPeer();
    sent.clear();
    Deliver(old, "version", VersionPayload(70209, "/a:1/"));
    ASSERT_NE(Find("reject"), nullptr);
    EXPECT_EQ(Find("reject")->payload, RejectPayload("version", 0x11, "Version must be 70210 or greater"));
    EXPECT_TRUE(old->fDisconnectPending);
    EXPECT_EQ(Find("verack"), nullptr);
    EXPECT_EQ(Score(old), 0);
}

TEST_F(PeerLogicTest, RefusedReleasesAreTurnedAwayFromTheirHeight)
{
    const CScopedPeerSettings settings([](CPeerSettings& s) { s.refusedSubVersions = {"/x:1/"}; });
    InstallRefusedSubVersions();
    EXPECT_EQ(GetPeerSettings()->refusedSubVersions, std::vector<std::string>{"/x:1/"}); // a filled list stays
    // An empty list is filled with the two default entries, and the cases below depend on having
    // those installed.
    SetRefusedSubVersions({});
    InstallRefusedSubVersions();
    EXPECT_EQ(GetPeerSettings()->refusedSubVersions,
              (std::vector<std::string>{"/Vesk Core:2.5.0/", "/Vesk Core:2.5.1/"}));

    struct Case {
        int height;
        std::string agent;
        bool refused;
    };
    // The refusal starts at the given height itself, not one block later. An entry matches with
    // both its slashes, so the one for 2.5.1 is not found in an agent of 2.5.10, although the
    // digits begin the same.
    const Case cases[] = {
        {REFUSED_SUBVERSION_HEIGHT - 1, "/Vesk Core:2.5.0/", false},
        {REFUSED_SUBVERSION_HEIGHT, "/Vesk Core:2.5.0/", true},
        {REFUSED_SUBVERSION_HEIGHT, "/relay:3/Vesk Core:2.5.1/", true}, // anywhere in the agent
        {REFUSED_SUBVERSION_HEIGHT, "/Vesk Core:2.5.10/", false},
        {REFUSED_SUBVERSION_HEIGHT, "/Vesk Core:2.6.2/", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.agent + " at " + std::to_string(c.height));
        // Sets the height of our own tip, which is what decides; the payload announces the same
        // height in each case.
        SetSparseTip(c.height);
        CNode* node = NewPeer();
        sent.clear();
        Deliver(node, "version", VersionPayload(PEER_PROTOCOL_VERSION, c.agent));
        EXPECT_EQ(node->fDisconnectPending, c.refused);
        EXPECT_EQ(Find("verack") == nullptr, c.refused);
        EXPECT_EQ(Score(node), 0);
        if (c.refused) {
            ASSERT_NE(Find("reject"), nullptr);
            EXPECT_EQ(Find("reject")->payload,
                      RejectPayload("version", 0x11,
                                    "Sub version(" + c.agent + ") must be " + GetFullVersionString() + " or greater"));
            // The refusal comes before the peer's version is stored, so the node still counts as
            // not having introduced itself.
            EXPECT_EQ(node->nPeerVersion, 0);
        } else {
            EXPECT_EQ(Find("reject"), nullptr);
        }
    }
}

TEST_F(PeerLogicTest, MisbehaviourCrossesTheBanThresholdOnce)
{
    // Fixes the threshold that the steps of 50 below are measured against.
    const CScopedPeerSettings settings([](CPeerSettings& s) { s.nBanScore = 100; });
    CNode* node = NewPeer();
    CConsoleLogCapture capture;
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        Misbehaving(node->nPeerId, 0);
        Misbehaving(node->nPeerId, 50);
        EXPECT_FALSE(GetPeerState(node->nPeerId)->fBanPending);
        // 50 + 50 reaches the threshold of 100 exactly, and that is enough to mark the peer for a
        // ban.
        Misbehaving(node->nPeerId, 50);
        EXPECT_TRUE(GetPeerState(node->nPeerId)->fBanPending);
        // Resets the mark as if the ban had been dealt with. The next 10 points lift the score
        // from 100 to 110 without setting it again, because the step across the threshold counts,
        // not being above it.
        GetPeerState(node->nPeerId)->fBanPending = false;
        Misbehaving(node->nPeerId, 10);
        EXPECT_FALSE(GetPeerState(node->nPeerId)->fBanPending);
    }
    const std::string log = capture.Finish();
    const std::string name = node->addrPeer.ToString();
    EXPECT_NE(log.find("Misbehaving: " + name + " (0 -> 50)\n"), std::string::npos);
    EXPECT_NE(log.find("Misbehaving: " + name + " (50 -> 100) BAN THRESHOLD EXCEEDED\n"), std::string::npos);
    EXPECT_NE(log.find("Misbehaving: " + name + " (100 -> 110)\n"), std::string::npos);
    EXPECT_EQ(log.find("(-> 0)"), std::string::npos);
}

TEST_F(PeerLogicTest, OrphanPoolSizeCountAndPeerRemoval)
{
    // One input with an empty script, one output whose script length fills up to the size.
    auto txOfSize = [](unsigned int size, uint32_t tag) {
        CMutableTransaction mtx;
        mtx.nVersion = 1;
        mtx.vin.resize(1);
        // The tag fills the hash of the spent output, so transactions with different tags have
        // different ids and do not count as duplicates in the pool.
        mtx.vin[0].prevout.hash = uint256(std::vector<unsigned char>(32, static_cast<unsigned char>(tag)));
        mtx.vout.resize(1);
        // Version, input count, the input (outpoint, empty script length, sequence), output count,
        // value and lock time: 4 + 1 + 41 + 1 + 8 + 4 = 59 bytes.
        const unsigned int fixed = 4 + 1 + (36 + 1 + 4) + 1 + 8 + 4;
        // For 5000 the script gets 5000 - 59 - 3 = 4938 bytes. A length takes three bytes from 253
        // on, so the total is exact for 5000 and 5001, the sizes on either side of the limit.
        const unsigned int script = size - fixed - 3; // a three-byte script length
        mtx.vout[0].scriptPubKey = CScript(std::vector<unsigned char>(script, 0x51));
        return CTransaction(mtx);
    };
    CNode* peer = NewPeer();
    CConsoleLogCapture capture({"mempool"});
    LockGuard<RecursiveMutex> lock(g_chainLock);
    const CTransaction exact = txOfSize(5000, 1);
    ASSERT_EQ(OrphanTxSize(exact), 5000u);
    EXPECT_EQ(OrphanTxSize(exact), exact.SerializedSize());
    EXPECT_TRUE(AddOrphanTransaction(exact, peer->nPeerId));
    // The same transaction again is turned down, and the pool keeps its single copy.
    EXPECT_FALSE(AddOrphanTransaction(exact, peer->nPeerId));
    EXPECT_FALSE(AddOrphanTransaction(txOfSize(5001, 2), peer->nPeerId));
    EXPECT_EQ(mapOrphansByTxid.size(), 1u);

    // With no room at all, storing adds the transaction first and trims afterwards. The one
    // already held and the new one both go, hence the two removals in the log, and the call still
    // returns true. The index by spent output has to be emptied along with the pool.
    const CScopedPeerSettings settings([](CPeerSettings& s) { s.nMaxOrphanTx = 0; });
    EXPECT_TRUE(StoreOrphanTransaction(txOfSize(300, 3), peer->nPeerId));
    EXPECT_TRUE(mapOrphansByTxid.empty());
    EXPECT_TRUE(mapOrphansByPrevTx.empty());

    // Adding alone does not apply the limit, which is still 0, so both of these stay until they
    // are removed by peer.
    EXPECT_TRUE(AddOrphanTransaction(txOfSize(300, 4), peer->nPeerId));
    // The id 99 needs no node behind it; it stands for another sender, whose orphan must survive
    // the removal below.
    EXPECT_TRUE(AddOrphanTransaction(txOfSize(300, 5), 99));
    RemoveOrphansOfPeer(peer->nPeerId);
    EXPECT_EQ(mapOrphansByTxid.size(), 1u);
    // The pool is global, and the remaining orphan would otherwise be seen by later tests.
    ClearOrphanPool();
    const std::string log = capture.Finish();
    EXPECT_NE(log.find("ignoring large orphan tx (size: 5001"), std::string::npos);
    EXPECT_NE(log.find("mapOrphan overflow, removed 2 tx"), std::string::npos);
    EXPECT_NE(log.find("Erased 1 orphan tx from peer " + std::to_string(peer->nPeerId)), std::string::npos);
}

TEST_F(PeerLogicTest, InFlightBlockMovesAndStallsTimeOut)
{
    SetPeerLogicClock(&FakeMicros);
    g_fakeMicros = 1000000;
    CNode* a = NewPeer();
    CNode* b = NewPeer();
    LockGuard<RecursiveMutex> lock(g_chainLock);
    const uint256 hash(std::vector<unsigned char>(32, 7));
    // Nobody has asked for this block yet, so there is no request to close.
    EXPECT_FALSE(MarkBlockArrived(hash));
    MarkBlockRequested(a->nPeerId, hash, nullptr);
    EXPECT_EQ(GetPeerState(a->nPeerId)->nRequestedBlocks, 1);
    // A block is in flight from one peer at a time. Asking b for it takes it away from a, whose
    // count falls from 1 to 0 while b's rises to 1, and the map names b.
    MarkBlockRequested(b->nPeerId, hash, nullptr);
    EXPECT_EQ(GetPeerState(a->nPeerId)->nRequestedBlocks, 0);
    EXPECT_EQ(GetPeerState(b->nPeerId)->nRequestedBlocks, 1);
    EXPECT_EQ(mapBlocksInFlight.at(hash).first, b->nPeerId);
    EXPECT_EQ(BLOCK_REQUEST_WINDOW, 1024);

    CPeerState* state = GetPeerState(a->nPeerId);
    // Starts the stall by hand. Peer a has no block in flight any more, so the result below comes
    // from this start time alone.
    state->nStallStart = g_fakeMicros;
    // The limit is exclusive: a stall of exactly the timeout is still tolerated, and one
    // microsecond more reports it.
    EXPECT_FALSE(CheckBlockDownloadTimeouts(a->nPeerId, g_fakeMicros + BLOCK_STALL_TIMEOUT));
    EXPECT_TRUE(CheckBlockDownloadTimeouts(a->nPeerId, g_fakeMicros + BLOCK_STALL_TIMEOUT + 1));
    EXPECT_TRUE(MarkBlockArrived(hash));
    EXPECT_TRUE(mapBlocksInFlight.empty());
}

TEST_F(PeerLogicTest, HeadersCountContinuityAndTheInitialSyncPeer)
{
    CNode* node = ReadyPeer();
    CBlockHead first;
    first.nTime = 1;
    // Its previous-hash field is not set to the hash of the first header, so the two do not form a
    // chain.
    CBlockHead unrelated;
    unrelated.nTime = 2;
    CDataStream two(SER_NETWORK, PEER_PROTOCOL_VERSION);
    WriteCompactSize(two, 2);
    two << first;
    // In a headers message a transaction count follows each header; it is 0, as no transactions
    // are sent along.
    WriteCompactSize(two, 0);
    two << unrelated;
    WriteCompactSize(two, 0);
    CDataStream many(SER_NETWORK, PEER_PROTOCOL_VERSION);
    WriteCompactSize(many, 2001); // nothing follows: no header may be read
    struct Case {
        std::string payload;
        std::string error;
    };
    const Case cases[] = {
        {many.str(), "ERROR: headers message size = 2001"},
        {two.str(), "ERROR: non-continuous headers sequence"},
    };
    int expected = 0;
    for (const Case& c : cases) {
        CConsoleLogCapture capture;
        Deliver(node, "headers", c.payload);
        const std::string log = capture.Finish();
        EXPECT_NE(log.find(c.error), std::string::npos) << log;
        // The refusal has to come from the handler's own check. A parsing error would mean it had
        // started reading headers that are not there.
        EXPECT_EQ(log.find("error parsing message"), std::string::npos);
        // Both cases go to the same node, so the score adds up: 20 after the first and 40 after
        // the second.
        EXPECT_EQ(Score(node), expected += 20);
    }
    EXPECT_FALSE(node->fDisconnectPending);

    // An empty answer while the best header is two days old: a bad initial-sync peer where
    // headers may be delayed (main), an ordinary answer where they may not (regtest).
    for (const char* network : {"regtest", "main"}) {
        SelectChainParams(network);
        BuildChain(3, GetAdjustedTime() - 2 * 24 * 60 * 60);
        CNode* peer = ReadyPeer();
        // One zero byte is a headers message with a count of 0.
        Deliver(peer, "headers", std::string(1, '\0'));
        EXPECT_EQ(peer->fDisconnectPending.load(), std::string(network) == "main") << network;
        // BuildChain starts from an empty deque, so the first network's chain has to go before the
        // second round.
        ClearChain();
    }
}

TEST_F(PeerLogicTest, AnnouncementsKeepOneHeadersRequestInFlight)
{
    SetPeerLogicClock(&FakeMicros);
    g_fakeMicros = 1000000;
    BuildChain(3, GetAdjustedTime());
    CNode* node = ReadyPeer();
    const auto block = [](unsigned char n) { return uint256(std::vector<unsigned char>(32, n)); };
    const auto announce = [&](std::vector<unsigned char> ns) {
        std::vector<CInv> items;
        for (unsigned char n : ns) items.emplace_back(MSG_BLOCK, block(n));
        CDataStream s(SER_NETWORK, PEER_PROTOCOL_VERSION);
        s << items;
        // With the list emptied before each announcement, requested() shows just what the latest
        // one caused.
        sent.clear();
        Deliver(node, "inv", s.str());
    };
    // The stop hash closes a getheaders payload; empty when none went out.
    const auto requested = [&]() -> std::vector<uint256> {
        std::vector<uint256> stops;
        for (const Sent* m : All("getheaders")) {
            stops.emplace_back(std::vector<unsigned char>(m->payload.end() - 32, m->payload.end()));
        }
        return stops;
    };
    const std::string noHeaders(1, '\0');

    announce({1, 2, 3});
    EXPECT_EQ(requested(), std::vector<uint256>{block(3)}); // one request, up to the last
    announce({4});
    EXPECT_TRUE(requested().empty()); // the first is unanswered
    announce({5});
    EXPECT_TRUE(requested().empty());
    sent.clear();
    Deliver(node, "headers", noHeaders);
    // Only one announcement can wait. Block 5 replaced block 4, and nothing is lost by that,
    // because the headers up to 5 include those before it.
    EXPECT_EQ(requested(), std::vector<uint256>{block(5)}); // the latest waiting one, once answered
    sent.clear();
    Deliver(node, "headers", noHeaders);
    EXPECT_TRUE(requested().empty()); // nothing waited

    // A peer that never answers holds its requests back only until the reply timeout.
    announce({6});
    EXPECT_EQ(requested(), std::vector<uint256>{block(6)});
    // One microsecond short of the timeout block 7 still has to wait. At exactly the timeout block
    // 8 goes out, and as the later announcement it takes the place of the waiting 7.
    g_fakeMicros += HEADERS_REPLY_TIMEOUT - 1;
    announce({7});
    EXPECT_TRUE(requested().empty());
    g_fakeMicros += 1;
    announce({8});
    EXPECT_EQ(requested(), std::vector<uint256>{block(8)});
}

TEST_F(PeerLogicTest, ABlockWaitingBehindAnUnansweredRequestIsAskedForAfterTheTimeout)
{
    // An old tip: announced blocks are not fetched at once, so only the headers can bring them.
    SetPeerLogicClock(&FakeMicros);
    g_fakeMicros = 1000000;
    BuildChain(3, GetAdjustedTime() - 2 * 24 * 60 * 60);
    CNode* node = ReadyPeer();
    std::atomic<bool> interrupt{false};
    SendMessages(node, connman, interrupt); // starts the peer's headers sync
    const auto block = [](unsigned char n) { return uint256(std::vector<unsigned char>(32, n)); };
    const auto announce = [&](unsigned char n) {
        CDataStream s(SER_NETWORK, PEER_PROTOCOL_VERSION);
        s << std::vector<CInv>{CInv(MSG_BLOCK, block(n))};
        // Leaves the sent list alone, so the test itself clears it before each stretch it wants to
        // look at.
        Deliver(node, "inv", s.str());
    };
    const auto requested = [&]() -> std::vector<uint256> {
        std::vector<uint256> stops;
        for (const Sent* m : All("getheaders")) stops.emplace_back(std::vector<unsigned char>(m->payload.end() - 32, m->payload.end()));
        return stops;
    };
    announce(1);
    announce(2); // waits for the answer to the first
    sent.clear();
    g_fakeMicros += HEADERS_REPLY_TIMEOUT - 1;
    SendMessages(node, connman, interrupt);
    EXPECT_TRUE(requested().empty());
    g_fakeMicros += 1;
    // No message arrives in between: the send step alone has to notice that the timeout is reached
    // and ask for the waiting block.
    SendMessages(node, connman, interrupt);
    EXPECT_EQ(requested(), std::vector<uint256>{block(2)}) << "without a new announcement";
    sent.clear();
    // The clock has not moved since the last request, so a further pass must not send the same one
    // again.
    SendMessages(node, connman, interrupt);
    EXPECT_TRUE(requested().empty()) << "asked once";
    EXPECT_FALSE(node->fDisconnectPending);
}

TEST_F(PeerLogicTest, GetBlocksStopsAtItsLimitWithAContinueHash)
{
    BuildChain(700, GetTime());
    CNode* node = ReadyPeer();
    auto locatorAt = [&](int height) {
        CDataStream s(SER_NETWORK, PEER_PROTOCOL_VERSION);
        LockGuard<RecursiveMutex> lock(g_chainLock);
        // The locator starts at the given block, and the null hash after it names no block to stop
        // at, so the handler's own limit ends the list.
        s << chainActive.MakeLocator(&chain[height]) << uint256();
        return s.str();
    };
    // The answer starts after the block both sides know: 101 to 600 are 500 blocks, although the
    // chain goes on to 700.
    Deliver(node, "getblocks", locatorAt(100));
    {
        LockGuard<RecursiveMutex> lock(node->cs_inventoryQueue);
        ASSERT_EQ(node->vInventoryQueue.size(), 500u);
        EXPECT_EQ(node->vInventoryQueue.front().hash, chain[101].GetBlockHash());
        EXPECT_EQ(node->vInventoryQueue.back().hash, chain[600].GetBlockHash());
        // Empties the queue so that the second request can be judged by whatever it adds.
        node->vInventoryQueue.clear();
    }
    // The last block queued is remembered as the point from which the peer is expected to go on
    // asking.
    EXPECT_EQ(node->hashContinueBlock, chain[600].GetBlockHash());

    // A locator at the tip leaves nothing after it to announce.
    Deliver(node, "getblocks", locatorAt(700));
    LockGuard<RecursiveMutex> lock(node->cs_inventoryQueue);
    EXPECT_TRUE(node->vInventoryQueue.empty());
}

TEST_F(PeerLogicTest, GetDataAnswersUpToOneBlockPerStepAndReportsTheMissing)
{
    BuildChain(2, GetTime());
    CNode* node = ReadyPeer();
    // Makes a transaction available to getdata by relaying it, without going through the mempool.
    // The lock time is the one field that differs, and it gives each transaction its own hash.
    auto relayed = [&](uint32_t lockTime) {
        CMutableTransaction mtx;
        mtx.nLockTime = lockTime;
        CTransaction tx(mtx);
        CDataStream form(SER_NETWORK, PEER_PROTOCOL_VERSION);
        form << tx;
        connman.RelayTxStream(tx, form);
        return tx.GetHash();
    };
    const uint256 tx1 = relayed(1);
    const uint256 tx2 = relayed(2);
    CDataStream request(SER_NETWORK, PEER_PROTOCOL_VERSION);
    // The block stands between the two transactions because a step ends after a block: the first
    // step handles tx1 and the block and leaves tx2 queued for the next.
    request << std::vector<CInv>{CInv(MSG_TX, tx1), CInv(MSG_BLOCK, chain[1].GetBlockHash()), CInv(MSG_TX, tx2)};
    Deliver(node, "getdata", request.str());
    ASSERT_EQ(All("tx").size(), 1u);
    EXPECT_EQ(node->vGetDataQueue.size(), 1u); // the block (not stored here) ended the call
    ProcessMessages(node, connman, interrupt);
    EXPECT_EQ(All("tx").size(), 2u);
    EXPECT_TRUE(node->vGetDataQueue.empty());
    // The chain has index entries without block data, so the block could not be served. It is
    // still not reported, as a notfound is not sent for it.
    EXPECT_EQ(Find("notfound"), nullptr);

    const uint256 unknown(std::vector<unsigned char>(32, 9));
    CDataStream odd(SER_NETWORK, PEER_PROTOCOL_VERSION);
    odd << std::vector<CInv>{CInv(MSG_BUDGET_VOTE, unknown), CInv(25, unknown)};
    Deliver(node, "getdata", odd.str());
    ASSERT_NE(Find("notfound"), nullptr);
    const std::vector<CInv> missing = Items(Find("notfound")->payload);
    ASSERT_EQ(missing.size(), 1u); // type 25 is not a type at all: skipped silently
    EXPECT_EQ(missing[0].type, MSG_BUDGET_VOTE);

    CDataStream tooMany(SER_NETWORK, PEER_PROTOCOL_VERSION);
    // The payload is a bare count, one above the limit, with no items behind it.
    WriteCompactSize(tooMany, MAX_INV_PER_MESSAGE + 1);
    Deliver(node, "getdata", tooMany.str());
    Deliver(node, "inv", tooMany.str());
    CDataStream addrs(SER_NETWORK, PEER_PROTOCOL_VERSION);
    WriteCompactSize(addrs, MAX_ADDR_PER_MESSAGE + 1);
    Deliver(node, "addr", addrs.str());
    // Three oversized counts at 20 points each, from getdata, inv and addr.
    EXPECT_EQ(Score(node), 60); // each count refused before anything is read or allocated for it
}

TEST_F(PeerLogicTest, SendStepBatchesAddressesAndAnnouncesBlocks)
{
    CNode* node = ReadyPeer();
    for (int i = 0; i < 2500; i++) {
        CNetworkAddress a;
        // The two middle bytes are quotient and remainder by 250, so the 2500 addresses all
        // differ; the last, i = 2499, is 11.9.249.1.
        ASSERT_TRUE(ResolveHostAddress("11." + std::to_string(i / 250) + "." + std::to_string(i % 250) + ".1", a, false));
        node->vAddrQueue.emplace_back(CNetworkEndpoint(a, 5555), NODE_NETWORK);
    }
    FlushAddressQueue(node, connman);
    std::vector<size_t> counts;
    // Reads the count at the start of the payload. From 253 on it is the marker 0xfd and two
    // bytes, low byte first: 1000 arrives as fd e8 03, that is 232 + 3 * 256.
    for (const Sent* s : All("addr")) counts.push_back(static_cast<unsigned char>(s->payload[0]) == 0xfd
                                                         ? static_cast<unsigned char>(s->payload[1]) |
                                                               static_cast<unsigned char>(s->payload[2]) << 8
                                                         : static_cast<unsigned char>(s->payload[0]));
    EXPECT_EQ(counts, (std::vector<size_t>{1000, 1000, 500}));
    sent.clear();
    // The first flush emptied the queue, so a second one has nothing to send.
    FlushAddressQueue(node, connman);
    EXPECT_TRUE(All("addr").empty());

    // A headers peer that knows block 10 gets 3 new blocks as one "headers", 9 as one "inv".
    BuildChain(30, GetTime());
    struct Case {
        int queued;
        const char* command;
    };
    for (const Case& c : {Case{3, "headers"}, Case{9, "inv"}}) {
        CNode* peer = ReadyPeer();
        {
            LockGuard<RecursiveMutex> lock(g_chainLock);
            CPeerState* state = GetPeerState(peer->nPeerId);
            state->fAnnounceByHeaders = true;
            // Block 11 connects to this header, which is what allows the new blocks to be
            // announced by headers at all.
            state->pindexLastHeaderSent = &chain[10];
        }
        {
            LockGuard<RecursiveMutex> lock(peer->cs_inventoryQueue);
            // Queues 11 to 13 in the first case and 11 to 19 in the second, oldest first.
            for (int h = 11; h <= 10 + c.queued; h++) peer->vBlockAnnouncements.push_back(chain[h].GetBlockHash());
        }
        SendMessages(peer, connman, interrupt);
        // The two forms exclude each other, so the one not expected must not appear at all.
        EXPECT_EQ(All(c.queued == 3 ? "inv" : "headers").size(), 0u) << c.queued;
        ASSERT_EQ(All(c.command).size(), 1u) << c.queued;
        const std::string& payload = All(c.command)[0]->payload;
        if (c.queued == 3) {
            EXPECT_EQ(payload[0], 3);
        } else {
            const std::vector<CInv> items = Items(payload);
            ASSERT_EQ(items.size(), 1u);
            // Nine blocks are too many for headers. The inv then names just the newest, 10 + 9 =
            // 19, and leaves it to the peer to ask for those before it.
            EXPECT_EQ(items[0].hash, chain[19].GetBlockHash());
        }
        sent.clear();
    }
}

TEST_F(PeerLogicTest, BusyChainLockLetsOnlyThePingOut)
{
    CNode* node = ReadyPeer();
    // Something that would be sent if the step got the chain lock, so that its absence proves
    // something.
    node->vAddrQueue.emplace_back(CNetworkEndpoint(node->addrPeer), NODE_NETWORK);
    node->fPingRequested = true;
    std::atomic<bool> held{false}, release{false};
    // The lock has to be held by another thread: it is recursive, so the test's own thread could
    // simply take it a second time.
    std::thread holder([&] {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        held = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Runs once the other thread is known to hold the lock, and that thread lets go only after
    // this returns. The step therefore must not wait for the lock, or the test would never end.
    SendMessages(node, connman, interrupt);
    release = true;
    holder.join();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].command, "ping");
    EXPECT_NE(node->nPendingPingNonce.load(), 0u);
    // The address is still queued, so it is put off to a later step and not lost.
    EXPECT_EQ(node->vAddrQueue.size(), 1u);
}

TEST_F(PeerLogicTest, PongAndFilterMessages)
{
    CNode* node = ReadyPeer();
    node->nPendingPingNonce = 77;
    node->nPingSentMicros = 1000;
    {
        CConsoleLogCapture capture({"net"});
        // The nonce takes eight bytes, and four cannot hold it. The handler still reports success
        // but gives up on the outstanding ping, so the pending nonce goes back to 0.
        const std::string four(4, '\1');
        CDataStream shortPong(four.data(), four.data() + four.size(), SER_NETWORK, PEER_PROTOCOL_VERSION);
        EXPECT_TRUE(HandlePong(node, shortPong, 5000));
        EXPECT_NE(capture.Finish().find("pong peer=" + std::to_string(node->nPeerId) + ": Short payload"),
                  std::string::npos);
    }
    EXPECT_EQ(node->nPendingPingNonce.load(), 0u);

    // A record starts with the match-all filter; an item goes into it, and without one it costs 100.
    for (bool withFilter : {true, false}) {
        // The round without a filter has to come second, since the filter is not put back. The
        // same node is used, so its score goes from 0 to 100.
        if (!withFilter) {
            LockGuard<RecursiveMutex> lock(node->cs_bloom);
            node->pBloomFilter.reset();
        }
        CDataStream add(SER_NETWORK, PEER_PROTOCOL_VERSION);
        add << std::vector<unsigned char>(20, 1);
        EXPECT_TRUE(HandleFilterAdd(node, add));
        EXPECT_EQ(Score(node), withFilter ? 0 : 100);
    }

    CNode* light = ReadyPeer();
    CDataStream load(SER_NETWORK, PEER_PROTOCOL_VERSION);
    // The filter's bytes, its number of hash functions, its tweak and its flags. At 36001 bytes
    // the data is one byte over the 36000 that the protocol allows.
    load << std::vector<unsigned char>(36001, 0) << uint32_t(1) << uint32_t(0) << uint8_t(0);
    EXPECT_TRUE(HandleFilterLoad(light, load));
    EXPECT_EQ(Score(light), 100);
    LockGuard<RecursiveMutex> lock(light->cs_bloom);
    // The refusal costs 100 points but must not switch off transaction relay for the peer.
    EXPECT_TRUE(light->fRelayTransactions);
    ASSERT_NE(light->pBloomFilter, nullptr);
    EXPECT_EQ(light->pBloomFilter->GetSize(), 0u); // the refused filter was not taken
}

TEST_F(PeerLogicTest, TipHookQueuesTheEightNewestOldestFirst)
{
    BuildChain(20, GetTime());
    CNetworkAddress a;
    ASSERT_TRUE(ResolveHostAddress("10.9.9.9", a, false));
    // Registered with the connection manager by hand, because the hook reaches its peers through
    // the manager and not through a node passed in.
    CNode* peer = new CNode(99, NODE_NETWORK, 0, INVALID_SOCKET, CPeerAddress(CNetworkEndpoint(a, 5555), NODE_NETWORK), "",
                            true, false);
    // Set directly, as this peer exchanges no messages.
    peer->fHandshakeDone = true;
    connman.AddPeerForTesting(peer); // the connection manager deletes it
    PeerLogicValidation hook(&connman);
    // The tip moves from 10 to 20, which makes ten new blocks. Just the eight newest, 13 to 20,
    // are queued, with the oldest first so that each follows its parent.
    hook.UpdatedBlockTip(&chain[20], &chain[10], false);
    std::vector<uint256> expected;
    for (int h = 13; h <= 20; h++) expected.push_back(chain[h].GetBlockHash());
    LockGuard<RecursiveMutex> lock(peer->cs_inventoryQueue);
    EXPECT_EQ(peer->vBlockAnnouncements, expected);
}

TEST_F(PeerLogicTest, MempoolRequestIsAnsweredInInvsOfFiftyThousand)
{
    CNode* node = ReadyPeer();
    {
        LockGuard<RecursiveMutex> lock(node->cs_bloom);
        // With no filter set, the transactions need not pass one, and the answer covers the whole
        // pool.
        node->pBloomFilter.reset();
    }
    CCoinsView empty;
    for (uint32_t i = 0; i < 120000; i++) {
        CMutableTransaction mtx;
        // All of them spend outputs of the same made-up transaction. The output index i keeps
        // their hashes apart, so the pool holds 120000 separate entries.
        mtx.vin.emplace_back(uint256(std::vector<unsigned char>(32, 1)), i);
        mtx.vout.emplace_back(1000, CScript() << OP_TRUE);
        const CTransaction tx(mtx);
        ASSERT_TRUE(g_txMemPool.AddEntryUnchecked(
            tx.GetHash(), CTxPoolEntry(tx, 0, 1000, 0.0, 1, true, 0, false, 1, CRelativeLockCache()), empty));
    }
    HandleMempool(node, connman);
    // The pool is global and is emptied as soon as the answer has been recorded.
    g_txMemPool.Clear();
    std::vector<size_t> sizes;
    for (const Sent* s : All("inv")) sizes.push_back(Items(s->payload).size());
    // 120000 entries fill two messages of 50000 and leave 20000 for a third, so the last, partly
    // filled one must be sent too.
    EXPECT_EQ(sizes, (std::vector<size_t>{50000, 50000, 20000}));
}

TEST(UnplacedBlocksTest, ARunIsLoggedOnceAndDropsItsSenderAtTheBound)
{
    using Step = CUnplacedBlocks::Step;
    struct Case {
        int before; // blocks of the run already noted
        Step next;
    };
    // Counted from 1, the first note of a run is logged and the one numbered MAX_UNPLACED_BLOCKS
    // drops the peer; the notes in between and after are merely counted. With MAX_UNPLACED_BLOCKS
    // - 1 noted before, the next is the one that drops.
    const Case cases[] = {
        {0, Step::LOG_FIRST},
        {1, Step::COUNT},
        {MAX_UNPLACED_BLOCKS - 2, Step::COUNT},
        {MAX_UNPLACED_BLOCKS - 1, Step::DROP},
        // The peer is already going: its queued blocks are only counted, not dropped again.
        {MAX_UNPLACED_BLOCKS, Step::COUNT},
    };
    for (const Case& c : cases) {
        CUnplacedBlocks run;
        for (int i = 0; i < c.before; i++) run.Note();
        EXPECT_EQ(run.Note(), c.next) << c.before;
        EXPECT_EQ(run.Count(), c.before + 1);
    }

    // An ended run starts over: a peer that places blocks between its runs is never dropped.
    CUnplacedBlocks run;
    for (int round = 0; round < 3; round++) {
        EXPECT_EQ(run.Note(), Step::LOG_FIRST);
        // Together with the first note this makes MAX_UNPLACED_BLOCKS - 1, one short of the drop.
        // Three such rounds would pass the bound if End did not reset the count.
        for (int i = 2; i < MAX_UNPLACED_BLOCKS; i++) EXPECT_EQ(run.Note(), Step::COUNT);
        EXPECT_EQ(run.End(), MAX_UNPLACED_BLOCKS - 1);
        EXPECT_EQ(run.Count(), 0);
    }
    // Ending when no run is open is allowed and returns 0.
    EXPECT_EQ(run.End(), 0);
}

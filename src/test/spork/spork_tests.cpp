/*
 * Checks spork messages and the global spork manager on regtest, from the signed text and wire
 * bytes through receipt, storage and relay to loading the signing key at startup. Signed() makes a
 * message, Serialized() turns it into a payload, and Deliver() hands that to ProcessSpork as if a
 * peer had sent it. The outcome is read from the manager's values, the peers' announcement queues
 * and misbehaviour scores, the log, and the calls recorded by the fixture. The manager, the
 * sent-message observer and the mocked clock outlive a test, so the fixture resets them.
 */
#include <spork/spork.h>

#include <consensus/chainparams.h>
#include <key/base58.h>
#include <p2p/messages.h>
#include <net/net.h>
#include <net/netbase.h>
#include <p2p/peerstate.h>
#include <net/protocol.h>
#include <primitives/hash.h>
#include <primitives/streams.h>
#include <test/fixtures/chainstate_fixture.h>
#include <test/fixtures/fake_peers.h>
#include <test/fixtures/log_capture.h>
#include <util/args.h>
#include <util/time.h>
#include <util/timedata.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The regtest spork key pair; the private half exists only for tests (also in
// test/functional/spork_test.py).
const char* const REGTEST_SPORK_KEY = "cVmmRa8UB6pvAwNN9eVXps15enbs4dd4euteBAmQcBNnWWKm4wTd";

// One outgoing message as the observer saw it. It holds copies, so it stays valid after the node
// is gone.
struct Sent {
    int peer;
    std::string command;
    std::string payload;
};

// Gives the payload as a peer would send it, signature included. Comparing two such strings
// therefore compares whole messages.
std::string Serialized(const CSporkMessage& spork)
{
    CDataStream s(SER_NETWORK, PEER_PROTOCOL_VERSION);
    s << spork;
    return s.str();
}

// The time is chosen by the caller because it decides which of two messages wins. Signing is
// checked with EXPECT_TRUE, since the ASSERT macros cannot be used in a function that returns a
// value.
CSporkMessage Signed(int id, int64_t value, int64_t time, const char* key = REGTEST_SPORK_KEY)
{
    CSporkMessage spork(id, value, time);
    EXPECT_TRUE(spork.Sign(std::string(key)));
    return spork;
}

// A regtest chain with its genesis tip, a spork manager of its own and peers without sockets
// whose outgoing messages are recorded.
class SporkTest : public ChainStateFixture
{
protected:
    // The base fixture goes first, so the chain exists before the manager is used. The reprocess
    // hook only records the requested block count, so no test really reprocesses blocks.
    void SetUp() override
    {
        ChainStateFixture::SetUp();
        g_sporkManager.Clear();
        g_sporkManager.SetReprocessFunction([this](int n) { reprocessed.push_back(n); });
        SetSentMessageObserver([this](const CNode& node, const std::string& cmd, int, const std::string& p) {
            sent.push_back(Sent{node.nPeerId, cmd, p});
        });
    }
    // The observer holds a pointer to this fixture, so it is removed before anything is torn down.
    // Peer states are ended while connman still exists, because the call needs it. Lite mode and
    // the mocked clock are put back for the next test, as some tests finish with them changed.
    void TearDown() override
    {
        SetSentMessageObserver(nullptr);
        EndPeerStates(*connman);
        connman.reset();
        g_sporkManager.Clear();
        g_sporkManager.SetLiteMode(false);
        SetMockedTime(0);
        ChainStateFixture::TearDown();
    }
    // Version and handshake flag are set before the peer joins connman, so it never appears there
    // half connected. The counter gives each peer of a test its own address.
    CNode* NewPeer()
    {
        CNode* node = NewFakePeer(*connman, "10.9.0." + std::to_string(++nPeers), true);
        node->nPeerVersion = PEER_PROTOCOL_VERSION;
        node->fHandshakeDone = true;
        connman->AddPeerForTesting(node);
        return node;
    }
    // Calls the spork handler directly, without the general message dispatch. An empty payload is
    // fine for commands that carry none.
    void Deliver(CNode* from, const std::string& command, const std::string& payload)
    {
        CDataStream s(SER_NETWORK, PEER_PROTOCOL_VERSION);
        s.write(payload.data(), payload.size());
        g_sporkManager.ProcessSpork(from, command, s, *connman);
    }
    // Reads the score from the peer's state, which is where penalties from ProcessSpork become
    // visible.
    int Score(CNode* node)
    {
        CPeerStateStats stats;
        EXPECT_TRUE(GetPeerStateStats(node->nPeerId, stats));
        return stats.nMisbehaviourScore;
    }
    /** Spork hashes queued for announcement to the peer. */
    static std::vector<uint256> Announced(CNode* node)
    {
        // Relayed sporks wait in this queue as inventory entries and do not show up in sent, which
        // records only messages actually pushed to a peer. Tests of relay must therefore look
        // here.
        std::vector<uint256> hashes;
        LockGuard<RecursiveMutex> lock(node->cs_inventoryQueue);
        for (const CInv& inv : node->vInventoryQueue) {
            if (inv.type == MSG_SPORK) hashes.push_back(inv.hash);
        }
        return hashes;
    }
    // Empties the whole queue, not just the spork entries, so that a later check sees new
    // announcements only.
    void ForgetAnnouncements(std::initializer_list<CNode*> nodes)
    {
        for (CNode* node : nodes) {
            LockGuard<RecursiveMutex> lock(node->cs_inventoryQueue);
            node->vInventoryQueue.clear();
        }
    }

    std::unique_ptr<CConnman> connman = std::make_unique<CConnman>();
    std::vector<Sent> sent;
    // Block counts passed to the reprocess hook, in call order.
    std::vector<int> reprocessed;
    int nPeers = 0;
};

} // namespace

// Fixes the three byte forms of a message: the text that is signed, the bytes that are hashed and
// the bytes that are sent. Changing any of them would break agreement with other nodes.
TEST(SporkMessage, SignedTextHashAndWireForm)
{
    CSporkMessage spork(10011, 12, 1500000000);
    // Id, value and time are joined as decimal text without separators: 10011, 12 and 1500000000.
    // A negative value keeps its minus sign, as the next check shows.
    EXPECT_EQ(spork.GetSignedText(), "10011121500000000");
    EXPECT_EQ(CSporkMessage(10005, -3, 7).GetSignedText(), "10005-37");

    // Id, value and time little-endian, and nothing else, under the hash.
    const std::vector<unsigned char> bytes = {0x1b, 0x27, 0x00, 0x00, 0x0c, 0, 0, 0, 0, 0, 0, 0,
                                              0x00, 0x2f, 0x68, 0x59, 0, 0, 0, 0};
    // The 20 bytes are a 4-byte id (0x271b is 10011), an 8-byte value (0x0c is 12) and an 8-byte
    // time (0x59682f00 is 1500000000).
    EXPECT_EQ(spork.GetHash(), DoubleSha256(bytes.begin(), bytes.end()));
    CSporkMessage other = spork;
    // The signature is outside the hash, so two messages differing only in signature count as the
    // same spork; a different value makes another one.
    other.vchSig = {1, 2, 3};
    EXPECT_EQ(other.GetHash(), spork.GetHash());
    other.nValue = 13;
    EXPECT_NE(other.GetHash(), spork.GetHash());

    other.nValue = 12;
    const std::string wire = Serialized(other);
    // On the wire the signature follows the hashed bytes with its length in front: 03, then 01 02
    // 03.
    EXPECT_EQ(wire, std::string(bytes.begin(), bytes.end()) + std::string("\x03\x01\x02\x03", 4));
    CDataStream in(wire.data(), wire.data() + wire.size(), SER_NETWORK, PEER_PROTOCOL_VERSION);
    CSporkMessage back;
    in >> back;
    EXPECT_EQ(back.nSporkID, 10011);
    EXPECT_EQ(back.nValue, 12);
    EXPECT_EQ(back.nSigTime, 1500000000);
    EXPECT_EQ(back.vchSig, other.vchSig);
    // A short payload is a stream error.
    CDataStream shortIn(wire.data(), wire.data() + 19, SER_NETWORK, PEER_PROTOCOL_VERSION);
    // 19 bytes cut off the last byte of the time, so reading fails before the signature is
    // reached.
    EXPECT_THROW(shortIn >> back, std::ios_base::failure);
}

// Checks the built-in table on a cleared manager, where no received message overrides a default.
TEST_F(SporkTest, DefaultsNamesAndUnknownIds)
{
    struct Case {
        int id;
        int64_t value;
        bool active;
        const char* name;
    };
    // An id outside the table has the value -1 and is inactive, although the small values 0, 9 and
    // 1000 all read as active. Callers can't treat -1 as just another low number.
    const Case cases[] = {
        {SPORK_2_ZAPLOCK_ENABLED, 0, true, "SPORK_2_ZAPLOCK_ENABLED"},
        {SPORK_5_ZAPLOCK_MAX_VALUE, 1000, true, "SPORK_5_ZAPLOCK_MAX_VALUE"},
        {10005, 4070908800LL, false, "SPORK_6_VPOS_ENABLED"},
        {SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT, 4070908800LL, false, "SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT"},
        {SPORK_12_RECONSIDER_BLOCKS, 0, true, "SPORK_12_RECONSIDER_BLOCKS"},
        {SPORK_105_TX_CLASS_MAX_VALUE, 9, true, "SPORK_105_TX_CLASS_MAX_VALUE"},
        {10003, -1, false, "Unknown"},
        {10006, -1, false, "Unknown"},
        {99999, -1, false, "Unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(g_sporkManager.GetSporkValue(c.id), c.value);
        EXPECT_EQ(g_sporkManager.IsSporkActive(c.id), c.active);
        EXPECT_EQ(CSporkManager::GetSporkNameByID(c.id), c.name);
        // Several ids share the name Unknown, so it cannot be mapped back to one of them.
        if (std::string(c.name) != "Unknown") {
            EXPECT_EQ(CSporkManager::GetSporkIDByName(c.name), c.id);
        }
    }
    // Names are matched with exact case, and a name that is not found gives -1.
    EXPECT_EQ(CSporkManager::GetSporkIDByName("spork_2_zaplock_enabled"), -1);
    EXPECT_EQ(CSporkManager::GetSporkIDByName("Unknown"), -1);

    CConsoleLogCapture capture({"spork"});
    g_sporkManager.GetSporkValue(10003);
    g_sporkManager.IsSporkActive(10003);
    const std::string log = capture.Finish();
    EXPECT_NE(log.find("CSporkManager::GetSporkValue -- Unknown Spork ID 10003\n"), std::string::npos);
    EXPECT_NE(log.find("CSporkManager::IsSporkActive -- Unknown Spork ID 10003\n"), std::string::npos);
}

// Follows the signer's state from no key, through refused keys, to the accepted one, trying to
// sign at each stage.
TEST_F(SporkTest, OnlyTheNetworkKeyBecomesTheSigner)
{
    CNode* peer = NewPeer();
    // Without a key nothing is signed, stored or sent.
    EXPECT_FALSE(g_sporkManager.SignAndRelaySpork(SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT, 1, *connman));
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(Announced(peer).empty());

    // A well-formed key that is not the network's must be refused just like text that is no key at
    // all, and neither may leave a signer behind.
    CKey other;
    other.GenerateNew(true);
    EXPECT_FALSE(g_sporkManager.SetPrivKey(CBase58Secret(other).ToString()));
    EXPECT_FALSE(g_sporkManager.SetPrivKey(std::string("not a key")));
    EXPECT_FALSE(g_sporkManager.SignAndRelaySpork(SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT, 1, *connman));

    {
        CConsoleLogCapture capture;
        ASSERT_TRUE(g_sporkManager.SetPrivKey(std::string(REGTEST_SPORK_KEY)));
        const std::string log = capture.Finish();
        EXPECT_NE(log.find("CSporkManager::SetPrivKey -- Successfully initialized as spork signer\n"), std::string::npos);
        // The log may report success but must not contain the key.
        EXPECT_EQ(log.find(REGTEST_SPORK_KEY), std::string::npos);
    }
    // Signing does the whole job locally: the message is stored, takes effect at once and is
    // announced to the connected peer.
    ASSERT_TRUE(g_sporkManager.SignAndRelaySpork(SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT, 1, *connman));
    EXPECT_EQ(g_sporkManager.GetSporkValue(SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT), 1);
    EXPECT_TRUE(g_sporkManager.IsSporkActive(SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT));
    const std::vector<uint256> announced = Announced(peer);
    // ASSERT rather than EXPECT, because the first element is used next.
    ASSERT_EQ(announced.size(), 1u);

    // What is announced is the stored message, signed and findable by its hash.
    CSporkMessage found;
    ASSERT_TRUE(GetSporkMessageByHash(announced[0], found));
    EXPECT_TRUE(found.CheckSignature());
    // A compact signature: one header byte and two 32-byte numbers.
    EXPECT_EQ(found.vchSig.size(), 65u);
    EXPECT_EQ(found.GetHash(), announced[0]);
    EXPECT_EQ(found.nValue, 1);
    EXPECT_FALSE(GetSporkMessageByHash(uint256(), found));
}

// Follows one spork id through a first message, stale ones and a newer one, with two peers so that
// relay can be seen.
TEST_F(SporkTest, ReceivedMessagesAreStoredOnceAndRelayed)
{
    CNode* a = NewPeer();
    CNode* b = NewPeer();
    const int64_t now = GetAdjustedTime();
    // Dated 10 seconds back to leave room for an equal, an older and a newer time without going
    // into the future.
    const CSporkMessage first = Signed(SPORK_5_ZAPLOCK_MAX_VALUE, 250, now - 10);

    {
        CConsoleLogCapture capture;
        Deliver(a, "spork", Serialized(first));
        // The value is padded to ten columns, hence the run of spaces before 250. The height is 0
        // because the chain has only its genesis block.
        EXPECT_NE(capture.Finish().find(" id: 10004 value:        250 bestHeight: 0 peer=" + std::to_string(a->nPeerId) +
                                        " new\n"),
                  std::string::npos);
    }
    EXPECT_EQ(g_sporkManager.GetSporkValue(SPORK_5_ZAPLOCK_MAX_VALUE), 250);
    EXPECT_EQ(Announced(b), std::vector<uint256>{first.GetHash()});
    EXPECT_TRUE(g_sporkManager.HasSpork(first.GetHash()));

    // The same time with another value, and an older time: seen, nothing stored or announced.
    ForgetAnnouncements({a, b});
    // Only a strictly later time replaces a stored message. With equal times the first to arrive
    // stays, even though the other is correctly signed.
    for (const CSporkMessage& late : {Signed(SPORK_5_ZAPLOCK_MAX_VALUE, 300, now - 10),
                                      Signed(SPORK_5_ZAPLOCK_MAX_VALUE, 300, now - 20)}) {
        CConsoleLogCapture capture({"spork"});
        Deliver(b, "spork", Serialized(late));
        EXPECT_NE(capture.Finish().find(" seen\n"), std::string::npos);
        EXPECT_FALSE(g_sporkManager.HasSpork(late.GetHash()));
    }
    EXPECT_TRUE(Announced(a).empty() && Announced(b).empty());
    EXPECT_EQ(g_sporkManager.GetSporkValue(SPORK_5_ZAPLOCK_MAX_VALUE), 250);

    // A newer one replaces it; both stay findable by hash.
    const CSporkMessage newer = Signed(SPORK_5_ZAPLOCK_MAX_VALUE, 400, now);
    {
        CConsoleLogCapture capture;
        Deliver(b, "spork", Serialized(newer));
        EXPECT_NE(capture.Finish().find(" updated\n"), std::string::npos);
    }
    EXPECT_EQ(g_sporkManager.GetSporkValue(SPORK_5_ZAPLOCK_MAX_VALUE), 400);
    // The older message is still held by hash after losing its place as the current value.
    EXPECT_TRUE(g_sporkManager.HasSpork(first.GetHash()));
    EXPECT_EQ(Announced(a), std::vector<uint256>{newer.GetHash()});

    // An id outside the table, correctly signed, is kept and answered.
    Deliver(a, "spork", Serialized(Signed(10050, 77, now)));
    // A stored message takes precedence over the table lookup; without it this unknown id would
    // give -1.
    EXPECT_EQ(g_sporkManager.GetSporkValue(10050), 77);
    EXPECT_EQ(Score(a), 0);
    EXPECT_EQ(Score(b), 0);
}

// Each kind of bad signature must be penalised, and must neither change the value nor reach other
// peers.
TEST_F(SporkTest, BadSignaturesCostTheSender100)
{
    CNode* a = NewPeer();
    CNode* b = NewPeer();
    const int64_t now = GetAdjustedTime();
    struct Case {
        const char* what;
        CSporkMessage spork;
    };
    // Signed with value 1 and then altered, so the signature no longer matches the text.
    CSporkMessage changed = Signed(SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT, 1, now);
    changed.nValue = 2;
    CSporkMessage unsignedMsg(SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT, 1, now);
    CKey other;
    other.GenerateNew(true);
    // The key text in the last row is a temporary that lives until the whole initialiser is done,
    // long enough for Signed() to copy it.
    const Case cases[] = {
        {"value changed after signing", changed},
        {"no signature", unsignedMsg},
        {"another key", Signed(SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT, 1, now, CBase58Secret(other).ToString().c_str())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh sender for each row, since scores add up and the second row would otherwise not
        // read exactly 100.
        CNode* sender = NewPeer();
        CConsoleLogCapture capture;
        Deliver(sender, "spork", Serialized(c.spork));
        EXPECT_NE(capture.Finish().find("CSporkManager::ProcessSpork -- invalid signature\n"), std::string::npos);
        EXPECT_EQ(Score(sender), 100);
        EXPECT_EQ(g_sporkManager.GetSporkValue(SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT), 4070908800LL);
    }
    EXPECT_TRUE(Announced(a).empty() && Announced(b).empty());
}

// Spork 10005 has an extra check on its value, tested first as a plain function and then through a
// received message.
TEST_F(SporkTest, VposValueCheck)
{
    // Our networks list no official masternodes, so no count passes.
    ASSERT_TRUE(Params().OfficialMasternodes().empty());
    struct Case {
        int id;
        int64_t value;
        bool ok;
        bool malformed;
    };
    // Two kinds of refusal are told apart: 5, -5 and 999999999999 are malformed, while 11, -15 and
    // 12345670 are well formed but fail the masternode count. The default 4070908800 passes. The
    // last row shows that other ids are not checked, as 12345670 is refused for 10005 only.
    const Case cases[] = {
        {10005, 4070908800LL, true, false},
        {10005, 12345673, false, false},
        {10005, 12345670, false, false},
        {10005, 11, false, false},
        {10005, 5, false, true},
        {10005, -5, false, true},
        {10005, -15, false, false},
        {10005, 999999999999LL, false, true},
        {SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT, 12345670, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        std::string error;
        // Starts as true, so the rows that expect false prove that the function writes it.
        bool malformed = true;
        EXPECT_EQ(CSporkManager::CheckVposSporkValue(c.id, c.value, error, &malformed), c.ok);
        EXPECT_EQ(malformed, c.malformed);
        if (!c.ok && !c.malformed) {
            EXPECT_EQ(error, "value less than or equal to 0 or greater than the total number of official master nodes");
        }
    }

    // Received, a refused value is logged and dropped without penalty, malformed or not.
    CNode* a = NewPeer();
    CNode* b = NewPeer();
    // One value of each kind, both correctly signed, so the refusal comes from the value check and
    // not from the signature.
    for (int64_t value : {int64_t(12345673), int64_t(5)}) {
        CConsoleLogCapture capture;
        Deliver(a, "spork", Serialized(Signed(10005, value, GetAdjustedTime())));
        EXPECT_NE(capture.Finish().find("VPOS_Warning: strErrMessage:"), std::string::npos);
    }
    EXPECT_EQ(g_sporkManager.GetSporkValue(10005), 4070908800LL);
    EXPECT_EQ(Score(a), 0);
    EXPECT_TRUE(Announced(b).empty());
}

// Reconsidering blocks is limited both in how many at once and in how often.
TEST_F(SporkTest, ReconsiderSporkIsBoundedAndRateLimited)
{
    // A fixed clock makes the 599 and 600 second steps below exact.
    SetMockedTime(2000000000);
    {
        CConsoleLogCapture capture;
        // The limit is inclusive: 577 is refused here and 576 is accepted at the end of the test.
        g_sporkManager.ExecuteSpork(SPORK_12_RECONSIDER_BLOCKS, 577);
        EXPECT_NE(capture.Finish().find("CSporkManager::ExecuteSpork -- ERROR: Trying to reconsider too many blocks 577/576\n"),
                  std::string::npos);
    }
    // A count of 0 and a different spork do nothing. None of these ignored calls starts the
    // waiting time, or the message delivered next, at the same clock time, would be too soon.
    g_sporkManager.ExecuteSpork(SPORK_12_RECONSIDER_BLOCKS, 0);
    g_sporkManager.ExecuteSpork(SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT, 5);
    EXPECT_TRUE(reprocessed.empty());

    // Two accepted messages within 600 seconds reconsider once.
    CNode* a = NewPeer();
    Deliver(a, "spork", Serialized(Signed(SPORK_12_RECONSIDER_BLOCKS, 12, GetAdjustedTime() - 5)));
    SetMockedTime(2000000000 + 599);
    {
        CConsoleLogCapture capture({"spork"});
        Deliver(a, "spork", Serialized(Signed(SPORK_12_RECONSIDER_BLOCKS, 13, GetAdjustedTime())));
        EXPECT_NE(capture.Finish().find("reconsider blocks, too soon - 599/600\n"), std::string::npos);
    }
    EXPECT_EQ(reprocessed, std::vector<int>({12}));
    // The rate limit holds back only the action. The second message is still stored, and its value
    // is now current.
    EXPECT_EQ(g_sporkManager.GetSporkValue(SPORK_12_RECONSIDER_BLOCKS), 13);
    // Exactly 600 seconds is enough. The wait runs from the last run that took place, not from the
    // attempt at 599, which would leave just 1 second elapsed.
    SetMockedTime(2000000000 + 600);
    g_sporkManager.ExecuteSpork(SPORK_12_RECONSIDER_BLOCKS, 576);
    EXPECT_EQ(reprocessed, std::vector<int>({12, 576}));
}

// A peer asking for sporks gets one message for each stored spork, and nothing at all when the
// store is empty, since defaults are not sent.
TEST_F(SporkTest, GetSporksAnswersEveryStoredMessageInIdOrder)
{
    CNode* a = NewPeer();
    Deliver(a, "getsporks", "");
    EXPECT_TRUE(sent.empty());

    const int64_t now = GetAdjustedTime();
    // The higher id is delivered first, so a reply in order of arrival would fail the check.
    const CSporkMessage high = Signed(SPORK_101_DEV_TYPE_MAX_VALUE, 3, now);
    const CSporkMessage low = Signed(SPORK_2_ZAPLOCK_ENABLED, 5, now);
    Deliver(a, "spork", Serialized(high));
    Deliver(a, "spork", Serialized(low));
    CNode* b = NewPeer();
    // Drops whatever was recorded before the request, so that the count of 2 covers the reply
    // alone.
    sent.clear();
    Deliver(b, "getsporks", "");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].peer, b->nPeerId);
    // The reply is byte for byte the message received, with its original signature; the node needs
    // no key to pass it on.
    EXPECT_EQ(sent[0].payload, Serialized(low));
    EXPECT_EQ(sent[1].payload, Serialized(high));

    // Other commands are not the spork handler's.
    sent.clear();
    Deliver(b, "ssc", std::string(8, '\0'));
    EXPECT_TRUE(sent.empty());
}

// Lite mode must block both directions, so each is tested on its own.
TEST_F(SporkTest, LiteModeNeitherStoresNorAnswers)
{
    CNode* a = NewPeer();
    g_sporkManager.SetLiteMode(true);
    Deliver(a, "spork", Serialized(Signed(SPORK_5_ZAPLOCK_MAX_VALUE, 1, GetAdjustedTime())));
    EXPECT_EQ(g_sporkManager.GetSporkValue(SPORK_5_ZAPLOCK_MAX_VALUE), 1000);
    g_sporkManager.SetLiteMode(false);
    // The same kind of message is delivered with lite mode off to get something into the store.
    // Otherwise the silence after getsporks would prove nothing, as an empty store gives no answer
    // either.
    Deliver(a, "spork", Serialized(Signed(SPORK_5_ZAPLOCK_MAX_VALUE, 1, GetAdjustedTime())));
    g_sporkManager.SetLiteMode(true);
    sent.clear();
    Deliver(a, "getsporks", "");
    EXPECT_TRUE(sent.empty());
}

// Runs the startup path with good and bad keys and checks that the key text is gone from the
// options afterwards.
TEST_F(SporkTest, StartupKeyIsDecodedAndItsTextWiped)
{
    const boost::filesystem::path conf = m_dir.Path() / "vesk.conf";
    WriteWholeFile(conf, "\n");
    struct Case {
        std::string key;
        mode_t mode;
        bool ok;
        bool warned;
    };
    CKey other;
    other.GenerateNew(true);
    // A config file readable by others (0644) only causes a warning and the key is still accepted.
    // A refused key makes startup fail.
    const Case cases[] = {
        {REGTEST_SPORK_KEY, 0600, true, false},
        {REGTEST_SPORK_KEY, 0644, true, true},
        {CBase58Secret(other).ToString(), 0600, false, false},
        {"garbage", 0600, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Forgets the signer of the previous row; with it still set, the rows with bad keys would
        // be able to sign.
        g_sporkManager.Clear();
        UseDataDir({"-sporkkey=" + c.key, "-conf=" + conf.string()});
        // chmod sets the exact mode, whereas the mode at creation depends on the umask. It has to
        // come before InitSporkSigner, which looks at the file.
        ASSERT_EQ(::chmod(conf.string().c_str(), c.mode), 0);
        CConsoleLogCapture capture;
        EXPECT_EQ(InitSporkSigner(), c.ok);
        const std::string log = capture.Finish();
        // The option is removed whether or not the key was accepted, so a mistyped key does not
        // linger either.
        EXPECT_FALSE(HasOption("-sporkkey"));
        EXPECT_TRUE(GetMultiOptionValues("-sporkkey").empty());
        EXPECT_EQ(log.find(c.key), std::string::npos);
        EXPECT_EQ(log.find("is readable by other users") != std::string::npos, c.warned);
        // Signing is the real proof: it must work exactly when startup reported success.
        EXPECT_EQ(g_sporkManager.SignAndRelaySpork(SPORK_5_ZAPLOCK_MAX_VALUE, 7, *connman), c.ok);
    }
    // Without the option there is nothing to do.
    UseDataDir();
    // True here means that nothing went wrong, not that a signer is set.
    EXPECT_TRUE(InitSporkSigner());
}

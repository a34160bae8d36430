/*
 * Follows signed alerts from their byte form through signature check and parsing, acceptance with
 * cancelling and expiry, notices and warning text, to relay and the network message handler. Body
 * builds the fields, SignedWith turns them into signed bytes, and the result goes to Accept,
 * RelayToPeer or, as a payload, to Deliver. CheckSignature also fills an alert's fields from its
 * bytes, so it has to run before anything that asks whom the alert applies to. The alert map, the
 * clock and the notifier are global, and the fixture sets them up and clears them around each
 * test.
 */
#include <p2p/alert.h>

#include <consensus/chainparams.h>
#include <key/base58.h>
#include <key/key.h>
#include <p2p/messages.h>
#include <net/net.h>
#include <node/alertnotify.h>
#include <net/netbase.h>
#include <p2p/peerlogic.h>
#include <p2p/peerstate.h>
#include <primitives/hash.h>
#include <primitives/streams.h>
#include <test/fixtures/alert_key.h>
#include <test/fixtures/fake_peers.h>
#include <test/fixtures/key_fixture.h>
#include <test/fixtures/log_capture.h>
#include <test/fixtures/peer_settings.h>
#include <util/clientversion.h>
#include <util/notifyqueue.h>
#include <util/strencodings.h>
#include <util/time.h>
#include <util/ui_interface.h>
#include <util/warnings.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Relay and expiry times are mostly offsets from this, so moving the mocked clock is enough to
// reach them. The ToString test spells out the sums, such as 1700003600, and depends on this
// value.
constexpr int64_t NOW = 1700000000;

// Alerts signed with a key of the test's own, fake peers, and a mocked clock.
class AlertTest : public EllipticCurveTestOf<FakePeerTest>
{
protected:
    void SetUp() override
    {
        FakePeerTest::SetUp();
        SetMockedTime(NOW);
        // The key is new for every test, so no expected value may depend on signature bytes.
        key.GenerateNew(true);
        const CPubKey pub = key.DerivePubKey();
        pubKey.assign(pub.begin(), pub.end());
        ClearAlerts();
        changes = g_clientNotifier.AlertChanged.connect(
            [this](const uint256& hash, ChangeType status) { notices.emplace_back(hash, status); });
    }
    void TearDown() override
    {
        // The lambda holds a pointer to the fixture, so the global signal must let go of it before
        // the fixture is gone.
        changes.disconnect();
        SetAlertNotifyCommand("");
        ClearAlerts();
        SetMockedTime(0);
        FakePeerTest::TearDown();
    }
    static void ClearAlerts()
    {
        LockGuard<RecursiveMutex> lock(g_csAlerts);
        // Empties the map directly, which sends no delete notices and so does not disturb the
        // counts in notices.
        g_alerts.clear();
    }
    static size_t StoredAlerts()
    {
        LockGuard<RecursiveMutex> lock(g_csAlerts);
        return g_alerts.size();
    }
    // Compares the id inside each stored alert, so a caller needs no message hash.
    static bool IsStored(int id)
    {
        LockGuard<RecursiveMutex> lock(g_csAlerts);
        for (const auto& entry : g_alerts) {
            if (entry.second.nID == id) return true;
        }
        return false;
    }
    // An alert that applies to nobody, in force for an hour.
    static CAlertBody Body(int id, int cancel = 0)
    {
        CAlertBody body;
        // Relay ends before expiry. Between the two times the alert is still in force but is
        // offered only to peers it applies to.
        body.nRelayUntil = NOW + 600;
        body.nExpiration = NOW + 3600;
        body.nID = id;
        body.nCancel = cancel;
        body.nMinVer = 70000;
        // The range ends below PEER_PROTOCOL_VERSION, which is why these alerts do not apply to
        // this node. Peers made with version 70100 fall inside it.
        body.nMaxVer = 70103;
        body.nPriority = 100;
        body.strStatusBar = "alert " + std::to_string(id);
        return body;
    }
    // Only vchMsg and vchSig are filled; the alert's own fields stay empty until CheckSignature
    // parses them.
    static CAlert SignedWith(const CKey& signer, const CAlertBody& body, const std::string& trailing = "")
    {
        CDataStream stream(SER_NETWORK, PEER_PROTOCOL_VERSION);
        stream << body;
        CAlert alert;
        alert.vchMsg.assign(stream.begin(), stream.end());
        // Appended before signing, so the signature covers the trailing bytes too.
        alert.vchMsg.insert(alert.vchMsg.end(), trailing.begin(), trailing.end());
        EXPECT_TRUE(signer.SignDer(DoubleSha256(alert.vchMsg.begin(), alert.vchMsg.end()), alert.vchSig));
        return alert;
    }
    CAlert Signed(const CAlertBody& body, const std::string& trailing = "") const { return SignedWith(key, body, trailing); }
    // Accepts a copy, as the handler does with a freshly read alert.
    bool Accept(const CAlert& alert, bool fThread = false)
    {
        CAlert copy = alert;
        // Checks against the fixture's key. Only alerts that go through Deliver are held to the
        // network's key.
        return copy.Accept(pubKey, fThread);
    }
    // A peer that finished its handshake, known to the connection manager.
    CNode* NewPeer(int version = PEER_PROTOCOL_VERSION, const std::string& subVer = "/other:1.0/")
    {
        CNode* node = FakePeerTest::NewPeer("9.8", true, true);
        node->nPeerVersion = version;
        node->SetVersionDetails(CNetworkEndpoint(), subVer);
        // Version 0 makes a peer whose version is not known yet, so its handshake cannot be done.
        node->fHandshakeDone = version != 0;
        return node;
    }
    static std::string Payload(const CAlert& alert)
    {
        CDataStream s(SER_NETWORK, PEER_PROTOCOL_VERSION);
        s << alert;
        return s.str();
    }
    size_t Notices(ChangeType status) const
    {
        size_t n = 0;
        // The comparison adds 1 for a match and 0 otherwise.
        for (const auto& notice : notices) n += notice.second == status;
        return n;
    }

    CKey key;
    std::vector<unsigned char> pubKey;
    std::vector<std::pair<uint256, ChangeType>> notices;
    boost::signals2::connection changes;
};

} // namespace

TEST_F(AlertTest, ByteForms)
{
    CAlertBody body;
    body.nVersion = 1;
    body.nRelayUntil = 0x0102030405060708;
    body.nExpiration = 0x1112131415161718;
    body.nID = 0x21222324;
    body.nCancel = 0x31323334;
    // Given out of order on purpose: sets are written in sorted order, so 3 comes before 5 in the
    // bytes, and "/a/" before "/b/".
    body.setCancel = {5, 3};
    body.nMinVer = 70000;
    body.nMaxVer = 70103;
    body.setSubVer = {"/b/", "/a/"};
    body.nPriority = 5000;
    body.strComment = "c";
    body.strStatusBar = "s";
    body.strExtra = "e";
    CDataStream stream(SER_NETWORK, PEER_PROTOCOL_VERSION);
    stream << body;
    // Integers are little-endian, eight bytes for the two times and four for the others: 70000 is
    // 0x00011170 and appears as 70110100. Sets and strings start with their length, so "/a/"
    // becomes 03 2f612f.
    EXPECT_EQ(ToHex(stream.begin(), stream.end()),
              "01000000" "0807060504030201" "1817161514131211" "24232221" "34333231" "02" "03000000" "05000000"
              "70110100" "d7110100" "02" "032f612f" "032f622f" "88130000" "0163" "0173" "0165");

    // The payload: the message bytes, then the signature bytes, each with its length.
    CAlert alert;
    alert.vchMsg = {'a', 'b', 'c'};
    alert.vchSig = {0x30, 0x01};
    EXPECT_EQ(ToHex(Payload(alert)), "03616263023001");
    // The hash is the double SHA-256 of the message bytes alone.
    EXPECT_EQ(alert.GetMessageHash().ToString(), "58636c3ec08c12d55aedda056d602d5bcca72d8df6a69b519b72d32dc2428b4f");
    alert.vchSig.clear();
    EXPECT_EQ(alert.GetMessageHash().ToString(), "58636c3ec08c12d55aedda056d602d5bcca72d8df6a69b519b72d32dc2428b4f");

    // A signed message is read back whole; bytes after strExtra are ignored.
    CAlert read = Signed(body, "trailing bytes");
    // The fields compared below were empty until this call, so they show what was parsed from the
    // signed bytes.
    ASSERT_TRUE(read.CheckSignature(pubKey));
    EXPECT_EQ(read.nExpiration, body.nExpiration);
    EXPECT_EQ(read.setCancel, body.setCancel);
    EXPECT_EQ(read.setSubVer, body.setSubVer);
    EXPECT_EQ(read.strComment, "c");
    EXPECT_EQ(read.strExtra, "e");
}

TEST_F(AlertTest, TextLimitsAndShortBodies)
{
    // Each row gives the lengths of the three texts. The limits are inclusive: 256 for the status
    // bar and the extra text, 65536 for the comment.
    struct Case {
        const char* name;
        size_t comment, statusBar, extra;
        const char* error; // nullptr: read
    };
    const Case cases[] = {
        {"status bar of 256", 0, 256, 0, nullptr},
        {"status bar of 257", 0, 257, 0, "String length limit exceeded"},
        {"extra of 256", 0, 0, 256, nullptr},
        {"extra of 257", 0, 0, 257, "String length limit exceeded"},
        {"comment of 65536", 65536, 0, 0, nullptr},
        {"comment of 65537", 65537, 0, 0, "String length limit exceeded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAlertBody body = Body(1);
        body.strComment.assign(c.comment, 'c');
        body.strStatusBar.assign(c.statusBar, 's');
        body.strExtra.assign(c.extra, 'x');
        // Writing and signing an overlong text succeeds; the limit takes effect when it is read
        // back.
        CAlert alert = Signed(body);
        if (!c.error) {
            EXPECT_TRUE(alert.CheckSignature(pubKey));
            EXPECT_EQ(alert.strStatusBar.size(), c.statusBar);
            continue;
        }
        try {
            // The signature is valid here, so a failure to parse shows up as an exception and not
            // as a false return.
            alert.CheckSignature(pubKey);
            ADD_FAILURE() << "no stream failure";
        } catch (const std::ios_base::failure& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
    }

    // A body cut short after a valid signature.
    CAlert cut = Signed(Body(1));
    // Version, two times, id and cancel take 4 + 8 + 8 + 4 + 4 = 28 bytes and the empty cancel set
    // one more. Only one of the four bytes of nMinVer is left, so reading it runs out of data.
    cut.vchMsg.resize(30);
    // The old signature covers the full message. Without a new one the check would return false
    // before the parser is reached.
    ASSERT_TRUE(key.SignDer(DoubleSha256(cut.vchMsg.begin(), cut.vchMsg.end()), cut.vchSig));
    try {
        cut.CheckSignature(pubKey);
        ADD_FAILURE() << "no stream failure";
    } catch (const std::ios_base::failure& e) {
        EXPECT_NE(std::string(e.what()).find("CDataStream::read(): end of data"), std::string::npos) << e.what();
    }
}

TEST_F(AlertTest, ToStringPadsFieldNames)
{
    CAlertBody body = Body(7, 3);
    body.setCancel = {4, 2};
    body.setSubVer = {"/x:1/", "/y:2/"};
    body.strComment = "note";
    body.strExtra = "not shown";
    // Names are padded to the 12 characters of strStatusBar. Each set entry is followed by a
    // space, the last one too, and strExtra is not printed.
    EXPECT_EQ(body.ToString(), "CAlert(\n"
                               "    nVersion     = 1\n"
                               "    nRelayUntil  = 1700000600\n"
                               "    nExpiration  = 1700003600\n"
                               "    nID          = 7\n"
                               "    nCancel      = 3\n"
                               "    setCancel    = 2 4 \n"
                               "    nMinVer      = 70000\n"
                               "    nMaxVer      = 70103\n"
                               "    setSubVer    = \"/x:1/\" \"/y:2/\" \n"
                               "    nPriority    = 100\n"
                               "    strComment   = \"note\"\n"
                               "    strStatusBar = \"alert 7\"\n"
                               ")\n");
}

TEST_F(AlertTest, SignatureChecks)
{
    const CAlert good = Signed(Body(1));
    CKey other;
    other.GenerateNew(true);
    const CAlert foreign = SignedWith(other, Body(1));
    CAlert tampered = good;
    // Flipping one bit changes the hash, so the signature no longer matches.
    tampered.vchMsg.back() ^= 1;

    std::vector<unsigned char> uncompressed;
    {
        CPubKey pub = key.DerivePubKey();
        // The same public key in its longer form, which must verify the same signature.
        ASSERT_TRUE(pub.MakeUncompressed());
        uncompressed.assign(pub.begin(), pub.end());
    }
    std::vector<unsigned char> badHeader = pubKey;
    // Public keys start with 2 or 3 when compressed and 4 when not, so 5 is no valid header.
    badHeader[0] = 5;
    std::vector<unsigned char> longKey = pubKey;
    longKey.push_back(0);

    struct Case {
        const char* name;
        CAlert alert;
        std::vector<unsigned char> key;
        bool ok;
    };
    const std::vector<Case> cases = {
        {"good", good, pubKey, true},
        {"uncompressed form of the key", good, uncompressed, true},
        {"other signer", foreign, pubKey, false},
        {"tampered message", tampered, pubKey, false},
        {"no key", good, {}, false},
        {"unknown key header", good, badHeader, false},
        {"key one byte long", good, longKey, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // CheckSignature fills the alert it is called on, so the shared case is left alone.
        CAlert alert = c.alert;
        CConsoleLogCapture capture;
        EXPECT_EQ(alert.CheckSignature(c.key), c.ok);
        const std::string log = capture.Finish();
        // Checks both directions: the error line must appear for a refusal and must be absent for
        // a success.
        EXPECT_EQ(log.find("ERROR: CAlert::CheckSignature(): verify signature failed\n") != std::string::npos, !c.ok);
        // A refused alert keeps its fields empty.
        if (!c.ok) {
            EXPECT_TRUE(alert.IsEmpty());
        }
    }
}

TEST_F(AlertTest, ActiveUntilExpiration)
{
    CAlertBody body = Body(1);
    // An alert whose expiration equals the current time is already expired; one second later is
    // enough to be accepted.
    body.nExpiration = NOW;
    EXPECT_FALSE(Accept(Signed(body)));
    body.nExpiration = NOW + 1;
    EXPECT_TRUE(Accept(Signed(body)));
    EXPECT_EQ(StoredAlerts(), 1u);
    // Refused ones change nothing.
    body.nExpiration = NOW - 100;
    body.nID = 2;
    EXPECT_FALSE(Accept(Signed(body)));
    EXPECT_EQ(StoredAlerts(), 1u);
    // Neither refusal sent a notice, and the accepted alert does not apply to this node, so it
    // sent none either.
    EXPECT_TRUE(notices.empty());
}

TEST_F(AlertTest, CancelAndExpiry)
{
    for (int id : {3, 5, 6}) ASSERT_TRUE(Accept(Signed(Body(id))));
    CAlertBody shortLived = Body(20);
    shortLived.nExpiration = NOW + 10;
    ASSERT_TRUE(Accept(Signed(shortLived)));
    CAlertBody listed = Body(30);
    ASSERT_TRUE(Accept(Signed(listed)));
    EXPECT_EQ(StoredAlerts(), 5u);

    // Exactly the expiration of alert 20, which must go as expired and not as cancelled.
    SetMockedTime(NOW + 10);
    // The cancel number 5 covers every id up to and including 5, so 3 and 5 go while 6 stays.
    // Alert 30 goes because the set names it.
    CAlertBody canceller = Body(10, 5);
    canceller.setCancel = {30};
    {
        CConsoleLogCapture capture({"alert"});
        ASSERT_TRUE(Accept(Signed(canceller)));
        const std::string log = capture.Finish();
        // The exact count rules out a cancel line for 6 or for the expired 20.
        EXPECT_EQ(CountOccurrences(log, "cancelling alert "), 3u);
        EXPECT_NE(log.find("cancelling alert 3\n"), std::string::npos);
        EXPECT_NE(log.find("cancelling alert 5\n"), std::string::npos);
        EXPECT_NE(log.find("cancelling alert 30\n"), std::string::npos);
        EXPECT_NE(log.find("expiring alert 20\n"), std::string::npos);
        EXPECT_NE(log.find("accepted alert 10, AppliesToMe()=0\n"), std::string::npos);
    }
    // One delete notice per removed alert; none for the new one, which does not apply here.
    EXPECT_EQ(Notices(CT_DELETED), 4u);
    EXPECT_EQ(Notices(CT_NEW), 0u);
    EXPECT_TRUE(IsStored(6));
    EXPECT_TRUE(IsStored(10));
    // Five were stored, four were removed and the canceller was added, which leaves 6 and 10.
    EXPECT_EQ(StoredAlerts(), 2u);
}

TEST_F(AlertTest, AlreadyCancelledAlertIsRefused)
{
    // Cancelling also works on alerts that arrive later: while 12 is stored, 7 is refused because
    // it is not above 9, and 13 can go in.
    ASSERT_TRUE(Accept(Signed(Body(12, 9))));
    // Stored only to expire during the refused call, which shows that expired alerts are cleared
    // out first.
    CAlertBody stale = Body(11);
    stale.nExpiration = NOW + 5;
    ASSERT_TRUE(Accept(Signed(stale)));
    SetMockedTime(NOW + 5);
    {
        CConsoleLogCapture capture({"alert"});
        EXPECT_FALSE(Accept(Signed(Body(7))));
        const std::string log = capture.Finish();
        EXPECT_NE(log.find("alert already cancelled by 12\n"), std::string::npos);
        // The expiry done before the refusal stays done.
        EXPECT_NE(log.find("expiring alert 11\n"), std::string::npos);
    }
    EXPECT_FALSE(IsStored(7));
    EXPECT_FALSE(IsStored(11));
    EXPECT_TRUE(IsStored(12));
    // Outside its cancel range it goes in.
    EXPECT_TRUE(Accept(Signed(Body(13))));
}

TEST_F(AlertTest, ReservedIdNeedsTheExactReplacementAlert)
{
    // Builds the one accepted form for id 2147483647, the largest 32-bit signed value. Its cancel
    // number is one lower, so it covers every other id but not its own.
    const auto exact = [] {
        CAlertBody body;
        body.nRelayUntil = NOW + 600;
        body.nExpiration = 2147483647;
        body.nID = 2147483647;
        body.nCancel = 2147483646;
        body.nMinVer = 0;
        body.nMaxVer = 2147483647;
        body.nPriority = 2147483647;
        body.strStatusBar = "URGENT: Alert key compromised, upgrade required";
        return body;
    };
    struct Case {
        const char* name;
        void (*change)(CAlertBody&);
    };
    const Case refused[] = {
        {"expiration", [](CAlertBody& b) { b.nExpiration = 2147483646; }},
        {"cancel", [](CAlertBody& b) { b.nCancel = 2147483645; }},
        {"min version", [](CAlertBody& b) { b.nMinVer = 1; }},
        {"max version", [](CAlertBody& b) { b.nMaxVer = 2147483646; }},
        {"sub-versions", [](CAlertBody& b) { b.setSubVer = {"/x/"}; }},
        {"priority", [](CAlertBody& b) { b.nPriority = 2147483646; }},
        {"text", [](CAlertBody& b) { b.strStatusBar += "."; }},
    };
    ASSERT_TRUE(Accept(Signed(Body(1))));
    // Both stored ids lie within the range the replacement alert cancels, so they show whether it
    // took effect.
    ASSERT_TRUE(Accept(Signed(Body(2000000000))));
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        // Every case starts from a new exact body and changes one field, so a refusal can be put
        // down to that field.
        CAlertBody body = exact();
        c.change(body);
        EXPECT_FALSE(Accept(Signed(body)));
        // A refused alert must not cancel anything, although six of the seven variants leave the
        // cancel number as it was.
        EXPECT_EQ(StoredAlerts(), 2u);
    }
    EXPECT_TRUE(Accept(Signed(exact())));
    EXPECT_EQ(StoredAlerts(), 1u);
    EXPECT_TRUE(IsStored(2147483647));
    EXPECT_EQ(Notices(CT_DELETED), 2u);
    // It applies to every version, so also to this node, with its one notice.
    EXPECT_EQ(Notices(CT_NEW), 1u);
}

TEST_F(AlertTest, AlertForThisNodeNotifiesAndFeedsTheWarningText)
{
    std::vector<std::string> commands;
    // Commands are collected in place of being run.
    SetNotifyCommandRunner([&commands](const std::string& command) { commands.push_back(command); });
    SetCommandLine({"-datadir=" + m_dir.Path().string()});
    SetAlertNotifyCommand("note %s");
    InstallAlertWarningSource();

    CAlertBody mine = Body(1);
    // Together with the sub-version set below, this makes the alert apply to this node, since both
    // the version range and the client name match.
    mine.nMaxVer = PEER_PROTOCOL_VERSION + 1;
    mine.setSubVer = {FormatUserAgent(g_clientName, NODE_CLIENT_VERSION, {})};
    mine.nPriority = 3000;
    mine.strStatusBar = "Upgrade <now>";
    CAlertBody otherClient = Body(2);
    otherClient.nMaxVer = PEER_PROTOCOL_VERSION;
    otherClient.setSubVer = {"/Other:1.0/"};
    // The version range admits this node, so only the sub-version keeps the alert out. Its
    // priority is above that of the first, so it would take over the status bar if it were not
    // filtered.
    otherClient.nPriority = 4000;
    {
        CConsoleLogCapture capture({"alert"});
        ASSERT_TRUE(Accept(Signed(mine), true));
        ASSERT_TRUE(Accept(Signed(otherClient), true));
        const std::string log = capture.Finish();
        EXPECT_NE(log.find("accepted alert 1, AppliesToMe()=1\n"), std::string::npos);
        EXPECT_NE(log.find("accepted alert 2, AppliesToMe()=0\n"), std::string::npos);
    }
    // With fThread set the command is queued, so the list may be read only after the queue has
    // run.
    WaitForNotifyCommands();
    ASSERT_EQ(commands.size(), 1u);
    // The command gets the text in single quotes and without the angle brackets; the status bar
    // below keeps them.
    EXPECT_EQ(commands[0], "note 'Upgrade now'");
    ASSERT_EQ(Notices(CT_NEW), 1u);
    // The alert is signed anew here, but the hash covers only the message bytes and so is the
    // same.
    EXPECT_EQ(notices[0].first, Signed(mine).GetMessageHash());
    EXPECT_EQ(CAlert::FindByHash(notices[0].first).nID, 1);
    // An unknown hash gives an empty alert.
    EXPECT_TRUE(CAlert::FindByHash(uint256()).IsEmpty());
    // Only the alert that applies here reaches the status bar.
    EXPECT_EQ(GetWarnings("statusbar"), "Upgrade <now>");

    SetAlertWarningSource(nullptr);
    // The runner refers to the local vector and must not stay installed after the test.
    SetNotifyCommandRunner(nullptr);
}

TEST_F(AlertTest, RelayToPeers)
{
    const CAlert oldVersions = Signed(Body(1));
    CAlert alert = oldVersions;
    // Fills in the version range and the times that the relay decisions below depend on.
    ASSERT_TRUE(alert.CheckSignature(pubKey));
    EXPECT_FALSE(alert.AppliesToVersion(PEER_PROTOCOL_VERSION, "/other:1.0/"));
    EXPECT_TRUE(alert.AppliesToVersion(70103, "/other:1.0/"));
    EXPECT_FALSE(alert.AppliesToMe());

    CNode* current = NewPeer();
    CNode* old = NewPeer(70100);
    CNode* early = NewPeer(0);
    // Before nRelayUntil everyone with a version gets it, once.
    EXPECT_TRUE(alert.RelayToPeer(current, connman));
    // The first call recorded the alert's hash in the peer's known set, so a repeat sends nothing.
    EXPECT_FALSE(alert.RelayToPeer(current, connman));
    EXPECT_EQ(SentTo(current, "alert"), 1u);
    EXPECT_FALSE(alert.RelayToPeer(early, connman));
    // A peer without a version is not marked, so the alert can still be offered once its version
    // is known.
    EXPECT_TRUE(early->setKnownAlerts.empty());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].payload, Payload(oldVersions));

    // After it only those it applies to.
    SetMockedTime(NOW + 600);
    // The clock stands exactly at nRelayUntil, which already counts as past the relay time. This
    // peer's version is outside the alert's range.
    CNode* late = NewPeer();
    EXPECT_FALSE(alert.RelayToPeer(late, connman));
    // The hash is recorded even though nothing was sent.
    EXPECT_EQ(late->setKnownAlerts.count(alert.GetMessageHash()), 1u);
    EXPECT_TRUE(alert.RelayToPeer(old, connman));
    // Expired: offered to nobody.
    SetMockedTime(NOW + 3600);
    // A new peer with a matching version, so neither the known set nor the version range can be
    // the reason for the refusal.
    EXPECT_FALSE(alert.RelayToPeer(NewPeer(70100), connman));

    // Sub-versions are compared exactly with what the peer sent.
    SetMockedTime(NOW + 700);
    CAlertBody named = Body(2);
    // The relay time is over at NOW + 700, and 70100 is within the version range, so the
    // sub-version alone decides.
    named.setSubVer = {"/old:1.0/"};
    CAlert namedAlert = Signed(named);
    ASSERT_TRUE(namedAlert.CheckSignature(pubKey));
    // The "(x)" is not stripped before comparing, so this is a different name.
    EXPECT_FALSE(namedAlert.RelayToPeer(NewPeer(70100, "/old:1.0(x)/"), connman));
    EXPECT_TRUE(namedAlert.RelayToPeer(NewPeer(70100, "/old:1.0/"), connman));
}

TEST_F(AlertTest, MessageHandler)
{
    CNode* sender = NewPeer();
    CNode* other = NewPeer();
    CNode* pending = NewPeer();
    pending->fDisconnectPending = true;

    // Signed with another key than the network's: refused, 10 points.
    Deliver(sender, "alert", Payload(Signed(Body(1))));
    EXPECT_EQ(Score(sender), 10);
    EXPECT_EQ(StoredAlerts(), 0u);

    // Regtest's test key (its private half is the functional tests' too).
    CBase58Secret secret;
    ASSERT_TRUE(secret.SetString(REGTEST_ALERT_SECRET));
    const CKey networkKey = secret.GetKey();
    const CPubKey networkPub = networkKey.DerivePubKey();
    // Ties the secret to the key in the chain parameters. If they differed, the alerts signed
    // below would be refused for the wrong reason.
    ASSERT_EQ(std::vector<unsigned char>(networkPub.begin(), networkPub.end()), Params().AlertPubKey());

    const CAlert alert = SignedWith(networkKey, Body(1));
    {
        CConsoleLogCapture capture({"alert"});
        Deliver(sender, "alert", Payload(alert));
        EXPECT_NE(capture.Finish().find("accepted alert 1, AppliesToMe()=0\n"), std::string::npos);
    }
    // Still the 10 points from the first message; the accepted alert adds none.
    EXPECT_EQ(Score(sender), 10);
    EXPECT_EQ(StoredAlerts(), 1u);
    // On to the other fully connected peer; not back to its sender, nor to a peer being dropped.
    EXPECT_EQ(SentTo(other, "alert"), 1u);
    EXPECT_EQ(SentTo(sender, "alert"), 0u);
    EXPECT_EQ(SentTo(pending, "alert"), 0u);

    // Again from the same peer: ignored, not punished.
    Deliver(sender, "alert", Payload(alert));
    EXPECT_EQ(Score(sender), 10);
    // From a peer that has not been sent it, it is processed again: accepted, not relayed twice.
    CNode* third = NewPeer();
    // Dropping the earlier messages means that anything found below was sent because of this
    // delivery.
    sent.clear();
    {
        CConsoleLogCapture capture({"alert"});
        Deliver(third, "alert", Payload(alert));
        EXPECT_NE(capture.Finish().find("accepted alert 1, AppliesToMe()=0\n"), std::string::npos);
    }
    EXPECT_EQ(Score(third), 0);
    EXPECT_TRUE(sent.empty());
    // The same message has the same hash, so accepting it again adds no second entry.
    EXPECT_EQ(StoredAlerts(), 1u);

    // Validly signed but malformed: a parse failure, the map untouched, no score.
    CAlertBody longText = Body(2, 1);
    // One character over the limit. The body would also cancel alert 1, so finding that alert
    // still stored shows that parsing failed before any cancelling.
    longText.strStatusBar.assign(257, 's');
    sent.clear();
    Deliver(other, "alert", Payload(SignedWith(networkKey, longText)));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].command, "reject");
    EXPECT_EQ(StoredAlerts(), 1u);
    EXPECT_TRUE(IsStored(1));
    EXPECT_EQ(Score(other), 0);

    // With -alerts=0 the message is not even read.
    const CScopedPeerSettings noAlerts([](CPeerSettings& settings) { settings.fAlerts = false; });
    // This alert is signed with the fixture's key, which cost the sender 10 points above. A score
    // of 0 therefore shows that the signature was not checked.
    Deliver(other, "alert", Payload(Signed(Body(3))));
    EXPECT_EQ(Score(other), 0);
}

TEST_F(AlertTest, HandshakeOffersStoredAlerts)
{
    ASSERT_TRUE(Accept(Signed(Body(1))));
    CAlertBody expired = Body(2);
    expired.nExpiration = NOW + 5;
    ASSERT_TRUE(Accept(Signed(expired)));
    // At this moment the second alert has just expired, while the first is still within its relay
    // time and can go to a peer it does not apply to.
    SetMockedTime(NOW + 5);

    CNode* fresh = NewPeer(0);
    fresh->fHandshakeDone = false;
    // The version message comes before any version is agreed, so it is written with the initial
    // protocol version.
    CDataStream version(SER_NETWORK, INIT_PROTO_VERSION);
    version << int32_t(PEER_PROTOCOL_VERSION) << uint64_t(NODE_NETWORK) << int64_t(NOW) << CPeerAddress()
            << CPeerAddress() << uint64_t(42) << std::string("/peer:1/") << int32_t(0) << true;
    Deliver(fresh, "version", version.str());
    // Stops the test if the handshake message was not taken, since the alerts are offered in
    // response to it.
    ASSERT_EQ(fresh->nPeerVersion, PEER_PROTOCOL_VERSION);
    // The one still active, once.
    EXPECT_EQ(SentTo(fresh, "alert"), 1u);
    // The expired alert was not marked as known either.
    EXPECT_EQ(fresh->setKnownAlerts.size(), 1u);
}

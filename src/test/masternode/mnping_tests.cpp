/*
 * Exercises CMasternodePing from its byte layout up to its effect on a list entry. The fixture
 * holds one entry and its collateral outpoint; PingAt makes a signed ping for a chosen block and
 * time, and the tests hand it to SimpleCheck or CheckAndUpdate. The returned bool, the ban score
 * and the state of the entry are checked separately, because they don't always agree. Later tests
 * also read side effects recorded by the base fixture: queued inventory, updated announcements and
 * sync bumps. Order matters inside a test, since an accepted ping stays in the entry and the next
 * one is measured against it.
 */
#include <masternode/mnping.h>

#include <masternode/masternode.h>
#include <primitives/streams.h>
#include <test/fixtures/log_capture.h>
#include <test/masternode/mn_fixture.h>

namespace {

class MasternodePingTest : public MasternodeTest
{
protected:
    /** A listed entry for the collateral with our masternode key, announced long ago, and a chain to height 100. */
    void SetUp() override
    {
        MasternodeTest::SetUp();
        m_outpoint = MakeCollateral(5, 100);
        m_entry = CMasternode(Endpoint("1.2.3.4", 5555), m_outpoint, m_pubCollateral, m_pubMasternode, 70210);
        // At 20000 s old the announcement lets a first ping bring the entry to ENABLED; at 100 s,
        // as a later test sets it, the entry stays PRE_ENABLED.
        m_entry.sigTime = MN_NOW - 20000;
        m_syncAsset = SYNC_FINISHED;
    }
    /** A ping of the entry on the block at the height, signed at the time. */
    CMasternodePing PingAt(int nBlockHeight, int64_t nTime)
    {
        // Sign takes no time argument and stamps sigTime from the clock, so the clock is moved for
        // the signing and put back afterwards. The checks then judge the ping against MN_NOW,
        // which is how a ping can lie in the future.
        SetMockedTime(nTime);
        CMasternodePing ping;
        ping.vin = CTxIn(m_outpoint);
        ping.blockHash = ChainHash(nBlockHeight);
        EXPECT_TRUE(ping.Sign(m_keyMasternode, m_pubMasternode));
        SetMockedTime(MN_NOW);
        return ping;
    }

    COutPoint m_outpoint;
    CMasternode m_entry;
    CConnman m_connman;
};

} // namespace

TEST_F(MasternodePingTest, WireFormatAndShortRecords)
{
    CMasternodePing ping = PingAt(90, MN_NOW);
    ping.fWatchdogCurrent = true;
    ping.nWatchdogVersion = 7;
    CDataStream ss(SER_NETWORK, 70210);
    ss << ping;
    // Outpoint 32 + 4, empty script length 1, sequence 4, block hash 32, time 8, signature 1 + 65,
    // flag 1, watchdog version 4: 152 bytes. The offsets counted from the end below rest on the
    // flag and version being the last five.
    ASSERT_EQ(ss.size(), 32u + 4 + 1 + 4 + 32 + 8 + 66 + 1 + 4);
    const std::string full = ss.str();

    CMasternodePing back;
    ss >> back;
    EXPECT_TRUE(back.fWatchdogCurrent);
    EXPECT_EQ(back.nWatchdogVersion, 7u);
    EXPECT_EQ(back.vchSig, ping.vchSig);
    EXPECT_EQ(back.sigTime, ping.sigTime);

    // A record that ends after the signature takes the watchdog defaults.
    CDataStream shorter(full.data(), full.data() + full.size() - 5, SER_NETWORK, 70210);
    CMasternodePing old;
    // Values other than the defaults go in first, so the checks below prove that reading a short
    // record resets both fields instead of leaving them alone.
    old.fWatchdogCurrent = true;
    old.nWatchdogVersion = 1;
    shorter >> old;
    EXPECT_FALSE(old.fWatchdogCurrent);
    EXPECT_EQ(old.nWatchdogVersion, 65537u);
    // The two differ in both watchdog fields (false and 65537 against true and 7), so equality
    // doesn't take them into account.
    EXPECT_EQ(old, ping);

    // Any non-zero flag byte reads as set; a flag without its version is a short read.
    std::string flagged = full;
    // Five from the end is index 147 of 152, the flag byte.
    flagged[flagged.size() - 5] = 7;
    CDataStream f(flagged.data(), flagged.data() + flagged.size(), SER_NETWORK, 70210);
    f >> back;
    EXPECT_TRUE(back.fWatchdogCurrent);
    // Leaves 150 bytes: the flag is there, but just two of the four version bytes.
    CDataStream cut(full.data(), full.data() + full.size() - 2, SER_NETWORK, 70210);
    EXPECT_THROW(cut >> back, std::ios_base::failure);
}

TEST_F(MasternodePingTest, SignedTextAndHash)
{
    CMasternodePing ping;
    ping.vin = CTxIn(COutPoint(ChainHash(4), 0));
    ping.blockHash = ChainHash(5);
    ping.sigTime = 1600000000;
    // The parts are joined without separators and the time is in decimal. This text is what gets
    // signed, so a change of format would invalidate existing signatures.
    EXPECT_EQ(ping.GetSignedText(), "CTxIn(COutPoint(" + ChainHash(4).ToString() + ", 0), scriptSig=)" + ChainHash(5).ToString() +
                                        "1600000000");

    // Only the input and the time make the hash.
    const uint256 hash = ping.GetHash();
    CMasternodePing other = ping;
    other.vchSig.assign(65, 1);
    other.blockHash = ChainHash(6);
    other.fWatchdogCurrent = true;
    other.nWatchdogVersion = 2;
    EXPECT_EQ(other.GetHash(), hash);
    other.sigTime++;
    EXPECT_NE(other.GetHash(), hash);
    other = ping;
    other.vin.prevout.n = 1;
    EXPECT_NE(other.GetHash(), hash);
    EXPECT_NE(other, ping);
}

TEST_F(MasternodePingTest, PingForAnOutpointNeedsTwelveBlocks)
{
    // The constructor takes the block 12 below the tip. With the tip at 11 that would be height
    // -1, so the ping stays empty; at 12 it is height 0.
    BuildChain(11);
    CMasternodePing early(m_outpoint);
    EXPECT_TRUE(early.IsEmpty());
    // Signing succeeds even without a block, so the refusal below comes from the block hash. The
    // score starts at -1 to show that the check writes it even when there is nothing to punish.
    ASSERT_TRUE(early.Sign(m_keyMasternode, m_pubMasternode));
    int nBanScore = -1;
    EXPECT_FALSE(early.SimpleCheck(nBanScore)) << "the zero block hash is unknown";
    EXPECT_EQ(nBanScore, 0);

    BuildChain(12);
    const CMasternodePing ping(m_outpoint);
    EXPECT_EQ(ping.blockHash, ChainHash(0));
    EXPECT_EQ(ping.vin.prevout, m_outpoint);
    EXPECT_EQ(ping.sigTime, MN_NOW);
}

TEST_F(MasternodePingTest, SimpleCheckFutureAndUnknownBlock)
{
    int nBanScore = -1;
    // The limit is inclusive: 3600 s ahead passes, 3601 s fails and scores 1.
    EXPECT_TRUE(PingAt(90, MN_NOW + 3600).SimpleCheck(nBanScore));
    EXPECT_EQ(nBanScore, 0);
    EXPECT_FALSE(PingAt(90, MN_NOW + 3601).SimpleCheck(nBanScore));
    EXPECT_EQ(nBanScore, 1);
    // The tip is at 100, so this block is unknown. That may just mean our chain is behind, and the
    // score goes back from 1 to 0.
    EXPECT_FALSE(PingAt(101, MN_NOW).SimpleCheck(nBanScore));
    EXPECT_EQ(nBanScore, 0);
}

TEST_F(MasternodePingTest, CheckAndUpdateRefusals)
{
    struct Case {
        const char* name;
        int nBlockHeight;
        int64_t nSigTime;
        int nEntryState;
        bool fFromAnnouncement;
        bool fBadSignature;
        bool expected;
        int nExpectedBan;
    };
    const std::vector<Case> cases = {
        {"block 24 below the tip", 76, MN_NOW, CMasternode::MASTERNODE_EXPIRED, false, false, true, 0},
        {"block 25 below the tip: too old", 75, MN_NOW, CMasternode::MASTERNODE_EXPIRED, false, false, false, 0},
        {"outdated entry", 90, MN_NOW, CMasternode::MASTERNODE_UPDATE_REQUIRED, false, false, false, 0},
        {"entry needs a new start", 90, MN_NOW, CMasternode::MASTERNODE_NEW_START_REQUIRED, false, false, false, 0},
        {"entry needs a new start, ping of an announcement", 90, MN_NOW, CMasternode::MASTERNODE_NEW_START_REQUIRED, true, false,
         true, 0},
        {"bad signature", 90, MN_NOW, CMasternode::MASTERNODE_EXPIRED, false, true, false, 33},
        {"future", 90, MN_NOW + 3601, CMasternode::MASTERNODE_EXPIRED, false, false, false, 1},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, because an accepted ping would stay in the entry and make
        // the following ones too early.
        CMasternode entry = m_entry;
        entry.nState = c.nEntryState;
        CMasternodePing ping = PingAt(c.nBlockHeight, c.nSigTime);
        // The bit is flipped after signing, so nothing but the signature is wrong.
        if (c.fBadSignature) ping.vchSig[10] ^= 1;
        int nBanScore = -1;
        EXPECT_EQ(ping.CheckAndUpdate(&entry, c.fFromAnnouncement, nBanScore, m_connman), c.expected) << c.name;
        EXPECT_EQ(nBanScore, c.nExpectedBan) << c.name;
        EXPECT_EQ(entry.lastPing == ping, c.expected) << c.name;
    }
    int nBanScore = -1;
    CMasternodePing ping = PingAt(90, MN_NOW);
    EXPECT_FALSE(ping.CheckAndUpdate(nullptr, false, nBanScore, m_connman));
    EXPECT_EQ(nBanScore, 0);
}

TEST_F(MasternodePingTest, TooEarlyPingsAndRelay)
{
    // The peers sit on either side of protocol 70210; the one at 70209 must get no inventory.
    CNode* current = AddPeer(m_connman, 70210);
    CNode* older = AddPeer(m_connman, 70209);

    CMasternodePing first = PingAt(90, MN_NOW - 1000);
    int nBanScore = -1;
    ASSERT_TRUE(first.CheckAndUpdate(&m_entry, false, nBanScore, m_connman));
    EXPECT_EQ(m_entry.nState, CMasternode::MASTERNODE_ENABLED);
    ASSERT_EQ(Queued(current).size(), 1u);
    EXPECT_EQ(Queued(current)[0], CInv(MSG_MASTERNODE_PING, first.GetHash()));
    EXPECT_TRUE(Queued(older).empty());
    // The seen announcement of the entry gets the ping too.
    ASSERT_EQ(m_seenPingUpdates.size(), 1u);
    EXPECT_EQ(m_seenPingUpdates[0].first, CMasternodeBroadcast(m_entry).GetHash());
    EXPECT_EQ(m_seenPingUpdates[0].second, first.GetHash());

    // Spacing is measured between signature times, not arrival: 539 s after the first ping is
    // refused without a score, 540 s is enough.
    CMasternodePing early = PingAt(91, MN_NOW - 1000 + 539);
    EXPECT_FALSE(early.CheckAndUpdate(&m_entry, false, nBanScore, m_connman));
    EXPECT_EQ(nBanScore, 0);
    EXPECT_EQ(m_entry.lastPing, first);

    // Not synced: taken, but not relayed.
    m_syncAsset = SYNC_GOVERNANCE;
    CMasternodePing second = PingAt(91, MN_NOW - 1000 + 540);
    EXPECT_TRUE(second.CheckAndUpdate(&m_entry, false, nBanScore, m_connman));
    EXPECT_EQ(m_entry.lastPing.sigTime, MN_NOW - 460);
    // The one item left is from the first ping.
    EXPECT_EQ(Queued(current).size(), 1u);
}

TEST_F(MasternodePingTest, AcceptedPingForAnEntryThatStaysUnusableIsStoredButNotReported)
{
    // The ping is the first after an announcement 100 s old: the entry stays PRE_ENABLED.
    m_entry.sigTime = MN_NOW - 100;
    CMasternodePing ping = PingAt(90, MN_NOW);
    int nBanScore = -1;
    // False here doesn't mean that the ping was dropped: it is stored, but the entry isn't usable
    // yet, so callers can't read the result as "not stored".
    EXPECT_FALSE(ping.CheckAndUpdate(&m_entry, false, nBanScore, m_connman));
    EXPECT_EQ(nBanScore, 0);
    EXPECT_EQ(m_entry.lastPing, ping);
    EXPECT_EQ(m_entry.nState, CMasternode::MASTERNODE_PRE_ENABLED);
}

TEST_F(MasternodePingTest, UnsyncedListBumpsTheSyncForLongSilentEntries)
{
    // The entry has had no ping so far, which makes it count as long silent. While the list is
    // still syncing, taking a ping for it bumps the sync, and CheckAndUpdate returns true although
    // Relay declines.
    m_syncAsset = SYNC_LIST;
    CMasternodePing ping = PingAt(90, MN_NOW);
    int nBanScore = -1;
    CConsoleLogCapture capture({"masternode"});
    EXPECT_TRUE(ping.CheckAndUpdate(&m_entry, false, nBanScore, m_connman));
    EXPECT_EQ(m_bumps, std::vector<std::string>{"CMasternodePing::CheckAndUpdate"});
    const std::string log = capture.Finish();
    EXPECT_NE(log.find("CMasternodePing::Relay -- won't relay until fully synced"), std::string::npos);
    EXPECT_NE(log.find("Masternode ping acceepted and relayed"), std::string::npos);
}

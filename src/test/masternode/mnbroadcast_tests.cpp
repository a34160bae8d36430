/*
 * Checks masternode announcements from creation through wire format and validation to list update
 * and relay. SetUp makes one valid announcement, m_mnb, and the tests copy it, spoil one property
 * and compare the return value, the ban score and the calls recorded by the fixture's hooks. The
 * ban score usually starts at -1, so an expected 0 also shows that the check wrote it. Table tests
 * set the parameters, hooks or clock anew for each row, because these are shared state that would
 * otherwise leak into the next one.
 */
#include <masternode/mnbroadcast.h>

#include <key/base58.h>
#include <primitives/streams.h>
#include <test/fixtures/log_capture.h>
#include <test/masternode/mn_fixture.h>
#include <util/strencodings.h>

namespace {

class MasternodeBroadcastTest : public MasternodeTest
{
protected:
    /** A collateral at height 50 on a chain to 100 (15 confirmations are needed on main) and its announcement. */
    void SetUp() override
    {
        // The base must run first, since the collateral and the signature need its keys, clock,
        // coins cache and block database. With the tip at 100 the collateral has 51 confirmations,
        // well above the limit.
        MasternodeTest::SetUp();
        m_outpoint = MakeCollateral(50, 100);
        m_mnb = SignedAnnouncement(m_outpoint, Endpoint("1.2.3.4", 5555));
    }
    /** Signs the announcement again as if at the time. */
    void SignAt(CMasternodeBroadcast& mnb, int64_t nTime)
    {
        // Sign stamps the announcement from the mocked clock, so the clock is moved for the call
        // and then put back to MN_NOW. A caller that needs another time for the check itself must
        // set it afterwards.
        SetMockedTime(nTime);
        ASSERT_TRUE(mnb.Sign(m_keyCollateral));
        SetMockedTime(MN_NOW);
    }
    void SetWallet(bool fFound)
    {
        // Extends the installed hooks instead of replacing them, so the sync and list answers
        // stay. Call it after InstallHooks, which would drop findCollateral again.
        CMasternodeRecordHooks hooks = GetMasternodeRecordHooks();
        // The requested hash and index texts are ignored: a wallet that finds something offers
        // m_outpoint with the collateral key.
        hooks.findCollateral = [this, fFound](const std::string&, const std::string&, COutPoint& outpoint, CPubKey& pub, CKey& key) {
            if (!fFound) return false;
            outpoint = m_outpoint;
            pub = m_pubCollateral;
            key = m_keyCollateral;
            return true;
        };
        SetMasternodeRecordHooks(hooks);
    }

    COutPoint m_outpoint;
    CMasternodeBroadcast m_mnb;
    CConnman m_connman;
};

// Writes the bytes last first, the order in which the signed text shows key IDs: bytes 01 02 03
// become "030201".
std::string ReversedHex(const CKeyID& id)
{
    std::vector<unsigned char> bytes(id.begin(), id.end());
    std::reverse(bytes.begin(), bytes.end());
    return ToHex(bytes.begin(), bytes.end());
}

} // namespace

TEST_F(MasternodeBroadcastTest, WireFormatTextAndHash)
{
    CDataStream ss(SER_NETWORK, 70210);
    ss << m_mnb;
    // In order: the input with an empty script, the address with port, two compressed keys with
    // their length byte, the 65-byte signature with its length byte, time, protocol version and
    // ping, 357 bytes in all. A change to the sum means a change of the wire format.
    ASSERT_EQ(ss.size(), 41u + 18 + 34 + 34 + 66 + 8 + 4 + 152);
    const std::string full = ss.str();
    CMasternodeBroadcast back;
    ss >> back;
    EXPECT_EQ(back.GetHash(), m_mnb.GetHash());
    EXPECT_EQ(back.lastPing, m_mnb.lastPing);
    // The state is not among the serialized parts summed above, yet it has to be usable after
    // reading.
    EXPECT_EQ(back.nState, CMasternode::MASTERNODE_ENABLED);
    int nBanScore = -1;
    EXPECT_TRUE(back.CheckSignature(nBanScore));

    // The ping's two last fields may be missing at the end of the payload.
    CDataStream shorter(full.data(), full.data() + full.size() - 5, SER_NETWORK, 70210);
    // The five bytes cut off are the ping's one-byte flag and four-byte version. Reading has to
    // succeed without them and leave the two values expected below.
    shorter >> back;
    EXPECT_EQ(back.lastPing.nWatchdogVersion, 65537u);
    EXPECT_FALSE(back.lastPing.fWatchdogCurrent);

    // The parts are joined without separators: address, time, collateral key ID, masternode key
    // ID, protocol version. Signatures are made over this exact text, so a change in order or
    // format makes existing ones fail.
    EXPECT_EQ(m_mnb.GetSignedText(), "1.2.3.4:5555" + std::to_string(m_mnb.sigTime) + ReversedHex(m_pubCollateral.GetID()) +
                                         ReversedHex(m_pubMasternode.GetID()) + "70210");

    // The hash covers the input, the collateral key and the time only.
    CMasternodeBroadcast other = m_mnb;
    other.vchSig.assign(65, 3);
    other.lastPing = CMasternodePing();
    other.pubKeyMasternode = m_pubCollateral;
    other.addr = Endpoint("5.6.7.8", 5555);
    EXPECT_EQ(other.GetHash(), m_mnb.GetHash());
    // One second is enough for a new hash, so a renewed announcement counts as a different one
    // from its predecessor.
    other.sigTime++;
    EXPECT_NE(other.GetHash(), m_mnb.GetHash());
    other = m_mnb;
    other.pubKeyCollateralAddress = m_pubMasternode;
    EXPECT_NE(other.GetHash(), m_mnb.GetHash());
    // A list entry can work out the hash of the announcement it was made from.
    EXPECT_EQ(CMasternode(m_mnb).GetAnnouncementHash(), m_mnb.GetHash());

    other = m_mnb;
    // The version is in the signed text, so changing it without signing again breaks the signature
    // and costs the full score of 100.
    other.nProtocolVersion = 70209;
    EXPECT_FALSE(other.CheckSignature(nBanScore));
    EXPECT_EQ(nBanScore, 100);
}

TEST_F(MasternodeBroadcastTest, CreateFromKeys)
{
    EXPECT_EQ(m_mnb.vin.prevout, m_outpoint);
    // The tip is 100 and the ping goes 12 blocks below it, to 88.
    EXPECT_EQ(m_mnb.lastPing.blockHash, ChainHash(88));
    EXPECT_EQ(m_mnb.nProtocolVersion, 70210);
    int nBanScore = -1;
    // The ping is signed with the masternode key, not with the collateral key that signs the
    // announcement.
    EXPECT_TRUE(m_mnb.lastPing.CheckSignature(m_pubMasternode, nBanScore));

    const CMasternode entry(m_mnb);
    // A new entry counts its signing time as the last watchdog vote.
    EXPECT_EQ(entry.nTimeLastWatchdogVote, m_mnb.sigTime);
    EXPECT_EQ(entry.vchSig, m_mnb.vchSig);

    std::string strError;
    // Starts as a filled copy, so that the null outpoint afterwards proves that Create reset it.
    CMasternodeBroadcast mnb = m_mnb;
    EXPECT_FALSE(CMasternodeBroadcast::Create(m_outpoint, Endpoint("10.0.0.1", 5555), m_keyCollateral, m_pubCollateral,
                                              m_keyMasternode, m_pubMasternode, strError, mnb));
    EXPECT_EQ(strError, "Invalid IP address, masternode=" + m_outpoint.ToHashIndexString());
    EXPECT_TRUE(mnb.vin.prevout.IsNull()) << "a failure leaves a default announcement";

    // While blocks are imported the refusal says why.
    fImporting = true;
    // Emptied because the previous refusal left its text here, which would satisfy the check for a
    // non-empty error.
    strError.clear();
    mnb = m_mnb;
    EXPECT_FALSE(CMasternodeBroadcast::Create(m_outpoint, Endpoint("1.2.3.4", 5555), m_keyCollateral, m_pubCollateral,
                                              m_keyMasternode, m_pubMasternode, strError, mnb));
    EXPECT_FALSE(strError.empty());
    EXPECT_TRUE(mnb.vin.prevout.IsNull());
}

TEST_F(MasternodeBroadcastTest, CreateFromTexts)
{
    struct Case {
        const char* name;
        const char* network;
        std::string service;
        // fWallet decides whether a findCollateral hook exists at all, fWalletFinds what it
        // answers; the two failures have different error texts.
        bool fWallet;
        bool fWalletFinds;
        int nSyncAsset;
        bool fOffline;
        bool fGoodKey;
        std::string expectedError; // empty: success
    };
    const std::string hash = m_outpoint.hash.ToString();
    const int FIN = SYNC_FINISHED;
    // Failing rows differ from the first one in a single condition, so the error text shows which
    // check refused. SYNC_MNW is past the list but not finished, and just the offline flag lets it
    // through. Port 5555 is required on main and refused on the test network.
    const std::vector<Case> cases = {
        {"synced main", "main", "1.2.3.4:5555", true, true, FIN, false, true, ""},
        {"unsynced", "main", "1.2.3.4:5555", true, true, SYNC_MNW, false, true,
         "Sync in progress. Must wait until sync is complete to start Masternode"},
        {"unsynced but offline", "main", "1.2.3.4:5555", true, true, SYNC_MNW, true, true, ""},
        {"bad key", "main", "1.2.3.4:5555", true, true, FIN, false, false, "Invalid masternode key"},
        {"no wallet", "main", "1.2.3.4:5555", false, false, FIN, false, true,
         "No wallet is loaded to find outpoint " + hash + ":0 for masternode 1.2.3.4:5555"},
        {"wallet has no such output", "main", "1.2.3.4:5555", true, false, FIN, false, true,
         "Could not allocate outpoint " + hash + ":0 for masternode 1.2.3.4:5555"},
        {"not numeric", "main", "node.example:5555", true, true, FIN, false, true, "Invalid address node.example:5555 for masternode."},
        {"main port 5554", "main", "1.2.3.4:5554", true, true, FIN, false, true,
         "Invalid port 5554 for masternode 1.2.3.4:5554, only 5555 is supported on mainnet."},
        {"test network with 5555", "test", "1.2.3.4:5555", true, true, FIN, false, true,
         "Invalid port 5555 for masternode 1.2.3.4:5555, 5555 is the only supported on mainnet."},
        {"test network with its own port", "test", "1.2.3.4:15555", true, true, FIN, false, true, ""},
    };
    for (const Case& c : cases) {
        SelectChainParams(c.network);
        // Drops the findCollateral hook of the previous row; otherwise the row without a wallet
        // would still find one.
        InstallHooks();
        m_syncAsset = c.nSyncAsset;
        if (c.fWallet) SetWallet(c.fWalletFinds);
        // The good text is the encoded masternode key; the other does not decode to a key.
        const std::string keyText = c.fGoodKey ? CBase58Secret(m_keyMasternode).ToString() : "7mybrokenkeytext";
        std::string strError;
        CMasternodeBroadcast mnb;
        CConsoleLogCapture capture;
        const bool ok = CMasternodeBroadcast::Create(c.service, keyText, hash, "0", strError, mnb, c.fOffline);
        const std::string log = capture.Finish();
        EXPECT_EQ(ok, c.expectedError.empty()) << c.name;
        EXPECT_EQ(strError, c.expectedError) << c.name;
        if (!ok) {
            // The text returned to the caller must also appear in the log behind the function's
            // name.
            EXPECT_NE(log.find("CMasternodeBroadcast::Create -- " + c.expectedError), std::string::npos) << c.name;
        }
        // Checked on success and on failure, and for the broken text too.
        EXPECT_EQ(log.find(keyText), std::string::npos) << c.name << ": the key text is never logged";
        if (ok) {
            int nBanScore = -1;
            EXPECT_TRUE(mnb.CheckSignature(nBanScore)) << c.name;
            EXPECT_EQ(mnb.pubKeyMasternode, m_pubMasternode) << c.name;
        }
    }
}

TEST_F(MasternodeBroadcastTest, SimpleCheck)
{
    struct Case {
        const char* name;
        const char* network;
        CNetworkEndpoint addr;
        bool fScriptSig;
        // Seconds between the mocked clock and the signing time; 3600 is still accepted and 3601
        // costs one point.
        int64_t nSigTimeAhead;
        int nProtocol;
        bool fEmptyPing;
        bool expected;
        int nExpectedBan;
        // A wrong port is refused without a log line, unlike the other refusals in the table.
        bool fLogged;
    };
    const std::vector<Case> cases = {
        {"main 5555", "main", Endpoint("1.2.3.4", 5555), false, 0, 70210, false, true, 0, false},
        {"main 5554 fails silently", "main", Endpoint("1.2.3.4", 5554), false, 0, 70210, false, false, 0, false},
        {"main 5556 fails silently", "main", Endpoint("1.2.3.4", 5556), false, 0, 70210, false, false, 0, false},
        {"test 5555", "test", Endpoint("1.2.3.4", 5555), false, 0, 70210, false, false, 0, false},
        {"test 5556", "test", Endpoint("1.2.3.4", 5556), false, 0, 70210, false, true, 0, false},
        {"private address on main", "main", Endpoint("10.1.2.3", 5555), false, 0, 70210, false, false, 0, true},
        {"private address on regtest", "regtest", Endpoint("10.1.2.3", 5556), false, 0, 70210, false, true, 0, false},
        {"non-empty scriptSig", "main", Endpoint("1.2.3.4", 5555), true, 0, 70210, false, false, 100, true},
        {"an hour ahead", "main", Endpoint("1.2.3.4", 5555), false, 3600, 70210, false, true, 0, false},
        {"an hour and a second ahead", "main", Endpoint("1.2.3.4", 5555), false, 3601, 70210, false, false, 1, true},
        {"outdated protocol", "main", Endpoint("1.2.3.4", 5555), false, 0, 70205, false, false, 0, true},
        {"empty ping", "main", Endpoint("1.2.3.4", 5555), false, 0, 70210, true, true, 0, false},
    };
    for (const Case& c : cases) {
        SelectChainParams(c.network);
        // The copy is changed but not signed again. Rows that still pass with another time or
        // address show that SimpleCheck leaves the signature to a later step.
        CMasternodeBroadcast mnb = m_mnb;
        mnb.addr = c.addr;
        if (c.fScriptSig) mnb.vin.scriptSig = CScript() << OP_TRUE;
        mnb.sigTime = MN_NOW + c.nSigTimeAhead;
        mnb.nProtocolVersion = c.nProtocol;
        if (c.fEmptyPing) mnb.lastPing = CMasternodePing();
        // Set to -1 so that an expected 0 has to come from SimpleCheck.
        int nBanScore = -1;
        CConsoleLogCapture capture;
        EXPECT_EQ(mnb.SimpleCheck(nBanScore), c.expected) << c.name;
        EXPECT_EQ(capture.Finish().find("CMasternodeBroadcast::SimpleCheck") != std::string::npos, c.fLogged) << c.name;
        EXPECT_EQ(nBanScore, c.nExpectedBan) << c.name;
        // An empty ping does not refuse the announcement, it just marks it expired.
        EXPECT_EQ(mnb.nState, c.fEmptyPing ? CMasternode::MASTERNODE_EXPIRED : CMasternode::MASTERNODE_ENABLED) << c.name;
    }
}

TEST_F(MasternodeBroadcastTest, UpdateOfAListedEntry)
{
    // Relaying needs a finished sync. The peer added next collects the relays, so its queue at the
    // end counts the replacements: the own masternode's row and the 300 s row.
    m_syncAsset = SYNC_FINISHED;
    CNode* peer = AddPeer(m_connman, 70210);
    const int64_t t0 = m_mnb.sigTime;

    struct Case {
        const char* name;
        // Seconds by which the announcement is newer than the listed entry. At 299 the update is
        // accepted but the entry kept, at 300 it is replaced; our own masternode is replaced at
        // 299 already.
        int64_t nNewerBy;
        bool fRecovery;
        bool fOtherCollateralKey;
        bool fBadSignature;
        bool fOwn;
        bool fBanned;
        bool expected;
        int nExpectedBan;
        bool fReplaced;
    };
    const std::vector<Case> cases = {
        {"same time", 0, false, false, false, false, false, false, 0, false},
        {"same time, recovery reply", 0, true, false, false, false, false, true, 0, false},
        {"older", -1, false, false, false, false, false, false, 0, false},
        {"other collateral key", 400, false, true, false, false, false, false, 33, false},
        {"bad signature", 400, false, false, true, false, false, false, 100, false},
        {"banned entry", 400, false, false, false, false, true, false, 0, false},
        {"299 s newer", 299, false, false, false, false, false, true, 0, false},
        {"299 s newer, our own masternode", 299, false, false, false, true, false, true, 0, true},
        {"300 s newer", 300, false, false, false, false, false, true, 0, true},
    };
    for (const Case& c : cases) {
        m_localMasternode = c.fOwn;
        m_localOutpoint = m_outpoint;
        m_bumps.clear();
        // Every row starts from a fresh entry, so an earlier replacement does not shift t0 or the
        // score.
        CMasternode entry(m_mnb);
        // A score of 5 makes the entry count as banned, and the update is refused without blaming
        // the sender.
        if (c.fBanned) entry.nPoSeScore = 5;
        CMasternodeBroadcast mnb = m_mnb;
        mnb.fRecoveryReply = c.fRecovery;
        // Signing comes before the damage done below, because signing afterwards would repair it.
        // The swapped collateral key also spoils the signature, yet the expected score is 33 and
        // not 100, so the key comparison has to come first.
        if (c.nNewerBy != 0) SignAt(mnb, t0 + c.nNewerBy);
        if (c.fOtherCollateralKey) mnb.pubKeyCollateralAddress = m_pubMasternode;
        if (c.fBadSignature) mnb.vchSig[5] ^= 1;
        // Moves the clock to the new signing time but not back before t0: the row with -1 runs at
        // t0.
        SetMockedTime(t0 + std::max<int64_t>(c.nNewerBy, 0));
        int nBanScore = -1;
        EXPECT_EQ(mnb.Update(entry, nBanScore, m_connman), c.expected) << c.name;
        EXPECT_EQ(nBanScore, c.nExpectedBan) << c.name;
        // The entry's signing time tells whether it was replaced, even where Update returns true
        // without doing so.
        EXPECT_EQ(entry.sigTime, c.fReplaced ? mnb.sigTime : t0) << c.name;
        EXPECT_EQ(m_bumps.size(), c.fReplaced ? 1u : 0u) << c.name;
        if (c.fOwn) {
            // Our own announcement also lowers the entry's score to -5.
            EXPECT_EQ(entry.nPoSeScore, -5) << c.name;
        }
        SetMockedTime(MN_NOW);
    }
    // Each replacement was relayed.
    EXPECT_EQ(Queued(peer).size(), 2u);
}

TEST_F(MasternodeBroadcastTest, OutpointConfirmations)
{
    // 15 confirmations on main: height 50 needs a tip at 64.
    BuildChain(63);
    // A tip at 63 gives 63 - 50 + 1 = 14 confirmations, one too few. That is a matter of waiting,
    // so the sender gets no score.
    int nBanScore = -1;
    EXPECT_FALSE(m_mnb.CheckOutpoint(nBanScore));
    EXPECT_EQ(nBanScore, 0);
    EXPECT_EQ(m_forgotten, std::vector<uint256>{m_mnb.GetHash()}) << "processed anew when it comes again";

    BuildChain(64);
    // Emptied so that the record of the first refusal is not taken for one of the second check.
    m_forgotten.clear();
    EXPECT_TRUE(m_mnb.CheckOutpoint(nBanScore));
    EXPECT_EQ(nBanScore, 0);
    EXPECT_TRUE(m_forgotten.empty());
    // The block that gave the 15th confirmation is remembered: 50 + 15 - 1 = 64.
    EXPECT_EQ(m_mnb.hashCollateralConfirmedBlock, ChainHash(64));
}

TEST_F(MasternodeBroadcastTest, OutpointSigningTimeAgainstTheConfirmationBlock)
{
    // Makes the confirmation block at height 64 the tip as well.
    BuildChain(64);
    int nBanScore = -1;
    CMasternodeBroadcast mnb = m_mnb;
    // One second before the confirmation block's time is refused without score; the same second is
    // accepted below. The announcement is properly signed both times, so the time alone decides.
    SignAt(mnb, ChainTime(64) - 1);
    CConsoleLogCapture capture;
    EXPECT_FALSE(mnb.CheckOutpoint(nBanScore));
    EXPECT_NE(capture.Finish().find("CMasternodeBroadcast::CheckOutpoint -- Bad sigTime"), std::string::npos);
    EXPECT_EQ(nBanScore, 0);
    SignAt(mnb, ChainTime(64));
    EXPECT_TRUE(mnb.CheckOutpoint(nBanScore));
}

TEST_F(MasternodeBroadcastTest, OutpointRefusals)
{
    int nBanScore = -1;

    // Our own announcement: no checks, no score.
    m_localMasternode = true;
    // Being ours is decided by the outpoint matching the local masternode's.
    m_localOutpoint = m_outpoint;
    EXPECT_FALSE(m_mnb.CheckOutpoint(nBanScore));
    EXPECT_EQ(nBanScore, 0);
    // Switched off again, or the checks below would stop at the same early refusal.
    m_localMasternode = false;

    CMasternodeBroadcast bad = m_mnb;
    // One flipped bit is enough to break the signature.
    bad.vchSig[3] ^= 1;
    EXPECT_FALSE(bad.CheckOutpoint(nBanScore));
    EXPECT_EQ(nBanScore, 100);

    // The chain lock is busy: refused without score, and forgotten.
    {
        // CheckOutpoint must give up at once when the lock is taken. If it waited, the test would
        // hang, since the holder lets go at the end of this scope.
        CChainLockHolder holder;
        EXPECT_FALSE(m_mnb.CheckOutpoint(nBanScore));
    }
    EXPECT_EQ(nBanScore, 0);
    EXPECT_EQ(m_forgotten, std::vector<uint256>{m_mnb.GetHash()});

    // Wrong amount and too short a lock: no score.
    for (const auto& [nValue, nLock] : {std::pair<CAmount, int64_t>{999 * MN_COIN, 6 * MN_MONTH_BLOCKS},
                                        std::pair<CAmount, int64_t>{1000 * MN_COIN, 5 * MN_MONTH_BLOCKS}}) {
        // The first pair is one coin short, the second one month short: 432000 blocks instead of
        // 518400.
        const CTransaction tx = CollateralTx(50, nValue, nLock, m_pubCollateral, {}, 9);
        AddCoins(tx, 50);
        // The signature is valid here, so the refusal has to come from the output itself.
        CMasternodeBroadcast mnb = SignedAnnouncement(COutPoint(tx.GetHash(), 0), Endpoint("1.2.3.4", 5555));
        EXPECT_FALSE(mnb.CheckOutpoint(nBanScore));
        EXPECT_EQ(nBanScore, 0);
    }
}

TEST_F(MasternodeBroadcastTest, CollateralMustPayTheKeyAtTheAnnouncedIndex)
{
    CKey other;
    unsigned char secret[32];
    // A third key, different from both fixture keys, receives output 1.
    for (int i = 0; i < 32; i++) secret[i] = static_cast<unsigned char>(0x91 + i);
    other.SetSecret(secret, secret + 32, true);
    const CPubKey pubOther = other.DerivePubKey();

    // Output 0 pays the collateral key; output 1, the same amount and lock, pays another key.
    CMutableTransaction mtx(CollateralTx(40, 1000 * MN_COIN, 6 * MN_MONTH_BLOCKS, m_pubCollateral, {}, 5));
    mtx.vout.emplace_back(1000 * MN_COIN, PayScript(pubOther), 40 + 6 * MN_MONTH_BLOCKS);
    const CTransaction tx(mtx);
    AddCoins(tx, 40);
    // The ownership test looks the transaction up, so it has to be in a stored block as well as in
    // the coins.
    StoreInBlock(tx, 40);
    BuildChain(100);

    // The collateral key signs for an output it does not own. The signature, amount, lock and age
    // are all in order, so the 33 points come from ownership, and output 0 paying the key must not
    // help.
    CMasternodeBroadcast mnb = SignedAnnouncement(COutPoint(tx.GetHash(), 1), Endpoint("1.2.3.4", 5555));
    EXPECT_FALSE(mnb.IsCollateralOwnedByKey());
    int nBanScore = -1;
    EXPECT_FALSE(mnb.CheckOutpoint(nBanScore));
    EXPECT_EQ(nBanScore, 33);

    // The same transaction passes once the announced index is the output that pays the key.
    mnb = SignedAnnouncement(COutPoint(tx.GetHash(), 0), Endpoint("1.2.3.4", 5555));
    EXPECT_TRUE(mnb.IsCollateralOwnedByKey());
    EXPECT_TRUE(mnb.CheckOutpoint(nBanScore));
}

TEST_F(MasternodeBroadcastTest, OutpointWithoutAnActiveConfirmationBlock)
{
    // The coins say height 50, but the transaction's block is a side entry at 60, whose
    // confirmation height 74 the active chain (tip 64) does not reach.
    const CTransaction tx = CollateralTx(50, 1000 * MN_COIN, 6 * MN_MONTH_BLOCKS, m_pubCollateral, {}, 7);
    // By the coins alone 64 - 50 + 1 = 15 confirmations suffice, so the check gets as far as
    // looking for the confirmation block, which is at 60 + 15 - 1 = 74.
    AddCoins(tx, 50);
    StoreInBlock(tx, 60);
    // Copied before the erase, because the side entry needs the block's hash and time. Without the
    // erase BuildChain would put the block on the active chain.
    const CBlock block = m_blockAt[60];
    m_blockAt.erase(60);
    BuildChain(64);
    // Has to follow BuildChain, which clears the index.
    AddSideEntry(block.GetHash(), 60, block.nTime);

    CMasternodeBroadcast mnb = SignedAnnouncement(COutPoint(tx.GetHash(), 0), Endpoint("1.2.3.4", 5555));
    m_forgotten.clear();
    int nBanScore = -1;
    EXPECT_FALSE(mnb.CheckOutpoint(nBanScore));
    EXPECT_EQ(nBanScore, 0);
    // Forgotten, so that the announcement can be checked again when it comes later and the chain
    // has moved on.
    EXPECT_EQ(m_forgotten, std::vector<uint256>{mnb.GetHash()});
}

TEST_F(MasternodeBroadcastTest, RelayOnlyWhenSyncedAndToCurrentPeers)
{
    CNode* current = AddPeer(m_connman, 70210);
    // One version below the current one, enough to be left out of the relay.
    CNode* older = AddPeer(m_connman, 70209);
    // The sync is still at its first stage here, so this call must queue nothing.
    m_mnb.Relay(m_connman);
    EXPECT_TRUE(Queued(current).empty());
    m_syncAsset = SYNC_FINISHED;
    m_mnb.Relay(m_connman);
    // Exactly one item, announced by hash; the call made before the sync finished was not kept for
    // later.
    EXPECT_EQ(Queued(current), std::vector<CInv>{CInv(MSG_MASTERNODE_ANNOUNCE, m_mnb.GetHash())});
    EXPECT_TRUE(Queued(older).empty());
}

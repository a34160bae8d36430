#include <masternode/mnman.h>

#include <consensus/chainparams.h>
#include <storage/flatfilecache.h>
#include <key/key.h>
#include <masternode/mnhooks.h>
#include <net/net.h>
#include <net/netbase.h>
#include <net/protocol.h>
#include <script/standard.h>
#include <primitives/hash.h>
#include <primitives/streams.h>
#include <test/fixtures/environment.h>
#include <test/fixtures/log_capture.h>
#include <util/clientversion.h>
#include <util/time.h>
#include <util/ui_interface.h>

#include <boost/filesystem.hpp>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr int64_t NOW = 1700000000;

COutPoint Outpoint(unsigned char b, uint32_t n = 0)
{
    uint256 hash;
    hash.begin()[0] = b;
    return COutPoint(hash, n);
}

uint256 BlockHash(int nHeight)
{
    CHashStream ss(SER_GETHASH, 0);
    ss << std::string("block") << nHeight;
    return ss.GetHash();
}

CNetworkEndpoint Endpoint(unsigned char last, uint16_t port = 18333)
{
    return ParseEndpointNumeric("10.0.0." + std::to_string(last), port);
}

/**
 * A list manager on regtest with mocked time, whose sync, chain and payment answers the test
 * steers; entries are test entries checked "just now", so the periodic check leaves their states.
 */
class MasternodeManTest : public UtilEnvironmentTest
{
protected:
    static void SetUpTestSuite() { StartEllipticCurve(); }
    static void TearDownTestSuite() { StopEllipticCurve(); }

    void SetUp() override
    {
        UtilEnvironmentTest::SetUp();
        UseDataDir();
        SelectChainParams("regtest");
        SetMockedTime(NOW);
        InstallHooks();
        CMasternodeRecordHooks record;
        record.isSporkActive = [this](int id) { return m_sporks.count(id) > 0; };
        SetMasternodeRecordHooks(record);
    }
    void TearDown() override
    {
        SetMasternodeRecordHooks(CMasternodeRecordHooks());
        SetMockedTime(0);
        SelectChainParams("main");
        UtilEnvironmentTest::TearDown();
    }

    void InstallHooks()
    {
        CMasternodeListHooks h;
        h.isListSynced = [this] { return m_listSynced; };
        h.isWinnersListSynced = [this] { return m_winnersSynced; };
        h.isSynced = [this] { return m_synced; };
        h.blockHashAtHeight = [](uint256& hash, int nHeight) {
            if (nHeight < 0 || nHeight > 100000) return false;
            hash = BlockHash(nHeight);
            return true;
        };
        h.outpointConfirmations = [this](const COutPoint&) { return m_confirmations; };
        h.isScheduled = [this](const CMasternode& mn, int) { return m_scheduled.count(mn.vin.prevout) > 0; };
        h.updateCachesAndClean = [this] { m_cleanups++; };
        h.recheckOrphanObjects = [this] { m_orphanRechecks++; };
        h.reprocessAnnouncement = [this](CMasternodeBroadcast& mnb, CConnman*) {
            EXPECT_TRUE(mnb.fRecoveryReply);
            m_reprocessed.push_back(mnb.vin.prevout);
        };
        man.listHooks.Set(h);
    }

    CMasternode Entry(const COutPoint& outpoint, int nState = CMasternode::MASTERNODE_ENABLED, unsigned char addrByte = 1)
    {
        CMasternode mn;
        mn.vin = CTxIn(outpoint);
        mn.addr = Endpoint(addrByte);
        mn.nState = nState;
        mn.fTestEntry = true;
        mn.nLastCheckedTime = NOW;
        mn.sigTime = NOW - 1000000;
        return mn;
    }

    CMasternodeMan man;
    bool m_listSynced = true;
    bool m_winnersSynced = true;
    bool m_synced = true;
    int m_confirmations = 1000;
    std::set<COutPoint> m_scheduled;
    std::set<int> m_sporks;
    int m_cleanups = 0;
    int m_orphanRechecks = 0;
    std::vector<COutPoint> m_reprocessed;
};

CPubKey TestKey(unsigned char seed)
{
    CKey key;
    unsigned char secret[32];
    for (int i = 0; i < 32; i++) secret[i] = static_cast<unsigned char>(seed + i);
    key.SetSecret(secret, secret + 32, true);
    return key.DerivePubKey();
}

std::vector<unsigned char> Bytes(const CMasternodeMan& man)
{
    CDataStream ss(SER_DISK, NODE_CLIENT_VERSION);
    ss << man;
    return ss.GetBytes();
}

} // namespace

// ---- Lookups and counts ---------------------------------------------------------------------

TEST_F(MasternodeManTest, AddLookupsAndCounts)
{
    EXPECT_TRUE(man.Add(Entry(Outpoint(2))));
    {
        LockGuard<RecursiveMutex> lock(man.cs);
        man.fEntriesAdded = false;
    }
    CMasternode dup = Entry(Outpoint(2));
    dup.nProtocolVersion = 1;
    EXPECT_FALSE(man.Add(dup));
    {
        LockGuard<RecursiveMutex> lock(man.cs);
        EXPECT_FALSE(man.fEntriesAdded);
        EXPECT_EQ(man.mapMasternodeEntries.at(Outpoint(2)).nProtocolVersion, 70210);
    }

    CMasternode old = Entry(Outpoint(3), CMasternode::MASTERNODE_EXPIRED);
    old.nProtocolVersion = 70208;
    ASSERT_TRUE(man.Add(old));
    EXPECT_EQ(man.CountAtProtocol(-1), 2);      // against 70206
    EXPECT_EQ(man.CountEnabledAtProtocol(-1), 1);
    EXPECT_EQ(man.CountAtProtocol(70210), 1);

    CMasternodeInfo info;
    EXPECT_TRUE(man.LookupMasternodeInfo(Outpoint(3), info));
    EXPECT_TRUE(info.fValid);
    EXPECT_FALSE(man.LookupMasternodeInfo(Outpoint(9), info));

    // Two entries with one masternode key: the smaller outpoint answers.
    const CPubKey pub = TestKey(0x21);
    {
        LockGuard<RecursiveMutex> lock(man.cs);
        man.FindEntry(Outpoint(2))->pubKeyMasternode = pub;
        man.FindEntry(Outpoint(3))->pubKeyMasternode = pub;
        man.FindEntry(Outpoint(3))->pubKeyCollateralAddress = pub;
    }
    ASSERT_TRUE(man.LookupMasternodeInfoByKey(pub, info));
    EXPECT_EQ(info.vin.prevout, Outpoint(2));
    ASSERT_TRUE(man.LookupMasternodeInfoByPayee(BuildScriptForDestination(pub.GetID()), info));
    EXPECT_EQ(info.vin.prevout, Outpoint(3));

    EXPECT_TRUE(man.MarkMixingAllowed(Outpoint(2)));
    EXPECT_TRUE(man.MarkMixingAllowed(Outpoint(3)));
    EXPECT_FALSE(man.MarkMixingAllowed(Outpoint(9)));
    CMasternode copy;
    ASSERT_TRUE(man.GetMasternodeCopy(Outpoint(3), copy));
    EXPECT_EQ(copy.nLastMxq, 2);
    ASSERT_TRUE(man.GetMasternodeCopy(Outpoint(2), copy));
    EXPECT_EQ(copy.nLastMxq, 1);

    // Never pinged: not pinged within any time.
    EXPECT_FALSE(man.IsPingedWithin(Outpoint(2), 1 << 30));
    EXPECT_FALSE(man.IsPingedWithin(Outpoint(9), 1 << 30));
}

TEST_F(MasternodeManTest, SetLastPingReachesSeenRecords)
{
    CMasternode mn = Entry(Outpoint(4));
    ASSERT_TRUE(man.Add(mn));
    const uint256 hashMnb = mn.GetAnnouncementHash();
    {
        LockGuard<RecursiveMutex> lock(man.cs);
        man.mapSeenAnnouncements[hashMnb] = {NOW, CMasternodeBroadcast(mn)};
    }
    CMasternodePing ping;
    ping.vin = CTxIn(Outpoint(4));
    ping.blockHash = BlockHash(7);
    ping.sigTime = NOW - 30;
    ping.fWatchdogCurrent = true;
    man.SetLastPing(Outpoint(4), ping);

    EXPECT_TRUE(man.IsPingedWithin(Outpoint(4), 31, NOW));
    EXPECT_FALSE(man.IsPingedWithin(Outpoint(4), 30, NOW));
    EXPECT_TRUE(man.IsWatchdogActive());
    LockGuard<RecursiveMutex> lock(man.cs);
    EXPECT_EQ(man.mapSeenPings.count(ping.GetHash()), 1u);
    EXPECT_EQ(man.mapSeenAnnouncements.at(hashMnb).second.lastPing.sigTime, NOW - 30);
    EXPECT_EQ(man.mapMasternodeEntries.at(Outpoint(4)).nTimeLastWatchdogVote, NOW - 30);
}

// ---- Cache form -----------------------------------------------------------------------------

TEST_F(MasternodeManTest, EmptyManagerIs49BytesAnd106InItsFile)
{
    const std::vector<unsigned char> bytes = Bytes(man);
    ASSERT_EQ(bytes.size(), 49u);
    EXPECT_EQ(bytes[0], 24);
    EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 25), "CMasternodeMan-Version-7");
    for (size_t i = 25; i < bytes.size(); i++) EXPECT_EQ(bytes[i], 0) << i;

    const CFlatFileCache<CMasternodeMan> file("mncache.dat", "magicMasternodeCache");
    ASSERT_TRUE(file.Dump(man));
    EXPECT_EQ(boost::filesystem::file_size(file.GetPath()), 106u);

    std::ifstream in(file.GetPath().string(), std::ios::binary);
    const std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(data[0], 20);
    EXPECT_EQ(std::string(data.begin() + 1, data.begin() + 21), "magicMasternodeCache");
    EXPECT_TRUE(std::equal(data.begin() + 21, data.begin() + 25, Params().MessageStart()));
    EXPECT_EQ(std::vector<unsigned char>(data.begin() + 25, data.end() - 32), bytes);
    EXPECT_EQ(DoubleSha256(data.begin(), data.end() - 32), uint256(std::vector<unsigned char>(data.end() - 32, data.end())));
}

TEST_F(MasternodeManTest, CacheRoundTripAndFileRefusals)
{
    CMasternode mn = Entry(Outpoint(5));
    mn.mapVotedGovernanceObjects[BlockHash(1)] = 3;
    ASSERT_TRUE(man.Add(mn));
    ASSERT_TRUE(man.MarkMixingAllowed(Outpoint(5)));
    {
        LockGuard<RecursiveMutex> lock(man.cs);
        man.mListRequestsFromPeers[Endpoint(7)] = NOW + 5;
        man.mEntryRequestsToPeers[Outpoint(6)][Endpoint(8)] = NOW + 6;
        man.mRecoveryRequests[BlockHash(2)] = {NOW, {Endpoint(9)}};
    }
    const CFlatFileCache<CMasternodeMan> file("mncache.dat", "magicMasternodeCache");
    ASSERT_TRUE(file.Write(man));

    {
        CMasternodeMan loaded;
        CConsoleLogCapture log;
        ASSERT_TRUE(file.Load(loaded));
        const std::string text = log.Finish();
        EXPECT_NE(text.find("Loaded info from mncache.dat  "), std::string::npos);
        EXPECT_NE(text.find("Masternodes: 1, peers who asked us for Masternode list: 1, peers we asked for Masternode list: 0, "
                            "entries in Masternode list we asked for: 1, nMxqCount: 1"),
                  std::string::npos);
        EXPECT_EQ(Bytes(loaded), Bytes(man));
        EXPECT_EQ(loaded.size(), 1);
        CMasternode copy;
        ASSERT_TRUE(loaded.GetMasternodeCopy(Outpoint(5), copy));
        EXPECT_EQ(copy.mapVotedGovernanceObjects.at(BlockHash(1)), 3);
    }

    std::ifstream in(file.GetPath().string(), std::ios::binary);
    const std::vector<unsigned char> good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    auto writeFile = [&](const std::vector<unsigned char>& data) {
        std::ofstream out(file.GetPath().string(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    };
    auto reframe = [](std::vector<unsigned char> data) {
        data.resize(data.size() - 32);
        const uint256 hash = DoubleSha256(data.begin(), data.end());
        data.insert(data.end(), hash.begin(), hash.end());
        return data;
    };

    struct Case {
        const char* name;
        std::vector<unsigned char> data;
        FlatFileReadResult result;
        bool fMovedAside;
    };
    std::vector<unsigned char> flipped = good;
    flipped[30] ^= 1;
    std::vector<unsigned char> otherNet = good;
    otherNet[21] ^= 0xff;
    std::vector<unsigned char> otherMagic = good;
    otherMagic[1] = 'M';
    std::vector<unsigned char> cut(good.begin(), good.begin() + 60);
    cut.insert(cut.end(), 32, 0);
    const std::vector<Case> cases = {
        {"short", std::vector<unsigned char>(good.begin(), good.begin() + 20), FlatFileReadResult::HashReadError, true},
        {"flipped", flipped, FlatFileReadResult::IncorrectHash, true},
        {"network", reframe(otherNet), FlatFileReadResult::IncorrectMagicNumber, true},
        {"magic", reframe(otherMagic), FlatFileReadResult::IncorrectMagicMessage, true},
        {"cut object", reframe(cut), FlatFileReadResult::IncorrectFormat, false},
    };
    const boost::filesystem::path aside = file.GetPath().string() + "." + std::to_string(NOW) + ".bad";
    int nWarnings = 0;
    boost::signals2::scoped_connection box = g_clientNotifier.ShowMessageBox.connect(
        [&](const std::string&, const std::string&, unsigned int) {
            nWarnings++;
            return false;
        });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boost::filesystem::remove(aside);
        nWarnings = 0;
        writeFile(c.data);
        CMasternodeMan loaded;
        EXPECT_EQ(file.Read(loaded, true), c.result);
        // The list is rebuilt from the peers: whatever the damage, the start goes on with an empty one.
        EXPECT_TRUE(file.Load(loaded));
        EXPECT_EQ(loaded.size(), 0);
        EXPECT_EQ(boost::filesystem::exists(aside), c.fMovedAside);
        EXPECT_EQ(nWarnings, c.fMovedAside ? 1 : 0);
        EXPECT_TRUE(file.Dump(man));
        std::ifstream now(file.GetPath().string(), std::ios::binary);
        const std::vector<unsigned char> after((std::istreambuf_iterator<char>(now)), std::istreambuf_iterator<char>());
        EXPECT_EQ(after, good);
    }
    boost::filesystem::remove(aside);
    boost::filesystem::remove(file.GetPath());
    CMasternodeMan missing;
    EXPECT_EQ(file.Read(missing), FlatFileReadResult::FileError);
    EXPECT_TRUE(file.Load(missing));
}

TEST_F(MasternodeManTest, OtherVersionKeysAndRepeats)
{
    CMasternode mn = Entry(Outpoint(5));
    ASSERT_TRUE(man.Add(mn));
    ASSERT_TRUE(man.MarkMixingAllowed(Outpoint(5)));
    CMasternodeBroadcast reply(mn);
    {
        LockGuard<RecursiveMutex> lock(man.cs);
        man.nLastWatchdogVoteTime = NOW;
        man.mListRequestsToPeers[Endpoint(7)] = NOW;
        man.mRecoveryRequests[BlockHash(2)] = {NOW, {Endpoint(9)}};
        man.mMnbRecoveryGoodReplies[BlockHash(2)] = {reply};
        man.mapSeenAnnouncements[BlockHash(3)] = {NOW, reply};
    }
    std::vector<unsigned char> bytes = Bytes(man);

    // Another version text of the same length: the layout decodes, then everything but the recovery maps goes.
    std::vector<unsigned char> other = bytes;
    other[24] = '6';
    {
        CMasternodeMan loaded;
        CDataStream ss(other, SER_DISK, NODE_CLIENT_VERSION);
        ss >> loaded;
        LockGuard<RecursiveMutex> lock(loaded.cs);
        EXPECT_TRUE(loaded.mapMasternodeEntries.empty());
        EXPECT_TRUE(loaded.mListRequestsToPeers.empty());
        EXPECT_TRUE(loaded.mapSeenAnnouncements.empty());
        EXPECT_EQ(loaded.nMxqCount, 0);
        EXPECT_EQ(loaded.nLastWatchdogVoteTime, 0);
        EXPECT_EQ(loaded.mRecoveryRequests.size(), 1u);
        EXPECT_EQ(loaded.mMnbRecoveryGoodReplies.size(), 1u);
    }

    // The entry's collateral key stored with length 70: skipped, invalid, the rest read on.
    {
        CMasternode keyed = mn;
        keyed.pubKeyCollateralAddress = TestKey(0x31);
        keyed.pubKeyMasternode = TestKey(0x41);
        keyed.sigTime = 77;
        CDataStream full(SER_DISK, NODE_CLIENT_VERSION);
        full << keyed;
        CDataStream head(SER_DISK, NODE_CLIENT_VERSION);
        head << keyed.vin << keyed.addr;
        const std::vector<unsigned char> entry = full.GetBytes();
        std::vector<unsigned char> spliced(entry.begin(), entry.begin() + head.size());
        spliced.push_back(70);
        spliced.insert(spliced.end(), 70, 0x02);
        spliced.insert(spliced.end(), entry.begin() + head.size() + 34, entry.end());

        CDataStream ss(SER_DISK, NODE_CLIENT_VERSION);
        ss << man.SERIALIZATION_VERSION_STRING;
        WriteCompactSize(ss, 1);
        ss << Outpoint(5);
        ss.write(reinterpret_cast<const char*>(spliced.data()), spliced.size());
        for (int i = 0; i < 5; i++) WriteCompactSize(ss, 0); // fields 3 to 7
        ss << int64_t(0) << int64_t(0);
        WriteCompactSize(ss, 0);
        WriteCompactSize(ss, 0);

        CMasternodeMan loaded;
        ss >> loaded;
        EXPECT_TRUE(ss.empty());
        CMasternode got;
        ASSERT_TRUE(loaded.GetMasternodeCopy(Outpoint(5), got));
        EXPECT_FALSE(got.pubKeyCollateralAddress.IsValid());
        EXPECT_EQ(got.pubKeyMasternode, keyed.pubKeyMasternode);
        EXPECT_EQ(got.sigTime, 77);
        EXPECT_EQ(got.nState, keyed.nState);
        EXPECT_TRUE(got.fTestEntry);
    }

    // A map key stored twice: the first value stays.
    {
        CDataStream ss(SER_DISK, NODE_CLIENT_VERSION);
        ss << man.SERIALIZATION_VERSION_STRING;
        WriteCompactSize(ss, 0);
        WriteCompactSize(ss, 2);
        const CNetworkAddress addr = Endpoint(7);
        ss << addr << int64_t(111) << addr << int64_t(222);
        for (int i = 0; i < 4; i++) WriteCompactSize(ss, 0);
        ss << int64_t(0) << int64_t(0);
        WriteCompactSize(ss, 0);
        WriteCompactSize(ss, 0);
        CMasternodeMan loaded;
        ss >> loaded;
        LockGuard<RecursiveMutex> lock(loaded.cs);
        ASSERT_EQ(loaded.mListRequestsFromPeers.size(), 1u);
        EXPECT_EQ(loaded.mListRequestsFromPeers.begin()->second, 111);
    }
}

// ---- Ranks and payment queue ----------------------------------------------------------------

TEST_F(MasternodeManTest, RanksFollowScoresAndTies)
{
    for (unsigned char b = 1; b <= 6; b++) ASSERT_TRUE(man.Add(Entry(Outpoint(b))));
    CMasternode low = Entry(Outpoint(7));
    low.nProtocolVersion = 70100;
    ASSERT_TRUE(man.Add(low));

    CMasternodeMan::RankList ranks;
    ASSERT_TRUE(man.GetMasternodeRanks(ranks, 50, 70206));
    ASSERT_EQ(ranks.size(), 6u);
    const uint256 hash = BlockHash(50);
    for (size_t i = 0; i < ranks.size(); i++) {
        EXPECT_EQ(ranks[i].first, static_cast<int>(i) + 1);
        if (i > 0) {
            EXPECT_FALSE(ranks[i - 1].second.CalculateScore(hash) < ranks[i].second.CalculateScore(hash));
        }
        int nRank = 0;
        ASSERT_TRUE(man.GetMasternodeRank(ranks[i].second.vin.prevout, nRank, 50, 70206));
        EXPECT_EQ(nRank, ranks[i].first);
        CMasternodeInfo info;
        ASSERT_TRUE(man.GetMasternodeByRank(ranks[i].first, info, 50, 70206));
        EXPECT_EQ(info.vin.prevout, ranks[i].second.vin.prevout);
    }
    int nRank = 0;
    EXPECT_FALSE(man.GetMasternodeRank(Outpoint(7), nRank, 50, 70206));
    EXPECT_EQ(nRank, -1);
    CMasternodeInfo info;
    EXPECT_FALSE(man.GetMasternodeByRank(7, info, 50, 70206));
    EXPECT_FALSE(man.GetMasternodeByRank(0, info, 50, 70206));
    EXPECT_FALSE(man.GetMasternodeRank(Outpoint(1), nRank, -5, 0)); // no block there
    m_listSynced = false;
    EXPECT_FALSE(man.GetMasternodeRank(Outpoint(1), nRank, 50, 0));

    // Equal scores: before the fee deployment a score depends on hash + index only, so (5, 2)
    // and (6, 1) tie, and the greater outpoint ranks first.
    CMasternodeMan tie;
    CMasternodeListHooks synced;
    synced.isListSynced = [] { return true; };
    tie.listHooks.Set(synced);
    ASSERT_TRUE(tie.Add(Entry(Outpoint(5, 2))));
    ASSERT_TRUE(tie.Add(Entry(Outpoint(6, 1))));
    LockGuard<RecursiveMutex> lock(tie.cs);
    CMasternodeMan::ScoredList scored;
    ASSERT_TRUE(tie.ScoreMasternodes(hash, scored, 0));
    ASSERT_EQ(scored.size(), 2u);
    EXPECT_EQ(scored[0].first, scored[1].first);
    EXPECT_EQ(scored[0].second->vin.prevout, Outpoint(6, 1));
}

// A short chain puts the look-back height below zero: that is no block to ask for, and no error to log.
// A height the chain lacks above zero still logs, so the capture would see the line.
TEST_F(MasternodeManTest, NegativeHeightsAreNotAsked)
{
    ASSERT_TRUE(man.Add(Entry(Outpoint(1))));
    m_winnersSynced = true;
    const struct {
        const char* what;
        std::function<bool()> call;
        bool fLogged;
    } cases[] = {
        {"ranks at -81", [&] { CMasternodeMan::RankList r; return man.GetMasternodeRanks(r, -81, 0); }, false},
        {"rank at -1", [&] { int n; return man.GetMasternodeRank(Outpoint(1), n, -1, 0); }, false},
        {"by rank at -5", [&] { CMasternodeInfo i; return man.GetMasternodeByRank(1, i, -5, 0); }, false},
        {"queue at 20", [&] { int n; CMasternodeInfo i; return man.GetNextMasternodeInQueueForPayment(20, false, n, i); }, false},
        {"ranks past the tip", [&] { CMasternodeMan::RankList r; return man.GetMasternodeRanks(r, 200000, 0); }, true},
        {"queue past the tip", [&] { int n; CMasternodeInfo i; return man.GetNextMasternodeInQueueForPayment(200200, false, n, i); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CConsoleLogCapture log;
        EXPECT_FALSE(c.call());
        EXPECT_EQ(log.Finish().find("GetBlockHash() failed") != std::string::npos, c.fLogged);
    }
}

TEST_F(MasternodeManTest, RankCacheFollowsTheList)
{
    for (unsigned char b = 1; b <= 20; b++) ASSERT_TRUE(man.Add(Entry(Outpoint(b))));
    auto ranksOf = [&](int nHeight) {
        std::vector<COutPoint> out;
        CMasternodeMan::RankList ranks;
        EXPECT_TRUE(man.GetMasternodeRanks(ranks, nHeight, 0));
        for (const auto& r : ranks) out.push_back(r.second.vin.prevout);
        return out;
    };
    man.SetRankCacheEnabled(false);
    const std::vector<COutPoint> uncached = ranksOf(10);
    man.SetRankCacheEnabled(true);
    EXPECT_EQ(ranksOf(10), uncached);
    EXPECT_EQ(ranksOf(10), uncached); // from the cache

    // A change in place (protocol below the minimum) is seen without anyone dropping the cache.
    {
        LockGuard<RecursiveMutex> lock(man.cs);
        man.FindEntry(uncached.front())->nProtocolVersion = 70100;
    }
    CMasternodeMan::RankList ranks;
    ASSERT_TRUE(man.GetMasternodeRanks(ranks, 10, 70206));
    EXPECT_EQ(ranks.size(), 19u);
    EXPECT_EQ(ranks.front().second.vin.prevout, uncached[1]);

    ASSERT_TRUE(man.Add(Entry(Outpoint(30))));
    man.SetRankCacheEnabled(false);
    const std::vector<COutPoint> after = ranksOf(10);
    man.SetRankCacheEnabled(true);
    ranksOf(10);
    EXPECT_EQ(ranksOf(10), after);
    EXPECT_EQ(after.size(), 21u);
}

TEST_F(MasternodeManTest, PaymentQueue)
{
    // N = 15: only the longest unpaid is examined; N = 25: the better of the first two.
    for (int nCount : {15, 25}) {
        SCOPED_TRACE(nCount);
        man.ClearList();
        for (int i = 0; i < nCount; i++) {
            CMasternode mn = Entry(Outpoint(static_cast<unsigned char>(i + 1)));
            mn.nLastPaidHeight = 100 + i;
            ASSERT_TRUE(man.Add(mn));
        }
        // The fixture must hold a better score beyond the examined ones, or the count would not show.
        const uint256 hashQueue = BlockHash(399);
        const int nExamined = nCount / 10;
        arith_uint256 bestExamined = 0, bestOther = 0;
        for (int i = 0; i < nCount; i++) {
            CMasternode mn;
            ASSERT_TRUE(man.GetMasternodeCopy(Outpoint(static_cast<unsigned char>(i + 1)), mn));
            arith_uint256& best = i < nExamined ? bestExamined : bestOther;
            if (best < mn.CalculateScore(hashQueue)) best = mn.CalculateScore(hashQueue);
        }
        ASSERT_TRUE(bestExamined < bestOther);
        int nCountRet = 0;
        CMasternodeInfo info;
        ASSERT_TRUE(man.GetNextMasternodeInQueueForPayment(500, false, nCountRet, info));
        EXPECT_EQ(nCountRet, nCount);
        if (nCount == 15) {
            EXPECT_EQ(info.vin.prevout, Outpoint(1));
        } else {
            CMasternode first, second;
            ASSERT_TRUE(man.GetMasternodeCopy(Outpoint(1), first));
            ASSERT_TRUE(man.GetMasternodeCopy(Outpoint(2), second));
            const uint256 hash = BlockHash(399);
            EXPECT_EQ(info.vin.prevout, first.CalculateScore(hash) < second.CalculateScore(hash) ? Outpoint(2) : Outpoint(1));
        }
    }

    // Equal last-paid heights: the smaller outpoint first.
    man.ClearList();
    for (unsigned char b : {5, 3, 4}) ASSERT_TRUE(man.Add(Entry(Outpoint(b))));
    int nCountRet = 0;
    CMasternodeInfo info;
    ASSERT_TRUE(man.GetNextMasternodeInQueueForPayment(500, false, nCountRet, info));
    EXPECT_EQ(info.vin.prevout, Outpoint(3));

    // Watchdog expired: paid only while spork 10013 is off.
    man.ClearList();
    ASSERT_TRUE(man.Add(Entry(Outpoint(8), CMasternode::MASTERNODE_WATCHDOG_EXPIRED)));
    EXPECT_TRUE(man.GetNextMasternodeInQueueForPayment(500, false, nCountRet, info));
    m_sporks.insert(10013);
    EXPECT_FALSE(man.GetNextMasternodeInQueueForPayment(500, false, nCountRet, info));
    EXPECT_FALSE(info.fValid);
    m_sporks.clear();

    // Everything excluded: scheduled, too new a collateral, a disabled state.
    man.ClearList();
    ASSERT_TRUE(man.Add(Entry(Outpoint(1))));
    ASSERT_TRUE(man.Add(Entry(Outpoint(2))));
    ASSERT_TRUE(man.Add(Entry(Outpoint(3), CMasternode::MASTERNODE_EXPIRED)));
    m_scheduled.insert(Outpoint(1));
    m_confirmations = 2; // fewer than N = 3
    EXPECT_FALSE(man.GetNextMasternodeInQueueForPayment(500, false, nCountRet, info));
    EXPECT_EQ(nCountRet, 0);
    EXPECT_FALSE(info.fValid);
    m_scheduled.clear();
    m_confirmations = 1000;

    // Age filter leaving fewer than N / 3: the unfiltered run answers, with its count.
    man.ClearList();
    for (unsigned char b = 1; b <= 9; b++) {
        CMasternode mn = Entry(Outpoint(b));
        mn.sigTime = b == 9 ? NOW - 1000000 : NOW; // only one is old enough
        mn.nLastPaidHeight = b == 9 ? 50 : 10 + b;
        ASSERT_TRUE(man.Add(mn));
    }
    ASSERT_TRUE(man.GetNextMasternodeInQueueForPayment(500, true, nCountRet, info));
    EXPECT_EQ(nCountRet, 9);
    EXPECT_EQ(info.vin.prevout, Outpoint(1));

    m_winnersSynced = false;
    EXPECT_FALSE(man.GetNextMasternodeInQueueForPayment(500, false, nCountRet, info));
}

TEST_F(MasternodeManTest, RandomNotInVec)
{
    for (unsigned char b = 1; b <= 4; b++) ASSERT_TRUE(man.Add(Entry(Outpoint(b))));
    ASSERT_TRUE(man.Add(Entry(Outpoint(5), CMasternode::MASTERNODE_EXPIRED)));
    std::set<COutPoint> seen;
    for (int i = 0; i < 200; i++) {
        const CMasternodeInfo info = man.FindRandomNotInVec({Outpoint(1)}, -1);
        ASSERT_TRUE(info.fValid);
        seen.insert(info.vin.prevout);
    }
    EXPECT_EQ(seen, (std::set<COutPoint>{Outpoint(2), Outpoint(3), Outpoint(4)}));
    EXPECT_FALSE(man.FindRandomNotInVec({Outpoint(1), Outpoint(2), Outpoint(3), Outpoint(4)}, -1).fValid);
    EXPECT_FALSE(man.FindRandomNotInVec({}, 70211).fValid);
}

// ---- Maintenance ----------------------------------------------------------------------------

TEST_F(MasternodeManTest, NothingBeforeTheListIsSynced)
{
    ASSERT_TRUE(man.Add(Entry(Outpoint(1), CMasternode::MASTERNODE_OUTPOINT_SPENT)));
    {
        LockGuard<RecursiveMutex> lock(man.cs);
        man.mListRequestsToPeers[Endpoint(3)] = NOW - 1;
    }
    m_listSynced = false;
    man.CheckAndRemove(nullptr);
    EXPECT_EQ(man.size(), 1);
    LockGuard<RecursiveMutex> lock(man.cs);
    EXPECT_EQ(man.mListRequestsToPeers.size(), 1u);
}

TEST_F(MasternodeManTest, SpentCollateralLeavesWithItsRecords)
{
    CMasternode spent = Entry(Outpoint(1), CMasternode::MASTERNODE_OUTPOINT_SPENT);
    spent.mapVotedGovernanceObjects[BlockHash(5)] = 1;
    ASSERT_TRUE(man.Add(spent));
    ASSERT_TRUE(man.Add(Entry(Outpoint(2))));
    man.NotifyListChanges();
    EXPECT_EQ(m_orphanRechecks, 1);
    EXPECT_EQ(m_cleanups, 0);
    m_orphanRechecks = 0;
    {
        LockGuard<RecursiveMutex> lock(man.cs);
        man.mapSeenAnnouncements[spent.GetAnnouncementHash()] = {NOW, CMasternodeBroadcast(spent)};
        man.mEntryRequestsToPeers[Outpoint(1)][Endpoint(4)] = NOW + 100;
    }
    man.CheckAndRemove(nullptr);
    EXPECT_FALSE(man.HasMasternode(Outpoint(1)));
    EXPECT_TRUE(man.HasMasternode(Outpoint(2)));
    EXPECT_EQ(m_cleanups, 1);
    EXPECT_EQ(m_orphanRechecks, 0);
    {
        LockGuard<RecursiveMutex> lock(man.cs);
        EXPECT_TRUE(man.mapSeenAnnouncements.empty());
        EXPECT_TRUE(man.mEntryRequestsToPeers.empty());
        EXPECT_FALSE(man.fEntriesRemoved);
    }
    EXPECT_EQ(man.TakeDirtyGovernanceObjectHashes(), std::vector<uint256>{BlockHash(5)});
    man.CheckAndRemove(nullptr);
    EXPECT_EQ(m_cleanups, 1);
}

TEST_F(MasternodeManTest, RecoveriesTenPerRun)
{
    // 15 that need a new start and 12 others to ask, each at an address of its own.
    for (int i = 0; i < 27; i++) {
        const int nState = i < 15 ? CMasternode::MASTERNODE_NEW_START_REQUIRED : CMasternode::MASTERNODE_ENABLED;
        ASSERT_TRUE(man.Add(Entry(Outpoint(static_cast<unsigned char>(i + 1)), nState, static_cast<unsigned char>(i + 1))));
    }
    man.nCachedBlockHeight = 200;
    std::vector<uint256> hashes;
    {
        LockGuard<RecursiveMutex> lock(man.cs);
        for (const auto& item : man.mapMasternodeEntries) hashes.push_back(item.second.GetAnnouncementHash());
    }
    man.CheckAndRemove(nullptr);
    {
        LockGuard<RecursiveMutex> lock(man.cs);
        EXPECT_EQ(man.mRecoveryRequests.size(), 10u);
        for (int i = 0; i < 10; i++) {
            ASSERT_EQ(man.mRecoveryRequests.count(hashes[i]), 1u) << i;
            EXPECT_EQ(man.mRecoveryRequests.at(hashes[i]).first, NOW + 60);
            EXPECT_EQ(man.mRecoveryRequests.at(hashes[i]).second.size(), 10u);
        }
        EXPECT_EQ(man.listScheduledRecoveryConnections.size(), 100u);
    }
    man.CheckAndRemove(nullptr); // the other five; the first ten are not asked again
    {
        LockGuard<RecursiveMutex> lock(man.cs);
        EXPECT_EQ(man.mRecoveryRequests.size(), 15u);
        EXPECT_EQ(man.listScheduledRecoveryConnections.size(), 150u);
    }

    // A recovery that found nobody to ask is not recorded, so the next run tries again.
    CMasternodeMan lonely;
    CMasternodeListHooks h;
    h.isListSynced = h.isWinnersListSynced = h.isSynced = [] { return true; };
    h.blockHashAtHeight = [](uint256& hash, int) {
        hash = BlockHash(1);
        return true;
    };
    lonely.listHooks.Set(h);
    ASSERT_TRUE(lonely.Add(Entry(Outpoint(1), CMasternode::MASTERNODE_NEW_START_REQUIRED)));
    {
        LockGuard<RecursiveMutex> lock(lonely.cs);
        lonely.mEntryRequestsToPeers[Outpoint(1)][Endpoint(1)] = NOW + 1000; // its only candidate was asked already
    }
    lonely.CheckAndRemove(nullptr);
    LockGuard<RecursiveMutex> lock(lonely.cs);
    EXPECT_TRUE(lonely.mRecoveryRequests.empty());
    EXPECT_TRUE(lonely.listScheduledRecoveryConnections.empty());
}

TEST_F(MasternodeManTest, RecoveryRepliesAfterTheWait)
{
    for (size_t nReplies : {6u, 5u}) {
        SCOPED_TRACE(nReplies);
        m_reprocessed.clear();
        SetMockedTime(NOW);
        CMasternode mn = Entry(Outpoint(1));
        const uint256 hash = mn.GetAnnouncementHash();
        {
            LockGuard<RecursiveMutex> lock(man.cs);
            man.mRecoveryRequests[hash] = {NOW + 60, {}};
            man.mMnbRecoveryGoodReplies[hash] = std::vector<CMasternodeBroadcast>(nReplies, CMasternodeBroadcast(mn));
        }
        man.CheckAndRemove(nullptr);
        EXPECT_TRUE(m_reprocessed.empty());
        SetMockedTime(NOW + 61);
        man.CheckAndRemove(nullptr);
        EXPECT_EQ(m_reprocessed.size(), nReplies >= 6 ? 1u : 0u);
        LockGuard<RecursiveMutex> lock(man.cs);
        EXPECT_TRUE(man.mMnbRecoveryGoodReplies.empty());
        man.mRecoveryRequests.clear();
    }
}

TEST_F(MasternodeManTest, PruningAndSeenAnnouncements)
{
    ASSERT_TRUE(man.Add(Entry(Outpoint(1))));
    CMasternode gone = Entry(Outpoint(2));
    CMasternode listed = Entry(Outpoint(1));
    man.nCachedBlockHeight = 100;
    {
        LockGuard<RecursiveMutex> lock(man.cs);
        man.mRecoveryRequests[BlockHash(1)] = {NOW - 10801, {}};
        man.mRecoveryRequests[BlockHash(2)] = {NOW - 10800, {}};
        man.mListRequestsFromPeers[Endpoint(1)] = NOW - 1;
        man.mListRequestsFromPeers[Endpoint(2)] = NOW;
        man.mEntryRequestsToPeers[Outpoint(5)][Endpoint(1)] = NOW - 1;
        man.mEntryRequestsToPeers[Outpoint(6)][Endpoint(1)] = NOW - 1;
        man.mEntryRequestsToPeers[Outpoint(6)][Endpoint(2)] = NOW + 1;
        man.mPendingVerifications[Endpoint(1)] = CAddressVerification(Endpoint(1), 1, 89);
        man.mPendingVerifications[Endpoint(2)] = CAddressVerification(Endpoint(2), 1, 90);
        CMasternodePing oldPing;
        oldPing.sigTime = NOW - 10801;
        man.mapSeenPings[BlockHash(3)] = oldPing;
        man.mapSeenAnnouncements[BlockHash(4)] = {NOW - 10801, CMasternodeBroadcast(gone)};
        man.mapSeenAnnouncements[BlockHash(5)] = {NOW - 10801, CMasternodeBroadcast(listed)};
        man.mapSeenAnnouncements[BlockHash(6)] = {NOW - 100, CMasternodeBroadcast(gone)};
    }
    man.CheckAndRemove(nullptr);
    LockGuard<RecursiveMutex> lock(man.cs);
    EXPECT_EQ(man.mRecoveryRequests.size(), 1u);
    EXPECT_EQ(man.mListRequestsFromPeers.size(), 1u);
    ASSERT_EQ(man.mEntryRequestsToPeers.size(), 1u);
    EXPECT_EQ(man.mEntryRequestsToPeers.at(Outpoint(6)).size(), 1u);
    EXPECT_EQ(man.mPendingVerifications.size(), 1u);
    EXPECT_TRUE(man.mapSeenPings.empty());
    EXPECT_EQ(man.mapSeenAnnouncements.size(), 2u);
    EXPECT_EQ(man.mapSeenAnnouncements.count(BlockHash(4)), 0u);
}

TEST_F(MasternodeManTest, ScheduledConnectionsPopByEndpoint)
{
    const CNetworkEndpoint a = Endpoint(1), b = Endpoint(2);
    ASSERT_TRUE(a < b);
    const uint256 h1 = BlockHash(1), h2 = BlockHash(2), h3 = BlockHash(3);
    {
        LockGuard<RecursiveMutex> lock(man.cs);
        man.listScheduledRecoveryConnections = {{a, h1}, {b, h2}, {a, h3}};
    }
    auto first = man.PopScheduledConnection();
    EXPECT_EQ(first.first, a);
    EXPECT_EQ(first.second, (std::set<uint256>{h1, h3}));
    auto second = man.PopScheduledConnection();
    EXPECT_EQ(second.first, b);
    EXPECT_EQ(second.second, (std::set<uint256>{h2}));
    auto none = man.PopScheduledConnection();
    EXPECT_TRUE(none.second.empty());
    EXPECT_EQ(none.first, CNetworkEndpoint());
}

TEST_F(MasternodeManTest, MasternodeConnectionsCloseOffRegtest)
{
    CConnman connman;
    const uint16_t port = 9999;
    CNode* plain = new CNode(connman.NewPeerId(), 0, 0, INVALID_SOCKET, CPeerAddress(Endpoint(1, port), NODE_NETWORK), "",
                             false, false);
    CNode* masternode = new CNode(connman.NewPeerId(), 0, 0, INVALID_SOCKET, CPeerAddress(Endpoint(2, port), NODE_NETWORK),
                                  "", false, false);
    CNode* mixing = new CNode(connman.NewPeerId(), 0, 0, INVALID_SOCKET, CPeerAddress(Endpoint(3, port), NODE_NETWORK), "",
                              false, false);
    masternode->fMasternode = true;
    mixing->fMasternode = true;
    connman.AddPeerForTesting(plain);
    connman.AddPeerForTesting(masternode);
    connman.AddPeerForTesting(mixing);
    CMasternodeListHooks h;
    h.mixingMasternode = [&](CNetworkEndpoint& addr) {
        addr = Endpoint(3, port);
        return true;
    };
    man.listHooks.Set(h);

    man.CloseMasternodeConnections(connman); // regtest
    EXPECT_FALSE(masternode->fDisconnectPending);
    SelectChainParams("main");
    man.CloseMasternodeConnections(connman);
    EXPECT_FALSE(plain->fDisconnectPending);
    EXPECT_TRUE(masternode->fDisconnectPending);
    EXPECT_FALSE(mixing->fDisconnectPending);
}

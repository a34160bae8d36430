#include <masternode/payments.h>

#include <consensus/chainparams.h>
#include <consensus/subsidy.h>
#include <key/base58.h>
#include <masternode/paymenthooks.h>
#include <script/standard.h>
#include <storage/flatfilecache.h>
#include <test/fixtures/environment.h>
#include <test/fixtures/log_capture.h>
#include <util/time.h>
#include <util/ui_interface.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

uint256 HashOf(unsigned char fill, unsigned char last = 0)
{
    uint256 h;
    for (unsigned char* p = h.begin(); p != h.end(); ++p) *p = fill;
    *(h.end() - 1) = last;
    return h;
}

CScript PayeeScript(unsigned char fill)
{
    return BuildScriptForDestination(CKeyID(blob160(std::vector<unsigned char>(20, fill))));
}

std::string AddressOf(unsigned char fill) { return CBase58Address(CKeyID(blob160(std::vector<unsigned char>(20, fill)))).ToString(); }

/** A signed-looking vote of voter number n; the store never checks signatures itself. */
CMasternodePaymentVote SignedVote(int nVoter, int nHeight, const CScript& payee)
{
    CMasternodePaymentVote vote(CTxIn(COutPoint(HashOf(0x40, static_cast<unsigned char>(nVoter)), nVoter), CScript(), 0xFFFFFFFF),
                                nHeight, payee);
    vote.vchSig.assign(65, 0x01);
    return vote;
}

class PaymentsTest : public UtilEnvironmentTest
{
protected:
    void SetUp() override
    {
        UtilEnvironmentTest::SetUp();
        SelectChainParams("regtest");
        UseDataDir({"-regtest"});
        boost::filesystem::create_directories(GetDataDirectory());
        store.SetBlockHashLookup([this](uint256& hash, int nHeight) {
            hash = HashOf(0x77);
            return nHeight >= 0 && nHeight <= nChainHeight;
        });
        UpdatePaymentHooks([this](PaymentHooks& h) {
            h.syncStage = [this] { return nSyncStage; };
            h.masternodeCount = [this] { return nMasternodes; };
        });
    }
    void TearDown() override
    {
        ResetPaymentHooks();
        SelectChainParams("main");
        UtilEnvironmentTest::TearDown();
    }

    /** Adds n votes for the payee at the height, from voters starting at nFirstVoter. */
    void AddVotes(int nHeight, const CScript& payee, int n, int nFirstVoter)
    {
        for (int i = 0; i < n; i++) ASSERT_TRUE(store.AddPaymentVote(SignedVote(nFirstVoter + i, nHeight, payee)));
    }

    static CTransaction Coinbase(CAmount nTotal, const std::vector<CTxOut>& extra)
    {
        CMutableTransaction tx;
        tx.vin.resize(1);
        CAmount nRest = nTotal;
        for (const CTxOut& out : extra) nRest -= out.nValue;
        tx.vout.emplace_back(nRest, PayeeScript(0xee), 0);
        for (const CTxOut& out : extra) tx.vout.push_back(out);
        return CTransaction(tx);
    }

    CMasternodePayments store;
    int nChainHeight = 100000;
    int nSyncStage = 999;
    int nMasternodes = 0;
};

TEST_F(PaymentsTest, StorageDepthScalesWithTheList)
{
    const std::pair<int, int> cases[] = {{0, 5000}, {4000, 5000}, {4001, 5001}, {8000, 10000}};
    for (const auto& c : cases) {
        nMasternodes = c.first;
        EXPECT_EQ(store.GetStorageDepth(), c.second) << c.first;
    }
}

TEST_F(PaymentsTest, RecordVoteHeightRefusesOnlyARepeatOfTheLast)
{
    const COutPoint o(HashOf(1), 0);
    EXPECT_TRUE(store.RecordVoteHeight(o, 100));
    EXPECT_FALSE(store.RecordVoteHeight(o, 100));
    EXPECT_TRUE(store.RecordVoteHeight(o, 101));
    EXPECT_TRUE(store.RecordVoteHeight(o, 100));
    EXPECT_TRUE(store.RecordVoteHeight(COutPoint(HashOf(2), 0), 100));
}

TEST_F(PaymentsTest, AddPaymentVoteNeedsTheChainAndTakesEachSignedVoteOnce)
{
    nChainHeight = 1000;
    EXPECT_FALSE(store.AddPaymentVote(SignedVote(1, 1102, PayeeScript(1)))) << "block 1001 is not in the chain";
    EXPECT_TRUE(store.AddPaymentVote(SignedVote(1, 1101, PayeeScript(1))));
    EXPECT_FALSE(store.AddPaymentVote(SignedVote(1, 1101, PayeeScript(1))));
    EXPECT_EQ(store.GetRequiredPaymentsString(1101), AddressOf(1) + ":1");

    // A placeholder (signature dropped while the vote is checked) is no stored vote yet.
    CMasternodePaymentVote placeholder = SignedVote(2, 1101, PayeeScript(1));
    placeholder.DropSignature();
    {
        LockGuard<RecursiveMutex> lock(store.cs_paymentVotes);
        store.mapVotesByHash[placeholder.GetHash()] = placeholder;
    }
    EXPECT_FALSE(store.HasSignedVote(placeholder.GetHash()));
    EXPECT_TRUE(store.AddPaymentVote(SignedVote(2, 1101, PayeeScript(1))));
    EXPECT_TRUE(store.HasSignedVote(placeholder.GetHash()));
    EXPECT_EQ(store.GetRequiredPaymentsString(1101), AddressOf(1) + ":2");
    EXPECT_EQ(store.ToString(), "Votes: 2, Blocks: 1");
}

TEST_F(PaymentsTest, BestPayeeAndRequiredPaymentTexts)
{
    AddVotes(2000, PayeeScript(1), 7, 0);
    AddVotes(2000, PayeeScript(2), 2, 10);
    EXPECT_EQ(store.GetRequiredPaymentsString(2000), AddressOf(1) + ":7, " + AddressOf(2) + ":2");
    EXPECT_EQ(store.GetRequiredPaymentsString(2001), "Unknown");
    EXPECT_EQ(GetRequiredPaymentsString(2001), "Unknown");

    AddVotes(2002, PayeeScript(3), 4, 0);
    AddVotes(2002, PayeeScript(4), 4, 10);
    AddVotes(2002, PayeeScript(5), 3, 20);
    CScript best;
    ASSERT_TRUE(store.GetBlockPayee(2002, best));
    EXPECT_EQ(best, PayeeScript(3)) << "equal counts: the earlier tally";
    EXPECT_FALSE(store.GetBlockPayee(2003, best));
    // Below six votes any coinbase passes.
    EXPECT_TRUE(store.IsTransactionValid(Coinbase(1000, {}), 2002));
    EXPECT_TRUE(store.IsTransactionValid(Coinbase(1000, {}), 2003));
}

TEST_F(PaymentsTest, SixVotesHoldTheCoinbaseToTheExactAmount)
{
    const int h = 2000;
    const CAmount nValue = 50 * ZELLS_PER_COIN;
    const CAmount nPay = GetMasternodePaymentAmount(h, nValue);
    AddVotes(h, PayeeScript(1), 6, 0);
    AddVotes(h, PayeeScript(9), 5, 10);

    CTxOut locked(nPay, PayeeScript(1), 123456);
    locked.vReserve = {1, 2, 3};
    EXPECT_TRUE(store.IsTransactionValid(Coinbase(nValue, {CTxOut(nPay, PayeeScript(1), 0)}), h));
    EXPECT_TRUE(store.IsTransactionValid(Coinbase(nValue, {locked}), h)) << "unlock height and reserve are not looked at";
    EXPECT_FALSE(store.IsTransactionValid(Coinbase(nValue, {CTxOut(nPay, PayeeScript(9), 0)}), h)) << "five votes are not enough";

    for (CAmount delta : {CAmount(1), CAmount(-1)}) {
        CConsoleLogCapture log;
        EXPECT_FALSE(store.IsTransactionValid(Coinbase(nValue, {CTxOut(nPay + delta, PayeeScript(1), 0)}), h));
        // The amount is computed from the coinbase value, which does not change here.
        EXPECT_NE(log.Finish().find(FormatToString("CMasternodeBlockPayees::IsTransactionValid -- ERROR: Missing required payment, "
                                                   "possible payees: '%s', amount: %f VESK\n",
                                                   AddressOf(1), static_cast<float>(nPay) / 100000000.0f)),
                  std::string::npos);
    }

    // Two payees with enough votes: either passes, and the failure names both in tally order.
    AddVotes(h, PayeeScript(9), 2, 20);
    EXPECT_TRUE(store.IsTransactionValid(Coinbase(nValue, {CTxOut(nPay, PayeeScript(9), 0)}), h));
    CConsoleLogCapture log;
    EXPECT_FALSE(store.IsTransactionValid(Coinbase(nValue, {}), h));
    EXPECT_NE(log.Finish().find("possible payees: '" + AddressOf(1) + "," + AddressOf(9) + "'"), std::string::npos);
}

TEST_F(PaymentsTest, CheckAndRemovePrunesBehindTheStorageDepth)
{
    AddVotes(15000, PayeeScript(1), 2, 0);
    AddVotes(14999, PayeeScript(1), 1, 0);
    store.SetCachedBlockHeight(20000);
    nSyncStage = 1;
    store.CheckAndRemove();
    EXPECT_EQ(store.ToString(), "Votes: 3, Blocks: 2") << "nothing is pruned before the chain is synced";
    nSyncStage = 2;
    CConsoleLogCapture log({"mnpayments"});
    store.CheckAndRemove();
    EXPECT_NE(log.Finish().find("CMasternodePayments::CheckAndRemove -- Votes: 2, Blocks: 1\n"), std::string::npos);
    // A run every minute: its summary stays out of the default log.
    CConsoleLogCapture quiet;
    store.CheckAndRemove();
    EXPECT_EQ(quiet.Finish(), "");
    EXPECT_EQ(store.GetRequiredPaymentsString(14999), "Unknown");
    EXPECT_EQ(store.GetRequiredPaymentsString(15000), AddressOf(1) + ":2");
}

TEST_F(PaymentsTest, PayeeQueuedLooksNineHeightsAheadSkippingOne)
{
    CPaymentMasternodeInfo mn;
    std::vector<unsigned char> keyBytes(33, 0x42);
    keyBytes[0] = 0x02;
    mn.pubKeyCollateralAddress = CPubKey(keyBytes);
    const CScript payee = BuildScriptForDestination(mn.pubKeyCollateralAddress.GetID());
    store.SetCachedBlockHeight(1000);
    AddVotes(1008, payee, 1, 0);
    EXPECT_TRUE(store.IsPayeeQueued(mn, -1));
    EXPECT_FALSE(store.IsPayeeQueued(mn, 1008));
    nSyncStage = 2;
    EXPECT_FALSE(store.IsPayeeQueued(mn, -1)) << "not while the list is unsynced";
    nSyncStage = 999;
    store.SetCachedBlockHeight(999);
    EXPECT_FALSE(store.IsPayeeQueued(mn, -1)) << "1008 is the tenth height from 999";
}

TEST_F(PaymentsTest, CacheFileRoundTripsAndDropsUnbackedTallyHashes)
{
    const CFlatFileCache<CMasternodePayments> cache("mnpayments.dat", "magicMasternodePaymentsCache");
    ASSERT_TRUE(cache.Write(store));
    EXPECT_EQ(boost::filesystem::file_size(cache.GetPath()), 67u) << "magic 1+28, network 4, two empty maps, checksum 32";

    for (int h = 3000; h < 3012; h++) AddVotes(h, PayeeScript(static_cast<unsigned char>(h % 3)), h < 3011 ? 8 : 7, 0);
    EXPECT_EQ(store.ToString(), "Votes: 95, Blocks: 12");
    ASSERT_TRUE(cache.Write(store));
    CMasternodePayments back;
    ASSERT_EQ(cache.Read(back, true), FlatFileReadResult::Ok);
    EXPECT_EQ(back.ToString(), "Votes: 95, Blocks: 12");
    EXPECT_EQ(back.GetRequiredPaymentsString(3005), store.GetRequiredPaymentsString(3005));
    EXPECT_EQ(back.DropUnbackedTallyHashes(), 0);

    // Hashes that name no vote, a placeholder, or a vote of another payee or height: dropped;
    // a payee left without votes goes, and so does a height left without payees.
    CMasternodePaymentVote placeholder = SignedVote(50, 3001, PayeeScript(3001 % 3));
    placeholder.DropSignature();
    {
        LockGuard<RecursiveMutex> heights(back.cs_payeeHeights);
        LockGuard<RecursiveMutex> votes(back.cs_paymentVotes);
        LockGuard<RecursiveMutex> list(CMasternodeBlockPayees::cs_payeeList);
        back.mapVotesByHash[placeholder.GetHash()] = placeholder;
        back.mapPayeesByHeight[3001].vPayeeTallies[0].vVoteHashes.push_back(placeholder.GetHash());
        back.mapPayeesByHeight[3001].vPayeeTallies[0].vVoteHashes.push_back(HashOf(0x99));
        back.mapPayeesByHeight[3001].vPayeeTallies[0].vVoteHashes.push_back(SignedVote(0, 3004, PayeeScript(3004 % 3)).GetHash());
        back.mapPayeesByHeight[3002].vPayeeTallies.emplace_back(PayeeScript(7), SignedVote(1, 3002, PayeeScript(3002 % 3)).GetHash());
        CMasternodeBlockPayees forged(4000);
        forged.vPayeeTallies.emplace_back(PayeeScript(8), HashOf(0x98));
        back.mapPayeesByHeight.emplace(4000, forged);
    }
    CConsoleLogCapture log;
    EXPECT_EQ(back.DropUnbackedTallyHashes(), 5);
    EXPECT_NE(log.Finish().find("dropped 5 vote hashes"), std::string::npos);
    EXPECT_EQ(back.GetRequiredPaymentsString(3001), store.GetRequiredPaymentsString(3001));
    EXPECT_EQ(back.GetRequiredPaymentsString(3002), store.GetRequiredPaymentsString(3002));
    EXPECT_EQ(back.GetRequiredPaymentsString(4000), "Unknown");
    EXPECT_EQ(back.ToString(), "Votes: 96, Blocks: 12");
}

TEST_F(PaymentsTest, ShutdownDumpAndStartupLoadOfTheGlobalStore)
{
    g_masternodePayments.Clear();
    ASSERT_TRUE(LoadMasternodePaymentsCache()) << "a missing file is normal";
    ASSERT_TRUE(DumpMasternodePaymentsCache());
    const boost::filesystem::path path = GetDataDirectory() / "mnpayments.dat";
    std::string bytes = ReadWholeFile(path);
    ASSERT_EQ(bytes.size(), 67u);
    bytes[10] ^= 0x20;
    WriteWholeFile(path, bytes);
    // The dump never writes over a file it cannot read as its own (a start that skipped the load).
    CConsoleLogCapture log;
    EXPECT_FALSE(DumpMasternodePaymentsCache());
    const std::string text = log.Finish();
    EXPECT_NE(text.find("ERROR: Read: Checksum mismatch, data corrupted\n"), std::string::npos);
    EXPECT_EQ(ReadWholeFile(path), bytes) << "a damaged file is left for the user";

    // The load moves it aside, kept, and goes on: the votes come again from the peers.
    SetMockedTime(1700000000);
    std::string warning;
    boost::signals2::scoped_connection box = g_clientNotifier.ShowMessageBox.connect(
        [&](const std::string& message, const std::string&, unsigned int) {
            warning = message;
            return false;
        });
    EXPECT_TRUE(LoadMasternodePaymentsCache());
    const boost::filesystem::path aside = path.string() + ".1700000000.bad";
    EXPECT_EQ(ReadWholeFile(aside), bytes);
    EXPECT_NE(warning.find(path.string()), std::string::npos) << warning;
    EXPECT_TRUE(DumpMasternodePaymentsCache());
    EXPECT_EQ(ReadWholeFile(path).size(), 67u);
    SetMockedTime(0);
}

} // namespace

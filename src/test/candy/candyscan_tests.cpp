#include <candy/candyscan.h>

#include <app/codec.h>
#include <app/identifiers.h>
#include <app/payload.h>
#include <consensus/chain.h>
#include <primitives/block.h>
#include <node/chainstate.h>
#include <storage/blocktree.h>
#include <test/fixtures/app_fixture.h>

#include <map>
#include <string>
#include <vector>

#include <boost/thread/thread.hpp>
#include <gtest/gtest.h>

namespace {

constexpr int64_t COIN = 100000000;
constexpr int32_t CANDY_HEIGHT = 990000;
constexpr int64_t TOTAL = 10000 * COIN;

class CandyScanTest : public ::testing::Test, public AppRegistryFixture
{
protected:
    void SetUp() override
    {
        Clear();
        asset.shortName = "OAK";
        asset.assetName = "Oak token";
        asset.decimals = 4;
        assetId = HashAssetIssue(asset, 4, 70210);
        candy.assetId = assetId;
        candy.assetData = asset;
        candy.nCandyAmount = 1000000;
        candy.nCandyExpired = 3;
        candy.outpoint = COutPoint(uint256::FromBytes(std::vector<unsigned char>(32, 0x33)).value(), 2);
        candy.nHeight = CANDY_HEIGHT;
        InstallWallet({"first", "second"});
    }
    void TearDown() override
    {
        Clear();
        LockGuard<RecursiveMutex> lock(g_chainLock);
        mapBlockIndex.erase(blockHash);
    }
    static void Clear()
    {
        SetCandyScanSources(CCandyScanSources());
        g_fAllCandyInfoDone = false;
        ResetAllCandyScanForTesting();
        LockGuard<Mutex> pending(cs_pendingCandy);
        LockGuard<Mutex> available(cs_availableCandy);
        g_vPendingCandy.clear();
        g_vAvailableCandy.clear();
    }
    void InstallWallet(const std::vector<std::string>& addresses)
    {
        CCandyScanSources sources;
        sources.walletAddresses = [addresses](std::vector<std::string>& out) { out = addresses; };
        sources.balanceAt = [this](int nHeight, const std::string& address, int64_t& nAmount) {
            auto it = balances.find(address);
            if (nHeight != CANDY_HEIGHT || it == balances.end()) return false;
            nAmount = it->second;
            return true;
        };
        SetCandyScanSources(sources);
    }
    /** The candy in the indexes: the asset, the put, the block and the total of its height. */
    void StoreCandy()
    {
        ASSERT_TRUE(db->WriteAssetInfoIndex({{assetId, CAssetId_AssetInfo_IndexValue("admin", asset, 10)}}));
        const CPutCandy_IndexKey key(assetId, candy.outpoint, candy.nCandyAmount, candy.nCandyExpired);
        ASSERT_TRUE(db->WritePutCandyIndex({{key, CPutCandy_IndexValue(CANDY_HEIGHT, blockHash, 1)}}));
        ASSERT_TRUE(db->WriteCandyHeightTotalAmount(CANDY_HEIGHT, TOTAL));
        blockIndex.nTime = 1700000000;
        LockGuard<RecursiveMutex> lock(g_chainLock);
        mapBlockIndex[blockHash] = &blockIndex;
    }
    static std::vector<COutPoint> Listed()
    {
        LockGuard<Mutex> lock(cs_availableCandy);
        std::vector<COutPoint> outs;
        for (const auto& c : g_vAvailableCandy) outs.push_back(c.outpoint);
        return outs;
    }

    CAssetData asset;
    uint256 assetId;
    CCandy_BlockTime_Info candy;
    std::map<std::string, int64_t> balances;
    const uint256 blockHash = uint256::FromBytes(std::vector<unsigned char>(32, 0x77)).value();
    CBlockIndex blockIndex;
};

TEST_F(CandyScanTest, ClaimableUntilTheWindowEnds)
{
    const struct {
        int32_t nCandyHeight;
        uint16_t nMonths;
        int32_t nChainHeight;
        bool fClaimable;
    } cases[] = {
        {3179317, 1, 3257077, true}, // 86,400 blocks a month, less the last three days
        {3179317, 1, 3257078, false},
        {943810, 3, 995650, true},   // 17,280 blocks a month, ending before the spacing change
        {943810, 3, 995651, false},
        {1090000, 1, 1165096, true}, // ending after it: the blocks past the change count five-fold
        {1090000, 1, 1165097, false},
        {943810, 3, 943810, true},   // listed before the claim window opens
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsCandyClaimable(c.nCandyHeight, c.nMonths, c.nChainHeight), c.fClaimable)
            << c.nCandyHeight << " " << c.nMonths << " " << c.nChainHeight;
    }
}

TEST_F(CandyScanTest, WalletShareOfAnAddress)
{
    // One coin of 10,000 at the candy height earns a ten-thousandth of the candy.
    const struct {
        int64_t nBalance;
        uint8_t decimals;
        bool fCounts;
        int64_t nShare;
    } cases[] = {
        {COIN, 4, true, 100},
        {COIN - 1, 4, false, 0},  // below one coin
        {TOTAL + 1, 4, false, 0}, // more than the total: the tables are wrong
        {COIN, 8, false, 0},      // 100 units are below 0.0001 of a unit with 8 decimals
        {100 * COIN, 8, true, 10000},
    };
    for (const auto& c : cases) {
        balances["first"] = c.nBalance;
        CCandy_BlockTime_Info entry = candy;
        entry.assetData.decimals = c.decimals;
        int64_t nShare = 0;
        EXPECT_EQ(GetWalletCandyShare(entry, TOTAL, "first", nShare), c.fCounts) << c.nBalance << " " << int(c.decimals);
        if (c.fCounts) {
            EXPECT_EQ(nShare, c.nShare);
        }
    }
    int64_t nShare = 0;
    EXPECT_FALSE(GetWalletCandyShare(candy, TOTAL, "unknown", nShare));
    // An address that claimed this candy already has no share left.
    balances["first"] = COIN;
    ASSERT_TRUE(db->WriteGetCandyIndex({{CGetCandy_IndexKey(assetId, candy.outpoint, "first"), CGetCandy_IndexValue(100, 10, uint256(), 1)}}));
    EXPECT_FALSE(GetWalletCandyShare(candy, TOTAL, "first", nShare));
    // The claim page tells the two refusals apart: a share claimed already, and none at all.
    nShare = 0;
    EXPECT_EQ(GetWalletCandyShareStatus(candy, TOTAL, "first", nShare), CandyShareStatus::CLAIMED);
    EXPECT_EQ(nShare, 100);
    balances["second"] = COIN;
    EXPECT_EQ(GetWalletCandyShareStatus(candy, TOTAL, "second", nShare), CandyShareStatus::OPEN);
    balances["second"] = COIN - 1;
    EXPECT_EQ(GetWalletCandyShareStatus(candy, TOTAL, "second", nShare), CandyShareStatus::NONE);
}

TEST_F(CandyScanTest, ScanListsCandiesTheWalletCanStillClaim)
{
    EXPECT_TRUE(IsAllCandyScanPending());
    EXPECT_FALSE(GetAllCandyInfo()); // nothing put yet
    // A pass that found nothing has finished all the same: the empty list is the answer.
    EXPECT_FALSE(IsAllCandyScanPending());
    ResetAllCandyScanForTesting();
    StoreCandy();
    balances = {{"first", COIN}, {"second", 2 * COIN}};
    // Claimed 999,700 before: the wallet's 300 still fit.
    pool.nCandyAmount = 999700;
    ASSERT_TRUE(GetAllCandyInfo());
    EXPECT_EQ(Listed(), (std::vector<COutPoint>{candy.outpoint}));
    EXPECT_TRUE(g_fAllCandyInfoDone);
    {
        LockGuard<Mutex> lock(cs_availableCandy);
        EXPECT_EQ(g_vAvailableCandy[0].nBlockTime, 1700000000);
        EXPECT_EQ(g_vAvailableCandy[0].assetData.assetName, "Oak token");
    }

    Clear();
    InstallWallet({"first", "second"});
    pool.nCandyAmount = 999701;
    EXPECT_TRUE(IsAllCandyScanPending());
    EXPECT_FALSE(GetAllCandyInfo());
    EXPECT_TRUE(Listed().empty());
    EXPECT_FALSE(g_fAllCandyInfoDone);
    EXPECT_FALSE(IsAllCandyScanPending());

    // Past the candy's window nothing is listed however much is left.
    pool.nCandyAmount = 0;
    g_nChainHeight = CANDY_HEIGHT + 3 * 17280 + 1;
    EXPECT_FALSE(GetAllCandyInfo());
    g_nChainHeight = CHAIN_HEIGHT;
    // Without a wallet there is nobody to claim, and no scan to wait for.
    SetCandyScanSources(CCandyScanSources());
    ResetAllCandyScanForTesting();
    EXPECT_FALSE(IsAllCandyScanPending());
    EXPECT_FALSE(GetAllCandyInfo());
}

TEST_F(CandyScanTest, PendingEntriesAreMergedOnce)
{
    auto entry = [&](int64_t nTime, unsigned char tag) {
        CCandy_BlockTime_Info e = candy;
        e.nBlockTime = nTime;
        e.outpoint = COutPoint(uint256::FromBytes(std::vector<unsigned char>(32, tag)).value(), 0);
        return e;
    };
    {
        LockGuard<Mutex> pending(cs_pendingCandy);
        LockGuard<Mutex> available(cs_availableCandy);
        g_vAvailableCandy = {entry(500, 1), entry(400, 2)};
        g_vPendingCandy = {entry(300, 3), entry(500, 1), entry(500, 4), entry(600, 5)};
    }
    // A failed scan keeps them waiting.
    MergePendingCandy(false);
    {
        LockGuard<Mutex> pending(cs_pendingCandy);
        EXPECT_EQ(g_vPendingCandy.size(), 4u);
    }
    EXPECT_FALSE(g_fAllCandyInfoDone);
    MergePendingCandy(true);
    // Older than the newest listed: dropped; the same candy as the newest: once; the others to the front.
    const std::vector<COutPoint> expected = {entry(600, 5).outpoint, entry(500, 4).outpoint, entry(500, 1).outpoint,
                                             entry(400, 2).outpoint};
    EXPECT_EQ(Listed(), expected);
    LockGuard<Mutex> pending(cs_pendingCandy);
    EXPECT_TRUE(g_vPendingCandy.empty());
    EXPECT_TRUE(g_fAllCandyInfoDone);
}

TEST_F(CandyScanTest, NewCandyBlockWaitsUntilTheScanHasFinished)
{
    StoreCandy();
    balances = {{"first", COIN}};
    CPutCandyData put;
    put.assetId = assetId;
    put.amount = 1000000;
    put.expired = 3;
    CPutCandyData unknown = put;
    unknown.assetId = uint256::FromBytes(std::vector<unsigned char>(32, 0x44)).value();
    CMutableTransaction m;
    m.vout.emplace_back(5000, CScript());
    for (const CPutCandyData& data : {put, unknown}) {
        CTxOut out(data.amount, CScript());
        out.vReserve = FillPutCandyData(CAppHeader(1, AssetAppId(), PUT_CANDY_CMD), data);
        m.vout.push_back(out);
    }
    CBlock block;
    block.nTime = 1700000500;
    block.vtx.emplace_back(m);
    const COutPoint expected(block.vtx[0].GetHash(), 1); // the other candy's asset is unknown

    ASSERT_TRUE(ListWalletCandiesOfBlock(block, CANDY_HEIGHT, TOTAL));
    EXPECT_TRUE(Listed().empty());
    {
        LockGuard<Mutex> lock(cs_pendingCandy);
        ASSERT_EQ(g_vPendingCandy.size(), 1u);
        EXPECT_EQ(g_vPendingCandy[0].outpoint, expected);
        EXPECT_EQ(g_vPendingCandy[0].nBlockTime, 1700000500);
        EXPECT_EQ(g_vPendingCandy[0].nCandyExpired, 3);
    }

    // Once the scan has listed something, a new candy goes to the front of the list.
    {
        LockGuard<Mutex> lock(cs_availableCandy);
        g_vAvailableCandy = {candy};
    }
    g_fAllCandyInfoDone = true;
    ASSERT_TRUE(ListWalletCandiesOfBlock(block, CANDY_HEIGHT, TOTAL));
    EXPECT_EQ(Listed(), (std::vector<COutPoint>{expected, candy.outpoint}));

    // A balance below one coin, a candy past its window, no wallet: nothing more.
    balances = {{"first", COIN - 1}};
    ASSERT_TRUE(ListWalletCandiesOfBlock(block, CANDY_HEIGHT, TOTAL));
    balances = {{"first", COIN}};
    g_nChainHeight = CANDY_HEIGHT + 3 * 17280 + 1;
    ASSERT_TRUE(ListWalletCandiesOfBlock(block, CANDY_HEIGHT, TOTAL));
    g_nChainHeight = CHAIN_HEIGHT;
    SetCandyScanSources(CCandyScanSources());
    ASSERT_TRUE(ListWalletCandiesOfBlock(block, CANDY_HEIGHT, TOTAL));
    EXPECT_EQ(Listed().size(), 2u);
}

TEST_F(CandyScanTest, ACandyTheScanListedIsNotListedAgainWhenItsBlockComes)
{
    // The candy tables store the candy height's total before its block reaches the listing: a
    // scan that runs in between lists the candy first.
    CPutCandyData put;
    put.assetId = assetId;
    put.amount = candy.nCandyAmount;
    put.expired = candy.nCandyExpired;
    CMutableTransaction m;
    m.vout.emplace_back(5000, CScript());
    m.vout.emplace_back(put.amount, CScript());
    m.vout[1].vReserve = FillPutCandyData(CAppHeader(1, AssetAppId(), PUT_CANDY_CMD), put);
    CBlock block;
    block.nTime = 1700000000;
    block.vtx.emplace_back(m);
    candy.outpoint = COutPoint(block.vtx[0].GetHash(), 1);
    StoreCandy();
    balances = {{"first", COIN}};

    ASSERT_TRUE(GetAllCandyInfo());
    ASSERT_TRUE(ListWalletCandiesOfBlock(block, CANDY_HEIGHT, TOTAL));
    EXPECT_EQ(Listed(), (std::vector<COutPoint>{candy.outpoint}));
}

TEST_F(CandyScanTest, APrunedCandyBlockIsListedFromThePutCandyIndex)
{
    // The candy block is on the active chain, but pruning deleted its data: it never reads again.
    constexpr int32_t PRUNED_HEIGHT = 30;
    constexpr int64_t PRUNED_TIME = 1700000900;
    uint256 prunedHash;
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        CBlockIndex* prev = nullptr;
        for (int h = 0; h <= PRUNED_HEIGHT + 10; h++) {
            std::vector<unsigned char> hash(32, 0x5c);
            hash[0] = static_cast<unsigned char>(h);
            CBlockIndex* p = FindOrAddBlockIndex(uint256::FromBytes(hash).value());
            p->pprev = prev;
            p->nHeight = h;
            p->nTime = static_cast<uint32_t>(PRUNED_TIME - 60 * (PRUNED_HEIGHT - h));
            p->nStatus = BLOCK_VALID_SCRIPTS_CHECKED;
            p->SetSkipPointer();
            prev = p;
        }
        chainActive.SetTipIndex(prev);
        prunedHash = chainActive[PRUNED_HEIGHT]->GetBlockHash();
    }
    g_nChainHeight = PRUNED_HEIGHT + 10;
    CCandyScanSources sources;
    sources.walletAddresses = [](std::vector<std::string>& out) { out = {"first"}; };
    sources.balanceAt = [](int nHeight, const std::string&, int64_t& nAmount) {
        nAmount = COIN;
        return nHeight == PRUNED_HEIGHT;
    };
    SetCandyScanSources(sources);
    ASSERT_TRUE(db->WriteAssetInfoIndex({{assetId, CAssetId_AssetInfo_IndexValue("admin", asset, 10)}}));
    const auto outpoint = [](unsigned char tag, uint32_t n) {
        return COutPoint(uint256::FromBytes(std::vector<unsigned char>(32, tag)).value(), n);
    };
    // Two candies of the block, the later transaction's first in the index; one of another block.
    const COutPoint first = outpoint(0x91, 3), second = outpoint(0x11, 0), elsewhere = outpoint(0x55, 1);
    ASSERT_TRUE(db->WritePutCandyIndex({
        {CPutCandy_IndexKey(assetId, second, 2000000, 2), CPutCandy_IndexValue(PRUNED_HEIGHT, prunedHash, 2)},
        {CPutCandy_IndexKey(assetId, first, 1000000, 3), CPutCandy_IndexValue(PRUNED_HEIGHT, prunedHash, 1)},
        {CPutCandy_IndexKey(assetId, elsewhere, 1000000, 3), CPutCandy_IndexValue(PRUNED_HEIGHT, blockHash, 1)},
    }));
    g_fAllCandyInfoDone = true;

    ASSERT_TRUE(ListWalletCandiesAtHeight(PRUNED_HEIGHT, TOTAL));
    // In block order, each put at the front.
    EXPECT_EQ(Listed(), (std::vector<COutPoint>{second, first}));
    {
        LockGuard<Mutex> lock(cs_availableCandy);
        for (const CCandy_BlockTime_Info& listed : g_vAvailableCandy) {
            EXPECT_EQ(listed.nBlockTime, PRUNED_TIME);
            EXPECT_EQ(listed.nHeight, PRUNED_HEIGHT);
            EXPECT_EQ(listed.assetData.assetName, "Oak token");
        }
        EXPECT_EQ(g_vAvailableCandy[0].nCandyAmount, 2000000);
        EXPECT_EQ(g_vAvailableCandy[0].nCandyExpired, 2);
    }
    // A height above the tip is not waited for: nothing listed, and the caller goes on.
    EXPECT_FALSE(ListWalletCandiesAtHeight(PRUNED_HEIGHT + 11, TOTAL));
    EXPECT_EQ(Listed(), (std::vector<COutPoint>{second, first}));
    g_nChainHeight = CHAIN_HEIGHT;
    LockGuard<RecursiveMutex> lock(g_chainLock);
    chainActive.SetTipIndex(nullptr);
    ClearBlockIndexEntries();
}

TEST_F(CandyScanTest, ScannerStartsOnlyWithAWallet)
{
    boost::thread_group group;
    SetCandyScanSources(CCandyScanSources());
    EXPECT_FALSE(HasCandyWallet());
    EXPECT_FALSE(StartAllCandyScanner(group));
    EXPECT_EQ(group.size(), 0u);
}

} // namespace

/*
 * These tests pin down how the registry lookups combine the database, the chain height and the
 * pool. Rows are written straight to the fixture's database and entries straight into its pool
 * object, then the same question is asked with the pool flag on and off. Rows above the tip do not
 * count, the database takes precedence over the pool, and amounts that need a transaction's
 * contents are read from the mined or pooled transactions the fixture holds. No block or mempool
 * code runs here.
 */
#include <appchain/appregistry.h>

#include <app/codec.h>
#include <app/identifiers.h>
#include <app/payload.h>
#include <app/registry.h>
#include <test/fixtures/app_fixture.h>

#include <gtest/gtest.h>

namespace {

// An id of 32 equal bytes, so different arguments give different ids. Zero would give the null id,
// which some lookups treat specially.
uint256 Id(unsigned char b) { return uint256::FromBytes(std::vector<unsigned char>(32, b)).value(); }

// Brings in the database, the pool object, the mined transactions and the chain height from the
// registry fixture, and adds helpers for add issues.
class ChainRegistryTest : public ::testing::Test, public AppRegistryFixture
{
protected:
    /** A mined (or pooled) transaction with one add-issue output of the amount for the asset. */
    CTransaction AddIssueTx(const uint256& assetId, int64_t amount, uint32_t nLockTime)
    {
        CMutableTransaction m;
        // The lock time is there to tell transactions apart. All of them use the same input, so
        // two with the same asset and amount would otherwise share one hash.
        m.nLockTime = nLockTime;
        m.vin.emplace_back(Id(0x77), 0);
        CTxOut out(amount, CScript());
        CCommonData data;
        data.assetId = assetId;
        data.amount = amount;
        out.vReserve = FillCommonData(CAppHeader(1, AssetAppId(), ADD_ASSET_CMD), data);
        // The plain output goes first so that the add issue sits at index 1, the position
        // IndexAddIssue and the pending entry below refer to.
        m.vout.push_back(CTxOut(5000, CScript()));
        m.vout.push_back(out);
        return CTransaction(m);
    }
    // Writes the index row only. The transaction has to be put into minedTxs separately, which
    // lets a test list one that cannot be read. The default height lies below the tip, so the row
    // is visible.
    void IndexAddIssue(const uint256& assetId, const CTransaction& tx, int nHeight = CHAIN_HEIGHT - 10)
    {
        ASSERT_TRUE(db->WriteAssetTxIndex({{CAssetTx_IndexKey(assetId, "admin", ASSET_TX_CLASS_ADD_ISSUE, COutPoint(tx.GetHash(), 1)), nHeight}}));
    }
};

TEST_F(ChainRegistryTest, EntriesAboveTheTipAreHiddenAndThePoolIsAskedInstead)
{
    const uint256 assetId = Id(1);
    // One block above the tip, as a row would be if the index were ahead of the active chain.
    CAssetId_AssetInfo_IndexValue mined("chain-admin", CAssetData(), CHAIN_HEIGHT + 1);
    ASSERT_TRUE(db->WriteAssetInfoIndex({{assetId, mined}}));
    CAssetId_AssetInfo_IndexValue value;
    EXPECT_FALSE(GetAssetInfoByAssetId(assetId, value, false));
    EXPECT_FALSE(GetAssetInfoByAssetId(assetId, value, true));
    // The hidden row must not block the pool's entry for the same asset. The two admin names show
    // which source answered.
    pool.assets[assetId] = CAssetId_AssetInfo_IndexValue("pool-admin", CAssetData(), 0);
    ASSERT_TRUE(GetAssetInfoByAssetId(assetId, value, true));
    EXPECT_EQ(value.adminAddress, "pool-admin");
    EXPECT_FALSE(AssetIdExists(assetId, false));
    EXPECT_TRUE(AssetIdExists(assetId, true));

    // Raising the tip to exactly the row's height makes it visible, so the limit is inclusive.
    g_nChainHeight = CHAIN_HEIGHT + 1;
    ASSERT_TRUE(GetAssetInfoByAssetId(assetId, value, true));
    EXPECT_EQ(value.adminAddress, "chain-admin"); // the database comes first
}

TEST_F(ChainRegistryTest, NamesAreFoundWhateverTheirCase)
{
    // Keys are stored in lower case and the lookup folds the name it is given. A key written with
    // capitals would not be found.
    ASSERT_TRUE(db->WriteAppNameIndex({{"garden", CNameIndexValue(Id(2), 5)}}));
    uint256 appId;
    ASSERT_TRUE(GetAppIdByAppName("GarDEN", appId, false));
    EXPECT_EQ(appId, Id(2));
    EXPECT_TRUE(AppNameExists("GARDEN", false));

    // Starts with a recognisable value to show that a failed lookup leaves the caller's id alone.
    uint256 untouched = Id(9);
    EXPECT_FALSE(GetAppIdByAppName("orchard", untouched, false));
    EXPECT_EQ(untouched, Id(9));
    // The pool's map is keyed in lower case too.
    pool.appNames["orchard"] = Id(3);
    ASSERT_TRUE(GetAppIdByAppName("Orchard", untouched, true));
    EXPECT_EQ(untouched, Id(3));
}

// A candy nobody has claimed is a success with two zeros, not a failure. The -5 start values prove
// that both outputs are set.
TEST_F(ChainRegistryTest, CandyTotalOfAnUnclaimedCandy)
{
    int64_t nChain = -5, nPool = -5;
    ASSERT_TRUE(GetGetCandyTotalAmount(Id(4), COutPoint(Id(5), 0), nChain, nPool, true));
    EXPECT_EQ(nChain, 0);
    EXPECT_EQ(nPool, 0);

    // The chain's 700 and the pool's 30 come back separately, leaving it to the caller whether
    // pending claims count.
    ASSERT_TRUE(db->WriteGetCandyCountIndex(CGetCandyCount_IndexKey(Id(4), COutPoint(Id(5), 0)), 700));
    pool.nCandyAmount = 30;
    ASSERT_TRUE(GetGetCandyTotalAmount(Id(4), COutPoint(Id(5), 0), nChain, nPool, true));
    EXPECT_EQ(nChain, 700);
    EXPECT_EQ(nPool, 30);
}

TEST_F(ChainRegistryTest, AddedIssueAmountIsReadFromTheChainsTransactions)
{
    int64_t nAmount = -1;
    // The null asset id gives success with an amount of zero, though nothing is stored yet.
    ASSERT_TRUE(GetAddedIssueAmount(uint256(), true, nAmount));
    EXPECT_EQ(nAmount, 0);

    const uint256 assetId = Id(6);
    const CTransaction a = AddIssueTx(assetId, 100, 1), b = AddIssueTx(assetId, 250, 2);
    // The index rows list only outpoints. The amounts are taken from these transactions, so both
    // parts are needed.
    minedTxs.emplace(a.GetHash(), a);
    minedTxs.emplace(b.GetHash(), b);
    IndexAddIssue(assetId, a);
    IndexAddIssue(assetId, b);
    // A second entry of the same transaction counts it once.
    ASSERT_TRUE(db->WriteAssetTxIndex({{CAssetTx_IndexKey(assetId, "other", ASSET_TX_CLASS_ADD_ISSUE, COutPoint(a.GetHash(), 1)), 3}}));
    // 100 + 250 = 350. Counting the second row of the first transaction as well would give 450.
    ASSERT_TRUE(GetAddedIssueAmount(assetId, false, nAmount));
    EXPECT_EQ(nAmount, 350);

    // Pending add issues count only when the pool is asked.
    const CTransaction pending = AddIssueTx(assetId, 1000, 3);
    // The pool needs both entries too: assetTxs names the output and txs supplies the transaction
    // holding its amount.
    pool.txs.emplace(pending.GetHash(), pending);
    pool.assetTxs[assetId].push_back(COutPoint(pending.GetHash(), 1));
    // 350 from the chain plus 1000 pending gives 1350. The call after it shows that the pending
    // part is left out again.
    ASSERT_TRUE(GetAddedIssueAmount(assetId, true, nAmount));
    EXPECT_EQ(nAmount, 1350);
    ASSERT_TRUE(GetAddedIssueAmount(assetId, false, nAmount));
    EXPECT_EQ(nAmount, 350);

    // An indexed add issue that cannot be read must not be counted as nothing.
    const CTransaction lost = AddIssueTx(assetId, 1, 4);
    // Indexed but deliberately not added to minedTxs. The whole lookup has to fail, because a
    // total that is too low would leave room for more issues than allowed.
    IndexAddIssue(assetId, lost);
    EXPECT_FALSE(GetAddedIssueAmount(assetId, false, nAmount));
    // What block connection recorded of it stands in for the transaction, as on a node that
    // pruned its block; a record of a transaction the asset's index does not list counts nothing.
    ASSERT_TRUE(db->WriteAddIssueAmounts({{CAddIssueAmount_IndexKey(assetId, lost.GetHash()), 1},
                                          {CAddIssueAmount_IndexKey(assetId, Id(21)), 40}}));
    // The recorded 1 completes the sum: 350 + 1 = 351. Including the record of the unlisted
    // transaction would make it 391.
    ASSERT_TRUE(GetAddedIssueAmount(assetId, false, nAmount));
    EXPECT_EQ(nAmount, 351);
}

// An empty result is reported as false. Otherwise the database's outpoints come first and the pool
// adds those not listed yet.
TEST_F(ChainRegistryTest, ListsMergeThePoolAfterTheDatabase)
{
    const uint256 assetId = Id(7);
    const COutPoint mined(Id(8), 0), pending(Id(9), 1);
    std::vector<COutPoint> outs;
    EXPECT_FALSE(GetAssetTxsByAssetId(assetId, ASSET_TX_CLASS_ALL, outs, true));

    pool.assetTxs[assetId] = {pending};
    ASSERT_TRUE(GetAssetTxsByAssetId(assetId, ASSET_TX_CLASS_ALL, outs, true));
    EXPECT_EQ(outs, std::vector<COutPoint>{pending});

    // Mined while the pool still holds it: listed once, the database's first.
    ASSERT_TRUE(db->WriteAssetTxIndex({{CAssetTx_IndexKey(assetId, "a", ASSET_TX_CLASS_LOCKED, mined), 10},
                                       {CAssetTx_IndexKey(assetId, "a", ASSET_TX_CLASS_ISSUE, pending), 11}}));
    // The pool holds them in the opposite order, so the expected result shows that the database's
    // order wins and duplicates are dropped.
    pool.assetTxs[assetId] = {pending, mined};
    // Emptied before each further call so that earlier results cannot mix with the new ones.
    outs.clear();
    ASSERT_TRUE(GetAssetTxsByAssetId(assetId, ASSET_TX_CLASS_ALL, outs, true));
    EXPECT_EQ(outs, (std::vector<COutPoint>{mined, pending}));

    outs.clear();
    // The normal class leaves out the locked row and keeps the issue, so it is wider than a single
    // stored class.
    ASSERT_TRUE(GetAssetTxsByAssetId(assetId, ASSET_TX_CLASS_NORMAL, outs, false));
    EXPECT_EQ(outs, std::vector<COutPoint>{pending}); // no locked entries

    std::vector<uint256> ids;
    pool.assetIds = {Id(10)};
    ASSERT_TRUE(GetAssetIdList(ids, true));
    EXPECT_EQ(ids, std::vector<uint256>{Id(10)});
    ids.clear();
    // No mined asset and the pool not asked: false, where one might expect success with an empty
    // list.
    EXPECT_FALSE(GetAssetIdList(ids, false));
}

TEST_F(ChainRegistryTest, ExtendDataOfATransaction)
{
    CMutableTransaction m;
    m.vin.emplace_back(Id(11), 0);
    m.vout.emplace_back(10000, CScript());
    // Taken before the second output is added, so this copy has no payload while the later one
    // does.
    const CTransaction plain(m);
    CExtendData data;
    data.auth = 1001;
    data.extendData = "hello";
    m.vout.emplace_back(10000, CScript());
    m.vout.back().vReserve = FillExtendData(CAppHeader(1, Id(12), CREATE_EXTEND_TX_CMD), data);
    const CTransaction withData(m);
    // One transaction is mined and the other pooled. The lookup has no pool flag and must find
    // both.
    minedTxs.emplace(plain.GetHash(), plain);
    pool.txs.emplace(withData.GetHash(), withData);

    std::vector<std::pair<uint256, std::string>> found;
    // A known transaction without extend data succeeds with an empty list. Only the unknown one at
    // the end of the test fails.
    ASSERT_TRUE(GetExtendDataFromTx(plain.GetHash(), found));
    EXPECT_TRUE(found.empty());
    ASSERT_TRUE(GetExtendDataFromTx(withData.GetHash(), found));
    ASSERT_EQ(found.size(), 1u);
    // Each pair holds the app id from the payload header and the text from its body.
    EXPECT_EQ(found[0].first, Id(12));
    EXPECT_EQ(found[0].second, "hello");
    EXPECT_FALSE(GetExtendDataFromTx(Id(13), found));
}

} // namespace

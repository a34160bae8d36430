/*
 * Checks what the wallet reports as its own through getlocalassetinfo, getlocalassetlist and
 * getassetlocaltxlist. The fixture puts one asset record into a registry in memory; the tests then
 * add wallet transactions whose outputs carry asset payloads, or write transaction index entries
 * directly. The answers draw on both sources, the registry for what the chain knows and the wallet
 * for what it holds, and several cases have an entry in one but not in the other.
 */
#include <wallet/rpcassetinfo.h>
#include <wallet/rpcwallet.h>
#include <wallet/wallet.h>

#include <app/codec.h>
#include <app/identifiers.h>
#include <appchain/appregistry.h>
#include <rpc/forkquery.h>
#include <storage/blocktree.h>
#include <test/fixtures/asset_registry_fixture.h>
#include <test/fixtures/wallet_rpc_fixture.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

/** The wallet commands over a block-tree database in memory that holds one mined asset of 4 decimals. */
class RpcAssetInfoTest : public test_wallet::WalletRPCTest
{
protected:
    void SetUp() override
    {
        WalletRPCTest::SetUp();
        registry = std::make_unique<AssetRegistryScope>("rpcassetinfo-memory");
        asset.shortName = "gold";
        asset.assetName = "gold";
        asset.decimals = 4;
        asset.totalAmount = 1000000000;
        asset.firstIssueAmount = 300000000;
        // Taken once the fields are set, because the id is a hash of them. The same id keys the
        // record and fills idParam, the ready-made JSON argument array.
        assetId = HashAssetIssue(asset, SER_GETHASH, TX_PROTOCOL_VERSION);
        ASSERT_TRUE(registry->db->WriteAssetInfoIndex({{assetId, CAssetId_AssetInfo_IndexValue(Address(0), asset, 10)}}));
        idParam = "[\"" + assetId.ToHex() + "\"]";
    }
    void TearDown() override
    {
        // The registry is released before the wallet fixture it was set up after.
        registry.reset();
        WalletRPCTest::TearDown();
    }

    CTxOut AssetOut(uint32_t nCmd, const CScript& script, CAmount nAmount, const uint256& id)
    {
        // The payload's layout depends on the command: candy has its own structure, while the
        // other commands used here share the common one. The output value repeats the payload's
        // amount in smallest units.
        CTxOut out(nAmount, script);
        if (nCmd == PUT_CANDY_CMD) {
            CPutCandyData put;
            put.assetId = id;
            put.amount = nAmount;
            put.expired = 1;
            out.vReserve = FillPutCandyData(CAppHeader(1, AssetAppId(), nCmd), put);
        } else {
            CCommonData common;
            common.assetId = id;
            common.amount = nAmount;
            out.vReserve = FillCommonData(CAppHeader(1, AssetAppId(), nCmd), common);
        }
        return out;
    }
    CScript CandyScript() const { return BuildScriptForDestination(CBase58Address(g_strCandyAddress).GetDestination()); }
    CScript ForeignScript() const { return BuildScriptForDestination(CBase58Address(Foreign()).GetDestination()); }

    std::unique_ptr<AssetRegistryScope> registry;
    CAssetData asset;
    uint256 assetId;
    std::string idParam;
};

TEST_F(RpcAssetInfoTest, OnlyOwnUnspentOutputsMakeAnAssetLocal)
{
    // What the wallet put up as candy, and a transfer to someone else, pay addresses it has no key of.
    Add({AssetOut(PUT_CANDY_CMD, CandyScript(), 5000, assetId), AssetOut(TRANSFER_ASSET_CMD, ForeignScript(), 7000, assetId),
         CTxOut(100000, Mine(0))},
        100);
    // The wallet holds this transaction through its plain coin output, yet the asset does not
    // count as its own: what matters is the address of the asset output itself.
    EXPECT_EQ(Outcome("getlocalassetinfo", idParam), std::make_pair(-627, std::string("Not own this asset")));
    EXPECT_EQ(Call("getlocalassetlist", "[]").write(), "{\"assetList\":[]}");

    // Transfer and change outputs both count: 12345 + 5 = 12350 smallest units, shown with 4
    // decimals as 1.2350, the last zero kept.
    const CWalletTx* held = Add({AssetOut(TRANSFER_ASSET_CMD, Mine(1), 12345, assetId), AssetOut(CHANGE_ASSET_CMD, Mine(0), 5, assetId)}, 120);
    EXPECT_EQ(Call("getlocalassetlist", "[]").write(), "{\"assetList\":[\"" + assetId.ToHex() + "\"]}");
    const UniValue info = Call("getlocalassetinfo", idParam);
    EXPECT_EQ(info["assetShortName"].get_str(), "gold");
    EXPECT_EQ(info["assetDecimals"].get_int(), 4);
    EXPECT_EQ(info["assetAvailAmount"].get_str(), "1.2350");
    EXPECT_EQ(info["assetLocalTotalAmount"].get_str(), "1.2350");

    // Once both are spent by the wallet, the asset is no longer its own.
    Add({CTxOut(90000, ForeignScript())}, 130, false, {COutPoint(held->GetHash(), 0), COutPoint(held->GetHash(), 1)});
    EXPECT_EQ(Outcome("getlocalassetinfo", idParam).first, -627);
    EXPECT_EQ(Call("getlocalassetlist", "[]").write(), "{\"assetList\":[]}");
}

TEST_F(RpcAssetInfoTest, LocalListTakesEachAssetOnceInWalletOrder)
{
    // An id without a registry record. It is listed all the same, since the list comes from the
    // wallet's outputs, and only once although two outputs carry it, at the place of the first.
    // The output with a default-constructed id is left out.
    const uint256 other = uint256::FromBytes(std::vector<unsigned char>(32, 0x42)).value();
    Add({AssetOut(TRANSFER_ASSET_CMD, Mine(0), 1, other), AssetOut(TRANSFER_ASSET_CMD, Mine(1), 2, assetId),
         AssetOut(TRANSFER_ASSET_CMD, Mine(0), 3, other), AssetOut(TRANSFER_ASSET_CMD, Mine(0), 4, uint256())},
        100);
    EXPECT_EQ(Call("getlocalassetlist", "[]").write(),
              "{\"assetList\":[\"" + other.ToHex() + "\",\"" + assetId.ToHex() + "\"]}");
    // An asset the chain does not know is refused before the wallet is asked.
    EXPECT_EQ(Outcome("getlocalassetinfo", "[\"" + other.ToHex() + "\"]"),
              std::make_pair(-625, std::string("No asset available about asset id")));
}

TEST_F(RpcAssetInfoTest, LocalTxListKeepsTheWalletsTransactions)
{
    const CWalletTx* own = Add({AssetOut(TRANSFER_ASSET_CMD, Mine(1), 10, assetId)}, 100);
    const uint256 foreignTx = uint256::FromBytes(std::vector<unsigned char>(32, 0x55)).value();
    // Type 7 gets an entry for the wallet's transaction and one for a transaction it does not
    // hold; type 5 gets only the latter. Asking for 1 returns the entry stored under 7, so 1 is
    // not matched literally. Type 6 has no entries and is an error, while the entries of 5 are
    // filtered down to an empty list.
    ASSERT_TRUE(registry->db->WriteAssetTxIndex(
        {{CAssetTx_IndexKey(assetId, Address(1), 7, COutPoint(own->GetHash(), 0)), 100},
         {CAssetTx_IndexKey(assetId, Foreign(), 7, COutPoint(foreignTx, 0)), 100},
         {CAssetTx_IndexKey(assetId, Foreign(), 5, COutPoint(foreignTx, 1)), 100}}));
    EXPECT_EQ(Call("getassetlocaltxlist", "[\"" + assetId.ToHex() + "\",1]").write(), TxListReply({own->GetHash()}).write());
    EXPECT_EQ(Outcome("getassetlocaltxlist", "[\"" + assetId.ToHex() + "\",6]"),
              std::make_pair(-525, std::string("No transaction available about asset")));
    EXPECT_EQ(Outcome("getassetlocaltxlist", "[\"" + assetId.ToHex() + "\",256]"),
              std::make_pair(-8, std::string("Invalid type of transaction")));
    // Listed, but none of them the wallet's: an empty list, no error.
    EXPECT_EQ(Call("getassetlocaltxlist", "[\"" + assetId.ToHex() + "\",5]").write(), "{\"txList\":[]}");

    // Kept at the end of the test, since the commands find no wallet from here on. Without one,
    // even the help flag yields null instead of a thrown help text.
    pwalletMain = nullptr;
    for (const char* method : {"getlocalassetinfo", "getlocalassetlist", "getassetlocaltxlist"}) {
        EXPECT_EQ(Outcome(method, "[]"), std::make_pair(-32601, std::string("Method not found (disabled)"))) << method;
        EXPECT_TRUE(table->Find(method)->handler(test_wallet::Json("[]"), true).isNull()) << method;
    }
}

} // namespace

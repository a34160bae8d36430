#ifndef VESK_TEST_WALLET_FORKRPC_FIXTURE_H
#define VESK_TEST_WALLET_FORKRPC_FIXTURE_H

#include <wallet/rpcforktx.h>

#include <app/codec.h>
#include <app/identifiers.h>
#include <appchain/apppool.h>
#include <appchain/appregistry.h>
#include <mempool/poolentry.h>
#include <storage/blocktree.h>
#include <test/fixtures/asset_registry_fixture.h>
#include <test/fixtures/wallet_rpc_fixture.h>

#include <memory>
#include <string>

/**
 * The wallet commands over a block-tree database in memory with the pool's application lookups,
 * whose coins are in the chain state too, so that what the commands commit can be put in the pool.
 */
class ForkRPCTest : public test_wallet::WalletRPCTest
{
protected:
    static constexpr CAmount COIN = ZELLS_PER_COIN;

    void SetUp() override
    {
        WalletRPCTest::SetUp();
        registry = std::make_unique<AssetRegistryScope>("forkrpc-memory");
        db = registry->db.get();
        InstallAppPoolLookups(g_txMemPool);
    }
    void TearDown() override
    {
        g_appPoolLookup.Reset();
        g_poolPayloadDecoder.Reset();
        registry.reset();
        WalletRPCTest::TearDown();
    }

    /** Coins, or with assetId an output of the asset, of key nKey mined at nHeight. */
    void Fund(CAmount nCoins, int nHeight, const uint256* assetId = nullptr, CAmount nAssetUnits = 0, int nKey = 0)
    {
        CTxOut out(nCoins, Mine(nKey));
        if (assetId != nullptr) {
            CCommonData common;
            common.assetId = *assetId;
            common.amount = nAssetUnits;
            out = CTxOut(nAssetUnits, Mine(nKey));
            out.vReserve = FillCommonData(CAppHeader(1, AssetAppId(), TRANSFER_ASSET_CMD), common);
        }
        const CTransaction& tx = Add({out}, nHeight)->tx;
        CCoinsEditHandle h = m_db.EditNewCoins(tx.GetHash());
        h->FromTransaction(tx, nHeight);
    }
    /** What the broadcasting commit would do: the transaction in the pool and its payloads in the pool's indexes. */
    void Pool(const CTransaction& tx)
    {
        const CTxPoolEntry e(tx, 10000, NOW, 0.0, TIP_HEIGHT, true, 0, false, 1, CRelativeLockCache());
        ASSERT_TRUE(g_txMemPool.AddEntryUnchecked(tx.GetHash(), e, m_tip));
        g_txMemPool.AddAppRegistrations(e, m_tip);
        g_txMemPool.AddAppTxs(e, m_tip);
        g_txMemPool.AddAuths(e, m_tip);
        g_txMemPool.AddAssetIssues(e, m_tip);
        g_txMemPool.AddAssetTxs(e, m_tip);
        g_txMemPool.AddGetCandies(e, m_tip);
        g_txMemPool.AddGetCandyCounts(e, m_tip);
    }
    /** The wallet transaction a reply's "txId" names. */
    const CWalletTx* ReplyTx(const UniValue& reply)
    {
        const CWalletTx* wtx = wallet->LookupWalletTx(uint256S(find_value(reply, "txId").get_str().substr(0, 64)));
        EXPECT_NE(wtx, nullptr);
        return wtx;
    }
    /** The chain up to nHeight, and coins of key nKey near it: older coins do not count at a fork-era tip. */
    void Tip(int nHeight, int nKey = 0)
    {
        BuildChain(TIP_HEIGHT);
        JumpTip(nHeight);
        for (int i = 0; i < 3; i++) Fund(COIN, nHeight - 6, nullptr, 0, nKey);
    }

    std::unique_ptr<AssetRegistryScope> registry;
    CBlockIndexDB* db = nullptr;
};

#endif // VESK_TEST_WALLET_FORKRPC_FIXTURE_H

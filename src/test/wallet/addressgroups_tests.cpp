#include <wallet/wallet.h>

#include <app/codec.h>
#include <app/identifiers.h>
#include <app/payload.h>
#include <key/base58.h>
#include <mempool/txmempool.h>
#include <script/standard.h>
#include <test/fixtures/environment.h>
#include <test/fixtures/index_chain_fixture.h>
#include <test/fixtures/wallet_fixture.h>
#include <zaplock/zaplock.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using test_wallet::Secure;
using test_wallet::PHRASE;

constexpr CAmount COIN = ZELLS_PER_COIN;
using Group = std::set<CTxDestination>;

/**
 * A wallet on the in-memory regtest chain (tip 199) with eight keys of its own: the first two
 * labelled receiving addresses, the others change keys of the internal chain.
 */
class AddressGroupsTest : public IndexChainTest
{
protected:
    void SetUp() override
    {
        IndexChainTest::SetUp();
        SetCommandLine({});
        g_zaplock.ReadSettings();
        g_txMemPool.Clear();
        wallet = std::make_unique<CWallet>();
        std::string error;
        ASSERT_TRUE(wallet->GenerateNewHDChain(SecureString(), Secure(PHRASE), SecureString(), error)) << error;
        wallet->SetKeyPoolTarget(2);
        for (size_t i = 0; i < std::size(keys); ++i) ASSERT_TRUE(wallet->TakeKeyFromPool(keys[i], i >= 2));
        ASSERT_TRUE(wallet->SetAddressBookEntry(K(0), "", "receive"));
        ASSERT_TRUE(wallet->SetAddressBookEntry(K(1), "savings", "receive"));
    }
    void TearDown() override
    {
        SetFullLockQuery(nullptr);
        g_txMemPool.Clear();
        wallet.reset();
        SetCommandLine({});
        g_zaplock.ReadSettings();
        IndexChainTest::TearDown();
    }

    CTxDestination K(int i) const { return keys[i].GetID(); }
    CScript Mine(int i) const { return BuildScriptForDestination(keys[i].GetID()); }
    CTxOut Asset(int i) const
    {
        CCommonData data;
        data.assetId = NumberedHash(0xa1);
        data.amount = 500;
        CTxOut out(0, Mine(i));
        out.vReserve = FillCommonData(CAppHeader(1, uint256(), TRANSFER_ASSET_CMD), data);
        return out;
    }

    /** A transaction spending the outpoints (a new foreign one when none) with these outputs. */
    CTransaction Tx(const std::vector<CTxOut>& outs, const std::vector<COutPoint>& prevouts = {})
    {
        CMutableTransaction m;
        m.nVersion = 103;
        if (prevouts.empty()) m.vin.emplace_back(NumberedHash(0x400000 + m_nextId++), 0);
        for (const COutPoint& p : prevouts) m.vin.emplace_back(p);
        m.vout = outs;
        return CTransaction(m);
    }
    CTransaction Coinbase(const std::vector<CTxOut>& outs)
    {
        CMutableTransaction m;
        m.vin.resize(1);
        m.vin[0].scriptSig = CScript() << static_cast<int64_t>(m_nextId++) << OP_0;
        m.vout = outs;
        return CTransaction(m);
    }
    /** Into the wallet in the active block at nHeight; -1 unconfirmed, -2 conflicted in block 150. */
    uint256 AddAt(const CTransaction& tx, int nHeight)
    {
        CWalletTx wtx(wallet.get(), tx);
        if (nHeight != -1) {
            LockGuard<RecursiveMutex> lock(g_chainLock);
            wtx.hashBlock = chainActive[nHeight >= 0 ? nHeight : 150]->GetBlockHash();
            wtx.nIndex = nHeight >= 0 ? 0 : -1;
        }
        EXPECT_TRUE(wallet->AddToWallet(wtx));
        return tx.GetHash();
    }
    uint256 Pooled(const CTransaction& tx)
    {
        EXPECT_TRUE(g_txMemPool.AddEntryUnchecked(
            tx.GetHash(), CTxPoolEntry(tx, 10000, NOW, 0.0, TIP_HEIGHT, true, 0, false, 1, CRelativeLockCache()), m_tip));
        return AddAt(tx, -1);
    }
    std::set<Group> Groupings() const
    {
        LockGuard<RecursiveMutex> lock(wallet->cs_wallet);
        return wallet->GetAddressGroupings();
    }

    std::unique_ptr<CWallet> wallet;
    CPubKey keys[8];
};

} // namespace

TEST_F(AddressGroupsTest, InputsSpentTogetherAndTheirChangeFormOneGroup)
{
    // Paid by others: each receiving address stands alone, also two paid in one transaction.
    const uint256 a = AddAt(Tx({CTxOut(10 * COIN, Mine(0))}), 150);
    const uint256 b = AddAt(Tx({CTxOut(5 * COIN, Mine(2))}), 151);
    AddAt(Tx({CTxOut(COIN, Mine(3)), CTxOut(COIN, Mine(4))}), 152);
    EXPECT_EQ(Groupings(), (std::set<Group>{{K(0)}, {K(2)}, {K(3)}, {K(4)}}));

    // A payment from a and b, its change to an unlabelled key and a labelled one of ours paid
    // as a recipient: the inputs and the change join, the labelled recipient does not.
    AddAt(Tx({CTxOut(12 * COIN, p2sh), CTxOut(COIN, Mine(5)), CTxOut(COIN, Mine(1))}, {{a, 0}, {b, 0}}), 153);
    EXPECT_EQ(Groupings(), (std::set<Group>{{K(0), K(2), K(5)}, {K(1)}, {K(3)}, {K(4)}}));
}

TEST_F(AddressGroupsTest, AGroupSharingAnAddressWithAnotherMergesWithIt)
{
    const uint256 a = AddAt(Tx({CTxOut(10 * COIN, Mine(0))}), 150);
    const uint256 b = AddAt(Tx({CTxOut(10 * COIN, Mine(1))}), 150);
    const uint256 c = AddAt(Tx({CTxOut(10 * COIN, Mine(2))}), 150);
    const uint256 d = AddAt(Tx({CTxOut(10 * COIN, Mine(3))}), 150);
    const uint256 ab = AddAt(Tx({CTxOut(COIN, p2sh), CTxOut(19 * COIN, Mine(4))}, {{a, 0}, {b, 0}}), 151);
    const uint256 cd = AddAt(Tx({CTxOut(COIN, p2sh), CTxOut(19 * COIN, Mine(5))}, {{c, 0}, {d, 0}}), 151);
    EXPECT_EQ(Groupings(), (std::set<Group>{{K(0), K(1), K(4)}, {K(2), K(3), K(5)}}));

    // Spending one change output of each links the two owners' groups, and the new change.
    AddAt(Tx({CTxOut(30 * COIN, p2sh), CTxOut(7 * COIN, Mine(6))}, {{ab, 1}, {cd, 1}}), 152);
    EXPECT_EQ(Groupings(), (std::set<Group>{{K(0), K(1), K(2), K(3), K(4), K(5), K(6)}}));
}

TEST_F(AddressGroupsTest, AssetOutputsJoinNoGroup)
{
    const uint256 coin = AddAt(Tx({CTxOut(10 * COIN, Mine(0))}), 150);
    const uint256 asset = AddAt(Tx({Asset(2)}), 150);
    EXPECT_EQ(Groupings(), (std::set<Group>{{K(0)}}));

    // Spent beside a coin, with asset change: only the coin input and the coin change group.
    AddAt(Tx({CTxOut(9 * COIN, p2sh), CTxOut(COIN / 2, Mine(3)), Asset(4)}, {{coin, 0}, {asset, 0}}), 151);
    EXPECT_EQ(Groupings(), (std::set<Group>{{K(0), K(3)}}));
}

TEST_F(AddressGroupsTest, AddressBalancesCountUnspentOutputsOfTrustedTransactionsOnly)
{
    // Confirmed payments: one spent below, one not.
    const uint256 paid = AddAt(Tx({CTxOut(10 * COIN, Mine(0)), CTxOut(3 * COIN, Mine(1))}), 150);
    // Someone else's payment still in the pool is not trusted; a conflicted one never will be.
    Pooled(Tx({CTxOut(2 * COIN, Mine(2))}));
    AddAt(Tx({CTxOut(4 * COIN, Mine(3))}), -2);
    // Coinbases: mature at depth 150, immature at depth 50.
    AddAt(Coinbase({CTxOut(50 * COIN, Mine(4))}), 50);
    AddAt(Coinbase({CTxOut(50 * COIN, Mine(5))}), 150);
    // An asset output adds nothing, nor a payload whose value the input check does not count
    // (command 0 with a body); a coin output beside them does.
    CTxOut payload(5 * COIN, Mine(6));
    payload.vReserve = FillCommonData(CAppHeader(1, uint256(), 0), CCommonData());
    AddAt(Tx({Asset(6), payload, CTxOut(COIN, Mine(6))}), 160);
    // Our own unconfirmed spend of the 10 counts at once: its change, and the input at nothing.
    Pooled(Tx({CTxOut(6 * COIN, p2sh), CTxOut(4 * COIN - 1000, Mine(7))}, {{paid, 0}}));
    // Someone else's pooled payment under a complete instant lock has the lock's depth.
    const uint256 locked = Pooled(Tx({CTxOut(COIN / 4, Mine(5))}));
    SetFullLockQuery([locked](const uint256& txid) { return txid == locked; });

    const std::map<CTxDestination, CAmount> expected = {{K(0), 0},         {K(1), 3 * COIN}, {K(4), 50 * COIN},
                                                        {K(5), COIN / 4}, {K(6), COIN},     {K(7), 4 * COIN - 1000}};
    EXPECT_EQ(wallet->GetAddressBalances(), expected);

    // Once someone else's payment is in a block it counts.
    SetFullLockQuery(nullptr);
    g_txMemPool.Clear();
    EXPECT_EQ(wallet->GetAddressBalances().count(K(2)), 0u) << "out of the pool and in no block";
    AddAt(Tx({CTxOut(2 * COIN, Mine(2))}), 199);
    EXPECT_EQ(wallet->GetAddressBalances().at(K(2)), 2 * COIN);
}

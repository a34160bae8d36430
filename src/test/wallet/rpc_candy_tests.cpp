/*
 * Runs getcandy, putcandy and getavailablecandylist and starts the candy scanner on a test wallet.
 * The fixture supplies what a claim is worked out from: asset records, candy records and coin
 * totals go into db, candy transactions into the mined coins, and balances come from a map that
 * the candy scan reads through a callback. A typical test sets a tip, puts a candy, sets balances
 * at its height, then compares the reply with the outputs of the wallet's transactions. The
 * expected share is candy amount times balance over the coin total at the candy's height, rounded
 * down.
 */
#include <wallet/walletcandy.h>

#include <candy/candyscan.h>
#include <rpc/commands.h>
#include <test/fixtures/mined_coins_fixture.h>
#include <test/wallet/forkrpc_fixture.h>

#include <gtest/gtest.h>

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

/**
 * An asset "gold" whose admin is key 0, candy transactions mined (in the coins) at the heights
 * the test gives, and coin balances at candy heights that the test sets per address.
 */
class RpcCandyTest : public ForkRPCTest
{
protected:
    // The base fixture goes first, since the mined coins are built on m_tip and WriteAsset writes
    // to db.
    void SetUp() override
    {
        ForkRPCTest::SetUp();
        mined = std::make_unique<MinedCoinsScope>(m_tip);
        CCandyScanSources sources;
        // An address without an entry for the exact height gives false and leaves nAmount alone,
        // so a test lists only the holders it needs.
        sources.balanceAt = [this](int nHeight, const std::string& address, int64_t& nAmount) {
            const auto it = balances.find({nHeight, address});
            if (it == balances.end()) return false;
            nAmount = it->second;
            return true;
        };
        SetCandyScanSources(sources);
        gold = WriteAsset("gold", 4, 1000000000000);
        for (int i = 0; i < 3; i++) Fund(COIN, 150);
    }
    void TearDown() override
    {
        // The installed callback reads balances through this, so it is replaced before the fixture
        // goes away. The candy list is global, and an entry left in it would show up in the next
        // test.
        SetCandyScanSources(CCandyScanSources());
        {
            LockGuard<Mutex> lock(cs_availableCandy);
            g_vAvailableCandy.clear();
        }
        mined.reset();
        ForkRPCTest::TearDown();
    }

    // The id is the hash of the asset's data, so assets that differ only in name get different
    // ids. nTotal counts smallest units: 1,000,000,000,000 with 4 decimals is 100,000,000 whole
    // units.
    uint256 WriteAsset(const std::string& name, uint8_t decimals, int64_t nTotal)
    {
        CAssetData asset;
        asset.shortName = name;
        asset.assetName = name;
        asset.decimals = decimals;
        asset.totalAmount = nTotal;
        asset.firstIssueAmount = nTotal;
        const uint256 id = HashAssetIssue(asset, SER_GETHASH, TX_PROTOCOL_VERSION);
        EXPECT_TRUE(db->WriteAssetInfoIndex({{id, CAssetId_AssetInfo_IndexValue(Address(0), asset, 10)}}));
        return id;
    }
    /** A mined candy of the asset at nHeight, its total of coins stored. */
    COutPoint PutCandy(const uint256& assetId, int64_t nAmount, uint16_t nMonths, int32_t nHeight, int64_t nTotal)
    {
        CPutCandyData put;
        put.assetId = assetId;
        put.amount = nAmount;
        put.expired = nMonths;
        CTxOut out(nAmount, FixedAddressScript(g_strCandyAddress));
        out.vReserve = FillPutCandyData(CAppHeader(1, AssetAppId(), PUT_CANDY_CMD), put);
        const CTransaction tx = AddChainTx({out});
        mined->Mine(tx.GetHash(), nHeight);
        const COutPoint candyOut(tx.GetHash(), 0);
        // The key repeats the amount and the months, so erasing the record later needs those
        // values as well as the outpoint.
        EXPECT_TRUE(db->WritePutCandyIndex({{CPutCandy_IndexKey(assetId, candyOut, nAmount, nMonths),
                                             CPutCandy_IndexValue(nHeight, NumberedHash(1), 1)}}));
        // With nTotal 0 no total is stored, which is how a test makes a candy whose shares cannot
        // be worked out. The total belongs to the height, so candies at one height share it.
        if (nTotal > 0) {
            EXPECT_TRUE(db->WriteCandyHeightTotalAmount(nHeight, nTotal));
        }
        return candyOut;
    }
    // Several claims can share one transaction, so each is pooled only once. The first 64
    // characters of txId are the hash. Every entry must be a claim here, as an error entry has no
    // txId text to read.
    void PoolReplyTxs(const UniValue& reply)
    {
        std::set<std::string> seen;
        for (size_t i = 0; i < reply.size(); i++) {
            const std::string txid = find_value(reply[i], "txId").get_str().substr(0, 64);
            if (seen.insert(txid).second) Pool(wallet->LookupWalletTx(uint256S(txid))->tx);
        }
    }
    /** What the claim transactions of the reply pay each address, in asset units. */
    std::map<std::string, CAmount> Claimed(const UniValue& reply)
    {
        std::map<std::string, CAmount> paid;
        for (size_t i = 0; i < reply.size(); i++) {
            const UniValue& txId = find_value(reply[i], "txId");
            // An error entry has no txId string and is passed over, so a reply that ends in an
            // error can be summed too.
            if (!txId.isStr()) continue;
            const std::string text = txId.get_str();
            const CWalletTx* wtx = wallet->LookupWalletTx(uint256S(text.substr(0, 64)));
            EXPECT_NE(wtx, nullptr);
            if (wtx == nullptr) continue;
            // Character 64 is a separator; the index of the paying output starts at character 65.
            const CTxOut& out = wtx->tx.vout[std::stoul(text.substr(65))];
            CTxDestination dest;
            EXPECT_TRUE(ExtractScriptDestination(out.scriptPubKey, dest));
            paid[CBase58Address(dest).ToString()] += out.nValue;
        }
        return paid;
    }
    /** The chain rebuilt to the tip, the candies back at their heights. */
    void Tip(int nHeight)
    {
        ForkRPCTest::Tip(nHeight);
        mined->Place();
    }
    void SetBalance(int nHeight, const std::string& address, int64_t nAmount) { balances[{nHeight, address}] = nAmount; }

    uint256 gold;
    std::unique_ptr<MinedCoinsScope> mined;
    // Keyed by height and address text, with amounts in zells.
    std::map<std::pair<int, std::string>, int64_t> balances;
};

// Each window is tried one block before it, on its first and last block, and one block after it.
// The two one-month candies open 2,880 and 1,576 blocks after their own heights, so the opening
// does not follow from the months alone.
TEST_F(RpcCandyTest, ACandyIsClaimedOnlyInsideItsWindow)
{
    // 20,000,000 coins in all, 1,000 of them at key 1: 50 units of a candy of 1,000,000.
    const struct {
        int32_t nCandyHeight;
        uint16_t nMonths;
        int32_t nFirst, nLast;
    } windows[] = {
        {1100000, 1, 1102880, 1177760},
        {1000000, 2, 1000576, 1034560},
        {1092500, 1, 1094076, 1177596},
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.nCandyHeight);
        const COutPoint candy = PutCandy(gold, 1000000, w.nMonths, w.nCandyHeight, 20000000 * COIN);
        SetBalance(w.nCandyHeight, Address(1), 1000 * COIN);
        const std::string args = "[\"" + gold.ToHex() + "\"]";
        for (int32_t nTip : {w.nFirst - 1, w.nFirst, w.nLast, w.nLast + 1}) {
            SCOPED_TRACE(nTip);
            Tip(nTip);
            const UniValue reply = Call("getcandy", args);
            const bool fInside = nTip == w.nFirst || nTip == w.nLast;
            ASSERT_EQ(reply.size(), fInside ? 1u : 0u);
            if (fInside) {
                // The reply writes the 50 units with the asset's 4 decimals, while Claimed counts
                // smallest units.
                EXPECT_EQ(find_value(reply[0], "assetAmount").get_str(), "0.0050");
                EXPECT_EQ(Claimed(reply), (std::map<std::string, CAmount>{{Address(1), 50}}));
            }
        }
        // The candy must go before the next row. The first window runs to 1,177,760, so at tip
        // 1,177,597, one past the third window, the first candy would still be claimable and the
        // reply would not be empty.
        ASSERT_TRUE(db->ErasePutCandyIndex({{CPutCandy_IndexKey(gold, candy, 1000000, w.nMonths), CPutCandy_IndexValue()}}));
    }
}

// A holder needs at least one whole coin and no more than the stored total. Key 0 gets
// 1,000,000,000 / 1,000 = 1,000,000 units; the other two are left out without failing the call.
TEST_F(RpcCandyTest, SharesFollowTheBalanceAtTheCandyHeight)
{
    const uint256 fine = WriteAsset("fine", 8, 1000000000000000000);
    const int32_t h = 1100000;
    // One block more than 2,880, because the second candy lies at h + 1 and is claimed from the
    // same tip.
    Tip(h + 2881);
    // Key 0: exactly one coin; key 1: a zell less; key 2: more than the total.
    PutCandy(gold, 1000000000, 1, h, 1000 * COIN);
    SetBalance(h, Address(0), COIN);
    SetBalance(h, Address(1), COIN - 1);
    SetBalance(h, Address(2), 1000 * COIN + 1);
    EXPECT_EQ(Claimed(Call("getcandy", "[\"" + gold.ToHex() + "\"]")), (std::map<std::string, CAmount>{{Address(0), 1000000}}));

    // With 8 decimals a share below 10,000 units is no claim: 9,999 is skipped, 10,000 is paid.
    const int32_t h8 = 1100001;
    // 1,000,000,000 x 9,999,500,000 / 10^15 is 9,999.5. Rounding up would make that 10,000 and let
    // it pass, so the halves show that shares are cut down.
    PutCandy(fine, 1000000000, 1, h8, 10000000 * COIN);
    SetBalance(h8, Address(0), 9999500000);  // a share of 9,999.5
    SetBalance(h8, Address(1), 10000500000); // 10,000.5
    EXPECT_EQ(Claimed(Call("getcandy", "[\"" + fine.ToHex() + "\"]")), (std::map<std::string, CAmount>{{Address(1), 10000}}));
}

// Each of the 450 holders earns 100,000,000 x 10 / 450,000 = 2,222 units. Together that is far
// below the candy's amount, so only the batch size splits the claims.
TEST_F(RpcCandyTest, ClaimsGoOutInBatchesOf200AndAreNotRepeatedWhilePooled)
{
    const int32_t h = 1100000;
    Tip(h + 2880);
    wallet->SetKeyPoolTarget(450);
    ASSERT_TRUE(wallet->TopUpKeyPool());
    std::map<CKeyID, int64_t> birth;
    {
        LockGuard<RecursiveMutex> chainLock(g_chainLock);
        LockGuard<RecursiveMutex> walletLock(wallet->cs_wallet);
        wallet->CollectKeyBirthTimes(birth);
    }
    ASSERT_GE(birth.size(), 450u);
    std::vector<std::string> addresses;
    // The map is ordered by key id, so addresses ends up in the order in which the claims are
    // expected. Keys past the 450th get no balance and no claim.
    for (const auto& item : birth) {
        if (addresses.size() == 450) break;
        addresses.push_back(CBase58Address(CTxDestination(item.first)).ToString());
        SetBalance(h, addresses.back(), 10 * COIN);
    }
    const COutPoint candyOut = PutCandy(gold, 100000000, 1, h, 450000 * COIN);
    // The entry names the same outpoint as the stored candy, so claiming that candy can take it
    // off the list.
    const CCandy_BlockTime_Info listed{gold, CAssetData(), 100000000, 1, candyOut, NOW, h};
    {
        LockGuard<Mutex> lock(cs_availableCandy);
        g_vAvailableCandy = {listed};
    }

    const std::string args = "[\"" + gold.ToHex() + "\"]";
    const UniValue reply = Call("getcandy", args);
    ASSERT_EQ(reply.size(), 450u);
    std::vector<std::string> order;
    std::map<std::string, int> perTx;
    for (size_t i = 0; i < reply.size(); i++) {
        const std::string txid = find_value(reply[i], "txId").get_str().substr(0, 64);
        // A transaction is noted at its first claim, so order follows the reply and order[0] is
        // the first batch.
        if (perTx[txid]++ == 0) order.push_back(txid);
    }
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(perTx[order[0]], 200);
    EXPECT_EQ(perTx[order[1]], 200);
    EXPECT_EQ(perTx[order[2]], 50);
    // In key-id order: the first batch pays the lowest 200 keys.
    const std::map<std::string, CAmount> paid = Claimed(reply);
    EXPECT_EQ(paid.size(), 450u);
    for (size_t i = 0; i < 200; i++) {
        CTxDestination dest;
        bool fInFirst = false;
        for (const CTxOut& out : wallet->LookupWalletTx(uint256S(order[0]))->tx.vout) {
            // One match is enough, so other outputs of the transaction, such as change, do not
            // matter.
            fInFirst |= ExtractScriptDestination(out.scriptPubKey, dest) && CBase58Address(dest).ToString() == addresses[i];
        }
        EXPECT_TRUE(fInFirst) << i;
    }
    // The claimed candy leaves the wallet's list.
    EXPECT_EQ(find_value(getavailablecandylist(JsonParams("[]"), false), "candyList").size(), 0u);

    // Once the claims wait in the pool a second call has nothing left to send.
    PoolReplyTxs(reply);
    EXPECT_EQ(Call("getcandy", args).size(), 0u);
}

// Two kinds of trouble are told apart: a share larger than the rest is passed over and the run
// goes on, while a missing coin total ends the run with an error.
TEST_F(RpcCandyTest, AShareTheRestCannotPayIsSkippedAndALaterFailureKeepsTheSentClaims)
{
    const int32_t h = 1100000;
    Tip(h + 3000);
    // 30 units are left of 1,000: key 0's share of 50 would pass them, key 1's 20 fits.
    const COutPoint candy = PutCandy(gold, 1000, 1, h, 100 * COIN);
    // Key 0 comes to 1,000 x 5 / 100 = 50 units. Skipping it must neither end the run nor use up
    // any of the 30 that key 1 is paid from.
    ASSERT_TRUE(db->WriteGetCandyCountIndex(CGetCandyCount_IndexKey(gold, candy), 970));
    SetBalance(h, Address(0), 5 * COIN);
    SetBalance(h, Address(1), 2 * COIN);
    const std::string args = "[\"" + gold.ToHex() + "\"]";
    EXPECT_EQ(Claimed(Call("getcandy", args)), (std::map<std::string, CAmount>{{Address(1), 20}}));

    // Two candies; the one after the claimed one has no stored total: the claims sent stay in the reply.
    const uint256 tin = WriteAsset("tin", 4, 1000000000000);
    const COutPoint a = PutCandy(tin, 1000, 1, h + 10, 100 * COIN);
    const COutPoint b = PutCandy(tin, 1000, 1, h + 11, 0);
    SetBalance(h + 10, Address(2), 10 * COIN);
    SetBalance(h + 11, Address(2), 10 * COIN);
    // Outpoint order follows the transaction hashes, so it is not known beforehand which candy
    // comes first. If b does, the total moves from h + 10 to h + 11. Either way the first candy
    // pays 1,000 x 10 / 100 = 100 units and the second one fails.
    if (b < a) {
        // The first in outpoint order must be the one that can be claimed.
        ASSERT_TRUE(db->WriteCandyHeightTotalAmount(h + 11, 100 * COIN));
        ASSERT_TRUE(db->EraseCandyHeightTotalAmounts({h + 10}));
    }
    const UniValue reply = Call("getcandy", "[\"" + tin.ToHex() + "\"]");
    ASSERT_EQ(reply.size(), 2u);
    EXPECT_EQ(Claimed(reply), (std::map<std::string, CAmount>{{Address(2), 100}}));
    const UniValue& error = find_value(reply[1], "error");
    ASSERT_TRUE(error.isObject());
    EXPECT_EQ(find_value(error, "code").get_int(), -623);
    EXPECT_EQ(find_value(error, "message").get_str(), "Error: get all address vesk amount failed");

    // With nothing sent first the failure is the reply.
    const uint256 lead = WriteAsset("lead", 4, 1000000000000);
    PutCandy(lead, 1000, 1, h + 12, 0);
    SetBalance(h + 12, Address(2), 10 * COIN);
    EXPECT_EQ(Outcome("getcandy", "[\"" + lead.ToHex() + "\"]"),
              std::make_pair(-623, std::string("Error: get all address vesk amount failed")));
    EXPECT_EQ(Outcome("getcandy", "[\"" + WriteAsset("zinc", 4, 1000000000000).ToHex() + "\"]"),
              std::make_pair(-622, std::string("Non-existent asset candy")));
}

// Arguments are refused one at a time, then the funds and the number of puts are tested. 65537 is
// 1 modulo 65536, so a check made after narrowing the months to 16 bits would let it through. The
// amounts lie one smallest unit, 0.0001, outside the range.
TEST_F(RpcCandyTest, PutCandyChecksItsArgumentsAndCountsThePooledPuts)
{
    Fund(0, 150, &gold, 20000000000); // 2,000,000 units at the admin address
    const std::string id = "\"" + gold.ToHex() + "\"";
    const struct {
        std::string args;
        int code;
        const char* message;
    } cases[] = {
        {id + ",100000,0", -613, "Invalid candy expired (min: 1, max: 3)"},
        {id + ",100000,4", -613, "Invalid candy expired (min: 1, max: 3)"},
        {id + ",100000,65537", -613, "Invalid candy expired (min: 1, max: 3)"},
        // A total of 100,000,000 units of 4 decimals: 100,000 .. 10,000,000 units.
        {id + ",99999.9999,1", -611, "Candy amount out of range (min: 0.001 * total, max: 0.1 * total)"},
        {id + ",10000000.0001,1", -611, "Candy amount out of range (min: 0.001 * total, max: 0.1 * total)"},
        {id + ",100000,1,\"" + std::string(501, 'r') + "\"", -614, "Invalid remarks"},
        {"\"" + std::string(64, '0') + "\",600,1", -616, "Non-existent asset id"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.substr(0, 80));
        EXPECT_EQ(Outcome("putcandy", "[" + c.args + "]"), std::make_pair(c.code, std::string(c.message)));
    }
    // The asset's coins are at key 1, not at the admin address.
    const uint256 tin = WriteAsset("tin", 4, 1000000000000);
    Fund(0, 150, &tin, 20000000000, 1);
    EXPECT_EQ(Outcome("putcandy", "[\"" + tin.ToHex() + "\",100000,1]"),
              std::make_pair(-620, std::string("Insufficient admin's asset funds")));

    // Four mined and one pooled: the fifth passes, the sixth is refused.
    for (int i = 0; i < 4; i++) PutCandy(gold, 1000000, 1, 100, 0);
    const UniValue fifth = Call("putcandy", "[" + id + ",100000,3,\"  fifth  \"]");
    const CWalletTx* wtx = wallet->LookupWalletTx(uint256S(find_value(fifth, "txId").get_str()));
    ASSERT_NE(wtx, nullptr);
    bool fCandyOut = false;
    // 100,000 units with 4 decimals are 1,000,000,000 smallest units, all in one output to the
    // candy address.
    for (const CTxOut& out : wtx->tx.vout) fCandyOut |= out.scriptPubKey == FixedAddressScript(g_strCandyAddress) && out.nValue == 1000000000;
    EXPECT_TRUE(fCandyOut);
    Pool(wtx->tx);
    EXPECT_EQ(Outcome("putcandy", "[" + id + ",100000,1]"), std::make_pair(-611, std::string("put candy times used up")));
}

// The scanner's address list must hold the wallet's own keys and leave out an address from
// elsewhere.
TEST_F(RpcCandyTest, TheLoadedWalletStartsTheScannerWithItsKeyAddresses)
{
    std::vector<std::string> addresses;
    {
        LockGuard<RecursiveMutex> chainLock(g_chainLock);
        LockGuard<RecursiveMutex> walletLock(wallet->cs_wallet);
        addresses = WalletCandyAddresses(*wallet);
    }
    for (int i = 0; i < 3; i++) EXPECT_NE(std::find(addresses.begin(), addresses.end(), Address(i)), addresses.end()) << i;
    EXPECT_EQ(std::find(addresses.begin(), addresses.end(), Foreign()), addresses.end());

    // Without the wallet's sources there is no scanner; with them it starts, and waits for the sync.
    boost::thread_group group;
    // Clearing the sources first makes sure that the refusal below is due to the missing wallet.
    InstallWalletCandySources(nullptr, false);
    EXPECT_FALSE(StartAllCandyScanner(group));
    InstallWalletCandySources(wallet.get(), false);
    EXPECT_TRUE(HasCandyWallet());
    EXPECT_TRUE(StartAllCandyScanner(group));
    // The scanner's thread is interrupted and joined before the sources are cleared, so it cannot
    // be using the wallet at that moment.
    group.interrupt_all();
    group.join_all();
    InstallWalletCandySources(nullptr, false);
    EXPECT_FALSE(HasCandyWallet());
}

} // namespace

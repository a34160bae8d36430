/*
 * Runs the candy RPC commands against a database and globals filled by hand, and compares their
 * JSON or their error code and message. The fixture registers one asset, and Candy adds a
 * transaction to the chain together with its claim rows, so that a query can join the two. Calls
 * that should fail go through Outcome, which turns them into a pair to compare. The last test
 * drives the candy scanner's global state instead, so its steps depend on their order and it
 * empties the shared list when done.
 */
#include <rpc/commands.h>

#include <appchain/appregistry.h>
#include <candy/candyscan.h>
#include <candy/candytables.h>
#include <key/base58.h>
#include <storage/blocktree.h>
#include <test/fixtures/asset_registry_fixture.h>
#include <test/fixtures/environment.h>
#include <test/fixtures/index_chain_fixture.h>
#include <test/fixtures/policy_fixture.h>
#include <test/fixtures/rpc_outcome.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

/**
 * The candy queries on the in-memory regtest chain (tip 199) over a block-tree database in
 * memory with an asset of 4 decimals, and candy transactions in the coins at heights the test gives.
 */
class CandyQueriesTest : public IndexChainTest
{
protected:
    void SetUp() override
    {
        // The chain comes up before the registry and its database; TearDown takes them down in the
        // reverse order.
        IndexChainTest::SetUp();
        registry = std::make_unique<AssetRegistryScope>("candyqueries-memory");
        db = registry->db.get();
        CAssetData asset;
        asset.shortName = "gold";
        asset.decimals = 4;
        asset.totalAmount = 1000000000000;
        assetId = HashAssetIssue(asset, SER_GETHASH, TX_PROTOCOL_VERSION);
        ASSERT_TRUE(db->WriteAssetInfoIndex({{assetId, CAssetId_AssetInfo_IndexValue(Holder(0), asset, 10)}}));
    }
    void TearDown() override
    {
        registry.reset();
        IndexChainTest::TearDown();
    }

    static std::string Holder(int i) { return CBase58Address(CTxDestination(FixedKey(40 + i).DerivePubKey().GetID())).ToString(); }
    /** A candy mined at nHeight; each of the addresses claimed nAmount of it. */
    COutPoint Candy(int32_t nHeight, const std::vector<std::string>& claimers, int64_t nAmount)
    {
        const COutPoint out(AddChainTx({CTxOut(1, p2sh)}, nHeight).GetHash(), 0);
        std::vector<std::pair<CGetCandy_IndexKey, CGetCandy_IndexValue>> claims;
        for (const std::string& address : claimers) {
            // The address is part of the key, so two claimers of one candy make two rows. The
            // claim is dated ten blocks after the candy: one mined at 100 is claimed at 110.
            claims.push_back({CGetCandy_IndexKey(assetId, out, address), CGetCandy_IndexValue(nAmount, nHeight + 10, NumberedHash(1), 1)});
        }
        EXPECT_TRUE(db->WriteGetCandyIndex(claims));
        return out;
    }
    static std::pair<int, std::string> Outcome(UniValue (*command)(const UniValue&, bool), const std::string& params)
    {
        return CallOutcome([&] { command(JsonParams(params), false); });
    }

    std::unique_ptr<AssetRegistryScope> registry;
    // Borrowed from registry, which owns the database: it must not be used once TearDown has reset
    // registry.
    CBlockIndexDB* db = nullptr;
    uint256 assetId;
};

TEST_F(CandyQueriesTest, CandyHeightsAreListedInOrderOrNotAtAll)
{
    EXPECT_EQ(find_value(getallcandyheight(JsonParams("[]"), false), "heightList").write(), "[]");
    // Written out of order, with values that tell numeric order from byte order. Their lowest
    // bytes are 0xab, 0xc2 and 0x35, so sorting by the low byte first would list 3179317, 945067,
    // 943810, the exact reverse of what is expected.
    for (int h : {945067, 943810, 3179317}) ASSERT_TRUE(db->WriteCandyHeightTotalAmount(h, 1000));
    const UniValue reply = getallcandyheight(JsonParams("[]"), false);
    EXPECT_EQ(find_value(reply, "heightList").write(), "[943810,945067,3179317]");
    // Without the database there is no list to give, not an empty one.
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        g_pBlockIndexDB = nullptr;
    }
    EXPECT_EQ(Outcome(getallcandyheight, "[]").first, -32603);
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        // The checks in between are EXPECTs, which do not leave the test on failure, so the
        // pointer is put back even then.
        g_pBlockIndexDB = db;
    }
    EXPECT_EQ(Outcome(getallcandyheight, "[1]").first, -1);
}

TEST_F(CandyQueriesTest, TheClaimsOfEachCandyFollowItsBlockTime)
{
    const COutPoint a = Candy(100, {Holder(1), Holder(2)}, 12345);
    const COutPoint b = Candy(150, {Holder(2)}, 50000);
    Candy(199, {Holder(1)}, 7); // at the tip: not reported yet
    // The blanks inside the quotes are deliberate: the command has to accept an id with spaces
    // around it.
    const std::string id = "\" " + assetId.ToHex() + " \"";

    const UniValue all = getaddresscandylist(JsonParams("[" + id + "]"), false);
    // The reply repeats its keys, and a lookup by name would find just the first pair. The entries
    // are therefore read by position: times at 0 and 2, details at 1 and 3.
    ASSERT_EQ(all.getKeys(), (std::vector<std::string>{"candyBlockTime", "details", "candyBlockTime", "details"}));
    // The candies in outpoint order, each with the time of its block.
    const bool fAFirst = a < b;
    const UniValue& first = all[fAFirst ? 1 : 3];
    const UniValue& second = all[fAFirst ? 3 : 1];
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        EXPECT_EQ(all[fAFirst ? 0 : 2].get_int64(), chainActive[100]->GetBlockTime());
        EXPECT_EQ(all[fAFirst ? 2 : 0].get_int64(), chainActive[150]->GetBlockTime());
    }
    ASSERT_EQ(first.size(), 2u);
    // Both claims of this candy have the same amount, so it does not matter which is listed first.
    // With 4 decimals 12345 reads 1.2345.
    EXPECT_EQ(find_value(first[0], "candyAmount").get_str(), "1.2345");
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(find_value(second[0], "veskAddress").get_str(), Holder(2));
    EXPECT_EQ(find_value(second[0], "candyAmount").get_str(), "5.0000");

    // With an address given, a candy that address never claimed drops out whole, time included: b
    // was claimed by Holder(2) alone, so one pair is left.
    const UniValue one = getaddresscandylist(JsonParams("[" + id + ",\"" + Holder(1) + "\"]"), false);
    ASSERT_EQ(one.getKeys(), (std::vector<std::string>{"candyBlockTime", "details"}));
    EXPECT_EQ(find_value(one[1][0], "veskAddress").get_str(), Holder(1));

    EXPECT_EQ(Outcome(getaddresscandylist, "[" + id + ",\"not an address\"]"), std::make_pair(-8, std::string("Invalid address")));
    // Sixty-four zeros are well-formed hex, so the call gets past parsing and fails on looking up
    // the asset.
    EXPECT_EQ(Outcome(getaddresscandylist, "[\"" + std::string(64, '0') + "\"]"), std::make_pair(-616, std::string("Non-existent asset id")));
}

TEST_F(CandyQueriesTest, AnAddressAmountNeedsAHeightAnAddressAndTheTables)
{
    ScopedTempDir dir;
    // The directory is new and empty, so a well-formed request finds no amounts and ends in the
    // "No vesk" error.
    SetHeightDirectoryForTesting(dir.Path());
    const struct {
        std::string params;
        int code;
        const char* message;
    } cases[] = {
        {"[0,\"" + Holder(1) + "\"]", -8, "Invalid height"},
        {"[-5,\"not an address\"]", -8, "Invalid height"},
        {"[700,\"not an address\"]", -5, "Invalid address"},
        {"[700,\"" + Holder(1) + "\"]", -8, "No vesk or total vesk available about specified address and height"},
        {"[700]", -1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params);
        const auto outcome = Outcome(getaddressamountbyheight, c.params);
        EXPECT_EQ(outcome.first, c.code);
        // A null message means that just the code is compared, as for the call with too few
        // parameters.
        if (c.message != nullptr) {
            EXPECT_EQ(outcome.second, c.message);
        }
    }
    // The override is global, so it is dropped here, before dir goes out of scope.
    SetHeightDirectoryForTesting(boost::filesystem::path());
}

TEST_F(CandyQueriesTest, TheAvailableListIsTheScannersCopy)
{
    const auto listSize = [] { return find_value(getavailablecandylist(JsonParams("[]"), false), "candyList").size(); };
    // Without a wallet no scan runs: the empty list at once.
    EXPECT_EQ(listSize(), 0u);
    // With one the scan's first pass is awaited; a pass that finds nothing ends the wait.
    CCandyScanSources sources;
    sources.walletAddresses = [](std::vector<std::string>& out) { out = {"yhaiowukyt5D5b7wqA5uJDYNpMza13RFz7"}; };
    SetCandyScanSources(sources);
    // Forgets what earlier scans left behind, so that the first pass counts as still to come.
    ResetAllCandyScanForTesting();
    const std::pair<int, std::string> busy(-528, "Collecting available candy list, please wait...");
    EXPECT_EQ(Outcome(getavailablecandylist, "[]"), busy);
    // The wait for the masternode sync says so, under the same code; past it the other text.
    bool fHalfway = false;
    // The lambda refers to the local flag, so these sources must not stay installed after the
    // test; the empty ones set further down replace them. Flipping the flag changes the next
    // answer without installing the sources again.
    sources.syncHalfDone = [&fHalfway] { return fHalfway; };
    SetCandyScanSources(sources);
    EXPECT_EQ(Outcome(getavailablecandylist, "[]"),
              std::make_pair(-528, std::string("Collecting available candy list, please wait... (waiting for the "
                                               "masternode sync to come halfway: see mnsync status)")));
    fHalfway = true;
    EXPECT_EQ(Outcome(getavailablecandylist, "[]"), busy);
    CAssetData asset;
    asset.decimals = 6;
    // Six decimals, unlike the 4 of the registered asset with the same id: 1234567 must read
    // 1.234567, where the registered asset would give 123.4567.
    const CCandy_BlockTime_Info listed{assetId, asset, 1234567, 2, COutPoint(NumberedHash(5), 1), 1700000123, 1100000};
    // What a pass has listed so far is not the list yet.
    {
        LockGuard<Mutex> lock(cs_availableCandy);
        g_vAvailableCandy = {listed};
    }
    EXPECT_EQ(Outcome(getavailablecandylist, "[]"), busy);
    {
        LockGuard<Mutex> lock(cs_availableCandy);
        g_vAvailableCandy.clear();
    }
    // This call is the pass that is being waited for. It returns false as it finds nothing, and
    // the next query answers with an empty list instead of the busy error.
    EXPECT_FALSE(GetAllCandyInfo());
    EXPECT_EQ(listSize(), 0u);
    // Empty sources mean no wallet again, so the query does not wait and returns whatever the
    // shared list holds, here the entry planted below.
    SetCandyScanSources(CCandyScanSources());
    ResetAllCandyScanForTesting();
    {
        LockGuard<Mutex> lock(cs_availableCandy);
        g_vAvailableCandy = {listed};
    }
    const UniValue reply = getavailablecandylist(JsonParams("[]"), false);
    {
        LockGuard<Mutex> lock(cs_availableCandy);
        // The list is a global, so it is emptied before the checks, where a failed ASSERT would
        // leave the test early.
        g_vAvailableCandy.clear();
    }
    const UniValue& list = find_value(reply, "candyList");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(find_value(list[0], "putTime").get_int64(), 1700000123);
    EXPECT_EQ(find_value(list[0], "assetId").get_str(), assetId.ToHex());
    // In the decimals of the entry's own asset.
    EXPECT_EQ(find_value(list[0], "assetCandyAmount").get_str(), "1.234567");
    EXPECT_EQ(find_value(list[0], "candyExpired").get_int(), 2);
    EXPECT_EQ(Outcome(getavailablecandylist, "[1]").first, -1);
}

} // namespace

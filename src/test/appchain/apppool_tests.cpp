/*
 * These tests follow app payloads from the bytes in an output's vReserve, through the pool's
 * payload decoder, into the mempool's app indexes and out again through the registry lookups.
 * Coins are first funded in a view cache, then transactions are put into a CTxMemPool without
 * validation and its indexes are filled by hand. The lookups are asked with the pool flag on or
 * off, and again after RemoveTx, which has to undo what the indexes gained. The lookups and claim
 * tests are installed as globals before a test body runs and reset after it.
 */
#include <appchain/apppool.h>

#include <app/codec.h>
#include <app/identifiers.h>
#include <app/payload.h>
#include <app/registry.h>
#include <candy/candyrules.h>
#include <key/base58.h>
#include <appchain/appregistry.h>
#include <node/txverify.h>
#include <script/standard.h>
#include <storage/coins.h>
#include <test/fixtures/app_fixture.h>
#include <test/fixtures/key_fixture.h>
#include <test/fixtures/policy_fixture.h>

#include <list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The reserve is taken by value and moved in, so a caller can pass a temporary from one of the
// Fill functions or a vector it still needs.
CTxOut PayloadOut(const CScript& script, std::vector<unsigned char> reserve, CAmount value = 0)
{
    CTxOut out(value, script);
    out.vReserve = std::move(reserve);
    return out;
}

// Joins the registry fixture's database with a CTxMemPool of its own, so lookups see entries that
// the pool indexed itself.
class AppPoolTest : public EllipticCurveTest, public AppRegistryFixture
{
protected:
    void SetUp() override
    {
        // Comes first because g_strCandyAddress is read later, both by the decoder test and when
        // candy outputs are built.
        ASSERT_TRUE(SelectFixedAddresses("main"));
        InstallAppPoolLookups(pool);
        CCandyClaimTests claimTests;
        // With these two hooks set, the pool can tell an input that merely names a candy from one
        // that spends its coin. The consistency test below depends on that difference.
        claimTests.IsUncheckedClaimInput = &IsUncheckedCandyClaimInput;
        claimTests.IsCandyPoolClaim = &IsCandyPoolClaimSpend;
        g_candyClaimTests.Set(claimTests);
    }
    void TearDown() override
    {
        // The globals outlive the test while the pool is a member of it. Without these resets the
        // next test in the process could reach a pool that has been destroyed.
        g_candyClaimTests.Reset();
        g_appPoolLookup.Reset();
        g_poolPayloadDecoder.Reset();
    }

    /** A chain output the view resolves. */
    COutPoint Fund(const CTxOut& out)
    {
        // Makes up a parent transaction for the output and records it in the view at height 100.
        // Its input hash is 32 copies of nextId, so two calls with equal outputs still give
        // different outpoints. The counter is one byte, so a test has 255 distinct values before
        // it wraps to zero.
        CMutableTransaction m;
        m.vin.emplace_back(uint256::FromBytes(std::vector<unsigned char>(32, nextId++)).value(), 0);
        m.vout.push_back(out);
        const CTransaction tx(m);
        CCoinsEditHandle coins = view.EditNewCoins(tx.GetHash());
        coins->FromTransaction(tx, 100);
        return COutPoint(tx.GetHash(), 0);
    }

    // Adds the transaction with no validation, so a test can pool payloads the app rules have not
    // approved. The entry goes in first and the app indexes after it, and each index function is
    // called whatever the payload is. The transaction is returned because callers need its hash
    // and pass it to RemoveTx.
    CTransaction AddToPool(const std::vector<COutPoint>& ins, const std::vector<CTxOut>& outs)
    {
        CMutableTransaction m;
        m.nVersion = 103;
        for (const COutPoint& in : ins) m.vin.emplace_back(in);
        m.vout = outs;
        const CTransaction tx(m);
        const CTxPoolEntry e(tx, 10000, 1000, 0.0, 10, true, 0, false, 1, CRelativeLockCache());
        // EXPECT rather than ASSERT, since gtest's fatal assertions can only be used in functions
        // returning void.
        EXPECT_TRUE(pool.AddEntryUnchecked(tx.GetHash(), e, view));
        pool.AddAppRegistrations(e, view);
        pool.AddAppTxs(e, view);
        pool.AddAuths(e, view);
        pool.AddAssetIssues(e, view);
        pool.AddAssetTxs(e, view);
        pool.AddGetCandies(e, view);
        pool.AddGetCandyCounts(e, view);
        return tx;
    }

    // Hides the pool member that AppRegistryFixture has under the same name. In these tests "pool"
    // means this mempool, not the fixture's object with its directly writable maps.
    CTxMemPool pool{CFeePerKb(10000)};
    // Nothing is written to this backing view, so the coins found are those Fund put into the
    // cache. It is declared before the cache that points to it and is therefore destroyed after
    // it.
    CCoinsView base;
    CCoinsViewCache view{&base};
    const CScript holder = BuildScriptForDestination(FixedKey(61).DerivePubKey().GetID());
    unsigned char nextId = 1;
};

// Encodes one body per command with the matching Fill function and checks that the decoder hands
// back the command and the asset id the indexes use.
TEST_F(AppPoolTest, DecoderReadsEachCommandsBody)
{
    const CAppPayloadDecoder decoder;
    const uint256 assetId = uint256::FromBytes(std::vector<unsigned char>(32, 0x5A)).value();
    const uint256 appId = uint256::FromBytes(std::vector<unsigned char>(32, 0x17)).value();
    CAppData app;
    app.appName = "Garden";
    CAuthData auth;
    auth.setType = 1;
    auth.userAddress = "user-address";
    auth.auth = 1005;
    CAssetData asset;
    asset.shortName = "OAK";
    asset.assetName = "Oak token";
    CCommonData common;
    common.assetId = assetId;
    CPutCandyData put;
    put.assetId = assetId;
    CGetCandyData claim;
    claim.assetId = assetId;
    claim.amount = 4321;

    struct Case {
        std::vector<unsigned char> reserve;
        uint32_t command;
        uint256 assetId;
    };
    // Registration and authorisation carry no asset, so a null id is expected. An issue has no id
    // in its body either: the decoder has to derive the same hash as HashAssetIssue. The other
    // three read the id straight from the body.
    const Case cases[] = {
        {FillRegisterData("admin", CAppHeader(1, appId, REGISTER_APP_CMD), app), REGISTER_APP_CMD, uint256()},
        {FillAuthData("admin", CAppHeader(1, appId, ADD_AUTH_CMD), auth), ADD_AUTH_CMD, uint256()},
        {FillIssueData(CAppHeader(1, AssetAppId(), ISSUE_ASSET_CMD), asset), ISSUE_ASSET_CMD, HashAssetIssue(asset, 4, 70210)},
        {FillCommonData(CAppHeader(1, AssetAppId(), TRANSFER_ASSET_CMD), common), TRANSFER_ASSET_CMD, assetId},
        {FillPutCandyData(CAppHeader(1, AssetAppId(), PUT_CANDY_CMD), put), PUT_CANDY_CMD, assetId},
        {FillGetCandyData(CAppHeader(1, AssetAppId(), GET_CANDY_CMD), claim), GET_CANDY_CMD, assetId},
    };
    for (const Case& c : cases) {
        // A new payload for each case, so a field left over from the previous command cannot
        // satisfy the check.
        CPoolPayload payload;
        ASSERT_TRUE(decoder.Decode(PayloadOut(holder, c.reserve), payload)) << c.command;
        EXPECT_EQ(payload.nCommand, c.command);
        EXPECT_EQ(payload.assetId, c.assetId) << c.command;
    }
    CPoolPayload payload;
    ASSERT_TRUE(decoder.Decode(PayloadOut(holder, cases[0].reserve), payload));
    EXPECT_EQ(payload.appId, appId);
    EXPECT_EQ(payload.appData.appName, "Garden");
    // The same payload object is decoded into again, so the fields of one command are checked
    // before the next decode.
    ASSERT_TRUE(decoder.Decode(PayloadOut(holder, cases[1].reserve), payload));
    EXPECT_EQ(payload.authUser, "user-address");
    EXPECT_EQ(payload.nAuth, 1005u);
    ASSERT_TRUE(decoder.Decode(PayloadOut(holder, cases[5].reserve), payload));
    EXPECT_EQ(payload.candyAmount, 4321);

    // No payload, a body cut short, a remark: nothing for the indexes.
    std::vector<unsigned char> cut = cases[2].reserve;
    // Three bytes off the end leave the header whole and the issue body incomplete.
    cut.resize(cut.size() - 3);
    const std::vector<std::vector<unsigned char>> refused = {
        {}, cut, FillTransferVeskData(CAppHeader(1, TransferAppId(), TRANSFER_VESK_CMD), "thanks")};
    for (const auto& reserve : refused) EXPECT_FALSE(decoder.Decode(PayloadOut(holder, reserve), payload));
    EXPECT_EQ(decoder.CandyAddress(), g_strCandyAddress);
}

// The database gets no row for this asset, so whatever the lookups find with the flag on comes
// from the pool.
TEST_F(AppPoolTest, PendingIssueIsSeenByTheRegistryWithThePoolOnly)
{
    CAssetData asset;
    asset.shortName = "OAK";
    asset.assetName = "Oak token";
    const uint256 assetId = HashAssetIssue(asset, 4, 70210);
    const CTransaction issue =
        AddToPool({Fund(CTxOut(100000, holder))}, {PayloadOut(holder, FillIssueData(CAppHeader(1, AssetAppId(), ISSUE_ASSET_CMD), asset), 1000)});

    // The issue says "OAK" and "Oak token". Asking in other letter case shows that pending names
    // are compared without regard to case, as mined ones are.
    EXPECT_TRUE(AssetShortNameExists("oak", true));
    EXPECT_TRUE(AssetNameExists("OAK TOKEN", true));
    EXPECT_TRUE(AssetIdExists(assetId, true));
    EXPECT_FALSE(AssetShortNameExists("oak", false));
    CAssetId_AssetInfo_IndexValue info;
    ASSERT_TRUE(GetAssetInfoByAssetId(assetId, info, true));
    EXPECT_EQ(info.assetData.assetName, "Oak token");
    std::vector<COutPoint> outs;
    EXPECT_TRUE(GetAssetTxsByAssetId(assetId, ASSET_TX_CLASS_ISSUE, outs, true));
    EXPECT_EQ(outs, (std::vector<COutPoint>{COutPoint(issue.GetHash(), 0)}));

    std::list<CTransaction> removed;
    // Removal has to release the name and the asset record as well, or an issue dropped from the
    // pool would keep its names taken.
    pool.RemoveTx(issue, removed);
    EXPECT_FALSE(AssetShortNameExists("oak", true));
    EXPECT_FALSE(GetAssetInfoByAssetId(assetId, info, true));
}

// Adds a candy output and claims on it. The asset itself is not registered, which is enough here
// because AddToPool runs no app rules.
class CandyClaimPoolTest : public AppPoolTest
{
protected:
    // The amount goes into the payload and the output value alike, so both agree.
    CTxOut ClaimOut(int64_t amount, const CScript& to) const
    {
        CGetCandyData claim;
        claim.assetId = assetId;
        claim.amount = amount;
        return PayloadOut(to, FillGetCandyData(CAppHeader(1, AssetAppId(), GET_CANDY_CMD), claim), amount);
    }
    COutPoint PutCandy()
    {
        // Built at call time, after SetUp has selected the addresses. The output has to pay the
        // candy address to be recognised as a candy.
        const CScript candyScript = BuildScriptForDestination(CBase58Address(g_strCandyAddress).GetDestination());
        CPutCandyData put;
        put.assetId = assetId;
        put.amount = 100000;
        return Fund(PayloadOut(candyScript, FillPutCandyData(CAppHeader(1, AssetAppId(), PUT_CANDY_CMD), put), 100000));
    }

    const uint256 assetId = uint256::FromBytes(std::vector<unsigned char>(32, 0x5A)).value();
    const CScript other = BuildScriptForDestination(FixedKey(62).DerivePubKey().GetID());
};

// Two holders name the same candy outpoint, which an ordinary coin would not allow. The pool's
// total must be 300 + 200 = 500, while the amount kept per address stays separate.
TEST_F(CandyClaimPoolTest, PendingClaimsOfOneCandyAddUp)
{
    const COutPoint candy = PutCandy();
    auto claimOut = [&](int64_t amount, const CScript& to) { return ClaimOut(amount, to); };
    // Claims are looked up by address string, so the holder's script is turned into one first.
    std::string holderAddress;
    ASSERT_TRUE(GetTxOutAddress(CTxOut(0, holder), &holderAddress));
    const CTransaction first = AddToPool({Fund(CTxOut(5000, holder)), candy}, {claimOut(300, holder)});
    const CTransaction second = AddToPool({Fund(CTxOut(5000, other)), candy}, {claimOut(200, other)});

    // Starting at -1 shows that the zero expected for the chain was really written by the call.
    int64_t nChain = -1, nPool = -1;
    ASSERT_TRUE(GetGetCandyTotalAmount(assetId, candy, nChain, nPool, true));
    EXPECT_EQ(nChain, 0);
    EXPECT_EQ(nPool, 500); // both pending claims, not the first alone
    int64_t nClaim = 0;
    ASSERT_TRUE(GetGetCandyIndexValue(assetId, candy, holderAddress, nClaim, true));
    EXPECT_EQ(nClaim, 300);
    // With the pool left out there is no claim by this address, which is reported as a failure and
    // not as an amount of zero.
    EXPECT_FALSE(GetGetCandyIndexValue(assetId, candy, holderAddress, nClaim, false));

    std::list<CTransaction> removed;
    // Each removal takes off its own claim only: 500 falls to 200 and then to 0. The last lookup
    // still succeeds, since a candy without claims has a valid total of zero.
    pool.RemoveTx(first, removed);
    ASSERT_TRUE(GetGetCandyTotalAmount(assetId, candy, nChain, nPool, true));
    EXPECT_EQ(nPool, 200);
    pool.RemoveTx(second, removed);
    ASSERT_TRUE(GetGetCandyTotalAmount(assetId, candy, nChain, nPool, true));
    EXPECT_EQ(nPool, 0);
}

// Claims name the candy's output without spending it, so the pool's own check must not ask for a
// spender record of it, while every other input keeps its record.
TEST_F(CandyClaimPoolTest, PendingClaimsPassThePoolsConsistencyCheck)
{
    const COutPoint candy = PutCandy();
    // Kept in a variable because its spender record is looked up below.
    const COutPoint firstFunds = Fund(CTxOut(5000, holder));
    const CTransaction first = AddToPool({firstFunds, candy}, {ClaimOut(300, holder)});
    const CTransaction second = AddToPool({Fund(CTxOut(5000, other)), candy}, {ClaimOut(200, other)});
    // The rate is set before the first call because it governs whether the check runs.
    pool.SetCheckRate(CheckRateFromOption(1));
    pool.CheckConsistency(view, 200);
    {
        // mapNextTx is read directly, so the pool's lock is held. The block releases it before the
        // removal below.
        LockGuard<RecursiveMutex> lock(pool.poolLock);
        // Fatal on purpose: at() on the next line would throw if the record were missing.
        ASSERT_EQ(pool.mapNextTx.count(firstFunds), 1u);
        EXPECT_EQ(pool.mapNextTx.at(firstFunds).ptx->GetHash(), first.GetHash());
        // The map has room for one spender per outpoint, and two pending claims name this one.
        EXPECT_EQ(pool.mapNextTx.count(candy), 0u);
    }

    std::list<CTransaction> removed;
    // Dropping one claim must not pull out the other, although both name the same candy.
    pool.RemoveTx(first, removed);
    pool.CheckConsistency(view, 200);
    EXPECT_TRUE(pool.HasTransaction(second.GetHash()));
}

} // namespace

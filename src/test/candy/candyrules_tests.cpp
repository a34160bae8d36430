/*
 * Tests the rules for putting out and claiming candy. The first tests call the plain functions for
 * the claim window, the share and the running total. The rest send whole transactions through
 * CheckAppTransaction, with coins in a view, assets and candies in the database, and balances
 * supplied by lambdas that read the fixture's members. A test steers the outcome by changing those
 * members between calls. Accepted claims pile up in one map as they would within a block, so a
 * test that wants a fresh block clears it.
 */
#include <candy/candyrules.h>

#include <app/codec.h>
#include <app/identifiers.h>
#include <app/payload.h>
#include <consensus/forkconsensus.h>
#include <key/base58.h>
#include <appchain/appregistry.h>
#include <node/txverify.h>
#include <script/standard.h>
#include <storage/coins.h>
#include <test/fixtures/app_fixture.h>
#include <test/fixtures/key_fixture.h>
#include <test/fixtures/mined_coins_fixture.h>
#include <test/fixtures/policy_fixture.h>
#include <util/tinyformat.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr CAmount COINS = ZELLS_PER_COIN;
// Claim windows are counted differently from this height on: a candy put out before it waits 576
// blocks, one put out at it waits 2880.
constexpr int32_t V = g_nStartVPOSHeight;

// The rows come in pairs on either side of a limit, so a shift of one block in the wait or the
// expiry fails a case.
TEST(CandyClaimWindow, OpensAfterADayAndClosesAfterTheMonths)
{
    const int32_t H = 900000;
    // Fields are the candy's height, the height asked about and the months. Blocks beyond V count
    // five for one. A candy at V - 100 has 476 of its 576 waiting blocks left at V, so it opens at
    // V + 476 * 5 = V + 2380. One at V - 17000 has 280 of its 17280 left and stays open up to V +
    // 1400.
    struct Case {
        int32_t h, n, m;
        CandyWindow expected;
    } cases[] = {
        {H, H + 575, 1, CandyWindow::WAIT},
        {H, H + 576, 1, CandyWindow::OPEN},
        {H, H + 17280, 1, CandyWindow::OPEN},
        {H, H + 17281, 1, CandyWindow::EXPIRED},
        {V - 100, V + 2379, 1, CandyWindow::WAIT},
        {V - 100, V + 2380, 1, CandyWindow::OPEN},
        // Expiry reaching past the spacing change is stretched by the ratio.
        {V - 17000, V + 5 * 280, 1, CandyWindow::OPEN},
        {V - 17000, V + 5 * 280 + 1, 1, CandyWindow::EXPIRED},
        {V, V + 2879, 3, CandyWindow::WAIT},
        {V, V + 2880, 3, CandyWindow::OPEN},
        {V, V + 250560, 3, CandyWindow::OPEN},
        {V, V + 250561, 3, CandyWindow::EXPIRED},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetCandyClaimWindow(c.h, c.n, c.m), c.expected) << c.h << " " << c.n << " " << c.m;
    }
}

// The arguments are the holder's balance, the total of all balances and the candy's amount. The
// share is rounded down: 100 * 1 / 3 gives 33. A total of zero gives a share of zero instead of a
// division by zero.
TEST(CandyClaimShare, TruncatedShareAndSmallestClaim)
{
    EXPECT_EQ(ComputeCandyClaim(1 * COINS, 10000 * COINS, 1000000), 100);
    EXPECT_EQ(ComputeCandyClaim(1, 3, 100), 33);
    EXPECT_EQ(ComputeCandyClaim(5, 0, 100), 0);
    // The smallest claim is 0.0001 of the asset's unit, counted in its smallest parts: 1 with four
    // decimals, 10000 with eight.
    EXPECT_EQ(SmallestCandyClaim(4), 1);
    EXPECT_EQ(SmallestCandyClaim(8), 10000);
}

// A claim fits if the amount already claimed in the chain, the claims in the map and the new one
// together do not exceed the candy. Here 300 + 600 + 100 = 1000 just fits and 101 is one too many.
TEST(CandyClaimMap, WithinTotalAndAdd)
{
    CandyClaimMap claims;
    const CPutCandy_IndexKey key(uint256(), COutPoint(), 1000, 1);
    int64_t sum = 0;
    EXPECT_TRUE(AddCandyClaim(claims, key, 300, 1000, 600, sum));
    EXPECT_EQ(sum, 600);
    // This call only asks. It leaves the map at 600, which is why the refused add further down
    // still starts from there.
    EXPECT_TRUE(IsCandyClaimWithinTotal(claims, key, 300, 1000, 100, sum));
    EXPECT_EQ(sum, 700);
    EXPECT_FALSE(IsCandyClaimWithinTotal(claims, key, 300, 1000, 101, sum));
    EXPECT_FALSE(AddCandyClaim(claims, key, 300, 1000, 101, sum));
    // The sum is filled in even on refusal, as 600 + 101, so it must not be taken as the amount
    // accepted.
    EXPECT_EQ(sum, 701);
    EXPECT_EQ(claims.at(key), 600);  // a refused claim leaves the map alone
}

// Prepares one registered asset and one claimable candy, plus a user whose balance entitles them
// to exactly 100. Tests then change one condition at a time.
class CandyRulesTest : public EllipticCurveTest, public AppRegistryFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SelectFixedAddresses("main"));
        ASSERT_TRUE(GetTxOutAddress(CTxOut(0, admin), &adminAddress));
        ASSERT_TRUE(GetTxOutAddress(CTxOut(0, user), &userAddress));
        // Works on the view, so TearDown drops it while the view still exists.
        mined = std::make_unique<MinedCoinsScope>(view, CHAIN_HEIGHT);
        CCandyRuleSources sources;
        // Answers only for the candy's height and the user's address, so a rule that asked about
        // another height or holder would be told there is no balance. A negative balance plays the
        // same part. The lambda captures the fixture, so changes made by a test take effect on the
        // next call.
        sources.balanceAt = [this](int h, const std::string& address, int64_t& amount) {
            if (h != candyHeight || address != userAddress || balance < 0) return false;
            amount = balance;
            return true;
        };
        // The output parameter hides the member of the same name, hence this->total. A negative
        // member means that the total is not available.
        sources.totalAt = [this](int h, int64_t& total, bool) {
            if (h != candyHeight || this->total < 0) return false;
            total = this->total;
            return true;
        };
        // Tells whether the balance tables have got as far as a height. It decides whether a
        // missing balance is the claim's fault or a local gap.
        sources.tablesReach = [this](int) { return reached; };
        SetAppCheckEnvironment(CAppCheckEnvironment());
        InstallCandyRules(sources);

        asset.shortName = "OAK";
        asset.assetName = "Oak token";
        asset.assetDesc = "Shares of an orchard";
        asset.assetUnit = "oak";
        asset.totalAmount = 100000000;
        asset.firstIssueAmount = 100000000;
        asset.firstActualAmount = 100000000;
        // With four decimals the smallest claim is 1, so the standard claim of 100 is well above
        // it.
        asset.decimals = 4;
        assetId = HashAssetIssue(asset, 4, 70210);
        // Makes the admin address the asset's owner, which the put-candy rules compare with the
        // sender.
        ASSERT_TRUE(db->WriteAssetInfoIndex({{assetId, CAssetId_AssetInfo_IndexValue(adminAddress, asset, 10)}}));
        CPutCandyData put;
        put.assetId = assetId;
        put.amount = candyAmount;
        put.expired = 1;
        // A candy needs two things to be claimable: its output in the view and its row in the
        // put-candy index below. The row's height stays as written here, so tests that move
        // candyHeight rely on Check to mine the candy at the new height.
        candyOut = Fund(Payload(candyAmount, ScriptFor(g_strCandyAddress), FillPutCandyData(CAppHeader(1, AssetAppId(), PUT_CANDY_CMD), put)));
        ASSERT_TRUE(db->WritePutCandyIndex(
            {{CPutCandy_IndexKey(assetId, candyOut, candyAmount, 1), CPutCandy_IndexValue(candyHeight, uint256(), 1)}}));
    }
    void TearDown() override
    {
        mined.reset();
        // Puts back a default environment, because the installed rules hold lambdas pointing into
        // this fixture.
        SetAppCheckEnvironment(CAppCheckEnvironment());
    }

    static CScript ScriptFor(const std::string& address) { return BuildScriptForDestination(CBase58Address(address).GetDestination()); }
    static CTxOut Payload(CAmount value, const CScript& script, std::vector<unsigned char> reserve)
    {
        CTxOut out(value, script);
        out.vReserve = std::move(reserve);
        return out;
    }
    // As each call uses a new input hash, equal outputs still get outpoints of their own.
    COutPoint Fund(const CTxOut& out)
    {
        CMutableTransaction m;
        m.vin.emplace_back(uint256::FromBytes(std::vector<unsigned char>(32, nextId++)).value(), 0);
        m.vout.push_back(out);
        const CTransaction tx(m);
        CCoinsEditHandle coins = view.EditNewCoins(tx.GetHash());
        coins->FromTransaction(tx, 100);
        return COutPoint(tx.GetHash(), 0);
    }
    // Builds a well-formed claim: the claimant's own coin comes first and the candy's outpoint
    // second. A new coin is funded on each call, so repeated claims of the same amount are
    // different transactions. The last output returns all but 200000 of the coin, which is left as
    // the fee.
    CTransaction ClaimTx(int64_t amount, const CScript& to)
    {
        CGetCandyData data;
        data.assetId = assetId;
        data.amount = amount;
        CMutableTransaction m;
        m.nVersion = 103;
        m.vin.emplace_back(Fund(CTxOut(10 * COINS, to)));
        m.vin.emplace_back(candyOut);
        m.vout.push_back(Payload(amount, to, FillGetCandyData(CAppHeader(1, AssetAppId(), GET_CANDY_CMD), data)));
        m.vout.emplace_back(10 * COINS - 200000, to);
        return CTransaction(m);
    }
    // Mines the candy at the current candyHeight and clears the state, so a reason read afterwards
    // belongs to this call. The claims map is kept on purpose: successive calls act like
    // transactions of one block. Without the mempool flag the transaction is judged as part of a
    // block.
    bool Check(const CTransaction& tx, bool fWithMempool = false)
    {
        mined->Mine(candyOut.hash, candyHeight);
        state = CValidationState();
        return CheckAppTransaction(tx, state, view, claims, fWithMempool);
    }

    CCoinsView base;
    // Holds a pointer to base and is itself used by the mined scope, so these members have to stay
    // in this order.
    CCoinsViewCache view{&base};
    std::unique_ptr<MinedCoinsScope> mined;
    CValidationState state;
    CandyClaimMap claims;
    const CScript admin = BuildScriptForDestination(FixedKey(51).DerivePubKey().GetID());
    const CScript user = BuildScriptForDestination(FixedKey(52).DerivePubKey().GetID());
    std::string adminAddress, userAddress;
    unsigned char nextId = 1;
    CAssetData asset;
    uint256 assetId;
    COutPoint candyOut;
    const int64_t candyAmount = 1000000;
    // The next block is CHAIN_HEIGHT + 1, which makes the candy 600 blocks old: past the wait of
    // 576 and far from expiry.
    int32_t candyHeight = CHAIN_HEIGHT + 1 - 600;
    // One coin out of 10000 gives 1,000,000 / 10000 = 100 of the candy.
    int64_t balance = 1 * COINS;
    int64_t total = 10000 * COINS;
    bool reached = true;
};

// Covers the accepted claim first, then the refusals that depend on the balance and the amount.
TEST_F(CandyRulesTest, ClaimOfTheShareAtTheCandyHeight)
{
    EXPECT_TRUE(Check(ClaimTx(100, user))) << state.GetRejectReason();
    ASSERT_EQ(claims.size(), 1u);
    EXPECT_EQ(claims.begin()->second, 100);

    // The balance of 99999999 is refused for itself, before its share is compared. In the second
    // row the share is 100 but 101 is claimed. In the last row the zero amount is reported
    // although the balance is small as well, so the amount is examined first.
    struct Case {
        int64_t balance;
        int64_t amount;
        std::string reason;
    } cases[] = {
        {99999999, 100, FormatToString("get_candy: invalid vesk amount of address[%s] at %d", userAddress, candyHeight)},
        {1 * COINS, 101, "get_candy: candy amount which can get is different from txout value"},
        {1 * COINS / 200, 0, "get_candy: invalid candy amount"},
    };
    for (const Case& c : cases) {
        // Drops the 100 accepted above, so the outcome depends on the case alone.
        claims.clear();
        balance = c.balance;
        EXPECT_FALSE(Check(ClaimTx(c.amount, user))) << c.reason;
        EXPECT_EQ(state.GetRejectReason(), c.reason);
        EXPECT_EQ(state.GetRejectCode(), REJECT_INVALID_DATA);
    }
    // A share below 0.0001 of the unit: 1 coin of 20,000,000 coins of a candy of 1,000,000 units is 0.05.
    claims.clear();
    balance = 1 * COINS;
    // The total is raised rather than the balance lowered, because a smaller balance would be
    // refused before the share is worked out.
    total = 20000000 * COINS;
    EXPECT_FALSE(Check(ClaimTx(1, user)));
    EXPECT_EQ(state.GetRejectReason(), "get_candy: candy amount which can be gotten is too little");
}

// No claim in this test is accepted, so the map stays empty and needs no clearing between calls.
TEST_F(CandyRulesTest, ClaimWindowAndMissingTotal)
{
    // Age 17281, one block past the last open one. The age of 575 below is one block short of the
    // wait.
    candyHeight = CHAIN_HEIGHT + 1 - 17281;
    EXPECT_FALSE(Check(ClaimTx(100, user)));
    EXPECT_EQ(state.GetRejectReason(), "get_candy: candy is expired");
    candyHeight = CHAIN_HEIGHT + 1 - 575;
    EXPECT_FALSE(Check(ClaimTx(100, user)));
    EXPECT_EQ(state.GetRejectReason(), "get_candy: get candy need wait");

    candyHeight = CHAIN_HEIGHT + 1 - 600;
    total = -1;
    // With the mempool flag the missing total is given as a reject reason. The expected text ends
    // in a newline, which is part of the message.
    EXPECT_FALSE(Check(ClaimTx(100, user), true));
    EXPECT_EQ(state.GetRejectReason(), FormatToString("get_candy: get total vesk amount failed at %d\n", candyHeight));
    // In a block the block is not to blame: the check fails without marking it invalid.
    EXPECT_FALSE(Check(ClaimTx(100, user), false));
    int32_t score = 0;
    EXPECT_FALSE(state.IsInvalid(score));
    EXPECT_TRUE(state.IsError());
    total = 10000 * COINS;

    // No balance: invalid once the tables hold the candy height, a local error while they lag.
    balance = -1;
    reached = true;
    EXPECT_FALSE(Check(ClaimTx(100, user)));
    EXPECT_EQ(state.GetRejectReason(), FormatToString("get_candy: cannot get vesk amount of address[%s] at %d", userAddress, candyHeight));
    // The balance is still missing; only the reach of the tables has changed, and that turns the
    // verdict from invalid into an error.
    reached = false;
    EXPECT_FALSE(Check(ClaimTx(100, user)));
    EXPECT_TRUE(state.IsError());
    EXPECT_FALSE(state.IsInvalid(score));
}

// The candy holds 1,000,000. The three parts differ in where the earlier claims are found: in the
// database, in the pool, or in the same block.
TEST_F(CandyRulesTest, ClaimsBeyondTheCandy)
{
    // The database holds 999,950 claimed: this claim of 100 no longer fits.
    ASSERT_TRUE(db->WriteGetCandyCountIndex(CGetCandyCount_IndexKey(assetId, candyOut), 999950));
    // 999,950 + 100 is 50 more than the candy holds.
    EXPECT_FALSE(Check(ClaimTx(100, user)));
    EXPECT_EQ(state.GetRejectReason(), "get_candy: more than the total number of candy issued");
    // It fits the database but not with the pool's pending claims: a failure, not a success text.
    ASSERT_TRUE(db->WriteGetCandyCountIndex(CGetCandyCount_IndexKey(assetId, candyOut), 999800));
    // 999,800 + 100 would fit, but 150 pending in the pool bring it to 1,000,050. This case has a
    // reject code of its own.
    pool.nCandyAmount = 150;
    claims.clear();
    EXPECT_FALSE(Check(ClaimTx(100, user), true));
    EXPECT_EQ(state.GetRejectCode(), REJECT_CANDY_EXHAUSTED);
    EXPECT_EQ(state.GetRejectReason().find("successfully"), std::string::npos);
    // In a block the pool does not count, and two claims of the block add up.
    claims.clear();
    // From 999,800 the first claim reaches 999,900 and the second exactly 1,000,000, which is
    // still allowed. The third has nothing left.
    EXPECT_TRUE(Check(ClaimTx(100, user))) << state.GetRejectReason();
    EXPECT_TRUE(Check(ClaimTx(100, user))) << state.GetRejectReason();
    EXPECT_FALSE(Check(ClaimTx(100, user)));
    EXPECT_EQ(state.GetRejectReason(), "get_candy: more than the total number of candy issued");
}

// The output looks just like the fixture's candy and is in the view, but has no row in the
// put-candy index. The payload and the address alone do not make a candy claimable.
TEST_F(CandyRulesTest, ClaimOfAnUnknownCandy)
{
    CGetCandyData data;
    data.assetId = assetId;
    data.amount = 100;
    CPutCandyData put;
    put.assetId = assetId;
    put.amount = candyAmount;
    put.expired = 1;
    const COutPoint other =
        Fund(Payload(candyAmount, ScriptFor(g_strCandyAddress), FillPutCandyData(CAppHeader(1, AssetAppId(), PUT_CANDY_CMD), put)));
    // Assembled by hand because ClaimTx always names the fixture's candy.
    CMutableTransaction m;
    m.nVersion = 103;
    m.vin.emplace_back(Fund(CTxOut(10 * COINS, user)));
    m.vin.emplace_back(other);
    m.vout.push_back(Payload(100, user, FillGetCandyData(CAppHeader(1, AssetAppId(), GET_CANDY_CMD), data)));
    m.vout.emplace_back(10 * COINS - 200000, user);
    EXPECT_FALSE(Check(CTransaction(m)));
    EXPECT_EQ(state.GetRejectReason(), FormatToString("get_candy: non-existent candy, out: %s", other.ToString()));
}

// The admin passes on units already held as a candy. The accepted case comes first; the others
// change one property each.
TEST_F(CandyRulesTest, PutCandyOnAnExistingAsset)
{
    const COutPoint held = Fund(Payload(1000000, admin, [&] {
        CCommonData data;
        data.assetId = assetId;
        data.amount = 1000000;
        return FillCommonData(CAppHeader(1, AssetAppId(), TRANSFER_ASSET_CMD), data);
    }()));
    // Varies the months, the receiving address and the output that supplies the asset, and keeps
    // the rest valid, so a refusal can only come from what was varied.
    auto putTx = [&](uint16_t expired, const std::string& to, const COutPoint& from) {
        CPutCandyData put;
        put.assetId = assetId;
        put.amount = 1000000;
        put.expired = expired;
        CMutableTransaction m;
        m.nVersion = 103;
        m.vin.emplace_back(Fund(CTxOut(10 * COINS, admin)));
        m.vin.emplace_back(from);
        m.vout.push_back(Payload(1000000, ScriptFor(to), FillPutCandyData(CAppHeader(1, AssetAppId(), PUT_CANDY_CMD), put)));
        m.vout.emplace_back(10 * COINS - 200000, admin);
        return CTransaction(m);
    };
    // One candy is stored already (the fixture's); up to five pass.
    EXPECT_TRUE(Check(putTx(3, g_strCandyAddress, held))) << state.GetRejectReason();
    // The same asset and amount as the held output, but owned by the user. Only the address can
    // cause the refusal.
    const COutPoint foreign = Fund(Payload(1000000, user, [&] {
        CCommonData data;
        data.assetId = assetId;
        data.amount = 1000000;
        return FillCommonData(CAppHeader(1, AssetAppId(), TRANSFER_ASSET_CMD), data);
    }()));
    // The months may run from 1 to 3, so 0 and 4 are the nearest values outside; 3 was accepted
    // above.
    struct Case {
        uint16_t expired;
        std::string to;
        bool fForeign;
        std::string reason;
    } cases[] = {
        {0, g_strCandyAddress, false, "put_candy: invalid candy expired"},
        {4, g_strCandyAddress, false, "put_candy: invalid candy expired"},
        {1, adminAddress, false, "put_candy: invalid candy put address, " + adminAddress},
        {1, g_strCandyAddress, true, "put_candy: txin address is different from admin address, " + userAddress + " != " + adminAddress},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Check(putTx(c.expired, c.to, c.fForeign ? foreign : held))) << c.reason;
        EXPECT_EQ(state.GetRejectReason(), c.reason);
    }
    // Four more rows join the fixture's one and make five. The outpoints are invented and need
    // only differ, so that each row has its own key. The put that follows is valid in every other
    // way and would be the sixth.
    for (uint32_t i = 2; i <= 5; i++) {
        ASSERT_TRUE(db->WritePutCandyIndex({{CPutCandy_IndexKey(assetId, COutPoint(assetId, i), 1000000, 1),
                                             CPutCandy_IndexValue(candyHeight, uint256(), 1)}}));
    }
    EXPECT_FALSE(Check(putTx(1, g_strCandyAddress, held)));
    EXPECT_EQ(state.GetRejectReason(), "put_candy: put candy times used up");
}

} // namespace

namespace {

// Which inputs claim candy: not script-checked, and their put-candy output stays unspent.
TEST_F(CandyRulesTest, ClaimInputsAreRecognisedByTheirPutCandyOutputAndClaims)
{
    CPutCandyData put;
    put.assetId = assetId;
    put.amount = candyAmount;
    put.expired = 1;
    // This local output hides the fixture's pool member for the rest of the test.
    const CTxOut pool = Payload(candyAmount, ScriptFor(g_strCandyAddress), FillPutCandyData(CAppHeader(1, AssetAppId(), PUT_CANDY_CMD), put));
    // The same payload paid to the admin address, which separates the address test from the
    // payload test.
    const CTxOut elsewhere = Payload(candyAmount, ScriptFor(adminAddress), FillPutCandyData(CAppHeader(1, AssetAppId(), PUT_CANDY_CMD), put));
    // Builds a claim of any asset id, so one transaction can mix claims of different assets.
    auto claimOf = [&](const uint256& id) {
        CGetCandyData get;
        get.assetId = id;
        get.amount = 100;
        return Payload(0, ScriptFor(adminAddress), FillGetCandyData(CAppHeader(1, AssetAppId(), GET_CANDY_CMD), get));
    };
    const CTxOut remark = Payload(0, ScriptFor(adminAddress), FillTransferVeskData(CAppHeader(1, AssetAppId(), TRANSFER_VESK_CMD), "hi"));
    const CTxOut change(1000, ScriptFor(adminAddress));
    // One flipped bit is enough to make it a different asset.
    uint256 otherAsset = assetId;
    otherAsset.begin()[0] ^= 1;

    struct Case {
        const char* what;
        CTxOut spent;
        std::vector<CTxOut> outputs;
        bool unchecked;
    };
    // An input goes unchecked only if the spent output is a put candy at the candy address and the
    // outputs claim its asset. One claim of another asset spoils it, even after a matching one. A
    // remark stops the scan before the claim behind it is reached, while plain change after a
    // claim does no harm.
    const Case cases[] = {
        {"a claim of the candy's asset", pool, {claimOf(assetId), change}, true},
        {"no claim among the outputs", pool, {change}, false},
        {"a claim of another asset", pool, {claimOf(assetId), claimOf(otherAsset)}, false},
        {"a remark output ends the scan", pool, {remark, claimOf(assetId)}, false},
        {"a put-candy output not at the candy address", elsewhere, {claimOf(assetId)}, false},
        {"a plain coin", change, {claimOf(assetId)}, false},
    };
    for (const Case& c : cases) {
        CMutableTransaction m;
        m.nVersion = 103;
        // The outpoint is only a placeholder for the input: the spent output is passed in
        // directly, so the view is not consulted.
        m.vin.emplace_back(COutPoint(candyOut.hash, candyOut.n));
        m.vout = c.outputs;
        EXPECT_EQ(IsUncheckedCandyClaimInput(CTransaction(m), 0, c.spent), c.unchecked) << c.what;
    }

    CTxIn claim(COutPoint(candyOut.hash, candyOut.n));
    // This test gets the input and the spent output but no transaction, so it cannot look for
    // claims among the outputs.
    EXPECT_TRUE(IsCandyPoolClaimSpend(claim, pool));
    EXPECT_FALSE(IsCandyPoolClaimSpend(claim, elsewhere));
    EXPECT_FALSE(IsCandyPoolClaimSpend(claim, change));
    // Any script in the input is enough for it to count as a signed spend; OP_1 is no real
    // signature.
    claim.scriptSig = CScript() << OP_1;
    EXPECT_FALSE(IsCandyPoolClaimSpend(claim, pool)) << "a signed spend of the pool output is an ordinary spend";
    // Installed with the candy rules, so validation's input checks ask them.
    EXPECT_TRUE(IsCandyPoolClaimInput(CTxIn(COutPoint(candyOut.hash, candyOut.n)), pool));
}

} // namespace

/*
 * Builds whole transactions over an in-memory coin view and runs them through CheckAppTransaction,
 * comparing the reject reason, score and code with what is expected. In the fixture, Fund places
 * outputs in the view, the payload helpers make outputs carrying application or asset data, and
 * Build joins inputs and outputs and adds the coin change. StoreApp and StoreAsset write index
 * records that stand for earlier registrations and issues. Many tests begin with a transaction
 * that passes and spoil one property, keeping amounts balanced so that the intended rule is the
 * one that answers. The check environment is process-wide and is reset around each test.
 */
#include <appchain/appcheck.h>

#include <app/codec.h>
#include <app/identifiers.h>
#include <app/payload.h>
#include <consensus/forkconsensus.h>
#include <consensus/txcheck.h>
#include <key/base58.h>
#include <mempool/txmempool.h>
#include <appchain/apppool.h>
#include <node/txverify.h>
#include <policy/policy.h>
#include <script/standard.h>
#include <storage/coins.h>
#include <test/fixtures/app_fixture.h>
#include <test/fixtures/key_fixture.h>
#include <test/fixtures/policy_fixture.h>

#include <util/tinyformat.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr CAmount COINS = ZELLS_PER_COIN;
constexpr CAmount FEE = 200000;

/** An asset id that no issue record hashes to. */
uint256 Id2() { return uint256::FromBytes(std::vector<unsigned char>(32, 0x42)).value(); }

// Turns one of the address strings, such as the burn or candy address, into the script that pays
// it.
CScript ScriptFor(const std::string& address) { return BuildScriptForDestination(CBase58Address(address).GetDestination()); }

class AppCheckTest : public EllipticCurveTest, public AppRegistryFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SelectFixedAddresses("main"));
        // A default environment has no hooks. Tests that need the candy rule or another
        // developer-type limit install their own after this.
        SetAppCheckEnvironment(CAppCheckEnvironment());
        ASSERT_TRUE(GetTxOutAddress(CTxOut(0, admin), &adminAddress));
        ASSERT_TRUE(GetTxOutAddress(CTxOut(0, user), &userAddress));
        // Asked for the height after the chain's tip, where the tested transactions would be
        // mined.
        burnRequired = GetCancelledAmount(CHAIN_HEIGHT + 1);
        ASSERT_GE(burnRequired, 0);
        ASSERT_GE(burnRequired, 50 * COINS);
        // Fund's default is 1000 coins, so staying under 500 leaves room for the test that burns
        // this amount twice, and keeps 500 coins a burn above the minimum.
        ASSERT_LT(burnRequired, 500 * COINS);
    }
    // A test's hooks may capture its local variables by reference, so they must not stay installed
    // after it.
    void TearDown() override { SetAppCheckEnvironment(CAppCheckEnvironment()); }

    /** An unspent output of a transaction of its own in the view. */
    COutPoint Fund(const CTxOut& out)
    {
        CMutableTransaction m;
        // The filler input differs from call to call, which gives equal outputs different
        // transaction ids. Without it, funding the same script and value twice would produce one
        // outpoint, not two. The counter is a single byte, so the fillers are distinct for 256
        // uses in a test.
        m.vin.emplace_back(uint256::FromBytes(std::vector<unsigned char>(32, nextId++)).value(), 0);
        m.vout.push_back(out);
        const CTransaction tx(m);
        CCoinsEditHandle coins = view.EditNewCoins(tx.GetHash());
        coins->FromTransaction(tx, 100);
        return COutPoint(tx.GetHash(), 0);
    }
    COutPoint FundCoins(const CScript& script, CAmount value = 1000 * COINS) { return Fund(CTxOut(value, script)); }

    static CTxOut Payload(CAmount value, const CScript& script, std::vector<unsigned char> reserve, int64_t nUnlock = 0)
    {
        CTxOut out(value, script, nUnlock);
        // Replaces the whole reserve that the constructor left, not just the part behind the flag.
        out.vReserve = std::move(reserve);
        return out;
    }
    CTxOut Burn(CAmount value) const { return CTxOut(value, ScriptFor(g_strCancelledAddress)); }

    /** Inputs from the outpoints; the coin change takes what the inputs hold beyond the outputs and FEE. */
    CTransaction Build(const std::vector<COutPoint>& ins, std::vector<CTxOut> outs, const CScript& changeTo, CAmount fee = FEE)
    {
        CMutableTransaction m;
        m.nVersion = 103;
        CAmount in = 0;
        for (const COutPoint& p : ins) {
            m.vin.emplace_back(p);
            // The lookup result is used without a test, so each outpoint passed in must already be
            // in the view, normally through Fund.
            const CTxOut& spent = view.PeekCoins(p.hash)->vout[p.n];
            // The value of an asset output counts asset units, not coins. Adding 100 units of an
            // asset to the coin sum would pay out change that no coin input covers, so asset
            // outputs are left out on both sides.
            if (!IsAssetTxOut(spent)) in += spent.nValue;
        }
        CAmount out = 0;
        for (const CTxOut& o : outs) {
            if (!IsAssetTxOut(o)) out += o.nValue;
        }
        // Change is appended last and only when something is left; otherwise the fee is simply
        // whatever the inputs hold beyond the outputs. With 1000 coins in, 5 out and a fee of 0,
        // the change is 995 coins. Asset amounts are never topped up here: a test must balance
        // them itself.
        if (in - out - fee > 0) outs.emplace_back(in - out - fee, changeTo);
        m.vout = outs;
        return CTransaction(m);
    }

    bool Check(const CTransaction& tx, bool fWithMempool = false)
    {
        // State and claims start fresh, so one check cannot colour the next. The state is a member
        // so that the caller can read the reason afterwards.
        state = CValidationState();
        CandyClaimMap claims;
        return CheckAppTransaction(tx, state, view, claims, fWithMempool);
    }
    void ExpectReject(const CTransaction& tx, const std::string& reason, int nDoS, unsigned int code = REJECT_INVALID_DATA)
    {
        // This goes without the pool; tests that expect a refusal caused by pool content call
        // Check with true and read the state themselves.
        EXPECT_FALSE(Check(tx)) << reason;
        // Starts at a score that none of the tests expects, so a score left unset is noticed.
        // IsInvalid separates a verdict on the transaction from a local error, which tests look
        // for with IsError.
        int32_t score = -1;
        EXPECT_TRUE(state.IsInvalid(score)) << reason;
        EXPECT_EQ(state.GetRejectReason(), reason);
        EXPECT_EQ(score, nDoS) << reason;
        EXPECT_EQ(state.GetRejectCode(), code) << reason;
    }
    void ExpectPass(const CTransaction& tx, bool fWithMempool = false)
    {
        EXPECT_TRUE(Check(tx, fWithMempool)) << state.GetRejectReason();
    }

    // ---- Applications

    static CAppData App(const std::string& name = "Garden")
    {
        // Defaults that pass registration. Developer type 2 is the personal one, for which the URL
        // fields have to stay empty.
        CAppData app;
        app.appName = name;
        app.appDesc = "Plants and their keepers";
        app.devType = 2;
        app.devName = "Green thumbs";
        return app;
    }
    CTransaction RegisterTx(const CAppData& app, CAmount value = 10000, CAmount burn = -1, std::vector<CTxOut> extra = {})
    {
        // The id in the header is the hash of the data, so editing app before the call keeps the
        // two in step.
        const CAppHeader header(1, HashAppRegistration(app, 4, 70210), REGISTER_APP_CMD);
        // A negative burn stands for the required amount. Extra outputs go behind the payload and
        // the burn.
        std::vector<CTxOut> outs{Payload(value, admin, FillRegisterData(adminAddress, header, app)), Burn(burn < 0 ? burnRequired : burn)};
        outs.insert(outs.end(), extra.begin(), extra.end());
        return Build({FundCoins(admin)}, outs, admin);
    }
    uint256 StoreApp(const CAppData& app)
    {
        // The same hash arguments as in RegisterTx, or the stored record would not be found under
        // the id of a matching registration.
        const uint256 appId = HashAppRegistration(app, 4, 70210);
        // Fills the id index alone. A test about taken names has to write the name index as well.
        EXPECT_TRUE(db->WriteAppInfoIndex({{appId, CAppId_AppInfo_IndexValue(adminAddress, app, 10)}}));
        return appId;
    }

    // ---- Assets

    static CAssetData Asset(int64_t total = 1000000000, int64_t firstIssue = 1000000000, int64_t firstActual = 1000000000)
    {
        // Amounts are in smallest units: with 4 decimals, 1000000000 is 100000 whole units. By
        // default the first issue equals the total.
        CAssetData asset;
        asset.shortName = "OAK";
        asset.assetName = "Oak token";
        asset.assetDesc = "Shares of an orchard";
        asset.assetUnit = "oak";
        asset.totalAmount = total;
        asset.firstIssueAmount = firstIssue;
        asset.firstActualAmount = firstActual;
        asset.decimals = 4;
        return asset;
    }
    static CAssetData CandyAsset(int64_t firstActual, int64_t candy)
    {
        // Total 1e9 and first issue 6e8 are fixed, so the two arguments must add up to 6e8 for a
        // consistent asset, for example 5e8 and 1e8. Nothing here enforces that, which lets tests
        // pass sums that do not fit.
        CAssetData asset = Asset(1000000000, 600000000, firstActual);
        asset.payCandy = true;
        asset.candyAmount = candy;
        asset.candyExpired = 1;
        return asset;
    }
    static CTxOut PutCandy(const uint256& assetId, int64_t amount)
    {
        CPutCandyData data;
        data.assetId = assetId;
        data.amount = amount;
        data.expired = 1;
        // The amount is written both in the data and as the output's value.
        return Payload(amount, ScriptFor(g_strCandyAddress), FillPutCandyData(CAppHeader(1, AssetAppId(), PUT_CANDY_CMD), data));
    }
    CTransaction IssueTx(const CAssetData& asset, bool fPutCandy = true, int64_t candyOutValue = -1)
    {
        const CAppHeader header(1, AssetAppId(), ISSUE_ASSET_CMD);
        std::vector<CTxOut> outs{Payload(asset.firstActualAmount, admin, FillIssueData(header, asset)), Burn(burnRequired)};
        if (asset.payCandy && fPutCandy) {
            // The candy output names the asset being issued, whose id is the hash of its own data.
            // A negative candyOutValue means the asset's candy amount; another value creates a
            // deliberate mismatch, and fPutCandy false leaves the output out.
            outs.push_back(PutCandy(HashAssetIssue(asset, 4, 70210), candyOutValue < 0 ? asset.candyAmount : candyOutValue));
        }
        return Build({FundCoins(admin)}, outs, admin);
    }
    static CTxOut AssetOut(uint32_t command, const uint256& assetId, int64_t amount, const CScript& script, int64_t nUnlock = 0)
    {
        CCommonData data;
        data.assetId = assetId;
        data.amount = amount;
        // Data and output value carry the same amount, so these outputs agree with themselves and
        // the tests can concentrate on sums, addresses and commands.
        return Payload(amount, script, FillCommonData(CAppHeader(1, AssetAppId(), command), data), nUnlock);
    }
    uint256 StoreAsset(const CAssetData& asset)
    {
        const uint256 assetId = HashAssetIssue(asset, 4, 70210);
        // Stores the record with the admin as owner. The id comes from the asset's content, so a
        // test that needs a second asset changes its fields first.
        EXPECT_TRUE(db->WriteAssetInfoIndex({{assetId, CAssetId_AssetInfo_IndexValue(adminAddress, asset, 10)}}));
        return assetId;
    }

    // Declared before the view that keeps a pointer to it: members are built in this order and
    // destroyed in reverse.
    CCoinsView base;
    CCoinsViewCache view{&base};
    CValidationState state;
    const CScript admin = BuildScriptForDestination(FixedKey(51).DerivePubKey().GetID());
    const CScript user = BuildScriptForDestination(FixedKey(52).DerivePubKey().GetID());
    std::string adminAddress, userAddress;
    CAmount burnRequired = 0;
    unsigned char nextId = 1;
};

// ---- The frame ------------------------------------------------------------------------------

TEST_F(AppCheckTest, TransactionsWithoutPayloadsPass)
{
    // A plain payment with no fee at all passes, so the fee rules tested below do not reach it.
    ExpectPass(Build({FundCoins(user)}, {CTxOut(5 * COINS, admin)}, user, 0));
    CMutableTransaction coinbase;
    coinbase.vin.emplace_back(COutPoint(), CScript() << 1 << OP_0);
    coinbase.vout.push_back(Payload(1, admin, FillTransferVeskData(CAppHeader(1, uint256(), TRANSFER_VESK_CMD), "x")));
    ExpectPass(CTransaction(coinbase)); // not even the null id is looked at
}

TEST_F(AppCheckTest, OneApplicationAndOneAssetPerTransaction)
{
    const CAppData app = App();
    CTxOut second = Payload(10000, admin, FillTransferVeskData(CAppHeader(1, TransferAppId(), TRANSFER_VESK_CMD), "hi"));
    ExpectReject(RegisterTx(app, 10000, -1, {second}), "tx contain different app id", 50);

    // The null id that a coinbase may carry is refused in an ordinary transaction.
    CTxOut nullId = Payload(10000, admin, FillTransferVeskData(CAppHeader(1, uint256(), TRANSFER_VESK_CMD), "hi"));
    ExpectReject(Build({FundCoins(user)}, {nullId}, user), "app_tx/asset_tx: app id is null", 50);

    // The asset application on a registration and no asset payload.
    CTxOut reg = Payload(10000, admin, FillRegisterData(adminAddress, CAppHeader(1, AssetAppId(), REGISTER_APP_CMD), app));
    ExpectReject(Build({FundCoins(admin)}, {reg}, admin), "asset_tx: need 1 asset at least", 50);

    const uint256 a = StoreAsset(Asset()), b = Id2();
    ExpectReject(Build({FundCoins(admin)}, {AssetOut(TRANSFER_ASSET_CMD, a, 5, user), AssetOut(TRANSFER_ASSET_CMD, b, 5, user)}, admin),
                 "tx contain different asset id", 50);
}

TEST_F(AppCheckTest, RemarkTransferFeeDependsOnSize)
{
    // A remark transfer whose serialized size is exactly nSize, paying nFee.
    auto remarkTx = [&](uint64_t nSize, CAmount nFee) {
        // One input serves all attempts and there is no change output, so the fee is exactly nFee
        // whatever length the remark ends up with.
        const COutPoint in = FundCoins(user, 10 * COINS);
        size_t len = 100;
        for (int i = 0; i < 10; i++) {
            CTxOut out = Payload(10 * COINS - nFee, admin,
                                 FillTransferVeskData(CAppHeader(1, TransferAppId(), TRANSFER_VESK_CMD), std::string(len, 'r')));
            CMutableTransaction m;
            m.nVersion = 103;
            m.vin.emplace_back(in);
            m.vout.push_back(out);
            const CTransaction tx(m);
            uint64_t size = 0;
            ComputeTxSerializedSize(tx, size);
            if (size == nSize) return tx;
            // Corrects the remark by the size that is missing. Crossing 253 bytes makes a length
            // prefix grow from one byte to three, so the first correction can overshoot and a
            // later pass takes the surplus off. The subtraction is unsigned, but its wrap-around
            // cancels in the addition, so shrinking works too.
            len += nSize - size;
        }
        // The lambda returns a value, which rules out the ASSERT macros; this records the failure
        // and lets it return an empty transaction.
        ADD_FAILURE() << "no remark transaction of " << nSize << " bytes";
        return CTransaction();
    };
    // Up to 1000 bytes a remark transfer may go without a fee. One byte more needs one, and the
    // message differs between no fee at all and a fee of one zell that is too small.
    ExpectPass(remarkTx(1000, 0));
    ExpectReject(remarkTx(1001, 0), "veskpay_tx: must have fees in the tx", 50);
    const CTransaction oneZell = remarkTx(1001, 1);
    uint64_t size = 0;
    ComputeTxSerializedSize(oneZell, size);
    // The expected text is computed from the current relay rate and the extra fee for the reserve,
    // so it follows those functions if their results change.
    ExpectReject(oneZell,
                 FormatToString("veskpay_tx: invalid tx(size: %u) fee, need additional fee, %ld < %ld + %ld", size, CAmount(1),
                                g_minRelayFeeRate.FeeForSize(size), GetReserveExtraFee(oneZell)),
                 50);
}

TEST_F(AppCheckTest, ApplicationFeeMustCoverSizeAndReserves)
{
    const CAppData app = App();
    const CAppHeader header(1, HashAppRegistration(app, 4, 70210), REGISTER_APP_CMD);
    // Pays a fee of 10000 in place of the usual 200000; apart from that this is what RegisterTx
    // builds.
    const CTransaction tx = Build({FundCoins(admin)}, {Payload(10000, admin, FillRegisterData(adminAddress, header, app)), Burn(burnRequired)},
                                  admin, 10000);
    uint64_t size = 0;
    ComputeTxSerializedSize(tx, size);
    ExpectReject(tx,
                 FormatToString("app_tx/asset_tx: invalid tx(size: %u) fee, need additional fee, %ld < %ld + %ld", size, CAmount(10000),
                                g_minRelayFeeRate.FeeForSize(size), GetReserveExtraFee(tx)),
                 50);
}

TEST_F(AppCheckTest, MissingInputIsARepeatNotAnOffence)
{
    // Starts from a complete registration and adds an input that the view does not know, so
    // nothing else is wrong. The score is 0, since the coin may have been spent in the meantime.
    CMutableTransaction m(RegisterTx(App()));
    m.vin.emplace_back(uint256::FromBytes(std::vector<unsigned char>(32, 0xEE)).value(), 3);
    ExpectReject(CTransaction(m), "3-bad-txns-inputs-spent", 0, REJECT_REPEATED);
}

TEST_F(AppCheckTest, InputsOfDestroyedOrTwoAssets)
{
    const uint256 a = StoreAsset(Asset());
    // It is the command on the spent output that marks it as destroyed, not its address alone.
    const COutPoint destroyed = Fund(AssetOut(DESTORY_ASSET_CMD, a, 5, ScriptFor(g_strDestroyAddress)));
    ExpectReject(Build({destroyed, FundCoins(admin)}, {AssetOut(TRANSFER_ASSET_CMD, a, 5, user)}, admin),
                 "asset_tx: destoried asset cannot be a txin", 50);

    const COutPoint ofA = Fund(AssetOut(TRANSFER_ASSET_CMD, a, 5, admin));
    const COutPoint ofB = Fund(AssetOut(TRANSFER_ASSET_CMD, Id2(), 5, admin));
    // 5 and 5 go in and 10 come out, so the amounts balance and the mix of assets is the one thing
    // left to refuse.
    const CTransaction two = Build({ofA, ofB, FundCoins(admin)}, {AssetOut(TRANSFER_ASSET_CMD, a, 10, user)}, admin);
    ExpectReject(two, "asset_tx: vin can contain 1 asset only, " + two.GetHash().ToString(), 50);
}

TEST_F(AppCheckTest, PayloadOutputWithoutAddress)
{
    // An OP_RETURN script pays no address, yet the output carries a valid registration payload.
    CTxOut out = Payload(10000, CScript() << OP_RETURN, FillRegisterData(adminAddress, CAppHeader(1, HashAppRegistration(App(), 4, 70210), REGISTER_APP_CMD), App()));
    ExpectReject(Build({FundCoins(admin)}, {out, Burn(burnRequired)}, admin), "invalid txout address, " + out.ToString(), 10);
}

// ---- Application rules ----------------------------------------------------------------------

TEST_F(AppCheckTest, RegistrationPassesAndItsLimits)
{
    ExpectPass(RegisterTx(App()));
    // 500 coins is the highest burn accepted: it passes, and one zell more is refused two lines
    // on.
    ExpectPass(RegisterTx(App(), 10000, 500 * COINS));
    ExpectReject(RegisterTx(App(), 10001), "register_app: invalid txout value", 50);
    ExpectReject(RegisterTx(App(), 10000, 500 * COINS + 1), "register_app: invalid vesk cancelld amount", 10);
    ExpectReject(RegisterTx(App(), 10000, -1, {Burn(burnRequired)}), "register_app: cancel vesk repeatedly", 10);

    // Each edit is applied to a fresh copy of the default application, so the rows do not affect
    // one another and their order is free.
    struct Case {
        std::function<void(CAppData&)> edit;
        std::string reason; // empty: passes
    };
    // Limits are tried from both sides: a name of 50 characters passes and 51 fails, a description
    // of 600 passes and 601 fails. Type 1 may have URLs but they must be valid, while type 2 must
    // have none.
    const std::vector<Case> cases = {
        {[](CAppData& a) { a.appName = std::string(50, 'n'); }, ""},
        {[](CAppData& a) { a.appName = std::string(51, 'n'); }, "register_app: invalid app name or contain keyword, " + std::string(51, 'n')},
        {[](CAppData& a) { a.appName = "My vesk app"; }, "register_app: invalid app name or contain keyword, My vesk app"},
        {[](CAppData& a) { a.appDesc = std::string(600, 'd'); }, ""},
        {[](CAppData& a) { a.appDesc = std::string(601, 'd'); }, "register_app: invalid app desc"},
        {[](CAppData& a) { a.devType = 3; }, "register_app: invalid developer type, 3"},
        {[](CAppData& a) { a.devType = 0; }, "register_app: invalid developer type, 0"},
        {[](CAppData& a) { a.webUrl = "http://garden.example"; }, "register_app: personal web url must be empty, http://garden.example"},
        {[](CAppData& a) {
             a.devType = 1;
             a.webUrl = "http://";
         },
         "register_app: invalid web url, http://"},
        {[](CAppData& a) {
             a.devType = 1;
             a.webUrl = a.logoUrl = a.coverUrl = "https://garden.example";
         },
         ""},
    };
    for (const Case& c : cases) {
        CAppData app = App();
        c.edit(app);
        if (c.reason.empty()) {
            ExpectPass(RegisterTx(app));
        } else {
            ExpectReject(RegisterTx(app), c.reason, 10);
        }
    }

    // The spork raises the limit of developer types.
    CAppCheckEnvironment env;
    // Type 3, refused in the table above, is accepted once the hook returns 3. The limit is asked
    // for through the environment and is not a constant of the check.
    env.devTypeMax = [] { return int64_t(3); };
    SetAppCheckEnvironment(env);
    CAppData three = App();
    three.devType = 3;
    ExpectPass(RegisterTx(three));
}

TEST_F(AppCheckTest, RegistrationFromAnotherAddressOrOfATakenName)
{
    const CAppData app = App();
    const CAppHeader header(1, HashAppRegistration(app, 4, 70210), REGISTER_APP_CMD);
    // The payload, its address and the burn are all in order; the coins that pay for it belong to
    // the user.
    const CTransaction fromUser =
        Build({FundCoins(user)}, {Payload(10000, admin, FillRegisterData(adminAddress, header, app)), Burn(burnRequired)}, user);
    ExpectReject(fromUser, "register_app: txin address is different from admin address, " + userAddress + " != " + adminAddress, 50);

    CAppData other = App("GARDEN");
    // The description changes the id, and the name differs from the stored one in case alone. The
    // id check therefore finds nothing and the name check has to answer.
    other.appDesc = "another";
    StoreApp(App());
    ExpectReject(RegisterTx(App()), "register_app: existent app, " + HashAppRegistration(App(), 4, 70210).ToString(), 10);
    // Until this entry exists the stored application blocks its id but not its name. The key is
    // lower case, as the lookup asks for it.
    EXPECT_TRUE(db->WriteAppNameIndex({{"garden", CNameIndexValue(HashAppRegistration(App(), 4, 70210), 10)}}));
    ExpectReject(RegisterTx(other), "register_app: existent app name, GARDEN", 10);

    // The remark carries the id of the application being registered, so it gets past the rule of
    // one application per transaction and meets the registration's own rule on outputs.
    const CTxOut remark = Payload(1, admin, FillTransferVeskData(CAppHeader(1, HashAppRegistration(App("Pond"), 4, 70210), TRANSFER_VESK_CMD), "x"));
    ExpectReject(RegisterTx(App("Pond"), 10000, -1, {remark}),
                 "register_app: tx can contain register txout and simple vesk txout only, " + remark.ToString(), 10);
}

TEST_F(AppCheckTest, PendingRegistrationTakesItsNameAndIdInThePool)
{
    // A real memory pool, which hides the fixture's member of the same name for this test.
    CTxMemPool pool(CFeePerKb(10000));
    InstallAppPoolLookups(pool);
    const CTransaction first = RegisterTx(App());
    const CTxPoolEntry entry(first, FEE, 1000, 0.0, 10, true, 0, false, 1, CRelativeLockCache());
    ASSERT_TRUE(pool.AddEntryUnchecked(first.GetHash(), entry, view));
    // Adding the entry is one step and recording its registration another; both are made here
    // before the pool is asked about the name.
    pool.AddAppRegistrations(entry, view);

    CAppData other = App("GARDEN");
    other.appDesc = "another";
    const CTransaction sameName = RegisterTx(other);
    // The same application, but funded from a new outpoint, so this is a different transaction
    // from the one in the pool.
    const CTransaction sameApp = RegisterTx(App());
    EXPECT_FALSE(Check(sameName, true));
    EXPECT_EQ(state.GetRejectReason(), "register_app: existent app name, GARDEN");
    EXPECT_FALSE(Check(sameApp, true));
    EXPECT_EQ(state.GetRejectReason(), "register_app: existent app, " + HashAppRegistration(App(), 4, 70210).ToString());
    // A block's check does not look into the pool.
    ExpectPass(sameName, false);

    std::list<CTransaction> removed;
    // Removal gives back both the name and the id, so the two transactions refused above now pass
    // with the pool included.
    pool.RemoveTx(first, removed);
    ASSERT_EQ(removed.size(), 1u);
    ExpectPass(sameName, true);
    ExpectPass(sameApp, true);
    // The lookups installed above serve the local pool, which is gone when the test returns, so
    // they are cleared first.
    g_appPoolLookup.Reset();
    g_poolPayloadDecoder.Reset();
}

TEST_F(AppCheckTest, ExtendDataLengthAndPermissions)
{
    const uint256 appId = StoreApp(App());
    // The same address funds the transaction and receives the payload, so changing that one
    // argument switches between the admin and an ordinary user.
    auto extendTx = [&](const CScript& to, size_t len, uint32_t auth = 1000) {
        CExtendData data;
        data.auth = auth;
        data.extendData = std::string(len, 'e');
        return Build({FundCoins(to)}, {Payload(10000, to, FillExtendData(CAppHeader(1, appId, CREATE_EXTEND_TX_CMD), data))}, to);
    };
    // 2956 characters is the longest text accepted; 2957 is refused even for the admin. The
    // admin's exemption covers permissions, not limits: auth 999 is refused below as well.
    ExpectPass(extendTx(admin, 2956)); // the admin needs no permission
    ExpectReject(extendTx(admin, 2957), "extenddata: invalid extend data", 10);
    ExpectReject(extendTx(admin, 10, 999), "extenddata: invalid auth", 10);

    ExpectReject(extendTx(user, 10), "extenddata: current user's permission is denied", 10);
    ASSERT_TRUE(db->UpdateAuthIndex({{CAuth_IndexKey(appId, userAddress, 1000), 20}}));
    ExpectPass(extendTx(user, 10));
    // Entry 0 for ALL_USER withdraws all permissions from everyone but the admin, and it outweighs
    // the permission 1000 that the user still holds.
    ASSERT_TRUE(db->UpdateAuthIndex({{CAuth_IndexKey(appId, "ALL_USER", 0), 21}}));
    ExpectReject(extendTx(user, 10), "extenddata: all users's all permissions are denied", 10);

    // Pending permissions keep a pool check back.
    ASSERT_TRUE(db->UpdateAuthIndex({{CAuth_IndexKey(appId, "ALL_USER", 0), -1}}));
    // The index still grants 1000 to the user, but a change of the same permission waiting in the
    // pool makes a pool check refuse until it is confirmed.
    pool.pendingAuths[{appId, userAddress}] = {1000};
    EXPECT_FALSE(Check(extendTx(user, 10), true));
    EXPECT_EQ(state.GetRejectReason(), "extenddata: current user's permission (1000) are unconfirmed in memory pool");
}

TEST_F(AppCheckTest, PermissionSettings)
{
    const uint256 appId = StoreApp(App());
    // Set type 1 belongs to the add command and 2 to the delete command. The pair is passed
    // separately so that a test can make them disagree.
    auto authTx = [&](uint32_t command, uint8_t setType, const std::string& who, uint32_t auth) {
        CAuthData data;
        data.setType = setType;
        data.userAddress = who;
        data.auth = auth;
        return Build({FundCoins(admin)}, {Payload(10000, admin, FillAuthData(adminAddress, CAppHeader(1, appId, command), data))}, admin);
    };
    ExpectPass(authTx(ADD_AUTH_CMD, 1, userAddress, 1005));
    ExpectPass(authTx(ADD_AUTH_CMD, 1, "ALL_USER", 1005));
    ExpectReject(authTx(ADD_AUTH_CMD, 2, userAddress, 1005), "set_auth: set type is conflicted with app cmd", 10);
    ExpectReject(authTx(ADD_AUTH_CMD, 1, adminAddress, 1005), "set_auth: admin don't need to set auth", 10);
    ExpectReject(authTx(ADD_AUTH_CMD, 1, "nobody", 1005), "set_auth: invalid user address", 10);
    // Type and command agree here, so the check gets as far as the index, which has no such
    // permission to delete.
    ExpectReject(authTx(DELETE_AUTH_CMD, 2, userAddress, 1005), "set_auth: non-existent auth, cann't delete it", 10);

    // Entries 0 and 1 are treated as a pair: with 0 pending, setting 1 is refused as a repeat.
    // Pending 0 and 1006 do not hold back 1005, which passes until 1005 itself is pending.
    pool.pendingAuths[{appId, userAddress}] = {0, 1006};
    EXPECT_FALSE(Check(authTx(ADD_AUTH_CMD, 1, userAddress, 1), true));
    EXPECT_EQ(state.GetRejectReason(), "set_auth: don't set auth(0 or 1) repeatedlly util next block is comming");
    ExpectPass(authTx(ADD_AUTH_CMD, 1, userAddress, 1005), true);
    pool.pendingAuths[{appId, userAddress}] = {1005};
    EXPECT_FALSE(Check(authTx(ADD_AUTH_CMD, 1, userAddress, 1005), true));
    EXPECT_EQ(state.GetRejectReason(), "set_auth: don't set auth repeatedlly util next block is comming");
}

// ---- Asset rules ----------------------------------------------------------------------------

TEST_F(AppCheckTest, IssueDecimalsAndAmounts)
{
    ExpectPass(IssueTx(Asset(1000000000, 1000000, 1000000))); // 100 whole units at 4 decimals
    // One smallest unit less than 100 whole units, that is 99.9999.
    ExpectReject(IssueTx(Asset(1000000000, 1000000, 999999)), "issue_asset: invalid asset first actual amount (min: 100)", 10);

    // The ceiling on the total counts smallest units, 2e18, while the message gives whole units:
    // 2e18 / 1e8 = 20000000000 at 8 decimals. At 8 decimals the first amounts would also be under
    // 100 whole units, so the message shows that the total is judged before them.
    CAssetData big = Asset(2000000000000000000LL, 1000000, 1000000);
    ExpectPass(IssueTx(big));
    big.totalAmount += 1;
    big.decimals = 8;
    ExpectReject(IssueTx(big), "issue_asset: invalid asset total amount (min: 100, max: 20000000000)", 10);

    // 2e13 units at 11 decimals are 200 whole units, within the limits, so the number of decimals
    // is the sole reason to refuse.
    CAssetData eleven = Asset(20000000000000LL, 20000000000000LL, 20000000000000LL);
    eleven.decimals = 11;
    ExpectReject(IssueTx(eleven), "issue_asset: invalid asset decimals", 10);
    CAssetData blank = Asset();
    blank.shortName = "O K";
    ExpectReject(IssueTx(blank), "issue_asset: invalid asset short name", 10);
    CAssetData expiry = Asset();
    expiry.candyExpired = 1;
    ExpectReject(IssueTx(expiry), "issue_asset: candy is disabled, don't need candy expired", 10);

    // Paying the issue from an asset output fails on the asset value before the inputs are scanned.
    const uint256 other = StoreAsset(Asset(5000000, 5000000, 5000000));
    const CAssetData fresh = Asset();
    const CAppHeader header(1, AssetAppId(), ISSUE_ASSET_CMD);
    const CTransaction fromAsset = Build({Fund(AssetOut(TRANSFER_ASSET_CMD, other, 5, admin)), FundCoins(admin)},
                                         {Payload(fresh.firstActualAmount, admin, FillIssueData(header, fresh)), Burn(burnRequired)}, admin);
    ExpectReject(fromAsset, "issue_asset: vin asset amount must be 0", 50);
}

TEST_F(AppCheckTest, IssueCandyArithmetic)
{
    CAppCheckEnvironment env;
    int nCandyRuns = 0;
    // Stands in for the real candy rule: it accepts every output and counts its runs, so this test
    // judges the issue's arithmetic alone.
    env.putCandyRule = [&](CAppTxContext&, const CAppTxOutput&) { return ++nCandyRuns > 0; };
    SetAppCheckEnvironment(env);

    // Total 1e9, first issue 6e8: the candy is the first issue less the first actual amount,
    // from total/1000 to total/10.
    ExpectPass(IssueTx(CandyAsset(500000000, 100000000)));
    ExpectPass(IssueTx(CandyAsset(590000000, 10000000)));
    // One run for each of the two issues that passed, which shows that the rule is called once per
    // candy output.
    EXPECT_EQ(nCandyRuns, 2);
    const std::string range = "issue_asset: candy amount out of range (min: 0.001 * total, max: 0.1 * total)";
    // In both range cases first actual amount and candy still add up to 6e8. 999999 is one below
    // total/1000 and 100000001 one above total/10.
    ExpectReject(IssueTx(CandyAsset(600000000 - 999999, 999999)), range, 10);
    ExpectReject(IssueTx(CandyAsset(500000000 - 1, 100000001)), range, 10);
    // The candy of 1e8 is within range, but 4.9e8 + 1e8 = 5.9e8 falls short of the first issue of
    // 6e8.
    ExpectReject(IssueTx(CandyAsset(490000000, 100000000)),
                 "issue_asset: candy amount is conflicted with first issue amount and first actual amount", 10);
    CAssetData expiry = CandyAsset(500000000, 100000000);
    // PutCandy still writes 1 in the output's data; that difference goes unjudged because the
    // candy rule is replaced here.
    expiry.candyExpired = 3;
    ExpectPass(IssueTx(expiry));
    expiry.candyExpired = 4;
    ExpectReject(IssueTx(expiry), "issue_asset: invalid candy expired (min: 1, max: 3)", 10);
    ExpectReject(IssueTx(CandyAsset(500000000, 100000000), true, 99999999),
                 "issue_asset: candy amount is different put candy txout value", 10);
    ExpectReject(IssueTx(CandyAsset(500000000, 100000000), false), "issue_asset: tx need put candy txout when paycandy is opened", 10);

    // Without candy rules a candy output is not judged at all: a local error, not a verdict.
    SetAppCheckEnvironment(CAppCheckEnvironment());
    EXPECT_FALSE(Check(IssueTx(CandyAsset(500000000, 100000000))));
    EXPECT_TRUE(state.IsError());
}

TEST_F(AppCheckTest, AddIssueLimitFromTheChainsAddIssues)
{
    const CAssetData asset = Asset(1000000000, 600000000, 600000000);
    const uint256 assetId = StoreAsset(asset);
    // Earlier add issues of 1e8 and 2.5e8 on the chain leave 5e7 of the 4e8 that may be added.
    for (int64_t amount : {100000000LL, 250000000LL}) {
        CMutableTransaction m;
        m.vin.emplace_back(uint256::FromBytes(std::vector<unsigned char>(32, nextId++)).value(), 0);
        m.vout.push_back(AssetOut(ADD_ASSET_CMD, assetId, amount, admin));
        const CTransaction tx(m);
        // The index entry names an outpoint and holds no amount, so the check must fetch the
        // transaction to learn how much was added. Both records are needed for an earlier add
        // issue to count.
        minedTxs.emplace(tx.GetHash(), tx);
        ASSERT_TRUE(db->WriteAssetTxIndex({{CAssetTx_IndexKey(assetId, adminAddress, ASSET_TX_CLASS_ADD_ISSUE, COutPoint(tx.GetHash(), 0)), 50}}));
    }
    auto addTx = [&](int64_t amount) { return Build({FundCoins(admin)}, {AssetOut(ADD_ASSET_CMD, assetId, amount, admin)}, admin); };
    // 1e8 + 2.5e8 + 5e7 makes exactly the 4e8 left between first issue and total; one unit more is
    // refused.
    ExpectPass(addTx(50000000));
    ExpectReject(addTx(50000001), "add_asset: added amount exceed total amount", 10);
    // The user both pays and receives, so the addresses within the transaction agree and the clash
    // is with the asset's stored admin.
    ExpectReject(Build({FundCoins(user)}, {AssetOut(ADD_ASSET_CMD, assetId, 5, user)}, user),
                 "add_asset: txout address is different from admin address, " + userAddress + " != " + adminAddress, 10);

    // A node that cannot read an earlier add issue does not guess.
    minedTxs.clear();
    EXPECT_FALSE(Check(addTx(1)));
    EXPECT_TRUE(state.IsError());
}

TEST_F(AppCheckTest, TransferDestroyAndChange)
{
    CAssetData asset = Asset();
    const uint256 assetId = StoreAsset(asset);
    const COutPoint held = Fund(AssetOut(TRANSFER_ASSET_CMD, assetId, 100, admin));
    // Funds a new output of 100 units on each call, so the outputs passed in should add up to 100
    // unless the imbalance is the point.
    auto tx = [&](std::vector<CTxOut> outs) { return Build({Fund(AssetOut(TRANSFER_ASSET_CMD, assetId, 100, admin)), FundCoins(admin)}, outs, admin); };

    // 60 + 40 = 100. The transferred part carries an unlock value, which does not stand in the
    // way.
    ExpectPass(Build({held, FundCoins(admin)}, {AssetOut(TRANSFER_ASSET_CMD, assetId, 60, user, 2000000), AssetOut(CHANGE_ASSET_CMD, assetId, 40, admin)}, admin));
    // 60 + 20 + 20 still balances; the second change output is what gets refused.
    ExpectReject(tx({AssetOut(TRANSFER_ASSET_CMD, assetId, 60, user), AssetOut(CHANGE_ASSET_CMD, assetId, 20, admin),
                     AssetOut(CHANGE_ASSET_CMD, assetId, 20, admin)}),
                 "transfer_asset: change txout repeatedly", 10);
    // The missing 40 units are not returned as change by Build, which handles coins alone.
    ExpectReject(tx({AssetOut(TRANSFER_ASSET_CMD, assetId, 60, user)}), "transfer_asset: vin amount is different from vout amount", 50);

    const CScript destroyTo = ScriptFor(g_strDestroyAddress);
    // The asset was issued without the destory flag, so even the proper address does not help. The
    // next case has the same asset and a wrong address, and its message shows that the address is
    // checked before the flag.
    ExpectReject(tx({AssetOut(DESTORY_ASSET_CMD, assetId, 100, destroyTo)}), "destory_asset: disable to destory asset", 10);
    ExpectReject(tx({AssetOut(DESTORY_ASSET_CMD, assetId, 100, user)}), "destory_asset: invalid asset cancelled address", 50);

    // Change may go with a transfer or with a destruction, but not with both at once. 40 + 30 + 30
    // keeps the sum right.
    ExpectReject(tx({AssetOut(CHANGE_ASSET_CMD, assetId, 40, admin), AssetOut(TRANSFER_ASSET_CMD, assetId, 30, user),
                     AssetOut(DESTORY_ASSET_CMD, assetId, 30, destroyTo)}),
                 "change_asset: tx contain change txout, transfer txout and destory/putcandy txout in same time", 50);
    const CTxOut lonely = AssetOut(CHANGE_ASSET_CMD, assetId, 100, admin);
    ExpectReject(tx({lonely}), "change_asset: tx must contain transfer/destory/putcandy txout at least, " + lonely.ToString(), 50);

    // Same data with destruction allowed and another short name, stored as a second asset; the 70
    // destroyed and 30 returned account for all 100 units.
    asset.destory = true;
    asset.shortName = "ELM";
    const uint256 destroyable = StoreAsset(asset);
    ExpectPass(Build({Fund(AssetOut(TRANSFER_ASSET_CMD, destroyable, 100, admin)), FundCoins(admin)},
                     {AssetOut(DESTORY_ASSET_CMD, destroyable, 70, destroyTo), AssetOut(CHANGE_ASSET_CMD, destroyable, 30, admin)}, admin));
}

} // namespace

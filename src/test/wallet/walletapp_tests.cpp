/*
 * Builds asset and application transactions with a real wallet on an in-memory chain, then reads
 * back the outputs, signatures, fee and error text. The fixture registers one asset whose admin is
 * key 0. Each test puts coins and asset outputs on the chain with Coin and FundAsset, calls Asset
 * or App to build, and inspects the Built that comes back. The builds are not committed, so one
 * test can build several times from the same funds. Chain tip, sync state and asset index are
 * shared by all builds of a test, so the order of its steps matters.
 */
#include <wallet/walletapp.h>
#include <wallet/fees.h>
#include <wallet/wallet.h>

#include <app/codec.h>
#include <app/identifiers.h>
#include <app/registry.h>
#include <appchain/appregistry.h>
#include <consensus/forkconsensus.h>
#include <key/base58.h>
#include <masternode/sync.h>
#include <mempool/txmempool.h>
#include <net/net.h>
#include <policy/policy.h>
#include <script/interpreter.h>
#include <storage/blocktree.h>
#include <test/fixtures/wallet_build_fixture.h>

#include <test/fixtures/asset_registry_fixture.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr CAmount COIN = ZELLS_PER_COIN;

/**
 * A wallet of three keys on the in-memory regtest chain whose coins are in the chain state, an
 * asset whose admin is key 0 in a block-tree database in memory, and the sync past its wait.
 */
class WalletAppTest : public WalletBuildTest
{
protected:
    // The base fixture must run first because Address(0) reads the keys. The asset's fields have
    // to be filled in before the hash is taken, since assetId is a hash over them: a field changed
    // afterwards would leave the index entry under an id that no longer matches the asset.
    void SetUp() override
    {
        WalletBuildTest::SetUp();
        registry = std::make_unique<AssetRegistryScope>("walletapp-memory");
        db = registry->db.get();
        asset.shortName = "gold";
        asset.decimals = 4;
        asset.destory = true;
        assetId = HashAssetIssue(asset, SER_GETHASH, TX_PROTOCOL_VERSION);
        ASSERT_TRUE(db->WriteAssetInfoIndex({{assetId, CAssetId_AssetInfo_IndexValue(Address(0), asset, 10)}}));
    }
    // Undoes SetUp in reverse order. From the reset on, db points at nothing and must not be used.
    void TearDown() override
    {
        registry.reset();
        WalletBuildTest::TearDown();
    }

    // Base58 text of the address of key i, the form in which the index entries and register
    // payloads name an admin.
    std::string Address(int i) const { return CBase58Address(CTxDestination(keys[i].GetID())).ToString(); }
    // Funds a plain coin output with no payload, by default to key 0, so that in many tests the
    // spender is also the asset's admin.
    COutPoint Coin(CAmount value, int i = 0) { return FundOut(CTxOut(value, Mine(i))); }
    // Funds an asset output. The amount is stored twice, as the output's value and in the payload,
    // and the two must agree: the transfer test compares them on every asset output. Without the
    // payload in vReserve the output would count as plain coins.
    COutPoint FundAsset(CAmount amount, int i, int nHeight = 100)
    {
        CCommonData common;
        common.assetId = assetId;
        common.amount = amount;
        CTxOut out(amount, Mine(i));
        out.vReserve = FillCommonData(CAppHeader(1, AssetAppId(), TRANSFER_ASSET_CMD), common);
        return FundOut(out, nHeight);
    }

    // The flag set after construction is what tells an asset recipient from a coin one. With it
    // the amount is in units of the asset, not in coins. A CTxRecipient built directly in a test
    // stays a coin recipient.
    static CTxRecipient AssetTo(const CScript& script, CAmount amount, int32_t nMonths = 0, const std::string& remark = "")
    {
        CTxRecipient r(script, amount, false, nMonths, remark);
        r.fAsset = true;
        return r;
    }

    // What one build hands back. The defaults describe a build that made nothing; nChangePos stays
    // at -1 also after a successful build without coin change.
    struct Built {
        bool ok = false;
        CWalletTx wtx;
        CAmount nFee = 0;
        int nChangePos = -1;
        std::string error;
    };
    // Builds with no source address: the first null is where the dust test passes one to choose
    // the key that pays. The reserve key lives only for this call and nothing is committed, so the
    // funds stay available to the next build.
    Built Asset(uint32_t cmd, const CAssetTxBody& body, const std::vector<CTxRecipient>& recipients, bool fSign = true)
    {
        Built b;
        CReserveKey reserve(wallet.get());
        b.ok = wallet->CreateAssetTransaction(CAppHeader(1, AssetAppId(), cmd), body, recipients, nullptr, nullptr, b.wtx,
                                              reserve, b.nFee, b.nChangePos, b.error, nullptr, fSign);
        return b;
    }
    // The counterpart of Asset for application commands, under appId. The address may be null, and
    // the commands differ in whether they can do without it: a registration succeeds with null, an
    // authorisation is refused.
    Built App(uint32_t cmd, const CAppTxBody& body, const std::vector<CTxRecipient>& recipients, const CBase58Address* address)
    {
        Built b;
        CReserveKey reserve(wallet.get());
        b.ok = wallet->CreateAppTransaction(CAppHeader(1, appId, cmd), body, recipients, address, b.wtx, reserve, b.nFee,
                                            b.nChangePos, b.error);
        return b;
    }
    // A body that only names the asset. The amounts, lock months and remarks come from the
    // recipients.
    CAssetTxBody Transfer() const
    {
        CAssetTxBody body;
        body.common.assetId = assetId;
        return body;
    }
    /** The command of the output's payload; 0 for none. */
    static uint32_t Command(const CTxOut& out)
    {
        CAppHeader header;
        std::vector<unsigned char> body;
        // Coin outputs carry no payload that parses, so they yield 0 and can be compared directly
        // with the command constants.
        return ParseReserve(out.vReserve, header, body) ? header.nAppCmd : 0;
    }
    // Script of the output that an input spends. The spent transaction must be known to the
    // wallet, because the lookup's result is dereferenced at once.
    const CScript& SpentScript(const CTxIn& in) const
    {
        return wallet->LookupWalletTx(in.prevout.hash)->tx.vout[in.prevout.n].scriptPubKey;
    }
    // Checks each neighbouring pair: lower value first, then the shorter script, then the script
    // bytes. Equal neighbours pass, because the last comparison only rejects a second script that
    // sorts before the first. Transactions with no output or just one pass without a comparison.
    static void ExpectAscending(const CTransaction& tx)
    {
        for (size_t n = 1; n < tx.vout.size(); n++) {
            const CTxOut& a = tx.vout[n - 1];
            const CTxOut& b = tx.vout[n];
            const bool fOrdered = a.nValue < b.nValue ||
                                  (a.nValue == b.nValue && (a.scriptPubKey.size() < b.scriptPubKey.size() ||
                                                            (a.scriptPubKey.size() == b.scriptPubKey.size() &&
                                                             !(b.scriptPubKey < a.scriptPubKey))));
            EXPECT_TRUE(fOrdered) << "output " << n;
        }
    }

    // Owns the in-memory database that db points into, so the two are valid for the same time.
    std::unique_ptr<AssetRegistryScope> registry;
    CBlockIndexDB* db = nullptr;
    CAssetData asset;
    uint256 assetId;
    const uint256 appId = NumberedHash(0x777);
};

TEST_F(WalletAppTest, LockMonthsOnlyOnTransfersAndUnlockByTheMonthOfTheHeight)
{
    // Expected unlock height is tip + 1 + months * blocks per month. The first two rows sit on
    // either side of the change in month length: 17280 blocks at tip 1092825, 86400 at 1092826.
    // One month at tip 1000000 gives 1000000 + 1 + 17280 = 1017281, and at 1100000 it gives
    // 1186401. Zero months means no lock, so the height is 0 and not tip + 1.
    const struct {
        int nTip;
        int32_t nMonths;
        int64_t nUnlock;
    } locks[] = {
        {1092825, 120, 1092825 + 1 + 120 * 17280},
        {1092826, 120, 1092826 + 1 + 120 * 86400},
        {1000000, 1, 1017281},
        {1100000, 1, 1186401},
        {1100000, 0, 0},
    };
    for (const auto& c : locks) {
        SCOPED_TRACE(testing::Message() << "tip " << c.nTip << ", " << c.nMonths << " months");
        // Each round starts from a freshly built chain before the tip jumps. The funds are placed
        // six blocks under the new tip, so they are already buried when the build looks for them.
        BuildChain(TIP_HEIGHT);
        JumpTip(c.nTip);
        FundOut(CTxOut(COIN, Mine(0)), c.nTip - 6);
        FundAsset(500, 1, c.nTip - 6);
        const Built b = Asset(TRANSFER_ASSET_CMD, Transfer(), {AssetTo(payee, 500, c.nMonths)});
        ASSERT_TRUE(b.ok) << b.error;
        EXPECT_EQ(b.wtx.tx.nVersion, c.nTip < g_nStartVPOSHeight ? 102 : 103);
        // Outputs are sorted by value, so the paid one has no fixed position and is found by its
        // script.
        const auto paid = std::find_if(b.wtx.tx.vout.begin(), b.wtx.tx.vout.end(), [&](const CTxOut& o) { return o.scriptPubKey == payee; });
        ASSERT_NE(paid, b.wtx.tx.vout.end());
        EXPECT_EQ(paid->nUnlockedHeight, c.nUnlock);
    }

    Coin(COIN);
    // The values 121 and -1 lie just outside the permitted range of 0 to 120. The other rows use a
    // month count that a transfer would accept, so it is the command alone that gets them refused.
    const struct {
        uint32_t cmd;
        int32_t nMonths;
        const char* error;
    } refusals[] = {
        {TRANSFER_ASSET_CMD, 121, "Invalid locked month (min: 0, max: 120)"},
        {TRANSFER_ASSET_CMD, -1, "Invalid locked month (min: 0, max: 120)"},
        {ISSUE_ASSET_CMD, 1, "Asset transfer transaction can use locked function only"},
        {ADD_ASSET_CMD, 1, "Asset transfer transaction can use locked function only"},
        {DESTORY_ASSET_CMD, 1, "Asset transfer transaction can use locked function only"},
        {PUT_CANDY_CMD, 1, "Asset transfer transaction can use locked function only"},
        {GET_CANDY_CMD, 1, "Asset transfer transaction can use locked function only"},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(testing::Message() << c.cmd << ", " << c.nMonths << " months");
        // A coin recipient is held to the same rule as an asset one.
        const Built b = Asset(c.cmd, Transfer(), {CTxRecipient(payee, COIN / 10, false, c.nMonths)});
        EXPECT_FALSE(b.ok);
        EXPECT_EQ(b.error, c.error);
    }
}

TEST_F(WalletAppTest, RefusalsSayWhy)
{
    // One coin and 300 units of the asset are all there is, so the rows below overshoot by a known
    // amount: 301 units is one too many, and 2 * COIN is twice the coins held.
    Coin(COIN);
    FundAsset(300, 1);
    CAssetTxBody claim;
    claim.claim.assetId = assetId;
    claim.claim.candyOut = COutPoint(NumberedHash(0x999), 0); // never made
    CAssetTxBody issue;
    issue.issue = asset;
    // Each row names the one message expected. In the negative row, 10 and -1 add up to a positive
    // 9, so a check of the sum alone would let it through: every recipient has to be looked at.
    const struct {
        const char* name;
        uint32_t cmd;
        CAssetTxBody body;
        std::vector<CTxRecipient> recipients;
        const char* error;
    } cases[] = {
        {"no recipient", TRANSFER_ASSET_CMD, Transfer(), {}, "Transaction amounts must be positive"},
        {"a negative amount", TRANSFER_ASSET_CMD, Transfer(), {AssetTo(payee, 10), AssetTo(payee, -1)},
         "Transaction amounts must be positive"},
        {"a zero coin output", ADD_ASSET_CMD, Transfer(), {CTxRecipient(payee, 0)}, "Transaction amount too small"},
        {"more coins than the wallet holds", ADD_ASSET_CMD, Transfer(), {CTxRecipient(payee, 2 * COIN)},
         "Please transfer at least 0.01 VESK to wallet."},
        {"more of the asset than the wallet holds", TRANSFER_ASSET_CMD, Transfer(), {AssetTo(payee, 301)},
         "Insufficient asset funds."},
        {"a claim of candy that is not there", GET_CANDY_CMD, claim, {AssetTo(payee, 10)}, "Get candy information failed"},
        {"two issue admins", ISSUE_ASSET_CMD, issue,
         {CTxRecipient(payee, COIN / 10), AssetTo(CScript(), 1000), AssetTo(CScript(), 1000)}, "Issue asset need 1 admin only"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Built b = Asset(c.cmd, c.body, c.recipients);
        EXPECT_FALSE(b.ok);
        EXPECT_EQ(b.error, c.error);
    }
    // A zero asset output carries its payload and is no dust.
    const Built zero = Asset(TRANSFER_ASSET_CMD, Transfer(), {AssetTo(payee, 0)});
    EXPECT_TRUE(zero.ok) << zero.error;

    // This has to stay the last step: it takes the sync back to its start, and a build is then
    // refused with the sync message before anything else about it counts.
    g_masternodeSync.ResetForTesting();
    const Built syncing = Asset(TRANSFER_ASSET_CMD, Transfer(), {AssetTo(payee, 10)});
    EXPECT_EQ(syncing.error, "Synchronizing block data");
}

TEST_F(WalletAppTest, ATransferSortsItsOutputsAndReturnsTheAssetChangeToTheAdmin)
{
    // The recipients take 200 + 200 + 100 = 500 of the 700 units, which leaves 200 as asset
    // change. Three asset outputs then share the value 200, so the order among them depends on the
    // script comparison.
    Coin(3 * COIN);
    FundAsset(700, 0); // the admin's own asset output
    const Built b = Asset(TRANSFER_ASSET_CMD, Transfer(),
                          {AssetTo(payee, 200, 0, "first"), AssetTo(Mine(2), 200, 0, "second"), AssetTo(payee, 100)});
    ASSERT_TRUE(b.ok) << b.error;
    const CTransaction& tx = b.wtx.tx;
    ExpectAscending(tx);
    ASSERT_GE(b.nChangePos, 0);
    // nChangePos refers to the coin change, which has no payload. The asset change is a separate
    // output, recognised by its own command in the loop below.
    EXPECT_EQ(Command(tx.vout[b.nChangePos]), 0u);
    EXPECT_EQ(tx.vout[b.nChangePos].scriptPubKey, Mine(0)); // the coins paid the admin too
    int nChanges = 0;
    CAmount nAssetOut = 0;
    for (const CTxOut& out : tx.vout) {
        uint256 id;
        CAmount amount = 0;
        if (!ReadAssetOutput(out, id, amount)) continue;
        EXPECT_EQ(id, assetId);
        EXPECT_EQ(amount, out.nValue);
        nAssetOut += amount;
        if (Command(out) == CHANGE_ASSET_CMD) {
            nChanges++;
            EXPECT_EQ(out.nValue, 200);
            EXPECT_EQ(out.scriptPubKey, Mine(0));
        }
    }
    // The count guards against the loop finding no change output at all, in which case its inner
    // checks would not have run. The sum shows that no units appear or vanish: 500 paid plus 200
    // returned.
    EXPECT_EQ(nChanges, 1);
    EXPECT_EQ(nAssetOut, 700);
    // The fee comes from the coins alone.
    CAmount nIn = 0;
    // An asset output's value counts asset units, so asset inputs and outputs are left out on both
    // sides. Adding them to the coins would mix two units and spoil the fee.
    for (const CTxIn& in : tx.vin) {
        const CTxOut& prev = wallet->LookupWalletTx(in.prevout.hash)->tx.vout[in.prevout.n];
        if (!IsAssetTxOut(prev)) nIn += prev.nValue;
    }
    CAmount nCoinsOut = 0;
    for (const CTxOut& out : tx.vout) {
        if (!IsAssetTxOut(out)) nCoinsOut += out.nValue;
    }
    EXPECT_EQ(nIn - nCoinsOut, b.nFee);

    // Every input is signed over the outputs.
    for (unsigned int n = 0; n < tx.vin.size(); n++) {
        ScriptError error = SCRIPT_ERROR_UNKNOWN;
        // The signatures commit to the outputs in their final order. Sorting or altering the
        // outputs after signing would make this check fail.
        EXPECT_TRUE(VerifyScript(tx.vin[n].scriptSig, SpentScript(tx.vin[n]), STANDARD_SCRIPT_VERIFY_FLAGS,
                                 TransactionSignatureChecker(&tx, n), &error))
            << ScriptErrorText(error);
    }

    // Spending the whole asset amount leaves no asset change.
    const Built exact = Asset(TRANSFER_ASSET_CMD, Transfer(), {AssetTo(payee, 700)});
    ASSERT_TRUE(exact.ok) << exact.error;
    for (const CTxOut& out : exact.wtx.tx.vout) EXPECT_NE(Command(out), static_cast<uint32_t>(CHANGE_ASSET_CMD));
}

TEST_F(WalletAppTest, DustChangeGoesToTheFee)
{
    // The fee of a build with change; a coin 50 zells above it leaves a change of dust.
    auto build = [&](int nKey) {
        Built b;
        CReserveKey reserve(wallet.get());
        // The source address picks the key whose coins pay, so the two builds below each draw on a
        // single coin of known value.
        const CBase58Address source(CTxDestination(keys[nKey].GetID()));
        b.ok = wallet->CreateAssetTransaction(CAppHeader(1, AssetAppId(), ADD_ASSET_CMD), Transfer(), {AssetTo(payee, 10)},
                                              &source, nullptr, b.wtx, reserve, b.nFee, b.nChangePos, b.error);
        return b;
    };
    Coin(COIN, 1);
    const Built probe = build(1);
    ASSERT_TRUE(probe.ok) << probe.error;
    ASSERT_GE(probe.nChangePos, 0);
    // Key 2 gets exactly the probe's fee plus 50, and no coin output is asked for. Paying the fee
    // would leave 50 as change, too little for an output of its own, so the fee takes in the whole
    // coin: nFee becomes probe.nFee + 50 and only the asset output remains.
    Coin(probe.nFee + 50, 2);
    const Built b = build(2);
    ASSERT_TRUE(b.ok) << b.error;
    EXPECT_EQ(b.nChangePos, -1);
    EXPECT_EQ(b.nFee, probe.nFee + 50);
    EXPECT_EQ(b.wtx.tx.vout.size(), 1u);
}

TEST_F(WalletAppTest, AnIssueMakesItsIssuerTheAdminAndPutsTheCandyUnderTheNewId)
{
    // The first issue of 10000000 units splits into 1000000 of candy and 9000000 for the admin.
    // The recipient amount further down has to match firstActualAmount.
    Coin(2 * COIN);
    CAssetTxBody body;
    body.issue = asset;
    body.issue.shortName = "silver";
    body.issue.totalAmount = 1000000000;
    body.issue.firstIssueAmount = 10000000;
    body.issue.payCandy = true;
    body.issue.candyAmount = 1000000;
    body.issue.candyExpired = 2;
    body.issue.firstActualAmount = 9000000;
    const CScript burn = BuildScriptForDestination(CBase58Address(g_strCancelledAddress).GetDestination());
    // The empty script marks the place of the admin: the builder replaces it with the script of
    // the coins that pay, as the comparison with issuer shows.
    const Built b = Asset(ISSUE_ASSET_CMD, body, {CTxRecipient(burn, COIN / 2), AssetTo(CScript(), 9000000)});
    ASSERT_TRUE(b.ok) << b.error;
    const CTransaction& tx = b.wtx.tx;
    ExpectAscending(tx);
    ASSERT_EQ(tx.vout.size(), 4u); // burn, change, admin, candy
    const CScript& issuer = SpentScript(tx.vin[0]);
    // The asset has no index entry yet, so its id is worked out here from the issue data, and the
    // candy payload must carry the same id. Any difference between the data hashed and the data
    // issued would show up as a mismatch.
    const uint256 newId = HashAssetIssue(body.issue, SER_GETHASH, TX_PROTOCOL_VERSION);
    int nSeen = 0;
    for (const CTxOut& out : tx.vout) {
        CAppHeader header;
        std::vector<unsigned char> payload;
        if (!ParseReserve(out.vReserve, header, payload)) continue;
        if (header.nAppCmd == ISSUE_ASSET_CMD) {
            CAssetData parsed;
            ASSERT_TRUE(ParseIssueData(payload, parsed));
            EXPECT_EQ(parsed.shortName, "silver");
            EXPECT_EQ(out.scriptPubKey, issuer);
            EXPECT_EQ(out.nValue, 9000000);
            nSeen++;
        } else if (header.nAppCmd == PUT_CANDY_CMD) {
            CPutCandyData candy;
            ASSERT_TRUE(ParsePutCandyData(payload, candy));
            EXPECT_EQ(candy.assetId, newId);
            EXPECT_EQ(candy.amount, 1000000);
            EXPECT_EQ(candy.expired, 2);
            EXPECT_EQ(out.nValue, 1000000);
            EXPECT_EQ(out.scriptPubKey, BuildScriptForDestination(CBase58Address(g_strCandyAddress).GetDestination()));
            nSeen++;
        }
    }
    // Both payload outputs must have been met. Without this count a missing output would simply
    // skip its checks.
    EXPECT_EQ(nSeen, 2);
}

TEST_F(WalletAppTest, AClaimEndsWithTheUnsignedCandyInput)
{
    Coin(COIN);
    CPutCandyData put;
    put.assetId = assetId;
    put.amount = 5000;
    put.expired = 1;
    CTxOut candyOut(5000, BuildScriptForDestination(CBase58Address(g_strCandyAddress).GetDestination()));
    candyOut.vReserve = FillPutCandyData(CAppHeader(1, AssetAppId(), PUT_CANDY_CMD), put);
    // The candy sits in the chain state at the candy address and not under one of the wallet's
    // keys. That is why its input has no signature from the wallet.
    const CTransaction candyTx = AddChainTx({candyOut});
    CAssetTxBody body;
    body.claim.assetId = assetId;
    body.claim.candyOut = COutPoint(candyTx.GetHash(), 0);
    // The two recipients together take 100 of the 5000 units of candy, and each of them gets a
    // claim output of its own.
    const Built b = Asset(GET_CANDY_CMD, body, {AssetTo(Mine(1), 40), AssetTo(Mine(2), 60)});
    ASSERT_TRUE(b.ok) << b.error;
    const CTransaction& tx = b.wtx.tx;
    ASSERT_GE(tx.vin.size(), 2u);
    EXPECT_EQ(tx.vin.back().prevout, body.claim.candyOut);
    EXPECT_TRUE(tx.vin.back().scriptSig.empty());
    // All inputs before the last are coins for the fee and must be signed. Writing n + 1 < size
    // instead of n < size - 1 avoids the unsigned wrap on an empty list.
    for (size_t n = 0; n + 1 < tx.vin.size(); n++) EXPECT_FALSE(tx.vin[n].scriptSig.empty());
    int nClaims = 0;
    for (const CTxOut& out : tx.vout) nClaims += Command(out) == GET_CANDY_CMD;
    EXPECT_EQ(nClaims, 2);

    // Once the candy is spent there is nothing to claim.
    {
        // The handle has a block of its own so that it is released before the next build reads the
        // coins.
        CCoinsEditHandle h = m_tip.EditCoins(candyTx.GetHash());
        h->SpendOutput(0);
    }
    const Built spent = Asset(GET_CANDY_CMD, body, {AssetTo(Mine(1), 40)});
    EXPECT_FALSE(spent.ok);
    EXPECT_EQ(spent.error, "Get candy information failed");
}

TEST_F(WalletAppTest, UnsignedBuildsLeaveTheSignaturesEmpty)
{
    Coin(COIN);
    FundAsset(50, 1);
    // The last argument turns signing off. The rest of the build, including the choice of inputs
    // and the fee, still takes place.
    const Built b = Asset(TRANSFER_ASSET_CMD, Transfer(), {AssetTo(payee, 20)}, false);
    ASSERT_TRUE(b.ok) << b.error;
    for (const CTxIn& in : b.wtx.tx.vin) EXPECT_TRUE(in.scriptSig.empty());
    // The empty signatures will be filled in later and make the transaction larger, so the fee
    // must already cover them. The bound allows 100 bytes for each of the two inputs, one holding
    // coins and one holding the asset.
    EXPECT_GE(b.nFee, CWallet::ComputeMinimumFee(b.wtx.tx.SerializedSize() + 2 * 100, nTxConfirmTarget.load(), g_txMemPool));
}

TEST_F(WalletAppTest, ApplicationTransactions)
{
    Coin(2 * COIN);
    CAppTxBody body;
    body.app.appName = "ledger";
    const CScript burn = BuildScriptForDestination(CBase58Address(g_strCancelledAddress).GetDestination());

    // Two empty scripts would mean two admins. The refusal is the same in kind as that for an
    // issue with two admin recipients.
    const Built twoAdmins = App(REGISTER_APP_CMD, body, {CTxRecipient(burn, COIN), CTxRecipient(CScript(), 10000),
                                                         CTxRecipient(CScript(), 10000)}, nullptr);
    EXPECT_FALSE(twoAdmins.ok);
    EXPECT_EQ(twoAdmins.error, "Register app need 1 admin only");

    const Built reg = App(REGISTER_APP_CMD, body, {CTxRecipient(burn, COIN), CTxRecipient(CScript(), 10000)}, nullptr);
    ASSERT_TRUE(reg.ok) << reg.error;
    ExpectAscending(reg.wtx.tx);
    // Set only when an output with a payload was found. Otherwise the loop could skip everything
    // and the test would still pass.
    bool fAdmin = false;
    for (const CTxOut& out : reg.wtx.tx.vout) {
        CAppHeader header;
        std::vector<unsigned char> payload;
        if (!ParseReserve(out.vReserve, header, payload)) continue;
        CAppData parsed;
        std::string admin;
        ASSERT_TRUE(ParseRegisterData(payload, parsed, &admin));
        EXPECT_EQ(out.scriptPubKey, SpentScript(reg.wtx.tx.vin[0]));
        // Only key 0 has been funded so far, so the payer, and with it the admin, must be key 0.
        // The coin for key 1 is added further down for that reason.
        EXPECT_EQ(admin, Address(0));
        EXPECT_EQ(out.nUnlockedHeight, 0);
        fAdmin = true;
    }
    EXPECT_TRUE(fAdmin);

    // A shortfall says which coins were wanted.
    const struct {
        int nKind;
        const char* error;
    } kinds[] = {
        {ALL_COINS, "Insufficient funds."},
        {ONLY_NOT1000IFMN, "Unable to locate enough funds for this transaction that are not equal 1000 VESK."},
        {ONLY_NONDENOMINATED_NOT1000IFMN,
         "Unable to locate enough Quelmix non-denominated funds for this transaction that are not equal 1000 VESK."},
        {ONLY_DENOMINATED, "Unable to locate enough Quelmix denominated funds for this transaction. Quelmix uses exact "
                           "denominated amounts to send funds, you might simply need to anonymize some more coins."},
    };
    for (const auto& c : kinds) {
        SCOPED_TRACE(c.nKind);
        Built b;
        CReserveKey reserve(wallet.get());
        // A payment of 100 * COIN exceeds the 2 * COIN in the wallet whatever kind of coin is
        // asked for, so every row fails. Only the last argument, the kind, decides which message
        // comes back.
        b.ok = wallet->CreateAppTransaction(CAppHeader(1, appId, REGISTER_APP_CMD), body,
                                            {CTxRecipient(burn, 100 * COIN), CTxRecipient(CScript(), 10000)}, nullptr, b.wtx,
                                            reserve, b.nFee, b.nChangePos, b.error, nullptr, true, c.nKind);
        EXPECT_FALSE(b.ok);
        EXPECT_EQ(b.error, c.error);
    }

    // An authorisation names its admin: without the address there is none to name.
    const Built noAddress = App(ADD_AUTH_CMD, body, {CTxRecipient(Mine(0), 10000)}, nullptr);
    EXPECT_FALSE(noAddress.ok);
    EXPECT_FALSE(noAddress.error.empty());

    // An extension whose coins do not pay the (unknown) admin sends its change to the user's address.
    ASSERT_TRUE(db->WriteAppInfoIndex({{appId, CAppId_AppInfo_IndexValue(Address(2), body.app, 10)}}));
    Coin(COIN, 1);
    const CBase58Address user(CTxDestination(keys[1].GetID()));
    const Built extend = App(CREATE_EXTEND_TX_CMD, body, {CTxRecipient(Mine(1), 100000)}, &user);
    ASSERT_TRUE(extend.ok) << extend.error;
    ASSERT_GE(extend.nChangePos, 0);
    EXPECT_EQ(extend.wtx.tx.vout[extend.nChangePos].scriptPubKey, Mine(1));
    for (const CTxIn& in : extend.wtx.tx.vin) EXPECT_EQ(SpentScript(in), Mine(1));
}

} // namespace

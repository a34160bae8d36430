/*
 * Drives the wallet's payment path from coin collection and selection through fee calculation and
 * signing to the commit, then checks how accounting entries reach the wallet file. A typical test
 * funds the wallet, lets Create build a payment, inspects the inputs, outputs and fee, and in the
 * commit tests hands the result to CommitTransaction with the same reserve key. The outcome is
 * then read from the wallet, the memory pool, the relayed items and the instant-lock manager.
 * Rates, the sync stage, the pool and the command line are shared by the whole process, so tests
 * that alter them set them per row or put them back. The accounting tests use a fixture of their
 * own with a database in a temporary folder.
 */
#include <wallet/coincontrol.h>
#include <wallet/db.h>
#include <wallet/fees.h>
#include <wallet/quelmixclient.h>
#include <wallet/wallet.h>
#include <wallet/walletdb.h>
#include <wallet/walletlocks.h>

#include <app/payload.h>
#include <consensus/forkconsensus.h>
#include <init/init.h>
#include <init/mnnotify.h>
#include <masternode/masternode.h>
#include <masternode/sync.h>
#include <mempool/accept.h>
#include <mempool/txmempool.h>
#include <net/net.h>
#include <net/protocol.h>
#include <node/chainstate.h>
#include <policy/policy.h>
#include <quelmix/quelmix.h>
#include <script/interpreter.h>
#include <test/fixtures/environment.h>
#include <test/fixtures/index_chain_fixture.h>
#include <test/fixtures/log_capture.h>
#include <test/fixtures/policy_fixture.h>
#include <test/fixtures/wallet_build_fixture.h>
#include <test/fixtures/wallet_fixture.h>
#include <util/notifyqueue.h>
#include <zaplock/txlock.h>
#include <zaplock/zaplock.h>
#include <zaplock/zaplockview.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using test_wallet::Secure;
using test_wallet::PHRASE;

constexpr CAmount COIN = ZELLS_PER_COIN;

/** The shared fixture, with the payments' own helpers. */
class CreateTxTest : public WalletBuildTest
{
protected:
    // Everything one CreateTransaction call hands back. A position of -1 means that the payment
    // has no change output, so it must be tested before it is used as an index. The fee can be set
    // even when ok is false: RefusalsSayWhy relies on it.
    struct Created {
        bool ok = false;
        CWalletTx wtx;
        CAmount nFee = 0;
        int nChangePos = -1;
        std::string error;
    };
    // The caller owns the reserve key, so the change key stays reserved for as long as that object
    // lives. A payment that is to be committed must be built through this overload, because
    // CommitTransaction needs the same reserve.
    Created Create(const std::vector<CTxRecipient>& recipients, CReserveKey& reserve, const CCoinControl* cc = nullptr,
                   int nKind = ALL_COINS, bool fInstantLock = false, bool fSign = true)
    {
        Created c;
        // The order of the last arguments differs from this helper's own: CreateTransaction takes
        // the signing flag before the coin kind.
        c.ok = wallet->CreateTransaction(recipients, c.wtx, reserve, c.nFee, c.nChangePos, c.error, cc, fSign, nKind, fInstantLock);
        return c;
    }
    Created Create(const std::vector<CTxRecipient>& recipients)
    {
        // This reserve ends with the call, and an uncommitted change key then goes back to the
        // pool. The overload therefore suits payments that are only inspected or expected to fail.
        CReserveKey reserve(wallet.get());
        return Create(recipients, reserve);
    }

    /** An output of the wallet whose reserve is a payload header of the command, filled to size bytes. */
    CTxOut OutWithReserve(CAmount nValue, uint32_t command, size_t size) const
    {
        CTxOut out(nValue, Mine());
        // The header is appended, so the reserve must be empty first or the header would not begin
        // at byte 0.
        out.vReserve.clear();
        AppendReserveHeader(CAppHeader(g_nAppPayloadVersion, uint256(), command), out.vReserve);
        // Bytes after the header become a body of 0x01. A size of 42 leaves the header alone, 43
        // gives it a body of one byte, and anything below 42 would cut the header short.
        out.vReserve.resize(size, 0x01);
        return out;
    }

    /** Inputs minus outputs, the inputs looked up in the wallet. */
    CAmount PaidFee(const CTransaction& tx) const
    {
        // Gives -1 when an input is not in the wallet. A real fee is not negative, so a comparison
        // with the reported fee then fails instead of passing by accident.
        CAmount nIn = 0;
        for (const CTxIn& in : tx.vin) {
            const CWalletTx* prev = wallet->LookupWalletTx(in.prevout.hash);
            if (prev == nullptr) return -1;
            nIn += prev->tx.vout[in.prevout.n].nValue;
        }
        return nIn - tx.GetValueOut();
    }

};

// ---- what a payment looks like ------------------------------------------------------------

TEST_F(CreateTxTest, VersionAndUnlockHeightFollowTheChainHeight)
{
    // The first two tips are neighbours on either side of the height where version 103 begins and
    // a month grows from 17280 to 86400 blocks. The lock counts from the block after the tip: 120
    // months give 120 x 86400 = 10368000 blocks, plus one. Zero months must give 0 and not the tip
    // plus one.
    const struct {
        int nTip;
        int32_t nMonths;
        int32_t nVersion;
        int64_t nUnlock;
    } cases[] = {
        {1092825, 1, 102, 1092825 + 17280 + 1},
        {1092826, 1, 103, 1092826 + 86400 + 1},
        {1092826, 120, 103, 1092826 + 10368000 + 1},
        {1092826, 0, 103, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "tip " << c.nTip << ", " << c.nMonths << " months");
        // Each row starts from a rebuilt chain, since the row before has moved the tip. The coin
        // is then funded six blocks below the new tip.
        BuildChain(TIP_HEIGHT);
        JumpTip(c.nTip);
        Fund(10 * COIN, c.nTip - 6);
        const Created created = Create({CTxRecipient(payee, COIN, false, c.nMonths)});
        ASSERT_TRUE(created.ok) << created.error;
        EXPECT_EQ(created.wtx.tx.nVersion, c.nVersion);
        // The change may stand before or after the payee. With two outputs, change at 0 puts the
        // payee at 1; change at 1, or none at all (-1), leaves the payee at 0.
        const int nPayee = created.nChangePos == 0 ? 1 : 0;
        EXPECT_EQ(created.wtx.tx.vout[nPayee].scriptPubKey, payee);
        EXPECT_EQ(created.wtx.tx.vout[nPayee].nUnlockedHeight, c.nUnlock);
        // The lock time may lie a little below the tip but never above it, which would keep the
        // payment out of the next block. The two bounds accept the heights from tip - 99 to tip.
        EXPECT_LE(created.wtx.tx.nLockTime, static_cast<uint32_t>(c.nTip));
        EXPECT_GT(created.wtx.tx.nLockTime, static_cast<uint32_t>(c.nTip - 100));
    }
}

TEST_F(CreateTxTest, RefusalsSayWhy)
{
    Fund(5 * COIN);
    // About 22600 zells for a payment with change.
    userFeeRate = CFeePerKb(100000);
    // The amounts are chosen around the fee of about 22600. Out of 6000 the fee cannot be paid at
    // all; out of 30000 it can, but the 7400 left are dust. In the negative row the sum, one coin
    // less one zell, is still positive, so each amount has to be checked and not just the total.
    // The row for 5 coins asks for the exact balance and fails because the fee comes on top.
    const struct {
        const char* name;
        std::vector<CTxRecipient> recipients;
        int nStage;
        const char* error;
    } cases[] = {
        {"121 months", {CTxRecipient(payee, COIN, false, 121)}, MASTERNODE_SYNC_LIST, "Invalid locked month (min: 0, max: 120)"},
        {"negative months", {CTxRecipient(payee, COIN, false, -1)}, MASTERNODE_SYNC_LIST,
         "Invalid locked month (min: 0, max: 120)"},
        {"no recipient", {}, MASTERNODE_SYNC_LIST, "Transaction amounts must be positive"},
        {"a negative amount", {CTxRecipient(payee, COIN), CTxRecipient(payee, -1)}, MASTERNODE_SYNC_LIST,
         "Transaction amounts must be positive"},
        {"sync stage 1", {CTxRecipient(payee, COIN)}, MASTERNODE_SYNC_WAITING, "Synchronizing block data"},
        {"more than the wallet holds", {CTxRecipient(payee, 5 * COIN)}, MASTERNODE_SYNC_LIST, "Insufficient funds."},
        {"dust", {CTxRecipient(payee, 100)}, MASTERNODE_SYNC_LIST, "Transaction amount too small"},
        {"fee larger than the amount", {CTxRecipient(payee, 6000, true)}, MASTERNODE_SYNC_LIST,
         "The transaction amount is too small to pay the fee"},
        {"dust once the fee is taken", {CTxRecipient(payee, 30000, true)}, MASTERNODE_SYNC_LIST,
         "The transaction amount is too small to send after the fee has been deducted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set for each row, because one row lowers the stage and the rows after it need the wallet
        // to be synchronized again.
        SetSyncStage(c.nStage);
        const Created created = Create(c.recipients);
        EXPECT_FALSE(created.ok);
        EXPECT_EQ(created.error, c.error);
    }
    // Sending the whole balance fails once the fee is known, and the caller learns that fee.
    SetSyncStage(MASTERNODE_SYNC_LIST);
    // The amount alone is covered, so this attempt gets as far as pricing the transaction. The
    // lower bound is the price of 150 bytes at this rate: 100000 x 150 / 1000 = 15000 zells.
    const Created whole = Create({CTxRecipient(payee, 5 * COIN)});
    EXPECT_FALSE(whole.ok);
    EXPECT_GE(whole.nFee, CFeePerKb(100000).FeeForSize(150));
}

TEST_F(CreateTxTest, EverySignatureVerifiesAndCoversTheOutputs)
{
    // The coins are worth 1 coin plus 0, 1 and 2 zells. Any two give at most 2 coins and 3 zells,
    // so a payment of 2.5 coins has to spend all three and there are three signatures to check.
    for (int i = 0; i < 3; i++) Fund(COIN + i);
    const Created created = Create({CTxRecipient(payee, 2 * COIN + COIN / 2)});
    ASSERT_TRUE(created.ok) << created.error;
    const CTransaction& tx = created.wtx.tx;
    ASSERT_EQ(tx.vin.size(), 3u);
    CMutableTransaction changed(tx);
    // One zell less in the first output, payee or change, while the copied input scripts stay as
    // they were. Signatures that cover the outputs must then fail against the altered copy.
    changed.vout[0].nValue -= 1;
    const CTransaction tampered(changed);
    for (unsigned int n = 0; n < tx.vin.size(); n++) {
        SCOPED_TRACE(n);
        // One below the final sequence number. If every input were final, the transaction's lock
        // time would have no effect.
        EXPECT_EQ(tx.vin[n].nSequence, 0xFFFFFFFEu);
        // The script being spent comes from the wallet's copy of the funding transaction, since an
        // input names only its outpoint.
        const CWalletTx* prev = wallet->LookupWalletTx(tx.vin[n].prevout.hash);
        ASSERT_NE(prev, nullptr);
        const CScript& scriptPubKey = prev->tx.vout[tx.vin[n].prevout.n].scriptPubKey;
        ScriptError error = SCRIPT_ERROR_UNKNOWN;
        EXPECT_TRUE(VerifyScript(tx.vin[n].scriptSig, scriptPubKey, STANDARD_SCRIPT_VERIFY_FLAGS,
                                 TransactionSignatureChecker(&tx, n), &error))
            << ScriptErrorText(error);
        EXPECT_FALSE(VerifyScript(tampered.vin[n].scriptSig, scriptPubKey, STANDARD_SCRIPT_VERIFY_FLAGS,
                                  TransactionSignatureChecker(&tampered, n), &error));
    }
    EXPECT_EQ(PaidFee(tx), created.nFee);
}

TEST_F(CreateTxTest, UnsignedCreationLeavesTheInputsEmptyAndPaysTheSignedSize)
{
    Fund(COIN);
    // The two creations hold separate reserve keys at the same time. Neither payment is committed,
    // so both can spend the one funded coin and differ only in the signing.
    CReserveKey signedKey(wallet.get());
    const Created withSigs = Create({CTxRecipient(payee, COIN / 2)}, signedKey);
    CReserveKey unsignedKey(wallet.get());
    const Created without = Create({CTxRecipient(payee, COIN / 2)}, unsignedKey, nullptr, ALL_COINS, false, false);
    ASSERT_TRUE(withSigs.ok && without.ok) << withSigs.error << without.error;
    // Unsigned means truly empty scripts: the placeholders used for measuring must not be left in
    // the result. An unsigned transaction priced at its own bare size would pay too little once
    // signed.
    for (const CTxIn& in : without.wtx.tx.vin) EXPECT_TRUE(in.scriptSig.empty());
    // The placeholders measure as real signatures do, give or take a byte of each signature.
    EXPECT_NEAR(static_cast<double>(without.nFee), static_cast<double>(withSigs.nFee), 20.0);
}

// ---- fees ---------------------------------------------------------------------------------

TEST_F(CreateTxTest, MinimumFeeTakesTheUserRateElseTheFallbackWithinTheBounds)
{
    // Options are in coins per 1000 bytes, the expected fee in zells. In the first row 0.001 is
    // 100000 per 1000 bytes, so 250 bytes cost 25000. In the third the fallback alone would give
    // 250, and the wallet minimum of 10000 lifts it to 2500. In the fifth the user's own rate
    // gives 10000, yet the minimum of 80000 wins. In the last, 1000000 is cut to the cap of 20000.
    const struct {
        std::vector<std::string> args;
        CAmount nRelayRate;
        size_t nBytes;
        CAmount nFee;
    } cases[] = {
        {{"-paytxfee=0.001"}, 10000, 250, 25000},
        {{}, 10000, 250, 5000},                                          // the fallback 20000/kB
        {{"-fallbackfee=0.00001"}, 10000, 250, 2500},                    // raised to the wallet minimum
        {{"-fallbackfee=0.00001", "-mintxfee=0.00001"}, 30000, 250, 7500}, // raised to the relay rate
        {{"-paytxfee=0.0001", "-mintxfee=0.0008"}, 10000, 1000, 80000},
        {{"-paytxfee=0.01", "-maxtxfee=0.0002"}, 10000, 1000, 20000},  // capped
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.args.size() << " options, " << c.nBytes << " bytes");
        SetCommandLine(c.args);
        std::string error;
        // Reading the options must also reset the rates that are not named. The second row has no
        // options and expects the fallback, which fails if the user rate of the first row
        // survives.
        ASSERT_TRUE(ReadWalletFeeOptions(error)) << error;
        g_minRelayFeeRate = CFeePerKb(c.nRelayRate);
        EXPECT_EQ(CWallet::ComputeMinimumFee(c.nBytes, nTxConfirmTarget, g_txMemPool), c.nFee);
        // The expected value itself is held against the required fee, so a row whose cap fell
        // below what the wallet must pay would be caught here.
        EXPECT_GE(c.nFee, CWallet::ComputeRequiredFee(c.nBytes));
    }
    SetCommandLine({"-paytxfee=0.001"});
    std::string error;
    ASSERT_TRUE(ReadWalletFeeOptions(error));
    EXPECT_EQ(userFeeRate.load().GetFeePerKb(), 100000);
    // A value that is no amount makes the whole read fail, and the error names both the option and
    // the text given.
    SetCommandLine({"-paytxfee=lots"});
    EXPECT_FALSE(ReadWalletFeeOptions(error));
    EXPECT_EQ(error, "Invalid amount for -paytxfee=<amount>: 'lots'");
}

TEST_F(CreateTxTest, TheFeeDeploymentMovesTheRatesNoOptionPins)
{
    // Three pairs of rates per row: after loading, with the deployment active, and with it
    // inactive again. A rate set by an option keeps its value throughout, as 50000 does in the
    // third row, while the other one still moves between 20000 and 1000. The last columns show
    // that switching off restores the defaults even when the wallet loaded with the deployment
    // active.
    const struct {
        std::vector<std::string> args;
        bool fActiveAtLoad;
        CAmount nMinAtLoad, nFallbackAtLoad;
        CAmount nMinActive, nFallbackActive;
        CAmount nMinInactive, nFallbackInactive;
    } cases[] = {
        {{}, false, 10000, 20000, 1000, 1000, 10000, 20000},
        {{}, true, 1000, 1000, 1000, 1000, 10000, 20000},
        {{"-mintxfee=0.0005"}, false, 50000, 20000, 50000, 1000, 50000, 20000},
        {{"-fallbackfee=0.0003"}, true, 1000, 30000, 1000, 30000, 10000, 30000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.args.size() << " options, active at load " << c.fActiveAtLoad);
        SetCommandLine(c.args);
        std::string error;
        ASSERT_TRUE(ReadWalletFeeOptions(error)) << error;
        // The order matters: options first, then the flag, then the setters. Installing them
        // applies the current state at once, which is why the second row finds 1000 before any
        // switch.
        fFeeDeploymentActive = c.fActiveAtLoad;
        InstallWalletFeeRateSetters();
        EXPECT_EQ(g_walletMinTxFeeRate.load().GetFeePerKb(), c.nMinAtLoad);
        EXPECT_EQ(g_walletFallbackFeeRate.load().GetFeePerKb(), c.nFallbackAtLoad);
        SwitchDeploymentFeeRates(true);
        EXPECT_EQ(g_walletMinTxFeeRate.load().GetFeePerKb(), c.nMinActive);
        EXPECT_EQ(g_walletFallbackFeeRate.load().GetFeePerKb(), c.nFallbackActive);
        SwitchDeploymentFeeRates(false);
        EXPECT_EQ(g_walletMinTxFeeRate.load().GetFeePerKb(), c.nMinInactive);
        EXPECT_EQ(g_walletFallbackFeeRate.load().GetFeePerKb(), c.nFallbackInactive);
    }
    // The setters refer to the wallet's rates and the flags belong to the process, so all of it is
    // undone here. The setters are emptied before the last switch, and the relay rate is written
    // back explicitly.
    SetWalletFeeRateSetters(CWalletFeeRateSetters());
    fFeeDeploymentActive = false;
    SwitchDeploymentFeeRates(false);
    g_minRelayFeeRate = CFeePerKb(DEFAULT_MIN_RELAY_TX_FEE);
}

TEST_F(CreateTxTest, APaymentPaysTheRateOfItsOwnSize)
{
    userFeeRate = CFeePerKb(100000);
    Fund(COIN);
    const Created created = Create({CTxRecipient(payee, COIN / 2)});
    ASSERT_TRUE(created.ok) << created.error;
    // Priced at the largest size its signatures could have: at most a byte more per input.
    const size_t nBytes = created.wtx.tx.SerializedSize();
    // For example, a signed payment of 226 bytes with one input must pay between 22600 and 22700
    // zells: the price of its real size, or of one byte more.
    EXPECT_GE(created.nFee, CFeePerKb(100000).FeeForSize(nBytes));
    EXPECT_LE(created.nFee, CFeePerKb(100000).FeeForSize(nBytes + created.wtx.tx.vin.size()));
    EXPECT_EQ(PaidFee(created.wtx.tx), created.nFee);
}

TEST_F(CreateTxTest, FreeTransactionsNeedTheOptionASmallSizeAndOldCoins)
{
    // Priority grows with value and depth and falls with size. A coin of 1000 at height 10 has
    // both in plenty; the second row shows that this is not enough without the option, the third
    // that the option is not enough without priority.
    const struct {
        bool fAllowFree;
        CAmount nCoin;
        int nHeight;
        bool fFree;
    } cases[] = {
        {true, 1000 * COIN, 10, true},
        {false, 1000 * COIN, 10, false},
        {true, COIN, TIP_HEIGHT, false}, // priority 1e8 x 1 / its size: far too low
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fAllowFree << " " << c.nCoin << " at " << c.nHeight);
        // A new wallet for each row, as the 1000-coin outputs of the earlier rows would otherwise
        // still be there to spend and make the last row free. The fixed phrase makes every one of
        // these wallets derive the same keys.
        wallet = std::make_unique<CWallet>();
        std::string error;
        ASSERT_TRUE(wallet->GenerateNewHDChain(SecureString(), Secure(PHRASE), SecureString(), error));
        wallet->SetKeyPoolTarget(4);
        ASSERT_TRUE(wallet->TopUpKeyPool());
        fSendFreeTransactions = c.fAllowFree;
        Fund(c.nCoin, c.nHeight);
        const Created created = Create({CTxRecipient(payee, COIN / 2)});
        ASSERT_TRUE(created.ok) << created.error;
        // Free means a fee of exactly zero, not merely a low one. PaidFee then confirms that the
        // outputs really add up to the reported figure.
        EXPECT_EQ(created.nFee == 0, c.fFree) << created.nFee;
        EXPECT_EQ(PaidFee(created.wtx.tx), created.nFee);
    }
}

TEST_F(CreateTxTest, InstantLockPaysPerInput)
{
    // The same payment before and after the fee deployment. With three inputs the lock costs at
    // least 300000 zells before it and 30000 after, that is 100000 or 10000 per input.
    for (bool fDeployed : {false, true}) {
        SCOPED_TRACE(fDeployed);
        CZaplockMasternodeView view;
        // The flag is captured by value, because the view is handed to the instant-lock code and
        // must not point to a loop variable that ends with this pass.
        view.isFeeDeploymentActive = [fDeployed] { return fDeployed; };
        SetZaplockMasternodeView(view);
        // Coins at heights 10 to 12 are deep enough for an instant lock. The second pass adds
        // three more to the wallet, but each is worth one coin, so 2.5 coins still take exactly
        // three inputs.
        for (int i = 0; i < 3; i++) Fund(COIN, 10 + i);
        CReserveKey reserve(wallet.get());
        const Created created = Create({CTxRecipient(payee, 2 * COIN + COIN / 2)}, reserve, nullptr, ALL_COINS, true);
        ASSERT_TRUE(created.ok) << created.error;
        ASSERT_EQ(created.wtx.tx.vin.size(), 3u);
        EXPECT_GE(created.nFee, fDeployed ? 30000 : 300000);
        // The lock's charge and the size fee are not added up: the larger of the two is paid.
        EXPECT_EQ(created.nFee, std::max(CTxLockRequest(created.wtx.tx).RequiredFee(),
                                         ComputeMinimumFee(created.wtx.tx.SerializedSize(), nTxConfirmTarget, g_txMemPool)));
        // A plain payment of the same coins pays the size alone.
        CReserveKey plainKey(wallet.get());
        const Created plain = Create({CTxRecipient(payee, 2 * COIN + COIN / 2)}, plainKey);
        ASSERT_TRUE(plain.ok) << plain.error;
        // Below even the cheaper lock charge, so this would fail if the price per input leaked
        // into ordinary payments.
        EXPECT_LT(plain.nFee, 30000);
    }
}

TEST_F(CreateTxTest, InstantLockSkipsYoungInputsAndRefusesHighValues)
{
    // Mined in the tip block, this coin has one confirmation where the lock wants six. It is good
    // money for an ordinary payment, which is why the error splits the balance into what can pay
    // now and what cannot yet.
    Fund(COIN, TIP_HEIGHT);
    CReserveKey reserve(wallet.get());
    Created created = Create({CTxRecipient(payee, COIN / 2)}, reserve, nullptr, ALL_COINS, true);
    EXPECT_FALSE(created.ok);
    // The refusal says why the balance does not pay.
    EXPECT_EQ(created.error, "Insufficient funds. 0.00 VESK of the balance can pay with Zaplock; 1.00 VESK cannot yet: "
                             "Zaplock spends only outputs with at least 6 confirmations.");
    // Deep enough this time, so the age rule is met and the value limit is what refuses. The young
    // coin remains excluded, and the payment of 1200 can only come from this 1500-coin output,
    // above the limit of 1000.
    Fund(1500 * COIN, 10);
    created = Create({CTxRecipient(payee, 1200 * COIN)}, reserve, nullptr, ALL_COINS, true);
    EXPECT_FALSE(created.ok);
    EXPECT_EQ(created.error, "Zaplock doesn't support sending high values of transaction inputs yet. Values of "
                             "transaction inputs are currently limited to 1000 VESK.");
}

TEST_F(CreateTxTest, ARemarkRidesInTheReserveAndPaysItsExtraFee)
{
    Fund(COIN);
    const std::string remark(400, 'r');
    const Created created = Create({CTxRecipient(payee, COIN / 2, false, 0, remark)});
    ASSERT_TRUE(created.ok) << created.error;
    const CTransaction& tx = created.wtx.tx;
    // The checks on the payload run only for an output that pays the payee, so the flag is needed
    // to notice a transaction in which there is none.
    bool fFound = false;
    for (const CTxOut& out : tx.vout) {
        CAppHeader header;
        std::vector<unsigned char> body;
        if (out.scriptPubKey == payee) {
            ASSERT_TRUE(ParseReserve(out.vReserve, header, body));
            EXPECT_EQ(header.nAppCmd, static_cast<uint32_t>(TRANSFER_VESK_CMD));
            fFound = true;
        } else {
            EXPECT_EQ(out.vReserve, DefaultTxOutReserve()) << "the change carries no payload";
        }
    }
    EXPECT_TRUE(fFound);
    const CAmount nExtra = GetReserveExtraFee(tx);
    EXPECT_EQ(nExtra, 20000);
    // The remark's charge comes on top of the size fee; it does not compete with it as the
    // instant-lock charge does. The upper bound again allows one byte per input for shorter
    // signatures.
    EXPECT_GE(created.nFee, ComputeMinimumFee(tx.SerializedSize(), nTxConfirmTarget, g_txMemPool) + nExtra);
    EXPECT_LE(created.nFee, ComputeMinimumFee(tx.SerializedSize() + tx.vin.size(), nTxConfirmTarget, g_txMemPool) + nExtra);
    EXPECT_EQ(PaidFee(tx), created.nFee);
}

TEST_F(CreateTxTest, FeeFromTheAmountLeavesTheInputsWhole)
{
    // The two coins hold exactly the 3 coins to be sent. With the fee on top this would end in
    // insufficient funds; taken from the amount, it needs no further input and leaves nothing for
    // change.
    Fund(COIN);
    Fund(2 * COIN);
    const Created created = Create({CTxRecipient(payee, 3 * COIN, true)});
    ASSERT_TRUE(created.ok) << created.error;
    ASSERT_EQ(created.wtx.tx.vout.size(), 1u) << "no change";
    EXPECT_EQ(created.nChangePos, -1);
    EXPECT_GT(created.nFee, 0);
    EXPECT_EQ(created.wtx.tx.vout[0].nValue, 3 * COIN - created.nFee);
    EXPECT_EQ(PaidFee(created.wtx.tx), created.nFee);
}

TEST_F(CreateTxTest, CoinControlPicksTheInputsTheChangeAndTheLeastFee)
{
    const COutPoint small = Fund(COIN);
    Fund(50 * COIN);
    CCoinControl cc;
    cc.Select(small);
    cc.destChange = keys[2].GetID();
    // Far above what the size of this payment would cost, so the fee comes out as exactly this
    // figure.
    cc.nMinimumTotalFee = 123456;
    CReserveKey reserve(wallet.get());
    Created created = Create({CTxRecipient(payee, COIN / 2)}, reserve, &cc);
    ASSERT_TRUE(created.ok) << created.error;
    ASSERT_EQ(created.wtx.tx.vin.size(), 1u);
    EXPECT_EQ(created.wtx.tx.vin[0].prevout, small);
    EXPECT_EQ(created.nFee, 123456);
    ASSERT_NE(created.nChangePos, -1);
    // The chosen destination replaces the key that the reserve would have supplied for the change.
    EXPECT_EQ(created.wtx.tx.vout[created.nChangePos].scriptPubKey, Mine(2));
    // Only the selected input unless others are allowed.
    created = Create({CTxRecipient(payee, 2 * COIN)}, reserve, &cc);
    // The selected input holds 1 coin and 2 are asked for. The 50-coin output could pay but was
    // not selected, so the attempt must fail and not quietly widen the choice.
    EXPECT_FALSE(created.ok);
    EXPECT_EQ(created.error, "Insufficient funds.");
    cc.fAllowOtherInputs = true;
    created = Create({CTxRecipient(payee, 2 * COIN)}, reserve, &cc);
    ASSERT_TRUE(created.ok) << created.error;
    // The selected coin stays in the payment even though the 50-coin output could cover it alone:
    // other inputs are added to the selection, they do not replace it.
    EXPECT_EQ(created.wtx.tx.vin.size(), 2u);
}

TEST_F(CreateTxTest, DenominatedFundsLeaveNoChange)
{
    // The payment of 150000000 needs both of the larger amounts: one of them with the small one
    // makes only 110001100. The 7-coin output added next is no denomination and must be passed
    // over, although it could pay alone.
    for (CAmount denom : {CAmount(100001000), CAmount(100001000), CAmount(10000100)}) Fund(denom);
    Fund(7 * COIN);
    CReserveKey reserve(wallet.get());
    // Filled beforehand so that the last check can tell a list that was cleared from one that was
    // empty all along.
    g_quelmixClient.SetSkippedDenominations({CAmount(1000010000)});
    const Created created = Create({CTxRecipient(payee, 150000000)}, reserve, nullptr, ONLY_DENOMINATED);
    ASSERT_TRUE(created.ok) << created.error;
    EXPECT_EQ(created.wtx.tx.vout.size(), 1u);
    EXPECT_EQ(created.nChangePos, -1);
    for (const CTxIn& in : created.wtx.tx.vin) {
        const CWalletTx* prev = wallet->LookupWalletTx(in.prevout.hash);
        ASSERT_NE(prev, nullptr);
        EXPECT_TRUE(IsDenominatedAmount(prev->tx.vout[in.prevout.n].nValue));
    }
    // Both large outputs make 200002000, and the 50002000 above the payment become fee because no
    // change is made in this mode. A caller using this kind must expect a fee of that order.
    EXPECT_EQ(created.nFee, 200002000 - 150000000);
    EXPECT_EQ(PaidFee(created.wtx.tx), created.nFee);
    EXPECT_EQ(created.wtx.mapValue.at("MX"), "1");
    EXPECT_EQ(created.wtx.mapValue.at("DS"), "1");
    EXPECT_TRUE(g_quelmixClient.GetSkippedDenominations().empty());
}

// ---- coin collection and selection --------------------------------------------------------

TEST_F(CreateTxTest, SelectionPriorityPrefersDenominationsThenSmallValues)
{
    // Denominations are recognised first and share one value: 100001000 would otherwise count as
    // one whole coin and give -1. Amounts below one coin get 20000. The rest get minus their whole
    // coins with the fraction dropped, so 2.7 coins give -2.
    const struct {
        CAmount nValue;
        int nPriority;
    } cases[] = {
        {100001000, 10000}, {1000010000, 10000}, {50000000, 20000}, {270000000, -2}, {COIN, -1}, {1000 * COIN, -1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nValue);
        CMutableTransaction m;
        m.vout.emplace_back(c.nValue, payee);
        // The transaction is never added to the wallet, since the priority depends on the value
        // alone. The COutput keeps a pointer to this entry, which therefore has to outlive it.
        const CWalletTx wtx(wallet.get(), CTransaction(m));
        EXPECT_EQ(COutput(&wtx, 0, 1, true, true).SelectionPriority(), c.nPriority);
    }
}

TEST_F(CreateTxTest, FrozenAndLockedOutputsAreLeftOutButForCollateral)
{
    const COutPoint plain = Fund(3 * COIN);
    const COutPoint frozen = Fund(2 * COIN);
    // A collateral locked six months: a month is 86400 blocks for version 103 on this chain.
    const int64_t nUnlock = 100 + 6 * 86400 + 1;
    const COutPoint collateral = Fund(1000 * COIN, 100, nUnlock);
    // One block higher and unlocked one block later, so its lock span equals that of the first
    // collateral and only the freezing sets the two apart.
    const COutPoint frozenCollateral = Fund(1000 * COIN, 101, nUnlock + 1);
    {
        LockGuard<RecursiveMutex> lock(wallet->cs_wallet);
        wallet->FreezeCoin(frozen);
        wallet->FreezeCoin(frozenCollateral);
    }
    // Runs one collection and reduces it to a set of outpoints, so that the order in which coins
    // are found plays no part in the comparisons.
    auto collect = [this](int nKind, bool fIncludeLocked = false) {
        std::vector<COutput> coins;
        wallet->CollectAvailableCoins(coins, true, nullptr, false, nKind, false, fIncludeLocked);
        std::set<COutPoint> out;
        for (const COutput& coin : coins) out.insert(coin.Outpoint());
        return out;
    };
    // The four calls separate the two rules. Time-locked outputs are left out unless asked for;
    // frozen ones stay out even then. Asking for collateral lifts both, and no output here is a
    // denomination.
    EXPECT_EQ(collect(ALL_COINS), (std::set<COutPoint>{plain}));
    EXPECT_EQ(collect(ALL_COINS, true), (std::set<COutPoint>{plain, collateral}));
    EXPECT_EQ(collect(ONLY_1000), (std::set<COutPoint>{collateral, frozenCollateral}));
    EXPECT_EQ(collect(ONLY_DENOMINATED), std::set<COutPoint>{});

    // The frozen output would match exactly, yet the selection takes the other one.
    std::set<std::pair<const CWalletTx*, unsigned int>> selected;
    CAmount nValue = 0;
    ASSERT_TRUE(wallet->SelectCoinsForValue(2 * COIN, selected, nValue));
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected.begin()->first->GetHash(), plain.hash);
    EXPECT_EQ(nValue, 3 * COIN);
    // The plain coin gives 3 of the 4 coins wanted, and the frozen or locked ones must not make up
    // the rest. The previous call left a coin and a value behind; a failed selection has to clear
    // both, or a caller could go on to use them.
    EXPECT_FALSE(wallet->SelectCoinsForValue(4 * COIN, selected, nValue));
    EXPECT_TRUE(selected.empty());
    EXPECT_EQ(nValue, 0);
}

TEST_F(CreateTxTest, CoinKindsPickTheirAmounts)
{
    const COutPoint plain = Fund(3 * COIN);
    const COutPoint denom = Fund(100001000);
    const COutPoint mixingFee = Fund(2 * MIXING_COLLATERAL);
    // Lock spans from the height of the block: six months and five (a month is 86400 blocks from version 103).
    const COutPoint collateral = Fund(1000 * COIN, 100, 100 + 6 * 86400);
    const COutPoint shortLock = Fund(1000 * COIN, 100, 100 + 5 * 86400);
    // A value of 1000 coins does not make a collateral: the output locked for five months is
    // treated as ordinary money in every row. The real collateral is held back only by the two
    // kinds ending in IFMN, and only on a masternode; ALL_COINS lists it even there. The mixing
    // fee output is dropped together with the denominations in the NONDENOMINATED rows.
    const struct {
        int nKind;
        bool fMasternode;
        std::set<COutPoint> coins;
    } cases[] = {
        {ALL_COINS, true, {plain, denom, mixingFee, collateral, shortLock}},
        {ONLY_DENOMINATED, false, {denom}},
        {ONLY_NOT1000IFMN, false, {plain, denom, mixingFee, collateral, shortLock}},
        {ONLY_NOT1000IFMN, true, {plain, denom, mixingFee, shortLock}},
        {ONLY_NONDENOMINATED_NOT1000IFMN, false, {plain, collateral, shortLock}},
        {ONLY_NONDENOMINATED_NOT1000IFMN, true, {plain, shortLock}},
        {ONLY_1000, false, {collateral}},
        {ONLY_MIXING_COLLATERAL, false, {mixingFee}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.nKind << (c.fMasternode ? " on a masternode" : ""));
        fRunAsMasternode = c.fMasternode;
        std::vector<COutput> coins;
        // Time-locked outputs included, so that the lock span alone decides.
        wallet->CollectAvailableCoins(coins, true, nullptr, false, c.nKind, false, true);
        std::set<COutPoint> got;
        for (const COutput& coin : coins) got.insert(coin.Outpoint());
        EXPECT_EQ(got, c.coins);
    }
    // The flag belongs to the process, and the last row need not leave it as later tests expect
    // it.
    fRunAsMasternode = false;
}

TEST_F(CreateTxTest, SelectionPrefersAnExactMatchThenOneCoinWithChangeThenTheLargest)
{
    for (CAmount v : {CAmount(5 * COIN), CAmount(2 * COIN), CAmount(COIN), CAmount(COIN / 2)}) Fund(v);
    // In order: 2 is matched exactly. For 1.25 the smallest single coin that covers it wins,
    // although 1 + 0.5 would leave less change. For 2.5 the 5 is taken alone rather than 2 + 1. No
    // single coin covers 5.25, so coins are added from the largest down: 5, then 2. For 8.5 the
    // whole wallet is needed, and it matches to the zell.
    const struct {
        CAmount nTarget;
        std::multiset<CAmount> picked;
    } cases[] = {
        {2 * COIN, {2 * COIN}},
        {COIN + COIN / 4, {2 * COIN}},
        {2 * COIN + COIN / 2, {5 * COIN}},
        {5 * COIN + COIN / 4, {5 * COIN, 2 * COIN}},
        {8 * COIN + COIN / 2, {5 * COIN, 2 * COIN, COIN, COIN / 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nTarget);
        std::set<std::pair<const CWalletTx*, unsigned int>> selected;
        CAmount nValue = 0;
        ASSERT_TRUE(wallet->SelectCoinsForValue(c.nTarget, selected, nValue));
        std::multiset<CAmount> picked;
        for (const auto& coin : selected) picked.insert(coin.first->tx.vout[coin.second].nValue);
        EXPECT_EQ(picked, c.picked);
        CAmount nSum = 0;
        for (CAmount v : picked) nSum += v;
        // The reported total must be that of the coins really picked, since fee and change are
        // computed from it.
        EXPECT_EQ(nValue, nSum);
    }
}

// ---- commit -------------------------------------------------------------------------------

TEST_F(CreateTxTest, ACommitReachesThePoolAndThePeers)
{
    // The coin is known to the chain state as well as to the wallet, so the pool can accept the
    // payment. The commit must then show in all of the places checked below: pool, wallet record,
    // spent coin and relay.
    const COutPoint coin = Fund(COIN);
    CReserveKey reserve(wallet.get());
    Created created = Create({CTxRecipient(payee, COIN / 2)}, reserve);
    ASSERT_TRUE(created.ok) << created.error;
    const uint256 hash = created.wtx.GetHash();
    ASSERT_TRUE(wallet->CommitTransaction(created.wtx, reserve, &connman, NetMsgType::TX));
    EXPECT_TRUE(g_txMemPool.HasTransaction(hash));
    EXPECT_NE(wallet->LookupWalletTx(hash), nullptr);
    {
        // Chain lock before wallet lock, the same order as in the other tests here; taking them
        // the other way round could deadlock with a thread that follows it.
        LockGuard<RecursiveMutex> chainLock(g_chainLock);
        LockGuard<RecursiveMutex> lock(wallet->cs_wallet);
        EXPECT_TRUE(wallet->IsOutputSpent(coin.hash, coin.n));
    }
    CDataStream relayed(SER_NETWORK, PEER_PROTOCOL_VERSION);
    EXPECT_TRUE(connman.FindRelayedItem(CInv(MSG_TX, hash), relayed));
}

TEST_F(CreateTxTest, ARefusedCommitLeavesTheWalletWithItsReasonAndKeepsTheChangeKey)
{
    // The chain state never saw this coin: the pool refuses its spend.
    const COutPoint coin = Fund(COIN, 100, 0, false);
    const CAmount nBalance = wallet->GetAvailableBalance();
    const size_t nTxs = wallet->WalletTxCount();
    // Held through a pointer so that the test can end the reservation at a moment of its own
    // choosing and look at the key pool afterwards.
    auto reserve = std::make_unique<CReserveKey>(wallet.get());
    Created created = Create({CTxRecipient(payee, COIN / 2)}, *reserve);
    ASSERT_TRUE(created.ok) << created.error;
    ASSERT_NE(created.nChangePos, -1);
    CTxDestination changeDest;
    ASSERT_TRUE(ExtractScriptDestination(created.wtx.tx.vout[created.nChangePos].scriptPubKey, changeDest));
    const CKeyID changeKey = std::get<CKeyID>(changeDest);
    const uint256 hash = created.wtx.GetHash();

    CConsoleLogCapture log;
    std::string strRefusal;
    EXPECT_FALSE(wallet->CommitTransaction(created.wtx, *reserve, &connman, NetMsgType::TX, &strRefusal));
    const std::string text = log.Finish();
    // The short reason goes to the caller, while the log line below wraps the same reason in a
    // full sentence. Both are compared by text, so a change of wording has to be made here too.
    EXPECT_EQ(strRefusal, "missing inputs");
    EXPECT_NE(text.find("CommitTransaction(): Error: Transaction not valid (missing inputs)"), std::string::npos) << text;
    EXPECT_NE(text.find("CommitTransaction:\n"), std::string::npos);
    EXPECT_FALSE(g_txMemPool.HasTransaction(hash));
    // Gone, and its coin the wallet's to spend again: a second try pays once.
    EXPECT_EQ(wallet->LookupWalletTx(hash), nullptr);
    EXPECT_EQ(wallet->WalletTxCount(), nTxs);
    EXPECT_EQ(wallet->GetAvailableBalance(), nBalance);
    EXPECT_TRUE(wallet->IsUnspentOutpoint(coin));
    {
        LockGuard<RecursiveMutex> chainLock(g_chainLock);
        LockGuard<RecursiveMutex> lock(wallet->cs_wallet);
        EXPECT_FALSE(wallet->IsOutputSpent(coin.hash, coin.n));
        // The wallet must not count the change of a payment that was never made, or its balance
        // would include money that does not exist.
        EXPECT_FALSE(wallet->IsUnspentOutpoint(COutPoint(hash, created.nChangePos))) << "the change is no coin";
    }
    CDataStream relayed(SER_NETWORK, PEER_PROTOCOL_VERSION);
    EXPECT_FALSE(connman.FindRelayedItem(CInv(MSG_TX, hash), relayed));
    // Ending a reservation hands back a key it still holds, as the next test shows. A count of 0
    // after this line therefore means that the commit had already kept the key, in spite of the
    // refusal. The wallet still has it, so anything paid to it could be spent.
    reserve.reset();
    EXPECT_EQ(wallet->GetAllReserveKeys().count(changeKey), 0u) << "the change key went back to the pool";
    EXPECT_TRUE(wallet->HaveKey(changeKey));
}

TEST_F(CreateTxTest, AnUncommittedPaymentGivesItsChangeKeyBack)
{
    Fund(COIN);
    CKeyID changeKey;
    {
        // The inner scope is the point of the test: the key is out of the pool while this object
        // lives, and leaving the scope without a commit returns it.
        CReserveKey reserve(wallet.get());
        const Created created = Create({CTxRecipient(payee, COIN / 2)}, reserve);
        ASSERT_TRUE(created.ok) << created.error;
        CTxDestination dest;
        ASSERT_TRUE(ExtractScriptDestination(created.wtx.tx.vout[created.nChangePos].scriptPubKey, dest));
        changeKey = std::get<CKeyID>(dest);
        EXPECT_EQ(wallet->GetAllReserveKeys().count(changeKey), 0u) << "reserved while held";
    }
    EXPECT_EQ(wallet->GetAllReserveKeys().count(changeKey), 1u);
}

TEST_F(CreateTxTest, WithoutBroadcastACommitOnlyRecords)
{
    Fund(COIN);
    // With broadcasting off the commit still succeeds and records the payment, but does not offer
    // it to the pool. Success here is no sign that a peer could have seen it.
    wallet->SetBroadcastTransactions(false);
    CReserveKey reserve(wallet.get());
    Created created = Create({CTxRecipient(payee, COIN / 2)}, reserve);
    ASSERT_TRUE(created.ok) << created.error;
    EXPECT_TRUE(wallet->CommitTransaction(created.wtx, reserve, &connman, NetMsgType::TX));
    EXPECT_FALSE(g_txMemPool.HasTransaction(created.wtx.GetHash()));
    EXPECT_NE(wallet->LookupWalletTx(created.wtx.GetHash()), nullptr);
}

TEST_F(CreateTxTest, ACommitStandsOnlyWhereThePaymentIsMade)
{
    // -walletnotify is told of a commit only where the payment stays.
    Mutex notifiedMutex;
    std::vector<std::string> notified;
    // The runner writes into local variables of this test, and the mutex guards them because
    // commands may run on another thread.
    SetNotifyCommandRunner([&](const std::string& command) {
        LockGuard<Mutex> lock(notifiedMutex);
        notified.push_back(command);
    });
    // Clears the runner on every way out, a failed ASSERT included. It is declared after the mutex
    // and the list, so it is destroyed before them and no command can reach them once they are
    // gone.
    struct RunnerReset {
        ~RunnerReset() { SetNotifyCommandRunner(nullptr); }
    } runnerReset;
    wallet->SetWalletNotifyCommand("notify %s");

    // Where the payment already is when the commit is called: nowhere, in the pool, or in the
    // chain.
    enum class Before { NOTHING, POOLED, MINED };
    struct Case {
        const char* name;
        int nCoinHeight; // at the tip the coin is too young for the instant-lock manager
        bool fCoinInChainState;
        const char* command;
        Before before;
        bool fSent;
        const char* refusal;
        bool fPooled;
        bool fRelayed;
    };
    // What counts is whether the payment stands afterwards. A refused lock on a new payment undoes
    // it and fails; on one that the pool already held, the payment stays, so the commit succeeds
    // with an empty reason. One already in the chain is a success too, though it neither enters
    // the pool nor is relayed.
    const Case cases[] = {
        {"taken by the pool", 100, true, NetMsgType::TX, Before::NOTHING, true, "", true, true},
        {"refused by the pool", 100, false, NetMsgType::TX, Before::NOTHING, false, "missing inputs", false, false},
        {"taken by the pool, its lock refused", TIP_HEIGHT, true, NetMsgType::TXLOCKREQUEST, Before::NOTHING, false,
         "the instant-lock request was refused", false, false},
        {"held by the pool already", 100, true, NetMsgType::TX, Before::POOLED, true, "", true, true},
        {"held by the pool already, its lock refused", TIP_HEIGHT, true, NetMsgType::TXLOCKREQUEST, Before::POOLED, true, "",
         true, true},
        {"in the chain already", 100, true, NetMsgType::TX, Before::MINED, true, "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one wallet and one pool. The pool is emptied here, and coins that refused
        // rows gave back remain spendable, so each payment is tied to its own coin through coin
        // control.
        g_txMemPool.Clear();
        const COutPoint coin = Fund(COIN, c.nCoinHeight, 0, c.fCoinInChainState);
        CReserveKey reserve(wallet.get());
        CCoinControl cc;
        cc.Select(coin);
        Created created = Create({CTxRecipient(payee, COIN / 2)}, reserve, &cc);
        ASSERT_TRUE(created.ok) << created.error;
        const uint256 hash = created.wtx.GetHash();
        if (c.before == Before::POOLED) {
            CValidationState state;
            ASSERT_TRUE(AcceptToMemoryPool(g_txMemPool, state, created.wtx.tx, false, nullptr, false, false));
        } else if (c.before == Before::MINED) {
            // Puts the payment's outputs into the chain state as though it had been mined in the
            // tip block, without building a block for it.
            m_db.EditNewCoins(hash)->FromTransaction(created.wtx.tx, TIP_HEIGHT);
        }
        // Commands queued while the row was being set up must finish before the list is cleared,
        // or they would be counted as the commit's.
        WaitForNotifyCommands();
        {
            LockGuard<Mutex> lock(notifiedMutex);
            notified.clear();
        }

        std::string strRefusal;
        EXPECT_EQ(wallet->CommitTransaction(created.wtx, reserve, &connman, c.command, &strRefusal), c.fSent);
        EXPECT_EQ(strRefusal, c.refusal);
        EXPECT_EQ(g_txMemPool.HasTransaction(hash), c.fPooled);
        CDataStream relayed(SER_NETWORK, PEER_PROTOCOL_VERSION);
        EXPECT_EQ(connman.FindRelayedItem(CInv(MSG_TX, hash), relayed), c.fRelayed);
        // In both lock rows the coin is too young, so no lock request may survive, neither with
        // the peers nor in the manager, even where the payment itself is relayed as an ordinary
        // one.
        EXPECT_FALSE(connman.FindRelayedItem(CInv(MSG_TXLOCK_REQUEST, hash), relayed));
        EXPECT_FALSE(g_zaplock.HasLockRequest(hash));
        // A refused payment leaves nothing behind: its coin is the wallet's again, so a retry pays once.
        EXPECT_EQ(wallet->LookupWalletTx(hash) != nullptr, c.fSent);
        EXPECT_EQ(wallet->IsUnspentOutpoint(coin), !c.fSent);
        WaitForNotifyCommands();
        LockGuard<Mutex> lock(notifiedMutex);
        // Exactly one command with the hash in place of %s, also when the pool knew the payment
        // before; none at all for a refusal.
        EXPECT_EQ(notified, c.fSent ? std::vector<std::string>{"notify " + hash.ToString()} : std::vector<std::string>{});
    }
}

TEST_F(CreateTxTest, AnInstantLockPaysOnlyWithCoinsTheLockCounts)
{
    // A reserve of exactly the header, command 0: coin to the pool and the input check, worth
    // nothing to the lock every node judges the request by.
    const COutPoint bare = FundOut(OutWithReserve(10 * COIN, 0, APP_HEADER_SIZE));
    // Compared after the refused attempt to show that a failed creation leaves no entry in the
    // wallet.
    const size_t nTxs = wallet->WalletTxCount();
    {
        CReserveKey reserveKey(wallet.get());
        const Created refused = Create({CTxRecipient(payee, COIN)}, reserveKey, nullptr, ALL_COINS, true);
        EXPECT_FALSE(refused.ok);
        EXPECT_EQ(refused.error, "Insufficient funds. 10.00 VESK of the balance cannot pay with Zaplock: its outputs carry "
                                 "a payload whose value an instant-lock request does not count.");
        EXPECT_EQ(wallet->WalletTxCount(), nTxs);
        EXPECT_TRUE(wallet->IsUnspentOutpoint(bare));
        // Without the lock the coin pays.
        const Created plain = Create({CTxRecipient(payee, COIN)}, reserveKey);
        ASSERT_TRUE(plain.ok) << plain.error;
        // The same output pays without the lock, which shows that the refusal above came from the
        // lock's way of counting and not from the coin being unspendable.
        EXPECT_EQ(plain.wtx.tx.vin[0].prevout, bare);
    }

    const COutPoint counted = Fund(3 * COIN);
    CReserveKey reserveKey(wallet.get());
    Created created = Create({CTxRecipient(payee, COIN)}, reserveKey, nullptr, ALL_COINS, true);
    ASSERT_TRUE(created.ok) << created.error;
    ASSERT_EQ(created.wtx.tx.vin.size(), 1u);
    // The 10-coin output is still unspent, since the plain payment was not committed. The choice
    // therefore shows that the lock passes it over even when it is the larger coin.
    EXPECT_EQ(created.wtx.tx.vin[0].prevout, counted);
    std::string strRefusal;
    EXPECT_TRUE(wallet->CommitTransaction(created.wtx, reserveKey, &connman, NetMsgType::TXLOCKREQUEST, &strRefusal))
        << strRefusal;
    EXPECT_TRUE(g_zaplock.HasLockRequest(created.wtx.GetHash()));
    EXPECT_TRUE(g_txMemPool.HasTransaction(created.wtx.GetHash()));
}

TEST_F(CreateTxTest, OnlyValueASpendCanUseIsCoin)
{
    // The input check counts a parsed payload (header and body) only with an application or
    // remark command; the pool's fee leaves out asset outputs. Coin is what both count.
    const struct {
        // The border lies between 42 and 43 bytes: a header alone is no payload and the coin
        // counts whatever its command, while a single body byte makes the command decide. Commands
        // 300 and 101 count. Command 202 marks an asset output, which is not coin even though it
        // carries a value here.
        const char* name;
        uint32_t command;
        size_t size;
        bool fCoin;
    } cases[] = {
        {"a 42-byte header of command 0", 0, 42, true},
        {"43 bytes of unknown command 7", 7, 43, false},
        {"43 bytes of command 0", 0, 43, false},
        {"43 bytes of remark command 300", TRANSFER_VESK_CMD, 43, true},
        {"43 bytes of application command 101", ADD_AUTH_CMD, 43, true},
        {"60 bytes of asset command 202", TRANSFER_ASSET_CMD, 60, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CAmount nBefore = wallet->GetAvailableBalance();
        const COutPoint coin = FundOut(OutWithReserve(5 * COIN, c.command, c.size));
        // The outputs of earlier rows stay in the wallet, so the change in the balance is measured
        // and not the balance itself. The collection below has to agree with it, or the wallet
        // would show money that it cannot choose.
        EXPECT_EQ(wallet->GetAvailableBalance() - nBefore, c.fCoin ? 5 * COIN : 0);
        std::vector<COutput> coins;
        wallet->CollectAvailableCoins(coins, false, nullptr, true);
        EXPECT_EQ(std::any_of(coins.begin(), coins.end(), [&](const COutput& o) { return o.Outpoint() == coin; }), c.fCoin);
    }
}

TEST_F(CreateTxTest, APaymentNeverChoosesValueNoSpendCounts)
{
    const COutPoint plain = Fund(2 * COIN);
    // Its 5 coins would make the payment of 4 possible if they were counted. The wallet must
    // report 2 and refuse, instead of building a payment that the pool would turn down.
    FundOut(OutWithReserve(5 * COIN, 7, 43));
    EXPECT_EQ(wallet->GetAvailableBalance(), 2 * COIN);
    EXPECT_EQ(Create({CTxRecipient(payee, 4 * COIN)}).error, "Insufficient funds.");
    CReserveKey reserveKey(wallet.get());
    Created created = Create({CTxRecipient(payee, COIN)}, reserveKey);
    ASSERT_TRUE(created.ok) << created.error;
    ASSERT_EQ(created.wtx.tx.vin.size(), 1u);
    // The commit that follows proves the choice: the payment made from the plain coin passes the
    // pool's own check.
    EXPECT_EQ(created.wtx.tx.vin[0].prevout, plain);
    std::string strRefusal;
    EXPECT_TRUE(wallet->CommitTransaction(created.wtx, reserveKey, &connman, NetMsgType::TX, &strRefusal)) << strRefusal;
}

TEST_F(CreateTxTest, ACollateralIsOfferedOnlyWhereTheCollateralCheckTakesIt)
{
    // Locked six months, as a collateral must be; the reserve decides.
    const int64_t nUnlock = 100 + 6 * 86400 + 1;
    const struct {
        const char* name;
        // Reserves under 42 bytes are too short for a header and do no harm. The bare header of
        // command 0 is refused here although the previous tests count it as coin, so the two rules
        // must not be merged into one.
        std::vector<unsigned char> reserve;
        bool fOffered;
    } cases[] = {
        {"no reserve", {}, true},
        {"41 bytes", std::vector<unsigned char>(41, 0), true},
        {"a 42-byte header of command 0", OutWithReserve(0, 0, 42).vReserve, false},
        {"43 bytes of remark command 300", OutWithReserve(0, TRANSFER_VESK_CMD, 43).vReserve, true},
        {"43 bytes of application command 100", OutWithReserve(0, REGISTER_APP_CMD, 43).vReserve, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTxOut out(1000 * COIN, Mine(), nUnlock);
        out.vReserve = c.reserve;
        const COutPoint collateral = FundOut(out);
        std::vector<COutput> coins;
        wallet->CollectAvailableCoins(coins, true, nullptr, false, ONLY_1000);
        // Searches for this row's outpoint only, as accepted collaterals of earlier rows are still
        // in the wallet.
        EXPECT_EQ(std::any_of(coins.begin(), coins.end(), [&](const COutput& o) { return o.Outpoint() == collateral; }),
                  c.fOffered);
        CCoinsEntry entry;
        ASSERT_TRUE(GetUnspentCoins(collateral, entry));
        // The same output is judged by the masternode's check on the chain state. The wallet must
        // offer exactly what that check accepts, so a change to either rule has to be matched in
        // the other.
        EXPECT_EQ(CMasternode::CheckCollateralCoins(entry, collateral.n) == CollateralCheckResult::Ok, c.fOffered);
    }
}

TEST_F(CreateTxTest, ALockRefusedAtTheCommitLeavesAFullPoolAsItWas)
{
    // A pool over its one megabyte of cheap, large transactions: whatever it takes in pushes
    // some of them out and raises its minimum fee.
    CMempoolSettings settings = g_txMemPool.GetSettings();
    const CMempoolSettings saved = settings;
    settings.nMaxSizeMB = 1;
    g_txMemPool.SetSettings(settings);
    // Restores the pool's settings when the test ends, even through a failed ASSERT, so the
    // one-megabyte limit does not carry over to later tests.
    struct SettingsReset {
        CMempoolSettings saved;
        ~SettingsReset() { g_txMemPool.SetSettings(saved); }
    } settingsReset{saved};
    // Twelve transactions with a script of 100000 bytes each make 1.2 million bytes, which is
    // above the limit of one megabyte.
    const size_t nFiller = 12;
    for (size_t i = 0; i < nFiller; i++) {
        CMutableTransaction m;
        // Each filler spends a different outpoint, so none of them conflicts with another.
        m.vin.emplace_back(NumberedHash(0x500000 + static_cast<int>(i)), 0);
        m.vout.emplace_back(COIN, CScript(std::vector<unsigned char>(100000, 0x51)));
        const CTransaction tx(m);
        // Added without the checks of normal acceptance, which is how the pool comes to be over
        // its limit before the payment arrives.
        ASSERT_TRUE(g_txMemPool.AddEntryUnchecked(
            tx.GetHash(), CTxPoolEntry(tx, 1, GetTime(), 0.0, TIP_HEIGHT, true, 0, false, 1, CRelativeLockCache()), m_tip));
    }
    ASSERT_GT(g_txMemPool.GetMemoryUsage(), 1000000u);
    // Taken before the commit. Evictions raise this rate, so an unchanged value afterwards shows
    // that none took place.
    const CFeePerKb minFee = g_txMemPool.GetMinFeeRate(1000000);

    // Mined in the tip block: too young for the instant-lock manager.
    const COutPoint coin = Fund(COIN, TIP_HEIGHT);
    CReserveKey reserve(wallet.get());
    CCoinControl cc;
    cc.Select(coin);
    Created created = Create({CTxRecipient(payee, COIN / 2)}, reserve, &cc);
    ASSERT_TRUE(created.ok) << created.error;
    std::string strRefusal;
    EXPECT_FALSE(wallet->CommitTransaction(created.wtx, reserve, &connman, NetMsgType::TXLOCKREQUEST, &strRefusal));
    EXPECT_EQ(strRefusal, LOCK_REQUEST_REFUSED);
    // Removing the payment after the refusal would not be enough: had it been taken in first, some
    // fillers would already be gone and the rate raised. The lock has to be refused before the
    // pool changes.
    EXPECT_EQ(g_txMemPool.Size(), nFiller);
    EXPECT_EQ(g_txMemPool.GetMinFeeRate(1000000), minFee);
    EXPECT_EQ(wallet->LookupWalletTx(created.wtx.GetHash()), nullptr);
    EXPECT_TRUE(wallet->IsUnspentOutpoint(coin));
}

TEST_F(CreateTxTest, ALockRequestCommitHoldsTheLocksInOrder)
{
    // The caller's order, chain then manager then wallet, is the one the commit itself uses:
    // the request is taken and relayed as one.
    for (int i = 0; i < 2; i++) Fund(COIN, 10 + i);
    CReserveKey reserve(wallet.get());
    Created created = Create({CTxRecipient(payee, COIN + COIN / 2)}, reserve, nullptr, ALL_COINS, true);
    ASSERT_TRUE(created.ok) << created.error;
    const uint256 hash = created.wtx.GetHash();
    {
        // Holds the locks around the call, so the commit takes again what this thread already has.
        // A different order inside it would risk a deadlock with other threads.
        WalletLocks walletLocks(*wallet);
        EXPECT_TRUE(wallet->CommitTransaction(created.wtx, reserve, &connman, NetMsgType::TXLOCKREQUEST));
    }
    EXPECT_TRUE(g_zaplock.HasLockRequest(hash));
    EXPECT_TRUE(g_txMemPool.HasTransaction(hash));
}

// ---- accounting entries -------------------------------------------------------------------

class AccountingEntryTest : public EllipticCurveTest
{
protected:
    void SetUp() override
    {
        SelectChainParams("regtest");
        // The counter is shared by the process. Starting from 0 keeps the entry numbers
        // independent of the tests that ran before.
        g_lastLedgerEntryNumber = 0;
        ASSERT_TRUE(env.Open(dir.Path()));
    }
    void TearDown() override { SelectChainParams("main"); }

    // The order position is the caller's to supply, from NextOrderPosition, while time, other
    // account and comment are the same for every entry.
    static CAccountingEntry Entry(const std::string& account, CAmount amount, int64_t nOrderPos)
    {
        CAccountingEntry entry;
        entry.strAccount = account;
        entry.nCreditDebit = amount;
        entry.nTime = 1700000000;
        entry.strOtherAccount = "other";
        entry.strComment = "note";
        entry.nOrderPos = nOrderPos;
        return entry;
    }

    // Declared before the environment and therefore destroyed after it: the database is closed
    // before its folder goes away.
    ScopedTempDir dir;
    CDBEnv env;
};

TEST_F(AccountingEntryTest, AnEntryJoinsTheMemoryListOnceWrittenAndABatchOnlyOnceCommitted)
{
    CWallet wallet(env, "w.dat");
    {
        CWalletDB db(env, "w.dat", "cr+");
        // Outside a batch one call does both steps, the write to the file and the entry in the
        // memory list.
        ASSERT_TRUE(wallet.RecordAccountingEntry(Entry("a", 5, wallet.NextOrderPosition(db)), db));
    }
    ASSERT_EQ(wallet.AccountingEntries().size(), 1u);

    // A batch given up leaves neither the file nor the memory list changed.
    {
        CWalletDB db(env, "w.dat", "cr+");
        ASSERT_TRUE(db.BeginBatch());
        CAccountingEntry debit = Entry("a", -3, wallet.NextOrderPosition(db));
        CAccountingEntry credit = Entry("b", 3, wallet.NextOrderPosition(db));
        // Writes to the batch only. The memory list is left alone, because the batch may still be
        // given up and the list would then hold entries that are not on file.
        ASSERT_TRUE(wallet.WriteAccountingEntry(debit, db));
        ASSERT_TRUE(wallet.WriteAccountingEntry(credit, db));
        ASSERT_TRUE(db.AbortBatch());
    }
    EXPECT_EQ(wallet.AccountingEntries().size(), 1u);
    {
        CWalletDB db(env, "w.dat");
        std::list<CAccountingEntry> stored;
        // The asterisk stands for all accounts, so a leftover of either half of the aborted
        // transfer would show up in the count.
        db.ListAccountCreditDebit("*", stored);
        EXPECT_EQ(stored.size(), 1u);
    }

    // A committed batch: both on file, then both in memory.
    {
        CWalletDB db(env, "w.dat", "cr+");
        ASSERT_TRUE(db.BeginBatch());
        CAccountingEntry debit = Entry("a", -3, wallet.NextOrderPosition(db));
        CAccountingEntry credit = Entry("b", 3, wallet.NextOrderPosition(db));
        ASSERT_TRUE(wallet.WriteAccountingEntry(debit, db));
        ASSERT_TRUE(wallet.WriteAccountingEntry(credit, db));
        ASSERT_TRUE(db.CommitBatch());
        // Only after the commit has succeeded. Callers that use a batch must make this second step
        // themselves, or the entries stay out of the memory list until something else puts them
        // there.
        wallet.AddAccountingEntry(debit);
        wallet.AddAccountingEntry(credit);
    }
    CWalletDB db(env, "w.dat");
    std::list<CAccountingEntry> stored;
    db.ListAccountCreditDebit("*", stored);
    ASSERT_EQ(stored.size(), 3u);
    // Account a received 5 and gave 3, which leaves 2; b has the 3. The aborted batch carried the
    // same amounts and would have made these -1 and 6.
    EXPECT_EQ(db.SumAccountCreditDebit("a"), 2);
    EXPECT_EQ(db.SumAccountCreditDebit("b"), 3);
    const std::list<CAccountingEntry> entries = wallet.AccountingEntries();
    ASSERT_EQ(entries.size(), 3u);
    // A set drops duplicates, so three distinct numbers mean that no entry has overwritten
    // another's record.
    std::set<uint64_t> numbers;
    for (const CAccountingEntry& entry : entries) numbers.insert(entry.nEntryNo);
    EXPECT_EQ(numbers.size(), 3u) << "every entry has its own record";
    EXPECT_EQ(entries.back().strComment, "note");
}

} // namespace

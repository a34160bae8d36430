/*
 * Drives the wallet's part in mixing, from round counts, balances and coin selection up to a
 * client session against fake masternodes. The fixtures build on one another: a wallet over an
 * in-memory chain, then a client with a clock set by the test, then masternodes reached through
 * hooks and an observer that records what is sent. Much of the state is process-wide (settings,
 * pool, sync stage, hooks, mocked time), so setup and teardown reset it in a fixed order. Session
 * tests put the client directly into a state, advance the clock or deliver a message, and then
 * look at keys held, coins frozen and messages sent. A separate fixture uses a wallet file on disk
 * to check what survives a restart.
 */
#include <wallet/keyholder.h>
#include <wallet/mixsettings.h>
#include <wallet/quelmixclient.h>
#include <wallet/wallet.h>
#include <wallet/db.h>
#include <wallet/walletdb.h>

#include <consensus/forkconsensus.h>
#include <key/messagesigner.h>
#include <masternode/sync.h>
#include <mempool/txmempool.h>
#include <primitives/reserve.h>
#include <net/net.h>
#include <net/netbase.h>
#include <net/protocol.h>
#include <p2p/peerstate.h>
#include <quelmix/quelmix.h>
#include <script/standard.h>
#include <test/fixtures/environment.h>
#include <test/fixtures/fake_peers.h>
#include <test/fixtures/held_lock.h>
#include <test/fixtures/index_chain_fixture.h>
#include <test/fixtures/log_capture.h>
#include <test/fixtures/policy_fixture.h>
#include <test/fixtures/wallet_fixture.h>
#include <util/args.h>
#include <util/timedata.h>
#include <zaplock/zaplock.h>

#include <boost/filesystem/operations.hpp>
#include <boost/signals2/connection.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using test_wallet::PHRASE;
using test_wallet::Secure;

constexpr CAmount COIN = ZELLS_PER_COIN;
// Each denomination is ten times the next one down, 10 * 100001000 = 1000010000 for example. In a
// denomination mask D10 is bit 0, D1 bit 1 and D01 bit 2, so D1 with D01 is 2 | 4 = 6.
constexpr CAmount D10 = 1000010000; // 10.0001
constexpr CAmount D1 = 100001000;   // 1.00001
constexpr CAmount D01 = 10000100;   // 0.100001
constexpr CAmount D001 = 1000010;   // 0.0100001

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    // The search goes on one character after a hit, so overlapping hits would count too.
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) n++;
    return n;
}

/**
 * A wallet of a few keys on the in-memory regtest chain (tip 199). Funded coins are in the
 * chain state too, so that a collateral spending them passes the pool.
 */
class MixingWalletTest : public IndexChainTest
{
protected:
    void SetUp() override
    {
        IndexChainTest::SetUp();
        CQuelmix::InitDenominations();
        SetCommandLine({});
        // Read after the command line is emptied, so that arguments left by an earlier test do not
        // shape the settings.
        g_zaplock.ReadSettings();
        g_zaplock.Clear();
        g_txMemPool.Clear();
        g_masternodeSync.ResetForTesting();
        SetQuelmixLiteMode(false);
        g_quelmixSettings.nQuelmixRounds = DEFAULT_QUELMIX_ROUNDS;
        g_quelmixSettings.nQuelmixAmount = DEFAULT_QUELMIX_AMOUNT;
        wallet = std::make_unique<CWallet>();
        std::string error;
        // The fixed phrase gives the wallet a known seed; other tests here build further wallets
        // from the same one.
        ASSERT_TRUE(wallet->GenerateNewHDChain(SecureString(), Secure(PHRASE), SecureString(), error)) << error;
        wallet->SetKeyPoolTarget(4);
        ASSERT_TRUE(wallet->TopUpKeyPool());
        // Taken out of the pool, the three keys belong to the wallet but are no longer reserve
        // keys, so scripts paying them do not disturb the pool counts tested later.
        for (CPubKey& key : keys) ASSERT_TRUE(wallet->TakeKeyFromPool(key, false));
    }
    void TearDown() override
    {
        g_txMemPool.Clear();
        g_zaplock.Clear();
        // The wallet goes before the base fixture takes down the chain it was used with.
        wallet.reset();
        SetQuelmixLiteMode(false);
        g_quelmixSettings.nQuelmixRounds = DEFAULT_QUELMIX_ROUNDS;
        g_quelmixSettings.nQuelmixAmount = DEFAULT_QUELMIX_AMOUNT;
        g_masternodeSync.ResetForTesting();
        SetCommandLine({});
        IndexChainTest::TearDown();
    }

    CScript Mine(int i = 0) const { return BuildScriptForDestination(keys[i].GetID()); }

    /** A confirmed wallet transaction spending the inputs (foreign ones when none) into these outputs. */
    CTransaction Add(const std::vector<COutPoint>& inputs, const std::vector<CAmount>& values, int nHeight = 100,
                     bool fInWallet = true)
    {
        CMutableTransaction m;
        m.nVersion = 103;
        // The running number makes the made-up input differ from call to call; two fundings of
        // equal value would otherwise share one transaction hash.
        if (inputs.empty()) m.vin.emplace_back(NumberedHash(0x300000 + m_nextId++), 0);
        for (const COutPoint& in : inputs) m.vin.emplace_back(in);
        // Output n carries values[n], and the scripts rotate through the three keys, so a test
        // that needs a certain address builds its own transaction.
        for (CAmount v : values) m.vout.emplace_back(v, Mine(m_nextId++ % 3), 0);
        const CTransaction tx(m);
        // This records the new outputs only. The inputs are left as they were in the chain state,
        // and it is the wallet that learns of the spend.
        CCoinsEditHandle h = m_db.EditNewCoins(tx.GetHash());
        h->FromTransaction(tx, nHeight);
        if (fInWallet) AddToWallet(tx, nHeight);
        return tx;
    }
    void AddToWallet(const CTransaction& tx, int nHeight = 100)
    {
        CWalletTx wtx(wallet.get(), tx);
        {
            // chainActive is read under the chain lock, which is let go before the wallet is
            // called below.
            LockGuard<RecursiveMutex> lock(g_chainLock);
            // The block hash is what makes the transaction count as mined: at height 100 under tip
            // 199 it has 199 - 100 + 1 = 100 confirmations.
            wtx.hashBlock = chainActive[nHeight]->GetBlockHash();
            wtx.nIndex = 0;
        }
        EXPECT_TRUE(wallet->AddToWallet(wtx));
    }
    COutPoint Fund(CAmount value) { return COutPoint(Add({}, {value}).GetHash(), 0); }

    // The count before the user's setting caps it; GetOutpointQuelmixRounds applies the cap. The
    // wallet lock is taken here for the caller.
    int Rounds(const COutPoint& outpoint)
    {
        LockGuard<RecursiveMutex> lock(wallet->cs_wallet);
        return wallet->GetRealOutpointQuelmixRounds(outpoint, 0);
    }

    void SetSyncStage(int nStage)
    {
        // The stage moves forward one asset at a time, so the reset comes first to make an earlier
        // stage reachable as well.
        g_masternodeSync.ResetForTesting();
        while (g_masternodeSync.GetAssetID() < nStage) g_masternodeSync.SwitchToNextAsset(connman);
    }

    CConnman connman;
    std::unique_ptr<CWallet> wallet;
    CPubKey keys[3];
};

// ---- amounts and round counts ------------------------------------------------------------

TEST(MixingAmountTest, DenominationsAndCollateralAmounts)
{
    CQuelmix::InitDenominations();
    // Of the values tried, 200000, 300000 and 400000 are collateral; 100000 and 500000 lie outside
    // and 250000 falls between the steps. A denomination must match to the unit, which D10 + 1
    // shows.
    const struct {
        CAmount nValue;
        bool fCollateral;
        bool fDenomination;
    } cases[] = {
        {100000, false, false}, {200000, true, false},   {250000, false, false},     {300000, true, false},
        {400000, true, false},  {500000, false, false},  {1000000, false, false},    {D001, false, true},
        {D01, false, true},     {D1, false, true},       {D10, false, true},         {D10 + 1, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nValue);
        EXPECT_EQ(CWallet::IsMixingCollateralAmount(c.nValue), c.fCollateral);
        EXPECT_EQ(CWallet::IsMixingDenomination(c.nValue), c.fDenomination);
    }
}

TEST_F(MixingWalletTest, RoundCountOfEachKindOfOutput)
{
    // The output pays a key of the wallet, yet counts as foreign because the wallet does not hold
    // the transaction: the count goes by known transactions, not by the script.
    const CTransaction foreign = Add({}, {D1}, 100, false);
    // One transaction serves four rows. Its 3-coin output is also why the D1 beside it stands at 0
    // rounds, as for coins just split into denominations.
    const CTransaction mixed = Add({}, {D1, 3 * COIN, 300000});
    const struct {
        COutPoint outpoint;
        int nRounds;
    } cases[] = {
        {COutPoint(foreign.GetHash(), 0), -1}, // not the wallet's
        {COutPoint(mixed.GetHash(), 2), -3},   // collateral
        {COutPoint(mixed.GetHash(), 1), -2},   // not a denomination
        {COutPoint(mixed.GetHash(), 0), 0},    // a denomination beside non-denominated change
        {COutPoint(mixed.GetHash(), 3), -4},   // no such output
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.outpoint.ToString());
        EXPECT_EQ(Rounds(c.outpoint), c.nRounds);
        // The first call stores its result, so a special negative value must come back from the
        // cache unchanged.
        EXPECT_EQ(Rounds(c.outpoint), c.nRounds) << "from the cache";
    }
}

TEST_F(MixingWalletTest, RoundsGrowAlongAChainOfOwnSpendsUpToSixteen)
{
    // chain[i] lies i spends after the funded coin, so its true count is i: chain[5] gives 5, and
    // chain[19] is held at 16.
    std::vector<COutPoint> chain{Fund(D1)};
    for (int i = 1; i < 20; i++) chain.emplace_back(Add({chain.back()}, {D1}).GetHash(), 0);
    // The newest first, from an empty cache: the depth limit holds the count, not the order.
    EXPECT_EQ(Rounds(chain.back()), 16);
    // Drops the counts cached by the call above, so that the loop starts from an empty cache and
    // goes oldest first.
    wallet->MarkAllDirty();
    for (size_t i = 0; i < chain.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Rounds(chain[i]), std::min<int>(static_cast<int>(i), 16));
    }
    g_quelmixSettings.nQuelmixRounds = 3;
    // With the setting at 3, chain[2] keeps its 2 rounds while chain[10] is cut from 10 to 3.
    EXPECT_EQ(wallet->GetOutpointQuelmixRounds(chain[2]), 2);
    EXPECT_EQ(wallet->GetOutpointQuelmixRounds(chain[10]), 3);
}

TEST_F(MixingWalletTest, TheShortestMixedInputCounts)
{
    std::vector<COutPoint> chain{Fund(D1)};
    for (int i = 1; i <= 5; i++) chain.emplace_back(Add({chain.back()}, {D1}).GetHash(), 0);
    // A foreign input counts for nothing; the own ones of 3 and 5 rounds give 4.
    const CTransaction joined = Add({chain[3], chain[5], COutPoint(NumberedHash(0x77), 0)}, {D1, D1, D01});
    EXPECT_EQ(Rounds(COutPoint(joined.GetHash(), 0)), 4);
    EXPECT_EQ(Rounds(COutPoint(joined.GetHash(), 2)), 4);
}

TEST_F(MixingWalletTest, RoundCacheIsDroppedWhenTheWalletLearnsATransaction)
{
    // Only in the chain state: until the wallet learns of it, the child's input is a foreign coin
    // and adds no round.
    const CTransaction parent = Add({}, {D1}, 100, false);
    const CTransaction child = Add({COutPoint(parent.GetHash(), 0)}, {D1});
    const COutPoint out(child.GetHash(), 0);
    EXPECT_EQ(Rounds(out), 0);
    // Its input turns out to be the wallet's own denomination: one round more.
    AddToWallet(parent);
    EXPECT_EQ(Rounds(out), 1);
}

// ---- balances ----------------------------------------------------------------------------

TEST_F(MixingWalletTest, MixedAndDenominatedBalances)
{
    std::vector<COutPoint> chain{Fund(D1)};
    for (int i = 1; i <= 3; i++) chain.emplace_back(Add({chain.back()}, {D1}).GetHash(), 0);
    // Rounds 0..3 on unspent outputs: only the last is unspent, with 3 rounds.
    Fund(D01);
    Fund(5 * COIN);
    // Three rounds are past the setting, so the chain's end is counted as mixed; D01 with 0 rounds
    // and the 5 coins are not.
    EXPECT_EQ(wallet->GetMixedBalance(true), D1);
    EXPECT_EQ(wallet->GetMixedBalance(false), D1);
    EXPECT_EQ(wallet->SumDenominatedBalance(false), D1 + D01);
    EXPECT_EQ(wallet->SumDenominatedBalance(true), 0);
    EXPECT_EQ(wallet->CountOutputsOfAmount(D1), 1);
    EXPECT_EQ(wallet->CountOutputsOfAmount(D01), 1);
    EXPECT_FLOAT_EQ(wallet->GetAverageMixedRounds(), 1.0f); // (2 capped + 0) / 2
    // The amounts are weighted by capped rounds over the wanted rounds: D1 * 2 / 2 + D01 * 0 / 2 =
    // D1.
    EXPECT_EQ(wallet->GetNormalizedMixedBalance(), D1);

    // Lite mode answers zero for the mixing amounts although the coins are still in the wallet.
    SetQuelmixLiteMode(true);
    EXPECT_EQ(wallet->GetMixedBalance(true), 0);
    EXPECT_EQ(wallet->GetMixedBalance(false), 0);
    EXPECT_EQ(wallet->SumDenominatedBalance(false), 0);
    EXPECT_EQ(wallet->GetMixableBalance(false, true), 0);
    EXPECT_EQ(wallet->GetBalanceToMix(D001), 0);
    EXPECT_EQ(wallet->GetAverageMixedRounds(), 0);
    EXPECT_EQ(wallet->GetNormalizedMixedBalance(), 0);
}

TEST_F(MixingWalletTest, MixedBalanceWithoutLocksNeverWaitsForThem)
{
    std::vector<COutPoint> chain{Fund(D10)};
    for (int i = 1; i <= 2; i++) chain.emplace_back(Add({chain.back()}, {D10}).GetHash(), 0);
    // Besides its check, this call takes the sum under the locks, which the lockless call below
    // falls back on.
    EXPECT_EQ(wallet->GetMixedBalance(true), D10);

    // While another thread holds the wallet, the answer is the sum last taken under the locks.
    CLockHeldElsewhere<RecursiveMutex> holder(wallet->cs_wallet);
    EXPECT_EQ(wallet->GetMixedBalance(false), D10);
    holder.Release();

    // Once the locks are free it sums afresh: a second mixed chain counts.
    std::vector<COutPoint> second{Fund(D1)};
    for (int i = 1; i <= 2; i++) second.emplace_back(Add({second.back()}, {D1}).GetHash(), 0);
    EXPECT_EQ(wallet->GetMixedBalance(false), D10 + D1);
}

TEST_F(MixingWalletTest, MixableBalanceAndWhatIsLeftToMix)
{
    // Address totals: one denomination, one just too small, one large.
    CMutableTransaction m;
    // Built by hand, since Add rotates the keys and this test needs one output on each address.
    m.nVersion = 103;
    m.vin.emplace_back(NumberedHash(0x99), 0);
    m.vout.emplace_back(D01, Mine(0), 0);
    // One unit below the smallest denomination plus a collateral: from such a total nothing could
    // be mixed, so the address is left out of both sums.
    m.vout.emplace_back(D001 + MIXING_COLLATERAL - 1, Mine(1), 0);
    m.vout.emplace_back(200 * COIN, Mine(2), 0);
    const CTransaction tx(m);
    AddToWallet(tx);

    EXPECT_EQ(wallet->GetMixableBalance(false, true), D01 + 200 * COIN);
    // With the first flag set, coins that are denominations already are skipped, which takes D01
    // out of the sum.
    EXPECT_EQ(wallet->GetMixableBalance(true, true), 200 * COIN);
    // The cap: never above nine of the largest denomination.
    EXPECT_EQ(wallet->GetBalanceToMix(D001), 9 * D10);
    // The smallest amount worth mixing is set above what the wallet holds, so nothing is left to
    // mix.
    EXPECT_EQ(wallet->GetBalanceToMix(300 * COIN), 0);
    g_quelmixSettings.nQuelmixAmount = 2;
    // The target of 2 coins is now the limit and the minimum is added on top: 1000010 + 200000000
    // = 201000010.
    EXPECT_EQ(wallet->GetBalanceToMix(D001), D001 + 2 * COIN);
}

TEST_F(MixingWalletTest, ConvertListSkipsWhatTheWalletDoesNotHold)
{
    const COutPoint held = Fund(D01);
    // One input the wallet holds, one of an unknown transaction, and one with an output index the
    // known transaction does not have.
    const std::vector<CTxIn> inputs{CTxIn(held), CTxIn(COutPoint(NumberedHash(0x55), 0)), CTxIn(COutPoint(held.hash, 5))};
    std::vector<CAmount> amounts;
    CConsoleLogCapture log;
    EXPECT_TRUE(wallet->ConvertList(inputs, amounts));
    EXPECT_EQ(amounts, std::vector<CAmount>{D01});
    // One line, not two: the out-of-range index yields no amount either, but its transaction was
    // found.
    EXPECT_EQ(Count(log.Finish(), "CWallet::ConvertList -- Couldn't find transaction"), 1u);
}

// ---- selection and collateral ------------------------------------------------------------

TEST_F(MixingWalletTest, DenominatedSelectionNeedsEveryDenominationOfTheMask)
{
    for (int i = 0; i < 3; i++) Fund(D1);
    std::vector<CTxIn> vin;
    std::vector<COutput> coins;
    CAmount nValue = 0;
    // Bits 0 and 1: 10.0001 and 1.00001; only the latter is held. A minimum of all three coins
    // keeps the random early stop out of it.
    EXPECT_FALSE(wallet->SelectDenominatedInputs(3, 3 * D1, 100 * COIN, vin, coins, nValue, 0, 16));
    EXPECT_EQ(vin.size(), 3u);
    EXPECT_EQ(nValue, 3 * D1);

    // The same vectors are passed again and hold three coins, not six: the call starts its results
    // afresh.
    ASSERT_TRUE(wallet->SelectDenominatedInputs(2, 3 * D1, 100 * COIN, vin, coins, nValue, 0, 16));
    ASSERT_EQ(vin.size(), 3u);
    EXPECT_EQ(vin.size(), coins.size());
    // With a lower minimum it may stop anywhere from there on, and still names only held coins.
    ASSERT_TRUE(wallet->SelectDenominatedInputs(2, D1, 100 * COIN, vin, coins, nValue, 0, 16));
    EXPECT_GE(vin.size(), 1u);
    // The random stop may leave one, two or three coins, so the value is checked against the
    // number chosen.
    EXPECT_EQ(nValue, static_cast<CAmount>(vin.size()) * D1);
    // Each input carries the script of the output it spends in scriptAux, as signing will need it
    // later.
    for (const CTxIn& in : vin) EXPECT_EQ(in.scriptAux, wallet->LookupWalletTx(in.prevout.hash)->tx.vout[0].scriptPubKey);
    // Never more than the maximum.
    ASSERT_FALSE(wallet->SelectDenominatedInputs(2, 3 * D1, 2 * D1, vin, coins, nValue, 0, 16));
    EXPECT_LE(nValue, 2 * D1);
    EXPECT_FALSE(wallet->SelectDenominatedInputs(0, 0, 100 * COIN, vin, coins, nValue, 0, 16)) << "an empty mask";
}

TEST_F(MixingWalletTest, NewQueueInputsSkipCollateralAndSmallCoins)
{
    const COutPoint big = Fund(5 * COIN);
    Fund(300000);
    Fund(D1);
    Fund(COIN / 20);
    std::vector<CTxIn> vin;
    CAmount nValue = 0;
    // Non-denominated coins count -2 rounds: a minimum of -2 lets them in.
    ASSERT_TRUE(wallet->SelectInputsForNewQueue(COIN, 10 * COIN, vin, nValue, -2, 16));
    ASSERT_EQ(vin.size(), 1u);
    EXPECT_EQ(vin[0].prevout, big);
    EXPECT_EQ(nValue, 5 * COIN);
    // The D1 would have lifted the total to 6.00001 coins; that the call fails confirms it takes
    // no part in this selection.
    EXPECT_FALSE(wallet->SelectInputsForNewQueue(6 * COIN, 10 * COIN, vin, nValue, -2, 16));
    // From 0 rounds on: the denominations only.
    ASSERT_TRUE(wallet->SelectInputsForNewQueue(D1, 10 * COIN, vin, nValue, 0, 16));
    ASSERT_EQ(vin.size(), 1u);
    EXPECT_EQ(nValue, D1);
}

TEST_F(MixingWalletTest, TallyByAddressIsCachedUntilTheWalletChanges)
{
    // Two spends reach the default number of rounds, which is what marks the last output as
    // needing no more mixing.
    std::vector<COutPoint> chain{Fund(D1)};
    for (int i = 1; i <= 2; i++) chain.emplace_back(Add({chain.back()}, {D1}).GetHash(), 0);
    CMutableTransaction m;
    m.nVersion = 103;
    m.vin.emplace_back(NumberedHash(0x98), 0);
    m.vout.emplace_back(3 * COIN, Mine(0), 0);
    m.vout.emplace_back(300000, Mine(0), 0);       // collateral
    m.vout.emplace_back(D001 / 10, Mine(1), 0);     // at the tenth of the smallest
    m.vout.emplace_back(D001 / 2, Mine(2), 0);      // too small a total for its address
    // The three extra outputs to keys 0 and 1 and the one to key 2 are known to the wallet alone;
    // the tally does not ask the chain state for them.
    AddToWallet(CTransaction(m));

    CConsoleLogCapture log({"selectcoins"});
    std::vector<CAddressTally> tally;
    ASSERT_TRUE(wallet->SelectCoinsGrouppedByAddresses(tally, false, true, true));
    // The mixed-enough chain end (2 rounds) is left out; key 0 holds 3 coins.
    ASSERT_EQ(tally.size(), 1u);
    EXPECT_EQ(tally[0].txdest, CTxDestination(keys[0].GetID()));
    EXPECT_EQ(tally[0].nAmount, 3 * COIN);
    // The same flags with an unchanged wallet: this is the call answered from the cache, and it
    // must return the same list.
    ASSERT_TRUE(wallet->SelectCoinsGrouppedByAddresses(tally, false, true, true));
    EXPECT_EQ(tally.size(), 1u);
    // A new transaction drops the cached tally, so the next call computes again. That makes two
    // computed results and one cached among three calls.
    Fund(D01);
    ASSERT_TRUE(wallet->SelectCoinsGrouppedByAddresses(tally, false, true, true));
    const std::string text = log.Finish();
    EXPECT_EQ(Count(text, "using cache for all inputs 1"), 1u) << text;
    EXPECT_EQ(Count(text, "SelectCoinsGrouppedByAddresses - vecTallyRet:"), 2u) << text;
    CAmount nTotal = 0;
    for (const CAddressTally& item : tally) nTotal += item.nAmount;
    EXPECT_EQ(nTotal, 3 * COIN + D01);
    // Sorted by total, smallest first.
    EXPECT_LE(tally.front().nAmount, tally.back().nAmount);
}

TEST_F(MixingWalletTest, CollateralTransactionPassesTheServersCheck)
{
    CMutableTransaction txCollateral;
    std::string reason;
    Fund(3 * COIN);
    // A coin of 3 whole coins is no collateral; the wallet does not split it here but reports that
    // no acceptable input was found.
    EXPECT_FALSE(wallet->HasMixingCollateral(true));
    EXPECT_FALSE(wallet->BuildMixingCollateralTx(txCollateral, reason));
    EXPECT_EQ(reason, "Quelmix requires a collateral transaction and could not locate an acceptable input!");

    const COutPoint collateral = Fund(300000);
    EXPECT_TRUE(wallet->HasMixingCollateral(true));
    ASSERT_TRUE(wallet->BuildMixingCollateralTx(txCollateral, reason)) << reason;
    ASSERT_EQ(txCollateral.vin.size(), 1u);
    EXPECT_EQ(txCollateral.vin[0].prevout, collateral);
    ASSERT_EQ(txCollateral.vout.size(), 1u);
    // 300000 goes in and 200000 comes back to the wallet, so the transaction gives up 100000 as
    // fee.
    EXPECT_EQ(txCollateral.vout[0].nValue, 200000);
    EXPECT_TRUE(wallet->IsMineOutput(txCollateral.vout[0]) != 0);
    // Runs the check a server applies on the finished transaction, which looks up the spent coin;
    // Fund has put that coin into the chain state.
    EXPECT_TRUE(CQuelmix::IsCollateralValid(CTransaction(txCollateral)));
}

TEST_F(MixingWalletTest, OnlyCoinsTheServersCountAreEntriesOrCollaterals)
{
    // Reserve bytes: the flag, version 1, a zero application id, then the command at bytes 38 to 41.
    const auto header = [](uint32_t command) {
        // The bytes given are the fixed front of the header; the resize fills the rest with zeros,
        // and the command follows with its lowest byte first.
        std::vector<unsigned char> reserve = {'v', 'e', 's', 'k', 1, 0};
        reserve.resize(APP_HEADER_SIZE, 0);
        for (int i = 0; i < 4; i++) reserve[APP_COMMAND_OFFSET + i] = static_cast<unsigned char>(command >> (8 * i));
        return reserve;
    };
    const struct {
        const char* what;
        std::vector<unsigned char> reserve;
        bool fChosen;
    } cases[] = {
        {"no payload", {}, true},
        // Anyone can pay a wallet such a coin: the pool takes it, no server counts it.
        {"the bare header, command 0", header(0), false},
        {"the bare header of a transfer", header(TRANSFER_VESK_CMD), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CMutableTransaction m;
        m.nVersion = 103;
        m.vin.emplace_back(NumberedHash(0x300000 + m_nextId++), 0);
        // One coin for each kind of choice tested: a collateral, a denomination, and a plain
        // amount for a new queue. The row's payload goes on all three.
        for (CAmount v : {CAmount{300000}, D1, 5 * COIN}) {
            m.vout.emplace_back(v, Mine(), 0);
            m.vout.back().vReserve = c.reserve;
        }
        const CTransaction funding(m);
        // Mined at height 100, the default height of AddToWallet too, so chain state and wallet
        // agree on the coin.
        m_db.EditNewCoins(funding.GetHash())->FromTransaction(funding, 100);
        AddToWallet(funding);

        EXPECT_EQ(wallet->HasMixingCollateral(true), c.fChosen);
        CMutableTransaction txCollateral;
        std::string reason;
        EXPECT_EQ(wallet->BuildMixingCollateralTx(txCollateral, reason), c.fChosen) << reason;
        if (c.fChosen) {
            EXPECT_TRUE(CQuelmix::IsCollateralValid(CTransaction(txCollateral)));
        }
        std::vector<CTxIn> vin;
        std::vector<COutput> coins;
        CAmount nValue = 0;
        // Mask 2 asks for D1, and its one coin meets the minimum, so the outcome depends on the
        // payload alone.
        EXPECT_EQ(wallet->SelectDenominatedInputs(2, D1, 100 * COIN, vin, coins, nValue, 0, 16), c.fChosen);
        EXPECT_EQ(nValue, c.fChosen ? D1 : 0);
        EXPECT_EQ(wallet->SelectInputsForNewQueue(COIN, 10 * COIN, vin, nValue, -2, 16), c.fChosen);
        EXPECT_EQ(nValue, c.fChosen ? 5 * COIN : 0);

        // Spent, so that the next row's coins are the only ones.
        CMutableTransaction spend;
        // This spend goes to the wallet only; it needs just to stop counting the row's coins as
        // unspent.
        spend.nVersion = 103;
        for (uint32_t i = 0; i < funding.vout.size(); i++) spend.vin.emplace_back(funding.GetHash(), i);
        AddToWallet(CTransaction(spend));
    }
}

// ---- key holders -------------------------------------------------------------------------

TEST_F(MixingWalletTest, KeyHoldersReturnOrKeepTheirKeys)
{
    // No top-up while the holders reserve: the pool's size shows every move.
    wallet->SetKeyPoolTarget(1);
    const size_t nPool = wallet->ExternalKeyPoolSize();
    ASSERT_GE(nPool, 3u);
    std::set<CKeyID> held;
    {
        CConsoleLogCapture log;
        CKeyHolderStorage storage;
        // Both calls on an empty storage must pass without effect; the log counts further down
        // would show a line too many.
        storage.ReturnAll();
        storage.KeepAll();
        for (int i = 0; i < 3; i++) {
            CKeyHolder* holder = storage.AddKey(wallet.get());
            ASSERT_TRUE(holder->GetPubKey().IsValid());
            EXPECT_EQ(holder->BuildOutputScript(), BuildScriptForDestination(holder->GetPubKey().GetID()));
            held.insert(holder->GetPubKey().GetID());
        }
        EXPECT_EQ(held.size(), 3u);
        EXPECT_EQ(wallet->ExternalKeyPoolSize(), nPool - 3);
        storage.ReturnAll();
        EXPECT_EQ(storage.size(), 0u);
        EXPECT_EQ(wallet->ExternalKeyPoolSize(), nPool);
        // The size alone could be right with other keys in the pool, so the same three ids are
        // looked for as well.
        const std::set<CKeyID> pool = wallet->GetAllReserveKeys();
        for (const CKeyID& id : held) EXPECT_EQ(pool.count(id), 1u);
        const std::string text = log.Finish();
        EXPECT_EQ(Count(text, "CKeyHolderStorage::ReturnAll -- 3 keys returned"), 1u) << text;
        EXPECT_EQ(Count(text, "CKeyHolderStorage::AddKey -- storage size"), 3u) << text;
        EXPECT_EQ(Count(text, "keys kept"), 0u) << "an empty storage logs nothing";
    }
    std::set<CKeyID> kept;
    {
        CKeyHolderStorage storage;
        kept.insert(storage.AddKey(wallet.get())->GetPubKey().GetID());
        kept.insert(storage.AddKey(wallet.get())->GetPubKey().GetID());
        // Keeping gives up the reservations for good: the destructor that follows has nothing left
        // to return.
        storage.KeepAll();
    }
    EXPECT_EQ(wallet->ExternalKeyPoolSize(), nPool - 2) << "kept keys stay out, even after the storage goes";
    for (const CKeyID& id : kept) EXPECT_EQ(wallet->GetAllReserveKeys().count(id), 0u);
    {
        CKeyHolderStorage storage;
        storage.AddKey(wallet.get());
        // While the storage lives its key is out of the pool, two kept before and one held now.
        EXPECT_EQ(wallet->ExternalKeyPoolSize(), nPool - 3);
    }
    EXPECT_EQ(wallet->ExternalKeyPoolSize(), nPool - 2) << "a storage destroyed holding a key returns it";
}

// A pool entry whose key the wallet does not hold (an unlock set it aside before the entry left
// the file): the mixing's key holders and reservations get a key of the wallet's, never an error.
TEST_F(MixingWalletTest, APoolEntryWithoutItsKeyIsDroppedAndNeverHandedOut)
{
    // The key is generated here and not added to the wallet, so a pool entry naming it points at
    // nothing the wallet could sign with.
    CKey stray;
    stray.GenerateNew(true);
    const CKeyID strayId = stray.DerivePubKey().GetID();
    for (const bool fInternal : {false, true}) {
        SCOPED_TRACE(fInternal ? "change" : "receiving");
        // Index 0 comes before every entry of the fill: it is the next one handed out.
        wallet->LoadKeyPoolEntry(0, CKeyPoolEntry(stray.DerivePubKey(), fInternal));
        std::set<CKeyID> reserve;
        // Listing the reserve comes across the stray entry first; it must leave it out instead of
        // throwing.
        ASSERT_NO_THROW(reserve = wallet->GetAllReserveKeys());
        EXPECT_EQ(reserve.count(strayId), 0u);
        CReserveKey reserved(wallet.get());
        CPubKey pubkey;
        ASSERT_NO_THROW(EXPECT_TRUE(reserved.GetReservedKey(pubkey, fInternal)));
        EXPECT_NE(pubkey.GetID(), strayId);
        EXPECT_TRUE(wallet->HaveKey(pubkey.GetID()));
        // The key goes back so that the reservation does not count against the holder test below
        // or the next round of the loop.
        reserved.ReturnToPool();
        CKeyHolderStorage storage;
        CKeyHolder* holder = nullptr;
        ASSERT_NO_THROW(holder = storage.AddKey(wallet.get()));
        EXPECT_TRUE(wallet->HaveKey(holder->GetPubKey().GetID()));
        storage.ReturnAll();
    }
}

TEST_F(MixingWalletTest, ANewKeyPoolSwitchesMixingOff)
{
    g_quelmixSettings.fEnableQuelmix = true;
    // Raising the target makes new keys in a pool that already has some; such a refill must leave
    // the setting alone.
    wallet->SetKeyPoolTarget(6);
    ASSERT_TRUE(wallet->TopUpKeyPool());
    EXPECT_TRUE(g_quelmixSettings.fEnableQuelmix) << "a refill of a pool in use";
    CWallet fresh;
    std::string error;
    ASSERT_TRUE(fresh.GenerateNewHDChain(SecureString(), Secure(PHRASE), SecureString(), error)) << error;
    fresh.SetKeyPoolTarget(2);
    // The first fill of an empty pool switches mixing off. The setting is process-wide, so a
    // second wallet changes it for the first one too.
    ASSERT_TRUE(fresh.TopUpKeyPool());
    EXPECT_FALSE(g_quelmixSettings.fEnableQuelmix);
}

class MixingKeyFileTest : public EllipticCurveTest
{
protected:
    void SetUp() override
    {
        SelectChainParams("regtest");
        ASSERT_TRUE(env.Open(dir.Path()));
    }
    void TearDown() override { SelectChainParams("main"); }

    // The directory is declared before the environment: members are destroyed in reverse order, so
    // the environment closes before its files are removed.
    ScopedTempDir dir;
    CDBEnv env;
};

// A restart knows the wallet's unspent outputs (which every mixing balance walks) although
// the transaction records come before the keys in the file.
TEST_F(MixingKeyFileTest, UnspentOutputsAreKnownAfterALoad)
{
    COutPoint paid;
    {
        auto wallet = std::make_unique<CWallet>(env, "w.dat");
        {
            CWalletDB db(env, "w.dat", "cr+");
            // Loading a file that does not exist yet succeeds and leaves an empty wallet, ready
            // for a new seed.
            ASSERT_EQ(db.LoadWallet(*wallet), LOAD_OK);
        }
        std::string error;
        ASSERT_TRUE(wallet->GenerateNewHDChain(SecureString(), Secure(PHRASE), SecureString(), error)) << error;
        wallet->SetKeyPoolTarget(2);
        ASSERT_TRUE(wallet->TopUpKeyPool());
        CPubKey key;
        ASSERT_TRUE(wallet->TakeKeyFromPool(key, false));
        CMutableTransaction m;
        m.nVersion = 103;
        m.vin.emplace_back(uint256(std::vector<unsigned char>(32, 7)), 0);
        m.vout.emplace_back(D1, BuildScriptForDestination(key.GetID()), 0);
        const CTransaction tx(m);
        ASSERT_TRUE(wallet->AddToWallet(CWalletTx(wallet.get(), tx)));
        paid = COutPoint(tx.GetHash(), 0);
        // Shows the output is known before the restart, so that a failure after the load can only
        // come from loading. The end of the scope then closes this wallet.
        ASSERT_TRUE(wallet->IsUnspentOutpoint(paid));
    }
    auto wallet = std::make_unique<CWallet>(env, "w.dat");
    CWalletDB db(env, "w.dat", "cr+");
    ASSERT_EQ(db.LoadWallet(*wallet), LOAD_OK);
    ASSERT_NE(wallet->LookupWalletTx(paid.hash), nullptr);
    EXPECT_TRUE(wallet->IsUnspentOutpoint(paid));
}

// A plain-key wallet's first fill killed once its first chunk (1000 keys, the whole receiving side)
// is in the file: the fill that completes the pool after the restart makes the rest of a new pool,
// in no backup either, and still switches mixing off.
TEST_F(MixingKeyFileTest, AFirstFillKilledAfterItsFirstChunkStillSwitchesMixingOff)
{
    constexpr unsigned int CHUNK = 1000;
    {
        auto wallet = std::make_unique<CWallet>(env, "w.dat");
        {
            CWalletDB db(env, "w.dat", "cr+");
            ASSERT_EQ(db.LoadWallet(*wallet), LOAD_OK);
        }
        CKey key;
        key.GenerateNew(true);
        // A single plain key and no HD chain, which the check after the restart confirms.
        ASSERT_TRUE(wallet->AddKeyPair(key, key.DerivePubKey()));
        wallet->SetKeyPoolTarget(CHUNK);
        // The kill, inside the second chunk: what it wrote is not committed.
        boost::signals2::scoped_connection kill = wallet->ShowProgress.connect([](const std::string&, int nPercent) {
            if (nPercent > 50 && nPercent < 100) throw std::runtime_error("killed");
        });
        EXPECT_FALSE(wallet->TopUpKeyPool());
    }
    env.Flush(false);
    auto wallet = std::make_unique<CWallet>(env, "w.dat");
    {
        CWalletDB db(env, "w.dat", "cr+");
        ASSERT_EQ(db.LoadWallet(*wallet), LOAD_OK);
    }
    ASSERT_FALSE(wallet->HasHDChain());
    // The committed chunk is there in full and nothing of the other: 1000 receiving keys and 0
    // change keys.
    ASSERT_EQ(wallet->ExternalKeyPoolSize(), CHUNK);
    ASSERT_EQ(wallet->InternalKeyPoolSize(), 0u);
    // The restart's settings switched it on again.
    g_quelmixSettings.fEnableQuelmix = true;
    wallet->SetKeyPoolTarget(CHUNK);
    // The pool is not empty here, but its change side has never been filled, so this counts as
    // finishing a new pool and not as a refill.
    ASSERT_TRUE(wallet->TopUpKeyPool());
    EXPECT_FALSE(g_quelmixSettings.fEnableQuelmix) << "the rest of the killed first fill left mixing on";
    g_quelmixSettings.fEnableQuelmix = true;
    CPubKey handedOut;
    // A key is taken from the change side so that the next top-up has something to make, this time
    // in a pool that was complete.
    ASSERT_TRUE(wallet->TakeKeyFromPool(handedOut, true));
    ASSERT_TRUE(wallet->TopUpKeyPool());
    EXPECT_TRUE(g_quelmixSettings.fEnableQuelmix) << "a refill of the pool in use";
    g_quelmixSettings.fEnableQuelmix = false;
}

// An encrypted wallet, locked, hands out every receiving key of its pool (the change side stays
// whole: a send needs the wallet unlocked, and an unlocked wallet refills first); the unlock's
// refill makes only keys of a pool in use, and mixing the user switched on stays on.
TEST_F(MixingKeyFileTest, ARefillAfterALockedWalletHandedOutItsReceivingKeysLeavesMixingOn)
{
    constexpr unsigned int TARGET = 3;
    const SecureString pass = Secure("mixing pass");
    for (const bool fHD : {false, true}) {
        // Each kind of wallet gets its own file, since both share the fixture's one environment.
        const std::string file = fHD ? "hd.dat" : "plain.dat";
        auto wallet = std::make_unique<CWallet>(env, file);
        {
            CWalletDB db(env, file, "cr+");
            ASSERT_EQ(db.LoadWallet(*wallet), LOAD_OK);
        }
        if (fHD) {
            std::string error;
            ASSERT_TRUE(wallet->GenerateNewHDChain(SecureString(), Secure(PHRASE), SecureString(), error)) << error;
        } else {
            CKey key;
            key.GenerateNew(true);
            ASSERT_TRUE(wallet->AddKeyPair(key, key.DerivePubKey()));
        }
        wallet->SetKeyPoolTarget(TARGET);
        // Encrypting leaves the wallet locked with both sides at the target, which the checks
        // below make sure of before keys are drawn.
        ASSERT_TRUE(wallet->EncryptWallet(pass)) << fHD;
        ASSERT_TRUE(wallet->IsLocked(true));
        ASSERT_EQ(wallet->ExternalKeyPoolSize(), TARGET) << fHD;
        ASSERT_EQ(wallet->InternalKeyPoolSize(), TARGET) << fHD;
        g_quelmixSettings.fEnableQuelmix = true;
        for (unsigned int i = 0; i < TARGET; i++) {
            CPubKey handedOut;
            ASSERT_TRUE(wallet->TakeKeyFromPool(handedOut, false)) << fHD << " key " << i;
        }
        // The locked wallet could not refill, so the receiving side is truly empty, the same size
        // a brand-new pool would show.
        ASSERT_EQ(wallet->ExternalKeyPoolSize(), 0u);
        ASSERT_TRUE(wallet->UnlockWithPassphrase(pass));
        ASSERT_TRUE(wallet->TopUpKeyPool());
        EXPECT_EQ(wallet->ExternalKeyPoolSize(), TARGET) << fHD;
        // An empty receiving side must not be taken for a first fill; the change side still holds
        // its 3 keys.
        EXPECT_TRUE(g_quelmixSettings.fEnableQuelmix) << (fHD ? "HD" : "plain keys") << ": the refill switched mixing off";
    }
    g_quelmixSettings.fEnableQuelmix = false;
}

// What the file holds at the moment a process dies with a session's keys reserved: the restart
// must find them in the pool again, and must never hand out a key a finished session kept.
TEST_F(MixingKeyFileTest, KeysHeldAtAKillAreBackInThePoolAndKeptOnesNeverComeAgain)
{
    std::set<CKeyID> held, kept;
    ScopedTempDir afterKill;
    {
        auto wallet = std::make_unique<CWallet>(env, "w.dat");
        {
            CWalletDB db(env, "w.dat", "cr+");
            ASSERT_EQ(db.LoadWallet(*wallet), LOAD_OK);
        }
        std::string error;
        ASSERT_TRUE(wallet->GenerateNewHDChain(SecureString(), Secure(PHRASE), SecureString(), error)) << error;
        wallet->SetKeyPoolTarget(6);
        ASSERT_TRUE(wallet->TopUpKeyPool());
        // Two storages stand for two sessions: one that ended and kept its keys, one still running
        // when the process dies.
        CKeyHolderStorage finished;
        for (int i = 0; i < 2; i++) kept.insert(finished.AddKey(wallet.get())->GetPubKey().GetID());
        finished.KeepAll();
        CKeyHolderStorage running;
        for (int i = 0; i < 3; i++) held.insert(running.AddKey(wallet.get())->GetPubKey().GetID());
        EXPECT_EQ(held.size(), 3u);
        // The kill: the file as written so far is all a restart sees.
        env.Flush(false);
        // The copy is made while the running storage is still alive. Its destructor returns the
        // keys at the end of this scope, and a copy taken after that would no longer show the
        // state of a kill.
        boost::filesystem::copy_file(dir.Path() / "w.dat", afterKill.Path() / "w.dat");
    }

    // A second environment opens the copy, so nothing the first one writes later can be seen here.
    CDBEnv envAfter;
    ASSERT_TRUE(envAfter.Open(afterKill.Path()));
    auto wallet = std::make_unique<CWallet>(envAfter, "w.dat");
    {
        CWalletDB db(envAfter, "w.dat", "cr+");
        ASSERT_EQ(db.LoadWallet(*wallet), LOAD_OK);
    }
    const std::set<CKeyID> pool = wallet->GetAllReserveKeys();
    for (const CKeyID& id : held) EXPECT_EQ(pool.count(id), 1u) << "a held key is back in the pool";
    for (const CKeyID& id : kept) EXPECT_EQ(pool.count(id), 0u) << "a kept key left the pool for good";

    std::set<CKeyID> handedOut;
    // Four draws more than the loaded pool holds, so that they run on into newly made keys; those
    // must not repeat a kept key either.
    for (size_t i = 0; i < pool.size() + 4; i++) {
        CPubKey pub;
        ASSERT_TRUE(wallet->TakeKeyFromPool(pub, false));
        EXPECT_EQ(kept.count(pub.GetID()), 0u) << "a kept key handed out again";
        handedOut.insert(pub.GetID());
    }
    for (const CKeyID& id : held) EXPECT_EQ(handedOut.count(id), 1u);
}

// ---- the client's session ----------------------------------------------------------------

class QuelmixClientTest : public MixingWalletTest
{
protected:
    // Replaces the client's wallet lookup and both clocks. The two clocks read one counter, so
    // moving nNowMs by 1000 moves the seconds clock by one, and the tests need no sleeping.
    void SetUp() override
    {
        MixingWalletTest::SetUp();
        wallet->SetKeyPoolTarget(1);
        client = std::make_unique<CQuelmixClient>();
        client->walletOf = [this] { return wallet.get(); };
        client->clockMs = [this] { return nNowMs.load(); };
        client->clockSeconds = [this] { return nNowMs.load() / 1000; };
        client->fEnableQuelmix = true;
        client->ClearSession();
    }
    void TearDown() override
    {
        // The client goes first: its key holders refer to the wallet and its callbacks to this
        // fixture, and the base teardown destroys the wallet.
        client.reset();
        g_quelmixSettings.fEnableQuelmix = false;
        g_quelmixSettings.fQuelmixMultiSession = false;
        MixingWalletTest::TearDown();
    }

    /** A session in the state, its last step at the clock now, holding two keys and one frozen input. */
    void StartSession(PoolSessionState nState)
    {
        const COutPoint frozen = Fund(D1);
        wallet->FreezeCoin(frozen);
        LockGuard<RecursiveMutex> lock(client->cs_quelmix);
        // The coin is frozen in the wallet and listed in the client. Both are needed, because the
        // client unfreezes what its own list names.
        client->vecFrozenOutpoints = {frozen};
        client->keyHolders.AddKey(wallet.get());
        client->keyHolders.AddKey(wallet.get());
        client->SetState(nState);
        client->nLastStepTimeMs = nNowMs;
    }
    PoolSessionState State()
    {
        LockGuard<RecursiveMutex> lock(client->cs_quelmix);
        return client->nState;
    }
    size_t HeldKeys()
    {
        LockGuard<RecursiveMutex> lock(client->cs_quelmix);
        return client->keyHolders.size();
    }
    std::vector<COutPoint> Frozen()
    {
        std::vector<COutPoint> v;
        wallet->ListFrozenCoins(v);
        return v;
    }

    // Equals MOCK_NOW in milliseconds, so the client's clock and the mocked time of the session
    // tests start at the same moment.
    std::atomic<int64_t> nNowMs{1700000000000};
    std::unique_ptr<CQuelmixClient> client;
};

TEST_F(QuelmixClientTest, SessionTimesOutFortySecondsAfterItsLastStepOrTwentyFiveWhenSigning)
{
    // Two rows for each state, one just short of the limit and one exactly on it: reaching the
    // limit already counts as timed out.
    const struct {
        PoolSessionState nState;
        int64_t nElapsedMs;
        bool fTimedOut;
    } cases[] = {
        {POOL_STATE_QUEUE, 39900, false},        {POOL_STATE_QUEUE, 40000, true},
        {POOL_STATE_ACCEPTING_ENTRIES, 39999, false}, {POOL_STATE_ACCEPTING_ENTRIES, 40000, true},
        {POOL_STATE_SIGNING, 24999, false},      {POOL_STATE_SIGNING, 25000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.nState << " after " << c.nElapsedMs << " ms");
        // Taken before the session reserves its two keys, so equality after the timeout means that
        // both came back.
        const size_t nPool = wallet->ExternalKeyPoolSize();
        StartSession(c.nState);
        nNowMs += c.nElapsedMs;
        client->CheckTimeout();
        if (c.fTimedOut) {
            EXPECT_EQ(State(), POOL_STATE_ERROR);
            LockGuard<RecursiveMutex> lock(client->cs_quelmix);
            EXPECT_EQ(client->strLastPoolMessage, "Session timed out.");
            EXPECT_EQ(client->keyHolders.size(), 0u);
            EXPECT_TRUE(Frozen().empty());
            EXPECT_EQ(wallet->ExternalKeyPoolSize(), nPool);
        } else {
            EXPECT_EQ(State(), c.nState);
            EXPECT_EQ(HeldKeys(), 2u);
            EXPECT_EQ(Frozen().size(), 1u);
        }
        // Returns the keys and ends the state for the next row; the rows that did not time out
        // still hold both.
        client->ResetSession();
        wallet->UnfreezeAllCoins();
    }
}

TEST_F(QuelmixClientTest, ErrorResetsAfterTenSecondsReturningKeysAndSuccessKeepsThem)
{
    const size_t nPool = wallet->ExternalKeyPoolSize();
    StartSession(POOL_STATE_ERROR);
    nNowMs += 9999;
    client->CheckPool();
    EXPECT_EQ(State(), POOL_STATE_ERROR);
    // The one missing millisecond: at 9999 the error is still shown, at 10000 the client is idle
    // again.
    nNowMs += 1;
    client->CheckPool();
    EXPECT_EQ(State(), POOL_STATE_IDLE);
    EXPECT_EQ(wallet->ExternalKeyPoolSize(), nPool);
    EXPECT_TRUE(Frozen().empty());

    StartSession(POOL_STATE_SUCCESS);
    nNowMs += 10000;
    client->CheckTimeout(); // runs CheckPool on success as well
    EXPECT_EQ(State(), POOL_STATE_IDLE);
    EXPECT_EQ(HeldKeys(), 0u);
    // Success keeps the two keys, since their scripts may now stand in a mined transaction; the
    // error case above gave them back.
    EXPECT_EQ(wallet->ExternalKeyPoolSize(), nPool - 2);
    EXPECT_TRUE(Frozen().empty());
}

// Switched off, the client runs no timeout: the stop itself ends the session under way, and keeps
// the collateral and the masternodes used for the next start.
TEST_F(QuelmixClientTest, StopEndsTheSessionUnderWay)
{
    for (const PoolSessionState nState : {POOL_STATE_QUEUE, POOL_STATE_ACCEPTING_ENTRIES, POOL_STATE_SIGNING}) {
        SCOPED_TRACE(testing::Message() << "state " << nState);
        // The stop at the end of the previous round left it switched off.
        client->fEnableQuelmix = true;
        const size_t nPool = wallet->ExternalKeyPoolSize();
        StartSession(nState);
        {
            LockGuard<RecursiveMutex> lock(client->cs_quelmix);
            client->txCollateral.vin.emplace_back(COutPoint(NumberedHash(7), 0));
            client->vecMasternodesUsed = {COutPoint(NumberedHash(8), 1)};
        }
        client->StopMixing();
        EXPECT_FALSE(client->fEnableQuelmix.load());
        EXPECT_EQ(State(), POOL_STATE_IDLE);
        EXPECT_EQ(HeldKeys(), 0u);
        EXPECT_EQ(wallet->ExternalKeyPoolSize(), nPool);
        EXPECT_TRUE(Frozen().empty());
        LockGuard<RecursiveMutex> lock(client->cs_quelmix);
        EXPECT_EQ(client->txCollateral.vin.size(), 1u);
        EXPECT_EQ(client->vecMasternodesUsed.size(), 1u);
        // The stop leaves the collateral in place, so this clears it; otherwise the next round
        // would append a second input and the count of 1 would fail.
        client->ResetSession();
    }
}

TEST_F(QuelmixClientTest, QueueAnnouncementsExpireAfterThirtySeconds)
{
    // The announcement times are set against the adjusted time and not the fixture's clock, so
    // advancing nNowMs would not age them.
    const int64_t nNow = GetAdjustedTime();
    client->AddQueue(CMurmsendQueue(1, COutPoint(NumberedHash(1), 0), nNow - 30, false));
    client->AddQueue(CMurmsendQueue(1, COutPoint(NumberedHash(2), 0), nNow - 31, false));
    client->AddQueue(CMurmsendQueue(1, COutPoint(NumberedHash(3), 0), nNow, true));
    client->CheckTimeout();
    // Age 30 stays and age 31 goes; the ready one at age 0 stays as well, and the order of the
    // rest is kept.
    ASSERT_EQ(client->QueueCount(), 2u);
    LockGuard<RecursiveMutex> lock(client->cs_quelmix);
    EXPECT_EQ(client->vecQueue[0].vin.prevout.hash, NumberedHash(1));
    EXPECT_EQ(client->vecQueue[1].vin.prevout.hash, NumberedHash(3));
}

TEST_F(QuelmixClientTest, BusyClientSkipsTheRound)
{
    StartSession(POOL_STATE_QUEUE);
    // Well past the 40 seconds, so the timeout is due, and only the busy lock can keep it from
    // happening.
    nNowMs += 60000;
    CLockHeldElsewhere<RecursiveMutex> holder(client->cs_quelmix);
    // Must return without the lock. If it waited this call would hang, because the holder releases
    // it only afterwards.
    client->CheckTimeout();
    holder.Release();
    EXPECT_EQ(State(), POOL_STATE_QUEUE);
    client->CheckTimeout();
    EXPECT_EQ(State(), POOL_STATE_ERROR);
}

TEST_F(QuelmixClientTest, StatusUpdatesFromTheMasternode)
{
    const size_t nPool = wallet->ExternalKeyPoolSize();
    // With no session there is nothing to update, so the message is refused.
    EXPECT_FALSE(client->CheckPoolStateUpdate(POOL_STATE_QUEUE, 0, STATUS_ACCEPTED, MSG_NOERR, 7)) << "idle";

    StartSession(POOL_STATE_QUEUE);
    nNowMs += 5000;
    // The first acceptance while queued takes over session id 7 and renews the step time, which
    // restarts the timeout.
    EXPECT_TRUE(client->CheckPoolStateUpdate(POOL_STATE_QUEUE, 0, STATUS_ACCEPTED, MSG_NOERR, 7));
    {
        LockGuard<RecursiveMutex> lock(client->cs_quelmix);
        EXPECT_EQ(client->nSessionID, 7);
        EXPECT_EQ(client->nLastStepTimeMs, nNowMs.load());
        EXPECT_EQ(client->strAutoResult, "Masternode: " + CQuelmix::MessageTextForCode(MSG_NOERR));
    }
    // Another state: no change, yet the result text follows the message.
    EXPECT_FALSE(client->CheckPoolStateUpdate(POOL_STATE_SIGNING, 0, STATUS_ACCEPTED, ERR_QUEUE_FULL, 0));
    {
        LockGuard<RecursiveMutex> lock(client->cs_quelmix);
        EXPECT_EQ(client->strAutoResult, "Masternode: " + CQuelmix::MessageTextForCode(ERR_QUEUE_FULL));
        client->SetState(POOL_STATE_ACCEPTING_ENTRIES);
    }
    nNowMs += 1000;
    // Two entries are news to the client, so this counts as a step. The same count again, below,
    // is refused and leaves the step time at nStep, so repeated messages cannot put off the
    // timeout.
    EXPECT_TRUE(client->CheckPoolStateUpdate(POOL_STATE_ACCEPTING_ENTRIES, 2, STATUS_ACCEPTED, MSG_ENTRIES_ADDED));
    const int64_t nStep = nNowMs;
    nNowMs += 1000;
    EXPECT_FALSE(client->CheckPoolStateUpdate(POOL_STATE_ACCEPTING_ENTRIES, 2, STATUS_ACCEPTED, MSG_ENTRIES_ADDED));
    {
        LockGuard<RecursiveMutex> lock(client->cs_quelmix);
        EXPECT_EQ(client->nLastStepTimeMs, nStep);
        EXPECT_TRUE(client->fEntryAccepted);
    }

    // A rejection ends the session at once: keys back in the pool, inputs unfrozen, session id 0,
    // and the server's reason as the message shown.
    EXPECT_TRUE(client->CheckPoolStateUpdate(POOL_STATE_ACCEPTING_ENTRIES, 2, STATUS_REJECTED, ERR_INVALID_COLLATERAL));
    EXPECT_EQ(State(), POOL_STATE_ERROR);
    EXPECT_EQ(wallet->ExternalKeyPoolSize(), nPool);
    EXPECT_TRUE(Frozen().empty());
    LockGuard<RecursiveMutex> lock(client->cs_quelmix);
    EXPECT_EQ(client->strLastPoolMessage, CQuelmix::MessageTextForCode(ERR_INVALID_COLLATERAL));
    EXPECT_EQ(client->nSessionID, 0);
}

TEST_F(QuelmixClientTest, CompletionKeepsKeysOnlyOnSuccess)
{
    const size_t nPool = wallet->ExternalKeyPoolSize();
    // Gives the success below a height to record; the single-session wait compares new tips with
    // it.
    client->nCachedBlockHeight = 150;
    StartSession(POOL_STATE_SIGNING);
    // A failed completion goes straight to idle with the keys returned, so the second session
    // starts from a full pool again.
    client->CompletedTransaction(ERR_INVALID_TX);
    EXPECT_EQ(State(), POOL_STATE_IDLE);
    EXPECT_EQ(wallet->ExternalKeyPoolSize(), nPool);
    StartSession(POOL_STATE_SIGNING);
    client->CompletedTransaction(MSG_SUCCESS);
    EXPECT_EQ(wallet->ExternalKeyPoolSize(), nPool - 2);
    EXPECT_TRUE(Frozen().empty());
    LockGuard<RecursiveMutex> lock(client->cs_quelmix);
    EXPECT_EQ(client->nLastSuccessBlock, 150);
    EXPECT_EQ(client->strLastPoolMessage, CQuelmix::MessageTextForCode(MSG_SUCCESS));
}

TEST_F(QuelmixClientTest, StatusTextByState)
{
    // Before the list is synced the status is the last automatic result.
    {
        LockGuard<RecursiveMutex> lock(client->cs_quelmix);
        client->strAutoResult = "waiting";
    }
    EXPECT_EQ(client->GetStatusText(), "waiting");
    SetSyncStage(MASTERNODE_SYNC_MNW);
    // With several sessions allowed, the wait for a new block after a success does not apply, and
    // the text follows the state.
    client->fQuelmixMultiSession = true;
    EXPECT_EQ(client->GetStatusText(), "Quelmix is idle.");
    StartSession(POOL_STATE_QUEUE);
    nNowMs += 40000;
    client->CheckTimeout();
    EXPECT_EQ(client->GetStatusText(), "Quelmix request incomplete: Session timed out. Will retry...");
    {
        LockGuard<RecursiveMutex> lock(client->cs_quelmix);
        client->SetState(POOL_STATE_ACCEPTING_ENTRIES);
        client->nEntriesCount = 0;
    }
    // With no entry counted yet, the last automatic result is shown in place of the progress text.
    EXPECT_EQ(client->GetStatusText(), "waiting") << "no entry yet";
    {
        LockGuard<RecursiveMutex> lock(client->cs_quelmix);
        client->nEntriesCount = 1;
    }
    // The progress restarted at 0: 10 now.
    EXPECT_EQ(client->GetStatusText(), "Submitted following entries to masternode: 1 / 3");
    {
        LockGuard<RecursiveMutex> lock(client->cs_quelmix);
        client->SetState(POOL_STATE_SIGNING);
    }
    EXPECT_EQ(client->GetStatusText(), "Found enough users, signing ...");

    // Single session: wait a block after a success.
    client->fQuelmixMultiSession = false;
    client->nCachedBlockHeight = 150;
    {
        LockGuard<RecursiveMutex> lock(client->cs_quelmix);
        // The success is at the current height, so the client is waiting and shows the automatic
        // result; at 151 the wait is over.
        client->nLastSuccessBlock = 150;
    }
    EXPECT_EQ(client->GetStatusText(), "waiting");
    client->nCachedBlockHeight = 151;
    EXPECT_NE(client->GetStatusText(), "waiting");
}

TEST_F(QuelmixClientTest, TipStepRunsAtMostEveryTenSeconds)
{
    SetSyncStage(MASTERNODE_SYNC_MNW);
    const CBlockIndex* tips[3];
    {
        LockGuard<RecursiveMutex> chainLock(g_chainLock);
        for (int i = 0; i < 3; i++) tips[i] = chainActive[150 + i];
    }
    CConsoleLogCapture log({"quelmix"});
    // The tips come at 0, 9 and 10 seconds: the first and the last run the step, the middle one is
    // skipped.
    client->UpdatedBlockTip(tips[0]);
    nNowMs += 9000;
    client->UpdatedBlockTip(tips[1]);
    nNowMs += 1000;
    client->UpdatedBlockTip(tips[2]);
    const std::string text = log.Finish();
    EXPECT_EQ(Count(text, "CQuelmixClient::NewBlock"), 2u) << text;
    // The last tip's height is recorded, 150 + 2 = 152.
    EXPECT_EQ(client->nCachedBlockHeight.load(), 152);
}

TEST_F(QuelmixClientTest, SessionMasternodeIsForgottenWithTheSession)
{
    CNetworkEndpoint addr;
    EXPECT_FALSE(client->GetMixingMasternode(addr));
    const CNetworkEndpoint mn = ParseEndpointNumeric("10.0.0.7:9999", 0);
    client->SetMixingMasternode(true, mn);
    ASSERT_TRUE(client->GetMixingMasternode(addr));
    EXPECT_EQ(addr, mn);
    client->ClearSession();
    EXPECT_FALSE(client->GetMixingMasternode(addr));
}

} // namespace

// ---- queues, entries and the client's messages -------------------------------------------

namespace {

constexpr int32_t MASK_D1 = 2; // bit 1: D1
constexpr int64_t MOCK_NOW = 1700000000;

/** A listed masternode with a connection of ours to it. */
struct FakeMasternode {
    CQuelmixMasternodeInfo info;
    CKey key;
    CNode* peer = nullptr;
};

// Adds the network side to the client tests. Hooks answer from the mns list in place of the
// masternode manager, the observer collects outgoing messages in sent, and Deliver hands incoming
// ones to the client. Tests add masternodes, enter a session with InSession or through the queue
// calls, and compare what was sent with the client's state.
class QuelmixSessionTest : public QuelmixClientTest
{
protected:
    void SetUp() override
    {
        QuelmixClientTest::SetUp();
        wallet->SetKeyPoolTarget(20);
        ASSERT_TRUE(wallet->TopUpKeyPool());
        // AddMasternode returns a reference into this vector. The reserved room keeps earlier
        // references valid while more are added, up to eight.
        mns.reserve(8);
        SetMockedTime(MOCK_NOW);
        // Comes after the base setup, which resets the sync stage; the joining and queue calls are
        // tested with the list synced.
        SetSyncStage(MASTERNODE_SYNC_MNW);
        CQuelmixHooks hooks;
        hooks.lookupMasternode = [this](const COutPoint& o, CQuelmixMasternodeInfo& info) {
            for (const FakeMasternode& mn : mns) {
                if (mn.info.outpoint == o) {
                    info = mn.info;
                    return true;
                }
            }
            return false;
        };
        hooks.countEnabledAtProtocol = [this](int) { return nEnabled; };
        hooks.mxqCount = [this] { return nMxqCount; };
        // Stamps the masternode with the raised announcement count. StartNewQueue and the queue
        // handler compare that stamp with the count to tell who is too early.
        hooks.markMixingAllowed = [this](const COutPoint& o) {
            for (FakeMasternode& mn : mns) {
                if (mn.info.outpoint == o) mn.info.nLastMxq = ++nMxqCount;
            }
        };
        hooks.askForMasternode = [this](CNode*, const COutPoint&, CConnman&) { nAsked++; };
        // Takes the first masternode not excluded, not a random one, so that a test knows which
        // will be picked. The protocol argument is ignored.
        hooks.findRandomNotInVec = [this](const std::vector<COutPoint>& ex, int, CQuelmixMasternodeInfo& info) {
            for (const FakeMasternode& mn : mns) {
                if (std::find(ex.begin(), ex.end(), mn.info.outpoint) == ex.end()) {
                    info = mn.info;
                    return true;
                }
            }
            return false;
        };
        hooks.masternodeCount = [this] { return static_cast<int>(mns.size()); };
        SetQuelmixHooks(hooks);
        SetSentMessageObserver([this](const CNode& node, const std::string& cmd, int, const std::string& p) {
            sent.push_back(SentMessage{node.nPeerId, cmd, 0, p});
        });
    }
    void TearDown() override
    {
        // The observer writes into this fixture, so it is removed before the client's reset could
        // send something more.
        SetSentMessageObserver(nullptr);
        // The pool outlives the fixture: the session's deltas go with it.
        client->ResetSession();
        client.reset();
        // The peer states end once the client that may refer to those peers is gone, and before
        // the base teardown.
        EndPeerStates(connman);
        SetQuelmixHooks({});
        SetMockedTime(0);
        QuelmixClientTest::TearDown();
    }

    CNode* Peer(int version = PEER_PROTOCOL_VERSION)
    {
        CNode* node = NewFakePeer(connman, "10.9.0." + std::to_string(++nPeers), false);
        node->nPeerVersion = version;
        node->fHandshakeDone = true;
        connman.AddPeerForTesting(node);
        return node;
    }
    FakeMasternode& AddMasternode(int64_t nLastMxq = 0)
    {
        FakeMasternode mn;
        // Key, outpoint and number follow from the list's size, so after mns.clear() the next
        // masternode has the same identity again, with a new peer.
        mn.key = FixedKey(static_cast<unsigned char>(60 + mns.size()));
        mn.peer = Peer();
        mn.peer->fMasternode = true;
        mn.info.outpoint = COutPoint(NumberedHash(0x500000 + static_cast<int>(mns.size())), 1);
        mn.info.nProtocolVersion = MIXING_MIN_PEER_PROTO;
        mn.info.pubKeyMasternode = mn.key.DerivePubKey();
        // The masternode is listed under its peer's address, which ties what the client sends it
        // to the connection that SentTo looks at.
        mn.info.addr = mn.peer->addrPeer;
        mn.info.nLastMxq = nLastMxq;
        mns.push_back(mn);
        return mns.back();
    }
    CMurmsendQueue SignedQueue(const FakeMasternode& mn, int64_t nAge, bool fReady, int32_t nDenom = MASK_D1)
    {
        // The age is taken from MOCK_NOW, so an announcement of age 30 carries the time
        // 1699999970.
        CMurmsendQueue q(nDenom, mn.info.outpoint, MOCK_NOW - nAge, fReady);
        EXPECT_TRUE(CMessageSignature::SignMessage(q.SignedText(), q.vchSig, mn.key));
        return q;
    }
    template <typename... Args>
    void Deliver(CNode* peer, const std::string& command, const Args&... args)
    {
        // The arguments are written in the order given, which the braced list below guarantees, so
        // they must follow the field order of the message.
        CDataStream s(SER_NETWORK, PEER_PROTOCOL_VERSION);
        (void)std::initializer_list<int>{(s << args, 0)...};
        client->HandleMessage(peer, command, s, connman);
    }
    size_t SentTo(const CNode* peer, const std::string& command) const
    {
        size_t n = 0;
        for (const SentMessage& m : sent) n += m.peer == peer->nPeerId && m.command == command;
        return n;
    }
    /** A session on the masternode in the state, with a collateral of the wallet's own. */
    void InSession(const FakeMasternode& mn, PoolSessionState nState, int32_t nSessionID = 7)
    {
        // Each call funds a further collateral coin, so a test that enters several sessions does
        // not depend on the earlier coin.
        Fund(300000);
        CMutableTransaction txCollateral;
        std::string reason;
        ASSERT_TRUE(wallet->BuildMixingCollateralTx(txCollateral, reason)) << reason;
        LockGuard<RecursiveMutex> lock(client->cs_quelmix);
        client->txCollateral = txCollateral;
        client->infoMixingMasternode = mn.info;
        client->SetMixingMasternode(true, mn.info.addr);
        // Messages are matched by this peer id; one from another connection is not taken as the
        // session's.
        client->nMixingPeerId = mn.peer->nPeerId;
        client->nSessionDenom = MASK_D1;
        client->nSessionID = nSessionID;
        client->SetState(nState);
    }
    std::string AutoResult()
    {
        LockGuard<RecursiveMutex> lock(client->cs_quelmix);
        return client->strAutoResult;
    }
    std::vector<COutPoint> Used()
    {
        LockGuard<RecursiveMutex> lock(client->cs_quelmix);
        return client->vecMasternodesUsed;
    }

    std::vector<FakeMasternode> mns;
    std::vector<SentMessage> sent;
    int nEnabled = 10;
    int64_t nMxqCount = 0;
    int nAsked = 0;
    int nPeers = 0;
};

} // namespace

TEST_F(QuelmixSessionTest, AQueueIsJoinedUpToThirtySecondsOldAndTriedOnce)
{
    Fund(D1);
    const struct {
        int64_t nAge;
        bool fJoined;
    } cases[] = {{30, true}, {31, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nAge);
        client->ResetSession();
        const FakeMasternode& mn = AddMasternode();
        client->AddQueue(SignedQueue(mn, c.nAge, false));
        sent.clear();
        EXPECT_EQ(client->JoinExistingQueue(10 * COIN, connman), c.fJoined);
        EXPECT_EQ(SentTo(mn.peer, NetMsgType::MIXACCEPT), c.fJoined ? 1u : 0u);
        EXPECT_EQ(State(), c.fJoined ? POOL_STATE_QUEUE : POOL_STATE_IDLE);
        {
            LockGuard<RecursiveMutex> lock(client->cs_quelmix);
            // The mark is set even on the announcement that was too old, so it is not looked at
            // again.
            EXPECT_TRUE(client->vecQueue.back().fTried);
            if (c.fJoined) {
                EXPECT_EQ(client->nSessionDenom, MASK_D1);
            }
        }
        // Tried once: the same announcement is not joined again.
        client->ClearSession();
        EXPECT_FALSE(client->JoinExistingQueue(10 * COIN, connman));
        LockGuard<RecursiveMutex> lock(client->cs_quelmix);
        client->vecQueue.clear();
    }
}

TEST_F(QuelmixSessionTest, NewQueueSkipsUsedAndTooEarlyMasternodes)
{
    Fund(D1);
    client->nQuelmixRounds = 2;
    // No masternode left to pick: nothing is added to the used list.
    EXPECT_FALSE(client->StartNewQueue(D1, 10 * COIN, connman));
    EXPECT_EQ(AutoResult(), "Can't find random Masternode.");
    EXPECT_TRUE(Used().empty());

    // With 100 enabled, a masternode must let 20 announcements pass since its last one: 50 + 20 =
    // 70, so a count of 69 is too early and 70 is not. One that has not announced yet (0) may
    // start at once.
    nEnabled = 100;
    const struct {
        int64_t nLastMxq;
        int64_t nMxqCount;
        bool fStarted;
    } cases[] = {{0, 0, true}, {50, 69, false}, {50, 70, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nLastMxq << " " << c.nMxqCount);
        // Also empties the used list. The masternode made next has the same outpoint as the last
        // row's, and would be passed over if it were still listed.
        client->ResetSession();
        mns.clear();
        const FakeMasternode& mn = AddMasternode(c.nLastMxq);
        nMxqCount = c.nMxqCount;
        sent.clear();
        EXPECT_EQ(client->StartNewQueue(D1, 10 * COIN, connman), c.fStarted);
        EXPECT_EQ(SentTo(mn.peer, NetMsgType::MIXACCEPT), c.fStarted ? 1u : 0u);
        // Every masternode picked is recorded, the one refused as too early too.
        EXPECT_EQ(Used(), std::vector<COutPoint>{mn.info.outpoint});
        if (c.fStarted) {
            LockGuard<RecursiveMutex> lock(client->cs_quelmix);
            EXPECT_EQ(client->nSessionDenom, MASK_D1);
            EXPECT_EQ(client->nState, POOL_STATE_QUEUE);
        }
    }
}

TEST_F(QuelmixSessionTest, SubmitTriesTheHighestRoundsFirstThenAll)
{
    const FakeMasternode& mn = AddMasternode();
    InSession(mn, POOL_STATE_QUEUE);
    client->nQuelmixRounds = 2;
    {
        CConsoleLogCapture capture({"quelmix"});
        // The wallet holds no D1 yet, so each attempt fails at the input selection and the log
        // shows their order: 2 rounds, 1 round, then all.
        EXPECT_FALSE(client->SubmitDenominate(connman));
        const std::string log = capture.Finish();
        const size_t r2 = log.find("denominate for 2 rounds, error: Can't select current denominated inputs");
        const size_t r1 = log.find("denominate for 1 rounds, error: Can't select current denominated inputs");
        const size_t all = log.find("denominate for all rounds, error: Can't select current denominated inputs");
        ASSERT_NE(r2, std::string::npos) << log;
        ASSERT_NE(r1, std::string::npos) << log;
        ASSERT_NE(all, std::string::npos) << log;
        EXPECT_LT(r2, r1);
        EXPECT_LT(r1, all);
    }
    EXPECT_EQ(AutoResult(), "Can't select current denominated inputs");

    // A coin of no rounds yet fits rounds 0..1: the entry goes to the masternode, its input frozen.
    const COutPoint coin = Fund(D1);
    EXPECT_TRUE(client->SubmitDenominate(connman));
    EXPECT_EQ(SentTo(mn.peer, NetMsgType::MIXENTRY), 1u);
    EXPECT_EQ(State(), POOL_STATE_ACCEPTING_ENTRIES);
    EXPECT_TRUE(wallet->IsFrozenCoin(coin.hash, coin.n));
    // One key for one output: the entry turns one D1 input into one D1 output to a fresh address.
    EXPECT_EQ(HeldKeys(), 1u);
    // One entry per session.
    std::string strError;
    std::vector<CTxIn> ins;
    std::vector<CTxOut> outs;
    EXPECT_FALSE(client->PrepareDenominate(0, 2, strError, ins, outs));
    EXPECT_EQ(strError, "Already have pending entries in the Quelmix pool");
}

TEST_F(QuelmixSessionTest, EntryNeedsEveryDenominationOfTheSessionAndLeavesNothingBehind)
{
    const FakeMasternode& mn = AddMasternode();
    InSession(mn, POOL_STATE_QUEUE);
    Fund(D1);
    {
        LockGuard<RecursiveMutex> lock(client->cs_quelmix);
        client->nSessionDenom = MASK_D1 | 4; // D1 and D01; the wallet holds no D01
    }
    // Taken after InSession, so that whatever was frozen by then is part of the comparison.
    const std::vector<COutPoint> before = Frozen();
    std::string strError;
    std::vector<CTxIn> ins;
    std::vector<CTxOut> outs;
    // The D1 would do as an input, but the mask 2 | 4 = 6 also asks for a D01. The entry is given
    // up as a whole, and the key reserved on the way goes back.
    EXPECT_FALSE(client->PrepareDenominate(-1, 2, strError, ins, outs));
    EXPECT_EQ(strError, "Can't make current denominated outputs");
    EXPECT_EQ(Frozen(), before);
    EXPECT_EQ(HeldKeys(), 0u);
}

TEST_F(QuelmixSessionTest, TheJointTransactionIsSignedOnlyInOrderAndWithOurOutputsOnce)
{
    const FakeMasternode& mn = AddMasternode();
    const COutPoint coin = Fund(D1);
    const auto submit = [&] {
        // The reset unfreezes the coin of the row before, so the one D1 can be entered again.
        client->ResetSession();
        InSession(mn, POOL_STATE_QUEUE);
        ASSERT_TRUE(client->SubmitDenominate(connman));
    };
    const auto joint = [&](bool fReversed, bool fOursTwice) {
        CMutableTransaction m;
        m.nVersion = 103;
        LockGuard<RecursiveMutex> lock(client->cs_quelmix);
        // Our side is copied from the entry actually sent; the second input and output stand for
        // another participant.
        const CMurmSendEntry& mine = client->vecSessionEntries.at(0);
        m.vin.push_back(mine.vecTxMXIn.at(0));
        m.vin.emplace_back(NumberedHash(0x600000), 0);
        m.vout.push_back(mine.vecTxMXOut.at(0));
        m.vout.emplace_back(D1, BuildScriptForDestination(FixedKey(90).DerivePubKey().GetID()), 0);
        // Added before the sorting, so the order stays right and the repeated output is the one
        // thing wrong in this row.
        if (fOursTwice) m.vout.push_back(mine.vecTxMXOut.at(0));
        CQuelmixClient::SortJointTransaction(m);
        // Two different inputs reversed after the sort are certain to be out of order.
        if (fReversed) std::reverse(m.vin.begin(), m.vin.end());
        return CTransaction(m);
    };
    const struct {
        const char* name;
        bool fReversed, fOursTwice, fSigned;
    } cases[] = {
        {"in order", false, false, true},
        {"inputs reversed", true, false, false},
        {"our output twice", false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        submit();
        sent.clear();
        EXPECT_EQ(client->SignFinalTransaction(joint(c.fReversed, c.fOursTwice), mn.peer, connman), c.fSigned);
        EXPECT_EQ(SentTo(mn.peer, NetMsgType::MIXSIGNFINALTX), c.fSigned ? 1u : 0u);
        EXPECT_EQ(State(), c.fSigned ? POOL_STATE_SIGNING : POOL_STATE_IDLE);
        // A refusal ends the session: input unfrozen, key back in the pool.
        EXPECT_EQ(wallet->IsFrozenCoin(coin.hash, coin.n), c.fSigned);
        EXPECT_EQ(HeldKeys(), c.fSigned ? 1u : 0u);
        if (c.fSigned) {
            LockGuard<RecursiveMutex> lock(client->cs_quelmix);
            bool fOurSigned = false;
            // The sorting may have moved our input, so it is found by its outpoint and not by
            // position. The other participant's stays unsigned by us.
            for (const CTxIn& in : client->finalMutableTransaction.vin) {
                if (in.prevout == coin) fOurSigned = !in.scriptSig.empty();
            }
            EXPECT_TRUE(fOurSigned);
        }
    }
}

TEST_F(QuelmixSessionTest, StatusFinalAndCompletionCountOnlyFromTheSessionsConnection)
{
    const FakeMasternode& mn = AddMasternode();
    CNode* other = Peer();
    const struct {
        const char* name;
        bool fFromSession;
        int32_t nState, nUpdate, nCode;
        const char* logged;
        bool fSessionSet;
    } cases[] = {
        {"accepted", true, POOL_STATE_QUEUE, STATUS_ACCEPTED, MSG_NOERR, "nMsgSessionID 9", true},
        {"other peer", false, POOL_STATE_QUEUE, STATUS_ACCEPTED, MSG_NOERR, nullptr, false},
        {"state 6", true, 6, STATUS_ACCEPTED, MSG_NOERR, "nMsgState is out of bounds: 6", false},
        {"state -1", true, -1, STATUS_ACCEPTED, MSG_NOERR, "nMsgState is out of bounds: -1", false},
        {"update 2", true, POOL_STATE_QUEUE, 2, MSG_NOERR, "nMsgStatusUpdate is out of bounds: 2", false},
        {"code 22", true, POOL_STATE_QUEUE, STATUS_ACCEPTED, 22, "nMsgMessageID is out of bounds: 22", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        client->ResetSession();
        // Enters with session id 0, so an accepted update shows as 9 and a refused one leaves 0.
        InSession(mn, POOL_STATE_QUEUE, 0);
        CConsoleLogCapture capture({"quelmix"});
        // Field order: session id, state, entry count, status, message code. Values one past
        // either end are refused before the session is touched.
        Deliver(c.fFromSession ? mn.peer : other, NetMsgType::MIXSTATUSUPDATE, int32_t{9}, c.nState, int32_t{0}, c.nUpdate,
                c.nCode);
        const std::string log = capture.Finish();
        if (c.logged == nullptr) {
            // An update from another connection is passed over without a log line, unlike the ones
            // out of bounds.
            EXPECT_EQ(log.find("MXSTATUSUPDATE"), std::string::npos) << log;
        } else {
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        }
        LockGuard<RecursiveMutex> lock(client->cs_quelmix);
        EXPECT_EQ(client->nSessionID, c.fSessionSet ? 9 : 0);
    }

    // Completion: refused from another peer, with a code out of bounds (before the session
    // id is compared), and for another session; the session's own ends it.
    const struct {
        const char* name;
        bool fFromSession;
        int32_t nSession, nCode;
        const char* logged;
        bool fEnded;
    } completions[] = {
        {"other peer", false, 7, MSG_SUCCESS, "doesn't match current Masternode", false},
        {"code 22", true, 8, 22, "nMsgMessageID is out of bounds: 22", false},
        {"other session", true, 8, MSG_SUCCESS, "doesn't match current Quelmix session", false},
        {"own", true, 7, MSG_SUCCESS, "nMsgSessionID 7  nMsgMessageID 20", true},
    };
    for (const auto& c : completions) {
        SCOPED_TRACE(c.name);
        client->ResetSession();
        InSession(mn, POOL_STATE_SIGNING, 7);
        CConsoleLogCapture capture({"quelmix"});
        Deliver(c.fFromSession ? mn.peer : other, NetMsgType::MIXCOMPLETE, c.nSession, c.nCode);
        const std::string log = capture.Finish();
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        LockGuard<RecursiveMutex> lock(client->cs_quelmix);
        EXPECT_EQ(client->nSessionID, c.fEnded ? 0 : 7);
    }

    // A final transaction from another peer is not signed (nothing sent, state kept).
    client->ResetSession();
    InSession(mn, POOL_STATE_ACCEPTING_ENTRIES, 7);
    sent.clear();
    // An empty transaction is enough: the connection is checked before the contents matter, and
    // nothing is sent back.
    Deliver(other, NetMsgType::MIXFINALTX, int32_t{7}, CTransaction());
    EXPECT_EQ(State(), POOL_STATE_ACCEPTING_ENTRIES);
    EXPECT_TRUE(sent.empty());
}

TEST_F(QuelmixSessionTest, QueueAnnouncementsAreCheckedStoredOnceAndBadSignaturesCost)
{
    const FakeMasternode& mn = AddMasternode();
    CNode* relay = Peer();
    const CMurmsendQueue queue = SignedQueue(mn, 0, false);

    // One version below the minimum for mixing; the queue must not be stored even though its
    // signature is good.
    CNode* old = Peer(MIXING_MIN_PEER_PROTO - 1);
    {
        CConsoleLogCapture capture({"quelmix"});
        Deliver(old, NetMsgType::MIXQUEUE, queue);
        EXPECT_NE(capture.Finish().find("MXQUEUE -- incompatible version! nVersion: 70209"), std::string::npos);
    }
    EXPECT_EQ(client->QueueCount(), 0u);

    Deliver(relay, NetMsgType::MIXQUEUE, queue);
    Deliver(relay, NetMsgType::MIXQUEUE, queue);
    EXPECT_EQ(client->QueueCount(), 1u);
    // The repeated announcement is not counted either: the masternode is stamped once.
    EXPECT_EQ(nMxqCount, 1);

    // A second new queue of the same masternode while the first is listed.
    {
        CConsoleLogCapture capture({"quelmix"});
        // One second older, so it is not a repeat of the first, but it comes from a masternode
        // stamped just before.
        Deliver(relay, NetMsgType::MIXQUEUE, SignedQueue(mns[0], 1, false));
        EXPECT_NE(capture.Finish().find("is sending WAY too many mxq messages"), std::string::npos);
    }
    EXPECT_EQ(client->QueueCount(), 1u);

    // Bad signatures: 10 points each to the sender; the list entry asked for once a minute.
    CMurmsendQueue forged = SignedQueue(mn, 2, false);
    // A real signature by the right key, but over a queue with another denomination mask, so it
    // does not fit this text.
    forged.vchSig = SignedQueue(mn, 2, false, MASK_D1 | 4).vchSig;
    Deliver(relay, NetMsgType::MIXQUEUE, forged);
    // Another time makes it a new announcement; an exact repeat would be dropped before its
    // signature counted.
    forged.nTime--;
    Deliver(relay, NetMsgType::MIXQUEUE, forged);
    CPeerStateStats stats;
    ASSERT_TRUE(GetPeerStateStats(relay->nPeerId, stats));
    EXPECT_EQ(stats.nMisbehaviourScore, 2 * QUELMIX_BAD_QUEUE_SCORE);
    // Two bad signatures cost the sender twice, yet lead to a single request for the list entry,
    // because the second falls within the same minute.
    EXPECT_EQ(nAsked, 1);
    nNowMs += QUELMIX_ASK_FOR_MN_SECONDS * 1000;
    forged.nTime--;
    Deliver(relay, NetMsgType::MIXQUEUE, forged);
    EXPECT_EQ(nAsked, 2);
    EXPECT_EQ(client->QueueCount(), 1u);
}

TEST_F(QuelmixSessionTest, AReadyQueueSubmitsOnlyWhileQueued)
{
    const FakeMasternode& mn = AddMasternode();
    CNode* relay = Peer();
    Fund(D1);
    InSession(mn, POOL_STATE_ACCEPTING_ENTRIES);
    // Ready, but the client has left the queue state: a second entry must not go out for the same
    // session.
    Deliver(relay, NetMsgType::MIXQUEUE, SignedQueue(mn, 0, true));
    EXPECT_EQ(SentTo(mn.peer, NetMsgType::MIXENTRY), 0u);
    {
        LockGuard<RecursiveMutex> lock(client->cs_quelmix);
        client->SetState(POOL_STATE_QUEUE);
    }
    // One second older, so that it is not taken for the announcement delivered before.
    Deliver(relay, NetMsgType::MIXQUEUE, SignedQueue(mn, 1, true));
    EXPECT_EQ(SentTo(mn.peer, NetMsgType::MIXENTRY), 1u);
    // Ready announcements are never stored.
    EXPECT_EQ(client->QueueCount(), 0u);
}

TEST_F(QuelmixSessionTest, FrozenInputsWaitForABusyWalletAndAPartialTransactionsDeltaGoes)
{
    const FakeMasternode& mn = AddMasternode();
    const COutPoint coin = Fund(D1);
    InSession(mn, POOL_STATE_QUEUE);
    ASSERT_TRUE(client->SubmitDenominate(connman));
    uint256 partial;
    {
        LockGuard<RecursiveMutex> lock(client->cs_quelmix);
        // The partial transaction was given a fee delta so that the pool's test would take it; its
        // hash is kept here so that the delta can be removed later.
        ASSERT_EQ(client->vecPrioritisedTx.size(), 1u);
        partial = client->vecPrioritisedTx[0];
    }
    double dPriority = 0;
    CAmount nFee = 0;
    // ApplyTxDeltas adds to the variables passed in, which is why both are set back to zero before
    // it is asked again below.
    g_txMemPool.ApplyTxDeltas(partial, dPriority, nFee);
    EXPECT_EQ(nFee, MIXING_FEE_DELTA);

    // A short bound on the wait for the wallet lock, so that the call gives up while the holder
    // still has it.
    client->nReleaseTryMs = 100;
    CLockHeldElsewhere<RecursiveMutex> holder(wallet->cs_wallet);
    client->ReleaseFrozenInputs();
    {
        LockGuard<RecursiveMutex> lock(client->cs_quelmix);
        // Still listed: the collateral's input and the one D1 entered.
        EXPECT_EQ(client->vecFrozenOutpoints.size(), client->txCollateral.vin.size() + 1);
    }
    holder.Release();
    // The wallet was busy: the input stays frozen and listed for a later tick.
    EXPECT_TRUE(wallet->IsFrozenCoin(coin.hash, coin.n));

    client->ClearSession();
    dPriority = 0;
    nFee = 0;
    g_txMemPool.ApplyTxDeltas(partial, dPriority, nFee);
    EXPECT_EQ(nFee, 0);
    // With the wallet free again, the coin must be unfrozen by this tick at the latest, though the
    // session that froze it is already over.
    client->CheckTimeout();
    EXPECT_FALSE(wallet->IsFrozenCoin(coin.hash, coin.n));
}

TEST_F(QuelmixSessionTest, ABusyChainLockDelaysTheEntryUpToItsBound)
{
    const FakeMasternode& mn = AddMasternode();
    const COutPoint coin = Fund(D1);
    // The entry's inputs are chosen under the chain lock; it is taken again for the pool's test,
    // and a block may be connecting in between.
    const auto prepared = [&](std::vector<CTxIn>& ins, std::vector<CTxOut>& outs) {
        InSession(mn, POOL_STATE_QUEUE);
        std::string strError;
        return client->PrepareDenominate(0, 2, strError, ins, outs);
    };
    {
        // Held past the bound: the entry is given up and its input unfrozen.
        std::vector<CTxIn> ins;
        std::vector<CTxOut> outs;
        ASSERT_TRUE(prepared(ins, outs));
        // The lock is held until the end of this block, far past 50 ms, so the send has to give
        // up.
        client->nChainLockTryMs = 50;
        CLockHeldElsewhere<RecursiveMutex> holder(g_chainLock);
        CConsoleLogCapture capture({"quelmix"});
        EXPECT_FALSE(client->SendDenominate(ins, outs, connman));
        const std::string log = capture.Finish();
        EXPECT_NE(log.find("CQuelmixClient::SendDenominate -- AcceptToMemoryPool() failed!"), std::string::npos) << log;
        EXPECT_NE(log.find("CQuelmixClient::SendDenominate -- the chain lock stayed busy\n"), std::string::npos) << log;
    }
    EXPECT_EQ(SentTo(mn.peer, NetMsgType::MIXENTRY), 0u);
    EXPECT_FALSE(wallet->IsFrozenCoin(coin.hash, coin.n));

    // Held for a moment, as while a block connects: the entry waits for it and goes out.
    std::vector<CTxIn> ins;
    std::vector<CTxOut> outs;
    // The same D1 is prepared again, which works because the failed send unfroze it.
    ASSERT_TRUE(prepared(ins, outs));
    // The bound is far above the 200 ms the lock is held, so a slow machine does not turn the wait
    // into a failure.
    client->nChainLockTryMs = 60000;
    CLockHeldElsewhere<RecursiveMutex> holder(g_chainLock);
    std::thread release([&holder] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        holder.Release();
    });
    // EXPECT and not ASSERT: a return at this point would destroy a thread not yet joined, which
    // ends the process.
    EXPECT_TRUE(client->SendDenominate(ins, outs, connman));
    release.join();
    EXPECT_EQ(SentTo(mn.peer, NetMsgType::MIXENTRY), 1u);
    EXPECT_TRUE(wallet->IsFrozenCoin(coin.hash, coin.n));
}

// ---- the automatic step ------------------------------------------------------------------

TEST_F(QuelmixSessionTest, BackupAndKeyGateOfAStep)
{
    // The backup count is process-wide and is put back at the end of the test.
    const int nSavedBackups = g_walletBackupCount;
    client->fAutoBackupsAllowed = false;
    // No backups at all switches mixing off, while -1 and -2 refuse the step but leave mixing on
    // for a later try. With backups, below 50 keys mixing stops, 50 to 99 pass with a warning, and
    // from 100 on there is no text.
    const struct {
        int nBackups;
        int64_t nKeysLeft;
        bool fPass, fStillEnabled;
        const char* text;
    } cases[] = {
        {0, 1000, false, false, "Automatic backups disabled, no mixing available."},
        {-1, 1000, false, true, "ERROR! Failed to create automatic backup, see debug.log for details."},
        {-2, 1000, false, true, "WARNING! Failed to replenish keypool, please unlock your wallet to do so., see debug.log for details."},
        {10, 49, false, false, "Very low number of keys left: 49, no mixing available."},
        {10, 50, true, true, "Very low number of keys left: 50"},
        {10, 99, true, true, "Very low number of keys left: 99"},
        {10, 100, true, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nBackups << " " << c.nKeysLeft);
        g_walletBackupCount = c.nBackups;
        wallet->nKeysLeftSinceAutoBackup = c.nKeysLeft;
        client->fEnableQuelmix = true;
        {
            LockGuard<RecursiveMutex> lock(client->cs_quelmix);
            // Cleared for each row; otherwise the last row, which expects no text, would see the
            // warning of the row before.
            client->strAutoResult.clear();
        }
        EXPECT_EQ(client->CheckAutomaticBackup(), c.fPass);
        EXPECT_EQ(AutoResult(), c.text);
        EXPECT_EQ(client->fEnableQuelmix.load(), c.fStillEnabled);
    }
    // Backups off also forgets the key count.
    g_walletBackupCount = 0;
    wallet->nKeysLeftSinceAutoBackup = 500;
    client->CheckAutomaticBackup();
    EXPECT_EQ(wallet->nKeysLeftSinceAutoBackup.load(), 0);
    g_walletBackupCount = nSavedBackups;
}

TEST_F(QuelmixSessionTest, ALiquidityProviderOnlyJoinsQueuesAndNeverStartsOne)
{
    const int nSavedBackups = g_walletBackupCount;
    const int nSavedLiquidity = client->nLiquidityProvider;
    g_walletBackupCount = 10;
    client->fAutoBackupsAllowed = false;
    // Denominated and with a collateral: a step goes straight to the queues.
    Add({}, {D1, D1, D1, D1, QUELMIX_MAX_COLLATERAL_AMOUNT});
    ASSERT_TRUE(wallet->HasMixingCollateral(true));
    // An ordinary client starts a queue of its own when none was heard. A provider does nothing
    // then, and joins once there is one.
    const struct {
        int nLiquidity;
        bool fQueueHeard;
        bool fAccepted;
    } cases[] = {{0, false, true}, {1, false, false}, {1, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nLiquidity << " " << c.fQueueHeard);
        client->ResetSession();
        {
            LockGuard<RecursiveMutex> lock(client->cs_quelmix);
            client->vecQueue.clear();
            client->vecMasternodesUsed.clear();
        }
        mns.clear();
        const FakeMasternode& mn = AddMasternode();
        if (c.fQueueHeard) client->AddQueue(SignedQueue(mn, 0, false));
        client->nLiquidityProvider = c.nLiquidity;
        client->nCachedBlockHeight = 150;
        // Keeps the backup gate open; a low count would refuse the step for another reason.
        wallet->nKeysLeftSinceAutoBackup = 1000;
        sent.clear();
        EXPECT_EQ(client->DoAutomaticDenominating(connman), c.fAccepted) << AutoResult();
        EXPECT_EQ(SentTo(mn.peer, NetMsgType::MIXACCEPT), c.fAccepted ? 1u : 0u);
        EXPECT_EQ(State(), c.fAccepted ? POOL_STATE_QUEUE : POOL_STATE_IDLE);
        // Without a queue to join, no masternode is even picked for a new one.
        if (c.nLiquidity != 0 && !c.fQueueHeard) {
            EXPECT_TRUE(Used().empty());
        }
    }
    client->nLiquidityProvider = nSavedLiquidity;
    g_walletBackupCount = nSavedBackups;
}

TEST_F(QuelmixSessionTest, UsedMasternodesAreTrimmedOldestFirst)
{
    // The list may grow to nine tenths of the enabled masternodes: 18 of 20, or 90 of 100. One
    // more cuts it well below that, to 12 and 62, which leaves room for further picks before the
    // next cut.
    const struct {
        int nEnabled;
        size_t nUsed, nLeft;
    } cases[] = {{20, 18, 18}, {20, 19, 12}, {100, 90, 90}, {100, 91, 62}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nEnabled << " " << c.nUsed);
        LockGuard<RecursiveMutex> lock(client->cs_quelmix);
        client->vecMasternodesUsed.clear();
        for (size_t i = 0; i < c.nUsed; i++) client->vecMasternodesUsed.emplace_back(NumberedHash(static_cast<int>(i)), 0);
        client->TrimMasternodesUsedLocked(c.nEnabled);
        ASSERT_EQ(client->vecMasternodesUsed.size(), c.nLeft);
        // The last one added is still at the end, so the cut was made at the front, where the
        // oldest are.
        EXPECT_EQ(client->vecMasternodesUsed.back().hash, NumberedHash(static_cast<int>(c.nUsed - 1)));
    }
}

TEST_F(QuelmixSessionTest, ADenominationHeldMoreThanAHundredTimesIsNotMadeAgain)
{
    wallet->SetKeyPoolTarget(100);
    ASSERT_TRUE(wallet->TopUpKeyPool());
    // A denomination each: a step that uses one makes more of it.
    const std::vector<CAmount>& denoms = CQuelmix::GetStandardDenominations();
    const struct {
        int nHeld;
        CAmount nDenom;
        bool fSkipped;
        // The log text has six decimals, so the 0.0100001 denomination is named 0.010000.
        const char* text;
    } cases[] = {{100, denoms[3], false, "0.010000"}, {101, denoms[2], true, "0.100001"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nHeld);
        client->ClearSkippedDenominations();
        // The step of the row before may have made some of this denomination, so just the
        // difference is added to reach the exact count.
        const int nHave = wallet->CountOutputsOfAmount(c.nDenom);
        ASSERT_LE(nHave, c.nHeld);
        Add({}, std::vector<CAmount>(static_cast<size_t>(c.nHeld - nHave), c.nDenom));
        ASSERT_EQ(wallet->CountOutputsOfAmount(c.nDenom), c.nHeld);
        // A plain coin for the step to split; the odd 12345 keeps it from being a denomination or
        // a collateral.
        Fund(3 * COIN + 12345);
        LockGuard<RecursiveMutex> lock(client->cs_quelmix);
        client->CreateDenominated();
        const std::vector<CAmount> skipped = client->GetSkippedDenominations();
        // The limit is passed at 101, not at 100: exactly a hundred coins still allow more to be
        // made.
        EXPECT_EQ(std::count(skipped.begin(), skipped.end(), c.nDenom), c.fSkipped ? 1 : 0);
        EXPECT_EQ(client->strAutoResult.find(std::string("Too many ") + c.text + " denominations, removing.") != std::string::npos,
                  c.fSkipped)
            << client->strAutoResult;
    }
}

TEST_F(QuelmixSessionTest, AStepWhoseTransactionThePoolRefusesWaitsForTheNextBlock)
{
    const int nSavedBackups = g_walletBackupCount;
    g_walletBackupCount = 10;
    client->fAutoBackupsAllowed = false;
    wallet->SetKeyPoolTarget(100);
    ASSERT_TRUE(wallet->TopUpKeyPool());
    // High enough for the backup gate, and the starting point from which the loop measures how
    // many keys a build uses up.
    wallet->nKeysLeftSinceAutoBackup = 1000;
    AddMasternode();
    // A coin the wallet holds as mined but the chain state lacks: the pool refuses its spend.
    CMutableTransaction m;
    m.nVersion = 103;
    m.vin.emplace_back(NumberedHash(0x3fffff), 0);
    m.vout.emplace_back(3 * COIN + 12345, Mine(), 0);
    AddToWallet(CTransaction(m));
    const std::string waiting = "The pool refused the mixing transaction (missing inputs), waiting for the next block.";

    // The first step at 150 builds a transaction and has it refused. The second, at the same
    // height, builds nothing, and 151 allows one more try.
    const struct {
        int32_t nHeight;
        size_t nBuilt; // transactions the step made and had refused
    } steps[] = {{150, 1}, {150, 0}, {151, 1}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.nHeight);
        client->nCachedBlockHeight = step.nHeight;
        const int64_t nKeysBefore = wallet->nKeysLeftSinceAutoBackup;
        CConsoleLogCapture log;
        EXPECT_FALSE(client->DoAutomaticDenominating(connman));
        const std::string text = log.Finish();
        EXPECT_EQ(Count(text, "CQuelmixClient::CreateDenominated -- CommitTransaction failed! missing inputs"), step.nBuilt) << text;
        // Each build keeps a set of new keys, refused or not.
        EXPECT_EQ(wallet->nKeysLeftSinceAutoBackup.load() < nKeysBefore, step.nBuilt > 0);
        EXPECT_EQ(AutoResult(), waiting);
        EXPECT_EQ(client->GetStatusText(), waiting);
        EXPECT_EQ(g_txMemPool.Size(), 0u);
    }
    g_walletBackupCount = nSavedBackups;
}

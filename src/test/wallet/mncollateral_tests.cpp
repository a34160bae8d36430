/*
 * Runs a wallet's masternode collateral lookup and its governance fee payment against coins placed
 * by hand on an in-memory chain. The fixture builds a new wallet before a test, takes two keys
 * from its pool, and writes funding transactions straight into the wallet as if mined at height
 * 100. Lookups go through one helper that returns the result together with the log text printed
 * during the call, so a failure can be told by its reason. The fee test also moves the global
 * masternode sync state, which it resets at both ends.
 */
#include <wallet/wallet.h>
#include <wallet/walletlocks.h>

#include <primitives/amount.h>
#include <masternode/sync.h>
#include <net/net.h>
#include <primitives/transaction.h>
#include <script/standard.h>
#include <test/fixtures/environment.h>
#include <test/fixtures/index_chain_fixture.h>
#include <test/fixtures/log_capture.h>
#include <test/fixtures/wallet_fixture.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

constexpr CAmount COIN = ZELLS_PER_COIN;
// A month is 86400 blocks for version 103 on this chain; spans count from the funding block.
constexpr int FUND_HEIGHT = 100;
constexpr int64_t MONTH = 86400;

/** A wallet of two keys on the in-memory regtest chain (tip 199), funded by hand. */
class MasternodeCollateralTest : public IndexChainTest
{
public:
    // The base chain has to exist before the wallet, since funding later reads block hashes from
    // it. Two of the pool's target of four keys are taken here, so tests can pay to different
    // addresses of the same wallet.
    void SetUp() override
    {
        IndexChainTest::SetUp();
        wallet = std::make_unique<CWallet>();
        std::string error;
        ASSERT_TRUE(wallet->GenerateNewHDChain(SecureString(), test_wallet::Secure(test_wallet::PHRASE), SecureString(), error))
            << error;
        wallet->SetKeyPoolTarget(4);
        ASSERT_TRUE(wallet->TopUpKeyPool());
        for (CPubKey& key : keys) ASSERT_TRUE(wallet->TakeKeyFromPool(key, false));
    }
    void TearDown() override
    {
        // The wallet is destroyed while the chain fixture is still up, the reverse of the order in
        // SetUp.
        wallet.reset();
        IndexChainTest::TearDown();
    }

    /** Pays `value` locked until nUnlock to the script; returns its outpoint. */
    COutPoint Fund(CAmount value, int64_t nUnlock, const CScript& script, int nOutputs = 1)
    {
        CMutableTransaction m;
        m.nVersion = 103;
        // The made-up input changes with the counter, so two calls with the same value, lock and
        // script still give different transaction ids and do not collapse into one wallet entry.
        m.vin.emplace_back(NumberedHash(0x500000 + m_nextId++), 0);
        for (int i = 0; i < nOutputs; i++) m.vout.emplace_back(value, script, nUnlock);
        const CTransaction tx(m);
        CWalletTx wtx(wallet.get(), tx);
        {
            LockGuard<RecursiveMutex> lock(g_chainLock);
            // Naming the block at height 100 makes the transaction count as mined there, well
            // below the tip at 199. The chain lock covers just this read and is released before
            // the wallet is called.
            wtx.hashBlock = chainActive[FUND_HEIGHT]->GetBlockHash();
            wtx.nIndex = 0;
        }
        EXPECT_TRUE(wallet->AddToWallet(wtx));
        // The outpoint is that of output 0 even when nOutputs asks for several identical outputs.
        return COutPoint(tx.GetHash(), 0);
    }
    COutPoint FundKey(CAmount value, int64_t nUnlock, int nKey = 0, int nOutputs = 1)
    {
        return Fund(value, nUnlock, BuildScriptForDestination(keys[nKey].GetID()), nOutputs);
    }

    struct Lookup {
        bool ok = false;
        COutPoint outpoint;
        CPubKey pubKey;
        CKey key;
        std::string log;
    };
    Lookup Find(const std::string& strTx = "", const std::string& strIndex = "")
    {
        Lookup r;
        CConsoleLogCapture capture;
        // Two empty strings ask for whichever collateral comes first; a transaction id and index
        // ask for that one. The capture starts just before the call, so the log holds nothing from
        // the funding steps.
        r.ok = wallet->GetMasternodeOutpointAndKeys(r.outpoint, r.pubKey, r.key, strTx, strIndex);
        r.log = capture.Finish();
        return r;
    }

    std::unique_ptr<CWallet> wallet;
    CPubKey keys[2];
};

// An absolute height, not a length: 100 + 6 * 86400 = 518500.
const int64_t SIX_MONTHS = FUND_HEIGHT + 6 * MONTH;

TEST_F(MasternodeCollateralTest, FailuresLogWhy)
{
    const char* const NONE = "CWallet::GetMasternodeOutpointAndKeys -- Could not locate any valid masternode vin\n";
    const char* const OTHER = "CWallet::GetMasternodeOutpointAndKeys -- Could not locate specified masternode vin\n";
    const char* const NOT_KEY = "CWallet::GetOutpointAndKeysFromOutput -- Address does not refer to a key\n";
    const char* const NO_KEY = "CWallet::GetOutpointAndKeysFromOutput -- Private key for address is not known\n";

    struct Case {
        const char* name;
        std::function<std::string(MasternodeCollateralTest&)> setup; // the index text asked for ("" none)
        const char* log;
    };
    const Case cases[] = {
        {"empty wallet", [](MasternodeCollateralTest&) { return std::string(); }, NONE},
        {"locked exactly five months",
         [](MasternodeCollateralTest& t) {
             // Unlocks at 100 + 5 * 86400 = 432100. The amount is right, so the refusal pins the
             // boundary: a span of exactly five months is still too short.
             t.FundKey(1000 * COIN, FUND_HEIGHT + 5 * MONTH);
             return std::string();
         },
         NONE},
        {"999 coins locked six months",
         [](MasternodeCollateralTest& t) {
             // The lock is long enough here, so the amount, one coin short, is what rules it out.
             t.FundKey(999 * COIN, SIX_MONTHS);
             return std::string();
         },
         NONE},
        {"matching txid, other index",
         [](MasternodeCollateralTest& t) {
             const COutPoint o = t.FundKey(1000 * COIN, SIX_MONTHS);
             // The transaction has a single output, at index 0, so asking for index 1 matches the
             // id but no collateral.
             return o.hash.ToString() + ":1";
         },
         OTHER},
        {"pay-to-script-hash collateral",
         [](MasternodeCollateralTest& t) {
             const CScript redeem = BuildScriptForDestination(t.keys[0].GetID());
             EXPECT_TRUE(t.wallet->AddCScript(redeem));
             t.Fund(1000 * COIN, SIX_MONTHS, BuildScriptForDestination(CScriptID(redeem)));
             return std::string();
         },
         NOT_KEY},
        {"locked wallet",
         [](MasternodeCollateralTest& t) {
             t.FundKey(1000 * COIN, SIX_MONTHS);
             // The output is still found after locking; what fails is the later step that fetches
             // its private key, hence a different message from the empty wallet's.
             test_wallet::EncryptAndLock(*t.wallet);
             return std::string();
         },
         NO_KEY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already run SetUp once, so a case starts by discarding that state and
        // building it anew. The last case's state is left for the framework's own TearDown, which
        // keeps the calls paired.
        TearDown();
        SetUp();
        const std::string strAsk = c.setup(*this);
        const size_t colon = strAsk.find(':');
        // Text such as "<txid>:1" is split at the colon into id and index; an empty string has no
        // colon and becomes a lookup without a name.
        const Lookup r = colon == std::string::npos ? Find() : Find(strAsk.substr(0, colon), strAsk.substr(colon + 1));
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.log.find(c.log), std::string::npos) << r.log;
    }
}

TEST_F(MasternodeCollateralTest, FindsTheFirstOrTheNamedCollateralWithItsKey)
{
    // Two collaterals in one transaction, paying different keys, and one in another.
    CMutableTransaction m;
    m.nVersion = 103;
    m.vin.emplace_back(NumberedHash(0x5fffff), 0);
    m.vout.emplace_back(1000 * COIN, BuildScriptForDestination(keys[0].GetID()), SIX_MONTHS);
    m.vout.emplace_back(1000 * COIN, BuildScriptForDestination(keys[1].GetID()), SIX_MONTHS);
    const CTransaction tx(m);
    CWalletTx wtx(wallet.get(), tx);
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        wtx.hashBlock = chainActive[FUND_HEIGHT]->GetBlockHash();
        wtx.nIndex = 0;
    }
    ASSERT_TRUE(wallet->AddToWallet(wtx));

    const Lookup first = Find();
    ASSERT_TRUE(first.ok) << first.log;
    EXPECT_EQ(first.outpoint, COutPoint(tx.GetHash(), 0));
    EXPECT_EQ(first.pubKey, keys[0]);
    // Deriving the public key again shows that the returned private key belongs to the returned
    // address, not merely that some key came back.
    EXPECT_EQ(first.key.DerivePubKey(), keys[0]);

    const Lookup named = Find(tx.GetHash().ToString(), "1");
    ASSERT_TRUE(named.ok) << named.log;
    EXPECT_EQ(named.outpoint, COutPoint(tx.GetHash(), 1));
    EXPECT_EQ(named.pubKey, keys[1]);

    // A frozen collateral is still one: the running masternode froze it.
    wallet->FreezeCoin(COutPoint(tx.GetHash(), 1));
    EXPECT_TRUE(Find(tx.GetHash().ToString(), "1").ok);
    // An index that is no number reads as 0.
    const Lookup text = Find(tx.GetHash().ToString(), "x");
    ASSERT_TRUE(text.ok);
    EXPECT_EQ(text.outpoint.n, 0u);
}

TEST_F(MasternodeCollateralTest, GovernanceFeeBurnsTheHashAndKeepsTheCollateral)
{
    // Sync state is global and may carry over from another test, so it is reset first and then
    // stepped forward until it reaches at least the masternode list stage.
    g_masternodeSync.ResetForTesting();
    CConnman connman;
    while (g_masternodeSync.GetAssetID() < MASTERNODE_SYNC_LIST) g_masternodeSync.SwitchToNextAsset(connman);
    const COutPoint collateral = FundKey(1000 * COIN, SIX_MONTHS);
    // The one coin free to spend: no lock, paid to the second key, and enough for the 5 coin fee.
    const COutPoint plain = FundKey(20 * COIN, 0, 1);
    const uint256 hash = NumberedHash(77);

    CWalletTx wtx;
    ASSERT_TRUE(wallet->GetBudgetSystemCollateralTX(wtx, hash, 5 * COIN, false));
    // The expected script is OP_RETURN followed by a push of the 32 hash bytes; the loop below
    // compares whole scripts, so a burn carrying anything else would not be counted.
    const CScript burn = CScript() << OP_RETURN << std::vector<unsigned char>(hash.begin(), hash.end());
    int nBurns = 0;
    for (const CTxOut& out : wtx.tx.vout) {
        if (out.scriptPubKey == burn) {
            nBurns++;
            EXPECT_EQ(out.nValue, 5 * COIN);
        }
    }
    EXPECT_EQ(nBurns, 1);
    ASSERT_EQ(wtx.tx.vin.size(), 1u);
    EXPECT_EQ(wtx.tx.vin[0].prevout, plain);
    EXPECT_NE(wtx.tx.vin[0].prevout, collateral);

    // More than the wallet can pay: logged, refused.
    CConsoleLogCapture capture;
    CWalletTx tooMuch;
    // The wallet holds 1020 coins, yet 1000 of them are locked until height 518500, so 100 cannot
    // be paid from the 20 that remain.
    EXPECT_FALSE(wallet->GetBudgetSystemCollateralTX(tooMuch, hash, 100 * COIN, false));
    EXPECT_NE(capture.Finish().find("CWallet::GetBudgetSystemCollateralTX -- Error: "), std::string::npos);
    g_masternodeSync.ResetForTesting();
}

} // namespace

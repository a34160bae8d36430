// An asset transfer to 200 recipients, each output with its own payload, beside a coin payment
// to as many recipients from the same wallet: what the payloads and the asset inputs add.

#include <bench/elliptic_curve.h>
#include <bench/wallet_fixture.h>
#include <app/codec.h>
#include <app/identifiers.h>
#include <consensus/chainparams.h>
#include <masternode/sync.h>
#include <mempool/txmempool.h>
#include <net/net.h>
#include <node/chainstate.h>
#include <script/standard.h>
#include <wallet/coincontrol.h>
#include <wallet/wallet.h>
#include <wallet/walletapp.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace wallet_fixture;

// Shared by the chain and the made-up hashes below, so they are built with the same filler.
constexpr unsigned char HASH_FILL = 0x7a;
constexpr int BLOCKS = 200;
constexpr int RECIPIENTS = 200;
// 200 recipients at 10,000 units need 2,000,000 units, exactly what the wallet's asset output
// holds, so the transfer spends it whole.
constexpr CAmount UNITS_EACH = 10000;

/** A wallet of one coin output and one output of an asset, both to one key, on a regtest chain. */
class AssetTxSetting
{
public:
    // Each early return leaves fReady false, which the benchmarks check before they measure. Curve
    // and chain parameters come first because the keys, scripts and blocks made afterwards depend
    // on them.
    AssetTxSetting()
    {
        EnsureEllipticCurve();
        SelectChainParams("regtest");
        BuildIndexChain(BLOCKS, HASH_FILL);
        // Starts the sync state from a known point; the loop after it then steps forward until the
        // list stage is reached.
        g_masternodeSync.ResetForTesting();
        while (g_masternodeSync.GetAssetID() < MASTERNODE_SYNC_LIST) g_masternodeSync.SwitchToNextAsset(connman);
        // The pool is global, so entries left by another benchmark in the same process are
        // removed.
        g_txMemPool.Clear();
        assetId = NumberedHash(0x55, HASH_FILL);
        wallet = std::make_unique<CWallet>();
        std::string error;
        const SecureString phrase = Phrase();
        if (!wallet->GenerateNewHDChain(SecureString(), phrase, SecureString(), error)) return;
        wallet->SetKeyPoolTarget(2);
        CPubKey key;
        if (!wallet->TopUpKeyPool() || !wallet->TakeKeyFromPool(key, false)) return;
        // The changes go to this key: no asset record is looked up.
        coinControl.destChange = key.GetID();
        const CScript mine = BuildScriptForDestination(key.GetID());
        CCommonData common;
        common.assetId = assetId;
        common.amount = RECIPIENTS * UNITS_EACH;
        CTxOut assetOut(common.amount, mine);
        assetOut.vReserve = FillCommonData(CAppHeader(1, AssetAppId(), TRANSFER_ASSET_CMD), common);
        CMutableTransaction m;
        m.nVersion = 103;
        // Spends a made-up output, so the wallet holds the funds without a real history behind
        // them.
        m.vin.emplace_back(NumberedHash(0x77, HASH_FILL), 0);
        m.vout = {CTxOut(1000 * ZELLS_PER_COIN, mine), assetOut};
        CWalletTx wtx(wallet.get(), CTransaction(m));
        {
            LockGuard<RecursiveMutex> lock(g_chainLock);
            // Places the funding transaction in the block at height 190, below the tip, so that it
            // counts as mined rather than pending.
            wtx.hashBlock = chainActive[BLOCKS - 10]->GetBlockHash();
        }
        wtx.nIndex = 1;
        fReady = wallet->AddToWallet(wtx, true);
        for (int i = 0; i < RECIPIENTS; i++) {
            // Byte i repeated 20 times gives 200 different destinations. Beyond 256 recipients the
            // cast would wrap and destinations would repeat.
            const CScript to = BuildScriptForDestination(CKeyID(blob160(std::vector<unsigned char>(20, static_cast<unsigned char>(i)))));
            CTxRecipient asset(to, UNITS_EACH, false, 0, "share");
            asset.fAsset = true;
            assetRecipients.push_back(asset);
            // One coin each makes 200 coins, well within the 1000-coin output, which leaves room
            // for the fee and change.
            coinRecipients.emplace_back(to, ZELLS_PER_COIN);
        }
    }
    ~AssetTxSetting()
    {
        // Members are destroyed after this body, so without the explicit reset the wallet would
        // outlive the index chain cleared below.
        wallet.reset();
        g_masternodeSync.ResetForTesting();
        ClearIndexChain();
    }

    CConnman connman;
    std::unique_ptr<CWallet> wallet;
    CCoinControl coinControl;
    uint256 assetId;
    std::vector<CTxRecipient> assetRecipients, coinRecipients;
    bool fReady = false;
};

void Create_AssetTransferTo200(benchmark::State& state)
{
    // Built outside the timed loop, so wallet and chain set-up do not count. It changes global
    // state, and its destructor undoes the chain and sync parts on return.
    AssetTxSetting setting;
    if (!setting.fReady) {
        state.SkipWithError("wallet set-up failed");
        return;
    }
    CAssetTxBody body;
    body.common.assetId = setting.assetId;
    for (auto _ : state) {
        // A fresh transaction and reserve key each round. Nothing in the loop commits the result,
        // so the rounds work from the same wallet funds.
        CWalletTx wtx;
        CReserveKey reserve(setting.wallet.get());
        CAmount nFee = 0;
        int nChangePos = -1;
        std::string error;
        if (!setting.wallet->CreateAssetTransaction(CAppHeader(1, AssetAppId(), TRANSFER_ASSET_CMD), body, setting.assetRecipients,
                                                    nullptr, nullptr, wtx, reserve, nFee, nChangePos, error, &setting.coinControl)) {
            state.SkipWithError(("creation failed: " + error).c_str());
            // The library requires leaving the loop once an error has been reported.
            return;
        }
        benchmark::DoNotOptimize(nFee);
    }
    // Counts recipients, not transactions: 10 iterations give 2,000 items. The coin benchmark
    // counts the same way, so the two rates compare directly.
    state.SetItemsProcessed(state.iterations() * RECIPIENTS);
}
BENCHMARK(Create_AssetTransferTo200)->Unit(benchmark::kMillisecond);

/** The reference: a coin payment to as many recipients from the same wallet. */
void Create_CoinPaymentTo200(benchmark::State& state)
{
    // A setting of its own, so the asset benchmark cannot influence this wallet. It still holds
    // the asset output, keeping the funds to choose from identical.
    AssetTxSetting setting;
    if (!setting.fReady) {
        state.SkipWithError("wallet set-up failed");
        return;
    }
    for (auto _ : state) {
        CWalletTx wtx;
        CReserveKey reserve(setting.wallet.get());
        CAmount nFee = 0;
        int nChangePos = -1;
        std::string error;
        if (!setting.wallet->CreateTransaction(setting.coinRecipients, wtx, reserve, nFee, nChangePos, error, &setting.coinControl)) {
            state.SkipWithError(("creation failed: " + error).c_str());
            return;
        }
        benchmark::DoNotOptimize(nFee);
    }
    state.SetItemsProcessed(state.iterations() * RECIPIENTS);
}
BENCHMARK(Create_CoinPaymentTo200)->Unit(benchmark::kMillisecond);

} // namespace

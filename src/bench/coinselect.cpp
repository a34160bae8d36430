// Payments out of a large wallet: picking coins among 10,000 beside the collection alone, and
// building a payment that signs 100 inputs beside 100 signatures alone and beside the same
// payment left unsigned.

#include <bench/elliptic_curve.h>
#include <bench/wallet_fixture.h>
#include <consensus/chainparams.h>
#include <consensus/forkconsensus.h>
#include <masternode/sync.h>
#include <mempool/txmempool.h>
#include <net/net.h>
#include <node/chainstate.h>
#include <policy/policy.h>
#include <script/sign.h>
#include <script/standard.h>
#include <storage/coins.h>
#include <wallet/wallet.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace wallet_fixture;

/** This benchmark's made-up hashes. */
constexpr unsigned char HASH_FILL = 0x6c;
constexpr int BLOCKS = 1000;
// Also the item count per pass of both selection benchmarks, so their rates compare directly.
constexpr int WALLET_COINS = 10000;
constexpr int SIGNED_INPUTS = 100;

/** An active regtest chain of index entries, the masternode sync past its waiting stage. */
class PaymentSetting
{
public:
    // Sets up process-wide state: chain parameters, index chain, sync stage and memory pool. Only
    // one of these objects should exist at a time, since the destructor resets the sync and clears
    // the chain for whoever comes next.
    PaymentSetting()
    {
        EnsureEllipticCurve();
        SelectChainParams("regtest");
        BuildIndexChain(BLOCKS, HASH_FILL);
        g_masternodeSync.ResetForTesting();
        while (g_masternodeSync.GetAssetID() < MASTERNODE_SYNC_LIST) g_masternodeSync.SwitchToNextAsset(connman);
        g_txMemPool.Clear();
    }
    ~PaymentSetting()
    {
        g_masternodeSync.ResetForTesting();
        ClearIndexChain();
    }

    /** A wallet of nCoins confirmed coins, all to one key, values one coin and up. */
    std::unique_ptr<CWallet> Wallet(int nCoins)
    {
        // A null return means some set-up step failed; callers must test for it before they use
        // the wallet.
        auto wallet = std::make_unique<CWallet>();
        std::string error;
        const SecureString phrase = Phrase();
        if (!wallet->GenerateNewHDChain(SecureString(), phrase, SecureString(), error)) return nullptr;
        wallet->SetKeyPoolTarget(2);
        CPubKey key;
        if (!wallet->TopUpKeyPool() || !wallet->TakeKeyFromPool(key, false)) return nullptr;
        const CScript payee = BuildScriptForDestination(key.GetID());
        for (int i = 0; i < nCoins; i++) {
            CMutableTransaction m;
            m.nVersion = 103;
            // The numbered previous hash keeps the transactions distinct. Values repeat every 997
            // coins, so coins 0 and 997 pay the same amount to the same script and would otherwise
            // be identical transactions with one hash.
            m.vin.emplace_back(NumberedHash(0x1000000 + i, HASH_FILL), 0);
            m.vout.emplace_back(ZELLS_PER_COIN + 1000 * (i % 997), payee);
            CWalletTx wtx(wallet.get(), CTransaction(m));
            {
                // The lock covers only the read of the active chain and is released before the
                // wallet is called.
                LockGuard<RecursiveMutex> lock(g_chainLock);
                // Spreads the coins over heights 1 to 999 and leaves out height 0: coin 998 lands
                // at height 999, and coin 999 starts again at height 1.
                wtx.hashBlock = chainActive[1 + i % (BLOCKS - 1)]->GetBlockHash();
            }
            wtx.nIndex = 1;
            if (!wallet->AddToWallet(wtx, true)) return nullptr;
        }
        return wallet;
    }

    // A member rather than a local of the constructor, so it is built before the constructor body
    // passes it to the sync and lasts as long as the setting.
    CConnman connman;
};

const CScript& Payee()
{
    // Built on the first call and kept, so later payments do not pay for hashing the script again.
    static const CScript script = BuildScriptForDestination(CScriptID(CScript() << OP_TRUE));
    return script;
}

void Select_CollectOnly10000(benchmark::State& state)
{
    // Declared before the wallet, so the wallet is destroyed first, while the index chain its
    // transactions refer to still stands. The early returns below keep this order too.
    PaymentSetting setting;
    auto wallet = setting.Wallet(WALLET_COINS);
    if (!wallet) {
        state.SkipWithError("wallet set-up failed");
        return;
    }
    for (auto _ : state) {
        // A new vector each pass, so its growth is part of the measured cost, and no pass starts
        // with the coins of the one before.
        std::vector<COutput> coins;
        wallet->CollectAvailableCoins(coins);
        benchmark::DoNotOptimize(coins.data());
    }
    state.SetItemsProcessed(state.iterations() * WALLET_COINS);
}
BENCHMARK(Select_CollectOnly10000)->Unit(benchmark::kMillisecond);

void Select_CoinsForValue10000(benchmark::State& state)
{
    PaymentSetting setting;
    auto wallet = setting.Wallet(WALLET_COINS);
    if (!wallet) {
        state.SkipWithError("wallet set-up failed");
        return;
    }
    // No single coin reaches 50 coins: the largest ones are gathered.
    const CAmount nTarget = 50 * ZELLS_PER_COIN;
    for (auto _ : state) {
        // Starts empty in each pass, so every selection faces the same wallet and the same target.
        std::set<std::pair<const CWalletTx*, unsigned int>> selected;
        CAmount nValue = 0;
        if (!wallet->SelectCoinsForValue(nTarget, selected, nValue)) {
            state.SkipWithError("selection failed");
            return;
        }
        benchmark::DoNotOptimize(nValue);
    }
    state.SetItemsProcessed(state.iterations() * WALLET_COINS);
}
BENCHMARK(Select_CoinsForValue10000)->Unit(benchmark::kMillisecond);

// Shared body of the signed and unsigned benchmarks. Both build the same payment from the same
// kind of wallet, and only fSign differs, so the gap between their times is the cost of signing
// inside creation.
void CreateTransactionOf100Inputs(benchmark::State& state, bool fSign)
{
    PaymentSetting setting;
    auto wallet = setting.Wallet(SIGNED_INPUTS);
    if (!wallet) {
        state.SkipWithError("wallet set-up failed");
        return;
    }
    // Just below the whole wallet: every input is needed.
    const CAmount nTarget = SIGNED_INPUTS * ZELLS_PER_COIN - ZELLS_PER_COIN / 10;
    // The wallet holds 100 coins plus 1000 * (0 + 1 + ... + 99) = 4,950,000 zells, and the payment
    // takes 99.9 coins. That leaves a little over a tenth of a coin for the fee and change.
    for (auto _ : state) {
        // The finished payment is not added to the wallet, so its coins stay unspent and the next
        // pass can pick them all again.
        CWalletTx wtx;
        CReserveKey reserve(wallet.get());
        CAmount nFee = 0;
        int nChangePos = -1;
        std::string error;
        if (!wallet->CreateTransaction({CTxRecipient(Payee(), nTarget)}, wtx, reserve, nFee, nChangePos, error, nullptr,
                                       fSign) ||
            wtx.tx.vin.size() != static_cast<size_t>(SIGNED_INPUTS)) {
            // Also reached when creation succeeds with another number of inputs, since the rate
            // below counts 100 per pass. The error text may then be empty.
            state.SkipWithError(("creation failed: " + error).c_str());
            return;
        }
        benchmark::DoNotOptimize(nFee);
    }
    state.SetItemsProcessed(state.iterations() * SIGNED_INPUTS);
}

void Create_SignedOf100Inputs(benchmark::State& state) { CreateTransactionOf100Inputs(state, true); }
BENCHMARK(Create_SignedOf100Inputs)->Unit(benchmark::kMillisecond);

void Create_UnsignedOf100Inputs(benchmark::State& state) { CreateTransactionOf100Inputs(state, false); }
BENCHMARK(Create_UnsignedOf100Inputs)->Unit(benchmark::kMillisecond);

/** The reference: the 100 signatures of such a payment and nothing else. */
void Create_SignaturesAloneOf100Inputs(benchmark::State& state)
{
    PaymentSetting setting;
    auto wallet = setting.Wallet(SIGNED_INPUTS);
    if (!wallet) {
        state.SkipWithError("wallet set-up failed");
        return;
    }
    // Built once, unsigned and off the clock, so that the timed loop signs inputs chosen the same
    // way as in the creation benchmarks.
    CWalletTx created;
    {
        CReserveKey reserve(wallet.get());
        CAmount nFee = 0;
        int nChangePos = -1;
        std::string error;
        if (!wallet->CreateTransaction({CTxRecipient(Payee(), SIGNED_INPUTS * ZELLS_PER_COIN - ZELLS_PER_COIN / 10)}, created,
                                       reserve, nFee, nChangePos, error, nullptr, false)) {
            state.SkipWithError(("creation failed: " + error).c_str());
            return;
        }
    }
    // Stays unchanged through the loop: each signature is made over this transaction, while the
    // results go into a separate copy.
    const CTransaction unsignedTx = created.tx;
    std::vector<CScript> prevScripts;
    for (const CTxIn& in : unsignedTx.vin) {
        // Kept in input order, so prevScripts[n] belongs to input n. The lookup result is used
        // without a null test because the inputs were picked from this wallet's own transactions.
        prevScripts.push_back(wallet->LookupWalletTx(in.prevout.hash)->tx.vout[in.prevout.n].scriptPubKey);
    }
    for (auto _ : state) {
        // A fresh copy gives each pass empty input scripts to fill; copying it is timed but small
        // beside 100 signatures.
        CMutableTransaction m(unsignedTx);
        for (unsigned int n = 0; n < m.vin.size(); n++) {
            if (!ProduceScriptSignature(TransactionSignatureCreator(wallet.get(), &unsignedTx, n, SIGHASH_ALL), prevScripts[n],
                                        m.vin[n].scriptSig)) {
                state.SkipWithError("signing failed");
                return;
            }
        }
        benchmark::DoNotOptimize(m.vin.data());
    }
    // Counted per input, as in the creation benchmarks, so the rates can be set side by side.
    state.SetItemsProcessed(state.iterations() * SIGNED_INPUTS);
}
BENCHMARK(Create_SignaturesAloneOf100Inputs)->Unit(benchmark::kMillisecond);

} // namespace

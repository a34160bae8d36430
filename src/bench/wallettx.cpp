// The wallet's available balance over 10,000 confirmed transactions, warm and just after
// MarkAllDirty, and a rescan over blocks held in memory (blocks per second, no disk reads):
// the rescan's own cost per block beside the balance walk over the same wallet.

#include <bench/elliptic_curve.h>
#include <bench/wallet_fixture.h>
#include <consensus/chainparams.h>
#include <consensus/forkconsensus.h>
#include <node/chainstate.h>
#include <primitives/block.h>
#include <script/standard.h>
#include <wallet/wallet.h>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace wallet_fixture;

/** This benchmark's made-up hashes. */
constexpr unsigned char HASH_FILL = 0x6b;
constexpr int TRANSACTIONS = 10000;
// The height of the tip, not the number of entries: with genesis the chain has 1,001.
constexpr int BLOCKS = 1000;

// Makes a wallet with no file behind it and sets payee to the script of its first pool key;
// returns null if a step fails. The fixed phrase gives each such wallet the same key, so payments
// built for one wallet also belong to the next.
std::unique_ptr<CWallet> NewWallet(CScript& payee)
{
    auto wallet = std::make_unique<CWallet>();
    std::string error;
    if (!wallet->GenerateNewHDChain(SecureString(), Phrase(), SecureString(), error)) return nullptr;
    wallet->SetKeyPoolTarget(1);
    CPubKey key;
    if (!wallet->TopUpKeyPool() || !wallet->TakeKeyFromPool(key, false)) return nullptr;
    payee = BuildScriptForDestination(key.GetID());
    // With the first key time at zero, no block counts as older than the wallet's keys, whose real
    // creation time is later than the chain's made-up block times.
    wallet->SetFirstKeyTime(0);
    return wallet;
}

// Input hashes are numbered from 0x1000000, clear of the block hashes, which use 1 to 1,001 with
// the same fill. Both the input and the amount vary with n, so no two payments share a hash.
CTransaction Payment(uint32_t n, const CScript& payee)
{
    CMutableTransaction m;
    m.nVersion = 103;
    m.vin.emplace_back(NumberedHash(0x1000000 + n, HASH_FILL), 0);
    m.vout.emplace_back(ZELLS_PER_COIN + n, payee);
    return CTransaction(m);
}

/** A wallet holding TRANSACTIONS confirmed payments, spread over the chain's blocks. */
std::unique_ptr<CWallet> FilledWallet()
{
    CScript payee;
    auto wallet = NewWallet(payee);
    if (!wallet) return nullptr;
    for (int i = 0; i < TRANSACTIONS; i++) {
        CWalletTx wtx(wallet.get(), Payment(i, payee));
        {
            LockGuard<RecursiveMutex> lock(g_chainLock);
            // Heights run from 1 to 999 and wrap: i = 998 gives 999, i = 999 gives 1 again.
            // Genesis and the tip at 1,000 get none, so each payment has at least one block above
            // its own.
            wtx.hashBlock = chainActive[1 + i % (BLOCKS - 1)]->GetBlockHash();
        }
        wtx.nIndex = 1;
        if (!wallet->AddToWallet(wtx, true)) return nullptr;
    }
    return wallet;
}

void Balance_Available10000Warm(benchmark::State& state)
{
    EnsureEllipticCurve();
    SelectChainParams("regtest");
    BuildIndexChain(BLOCKS, HASH_FILL);
    auto wallet = FilledWallet();
    if (!wallet) {
        state.SkipWithError("wallet set-up failed");
        return;
    }
    (void)wallet->GetAvailableBalance();
    // The untimed call above has filled whatever amounts the wallet caches, so the first timed
    // round is no slower than the rest for that reason.
    for (auto _ : state) {
        CAmount balance = wallet->GetAvailableBalance();
        benchmark::DoNotOptimize(balance);
    }
    // Counts transactions, not calls, so the rate reads as wallet transactions walked per second.
    state.SetItemsProcessed(state.iterations() * TRANSACTIONS);
    wallet.reset();
    ClearIndexChain();
}
BENCHMARK(Balance_Available10000Warm)->Unit(benchmark::kMillisecond);

void Balance_Available10000AfterMarkAllDirty(benchmark::State& state)
{
    EnsureEllipticCurve();
    SelectChainParams("regtest");
    BuildIndexChain(BLOCKS, HASH_FILL);
    auto wallet = FilledWallet();
    if (!wallet) {
        state.SkipWithError("wallet set-up failed");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        // Marking is kept off the clock: only the balance call that has to work the amounts out
        // again is timed.
        wallet->MarkAllDirty();
        state.ResumeTiming();
        CAmount balance = wallet->GetAvailableBalance();
        benchmark::DoNotOptimize(balance);
    }
    state.SetItemsProcessed(state.iterations() * TRANSACTIONS);
    wallet.reset();
    ClearIndexChain();
}
BENCHMARK(Balance_Available10000AfterMarkAllDirty)->Unit(benchmark::kMillisecond);

void Rescan_1000MemoryBlocks(benchmark::State& state)
{
    EnsureEllipticCurve();
    SelectChainParams("regtest");
    BuildIndexChain(BLOCKS, HASH_FILL);
    CScript payee;
    // Needed only for its payee script, which the blocks are built to pay before any timed wallet
    // exists.
    auto probe = NewWallet(payee);
    if (!probe) {
        state.SkipWithError("wallet set-up failed");
        return;
    }
    // Each block: a foreign coinbase and one payment to the wallet.
    std::vector<CBlock> blocks(BLOCKS + 1);
    for (int h = 0; h <= BLOCKS; h++) {
        CMutableTransaction coinbase;
        coinbase.vin.resize(1);
        // The height in the input script keeps the coinbases apart; without it they would all be
        // one transaction with one hash.
        coinbase.vin[0].scriptSig = CScript() << static_cast<int64_t>(h) << OP_0;
        coinbase.vout.emplace_back(ZELLS_PER_COIN, CScript() << OP_TRUE);
        blocks[h].vtx = {CTransaction(coinbase), Payment(h, payee)};
    }
    // Finds the block by height, so blocks needs an entry for each height from 0 to 1,000. The
    // copy into the caller's block is part of the timed cost.
    const WalletBlockReader reader = [&blocks](CBlock& block, const CBlockIndex* pindex) {
        block = blocks[pindex->nHeight];
        return true;
    };
    const CBlockIndex* genesis;
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        // The pointer is used after the lock is released; it stays valid because the index is
        // cleared only after the loop.
        genesis = chainActive.AtHeight(0);
    }
    for (auto _ : state) {
        state.PauseTiming();
        // A new wallet each round, so that each rescan has all the payments still to find. It
        // writes payee again, with the same script.
        auto wallet = NewWallet(payee);
        state.ResumeTiming();
        int found = wallet->RescanBlocksForWalletTransactions(genesis, true, reader);
        benchmark::DoNotOptimize(found);
        state.PauseTiming();
        // One payment in each of the 1,001 blocks, genesis included.
        if (found != BLOCKS + 1) {
            state.SkipWithError("the rescan missed payments");
            return;
        }
        wallet.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * (BLOCKS + 1));
    ClearIndexChain();
}
BENCHMARK(Rescan_1000MemoryBlocks)->Unit(benchmark::kMillisecond);

} // namespace

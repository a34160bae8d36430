// A candy claim of a wallet of 1,000 keys from each of 5 candies (25 claim transactions of 200
// recipients), beside one claim of 200 keys from one candy. getcandy holds the chain lock from its
// start to its reply; the last two benches measure how long a block handed to the node waits for
// that lock behind such a claim, beside the same block on an idle lock.

#include <bench/elliptic_curve.h>
#include <bench/wallet_fixture.h>
#include <app/codec.h>
#include <app/identifiers.h>
#include <app/registry.h>
#include <appchain/appregistry.h>
#include <candy/candyscan.h>
#include <consensus/chainparams.h>
#include <masternode/sync.h>
#include <mempool/txmempool.h>
#include <net/net.h>
#include <node/activation.h>
#include <node/chainstate.h>
#include <primitives/block.h>
#include <rpc/server.h>
#include <script/standard.h>
#include <storage/blocktree.h>
#include <storage/coins.h>
#include <wallet/rpcwallet.h>
#include <wallet/wallet.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace wallet_fixture;

// One fill goes to the built chain and to every made-up hash below, so they all come from the same
// numbering.
constexpr unsigned char HASH_FILL = 0x6c;
// A candy at 1,000 opens at 1,000 + 576 = 1,576, so the tip must lie above that. The transactions
// of ChainTx sit 20 blocks below the top, at 1,680.
constexpr int BLOCKS = 1700;
/** Below the change of the block interval a candy opens 576 blocks after its block. */
constexpr int CANDY_HEIGHT = 1000;
// Also sizes the fee coins made in the set-up. Running the claim more often than this without more
// coins would leave later claims short of fees.
constexpr int ITERATIONS = 3;

// Puts a database, a coins cache, a wallet and look-up hooks behind the globals that the claim
// reads, and takes them away again at the end. The hooks and globals point into this object, so it
// must outlive every Execute call. Two settings must not exist at once, as both would own the same
// globals.
class GetCandySetting
{
public:
    // Any failing step returns early and leaves fReady false, which the benchmarks test before
    // they run anything. The destructor still runs then, so the globals are taken down in that
    // case too.
    GetCandySetting(int nKeys, int nCandies) : db("getcandy-bench", 8 << 20, true, true)
    {
        // Must come before the wallet derives its first key.
        EnsureEllipticCurve();
        SelectChainParams("regtest");
        SelectFixedAddresses("regtest");
        BuildIndexChain(BLOCKS, HASH_FILL);
        {
            // The globals change under the chain lock, and the destructor clears them under the
            // same lock before the members they point to are destroyed.
            LockGuard<RecursiveMutex> lock(g_chainLock);
            g_pBlockIndexDB = &db;
            g_pChainStateCache = &coins;
        }
        InstallAppRegistry();
        // Starting from the reset state, the loop below steps through the sync stages and stops at
        // the first one that is not below MASTERNODE_SYNC_LIST.
        g_masternodeSync.ResetForTesting();
        while (g_masternodeSync.GetAssetID() < MASTERNODE_SYNC_LIST) g_masternodeSync.SwitchToNextAsset(connman);
        g_txMemPool.Clear();

        wallet = std::make_unique<CWallet>();
        std::string error;
        if (!wallet->GenerateNewHDChain(SecureString(), Phrase(), SecureString(), error)) return;
        wallet->SetBroadcastTransactions(false);
        wallet->SetKeyPoolTarget(nKeys);
        if (!wallet->TopUpKeyPool()) return;
        std::map<CKeyID, int64_t> birth;
        {
            // The chain lock is taken before the wallet lock; code that takes both must keep one
            // order or two threads can block each other.
            LockGuard<RecursiveMutex> chainLock(g_chainLock);
            LockGuard<RecursiveMutex> walletLock(wallet->cs_wallet);
            wallet->CollectKeyBirthTimes(birth);
        }
        std::vector<CKeyID> ids;
        for (const auto& item : birth) {
            // A top-up fills an external and an internal pool, so the wallet can know more keys
            // than nKeys. The cut keeps the number of funded addresses equal to the number the
            // expected reply size is worked out from.
            if (static_cast<int>(ids.size()) == nKeys) break;
            ids.push_back(item.first);
            // Keyed by the address text, since that is what balanceAt is asked with. A wallet key
            // left out of this map has no balance to claim with.
            balances[CBase58Address(CTxDestination(item.first)).ToString()] = 10 * ZELLS_PER_COIN;
        }
        // One coin for the fee of each claim transaction of every iteration.
        const int nClaimTxs = nCandies * ((nKeys + 199) / 200) * (ITERATIONS + 1);
        // The division rounds up to whole groups of 200 keys: 1,000 keys and 5 candies give 5 * 5
        // * 4 = 100 coins, and 200 keys with one candy give 4. The modulo starts again at the
        // first key should there be more coins than keys.
        for (int i = 0; i < nClaimTxs; i++) AddCoin(CTxOut(ZELLS_PER_COIN, BuildScriptForDestination(ids[i % ids.size()])));

        CAssetData asset;
        asset.shortName = "gold";
        asset.decimals = 4;
        asset.totalAmount = 1000000000000;
        // This id ties the set-up together: the asset record, every candy and the argument of the
        // getcandy call carry it.
        assetId = HashAssetIssue(asset, ID_HASH_TYPE, ID_HASH_VERSION);
        if (!db.WriteAssetInfoIndex({{assetId, CAssetId_AssetInfo_IndexValue("", asset, 10)}})) return;
        for (int c = 0; c < nCandies; c++) {
            CPutCandyData put;
            put.assetId = assetId;
            put.amount = 100000000;
            put.expired = 1;
            CTxOut out(put.amount, BuildScriptForDestination(CBase58Address(g_strCandyAddress).GetDestination()));
            out.vReserve = FillPutCandyData(CAppHeader(1, AssetAppId(), PUT_CANDY_CMD), put);
            const CTransaction tx = ChainTx(out);
            // Kept so that the look-up hook below can return the whole transaction for a candy's
            // id.
            candyTxs[tx.GetHash()] = tx;
            // The index entry must name the same output, amount and expiry as the candy
            // transaction, and the same height as the look-up hook reports.
            if (!db.WritePutCandyIndex({{CPutCandy_IndexKey(assetId, COutPoint(tx.GetHash(), 0), put.amount, put.expired),
                                         CPutCandy_IndexValue(CANDY_HEIGHT, NumberedHash(CANDY_HEIGHT + 1, HASH_FILL), 1)}})) {
                return;
            }
        }
        // Each balance of 10 coins is one ten-thousandth of this total, and 1,000 such balances
        // make up a tenth of it.
        if (!db.WriteCandyHeightTotalAmount(CANDY_HEIGHT, 100000 * ZELLS_PER_COIN)) return;
        // Answers from the candies made above and reports CANDY_HEIGHT for each of them; for
        // another id it returns false and leaves the outputs untouched.
        g_appChainTxLookup.Set([this](const uint256& txid, CTransaction& tx, int32_t& nHeight) {
            const auto it = candyTxs.find(txid);
            if (it == candyTxs.end()) return false;
            tx = it->second;
            nHeight = CANDY_HEIGHT;
            return true;
        });
        CCandyScanSources sources;
        // The height is ignored, so an address has the same balance whichever block is asked for.
        sources.balanceAt = [this](int, const std::string& address, int64_t& nAmount) {
            const auto it = balances.find(address);
            if (it == balances.end()) return false;
            nAmount = it->second;
            return true;
        };
        SetCandyScanSources(sources);
        // Warm-up is a state of the whole process: the first setting ends it, and later ones find
        // it ended already.
        if (QueryRPCWarmup()) EndRPCWarmup();
        size_t count = 0;
        const CRPCCommand* commands = WalletRPCCommands(count);
        table = std::make_unique<CRPCCommandTable>(commands, count);
        // A borrowed pointer: the unique_ptr keeps ownership, so the destructor clears this global
        // before it frees the wallet.
        pwalletMain = wallet.get();
        params.setArray();
        params.push_back(assetId.ToHex());
        // One reply entry for each key and candy, 1,000 * 5 = 5,000 for the large claim. The cast
        // comes first so that the product is computed as size_t.
        nExpected = static_cast<size_t>(nKeys) * nCandies;
        fReady = true;
    }
    // Hooks and the wallet pointer go first, so nothing global still leads to the wallet when it
    // is freed. The wallet is freed while the database and coins cache are still in place, and
    // those two are detached last.
    ~GetCandySetting()
    {
        pwalletMain = nullptr;
        SetCandyScanSources(CCandyScanSources());
        g_appChainTxLookup.Reset();
        g_appRegistry.Reset();
        wallet.reset();
        {
            LockGuard<RecursiveMutex> lock(g_chainLock);
            g_pBlockIndexDB = nullptr;
            g_pChainStateCache = nullptr;
        }
        g_masternodeSync.ResetForTesting();
        ClearIndexChain();
        SelectFixedAddresses("main");
    }

    // Makes a transaction with one output and enters it in the coins cache as if mined at height
    // 1,680. Both candies and fee coins come from here.
    CTransaction ChainTx(const CTxOut& out)
    {
        CMutableTransaction m;
        m.nVersion = 103;
        // The counter gives every transaction its own input. Without it the five candies, whose
        // outputs are equal, would share one id and overwrite each other in candyTxs. The offset
        // keeps these numbers clear of the block numbers.
        m.vin.emplace_back(NumberedHash(0x100000 + nextId++, HASH_FILL), 0);
        m.vout = {out};
        const CTransaction tx(m);
        CCoinsEditHandle h = coins.EditNewCoins(tx.GetHash());
        h->FromTransaction(tx, BLOCKS - 20);
        return tx;
    }
    // The coin has to exist twice: in the coins cache, through ChainTx, and in the wallet, with a
    // block of the active chain named as its place.
    void AddCoin(const CTxOut& out)
    {
        const CTransaction tx = ChainTx(out);
        CWalletTx wtx(wallet.get(), tx);
        {
            // Held just for reading chainActive; the block is the one whose height ChainTx gave
            // the coin.
            LockGuard<RecursiveMutex> lock(g_chainLock);
            wtx.hashBlock = chainActive[BLOCKS - 20]->GetBlockHash();
        }
        wtx.nIndex = 1;
        (void)wallet->AddToWallet(wtx, true);
    }

    CBlockIndexDB db;
    CCoinsView base;
    // Keeps a pointer to base, so base must stay declared before it: members are destroyed in
    // reverse order.
    CCoinsViewCache coins{&base};
    CConnman connman;
    std::unique_ptr<CWallet> wallet;
    std::unique_ptr<CRPCCommandTable> table;
    std::map<uint256, CTransaction> candyTxs;
    std::map<std::string, int64_t> balances;
    uint256 assetId;
    UniValue params;
    size_t nExpected = 0;
    uint32_t nextId = 1;
    bool fReady = false;
};

// The setting is built before the loop, so key derivation and the index writes are not timed. Each
// pass is a full new claim by the same wallet, paid from fee coins that the set-up put aside.
void RunGetCandy(benchmark::State& state, int nKeys, int nCandies)
{
    GetCandySetting setting(nKeys, nCandies);
    if (!setting.fReady) {
        state.SkipWithError("set-up failed");
        return;
    }
    for (auto _ : state) {
        UniValue reply;
        // A failed command throws its error as a UniValue, which is turned into the skip message
        // here.
        try {
            reply = setting.table->Execute("getcandy", setting.params);
        } catch (const UniValue& error) {
            state.SkipWithError(("getcandy failed: " + error.write()).c_str());
            return;
        }
        // A shorter reply would mean less work than the benchmark's name promises, so its time is
        // not reported.
        if (reply.size() != setting.nExpected) {
            state.SkipWithError(("getcandy claimed " + std::to_string(reply.size())).c_str());
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * setting.nExpected);
}

void GetCandy_1000KeysFrom5Candies(benchmark::State& state) { RunGetCandy(state, 1000, 5); }
BENCHMARK(GetCandy_1000KeysFrom5Candies)->Unit(benchmark::kMillisecond)->Iterations(ITERATIONS);

/** The reference: one claim transaction, 200 keys from one candy. */
void GetCandy_200KeysFrom1Candy(benchmark::State& state) { RunGetCandy(state, 200, 1); }
BENCHMARK(GetCandy_200KeysFrom1Candy)->Unit(benchmark::kMillisecond)->Iterations(ITERATIONS);

// A steady clock, so that a change of the system time cannot distort a measured wait.
typedef std::chrono::steady_clock Clock;

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

/**
 * A block of a parent the node does not know: block acceptance takes the chain lock as its first
 * step, as for every block a peer or the producer hands over, and then refuses it, so each
 * iteration finds the chain as it was.
 */
CBlock UnknownParentBlock()
{
    CBlock block;
    block.nVersion = 4;
    // A number far above those of the chain and of ChainTx, so the hash matches no block entry.
    block.hashPrevBlock = NumberedHash(0x7fff0000, HASH_FILL);
    block.nTime = 1700000000;
    block.nBits = 0x207fffff;
    return block;
}

/** Iteration time: the block's wait from when getcandy holds the chain lock; getcandy's own time as a counter. */
void ProcessNewBlock_BehindGetCandy_1000KeysFrom5Candies(benchmark::State& state)
{
    GetCandySetting setting(1000, 5);
    if (!setting.fReady) {
        state.SkipWithError("set-up failed");
        return;
    }
    const CBlock block = UnknownParentBlock();
    double candyMs = 0, waitMs = 0;
    for (auto _ : state) {
        std::atomic<bool> fDone{false};
        std::string failure;
        Clock::duration candyTime{};
        // The claim needs a thread of its own, since this one has to arrive with the block
        // meanwhile. It captures locals by reference and is joined before they go out of scope and
        // before any return.
        std::thread claim([&] {
            const Clock::time_point start = Clock::now();
            // An exception leaving a thread function would end the process, so the error is
            // carried out as text.
            try {
                const UniValue reply = setting.table->Execute("getcandy", setting.params);
                if (reply.size() != setting.nExpected) failure = "getcandy claimed " + std::to_string(reply.size());
            } catch (const UniValue& error) {
                failure = "getcandy failed: " + error.write();
            }
            // candyTime and failure are plain variables; the main thread reads them after join,
            // which orders the accesses.
            candyTime = Clock::now() - start;
            fDone = true;
        });
        // The block comes while the claim runs: once the claim holds the chain lock.
        bool fHeld = false;
        // A successful try_lock means that the claim has not taken the lock yet, so it is given
        // back at once. This works because the probing thread does not hold the recursive lock
        // itself. fDone ends the loop if the claim finishes between two probes.
        while (!fDone && !fHeld) {
            if (g_chainLock.try_lock()) {
                g_chainLock.unlock();
                std::this_thread::yield();
            } else {
                fHeld = true;
            }
        }
        const Clock::time_point arrived = Clock::now();
        (void)ProcessNewBlock(Params(), &block, false, nullptr, nullptr);
        // Covers what was left of the claim's hold on the lock plus the refusal of the block; the
        // idle benchmark below shows the second part alone.
        const Clock::duration wait = Clock::now() - arrived;
        claim.join();
        if (!failure.empty() || !fHeld) {
            state.SkipWithError(failure.empty() ? "the claim ended before it was seen holding the chain lock" : failure.c_str());
            return;
        }
        // Manual time is given in seconds, while the two counters are averages in milliseconds.
        state.SetIterationTime(std::chrono::duration<double>(wait).count());
        candyMs += Milliseconds(candyTime);
        waitMs += Milliseconds(wait);
    }
    state.counters["getcandy_ms"] = candyMs / state.iterations();
    state.counters["block_wait_ms"] = waitMs / state.iterations();
}
BENCHMARK(ProcessNewBlock_BehindGetCandy_1000KeysFrom5Candies)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(ITERATIONS);

/** The reference: the same block with the same wallet and candies, the chain lock free. */
void ProcessNewBlock_IdleLock(benchmark::State& state)
{
    GetCandySetting setting(1000, 5);
    if (!setting.fReady) {
        state.SkipWithError("set-up failed");
        return;
    }
    const CBlock block = UnknownParentBlock();
    for (auto _ : state) {
        const Clock::time_point arrived = Clock::now();
        (void)ProcessNewBlock(Params(), &block, false, nullptr, nullptr);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - arrived).count());
    }
}
// The refused block uses up no fee coins, so this one can run more often than ITERATIONS.
BENCHMARK(ProcessNewBlock_IdleLock)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

} // namespace

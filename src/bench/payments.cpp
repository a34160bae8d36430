/*
 * Times the value and payee checks of a block against a store of 50,000 payment votes, and the
 * loading of that store from its cache file. Both benchmarks fill the global g_masternodePayments
 * with made-up votes, run their loop, and then put the store back. The store, the payment hooks
 * and the data directory belong to the whole process, so the clean-up at the end of each benchmark
 * has to run even after a failure.
 */
#include <consensus/chainparams.h>
#include <consensus/subsidy.h>
#include <masternode/payeechecks.h>
#include <masternode/paymenthooks.h>
#include <masternode/payments.h>
#include <node/chainstate.h>
#include <primitives/block.h>
#include <script/standard.h>
#include <util/args.h>
#include <util/datadir.h>
#include <util/logging.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>

namespace {

constexpr int FIRST_HEIGHT = 700000;
constexpr int HEIGHTS = 5000;
constexpr int VOTES_PER_HEIGHT = 10;
constexpr CAmount REWARD = 25 * ZELLS_PER_COIN;

CScript PayeeScript(int n)
{
    // Writes n into the first four bytes of the key id, low byte first, so different numbers give
    // different scripts: 700000 starts 60 AE 0A 00 and -700000 starts A0 51 F5 FF.
    std::vector<unsigned char> id(20, 0);
    for (int i = 0; i < 4; i++) id[i] = static_cast<unsigned char>(n >> (8 * i));
    return BuildScriptForDestination(CKeyID(blob160(id)));
}

/** Ten votes per height: seven for the elected payee, three for a rival. */
void FillStore(CMasternodePayments& store)
{
    // The made-up heights need no chain behind them: the lookup succeeds for every height with a
    // null hash.
    store.SetBlockHashLookup([](uint256& hash, int) {
        hash = uint256();
        return true;
    });
    for (int h = FIRST_HEIGHT; h < FIRST_HEIGHT + HEIGHTS; h++) {
        for (int v = 0; v < VOTES_PER_HEIGHT; v++) {
            uint256 txid;
            *reinterpret_cast<int32_t*>(txid.begin()) = v;
            // The voter's outpoint depends on v alone, so the same ten voters appear at every
            // height. Votes 0 to 6 name the payee of h; votes 7 to 9 name that of -h, which no
            // height in the range shares.
            CMasternodePaymentVote vote(CTxIn(COutPoint(txid, 0), CScript(), 0xFFFFFFFF), h, PayeeScript(v < 7 ? h : -h));
            vote.vchSig.assign(65, 0x1f);
            store.AddPaymentVote(vote);
        }
    }
}

void RestoreStore()
{
    g_masternodePayments.Clear();
    g_masternodePayments.SetBlockHashLookup([](uint256& hash, int nHeight) { return GetBlockHashAtHeight(hash, nHeight); });
}

/** A synced node with payment enforcement on, as the checks run for a block in the superblock era. */
void InstallSyncedEnforcingNode()
{
    UpdatePaymentHooks([](PaymentHooks& h) {
        h.syncStage = [] { return 999; };
        h.sporkActive = [](PaymentSpork s) { return s == PaymentSpork::PaymentEnforcement || s == PaymentSpork::SuperblocksEnabled; };
    });
}

void BM_PaymentChecksPerBlock(benchmark::State& state)
{
    SelectChainParams("main");
    g_logToConsole = false;
    g_logToFile = false;
    InstallSyncedEnforcingNode();
    g_masternodePayments.Clear();
    FillStore(g_masternodePayments);

    std::vector<CBlock> blocks;
    for (int i = 0; i < 64; i++) {
        // Steps of 77 spread the 64 blocks over the voted range: the last offset is 63 * 77 =
        // 4851, still below 5000, so no height repeats.
        const int h = FIRST_HEIGHT + (i * 77) % HEIGHTS;
        CMutableTransaction tx;
        tx.vin.resize(1);
        // The two outputs add up to exactly REWARD, and the masternode share goes to the payee
        // with seven of the ten votes at h.
        const CAmount nPay = GetMasternodePaymentAmount(h, REWARD);
        tx.vout.emplace_back(REWARD - nPay, PayeeScript(1 << 30), 0);
        tx.vout.emplace_back(nPay, PayeeScript(h), 0);
        CBlock block;
        block.vtx.emplace_back(tx);
        blocks.push_back(block);
    }
    size_t i = 0;
    std::string strError;
    for (auto _ : state) {
        const CBlock& block = blocks[i++ % blocks.size()];
        // The index was already advanced when the block was taken, hence i - 1. The formula must
        // match the one that built the blocks: on the second round i is 2, giving block 1 and
        // height 700077.
        const int h = FIRST_HEIGHT + static_cast<int>(((i - 1) % blocks.size()) * 77 % HEIGHTS);
        if (!IsBlockValueValid(block, h, REWARD, strError) || !IsBlockPayeeValid(block.vtx[0], h, REWARD)) {
            state.SkipWithError("a correctly paid block was refused");
            // Leaves by break, not return, so that the store and the hooks are still restored
            // below.
            break;
        }
    }
    RestoreStore();
    ResetPaymentHooks();
}
BENCHMARK(BM_PaymentChecksPerBlock)->Unit(benchmark::kMicrosecond);

void BM_PaymentsCacheLoad50000Votes(benchmark::State& state)
{
    SelectChainParams("main");
    g_logToConsole = false;
    g_logToFile = false;
    const boost::filesystem::path dir = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("vesk_bench_%%%%-%%%%");
    boost::filesystem::create_directories(dir);
    const std::string arg = "-datadir=" + dir.string();
    const char* argv[] = {"bench", arg.c_str()};
    ParseCommandLineOptions(2, argv);
    // Drops the remembered data directory, so that the next lookup takes the -datadir just parsed
    // and the cache file lands in the temporary directory.
    ResetDataDirectoryCache();

    g_masternodePayments.Clear();
    FillStore(g_masternodePayments);
    if (!DumpMasternodePaymentsCache()) state.SkipWithError("the cache file was not written");
    for (auto _ : state) {
        // Each load starts from an empty store; otherwise votes left from the round before could
        // hide a load that lost some.
        g_masternodePayments.Clear();
        if (!LoadMasternodePaymentsCache()) {
            state.SkipWithError("the cache file did not load");
            break;
        }
    }
    if (g_masternodePayments.ToString() != "Votes: 50000, Blocks: 5000") state.SkipWithError("the load lost votes");
    RestoreStore();
    boost::system::error_code ec;
    // With an error code passed in, a failed removal does not throw, and the options below are
    // still reset.
    boost::filesystem::remove_all(dir, ec);
    ParseCommandLineOptions(1, argv);
    ResetDataDirectoryCache();
}
BENCHMARK(BM_PaymentsCacheLoad50000Votes)->Unit(benchmark::kMillisecond);

} // namespace

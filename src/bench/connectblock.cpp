// Whole-block connection with 1, 8 and 15 script-check threads (the connecting thread
// included), the way the node runs it with -par: the global queue and its worker threads,
// ConnectBlock over a child view of the coins. The block spends 2,000 signed pay-to-key-hash
// outputs of one parent transaction, 1,000 transactions of two inputs each, so every spend
// edits the same 2,000-output coin entry.

#include <bench/elliptic_curve.h>
#include <consensus/chainparams.h>
#include <consensus/merkle.h>
#include <consensus/pow.h>
#include <consensus/validation.h>
#include <key/key.h>
#include <key/pubkey.h>
#include <node/blockcheck.h>
#include <node/chainstate.h>
#include <node/connectblock.h>
#include <node/scriptcheck.h>
#include <script/interpreter.h>
#include <script/sigcache.h>
#include <script/standard.h>
#include <storage/coins.h>
#include <util/sync.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <vector>

#include <boost/thread/thread.hpp>

namespace {

constexpr unsigned int BLOCK_INPUTS = 2000;
constexpr unsigned int INPUTS_PER_TX = 2;
constexpr unsigned int KEYS = 16;
const int THREAD_SETTINGS[] = {1, 8, 15};

struct ConnectFixture {
    CCoinsView empty;
    /** The chain state below the block: the parent transaction's outputs. */
    CCoinsViewCache base{&empty};
    uint256 hashGenesis, hashParent, hashBlock;
    CBlockIndex genesis, parent, index;
    CBlock block;

    ConnectFixture()
    {
        std::vector<CKey> keys(KEYS);
        std::vector<CScript> keyScripts;
        for (CKey& key : keys) {
            key.GenerateNew(true);
            keyScripts.push_back(BuildScriptForDestination(key.DerivePubKey().GetID()));
        }

        const CBlock& genesisBlock = Params().GenesisBlock();
        hashGenesis = genesisBlock.GetHash();
        genesis.pBlockHash = &hashGenesis;
        genesis.nTime = genesisBlock.nTime;
        genesis.nBits = genesisBlock.nBits;
        genesis.nVersion = genesisBlock.nVersion;
        hashParent = uint256();
        hashParent.begin()[0] = 1;
        parent.pBlockHash = &hashParent;
        parent.pprev = &genesis;
        parent.nHeight = 1;
        parent.nTime = genesis.nTime + 150;
        parent.nBits = genesis.nBits;
        parent.SetSkipPointer();

        CMutableTransaction funding;
        funding.nVersion = 1;
        funding.vin.emplace_back(COutPoint(uint256(), 7));
        funding.vin[0].prevout.hash.begin()[0] = 9;
        for (unsigned int n = 0; n < BLOCK_INPUTS; n++) funding.vout.emplace_back(1000000, keyScripts[n % KEYS]);
        const CTransaction fundingTx(funding);
        {
            CCoinsEditHandle coins = base.EditNewCoins(fundingTx.GetHash());
            coins->FromTransaction(fundingTx, parent.nHeight);
        }
        base.SetBestBlock(hashParent);

        block.nVersion = 1;
        block.hashPrevBlock = hashParent;
        block.nTime = parent.nTime + 150;
        block.nBits = parent.nBits;
        CMutableTransaction coinbase;
        coinbase.nVersion = 1;
        coinbase.vin.resize(1);
        coinbase.vin[0].scriptSig = CScript().PushInt64(2) << OP_0;
        coinbase.vout.emplace_back(1, keyScripts[0]);
        block.vtx.emplace_back(coinbase);
        for (unsigned int t = 0; t < BLOCK_INPUTS / INPUTS_PER_TX; t++) {
            CMutableTransaction m;
            m.nVersion = 1;
            for (unsigned int i = 0; i < INPUTS_PER_TX; i++) m.vin.emplace_back(fundingTx.GetHash(), t * INPUTS_PER_TX + i);
            m.vout.emplace_back(INPUTS_PER_TX * 1000000 - 10000, keyScripts[t % KEYS]);
            const CTransaction unsignedTx(m);
            for (unsigned int i = 0; i < INPUTS_PER_TX; i++) {
                const unsigned int owner = (t * INPUTS_PER_TX + i) % KEYS;
                const uint256 hash = ComputeSignatureHash(keyScripts[owner], unsignedTx, i, SIGHASH_ALL);
                std::vector<unsigned char> sig;
                keys[owner].SignDer(hash, sig);
                sig.push_back(SIGHASH_ALL);
                const CPubKey pub = keys[owner].DerivePubKey();
                m.vin[i].scriptSig = CScript() << sig << std::vector<unsigned char>(pub.begin(), pub.end());
            }
            block.vtx.emplace_back(m);
        }
        block.hashMerkleRoot = ComputeBlockMerkleRoot(block);
        while (TestProofOfWork(block.GetHash(), block.nBits, Params().GetConsensus()) != ProofOfWorkResult::VALID) ++block.nNonce;
        hashBlock = block.GetHash();

        index.pBlockHash = &hashBlock;
        index.pprev = &parent;
        index.nHeight = 2;
        index.nTime = block.nTime;
        index.nBits = block.nBits;
        index.nVersion = block.nVersion;
        index.SetSkipPointer();
        // Undo data already written and scripts once checked: the bench leaves the disk alone,
        // and connection still runs every check (a reconnection after a restart does the same).
        index.nStatus = BLOCK_HAVE_UNDO_DATA | BLOCK_VALID_SCRIPTS_CHECKED;
        index.nUndoDataPos = 8;
        // Connection follows acceptance, which checked the block once and marked it.
        CValidationState checkState;
        (void)CheckBlock(block, index.nHeight, checkState, true, true);
    }
};

ConnectFixture& Shared()
{
    EnsureEllipticCurve();
    SelectChainParams("regtest");
    static ConnectFixture fixture;
    return fixture;
}

double ProcessCpuSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

/** One connection of the block into a fresh child view; adds wall and processor seconds. */
bool ConnectOnce(ConnectFixture& f, double& wall, double& cpu)
{
    CCoinsViewCache view(&f.base);
    CValidationState state;
    const double c0 = ProcessCpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    bool fOk;
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        fOk = ConnectBlock(f.block, state, &f.index, view, false);
    }
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    cpu += ProcessCpuSeconds() - c0;
    return fOk && view.GetBestBlock() == f.hashBlock;
}

/**
 * The thread settings in alternating rounds, so that a change of load on the machine slows
 * them alike; each round starts the workers as start-up does and stops them by interruption.
 */
void ConnectBlock_2000P2PKHInputs_Par(benchmark::State& state)
{
    ConnectFixture& f = Shared();
    GetSignatureCache().Clear();
    const int nSavedThreads = g_nScriptCheckThreadCount;
    constexpr size_t SETTINGS = sizeof(THREAD_SETTINGS) / sizeof(THREAD_SETTINGS[0]);
    double wall[SETTINGS] = {}, cpu[SETTINGS] = {};
    bool fAllOk = true;
    constexpr int BLOCKS_PER_ROUND = 4;
    for (auto _ : state) {
        for (size_t s = 0; s < SETTINGS; s++) {
            g_nScriptCheckThreadCount = THREAD_SETTINGS[s];
            boost::thread_group workers;
            for (int i = 0; i < THREAD_SETTINGS[s] - 1; i++) workers.create_thread(&ScriptCheckThreadMain);
            for (int b = 0; b < BLOCKS_PER_ROUND; b++) fAllOk &= ConnectOnce(f, wall[s], cpu[s]);
            workers.interrupt_all();
            workers.join_all();
        }
    }
    g_nScriptCheckThreadCount = nSavedThreads;
    if (!fAllOk) state.SkipWithError("the block failed to connect");
    const double blocks = double(state.iterations()) * BLOCKS_PER_ROUND;
    for (size_t s = 0; s < SETTINGS; s++) {
        const std::string par = std::to_string(THREAD_SETTINGS[s]);
        state.counters["ms_per_block_par" + par] = 1000.0 * wall[s] / blocks;
        state.counters["busy_threads_par" + par] = cpu[s] / wall[s];
    }
    state.counters["par8_over_par1"] = wall[0] / wall[1];
    state.counters["par15_over_par8"] = wall[1] / wall[2];
}
BENCHMARK(ConnectBlock_2000P2PKHInputs_Par)->Unit(benchmark::kMillisecond)->MinTime(5.0);

} // namespace

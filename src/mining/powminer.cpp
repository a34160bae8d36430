#include <mining/powminer.h>

#include <consensus/chainparams.h>
#include <consensus/forkconsensus.h>
#include <consensus/pow.h>
#include <net/net.h>
#include <mempool/txmempool.h>
#include <node/activation.h>
#include <mining/blockassembler.h>
#include <mining/reservescript.h>
#include <node/chainstate.h>
#include <node/validationinterface.h>
#include <primitives/arith_uint256.h>
#include <primitives/block.h>
#include <primitives/serialize.h>
#include <util/logging.h>
#include <util/threadnames.h>
#include <util/time.h>

#include <boost/thread/thread.hpp>

#include <memory>
#include <stdexcept>
#include <thread>

namespace {

Mutex g_minerThreadsMutex;
std::unique_ptr<boost::thread_group> g_powMinerThreads GUARDED_BY(g_minerThreadsMutex);

std::string MoneyText(CAmount n)
{
    const CAmount abs = n < 0 ? -n : n;
    return FormatToString("%s%d.%08d", n < 0 ? "-" : "", abs / ZELLS_PER_COIN, abs % ZELLS_PER_COIN);
}

bool HasPeers(CConnman* connman) { return connman && connman->GetNodeCount(PEERS_ALL) > 0; }

bool MasternodeSynced()
{
    const auto f = g_powMinerHooks.Get(&CPowMinerHooks::masternodeSynced);
    return f && f();
}

void VeskMiner(const CChainParams& chainParams, CConnman* connman)
{
    WriteDebugLog("VeskMiner -- started\n");
    SetCurrentThreadPriority(THREAD_PRIORITY_LOWEST);
    SetCurrentThreadName("vesk-miner");
    uint32_t nExtraNonce = 0;
    std::shared_ptr<CReserveScript> coinbaseScript;
    GetValidationSignals().ProvideMiningScript(coinbaseScript);
    try {
        if (!coinbaseScript || coinbaseScript->reserveScript.empty())
            throw std::runtime_error("No coinbase script available (mining requires a wallet)");
        while (true) {
            // Mining alone would only build a fork nobody accepts.
            while (!MinerMayBuildBlock(chainParams, connman)) {
                boost::this_thread::sleep_for(boost::chrono::milliseconds(1000));
            }
            const uint32_t nPoolCounter = g_txMemPool.GetUpdateCounter();
            CBlockIndex* pindexPrev;
            {
                LockGuard<RecursiveMutex> lock(g_chainLock);
                pindexPrev = chainActive.Tip();
            }
            if (!pindexPrev || pindexPrev->nHeight + 1 >= g_nStartVPOSHeight) return;
            std::unique_ptr<CBlockCandidate> candidate = CreateNewBlock(chainParams, coinbaseScript->reserveScript);
            if (!candidate) {
                WriteDebugLog("VPOS_Warning:Keypool ran out, please call keypoolrefill before restarting the mining thread\n");
                return;
            }
            // A block from another thread may have come in since the tip was read.
            if (candidate->pindexPrev != pindexPrev) continue;
            CBlock& block = candidate->block;
            AdvanceExtraNonce(block, pindexPrev, nExtraNonce);
            WriteDebugLog(FormatToString("VeskMiner -- Running miner with %u transactions in block (%u bytes)\n",
                                         block.vtx.size(), GetSerializeSize(block, SER_NETWORK, TX_PROTOCOL_VERSION)));
            const int64_t nStart = GetTime();
            arith_uint256 target;
            target.SetFromCompact(block.nBits);
            while (true) {
                const uint256 hash = block.GetHash();
                bool fCheck = false;
                if (ArithFromUint256(hash) <= target) {
                    SetCurrentThreadPriority(THREAD_PRIORITY_NORMAL);
                    WriteDebugLog(FormatToString("VeskMiner:\n  proof-of-work found\n  hash: %s\n  target: %s\n", hash.ToHex(),
                                                 target.ToHex()));
                    ProcessBlockFound(block, chainParams);
                    SetCurrentThreadPriority(THREAD_PRIORITY_LOWEST);
                    coinbaseScript->KeepReservedScript();
                    if (chainParams.MineOnDemand()) throw boost::thread_interrupted();
                    fCheck = true;
                } else {
                    ++block.nNonce;
                    fCheck = (block.nNonce & 0xFF) == 0;
                }
                if (!fCheck) continue;
                boost::this_thread::interruption_point();
                if (chainParams.MiningNeedsPeers() && !HasPeers(connman)) break;
                if (block.nNonce >= 0xFFFF0000) break;
                if (g_txMemPool.GetUpdateCounter() != nPoolCounter && GetTime() - nStart > 60) break;
                {
                    LockGuard<RecursiveMutex> lock(g_chainLock);
                    if (pindexPrev != chainActive.Tip()) break;
                }
                if (RefreshBlockTime(block, chainParams.GetConsensus(), pindexPrev) < 0) break;
                if (chainParams.GetConsensus().fPowAllowMinDifficulty) target.SetFromCompact(block.nBits);
            }
        }
    } catch (const boost::thread_interrupted&) {
        WriteDebugLog("VeskMiner -- terminated\n");
        throw;
    } catch (const std::runtime_error& e) {
        WriteDebugLog(FormatToString("VeskMiner -- runtime error: %s\n", e.what()));
    }
}

} // namespace

CHookSlot<CPowMinerHooks> g_powMinerHooks{"PowMinerHooks", {RequiredHook("masternodeSynced", &CPowMinerHooks::masternodeSynced)}};

bool MinerMayBuildBlock(const CChainParams& chainParams, CConnman* connman)
{
    if (!chainParams.MiningNeedsPeers()) return true;
    return HasPeers(connman) && !InInitialBlockDownload() && MasternodeSynced();
}

bool ProcessBlockFound(const CBlock& block, const CChainParams& chainParams)
{
    WriteDebugLog(FormatToString("%s\n", block.ToString()));
    WriteDebugLog(FormatToString("generated %s\n", MoneyText(block.vtx[0].vout[0].nValue)));
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        if (!chainActive.Tip() || block.hashPrevBlock != chainActive.Tip()->GetBlockHash())
            return LogError("ProcessBlockFound -- generated block is stale");
    }
    GetValidationSignals().MinedBlockFound(block.GetHash());
    if (!ProcessOwnBlock(chainParams, &block))
        return LogError("ProcessBlockFound -- ProcessNewBlock() failed, block not accepted");
    return true;
}

void GeneratePelorinsByPow(bool fGenerate, int nThreads, const CChainParams& chainParams, CConnman* connman)
{
    LockGuard<Mutex> lock(g_minerThreadsMutex);
    if (nThreads < 0) nThreads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    if (g_powMinerThreads) {
        g_powMinerThreads->interrupt_all();
        g_powMinerThreads->join_all();
        g_powMinerThreads.reset();
    }
    if (nThreads == 0 || !fGenerate) return;
    g_powMinerThreads = std::make_unique<boost::thread_group>();
    for (int i = 0; i < nThreads; i++) {
        g_powMinerThreads->create_thread([&chainParams, connman] {
            try {
                VeskMiner(chainParams, connman);
            } catch (const boost::thread_interrupted&) {
            }
        });
    }
}

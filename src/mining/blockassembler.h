#ifndef VESK_MINING_BLOCKASSEMBLER_H
#define VESK_MINING_BLOCKASSEMBLER_H

#include <node/chainstate.h>
#include <primitives/amount.h>
#include <primitives/block.h>
#include <primitives/script.h>
#include <util/sync.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CBlockIndex;
class CChainParams;
class CValidationState;
struct ConsensusParams;

/** A block to work on, with each transaction's fee and signature operations by position. */
struct CBlockCandidate {
    CBlock block;
    /** The tip it was built on: the tip read again later may be another block already. */
    CBlockIndex* pindexPrev = nullptr;
    /** Entry 0, the coinbase's, is minus the fee sum. */
    std::vector<CAmount> txFees;
    std::vector<int64_t> txSigOps;
};

/** Transactions (without the coinbase) and the size estimate of the last candidate built. */
extern std::atomic<uint64_t> g_nLastBlockTx;
extern std::atomic<uint64_t> g_nLastBlockSize;

/** Defaults of the assembler's size options. */
static constexpr uint64_t DEFAULT_BLOCK_MAX_SIZE = 750000;
static constexpr uint64_t DEFAULT_BLOCK_PRIORITY_SIZE = 10000;
static constexpr uint64_t DEFAULT_BLOCK_MIN_SIZE = 0;
/** The assembler's options, which start-up reads once. */
struct CBlockAssemblerSettings {
    // -blockmaxsize, -blockprioritysize, -blockminsize, cut to 32 bits as they are read.
    uint64_t nBlockMaxSize = DEFAULT_BLOCK_MAX_SIZE;
    uint64_t nBlockPrioritySize = DEFAULT_BLOCK_PRIORITY_SIZE;
    uint64_t nBlockMinSize = DEFAULT_BLOCK_MIN_SIZE;
    bool fPrintPriority = false; // -printpriority
    /** -blockversion when given; a chain that mines on demand puts it in its candidates. */
    std::optional<int64_t> nBlockVersion;
};
void SetBlockAssemblerSettings(const CBlockAssemblerSettings& settings);
CBlockAssemblerSettings GetBlockAssemblerSettings();

/** Coin-age priority below which a transaction no longer counts as a priority item. */
static constexpr double PRIORITY_PHASE_FLOOR = 57600000.0;

/**
 * Adds the masternode or superblock payments to a new coinbase whose first output pays the whole
 * reward (coinbase, height, reward, masternode output out, superblock outputs out). The payment
 * code installs it; with none installed the coinbase keeps its single output.
 */
typedef std::function<void(CMutableTransaction&, int, CAmount, CTxOut&, std::vector<CTxOut>&)> BlockPaymentsFiller;
void SetBlockPaymentsFiller(BlockPaymentsFiller filler);

/**
 * The payee of a VPOS block's coinbase: the local masternode's collateral key. False (after its
 * own log line) when the local masternode is not in the list. The masternode code installs it.
 */
typedef std::function<bool(CScript&)> VposCoinbasePayee;
void SetVposCoinbasePayee(VposCoinbasePayee payee);

/**
 * Builds a candidate on the active tip paying scriptPubKeyIn. From the VPOS start height on the
 * coinbase pays the local masternode instead, the bits are 0 and the candidate is not tested
 * (the producer tests it once signed); null there without a listed local masternode. Throws std::runtime_error when the candidate
 * fails the block checks, which would mean the pool holds something a block may not. Takes the
 * (recursive) chain lock, then the pool's lock.
 */
std::unique_ptr<CBlockCandidate> CreateNewBlock(const CChainParams& chainParams, const CScript& scriptPubKeyIn);

/** A fresh coinbase input script (height, counter) and merkle root; the counter restarts on a new parent. */
void AdvanceExtraNonce(CBlock& block, const CBlockIndex* pindexPrev, uint32_t& nExtraNonce);

/** The larger block size and signature-operation limits ("zom0001") hold for the block after pindexPrev. */
bool LargeBlocksActive(const CBlockIndex* pindexPrev, const ConsensusParams& params) REQUIRES(g_chainLock);

/** Moves the block time up to max(median time past + 1, adjusted time); answers new minus old time. */
int64_t RefreshBlockTime(CBlockHead& block, const ConsensusParams& params, const CBlockIndex* pindexPrev);

/**
 * Every check a block on pindexPrev (the active tip) must pass, on a throw-away view; the proof
 * of work and the merkle root only when asked.
 */
bool TestBlockValidity(CValidationState& state, const CChainParams& chainParams, const CBlock& block,
                       CBlockIndex* pindexPrev, bool fCheckPOW, bool fCheckMerkleRoot) REQUIRES(g_chainLock);

#endif // VESK_MINING_BLOCKASSEMBLER_H

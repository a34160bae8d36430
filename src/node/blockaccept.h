#ifndef VESK_NODE_BLOCKACCEPT_H
#define VESK_NODE_BLOCKACCEPT_H

#include <node/blockstorage.h>
#include <node/flush.h>
#include <node/chainstate.h>
#include <primitives/block.h>

#include <cstdint>
#include <vector>

class CChainParams;
class CValidationState;

/** Least time between a VPOS-era header and its parent. */
extern const int32_t g_nAdjacentBlockInterval;
/** An unrequested block further than this above the active tip is not stored. */
static constexpr int MAX_UNREQUESTED_BLOCKS_AHEAD = 288;

/** The entry of the header, created linked to its parent (when known) with the work or nonce sum of its era. */
CBlockIndex* AddBlockIndexEntry(const CBlockHead& header) REQUIRES(g_chainLock);

/**
 * Admits one header into the block index. A known header succeeds at once (and fails as
 * "duplicate" when marked failed); a new one needs a known, valid parent, passes the header
 * checks, checkpoints and, in the VPOS era, the interval and sync-point rules. The entry, new
 * or known, is handed out through ppindex.
 */
bool AcceptBlockHeader(const CBlockHead& header, CValidationState& state, const CChainParams& chainParams,
                       CBlockIndex** ppindex = nullptr) REQUIRES(g_chainLock);

/** Whether state refused the header only for want of its parent, which this node has not seen: the
 *  block may be good, and its sender one that passes blocks on before their parents. */
bool AwaitsParent(const CBlockHead& header, const CValidationState& state) REQUIRES(g_chainLock);

/** The headers of one message in order; the first failure ends the run. Announces a new best header after. */
bool ProcessBlockHeaders(const std::vector<CBlockHead>& headers, CValidationState& state, const CChainParams& chainParams,
                         CBlockIndex** ppindex = nullptr) EXCLUDES(g_chainLock);

/** Announces the best header on both hubs when it changed since the last announcement. */
void SignalHeaderTip() EXCLUDES(g_chainLock);

/**
 * Admits a whole block: its header, whether it is worth storing (always when requested; else
 * only when new, with more work than the tip and not too far ahead), the block checks, the
 * write to a block file (or, with dbp, the booking of where it lies already) and the
 * bookkeeping that makes it a tip candidate. fNewBlock: it was checked for storing.
 */
bool AcceptBlock(const CBlock& block, CValidationState& state, const CChainParams& chainParams, CBlockIndex** ppindex,
                 bool fRequested, const CBlockDiskPosition* dbp, bool* fNewBlock) REQUIRES(g_chainLock);

/**
 * Records that the entry's data lies at pos; once every ancestor has data, the entry and the
 * descendants that waited for it get their transaction counts and sequence ids and become
 * candidates.
 */
bool ReceivedBlockTransactions(const CBlock& block, CValidationState& state, CBlockIndex* pindexNew,
                               const CBlockDiskPosition& pos) REQUIRES(g_chainLock);

#endif // VESK_NODE_BLOCKACCEPT_H

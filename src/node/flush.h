#ifndef VESK_NODE_FLUSH_H
#define VESK_NODE_FLUSH_H

#include <atomic>
#include <cstdint>
#include <functional>

class CValidationState;

// The chain state reaches the disk in a fixed order: block and undo files, then the changed
// file records and block-index entries in one synchronous batch, then the pruned files are
// deleted, then the coins cache is written, and last the wallets hear of the best chain.

/** How urgently the caller wants the chain state written. */
enum class FlushMode {
    FLUSH_NONE = 0,      // only when files were chosen for pruning
    FLUSH_IF_NEEDED = 1, // the coins cache is over its budget
    FLUSH_PERIODIC = 2,  // near the budget, or an interval has passed
    FLUSH_ALWAYS = 3,
};

/**
 * Height of the chain state the coins database last took whole in this run (-1 before the
 * first write): a stop before the next write restarts from there.
 */
extern std::atomic<int> g_nChainStateFlushedHeight;

/** Longest time between periodic index writes, and between best-chain notifications. */
static constexpr int64_t INDEX_WRITE_INTERVAL = 60 * 60;
/** Longest time between periodic writes of the coins cache. */
static constexpr int64_t COINS_FLUSH_INTERVAL = 24 * 60 * 60;
/** Free space demanded per cached coins entry before the cache is written. */
static constexpr uint64_t COINS_FLUSH_DISK_RESERVE_PER_ENTRY = 512;

/**
 * Writes what the mode makes due; false after an error put into the state. A failed write
 * is fatal: the node is stopped through the fatal-error path. Once a write of the coins cache
 * failed, the cache is gone and none is written again, so the database keeps the last state
 * written whole.
 */
bool FlushChainState(CValidationState& state, FlushMode mode);
/**
 * The block and undo files and the changed block-index entries, now, without the coins cache:
 * for a block this node made, which no peer may hold for it after a crash. The start-up
 * connects the blocks past the coins' best block again. False after an error put into the state.
 */
bool WriteBlockIndexNow(CValidationState& state);
/**
 * The changed block-index entries, now, without any sync: the block and undo records are already
 * with the system (written unbuffered), so a killed process loses neither; a power loss may lose
 * both until the next WriteBlockIndexNow. For runs of blocks made here, synced once per run.
 */
bool WriteBlockIndexToSystem(CValidationState& state);
/** Everything, now; the result is dropped (shutdown, statistics). */
void FlushChainStateAlways();
/** Asks for a prune check and flushes what it selects. */
void FlushChainStateForPruning();

/** Microseconds since 1970 the flush timers run on, in place of the clock (tests); empty restores it. */
typedef std::function<int64_t()> FlushClock;
void SetFlushClock(FlushClock clock);
/** Back to a fresh process: the timers unset and no failed coins write remembered. */
void ResetFlushState();

#endif // VESK_NODE_FLUSH_H

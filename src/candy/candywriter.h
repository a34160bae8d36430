#ifndef VESK_CANDY_CANDYWRITER_H
#define VESK_CANDY_CANDYWRITER_H

#include <candy/candytables.h>
#include <util/sync.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

class CBlockIndex;

/** The coin balance changes of one connected block, waiting for the writer. */
struct CChangeInfo {
    int32_t nHeight = 0;
    int32_t nLastCandyHeight = 0;
    int64_t nChangeAmount = 0;
    bool fCandy = false;
    std::map<std::string, int64_t> mapAddressAmount;
};

/** The writer takes the oldest entries once this many are queued, and leaves the newest DEPTH - 1. */
static constexpr size_t CHANGE_QUEUE_DEPTH = 20;
/** The most entries one commit of the writer applies. */
static constexpr size_t CHANGE_RUN_LIMIT = 100;
/**
 * Connection waits while this many are queued. The tables then trail the tip by at most
 * CAPACITY + RUN_LIMIT blocks, well below the day a candy waits before it can be claimed.
 */
static constexpr size_t CHANGE_QUEUE_CAPACITY = CHANGE_QUEUE_DEPTH + CHANGE_RUN_LIMIT;

extern Mutex cs_changeInfoList;
extern std::list<CChangeInfo> g_listChangeInfo GUARDED_BY(cs_changeInfoList);
/** The newest queued candy height, copied into each new entry. */
extern int g_nLastCandyHeight GUARDED_BY(cs_changeInfoList);

extern Mutex cs_candyHeightList;
/** Candy heights whose candy totals are still to be computed, ascending. */
extern std::vector<int> g_listCandyHeight GUARDED_BY(cs_candyHeightList);

/**
 * Queues a connected block's changes (the block connection hook). Waits while the queue is full;
 * a block at a queued height replaces that entry and the later ones; a block at a height the
 * tables already hold (a deep reorganisation) first takes the tables back to the block before it.
 * False is fatal for the connection.
 */
bool PutChangeInfoToList(const CBlockIndex& index, int64_t nChangeAmount, bool fCandy, const std::map<std::string, int64_t>& changes)
    EXCLUDES(cs_changeInfoList, cs_heightFiles);
/** The same for a height without an index entry; the hook and the tests meet here. */
bool PutChangeInfo(int32_t nHeight, int64_t nChangeAmount, bool fCandy, const std::map<std::string, int64_t>& changes)
    EXCLUDES(cs_changeInfoList, cs_heightFiles);

/** Takes the oldest entry once DEPTH wait; false while fewer do. */
bool TakeOldestChangeInfo(CChangeInfo& info, uint64_t& nGeneration) EXCLUDES(cs_changeInfoList);
/** Takes the oldest entries, at most nMost, leaving DEPTH - 1 queued; false while fewer than DEPTH wait. */
bool TakeChangeInfoRun(std::vector<CChangeInfo>& run, size_t nMost, uint64_t& nGeneration) EXCLUDES(cs_changeInfoList);
/**
 * Applies one entry to the tables: balances, the change file of its candy height, its detail
 * record, the candy height, the clean-up of old change files. Crash-safe: the new tables are
 * written aside and a commit record makes them current; a restart finishes a commit it finds.
 * False when the entry failed (it may be tried again); true also when a reorganisation since
 * nGeneration has made it void.
 */
bool WriteOneChangeInfo(const CChangeInfo& info, uint64_t nGeneration) EXCLUDES(cs_heightFiles, cs_candyHeightList);
/** The same for entries of consecutive heights, in one commit: one set of synced writes for all. */
bool WriteChangeInfoRun(const std::vector<CChangeInfo>& run, uint64_t nGeneration) EXCLUDES(cs_heightFiles, cs_candyHeightList);
/** Finishes a commit left by a stop; true when there was none or it is done. */
bool RecoverCandyTables() EXCLUDES(cs_heightFiles, cs_candyHeightList);
/** Takes the tables back so that detail.dat ends at nHeight (undoing the blocks above it). */
bool RollbackCandyTables(int32_t nHeight) EXCLUDES(cs_heightFiles, cs_candyHeightList);
/** The writer thread's body ("vesk-change"); ends when interrupted. */
void WriteChangeInfo();

/** Deletes the files "<n>.change" of the folder with n below the limit of this height. */
void CleanUpChangeFiles(int32_t nHeight, int32_t nLastCandyHeight);

/** Coin balance of an address at the end of a candy height, from the tables; amount preset to 0. */
bool GetAddressAmountByHeight(int nHeight, const std::string& address, int64_t& amount) EXCLUDES(cs_heightFiles);
/** Stored candy heights from nHeight on, ascending; false when nHeight is not one. */
bool GetChangeFileHeights(int nHeight, std::vector<int>& heights);
/** Makes the folder and detail.dat when missing, finishes a pending commit and checks the record heights. */
bool VerifyDetailFile();

#endif // VESK_CANDY_CANDYWRITER_H

#ifndef VESK_CANDY_CANDYSCAN_H
#define VESK_CANDY_CANDYSCAN_H

#include <app/records.h>
#include <primitives/transaction.h>
#include <primitives/uint256.h>
#include <util/sync.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CBlock;
namespace boost {
class thread_group;
}

// The list of candies this wallet can still claim. The all-candy scanner fills it once per
// process from every candy ever put; afterwards each new candy height adds its own candies.
// Entries found by a new candy height before the scan has finished wait in the pending list
// and are merged by the scan.

/** One candy the wallet can claim. */
struct CCandy_BlockTime_Info {
    uint256 assetId;
    CAssetData assetData;
    int64_t nCandyAmount = 0;
    uint16_t nCandyExpired = 0;
    COutPoint outpoint;
    int64_t nBlockTime = 0;
    int32_t nHeight = 0;
};
typedef std::vector<CCandy_BlockTime_Info> CCandy_BlockTime_InfoVec;

/** Up to this many listed entries the window is told of each new one. */
static constexpr size_t CANDY_NOTIFY_LIMIT = 20;

// Lock order: cs_pendingCandy before cs_availableCandy.
extern Mutex cs_pendingCandy;
extern Mutex cs_availableCandy ACQUIRED_AFTER(cs_pendingCandy);
/** Newest candy first. */
extern CCandy_BlockTime_InfoVec g_vAvailableCandy GUARDED_BY(cs_availableCandy);
extern CCandy_BlockTime_InfoVec g_vPendingCandy GUARDED_BY(cs_pendingCandy);
/** The scan has listed something; from then on new candies go straight to the available list. */
extern std::atomic<bool> g_fAllCandyInfoDone;

/**
 * What the scanner reads besides the registry and the chain. The wallet installs its address
 * list when it is loaded; without it there is no wallet and nothing is listed. The masternode
 * synchronisation installs its half-way test; without it there is nothing to wait for. The
 * balance lookup defaults to the candy tables.
 */
struct CCandyScanSources {
    std::function<void(std::vector<std::string>& addresses)> walletAddresses;
    std::function<bool()> syncHalfDone;
    std::function<bool(int nHeight, const std::string& address, int64_t& nAmount)> balanceAt;
    /** Only the graphical program is told of new entries. */
    bool fGraphical = false;
};
/**
 * Installs the sources. With a wallet the wallet part of a new candy height is installed as the
 * candy-height listener (SetCandyHeightListener); without one the listener is removed. Shutdown
 * installs empty sources once the candy threads have ended, before the wallet is deleted.
 */
void SetCandyScanSources(CCandyScanSources sources);
bool HasCandyWallet();
/** A wallet is there and the scan has not yet walked every put candy once (it may still wait for the sync). */
bool IsAllCandyScanPending();
/** Pending, and its first pass waits yet for the masternode sync to come halfway. */
bool IsAllCandyScanWaitingForSync();
void ResetAllCandyScanForTesting();

/** Whether a candy put at nCandyHeight for nMonths months can still be claimed at chain height nChainHeight. */
bool IsCandyClaimable(int32_t nCandyHeight, uint16_t nMonths, int32_t nChainHeight);
/**
 * The share of one address in a candy, when it counts: the address held at least one coin and
 * at most the total at the candy height, the share is at least 0.0001 of the asset's unit and
 * the address has not claimed this candy yet (in the chain or the pool).
 * pBalance, when given, gets the address's balance at the candy height.
 */
bool GetWalletCandyShare(const CCandy_BlockTime_Info& candy, int64_t nTotal, const std::string& address, int64_t& nShare,
                         int64_t* pBalance = nullptr);

/** Where one address stands with a candy: no share that counts, a share already claimed, or a share to claim. */
enum class CandyShareStatus { NONE, CLAIMED, OPEN };
/** GetWalletCandyShare's test with its two refusals told apart: nShare is set unless NONE. */
CandyShareStatus GetWalletCandyShareStatus(const CCandy_BlockTime_Info& candy, int64_t nTotal, const std::string& address,
                                           int64_t& nShare, int64_t* pBalance = nullptr);

/** One scan of every put candy; true when it listed at least one. */
bool GetAllCandyInfo();
/** Merges the pending entries into the available list; with fScanResult false they stay pending. */
void MergePendingCandy(bool fScanResult);
/**
 * The wallet part of a new candy height: waits for the chain lock, then lists the height's block
 * of the active chain; a block that pruning deleted is listed from the put-candy index. False at
 * once, nothing listed, for a height above the tip.
 */
bool ListWalletCandiesAtHeight(int nHeight, int64_t nTotal);
/**
 * Lists the candies the block puts up that the wallet can claim: into the pending list until the
 * scan has finished, then at the front of the available list.
 */
bool ListWalletCandiesOfBlock(const CBlock& block, int nHeight, int64_t nTotal);

/** The scanner thread's body ("vesk-get-allcandy"); runs once per process. */
void ThreadGetAllCandyInfo();
/** Starts the scanner in the group when a wallet is there; false (and nothing started) without. */
bool StartAllCandyScanner(boost::thread_group& group);

#endif // VESK_CANDY_CANDYSCAN_H

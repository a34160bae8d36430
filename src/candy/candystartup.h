#ifndef VESK_CANDY_CANDYSTARTUP_H
#define VESK_CANDY_CANDYSTARTUP_H

#include <cstdint>
#include <functional>
#include <string>

#include <primitives/uint256.h>
#include <util/sync.h>

namespace boost {
class thread_group;
}

/**
 * Hands block connection the change queue and the application check with the candy rules,
 * which read the pool's put-candy count through poolPutCandyCount.
 */
void InstallCandyHooks(std::function<unsigned int(const uint256&)> poolPutCandyCount);
/**
 * The start-up steps of the candy tables; false with the message for the user. With the chain
 * state rebuilt (or a reindex) the tables are dropped and rebuilt as its blocks connect again.
 */
bool InitCandyTablesAtStartup(bool fChainStateRebuilt, std::string& error);
/** Starts the writer ("vesk-change") and the candy-amount thread ("vesk-calculate-amount") in the group. */
void StartCandyThreads(boost::thread_group& group);
/**
 * Replaces the candy tables with the ones the program holds, forgets the stored candy totals
 * and heights above them and restarts the candy threads; the tables then catch up with the
 * chain from the carried ones. Holds the chain lock from the writer's stop on, so the caller
 * must not hold it (the amount thread is stopped first and may need it). False with the reason.
 */
bool ResetCandyHeight(std::string& error);
/**
 * The wallet's lock, which the reset takes right after the chain lock (the amount thread stopped
 * first, since its wallet part reads the wallet's addresses); null without a wallet. The wallet
 * sets it when it is loaded and clears it before it is deleted.
 */
void SetCandyResetWalletLock(RecursiveMutex* walletLock);

#endif // VESK_CANDY_CANDYSTARTUP_H

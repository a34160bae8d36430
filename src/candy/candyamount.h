#ifndef VESK_CANDY_CANDYAMOUNT_H
#define VESK_CANDY_CANDYAMOUNT_H

#include <cstdint>
#include <functional>

/** Rebuilds the list of candy heights whose totals are still to be computed (always true). */
bool LoadCandyHeightToList();
/** Queues every block of the active chain above the last detail record (start-up catch-up). */
bool LoadChangeInfoToList();
/**
 * The candy total of a candy height (coins created since the fork less the four filter
 * addresses' coins), from the detail records; stored once in the block-tree database, and the
 * height kept for the listener (TellCandyHeightListener). Never takes the chain lock. False
 * while the records do not reach the height.
 */
bool ComputeCandyTotal(int nHeight, int64_t& nTotal);
/**
 * Hands every height whose total was stored since the last call to the listener, once, in order;
 * a height above the tip stays for a later call, once the chain has got there.
 */
void TellCandyHeightListener();
/** Drops the queued totals of the heights above nHeight, whose stored totals a reset forgot. */
void ForgetUntoldTotalsAbove(int nHeight);
/** Stores the total of a candy height, then hands the new heights to the wallet's candy listing. */
bool GetChangeFilterAmount(int nHeight);
/** The wallet's part for a new candy height (installed by the wallet; none: nothing listed). */
void SetCandyHeightListener(std::function<void(int nHeight, int64_t nTotal)> listener);
/** The candy-amount thread's body ("vesk-calculate-amount"); ends when interrupted. */
void ThreadCalculateCandyAmount();

#endif // VESK_CANDY_CANDYAMOUNT_H

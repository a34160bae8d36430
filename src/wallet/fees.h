#ifndef VESK_WALLET_FEES_H
#define VESK_WALLET_FEES_H

// The wallet's fee settings, read once at start-up; the fee deployment moves the minimum and
// fallback rates that no option pins, and the user interface may set the first three.

#include <primitives/amount.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

class CTxMemPool;

static constexpr CAmount DEFAULT_TRANSACTION_FEE = 0;
static constexpr CAmount DEFAULT_FALLBACK_FEE = 20000;
static constexpr CAmount DEFAULT_TRANSACTION_MINFEE = 10000;
/** A single wallet transaction pays at most this in fees unless -maxtxfee says otherwise: one coin. */
static constexpr CAmount DEFAULT_TRANSACTION_MAXFEE = ZELLS_PER_COIN;
static constexpr unsigned int DEFAULT_TX_CONFIRM_TARGET = 2;
static constexpr bool DEFAULT_SEND_FREE_TRANSACTIONS = false;
/** Inputs the wallet signs carry this sequence: final for the lock time, no replacement. */
static constexpr uint32_t WALLET_INPUT_SEQUENCE = 0xFFFFFFFE;
/** Rounds of fee settling before a builder gives up: each round raises the fee, and a fee that
 *  never settles is a fault, not a reason to loop on. */
static constexpr int MAX_FEE_ROUNDS = 1000;
/** A free transaction is at most this large and at least this old in priority. */
static constexpr size_t MAX_FREE_TRANSACTION_CREATE_SIZE = 1000;
static constexpr double FREE_TRANSACTION_MIN_PRIORITY = 57600000.0;

/** -paytxfee (settxfee): the rate the user pays; 0 asks the estimate. */
extern std::atomic<CFeePerKb> userFeeRate;
extern std::atomic<CFeePerKb>& g_payTxFeeRate;
/** -txconfirmtarget: the blocks the estimate aims at. */
extern std::atomic<unsigned int> nTxConfirmTarget;
/** -sendfreetransactions. */
extern std::atomic<bool> fSendFreeTransactions;
/** -fallbackfee: the rate when there is no user rate and no estimate. */
extern std::atomic<CFeePerKb> g_walletFallbackFeeRate;
/** -mintxfee: the wallet never pays less than this rate. */
extern std::atomic<CFeePerKb> g_walletMinTxFeeRate;
/** -maxtxfee: the wallet never pays more than this in all. */
extern std::atomic<CAmount> g_nMaxTxFeeLimit;

/** The least fee for the size: the larger of the relay rate's and the wallet minimum rate's. */
CAmount ComputeRequiredFee(size_t nTxBytes);
/**
 * The fee for the size: the user's rate, else the pool's estimate for the target, else the
 * fallback rate; never below ComputeRequiredFee, never above the maximum fee.
 */
CAmount ComputeMinimumFee(size_t nTxBytes, unsigned int nConfirmTarget, const CTxMemPool& pool);

/**
 * Reads -paytxfee, -mintxfee, -fallbackfee, -maxtxfee, -txconfirmtarget and
 * -sendfreetransactions; false with the reason for an amount that does not parse or is out of
 * range. Options not given keep their defaults.
 */
bool ReadWalletFeeOptions(std::string& error);
/** Every setting back to its default (tests). */
void ResetWalletFeeSettings();

#endif // VESK_WALLET_FEES_H

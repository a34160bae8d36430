#ifndef VESK_NODE_TXVERIFY_H
#define VESK_NODE_TXVERIFY_H

#include <consensus/validation.h>
#include <node/scriptcheck.h>
#include <primitives/transaction.h>
#include <util/hookslot.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CBlockIndex;
class CCoinsEntry;
class CCoinsView;
class CCoinsViewCache;
class CTransactionUndo;
class CTxOut;

/** Coinbase outputs wait this many blocks while the spend height is at most g_nStartVPOSHeight. */
static constexpr int COINBASE_MATURITY = 100;
/** Coins of memory-pool transactions carry this height. */
static constexpr int32_t MEMPOOL_COINS_HEIGHT = 0x7FFFFFFF;

/**
 * The application layer's tests for candy claims, registered at start-up. A claim spends the
 * put-candy output that pays the candy address with an empty signature script; that output
 * stays in place for every later claim. With the table empty no input is a claim.
 */
struct CCandyClaimTests {
    /** Input nIn of tx claims from spent and is not script-checked. */
    bool (*IsUncheckedClaimInput)(const CTransaction& tx, unsigned int nIn, const CTxOut& spent) = nullptr;
    /** Spending the output through this input leaves it unspent, without an undo entry. */
    bool (*IsCandyPoolClaim)(const CTxIn& in, const CTxOut& spent) = nullptr;
};
extern CHookSlot<CCandyClaimTests> g_candyClaimTests;
/** The installed IsCandyPoolClaim; false while none is installed. */
bool IsCandyPoolClaimInput(const CTxIn& in, const CTxOut& spent);

/** Coinbase maturity in blocks for spends above the VPOS start: 100 blocks' worth of time. */
int32_t VposCoinbaseMaturity();
/** Whether a coinbase created at nCoinHeight may be spent in a block at nSpendHeight. */
bool IsMatureCoinbase(int32_t nCoinHeight, int32_t nSpendHeight);

/**
 * Whether the output of the coins record is still time-locked for a spend in the block at
 * nSpendHeight. The lock belongs to the output: its window and block-interval conversion come
 * from the version and height of the transaction that created it, never from the spender's.
 * A coin of the memory pool counts as created in the block at nSpendHeight.
 */
bool IsSpentOutputLocked(const CCoinsEntry& coins, const CTxOut& spent, int32_t nSpendHeight);

/** Signature operations of the pay-to-script-hash inputs' redeem scripts; every input must be in the view. */
unsigned int CountP2SHSigOps(const CTransaction& tx, const CCoinsViewCache& view);

/**
 * Inputs against the view: all present, coinbases mature at nSpendHeight (the height of the
 * block that would hold the transaction), no output still time-locked, coin value in covering
 * coin value out, fee in range. Asset amounts are balanced elsewhere. Missing inputs fail with
 * code 0 and an empty reason.
 */
bool CheckTxInputValues(const CTransaction& tx, CValidationState& state, const CCoinsViewCache& view, int32_t nSpendHeight);

/**
 * Input scripts of one transaction that were run and passed, each with the output script it
 * spent and the flags it ran under. A script check depends on these and the transaction alone,
 * so a later check of the same input, output script and flags would pass as well.
 */
struct CPassedScripts {
    struct Passed {
        unsigned int nIn;
        CScript scriptPubKey;
        unsigned int flags;
    };
    std::vector<Passed> inputs;

    bool Has(unsigned int nIn, const CScript& scriptPubKey, unsigned int flags) const;
};

/**
 * The value checks, then (with fScriptChecks) every input's script: run at once, or appended
 * to pvChecks for the check queue. A script that fails only under the standard flags beyond
 * the mandatory ones is refused as non-standard (code REJECT_NOT_STANDARD, no score). An input
 * pPassed (of this same transaction) has as passed with its spent script and these flags is
 * not run again.
 */
bool CheckInputs(const CTransaction& tx, CValidationState& state, const CCoinsViewCache& view, int32_t nSpendHeight,
                 bool fScriptChecks, unsigned int flags, bool fCacheStore, std::vector<InputScriptCheck>* pvChecks = nullptr,
                 const CPassedScripts* pPassed = nullptr);

/**
 * Spends the transaction's inputs in the view, recording them in txundo, and adds its outputs
 * at nHeight. The inputs must have been checked against the same view: a missing or spent
 * output stops the process.
 */
void ApplyTransactionToCoins(const CTransaction& tx, CValidationState& state, CCoinsViewCache& view, CTransactionUndo& txundo,
                             int32_t nHeight);
void ApplyTransactionToCoins(const CTransaction& tx, CValidationState& state, CCoinsViewCache& view, int32_t nHeight);

/** The base58 address of the output's standard destination on the selected network. */
bool GetTxOutAddress(const CTxOut& out, std::string* pAddress = nullptr);

/** Bounds cached by a memory-pool entry, valid while pMaxInputBlock stays in the active chain. */
struct CLockPoints {
    int32_t nHeight = 0;
    int64_t nTime = 0;
    const CBlockIndex* pMaxInputBlock = nullptr;
};

/**
 * Whether the transaction is final for the block after pTip (null: the first block). The time
 * is pTip's median time past with LOCKTIME_MEDIAN_TIME_PAST in flags, else the adjusted time;
 * negative flags count as none.
 */
bool IsFinalForNextBlock(const CTransaction& tx, const CBlockIndex* pTip, int flags = -1);

/**
 * The relative lock bounds (minimum height, minimum time; -1 each when nothing is locked) of
 * the transaction in a block built on pPrev, from the creation height of each spent coin.
 * Entries of disabled inputs are set to 0. The block may hold the transaction when its height
 * is above the first bound and pPrev's median time past is above the second.
 */
std::pair<int32_t, int64_t> ComputeSequenceLockBounds(const CTransaction& tx, int flags, std::vector<int32_t>& vPrevHeights,
                                                      const CBlockIndex& block);
bool SequenceLocksMet(const CBlockIndex& block, const std::pair<int32_t, int64_t>& bounds);

/**
 * Whether the relative locks let the transaction into the block after pTip, over view (the
 * memory pool overlaid on the chain state: pool coins carry MEMPOOL_COINS_HEIGHT). Fresh bounds
 * are stored in lp when given; with fUseExistingLockPoints they are read from lp instead.
 */
bool CheckSequenceLocks(const CTransaction& tx, int flags, const CBlockIndex* pTip, const CCoinsView& view,
                        CLockPoints* lp = nullptr, bool fUseExistingLockPoints = false);

#endif // VESK_NODE_TXVERIFY_H

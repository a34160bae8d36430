#ifndef VESK_PRIMITIVES_COINVALUE_H
#define VESK_PRIMITIVES_COINVALUE_H

#include <primitives/transaction.h>

/*
 * Which outputs' values count as coin, one reader per rule. The rules differ at the edges (a
 * reserve of exactly the 42 header bytes, a command no layer knows), and each is judged by every
 * node alike, so a caller asks the reader of the rule it applies and never restates one.
 */

/** The input check of blocks and of the pool: the value of a spent output that adds to the coin
 *  input sum. Only a parsed payload (a header and at least one body byte) can take it out. */
bool CountsAsCoinInput(const CTxOut& spent);

/** The pool's fee and the block's fee sum: every spent output but an asset one. */
bool CountsForPoolFee(const CTxOut& spent);

/** Instant-lock requests and mixing collaterals: a reserve of 42 bytes or more, without the
 *  "vpos" mark, counts only with a command of 100 to 103 or 300. */
bool CountsAsLockValue(const CTxOut& spent);

/** The reserve a masternode collateral may carry: none, the "vpos" mark, shorter than the header,
 *  or a plain transfer's remark (command 300). */
bool HasCollateralReserve(const CTxOut& out);

/** The wallet's coin: value that a spend of it can use, the input check and the pool's fee both
 *  counting it. Anything else is left out of balances and coin selection. */
bool IsSpendableCoin(const CTxOut& out);

#endif // VESK_PRIMITIVES_COINVALUE_H

#ifndef VESK_POLICY_RBF_H
#define VESK_POLICY_RBF_H

#include <primitives/transaction.h>
#include <primitives/uint256.h>

#include <vector>

/** Below this an input's sequence signals that its transaction may be replaced. */
static constexpr uint32_t MAX_BIP125_RBF_SEQUENCE = 0xFFFFFFFD;

/**
 * What the replaceability test needs from the memory pool; the pool implements it. Both calls
 * take the pool's re-entrant lock themselves; the caller of IsRBFOptIn already holds it, which
 * keeps the returned pointers valid.
 */
class CRBFPoolView
{
public:
    virtual ~CRBFPoolView() {}
    virtual bool HasTransaction(const uint256& hash) const = 0;
    /** Every in-pool ancestor of the pooled transaction, along the pool's own parent links,
     *  without count or size limits. */
    virtual void CollectAncestorTransactions(const uint256& hash, std::vector<const CTransaction*>& ancestors) const = 0;
};

/** Some input's sequence is below 0xFFFFFFFE. */
bool SignalsOptInRBF(const CTransaction& tx);

/**
 * The transaction, or one of its unconfirmed ancestors, signals replaceability. Throws
 * std::runtime_error for a transaction that is not in the pool.
 */
bool IsRBFOptIn(const CTransaction& tx, const CRBFPoolView& pool);

#endif // VESK_POLICY_RBF_H

#include <policy/rbf.h>

#include <stdexcept>

bool SignalsOptInRBF(const CTransaction& tx)
{
    for (const CTxIn& txin : tx.vin) {
        if (txin.nSequence <= MAX_BIP125_RBF_SEQUENCE) return true;
    }
    return false;
}

bool IsRBFOptIn(const CTransaction& tx, const CRBFPoolView& pool)
{
    if (SignalsOptInRBF(tx)) return true;
    // Ancestors are only known for pooled transactions; a guess either way would mislead.
    if (!pool.HasTransaction(tx.GetHash())) {
        throw std::runtime_error("Cannot determine RBF opt-in signal for non-mempool transaction\n");
    }
    std::vector<const CTransaction*> ancestors;
    pool.CollectAncestorTransactions(tx.GetHash(), ancestors);
    for (const CTransaction* ancestor : ancestors) {
        if (SignalsOptInRBF(*ancestor)) return true;
    }
    return false;
}

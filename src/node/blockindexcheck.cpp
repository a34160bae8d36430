/*
 * Walks the block tree depth first from the genesis and tests each entry against its ancestors,
 * the active chain, the tip candidates and the unlinked blocks. Entries link only to their parent,
 * so a temporary parent-to-children multimap supplies the way down. A set of path pointers
 * remembers the first ancestor with each shortcoming; they are set on the way down and cleared
 * when the walk climbs back past that ancestor. The chain lock is held from start to end, since
 * the walk reads shared state that must not change between two entries.
 */
#include <node/blockindexcheck.h>

#include <consensus/assert.h>
#include <consensus/chain.h>
#include <consensus/forkconsensus.h>
#include <consensus/params.h>
#include <node/chainstate.h>

#include <map>

// The failures name the invariant as written here, so a report points at the rule.
#define INDEX_ASSERT(expression, text) ((expression) ? (void)0 : ConsensusAssertionFailed(text, "validation", __LINE__))

void CheckBlockIndexConsistency(const ConsensusParams& params)
{
    if (!g_fCheckBlockIndexEnabled) return;
    LockGuard<RecursiveMutex> lock(g_chainLock);

    // During a reindex the genesis block may be known before it is connected.
    if (chainActive.Height() < 0) {
        // Without an active tip the index may be empty or hold one entry; the walk is skipped
        // because it compares entries with the tip.
        INDEX_ASSERT(mapBlockIndex.size() <= 1, "mapBlockIndex.size() <= 1");
        return;
    }

    // The genesis has no parent, so it is filed under the null key.
    std::multimap<CBlockIndex*, CBlockIndex*> forward;
    for (const auto& item : mapBlockIndex) forward.emplace(item.second->pprev, item.second);
    INDEX_ASSERT(forward.size() == mapBlockIndex.size(), "forward.size() == mapBlockIndex.size()");

    // Exactly one root may exist: the first test finds it, and stepping past it must reach the end
    // of the range.
    auto rangeGenesis = forward.equal_range(nullptr);
    INDEX_ASSERT(rangeGenesis.first != rangeGenesis.second, "rangeGenesis.first != rangeGenesis.second");
    CBlockIndex* pindex = rangeGenesis.first->second;
    ++rangeGenesis.first;
    INDEX_ASSERT(rangeGenesis.first == rangeGenesis.second, "rangeGenesis.first == rangeGenesis.second");

    const CBlockIndex* const pindexTip = chainActive.Tip();
    const bool fPruned = fHavePruned;
    size_t nNodes = 0;
    int nHeight = 0;
    // The first entry on the path from the genesis to pindex with each property.
    CBlockIndex* pindexFirstInvalid = nullptr;
    // Null means that no entry on the path, pindex included, lacks its data. In a chain A-B-C
    // where B alone lacks data, this is null at A and points to B at both B and C.
    CBlockIndex* pindexFirstMissing = nullptr;
    CBlockIndex* pindexFirstNeverProcessed = nullptr;
    CBlockIndex* pindexFirstNotTreeValid = nullptr;
    CBlockIndex* pindexFirstNotTransactionsValid = nullptr;
    CBlockIndex* pindexFirstNotChainValid = nullptr;
    CBlockIndex* pindexFirstNotScriptsValid = nullptr;

    while (pindex != nullptr) {
        nNodes++;
        const uint32_t nValidity = pindex->nStatus & BLOCK_VALID_MASK;
        const bool fHaveData = (pindex->nStatus & BLOCK_HAVE_DATA) != 0;
        if (!pindexFirstInvalid && (pindex->nStatus & BLOCK_FAILED_SELF)) pindexFirstInvalid = pindex;
        if (!pindexFirstMissing && !fHaveData) pindexFirstMissing = pindex;
        if (!pindexFirstNeverProcessed && pindex->nTx == 0) pindexFirstNeverProcessed = pindex;
        // The genesis is exempt from the validity levels, so these four pointers can first be set
        // at height 1.
        if (pindex->pprev) {
            if (!pindexFirstNotTreeValid && nValidity < BLOCK_VALID_LINKED) pindexFirstNotTreeValid = pindex;
            if (!pindexFirstNotTransactionsValid && nValidity < BLOCK_VALID_TRANSACTIONS) pindexFirstNotTransactionsValid = pindex;
            if (!pindexFirstNotChainValid && nValidity < BLOCK_VALID_CONNECTABLE) pindexFirstNotChainValid = pindex;
            if (!pindexFirstNotScriptsValid && nValidity < BLOCK_VALID_SCRIPTS_CHECKED) pindexFirstNotScriptsValid = pindex;
        }

        if (!pindex->pprev) {
            INDEX_ASSERT(pindex->GetBlockHash() == params.hashGenesisBlock,
                         "pindex->GetBlockHash() == consensusParams.hashGenesisBlock");
            INDEX_ASSERT(pindex == chainActive.Genesis(), "pindex == chainActive.Genesis()");
        }
        // nChainTx stays 0 until the block and all its ancestors have their transactions, and no
        // sequence number may be given before that.
        if (pindex->nChainTx == 0) INDEX_ASSERT(pindex->nSequenceId == 0, "pindex->nSequenceId == 0");
        if (!fPruned) {
            // Without pruning, data is present exactly for the blocks that were processed.
            INDEX_ASSERT(!fHaveData == (pindex->nTx == 0), "!(pindex->nStatus & BLOCK_HAVE_DATA) == (pindex->nTx == 0)");
            // Compares the entries themselves, so both shortcomings must begin at the same block.
            INDEX_ASSERT(pindexFirstMissing == pindexFirstNeverProcessed, "pindexFirstMissing == pindexFirstNeverProcessed");
        } else if (fHaveData) {
            // Pruning removes the data but leaves nTx, so just this direction still holds: data
            // implies a transaction count.
            INDEX_ASSERT(pindex->nTx > 0, "pindex->nTx > 0");
        }
        if (pindex->nStatus & BLOCK_HAVE_UNDO_DATA) INDEX_ASSERT(fHaveData, "pindex->nStatus & BLOCK_HAVE_DATA");
        INDEX_ASSERT((nValidity >= BLOCK_VALID_TRANSACTIONS) == (pindex->nTx > 0),
                     "((pindex->nStatus & BLOCK_VALID_MASK) >= BLOCK_VALID_TRANSACTIONS) == (pindex->nTx > 0)");
        // One ancestor with nTx 0 is enough to keep the sum at 0: a path with nTx 1, 0, 5 has
        // nChainTx 1, 0, 0.
        INDEX_ASSERT((pindexFirstNeverProcessed != nullptr) == (pindex->nChainTx == 0),
                     "(pindexFirstNeverProcessed != NULL) == (pindex->nChainTx == 0)");
        // For the genesis the pointer is null, so this also demands that its nChainTx is not 0.
        INDEX_ASSERT((pindexFirstNotTransactionsValid != nullptr) == (pindex->nChainTx == 0),
                     "(pindexFirstNotTransactionsValid != NULL) == (pindex->nChainTx == 0)");
        // The counter follows the steps of the walk, which checks the stored height independently
        // of the parent's field.
        INDEX_ASSERT(pindex->nHeight == nHeight, "pindex->nHeight == nHeight");
        // From the fork height on, chain work no longer orders blocks, so parent and child are
        // compared by the fork's rule.
        if (pindex->nHeight >= g_nStartVPOSHeight) {
            INDEX_ASSERT(pindex->pprev == nullptr || CompareBestChainActiveTime(pindex, pindex->pprev, true),
                         "pindex->pprev == NULL || CompareBestChainActiveTime(pindex, pindex->pprev, true)");
        } else {
            INDEX_ASSERT(pindex->pprev == nullptr || pindex->nChainWork >= pindex->pprev->nChainWork,
                         "pindex->pprev == NULL || pindex->nChainWork >= pindex->pprev->nChainWork");
        }
        // Heights 0 and 1 may lack a skip pointer; from 2 on it must lead to a lower height.
        INDEX_ASSERT(nHeight < 2 || (pindex->pskip && (pindex->pskip->nHeight < nHeight)),
                     "nHeight < 2 || (pindex->pskip && (pindex->pskip->nHeight < nHeight))");
        INDEX_ASSERT(pindexFirstNotTreeValid == nullptr, "pindexFirstNotTreeValid == NULL");
        // A block cannot have reached this level before its ancestors did, so none of them may
        // still be below it.
        if (nValidity >= BLOCK_VALID_CONNECTABLE) {
            INDEX_ASSERT(pindexFirstNotChainValid == nullptr, "pindexFirstNotChainValid == NULL");
        }
        if (nValidity >= BLOCK_VALID_SCRIPTS_CHECKED) {
            INDEX_ASSERT(pindexFirstNotScriptsValid == nullptr, "pindexFirstNotScriptsValid == NULL");
        }
        // A failure bit needs a cause: some entry on the path, or the entry itself, must carry
        // BLOCK_FAILED_SELF.
        if (pindexFirstInvalid == nullptr) {
            INDEX_ASSERT((pindex->nStatus & BLOCK_FAILED_MASK) == 0, "(pindex->nStatus & BLOCK_FAILED_MASK) == 0");
        }

        const bool fRanksBelowTip = CandidateRanksBelow(pindex, pindexTip);
        const bool fCandidate = setBlockIndexCandidates.count(pindex) != 0;
        // The tip must be a candidate even when pruning took the data of its ancestors; other
        // entries need the data of their whole path.
        if (!fRanksBelowTip && pindexFirstNeverProcessed == nullptr && pindexFirstInvalid == nullptr &&
            (pindexFirstMissing == nullptr || pindex == pindexTip)) {
            INDEX_ASSERT(fCandidate, "setBlockIndexCandidates.count(pindex)");
        }
        // An entry that ranks no lower than the tip but has a failed block or missing data on its
        // path falls under neither rule, so both answers pass.
        if (fRanksBelowTip || pindexFirstNeverProcessed != nullptr) {
            INDEX_ASSERT(!fCandidate, "setBlockIndexCandidates.count(pindex) == 0");
        }

        // Unlinked blocks are filed under their parent, and several children may share that key,
        // so the range is searched for this one.
        bool foundInUnlinked = false;
        for (auto range = mapBlocksUnlinked.equal_range(pindex->pprev); range.first != range.second; ++range.first) {
            INDEX_ASSERT(range.first->first == pindex->pprev, "rangeUnlinked.first->first == pindex->pprev");
            if (range.first->second == pindex) {
                foundInUnlinked = true;
                break;
            }
        }
        // The data came before that of an ancestor, so the block must be waiting under its parent
        // or it would not be picked up when the ancestor arrives.
        if (pindex->pprev && fHaveData && pindexFirstNeverProcessed != nullptr && pindexFirstInvalid == nullptr) {
            INDEX_ASSERT(foundInUnlinked, "foundInUnlinked");
        }
        if (!fHaveData) INDEX_ASSERT(!foundInUnlinked, "!foundInUnlinked");
        if (pindexFirstMissing == nullptr) INDEX_ASSERT(!foundInUnlinked, "!foundInUnlinked");
        if (pindex->pprev && fHaveData && pindexFirstNeverProcessed == nullptr && pindexFirstMissing != nullptr) {
            // Processed, but an ancestor's data is gone: only pruning removes data.
            INDEX_ASSERT(fPruned, "fHavePruned");
            // It could compete with the tip but is no candidate, so it must be kept among the
            // unlinked blocks.
            if (!fRanksBelowTip && !fCandidate && pindexFirstInvalid == nullptr) {
                INDEX_ASSERT(foundInUnlinked, "foundInUnlinked");
            }
        }

        // Depth first: the first child, else the next sibling of the nearest entry that has one.
        auto range = forward.equal_range(pindex);
        if (range.first != range.second) {
            pindex = range.first->second;
            nHeight++;
            continue;
        }
        // A leaf: climb until an entry with an unvisited sibling is found, forgetting each
        // shortcoming whose first entry is being left.
        while (pindex != nullptr) {
            if (pindex == pindexFirstInvalid) pindexFirstInvalid = nullptr;
            if (pindex == pindexFirstMissing) pindexFirstMissing = nullptr;
            if (pindex == pindexFirstNeverProcessed) pindexFirstNeverProcessed = nullptr;
            if (pindex == pindexFirstNotTreeValid) pindexFirstNotTreeValid = nullptr;
            if (pindex == pindexFirstNotTransactionsValid) pindexFirstNotTransactionsValid = nullptr;
            if (pindex == pindexFirstNotChainValid) pindexFirstNotChainValid = nullptr;
            if (pindex == pindexFirstNotScriptsValid) pindexFirstNotScriptsValid = nullptr;
            CBlockIndex* pindexPar = pindex->pprev;
            // The multimap keeps equal keys in a fixed order, so the entry after pindex in its
            // parent's range is the next unvisited sibling.
            auto rangePar = forward.equal_range(pindexPar);
            while (rangePar.first != rangePar.second && rangePar.first->second != pindex) ++rangePar.first;
            INDEX_ASSERT(rangePar.first != rangePar.second, "rangePar.first != rangePar.second");
            ++rangePar.first;
            if (rangePar.first != rangePar.second) {
                pindex = rangePar.first->second;
                // A sibling has the same height, so the counter stays as it is.
                break;
            }
            // Above the genesis this becomes null, which ends both loops.
            pindex = pindexPar;
            nHeight--;
        }
    }

    // Entries not reachable from the genesis, such as a loop of parent links, would leave the
    // count short.
    INDEX_ASSERT(nNodes == forward.size(), "nNodes == forward.size()");
}

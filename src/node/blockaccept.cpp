#include <node/blockaccept.h>

#include <consensus/chainparams.h>
#include <consensus/forkconsensus.h>
#include <consensus/pow.h>
#include <consensus/validation.h>
#include <node/blockcheck.h>
#include <node/blockindexcheck.h>
#include <node/checkpoints.h>
#include <node/validationinterface.h>
#include <util/logging.h>
#include <util/ui_interface.h>

#include <deque>
#include <stdexcept>
#include <string>

const int32_t g_nAdjacentBlockInterval = 28;

CBlockIndex* AddBlockIndexEntry(const CBlockHead& header)
{
    const uint256 hash = header.GetHash();
    BlockMap::iterator mi = mapBlockIndex.find(hash);
    if (mi != mapBlockIndex.end()) return mi->second;

    CBlockIndex* pindexNew = FindOrAddBlockIndex(hash);
    pindexNew->nVersion = header.nVersion;
    pindexNew->hashMerkleRoot = header.hashMerkleRoot;
    pindexNew->nTime = header.nTime;
    pindexNew->nBits = header.nBits;
    pindexNew->nNonce = header.nNonce;

    BlockMap::iterator mp = mapBlockIndex.find(header.hashPrevBlock);
    if (mp != mapBlockIndex.end()) {
        pindexNew->pprev = mp->second;
        pindexNew->nHeight = pindexNew->pprev->nHeight + 1;
        pindexNew->SetSkipPointer();
        pindexNew->fHashOfOwnFields = true;
    }
    const CBlockIndex* pprev = pindexNew->pprev;
    if (pindexNew->nHeight < g_nStartVPOSHeight) {
        pindexNew->nChainWork = (pprev ? pprev->nChainWork : arith_uint256(0)) + GetBlockWork(*pindexNew);
    } else {
        pindexNew->nChainNonceSum = (pprev ? pprev->nChainNonceSum : arith_uint256(0)) + arith_uint256(pindexNew->nNonce);
    }
    pindexNew->RaiseValidityTo(BLOCK_VALID_LINKED);

    // Each entry is weighed against the best header by the rule of its own era.
    if (pindexNew->nHeight < g_nStartVPOSHeight) {
        if (!pindexBestHeader || pindexBestHeader->nChainWork < pindexNew->nChainWork) pindexBestHeader = pindexNew;
    } else if (!pindexBestHeader || CompareBestChainActiveTime(pindexNew, pindexBestHeader, false)) {
        pindexBestHeader = pindexNew;
    }
    setBlockIndexToWrite.insert(pindexNew);
    return pindexNew;
}

bool AcceptBlockHeader(const CBlockHead& header, CValidationState& state, const CChainParams& chainParams,
                       CBlockIndex** ppindex)
{
    const uint256 hash = header.GetHash();
    if (hash != chainParams.GetConsensus().hashGenesisBlock) {
        BlockMap::iterator mi = mapBlockIndex.find(hash);
        if (mi != mapBlockIndex.end()) {
            if (ppindex) *ppindex = mi->second;
            if (mi->second->nStatus & BLOCK_FAILED_MASK) {
                LogError("%s: block is marked invalid", "AcceptBlockHeader");
                return state.SetInvalid(0, 0, "duplicate");
            }
            return true;
        }

        // The header's own work and time come before its parent: an orphan that fails them is
        // junk whatever its parent, and only one that passes them may wait for its parent.
        if (!CheckBlockHeader(header, state, true)) return false;

        BlockMap::iterator mp = mapBlockIndex.find(header.hashPrevBlock);
        if (mp == mapBlockIndex.end()) {
            // Peers decide how often this happens; the peer logic tells of it once per run.
            LogPrintCategory("net", "%s: prev block not found\n", "AcceptBlockHeader");
            return state.SetInvalid(10, 0, "bad-prevblk");
        }
        CBlockIndex* pindexPrev = mp->second;

        if (pindexPrev->nStatus & BLOCK_FAILED_MASK) {
            LogError("%s: prev block invalid", "AcceptBlockHeader");
            return state.SetInvalid(100, REJECT_INVALID_DATA, "bad-prevblk");
        }
        if (g_fUseCheckpoints && !CheckIndexAgainstCheckpoint(pindexPrev, state, chainParams)) {
            return LogError("%s: CheckIndexAgainstCheckpoint(): %s", "AcceptBlockHeader", state.GetRejectReason());
        }
        if (pindexPrev->nHeight >= g_nStartVPOSHeight) {
            const int nHeight = pindexPrev->nHeight + 1;
            const int64_t nBlockTime = header.GetBlockTime();
            const int64_t nPrevTime = pindexPrev->GetBlockTime();
            if (nBlockTime - nPrevTime < g_nAdjacentBlockInterval) {
                LogError("VPOS_Warning AcceptBlockHeader():Adjacent block interval invalid, nHeight:%d, blocktime:%lld, pindexPrevblocktime:%lld, g_nAdjacentBlockInterval:%d\n",
                         nHeight, static_cast<long long>(nBlockTime), static_cast<long long>(nPrevTime), g_nAdjacentBlockInterval);
                return state.SetInvalid(100, REJECT_INVALID_DATA, "bad-prevblk");
            }
            // No active chain yet means no sync point either.
            if (chainActive.Tip() && !CheckVposSyncHeight(nHeight)) {
                LogError("%s: VPOS_Error AcceptBlockHeader(): checksync fail, block height:%d, chain active height:%d",
                         "AcceptBlockHeader", nHeight, chainActive.Height());
                return state.SetInvalid(10, REJECT_INVALID_DATA, "bad-prevblk");
            }
        }
        if (!ContextualCheckBlockHeader(header, state, pindexPrev)) return false;
    }

    CBlockIndex* pindex = AddBlockIndexEntry(header);
    if (ppindex) *ppindex = pindex;
    CheckBlockIndexConsistency(chainParams.GetConsensus());
    GetValidationSignals().AcceptedBlockHeader(pindex);
    return true;
}

bool AwaitsParent(const CBlockHead& header, const CValidationState& state)
{
    return state.GetRejectReason() == "bad-prevblk" && mapBlockIndex.count(header.hashPrevBlock) == 0;
}

bool ProcessBlockHeaders(const std::vector<CBlockHead>& headers, CValidationState& state, const CChainParams& chainParams,
                         CBlockIndex** ppindex)
{
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        for (const CBlockHead& header : headers) {
            if (!AcceptBlockHeader(header, state, chainParams, ppindex)) return false;
        }
    }
    SignalHeaderTip();
    return true;
}

void SignalHeaderTip()
{
    const CBlockIndex* pindexHeader = nullptr;
    bool fInitialDownload = false;
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        if (pindexBestHeader == pindexHeaderTipAnnounced) return;
        pindexHeaderTipAnnounced = pindexBestHeader;
        pindexHeader = pindexBestHeader;
        fInitialDownload = InInitialBlockDownload();
    }
    // Outside the chain lock, so that listeners may take it.
    g_clientNotifier.HeaderTipUpdated(fInitialDownload, pindexHeader);
    GetValidationSignals().NotifyHeaderTip(pindexHeader, fInitialDownload);
}

bool ReceivedBlockTransactions(const CBlock& block, CValidationState&, CBlockIndex* pindexNew, const CBlockDiskPosition& pos)
{
    pindexNew->nTx = static_cast<uint32_t>(block.vtx.size());
    pindexNew->nChainTx = 0;
    pindexNew->nFile = pos.nFile;
    pindexNew->nBlockDataPos = pos.nPos;
    pindexNew->nUndoDataPos = 0;
    pindexNew->nStatus |= BLOCK_HAVE_DATA;
    pindexNew->RaiseValidityTo(BLOCK_VALID_TRANSACTIONS);
    setBlockIndexToWrite.insert(pindexNew);

    if (!pindexNew->pprev || pindexNew->pprev->nChainTx) {
        // Every ancestor has its data: this entry and the descendants that waited for it can be tips.
        std::deque<CBlockIndex*> queue;
        queue.push_back(pindexNew);
        while (!queue.empty()) {
            CBlockIndex* pindex = queue.front();
            queue.pop_front();
            pindex->nChainTx = (pindex->pprev ? pindex->pprev->nChainTx : 0) + pindex->nTx;
            {
                LockGuard<RecursiveMutex> lock(g_blockSequenceLock);
                pindex->nSequenceId = g_nNextBlockSequence++;
            }
            if (!chainActive.Tip() || !CandidateRanksBelow(pindex, chainActive.Tip())) {
                setBlockIndexCandidates.insert(pindex);
            }
            auto range = mapBlocksUnlinked.equal_range(pindex);
            for (auto it = range.first; it != range.second; ++it) queue.push_back(it->second);
            mapBlocksUnlinked.erase(range.first, range.second);
        }
    } else if (pindexNew->pprev->IsValidUpTo(BLOCK_VALID_LINKED)) {
        mapBlocksUnlinked.insert(std::make_pair(pindexNew->pprev, pindexNew));
    }
    return true;
}

// Storing a block, apart from the header and index bookkeeping: only this part needs the block files.

bool AcceptBlock(const CBlock& block, CValidationState& state, const CChainParams& chainParams, CBlockIndex** ppindex,
                 bool fRequested, const CBlockDiskPosition* dbp, bool* fNewBlock)
{
    if (fNewBlock) *fNewBlock = false;
    CBlockIndex* pindexDummy = nullptr;
    CBlockIndex*& pindex = ppindex ? *ppindex : pindexDummy;
    if (!AcceptBlockHeader(block, state, chainParams, &pindex)) return false;

    const bool fAlreadyHave = pindex->nStatus & BLOCK_HAVE_DATA;
    const CBlockIndex* tip = chainActive.Tip();
    bool fHasMoreWork = true;
    if (tip) {
        fHasMoreWork = pindex->nHeight >= g_nStartVPOSHeight ? CompareBestChainActiveTime(pindex, tip, false)
                                                             : pindex->nChainWork > tip->nChainWork;
    }
    const bool fTooFarAhead = pindex->nHeight > chainActive.Height() + MAX_UNREQUESTED_BLOCKS_AHEAD;
    if (fAlreadyHave) return true;
    if (!fRequested) {
        // Data stored once and pruned since, or a block that cannot help: not worth the disk.
        if (pindex->nTx != 0) return true;
        if (!fHasMoreWork) return true;
        if (fTooFarAhead) return true;
    }
    if (fNewBlock) *fNewBlock = true;

    if (!CheckBlock(block, pindex->nHeight, state) || !ContextualCheckBlock(block, state, pindex->pprev)) {
        // A damaged copy of a good block must not condemn the block itself.
        if (state.IsInvalid() && !state.CorruptionPossible()) {
            pindex->nStatus |= BLOCK_FAILED_SELF;
            setBlockIndexToWrite.insert(pindex);
        }
        return false;
    }

    try {
        const unsigned int nBlockSize = static_cast<unsigned int>(ComputeBlockSerializedSize(block));
        CBlockDiskPosition blockPos;
        if (dbp) blockPos = *dbp;
        if (!FindBlockPos(state, blockPos, nBlockSize + 8, static_cast<unsigned int>(pindex->nHeight),
                          static_cast<uint64_t>(block.GetBlockTime()), dbp != nullptr)) {
            return LogError("AcceptBlock(): FindBlockPos failed");
        }
        if (!dbp && !WriteBlockToDisk(block, blockPos, chainParams.MessageStart())) {
            return ReportFatalErrorToState(state, "Failed to write block");
        }
        if (!ReceivedBlockTransactions(block, state, pindex, blockPos)) {
            return LogError("AcceptBlock(): ReceivedBlockTransactions failed");
        }
    } catch (const std::runtime_error& e) {
        return ReportFatalErrorToState(state, std::string("System error: ") + e.what());
    }

    if (fCheckForPruneFiles) {
        // Lets pruning go ahead; the block is stored whatever the flush says.
        CValidationState flushState;
        FlushChainState(flushState, FlushMode::FLUSH_NONE);
    }
    return true;
}

#include <node/blockaccept.h>

#include <consensus/chainparams.h>
#include <consensus/forkconsensus.h>
#include <consensus/validation.h>
#include <node/blockcheck.h>
#include <util/logging.h>

#include <stdexcept>
#include <string>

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

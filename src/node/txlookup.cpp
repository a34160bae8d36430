#include <node/txlookup.h>

#include <consensus/chain.h>
#include <node/blockstorage.h>
#include <node/chainstate.h>
#include <primitives/block.h>
#include <primitives/streams.h>
#include <primitives/transaction.h>
#include <storage/blocktree.h>
#include <storage/coins.h>
#include <util/clientversion.h>
#include <util/logging.h>

#include <exception>
#include <ios>
#include <utility>

CHookSlot<PoolTransactionLookup> g_poolTransactionLookup{"PoolTransactionLookup",
                                                         {RequiredHook<PoolTransactionLookup>("transaction")}};

namespace {
bool LookInPool(const uint256& txid, CTransaction& tx)
{
    const PoolTransactionLookup lookup = g_poolTransactionLookup.Get();
    return lookup && lookup(txid, tx);
}
} // namespace

bool GetTransaction(const uint256& txid, CTransaction& txOut, const ConsensusParams& params, uint256& hashBlock,
                    bool fAllowSlow)
{
    // The chain lock is taken only where the chain is asked which block holds the transaction;
    // the pool, the index and the block files are read without it, so that a large read never
    // holds up block connection.
    if (LookInPool(txid, txOut)) return true;

    if (g_fTxIndexEnabled && g_pBlockIndexDB) {
        CTxDiskPosition postx;
        if (g_pBlockIndexDB->ReadTxPosition(txid, postx)) {
            CAutoFile file(OpenBlockFile(CBlockDiskPosition(postx.nFile, postx.nBlockPos)), SER_DISK,
                           NODE_CLIENT_VERSION);
            if (file.IsNull()) return LogError("%s: OpenBlockFile failed", "GetTransaction");
            CBlockHead header;
            try {
                file >> header;
                if (fseek(file.Get(), static_cast<long>(postx.nTxOffset), SEEK_CUR) != 0) {
                    throw std::ios_base::failure("fseek failed");
                }
                file >> txOut;
            } catch (const std::exception& e) {
                return LogError("%s: Deserialize or I/O error - %s", "GetTransaction", e.what());
            }
            hashBlock = header.GetHash();
            if (txOut.GetHash() != txid) return LogError("%s: txid mismatch", "GetTransaction");
            return true;
        }
    }

    if (fAllowSlow && g_pChainStateCache) {
        const CBlockIndex* pindex = nullptr;
        {
            LockGuard<RecursiveMutex> lock(g_chainLock);
            const CCoinsEntry* coins = g_pChainStateCache->PeekCoins(txid);
            const int nHeight = coins ? coins->nTxHeight : 0;
            if (nHeight > 0 && nHeight <= chainActive.Height()) pindex = chainActive[nHeight];
        }
        // Index entries live as long as the node; the read takes the entry's position under the lock.
        CBlock block;
        if (pindex && ReadBlockFromDisk(block, pindex, params)) {
            for (const CTransaction& tx : block.vtx) {
                if (tx.GetHash() == txid) {
                    txOut = tx;
                    hashBlock = pindex->GetBlockHash();
                    return true;
                }
            }
        }
    }
    return false;
}

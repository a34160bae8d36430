#include <node/txlookup.h>

#include <consensus/chain.h>
#include <consensus/forkconsensus.h>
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
#include <string>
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

namespace {

enum class IndexRead { NO_RECORD, FOUND, FAILED };

/** The transaction at its position in the transaction index, with the hash of its block. */
IndexRead ReadIndexedTransaction(const uint256& txid, CTransaction& txOut, uint256& hashBlock)
{
    CTxDiskPosition postx;
    if (!g_fTxIndexEnabled || !g_pBlockIndexDB || !g_pBlockIndexDB->ReadTxPosition(txid, postx)) return IndexRead::NO_RECORD;
    const auto fail = [](const char* what) {
        LogError("%s: %s", "GetTransaction", what);
        return IndexRead::FAILED;
    };
    CAutoFile file(OpenBlockFile(CBlockDiskPosition(postx.nFile, postx.nBlockPos)), SER_DISK, NODE_CLIENT_VERSION);
    if (file.IsNull()) return fail("OpenBlockFile failed");
    CBlockHead header;
    try {
        file >> header;
        if (fseek(file.Get(), static_cast<long>(postx.nTxOffset), SEEK_CUR) != 0) {
            throw std::ios_base::failure("fseek failed");
        }
        file >> txOut;
    } catch (const std::exception& e) {
        return fail(("Deserialize or I/O error - " + std::string(e.what())).c_str());
    }
    hashBlock = header.GetHash();
    if (txOut.GetHash() != txid) return fail("txid mismatch");
    return IndexRead::FOUND;
}

/** The active block at the height of the transaction's unspent outputs; null when it has none. */
const CBlockIndex* BlockOfUnspentOutputs(const uint256& txid, int32_t* pVersion) REQUIRES(g_chainLock)
{
    if (!g_pChainStateCache) return nullptr;
    const CCoinsEntry* coins = g_pChainStateCache->PeekCoins(txid);
    const int nHeight = coins ? coins->nTxHeight : 0;
    if (nHeight <= 0 || nHeight > chainActive.Height()) return nullptr;
    if (pVersion) *pVersion = coins->nTxVersion;
    return chainActive[nHeight];
}

} // namespace

bool GetTransaction(const uint256& txid, CTransaction& txOut, const ConsensusParams& params, uint256& hashBlock,
                    bool fAllowSlow)
{
    // The chain lock is taken only where the chain is asked which block holds the transaction;
    // the pool, the index and the block files are read without it, so that a large read never
    // holds up block connection.
    if (LookInPool(txid, txOut)) return true;
    // A record that cannot be read is an error of the index; the coins are not asked instead.
    const IndexRead indexed = ReadIndexedTransaction(txid, txOut, hashBlock);
    if (indexed != IndexRead::NO_RECORD) return indexed == IndexRead::FOUND;

    if (fAllowSlow) {
        const CBlockIndex* pindex = nullptr;
        {
            LockGuard<RecursiveMutex> lock(g_chainLock);
            pindex = BlockOfUnspentOutputs(txid, nullptr);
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

int32_t GetTransactionBlockHeightIn(const uint256& hashBlock)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    const BlockMap::const_iterator it = hashBlock.IsNull() ? mapBlockIndex.end() : mapBlockIndex.find(hashBlock);
    return it != mapBlockIndex.end() && it->second ? it->second->nHeight : g_nChainHeight.load() + 1;
}

int32_t GetTransactionBlockHeight(const uint256& txid, uint256* pHashBlock, int32_t* pVersion)
{
    CTransaction tx;
    uint256 hashBlock;
    int32_t nVersion = 0;
    if (LookInPool(txid, tx)) return g_nChainHeight.load() + 1;
    const IndexRead indexed = ReadIndexedTransaction(txid, tx, hashBlock);
    if (indexed == IndexRead::FAILED) return g_nChainHeight.load() + 1;
    if (indexed == IndexRead::FOUND) {
        nVersion = tx.nVersion;
    } else {
        // The coins tell the block without reading it: the lookup by the block's contents would
        // fail once pruning has deleted its file.
        LockGuard<RecursiveMutex> lock(g_chainLock);
        if (const CBlockIndex* pindex = BlockOfUnspentOutputs(txid, &nVersion)) hashBlock = pindex->GetBlockHash();
    }
    if (hashBlock.IsNull()) return g_nChainHeight.load() + 1;
    if (pVersion) *pVersion = nVersion;
    LockGuard<RecursiveMutex> lock(g_chainLock);
    const BlockMap::const_iterator it = mapBlockIndex.find(hashBlock);
    if (it == mapBlockIndex.end() || !it->second) return g_nChainHeight.load() + 1;
    if (pHashBlock) *pHashBlock = hashBlock;
    return it->second->nHeight;
}

bool IsTxOutLockedByTxid(const uint256& txid, const CTxOut& out)
{
    int32_t nVersion = 0;
    const int32_t nHeight = GetTransactionBlockHeight(txid, nullptr, &nVersion);
    return IsTxOutLocked(nHeight, out, nVersion);
}

int32_t GetLockMonth(const uint256& txid, const CTxOut& out)
{
    // An output without a lock needs no lookup.
    if (out.nUnlockedHeight <= 0) return 0;
    int32_t nVersion = 0;
    const int32_t nHeight = GetTransactionBlockHeight(txid, nullptr, &nVersion);
    return GetLockMonth(nHeight, out, nVersion);
}

/*
 * Builds the in-memory block index from the block-tree database at start-up, sets up the genesis
 * block for a chain that has none, and can empty the whole state again. Loading reads the block
 * file records first, since their counts size the map, then the stored entries, whose sums,
 * candidates and links are worked out from parent to child. The active tip comes last, from the
 * best block of the coins. InitBlockIndex does its work when the active chain still has no genesis
 * afterwards. These steps run under the chain lock, with the block file lock taken inside it.
 */
#include <node/blockindexload.h>

#include <consensus/chainparams.h>
#include <consensus/checkpoints.h>
#include <consensus/forkconsensus.h>
#include <consensus/pow.h>
#include <consensus/validation.h>
#include <node/poolhooks.h>
#include <node/activation.h>
#include <node/blockaccept.h>
#include <node/blockcheck.h>
#include <node/blockstorage.h>
#include <node/disconnect.h>
#include <node/flush.h>
#include <storage/blocktree.h>
#include <storage/coins.h>
#include <util/args.h>
#include <util/logging.h>
#include <util/time.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include <boost/thread/thread.hpp>

// These names are keys in the block-tree database, so a changed name no longer finds the value an
// existing database holds. The names listed in INDEX_FLAGS also serve as command-line options with
// a dash in front.
const char* const DB_FLAG_TXINDEX = "txindex";
const char* const DB_FLAG_ADDRESSINDEX = "addressindex";
const char* const DB_FLAG_TIMESTAMPINDEX = "timestampindex";
const char* const DB_FLAG_SPENTINDEX = "spentindex";
const char* const DB_FLAG_PRUNEDBLOCKFILES = "prunedblockfiles";
const char* const DB_FLAG_CHAINSTATEREBUILD = "chainstaterebuild";

namespace {

// Ties a stored flag to the global switch it controls, so that loading and first set-up can treat
// the optional indexes alike.
struct IndexFlag {
    const char* name;
    std::atomic<bool>* flag;
    // Applies when InitBlockIndex finds no command-line option; loading does not use it.
    bool fDefault;
    // Takes the calling function's name and then "enabled" or "disabled".
    const char* logText;
};

const IndexFlag INDEX_FLAGS[] = {
    {DB_FLAG_TXINDEX, &g_fTxIndexEnabled, true, "%s: transaction index %s\n"},
    {DB_FLAG_ADDRESSINDEX, &g_fAddressIndexEnabled, false, "%s: address index %s\n"},
    {DB_FLAG_TIMESTAMPINDEX, &g_fTimestampIndexEnabled, false, "%s: timestamp index %s\n"},
    {DB_FLAG_SPENTINDEX, &g_fSpentIndexEnabled, false, "%s: spent index %s\n"},
};

// Ranks two entries by the rule in force at the height of a: chain work below the fork height, the
// fork's comparison from it on.
bool HasMoreWeight(const CBlockIndex* a, const CBlockIndex* b)
{
    if (a->nHeight < g_nStartVPOSHeight) return a->nChainWork > b->nChainWork;
    return CompareBestChainActiveTime(a, b, false);
}

// The stored entries, and the chain order, counts and links that are not stored.
bool LoadEntries() REQUIRES(g_chainLock)
{
    // The thread-safety analysis does not carry the caller's lock into a lambda, so it is switched
    // off here; g_chainLock is held during the whole call.
    if (!g_pBlockIndexDB->LoadBlockIndexGuts([](const uint256& hash) NO_THREAD_SAFETY_ANALYSIS {
            return FindOrAddBlockIndex(hash);
        }, GetForkFirstBlockPayee())) {
        return false;
    }
    // An interrupt requested during the long read takes effect here, by an exception.
    boost::this_thread::interruption_point();

    std::vector<std::pair<int, CBlockIndex*>> vSortedByHeight;
    vSortedByHeight.reserve(mapBlockIndex.size());
    for (const auto& item : mapBlockIndex) vSortedByHeight.emplace_back(item.second->nHeight, item.second);
    // Parents must come before their children, because the loop below reads sums already computed
    // for pprev. Entries of equal height are ordered by address, through std::less because it
    // gives pointers a total order.
    std::sort(vSortedByHeight.begin(), vSortedByHeight.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        return std::less<const CBlockIndex*>()(a.second, b.second);
    });

    for (const auto& item : vSortedByHeight) {
        CBlockIndex* pindex = item.second;
        CBlockIndex* pprev = pindex->pprev;
        // Each entry gets one of the two sums: work below the fork height, nonces from it on.
        // Blocks past the fork with nonces 5 and 7 raise the parent's sum by 5 and then by 12.
        if (pindex->nHeight < g_nStartVPOSHeight) {
            pindex->nChainWork = (pprev ? pprev->nChainWork : arith_uint256(0)) + GetBlockWork(*pindex);
        } else {
            pindex->nChainNonceSum = (pprev ? pprev->nChainNonceSum : arith_uint256(0)) + arith_uint256(pindex->nNonce);
        }
        // Counts of 1, 4 and 2 along a chain give totals of 1, 5 and 7. If the middle block has no
        // transactions yet, the third gets 0 and waits under its parent in mapBlocksUnlinked.
        if (pindex->nTx > 0) {
            if (!pprev) {
                pindex->nChainTx = pindex->nTx;
            } else if (pprev->nChainTx) {
                pindex->nChainTx = pprev->nChainTx + pindex->nTx;
            } else {
                pindex->nChainTx = 0;
                mapBlocksUnlinked.insert(std::make_pair(pprev, pindex));
            }
        }
        // The tip is not known yet, so every block with a complete path is taken;
        // DropWorseCandidates thins the set out once the tip is set.
        if (pindex->IsValidUpTo(BLOCK_VALID_TRANSACTIONS) && (pindex->nChainTx || !pprev)) {
            setBlockIndexCandidates.insert(pindex);
        }
        // Keeps the best-ranked failed entry, whichever failure bit it carries.
        if ((pindex->nStatus & BLOCK_FAILED_MASK) && (!pindexMostWorkInvalid || HasMoreWeight(pindex, pindexMostWorkInvalid))) {
            pindexMostWorkInvalid = pindex;
        }
        // Done in height order, so the ancestors already have their own skip pointers.
        if (pprev) pindex->SetSkipPointer();
        // Linked validity is enough here: the best header may be a block whose transactions have
        // not arrived.
        if (pindex->IsValidUpTo(BLOCK_VALID_LINKED) && (!pindexBestHeader || CandidateRanksBelow(pindexBestHeader, pindex))) {
            pindexBestHeader = pindex;
        }
    }
    return true;
}

void LoadBlockFileRecords() EXCLUDES(g_blockFileLock)
{
    LockGuard<RecursiveMutex> lock(g_blockFileLock);
    // Starts from the present number, which stays in force when the database has none stored.
    int nLast = nLastBlockFileNum;
    if (g_pBlockIndexDB->ReadLastFileNumber(nLast)) nLastBlockFileNum = nLast;
    // File numbers start at 0, so a last file of 2 needs three records. A file without a stored
    // record keeps an empty one.
    vBlockFileInfo.assign(static_cast<size_t>(nLastBlockFileNum) + 1, CBlockFileInfo());
    LogPrintCategory(nullptr, "%s: last block file = %i\n", "LoadBlockIndexDB", nLastBlockFileNum);
    for (int nFile = 0; nFile <= nLastBlockFileNum; nFile++) {
        CBlockFileInfo info;
        if (g_pBlockIndexDB->ReadFileInfo(nFile, info)) vBlockFileInfo[static_cast<size_t>(nFile)] = info;
    }
    LogPrintCategory(nullptr, "%s: last block file info: %s\n", "LoadBlockIndexDB",
                     vBlockFileInfo[static_cast<size_t>(nLastBlockFileNum)].ToString());
    // Records may exist past the stored last number, so reading goes on up to the first gap. With
    // a last file of 2 the vector has three records, and the record of file 3 lands at index 3.
    for (int nFile = nLastBlockFileNum + 1;; nFile++) {
        CBlockFileInfo info;
        if (!g_pBlockIndexDB->ReadFileInfo(nFile, info)) break;
        vBlockFileInfo.push_back(info);
    }
}

/**
 * Room in the map for the blocks the file records count, before the entries come in: grown
 * step by step, a map of a long chain is rehashed some twenty times, a good part of the start-up.
 */
void ReserveBlockMapForFiles() REQUIRES(g_chainLock) EXCLUDES(g_blockFileLock)
{
    uint64_t nBlocks = 0;
    {
        LockGuard<RecursiveMutex> lock(g_blockFileLock);
        for (const CBlockFileInfo& info : vBlockFileInfo) nBlocks += info.nBlockCount;
    }
    // The count is just a size hint: one that is too low costs some rehashing and loses no entry.
    if (nBlocks > mapBlockIndex.size()) mapBlockIndex.reserve(static_cast<size_t>(nBlocks));
}

bool AllBlockFilesPresent() REQUIRES(g_chainLock)
{
    LogPrintCategory(nullptr, "Checking all blk files are present...\n");
    // Many blocks share a file; the set makes sure each file is opened once.
    std::set<int> setBlkDataFiles;
    for (const auto& item : mapBlockIndex) {
        if (item.second->nStatus & BLOCK_HAVE_DATA) setBlkDataFiles.insert(item.second->nFile);
    }
    for (int nFile : setBlkDataFiles) {
        CBlockDiskPosition pos(nFile, 0);
        FILE* file = OpenBlockFile(pos);
        // One file that cannot be opened fails the whole load, since the index promises block data
        // in it.
        if (!file) return false;
        std::fclose(file);
    }
    return true;
}

} // namespace

bool LoadBlockIndexDB()
{
    const CChainParams& chainParams = Params();
    // RPC workers already run: nothing may see the map while it fills.
    LockGuard<RecursiveMutex> lock(g_chainLock);
    // The order matters: the reservation adds up the block counts of these records and must come
    // before the entries fill the map.
    LoadBlockFileRecords();
    ReserveBlockMapForFiles();
    if (!LoadEntries()) return false;
    if (!AllBlockFilesPresent()) return false;

    bool fPruned = false;
    // Without a stored flag, fHavePruned keeps its present value.
    if (g_pBlockIndexDB->ReadNamedFlag(DB_FLAG_PRUNEDBLOCKFILES, fPruned)) fHavePruned = fPruned;
    if (fHavePruned) LogPrintCategory(nullptr, "LoadBlockIndexDB(): Block files have previously been pruned\n");

    // A node stopped in the middle of a reindex goes on with it.
    bool fMarker = false;
    // Can switch reindexing on but not off, so a missing or false marker leaves a reindex
    // requested elsewhere in force.
    if (g_pBlockIndexDB->GetReindexFlag(fMarker) && fMarker) g_fReindexing = true;

    for (const IndexFlag& flag : INDEX_FLAGS) {
        bool fValue = false;
        // The stored value wins over the command line, because it tells how the existing index was
        // built.
        if (g_pBlockIndexDB->ReadNamedFlag(flag.name, fValue)) *flag.flag = fValue;
        LogPrintCategory(nullptr, flag.logText, "LoadBlockIndexDB", flag.flag->load() ? "enabled" : "disabled");
    }

    // A null hash means that the coins hold no block yet. Loading then succeeds with an empty
    // active chain, and InitBlockIndex goes on to set up the genesis block.
    const uint256 hashBestCoins = g_pChainStateCache->GetBestBlock();
    const BlockMap::const_iterator it = mapBlockIndex.find(hashBestCoins);
    if (it == mapBlockIndex.end()) {
        // A chain state whose tip the index does not hold (the block folder moved away or
        // emptied) cannot take the genesis block again: only a reindex rebuilds the two together,
        // and one that was stopped goes on with it.
        if (hashBestCoins.IsNull() || g_fReindexing) return true;
        return LogError("%s: the chain state's best block %s is not in the block index", "LoadBlockIndexDB",
                        hashBestCoins.ToString());
    }
    chainActive.SetTipIndex(it->second);
    // May move the tip back, so the candidates are trimmed and the height is published after it.
    if (!RewindStoredTipPastFailedBlocks(chainParams.GetConsensus())) return false;
    DropWorseCandidates();
    g_nChainHeight = chainActive.Height();
    const CBlockIndex* tip = chainActive.Tip();
    LogPrintCategory(nullptr, "%s: hashBestChain=%s height=%d date=%s progress=%f\n", "LoadBlockIndexDB",
                     tip->GetBlockHash().ToString(), chainActive.Height(),
                     FormatDateTimeText(tip->GetBlockTime()),
                     EstimateVerificationProgress(chainParams.Checkpoints(), tip, true));
    return true;
}

bool LoadBlockIndexAtStartup()
{
    // During a reindex the index is filled again from the block files, so the stored one is not
    // read.
    if (g_fReindexing) return true;
    return LoadBlockIndexDB();
}

bool InitBlockIndex(const CChainParams& chainParams)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    // A genesis in the active chain shows that loading succeeded; the stored index flags must then
    // stay as they are.
    if (chainActive.Genesis() != nullptr) return true;

    // Fixes the choice of indexes for a new chain. The values are stored, and later starts take
    // them from the database in LoadBlockIndexDB.
    for (const IndexFlag& flag : INDEX_FLAGS) {
        *flag.flag = GetBoolOption(std::string("-") + flag.name, flag.fDefault);
        (void)g_pBlockIndexDB->WriteNamedFlag(flag.name, flag.flag->load());
    }
    LogPrintCategory(nullptr, "Initializing databases...\n");
    // While reindexing, the genesis block is read back from the block files with the rest.
    if (g_fReindexing) return true;

    try {
        const CBlock& block = chainParams.GenesisBlock();
        CValidationState state;
        // With only the coins rebuilt (-reindex-chainstate) the stored genesis block is used
        // again instead of being appended a second time. Only that block connects here: the
        // rest waits for the import thread, which runs once the candy writer takes the changes
        // the fork's blocks queue.
        const BlockMap::const_iterator known = mapBlockIndex.find(block.GetHash());
        if (known != mapBlockIndex.end() && (known->second->nStatus & BLOCK_HAVE_DATA)) {
            // The step can return true and still have found the block invalid, so both answers are
            // tested; either one is fatal for the genesis.
            bool fInvalidFound = false;
            if (!ActivateChainStep(state, chainParams, known->second, &block, fInvalidFound) || fInvalidFound) {
                return LogError("%s: genesis block cannot be activated", "InitBlockIndex");
            }
            return FlushChainState(state, FlushMode::FLUSH_ALWAYS);
        }
        const unsigned int nBlockSize = static_cast<unsigned int>(ComputeBlockSerializedSize(block));
        CBlockDiskPosition blockPos;
        // The 8 extra bytes leave room for the frame in front of the block, its message start and
        // size: a block of 300 bytes reserves 308.
        if (!FindBlockPos(state, blockPos, nBlockSize + 8, 0, static_cast<uint64_t>(block.GetBlockTime()))) {
            return LogError("%s: FindBlockPos failed", "InitBlockIndex");
        }
        if (!WriteBlockToDisk(block, blockPos, chainParams.MessageStart())) {
            return LogError("%s: writing genesis block to disk failed", "InitBlockIndex");
        }
        // The entry is made after the block is on disk, so a failed write leaves no entry that
        // points to absent data.
        CBlockIndex* pindex = AddBlockIndexEntry(block);
        // Records the disk position and the transactions in the entry; without this the block
        // could not become a candidate for activation.
        if (!ReceivedBlockTransactions(block, state, pindex, blockPos)) {
            return LogError("%s: genesis block not accepted", "InitBlockIndex");
        }
        if (!ActivateBestChain(state, chainParams, &block)) {
            return LogError("%s: genesis block cannot be activated", "InitBlockIndex");
        }
        // The chain state on disk must be current before the start-up verification.
        return FlushChainState(state, FlushMode::FLUSH_ALWAYS);
    } catch (const std::runtime_error& e) {
        // Storage errors thrown as runtime errors become a logged failure; other exception types
        // pass through to the caller.
        return LogError("%s: failed to initialize block database: %s", "InitBlockIndex", e.what());
    }
}

void ClearBlockIndex()
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    // Everything that points into the map goes before the entries themselves.
    const auto clearPool = g_chainPoolHooks.Get(&CChainPoolHooks::clear);
    // The hook may be unset, in which case there is no pool to clear.
    if (clearPool) clearPool();
    {
        LockGuard<RecursiveMutex> fileLock(g_blockFileLock);
        // The records, the last file number and the list of records to write go together under the
        // file lock, so nobody sees a file number without its record.
        vBlockFileInfo.clear();
        nLastBlockFileNum = 0;
        setBlockFileInfoToWrite.clear();
    }
    CloseAllBlockStoreFiles();
    {
        LockGuard<RecursiveMutex> sequenceLock(g_blockSequenceLock);
        // Numbering starts at 1 because 0 marks entries that have not been given a sequence
        // number.
        g_nNextBlockSequence = 1;
    }
    // Both caches are emptied while the entries still exist, as results kept for old entries must
    // not be met by new ones.
    g_deploymentStateCache.Clear();
    for (DeploymentStateCache& cache : g_unknownBitsWarningCache) cache.clear();
    // Comes after the pool, the file records and the caches, which all describe these entries.
    ClearBlockIndexEntries();
    fHavePruned = false;
}

#include <node/blockimport.h>

#include <consensus/chainparams.h>
#include <consensus/validation.h>
#include <node/activation.h>
#include <node/blockaccept.h>
#include <node/blockcheck.h>
#include <node/blockindexload.h>
#include <node/blockstorage.h>
#include <node/chainstate.h>
#include <node/flush.h>
#include <primitives/block.h>
#include <primitives/streams.h>
#include <storage/blocktree.h>
#include <util/args.h>
#include <util/clientversion.h>
#include <util/datadir.h>
#include <util/logging.h>
#include <util/shutdown.h>
#include <util/time.h>
#include <util/tinyformat.h>
#include <util/translation.h>
#include <util/ui_interface.h>
#include <util/warnings.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <boost/thread/thread.hpp>

namespace {

// One ring buffer holds two of the largest records; the reader can step back over one.
constexpr uint64_t IMPORT_BUFFER_SIZE = 2 * MAX_IMPORT_BLOCK_SIZE;
constexpr uint64_t IMPORT_REWIND_LIMIT = MAX_IMPORT_BLOCK_SIZE + 8;
// Blocks stored between two flushes of an import: a killed import goes on from the last flush
// rather than reading every block again.
constexpr int IMPORT_FLUSH_BLOCKS = 2000;

// A block of a reindex refused only for the clock: its time, height and where it lies.
struct BlockAwaitingClock {
    int64_t nTime;
    int nHeight;
    CBlockDiskPosition pos;
};

// What a reindex read and could not take yet. Only the import thread touches it; it outlives
// the call so a child in file n meets its parent in file n + 1.
struct ReindexBacklog {
    // Blocks read before their parent, by the parent's hash.
    std::multimap<uint256, CBlockDiskPosition> awaitingParent;
    // Blocks whose time lies too far past the clock, in the order they were refused.
    std::vector<BlockAwaitingClock> awaitingClock;
};

ReindexBacklog& Backlog()
{
    static ReindexBacklog backlog;
    return backlog;
}

std::multimap<uint256, CBlockDiskPosition>& BlocksAwaitingParent() { return Backlog().awaitingParent; }

// Stores a block read from a file. During a reindex one refused only for the clock is
// remembered: it is not invalid, and it is taken once the clock allows.
bool AcceptBlockFromFile(const CChainParams& chainParams, const CBlock& block, const CBlockDiskPosition* dbp,
                         CValidationState& state)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    if (AcceptBlock(block, state, chainParams, nullptr, true, dbp, nullptr)) return true;
    if (dbp && IsRefusedForTheClock(state)) {
        Backlog().awaitingClock.push_back(
            BlockAwaitingClock{block.GetBlockTime(), GetBlockHeightByHash(block.hashPrevBlock) + 1, *dbp});
    }
    return false;
}

bool IsKnownBlock(const uint256& hash)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    return mapBlockIndex.count(hash) != 0;
}

// Accepts the remembered children of the block, and theirs, in the order they arrive.
void ProcessWaitingChildren(const CChainParams& chainParams, const uint256& hashParent, int& nLoaded)
{
    std::multimap<uint256, CBlockDiskPosition>& waiting = BlocksAwaitingParent();
    std::deque<uint256> queue;
    queue.push_back(hashParent);
    while (!queue.empty()) {
        const uint256 head = queue.front();
        queue.pop_front();
        auto range = waiting.equal_range(head);
        while (range.first != range.second) {
            auto it = range.first;
            CBlock child;
            if (ReadBlockFromDisk(child, it->second, chainParams.GetConsensus())) {
                LogPrintCategory("reindex", "%s: Processing out of order child %s of %s\n", "LoadExternalBlockFile",
                                 child.GetHash().ToString(), head.ToString());
                CValidationState state;
                if (AcceptBlockFromFile(chainParams, child, &it->second, state)) {
                    nLoaded++;
                    queue.push_back(child.GetHash());
                }
            }
            range.first++;
            waiting.erase(it);
            SignalHeaderTip();
        }
    }
}

// While the reindex waits the node takes no block from its peers and its miners stay off: the
// warnings (RPC and the GUI's status) say so, and from which block, until the wait ends.
class ClockWaitWarning
{
public:
    ClockWaitWarning() = default;
    ClockWaitWarning(const ClockWaitWarning&) = delete;
    ClockWaitWarning& operator=(const ClockWaitWarning&) = delete;
    ~ClockWaitWarning() { Show("", ""); }

    void Show(const BlockAwaitingClock& first)
    {
        const char* const format = "Reindexing waits for the clock: blocks from %s on (height %d) lie more than %d "
                                   "seconds past it; check the computer's date and time";
        const std::string date = FormatDateTimeText(first.nTime);
        const int nLimit = static_cast<int>(MAX_FUTURE_BLOCK_TIME);
        Show(FormatToString(format, date, first.nHeight, nLimit),
             FormatToString(TranslateText(format).c_str(), date, first.nHeight, nLimit));
    }

private:
    void Show(const std::string& text, const std::string& translated)
    {
        if (text == m_text) return;
        m_text = text;
        SetClockWaitWarning(text, translated);
        g_clientNotifier.NotifyAlertChanged(uint256(), CT_UPDATED);
    }

    std::string m_text;
};

// Takes the blocks a reindex set aside for the clock as the clock reaches each, their waiting
// children with them. False when shutdown came first (the reindex then goes on at the next start)
// or storing failed.
bool TakeBlocksAwaitingClock(const CChainParams& chainParams)
{
    std::vector<BlockAwaitingClock>& waiting = Backlog().awaitingClock;
    ClockWaitWarning warning;
    bool fToldWait = false;
    while (!waiting.empty()) {
        std::vector<BlockAwaitingClock> due;
        std::vector<BlockAwaitingClock> later;
        for (const BlockAwaitingClock& entry : waiting) (IsBlockTimeTooNew(entry.nTime) ? later : due).push_back(entry);
        waiting.swap(later);
        int nLoaded = 0;
        for (const BlockAwaitingClock& entry : due) {
            CBlock block;
            if (!ReadBlockFromDisk(block, entry.pos, chainParams.GetConsensus())) continue;
            CValidationState state;
            if (AcceptBlockFromFile(chainParams, block, &entry.pos, state)) {
                nLoaded++;
                SignalHeaderTip();
                ProcessWaitingChildren(chainParams, block.GetHash(), nLoaded);
            } else if (state.IsError()) {
                return false;
            }
        }
        CValidationState flushState;
        if (!FlushChainState(flushState, FlushMode::FLUSH_PERIODIC)) return false;
        if (waiting.empty()) break;
        const BlockAwaitingClock& earliest = *std::min_element(
            waiting.begin(), waiting.end(),
            [](const BlockAwaitingClock& a, const BlockAwaitingClock& b) { return a.nTime < b.nTime; });
        if (!fToldWait) {
            // Meanwhile the node serves the chain it has.
            CValidationState state;
            if (!ActivateBestChain(state, chainParams)) return false;
            LogPrintCategory(nullptr,
                             "Reindexing waits for the clock: blocks from %s on (%u, and those built on them) lie more "
                             "than %d seconds past it; check the computer's date and time\n",
                             FormatDateTimeText(earliest.nTime), static_cast<unsigned int>(waiting.size()),
                             static_cast<int>(MAX_FUTURE_BLOCK_TIME));
            fToldWait = true;
        }
        warning.Show(earliest);
        if (IsShutdownRequested()) return false;
        // The clock is asked again and again: setmocktime or the peers' offsets may move it at any moment.
        SleepMilliseconds(200);
    }
    return true;
}

// Keeps the import flag up for the scope, whatever way it is left.
struct ImportingNow {
    ImportingNow() { fImporting = true; }
    ~ImportingNow() { fImporting = false; }
};

bool ImportFile(const CChainParams& chainParams, const boost::filesystem::path& path, const char* what)
{
    FILE* file = std::fopen(path.string().c_str(), "rb");
    if (!file) {
        LogPrintCategory(nullptr, "Warning: Could not open %s file %s\n", what, path.string());
        return false;
    }
    LogPrintCategory(nullptr, "Importing blocks file %s...\n", path.string());
    LoadExternalBlockFile(chainParams, file);
    return true;
}

} // namespace

bool LoadExternalBlockFile(const CChainParams& chainParams, FILE* fileIn, CBlockDiskPosition* dbp)
{
    const int64_t nStart = GetClockMilliseconds();
    int nLoaded = 0;
    int nLoadedAtFlush = 0;
    const unsigned char* messageStart = chainParams.MessageStart();
    const uint256 hashGenesis = chainParams.GetConsensus().hashGenesisBlock;
    try {
        // The reader owns the file from here on and closes it on every way out.
        CBufferedFile blkdat(fileIn, IMPORT_BUFFER_SIZE, IMPORT_REWIND_LIMIT, SER_DISK, NODE_CLIENT_VERSION);
        uint64_t nRewind = blkdat.GetReadPosition();
        while (!blkdat.AtEnd()) {
            boost::this_thread::interruption_point();

            blkdat.SetReadPosition(nRewind);
            blkdat.SetReadLimit();
            uint32_t nSize = 0;
            try {
                blkdat.SkipToByte(static_cast<char>(messageStart[0]));
                nRewind = blkdat.GetReadPosition() + 1;
                unsigned char buf[4];
                blkdat.Read(reinterpret_cast<char*>(buf), sizeof(buf));
                if (std::memcmp(buf, messageStart, sizeof(buf)) != 0) continue;
                blkdat >> nSize;
                if (nSize < MIN_IMPORT_BLOCK_SIZE || nSize > MAX_IMPORT_BLOCK_SIZE) continue;
            } catch (const std::exception&) {
                // The end of the file, or pre-allocated zeros up to it.
                break;
            }
            try {
                const uint64_t nBlockPos = blkdat.GetReadPosition();
                if (dbp) dbp->nPos = static_cast<uint32_t>(nBlockPos);
                blkdat.SetReadLimit(nBlockPos + nSize);
                CBlock block;
                blkdat >> block;
                nRewind = blkdat.GetReadPosition();
                // Taken, refused or waiting: the record stays where it is, and nothing may be written over it.
                if (dbp) IncludeReadRecord(dbp->nFile, static_cast<uint32_t>(nRewind));

                const uint256 hash = block.GetHash();
                if (hash != hashGenesis && !IsKnownBlock(block.hashPrevBlock)) {
                    LogPrintCategory("reindex", "%s: Out of order block %s, parent %s not known\n", "LoadExternalBlockFile",
                                     hash.ToString(), block.hashPrevBlock.ToString());
                    if (dbp) BlocksAwaitingParent().insert(std::make_pair(block.hashPrevBlock, *dbp));
                    continue;
                }

                bool fStop = false;
                {
                    LockGuard<RecursiveMutex> lock(g_chainLock);
                    const BlockMap::const_iterator it = mapBlockIndex.find(hash);
                    if (it == mapBlockIndex.end() || !(it->second->nStatus & BLOCK_HAVE_DATA)) {
                        CValidationState state;
                        if (AcceptBlockFromFile(chainParams, block, dbp, state)) nLoaded++;
                        if (state.IsError()) fStop = true;
                    } else if (hash != hashGenesis && it->second->nHeight % 1000 == 0) {
                        LogPrintCategory("reindex", "Block Import: already had block %s at height %d\n", hash.ToString(),
                                         it->second->nHeight);
                    }
                }
                if (fStop) break;

                if (hash == hashGenesis) {
                    CValidationState state;
                    if (!ActivateBestChain(state, chainParams)) break;
                }
                SignalHeaderTip();
                ProcessWaitingChildren(chainParams, hash, nLoaded);

                // Every few thousand blocks the index and coins go to disk; in between only a full cache does.
                const bool fFlushDue = nLoaded - nLoadedAtFlush >= IMPORT_FLUSH_BLOCKS;
                CValidationState flushState;
                if (!FlushChainState(flushState, fFlushDue ? FlushMode::FLUSH_ALWAYS : FlushMode::FLUSH_PERIODIC)) break;
                if (fFlushDue) nLoadedAtFlush = nLoaded;
            } catch (const std::exception& e) {
                LogPrintCategory(nullptr, "%s: Deserialize or I/O error - %s\n", "LoadExternalBlockFile", e.what());
            }
        }
    } catch (const std::runtime_error& e) {
        ReportFatalError(std::string("System error: ") + e.what());
    }
    if (nLoaded > 0) {
        LogPrintCategory(nullptr, "Loaded %i blocks from external file in %dms\n", nLoaded,
                         static_cast<int>(GetClockMilliseconds() - nStart));
    }
    return nLoaded > 0;
}

bool ImportBlockFiles(const std::vector<boost::filesystem::path>& vImportFiles)
{
    const CChainParams& chainParams = Params();
    struct ProgressShown {
        ProgressShown() { g_fImportingAndConnecting = true; }
        ~ProgressShown()
        {
            g_fImportingAndConnecting = false;
            // The once-a-second lines may have left out the last block.
            LogTipAfterBulkWork();
        }
    } progress;
    {
        ImportingNow importing;

        if (g_fReindexing) {
            for (int nFile = 0;; nFile++) {
                CBlockDiskPosition pos(nFile, 0);
                if (!boost::filesystem::exists(GetBlockStorePath(pos, "blk"))) break;
                FILE* file = OpenBlockFile(pos);
                if (!file) break;
                LogPrintCategory(nullptr, "Reindexing block file blk%05u.dat...\n", static_cast<unsigned int>(nFile));
                LoadExternalBlockFile(chainParams, file, &pos);
                if (IsShutdownRequested()) return false;
            }
            // The reindex ends only once every block it read is in the index: cleared before,
            // the flag would leave the waiting ones out for good.
            if (!TakeBlocksAwaitingClock(chainParams)) {
                if (!IsShutdownRequested()) RequestShutdownAfterFailure();
                return false;
            }
            {
                // The marker goes only once every entry the files gave is on disk: cleared before,
                // a kill would restart on an index without them and write over their files.
                CValidationState state;
                if (!FlushChainState(state, FlushMode::FLUSH_ALWAYS)) {
                    LogPrintCategory(nullptr, "Error: could not write the reindexed block index\n");
                    RequestShutdownAfterFailure();
                    return false;
                }
                LockGuard<RecursiveMutex> lock(g_chainLock);
                if (!g_pBlockIndexDB->SetReindexFlag(false)) {
                    ReportFatalError("Failed to clear the reindex flag");
                    return false;
                }
            }
            g_fReindexing = false;
            LogPrintCategory(nullptr, "Reindexing finished\n");
            // Block files without a genesis block: store it now.
            if (!InitBlockIndex(chainParams)) {
                LogPrintCategory(nullptr, "Error: could not initialise the block index after the reindex\n");
                RequestShutdownAfterFailure();
                return false;
            }
        }

        const boost::filesystem::path pathBootstrap = GetDataDirectory() / "bootstrap.dat";
        if (boost::filesystem::exists(pathBootstrap)) {
            if (ImportFile(chainParams, pathBootstrap, "bootstrap")) {
                const boost::filesystem::path pathOld = GetDataDirectory() / "bootstrap.dat.old";
                boost::system::error_code ec;
                boost::filesystem::rename(pathBootstrap, pathOld, ec);
                if (ec) LogPrintCategory(nullptr, "Rename of bootstrap.dat to bootstrap.dat.old failed: %s\n", ec.message());
            }
        }

        for (const boost::filesystem::path& path : vImportFiles) {
            if (IsShutdownRequested()) return false;
            ImportFile(chainParams, path, "block");
        }
    }

    // Blocks of the files are only stored; the chain moves to them here.
    CValidationState state;
    if (!ActivateBestChain(state, chainParams)) {
        LogPrintCategory(nullptr, "Failed to connect best block\n");
        RequestShutdownAfterFailure();
        return false;
    }
    return true;
}

bool WaitForGenesisBlock()
{
    // The tip-change condition wakes the wait at once; the bound re-checks the shutdown flag.
    while (true) {
        if (IsShutdownRequested()) return false;
        {
            LockGuard<RecursiveMutex> lock(g_chainLock);
            if (chainActive.Genesis() != nullptr) return true;
        }
        UniqueLock lock(g_tipChangeMutex);
        lock.WaitFor(g_tipChangeCondition, std::chrono::milliseconds(100), [] { return IsShutdownRequested(); });
    }
}

#include <candy/candywriter.h>

#include <app/identifiers.h>
#include <consensus/chain.h>
#include <consensus/forkconsensus.h>
#include <node/chainstate.h>
#include <node/flush.h>
#include <storage/blocktree.h>
#include <util/files.h>
#include <util/logging.h>
#include <util/shutdown.h>
#include <util/sync.h>
#include <util/tinyformat.h>
#include <util/translation.h>
#include <util/ui_interface.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <thread>

#include <boost/filesystem/operations.hpp>
#include <boost/thread/thread.hpp>

Mutex cs_changeInfoList;
std::list<CChangeInfo> g_listChangeInfo;
// Signalled when the queue gains or loses an entry: block connection waits on it while the queue
// is full, the writer while it is not.
std::condition_variable g_changeQueueChanged;
int g_nLastCandyHeight = 0;
Mutex cs_candyHeightList;
std::vector<int> g_listCandyHeight;

namespace {

namespace fs = boost::filesystem;

std::atomic<uint64_t> g_nGeneration{0};

/**
 * Blocks whose changes stay on disk so that a reorganisation deeper than the queue can be undone;
 * those above the chain state on disk stay as well, since a stop takes the chain back there.
 */
constexpr int32_t UNDO_KEEP_BLOCKS = 2000;
/** Kept block changes at or below this height are erased already (-1: not known yet in this run). */
int32_t g_nChangesErasedThrough GUARDED_BY(cs_heightFiles) = -1;
/** The longest a connecting block waits for room in the queue before the connection fails. */
constexpr auto QUEUE_WAIT_LIMIT = std::chrono::minutes(10);

constexpr char COMMIT_FILE[] = "commit.dat";
// A run applies, or takes out, the detail records of consecutive blocks at once.
enum : unsigned char { COMMIT_APPLY = 1, COMMIT_TRUNCATE = 2, COMMIT_APPLY_RUN = 3, COMMIT_TRUNCATE_RUN = 4 };

std::string HeightPath(const std::string& name) { return (GetHeightDirectory() / name).string(); }
std::string ChangeFileName(int32_t nHeight) { return FormatToString("%d.change", nHeight); }
fs::path UndoPath(int32_t nHeight) { return GetHeightDirectory() / "undo" / FormatToString("%d.dat", nHeight); }

void RemoveFileIfThere(const fs::path& p)
{
    boost::system::error_code ec;
    fs::remove(p, ec);
}

bool SyncAndClose(FILE* f)
{
    const bool ok = FlushFileToDisk(f);
    return fclose(f) == 0 && ok;
}

/** Writes a whole file aside, forces it to disk and renames it into place. */
bool WriteFileAtomically(const fs::path& path, const std::vector<unsigned char>& data)
{
    const fs::path temp = path.string() + ".temp";
    FILE* f = fopen(temp.string().c_str(), "wb");
    if (!f) return false;
    const bool written = data.empty() || fwrite(data.data(), 1, data.size(), f) == data.size();
    if (!SyncAndClose(f) || !written) {
        RemoveFileIfThere(temp);
        return false;
    }
    return RenameReplacing(temp, path);
}

bool ReadWholeFile(const fs::path& path, std::vector<unsigned char>& data)
{
    FILE* f = fopen(path.string().c_str(), "rb");
    if (!f) return false;
    data.clear();
    unsigned char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0) data.insert(data.end(), buf, buf + n);
    const bool ok = !ferror(f);
    fclose(f);
    return ok;
}

/** A change map as a table file (its records are in address order already). */
std::vector<unsigned char> EncodeChanges(const std::map<std::string, int64_t>& changes)
{
    std::vector<unsigned char> data;
    for (const auto& item : changes) {
        AddressAmountRecord rec;
        rec.SetAddress(item.first);
        rec.nAmount = item.second;
        unsigned char buf[AddressAmountRecord::SIZE];
        rec.Encode(buf);
        data.insert(data.end(), buf, buf + sizeof(buf));
    }
    return data;
}

bool DecodeChanges(const std::vector<unsigned char>& data, std::map<std::string, int64_t>& changes)
{
    if (data.size() % AddressAmountRecord::SIZE != 0) return false;
    for (size_t pos = 0; pos < data.size(); pos += AddressAmountRecord::SIZE) {
        AddressAmountRecord rec;
        rec.Decode(&data[pos]);
        changes[rec.Address()] = rec.nAmount;
    }
    return true;
}

bool ReadDetailRecord(int32_t nHeight, DetailRecord& rec)
{
    FILE* f = fopen(HeightPath("detail.dat").c_str(), "rb");
    if (!f) return false;
    unsigned char buf[DetailRecord::SIZE];
    const bool ok = fseek(f, static_cast<long>(nHeight - g_nForkHeight) * static_cast<long>(DetailRecord::SIZE), SEEK_SET) == 0 &&
                    fread(buf, 1, sizeof(buf), f) == sizeof(buf);
    fclose(f);
    if (ok) rec.Decode(buf);
    return ok && rec.nHeight == nHeight;
}

/** The newest candy height at or below the last detail record (0 when none). */
int32_t LastCandyHeightOfTables()
{
    const int last = GetDetailFileLastHeight();
    DetailRecord rec;
    if (last < g_nForkHeight || !ReadDetailRecord(last, rec)) return 0;
    return rec.fCandy ? rec.nHeight : rec.nLastCandyHeight;
}

/**
 * The commit record: its kind, the detail records (to write, of consecutive heights; or the one
 * whose height detail.dat is cut back below), the candy flag's treatment, and the tables whose
 * ".temp" files become current.
 */
struct CommitRecord {
    unsigned char kind = COMMIT_APPLY;
    std::vector<DetailRecord> details;
    std::vector<std::string> tables;
};

std::vector<unsigned char> EncodeCommit(const CommitRecord& c)
{
    std::vector<unsigned char> data;
    const bool fRun = c.details.size() > 1;
    data.push_back(fRun ? static_cast<unsigned char>(c.kind == COMMIT_APPLY ? COMMIT_APPLY_RUN : COMMIT_TRUNCATE_RUN) : c.kind);
    if (fRun) {
        const uint32_t n = static_cast<uint32_t>(c.details.size());
        for (int i = 0; i < 4; i++) data.push_back(static_cast<unsigned char>(n >> (8 * i)));
    }
    for (const DetailRecord& d : c.details) {
        unsigned char buf[DetailRecord::SIZE];
        d.Encode(buf);
        data.insert(data.end(), buf, buf + sizeof(buf));
    }
    for (const std::string& t : c.tables) {
        data.insert(data.end(), t.begin(), t.end());
        data.push_back('\n');
    }
    return data;
}

bool DecodeCommit(const std::vector<unsigned char>& data, CommitRecord& c)
{
    if (data.empty()) return false;
    c.kind = data[0];
    size_t pos = 1;
    uint32_t n = 1;
    if (c.kind == COMMIT_APPLY_RUN || c.kind == COMMIT_TRUNCATE_RUN) {
        if (data.size() < 5) return false;
        n = 0;
        for (int i = 0; i < 4; i++) n |= static_cast<uint32_t>(data[1 + i]) << (8 * i);
        pos = 5;
        c.kind = c.kind == COMMIT_APPLY_RUN ? COMMIT_APPLY : COMMIT_TRUNCATE;
    }
    if (n == 0 || (data.size() - pos) / DetailRecord::SIZE < n) return false;
    c.details.assign(n, DetailRecord());
    for (uint32_t i = 0; i < n; i++, pos += DetailRecord::SIZE) {
        c.details[i].Decode(&data[pos]);
        if (i > 0 && c.details[i].nHeight != c.details[i - 1].nHeight + 1) return false;
    }
    c.tables.clear();
    std::string cur;
    for (size_t i = pos; i < data.size(); i++) {
        if (data[i] == '\n') {
            // Only plain names of the folder: a damaged record must not reach outside it.
            if (cur.empty() || cur.find('/') != std::string::npos || cur.find("..") != std::string::npos) return false;
            c.tables.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(static_cast<char>(data[i]));
        }
    }
    return cur.empty() && (c.kind == COMMIT_APPLY || c.kind == COMMIT_TRUNCATE);
}

bool RecordCandyHeight(int32_t nHeight) REQUIRES(cs_heightFiles) EXCLUDES(cs_candyHeightList)
{
    LockGuard<Mutex> lock(cs_candyHeightList);
    if (std::find(g_listCandyHeight.begin(), g_listCandyHeight.end(), nHeight) == g_listCandyHeight.end()) {
        g_listCandyHeight.push_back(nHeight);
        std::sort(g_listCandyHeight.begin(), g_listCandyHeight.end());
    }
    if (g_pBlockIndexDB && !g_pBlockIndexDB->WriteCandyHeight(nHeight)) {
        return LogError("%s: put candy height %d to list failed", "WriteChangeInfo", nHeight);
    }
    return true;
}

bool ForgetCandyHeight(int32_t nHeight) REQUIRES(cs_heightFiles) EXCLUDES(cs_candyHeightList)
{
    LockGuard<Mutex> lock(cs_candyHeightList);
    g_listCandyHeight.erase(std::remove(g_listCandyHeight.begin(), g_listCandyHeight.end(), nHeight), g_listCandyHeight.end());
    if (g_pBlockIndexDB && (!g_pBlockIndexDB->EraseCandyHeights({nHeight}) || !g_pBlockIndexDB->EraseCandyHeightTotalAmounts({nHeight}))) {
        return LogError("%s: erase candy height %d failed", "RollbackCandyTables", nHeight);
    }
    return true;
}

/** Makes a written commit current; every step may run again after a stop. */
bool ApplyCommit() REQUIRES(cs_heightFiles) EXCLUDES(cs_candyHeightList)
{
    const fs::path commitPath = GetHeightDirectory() / COMMIT_FILE;
    std::vector<unsigned char> data;
    if (!fs::exists(commitPath)) return true;
    CommitRecord c;
    if (!ReadWholeFile(commitPath, data) || !DecodeCommit(data, c)) return LogError("%s: read %s failed", "ApplyCommit", COMMIT_FILE);
    for (const std::string& table : c.tables) {
        const std::string path = HeightPath(table);
        if (fs::exists(path + ".temp") && !RenameReplacing(path + ".temp", path)) {
            return LogError("%s: rename %s to %s failed", "ApplyCommit", path + ".temp", path);
        }
    }
    const DetailRecord& first = c.details.front();
    const long pos = static_cast<long>(first.nHeight - g_nForkHeight) * static_cast<long>(DetailRecord::SIZE);
    FILE* f = fopen(HeightPath("detail.dat").c_str(), "rb+");
    if (!f) return LogError("%s: open detail.dat failed", "WriteDetailFile");
    bool ok;
    if (c.kind == COMMIT_APPLY) {
        std::vector<unsigned char> buf(c.details.size() * DetailRecord::SIZE);
        for (size_t i = 0; i < c.details.size(); i++) c.details[i].Encode(&buf[i * DetailRecord::SIZE]);
        ok = fseek(f, pos, SEEK_SET) == 0 && fwrite(buf.data(), 1, buf.size(), f) == buf.size();
    } else {
        ok = SetFileSize(f, static_cast<unsigned int>(pos));
    }
    if (!SyncAndClose(f) || !ok) return LogError("%s: write %d to detail.dat failed", "WriteChangeInfo", c.details.back().nHeight);
    for (const DetailRecord& d : c.details) {
        if (!d.fCandy) continue;
        if (c.kind == COMMIT_APPLY && !RecordCandyHeight(d.nHeight)) return false;
        if (c.kind == COMMIT_TRUNCATE) {
            if (!ForgetCandyHeight(d.nHeight)) return false;
            RemoveFileIfThere(GetHeightDirectory() / ChangeFileName(d.nHeight));
        }
    }
    if (c.kind == COMMIT_TRUNCATE) {
        std::vector<int> heights;
        for (const DetailRecord& d : c.details) {
            RemoveFileIfThere(UndoPath(d.nHeight));
            heights.push_back(d.nHeight);
        }
        // A kept record of a block no longer in the tables is written again before its height is.
        if (g_pBlockIndexDB && !g_pBlockIndexDB->WriteCandyBlockChanges({}, heights)) {
            LogPrintCategory(nullptr, "%s: erase the changes of block %d failed\n", "RollbackCandyTables", first.nHeight);
        }
    }
    RemoveFileIfThere(commitPath);
    return true;
}

using TableChanges = std::map<std::string, std::map<std::string, int64_t>>;

/** Sums of several blocks' changes may cancel out: a table gets no record for those. */
void DropZeroChanges(TableChanges& changes)
{
    for (auto& table : changes) {
        std::map<std::string, int64_t>& sum = table.second;
        for (auto it = sum.begin(); it != sum.end();) it = it->second == 0 ? sum.erase(it) : std::next(it);
    }
}

/** Writes the merged tables aside (each with its changes) and then the commit naming them. */
bool PrepareAndCommit(const CommitRecord& c, const TableChanges& changes) REQUIRES(cs_heightFiles)
{
    static const std::map<std::string, int64_t> none;
    for (const std::string& table : c.tables) {
        const std::string path = HeightPath(table);
        const std::string temp = path + ".temp";
        const auto it = changes.find(table);
        RemoveFileIfThere(temp);
        if (!MergeFileAndMap(path, it == changes.end() ? none : it->second, temp)) {
            RemoveFileIfThere(temp);
            return LogError("%s: merge address information to %s failed", "WriteChangeFile", path);
        }
        FILE* f = fopen(temp.c_str(), "rb+");
        if (!f || !SyncAndClose(f)) {
            RemoveFileIfThere(temp);
            return LogError("%s: flush %s failed", "WriteChangeFile", temp);
        }
    }
    return WriteFileAtomically(GetHeightDirectory() / COMMIT_FILE, EncodeCommit(c));
}

int64_t FilterAmount(const std::map<std::string, int64_t>& changes)
{
    int64_t sum = 0;
    for (const std::string* a : {&g_strFilterAddress, &g_strCancelledAddress, &g_strDestroyAddress, &g_strCandyAddress}) {
        auto it = changes.find(*a);
        if (it != changes.end()) sum += it->second;
    }
    return sum;
}

/** Keeps each block's own changes, for taking it back after a deep reorganisation, before the commit. */
bool KeepBlockChanges(const std::vector<const CChangeInfo*>& run) REQUIRES(cs_heightFiles)
{
    const int32_t first = run.front()->nHeight, last = run.back()->nHeight;
    if (g_pBlockIndexDB) {
        // One synced batch for the run, with the records that have aged out.
        std::vector<std::pair<int, std::vector<unsigned char>>> records;
        for (const CChangeInfo* info : run) records.emplace_back(info->nHeight, EncodeChanges(info->mapAddressAmount));
        g_nChangesErasedThrough = std::min(g_nChangesErasedThrough, first - 1);
        const int32_t flushed = g_nChainStateFlushedHeight.load();
        const int32_t limit = flushed < 0 ? -1 : std::min(last - UNDO_KEEP_BLOCKS, flushed);
        std::vector<int> aged;
        if (limit > g_nChangesErasedThrough) {
            if (g_nChangesErasedThrough < 0) {
                // The first time in this run: whatever an earlier run left.
                std::vector<int> heights;
                g_pBlockIndexDB->ReadCandyBlockChangeHeights(heights);
                for (int h : heights) {
                    if (h <= limit) aged.push_back(h);
                }
            } else {
                for (int32_t h = g_nChangesErasedThrough + 1; h <= limit; h++) aged.push_back(h);
            }
        }
        if (!g_pBlockIndexDB->WriteCandyBlockChanges(records, aged)) return false;
        g_nChangesErasedThrough = std::max(g_nChangesErasedThrough, limit);
        return true;
    }
    boost::system::error_code ec;
    fs::create_directories(UndoPath(first).parent_path(), ec);
    for (const CChangeInfo* info : run) {
        if (!WriteFileAtomically(UndoPath(info->nHeight), EncodeChanges(info->mapAddressAmount))) return false;
    }
    return true;
}

bool ReadBlockChanges(int32_t nHeight, std::map<std::string, int64_t>& changes)
{
    std::vector<unsigned char> data;
    const bool found = (g_pBlockIndexDB && g_pBlockIndexDB->ReadCandyBlockChanges(nHeight, data)) || ReadWholeFile(UndoPath(nHeight), data);
    return found && DecodeChanges(data, changes);
}

/** Applies queued entries of consecutive heights to the tables in one commit. */
bool WriteEntries(const std::vector<CChangeInfo>& entries) REQUIRES(cs_heightFiles) EXCLUDES(cs_candyHeightList)
{
    const char* name = "WriteChangeInfo";
    if (!ApplyCommit()) return false;
    const int last = GetDetailFileLastHeight();
    std::vector<const CChangeInfo*> run;
    for (const CChangeInfo& info : entries) {
        if (info.nHeight <= last) {
            // Already in the tables: a stop between the commit and the queue's refill.
            LogPrintCategory(nullptr, "%s: block %d is in the tables already\n", name, info.nHeight);
            continue;
        }
        const int expected = run.empty() ? last + 1 : run.back()->nHeight + 1;
        if (info.nHeight != expected) {
            LogError("%s: missing block detail.dat, from %d to %d", "WriteDetailFile", expected, info.nHeight - 1);
            return LogError("%s: write %d to detail.dat failed", name, info.nHeight);
        }
        run.push_back(&info);
    }
    if (run.empty()) return true;
    CommitRecord c;
    c.kind = COMMIT_APPLY;
    c.tables.push_back("all.dat");
    TableChanges changes;
    for (const CChangeInfo* info : run) {
        DetailRecord d;
        d.nHeight = info->nHeight;
        d.nLastCandyHeight = info->nLastCandyHeight;
        d.nChangeAmount = info->nChangeAmount;
        d.nFilterAmount = FilterAmount(info->mapAddressAmount);
        d.fCandy = info->fCandy;
        c.details.push_back(d);
        // Each block counts in all.dat and in the change file of the candy height before it.
        std::vector<std::string> targets{"all.dat"};
        if (info->nLastCandyHeight > 0) {
            const std::string file = ChangeFileName(info->nLastCandyHeight);
            if (std::find(c.tables.begin(), c.tables.end(), file) == c.tables.end()) {
                const std::string path = HeightPath(file);
                if (!fs::exists(path)) {
                    FILE* f = fopen(path.c_str(), "ab");
                    if (!f || !SyncAndClose(f)) {
                        return LogError("%s: create empty change file %s at %d failed", name, path, info->nHeight);
                    }
                }
                c.tables.push_back(file);
            }
            targets.push_back(file);
        }
        for (const std::string& table : targets) {
            std::map<std::string, int64_t>& sum = changes[table];
            for (const auto& item : info->mapAddressAmount) sum[item.first] += item.second;
        }
    }
    DropZeroChanges(changes);
    const int32_t top = run.back()->nHeight;
    if (!KeepBlockChanges(run)) return LogError("%s: write undo changes of %d failed", name, top);
    if (!PrepareAndCommit(c, changes)) return LogError("%s: write all.dat at %d failed", name, top);
    if (!ApplyCommit()) return false;
    for (const CChangeInfo* info : run) RemoveFileIfThere(UndoPath(info->nHeight - UNDO_KEEP_BLOCKS));
    CleanUpChangeFiles(top, run.back()->nLastCandyHeight);
    return true;
}

} // namespace

bool PutChangeInfoToList(const CBlockIndex& index, int64_t nChangeAmount, bool fCandy, const std::map<std::string, int64_t>& changes)
{
    return PutChangeInfo(index.nHeight, nChangeAmount, fCandy, changes);
}

bool PutChangeInfo(int32_t nHeight, int64_t nChangeAmount, bool fCandy, const std::map<std::string, int64_t>& changes)
{
    const char* name = "PutChangeInfoToList";
    // Room first: the writer takes an entry off a full queue before it writes that entry's detail
    // record, so while the queue is full again the detail file may still end one entry short of
    // the queue. Reading it only once there is room keeps a block that comes faster than the
    // writer (an import) from failing the gap test below.
    const auto deadline = std::chrono::steady_clock::now() + QUEUE_WAIT_LIMIT;
    while (true) {
        {
            UniqueLock lock(cs_changeInfoList);
            const std::list<CChangeInfo>& q = g_listChangeInfo;
            // A block that replaces queued entries makes room itself.
            if (q.size() < CHANGE_QUEUE_CAPACITY || nHeight <= q.back().nHeight) break;
            lock.WaitUntil(g_changeQueueChanged, std::chrono::steady_clock::now() + std::chrono::milliseconds(100));
        }
        boost::this_thread::interruption_point();
        if (IsShutdownRequested()) return LogError("%s: shutdown while waiting for the change queue", name);
        if (std::chrono::steady_clock::now() > deadline) return LogError("%s: the change writer does not advance", name);
    }
    int last;
    try {
        last = GetDetailFileLastHeight();
    } catch (const std::exception& e) {
        return LogError("%s: %s", name, e.what());
    }
    if (nHeight <= last) {
        // The tables hold a block of the branch that was replaced: take them back first.
        if (!RollbackCandyTables(nHeight - 1)) return false;
        last = nHeight - 1;
    }
    // The queue, and a run the writer took and has not written yet.
    const int32_t nGapLimit = static_cast<int32_t>(CHANGE_QUEUE_CAPACITY + CHANGE_RUN_LIMIT) + 1;
    if (last < nHeight - nGapLimit) {
        return LogError("%s: missing block in detail.dat, from %d to %d", name, last + 1, nHeight - nGapLimit);
    }
    // The writer needs no chain lock, so the wait always ends unless the writer is stuck.
    while (true) {
        {
            UniqueLock lock(cs_changeInfoList);
            std::list<CChangeInfo>& q = g_listChangeInfo;
            if (!q.empty() && nHeight < q.front().nHeight) return true;
            if (!q.empty() && nHeight <= q.back().nHeight) {
                while (!q.empty() && q.back().nHeight >= nHeight) q.pop_back();
                // The replaced entries' candy heights no longer count.
                if (q.empty()) {
                    g_nLastCandyHeight = LastCandyHeightOfTables();
                } else {
                    g_nLastCandyHeight = q.back().fCandy ? q.back().nHeight : q.back().nLastCandyHeight;
                }
            }
            if (q.size() < CHANGE_QUEUE_CAPACITY) {
                CChangeInfo info;
                info.nHeight = nHeight;
                info.nLastCandyHeight = g_nLastCandyHeight;
                info.nChangeAmount = nChangeAmount;
                info.fCandy = fCandy;
                for (const auto& item : changes) {
                    if (item.second != 0) info.mapAddressAmount.insert(item);
                }
                q.push_back(std::move(info));
                if (fCandy) g_nLastCandyHeight = nHeight;
                g_changeQueueChanged.notify_all();
                return true;
            }
            // Woken when the writer takes the oldest entry; the slices let shutdown and the
            // bound be seen even if it never does.
            lock.WaitUntil(g_changeQueueChanged, std::chrono::steady_clock::now() + std::chrono::milliseconds(100));
        }
        boost::this_thread::interruption_point();
        if (IsShutdownRequested()) return LogError("%s: shutdown while waiting for the change queue", name);
        if (std::chrono::steady_clock::now() > deadline) return LogError("%s: the change writer does not advance", name);
    }
}

bool TakeChangeInfoRun(std::vector<CChangeInfo>& run, size_t nMost, uint64_t& nGeneration)
{
    run.clear();
    LockGuard<Mutex> lock(cs_changeInfoList);
    std::list<CChangeInfo>& q = g_listChangeInfo;
    if (q.size() < CHANGE_QUEUE_DEPTH) return false;
    // The newest DEPTH - 1 stay queued, so that a shallow reorganisation only replaces entries.
    const size_t n = std::min(nMost, q.size() - CHANGE_QUEUE_DEPTH + 1);
    for (size_t i = 0; i < n; i++) {
        run.push_back(std::move(q.front()));
        q.pop_front();
    }
    nGeneration = g_nGeneration.load();
    g_changeQueueChanged.notify_all();
    return true;
}

bool TakeOldestChangeInfo(CChangeInfo& info, uint64_t& nGeneration)
{
    std::vector<CChangeInfo> run;
    if (!TakeChangeInfoRun(run, 1, nGeneration)) return false;
    info = std::move(run.front());
    return true;
}

bool WriteChangeInfoRun(const std::vector<CChangeInfo>& run, uint64_t nGeneration)
{
    LockGuard<Mutex> lock(cs_heightFiles);
    if (nGeneration != g_nGeneration.load() || run.empty()) return true;
    try {
        return WriteEntries(run);
    } catch (const std::exception& e) {
        return LogError("%s: write all.dat at %d throw exception: %s", "WriteChangeInfo", run.back().nHeight, e.what());
    }
}

bool WriteOneChangeInfo(const CChangeInfo& info, uint64_t nGeneration) { return WriteChangeInfoRun({info}, nGeneration); }

bool RecoverCandyTables()
{
    LockGuard<Mutex> lock(cs_heightFiles);
    try {
        return ApplyCommit();
    } catch (const std::exception& e) {
        return LogError("%s: %s", "RecoverCandyTables", e.what());
    }
}

bool RollbackCandyTables(int32_t nHeight)
{
    LockGuard<Mutex> lock(cs_heightFiles);
    {
        // Together, so that no entry of the replaced branch is taken with the new generation.
        LockGuard<Mutex> qlock(cs_changeInfoList);
        g_nGeneration++;
        g_listChangeInfo.clear();
    }
    try {
        if (!ApplyCommit()) return false;
        // The blocks above nHeight come out in one commit, however many there are: after a stop
        // the tables may be ahead of the chain state by every block since its last write.
        CommitRecord c;
        c.kind = COMMIT_TRUNCATE;
        c.tables.push_back("all.dat");
        TableChanges changes;
        const int32_t last = GetDetailFileLastHeight();
        for (int32_t h = nHeight + 1; h <= last; h++) {
            DetailRecord rec;
            std::map<std::string, int64_t> block;
            if (!ReadDetailRecord(h, rec) || !ReadBlockChanges(h, block)) {
                return LogError("%s: the changes of block %d are not kept; restart with -reindex", "RollbackCandyTables", h);
            }
            c.details.push_back(rec);
            std::vector<std::string> targets{"all.dat"};
            if (rec.nLastCandyHeight > 0) {
                const std::string file = ChangeFileName(rec.nLastCandyHeight);
                if (std::find(c.tables.begin(), c.tables.end(), file) == c.tables.end()) c.tables.push_back(file);
                targets.push_back(file);
            }
            for (const std::string& table : targets) {
                std::map<std::string, int64_t>& sum = changes[table];
                for (const auto& item : block) sum[item.first] -= item.second;
            }
        }
        DropZeroChanges(changes);
        if (!c.details.empty() && (!PrepareAndCommit(c, changes) || !ApplyCommit())) return false;
    } catch (const std::exception& e) {
        return LogError("%s: %s", "RollbackCandyTables", e.what());
    }
    LockGuard<Mutex> qlock(cs_changeInfoList);
    g_nLastCandyHeight = LastCandyHeightOfTables();
    return true;
}

void CleanUpChangeFiles(int32_t nHeight, int32_t nLastCandyHeight)
{
    int32_t limit;
    if (nHeight >= g_nStartVPOSHeight) {
        limit = nHeight - 259200;
    } else if (nHeight + 51840 < g_nStartVPOSHeight) {
        limit = nHeight - 51840;
    } else {
        return;
    }
    limit = std::min(limit, nLastCandyHeight);
    if (limit < 0) return;
    // A listing or deletion that fails is tried again with the next block.
    boost::system::error_code ec;
    const fs::path dir = GetHeightDirectory();
    if (!fs::is_directory(dir, ec)) return;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (!fs::is_regular_file(it->status())) continue;
        const std::string file = it->path().filename().string();
        const size_t dot = file.find('.');
        if (dot == 0 || dot == std::string::npos || file.substr(dot) != ".change") continue;
        const std::string digits = file.substr(0, dot);
        if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
        if (std::stoi(digits) < limit) {
            boost::system::error_code rec;
            fs::remove(it->path(), rec);
        }
    }
}

void WriteChangeInfo()
{
    while (true) {
        boost::this_thread::interruption_point();
        std::vector<CChangeInfo> run;
        uint64_t nGeneration = 0;
        if (!TakeChangeInfoRun(run, CHANGE_RUN_LIMIT, nGeneration)) {
            // Woken by the next entry; in slices, so the thread's interruption is seen.
            UniqueLock lock(cs_changeInfoList);
            if (g_listChangeInfo.size() < CHANGE_QUEUE_DEPTH) {
                lock.WaitUntil(g_changeQueueChanged, std::chrono::steady_clock::now() + std::chrono::milliseconds(100));
            }
            continue;
        }
        // An entry without a height or a reward is never written: the writer stops at it, after
        // the entries before it.
        const auto bad = std::find_if(run.begin(), run.end(), [](const CChangeInfo& info) { return info.nHeight <= 0 || info.nChangeAmount <= 0; });
        const bool fStuck = bad != run.end();
        run.erase(bad, run.end());
        while (true) {
            boost::this_thread::interruption_point();
            if (WriteChangeInfoRun(run, nGeneration) && !fStuck) break;
            if (fStuck) run.clear();
            boost::this_thread::sleep_for(boost::chrono::milliseconds(100));
        }
    }
}

bool GetChangeFileHeights(int nHeight, std::vector<int>& heights)
{
    heights.clear();
    std::vector<int> all;
    if (!g_pBlockIndexDB || !g_pBlockIndexDB->ReadCandyHeights(all) || all.empty()) return false;
    std::sort(all.begin(), all.end());
    if (!std::binary_search(all.begin(), all.end(), nHeight)) return false;
    for (int h : all) {
        if (h >= nHeight) heights.push_back(h);
    }
    return true;
}

bool GetAddressAmountByHeight(int nHeight, const std::string& address, int64_t& amount)
{
    const char* name = "GetAddressAmountByHeight";
    LockGuard<Mutex> lock(cs_heightFiles);
    const int last = GetDetailFileLastHeight();
    const int d = last - nHeight;
    const int C = g_nStartVPOSHeight;
    constexpr int r = 5;
    bool fAllowed;
    if (nHeight >= C) {
        fAllowed = d <= 259200;
    } else if (nHeight + 51840 < C) {
        fAllowed = d <= 51840;
    } else {
        fAllowed = d <= C + (nHeight + 51840 - C) * r;
    }
    if (!fAllowed) return LogError("%s: cannot get address amount out of 3 months", name);
    std::vector<int> heights;
    if (!GetChangeFileHeights(nHeight, heights)) return LogError("%s: get change files failed at %d", name, nHeight);
    if (SearchAddressInHeightFile("all.dat", address, amount) < 0) {
        return LogError("%s: search %s from all.dat failed at %d", name, address, nHeight);
    }
    for (int h : heights) {
        int64_t c = 0;
        const std::string file = ChangeFileName(h);
        if (SearchAddressInHeightFile(file, address, c) < 0) {
            return LogError("%s: search %s from %s failed at %d", name, address, file, nHeight);
        }
        amount -= c;
    }
    return amount >= 0;
}

bool VerifyDetailFile()
{
    const char* name = "VerifyDetailFile";
    const fs::path dir = GetHeightDirectory();
    try {
        if (!fs::is_directory(dir)) {
            MakeDirectory(dir);
            if (!fs::is_directory(dir)) return LogError("1-specified data directory height cannot be created.");
        }
    } catch (const fs::filesystem_error&) {
        return LogError("2-specified data directory height cannot be created.");
    }
    if (!RecoverCandyTables()) return false;
    FILE* f = fopen((dir / "detail.dat").string().c_str(), "ab+");
    if (!f) return LogError("%s: open detail.dat failed", name);
    if (fseek(f, 0, SEEK_SET) != 0) {
        fclose(f);
        return LogError("%s: fseek detail.dat failed", name);
    }
    int32_t expected = g_nForkHeight;
    unsigned char buf[DetailRecord::SIZE];
    while (true) {
        const size_t n = fread(buf, 1, sizeof(buf), f);
        if (n != sizeof(buf)) {
            const bool atEnd = feof(f);
            fclose(f);
            if (atEnd) return true;
            return LogError("%s: read detail.dat failed", name);
        }
        DetailRecord rec;
        rec.Decode(buf);
        if (rec.nHeight != expected) {
            fclose(f);
            const char* text = "detail.dat is corrupted, please restart with -reindex=1 or set reindex=1 in vesk.conf if you want to repaire it.";
            LogError("%s", text);
            if (!g_clientNotifier.AskQuestion.empty()) {
                g_clientNotifier.AskQuestion(TranslateText(text), text, "", ClientNotifier::MSG_ERROR);
            }
            return false;
        }
        expected++;
    }
}

#ifndef VESK_WALLET_DB_H
#define VESK_WALLET_DB_H

#include <primitives/serialize.h>
#include <primitives/streams.h>
#include <util/cleanse.h>
#include <util/clientversion.h>
#include <util/sync.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/filesystem/path.hpp>
#include <db_cxx.h>
#include <sys/stat.h>

/** Keys and values of the wallet file are in the disk form of this client version. */
constexpr int WALLET_DB_STREAM_TYPE = SER_DISK;
constexpr int WALLET_DB_STREAM_VERSION = NODE_CLIENT_VERSION;
/** Stored under "version" when a file is created or rewritten. */
constexpr int WALLET_DB_FILE_VERSION = NODE_CLIENT_VERSION;

constexpr bool DEFAULT_WALLET_PRIVDB = true;
constexpr unsigned int DEFAULT_WALLET_DBLOGSIZE = 100;
/** How long a rewrite waits for the handles on its file to be released. */
constexpr std::chrono::milliseconds DEFAULT_REWRITE_WAIT{60000};

/** Writes and erasures of wallet records since start; the flush thread reads it from its own thread. */
extern std::atomic<unsigned int> g_walletDbUpdateCount;

/** Ends the process: a caller broke a rule of the handles (not bad input). */
[[noreturn]] void WalletDbAssertionFailed(const char* text);

/** The options of the environment, read once at start-up. */
struct CDBEnvSettings {
    /** -privdb: keep the environment's regions in process memory. */
    bool fPrivate = DEFAULT_WALLET_PRIVDB;
    /** -dblogsize: megabytes of log a read-only handle lets grow before it checkpoints. */
    uint32_t nLogSizeMiB = DEFAULT_WALLET_DBLOGSIZE;
};

/**
 * The process-wide transactional environment of the wallet files: the library's environment
 * handle, the open database handles and how many live CDB handles use each file.
 *
 * Lock order: csEnv is taken after the wallet lock (an automatic backup holds the chain lock,
 * the wallet lock and then csEnv); nothing above it is taken while it is held.
 */
/** Every file of the environment, and every copy of the wallet, holds keys: owner only, whatever
 *  the umask lets through. */
static constexpr int PRIVATE_FILE_MODE = S_IRUSR | S_IWUSR;

/** What a check of a database file found: an I/O error in reading it says nothing of its pages. */
enum class FileCheck { SOUND, DAMAGED, UNREADABLE };

/**
 * The library's check of a database file on disk, outside any environment (no environment may
 * have it open): DAMAGED with the reason when its pages are not those of a sound B-tree file, and
 * with the log folder of the file's environment given, also when a page is dated after that log's
 * end; UNREADABLE with the system's error when it could not be opened or read.
 */
FileCheck CheckDatabaseFile(const boost::filesystem::path& path, std::string& why, FILE* errorFile = nullptr,
                            const boost::filesystem::path& logDir = boost::filesystem::path());
/** Whether that check finds the file sound; the reason when not. */
bool DatabaseFilePassesCheck(const boost::filesystem::path& path, std::string& why, FILE* errorFile = nullptr,
                             const boost::filesystem::path& logDir = boost::filesystem::path());

/** The folder the rebuild after an encryption writes strFile's new copy in, beside the file. */
std::string RebuildFolderName(const std::string& strFile);

/** Where a log folder of the environment in dir that would not open is set aside at the time. */
boost::filesystem::path SetAsideLogFolder(const boost::filesystem::path& dir, int64_t nTime);

class CDBEnv
{
public:
    /** UNREADABLE: the file could not be read to be checked; it is left to the recovery only when found damaged. */
    enum VerifyOutcome { VERIFY_PASSED = 0, RECOVER_SUCCEEDED = 1, RECOVER_FAILED = 2, UNREADABLE = 3 };
    /** The raw key bytes and value bytes of one record. */
    typedef std::pair<std::vector<unsigned char>, std::vector<unsigned char>> SalvagedRecord;
    /** Called by VerifyFile on a file that failed the check; true when it recovered the file. */
    typedef std::function<bool(CDBEnv& env, const std::string& file)> RecoverFunction;
    /**
     * Called by VerifyFile, under csEnv, before it rewrites a file in place (its pages dated in a
     * log that is gone); false leaves the file as it was, to the recovery.
     */
    typedef std::function<bool(CDBEnv& env, const std::string& file)> KeepFunction;

    CDBEnv();
    ~CDBEnv();
    CDBEnv(const CDBEnv&) = delete;
    CDBEnv& operator=(const CDBEnv&) = delete;

    /** Recursive: a CDB holds it across the environment's open. */
    mutable RecursiveMutex csEnv;
    /** Live CDB handles per file; an entry at 0 is a file opened since the last flush. */
    std::map<std::string, int> mapFileUseCount GUARDED_BY(csEnv);

    void SetSettings(const CDBEnvSettings& settings) EXCLUDES(csEnv);
    CDBEnvSettings GetSettings() const EXCLUDES(csEnv);

    /** Opens the environment in the directory (log folder "database", error file "db.log"); true at once when open. */
    bool Open(const boost::filesystem::path& dir);
    /** A memory-only environment, for tests; throws when one is open already. */
    void MakeMock();
    bool IsOpen() const { return fEnvOpen; }
    /**
     * A change to one of the environment's files failed for want of room or an I/O fault: said
     * once on the log and the error stream, then the node is asked to stop as after a failure.
     */
    void ReportUnwritable(const std::string& strFile, int ret);
    /** Whether that has happened: no key may leave a pool any more. */
    bool IsUnwritable() const { return fUnwritable.load(); }
    bool IsMock() const { return fInMemory; }
    std::string Directory() const EXCLUDES(csEnv);

    /** Closes and detaches every file without live handles; at shutdown with none left, closes the environment. */
    void Flush(bool fShutdown);
    /** Checkpoints the log and makes the file independent of it. The caller holds csEnv. */
    void CheckpointAndDetach(const std::string& strFile) REQUIRES(csEnv);
    void CloseFileHandle(const std::string& strFile);
    bool RemoveFile(const std::string& strFile);

    /**
     * Checks the file's structure; a failed check calls the recovery function when one is given.
     * A file sound but for dates of a log that is gone passes once its dates are reset, keepFunc
     * (when given) called first. A file that could not be read is UNREADABLE, the system's error
     * in *pWhy when given.
     */
    VerifyOutcome VerifyFile(const std::string& strFile, const RecoverFunction& recoverFunc,
                             const KeepFunction& keepFunc = KeepFunction(), std::string* pWhy = nullptr);
    /** Reads every record the library can find; true only when the file verified clean. */
    bool Salvage(const std::string& strFile, bool fAggressive, std::vector<SalvagedRecord>& vResult);

    /** Renames a closed file of the environment (no transaction, auto-commit); the library's result. */
    int RenameFile(const std::string& strFrom, const std::string& strTo);
    /**
     * Makes a new file holding the records, put in their order. On a disk it is written outside the
     * environment and its log and synced: whole on its own once this returns true.
     * A second record with a key already put is left out. False, logged, when the file cannot be
     * made or a put, the commit or the sync fails; the caller removes what is left.
     */
    bool CreateFileWithRecords(const std::string& strFile, const std::vector<SalvagedRecord>& records);
    /** The closed file under a second name, owner-only (a copy of its records in a mock); false, logged, when not. */
    bool KeepFileAs(const std::string& strFile, const std::string& strKept);
    /**
     * A whole file made by CreateFileWithRecords takes the closed file's name: synced, renamed over
     * it and the folder synced (in a mock, one transaction). False, logged, with the file as it was.
     */
    bool ReplaceFileWith(const std::string& strNew, const std::string& strFile);

    /**
     * Rebuilds the file from its live records alone, so that no byte of an erased record or of a
     * page it held before reaches the new one: the records are read into memory and put into a new
     * file made in an environment of its own (a fresh folder in the data directory, a cache that
     * never hands one buffer to two pages), which is synced and renamed over the file - the rename
     * is the commit. The environment is then closed, its log files (which hold the old records)
     * removed, and opened again. Waits up to maxWait for the handles on every file of the
     * environment; false, logged, when a step fails (before the rename the file stays as it was).
     * Once the rebuilt file is in place in the open environment (its old log files kept or not),
     * whileHeld (when given) runs before anything else of the environment can: no copy or other
     * handle comes between the rebuild and it. pstrWhy, when given, gets the reason of a failure.
     */
    bool RebuildFromLiveRecords(const std::string& strFile, std::chrono::milliseconds maxWait = DEFAULT_REWRITE_WAIT,
                                const std::function<void()>& whileHeld = {}, std::string* pstrWhy = nullptr) EXCLUDES(csEnv);

    DbTxn* BeginTxn(uint32_t flags = DB_TXN_WRITE_NOSYNC);
    /** Closes the environment and every database handle in it; callers release their CDB handles first. */
    void EnvShutdown();
    void CloseEnvironment() { EnvShutdown(); }

private:
    friend class CDB;

    std::atomic<bool> fEnvOpen{false};
    std::atomic<bool> fUnwritable{false};
    std::atomic<bool> fInMemory{false};
    std::string strEnvDir GUARDED_BY(csEnv);
    std::unique_ptr<DbEnv> pDbEnv GUARDED_BY(csEnv);
    std::map<std::string, std::unique_ptr<Db>> mapFileDb GUARDED_BY(csEnv);
    CDBEnvSettings m_settings GUARDED_BY(csEnv);
    /** The library's error file "db.log"; closed after the environment. */
    FILE* m_errorFile GUARDED_BY(csEnv) = nullptr;

    void RecreateHandle() REQUIRES(csEnv);
    void CloseErrorFile() REQUIRES(csEnv);
    /** A fresh library handle on the file in this environment. */
    std::unique_ptr<Db> NewDb() REQUIRES(csEnv);
    /** A handle for verifying and salvaging a closed file, and the name to give it. */
    std::unique_ptr<Db> NewCheckDb() REQUIRES(csEnv);
    std::string CheckPath(const std::string& strFile) const REQUIRES(csEnv);
    /** RebuildFromLiveRecords once nothing is in use; fInPlace: the rebuilt file is in place and the environment open. */
    bool RebuildUnused(const std::string& strFile, bool& fInPlace, std::string& why) REQUIRES(csEnv);
    /**
     * Removes strTo and renames strFrom to it in one transaction of the log, so that a crash
     * between the two leaves the old file; the library's result.
     */
    int RenameOverInTxn(const std::string& strFrom, const std::string& strTo) REQUIRES(csEnv);
    /** Closes the environment, removes its log files and opens it again; no file may be in use. */
    bool ReopenWithoutLogs() REQUIRES(csEnv);
    /**
     * Detaches every file the log names that still has a dated page; no handle may be open on
     * one. False, logged, when one cannot be: the log is then still needed.
     */
    bool DetachFilesOfTheLog() REQUIRES(csEnv);
    /**
     * A file that failed the check for pages dated after the end of the log: when no log is left
     * that the dates could be of, every date is one a log gives and the file is otherwise sound,
     * its dates are reset (keepFunc, when given, called first and agreeing) and it passes. The
     * check's reason in why, updated.
     */
    bool DetachIfDatedOnlyInAGoneLog(const std::string& strFile, std::string& why, const KeepFunction& keepFunc)
        REQUIRES(csEnv);
};

/** The wallet's environment. */
extern CDBEnv g_walletDbEnv;

/**
 * Makes the library hand out its memory zeroed, so that no page of a file it writes carries what
 * the process's memory held before. Set before the first handle; a test that replaces the
 * library's allocator puts this one back with it.
 */
void UseZeroedLibraryMemory();

/** Every record of a database file outside any environment (a backup): true only when it verified clean. */
bool SalvageDatabaseFile(const boost::filesystem::path& path, std::vector<CDBEnv::SalvagedRecord>& vResult);

/**
 * The id the library gave the database file when it created it: a copy keeps it, a file rebuilt
 * under the same name (a rewrite, a salvage) has a new one. None when the meta page does not read.
 */
std::optional<std::vector<unsigned char>> DatabaseFileId(const boost::filesystem::path& path);

/** Whether a library result means that changes cannot reach the file (no room, an I/O fault, a damaged page). */
bool IsUnwritableFileError(int ret);

/**
 * A short-lived handle on one database file of an environment, used by one thread. It opens the
 * file (and the environment) in its constructor and releases it in CloseDatabase or its destructor.
 * Record operations return false on any library error and never throw for one.
 */
class CDB
{
protected:
    CDBEnv& m_env;
    Db* pDb = nullptr;
    std::string strFile;
    DbTxn* pActiveTxn = nullptr;
    bool fReadOnlyMode = true;
    bool fCheckpointOnClose = true;

public:
    /** A handle on the wallet's environment, opened in the per-chain data directory. */
    explicit CDB(const std::string& strFilename, const char* pszMode = "r+", bool fCheckpointOnCloseIn = true);
    CDB(CDBEnv& env, const std::string& strFilename, const char* pszMode = "r+", bool fCheckpointOnCloseIn = true);
    ~CDB() { CloseDatabase(); }
    CDB(const CDB&) = delete;
    CDB& operator=(const CDB&) = delete;

    bool IsOpen() const { return pDb != nullptr; }

    /**
     * A key or value in its stored form, in a stream of its own size: it never grows, and the
     * wipe when it is freed covers its bytes only.
     */
    template <typename T>
    static CDataStream Serialized(const T& obj)
    {
        CDataStream ss(WALLET_DB_STREAM_TYPE, WALLET_DB_STREAM_VERSION);
        ss.reserve(GetSerializeSize(obj, WALLET_DB_STREAM_TYPE, WALLET_DB_STREAM_VERSION));
        ss << obj;
        return ss;
    }

    template <typename K, typename T>
    bool Read(const K& key, T& value)
    {
        if (!pDb) return false;
        CDataStream ssKey = Serialized(key);
        Dbt datKey(ssKey.data(), static_cast<uint32_t>(ssKey.size()));
        Dbt datValue;
        datValue.set_flags(DB_DBT_MALLOC);
        const int ret = pDb->get(pActiveTxn, &datKey, &datValue, 0);
        WipeMemory(datKey.get_data(), datKey.get_size());
        if (ret != 0 && ret != DB_NOTFOUND) ReportError("Read", ret);
        if (datValue.get_data() == nullptr) return false;
        bool fDecoded = false;
        try {
            const char* p = static_cast<const char*>(datValue.get_data());
            CDataStream ssValue(p, p + datValue.get_size(), WALLET_DB_STREAM_TYPE, WALLET_DB_STREAM_VERSION);
            ssValue >> value;
            fDecoded = true;
        } catch (const std::exception&) {
        }
        WipeMemory(datValue.get_data(), datValue.get_size());
        std::free(datValue.get_data());
        return fDecoded && ret == 0;
    }

    template <typename K, typename T>
    bool Write(const K& key, const T& value, bool fOverwrite = true)
    {
        if (!pDb) return false;
        if (fReadOnlyMode) WalletDbAssertionFailed("Write called on database in read-only mode");
        CDataStream ssKey = Serialized(key);
        CDataStream ssValue = Serialized(value);
        Dbt datKey(ssKey.data(), static_cast<uint32_t>(ssKey.size()));
        Dbt datValue(ssValue.data(), static_cast<uint32_t>(ssValue.size()));
        const int ret = pDb->put(pActiveTxn, &datKey, &datValue, fOverwrite ? 0 : DB_NOOVERWRITE);
        WipeMemory(datKey.get_data(), datKey.get_size());
        WipeMemory(datValue.get_data(), datValue.get_size());
        // An existing key under no-overwrite is an answer, not a fault.
        if (ret != 0 && ret != DB_KEYEXIST) ReportError("Write", ret);
        return ret == 0;
    }

    template <typename K>
    bool Erase(const K& key)
    {
        if (!pDb) return false;
        if (fReadOnlyMode) WalletDbAssertionFailed("Erase called on database in read-only mode");
        CDataStream ssKey = Serialized(key);
        Dbt datKey(ssKey.data(), static_cast<uint32_t>(ssKey.size()));
        const int ret = pDb->del(pActiveTxn, &datKey, 0);
        WipeMemory(datKey.get_data(), datKey.get_size());
        if (ret != 0 && ret != DB_NOTFOUND) ReportError("Erase", ret);
        return ret == 0 || ret == DB_NOTFOUND;
    }

    /** Whether the key is in the file; pfUnread, when given, says whether the lookup itself failed. */
    template <typename K>
    bool Exists(const K& key, bool* pfUnread = nullptr)
    {
        if (pfUnread != nullptr) *pfUnread = pDb == nullptr;
        if (!pDb) return false;
        CDataStream ssKey = Serialized(key);
        Dbt datKey(ssKey.data(), static_cast<uint32_t>(ssKey.size()));
        const int ret = pDb->exists(pActiveTxn, &datKey, 0);
        WipeMemory(datKey.get_data(), datKey.get_size());
        if (ret != 0 && ret != DB_NOTFOUND) ReportError("Exists", ret);
        if (pfUnread != nullptr) *pfUnread = ret != 0 && ret != DB_NOTFOUND;
        return ret == 0;
    }

    /** A cursor over the whole file, or null; the caller closes it. */
    Dbc* OpenCursor();
    /** 0 with the next record in the two streams, the library's code (DB_NOTFOUND at the end), or 99999. */
    int CursorRead(Dbc* pcursor, CDataStream& ssKey, CDataStream& ssValue, unsigned int fFlags = DB_NEXT);

    bool BeginBatch();
    bool CommitBatch();
    bool AbortBatch();
    /**
     * Runs the writes as one batch: all are kept or none. Inside a batch the caller began they
     * join it, and the caller's commit or abort decides.
     */
    bool InOneBatch(const std::function<bool()>& writes);

    bool ReadClientVersion(int& nVersion);
    bool WriteClientVersion(int nVersion);

    /** The handle's flush: always for a writable handle, after -dblogsize of log or a minute for a read-only one. */
    void CheckpointLog();
    void CloseDatabase();

    /** Copies the file record by record, leaving out keys that begin with pszSkip, and puts the copy in its place. */
    static bool Rewrite(const std::string& strFile, const char* pszSkip = nullptr);
    static bool Rewrite(CDBEnv& env, const std::string& strFile, const char* pszSkip = nullptr,
                        std::chrono::milliseconds maxWait = DEFAULT_REWRITE_WAIT);

private:
    void ReportError(const char* operation, int ret) const;
    static bool RewriteUnused(CDBEnv& env, const std::string& strFile, const char* pszSkip) REQUIRES(env.csEnv);
    /** Removes a rewrite's copy; false when something by that name stays. */
    static bool RemoveCopy(CDBEnv& env, const std::string& strFileRes) REQUIRES(env.csEnv);
};

#endif // VESK_WALLET_DB_H

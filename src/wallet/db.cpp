#include <wallet/db.h>

#include <support/allocators/secure.h>
#include <util/datadir.h>
#include <util/files.h>
#include <util/logging.h>
#include <util/shutdown.h>
#include <util/strencodings.h>
#include <util/tinyformat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <boost/thread/thread.hpp>

namespace fs = boost::filesystem;

namespace {

// The library writes the unused part of each page as its buffer held it. Zeroed when handed out,
// the buffers carry nothing of what the process's memory held before (another wallet's records,
// a secret) into a file, where a salvage's reading of unused space would take it for the file's own.
void* ZeroedAlloc(size_t n) { return std::calloc(1, n == 0 ? 1 : n); }

void* ZeroedRealloc(void* p, size_t n)
{
    const size_t nOld = p != nullptr ? malloc_usable_size(p) : 0;
    void* grown = std::realloc(p, n);
    if (grown != nullptr && n > nOld) std::memset(static_cast<char*>(grown) + nOld, 0, n - nOld);
    return grown;
}

/** Before any handle of the library exists: g_walletDbEnv below is the first. */
struct ZeroedLibraryMemory {
    ZeroedLibraryMemory() { UseZeroedLibraryMemory(); }
} const g_zeroedLibraryMemory;

} // namespace

void UseZeroedLibraryMemory()
{
    db_env_set_func_malloc(ZeroedAlloc);
    db_env_set_func_realloc(ZeroedRealloc);
}

std::atomic<unsigned int> g_walletDbUpdateCount{0};
CDBEnv g_walletDbEnv;

namespace {

constexpr unsigned int ENV_OPEN_FLAGS = DB_CREATE | DB_INIT_LOCK | DB_INIT_LOG | DB_INIT_MPOOL | DB_INIT_TXN | DB_THREAD;
// The serialized text key "version".
const std::string VERSION_KEY_BYTES("\x07version", 8);

/** The library's error file, appended to and created owner-only; null when it cannot be opened. */
FILE* OpenPrivateAppend(const fs::path& path)
{
    const int fd = ::open(path.string().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, PRIVATE_FILE_MODE);
    if (fd < 0) return nullptr;
    FILE* file = ::fdopen(fd, "a");
    if (file == nullptr) ::close(fd);
    return file;
}

/** Where a handle outside the environment says what it finds: the error file, else the debug log, never the console. */
void LogLibraryMessage(const DbEnv*, const char* prefix, const char* msg)
{
    LogPrintCategory(nullptr, "Database library: %s%s%s\n", prefix != nullptr ? prefix : "", prefix != nullptr ? ": " : "", msg);
}

void SetErrorOutput(Db& db, FILE* errorFile)
{
    if (errorFile != nullptr) {
        db.set_errfile(errorFile);
    } else {
        db.set_errcall(LogLibraryMessage);
    }
}

/** The wallet's data go in a file of their own in the environment, or a named memory database in a mock. */
int OpenBtree(Db& db, bool fInMemory, const std::string& name, unsigned int flags)
{
    if (fInMemory) return db.open(nullptr, nullptr, name.c_str(), DB_BTREE, flags, PRIVATE_FILE_MODE);
    return db.open(nullptr, name.c_str(), "main", DB_BTREE, flags, PRIVATE_FILE_MODE);
}

// Page header fields the pre-check reads: the meta page's magic and page size, every page's type.
constexpr size_t PAGE_MAGIC_OFFSET = 12;
constexpr size_t PAGE_SIZE_OFFSET = 20;
constexpr size_t PAGE_TYPE_OFFSET = 25;
constexpr uint32_t BTREE_MAGIC = 0x053162;
// The largest log file of the environment: no record starts at or beyond it.
constexpr uint32_t LOG_FILE_MAX_BYTES = 1048576;
// Every log file begins with its header record: no other record starts within it.
constexpr uint32_t LOG_FILE_HEADER_BYTES = 28;
// A log folder the start set aside because the environment would not open with it.
const char* const SET_ASIDE_LOG_PREFIX = "database.";
const char* const SET_ASIDE_LOG_SUFFIX = ".bak";

/** The end of the log in the folder: its last file's number and length; 0/0 when there is none. */
DB_LSN LogEndOnDisk(const fs::path& logDir)
{
    DB_LSN end;
    end.file = 0;
    end.offset = 0;
    boost::system::error_code ec;
    for (fs::directory_iterator it(logDir, ec), last; !ec && it != last; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() != 14 || name.compare(0, 4, "log.") != 0 || name.find_first_not_of("0123456789", 4) != std::string::npos) {
            continue;
        }
        const uint32_t nFile = static_cast<uint32_t>(std::strtoul(name.c_str() + 4, nullptr, 10));
        if (nFile < end.file) continue;
        boost::system::error_code ecSize;
        const uintmax_t nSize = fs::file_size(it->path(), ecSize);
        if (ecSize) continue;
        end.file = nFile;
        end.offset = static_cast<uint32_t>(std::min<uintmax_t>(nSize, UINT32_MAX));
    }
    return end;
}

/** The page size and byte order the meta page gives; false with the reason when it is no B-tree's. */
bool ReadPageSize(const unsigned char* meta, uint32_t& pageSize, bool& fLittle, std::string& why)
{
    const auto le32 = [&](size_t at) {
        return uint32_t(meta[at]) | uint32_t(meta[at + 1]) << 8 | uint32_t(meta[at + 2]) << 16 | uint32_t(meta[at + 3]) << 24;
    };
    const auto be32 = [&](size_t at) {
        return uint32_t(meta[at]) << 24 | uint32_t(meta[at + 1]) << 16 | uint32_t(meta[at + 2]) << 8 | uint32_t(meta[at + 3]);
    };
    fLittle = true;
    if (le32(PAGE_MAGIC_OFFSET) == BTREE_MAGIC) {
        pageSize = le32(PAGE_SIZE_OFFSET);
    } else if (be32(PAGE_MAGIC_OFFSET) == BTREE_MAGIC) {
        pageSize = be32(PAGE_SIZE_OFFSET);
        fLittle = false;
    } else {
        why = "not a B-tree database";
        return false;
    }
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0) {
        why = "impossible page size";
        return false;
    }
    return true;
}

/** Free (0), internal (3), leaf (5), overflow (7) or meta (9): the pages a B-tree file holds. */
bool IsBtreePageType(unsigned char type) { return type == 0 || type == 3 || type == 5 || type == 7 || type == 9; }

/** A page's date is the place in the log of the last change written to it; log file 0 is no date. */
bool IsDated(const DB_LSN& date) { return date.file != 0; }

bool IsDatedAfter(const DB_LSN& date, const DB_LSN& logEnd)
{
    return IsDated(date) && (date.file > logEnd.file || (date.file == logEnd.file && date.offset > logEnd.offset));
}

/**
 * Reads the header of every page in turn, its date and its type, until visit answers false.
 * DAMAGED with the reason when the file is shorter than a page header or its meta page is no
 * B-tree's; UNREADABLE with the system's error when it cannot be opened or read, which says
 * nothing of its pages.
 */
FileCheck ForEachPageHeader(const fs::path& path, std::string& why,
                            const std::function<bool(uint64_t page, const DB_LSN& date, unsigned char type)>& visit)
{
    const int fd = ::open(path.string().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return FileCheck::UNREADABLE;
    }
    // Bytes at offset into buf: how many, short only at the end of the file; -1 with errno set.
    const auto readAt = [fd](unsigned char* buf, size_t size, uint64_t offset) -> ssize_t {
        size_t done = 0;
        while (done < size) {
            const ssize_t n = ::pread(fd, buf + done, size - done, static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return -1;
            if (n == 0) break;
            done += static_cast<size_t>(n);
        }
        return static_cast<ssize_t>(done);
    };
    const auto unreadable = [&why, fd]() {
        why = std::strerror(errno);
        ::close(fd);
        return FileCheck::UNREADABLE;
    };
    unsigned char meta[32];
    const ssize_t nMeta = readAt(meta, sizeof(meta), 0);
    if (nMeta < 0) return unreadable();
    if (static_cast<size_t>(nMeta) < sizeof(meta)) {
        ::close(fd);
        why = "shorter than a page header";
        return FileCheck::DAMAGED;
    }
    uint32_t pageSize;
    bool fLittle;
    if (!ReadPageSize(meta, pageSize, fLittle, why)) {
        ::close(fd);
        return FileCheck::DAMAGED;
    }
    for (uint64_t page = 0;; ++page) {
        unsigned char header[PAGE_TYPE_OFFSET + 1];
        const ssize_t n = readAt(header, sizeof(header), page * pageSize);
        if (n < 0) return unreadable();
        if (static_cast<size_t>(n) < sizeof(header)) break;
        const auto at = [&](size_t i) {
            return fLittle ? uint32_t(header[i]) | uint32_t(header[i + 1]) << 8 | uint32_t(header[i + 2]) << 16 | uint32_t(header[i + 3]) << 24
                           : uint32_t(header[i]) << 24 | uint32_t(header[i + 1]) << 16 | uint32_t(header[i + 2]) << 8 | uint32_t(header[i + 3]);
        };
        DB_LSN date;
        date.file = at(0);
        date.offset = at(4);
        if (!visit(page, date, header[PAGE_TYPE_OFFSET])) break;
    }
    ::close(fd);
    return FileCheck::SOUND;
}

/**
 * Whether every page of the file is of a kind a B-tree file holds. The library's checker walks
 * pages by their own type byte, and its checks of other access methods mishandle garbage (freeing
 * memory it never allocated), so such a file must not reach it; it is damaged anyway.
 */
FileCheck PagesAreBtree(const fs::path& path, std::string& why, const DB_LSN* pLogEnd = nullptr)
{
    bool fSound = true;
    const FileCheck read = ForEachPageHeader(path, why, [&](uint64_t page, const DB_LSN& date, unsigned char type) {
        // A page dated after the end of the log is refused by the library at its first write
        // ("run recovery"), at every start again; the verify does not look at the dates.
        if (pLogEnd != nullptr && IsDatedAfter(date, *pLogEnd)) {
            why = FormatToString("page %u is dated %u/%u, after the end of the log %u/%u", page, date.file, date.offset,
                                 pLogEnd->file, pLogEnd->offset);
            fSound = false;
        } else if (!IsBtreePageType(type)) {
            why = FormatToString("page %u is of type %u", page, type);
            fSound = false;
        }
        return fSound;
    });
    if (read != FileCheck::SOUND) return read;
    return fSound ? FileCheck::SOUND : FileCheck::DAMAGED;
}

/** Whether a page of the file is dated, that is, the file still needs the log its pages name. */
bool AnyPageDated(const fs::path& path)
{
    bool fDated = false;
    std::string why;
    (void)ForEachPageHeader(path, why, [&](uint64_t, const DB_LSN& date, unsigned char) {
        fDated = IsDated(date);
        return !fDated;
    });
    return fDated;
}

/**
 * Whether every date on the file's pages could be a place in a log of this environment: a record
 * begins after its log file's header and before the file's maximum size. A byte flipped in the
 * log file number of a detached page (offset 1) gives a date within a header; one flipped in the
 * offset of a dated page, mostly one beyond any log file.
 */
bool DatesAreOfALog(const fs::path& path, std::string& why)
{
    bool fOfALog = true;
    (void)ForEachPageHeader(path, why, [&](uint64_t page, const DB_LSN& date, unsigned char) {
        if (IsDated(date) && (date.offset < LOG_FILE_HEADER_BYTES || date.offset >= LOG_FILE_MAX_BYTES)) {
            why = FormatToString("page %u is dated %u/%u, which is no place in a log", page, date.file, date.offset);
            fOfALog = false;
        }
        return fOfALog;
    });
    return fOfALog;
}

/**
 * Resets every date of a file no environment has open, in a private environment of the folder
 * without a log: the wallet's environment refuses to open a file dated past the end of its log.
 */
int ResetDatesWithoutALog(const fs::path& dir, const std::string& strFile, FILE* errorFile)
{
    DbEnv env(DB_CXX_NO_EXCEPTIONS);
    if (errorFile != nullptr) env.set_errfile(errorFile);
    int ret = env.open(dir.string().c_str(), DB_CREATE | DB_INIT_MPOOL | DB_PRIVATE, PRIVATE_FILE_MODE);
    // Its close writes the reset pages down.
    if (ret == 0) ret = env.lsn_reset(strFile.c_str(), 0);
    env.close(0);
    return ret;
}

/** Whether the folder holds a log set aside by a start whose environment did not open with it: never recovered. */
bool HoldsSetAsideLog(const fs::path& dir)
{
    boost::system::error_code ec;
    for (fs::directory_iterator it(dir, ec), last; !ec && it != last; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const std::string prefix = SET_ASIDE_LOG_PREFIX;
        const std::string suffix = SET_ASIDE_LOG_SUFFIX;
        if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
            continue;
        }
        const DB_LSN end = LogEndOnDisk(it->path());
        if (end.file != 0) return true;
    }
    return false;
}

/**
 * A copy of the file beside it, owner-only, whose pages of a type no B-tree page has are zeroed:
 * the library's salvage reads a zeroed page as lost and goes on with the others. False with the
 * reason when the meta page itself is not a B-tree's.
 */
bool CopyWithForeignPagesZeroed(const fs::path& source, const fs::path& copy, unsigned int& nZeroed, std::string& why)
{
    std::ifstream file(source.string(), std::ios::binary);
    std::vector<unsigned char> body((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    uint32_t pageSize = 0;
    bool fLittle;
    bool fOk = body.size() >= 32 && ReadPageSize(body.data(), pageSize, fLittle, why) &&
               body.size() > PAGE_TYPE_OFFSET && body[PAGE_TYPE_OFFSET] == 9;
    if (!fOk && why.empty()) why = "its first page is no meta page";
    nZeroed = 0;
    for (size_t at = pageSize; fOk && at + PAGE_TYPE_OFFSET < body.size(); at += pageSize) {
        if (IsBtreePageType(body[at + PAGE_TYPE_OFFSET])) continue;
        std::memset(body.data() + at, 0, std::min<size_t>(pageSize, body.size() - at));
        ++nZeroed;
    }
    if (fOk) {
        const int fd = ::open(copy.string().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, PRIVATE_FILE_MODE);
        fOk = fd >= 0;
        for (size_t done = 0; fOk && done < body.size();) {
            const ssize_t n = ::write(fd, body.data() + done, body.size() - done);
            if (n < 0 && errno == EINTR) continue;
            fOk = n > 0;
            if (fOk) done += static_cast<size_t>(n);
        }
        if (fd >= 0 && ::close(fd) != 0) fOk = false;
        if (!fOk) {
            why = FormatToString("%s: %s", copy.string(), std::strerror(errno));
            ::unlink(copy.string().c_str());
        }
    }
    // The file holds keys.
    if (!body.empty()) WipeMemory(body.data(), body.size());
    return fOk;
}

} // namespace

namespace {
/**
 * Whether the library's answer is a system error of an open, a read or a map, which says nothing
 * of the pages. Its own codes are its verdicts on them, and any other error (the memory a damaged
 * length asks for, an argument a damaged field makes invalid) is taken for damage as before.
 */
bool IsReadError(int result)
{
    static constexpr int READ_ERRORS[] = {EIO,   ENOSPC, EDQUOT, EACCES, EPERM, ENOENT, EISDIR, EMFILE, ENFILE,
                                          EROFS, EAGAIN, EINTR,  ENXIO,  ENODEV, ESTALE, EBADF, ENOLCK, ETIMEDOUT};
    return std::find(std::begin(READ_ERRORS), std::end(READ_ERRORS), result) != std::end(READ_ERRORS);
}
} // namespace

FileCheck CheckDatabaseFile(const fs::path& path, std::string& why, FILE* errorFile, const fs::path& logDir)
{
    const DB_LSN logEnd = LogEndOnDisk(logDir);
    const FileCheck pages = PagesAreBtree(path, why, logDir.empty() ? nullptr : &logEnd);
    if (pages != FileCheck::SOUND) return pages;
    // Outside any environment: what is on the disk now, not pages a cache may still hold.
    Db db(nullptr, DB_CXX_NO_EXCEPTIONS);
    SetErrorOutput(db, errorFile);
    const int result = db.verify(path.string().c_str(), nullptr, nullptr, 0);
    if (result == 0) return FileCheck::SOUND;
    why = DbEnv::strerror(result);
    return IsReadError(result) ? FileCheck::UNREADABLE : FileCheck::DAMAGED;
}

bool DatabaseFilePassesCheck(const fs::path& path, std::string& why, FILE* errorFile, const fs::path& logDir)
{
    return CheckDatabaseFile(path, why, errorFile, logDir) == FileCheck::SOUND;
}

fs::path SetAsideLogFolder(const fs::path& dir, int64_t nTime)
{
    return dir / FormatToString("%s%d%s", SET_ASIDE_LOG_PREFIX, nTime, SET_ASIDE_LOG_SUFFIX);
}

void WalletDbAssertionFailed(const char* text)
{
    std::fprintf(stderr, "Assertion failed: %s\n", text);
    std::abort();
}

// ---- The environment ---------------------------------------------------------------------------

CDBEnv::CDBEnv()
{
    LockGuard<RecursiveMutex> lock(csEnv);
    RecreateHandle();
}

CDBEnv::~CDBEnv()
{
    EnvShutdown();
    LockGuard<RecursiveMutex> lock(csEnv);
    mapFileDb.clear();
    mapFileUseCount.clear();
    pDbEnv.reset();
}

void CDBEnv::RecreateHandle()
{
    pDbEnv.reset(new DbEnv(DB_CXX_NO_EXCEPTIONS));
    fEnvOpen = false;
    fInMemory = false;
}

std::unique_ptr<Db> CDBEnv::NewDb()
{
    return std::unique_ptr<Db>(new Db(pDbEnv.get(), 0));
}

std::unique_ptr<Db> CDBEnv::NewCheckDb()
{
    if (fInMemory) return NewDb();
    // Outside the environment: its cache may still hold pages of the file from before it was
    // closed, and a check must read what is on the disk now.
    std::unique_ptr<Db> db(new Db(nullptr, DB_CXX_NO_EXCEPTIONS));
    SetErrorOutput(*db, m_errorFile);
    return db;
}

std::string CDBEnv::CheckPath(const std::string& strFile) const
{
    if (fInMemory) return strFile;
    return (fs::path(strEnvDir) / strFile).string();
}

void CDBEnv::SetSettings(const CDBEnvSettings& settings)
{
    LockGuard<RecursiveMutex> lock(csEnv);
    m_settings = settings;
}

CDBEnvSettings CDBEnv::GetSettings() const
{
    LockGuard<RecursiveMutex> lock(csEnv);
    return m_settings;
}

std::string CDBEnv::Directory() const
{
    LockGuard<RecursiveMutex> lock(csEnv);
    return strEnvDir;
}

void CDBEnv::CloseErrorFile()
{
    if (m_errorFile == nullptr) return;
    std::fclose(m_errorFile);
    m_errorFile = nullptr;
}

bool CDBEnv::Open(const fs::path& dirIn)
{
    if (fEnvOpen) return true;
    boost::this_thread::interruption_point();

    LockGuard<RecursiveMutex> lock(csEnv);
    if (fEnvOpen) return true;
    // The library takes the log folder relative to the home folder: both must be absolute.
    const fs::path dir = WholePath(dirIn);
    strEnvDir = dir.string();
    const fs::path pathLogDir = dir / "database";
    if (::mkdir(pathLogDir.string().c_str(), S_IRWXU) != 0 && errno != EEXIST) {
        LogError("CDBEnv::Open: cannot create %s: %s", pathLogDir.string(), std::strerror(errno));
    }
    // The library fails without a log folder too, but only after it set up regions that its
    // failed open never frees.
    struct stat logDir;
    if (::stat(pathLogDir.string().c_str(), &logDir) != 0 || !S_ISDIR(logDir.st_mode)) {
        return LogError("CDBEnv::Open: %s is not a folder", pathLogDir.string());
    }
    const fs::path pathErrorFile = dir / "db.log";
    LogPrintCategory(nullptr, "CDBEnv::Open: LogDir=%s ErrorFile=%s\n", pathLogDir.string(), pathErrorFile.string());

    unsigned int nEnvFlags = 0;
    if (m_settings.fPrivate) nEnvFlags |= DB_PRIVATE;

    pDbEnv->set_lg_dir(pathLogDir.string().c_str());
    pDbEnv->set_cachesize(0, 0x100000, 1);
    pDbEnv->set_lg_bsize(0x10000);
    pDbEnv->set_lg_max(LOG_FILE_MAX_BYTES);
    pDbEnv->set_lk_max_locks(40000);
    pDbEnv->set_lk_max_objects(40000);
    pDbEnv->set_lg_filemode(PRIVATE_FILE_MODE);
    CloseErrorFile();
    m_errorFile = OpenPrivateAppend(pathErrorFile);
    pDbEnv->set_errfile(m_errorFile);
    pDbEnv->set_flags(DB_AUTO_COMMIT, 1);
    pDbEnv->set_flags(DB_TXN_WRITE_NOSYNC, 1);
    pDbEnv->log_set_config(DB_LOG_AUTO_REMOVE, 1);

    const int ret = pDbEnv->open(strEnvDir.c_str(), ENV_OPEN_FLAGS | DB_RECOVER | nEnvFlags, PRIVATE_FILE_MODE);
    if (ret != 0) {
        LogError("CDBEnv::Open: Error %d opening database environment: %s\n", ret, DbEnv::strerror(ret));
        // A handle whose open failed can only be closed; a fresh one lets the caller try again.
        pDbEnv->close(0);
        CloseErrorFile();
        RecreateHandle();
        return false;
    }
    fInMemory = false;
    fEnvOpen = true;
    return true;
}

void CDBEnv::MakeMock()
{
    LockGuard<RecursiveMutex> lock(csEnv);
    if (fEnvOpen) throw std::runtime_error("CDBEnv::MakeMock: Already initialized");
    boost::this_thread::interruption_point();
    LogPrintCategory("db", "CDBEnv::MakeMock\n");

    pDbEnv->set_cachesize(1, 0, 1);
    pDbEnv->set_lg_bsize(10485760 * 4);
    pDbEnv->set_lg_max(10485760);
    pDbEnv->set_lk_max_locks(10000);
    pDbEnv->set_lk_max_objects(10000);
    pDbEnv->set_flags(DB_AUTO_COMMIT, 1);
    pDbEnv->log_set_config(DB_LOG_IN_MEMORY, 1);
    const int ret = pDbEnv->open(nullptr, ENV_OPEN_FLAGS | DB_PRIVATE, PRIVATE_FILE_MODE);
    if (ret != 0) {
        pDbEnv->close(0);
        RecreateHandle();
        throw std::runtime_error(FormatToString("CDBEnv::MakeMock: Error %d opening database environment.", ret));
    }
    fInMemory = true;
    fEnvOpen = true;
}

void CDBEnv::EnvShutdown()
{
    LockGuard<RecursiveMutex> lock(csEnv);
    if (!fEnvOpen) return;
    fEnvOpen = false;
    const bool fMock = fInMemory;
    // The library frees database handles with its environment; ours must go first or they dangle.
    for (auto& entry : mapFileDb) {
        if (entry.second) entry.second->close(0);
        entry.second.reset();
    }
    const int ret = pDbEnv->close(0);
    if (ret != 0) {
        LogPrintCategory(nullptr, "CDBEnv::EnvShutdown: Error %d shutting down database environment: %s\n", ret,
                         DbEnv::strerror(ret));
    }
    CloseErrorFile();
    if (!fMock) {
        // This handle reports by exception; a failure here must not stop the shutdown.
        try {
            DbEnv(0).remove(strEnvDir.c_str(), 0);
        } catch (const DbException& e) {
            LogPrintCategory(nullptr, "CDBEnv::EnvShutdown: Error %d removing the environment's region files in %s: %s\n",
                             e.get_errno(), strEnvDir, e.what());
        } catch (const std::exception& e) {
            LogPrintCategory(nullptr, "CDBEnv::EnvShutdown: Error removing the environment's region files in %s: %s\n",
                             strEnvDir, e.what());
        }
    }
    // A closed library handle cannot be opened again.
    RecreateHandle();
}

void CDBEnv::Flush(bool fShutdown)
{
    const auto start = std::chrono::steady_clock::now();
    const char* pszShutdown = fShutdown ? "true" : "false";
    LogPrintCategory("db", "CDBEnv::Flush: Flush(%s)%s\n", pszShutdown, fEnvOpen ? "" : " database not started");
    if (!fEnvOpen) return;

    LockGuard<RecursiveMutex> lock(csEnv);
    if (!fEnvOpen) return;
    const bool fMock = fInMemory;
    for (auto mi = mapFileUseCount.begin(); mi != mapFileUseCount.end();) {
        const std::string strFile = mi->first;
        const int nRefCount = mi->second;
        LogPrintCategory("db", "CDBEnv::Flush: Flushing %s (refcount = %d)...\n", strFile, nRefCount);
        if (nRefCount != 0) {
            ++mi;
            continue;
        }
        CloseFileHandle(strFile);
        LogPrintCategory("db", "CDBEnv::Flush: %s checkpoint\n", strFile);
        pDbEnv->txn_checkpoint(0, 0, 0);
        LogPrintCategory("db", "CDBEnv::Flush: %s detach\n", strFile);
        if (!fMock) pDbEnv->lsn_reset(strFile.c_str(), 0);
        LogPrintCategory("db", "CDBEnv::Flush: %s closed\n", strFile);
        mi = mapFileUseCount.erase(mi);
    }
    const int64_t nElapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    LogPrintCategory("db", "CDBEnv::Flush: Flush(%s)%s took %15dms\n", pszShutdown, "", nElapsed);

    if (fShutdown && mapFileUseCount.empty()) {
        // A file that no handle of this run released (one the open's recovery brought up to date,
        // one a step refused before the wallet loaded had written) keeps its pages dated in the
        // log: the log goes only once every file it names is detached.
        const bool fLogFree = fMock || DetachFilesOfTheLog();
        if (fLogFree) {
            char** list = nullptr;
            pDbEnv->log_archive(&list, DB_ARCH_REMOVE);
            if (list != nullptr) std::free(list);
        }
        const std::string dir = strEnvDir;
        EnvShutdown();
        if (!fMock && fLogFree) {
            boost::system::error_code ec;
            fs::remove_all(fs::path(dir) / "database", ec);
        }
    }
}

bool CDBEnv::DetachFilesOfTheLog()
{
    pDbEnv->txn_checkpoint(0, 0, 0);
    char** list = nullptr;
    int ret = pDbEnv->log_archive(&list, DB_ARCH_DATA);
    if (ret != 0) {
        LogPrintCategory(nullptr, "CDBEnv: cannot list the files of the log (%s): it is kept\n", DbEnv::strerror(ret));
        return false;
    }
    bool fAll = true;
    for (char** name = list; name != nullptr && *name != nullptr; ++name) {
        const fs::path path = fs::path(strEnvDir) / *name;
        boost::system::error_code ec;
        // Gone or renamed since, or detached already: nothing of it needs the log.
        if (!fs::exists(path, ec) || !AnyPageDated(path)) continue;
        ret = pDbEnv->lsn_reset(*name, 0);
        if (ret != 0) {
            LogPrintCategory(nullptr, "CDBEnv: cannot detach %s (%s): the log is kept\n", *name, DbEnv::strerror(ret));
            fAll = false;
        } else {
            LogPrintCategory(nullptr, "CDBEnv: %s detached from the log, which no handle of this run had done\n", *name);
        }
    }
    if (list != nullptr) std::free(list);
    return fAll;
}

void CDBEnv::CheckpointAndDetach(const std::string& strFile)
{
    pDbEnv->txn_checkpoint(0, 0, 0);
    if (fInMemory) return;
    pDbEnv->lsn_reset(strFile.c_str(), 0);
}

void CDBEnv::CloseFileHandle(const std::string& strFile)
{
    LockGuard<RecursiveMutex> lock(csEnv);
    std::unique_ptr<Db>& slot = mapFileDb[strFile];
    if (!slot) return;
    slot->close(0);
    slot.reset();
}

bool CDBEnv::RemoveFile(const std::string& strFile)
{
    CloseFileHandle(strFile);
    LockGuard<RecursiveMutex> lock(csEnv);
    return pDbEnv->dbremove(nullptr, strFile.c_str(), nullptr, DB_AUTO_COMMIT) == 0;
}

namespace {
/** The records of the file the library's salvage dump lists; true only when the file verified clean. */
bool SalvageRecords(Db& db, const std::string& strPath, bool fAggressive, std::vector<CDBEnv::SalvagedRecord>& vResult);
} // namespace

CDBEnv::VerifyOutcome CDBEnv::VerifyFile(const std::string& strFile, const RecoverFunction& recoverFunc,
                                         const KeepFunction& keepFunc, std::string* pWhy)
{
    std::string why;
    {
        LockGuard<RecursiveMutex> lock(csEnv);
        if (mapFileUseCount.count(strFile) != 0) WalletDbAssertionFailed("mapFileUseCount.count(strFile) == 0");
        if (!fEnvOpen) {
            why = "database environment not open";
        } else if (!fInMemory) {
            const fs::path logDir = fs::path(strEnvDir) / "database";
            FileCheck check = CheckDatabaseFile(CheckPath(strFile), why, m_errorFile, logDir);
            // The library reads a page it could not get as a bad one: damage is what a second
            // check finds too, before anything rewrites or salvages the file.
            if (check == FileCheck::DAMAGED) {
                std::string whyAgain;
                const FileCheck again = CheckDatabaseFile(CheckPath(strFile), whyAgain, m_errorFile, logDir);
                if (again != FileCheck::DAMAGED) {
                    LogPrintCategory(nullptr, "CDBEnv::VerifyFile: %s failed the check (%s), and not a second one: %s\n",
                                     strFile, why, again == FileCheck::SOUND ? "read as sound" : whyAgain);
                    check = again;
                    why = whyAgain;
                }
            }
            if (check == FileCheck::SOUND) return VERIFY_PASSED;
            if (check == FileCheck::UNREADABLE) {
                LogPrintCategory(nullptr, "CDBEnv::VerifyFile: %s could not be read to be checked (%s)\n", strFile, why);
                if (pWhy != nullptr) *pWhy = why;
                return UNREADABLE;
            }
            if (DetachIfDatedOnlyInAGoneLog(strFile, why, keepFunc)) return VERIFY_PASSED;
        } else {
            std::unique_ptr<Db> db = NewCheckDb();
            const int result = db->verify(CheckPath(strFile).c_str(), nullptr, nullptr, 0);
            if (result == 0) return VERIFY_PASSED;
            why = DbEnv::strerror(result);
        }
    }
    LogPrintCategory(nullptr, "CDBEnv::VerifyFile: %s failed the check (%s)\n", strFile, why);
    // Not under the environment's lock: the recovery reads records into a wallet, and the chain
    // and wallet locks that takes come before the environment's.
    if (!recoverFunc) return RECOVER_FAILED;
    return recoverFunc(*this, strFile) ? RECOVER_SUCCEEDED : RECOVER_FAILED;
}

bool CDBEnv::DetachIfDatedOnlyInAGoneLog(const std::string& strFile, std::string& why, const KeepFunction& keepFunc)
{
    const fs::path path = CheckPath(strFile);
    const fs::path logDir = fs::path(strEnvDir) / "database";
    // Other damage, dates aside: the check's reason stands.
    if (!AnyPageDated(path)) return false;
    // A log that is there and ends before a page's date was cut short, or is not the one the
    // dates are of: what the missing part held is not in the file. A log set aside unopened was
    // never applied to it.
    if (LogEndOnDisk(logDir).file != 0 || HoldsSetAsideLog(fs::path(strEnvDir))) return false;
    // Only dates a log gives, on a file sound without them: a log removed after it was applied
    // (a start stopped before the wallet loaded, by a release that removed the log without
    // detaching the file first) leaves exactly that. A flipped byte in an undated page does not.
    std::string whyNot;
    if (!DatesAreOfALog(path, whyNot) || !DatabaseFilePassesCheck(path, whyNot, m_errorFile)) {
        LogPrintCategory(nullptr, "CDBEnv::VerifyFile: %s: %s\n", strFile, whyNot);
        return false;
    }
    // Its pages are rewritten in place: the file as it came is kept first.
    if (keepFunc && !keepFunc(*this, strFile)) {
        LogPrintCategory(nullptr, "CDBEnv::VerifyFile: %s is not detached: no copy of it as found could be kept\n", strFile);
        return false;
    }
    const int ret = ResetDatesWithoutALog(fs::path(strEnvDir), strFile, m_errorFile);
    if (ret != 0) {
        LogPrintCategory(nullptr, "CDBEnv::VerifyFile: cannot detach %s: %s\n", strFile, DbEnv::strerror(ret));
        return false;
    }
    LogPrintCategory(nullptr, "CDBEnv::VerifyFile: %s is sound, its pages dated in a log that is gone (%s): detached and read as it is\n",
                     strFile, why);
    return DatabaseFilePassesCheck(path, why, m_errorFile, logDir);
}

bool CDBEnv::Salvage(const std::string& strFile, bool fAggressive, std::vector<SalvagedRecord>& vResult)
{
    LockGuard<RecursiveMutex> lock(csEnv);
    if (mapFileUseCount.count(strFile) != 0) WalletDbAssertionFailed("mapFileUseCount.count(strFile) == 0");
    if (!fEnvOpen) return false;

    std::string why;
    if (fInMemory || PagesAreBtree(CheckPath(strFile), why) == FileCheck::SOUND) {
        std::unique_ptr<Db> db = NewCheckDb();
        return SalvageRecords(*db, CheckPath(strFile), fAggressive, vResult);
    }
    // The library's checker must not meet a page of a foreign type; the others still hold records.
    const fs::path copy = fs::path(strEnvDir) / (strFile + ".zeroed.tmp");
    unsigned int nZeroed = 0;
    std::string whyCopy;
    boost::system::error_code ec;
    // One a stopped salvage left.
    fs::remove(copy, ec);
    if (!CopyWithForeignPagesZeroed(CheckPath(strFile), copy, nZeroed, whyCopy)) {
        LogPrintCategory(nullptr, "CDBEnv::Salvage: %s cannot be salvaged: %s (%s).\n", strFile, why, whyCopy);
        return false;
    }
    LogPrintCategory(nullptr, "CDBEnv::Salvage: %s: %s; %u such pages are read as lost\n", strFile, why, nZeroed);
    std::unique_ptr<Db> db = NewCheckDb();
    (void)SalvageRecords(*db, copy.string(), fAggressive, vResult);
    fs::remove(copy, ec);
    return false;
}

bool SalvageDatabaseFile(const fs::path& path, std::vector<CDBEnv::SalvagedRecord>& vResult)
{
    std::string why;
    if (PagesAreBtree(path, why) != FileCheck::SOUND) {
        LogPrintCategory(nullptr, "CDBEnv::Salvage: %s cannot be salvaged: %s.\n", path.string(), why);
        return false;
    }
    Db db(nullptr, DB_CXX_NO_EXCEPTIONS);
    SetErrorOutput(db, nullptr);
    return SalvageRecords(db, path.string(), false, vResult);
}

std::optional<std::vector<unsigned char>> DatabaseFileId(const fs::path& path)
{
    // The meta page's unique file id, which the library gives each file it creates, after the
    // page header, the free list, the last page, the partitions, the key and record counts and the flags.
    constexpr size_t FILE_ID_OFFSET = 52, FILE_ID_BYTES = 20;
    std::ifstream file(path.string(), std::ios::binary);
    unsigned char meta[FILE_ID_OFFSET + FILE_ID_BYTES];
    if (!file.read(reinterpret_cast<char*>(meta), sizeof(meta))) return std::nullopt;
    uint32_t pageSize;
    bool fLittle;
    std::string why;
    if (!ReadPageSize(meta, pageSize, fLittle, why)) return std::nullopt;
    return std::vector<unsigned char>(meta + FILE_ID_OFFSET, meta + FILE_ID_OFFSET + FILE_ID_BYTES);
}

namespace {
bool SalvageRecords(Db& db, const std::string& strPath, bool fAggressive, std::vector<CDBEnv::SalvagedRecord>& vResult)
{
    uint32_t flags = DB_SALVAGE;
    if (fAggressive) flags |= DB_AGGRESSIVE;
    std::stringstream strDump;
    const int result = db.verify(strPath.c_str(), nullptr, &strDump, flags);
    if (result == DB_VERIFY_BAD) {
        LogPrintCategory(nullptr, "CDBEnv::Salvage: Database salvage found errors, all data may not be recoverable.\n");
        // What the careful pass found is still delivered: it is what the file held in use.
        if (!fAggressive) LogPrintCategory(nullptr, "CDBEnv::Salvage: Rerun with aggressive mode to ignore errors and continue.\n");
    } else if (result != 0) {
        LogPrintCategory(nullptr, "CDBEnv::Salvage: Database salvage failed with result %d.\n", result);
        return false;
    }

    // The dump is the library's text form: a header up to "HEADER=END", then a key line and a
    // value line per record, each a space and hex, up to "DATA=END".
    // A file whose table of databases is lost has its records in a further section ("__OTHER__"),
    // which may follow a first section that the library never ended: any line that is not a
    // record's ends a section, and a key left without its value there is dropped.
    // The library's stand-ins for a key or a value it could not find make no record of ours. Its
    // stand-in key also stands for a value on an overflow page that is lost.
    const std::vector<unsigned char> unknownKey{'U', 'N', 'K', 'N', 'O', 'W', 'N', '_', 'K', 'E', 'Y'};
    const std::vector<unsigned char> unknownData{'U', 'N', 'K', 'N', 'O', 'W', 'N', '_', 'D', 'A', 'T', 'A'};
    // What is left out may be a value, a secret perhaps.
    const auto drop = [](std::vector<unsigned char>& item) {
        if (!item.empty()) WipeMemory(item.data(), item.size());
        item.clear();
    };
    std::string strLine;
    bool fInData = false;
    std::optional<std::vector<unsigned char>> key;
    while (std::getline(strDump, strLine)) {
        if (!fInData) {
            fInData = strLine == "HEADER=END";
            continue;
        }
        if (strLine.empty() || strLine[0] != ' ') {
            fInData = false;
            if (key) drop(*key);
            key.reset();
            continue;
        }
        std::vector<unsigned char> item = DecodeHexString(strLine);
        if (!key) {
            key = std::move(item);
            continue;
        }
        if (*key != unknownKey && item != unknownKey && item != unknownData) {
            vResult.emplace_back(std::move(*key), std::move(item));
        } else {
            drop(*key);
            drop(item);
        }
        key.reset();
    }
    return result == 0;
}
} // namespace

int CDBEnv::RenameFile(const std::string& strFrom, const std::string& strTo)
{
    CloseFileHandle(strFrom);
    LockGuard<RecursiveMutex> lock(csEnv);
    if (!fEnvOpen) return EINVAL;
    if (fInMemory) return pDbEnv->dbrename(nullptr, nullptr, strFrom.c_str(), strTo.c_str(), DB_AUTO_COMMIT);
    return pDbEnv->dbrename(nullptr, strFrom.c_str(), nullptr, strTo.c_str(), DB_AUTO_COMMIT);
}

bool CDBEnv::CreateFileWithRecords(const std::string& strFile, const std::vector<SalvagedRecord>& records)
{
    LockGuard<RecursiveMutex> lock(csEnv);
    if (!fEnvOpen) return false;
    const bool fMock = fInMemory;
    // On a disk the file is written outside the environment: no page of it depends on the log,
    // so once synced it is whole on its own, and can be renamed into place.
    std::unique_ptr<Db> db = fMock ? NewDb() : std::unique_ptr<Db>(new Db(nullptr, DB_CXX_NO_EXCEPTIONS));
    int ret = 0;
    if (fMock) {
        ret = db->get_mpf()->set_flags(DB_MPOOL_NOFILE, 1);
    } else {
        SetErrorOutput(*db, m_errorFile);
    }
    // Exclusive: records must not be mixed into a file that is there already.
    if (ret == 0) ret = OpenBtree(*db, fMock, CheckPath(strFile), DB_CREATE | DB_EXCL);
    if (ret != 0) {
        LogPrintCategory(nullptr, "Cannot create database file %s\n", strFile);
        return false;
    }
    DbTxn* ptxn = nullptr;
    if (fMock && (ptxn = BeginTxn()) == nullptr) {
        LogPrintCategory(nullptr, "Cannot begin a transaction to write %s\n", strFile);
        db->close(0);
        return false;
    }
    bool fSuccess = true;
    unsigned int nRepeated = 0;
    for (const SalvagedRecord& record : records) {
        Dbt datKey(const_cast<unsigned char*>(record.first.data()), static_cast<uint32_t>(record.first.size()));
        Dbt datValue(const_cast<unsigned char*>(record.second.data()), static_cast<uint32_t>(record.second.size()));
        ret = db->put(ptxn, &datKey, &datValue, DB_NOOVERWRITE);
        if (ret == DB_KEYEXIST) {
            // A salvage may find a record on a stale page too; the first one found is kept.
            ++nRepeated;
        } else if (ret != 0) {
            // The file is not whole already; on a full disk each further record would wait seconds
            // for room in a cache of pages that cannot be written.
            LogPrintCategory(nullptr, "Cannot write a record to %s: %s\n", strFile, DbEnv::strerror(ret));
            fSuccess = false;
            break;
        }
    }
    if (nRepeated != 0) LogPrintCategory(nullptr, "%u repeated records left out of %s\n", nRepeated, strFile);
    if (ptxn != nullptr && (ret = ptxn->commit(0)) != 0) {
        LogPrintCategory(nullptr, "Cannot commit the records of %s: %s\n", strFile, DbEnv::strerror(ret));
        fSuccess = false;
    }
    // Closing writes every page of the cache down.
    ret = db->close(0);
    if (ret != 0) {
        LogPrintCategory(nullptr, "Cannot close %s: %s\n", strFile, DbEnv::strerror(ret));
        fSuccess = false;
    }
    if (fSuccess && !fMock && !SyncFileToDisk(CheckPath(strFile))) {
        LogPrintCategory(nullptr, "Cannot sync %s to the disk: %s\n", strFile, std::strerror(errno));
        fSuccess = false;
    }
    return fSuccess;
}

DbTxn* CDBEnv::BeginTxn(uint32_t flags)
{
    LockGuard<RecursiveMutex> lock(csEnv);
    if (!fEnvOpen) return nullptr;
    DbTxn* ptxn = nullptr;
    const int ret = pDbEnv->txn_begin(nullptr, &ptxn, flags);
    if (ret != 0 || ptxn == nullptr) return nullptr;
    return ptxn;
}

// ---- Handles -----------------------------------------------------------------------------------

CDB::CDB(const std::string& strFilename, const char* pszMode, bool fCheckpointOnCloseIn)
    : CDB(g_walletDbEnv, strFilename, pszMode, fCheckpointOnCloseIn)
{
}

CDB::CDB(CDBEnv& env, const std::string& strFilename, const char* pszMode, bool fCheckpointOnCloseIn)
    : m_env(env), fCheckpointOnClose(fCheckpointOnCloseIn)
{
    fReadOnlyMode = std::strchr(pszMode, '+') == nullptr && std::strchr(pszMode, 'w') == nullptr;
    if (strFilename.empty()) return;
    const bool fCreate = std::strchr(pszMode, 'c') != nullptr;
    unsigned int nFlags = DB_THREAD;
    if (fCreate) nFlags |= DB_CREATE;

    LockGuard<RecursiveMutex> lock(env.csEnv);
    if (!env.fEnvOpen && !env.Open(GetDataDirectory())) throw std::runtime_error("CDB: Failed to open database environment.");
    strFile = strFilename;
    ++env.mapFileUseCount[strFile];
    std::unique_ptr<Db>& slot = env.mapFileDb[strFile];
    pDb = slot.get();
    if (pDb != nullptr) return;

    // A file this handle could not open leaves no trace, so verifying it next is still allowed.
    const auto undo = [&]() REQUIRES(env.csEnv) {
        const std::string name = strFile;
        strFile.clear();
        if (--env.mapFileUseCount[name] == 0) {
            env.mapFileUseCount.erase(name);
            env.mapFileDb.erase(name);
        }
        return name;
    };
    std::unique_ptr<Db> db = env.NewDb();
    const bool fMock = env.fInMemory;
    if (fMock && db->get_mpf()->set_flags(DB_MPOOL_NOFILE, 1) != 0) {
        db.reset();
        const std::string name = undo();
        throw std::runtime_error(FormatToString("CDB: Failed to configure for no temp file backing for database %s", name));
    }
    const int ret = OpenBtree(*db, fMock, strFile, nFlags);
    if (ret != 0) {
        db.reset();
        const std::string name = undo();
        throw std::runtime_error(FormatToString("CDB: Error %d, can't open database %s: %s", ret, name, DbEnv::strerror(ret)));
    }
    pDb = db.get();
    slot = std::move(db);
    if (fCreate && !Exists(std::string("version"))) {
        const bool fTmp = fReadOnlyMode;
        fReadOnlyMode = false;
        WriteClientVersion(WALLET_DB_FILE_VERSION);
        fReadOnlyMode = fTmp;
    }
}

void CDB::ReportError(const char* operation, int ret) const
{
    LogError("CDB::%s: error %d on %s: %s", operation, ret, strFile, DbEnv::strerror(ret));
    const bool fChange = std::strcmp(operation, "Write") == 0 || std::strcmp(operation, "Erase") == 0 ||
                         std::strcmp(operation, "Commit") == 0;
    if (fChange && IsUnwritableFileError(ret)) m_env.ReportUnwritable(strFile, ret);
}

bool IsUnwritableFileError(int ret)
{
    return ret == ENOSPC || ret == EDQUOT || ret == EIO || ret == DB_RUNRECOVERY;
}

void CDBEnv::ReportUnwritable(const std::string& strFile, int ret)
{
    // Once is enough: every later change fails the same way.
    if (fUnwritable.exchange(true)) return;
    // A wallet that cannot record what it hands out would hand the same keys out again after a
    // restart, and forget the transactions it saw: the node stops instead, cleanly, until there
    // is room again.
    // The library asks for recovery when a page it reads is not what its log says: the file is
    // damaged, and room on the disk would not help.
    const std::string line =
        ret == DB_RUNRECOVERY
            ? FormatToString("Error: the wallet file %s is damaged and cannot be written (%s); the node stops. Start "
                             "again: the start's check rebuilds it from the records that still read and its newest "
                             "backup (or start with -salvagewallet, or restore a backup from the backups folder).\n",
                             strFile, DbEnv::strerror(ret))
            : FormatToString("Error: the wallet file %s cannot be written (%s); the node stops. "
                             "Make room for the data directory, then start again.\n",
                             strFile, DbEnv::strerror(ret));
    LogPrintCategory(nullptr, "%s", line);
    std::fputs(line.c_str(), stderr);
    RequestShutdownAfterFailure();
}

Dbc* CDB::OpenCursor()
{
    if (!pDb) return nullptr;
    Dbc* pcursor = nullptr;
    if (pDb->cursor(nullptr, &pcursor, 0) != 0) return nullptr;
    return pcursor;
}

int CDB::CursorRead(Dbc* pcursor, CDataStream& ssKey, CDataStream& ssValue, unsigned int fFlags)
{
    Dbt datKey;
    Dbt datValue;
    if (fFlags == DB_SET || fFlags == DB_SET_RANGE || fFlags == DB_GET_BOTH || fFlags == DB_GET_BOTH_RANGE) {
        datKey.set_data(ssKey.data());
        datKey.set_size(static_cast<uint32_t>(ssKey.size()));
    }
    if (fFlags == DB_GET_BOTH || fFlags == DB_GET_BOTH_RANGE) {
        datValue.set_data(ssValue.data());
        datValue.set_size(static_cast<uint32_t>(ssValue.size()));
    }
    // What we passed in stays ours: a search that returns the key unchanged must not free it.
    const void* const keyIn = datKey.get_data();
    const void* const valueIn = datValue.get_data();
    datKey.set_flags(DB_DBT_MALLOC);
    datValue.set_flags(DB_DBT_MALLOC);
    const int ret = pcursor->get(&datKey, &datValue, fFlags);
    const bool fKeyOwned = datKey.get_data() != nullptr && datKey.get_data() != keyIn;
    const bool fValueOwned = datValue.get_data() != nullptr && datValue.get_data() != valueIn;
    const auto release = [&]() {
        if (fKeyOwned) {
            WipeMemory(datKey.get_data(), datKey.get_size());
            std::free(datKey.get_data());
        }
        if (fValueOwned) {
            WipeMemory(datValue.get_data(), datValue.get_size());
            std::free(datValue.get_data());
        }
    };
    if (ret != 0) {
        release();
        return ret;
    }
    if (datKey.get_data() == nullptr || datValue.get_data() == nullptr) {
        release();
        return 99999;
    }
    CDataStream keyOut(static_cast<const char*>(datKey.get_data()),
                       static_cast<const char*>(datKey.get_data()) + datKey.get_size(), WALLET_DB_STREAM_TYPE,
                       WALLET_DB_STREAM_VERSION);
    CDataStream valueOut(static_cast<const char*>(datValue.get_data()),
                         static_cast<const char*>(datValue.get_data()) + datValue.get_size(), WALLET_DB_STREAM_TYPE,
                         WALLET_DB_STREAM_VERSION);
    release();
    ssKey.clear();
    ssKey.write(keyOut.data(), keyOut.size());
    ssValue.clear();
    ssValue.write(valueOut.data(), valueOut.size());
    return 0;
}

bool CDB::BeginBatch()
{
    if (!pDb || pActiveTxn) return false;
    DbTxn* ptxn = m_env.BeginTxn();
    if (!ptxn) return false;
    pActiveTxn = ptxn;
    return true;
}

bool CDB::CommitBatch()
{
    if (!pDb || !pActiveTxn) return false;
    const int ret = pActiveTxn->commit(0);
    pActiveTxn = nullptr;
    if (ret != 0) ReportError("Commit", ret);
    return ret == 0;
}

bool CDB::AbortBatch()
{
    if (!pDb || !pActiveTxn) return false;
    const int ret = pActiveTxn->abort();
    pActiveTxn = nullptr;
    return ret == 0;
}

bool CDB::InOneBatch(const std::function<bool()>& writes)
{
    if (pActiveTxn) return writes();
    if (!BeginBatch()) return false;
    if (!writes()) {
        (void)AbortBatch();
        return false;
    }
    return CommitBatch();
}

bool CDB::ReadClientVersion(int& nVersion)
{
    nVersion = 0;
    return Read(std::string("version"), nVersion);
}

bool CDB::WriteClientVersion(int nVersion)
{
    return Write(std::string("version"), nVersion);
}

void CDB::CheckpointLog()
{
    if (pActiveTxn) return;
    LockGuard<RecursiveMutex> lock(m_env.csEnv);
    if (!m_env.fEnvOpen) return;
    uint32_t nMinutes = 0;
    uint32_t nKByte = 0;
    if (fReadOnlyMode) {
        nMinutes = 1;
        nKByte = m_env.m_settings.nLogSizeMiB * 1024u;
    }
    m_env.pDbEnv->txn_checkpoint(nKByte, nMinutes, 0);
}

void CDB::CloseDatabase()
{
    if (!pDb) return;
    if (pActiveTxn) pActiveTxn->abort();
    pActiveTxn = nullptr;
    pDb = nullptr;
    if (fCheckpointOnClose) CheckpointLog();
    LockGuard<RecursiveMutex> lock(m_env.csEnv);
    --m_env.mapFileUseCount[strFile];
}

// ---- Rewriting a file --------------------------------------------------------------------------

namespace {

/**
 * Hands each record of the file to take, the version record as this program's file version, the
 * records whose key starts with pszSkip left out; false when a read fails or take refuses.
 */
bool CopyRecords(CDB& source, const char* pszSkip, const std::function<bool(CDataStream&, CDataStream&)>& take)
{
    Dbc* pcursor = source.OpenCursor();
    if (pcursor == nullptr) return false;
    const size_t nSkip = pszSkip ? std::strlen(pszSkip) : 0;
    bool fSuccess = true;
    while (fSuccess) {
        CDataStream ssKey(WALLET_DB_STREAM_TYPE, WALLET_DB_STREAM_VERSION);
        CDataStream ssValue(WALLET_DB_STREAM_TYPE, WALLET_DB_STREAM_VERSION);
        const int ret = source.CursorRead(pcursor, ssKey, ssValue);
        if (ret == DB_NOTFOUND) break;
        if (ret != 0) {
            fSuccess = false;
            break;
        }
        if (pszSkip && ssKey.size() >= nSkip && std::memcmp(ssKey.data(), pszSkip, nSkip) == 0) continue;
        if (ssKey.size() == VERSION_KEY_BYTES.size() &&
            std::memcmp(ssKey.data(), VERSION_KEY_BYTES.data(), VERSION_KEY_BYTES.size()) == 0) {
            ssValue.clear();
            ssValue << WALLET_DB_FILE_VERSION;
        }
        fSuccess = take(ssKey, ssValue);
    }
    pcursor->close();
    return fSuccess;
}

} // namespace

bool CDB::Rewrite(const std::string& strFile, const char* pszSkip)
{
    return Rewrite(g_walletDbEnv, strFile, pszSkip, DEFAULT_REWRITE_WAIT);
}

bool CDB::Rewrite(CDBEnv& env, const std::string& strFile, const char* pszSkip, std::chrono::milliseconds maxWait)
{
    const auto deadline = std::chrono::steady_clock::now() + maxWait;
    while (true) {
        {
            LockGuard<RecursiveMutex> lock(env.csEnv);
            const auto it = env.mapFileUseCount.find(strFile);
            if (it == env.mapFileUseCount.end() || it->second == 0) return RewriteUnused(env, strFile, pszSkip);
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            LogPrintCategory(nullptr, "CDB::Rewrite: %s is still in use after %d ms, not rewritten\n", strFile,
                             static_cast<int64_t>(maxWait.count()));
            return false;
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(std::chrono::milliseconds(100), deadline - now));
    }
}

int CDBEnv::RenameOverInTxn(const std::string& strFrom, const std::string& strTo)
{
    DbTxn* ptxn = BeginTxn();
    if (ptxn == nullptr) return -1;
    int ret = fInMemory ? pDbEnv->dbremove(ptxn, nullptr, strTo.c_str(), 0) : pDbEnv->dbremove(ptxn, strTo.c_str(), nullptr, 0);
    if (ret == 0) {
        ret = fInMemory ? pDbEnv->dbrename(ptxn, nullptr, strFrom.c_str(), strTo.c_str(), 0)
                        : pDbEnv->dbrename(ptxn, strFrom.c_str(), nullptr, strTo.c_str(), 0);
    }
    if (ret == 0) return ptxn->commit(0);
    (void)ptxn->abort();
    return ret;
}

bool CDBEnv::KeepFileAs(const std::string& strFile, const std::string& strKept)
{
    LockGuard<RecursiveMutex> lock(csEnv);
    if (!fEnvOpen) return false;
    if (!fInMemory) {
        const fs::path dir(strEnvDir), file = dir / strFile, kept = dir / strKept;
        if (::link(file.string().c_str(), kept.string().c_str()) != 0) {
            LogPrintCategory(nullptr, "Cannot keep %s as %s: %s\n", strFile, strKept, std::strerror(errno));
            return false;
        }
        // The copy kept holds every key of the wallet, whatever mode the file had.
        (void)::chmod(kept.string().c_str(), S_IRUSR | S_IWUSR);
        return true;
    }
    // A memory file has no second name: a copy of its records stands for one.
    std::vector<SalvagedRecord> records;
    bool fRead = false;
    try {
        CDB source(*this, strFile, "r");
        fRead = CopyRecords(source, nullptr, [&](CDataStream& ssKey, CDataStream& ssValue) {
            const auto* k = reinterpret_cast<const unsigned char*>(ssKey.data());
            const auto* v = reinterpret_cast<const unsigned char*>(ssValue.data());
            records.emplace_back(std::vector<unsigned char>(k, k + ssKey.size()), std::vector<unsigned char>(v, v + ssValue.size()));
            return true;
        });
        source.CloseDatabase();
    } catch (const std::exception& e) {
        LogPrintCategory(nullptr, "Cannot keep %s as %s: %s\n", strFile, strKept, e.what());
        return false;
    }
    CloseFileHandle(strFile);
    const auto it = mapFileUseCount.find(strFile);
    if (it != mapFileUseCount.end() && it->second == 0) mapFileUseCount.erase(it);
    return fRead && CreateFileWithRecords(strKept, records);
}

bool CDBEnv::ReplaceFileWith(const std::string& strNew, const std::string& strFile)
{
    LockGuard<RecursiveMutex> lock(csEnv);
    if (!fEnvOpen) return false;
    if (fInMemory) return RenameOverInTxn(strNew, strFile) == 0;
    std::string strError;
    bool fInPlace = false;
    if (ReplacementFile::PutInPlace(fs::path(strEnvDir) / strNew, fs::path(strEnvDir) / strFile, ReplacementFile::Mode::REPLACE,
                                    strError, &fInPlace)) {
        return true;
    }
    LogPrintCategory(nullptr, "Cannot put %s in place of %s: %s\n", strNew, strFile, strError);
    // In place all the same: a crash may bring back the old file, as one just before the rename would.
    return fInPlace;
}

bool CDB::RemoveCopy(CDBEnv& env, const std::string& strFileRes)
{
    // Through the library first, so that its log knows the file is gone; what it cannot remove
    // (not a database at all) goes from the disk.
    if (env.fInMemory) {
        env.pDbEnv->dbremove(nullptr, nullptr, strFileRes.c_str(), DB_AUTO_COMMIT);
        return true;
    }
    const fs::path pathRes = fs::path(env.strEnvDir) / strFileRes;
    boost::system::error_code ec;
    if (!fs::exists(pathRes, ec)) return true;
    env.pDbEnv->dbremove(nullptr, strFileRes.c_str(), nullptr, DB_AUTO_COMMIT);
    if (!fs::exists(pathRes, ec)) return true;
    fs::remove(pathRes, ec);
    if (ec) {
        LogPrintCategory(nullptr, "CDB::Rewrite: Can't remove %s: %s\n", strFileRes, ec.message());
        return false;
    }
    return true;
}

bool CDB::RewriteUnused(CDBEnv& env, const std::string& strFile, const char* pszSkip)
{
    env.CloseFileHandle(strFile);
    if (env.fEnvOpen) env.CheckpointAndDetach(strFile);
    env.mapFileUseCount.erase(strFile);
    LogPrintCategory(nullptr, "CDB::Rewrite: Rewriting %s...\n", strFile);

    const std::string strFileRes = strFile + ".rewrite";
    const bool fMock = env.fInMemory;
    bool fSuccess = true;
    std::unique_ptr<CDB> source;
    std::unique_ptr<Db> copy;
    bool fCopyOpen = false;
    bool fCopyMade = false;
    // Forget the source's entry again once its handle is gone, so the file can be verified next.
    const auto releaseSource = [&]() REQUIRES(env.csEnv) {
        if (!source) return;
        source->CloseDatabase();
        source.reset();
        const auto it = env.mapFileUseCount.find(strFile);
        if (it != env.mapFileUseCount.end() && it->second == 0) env.mapFileUseCount.erase(it);
    };

    try {
        source.reset(new CDB(env, strFile, "r"));
    } catch (const std::exception& e) {
        LogPrintCategory(nullptr, "CDB::Rewrite: %s\n", e.what());
        fSuccess = false;
    }

    // A copy left by an earlier rewrite that did not finish would mix its records into this one.
    if (fSuccess) {
        if (!fMock && fs::exists(fs::path(env.strEnvDir) / strFileRes)) {
            LogPrintCategory(nullptr, "CDB::Rewrite: Removing the leftover %s\n", strFileRes);
        }
        fSuccess = RemoveCopy(env, strFileRes);
    }

    if (fSuccess) {
        copy = env.NewDb();
        int ret = 0;
        if (fMock) ret = copy->get_mpf()->set_flags(DB_MPOOL_NOFILE, 1);
        if (ret == 0) ret = OpenBtree(*copy, fMock, strFileRes, DB_CREATE | DB_EXCL);
        if (ret != 0) {
            LogPrintCategory(nullptr, "CDB::Rewrite: Can't create database file %s\n", strFileRes);
            fSuccess = false;
        } else {
            fCopyOpen = true;
            fCopyMade = true;
        }
    }

    fSuccess = fSuccess && CopyRecords(*source, pszSkip, [&](CDataStream& ssKey, CDataStream& ssValue) {
        Dbt datKey(ssKey.data(), static_cast<uint32_t>(ssKey.size()));
        Dbt datValue(ssValue.data(), static_cast<uint32_t>(ssValue.size()));
        const int ret = copy->put(nullptr, &datKey, &datValue, DB_NOOVERWRITE);
        if (ret != 0) LogPrintCategory(nullptr, "CDB::Rewrite: Can't write to %s: %s\n", strFileRes, DbEnv::strerror(ret));
        return ret == 0;
    });

    if (fSuccess) {
        releaseSource();
        env.CloseFileHandle(strFile);
        fCopyOpen = false;
        const int ret = copy->close(0);
        copy.reset();
        if (ret != 0) fSuccess = false;
    }

    if (fSuccess) {
        // One transaction: a kill between the removal and the rename must not leave no file of the
        // wallet's name (the next start would make a new wallet beside the copy holding the keys).
        const int ret = env.RenameOverInTxn(strFileRes, strFile);
        if (ret != 0) {
            LogPrintCategory(nullptr, "CDB::Rewrite: %s could not take the place of %s, which stays as it was\n", strFileRes,
                             strFile);
            fSuccess = false;
        } else if (env.fEnvOpen) {
            // The copy's pages name places in this environment's log, and no handle is left for a
            // flush to detach it: the log removed at exit would leave a file no later start opens.
            env.CheckpointAndDetach(strFile);
            // The log holds the rename; the file's pages and its name are made durable apart from it.
            const fs::path path = fs::path(env.strEnvDir) / strFile;
            if (!fMock && !(SyncFileToDisk(path) && SyncDirectoryToDisk(path.parent_path()))) {
                LogPrintCategory(nullptr, "CDB::Rewrite: cannot sync %s to the disk: %s\n", strFile, std::strerror(errno));
            }
        }
    }

    if (!fSuccess) {
        releaseSource();
        if (copy) {
            if (fCopyOpen) copy->close(0);
            copy.reset();
        }
        // While the old file stands, a half-made copy is only a hazard for the next try.
        if (fCopyMade) RemoveCopy(env, strFileRes);
        LogPrintCategory(nullptr, "CDB::Rewrite: Failed to rewrite database file %s\n", strFileRes);
    }
    return fSuccess;
}


// ---- Rebuilding a file from its live records ---------------------------------------------------

namespace {

typedef std::pair<SecureByteVector, SecureByteVector> LiveRecord;

/**
 * Writes the records into a new file in a new environment in the folder. The environment is not
 * private: its cache lives in fresh region files in that folder, so no memory that held a page
 * of another file can lend its bytes to the free space of a new page (the library clears only a
 * new page's header); the cache is large enough that no buffer ever serves two pages.
 */
bool WriteIntoFreshEnvironment(const fs::path& folder, const std::string& strFile, uint32_t nPageSize,
                               const std::vector<LiveRecord>& records, FILE* errorFile, std::string& why)
{
    uint64_t nBytes = 0;
    for (const LiveRecord& r : records) nBytes += r.first.size() + r.second.size() + 64;
    // Four times the data covers the pages of a B-tree filled by splits; a floor for the meta pages.
    const uint64_t nCache = std::max<uint64_t>(8u << 20, 4 * nBytes + 64 * uint64_t(nPageSize));
    if (nCache > (uint64_t(1) << 31)) {
        why = "the file is too large to be rebuilt in memory";
        return false;
    }

    DbEnv env(DB_CXX_NO_EXCEPTIONS);
    if (errorFile != nullptr) env.set_errfile(errorFile);
    env.set_cachesize(0, static_cast<uint32_t>(nCache), 1);
    int ret = env.open(folder.string().c_str(), DB_CREATE | DB_INIT_MPOOL, PRIVATE_FILE_MODE);
    bool fSuccess = ret == 0;
    if (fSuccess) {
        Db db(&env, 0);
        if (nPageSize != 0) db.set_pagesize(nPageSize);
        ret = db.open(nullptr, strFile.c_str(), "main", DB_BTREE, DB_CREATE | DB_EXCL, PRIVATE_FILE_MODE);
        fSuccess = ret == 0;
        for (size_t i = 0; fSuccess && i < records.size(); ++i) {
            Dbt datKey(const_cast<unsigned char*>(records[i].first.data()), static_cast<uint32_t>(records[i].first.size()));
            Dbt datValue(const_cast<unsigned char*>(records[i].second.data()), static_cast<uint32_t>(records[i].second.size()));
            ret = db.put(nullptr, &datKey, &datValue, DB_NOOVERWRITE);
            fSuccess = ret == 0;
        }
        // Closing writes every page of the cache down.
        const int retClose = db.close(0);
        if (fSuccess && retClose != 0) {
            ret = retClose;
            fSuccess = false;
        }
    }
    if (!fSuccess) {
        why = FormatToString("cannot write the rebuilt file: %s", DbEnv::strerror(ret));
        LogPrintCategory(nullptr, "CDBEnv::RebuildFromLiveRecords: cannot write %s: %s\n", strFile, DbEnv::strerror(ret));
    }
    env.close(0);
    return fSuccess;
}

} // namespace

bool CDBEnv::RebuildFromLiveRecords(const std::string& strFile, std::chrono::milliseconds maxWait,
                                    const std::function<void()>& whileHeld, std::string* pstrWhy)
{
    std::string why;
    const auto answer = [&](bool fDone) {
        if (pstrWhy) *pstrWhy = fDone ? std::string() : why;
        return fDone;
    };
    // Nothing of a memory-only environment reaches a disk: a copy within it is enough.
    if (fInMemory) {
        if (!CDB::Rewrite(*this, strFile, nullptr, maxWait)) {
            why = "the file could not be copied";
            return answer(false);
        }
        LockGuard<RecursiveMutex> lock(csEnv);
        if (whileHeld) whileHeld();
        return answer(true);
    }
    const auto deadline = std::chrono::steady_clock::now() + maxWait;
    while (true) {
        {
            LockGuard<RecursiveMutex> lock(csEnv);
            // The environment is closed and opened again: no file of it may be in use.
            const bool fInUse = std::any_of(mapFileUseCount.begin(), mapFileUseCount.end(),
                                            [](const std::pair<const std::string, int>& e) { return e.second != 0; });
            if (!fInUse) {
                bool fInPlace = false;
                const bool fRebuilt = RebuildUnused(strFile, fInPlace, why);
                if (fInPlace && whileHeld) whileHeld();
                return answer(fRebuilt);
            }
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            why = FormatToString("%s is still in use after %d ms", strFile, static_cast<int64_t>(maxWait.count()));
            LogPrintCategory(nullptr, "CDBEnv::RebuildFromLiveRecords: %s, not rebuilt\n", why);
            return answer(false);
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(std::chrono::milliseconds(100), deadline - now));
    }
}

std::string RebuildFolderName(const std::string& strFile) { return strFile + ".rebuild"; }

bool CDBEnv::RebuildUnused(const std::string& strFile, bool& fInPlace, std::string& why)
{
    fInPlace = false;
    if (!fEnvOpen && !Open(GetDataDirectory())) {
        why = "the database environment cannot be opened";
        return false;
    }
    LogPrintCategory(nullptr, "CDBEnv::RebuildFromLiveRecords: Rebuilding %s...\n", strFile);
    const fs::path dir(strEnvDir);
    const fs::path folder = dir / RebuildFolderName(strFile);

    std::vector<LiveRecord> records;
    uint32_t nPageSize = 0;
    bool fSuccess = true;
    {
        std::unique_ptr<CDB> source;
        try {
            source.reset(new CDB(*this, strFile, "r"));
        } catch (const std::exception& e) {
            why = e.what();
            LogPrintCategory(nullptr, "CDBEnv::RebuildFromLiveRecords: %s\n", e.what());
            return false;
        }
        const std::unique_ptr<Db>& handle = mapFileDb[strFile];
        if (!handle || handle->get_pagesize(&nPageSize) != 0) nPageSize = 0;
        fSuccess = CopyRecords(*source, nullptr, [&](CDataStream& ssKey, CDataStream& ssValue) {
            const auto* k = reinterpret_cast<const unsigned char*>(ssKey.data());
            const auto* v = reinterpret_cast<const unsigned char*>(ssValue.data());
            records.emplace_back(SecureByteVector(k, k + ssKey.size()), SecureByteVector(v, v + ssValue.size()));
            return true;
        });
        source->CloseDatabase();
    }
    CloseFileHandle(strFile);
    // The file is complete without the log from here on, and nothing else writes it while csEnv is held.
    CheckpointAndDetach(strFile);
    mapFileUseCount.erase(strFile);
    if (!fSuccess) {
        why = "its records cannot all be read";
        LogPrintCategory(nullptr, "CDBEnv::RebuildFromLiveRecords: cannot read %s; it stays as it was\n", strFile);
        return false;
    }

    boost::system::error_code ec;
    // A folder left by a rebuild that was stopped holds nothing the file does not hold.
    fs::remove_all(folder, ec);
    if (::mkdir(folder.string().c_str(), S_IRWXU) != 0) {
        why = FormatToString("cannot create %s: %s", folder.string(), std::strerror(errno));
        LogPrintCategory(nullptr, "CDBEnv::RebuildFromLiveRecords: cannot create %s: %s\n", folder.string(), std::strerror(errno));
        return false;
    }
    fSuccess = WriteIntoFreshEnvironment(folder, strFile, nPageSize, records, m_errorFile, why);
    records.clear();
    // The commit: a kill before the rename leaves the old file, after it the new one.
    std::string strError;
    bool fRenamed = false;
    if (fSuccess && !ReplacementFile::PutInPlace(folder / strFile, dir / strFile, ReplacementFile::Mode::REPLACE, strError,
                                                 &fRenamed)) {
        LogPrintCategory(nullptr, "CDBEnv::RebuildFromLiveRecords: %s: %s\n", fRenamed ? "in place" : "not in place", strError);
        // In place, the new file is the one the environment must be reopened on.
        fSuccess = fRenamed;
        if (!fRenamed) why = FormatToString("the rebuilt file is not in place: %s", strError);
    }
    fs::remove_all(folder, ec);
    if (!fSuccess) {
        LogPrintCategory(nullptr, "CDBEnv::RebuildFromLiveRecords: %s stays as it was\n", strFile);
        return false;
    }
    const bool fReopened = ReopenWithoutLogs();
    fInPlace = fEnvOpen;
    if (!fReopened) why = fInPlace ? "the old database log files could not be removed" : "the database environment cannot be opened again";
    return fReopened;
}

bool CDBEnv::ReopenWithoutLogs()
{
    const std::string dir = strEnvDir;
    for (auto it = mapFileUseCount.begin(); it != mapFileUseCount.end();) {
        CloseFileHandle(it->first);
        CheckpointAndDetach(it->first);
        it = mapFileUseCount.erase(it);
    }
    // Files of the log that no handle has open (another wallet's) are detached too.
    const bool fLogFree = DetachFilesOfTheLog();
    EnvShutdown();
    // Every file is independent of the log now; the log still holds the records as they were
    // written, so it goes with its folder (the next open makes a new one).
    boost::system::error_code ec;
    if (fLogFree) fs::remove_all(fs::path(dir) / "database", ec);
    if (!fLogFree || ec) {
        LogPrintCategory(nullptr, "CDBEnv::RebuildFromLiveRecords: the old log files are kept%s%s\n", ec ? ": " : "",
                         ec ? ec.message() : "");
    }
    if (!Open(fs::path(dir))) {
        LogPrintCategory(nullptr, "CDBEnv::RebuildFromLiveRecords: cannot open the environment again\n");
        return false;
    }
    return fLogFree && !ec;
}

#include <wallet/walletbackup.h>

#include <node/chainstate.h>
#include <util/args.h>
#include <util/backups.h>
#include <util/cleanse.h>
#include <util/datadir.h>
#include <util/files.h>
#include <util/logging.h>
#include <util/thread.h>
#include <util/time.h>
#include <util/tinyformat.h>
#include <util/translation.h>
#include <wallet/db.h>
#include <wallet/rebuildmark.h>
#include <wallet/wallet.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <boost/thread/thread.hpp>

namespace fs = boost::filesystem;

// ---- The flush thread --------------------------------------------------------------------------

void FlushWalletFileLoop(CDBEnv& env, const std::string& strFile)
{
    unsigned int nLastSeen = g_walletDbUpdateCount.load();
    // The changes made before the loop began (a start's own: a new wallet, the key pool's top-up)
    // are written down too.
    unsigned int nLastFlushed = nLastSeen - 1;
    int64_t nLastWalletUpdate = GetTime();
    while (true) {
        SleepMilliseconds(500);
        const unsigned int nNow = g_walletDbUpdateCount.load();
        if (nLastSeen != nNow) {
            nLastSeen = nNow;
            nLastWalletUpdate = GetTime();
        }
        if (nLastFlushed == nNow || GetTime() - nLastWalletUpdate < 2) continue;
        // Before the lock is taken: an interruption must not leave it held.
        boost::this_thread::interruption_point();
        // Never waits: a database user holding the environment is not stalled, the flush comes later.
        if (!env.csEnv.try_lock()) continue;
        int nRefCount = 0;
        for (const auto& entry : env.mapFileUseCount) nRefCount += entry.second;
        const auto it = env.mapFileUseCount.find(strFile);
        if (nRefCount == 0 && it != env.mapFileUseCount.end() && env.IsOpen()) {
            LogPrintCategory("db", "Flushing wallet.dat\n");
            nLastFlushed = nNow;
            const int64_t nStart = GetClockMilliseconds();
            env.CloseFileHandle(strFile);
            env.CheckpointAndDetach(strFile);
            env.mapFileUseCount.erase(strFile);
            LogPrintCategory("db", "Flushed wallet.dat %dms\n", GetClockMilliseconds() - nStart);
        }
        env.csEnv.unlock();
    }
}

void ThreadFlushWalletFile(const std::string& strFile)
{
    RunNamedThread("wallet", [&strFile] {
        static std::atomic<bool> fOneThread{false};
        if (fOneThread.exchange(true)) return;
        if (!GetBoolOption("-flushwallet", true)) return;
        FlushWalletFileLoop(g_walletDbEnv, strFile);
    });
}

// ---- Copies ------------------------------------------------------------------------------------

namespace {

/** Whether the file begins with the meta page of a B-tree database, in either byte order. */
bool IsDatabaseFile(const fs::path& path)
{
    const int fd = ::open(path.string().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    unsigned char meta[16];
    const ssize_t n = ::read(fd, meta, sizeof(meta));
    ::close(fd);
    if (n != static_cast<ssize_t>(sizeof(meta))) return false;
    const uint32_t le = uint32_t(meta[12]) | uint32_t(meta[13]) << 8 | uint32_t(meta[14]) << 16 | uint32_t(meta[15]) << 24;
    const uint32_t be = uint32_t(meta[12]) << 24 | uint32_t(meta[13]) << 16 | uint32_t(meta[14]) << 8 | uint32_t(meta[15]);
    return le == 0x053162 || be == 0x053162;
}

/** Writes the whole source into the new file; false with the reason. */
bool CopyInto(const fs::path& source, ReplacementFile& out, std::string& why)
{
    const int fdIn = ::open(source.string().c_str(), O_RDONLY | O_CLOEXEC);
    if (fdIn < 0) {
        why = FormatToString("%s: %s", source.string(), std::strerror(errno));
        return false;
    }
    // The file holds keys: the buffer is wiped when done.
    unsigned char buffer[65536];
    bool fOk = true;
    while (fOk) {
        const ssize_t n = ::read(fdIn, buffer, sizeof(buffer));
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            why = FormatToString("%s: %s", source.string(), std::strerror(errno));
            fOk = false;
            break;
        }
        // A failed write is named by the commit, which then fails.
        if (!out.Write(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n))) break;
    }
    WipeMemory(buffer, sizeof(buffer));
    ::close(fdIn);
    return fOk;
}

} // namespace

bool CopyPrivateFile(const fs::path& source, const fs::path& dest, bool fReplace, std::string& why)
{
    boost::system::error_code ec;
    const fs::file_status status = fs::symlink_status(dest, ec);
    const bool fExists = !ec && fs::exists(status);
    if (fExists) {
        if (!fReplace) {
            why = FormatToString("%s exists already", dest.string());
            return false;
        }
        if (!fs::is_regular_file(status) || !IsDatabaseFile(dest)) {
            why = FormatToString("%s exists and is not a wallet database file; it is left as it is", dest.string());
            return false;
        }
        if (fs::equivalent(source, dest, ec) && !ec) {
            why = "the destination is the wallet file itself";
            return false;
        }
    }
    // Without fReplace the new file never takes the place of one made meanwhile.
    ReplacementFile out;
    if (!out.Open(dest, fReplace ? ReplacementFile::Mode::REPLACE : ReplacementFile::Mode::CREATE, why)) return false;
    return CopyInto(source, out, why) && out.Commit(why);
}

namespace {
std::string QuotedPath(const fs::path& path)
{
    std::ostringstream os;
    os << path;
    return os.str();
}

} // namespace

bool BackupWalletFile(const CWallet& wallet, const std::string& strDest, std::chrono::milliseconds maxWait, std::string* pWhy)
{
    const auto fail = [&](const std::string& dest, const std::string& why) {
        LogPrintCategory(nullptr, "error copying wallet.dat to %s - %s\n", dest, why);
        if (pWhy) *pWhy = why;
        return false;
    };
    if (!wallet.IsFileBacked()) return fail(strDest, "the wallet has no file on disk");
    CDBEnv& env = wallet.DbEnv();
    const std::string& strFile = wallet.WalletFile();
    // The environment stays in its folder while it is open; asked before its lock is taken.
    const std::string strDir = env.Directory();
    const auto deadline = std::chrono::steady_clock::now() + maxWait;
    while (true) {
        {
            LockGuard<RecursiveMutex> lock(env.csEnv);
            const auto it = env.mapFileUseCount.find(strFile);
            if (it == env.mapFileUseCount.end() || it->second == 0) {
                if (!env.IsOpen() || env.IsMock() || strDir.empty()) return fail(strDest, "the wallet has no file on disk");
                fs::path dest(strDest);
                boost::system::error_code ec;
                if (fs::is_directory(dest, ec) && !strFile.empty()) dest /= strFile;
                // Said before the copy, which would otherwise name its temporary file there.
                const std::string strMissing = MissingFolderOf(dest);
                if (!strMissing.empty()) return fail(dest.string(), strMissing);
                // Checked under the environment's lock: an encryption marks the file before its commit.
                std::string why;
                if (!WalletRebuildMark::AllowsCopy(env, strFile, why)) return fail(dest.string(), why);
                // The file on disk is complete once detached from the log.
                env.CloseFileHandle(strFile);
                env.CheckpointAndDetach(strFile);
                env.mapFileUseCount.erase(strFile);
                const fs::path source = fs::path(strDir) / strFile;
                if (!CopyPrivateFile(source, dest, true, why)) return fail(dest.string(), why);
                LogPrintCategory(nullptr, "copied wallet.dat to %s\n", dest.string());
                return true;
            }
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            return fail(strDest, FormatToString("%s is still in use after %d ms", strFile, static_cast<int64_t>(maxWait.count())));
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(std::chrono::milliseconds(100), deadline - now));
    }
}

namespace {

bool BackupsDisabled()
{
    if (g_walletBackupCount.load() >= 1) return false;
    LogPrintCategory(nullptr, "Automatic wallet backups are disabled!\n");
    return true;
}

/**
 * Whether name is that of a copy this program made of the file: the file's name, then
 * ".%Y-%m-%d-%H-%M" of a real date and time. A user's file of that shape but no such time is
 * not a copy, and the rotation must never delete it.
 */
bool IsDatedCopyName(const std::string& name, const std::string& strWalletFile)
{
    static constexpr char SHAPE[] = ".9999-99-99-99-99";
    const size_t nShape = sizeof(SHAPE) - 1;
    if (name.size() != strWalletFile.size() + nShape || name.compare(0, strWalletFile.size(), strWalletFile) != 0) return false;
    int fields[5] = {0, 0, 0, 0, 0};
    int nField = 0;
    for (size_t i = 0; i < nShape; ++i) {
        const char c = name[strWalletFile.size() + i];
        if (SHAPE[i] != '9') {
            if (c != SHAPE[i]) return false;
            if (i > 0) ++nField;
            continue;
        }
        if (std::isdigit(static_cast<unsigned char>(c)) == 0) return false;
        fields[nField] = fields[nField] * 10 + (c - '0');
    }
    const int year = fields[0], month = fields[1], day = fields[2], hour = fields[3], minute = fields[4];
    static constexpr int DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1970 || month < 1 || month > 12 || hour > 23 || minute > 59) return false;
    const bool fLeap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day >= 1 && day <= DAYS[month - 1] + (month == 2 && fLeap ? 1 : 0);
}

/** The time-stamped copies of the file in the folder, keyed by time; a user's own files beside them are not among them. */
std::multimap<std::time_t, fs::path> ListBackups(const fs::path& backupsDir, const std::string& strWalletFile,
                                                 boost::system::error_code& ec)
{
    std::multimap<std::time_t, fs::path> copies;
    for (fs::directory_iterator it(backupsDir, ec), end; !ec && it != end; it.increment(ec)) {
        boost::system::error_code ecFile;
        if (!fs::is_regular_file(it->symlink_status(ecFile)) || ecFile) continue;
        const fs::path& path = it->path();
        if (!IsDatedCopyName(path.filename().string(), strWalletFile)) continue;
        const std::time_t mtime = fs::last_write_time(path, ecFile);
        if (ecFile) continue;
        copies.emplace(mtime, path);
    }
    return copies;
}

/** Keeps the newest g_walletBackupCount copies of the file in the folder; false with a warning on a failure. */
bool RotateBackups(const fs::path& backupsDir, const std::string& strWalletFile, std::string& warning)
{
    // Keyed by time; equal times are walked in the reverse of the listing's order.
    boost::system::error_code ec;
    const std::multimap<std::time_t, fs::path> copies = ListBackups(backupsDir, strWalletFile, ec);
    if (ec) {
        warning = FormatToString(WindowText("Failed to delete backup, error: %s"), ec.message());
        LogPrintCategory(nullptr, "%s\n", warning);
        return false;
    }
    int nCounter = 0;
    for (auto it = copies.rbegin(); it != copies.rend(); ++it) {
        if (++nCounter <= g_walletBackupCount.load()) continue;
        fs::remove(it->second, ec);
        if (ec) {
            warning = FormatToString(WindowText("Failed to delete backup, error: %s"), ec.message());
            LogPrintCategory(nullptr, "%s\n", warning);
            return false;
        }
        LogPrintCategory(nullptr, "Old backup deleted: %s\n", QuotedPath(it->second));
    }
    return true;
}

} // namespace

bool CreateAutomaticWalletBackup(CWallet* pwallet, const std::string& strWalletFile, const fs::path& dataDir,
                                 const fs::path& backupsDir, std::string& warning, std::string& error)
{
    warning.clear();
    error.clear();
    if (BackupsDisabled()) return false;

    boost::system::error_code ec;
    if (!fs::is_directory(backupsDir, ec)) {
        LogPrintCategory(nullptr, "Creating backup folder %s\n", backupsDir.string());
        ec.clear();
        fs::create_directories(backupsDir, ec);
        if (!ec) fs::permissions(backupsDir, fs::owner_all, ec);
        if (ec || !fs::is_directory(backupsDir, ec)) {
            error = FormatToString(WindowText("Wasn't able to create wallet backup folder %s!"), backupsDir.string());
            LogPrintCategory(nullptr, "%s\n", error);
            g_walletBackupCount = -1;
            return false;
        }
    }
    const std::string strSuffix = FormatDateTime(".%Y-%m-%d-%H-%M", GetTime());
    std::string strFile = strWalletFile;

    if (pwallet != nullptr) {
        LockGuard<RecursiveMutex> chainLock(g_chainLock);
        LockGuard<RecursiveMutex> lock(pwallet->cs_wallet);
        strFile = pwallet->WalletFile();
        const fs::path backupFile = backupsDir / (strFile + strSuffix);
        std::string why;
        if (!BackupWalletFile(*pwallet, backupFile.string(), DEFAULT_BACKUP_WAIT, &why)) {
            // The reason too: a rebuild that is due says what to do.
            warning = FormatToString(WindowText("Failed to create backup %s!"), backupFile.string()) + " " + why;
            LogPrintCategory(nullptr, "%s\n", warning);
            g_walletBackupCount = -1;
            return false;
        }
        pwallet->nKeysLeftSinceAutoBackup = static_cast<int64_t>(pwallet->ExternalKeyPoolSize());
        LogPrintCategory(nullptr, "nKeysLeftSinceAutoBackup: %d\n", pwallet->nKeysLeftSinceAutoBackup.load());
        if (pwallet->IsLocked(true)) {
            warning = WindowText("Wallet is locked, can't replenish keypool! Automatic backups and mixing are disabled, "
                                 "please unlock your wallet to replenish keypool.");
            LogPrintCategory(nullptr, "%s\n", warning);
            g_walletBackupCount = -2;
            return false;
        }
        return RotateBackups(backupsDir, strFile, warning);
    }

    // What a copy stopped by a kill left: the file's keys under a name no rotation lists.
    for (const fs::path& left : RemoveLeftoverTemporaries(backupsDir)) {
        LogPrintCategory(nullptr, "Removed %s, a copy that was stopped\n", QuotedPath(left));
    }
    const fs::path source = (dataDir / strFile).make_preferred();
    const fs::path backupFile = (backupsDir / (strFile + strSuffix)).make_preferred();
    // A restart within a minute finds the last start's copy: no reason to hold this start up.
    if (fs::exists(fs::symlink_status(backupFile, ec))) {
        LogPrintCategory(nullptr, "Backup %s of this minute exists already: starting without a new one\n",
                         QuotedPath(backupFile));
        return false;
    }
    if (fs::exists(source, ec)) {
        std::string why;
        // The start has shown why already (the rebuild that failed): only the log says it again.
        if (!WalletRebuildMark::AllowsCopy(dataDir.string(), strFile, why)) {
            LogPrintCategory(nullptr, "No backup of the wallet is made at this start: %s\n", why);
            return false;
        }
        // A damaged file would push a good copy out of the rotation; the start's check deals with it.
        if (!DatabaseFilePassesCheck(source, why, nullptr, dataDir / "database")) {
            LogPrintCategory(nullptr, "Wallet file %s fails the check (%s): not copied over the kept backups\n",
                             source.string(), why);
            return false;
        }
        if (!CopyPrivateFile(source, backupFile, false, why)) {
            warning = FormatToString(WindowText("Failed to create backup, error: %s"), why);
            LogPrintCategory(nullptr, "%s\n", warning);
            g_walletBackupCount = -1;
            return false;
        }
        LogPrintCategory(nullptr, "Creating backup of %s -> %s\n", source.string(), backupFile.string());
    }
    return RotateBackups(backupsDir, strFile, warning);
}

bool CreateAutomaticWalletBackup(CWallet* pwallet, const std::string& strWalletFile, std::string& warning, std::string& error)
{
    warning.clear();
    error.clear();
    if (BackupsDisabled()) return false;
    fs::path dataDir, backupsDir;
    try {
        dataDir = GetDataDirectory();
        backupsDir = GetBackupsDir();
    } catch (const std::exception& e) {
        error = FormatToString(WindowText("Wasn't able to create wallet backup folder %s!"), e.what());
        LogPrintCategory(nullptr, "%s\n", error);
        g_walletBackupCount = -1;
        return false;
    }
    return CreateAutomaticWalletBackup(pwallet, strWalletFile, dataDir, backupsDir, warning, error);
}

bool BackupWalletFileAtStartup(const std::string& strWalletFile, std::string& warning, std::string& error)
{
    g_walletBackupCount =
        static_cast<int>(std::clamp<int64_t>(GetInt64Option("-createwalletbackups", DEFAULT_WALLET_BACKUPS), 0, MAX_WALLET_BACKUPS));
    if (!CreateAutomaticWalletBackup(nullptr, strWalletFile, warning, error)) return error.empty();
    return true;
}

std::vector<std::string> WalletBackupsPassingCheck(const std::string& strWalletFile, size_t nMax)
{
    std::vector<std::string> passing;
    boost::system::error_code ec;
    fs::path backupsDir;
    try {
        backupsDir = GetBackupsDir();
    } catch (const std::exception&) {
        return passing;
    }
    const std::multimap<std::time_t, fs::path> copies = ListBackups(backupsDir, strWalletFile, ec);
    for (auto it = copies.rbegin(); it != copies.rend() && passing.size() < nMax; ++it) {
        std::string why;
        if (DatabaseFilePassesCheck(it->second, why)) {
            passing.push_back(it->second.string());
            continue;
        }
        LogPrintCategory(nullptr, "Backup %s fails the check (%s): passed over\n", QuotedPath(it->second), why);
    }
    return passing;
}

std::vector<std::string> WalletBackupCopies(const std::string& strWalletFile)
{
    std::vector<std::string> copies;
    fs::path backupsDir;
    try {
        backupsDir = GetBackupsDir();
    } catch (const std::exception&) {
        return copies;
    }
    const std::string strStart = strWalletFile + ".";
    boost::system::error_code ec;
    for (fs::directory_iterator it(backupsDir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        boost::system::error_code ecFile;
        if (!fs::is_regular_file(it->symlink_status(ecFile)) || ecFile || name.size() <= strStart.size() ||
            name.compare(0, strStart.size(), strStart) != 0) {
            continue;
        }
        // The copy's time follows the file's name, ".kept" after it once set aside; another
        // file's name may start with this one's ("wallet.dat.old"). A copy cut by a kill has a
        // temporary name, which starts otherwise.
        if (std::isdigit(static_cast<unsigned char>(name[strStart.size()])) != 0) copies.push_back(it->path().string());
    }
    std::sort(copies.begin(), copies.end());
    return copies;
}

std::string NewestWalletBackup(const std::string& strWalletFile)
{
    const std::vector<std::string> newest = WalletBackupsPassingCheck(strWalletFile, 1);
    return newest.empty() ? std::string() : newest.front();
}

std::string SetBackupAside(const std::string& strBackup)
{
    // Its name no longer ends in the file's name and a time: the rotation lists only those.
    fs::path aside(strBackup + ".kept");
    boost::system::error_code ec;
    for (int n = 1; fs::exists(fs::symlink_status(aside, ec)); ++n) aside = fs::path(FormatToString("%s.kept.%d", strBackup, n));
    std::string why;
    // A rename, not a link: a crash leaves the backup under one name or the other, never both.
    bool fInPlace = false;
    if (!ReplacementFile::PutInPlace(fs::path(strBackup), aside, ReplacementFile::Mode::REPLACE, why, &fInPlace)) {
        LogPrintCategory(nullptr, "Backup %s %s: %s\n", QuotedPath(fs::path(strBackup)),
                         fInPlace ? "is set aside, not yet durably" : "could not be set aside", why);
        if (!fInPlace) return std::string();
    }
    LogPrintCategory(nullptr, "Backup %s set aside as %s, out of the rotation\n", QuotedPath(fs::path(strBackup)),
                     QuotedPath(aside));
    return aside.string();
}

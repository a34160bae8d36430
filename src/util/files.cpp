#include <util/files.h>

#include <util/tinyformat.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>

bool RenameReplacing(const boost::filesystem::path& src, const boost::filesystem::path& dest)
{
    return std::rename(src.string().c_str(), dest.string().c_str()) == 0;
}

bool MakeDirectory(const boost::filesystem::path& p)
{
    try {
        return boost::filesystem::create_directory(p);
    } catch (const boost::filesystem::filesystem_error&) {
        if (!boost::filesystem::exists(p) || !boost::filesystem::is_directory(p)) throw;
    }
    return false;
}

bool FlushFileToDisk(FILE* file)
{
    const bool flushed = std::fflush(file) == 0;
    const bool synced = SyncDescriptorToDisk(fileno(file));
    return flushed && synced;
}

bool SyncDescriptorToDisk(int fd)
{
    return fsync(fd) == 0;
}

bool SyncDirectoryToDisk(const boost::filesystem::path& dir)
{
    const int fd = ::open(dir.empty() ? "." : dir.string().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    // A folder its file system cannot sync (EINVAL) has nothing to wait for.
    const bool synced = fsync(fd) == 0 || errno == EINVAL;
    const int err = errno;
    ::close(fd);
    errno = err;
    return synced;
}

bool SyncFileToDisk(const boost::filesystem::path& file)
{
    const int fd = ::open(file.string().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = fsync(fd) == 0;
    ::close(fd);
    return synced;
}

bool WriteAllToDescriptor(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

namespace {

// A temporary's name: this start, TEMP_RANDOM_DIGITS lower-case hex digits, '-', its destination's name.
const std::string TEMP_NAME_START = "vesk-tmp-";
constexpr size_t TEMP_RANDOM_DIGITS = 16;
// Names drawn before a create gives up: a clash is a 64-bit coincidence or a sweep's removal.
constexpr int TEMP_NAME_TRIES = 8;

boost::filesystem::path FolderOf(const boost::filesystem::path& p)
{
    return p.has_parent_path() ? p.parent_path() : boost::filesystem::path(".");
}

std::string ErrnoText(const char* what, const boost::filesystem::path& p)
{
    return FormatToString("cannot %s %s: %s", what, p.string(), std::strerror(errno));
}

/** Straight from the kernel: the program's generator logs, and the log writes through these helpers.
 *  A name only has to be hard to guess; a clash is retried under another. */
uint64_t RandomNamePart()
{
    uint64_t n = 0;
    ssize_t nRead;
    do {
        nRead = ::getrandom(&n, sizeof(n), 0);
    } while (nRead < 0 && errno == EINTR);
    if (nRead != static_cast<ssize_t>(sizeof(n))) {
        n ^= static_cast<uint64_t>(::getpid()) << 40 ^
             static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    }
    return n;
}

/** Gives an unnamed file a name; false (errno set) when the name is taken or linking fails. */
bool LinkUnnamed(int fd, const boost::filesystem::path& name)
{
    // Without the capability that AT_EMPTY_PATH asks, the process's own view of the descriptor does it.
    if (::linkat(fd, "", AT_FDCWD, name.string().c_str(), AT_EMPTY_PATH) == 0) return true;
    if (errno == EEXIST) return false;
    const std::string proc = FormatToString("/proc/self/fd/%d", fd);
    return ::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.string().c_str(), AT_SYMLINK_FOLLOW) == 0;
}

/** Whether the descriptor's file is the one at the name. */
bool SameFile(int fd, const boost::filesystem::path& name)
{
    struct stat mine, there;
    return ::fstat(fd, &mine) == 0 && ::lstat(name.string().c_str(), &there) == 0 && mine.st_ino == there.st_ino &&
           mine.st_dev == there.st_dev;
}

/**
 * Locks a temporary just created at the name against the sweeps; false when a sweep took it for a
 * leftover first (it removes it). A file system without locks leaves it unlocked.
 */
bool LockAsWritten(int fd, const boost::filesystem::path& name)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return false;
    return SameFile(fd, name);
}

/** A new temporary for dest, created owner-only, exclusive and locked; -1 with the reason. */
int CreateTemporary(const boost::filesystem::path& dest, boost::filesystem::path& temp, std::string& strError)
{
    for (int nTry = 0; nTry < TEMP_NAME_TRIES; ++nTry) {
        temp = ReplacementFile::TempName(dest, RandomNamePart());
        const int fd = ::open(temp.string().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) break;
        if (LockAsWritten(fd, temp)) return fd;
        ::close(fd);
    }
    strError = ErrnoText("create", temp);
    return -1;
}

/** Names an unnamed (and locked) file with a new temporary name for dest; false with errno set. */
bool LinkUnderTemporaryName(int fd, const boost::filesystem::path& dest, boost::filesystem::path& temp)
{
    for (int nTry = 0; nTry < TEMP_NAME_TRIES; ++nTry) {
        temp = ReplacementFile::TempName(dest, RandomNamePart());
        if (LinkUnnamed(fd, temp)) return true;
        if (errno != EEXIST) return false;
    }
    return false;
}

/**
 * Gives the file at temp the name dest, never over a file there, and drops the name temp; false
 * (errno set) when it cannot.
 */
bool MoveWithoutReplacing(const boost::filesystem::path& temp, const boost::filesystem::path& dest)
{
    const std::string from = temp.string(), to = dest.string();
    if (::link(from.c_str(), to.c_str()) == 0) {
        (void)::unlink(from.c_str());
        return true;
    }
    // A file system without hard links (vfat, exFAT) renames, never over a file made meanwhile
    // where it can tell; where it cannot, only over one made between the look and the rename.
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return false;
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    struct stat st;
    if (::lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return RenameReplacing(temp, dest);
}

/** Removes the name dest when it is still the file the stat describes. */
void RemoveIfSame(const boost::filesystem::path& dest, const struct stat& made)
{
    struct stat there;
    if (::lstat(dest.string().c_str(), &there) == 0 && there.st_ino == made.st_ino && there.st_dev == made.st_dev) {
        (void)::unlink(dest.string().c_str());
    }
}

/**
 * The new name outlasts a crash only once the folder's entry is on disk. A create that cannot
 * sync it is undone (made, the file whose stat is given, is removed again); a replace cannot be,
 * and says that the old file may yet come back.
 */
bool SyncFolderOfNewName(const boost::filesystem::path& dest, ReplacementFile::Mode mode, const struct stat* made,
                         std::string& strError)
{
    if (SyncDirectoryToDisk(FolderOf(dest))) return true;
    const int err = errno;
    if (mode == ReplacementFile::Mode::REPLACE) {
        strError = FormatToString("%s is replaced, but its folder %s cannot be synced: %s; a crash may yet bring back the "
                                  "file it replaced",
                                  dest.string(), FolderOf(dest).string(), std::strerror(err));
    } else {
        if (made != nullptr) RemoveIfSame(dest, *made);
        strError = FormatToString("cannot sync the folder %s: %s; %s is not made", FolderOf(dest).string(),
                                  std::strerror(err), dest.string());
    }
    return false;
}

/**
 * A name in the folder, then the folder synced; the file itself is synced already. fInPlace
 * tells whether dest holds the file, also when the folder's sync then failed a replace.
 */
bool NameInPlace(const boost::filesystem::path& temp, const boost::filesystem::path& dest, ReplacementFile::Mode mode,
                 std::string& strError, bool& fInPlace)
{
    fInPlace = false;
    if (mode == ReplacementFile::Mode::REPLACE) {
        if (!RenameReplacing(temp, dest)) {
            strError = FormatToString("cannot rename %s to %s: %s", temp.string(), dest.string(), std::strerror(errno));
            return false;
        }
        fInPlace = true;
        return SyncFolderOfNewName(dest, mode, nullptr, strError);
    }
    struct stat made;
    if (::lstat(temp.string().c_str(), &made) != 0 || !MoveWithoutReplacing(temp, dest)) {
        strError = ErrnoText("create", dest);
        return false;
    }
    fInPlace = SyncFolderOfNewName(dest, mode, &made, strError);
    return fInPlace;
}

} // namespace

ReplacementFile::~ReplacementFile()
{
    Abandon();
}

boost::filesystem::path ReplacementFile::TempName(const boost::filesystem::path& dest, uint64_t nRandom)
{
    const std::string name = FormatToString("%s%016x-%s", TEMP_NAME_START, nRandom, dest.filename().string());
    return dest.has_parent_path() ? dest.parent_path() / name : boost::filesystem::path(name);
}

bool ReplacementFile::IsTempName(const std::string& strName, const std::string& strDestName)
{
    const size_t nDigitsEnd = TEMP_NAME_START.size() + TEMP_RANDOM_DIGITS;
    if (strName.size() <= nDigitsEnd + 1 || strName.compare(0, TEMP_NAME_START.size(), TEMP_NAME_START) != 0 ||
        strName[nDigitsEnd] != '-') {
        return false;
    }
    for (size_t i = TEMP_NAME_START.size(); i < nDigitsEnd; ++i) {
        if ((strName[i] < '0' || strName[i] > '9') && (strName[i] < 'a' || strName[i] > 'f')) return false;
    }
    return strDestName.empty() || strName.compare(nDigitsEnd + 1, std::string::npos, strDestName) == 0;
}

bool ReplacementFile::PutInPlace(const boost::filesystem::path& temp, const boost::filesystem::path& dest, Mode mode,
                                 std::string& strError, bool* pfInPlace)
{
    bool fInPlace = false;
    bool fOk = SyncFileToDisk(temp);
    if (!fOk) strError = ErrnoText("sync", temp);
    if (fOk) fOk = NameInPlace(temp, dest, mode, strError, fInPlace);
    if (pfInPlace != nullptr) *pfInPlace = fInPlace;
    return fOk;
}

bool ReplacementFile::Open(const boost::filesystem::path& dest, Mode mode, std::string& strError)
{
    Abandon();
    m_dest = dest;
    m_mode = mode;
    m_failed = false;
    m_exists = false;
    m_inPlace = false;
    m_writeErrno = 0;
    m_temp.clear();
    // A temporary of this destination that no one writes was left by a crash: ours, and holds what the destination would.
    (void)RemoveLeftoverTemporaries(FolderOf(dest), dest.filename().string());
    boost::system::error_code ec;
    if (mode == Mode::CREATE && boost::filesystem::exists(boost::filesystem::symlink_status(dest, ec))) {
        m_exists = true;
        strError = FormatToString("%s exists already", dest.string());
        return false;
    }
    m_fd = ::open(FolderOf(dest).string().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (m_fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        m_fd = CreateTemporary(dest, m_temp, strError);
        m_named = m_fd >= 0;
        return m_named;
    }
    if (m_fd < 0) {
        const int err = errno;
        strError = MissingFolderOf(dest);
        errno = err;
        if (strError.empty()) strError = ErrnoText("create a file in", FolderOf(dest));
        return false;
    }
    // Held once it is named for the rename, against the sweeps.
    (void)::flock(m_fd, LOCK_EX | LOCK_NB);
    return true;
}

bool ReplacementFile::Write(const char* data, size_t size)
{
    if (m_fd < 0 || m_failed) return false;
    if (!WriteAllToDescriptor(m_fd, data, size)) {
        m_writeErrno = errno;
        m_failed = true;
    }
    return !m_failed;
}

bool ReplacementFile::Commit(std::string& strError)
{
    m_inPlace = false;
    if (m_fd < 0) {
        strError = "no file is open";
        return false;
    }
    bool fOk = true;
    if (m_failed) {
        strError = FormatToString("cannot write %s: %s", m_dest.string(), std::strerror(m_writeErrno));
        fOk = false;
    } else if (::fsync(m_fd) != 0) {
        strError = ErrnoText("sync", m_dest);
        fOk = false;
    }
    if (fOk && !m_named) {
        if (m_mode == Mode::CREATE) {
            struct stat made;
            if (::fstat(m_fd, &made) != 0 || !LinkUnnamed(m_fd, m_dest)) {
                strError = ErrnoText("create", m_dest);
                fOk = false;
            } else {
                fOk = m_inPlace = SyncFolderOfNewName(m_dest, m_mode, &made, strError);
            }
        } else {
            // The destination cannot be replaced by a link: the file is named first, whole.
            fOk = LinkUnderTemporaryName(m_fd, m_dest, m_temp);
            if (!fOk) strError = ErrnoText("create", m_temp);
            if (fOk && !(fOk = NameInPlace(m_temp, m_dest, m_mode, strError, m_inPlace)) && !m_inPlace) {
                (void)::unlink(m_temp.string().c_str());
            }
        }
    }
    // The lock outlives the descriptor, whose close may report what the writes did: no sweep
    // takes the whole file for a leftover before its rename.
    const int fdLock = m_named ? ::dup(m_fd) : -1;
    if (::close(m_fd) != 0 && fOk && m_named) {
        strError = ErrnoText("close", m_temp);
        fOk = false;
    }
    m_fd = -1;
    if (fOk && m_named) fOk = NameInPlace(m_temp, m_dest, m_mode, strError, m_inPlace);
    if (!fOk && m_named && !m_inPlace) (void)::unlink(m_temp.string().c_str());
    if (fdLock >= 0) ::close(fdLock);
    boost::system::error_code ec;
    // A create that failed because the name was taken meanwhile says so, as its Open would have.
    if (!fOk && m_mode == Mode::CREATE) m_exists = boost::filesystem::exists(boost::filesystem::symlink_status(m_dest, ec));
    m_named = false;
    return fOk;
}

void ReplacementFile::Abandon()
{
    if (m_fd < 0) return;
    (void)::close(m_fd);
    m_fd = -1;
    if (m_named) (void)::unlink(m_temp.string().c_str());
    m_named = false;
}

std::string MissingFolderOf(const boost::filesystem::path& dest)
{
    boost::system::error_code ec;
    const boost::filesystem::file_status status = boost::filesystem::status(FolderOf(dest), ec);
    if (boost::filesystem::is_directory(status)) return std::string();
    if (boost::filesystem::exists(status)) return FormatToString("%s is not a folder", FolderOf(dest).string());
    return FormatToString("the folder %s does not exist", FolderOf(dest).string());
}

std::vector<boost::filesystem::path> RemoveLeftoverTemporaries(const boost::filesystem::path& dir,
                                                               const std::string& strDestName)
{
    std::vector<boost::filesystem::path> found, removed;
    boost::system::error_code ec;
    for (boost::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        boost::system::error_code ecFile;
        if (!ReplacementFile::IsTempName(it->path().filename().string(), strDestName)) continue;
        if (boost::filesystem::is_regular_file(it->symlink_status(ecFile)) && !ecFile) found.push_back(it->path());
    }
    for (const boost::filesystem::path& path : found) {
        const int fd = ::open(path.string().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) continue;
        // One being written is locked by its writer until it has its name.
        const bool fLeft = ::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
        if (fLeft && ::unlink(path.string().c_str()) == 0) removed.push_back(path);
        ::close(fd);
    }
    return removed;
}

bool ReplaceFileDurably(const boost::filesystem::path& path, const std::vector<char>& bytes, std::string& strError)
{
    ReplacementFile file;
    if (!file.Open(path, ReplacementFile::Mode::REPLACE, strError)) return false;
    file.Write(bytes.data(), bytes.size());
    return file.Commit(strError);
}

bool SetFileSize(FILE* file, unsigned int length)
{
    // Pending buffered bytes would otherwise land after the cut.
    std::fflush(file);
    return SetDescriptorFileSize(fileno(file), length);
}

bool SetDescriptorFileSize(int fd, unsigned int length)
{
    return ftruncate(fd, static_cast<off_t>(length)) == 0;
}

bool ReserveFileSpace(FILE* file, unsigned int offset, unsigned int length)
{
    if (std::fflush(file) != 0) return false;
    return ReserveDescriptorSpace(fileno(file), offset, length);
}

bool ReserveDescriptorSpace(int fd, unsigned int offset, unsigned int length)
{
    const off_t end = static_cast<off_t>(static_cast<uint64_t>(offset) + length);
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    if (st.st_size >= end) return true;
    // posix_fallocate only ever grows the file; a file system without it gets a sparse extension.
    const int err = posix_fallocate(fd, 0, end);
    if (err == 0) return true;
    if (err != EINVAL && err != EOPNOTSUPP) return false;
    return ftruncate(fd, end) == 0;
}

boost::filesystem::path GetTempDirectory()
{
    return boost::filesystem::temp_directory_path();
}

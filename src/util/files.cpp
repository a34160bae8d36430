#include <util/files.h>

#include <util/tinyformat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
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
    const bool synced = fsync(fd) == 0;
    ::close(fd);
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

boost::filesystem::path FolderOf(const boost::filesystem::path& p)
{
    return p.has_parent_path() ? p.parent_path() : boost::filesystem::path(".");
}

std::string ErrnoText(const char* what, const boost::filesystem::path& p)
{
    return FormatToString("cannot %s %s: %s", what, p.string(), std::strerror(errno));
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

/** A name in the folder, then the folder synced; the file itself is synced already. */
bool NameInPlace(const boost::filesystem::path& temp, const boost::filesystem::path& dest, ReplacementFile::Mode mode,
                 std::string& strError)
{
    if (mode == ReplacementFile::Mode::REPLACE) {
        if (!RenameReplacing(temp, dest)) {
            strError = FormatToString("cannot rename %s to %s: %s", temp.string(), dest.string(), std::strerror(errno));
            return false;
        }
    } else {
        // A link never takes the place of a file made there meanwhile.
        if (::link(temp.string().c_str(), dest.string().c_str()) != 0) {
            strError = ErrnoText("create", dest);
            return false;
        }
        (void)::unlink(temp.string().c_str());
    }
    // The new name outlasts a crash only once the folder's entry is on disk; the file is whole
    // under one name or the other meanwhile.
    (void)SyncDirectoryToDisk(FolderOf(dest));
    return true;
}

} // namespace

ReplacementFile::~ReplacementFile()
{
    Abandon();
}

boost::filesystem::path ReplacementFile::TempName(const boost::filesystem::path& dest)
{
    return dest.string() + ".new";
}

bool ReplacementFile::PutInPlace(const boost::filesystem::path& temp, const boost::filesystem::path& dest, Mode mode,
                                 std::string& strError)
{
    if (!SyncFileToDisk(temp)) {
        strError = ErrnoText("sync", temp);
        return false;
    }
    return NameInPlace(temp, dest, mode, strError);
}

bool ReplacementFile::Open(const boost::filesystem::path& dest, Mode mode, std::string& strError)
{
    Abandon();
    m_dest = dest;
    m_mode = mode;
    m_failed = false;
    m_exists = false;
    m_writeErrno = 0;
    boost::system::error_code ec;
    if (mode == Mode::CREATE && boost::filesystem::exists(boost::filesystem::symlink_status(dest, ec))) {
        m_exists = true;
        strError = FormatToString("%s exists already", dest.string());
        return false;
    }
    const boost::filesystem::path temp = TempName(dest);
    // A temporary under that name was left by a crash: ours, and removed rather than written through.
    if (mode == Mode::REPLACE) (void)::unlink(temp.string().c_str());
    m_fd = ::open(FolderOf(dest).string().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (m_fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        if (mode == Mode::CREATE) (void)::unlink(temp.string().c_str());
        m_fd = ::open(temp.string().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
        m_named = m_fd >= 0;
        if (m_fd < 0) {
            strError = ErrnoText("create", temp);
            return false;
        }
    } else if (m_fd < 0) {
        strError = ErrnoText("create a file in", FolderOf(dest));
        return false;
    }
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
    if (m_fd < 0) {
        strError = "no file is open";
        return false;
    }
    const boost::filesystem::path temp = TempName(m_dest);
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
            if (!LinkUnnamed(m_fd, m_dest)) {
                strError = ErrnoText("create", m_dest);
                fOk = false;
            } else {
                (void)SyncDirectoryToDisk(FolderOf(m_dest));
            }
        } else {
            // The destination cannot be replaced by a link: the file is named first, whole.
            fOk = LinkUnnamed(m_fd, temp) || (errno == EEXIST && ::unlink(temp.string().c_str()) == 0 && LinkUnnamed(m_fd, temp));
            if (!fOk) strError = ErrnoText("create", temp);
            if (fOk && !(fOk = NameInPlace(temp, m_dest, m_mode, strError))) (void)::unlink(temp.string().c_str());
        }
    }
    if (::close(m_fd) != 0 && fOk && m_named) {
        strError = ErrnoText("close", temp);
        fOk = false;
    }
    m_fd = -1;
    if (fOk && m_named && !NameInPlace(temp, m_dest, m_mode, strError)) fOk = false;
    if (!fOk && m_named) (void)::unlink(temp.string().c_str());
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
    if (m_named) (void)::unlink(TempName(m_dest).string().c_str());
    m_named = false;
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

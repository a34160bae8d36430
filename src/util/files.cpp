#include <util/files.h>

#include <cerrno>
#include <cstdint>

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

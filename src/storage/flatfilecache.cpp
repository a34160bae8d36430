#include <storage/flatfilecache.h>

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

std::string DurableReplacementName(const std::string& strPath) { return strPath + ".new"; }

bool ReplaceFileDurably(const boost::filesystem::path& path, const std::vector<char>& bytes, std::string& strError)
{
    const boost::filesystem::path tmp = DurableReplacementName(path.string());
    // A temporary left by a crash is ours and incomplete: remove it and create afresh, exclusively,
    // so that nothing else's file (or a link planted there) is written through.
    int fd = ::open(tmp.string().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) {
        ::unlink(tmp.string().c_str());
        fd = ::open(tmp.string().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    }
    if (fd < 0) {
        strError = FormatToString("cannot create %s: %s", tmp.string(), std::strerror(errno));
        return false;
    }
    bool fOk = WriteAllToDescriptor(fd, bytes.data(), bytes.size());
    if (!fOk) strError = FormatToString("cannot write %s: %s", tmp.string(), std::strerror(errno));
    if (fOk && ::fsync(fd) != 0) {
        strError = FormatToString("cannot sync %s: %s", tmp.string(), std::strerror(errno));
        fOk = false;
    }
    if (::close(fd) != 0 && fOk) {
        strError = FormatToString("cannot close %s: %s", tmp.string(), std::strerror(errno));
        fOk = false;
    }
    if (fOk && !RenameReplacing(tmp, path)) {
        strError = FormatToString("cannot rename %s to %s: %s", tmp.string(), path.string(), std::strerror(errno));
        fOk = false;
    }
    if (!fOk) {
        ::unlink(tmp.string().c_str());
        return false;
    }
    // The rename itself is durable only once the folder's entry is on disk.
    const int dirFd = ::open(path.parent_path().string().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        (void)::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

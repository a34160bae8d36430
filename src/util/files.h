#ifndef VESK_UTIL_FILES_H
#define VESK_UTIL_FILES_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

bool RenameReplacing(const boost::filesystem::path& src, const boost::filesystem::path& dest);
/** True when created, false when the directory was already there; other errors throw. */
bool MakeDirectory(const boost::filesystem::path& p);
/** Writes the stream's and the system's buffers to the disk; false when either fails. */
bool FlushFileToDisk(FILE* file);
bool SetFileSize(FILE* file, unsigned int length);
/**
 * Makes the file at least offset + length bytes long with the space allocated.
 * Never shortens it: the block and undo files hold data past a stale reservation.
 */
bool ReserveFileSpace(FILE* file, unsigned int offset, unsigned int length);
/** The same on a descriptor, which has no stream buffer to flush first. */
bool SyncDescriptorToDisk(int fd);
/** Makes the names in the folder durable (a file created, renamed or linked there); false when it cannot. */
bool SyncDirectoryToDisk(const boost::filesystem::path& dir);
/** Makes the contents of the file at the path durable; false when it cannot be opened or synced. */
bool SyncFileToDisk(const boost::filesystem::path& file);
/** Writes all bytes to an open descriptor, retrying short writes; false with errno set. */
bool WriteAllToDescriptor(int fd, const char* data, size_t size);

/**
 * A file that takes its destination's name only whole: a crash at any moment leaves the
 * destination as it was or the new file entire. The content goes into an unnamed file in the
 * destination's folder (a file system without them gets a temporary name instead), which Commit
 * syncs, links in (CREATE: never over an existing file) or names with a temporary name and renames
 * over the destination (REPLACE), then syncs the folder. A temporary name is one no user or other
 * part of the program makes (IsTempName), drawn at random and created owner-only and exclusive,
 * and locked while its file is written: a crash leaves at most one file under such a name, which
 * the next write to the destination and RemoveLeftoverTemporaries remove, never one still being
 * written. Abandoned (and its temporary removed) unless committed.
 */
class ReplacementFile
{
public:
    enum class Mode { CREATE, REPLACE };

    ReplacementFile() = default;
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    /** A temporary name of a file for dest, beside it, with nRandom as its random part. */
    static boost::filesystem::path TempName(const boost::filesystem::path& dest, uint64_t nRandom);
    /** Whether a file name is a temporary one, of a file for the destination named strDestName when given. */
    static bool IsTempName(const std::string& strName, const std::string& strDestName = std::string());
    /**
     * The commit for a file written under temp by something that writes by name (the database
     * library): temp synced, then put at dest as above, and dest's folder synced. With REPLACE a
     * failed folder sync fails the commit after the rename: *pfInPlace, when given, tells so.
     */
    static bool PutInPlace(const boost::filesystem::path& temp, const boost::filesystem::path& dest, Mode mode,
                           std::string& strError, bool* pfInPlace = nullptr);

    /** False, with the reason, when the file cannot be made; with CREATE also when dest exists (Exists() then). */
    bool Open(const boost::filesystem::path& dest, Mode mode, std::string& strError);
    int Descriptor() const { return m_fd; }
    bool Exists() const { return m_exists; }
    /** False once a write failed; later writes do nothing and Commit fails. */
    bool Write(const char* data, size_t size);
    /**
     * Synced and put in place; false, with the reason, and the destination as it was otherwise, but
     * for a REPLACE whose folder could not be synced after the rename (InPlace() then).
     */
    bool Commit(std::string& strError);
    /** Whether the last Commit gave the destination the new file, even when it then failed. */
    bool InPlace() const { return m_inPlace; }
    void Abandon();

private:
    int m_fd = -1;
    bool m_named = false;
    bool m_failed = false;
    bool m_exists = false;
    bool m_inPlace = false;
    int m_writeErrno = 0;
    Mode m_mode = Mode::CREATE;
    boost::filesystem::path m_dest;
    boost::filesystem::path m_temp;
};

/**
 * Removes the files of the folder under temporary names (of the destination named strDestName
 * only, when given) that no process is writing: what a crash left. Returns their paths.
 */
std::vector<boost::filesystem::path> RemoveLeftoverTemporaries(const boost::filesystem::path& dir,
                                                               const std::string& strDestName = std::string());

/** Why the folder a file is to be made in is none ("the folder ... does not exist"); empty when it is a folder. */
std::string MissingFolderOf(const boost::filesystem::path& dest);

/** The bytes at path, replacing what is there, through a ReplacementFile; false with the reason. */
bool ReplaceFileDurably(const boost::filesystem::path& path, const std::vector<char>& bytes, std::string& strError);
bool SetDescriptorFileSize(int fd, unsigned int length);
bool ReserveDescriptorSpace(int fd, unsigned int offset, unsigned int length);
boost::filesystem::path GetTempDirectory();

#endif // VESK_UTIL_FILES_H

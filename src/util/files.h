#ifndef VESK_UTIL_FILES_H
#define VESK_UTIL_FILES_H

#include <cstdio>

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
bool SetDescriptorFileSize(int fd, unsigned int length);
bool ReserveDescriptorSpace(int fd, unsigned int offset, unsigned int length);
boost::filesystem::path GetTempDirectory();

#endif // VESK_UTIL_FILES_H

#ifndef VESK_CANDY_CANDYARCHIVE_H
#define VESK_CANDY_CANDYARCHIVE_H

#include <cstddef>
#include <string>

/** The candy tables the program carries: a zip archive with the folder "height". */
extern const unsigned char g_candyArchive[];
extern const size_t g_candyArchiveSize;

/** Writes the carried archive to "temp.zip" in the directory and extracts it there. */
bool unzip_candy(const std::string& directory);
/**
 * Extracts every member of an archive file below the directory. Member names that would leave
 * it (absolute, or with "..") are refused, and a member that cannot be written is an error.
 */
bool do_extract(const std::string& archive, const std::string& directory);

#endif // VESK_CANDY_CANDYARCHIVE_H

#ifndef VESK_UTIL_DATADIR_H
#define VESK_UTIL_DATADIR_H

#include <cstdint>
#include <string>

#include <boost/filesystem/path.hpp>

/**
 * The path whole and without "." or "..": an absolute one without asking for the working folder,
 * which may be gone; a relative one taken in the working folder (throws when that is gone). A ".."
 * is resolved against the folders as they are now, so the path keeps naming the same folder.
 */
boost::filesystem::path WholePath(const boost::filesystem::path& path);
/** $HOME/.vesk, or the relative "Vesk" when there is no home folder. */
boost::filesystem::path GetDefaultDataDirectory();
/**
 * The base or the selected chain's data directory, created on first use and cached.
 * An -datadir that is not an existing directory gives the empty path and creates nothing.
 * A copy: the cache is guarded, and a reset on another thread must not change a path in use.
 */
boost::filesystem::path GetDataDirectory(bool fChainSpecific = true);
void ResetDataDirectoryCache();
/** Changes whenever the data directory may have: a path derived from it before is stale then. */
uint64_t DataDirectoryGeneration();
boost::filesystem::path GetConfigFilePath();
/** A relative name taken inside the selected chain's data directory; an absolute one as it is. */
boost::filesystem::path ResolveInChainDataDirectory(const std::string& name);
/**
 * Why a -datadir value cannot be used, to follow the quoted path in a message: "does not exist"
 * or, for a file or anything else there that is no folder, "is not a directory".
 */
std::string UnusableDataDirectoryReason(const std::string& given);
boost::filesystem::path GetMasternodeConfigFilePath();

#endif // VESK_UTIL_DATADIR_H

#ifndef VESK_UTIL_BACKUPS_H
#define VESK_UTIL_BACKUPS_H

#include <boost/filesystem/path.hpp>

/** -walletbackupsdir when it names a folder (else a warning), or "backups" in the chain's data directory. */
const boost::filesystem::path& GetBackupsDir();

#endif // VESK_UTIL_BACKUPS_H

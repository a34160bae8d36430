/*
 * Finds the folder for wallet backups once and caches it. GetBackupsDir takes -walletbackupsdir
 * when that folder exists; a given but unusable one is logged and stored as a warning, and the
 * chain's data directory serves instead. Later option changes have no effect, so the first call
 * belongs after options and chain are settled.
 */
#include <util/backups.h>

#include <util/args.h>
#include <util/datadir.h>
#include <util/logging.h>
#include <util/translation.h>
#include <util/warnings.h>

#include <util/sync.h>

#include <boost/filesystem/operations.hpp>

namespace {

RecursiveMutex g_backupsDirMutex;
boost::filesystem::path g_backupsDir GUARDED_BY(g_backupsDirMutex);

} // namespace

const boost::filesystem::path& GetBackupsDir()
{
    LockGuard<RecursiveMutex> lock(g_backupsDirMutex);
    if (!g_backupsDir.empty()) return g_backupsDir;

    if (HasOption("-walletbackupsdir")) {
        g_backupsDir = WholePath(GetStringOption("-walletbackupsdir", ""));
        if (boost::filesystem::is_directory(g_backupsDir)) return g_backupsDir;
        LogPrintCategory(nullptr, "%s: Warning: incorrect parameter -walletbackupsdir, path must exist! Using default path.\n", __func__);
        SetMiscWarning(TranslateText("Warning: incorrect parameter -walletbackupsdir, path must exist! Using default path."));
    }
    // Replaces a rejected folder assigned above. The path is only composed; the folder is not
    // created here.
    g_backupsDir = GetDataDirectory(true) / "backups";
    return g_backupsDir;
}

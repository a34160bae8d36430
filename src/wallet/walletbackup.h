#ifndef VESK_WALLET_WALLETBACKUP_H
#define VESK_WALLET_WALLETBACKUP_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

class CDBEnv;
class CWallet;

/** How long a backup waits for the handles on the wallet's file to be released. */
constexpr std::chrono::milliseconds DEFAULT_BACKUP_WAIT{60000};

/**
 * The flush thread's loop: a burst of changes to the file is written down (handle closed, log
 * checkpointed, file detached) once, 2 to 2.5 s after its last change, at a moment when no handle
 * on any file of the environment is live. Runs until the thread is interrupted.
 */
void FlushWalletFileLoop(CDBEnv& env, const std::string& strFile);
/** Body of the "vesk-wallet" thread: the loop on the wallet's environment, unless -flushwallet=0; only the first start runs. */
void ThreadFlushWalletFile(const std::string& strFile);

/**
 * Copies the wallet's file, complete on disk, to the destination (into it, under the file's name,
 * when it is a folder), owner-only. Only a wallet database file is ever replaced there. Waits up
 * to maxWait for the handles on the file; false, logged and the reason in *pWhy, when that or the
 * copy fails.
 */
bool BackupWalletFile(const CWallet& wallet, const std::string& strDest,
                      std::chrono::milliseconds maxWait = DEFAULT_BACKUP_WAIT, std::string* pWhy = nullptr);

/**
 * A time-stamped copy of the wallet file in the backups folder, and the rotation that keeps the
 * newest g_walletBackupCount of them. Without a wallet (start-up, before the load) the file of the
 * data directory is copied as it is. The texts are emptied first: a warning means the caller may
 * go on, an error that the backups folder is unusable. Never throws for a file-system fault.
 */
bool CreateAutomaticWalletBackup(CWallet* pwallet, const std::string& strWalletFile, std::string& warning,
                                 std::string& error);
/** The same with the data directory and the backups folder given. */
bool CreateAutomaticWalletBackup(CWallet* pwallet, const std::string& strWalletFile, const boost::filesystem::path& dataDir,
                                 const boost::filesystem::path& backupsDir, std::string& warning, std::string& error);

/**
 * Copies the source to the destination, created owner-only, through a new file that takes the
 * destination's name only whole: a copy cut by a kill is never taken for a backup, and what it
 * left under a temporary name goes with the next copy there or the next start (in the data
 * directory and the backups folder). With fReplace an existing wallet database there is
 * replaced, anything else there is refused; without it the destination must not exist.
 */
bool CopyPrivateFile(const boost::filesystem::path& source, const boost::filesystem::path& dest, bool fReplace,
                     std::string& why);

/** Start-up, before the environment opens: the backup count from -createwalletbackups, then the copy of the file. */
bool BackupWalletFileAtStartup(const std::string& strWalletFile, std::string& warning, std::string& error);

/** The paths of the time-stamped copies of the file in the backups folder that pass the check, newest first, at most nMax. */
std::vector<std::string> WalletBackupsPassingCheck(const std::string& strWalletFile, size_t nMax = SIZE_MAX);

/**
 * Every time-stamped copy of the file in the backups folder, in the order of their names: those
 * that fail the check and those set aside out of the rotation as well.
 */
std::vector<std::string> WalletBackupCopies(const std::string& strWalletFile);

/** The path of the newest time-stamped copy of the file in the backups folder that passes the check; empty when there is none. */
std::string NewestWalletBackup(const std::string& strWalletFile);

/**
 * Renames a backup so that the rotation of the backups never deletes it (nor the salvage takes
 * it for the newest one); the new path, or empty when it could not be renamed.
 */
std::string SetBackupAside(const std::string& strBackup);

#endif // VESK_WALLET_WALLETBACKUP_H

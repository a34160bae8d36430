#ifndef VESK_WALLET_WALLETSTARTUP_H
#define VESK_WALLET_WALLETSTARTUP_H

#include <wallet/wallet.h>

#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

struct CMasternodeConfigEntry;

class CDBEnv;

/**
 * The check of the wallet file in the open environment, before anything reads it: with fSalvage
 * (-salvagewallet) only its key records are kept; then a file that fails the library's check is
 * rebuilt from every record that can still be read. False with the error when the file cannot be
 * used; a rebuild gives a warning naming the damaged copy it set aside.
 */
bool CheckWalletFileAtStartup(CDBEnv& env, const std::string& strFile, bool fSalvage, std::string& warning,
                              std::string& error);

/** Removes the notes of the salvages this start showed: called once the start is complete. */
void ForgetShownSalvageNotes();

/**
 * Before anything writes a copy of it: false with the error when the wallet file is missing,
 * empty or holds no key while copies made of that file are kept (a salvage's "wallet.<time>.bak",
 * a rebuilt file not yet in place, any backup of it, set aside or failing the check), which the
 * error names, every one. A new wallet made then would have new keys, and its copies would
 * rotate the backups out.
 */
bool RefuseLostWalletFile(const boost::filesystem::path& dir, const std::string& strFile, std::string& error);

/**
 * Before the file is copied or loaded: a rebuild that an encryption or a passphrase change
 * marked as due and a stop cut off is finished (the file and the log), since until then freed
 * pages and the log hold the secrets the change replaced. Opens the environment in dir. A marked
 * file whose pages are dated in a log that is gone has its dates reset first, with no copy of it
 * as found kept; any other file that fails the library's check is left to the salvage, which
 * keeps the mark. warning: what the start must show (such a file, or a rebuild that failed, after
 * which the run refuses every copy of the file and warns until a rebuild succeeds). A mark the start
 * cannot read (the file's status, the environment's open or the lookup fails) counts as a rebuild
 * that failed.
 */
void FinishDueWalletRebuild(CDBEnv& env, const boost::filesystem::path& dir, const std::string& strFile,
                            std::string& warning);

/** -walletnotify and -spendzeroconfchange onto the wallet. */
void ApplyWalletTxOptions(CWallet& wallet);

/**
 * Start-up's transaction duties: -zapwallettxes=1|2 drops the transactions (1 keeps their
 * labels and times for the rescan to put back), then the chain is rescanned from genesis
 * (-rescan, or after a zap) or from the last best block written, and the tip is written as the
 * new best block. Blocks older than the wallet's first key are left out, unless fEveryBlock.
 * False with the reason for an unknown zap mode.
 */
bool ScanWalletAtStartup(CWallet& wallet, int64_t nZapMode, bool fRescan, std::string& error,
                         const WalletBlockReader& reader = WalletBlockReader(), bool fEveryBlock = false);
/**
 * The same with the options read from the command line and configuration: a -rescan the user
 * gave reads every block, also those older than the wallet's keys.
 */
bool ScanWalletAtStartup(CWallet& wallet, std::string& error);

/**
 * Freezes the collateral of every masternode.conf line, so that no send spends it; lines whose
 * txid or index do not parse are skipped. Returns the count frozen.
 */
int FreezeMasternodeCollaterals(CWallet& wallet, const std::vector<CMasternodeConfigEntry>& entries);
/** With -mnconflock (on by default): the collaterals of the masternode.conf read at start-up. */
void ApplyMasternodeCollateralLocks(CWallet& wallet);

#endif // VESK_WALLET_WALLETSTARTUP_H

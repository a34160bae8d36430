#ifndef VESK_INIT_INIT_H
#define VESK_INIT_INIT_H

#include <primitives/amount.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

struct CRPCCommand;
class CScheduler;
namespace boost {
class thread_group;
}

/** The two programs that carry the node; the GUI adds its own options to the help. */
enum class HelpMessageMode {
    DAEMON,
    GUI,
};

/** How long a second process waits for the data directory before it gives up. */
constexpr int64_t DATA_DIRECTORY_LOCK_TIMEOUT_MS = 10000;

/**
 * The ordered node start-up. Threads it starts live in the group; the scheduler belongs to the
 * caller and must outlive the group's threads. Failures are reported to the user through the
 * notification hub; the result is false then.
 */
bool AppInit2(boost::thread_group& threadGroup, CScheduler& scheduler, bool fGraphicalProgram);

/** First step of shutdown: interrupts every service and every thread of the group, returns at once. */
void InterruptNode(boost::thread_group& threadGroup);
/** The first shutdown stage; runs once, a second call does nothing. */
void PrepareShutdown();
/** The whole shutdown; the group's threads must have been joined before. */
void Shutdown();

/** Shows the text as a modal error and returns false, so a failing step can end with it. */
bool ReportStartupError(const std::string& text);

/** Reads the logging options and writes the log's first lines. */
void ConfigureLogging();
/** Soft-sets the options that follow from others; an option the user gave is never changed. */
void InitParameterInteraction();

/** The help of every option of the table (node/options.h), by group; debug-only ones with -help-debug. */
std::string BuildOptionsHelpText(HelpMessageMode mode);
std::string BuildLicenseText();

/**
 * Runs before every RPC command: while GetWarnings("rpc") has a text, a command not allowed in
 * safe mode is refused with -2 "Safe mode: " and the text, unless -disablesafemode.
 */
void CheckRPCSafeMode(const CRPCCommand& command);

/** True once AppInit2 was called by the graphical program. */
bool IsGraphicalProgram();
/** The node's thread group from AppInit2 on; null before. */
extern boost::thread_group* g_nodeThreadGroup;

/** The five fee options, read and checked at start-up. */
struct StartupFeeAmounts {
    CAmount minRelayTxFee = 10000;
    CAmount minTxFee = 10000;
    CAmount fallbackFee = 20000;
    CAmount payTxFee = 0;
    /** Zero when -maxtxfee was not given. */
    CAmount maxTxFee = 0;
};
/** False with the option's message in `error` when a given value is not a coin amount. */
bool ReadFeeAmountOptions(StartupFeeAmounts& fees, std::string& error);
/**
 * Gives the masternode adapter the wallet's minimum and fallback rate setters, which the fee
 * deployment moves unless -mintxfee or -fallbackfee pins them, and sets both to the deployment's
 * present state at once.
 */
void InstallWalletFeeRateSetters();

// ---- The chain-state databases, opened at start-up and closed at shutdown ----------------
// Their pointers and the cache budget are validation's (node/validation.h).

/** How the -dbcache total is shared out, in bytes. */
struct DatabaseCacheSizes {
    size_t blockTreeDB = 0;
    size_t coinsDB = 0;
    size_t coinsCache = 0;
};
/** The share-out of -dbcache (MiB, clamped to its bounds). */
DatabaseCacheSizes ComputeDatabaseCacheSizes(int64_t nTotalMiB);

/**
 * Opens the block-tree database, the coin database, its error catcher and the tip cache, in
 * that order, wiping a database first when its flag says so. False with the error's text when
 * a database cannot be opened; what was opened stays open for CloseChainStateDatabases.
 */
bool OpenChainStateDatabases(const DatabaseCacheSizes& sizes, bool fWipeBlockTree, bool fWipeCoins, std::string& error);
/**
 * Writes the chain state down (FlushChainStateAlways: a failed write is fatal), then deletes the
 * databases newest first. Safe to call when nothing or only part was opened.
 */
void CloseChainStateDatabases();
/** -vpos_allow_masternode_sync_error_time into the producer selection's grace time (step 3). */
void ReadVposSelectionOptions();
/**
 * The producer selection's payee map and local start height from the opened block-tree
 * database (after the block index is loaded). False, reported, when a record is damaged.
 */
bool LoadVposPayeeStateAtStartup();

/**
 * Takes the exclusive lock on ".lock" in the directory, retrying until the timeout ends.
 * The lock is held until ReleaseDataDirectoryLock or the end of the process. False with a
 * message naming the directory when another process holds it or the file cannot be opened.
 */
bool LockDataDirectory(const boost::filesystem::path& directory, int64_t timeoutMs, std::string& error);
void ReleaseDataDirectoryLock();

#endif // VESK_INIT_INIT_H

#ifndef VESK_UTIL_WARNINGS_H
#define VESK_UTIL_WARNINGS_H

#include <util/sync.h>

#include <atomic>
#include <functional>
#include <string>
#include <utility>
#include <vector>

/** Latest warning that has no better place; always go through the two helpers or the mutex. */
extern Mutex g_miscWarningMutex;
extern std::string g_miscWarning GUARDED_BY(g_miscWarningMutex);
void SetMiscWarning(const std::string& strWarning);
std::string GetMiscWarning();

/**
 * What the wallet says of its file while the file is unsafe to copy (a rebuild that failed);
 * empty when nothing. Ranks above the misc warning and the clock wait: not replaced by them.
 */
void SetWalletFileWarning(const std::string& strWarning);

/**
 * What the wallet says of keys of its own it could not open (empty when none). Shown beside the
 * misc warning, not in its place: a salvage's report there stays readable.
 */
void SetWalletKeysWarning(const std::string& strWarning);

/**
 * While a reindex keeps blocks waiting for the clock: from which block on, as text and as the GUI
 * shows it (translated); empty texts when none waits. Ranks with the misc warning and replaces it.
 */
void SetClockWaitWarning(const std::string& strWarning, const std::string& strTranslated);

/** A valid fork of more weight than ours was seen (kept by the chain-state fork checks). */
extern std::atomic<bool> fLargeForkWarning;
/** An invalid chain of clearly more weight than ours was seen. */
extern std::atomic<bool> fInvalidChainWarning;
/** -testsafemode, which start-up sets: every warning text starts as "testsafemode enabled". */
extern std::atomic<bool> fTestSafeModeWarning;

/**
 * The alerts in force for this node, each with its priority and status-bar text, in the order
 * of their hashes; the alert code installs the source, which takes the alerts' own lock.
 */
typedef std::function<std::vector<std::pair<int, std::string>>()> AlertWarningSource;
void SetAlertWarningSource(AlertWarningSource source);

/**
 * The warning text for "gui", "statusbar" or "rpc": the -testsafemode text, replaced by the
 * misc warning, the clock wait and the wallet file's warning (priority 1000; not for rpc), the fork warnings (2000) and any alert of higher
 * priority (not for rpc). "gui" has every one of them in force instead, the most urgent first,
 * each once, a blank line between two. Any other argument is a caller error.
 */
std::string GetWarnings(const std::string& strFor);

#endif // VESK_UTIL_WARNINGS_H

// Copyright (c) The Vesk developers
// Distributed under the MIT software license.

#ifndef VESK_UTIL_H
#define VESK_UTIL_H

#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>
#include <boost/optional.hpp>
#include <boost/signals2/signal.hpp>

// ---- Option store ----------------------------------------------------------------------

/** The value that lookups see, per option name ("-name"). */
extern std::map<std::string, std::string> g_options;
/** Every value given per name: command line first, in argument order, then the configuration file. */
extern std::map<std::string, std::vector<std::string>> g_multiOptions;
/**
 * Guards both maps. The log reads the -debug values on any thread while the debug command
 * may replace them, so every access after start-up goes through the functions below, which
 * take it. Nothing is called while it is held.
 */
extern std::mutex g_optionsMutex;

/** Replaces both maps with the options of argv[1..]; stops at the first argument that is no option. */
void ParseCommandLineOptions(int argc, const char* const argv[]);
/** "-nofoo" becomes "-foo" with "0" (empty or non-zero value) or "1" (zero value). */
void ApplyNegatedOption(std::string& name, std::string& value);

std::string GetStringOption(const std::string& name, const std::string& strDefault);
int64_t GetInt64Option(const std::string& name, int64_t nDefault);
bool GetBoolOption(const std::string& name, bool fDefault);
bool HasOption(const std::string& name);
/** Copy of every value given for the name, in the order read; empty when absent. */
std::vector<std::string> GetMultiOptionValues(const std::string& name);
/** Replaces the multi-value list of the name (the single value is left as it was). */
void ReplaceMultiOptionValues(const std::string& name, const std::vector<std::string>& values);

/** Stores the value only when the user gave none; true when it was stored. */
bool SetOptionIfUnset(const std::string& name, const std::string& value);
bool SetBoolOptionIfUnset(const std::string& name, bool fValue);

std::string FormatHelpGroup(const std::string& heading);
std::string FormatHelpOption(const std::string& option, const std::string& description);

// ---- Data directory, configuration files and file operations ---------------------------

/** Latest warning that has no better place; always go through the two helpers or the mutex. */
extern std::string g_miscWarning;
extern std::mutex g_miscWarningMutex;
void SetMiscWarning(const std::string& strWarning);
std::string GetMiscWarning();

/** $HOME/.vesk, or the relative "Vesk" when there is no home folder. */
boost::filesystem::path GetDefaultDataDirectory();
/**
 * The base or the selected chain's data directory, created on first use and cached.
 * An -datadir that is not an existing directory gives the empty path and creates nothing.
 */
const boost::filesystem::path& GetDataDirectory(bool fChainSpecific = true);
void ResetDataDirectoryCache();
const boost::filesystem::path& GetBackupsDir();
boost::filesystem::path GetConfigFilePath();
boost::filesystem::path GetMasternodeConfigFilePath();
/**
 * Adds the configuration file's options to the maps (the first value of a name counts there,
 * and only when the command line gave none). Throws the parser's error on a bad line.
 */
void ReadConfigurationFile(std::map<std::string, std::string>& options,
                           std::map<std::string, std::vector<std::string>>& multiOptions);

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
boost::filesystem::path GetTempDirectory();

// ---- Threads and translation -----------------------------------------------------------

/** The name is also handed to the system (its first 15 characters). */
void SetCurrentThreadName(const char* name);
/** The name this thread gave itself; empty when it gave none. */
std::string GetCurrentThreadName();

// Thread priorities; SetCurrentThreadPriority maps them onto nice values.
constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
/** False when the system refuses (an unprivileged thread may not raise its priority again). */
bool SetCurrentThreadPriority(int nPriority);

/** The graphical program connects its translator here; with no receiver texts stay as they are. */
extern boost::signals2::signal<std::string(const char*)> g_translationHook;
std::string TranslateText(const char* psz);

#endif // VESK_UTIL_H

#ifndef VESK_UTIL_ARGS_H
#define VESK_UTIL_ARGS_H

#include <cstdint>
#include <util/sync.h>

#include <map>
#include <string>
#include <vector>

/**
 * Guards both maps. The log reads the -debug values on any thread while the debug command
 * may replace them, so every access after start-up goes through the functions below, which
 * take it. Nothing is called while it is held.
 */
extern Mutex g_optionsMutex;
/** The value that lookups see, per option name ("-name"). */
extern std::map<std::string, std::string> g_options GUARDED_BY(g_optionsMutex);
/** Every value given per name: command line first, in argument order, then the configuration file. */
extern std::map<std::string, std::vector<std::string>> g_multiOptions GUARDED_BY(g_optionsMutex);

/**
 * Replaces both maps with the options of argv[1..]; stops at the first argument that is no option
 * and returns its index (argc when every argument was one).
 */
int ParseCommandLineOptions(int argc, const char* const argv[]);
/** The names given so far (command line, then the configuration file once read), each once. */
std::vector<std::string> GivenOptionNames();
/** Records how a name was typed, unless an earlier spelling is known (the command line's first). */
void NoteTypedOptionName(const std::string& name, const std::string& typed);
/** The name as the user first typed it ("-nofoo" for "-foo"), or the name itself. */
std::string TypedOptionName(const std::string& name);
/** "-nofoo" becomes "-foo" with "0" (empty or non-zero value) or "1" (zero value). */
void ApplyNegatedOption(std::string& name, std::string& value);

std::string GetStringOption(const std::string& name, const std::string& strDefault);
int64_t GetInt64Option(const std::string& name, int64_t nDefault);
bool GetBoolOption(const std::string& name, bool fDefault);
bool HasOption(const std::string& name);
/**
 * Start-up check of the options that take a whole number: false, with "Invalid number for
 * -name: 'value'" in error, for the first one given whose value is not one (GetInt64Option
 * would read "abc" as 0 and the node would run on a setting nobody asked for).
 */
bool CheckIntegerOptions(const std::vector<std::string>& names, std::string& error);
/** Copy of every value given for the name, in the order read; empty when absent. */
std::vector<std::string> GetMultiOptionValues(const std::string& name);
/** Replaces the multi-value list of the name (the single value is left as it was). */
void ReplaceMultiOptionValues(const std::string& name, const std::vector<std::string>& values);

/** Whether the last parsed command line gave the option (where every local user can read it). */
bool IsCommandLineOption(const std::string& name);
/**
 * The length of the option's value (0 when unset); when it fits, also copies it to out, so a
 * secret can go straight into locked memory the caller made beforehand, with no copy between.
 */
size_t ReadSecretOption(const std::string& name, char* out, size_t capacity);
/** Overwrites every stored value of the option and removes it, once its reader has taken it. */
void ForgetSecretOption(const std::string& name);

/** Stores the value only when the user gave none; true when it was stored. */
bool SetOptionIfUnset(const std::string& name, const std::string& value);
bool SetBoolOptionIfUnset(const std::string& name, bool fValue);

std::string FormatHelpGroup(const std::string& heading);
std::string FormatHelpOption(const std::string& option, const std::string& description);

#endif // VESK_UTIL_ARGS_H

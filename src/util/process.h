#ifndef VESK_UTIL_PROCESS_H
#define VESK_UTIL_PROCESS_H

#include <cstdint>
#include <string>

/**
 * Sets up what the utility layer needs before a program's first call: OpenSSL without its
 * configuration file, the cryptography lock table, and a first seeding of the random pool.
 * Every program's entry calls it first; later calls do nothing. Registers
 * ReleaseProcessUtilities to run at exit.
 */
void InitProcessUtilities();
/** Exit-time counterpart of InitProcessUtilities. */
void ReleaseProcessUtilities();

/** OpenSSL's locking callback over the lock table: bit 0 of mode takes lock `index`, otherwise releases it. Locks are recursive. */
void CryptoLockCallback(int mode, int index, const char* file, int line);
/** Number of locks in the table; 0 before InitProcessUtilities. */
int GetCryptoLockCount();

/** Settles the file-path text converter on the main thread before other threads convert paths. */
void PrepareRuntimeEnvironment();
/** Sockets need no start-up here; a write to a closed socket must not kill the process, so SIGPIPE is ignored. */
bool InitSocketLibrary();
/** Physical cores as the thread library reports them; 0 when unknown. */
int GetProcessorCoreCount();
/** Raises the soft open-file limit towards `wanted` (up to the hard limit); returns the limit now in force. */
int RaiseOpenFileLimit(int wanted);

/**
 * Runs the command line through /bin/sh and waits for it; a failure is logged with the
 * child's exit status. The text is run exactly as given: build commands that carry outside
 * text with SubstituteShellArgument.
 */
void runCommand(const std::string& command);

/** The text as one shell word, in single quotes. */
std::string ShellQuote(const std::string& text);
/**
 * The user's command line with every `placeholder` replaced by `value`, quoted for the
 * quoting context the placeholder stands in (bare, single quotes, double quotes, backquotes),
 * so that the value is always one literal piece of text to the shell and can add no syntax.
 * A placeholder right after a backslash or inside a comment is left alone. In command lines
 * whose structure this does not follow (here-documents, case patterns, unbalanced quotes)
 * the value is reduced to letters, digits and "_.,:/@+-" instead.
 */
std::string SubstituteShellArgument(const std::string& commandLine, const std::string& placeholder,
                                    const std::string& value);

/** "major.minor.patch" of a packed version number; std::bad_cast for 0 or a value above 0xFFFFFF. */
std::string FormatVersionNumber(uint32_t version);
/** As FormatVersionNumber, with "invalid_version" for a value it refuses. */
std::string FormatVersionNumberOrInvalid(uint32_t version);
/** Packed version number of "major.minor.patch"; std::bad_cast (or boost::bad_lexical_cast) for bad text. */
uint32_t ParseVersionNumber(const std::string& text);

#endif // VESK_UTIL_PROCESS_H

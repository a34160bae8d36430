#ifndef VESK_INIT_OPTIONS_H
#define VESK_INIT_OPTIONS_H

#include <string>
#include <vector>

/** The groups of the help, in the order it shows them. */
enum class OptionGroup {
    GENERAL,
    CONNECTION,
    WALLET,
    MASTERNODE,
    DEBUG,
    CHAIN,
    RELAY,
    BLOCK_CREATION,
    RPC,
};

/**
 * One option the node reads. The help text and the start-up check of option names are both made
 * from the table of these, so an option cannot be read without being known and listed.
 */
struct NodeOption {
    enum Flags : unsigned {
        NONE = 0,
        DEBUG_ONLY = 1,    // listed with -help-debug only
        NOT_LISTED = 2,    // read (to refuse it, or listed by the chain group's own text) but not shown
        OTHER_PROGRAM = 4, // an option of vesk-cli or vesk-qt: accepted in the shared vesk.conf only
    };
    std::string name;     // "-dbcache"
    std::string argument; // "=<n>", "=<file>", or empty for a switch
    OptionGroup group;
    unsigned flags;
    std::string description;
};

/** Every option, grouped; descriptions translated and with their defaults. */
std::vector<NodeOption> NodeOptionTable();

/** Names of the options that take a whole number (written "=<n>" in the help). */
const std::vector<std::string>& NodeIntegerOptions();

/**
 * False with "unknown option -name" in error when a name given on the command line or in the
 * configuration file is none of the table's; options of the other programs pass only in the file.
 * Negated forms ("-nofoo") have been turned into "-foo" by the parser already.
 */
bool CheckKnownOptions(const std::vector<std::string>& commandLineNames, const std::vector<std::string>& configNames,
                       std::string& error);

#endif // VESK_INIT_OPTIONS_H

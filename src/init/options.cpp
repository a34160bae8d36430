/*
 * Holds the table of options the node knows and answers three questions from it: which options
 * take an integer, whether a given name is known, and what the help text says. NodeOptionTable
 * builds the rows afresh on each call, and the other functions read them by name, argument
 * placeholder, group and flags. A new option therefore needs a row here, or CheckKnownOptions
 * refuses it. The rows only describe: no option's value is set here, and a default written in a
 * help text has no effect on the default the node uses.
 */
#include <init/init.h>
#include <init/options.h>

#include <consensus/chainparams.h>
#include <http/httpserver.h>
#include <node/scriptcheck.h>
#include <primitives/amount.h>
#include <primitives/moneystr.h>
#include <script/sigcache.h>
#include <storage/coindb.h>
#include <util/args.h>
#include <util/chainparamsbase.h>
#include <util/logging.h>
#include <util/process.h>
#include <util/strencodings.h>
#include <util/tinyformat.h>
#include <util/translation.h>

#include <algorithm>
#include <set>

namespace {

// For texts without values to fill in. Nothing is formatted, so a %s meant for the reader, as in
// the notify commands, comes out as it stands.
std::string T(const char* text)
{
    return TranslateText(text);
}

// Translates first and formats afterwards, so the lookup uses the constant format string and not a
// text that varies with the values. A translation has to keep the same placeholders in a fitting
// order, since the arguments are filled into the translated text.
template <typename... Args>
std::string TF(const char* format, const Args&... args)
{
    return FormatToString(TranslateText(format), args...);
}

// The short form for texts with exactly one number in them. The value travels as int64_t for both
// %u and %d; a text with two numbers or a string needs TF instead.
std::string DefaultOf(const char* format, int64_t value)
{
    return FormatToString(TranslateText(format), value);
}

} // namespace

// Rows are in display order: the help prints each group's rows in the order they are added here.
// Each call translates and formats the texts again, so a caller that needs the rows more than once
// should keep the result. Some texts take their numbers from shared constants and others from
// literals; a literal has to be changed by hand whenever the default in the code that reads the
// option changes.
std::vector<NodeOption> NodeOptionTable()
{
    using G = OptionGroup;
    // DEBUG_ONLY hides a row from the help unless -help-debug is given. It is separate from the
    // DEBUG group: -debug and -logtimestamps are in that group without this flag and so show in
    // the ordinary help.
    const unsigned D = NodeOption::DEBUG_ONLY;
    // Known to the name check but never printed, which is why rows with this flag alone can have
    // an empty text.
    const unsigned H = NodeOption::NOT_LISTED;
    // Carries both bits: OTHER_PROGRAM makes the name acceptable in the configuration file only,
    // and NOT_LISTED keeps it out of the help, whose loop does not look at OTHER_PROGRAM.
    const unsigned O = NodeOption::OTHER_PROGRAM | NodeOption::NOT_LISTED;
    const std::string coin = CURRENCY_TICKER;
    std::vector<NodeOption> t;
    // Captures the table by reference, so each call appends to the vector returned at the end. The
    // argument string includes its equals sign, as the help joins name and argument directly:
    // "-par" and "=<n>" print as "-par=<n>". An empty argument prints the bare name.
    const auto add = [&t](const char* name, const char* argument, G group, unsigned flags, const std::string& text) {
        t.push_back(NodeOption{name, argument, group, flags, text});
    };

    add("-?", "", G::GENERAL, 0, T("This help message"));
    // The other spellings of the help switch need rows of their own, as names are compared whole;
    // without them the command line check would refuse them.
    add("-h", "", G::GENERAL, H, "");
    add("-help", "", G::GENERAL, H, "");
    add("-version", "", G::GENERAL, 0, T("Print version and exit"));
    add("-conf", "=<file>", G::GENERAL, 0, TF("Specify configuration file (default: %s)", "vesk.conf"));
    add("-datadir", "=<dir>", G::GENERAL, 0, T("Specify data directory"));
    add("-mnconf", "=<file>", G::GENERAL, 0, TF("Specify masternode configuration file (default: %s)", "masternode.conf"));
    add("-walletbackupsdir", "=<dir>", G::GENERAL, 0,
        T("Specify full path to directory for automatic wallet backups (must exist)"));
    // The lower bound is the negated core count of the machine that prints the help, so with 8
    // cores the text reads "-8 to" the thread maximum. The text can thus differ between machines.
    add("-par", "=<n>", G::GENERAL, 0,
        TF("Set the number of script verification threads (%d to %d, 0 = auto, <0 = leave that many cores free, default: %d)",
           -GetProcessorCoreCount(), MAX_SCRIPTCHECK_THREADS, DEFAULT_SCRIPTCHECK_THREADS));
    // Prints the same MIN_DB_CACHE and MAX_DB_CACHE that CheckOptionRanges tests against, so the
    // help and the warning name one range.
    add("-dbcache", "=<n>", G::GENERAL, 0,
        TF("Database cache size in megabytes (%d to %d, default: %d)", MIN_DB_CACHE, MAX_DB_CACHE, DEFAULT_DB_CACHE));
    add("-loadblock", "=<file>", G::GENERAL, 0, T("Imports blocks from external blk000??.dat file on startup"));
    add("-reindex", "", G::GENERAL, 0, T("Rebuild the block index and the chain state from the blk*.dat files on disk"));
    add("-reindex-chainstate", "", G::GENERAL, 0, T("Rebuild the chain state from the blocks already indexed"));
    add("-txindex", "", G::GENERAL, 0, DefaultOf("Maintain a full transaction index (default: %u)", 1));
    add("-addressindex", "", G::GENERAL, 0, DefaultOf("Maintain a full address index, used by the address commands (default: %u)", 0));
    add("-timestampindex", "", G::GENERAL, 0, DefaultOf("Maintain a timestamp index for block hashes (default: %u)", 0));
    add("-spentindex", "", G::GENERAL, 0, DefaultOf("Maintain a full spent index, used by the raw transaction commands (default: %u)", 0));
    // Two numbers go into this text, so it uses TF. They are passed as arguments and not written
    // into the string, which keeps the string looked up for translation the same if they change.
    add("-prune", "=<n>", G::GENERAL, 0,
        TF("Reduce storage by pruning (deleting) old blocks, keeping block and undo files within this many MiB "
           "(0 = off, at least %d otherwise, default: %d)",
           945, 0));
    // The %s is for the reader, who writes it into the command. Through TF it would be taken as a
    // placeholder with no argument to fill it, so this text and those of the other notify options
    // go through T.
    add("-alertnotify", "=<cmd>", G::GENERAL, 0,
        T("Execute command when a relevant alert is received or we see a really long fork (%s in cmd is replaced by message)"));
    add("-blocknotify", "=<cmd>", G::GENERAL, 0, T("Execute command when the best block changes (%s in cmd is replaced by block hash)"));
    add("-assumevalid", "=<hex>", G::GENERAL, 0,
        T("If this block is in the chain assume that it and its ancestors are valid and potentially skip their script "
          "verification (0 to verify all)"));
    add("-maxmempool", "=<n>", G::GENERAL, 0, DefaultOf("Keep the transaction memory pool below <n> megabytes (default: %u)", 300));
    add("-mempoolexpiry", "=<n>", G::GENERAL, 0, DefaultOf("Do not keep transactions in the mempool longer than <n> hours (default: %u)", 72));
    add("-checkpoints", "", G::GENERAL, 0,
        DefaultOf("Refuse blocks that fork off the chain below its last known checkpoint (default: %u)", 1));

    // Switches like this one have an empty argument, even where a text gives 0-1 as the range.
    // That prints the bare name in the help and keeps them out of NodeIntegerOptions, which looks
    // for "=<n>".
    add("-listen", "", G::CONNECTION, 0, DefaultOf("Accept connections from outside (default: %u)", 1));
    add("-discover", "", G::CONNECTION, 0, DefaultOf("Discover own IP addresses (default: %u)", 1));
    add("-dns", "", G::CONNECTION, 0, DefaultOf("Allow DNS lookups for -addnode, -seednode and -connect (default: %u)", 1));
    add("-dnsseed", "", G::CONNECTION, 0, DefaultOf("Query for peer addresses via DNS lookup, if low on addresses (default: %u)", 1));
    add("-forcednsseed", "", G::CONNECTION, 0, DefaultOf("Always query for peer addresses via DNS lookup (default: %u)", 0));
    add("-bind", "=<addr>", G::CONNECTION, 0, T("Bind to given address and always listen on it. Use [host]:port notation for IPv6"));
    add("-whitebind", "=<addr>", G::CONNECTION, 0,
        T("Bind to given address and whitelist peers connecting to it. Use [host]:port notation for IPv6"));
    add("-whitelist", "=<netmask>", G::CONNECTION, 0,
        T("Whitelist peers connecting from the given netmask or IP address. Can be specified multiple times."));
    add("-port", "=<port>", G::CONNECTION, 0, T("Listen for connections on <port> (default: the chain's port)"));
    add("-externalip", "=<ip>", G::CONNECTION, 0, T("Specify your own public address"));
    add("-connect", "=<ip>", G::CONNECTION, 0, T("Connect only to the specified node(s)"));
    add("-addnode", "=<ip>", G::CONNECTION, 0, T("Add a node to connect to and attempt to keep the connection open"));
    add("-seednode", "=<ip>", G::CONNECTION, 0, T("Connect to a node to retrieve peer addresses, and disconnect"));
    // A negative number here is the one value for which CheckOptionRanges returns false; the other
    // options it looks at only give warnings.
    add("-maxconnections", "=<n>", G::CONNECTION, 0, DefaultOf("Maintain at most <n> connections to peers (default: %u)", 125));
    add("-maxsendbuffer", "=<n>", G::CONNECTION, 0, DefaultOf("Maximum per-connection send buffer, <n>*1000 bytes (default: %u)", 1000));
    add("-maxreceivebuffer", "=<n>", G::CONNECTION, 0,
        DefaultOf("Maximum per-connection receive buffer, <n>*1000 bytes (default: %u)", 5000));
    add("-maxuploadtarget", "=<n>", G::CONNECTION, 0,
        DefaultOf("Tries to keep outbound traffic under the given target (in MiB per 24h), 0 = no limit (default: %d)", 0));
    add("-timeout", "=<n>", G::CONNECTION, 0, DefaultOf("Specify connection timeout in milliseconds (minimum: 1, default: %d)", 5000));
    add("-proxy", "=<ip:port>", G::CONNECTION, 0, T("Connect through SOCKS5 proxy"));
    add("-proxyrandomize", "", G::CONNECTION, 0,
        DefaultOf("Randomize credentials for every proxy connection. This enables Tor stream isolation (default: %u)", 1));
    add("-onion", "=<ip:port>", G::CONNECTION, 0,
        T("Use separate SOCKS5 proxy to reach peers via Tor hidden services (default: -proxy)"));
    add("-listenonion", "", G::CONNECTION, 0, DefaultOf("Automatically create Tor hidden service (default: %d)", 1));
    // The default is a string, so TF is used; DefaultOf takes only a number.
    add("-torcontrol", "=<ip>:<port>", G::CONNECTION, 0,
        TF("Tor control port to use if onion listening enabled (default: %s)", "127.0.0.1:9051"));
    add("-torpassword", "=<pass>", G::CONNECTION, 0, T("Tor control port password (default: empty)"));
    add("-upnp", "", G::CONNECTION, 0, DefaultOf("Use UPnP to map the listening port (default: %u)", 0));
    add("-bantime", "=<n>", G::CONNECTION, 0,
        DefaultOf("Number of seconds to keep misbehaving peers from reconnecting (default: %u)", 86400));
    add("-banscore", "=<n>", G::CONNECTION, 0, DefaultOf("Threshold for disconnecting misbehaving peers (default: %u)", 100));
    add("-maxorphantx", "=<n>", G::CONNECTION, 0, DefaultOf("Keep at most <n> unconnectable transactions in memory (default: %u)", 100));
    add("-logips", "", G::CONNECTION, 0, DefaultOf("Include IP addresses in debug output (default: %u)", 0));
    add("-whitelistrelay", "", G::CONNECTION, 0,
        DefaultOf("Accept relayed transactions received from whitelisted peers even when not relaying transactions (default: %d)", 1));
    add("-whitelistforcerelay", "", G::CONNECTION, 0,
        DefaultOf("Force relay of transactions from whitelisted peers even they violate local relay policy (default: %d)", 1));
    add("-enforcenodebloom", "", G::CONNECTION, 0,
        DefaultOf("Enforce minimum protocol version to limit use of bloom filters (default: %u)", 0));
    add("-alerts", "", G::CONNECTION, 0, DefaultOf("Receive and display P2P network alerts (default: %u)", 1));

    add("-disablewallet", "", G::WALLET, 0, T("Do not load the wallet and disable wallet RPC calls"));
    add("-wallet", "=<file>", G::WALLET, 0, TF("Specify wallet file (within data directory) (default: %s)", "wallet.dat"));
    // The default is a literal here, while CheckOptionRanges names DEFAULT_KEYPOOL_SIZE as the
    // value used for anything below 1. A change to that constant has to be repeated in this text.
    add("-keypool", "=<n>", G::WALLET, 0, DefaultOf("Set key pool size to <n> (default: %u)", 1000));
    add("-mnemonic", "=<text>", G::WALLET, 0,
        T("The BIP39 words (12 to 24, English list) the new wallet's HD chain comes from; read at the wallet's first start only (default: a new 24-word phrase)"));
    add("-mnemonicpassphrase", "=<text>", G::WALLET, 0,
        T("The BIP39 passphrase that goes with the words of -mnemonic; read at the wallet's first start only (default: none)"));
    add("-hdseed", "=<hex>", G::WALLET, 0,
        T("The seed of the new wallet's HD chain, 16 to 64 bytes in hex, used instead of words; read at the wallet's first start only"));
    // Both the range and the default are typed in; CheckOptionRanges takes its upper bound from
    // MAX_WALLET_BACKUPS, so the two have to be kept equal by hand.
    add("-createwalletbackups", "=<n>", G::WALLET, 0,
        DefaultOf("Number of automatic wallet backups (0 to 10, default: %u)", 10));
    // 20000 matches FEE_DEPLOYMENT_INACTIVE_FALLBACK_RATE, the rate while the fee deployment is
    // not active. Once it becomes active, SwitchDeploymentFeeRates moves the wallet to 1000 unless
    // this option is given, so giving it also pins the rate.
    add("-fallbackfee", "=<amt>", G::WALLET, 0,
        TF("A fee rate (in %s/kB) that will be used when fee estimation has insufficient data (default: %s)", coin,
           FormatCoinAmount(20000)));
    // 10000 is likewise the rate while the deployment is not active, and giving the option keeps
    // SwitchDeploymentFeeRates from changing it.
    add("-mintxfee", "=<amt>", G::WALLET, 0,
        TF("Fees (in %s/kB) smaller than this are considered zero fee for transaction creation (default: %s)", coin,
           FormatCoinAmount(10000)));
    add("-paytxfee", "=<amt>", G::WALLET, 0,
        TF("Fee (in %s/kB) to add to transactions you send (default: %s)", coin, FormatCoinAmount(0)));
    // The one placeholder is the currency ticker; unlike the neighbouring fee options, this text
    // names no default.
    add("-maxtxfee", "=<amt>", G::WALLET, 0,
        TF("Maximum total fees (in %s) to use in a single wallet transaction; setting this too low may abort large transactions",
           coin));
    add("-txconfirmtarget", "=<n>", G::WALLET, 0,
        T("If paytxfee is not set, include enough fee so transactions begin confirmation on average within n blocks"));
    add("-sendfreetransactions", "", G::WALLET, 0, DefaultOf("Send transactions as zero-fee transactions if possible (default: %u)", 0));
    add("-spendzeroconfchange", "", G::WALLET, 0, DefaultOf("Spend unconfirmed change when sending transactions (default: %u)", 1));
    add("-walletnotify", "=<cmd>", G::WALLET, 0,
        T("Execute command when a wallet transaction changes (%s in cmd is replaced by TxID)"));
    add("-salvagewallet", "", G::WALLET, 0, T("Attempt to recover private keys from a corrupt wallet on startup"));
    add("-rescan", "", G::WALLET, 0, T("Rescan the block chain for missing wallet transactions on startup: every block from the genesis "
                                          "block, also those made before the wallet's keys are dated"));
    add("-upgradewallet", "", G::WALLET, 0, T("Upgrade wallet to latest format on startup"));
    add("-zapwallettxes", "=<mode>", G::WALLET, 0,
        T("Delete all wallet transactions and only recover those parts of the blockchain through -rescan on startup "
          "(1 = keep tx meta data e.g. account owner and payment request information, 2 = drop tx meta data)"));
    add("-flushwallet", "", G::WALLET, 0, DefaultOf("Run a thread to flush wallet periodically (default: %u)", 1));
    add("-privdb", "", G::WALLET, 0, DefaultOf("Sets the DB_PRIVATE flag in the wallet db environment (default: %u)", 1));
    add("-dblogsize", "=<n>", G::WALLET, 0,
        DefaultOf("Flush wallet database activity from memory to disk log every <n> megabytes (default: %u)", 100));
    add("-keepass", "", G::WALLET, 0, DefaultOf("Use KeePass 2 integration using KeePassHttp plugin (default: %u)", 0));
    // The placeholder is "=<port>", so NodeIntegerOptions does not find this option by its
    // argument and lists the name by hand.
    add("-keepassport", "=<port>", G::WALLET, 0, DefaultOf("Connect to KeePassHttp on port <port> (default: %u)", 19455));
    add("-keepasskey", "=<key>", G::WALLET, 0, T("KeePassHttp key for AES encrypted communication with KeePass"));
    add("-keepassid", "=<name>", G::WALLET, 0, T("KeePassHttp id for the established association"));
    add("-keepassname", "=<name>", G::WALLET, 0, T("Name to construct url for KeePass entry that stores the wallet passphrase"));

    add("-masternode", "", G::MASTERNODE, 0, DefaultOf("Enable the client to act as a masternode (0-1, default: %u)", 0));
    add("-masternodeprivkey", "=<key>", G::MASTERNODE, 0, T("Set the masternode private key"));
    add("-mnconflock", "", G::MASTERNODE, 0, DefaultOf("Lock masternodes from masternode configuration file (default: %u)", 1));
    add("-litemode", "", G::MASTERNODE, 0,
        DefaultOf("Disable all masternode-specific functionality: mixing, instant locks, governance (0-1, default: %u)", 0));
    add("-sporkkey", "=<key>", G::MASTERNODE, 0, T("Set the private key to be used for signing spork messages"));
    add("-enablequelmix", "", G::MASTERNODE, 0, DefaultOf("Enable use of automated mixing for funds stored in this wallet (0-1, default: %u)", 0));
    add("-quelmixmultisession", "", G::MASTERNODE, 0, DefaultOf("Enable multiple mixing sessions per block, experimental (0-1, default: %u)", 0));
    add("-quelmixrounds", "=<n>", G::MASTERNODE, 0, DefaultOf("Use N separate masternodes for each denominated input to mix funds (2-16, default: %u)", 2));
    add("-quelmixamount", "=<n>", G::MASTERNODE, 0,
        DefaultOf("Keep N VESK mixed (2-999999, default: %u)", 1000));
    // The range, the default and the meaning of both ends sit in one text, yet only the default is
    // a placeholder, so DefaultOf is enough.
    add("-liquidityprovider", "=<n>", G::MASTERNODE, 0,
        DefaultOf("Provide liquidity to mixing by infrequently mixing coins on a continual basis (0-100, default: %u, 1=very frequent, "
                  "high fees, 100=very infrequent, low fees)",
                  0));
    add("-enablezaplock", "", G::MASTERNODE, 0, DefaultOf("Enable instant transaction locks (0-1, default: %u)", 1));
    add("-zaplockdepth", "=<n>", G::MASTERNODE, 0, DefaultOf("Show N confirmations for a successfully locked transaction (0-60, default: %u)", 5));
    add("-zaplocknotify", "=<cmd>", G::MASTERNODE, 0,
        T("Execute command when a wallet instant lock transaction is successfully locked (%s in cmd is replaced by TxID)"));

    // From here on several debug-only texts are plain literals or go through FormatToString
    // directly, so they stay in English whatever language is set. Those built with DefaultOf, such
    // as -checkblocks, are still translated.
    add("-checkblockindex", "", G::DEBUG, D,
        "Do a full consistency check for mapBlockIndex, setBlockIndexCandidates, chainActive and mapBlocksUnlinked "
        "occasionally (default: 0, regtest: 1)");
    add("-checkmempool", "=<n>", G::DEBUG, D, "Run checks every <n> transactions (default: 0, regtest: 1)");
    add("-checkblocks", "=<n>", G::DEBUG, D, DefaultOf("How many blocks to check at startup (default: %u, 0 = all)", 288));
    add("-checklevel", "=<n>", G::DEBUG, D, DefaultOf("How thorough the block verification of -checkblocks is (0-4, default: %u)", 3));
    add("-dropmessagestest", "=<n>", G::DEBUG, D, "Randomly drop 1 of every <n> network messages");
    add("-uacomment", "=<cmt>", G::DEBUG, D, "Append comment to the user agent string");
    add("-testsafemode", "", G::DEBUG, D, FormatToString("Force safe mode (default: %u)", 0));
    add("-testemptyanswer", "=<table.entry>", G::DEBUG, D,
        "Leave this required answer empty, so that start-up refuses to run (regtest only)");
    add("-mocktime", "=<n>", G::DEBUG, D, "Replace actual time with <n> seconds since epoch (default: 0)");
    // The underscores are part of the name. The name check compares exactly, so a spelling with
    // hyphens would be unknown.
    add("-vpos_allow_masternode_sync_error_time", "=<n>", G::DEBUG, D,
        "Seconds a block producer may go on while the masternode sync reports an error (default: 0)");
    add("-stopafterblockimport", "", G::DEBUG, D, FormatToString("Stop running after importing blocks from disk (default: %u)", 0));
    add("-sendalert", "", G::DEBUG, D, "Send the alerts of the alert key at startup");
    add("-printalert", "", G::DEBUG, D, "Print the alerts of the alert key at startup");
    add("-alertkey", "=<key>", G::DEBUG, D, "Private key to sign network alerts with");
    add("-printpriority", "", G::DEBUG, D,
        FormatToString("Log transaction priority and fee per kB when mining blocks (default: %u)", 0));
    add("-blockversion", "=<n>", G::DEBUG, D, "Override block version to test forking scenarios");
    // Takes its default from the signature cache's own constant, so the text follows when that
    // constant changes.
    add("-maxsigcachesize", "=<n>", G::DEBUG, D,
        FormatToString("Limit size of signature cache to <n> MB (default: %u)", DEFAULT_MAX_SIG_CACHE_SIZE));
    // "vposinfo" carries the block producer's diagnostics: the debug command takes it, the help
    // text does not offer it.
    std::vector<std::string> offered = UngroupedLogCategories();
    // std::remove only moves the kept names forward; erase then cuts off the rest. If the name is
    // not in the list, remove returns the end and nothing is erased. This works on a local copy,
    // so the logging code's own list keeps the category, and -debug=vposinfo is still judged by
    // KnownDebugCategories.
    offered.erase(std::remove(offered.begin(), offered.end(), "vposinfo"), offered.end());
    // The first placeholder gets the categories outside the group and the second those that "vesk"
    // stands for. Both lists come from the logging code, so a new category shows up here without a
    // change to this text.
    add("-debug", "=<category>", G::DEBUG, 0,
        TF("Output debugging information (default: 0, supplying <category> is optional). "
           "If <category> is not supplied or if <category> = 1, output all debugging information. "
           "<category> can be: %s, vesk (or specifically: %s).",
           JoinStrings(offered, ", "), JoinStrings(VeskGroupLogCategories(), ", ")));
    // Has no DEBUG_ONLY flag, as otherwise the option that reveals the debug rows could be found
    // only by someone already using it.
    add("-help-debug", "", G::DEBUG, 0, T("Show all debugging options (usage: --help -help-debug)"));
    add("-logtimestamps", "", G::DEBUG, 0, DefaultOf("Prepend debug output with timestamp (default: %u)", 1));
    add("-logtimemicros", "", G::DEBUG, D, FormatToString("Add microsecond precision to debug timestamps (default: %u)", 0));
    add("-logthreadnames", "", G::DEBUG, 0, DefaultOf("Prepend debug output with the thread name (default: %u)", 0));
    // Range and default come from the constants that also bound the value in CheckOptionRanges, so
    // a size outside the printed range is the one that warns.
    add("-logsize", "=<n>", G::DEBUG, 0,
        TF("Keep the debug log within twice this many bytes (%d to %d, default: %d)", MIN_LOG_SIZE, MAX_LOG_SIZE, DEFAULT_LOG_SIZE));
    add("-printtoconsole", "", G::DEBUG, 0, T("Send trace/debug info to console instead of debug.log file"));
    add("-printtodebuglog", "", G::DEBUG, 0, DefaultOf("Send trace/debug info to debug.log file (default: %u)", 1));
    add("-shrinkdebugfile", "", G::DEBUG, 0, DefaultOf("Shrink debug.log file on client startup (default: %u)", 0));

    // Shown by the chain group's own text.
    add("-testnet", "", G::CHAIN, H, "");
    // The row exists for the name check alone. NOT_LISTED keeps it out of the loop over the table,
    // and the CHAIN group's heading is null, which sends the help to AppendChainHelpText instead.
    add("-regtest", "", G::CHAIN, H, "");

    // The default is worked out from the test chain's parameters, whichever chain is selected: it
    // prints 1 if that chain accepts non-standard transactions and 0 if it takes standard ones
    // only. The restriction to testnet and regtest is passed in as a string argument.
    add("-acceptnonstdtxn", "", G::RELAY, D,
        FormatToString("Relay and mine \"non-standard\" transactions (%sdefault: %u)", "testnet/regtest only; ",
                       !Params(g_chainNameTest).StandardTxOnly()));
    add("-bytespersigop", "=<n>", G::RELAY, 0, DefaultOf("Minimum bytes per sigop in transactions we relay and mine (default: %u)", 20));
    add("-datacarrier", "", G::RELAY, 0, DefaultOf("Relay and mine data carrier transactions (default: %u)", 1));
    add("-datacarriersize", "=<n>", G::RELAY, 0,
        DefaultOf("Maximum size of data in data carrier transactions we relay and mine (default: %u)", 83));
    add("-mempoolreplacement", "", G::RELAY, 0, DefaultOf("Enable transaction replacement in the memory pool (default: %u)", 0));
    // 10000 is the relay rate while the fee deployment is not active. Giving the option stops
    // SwitchDeploymentFeeRates from setting the relay rate, and with it from resetting the
    // mempool's fee estimator.
    add("-minrelaytxfee", "=<amt>", G::RELAY, 0,
        TF("Fees (in %s/kB) smaller than this are considered zero fee for relaying, mining and transaction creation (default: %s)",
           coin, FormatCoinAmount(10000)));
    add("-permitbaremultisig", "", G::RELAY, 0, DefaultOf("Relay non-P2SH multisig (default: %u)", 1));
    add("-relaypriority", "", G::RELAY, 0, DefaultOf("Require high priority for relaying free or low-fee transactions (default: %u)", 1));
    add("-limitfreerelay", "=<n>", G::RELAY, 0,
        DefaultOf("Continuously rate-limit free transactions to <n>*1000 bytes per minute (default: %u)", 15));
    add("-limitancestorcount", "=<n>", G::RELAY, 0,
        DefaultOf("Do not accept transactions if number of in-mempool ancestors is <n> or more (default: %u)", 25));
    add("-limitancestorsize", "=<n>", G::RELAY, 0,
        DefaultOf("Do not accept transactions whose size with all in-mempool ancestors exceeds <n> kilobytes (default: %u)", 101));
    add("-limitdescendantcount", "=<n>", G::RELAY, 0,
        DefaultOf("Do not accept transactions if any ancestor would have <n> or more in-mempool descendants (default: %u)", 25));
    add("-limitdescendantsize", "=<n>", G::RELAY, 0,
        DefaultOf("Do not accept transactions if any ancestor would have more than <n> kilobytes of in-mempool descendants (default: %u).", 101));

    add("-gen", "", G::BLOCK_CREATION, 0, DefaultOf("Generate coins (default: %u)", 0));
    // The argument is "=<n>", so the option counts as an integer, and -1 is a meaningful value; a
    // check built on NodeIntegerOptions has to let negative numbers through.
    add("-genproclimit", "=<n>", G::BLOCK_CREATION, 0,
        DefaultOf("Set the number of threads for coin generation if enabled (-1 = all cores, default: %d)", 1));
    add("-blockmaxsize", "=<n>", G::BLOCK_CREATION, 0, DefaultOf("Set maximum block size in bytes (default: %d)", 750000));
    add("-blockminsize", "=<n>", G::BLOCK_CREATION, 0, DefaultOf("Set minimum block size in bytes (default: %u)", 0));
    add("-blockprioritysize", "=<n>", G::BLOCK_CREATION, 0,
        DefaultOf("Set maximum size of high-priority/low-fee transactions in bytes (default: %d)", 10000));

    add("-server", "", G::RPC, 0, T("Accept command line and JSON-RPC commands"));
    add("-rest", "", G::RPC, 0, DefaultOf("Accept public REST requests (default: %u)", 0));
    add("-rpcbind", "=<addr>", G::RPC, 0,
        T("Bind to given address to listen for JSON-RPC connections. Use [host]:port notation for IPv6. This option can be "
          "specified multiple times and is used only together with -rpcallowip (default: bind to the loopback addresses "
          "127.0.0.1 and ::1 only)"));
    add("-rpccookiefile", "=<loc>", G::RPC, 0, T("Location of the auth cookie (default: data dir)"));
    add("-rpcuser", "=<user>", G::RPC, 0, T("Username for JSON-RPC connections"));
    add("-rpcpassword", "=<pw>", G::RPC, 0, T("Password for JSON-RPC connections"));
    add("-rpcauth", "=<userpw>", G::RPC, 0,
        T("Username and hashed password for JSON-RPC connections. The field <userpw> comes in the format: "
          "<USERNAME>:<SALT>$<HASH>. This option can be specified multiple times"));
    // What stands in the parentheses comes whole from RpcPortDefaultsText and is filled in after
    // the translation, so it is not part of the string that is looked up.
    add("-rpcport", "=<port>", G::RPC, 0,
        TF("Listen for JSON-RPC connections on <port> (%s)", RpcPortDefaultsText()));
    add("-rpcallowip", "=<ip>", G::RPC, 0,
        T("Allow JSON-RPC connections from specified source. Valid for <ip> are a single IP (e.g. 1.2.3.4), a "
          "network/netmask (e.g. 1.2.3.4/255.255.255.0) or a network/CIDR (e.g. 1.2.3.4/24). This option can be "
          "specified multiple times"));
    // Limit and default are the HTTP server's own constants, as in the rows for the work queue,
    // the timeout and the connection count below, so these texts cannot drift from them.
    add("-rpcthreads", "=<n>", G::RPC, 0,
        TF("Set the number of threads to service RPC calls (1 to %d, default: %d)", MAX_HTTP_THREADS, DEFAULT_HTTP_THREADS));
    add("-rpcworkqueue", "=<n>", G::RPC, 0,
        TF("Set the depth of the work queue to service RPC calls (1 to %d, default: %d)", MAX_HTTP_WORKQUEUE,
           DEFAULT_HTTP_WORKQUEUE));
    add("-rpcservertimeout", "=<n>", G::RPC, 0,
        TF("Timeout during HTTP requests: a request must be complete within this many seconds (default: %d)",
           DEFAULT_HTTP_SERVER_TIMEOUT));
    add("-rpcmaxconnections", "=<n>", G::RPC, 0,
        TF("Keep at most <n> RPC connections open at once; further ones wait (1 to %d, default: %d)", MAX_HTTP_MAX_CONNECTIONS,
           DEFAULT_HTTP_MAX_CONNECTIONS));
    add("-disablesafemode", "", G::RPC, 0, DefaultOf("Disable safe mode, override a real safe mode event (default: %u)", 0));
    // Read only to be refused with its own message.
    add("-rpcssl", "", G::RPC, H, "");

    // Of vesk-cli and vesk-qt, which read the same vesk.conf.
    for (const char* other : {"-rpcconnect", "-rpcwait", "-rpcclienttimeout", "-lang", "-min", "-splash",
                              "-resetguisettings", "-choosedatadir", "-uiplatform", "-rootcertificates",
                              "-allowselfsignedrootcertificates", "-windowtitle", "-maxdisplaytxcount"}) {
        // The group is only a filler, as unlisted rows are skipped before printing. The argument
        // is left empty for all of them, so -rpcclienttimeout, which takes a number, has to be
        // named by hand in NodeIntegerOptions.
        add(other, "", G::GENERAL, O, "");
    }
    return t;
}

const std::vector<std::string>& NodeIntegerOptions()
{
    // Filled once, on the first call. Only names and arguments are used, neither of which is
    // translated, so it does not matter which language is set at that moment.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> result;
        for (const NodeOption& option : NodeOptionTable())
            if (option.argument == "=<n>") result.push_back(option.name);
        // Numbers too, though their placeholders name what they count.
        for (const char* name : {"-rpcport", "-port", "-keepassport", "-rpcclienttimeout"}) result.push_back(name);
        // Puts the hand-listed names in their place among the others, so the result does not
        // depend on the order of the table. Duplicates are not removed: a name in the list above
        // must not also have "=<n>" as its argument.
        std::sort(result.begin(), result.end());
        return result;
    }();
    return names;
}

// Tests the command line first and then the configuration file, and stops at the first unknown
// name, so error holds one message at most. On success error is left as it was. The file is judged
// more leniently because other programs read it too: -lang passes there but is refused on the
// node's command line.
bool CheckKnownOptions(const std::vector<std::string>& commandLineNames, const std::vector<std::string>& configNames,
                       std::string& error)
{
    std::set<std::string> node, shared;
    // Splits the table into two sets that do not overlap. The & binds tighter than the ?:, so the
    // flag test picks the set and the name then goes into it.
    for (const NodeOption& option : NodeOptionTable()) {
        (option.flags & NodeOption::OTHER_PROGRAM ? shared : node).insert(option.name);
    }
    for (const std::string& name : commandLineNames) {
        // The whole name is looked up, leading dash included. A name that still carried its value,
        // such as -par=4, would not be found, so the caller has to pass bare names.
        if (!node.count(name)) {
            error = "unknown option " + TypedOptionName(name);
            return false;
        }
    }
    for (const std::string& name : configNames) {
        // Refused only if neither set has the name. The message adds where it was found, so the
        // user knows to look in the file and not at the command.
        if (!node.count(name) && !shared.count(name)) {
            error = "unknown option " + TypedOptionName(name) + " in the configuration file";
            return false;
        }
    }
    return true;
}

// Goes through the headings and, for each, through the whole table, so the order of groups comes
// from the list of headings and the order inside a group from the table. Moving a row to another
// group in the table moves it in the help as well.
std::string BuildOptionsHelpText(HelpMessageMode mode)
{
    (void)mode; // the GUI appends its own group after this text
    // Read from the parsed options, so the arguments have to be parsed before this is called;
    // otherwise the debug rows are left out even when asked for.
    const bool debugHelp = GetBoolOption("-help-debug", false);
    // A group missing from this list would never be printed, though its options would still be
    // accepted. The null heading marks the chain group, whose heading and rows come from
    // elsewhere.
    const std::vector<std::pair<OptionGroup, const char*>> headings = {
        {OptionGroup::GENERAL, "Options:"},
        {OptionGroup::CONNECTION, "Connection options:"},
        {OptionGroup::WALLET, "Wallet options:"},
        {OptionGroup::MASTERNODE, "Masternode, mixing, instant lock and spork options:"},
        {OptionGroup::DEBUG, "Debugging/Testing options:"},
        {OptionGroup::CHAIN, nullptr},
        {OptionGroup::RELAY, "Node relay options:"},
        {OptionGroup::BLOCK_CREATION, "Block creation options:"},
        {OptionGroup::RPC, "RPC server options:"},
    };
    // Fetched once before the loop, since each call to NodeOptionTable builds and translates all
    // the rows again.
    const std::vector<NodeOption> table = NodeOptionTable();
    std::string help;
    for (const auto& heading : headings) {
        if (!heading.second) {
            // The debug choice is handed on, so the chain options can follow the same rule as the
            // rows printed below. The continue is needed as well: a null heading must not reach
            // TranslateText.
            AppendChainHelpText(help, debugHelp);
            continue;
        }
        // Written before the rows are looked at, so a group whose rows were all hidden would still
        // show its heading.
        help += FormatHelpGroup(TranslateText(heading.second));
        for (const NodeOption& option : table) {
            // Rows of other groups are skipped along with the unlisted ones. NOT_LISTED wins even
            // with -help-debug, so -h or -lang does not appear in either form of the help.
            if (option.group != heading.first || (option.flags & NodeOption::NOT_LISTED)) continue;
            // Without -help-debug, -checkmempool is skipped here while -debug, in the same group,
            // is printed.
            if ((option.flags & NodeOption::DEBUG_ONLY) && !debugHelp) continue;
            help += FormatHelpOption(option.name + option.argument, option.description);
        }
    }
    return help;
}

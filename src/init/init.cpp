#include <init/init.h>

#include <app/appinit.h>
#include <app/identifiers.h>
#include <appchain/appcheck.h>
#include <appchain/appregistry.h>
#include <candy/candyscan.h>
#include <candy/candystartup.h>
#include <consensus/chainparams.h>
#include <governance/manager.h>
#include <governance/masternodeview.h>
#include <governance/superblock.h>
#include <http/httprpc.h>
#include <http/httpserver.h>
#include <http/rest.h>
#include <init/blocknotify.h>
#include <init/chainchecks.h>
#include <init/listviews.h>
#include <init/mnnotify.h>
#include <init/wiring.h>
#include <key/base58.h>
#include <key/key.h>
#include <key/pubkey.h>
#include <masternode/activemn.h>
#include <masternode/mnconf.h>
#include <masternode/mnhooks.h>
#include <masternode/mnman.h>
#include <masternode/payeechecks.h>
#include <masternode/paymenthooks.h>
#include <masternode/payments.h>
#include <masternode/paymentvote.h>
#include <masternode/sync.h>
#include <masternode/vpos.h>
#include <masternode/vposminer.h>
#include <mempool/accept.h>
#include <mempool/txmempool.h>
#include <mining/blockassembler.h>
#include <mining/powminer.h>
#include <net/fulfilled.h>
#include <net/localaddr.h>
#include <net/net.h>
#include <net/netbase.h>
#include <net/torcontrol.h>
#include <net/upnp.h>
#include <node/alertnotify.h>
#include <node/blockcheck.h>
#include <node/blockimport.h>
#include <node/blockindexes.h>
#include <node/blockindexload.h>
#include <node/blockstorage.h>
#include <node/chainstate.h>
#include <node/connectblock.h>
#include <node/flush.h>
#include <node/prune.h>
#include <node/scriptcheck.h>
#include <node/validationinterface.h>
#include <node/vposstate.h>
#include <node/verifydb.h>
#include <p2p/alert.h>
#include <p2p/getdata.h>
#include <p2p/messages.h>
#include <p2p/peerlogic.h>
#include <p2p/peersettings.h>
#include <p2p/sendalert.h>
#include <p2p/txrelay.h>
#include <policy/policy.h>
#include <primitives/moneystr.h>
#include <primitives/script.h>
#include <primitives/streams.h>
#include <quelmix/maintenance.h>
#include <quelmix/mixhooks.h>
#include <quelmix/quelmix.h>
#include <quelmix/server.h>
#include <rpc/blockchain.h>
#include <rpc/mining.h>
#include <rpc/protocol.h>
#include <rpc/rawtransaction.h>
#include <rpc/server.h>
#include <script/sigcache.h>
#include <script/standard.h>
#include <spork/spork.h>
#include <storage/blocktree.h>
#include <storage/coindb.h>
#include <storage/coins.h>
#include <storage/flatfilecache.h>
#include <util/args.h>
#include <util/chainparamsbase.h>
#include <util/cleanse.h>
#include <util/clientversion.h>
#include <util/datadir.h>
#include <util/files.h>
#include <util/hookslot.h>
#include <util/logging.h>
#include <util/notifyqueue.h>
#include <util/process.h>
#include <util/random.h>
#include <util/scheduler.h>
#include <util/shutdown.h>
#include <util/strencodings.h>
#include <util/sync.h>
#include <util/thread.h>
#include <util/threadnames.h>
#include <util/time.h>
#include <util/tinyformat.h>
#include <util/translation.h>
#include <util/ui_interface.h>
#include <util/warnings.h>
#include <wallet/keepass.h>
#include <wallet/db.h>
#include <wallet/fees.h>
#include <wallet/quelmixclient.h>
#include <wallet/rpcwallet.h>
#include <wallet/wallet.h>
#include <wallet/walletbackup.h>
#include <wallet/walletcandy.h>
#include <wallet/walletdb.h>
#include <wallet/walletmasternode.h>
#include <wallet/walletstartup.h>
#include <zaplock/zaplock.h>
#include <zaplock/zaplockview.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>

#include <boost/filesystem.hpp>
#include <boost/thread/thread.hpp>

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

boost::thread_group* g_nodeThreadGroup = nullptr;

namespace {

std::atomic<bool> g_fGraphicalProgram{false};

Mutex g_prepareShutdownMutex;
bool g_fPrepareShutdownDone GUARDED_BY(g_prepareShutdownMutex) = false;

Mutex g_dataDirLockMutex;
int g_dataDirLockFd GUARDED_BY(g_dataDirLockMutex) = -1;

// Only a flag may be touched here: the handler interrupts arbitrary code.
extern "C" void HandleTerminationSignal(int)
{
    RequestShutdown();
}

// A hang-up is log rotation's signal to a daemon, not a stop: the log is opened again by name.
extern "C" void HandleHangUpSignal(int)
{
    RequestLogFileReopen();
}

} // namespace

void InstallSignalHandlers()
{
    struct sigaction sa;
    std::memset(&sa, 0, sizeof(sa));
    sa.sa_handler = HandleTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sa.sa_handler = HandleHangUpSignal;
    // A handled signal must not cut a read or write short in some thread.
    sa.sa_flags = SA_RESTART;
    sigaction(SIGHUP, &sa, nullptr);
    // A write to a closed socket or pipe is an error return, never the end of the process.
    std::signal(SIGPIPE, SIG_IGN);
    // A mask inherited from whoever started the process would hold these back for good.
    sigset_t handled;
    sigemptyset(&handled);
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) sigaddset(&handled, sig);
    sigprocmask(SIG_UNBLOCK, &handled, nullptr);
}

namespace {

void NotifyRPCStopped()
{
    // The block-template long polls wait on the tip condition: they wake and see the stop.
    {
        LockGuard<Mutex> lock(g_tipChangeMutex);
        g_tipChangeCondition.notify_all();
    }
    LogPrintCategory("rpc", "RPC stopped.\n");
}

bool StartRPCServers()
{
    ConnectRPCStopped(&NotifyRPCStopped);
    ConnectRPCPreCommand(&CheckRPCSafeMode);

    if (!SetupHTTPServer()) return false;
    if (!StartRPCService()) return false;
    if (!SetupHTTPRPC()) return false;
    if (GetBoolOption("-rest", false) && !StartRESTService()) return false;
    return LaunchHTTPServer();
}

// ---- The steps of AppInit2, in their order -------------------------------------------------

// 2: platform set-up and networking.

// Files the node holds open besides its peers' sockets: the two databases (up to 64 files
// each), block and undo files, the log, the wallet and the RPC clients.
constexpr int RESERVED_OPEN_FILES = 150;
// -maxconnections as the open-file limit allows it.
int g_nMaxConnections = DEFAULT_MAX_PEER_CONNECTIONS;

void BoundConnectionsByOpenFiles()
{
    const int wanted = static_cast<int>(std::clamp<int64_t>(GetInt64Option("-maxconnections", DEFAULT_MAX_PEER_CONNECTIONS), 0,
                                                            std::numeric_limits<int>::max() - RESERVED_OPEN_FILES));
    const int granted = RaiseOpenFileLimit(wanted + RESERVED_OPEN_FILES);
    g_nMaxConnections = std::max(0, std::min(wanted, granted - RESERVED_OPEN_FILES));
    if (g_nMaxConnections < wanted) {
        g_clientNotifier.ShowMessageBox(
            FormatToString(WindowText("Reducing -maxconnections from %d to %d, because of system limitations."), wanted,
                           g_nMaxConnections),
            "", ClientNotifier::MSG_WARNING);
    }
}

bool InitPlatform()
{
    InstallSignalHandlers();
    if (!InitSocketLibrary()) return ReportStartupError(WindowText("Initializing networking failed"));
    BoundConnectionsByOpenFiles();
    return true;
}

CBlockAssemblerSettings ReadBlockAssemblerSettings()
{
    // Read as 64-bit numbers and cut to 32 bits, so a negative size acts as a large one.
    auto size = [](const char* name, uint64_t nDefault) -> uint64_t {
        return static_cast<uint32_t>(GetInt64Option(name, static_cast<int64_t>(nDefault)));
    };
    CBlockAssemblerSettings settings;
    settings.nBlockMaxSize = size("-blockmaxsize", DEFAULT_BLOCK_MAX_SIZE);
    settings.nBlockPrioritySize = size("-blockprioritysize", DEFAULT_BLOCK_PRIORITY_SIZE);
    settings.nBlockMinSize = size("-blockminsize", DEFAULT_BLOCK_MIN_SIZE);
    settings.fPrintPriority = GetBoolOption("-printpriority", false);
    if (HasOption("-blockversion")) settings.nBlockVersion = GetInt64Option("-blockversion", 0);
    return settings;
}

// 3 (prune target): -prune in MiB; 0 leaves pruning off.
bool ReadPruneOption()
{
    const int64_t nMiB = GetInt64Option("-prune", 0);
    if (nMiB < 0) return ReportStartupError(WindowText("Prune cannot be configured with a negative value."));
    if (nMiB == 0) return true;
    if (nMiB < static_cast<int64_t>(MIN_PRUNE_TARGET_MIB)) {
        return ReportStartupError(FormatToString(
            WindowText("Prune configured below the minimum of %d MiB.  Please use a higher number."), MIN_PRUNE_TARGET_MIB));
    }
    // A transaction index points into every block file, also those pruning deletes: -prune
    // alone turns it off, and only an explicit -txindex=1 is refused.
    if (SetBoolOptionIfUnset("-txindex", false)) {
        LogPrintCategory(nullptr, "-prune is set: the transaction index is off (-txindex=0)\n");
    }
    if (GetBoolOption("-txindex", true)) {
        return ReportStartupError(WindowText("Prune mode cannot keep a transaction index: start with -txindex=0."));
    }
    // Beyond 2^44 MiB the byte count would wrap; such a target is as good as none.
    const uint64_t nTarget = static_cast<uint64_t>(nMiB) > (UINT64_MAX >> 20) ? UINT64_MAX : static_cast<uint64_t>(nMiB) << 20;
    LogPrintCategory(nullptr, "Prune configured to target %uMiB on disk for block and undo files.\n", nTarget >> 20);
    g_nPruneTargetBytes = nTarget;
    g_fPruneEnabled = true;
    return true;
}

// 3: parameter checks and fee amounts.
bool InitParameters()
{
    const CChainParams& chainparams = Params();
    const bool acceptNonStandard = GetBoolOption("-acceptnonstdtxn", !chainparams.StandardTxOnly());
    if (chainparams.StandardTxOnly() && acceptNonStandard) {
        return ReportStartupError(FormatToString(WindowText("acceptnonstdtxn is not currently supported for %s chain"),
                                                 chainparams.NetworkName()));
    }
    g_fRequireStandard = !acceptNonStandard;
    StartupFeeAmounts fees;
    std::string error;
    if (!ReadFeeAmountOptions(fees, error)) return ReportStartupError(error);
    g_minRelayFeeRate = CFeePerKb(fees.minRelayTxFee);
    ApplyStandardnessOptions();
    InitAppLayer(chainparams);
    g_fPoolReplacement = GetBoolOption("-mempoolreplacement", false);
    g_txMemPool.SetCheckRate(CheckRateFromOption(GetInt64Option("-checkmempool", chainparams.ConsistencyChecksDefault() ? 1 : 0)));
    CMempoolSettings mempoolSettings;
    mempoolSettings.nMaxSizeMB = GetInt64Option("-maxmempool", DEFAULT_MAX_MEMPOOL_SIZE);
    mempoolSettings.nExpiryHours = GetInt64Option("-mempoolexpiry", DEFAULT_MEMPOOL_EXPIRY);
    mempoolSettings.fRelayPriority = GetBoolOption("-relaypriority", true);
    mempoolSettings.nLimitFreeRelayKB = GetInt64Option("-limitfreerelay", DEFAULT_LIMIT_FREE_RELAY);
    mempoolSettings.nAncestorCount = GetInt64Option("-limitancestorcount", DEFAULT_ANCESTOR_LIMIT);
    mempoolSettings.nAncestorSizeKB = GetInt64Option("-limitancestorsize", DEFAULT_ANCESTOR_SIZE_LIMIT);
    mempoolSettings.nDescendantCount = GetInt64Option("-limitdescendantcount", DEFAULT_DESCENDANT_LIMIT);
    mempoolSettings.nDescendantSizeKB = GetInt64Option("-limitdescendantsize", DEFAULT_DESCENDANT_SIZE_LIMIT);
    g_txMemPool.SetSettings(mempoolSettings);
    SetBlockAssemblerSettings(ReadBlockAssemblerSettings());
    SetVerifyChainDefaults(static_cast<int>(GetInt64Option("-checklevel", DEFAULT_CHECKLEVEL)),
                           static_cast<int>(GetInt64Option("-checkblocks", DEFAULT_CHECKBLOCKS)));
    if (!ReadPruneOption()) return false;
    if (!ReadChainCheckOptions(chainparams, error)) return ReportStartupError(error);
    // The wallet's fee settings, used once a wallet is loaded.
    if (!ReadWalletFeeOptions(error)) return ReportStartupError(error);
    CDBEnvSettings walletDbSettings;
    walletDbSettings.fPrivate = GetBoolOption("-privdb", DEFAULT_WALLET_PRIVDB);
    // Read as a 64-bit number and cut to 32 bits, as the checkpoint's size is.
    walletDbSettings.nLogSizeMiB = static_cast<uint32_t>(GetInt64Option("-dblogsize", DEFAULT_WALLET_DBLOGSIZE));
    g_walletDbEnv.SetSettings(walletDbSettings);

    fTestSafeModeWarning = GetBoolOption("-testsafemode", false);
    SetAlertNotifyCommand(GetStringOption("-alertnotify", ""));
    SetMaxSignatureCacheBytes(SignatureCacheBytesFromMegabytes(GetInt64Option("-maxsigcachesize", DEFAULT_MAX_SIG_CACHE_SIZE)));
    SetMockedTime(GetInt64Option("-mocktime", 0));
    SeedGlobalMwcRandom(false);
    ReadVposSelectionOptions();
    return true;
}

// Also step 3: the lite mode is read by the subsystems that honour it; the log records it once.
void LogLiteMode()
{
    LogPrintCategory(nullptr, "fLiteMode %d\n", GetBoolOption("-litemode", false) ? 1 : 0);
}

// 4: cryptography sanity check: the signing and verification contexts live from here to the end
// of Shutdown; a failed self-test refuses the start.
static std::unique_ptr<CVerifyContextHandle> g_verifyContextHandle;
static bool g_fEllipticCurveStarted = false;

bool InitCryptographyCheck()
{
    if (!g_fEllipticCurveStarted) {
        StartEllipticCurve();
        g_fEllipticCurveStarted = true;
    }
    if (!g_verifyContextHandle) g_verifyContextHandle = std::make_unique<CVerifyContextHandle>();
    return EllipticCurveSelfTest();
}

static void ReleaseCryptography()
{
    g_verifyContextHandle.reset();
    if (g_fEllipticCurveStarted) {
        StopEllipticCurve();
        g_fEllipticCurveStarted = false;
    }
}

// 5: data-directory lock and debug log.
bool InitDataDirectoryAndLog()
{
    const boost::filesystem::path& dataDir = GetDataDirectory(true);
    if (dataDir.empty()) {
        return ReportStartupError(FormatToString(WindowText("Cannot use the data directory %s."),
                                                 GetStringOption("-datadir", "")));
    }
    std::string error;
    if (!LockDataDirectory(dataDir, DATA_DIRECTORY_LOCK_TIMEOUT_MS, error)) return ReportStartupError(error);

    if (GetBoolOption("-shrinkdebugfile", false)) ShrinkLogFileAtStartup();
    if (g_logToFile) OpenLogFile();
    // Only this process writes here, and nothing of it yet: every temporary is a stop's leftover.
    for (const boost::filesystem::path& path : RemoveLeftoverTemporaries(dataDir)) {
        LogPrintCategory(nullptr, "Removed %s, a file a stop left before it was whole\n", path.string());
    }
    return true;
}

// 6: script-check workers, the spork signing key and the scheduler thread.
bool InitWorkersAndScheduler(boost::thread_group& threadGroup, CScheduler& scheduler)
{
    g_nScriptCheckThreadCount =
        ComputeScriptCheckThreadCount(GetInt64Option("-par", DEFAULT_SCRIPTCHECK_THREADS), GetProcessorCoreCount());
    LogPrintCategory(nullptr, "Using %u threads for script verification\n", g_nScriptCheckThreadCount);
    // The connecting thread is the last one: it joins in as the master while it waits.
    for (int i = 0; i < g_nScriptCheckThreadCount - 1; i++) threadGroup.create_thread(&ScriptCheckThreadMain);

    g_sporkManager.SetLiteMode(GetBoolOption("-litemode", false));
    SetQuelmixLiteMode(GetBoolOption("-litemode", false));
    if (!InitSporkSigner()) return ReportStartupError("Unable to sign spork message, wrong key?");
    threadGroup.create_thread([&scheduler] { RunNamedThread("scheduler", [&scheduler] { scheduler.ServiceQueue(); }); });
    return true;
}

/**
 * Refuses a start with a required answer that nobody installed: it would answer neutrally for
 * the node's whole life. Runs right after the wiring, before the servers, the import, the
 * network and the miners start. On the regression-test chain -testemptyanswer empties one
 * entry first, so a test can see the refusal.
 */
bool CheckRequiredAnswers()
{
    const std::string strEmptied = GetStringOption("-testemptyanswer", "");
    if (!strEmptied.empty()) {
        if (Params().NetworkName() != g_chainNameRegtest) {
            return ReportStartupError("-testemptyanswer is only for the regression-test chain");
        }
        if (!ClearHookEntry(strEmptied)) return ReportStartupError("-testemptyanswer: no answer " + strEmptied);
    }
    const std::vector<std::string> missing = MissingRequiredHooks();
    if (!missing.empty()) return ReportStartupError("Missing required answer: " + missing.front());
    return true;
}

// 7: the connection manager, peer logic and validation listeners (peer logic, masternode
// adapter, then the wallet at step 12), the network settings and the bound sockets.

// Flags of BindListenAddress.
constexpr unsigned int BF_EXPLICIT = 1U << 0;
constexpr unsigned int BF_REPORT_ERROR = 1U << 1;
constexpr unsigned int BF_WHITELIST = 1U << 2;

bool ReadProxyOptions()
{
    const std::string proxy = GetStringOption("-proxy", "");
    const bool randomize = GetBoolOption("-proxyrandomize", true);
    if (!proxy.empty() && proxy != "0") {
        const CProxySetting setting(ParseEndpointNumeric(proxy, 9050), randomize);
        if (!setting.IsValid()) return ReportStartupError(FormatToString(WindowText("Invalid -proxy address: '%s'"), proxy));
        SetNetworkProxy(NET_IPV4, setting);
        SetNetworkProxy(NET_IPV6, setting);
        SetNetworkProxy(NET_ONION, setting);
        SetNameResolutionProxy(setting);
    }
    const std::string onion = GetStringOption("-onion", "");
    if (!onion.empty() && onion != "0") {
        const CProxySetting setting(ParseEndpointNumeric(onion, 9050), randomize);
        if (!setting.IsValid()) return ReportStartupError(FormatToString(WindowText("Invalid -onion address: '%s'"), onion));
        SetNetworkProxy(NET_ONION, setting);
    }
    return true;
}

bool BindListenAddress(CConnman& connman, const CNetworkEndpoint& endpoint, unsigned int flags)
{
    if (!(flags & BF_EXPLICIT) && IsAddressLimited(endpoint)) return false;
    std::string error;
    if (!connman.BindListenPort(endpoint, error, (flags & BF_WHITELIST) != 0)) {
        if (flags & BF_REPORT_ERROR) return ReportStartupError(error);
        return false;
    }
    return true;
}

/** -bind and -whitebind, or both wildcard addresses on -port; false when start-up must stop. */
bool BindListeningSockets(CConnman& connman)
{
    const uint16_t port = GetListenPortNumber();
    const std::vector<std::string> binds = GetMultiOptionValues("-bind");
    const std::vector<std::string> whitebinds = GetMultiOptionValues("-whitebind");
    bool bound = false;
    for (const std::string& text : binds) {
        CNetworkEndpoint endpoint;
        if (!ResolveEndpoint(text, endpoint, port, false)) {
            return ReportStartupError(FormatToString(WindowText("Cannot resolve -bind address: '%s'"), text));
        }
        if (!BindListenAddress(connman, endpoint, BF_EXPLICIT | BF_REPORT_ERROR)) return false;
        bound = true;
    }
    for (const std::string& text : whitebinds) {
        CNetworkEndpoint endpoint;
        if (!ResolveEndpoint(text, endpoint, 0, false)) {
            return ReportStartupError(FormatToString(WindowText("Cannot resolve -whitebind address: '%s'"), text));
        }
        if (endpoint.GetPortNumber() == 0) {
            return ReportStartupError(FormatToString(WindowText("Need to specify a port with -whitebind: '%s'"), text));
        }
        if (!BindListenAddress(connman, endpoint, BF_EXPLICIT | BF_REPORT_ERROR | BF_WHITELIST)) return false;
        bound = true;
    }
    if (binds.empty() && whitebinds.empty()) {
        const CNetworkEndpoint any6(in6addr_any, port);
        in_addr inaddrAny;
        inaddrAny.s_addr = htonl(INADDR_ANY);
        const CNetworkEndpoint any4(inaddrAny, port);
        bound |= BindListenAddress(connman, any6, 0);
        // Without a separate IPv4 socket a node on an IPv6-less host would not listen at all.
        std::string error;
        if (connman.BindListenPort(any4, error, false)) {
            bound = true;
        } else if (!bound) {
            return ReportStartupError(error);
        }
    }
    if (!bound) return ReportStartupError(WindowText("Failed to listen on any port. Use -listen=0 if you want this."));
    return true;
}

std::unique_ptr<CMXNotificationInterface> g_mnNotifications;

// The peer logic's settings: read here, after InitParameterInteraction, never per message.
void ReadPeerSettings()
{
    const bool fDropMessages = !GetStringOption("-dropmessagestest", "").empty();
    const int64_t nDropOneIn = fDropMessages ? std::max<int64_t>(1, GetInt64Option("-dropmessagestest", 0)) : 0;
    UpdatePeerSettings([nDropOneIn](CPeerSettings& settings) {
        settings.fBlocksOnly = GetBoolOption("-blocksonly", false);
        settings.fWhitelistRelay = GetBoolOption("-whitelistrelay", true);
        settings.fWhitelistForceRelay = GetBoolOption("-whitelistforcerelay", true);
        settings.nBanScore = static_cast<int>(GetInt64Option("-banscore", DEFAULT_BANSCORE));
        settings.nMaxOrphanTx = GetInt64Option("-maxorphantx", DEFAULT_MAX_ORPHAN_TRANSACTIONS);
        settings.nDropMessagesOneIn = nDropOneIn;
        settings.fEnforceNodeBloom = GetBoolOption("-enforcenodebloom", false);
        settings.fAlerts = GetBoolOption("-alerts", true);
    });
}

bool InitConnectionManager()
{
    if (HasOption("-port")) SetListenPortNumber(static_cast<uint16_t>(GetInt64Option("-port", Params().GetDefaultPort())));
    ReadPeerSettings();
    nConnectTimeoutMs = static_cast<int>(GetInt64Option("-timeout", DEFAULT_CONNECT_TIMEOUT));
    if (nConnectTimeoutMs <= 0) nConnectTimeoutMs = DEFAULT_CONNECT_TIMEOUT;
    fAllowNameLookup = GetBoolOption("-dns", DEFAULT_NAME_LOOKUP);
    if (!ReadProxyOptions()) return false;
    fListenEnabled = GetBoolOption("-listen", DEFAULT_LISTEN);
    fDiscoverEnabled = GetBoolOption("-discover", DEFAULT_DISCOVER);
    fLogIPs = GetBoolOption("-logips", DEFAULT_LOGIPS);
    fRunAsMasternode = GetBoolOption("-masternode", false);

    g_connman = std::make_unique<CConnman>();
    CConnman& connman = *g_connman;
    connman.SetBanSettings(GetInt64Option("-bantime", DEFAULT_BANTIME), static_cast<int>(GetInt64Option("-banscore", DEFAULT_BANSCORE)));
    for (const std::string& text : GetMultiOptionValues("-whitelist")) {
        CNetworkSubnet subnet;
        if (!ParseSubnet(text, subnet)) {
            return ReportStartupError(FormatToString(WindowText("Invalid netmask specified in -whitelist: '%s'"), text));
        }
        connman.AddWhitelistSubnet(subnet);
    }
    for (const std::string& text : GetMultiOptionValues("-seednode")) connman.QueueOneShot(text);
    if (HasOption("-maxuploadtarget")) {
        connman.SetUploadTarget(static_cast<uint64_t>(std::max<int64_t>(0, GetInt64Option("-maxuploadtarget", 0))) << 20);
    }
    if (fListenEnabled && !BindListeningSockets(connman)) return false;

    g_peerLogic.reset(new PeerLogicValidation(&connman));
    RegisterValidationInterface(g_peerLogic.get());
    g_mnNotifications.reset(new CMXNotificationInterface(connman));
    RegisterValidationInterface(g_mnNotifications.get());
    ConnectPeerSignals();
    // Peers of the two refused earlier releases are turned away at their "version".
    InstallRefusedSubVersions();
    // Every table of answers is filled here, once the connection manager it also wires exists.
    if (!WireNode()) return ReportStartupError("Two owners for one peer message");
    return CheckRequiredAnswers();
}

// The wallet file named by -wallet: only a plain name, so the file stays inside the data directory.
bool WalletFileName(std::string& strFile)
{
    strFile = GetStringOption("-wallet", DEFAULT_WALLET_FILE);
    if (strFile.empty() || strFile == "." || strFile == ".." || strFile.find('/') != std::string::npos ||
        strFile.find('\\') != std::string::npos || strFile.find('\0') != std::string::npos) {
        return ReportStartupError(FormatToString(
            WindowText("Wallet %s must be a file name inside the data directory %s, not a path"), strFile,
            GetDataDirectory().string()));
    }
    return true;
}

// The wallet's environment opens (once more with its log folder moved aside when the first try
// fails) and the wallet file passes the library's check before anything reads it.
bool InitWalletFileCheck()
{
    if (GetBoolOption("-disablewallet", false)) return true;
    std::string strWalletFile;
    if (!WalletFileName(strWalletFile)) return false;
    LogPrintCategory(nullptr, "Using wallet %s\n", strWalletFile);
    {
        std::string warning, error;
        if (!RefuseLostWalletFile(GetDataDirectory(), strWalletFile, error)) return ReportStartupError(error);
        FinishDueWalletRebuild(g_walletDbEnv, GetDataDirectory(), strWalletFile, warning);
        if (!warning.empty()) g_clientNotifier.ShowMessageBox(warning, "", ClientNotifier::MSG_WARNING);
        // A copy of the file as the last run left it (with what its log held), before the check touches it.
        if (!BackupWalletFileAtStartup(strWalletFile, warning, error)) return ReportStartupError(error);
        if (!warning.empty()) g_clientNotifier.ShowMessageBox(warning, "", ClientNotifier::MSG_WARNING);
    }
    const boost::filesystem::path dataDir = GetDataDirectory();
    if (!g_walletDbEnv.Open(dataDir)) {
        const boost::filesystem::path logDir = dataDir / "database";
        const boost::filesystem::path aside = SetAsideLogFolder(dataDir, GetTime());
        boost::system::error_code ec;
        boost::filesystem::rename(logDir, aside, ec);
        if (!ec) LogPrintCategory(nullptr, "Moved old %s to %s. Retrying.\n", logDir.string(), aside.string());
        if (ec || !g_walletDbEnv.Open(dataDir)) {
            return ReportStartupError(FormatToString(WindowText("Error initializing wallet database environment %s!"),
                                                     dataDir.string()));
        }
    }
    // -salvagewallet keeps only the key records; a damaged file is rebuilt from what can be read.
    std::string warning, error;
    if (!CheckWalletFileAtStartup(g_walletDbEnv, strWalletFile, GetBoolOption("-salvagewallet", false), warning, error)) {
        return ReportStartupError(error);
    }
    if (!warning.empty()) {
        // Also in getinfo's "errors", where a user without the console sees it.
        SetMiscWarning(warning);
        g_clientNotifier.ShowMessageBox(warning, "", ClientNotifier::MSG_WARNING);
    }
    return true;
}

// 8: the user-agent comment, the automatic wallet backup and the wallet's database check.
bool InitUserAgentAndWalletCheck()
{
    const std::vector<std::string> comments = GetMultiOptionValues("-uacomment");
    for (const std::string& comment : comments) {
        if (FilterAllowedChars(comment, FILTER_UA_COMMENT) != comment) {
            return ReportStartupError(
                FormatToString(WindowText("User Agent comment (%s) contains unsafe characters."), comment));
        }
    }
    const std::string userAgent = FormatUserAgent(g_clientName, NODE_CLIENT_VERSION, comments);
    if (userAgent.size() > MAX_USER_AGENT_LENGTH) {
        return ReportStartupError(FormatToString(
            WindowText("Total length of network version string (%i) exceeds maximum length (%i). Reduce the number "
                       "or size of uacomments."),
            userAgent.size(), MAX_USER_AGENT_LENGTH));
    }
    SetNodeUserAgent(userAgent);
    if (!InitWalletFileCheck()) return false;
    if (GetBoolOption("-disablewallet", false)) return true;
    try {
        theKeePassIntegrator.loadSettings();
    } catch (const std::exception& e) {
        return ReportStartupError(e.what());
    }
    return true;
}

// 9: the HTTP, RPC and REST servers.
bool InitServers()
{
    if (!GetBoolOption("-server", false)) return true;
    g_clientNotifier.ShowInitMessage.connect(&UpdateRPCWarmupStatus);
    // The servers' own refusals name their reason in a box; a second one pointing to the log
    // would only repeat that the start failed. Watched in front, so the shown box still answers.
    bool reasonShown = false;
    const boost::signals2::scoped_connection watch = g_clientNotifier.ShowMessageBox.connect(
        boost::signals2::at_front, [&reasonShown](const std::string&, const std::string&, unsigned int style) {
            if (style & ClientNotifier::ICON_ERROR) reasonShown = true;
            return false;
        });
    if (StartRPCServers()) return true;
    if (reasonShown) {
        LogPrintCategory(nullptr, "Unable to start HTTP server\n");
        return false;
    }
    return ReportStartupError(WindowText("Unable to start HTTP server. See debug log for details."));
}

// 10: the block-tree and coin databases, the fork indexes, the block index, reindex and verification.
} // namespace


namespace {
// The two views under the tip cache belong to start-up; everything else reaches them through it.
CCoinsViewDB* g_pCoinsDBView = nullptr;
CCoinsViewErrorCatcher* g_pCoinsCatcher = nullptr;
} // namespace

DatabaseCacheSizes ComputeDatabaseCacheSizes(int64_t nTotalMiB)
{
    const int64_t total = std::clamp(nTotalMiB, MIN_DB_CACHE, MAX_DB_CACHE) << 20;
    DatabaseCacheSizes sizes;
    sizes.blockTreeDB = static_cast<size_t>(total / 8);
    sizes.coinsDB = static_cast<size_t>(total / 4);
    sizes.coinsCache = static_cast<size_t>(total) - sizes.blockTreeDB - sizes.coinsDB;
    return sizes;
}

bool OpenChainStateDatabases(const DatabaseCacheSizes& sizes, bool fWipeBlockTree, bool fWipeCoins, std::string& error)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    CloseChainStateDatabases();
    // The candy threads have ended; the wallet's candy hooks go before the wallet does.
    SetCandyScanSources(CCandyScanSources());
    try {
        // LevelDB creates only the last folder of its path.
        MakeDirectory(GetDataDirectory() / "blocks");
        g_pBlockIndexDB = new CBlockIndexDB(sizes.blockTreeDB, false, fWipeBlockTree);
        // Marked at once: a wiped index without the marker would restart at the genesis block
        // and write over the block files it no longer knows.
        if (fWipeBlockTree && !g_pBlockIndexDB->SetReindexFlag(true)) {
            error = WindowText("Error writing the reindex flag to the block database");
            return false;
        }
        g_pBlockIndexDB->FinishWipe();
        // Marked before the coins go: the candy tables derived from them are dropped some steps
        // later, and a start between the two would take the old tables for the new coins' own.
        if (fWipeCoins && !fWipeBlockTree && !g_pBlockIndexDB->WriteNamedFlag(DB_FLAG_CHAINSTATEREBUILD, true, true)) {
            error = WindowText("Error writing the chain-state rebuild flag to the block database");
            return false;
        }
        g_pCoinsDBView = new CCoinsViewDB(sizes.coinsDB, false, fWipeCoins, [](const uint256& hash) {
            LockGuard<RecursiveMutex> heightLock(g_chainLock);
            const BlockMap::const_iterator it = mapBlockIndex.find(hash);
            return it != mapBlockIndex.end() && it->second ? it->second->nHeight : 0;
        });
        g_pCoinsDBView->FinishWipe();
        g_pCoinsCatcher = new CCoinsViewErrorCatcher(g_pCoinsDBView);
        g_pChainStateCache = new CCoinsViewCache(g_pCoinsCatcher);
    } catch (const std::exception& e) {
        error = WindowText("Error opening block database") + ": " + e.what();
        return false;
    }
    return true;
}

void CloseChainStateDatabases()
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    // The ordered flush: the block index before the coins, and no coins at all after a failed
    // write, so the databases never hold coins ahead of their index or a half-written cache.
    if (g_pBlockIndexDB && g_pChainStateCache) FlushChainStateAlways();
    CloseAllBlockStoreFiles();
    delete g_pChainStateCache;
    g_pChainStateCache = nullptr;
    delete g_pCoinsCatcher;
    g_pCoinsCatcher = nullptr;
    delete g_pCoinsDBView;
    g_pCoinsDBView = nullptr;
    delete g_pBlockIndexDB;
    g_pBlockIndexDB = nullptr;
}

void ReadVposSelectionOptions()
{
    SetAllowMasterNodeSyncErrorTime(GetInt64Option("-vpos_allow_masternode_sync_error_time", 0));
}

bool LoadVposPayeeStateAtStartup()
{
    try {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        LoadMasternodePayeeState(*g_pBlockIndexDB);
    } catch (const std::exception& e) {
        return ReportStartupError(e.what());
    }
    return true;
}

namespace {

// The fork's first block is recognised by its payee, the application layer's fixed address of
// the network; without it that block would have to carry proof of work, which it does not.
bool DecodeForkFirstBlockPayee(CScript& script)
{
    const CTxDestination dest = CBase58Address(g_strForkBlockAddress).GetDestination();
    if (!IsValidDestination(dest)) return false;
    script = BuildScriptForDestination(dest);
    return true;
}

// The start-up verification; a failure is a damaged block database.
bool VerifyChainAtStartup()
{
    const int nCheckBlocks = static_cast<int>(GetInt64Option("-checkblocks", DEFAULT_CHECKBLOCKS));
    if (fHavePruned && nCheckBlocks > DEFAULT_CHECKBLOCKS) {
        LogPrintCategory(nullptr, "Prune: pruned datadir may not have more than %d blocks; -checkblocks=%d may fail\n",
                         DEFAULT_CHECKBLOCKS, nCheckBlocks);
    }
    CChainVerifier verifier;
    return verifier.VerifyDB(Params(), g_pCoinsDBView, static_cast<int>(GetInt64Option("-checklevel", DEFAULT_CHECKLEVEL)),
                             nCheckBlocks);
}

// One load attempt; the empty text when the block database loaded, else what went wrong.
std::string LoadChainState(const CChainParams& chainParams)
{
    if (g_fReindexing && !g_pBlockIndexDB->SetReindexFlag(true)) {
        return WindowText("Error writing the reindex flag to the block database");
    }
    ClearBlockIndex();
    if (!LoadBlockIndexAtStartup()) return WindowText("Error loading block database");
    if (!InitBlockIndex(chainParams)) return WindowText("Error initializing block database");
    if (!g_fReindexing && !VerifyChainAtStartup()) return WindowText("Corrupted block database detected");
    return std::string();
}

// Rebuilding the chain state reads every block file from the first; after pruning it would
// wipe the chain state and leave the node at the genesis block.
bool RefuseChainStateRebuildAfterPruning(bool fReindexChainState)
{
    if (!fReindexChainState || g_fReindexing) return true;
    bool fPruned = false;
    try {
        MakeDirectory(GetDataDirectory() / "blocks");
        const CBlockIndexDB db(1 << 20, false, false);
        if (!db.ReadNamedFlag(DB_FLAG_PRUNEDBLOCKFILES, fPruned)) fPruned = false;
    } catch (const std::exception& e) {
        return ReportStartupError(e.what());
    }
    if (!fPruned) return true;
    return ReportStartupError(WindowText("The block files of this data directory have been pruned, so -reindex-chainstate "
                                         "cannot rebuild the chain state from them: use -reindex."));
}

bool InitDatabases(bool& fChainStateRebuilt)
{
    const CChainParams& chainParams = Params();
    const DatabaseCacheSizes sizes = ComputeDatabaseCacheSizes(GetInt64Option("-dbcache", DEFAULT_DB_CACHE));
    g_nCoinsCacheBytes = sizes.coinsCache;
    LogPrintCategory(nullptr, "Database cache: %.1fMiB block-tree database, %.1fMiB chain-state database, %.1fMiB coins cache\n",
                     sizes.blockTreeDB / 1048576.0, sizes.coinsDB / 1048576.0, sizes.coinsCache / 1048576.0);

    g_fReindexing = GetBoolOption("-reindex", false);
    bool fReindexChainState = GetBoolOption("-reindex-chainstate", false);
    // A wipe the last run did not finish (it was killed) is done again, and what it was for.
    if (!g_fReindexing && CDBWrapper::UnfinishedWipeAt(GetDataDirectory() / "blocks" / "index")) {
        LogPrintCategory(nullptr, "The last run was stopped while it wiped the block index: reindexing again\n");
        g_fReindexing = true;
    }
    if (!g_fReindexing && !fReindexChainState && CDBWrapper::UnfinishedWipeAt(GetDataDirectory() / "chainstate")) {
        LogPrintCategory(nullptr, "The last run was stopped while it wiped the chain state: rebuilding it again\n");
        fReindexChainState = true;
    }
    if (!RefuseChainStateRebuildAfterPruning(fReindexChainState)) return false;

    CScript forkPayeeScript;
    if (!DecodeForkFirstBlockPayee(forkPayeeScript)) {
        return ReportStartupError(FormatToString("The fork block address %s is not valid on this network", g_strForkBlockAddress));
    }
    SetForkFirstBlockPayee(forkPayeeScript);

    g_clientNotifier.ShowInitMessage(WindowText("Loading block index..."));
    const int64_t nStart = GetClockMilliseconds();
    for (int attempt = 0;; ++attempt) {
        std::string error;
        if (!OpenChainStateDatabases(sizes, g_fReindexing, g_fReindexing || fReindexChainState, error)) {
            return ReportStartupError(error);
        }
        bool fRebuildUnfinished = false;
        if (!g_fReindexing && !fReindexChainState &&
            g_pBlockIndexDB->ReadNamedFlag(DB_FLAG_CHAINSTATEREBUILD, fRebuildUnfinished) && fRebuildUnfinished) {
            LogPrintCategory(nullptr, "The last run was stopped before its chain-state rebuild reached the candy tables: "
                                      "rebuilding the chain state again\n");
            fReindexChainState = true;
            if (!OpenChainStateDatabases(sizes, false, true, error)) return ReportStartupError(error);
        }
        std::string loadError;
        try {
            loadError = LoadChainState(chainParams);
        } catch (const std::exception& e) {
            return ReportStartupError(e.what());
        }
        if (IsShutdownRequested()) return false;
        if (loadError.empty()) break;

        LogPrintCategory(nullptr, "%s\n", loadError);
        if (attempt > 0) return ReportStartupError(loadError);
        const bool fRebuild = g_clientNotifier.AskQuestion(
            loadError + ".\n\n" + WindowText("Do you want to rebuild the block database now?"),
            loadError + ".\nPlease restart with -reindex to recover.", "", ClientNotifier::MSG_ERROR);
        if (!fRebuild) return false;
        // Opening again with the reindex flag wipes both databases.
        g_fReindexing = true;
        ClearBlockIndex();
    }
    LogPrintCategory(nullptr, " block index %15dms\n", static_cast<int>(GetClockMilliseconds() - nStart));
    fChainStateRebuilt = fReindexChainState;

    return LoadVposPayeeStateAtStartup();
}

// 11: fee estimates.
bool g_fFeeEstimatesLoaded = false;

bool InitFeeEstimates()
{
    const boost::filesystem::path path = GetDataDirectory() / "fee_estimates.dat";
    CAutoFile file(std::fopen(path.string().c_str(), "rb"), SER_DISK, NODE_CLIENT_VERSION);
    // A missing file is normal on a first start; a damaged one is reported and ignored.
    if (!file.IsNull()) (void)g_txMemPool.ReadFeeEstimates(file);
    g_fFeeEstimatesLoaded = true;
    return true;
}

// 12: the wallet: load, upgrade, deterministic chain, rescan.

// The options that carry the wallet's secrets; read once into locked memory, then wiped.
const char* const WALLET_SECRET_OPTIONS[] = {"-hdseed", "-mnemonic", "-mnemonicpassphrase"};

SecureString TakeSecretOption(const std::string& name)
{
    SecureString value;
    size_t size = ReadSecretOption(name, nullptr, 0);
    if (size > 0) {
        value.assign(size, '\0');
        // Start-up is the only writer now, so the length read first still holds.
        if (ReadSecretOption(name, &value[0], value.size()) != size) value.clear();
    }
    ForgetSecretOption(name);
    return value;
}

void ForgetWalletSecretOptions()
{
    for (const char* name : WALLET_SECRET_OPTIONS) ForgetSecretOption(name);
}

// While the wallet starts, its progress (the key pool's fill, the rescan) is start-up's init
// message: what RPC callers are told to wait for and what the log shows. A tenth at a time, so a
// fill gives ten lines rather than a hundred.
class CWalletStartupProgress
{
public:
    explicit CWalletStartupProgress(CWallet& wallet)
        : connection(wallet.ShowProgress.connect([this](const std::string& title, int percent) { Report(title, percent); }))
    {
    }

private:
    std::atomic<int> nLastTenth{-1};
    boost::signals2::scoped_connection connection;

    void Report(const std::string& title, int percent)
    {
        // An empty title ends a report; the next one starts again.
        if (title.empty()) {
            nLastTenth = -1;
            return;
        }
        if (nLastTenth.exchange(percent / 10) == percent / 10) return;
        g_clientNotifier.ShowInitMessage(title);
    }
};

bool InitWallet()
{
    // Joined during the warm-up, with or without a wallet: without one they say they are disabled.
    if (!RegisterWalletRPCCommands(rpcCommandTable))
        return ReportStartupError(WindowText("The wallet's RPC commands could not join the command table"));
    if (GetBoolOption("-disablewallet", false)) {
        ForgetWalletSecretOptions();
        LogPrintCategory(nullptr, "Wallet disabled!\n");
        return true;
    }
    std::string strWalletFile;
    if (!WalletFileName(strWalletFile)) {
        ForgetWalletSecretOptions();
        return false;
    }
    for (const char* name : WALLET_SECRET_OPTIONS) {
        if (IsCommandLineOption(name)) {
            LogPrintCategory(nullptr, "Warning: %s was given on the command line, where other users of this computer can read "
                                      "it; put it in a configuration file only you can read\n",
                             name);
        }
    }
    const SecureString ssSeedHex = TakeSecretOption("-hdseed");
    const SecureString ssMnemonic = TakeSecretOption("-mnemonic");
    const SecureString ssMnemonicPassphrase = TakeSecretOption("-mnemonicpassphrase");

    g_clientNotifier.ShowInitMessage(WindowText("Loading wallet..."));
    std::unique_ptr<CWallet> wallet(new CWallet(strWalletFile));
    wallet->SetKeyPoolTarget(static_cast<unsigned int>(
        std::clamp<int64_t>(GetInt64Option("-keypool", DEFAULT_KEYPOOL_SIZE), 0, MAX_KEYPOOL_SIZE)));
    g_clientNotifier.WalletLoaded(wallet.get());
    const CWalletStartupProgress progress(*wallet);

    const std::string strWalletPath = (GetDataDirectory() / strWalletFile).string();
    WalletLoadResult loadResult = LOAD_CORRUPT;
    try {
        CWalletDB db(strWalletFile, "cr+");
        loadResult = db.LoadWallet(*wallet);
    } catch (const std::exception& e) {
        LogError("InitWallet: %s", e.what());
        return ReportStartupError(FormatToString(WindowText("Error loading %s: %s"), strWalletPath, e.what()));
    }
    switch (loadResult) {
    case LOAD_OK:
        break;
    case LOAD_NONCRITICAL_ERROR:
        g_clientNotifier.ShowMessageBox(
            FormatToString(WindowText("Warning: some records of %s could not be read and were skipped; every key "
                                      "record it holds was read, and transactions the file lost are looked for "
                                      "again on the chain."),
                           strWalletPath),
            "", ClientNotifier::MSG_WARNING);
        break;
    case LOAD_CORRUPT:
        return ReportStartupError(FormatToString(WindowText("Error loading %s: wallet corrupted"), strWalletPath));
    case LOAD_TOO_NEW:
        return ReportStartupError(FormatToString(
            WindowText("Error loading %s: wallet requires newer version of %s"), strWalletPath, g_clientName));
    case LOAD_FAIL:
        return ReportStartupError(FormatToString(
            WindowText("Error loading %s: the order of its entries could not be written"), strWalletPath));
    case LOAD_NEED_REWRITE:
        if (!CWalletDB::RewriteWithoutKeyPool(strWalletFile)) {
            return ReportStartupError(FormatToString(
                WindowText("Error loading %s: the wallet needed to be rewritten, and the rewrite failed"), strWalletPath));
        }
        return ReportStartupError(FormatToString(
            WindowText("Wallet %s needed to be rewritten: restart %s to complete"), strWalletPath, g_clientName));
    }

    if (GetBoolOption("-upgradewallet", false)) {
        LogPrintCategory(nullptr, "Performing wallet upgrade to %i\n", WALLET_DB_FILE_VERSION);
        if (!wallet->SetMinVersion(WALLET_DB_FILE_VERSION)) {
            return ReportStartupError(FormatToString(WindowText("Cannot upgrade %s"), strWalletPath));
        }
    }

    bool fFirstRun = false;
    // Given words or a seed that this wallet does not take: said where the user looks, not only
    // in the log, or the user takes the wallet for the one restored.
    const auto warnRestoreIgnored = [&]() {
        if (ssSeedHex.empty() && ssMnemonic.empty()) return;
        const std::string warning = FormatToString(
            WindowText("Warning: wallet %s already holds keys: -hdseed, -mnemonic and -mnemonicpassphrase are "
                       "ignored, and it is not restored from them. To restore a wallet, give them with -wallet= "
                       "naming a new file, or to a data directory without a wallet."),
            strWalletFile);
        SetMiscWarning(warning);
        g_clientNotifier.ShowMessageBox(warning, "", ClientNotifier::MSG_WARNING);
    };
    if (!wallet->HasHDChain()) {
        std::set<CKeyID> keys;
        wallet->ListKeyIds(keys);
        if (!keys.empty()) {
            // A wallet of plain keys stays one: a chain added later would not be in its backups.
            LogPrintCategory(nullptr, "Wallet %s holds %u keys and no HD chain; it stays a wallet of plain keys\n",
                             strWalletFile, keys.size());
            warnRestoreIgnored();
        } else {
            // First run: a new deterministic chain; the pool and the default address follow.
            std::string error;
            if (!wallet->GenerateNewHDChain(ssSeedHex, ssMnemonic, ssMnemonicPassphrase, error)) {
                return ReportStartupError(FormatToString(WindowText("Cannot create the wallet's HD chain: %s"), error));
            }
            fFirstRun = true;
        }
    } else if (!ssSeedHex.empty() || !ssMnemonic.empty()) {
        LogPrintCategory(nullptr, "Wallet %s has its HD chain already: -hdseed, -mnemonic and -mnemonicpassphrase are ignored\n",
                         strWalletFile);
        warnRestoreIgnored();
    }
    const auto writeDefaultAddress = [&wallet](const CPubKey& key) {
        return wallet->SetDefaultKey(key) && wallet->SetAddressBookEntry(key.GetID(), "", "receive");
    };
    if (!wallet->HasHDChain()) {
        // A wallet of plain keys fills its pool when a key is first asked for.
    } else if (GetBoolOption("-stopafterblockimport", false)) {
        // This run hands out no key: the next start fills the pool. A first run still writes its
        // default address, the key the pool would have held first.
        LogPrintCategory(nullptr, "Wallet: the key pool is not filled, as -stopafterblockimport stops the node after the import\n");
        try {
            if (fFirstRun && !writeDefaultAddress(wallet->GenerateNewKey(0, false))) {
                return ReportStartupError(WindowText("Cannot write default address"));
            }
        } catch (const std::exception& e) {
            LogError("InitWallet: %s", e.what());
            return ReportStartupError(WindowText("Cannot write default address"));
        }
    } else if (!wallet->IsLocked(true)) {
        // Keys handed out before the last stop were kept; the pool is filled up again.
        if (!wallet->TopUpKeyPool()) return ReportStartupError(WindowText("Cannot fill the wallet's key pool"));
        CPubKey defaultKey;
        if (fFirstRun && (!wallet->TakeKeyFromPool(defaultKey, false) || !writeDefaultAddress(defaultKey))) {
            return ReportStartupError(WindowText("Cannot write default address"));
        }
    }
    wallet->ResetKeysLeftSinceAutoBackup();
    LogPrintCategory(nullptr, "Wallet: key pool %u external, %u internal\n", wallet->ExternalKeyPoolSize(),
                     wallet->InternalKeyPoolSize());

    ApplyWalletTxOptions(*wallet);
    InstallWalletFeeRateSetters();
    std::string error;
    // The third listener, after the peer logic and the masternode notifications.
    RegisterValidationInterface(wallet.get());
    if (!ScanWalletAtStartup(*wallet, error)) {
        UnregisterValidationInterface(wallet.get());
        return ReportStartupError(error);
    }
    pwalletMain = wallet.release();
    // A -masternode node holding its collateral runs as LOCAL.
    InstallWalletMasternodeAnswers(pwalletMain);
    // Before the all-candy scanner starts: without the wallet's addresses it does not.
    InstallWalletCandySources(pwalletMain, IsGraphicalProgram());
    return true;
}

// 13: prune housekeeping.
bool InitPruneHousekeeping()
{
    // Without prune mode the node would announce and list blocks it no longer has.
    if (fHavePruned && !g_fPruneEnabled) {
        return ReportStartupError(WindowText("The block files of this data directory have been pruned: start with -prune, "
                                             "or with -reindex to fetch the whole chain again."));
    }
    if (!g_fPruneEnabled) return true;
    // The stored flag wins over -txindex=0, so a database made with the index keeps it.
    if (g_fTxIndexEnabled) {
        return ReportStartupError(WindowText("The block database keeps a transaction index, which prune mode cannot keep: "
                                             "restart once with -reindex and -txindex=0."));
    }
    // A pruned node may hold more block files than its target since the last run.
    FlushChainStateForPruning();
    return true;
}

// 14: the candy tables: detail file, change information, candy heights.
bool InitCandyTables(bool fChainStateRebuilt)
{
    std::string error;
    if (!InitCandyTablesAtStartup(fChainStateRebuilt, error)) return ReportStartupError(error);
    // The tables are gone with the coins: from here on a start connects both up from the genesis block.
    if (fChainStateRebuilt && !g_pBlockIndexDB->WriteNamedFlag(DB_FLAG_CHAINSTATEREBUILD, false, true)) {
        return ReportStartupError(WindowText("Error writing the chain-state rebuild flag to the block database"));
    }
    return true;
}

// 15: the candy threads.
bool InitCandyThreads()
{
    if (g_nodeThreadGroup) StartCandyThreads(*g_nodeThreadGroup);
    return true;
}

// 16: the -blocknotify hook on the block-tip notice.
bool InitBlockNotify()
{
    ConnectBlockNotify(GetStringOption("-blocknotify", ""));
    return true;
}

// 17: the block-import thread and the wait for the genesis block.
std::atomic<bool> g_fStartupFinished{false};

bool InitBlockImport(boost::thread_group& threadGroup)
{
    std::vector<boost::filesystem::path> vImportFiles;
    for (const std::string& file : GetMultiOptionValues("-loadblock")) vImportFiles.push_back(WholePath(file));
    threadGroup.create_thread([vImportFiles] {
        RunNamedThread("import", [&vImportFiles] {
            if (!ImportBlockFiles(vImportFiles)) return;
            // The wallet's offer of its unconfirmed transactions waits for the imported blocks.
            if (pwalletMain != nullptr) pwalletMain->BlockImportFinished();
            if (!GetBoolOption("-stopafterblockimport", false)) return;
            // A stop asked for during start-up would count as a failed start: the import that
            // finished first waits for start-up to end.
            while (!g_fStartupFinished && !IsShutdownRequested()) SleepMilliseconds(50);
            LogPrintCategory(nullptr, "Stopping after block import\n");
            RequestShutdown();
        });
    });
    // Nothing below may run on a chain without its genesis block.
    if (!WaitForGenesisBlock()) return false;
    return true;
}

// 18: masternode and mixing settings.

bool InitMasternodeSettings()
{
    if (fRunAsMasternode && GetBoolOption("-litemode", false)) {
        return ReportStartupError(WindowText("You can not start a masternode in litemode"));
    }
    if (fRunAsMasternode) {
        LogPrintCategory(nullptr, "MASTERNODE:\n");
        // Decoded once: the key then lives only in the local masternode's locked memory.
        std::string strSecret = GetStringOption("-masternodeprivkey", "");
        if (strSecret.empty()) {
            return ReportStartupError(
                WindowText("You must specify a masternodeprivkey in the configuration. Please see documentation for help."));
        }
        const bool fDecoded = g_activeMasternode.SetMasternodeKey(strSecret);
        WipeMemory(&strSecret[0], strSecret.size());
        ForgetSecretOption("-masternodeprivkey");
        if (!fDecoded) return ReportStartupError(WindowText("Invalid masternodeprivkey. Please see documenation."));
        LogPrintCategory(nullptr, "  pubKeyMasternode: %s\n",
                         CBase58Address(CTxDestination(g_activeMasternode.GetPubKey().GetID())).ToString());
    }
    const boost::filesystem::path mnConfPath = GetMasternodeConfigFilePath();
    LogPrintCategory(nullptr, "Using masternode config file %s\n", mnConfPath.string());
    if (IsReadableByOthers(mnConfPath)) {
        const std::string warning = FormatToString(
            WindowText("Warning: the masternode configuration file %s can be read by other users; it holds private "
                       "keys (chmod 600 it)."),
            mnConfPath.string());
        g_clientNotifier.ShowMessageBox(warning, "", ClientNotifier::MSG_WARNING);
    }
    if (pwalletMain != nullptr) ApplyMasternodeCollateralLocks(*pwalletMain);
    // After the wallet's load: a first run's new key pool must not switch off a mixing asked for.
    g_quelmixClient.ReadSettings();
    mnodeman.SetNodeMode(fRunAsMasternode, GetBoolOption("-litemode", false));
    g_governanceManager.SetNodeMode(fRunAsMasternode, GetBoolOption("-litemode", false));
    return true;
}

// 19: the four flat-file caches.
// A start that ends before the caches were read must not write an empty list over a good file.
bool g_fFlatFileCachesLoaded = false;
bool g_fGovernanceCacheReady = false;
bool g_fFulfilledCacheLoaded = false;

bool InitFlatFileCaches()
{
    g_clientNotifier.ShowInitMessage(WindowText("Loading masternode cache..."));
    const CFlatFileCache<CMasternodeMan> mnCache("mncache.dat", "magicMasternodeCache");
    if (!mnCache.Load(mnodeman)) {
        return ReportStartupError(WindowText("Failed to load masternode cache from") + "\n" + mnCache.GetPath().string());
    }
    g_fFlatFileCachesLoaded = true;
    // Payment votes and governance objects only mean something for the masternodes of the list;
    // with an empty list their files are still checked, so that damage is moved aside alike.
    const bool fListEmpty = mnodeman.size() == 0;
    g_clientNotifier.ShowInitMessage(fListEmpty ? WindowText("Masternode cache is empty, skipping payments and governance cache...")
                                                : WindowText("Loading masternode payment cache..."));
    if (!(fListEmpty ? CheckMasternodePaymentsCache() : LoadMasternodePaymentsCache())) {
        return ReportStartupError(WindowText("Failed to load masternode payments cache from") + "\n" +
                                  (GetDataDirectory() / "mnpayments.dat").string());
    }
    if (!fListEmpty) g_clientNotifier.ShowInitMessage(WindowText("Loading governance cache..."));
    if (!(fListEmpty ? CheckGovernanceCache() : LoadGovernanceCache())) {
        return ReportStartupError(WindowText("Failed to load governance cache from") + "\n" +
                                  (GetDataDirectory() / "governance.dat").string());
    }
    g_fGovernanceCacheReady = true;
    g_clientNotifier.ShowInitMessage(WindowText("Loading fulfilled requests cache..."));
    if (!LoadFulfilledRequestCache()) {
        return ReportStartupError(WindowText("Failed to load fulfilled requests cache from") + "\n" +
                                  (GetDataDirectory() / "netfulfilled.dat").string());
    }
    g_fFulfilledCacheLoaded = true;
    return true;
}

/** The adapter learns of the loaded chain's tip once the caches it feeds are read. */
void ReplayTipToMasternodes()
{
    if (g_mnNotifications) g_mnNotifications->ReplayCurrentTip();
}

// 20: the mixing threads.
bool InitMixingThreads()
{
    g_zaplock.ReadSettings();
    g_masternodePayments.SetLiteMode(GetBoolOption("-litemode", false));
    CQuelmix::InitDenominations();
    g_masternodeSync.SetMasternodeMode(fRunAsMasternode);
    if (!GetBoolOption("-litemode", false) && g_nodeThreadGroup && g_connman) {
        g_nodeThreadGroup->create_thread([] { RunNamedThread("qx", [] { ThreadQuelmixMaintenance(*g_connman); }); });
        if (GetBoolOption("-masternode", false)) {
            g_nodeThreadGroup->create_thread(
                [] { RunNamedThread("qx-server", [] { ThreadQuelmixServer(*g_connman); }); });
        } else {
            g_nodeThreadGroup->create_thread(
                [] { RunNamedThread("qx-client", [] { ThreadQuelmixClient(*g_connman); }); });
        }
    }
    return true;
}

/** The onion service, when -listenonion (default on). */
void StartOnionService()
{
    if (GetBoolOption("-listenonion", true)) TorControlStart();
}

/** UPnP port mapping, when -upnp (default off). */
void StartPortMapping()
{
    ControlPortMapping(GetBoolOption("-upnp", false));
}

// 21: Tor control, local addresses, UPnP and the connection manager's threads.
bool InitNetworking(CScheduler& scheduler)
{
    StartOnionService();
    for (const std::string& text : GetMultiOptionValues("-externalip")) {
        CNetworkEndpoint endpoint;
        if (!ResolveEndpoint(text, endpoint, GetListenPortNumber(), fAllowNameLookup)) {
            return ReportStartupError(FormatToString(WindowText("Cannot resolve -externalip address: '%s'"), text));
        }
        AddLocal(endpoint, LOCAL_SCORE_MANUAL);
    }
    Discover();
    StartPortMapping();

    CConnman::StartOptions options;
    options.nOfferedServices = NODE_NETWORK;
    options.nWantedServices = NODE_NETWORK;
    options.nMaxPeers = g_nMaxConnections;
    options.nMaxOutboundPeers = std::min(MAX_OUTBOUND_CONNECTIONS, options.nMaxPeers);
    options.nMaxFeelerPeers = MAX_FEELER_CONNECTIONS;
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        options.nChainHeight = chainActive.Height();
    }
    options.pClientNotifier = &g_clientNotifier;
    options.nSendBufferLimit =
        static_cast<unsigned int>(GetInt64Option("-maxsendbuffer", DEFAULT_MAX_SEND_BUFFER) * 1000);
    options.nReceiveFloodLimit =
        static_cast<unsigned int>(GetInt64Option("-maxreceivebuffer", DEFAULT_MAX_RECEIVE_BUFFER) * 1000);
    std::string error;
    if (!g_connman->StartNetworking(scheduler, error, options)) return ReportStartupError(error);
    return true;
}

// 22: the miner or the masternode block producer.
bool InitBlockProduction()
{
    const bool fGenerate = GetBoolOption("-gen", false);
    const int nGenProcLimit = static_cast<int>(GetInt64Option("-genproclimit", 1));
    SetGenerateSettings(fGenerate, nGenProcLimit);
    GeneratePelorinsByPow(fGenerate, nGenProcLimit, Params(), g_connman.get());
    GeneratePelorinsByVPOS(fRunAsMasternode, nGenProcLimit, Params(), g_connman.get());
    return true;
}

// 23: end of the RPC warm-up and "Done loading".
bool FinishStartup()
{
    EndRPCWarmup();
    g_clientNotifier.ShowInitMessage(WindowText("Done loading"));
    // A salvage's warning is kept until a start has shown it and rescanned to its end.
    ForgetShownSalvageNotes();
    return true;
}

// 24: after "Done loading": the wallet's post-initialisation, the wallet flush thread, the
// all-candy scanner, the alert sender and the VPOS re-selection thread start here.
bool StartAfterLoading()
{
    // What the wallet sent and nothing mined yet goes back into the pool, which starts empty,
    // once the import is through and the chain has reached the wallet.
    if (pwalletMain != nullptr) pwalletMain->ResubmitUnconfirmedToMempool();
    // The flush thread is joined with the group at shutdown, before the wallet's environment closes.
    if (pwalletMain != nullptr && g_nodeThreadGroup) {
        const std::string strWalletFile = pwalletMain->WalletFile();
        g_nodeThreadGroup->create_thread([strWalletFile] { ThreadFlushWalletFile(strWalletFile); });
    }
    // The scanner lists the wallet's candies: it starts only when a wallet has been loaded.
    if (g_nodeThreadGroup) StartAllCandyScanner(*g_nodeThreadGroup);
    if (g_nodeThreadGroup && g_connman) {
        CConnman* connman = g_connman.get();
        g_nodeThreadGroup->create_thread([connman] { ThreadSendAlert(*connman); });
        g_nodeThreadGroup->create_thread([connman] { ThreadVPOSAutoReselect(Params(), connman); });
    }
    return true;
}

} // namespace

// While the chain warnings say something is wrong, commands not marked safe are refused.
void CheckRPCSafeMode(const CRPCCommand& command)
{
    const std::string strWarning = GetWarnings("rpc");
    if (!strWarning.empty() && !GetBoolOption("-disablesafemode", false) && !command.allowedInSafeMode) {
        throw BuildJSONRPCError(RPCERR_FORBIDDEN_BY_SAFE_MODE, "Safe mode: " + strWarning);
    }
}

bool IsGraphicalProgram()
{
    return g_fGraphicalProgram;
}

bool ReportStartupError(const std::string& text)
{
    g_clientNotifier.ShowMessageBox(text, "", ClientNotifier::MSG_ERROR);
    return false;
}

void InstallWalletFeeRateSetters()
{
    CWalletFeeRateSetters setters;
    setters.setMinTxFee = [](CAmount rate) { g_walletMinTxFeeRate = CFeePerKb(rate); };
    setters.setFallbackFee = [](CAmount rate) { g_walletFallbackFeeRate = CFeePerKb(rate); };
    SetWalletFeeRateSetters(setters);
    const bool fActive = fFeeDeploymentActive.load();
    if (!HasOption("-mintxfee")) setters.setMinTxFee(fActive ? FEE_DEPLOYMENT_ACTIVE_RATE : FEE_DEPLOYMENT_INACTIVE_MIN_TX_RATE);
    if (!HasOption("-fallbackfee")) {
        setters.setFallbackFee(fActive ? FEE_DEPLOYMENT_ACTIVE_RATE : FEE_DEPLOYMENT_INACTIVE_FALLBACK_RATE);
    }
}

bool ReadFeeAmountOptions(StartupFeeAmounts& fees, std::string& error)
{
    const struct {
        const char* name;
        CAmount* target;
    } options[] = {
        {"minrelaytxfee", &fees.minRelayTxFee},
        {"mintxfee", &fees.minTxFee},
        {"fallbackfee", &fees.fallbackFee},
        {"paytxfee", &fees.payTxFee},
        {"maxtxfee", &fees.maxTxFee},
    };
    for (const auto& option : options) {
        const std::string name = std::string("-") + option.name;
        if (!HasOption(name)) continue;
        const std::string value = GetStringOption(name, "");
        CAmount amount = 0;
        if (!ParseCoinAmount(value, amount)) {
            error = FormatToString(WindowText("Invalid amount for -%s=<amount>: '%s'"), option.name, value);
            return false;
        }
        *option.target = amount;
    }
    return true;
}

bool LockDataDirectory(const boost::filesystem::path& directory, int64_t timeoutMs, std::string& error)
{
    LockGuard<Mutex> lock(g_dataDirLockMutex);
    if (g_dataDirLockFd >= 0) return true;

    const boost::filesystem::path path = directory / ".lock";
    const int fd = open(path.string().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = FormatToString(WindowText("Cannot open the lock file %s of the data directory: %s."), path.string(),
                               std::strerror(errno));
        return false;
    }
    // flock belongs to the open file, not the process, so a second open in this process is refused too.
    const int64_t deadline = GetClockMilliseconds() + timeoutMs;
    bool fToldBusy = false;
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int nError = errno;
        if (nError != EWOULDBLOCK && nError != EINTR) {
            error = FormatToString(WindowText("Cannot lock the data directory %s: %s."), directory.string(),
                                   std::strerror(nError));
            close(fd);
            return false;
        }
        if (nError == EWOULDBLOCK && !fToldBusy && timeoutMs > 0) {
            // The holder may be a node still stopping, worth the wait; the user hears of it now, and
            // a window does not hold the wait up until it is closed.
            fToldBusy = true;
            g_clientNotifier.ShowMessageBox(
                FormatToString(WindowText("The data directory %s is in use by another Vesk Core process; waiting up "
                                             "to %d seconds for it to be free."),
                               directory.string(), timeoutMs / 1000),
                "", ClientNotifier::MSG_WARNING & ~ClientNotifier::MODAL);
        }
        if (GetClockMilliseconds() >= deadline) {
            error = FormatToString(
                WindowText("Cannot lock the data directory %s: another Vesk Core process is using it."),
                directory.string());
            close(fd);
            return false;
        }
        usleep(50000);
    }
    g_dataDirLockFd = fd;
    return true;
}

void ReleaseDataDirectoryLock()
{
    LockGuard<Mutex> lock(g_dataDirLockMutex);
    if (g_dataDirLockFd < 0) return;
    close(g_dataDirLockFd);
    g_dataDirLockFd = -1;
}

void ConfigureLogging()
{
    g_logToConsole = GetBoolOption("-printtoconsole", false);
    g_logToFile = GetBoolOption("-printtodebuglog", true) && !g_logToConsole;
    g_logTimestamps = GetBoolOption("-logtimestamps", true);
    g_logMicroseconds = GetBoolOption("-logtimemicros", false);
    g_logThreadNames = GetBoolOption("-logthreadnames", false);
    // "-nodebug" arrives as "-debug=0".
    g_debugLogging = HasOption("-debug") && GetStringOption("-debug", "") != "0";

    LogPrintCategory(nullptr, "Vesk Core version %s (%s)\n", GetFullVersionString(), g_clientDate);
    LogPrintCategory(nullptr, "Default data directory %s\n", GetDefaultDataDirectory().string());
    if (IsBaseChainSelected()) LogPrintCategory(nullptr, "Using data directory %s\n", GetDataDirectory(true).string());
    LogPrintCategory(nullptr, "Using config file %s\n", GetConfigFilePath().string());
}

void InitParameterInteraction()
{
    if (GetInt64Option("-liquidityprovider", 0) != 0) {
        const bool mixing = SetBoolOptionIfUnset("-enablequelmix", true);
        const bool rounds = SetOptionIfUnset("-quelmixrounds", "99999");
        const bool amount = SetOptionIfUnset("-quelmixamount", "999999");
        const bool multi = SetBoolOptionIfUnset("-quelmixmultisession", false);
        LogPrintCategory(nullptr,
                         "%s: parameter interaction: -liquidityprovider -> -enablequelmix%s -quelmixrounds%s "
                         "-quelmixamount%s -quelmixmultisession%s\n",
                         __func__, mixing ? "=1" : " kept", rounds ? "=99999" : " kept", amount ? "=999999" : " kept",
                         multi ? "=0" : " kept");
    }

    const std::string proxy = GetStringOption("-proxy", "");
    const bool proxyGiven = !proxy.empty() && proxy != "0";
    if (!GetBoolOption("-listen", true) || proxyGiven) {
        // A mapped port is of no use when nobody can connect in, or when traffic goes out through a proxy.
        if (SetBoolOptionIfUnset("-upnp", false)) {
            LogPrintCategory(nullptr, "%s: parameter interaction: %s -> setting -upnp=0\n", __func__,
                             proxyGiven ? "-proxy set" : "-listen=0");
        }
    }
}

// BuildOptionsHelpText is made from the option table, in node/options.cpp.

std::string BuildLicenseText()
{
    const std::string years = "2017-2025";
    std::string text;
    text += WrapParagraph(FormatToString(WindowText("Copyright (C) %s The Vesk Core developers"), years), 79, 0) + "\n\n";
    text += WrapParagraph(WindowText("This is experimental software. Use it at your own risk, and keep backups of your wallet."), 79, 0) +
            "\n\n";
    text += WrapParagraph(WindowText("Distributed under the MIT software license, see the accompanying file COPYING or "
                                     "<https://opensource.org/licenses/MIT>."),
                          79, 0) +
            "\n\n";
    text += WrapParagraph(WindowText("This product includes cryptographic software from the OpenSSL project "
                                     "<https://www.openssl.org>, the secp256k1 library, LevelDB, "
                                     "Berkeley DB, libevent <https://libevent.org> and the Boost libraries <https://www.boost.org>."),
                          79, 0) +
            "\n";
    return text;
}

bool AppInit2(boost::thread_group& threadGroup, CScheduler& scheduler, bool fGraphicalProgram)
{
    g_fGraphicalProgram = fGraphicalProgram;
    g_nodeThreadGroup = &threadGroup;

    // 1: both program entries run ConfigureLogging and InitParameterInteraction before this call.

    if (!InitPlatform()) return false;
    if (!InitParameters()) return false;
    LogLiteMode();
    if (!InitCryptographyCheck()) return ReportStartupError(WindowText("Elliptic curve cryptography sanity check failure. Aborting."));
    if (!InitDataDirectoryAndLog()) return false;
    TakeAlertKeyOption();
    if (!InitWorkersAndScheduler(threadGroup, scheduler)) return false;
    if (!InitConnectionManager()) return false;
    if (!InitUserAgentAndWalletCheck()) return false;
    if (!InitServers()) return false;
    bool fChainStateRebuilt = false;
    if (!InitDatabases(fChainStateRebuilt)) return false;
    if (!InitFeeEstimates()) return false;
    if (!InitWallet()) return false;
    if (!InitPruneHousekeeping()) return false;
    if (!InitCandyTables(fChainStateRebuilt)) return false;
    if (!InitCandyThreads()) return false;
    if (!InitBlockNotify()) return false;
    if (!InitBlockImport(threadGroup)) return false;
    if (!InitMasternodeSettings()) return false;
    if (!InitFlatFileCaches()) return false;
    ReplayTipToMasternodes();
    WarmVersionBitsStates();
    WarmNextBlockReads();
    if (!InitMixingThreads()) return false;
    if (!InitNetworking(scheduler)) return false;
    if (!InitBlockProduction()) return false;
    // A shutdown asked for during start-up counts as a failed start. Once the warm-up ends the
    // RPC "stop" is served, and a stop asked for then is an ordinary one: look before that.
    const bool fStoppedDuringStartup = IsShutdownRequested();
    if (!FinishStartup()) return false;
    if (!StartAfterLoading()) return false;
    g_fStartupFinished = true;
    return !fStoppedDuringStartup;
}

namespace {
void InterruptConnectionManager()
{
    if (g_connman) g_connman->InterruptNetworking();
}

/** Joins the network threads and saves "peers.dat" and "banlist.dat" once. */
void StopConnectionManager()
{
    if (g_peerLogic) {
        UnregisterValidationInterface(g_peerLogic.get());
        g_peerLogic.reset();
    }
    // The adapter holds the connection manager: it goes first.
    if (g_mnNotifications) {
        UnregisterValidationInterface(g_mnNotifications.get());
        g_mnNotifications.reset();
    }
    g_connman.reset();
    DisconnectPeerSignals();
}
} // namespace

void InterruptNode(boost::thread_group& threadGroup)
{
    HaltHTTPServer();
    HaltHTTPRPC();
    InterruptRPCService();
    InterruptRESTService();
    TorControlInterrupt();
    InterruptConnectionManager();
    threadGroup.interrupt_all();
}

namespace {
// Written down at shutdown whatever went before; a library failure here must not stop the rest of it.
void FlushWalletEnvironment(bool fShutdown)
{
    try {
        g_walletDbEnv.Flush(fShutdown);
    } catch (const std::exception& e) {
        LogError("Shutdown: flushing the wallet environment failed: %s", e.what());
    }
}
} // namespace

void PrepareShutdown()
{
    {
        LockGuard<Mutex> lock(g_prepareShutdownMutex);
        if (g_fPrepareShutdownDone) return;
        g_fPrepareShutdownDone = true;
    }
    LogPrintCategory(nullptr, "%s: In progress...\n", __func__);

    // Stop HTTP/RPC/REST: the HTTP JSON-RPC handler and REST are torn down before the RPC
    // service, the HTTP server after it.
    TearDownHTTPRPC();
    StopRESTService();
    StopRPCService();
    TearDownHTTPServer();

    // The wallet's files are written down while the node still runs; the miner threads use the
    // connection manager, so they end first.
    // The wallet's rescan thread ends after its step; the next start goes on from its position.
    if (pwalletMain != nullptr) pwalletMain->StopKeyRescan();
    FlushWalletEnvironment(false);
    GeneratePelorinsByPow(false, 0, Params(), g_connman.get());
    GeneratePelorinsByVPOS(false, 0, Params(), g_connman.get());
    // A miner still waiting for a new template notices the change and sees the shutdown.
    g_txMemPool.AddUpdateCount(1);
    ControlPortMapping(false);
    // Then, as it lands: unregister the peer logic.
    StopConnectionManager();
    // Then, as each lands: dump the flat-file caches, the masternode list first, and only those
    // this run read (an early stop must not write empty ones over good files).
    if (g_fFlatFileCachesLoaded) {
        (void)CFlatFileCache<CMasternodeMan>("mncache.dat", "magicMasternodeCache").Dump(mnodeman);
        (void)DumpMasternodePaymentsCache();
        if (g_fGovernanceCacheReady) (void)DumpGovernanceCache();
        if (g_fFulfilledCacheLoaded) (void)DumpFulfilledRequestCache();
    }
    // The fee estimates:
    if (g_fFeeEstimatesLoaded) {
        // Written whole beside the old file and renamed over it: a kill in the middle keeps the old one.
        const boost::filesystem::path path = GetDataDirectory() / "fee_estimates.dat";
        CDataStream stream(SER_DISK, NODE_CLIENT_VERSION);
        std::string strError;
        if (g_txMemPool.WriteFeeEstimates(stream) &&
            !ReplaceFileDurably(path, std::vector<char>(stream.begin(), stream.end()), strError)) {
            WriteDebugLog(FormatToString("%s: Failed to write fee estimates to %s: %s\n", "PrepareShutdown", path.string(), strError));
        }
        g_fFeeEstimatesLoaded = false;
    }

    // Closing the databases writes the chain state down first (FlushChainStateAlways).
    CloseChainStateDatabases();

    // The wallet's environment closes with its files detached.
    FlushWalletEnvironment(true);
    // Whatever still listens to validation (the wallet among them) hears nothing more.
    UnregisterAllValidationInterfaces();
}

void Shutdown()
{
    SetCurrentThreadName("vesk-shutdown");
    PrepareShutdown();
    // Nothing listens to it or calls it any more: the miners and the RPC have stopped. The
    // mixing client outlives it, so it lets go of the session's keys and inputs first.
    g_quelmixClient.ResetSession();
    InstallWalletMasternodeAnswers(nullptr);
    InstallWalletCandySources(nullptr, false);
    delete pwalletMain;
    pwalletMain = nullptr;
    TorControlStop();
    // Every thread has ended and the databases are closed: the index entries go with the map.
    ClearBlockIndex();
    DisconnectBlockNotify();
    StopNotifyCommands();
    ForgetAlertKey();
    ReleaseCryptography();
    ReleaseDataDirectoryLock();
    LogPrintCategory(nullptr, "%s: done\n", __func__);
}

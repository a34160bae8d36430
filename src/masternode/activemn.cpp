/*
 * Drives the masternode this node runs as a state machine stepped from outside: the sync module
 * and the record hooks call ManageState, which settles the type, then the state, and ends with an
 * attempt to ping. ManageStateInitial proves the node reachable and chooses REMOTE or LOCAL,
 * ManageStateRemote adopts an existing list entry, and ManageStateLocal creates and relays a new
 * announcement. Two locks share the work: cs_manage is held for a whole step, while cs guards the
 * fields and is held only for short copies and writes. InstallActiveMasternodeAnswers connects all
 * this to the other modules and has to run before they can reach the local masternode.
 */
#include <masternode/activemn.h>

#include <consensus/chainparams.h>
#include <consensus/subsidy.h>
#include <key/base58.h>
#include <key/messagesigner.h>
#include <masternode/masternode.h>
#include <masternode/mnbroadcast.h>
#include <masternode/mnhooks.h>
#include <masternode/mnman.h>
#include <masternode/mnping.h>
#include <masternode/paymenthooks.h>
#include <masternode/sync.h>
#include <net/localaddr.h>
#include <net/net.h>
#include <net/netbase.h>
#include <node/chainstate.h>
#include <util/args.h>
#include <util/logging.h>
#include <util/timedata.h>
#include <util/tinyformat.h>
#include <util/translation.h>

#include <cstdlib>
#include <vector>

// Only updateMasternodeList is required. The wallet functions are optional because a node without
// a wallet can still run as REMOTE, with its announcement made elsewhere.
CHookSlot<CActiveMasternodeHooks> g_activeMasternodeHooks{"ActiveMasternodeHooks", {
    OptionalHook("walletLocked", &CActiveMasternodeHooks::walletLocked),
    OptionalHook("availableBalance", &CActiveMasternodeHooks::availableBalance),
    OptionalHook("freezeCoin", &CActiveMasternodeHooks::freezeCoin),
    RequiredHook("updateMasternodeList", &CActiveMasternodeHooks::updateMasternodeList),
    // Empty, the connection manager connects itself.
    OptionalHook("connectTo", &CActiveMasternodeHooks::connectTo),
}};
CActiveMasternode g_activeMasternode;

namespace {
// Takes the chain lock itself, so callers fetch the height before they lock cs; that way cs is not
// held while waiting for the chain.
int TipHeight()
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    return chainActive.Height();
}

std::string OutpointText(const COutPoint& outpoint)
{
    return FormatToString("%s-%u", outpoint.hash.ToString(), outpoint.n);
}
} // namespace

// Fixed names for logs, without translation. Being static it takes no lock, so it can be used with
// or without cs held.
std::string CActiveMasternode::StateName(int nState)
{
    switch (nState) {
    case ACTIVE_MASTERNODE_INITIAL: return "INITIAL";
    case ACTIVE_MASTERNODE_SYNC_IN_PROCESS: return "SYNC_IN_PROCESS";
    case ACTIVE_MASTERNODE_INPUT_TOO_NEW: return "INPUT_TOO_NEW";
    case ACTIVE_MASTERNODE_NOT_CAPABLE: return "NOT_CAPABLE";
    case ACTIVE_MASTERNODE_STARTED: return "STARTED";
    default: return "UNKNOWN";
    }
}

std::string CActiveMasternode::TypeName(int nType)
{
    switch (nType) {
    case MASTERNODE_REMOTE: return "REMOTE";
    case MASTERNODE_LOCAL: return "LOCAL";
    default: return "UNKNOWN";
    }
}

// Builds the operator's text purely from its arguments, so callers may hold cs. strReason is used
// only for NOT_CAPABLE and nTipHeight only for INPUT_TOO_NEW, where it selects the minimum number
// of confirmations to show.
std::string CActiveMasternode::StatusText(int nState, const std::string& strReason, int nTipHeight)
{
    switch (nState) {
    case ACTIVE_MASTERNODE_INITIAL: return TranslateText("Node just started, not yet activated");
    case ACTIVE_MASTERNODE_SYNC_IN_PROCESS:
        return TranslateText("Sync in progress. Must wait until sync is complete to start Masternode");
    case ACTIVE_MASTERNODE_INPUT_TOO_NEW:
        return FormatToString(TranslateText("Masternode input must have at least %d confirmations"),
                              GetMasternodeMinConfirmations(nTipHeight, Params().GetConsensus()));
    case ACTIVE_MASTERNODE_NOT_CAPABLE: return TranslateText("Not capable masternode: ") + strReason;
    case ACTIVE_MASTERNODE_STARTED: return TranslateText("Masternode successfully started");
    default: return TranslateText("Unknown");
    }
}

// Decodes into locals first and then stores both halves under one lock, so a reader never sees a
// private key beside the public key of another secret.
bool CActiveMasternode::SetMasternodeKey(const std::string& strSecret)
{
    CKey key;
    CPubKey pubKey;
    if (!CMessageSignature::GetKeysFromSecret(strSecret, key, pubKey)) return false;
    LockGuard<Mutex> lock(cs);
    masternodePrivKey = key;
    pubKeyMasternode = pubKey;
    return true;
}

std::string CActiveMasternode::GetStatusText() const
{
    // Read before cs is taken, because TipHeight waits for the chain lock.
    const int nHeight = TipHeight();
    LockGuard<Mutex> lock(cs);
    return StatusText(nLocalState, strIncapableReason, nHeight);
}

std::string CActiveMasternode::GetStateName() const
{
    LockGuard<Mutex> lock(cs);
    return StateName(nLocalState);
}

std::string CActiveMasternode::GetTypeName() const
{
    LockGuard<Mutex> lock(cs);
    return TypeName(nMasternodeType);
}

// Stamps the report with adjusted time, the same clock SendMasternodePing later compares it with.
// The result is always true.
bool CActiveMasternode::RecordWatchdogPing(uint32_t nVersion)
{
    LockGuard<Mutex> lock(cs);
    nWatchdogVersion = nVersion;
    nWatchdogPingTime = GetAdjustedTime();
    return true;
}

int CActiveMasternode::GetState() const
{
    LockGuard<Mutex> lock(cs);
    return nLocalState;
}

int CActiveMasternode::GetType() const
{
    LockGuard<Mutex> lock(cs);
    return nMasternodeType;
}

bool CActiveMasternode::IsPingEnabled() const
{
    LockGuard<Mutex> lock(cs);
    return fPingEnabled;
}

std::string CActiveMasternode::GetIncapableReason() const
{
    LockGuard<Mutex> lock(cs);
    return strIncapableReason;
}

COutPoint CActiveMasternode::GetCollateral() const
{
    LockGuard<Mutex> lock(cs);
    return collateralOutpoint;
}

CNetworkEndpoint CActiveMasternode::GetLocalAddress() const
{
    LockGuard<Mutex> lock(cs);
    return localAddress;
}

CPubKey CActiveMasternode::GetPubKey() const
{
    LockGuard<Mutex> lock(cs);
    return pubKeyMasternode;
}

int64_t CActiveMasternode::GetWatchdogPingTime() const
{
    LockGuard<Mutex> lock(cs);
    return nWatchdogPingTime;
}

uint32_t CActiveMasternode::GetWatchdogVersion() const
{
    LockGuard<Mutex> lock(cs);
    return nWatchdogVersion;
}

// Copies the requested fields under a single lock, so key, collateral and address belong together.
// Null pointers are skipped, and on false the outputs stay untouched. True does not mean started:
// a node with a valid key but no collateral yet also gets true, with a null outpoint.
bool CActiveMasternode::GetLocalIdentity(COutPoint* outpointRet, CKey* keyRet, CPubKey* pubKeyRet,
                                         CNetworkEndpoint* serviceRet) const
{
    if (!fRunAsMasternode) return false;
    LockGuard<Mutex> lock(cs);
    if (!masternodePrivKey.IsValid()) return false;
    if (outpointRet) *outpointRet = collateralOutpoint;
    if (keyRet) *keyRet = masternodePrivKey;
    if (pubKeyRet) *pubKeyRet = pubKeyMasternode;
    if (serviceRet) *serviceRet = localAddress;
    return true;
}

void CActiveMasternode::Reset()
{
    // cs_manage comes first, the same order the steps use. It also makes the reset wait until a
    // step running on another thread has finished.
    LockGuard<RecursiveMutex> lockManage(cs_manage);
    LockGuard<Mutex> lock(cs);
    g_activeMasternodeHooks.Reset();
    nMasternodeType = MASTERNODE_UNKNOWN;
    fPingEnabled = false;
    nWatchdogPingTime = 0;
    nWatchdogVersion = 0;
    pubKeyMasternode = CPubKey();
    masternodePrivKey = CKey();
    collateralOutpoint = COutPoint();
    localAddress = CNetworkEndpoint();
    nLocalState = ACTIVE_MASTERNODE_INITIAL;
    strIncapableReason.clear();
}

// Leaves the ping flag, the collateral, the address and the last reason as they are. With the type
// UNKNOWN again, the next step goes back through ManageStateInitial.
void CActiveMasternode::ResetState()
{
    LockGuard<Mutex> lock(cs);
    // The type too: the first step decides it again, so a wallet that got the collateral since runs LOCAL.
    nMasternodeType = MASTERNODE_UNKNOWN;
    nLocalState = ACTIVE_MASTERNODE_INITIAL;
}

// Reads the three values under one lock, so a log line shows a state and type that were true at
// the same moment.
void CActiveMasternode::Describe(std::string& strStatus, std::string& strType, bool& fPinger) const
{
    const int nHeight = TipHeight();
    LockGuard<Mutex> lock(cs);
    strStatus = StatusText(nLocalState, strIncapableReason, nHeight);
    strType = TypeName(nMasternodeType);
    fPinger = fPingEnabled;
}

// Must be called without cs held, since it locks cs itself. It changes neither the type nor
// fPingEnabled: a node that was pinging keeps trying to ping on later steps as long as its
// collateral is in the list.
void CActiveMasternode::SetNotCapable(const char* strFunc, const std::string& strReason)
{
    {
        LockGuard<Mutex> lock(cs);
        nLocalState = ACTIVE_MASTERNODE_NOT_CAPABLE;
        strIncapableReason = strReason;
    }
    LogPrintCategory(nullptr, "CActiveMasternode::%s -- %s: %s\n", strFunc, StateName(ACTIVE_MASTERNODE_NOT_CAPABLE),
                     strReason);
}

// The source is checked first, so a node without one gets false and the outputs are not touched.
bool CActiveMasternode::FindCollateral(COutPoint& outpoint, CPubKey& pubKeyCollateral, CKey& keyCollateral) const
{
    return mnhooks::HasCollateralSource() && mnhooks::FindCollateral("", "", outpoint, pubKeyCollateral, keyCollateral);
}

void CActiveMasternode::ManageState(CConnman& connman)
{
    // The list calls in here while it holds its own lock (and the chain lock), which a running
    // step waits for: such a call must not wait in turn. It asks the running step to go again.
    if (!cs_manage.try_lock()) {
        fRerunRequested = true;
        return;
    }
    // The flag is cleared before each run, so a request that arrives during the run is still seen
    // afterwards. Two runs are the limit for one call, which keeps a steady stream of requests
    // from holding the caller here.
    for (int nRun = 0; nRun < 2; ++nRun) {
        fRerunRequested = false;
        ManageStateOnce(connman);
        if (!fRerunRequested) break;
    }
    cs_manage.unlock();
}

// Order matters here: sync check, then type, then state, then ping. The ping comes last so that a
// node which has just become STARTED can ping in the same step.
void CActiveMasternode::ManageStateOnce(CConnman& connman)
{
    LogPrintCategory("masternode", "CActiveMasternode::ManageState -- Start\n");
    if (!fRunAsMasternode) {
        LogPrintCategory("masternode", "CActiveMasternode::ManageState -- Not a masternode, returning\n");
        return;
    }
    // Regtest skips the sync check, so a masternode can start there without waiting for it.
    if (Params().NetworkName() != "regtest" && !g_masternodeSync.IsBlockchainSynced()) {
        {
            LockGuard<Mutex> lock(cs);
            nLocalState = ACTIVE_MASTERNODE_SYNC_IN_PROCESS;
        }
        LogPrintCategory(nullptr, "CActiveMasternode::ManageState -- %s: %s\n", GetStateName(), GetStatusText());
        return;
    }
    {
        LockGuard<Mutex> lock(cs);
        // Only the sync state is turned back. STARTED or NOT_CAPABLE must survive to the next
        // step, otherwise a running masternode would start over each time.
        if (nLocalState == ACTIVE_MASTERNODE_SYNC_IN_PROCESS) nLocalState = ACTIVE_MASTERNODE_INITIAL;
    }
    std::string strStatus, strType;
    bool fPinger = false;
    Describe(strStatus, strType, fPinger);
    LogPrintCategory("masternode", "CActiveMasternode::ManageState -- status = %s, type = %s, pinger enabled = %d\n",
                     strStatus, strType, fPinger);

    // Runs only while the type is undecided. A failed check in there leaves it UNKNOWN, so the
    // next step tries again; once the type is set, the reachability checks are not repeated until
    // a reset.
    if (GetType() == MASTERNODE_UNKNOWN) ManageStateInitial(connman);
    const int nType = GetType();
    if (nType == MASTERNODE_REMOTE) {
        ManageStateRemote();
    } else if (nType == MASTERNODE_LOCAL) {
        // A local masternode already in the list is picked up from its entry without a new announcement.
        ManageStateRemote();
        // ManageStateRemote may just have set NOT_CAPABLE because the list has no entry yet. For a
        // LOCAL node that is the normal way to its first announcement, and success below replaces
        // that state with STARTED.
        if (GetState() != ACTIVE_MASTERNODE_STARTED) ManageStateLocal(connman);
    }
    SendMasternodePing(connman);
}

// Works through listening, address, port and a test connection, and any failure ends in
// NOT_CAPABLE with the type still UNKNOWN. Only after these does the wallet decide between REMOTE
// and LOCAL.
void CActiveMasternode::ManageStateInitial(CConnman& connman)
{
    LockGuard<RecursiveMutex> lockManage(cs_manage);
    static const char* const FUNC = "ManageStateInitial";
    std::string strStatus, strType;
    bool fPinger = false;
    Describe(strStatus, strType, fPinger);
    LogPrintCategory("masternode", "CActiveMasternode::ManageStateInitial -- status = %s, type = %s, pinger enabled = %d\n",
                     strStatus, strType, fPinger);

    if (!fListenEnabled) {
        SetNotCapable(FUNC, "Masternode must accept connections from outside. Make sure listen configuration option is "
                            "not overwritten by some another parameter.");
        return;
    }

    CNetworkEndpoint addr;
    bool fFound = FindBestLocalAddress(addr) && CMasternode::IsUsableAddress(addr);
    if (!fFound && Params().NetworkName() == "regtest") {
        // The local address table keeps publicly routable addresses only, and regtest masternodes
        // run on loopback: there the first -externalip is taken as given.
        const std::vector<std::string> external = GetMultiOptionValues("-externalip");
        if (!external.empty()) {
            addr = ParseEndpointNumeric(external.front(), GetListenPortNumber());
            fFound = addr.IsUsable();
        }
    }
    if (!fFound) {
        // Second attempt: the best local address is asked for again as seen from each IPv4 peer,
        // and the first usable answer wins. The loop is left with break, not return, because the
        // snapshot has to be released below on every path.
        const std::vector<CNode*> nodes = connman.SnapshotNodes();
        for (CNode* pnode : nodes) {
            if (!pnode->addrPeer.IsIPv4()) continue;
            CNetworkEndpoint candidate;
            if (FindBestLocalAddress(candidate, &pnode->addrPeer) && CMasternode::IsUsableAddress(candidate)) {
                addr = candidate;
                fFound = true;
                break;
            }
        }
        // Taken before the release so that the two failures can be told apart: no peers means
        // trying again later, while peers without a usable result point to the configuration.
        const bool fNoPeers = nodes.empty();
        connman.ReleaseNodeSnapshot(nodes);
        if (fNoPeers) {
            SetNotCapable(FUNC, "Can't detect valid external address. Will retry when there are some connections available.");
            return;
        }
    }
    if (!fFound) {
        SetNotCapable(FUNC, "Can't detect valid external address. Please consider using the externalip configuration "
                            "option if problem persists. Make sure to use IPv4 address only.");
        return;
    }
    {
        LockGuard<Mutex> lock(cs);
        // Stored before the port and connection checks. ManageStateRemote compares this address
        // with the list entry, and ManageStateLocal puts it into the announcement.
        localAddress = addr;
    }

    // The main network's port is reserved in both directions. If it were 1000, a main network node
    // on 1001 would be refused, and so would a node on another network using 1000.
    const int nMainPort = Params("main").GetDefaultPort();
    const unsigned int nPort = addr.GetPortNumber();
    if (Params().NetworkName() == "main") {
        if (static_cast<int>(nPort) != nMainPort) {
            SetNotCapable(FUNC, FormatToString("Invalid port: %u - only %d is supported on mainnet.", nPort, nMainPort));
            return;
        }
    } else if (static_cast<int>(nPort) == nMainPort) {
        SetNotCapable(FUNC, FormatToString("Invalid port: %u - %d is only supported on mainnet.", nPort, nMainPort));
        return;
    }

    LogPrintCategory(nullptr, "CActiveMasternode::ManageStateInitial -- Checking inbound connection to '%s'\n",
                     addr.ToString());
    const CActiveMasternodeHooks h = g_activeMasternodeHooks.Get();
    const bool fConnected =
        h.connectTo ? h.connectTo(addr, connman) : connman.ConnectToAddress(CPeerAddress(addr, NODE_NETWORK), nullptr, true) != nullptr;
    if (!fConnected) {
        SetNotCapable(FUNC, "Could not connect to " + addr.ToString());
        return;
    }

    {
        LockGuard<Mutex> lock(cs);
        // Set before the wallet is asked, so each early return below leaves a decided type and
        // later steps go straight to ManageStateRemote.
        nMasternodeType = MASTERNODE_REMOTE;
    }

    // Without a usable wallet the type stays REMOTE: the announcement comes from elsewhere.
    if (!mnhooks::HasCollateralSource()) {
        LogPrintCategory(nullptr, "CActiveMasternode::ManageStateInitial -- %s: Wallet not available\n", GetStateName());
        return;
    }
    if (h.walletLocked && h.walletLocked()) {
        LogPrintCategory(nullptr, "CActiveMasternode::ManageStateInitial -- %s: Wallet is locked\n", GetStateName());
        return;
    }
    // A missing balance hook counts as 0 and so ends here as REMOTE. The limit is 100000000000
    // units, which is 1000 VESK at 100000000 units each.
    if ((h.availableBalance ? h.availableBalance() : 0) < COLLATERAL_BALANCE) {
        LogPrintCategory(nullptr, "CActiveMasternode::ManageStateInitial -- %s: Wallet balance is < 1000 VESK\n",
                         GetStateName());
        return;
    }

    COutPoint outpoint;
    CPubKey pubKeyCollateral;
    CKey keyCollateral; // wiped when it goes out of scope
    // Only the outpoint is kept. The collateral key is dropped here, and ManageStateLocal fetches
    // it again when it has to sign.
    if (FindCollateral(outpoint, pubKeyCollateral, keyCollateral)) {
        LockGuard<Mutex> lock(cs);
        collateralOutpoint = outpoint;
        nMasternodeType = MASTERNODE_LOCAL;
    }

    Describe(strStatus, strType, fPinger);
    LogPrintCategory("masternode",
                     "CActiveMasternode::ManageStateInitial -- End status = %s, type = %s, pinger enabled = %d\n", strStatus,
                     strType, fPinger);
}

// Looks up the entry by the masternode public key and starts from it if version, address and state
// all fit. The checks also run when the node is already STARTED, so a vanished or changed entry
// moves it to NOT_CAPABLE.
void CActiveMasternode::ManageStateRemote()
{
    LockGuard<RecursiveMutex> lockManage(cs_manage);
    static const char* const FUNC = "ManageStateRemote";
    std::string strStatus, strType;
    bool fPinger = false;
    Describe(strStatus, strType, fPinger);
    const CPubKey pubKey = GetPubKey();
    LogPrintCategory("masternode",
                     "CActiveMasternode::ManageStateRemote -- Start status = %s, type = %s, pinger enabled = %d, "
                     "pubKeyMasternode.GetID() = %s\n",
                     strStatus, strType, fPinger, pubKey.GetID().ToString());

    // Comes before the lookup, so the state copied into info is the one after this check.
    mnodeman.CheckMasternodeByKey(pubKey, true);
    CMasternodeInfo info;
    if (!mnodeman.LookupMasternodeInfoByKey(pubKey, info)) {
        SetNotCapable(FUNC, "Masternode not in masternode list");
        return;
    }
    if (info.nProtocolVersion != MASTERNODE_PROTOCOL_VERSION) {
        SetNotCapable(FUNC, "Invalid protocol version");
        return;
    }
    if (!(info.addr == GetLocalAddress())) {
        SetNotCapable(FUNC, "Broadcasted IP doesn't match our external address. Make sure you issued a new broadcast if "
                            "IP of this masternode changed recently.");
        return;
    }
    // Expired entries are accepted on purpose of the condition: the node can then start and send
    // pings for them again. Any other state is reported by name.
    if (info.nState != CMasternode::MASTERNODE_PRE_ENABLED && info.nState != CMasternode::MASTERNODE_ENABLED &&
        info.nState != CMasternode::MASTERNODE_EXPIRED && info.nState != CMasternode::MASTERNODE_WATCHDOG_EXPIRED) {
        SetNotCapable(FUNC, FormatToString("Masternode in %s state", CMasternode::StateName(info.nState)));
        return;
    }
    bool fStarted = false;
    {
        LockGuard<Mutex> lock(cs);
        // Collateral and address are taken from the list only on the change to STARTED. Later
        // steps leave them alone, and the log line appears once per start.
        if (nLocalState != ACTIVE_MASTERNODE_STARTED) {
            collateralOutpoint = info.vin.prevout;
            localAddress = info.addr;
            fPingEnabled = true;
            nLocalState = ACTIVE_MASTERNODE_STARTED;
            fStarted = true;
        }
    }
    if (fStarted) LogPrintCategory(nullptr, "CActiveMasternode::ManageStateRemote -- STARTED!\n");
}

void CActiveMasternode::ManageStateLocal(CConnman& connman)
{
    LockGuard<RecursiveMutex> lockManage(cs_manage);
    static const char* const FUNC = "ManageStateLocal";
    std::string strStatus, strType;
    bool fPinger = false;
    Describe(strStatus, strType, fPinger);
    LogPrintCategory("masternode", "CActiveMasternode::ManageStateLocal -- status = %s, type = %s, pinger enabled = %d\n",
                     strStatus, strType, fPinger);
    // ManageStateOnce tests this too, but the method is public, and a second call must not
    // announce a running masternode again.
    if (GetState() == ACTIVE_MASTERNODE_STARTED) return;

    COutPoint outpoint;
    CPubKey pubKeyCollateral;
    CKey keyCollateral; // wiped on every way out of this step
    // Without collateral the method ends quietly, and the state stays as the previous step left
    // it.
    if (!FindCollateral(outpoint, pubKeyCollateral, keyCollateral)) return;
    {
        LockGuard<Mutex> lock(cs);
        collateralOutpoint = outpoint;
    }

    const int nAge = GetUnspentConfirmations(outpoint);
    const int nCollateralHeight = GetUnspentHeight(outpoint);
    // The minimum is looked up for the height of the collateral, not of the tip. If it is 15, an
    // age of 14 is refused and 15 passes.
    const int nMinConfirmations = GetMasternodeMinConfirmations(nCollateralHeight, Params().GetConsensus());
    if (nAge == -1 || nAge < nMinConfirmations) {
        const int nHeight = TipHeight();
        std::string strReason;
        {
            LockGuard<Mutex> lock(cs);
            nLocalState = ACTIVE_MASTERNODE_INPUT_TOO_NEW;
            // StatusText ignores the stored reason in this state, so the text does not grow when
            // the step repeats. The result reads like "at least 15 confirmations - 14
            // confirmations".
            strReason = FormatToString(TranslateText("%s - %d confirmations"),
                                       StatusText(nLocalState, strIncapableReason, nHeight), nAge);
            strIncapableReason = strReason;
        }
        LogPrintCategory(nullptr, "CActiveMasternode::ManageStateLocal -- %s: %s\n", StateName(ACTIVE_MASTERNODE_INPUT_TOO_NEW),
                         strReason);
        return;
    }

    const CActiveMasternodeHooks h = g_activeMasternodeHooks.Get();
    // Asked for before the announcement exists, so the wallet can hold back the coin the
    // masternode depends on.
    if (h.freezeCoin) h.freezeCoin(outpoint);

    CKey keyMasternode;
    CPubKey pubKeyMn;
    (void)GetLocalIdentity(nullptr, &keyMasternode, &pubKeyMn);
    CMasternodeBroadcast mnb;
    std::string strError;
    if (!CMasternodeBroadcast::Create(outpoint, GetLocalAddress(), keyCollateral, pubKeyCollateral, keyMasternode, pubKeyMn,
                                      strError, mnb)) {
        SetNotCapable(FUNC, "Error creating mastenode broadcast: " + strError);
        return;
    }

    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        // The block at which the collateral reached its confirmations, as the check of received
        // announcements sets it; a chain reorganised below it leaves the field as it was.
        const CBlockIndex* pindex = chainActive[nCollateralHeight + nMinConfirmations - 1];
        if (pindex) mnb.hashCollateralConfirmedBlock = pindex->GetBlockHash();
    }

    {
        // STARTED is set before the list gets the announcement, because the list may call
        // ManageState back on this thread. That nested step would otherwise find the node not
        // started and could announce it a second time. cs is released first, since the nested step
        // locks it too.
        LockGuard<Mutex> lock(cs);
        fPingEnabled = true;
        nLocalState = ACTIVE_MASTERNODE_STARTED;
    }

    LogPrintCategory(nullptr, "CActiveMasternode::ManageStateLocal -- Update Masternode List\n");
    if (h.updateMasternodeList) h.updateMasternodeList(mnb, connman);
    mnodeman.NotifyListChanges();

    LogPrintCategory(nullptr, "CActiveMasternode::ManageStateLocal -- Relay broadcast, collateral=%s\n",
                     OutpointText(outpoint));
    // Relayed even when no list hook is set; the hook only concerns this node's own list.
    mnb.Relay(connman);
}

// Builds and signs a ping for the stored collateral, then records and relays it unless the last
// one is too recent. A false result changes the state only when the collateral is missing from the
// list; the other refusals just wait for a later step.
bool CActiveMasternode::SendMasternodePing(CConnman& connman)
{
    LockGuard<RecursiveMutex> lockManage(cs_manage);
    static const char* const FUNC = "SendMasternodePing";
    if (!IsPingEnabled()) {
        LogPrintCategory("masternode", "CActiveMasternode::SendMasternodePing -- %s: masternode ping service is disabled, skipping...\n",
                         GetStateName());
        return false;
    }
    const COutPoint outpoint = GetCollateral();
    if (!mnodeman.HasMasternode(outpoint)) {
        SetNotCapable(FUNC, "Masternode not in masternode list");
        return false;
    }

    CMasternodePing mnp(outpoint);
    {
        LockGuard<Mutex> lock(cs);
        mnp.nWatchdogVersion = nWatchdogVersion;
        // The absolute difference tolerates adjusted time moving backwards. A report 7199 seconds
        // away still counts as current, one 7200 away does not, and a ping time of 0, meaning no
        // report yet, falls far outside.
        mnp.fWatchdogCurrent = std::llabs(GetAdjustedTime() - nWatchdogPingTime) < WATCHDOG_CURRENT_SECONDS;
    }
    CKey key;
    CPubKey pubKey;
    if (!GetLocalIdentity(nullptr, &key, &pubKey) || !mnp.Sign(key, pubKey)) {
        LogPrintCategory(nullptr, "CActiveMasternode::SendMasternodePing -- ERROR: Couldn't sign Masternode Ping\n");
        return false;
    }
    // Measured against the new ping's own signature time, with a minimum gap of 600 seconds. Steps
    // may therefore run more often than pings go out.
    if (mnodeman.IsPingedWithin(outpoint, static_cast<int>(MIN_PING_INTERVAL), mnp.sigTime)) {
        LogPrintCategory(nullptr, "CActiveMasternode::SendMasternodePing -- Too early to send Masternode Ping\n");
        return false;
    }
    // Recorded in the list before relaying, so the interval check of the next step already counts
    // this ping.
    mnodeman.SetLastPing(outpoint, mnp);
    LogPrintCategory(nullptr, "CActiveMasternode::SendMasternodePing -- Relaying ping, collateral=%s\n", OutpointText(outpoint));
    mnp.Relay(connman);
    return true;
}

// Start-up wiring: each installed function forwards to g_activeMasternode and reads its state at
// the time of the call, so keys set or a start made later are seen without installing again.
void InstallActiveMasternodeAnswers()
{
    // The current record hooks are fetched, two of them replaced and the whole set put back, so
    // answers installed by other modules survive.
    CMasternodeRecordHooks hooks = GetMasternodeRecordHooks();
    hooks.localMasternode = [](COutPoint& outpoint, CPubKey& pubKey) {
        return g_activeMasternode.GetLocalIdentity(&outpoint, nullptr, &pubKey);
    };
    hooks.manageLocalMasternode = [](CConnman& connman) { g_activeMasternode.ManageState(connman); };
    SetMasternodeRecordHooks(hooks);
    UpdatePaymentHooks([](PaymentHooks& h) {
        h.localMasternodeKeys = [](CKey& key, CPubKey& pubKey) {
            return g_activeMasternode.GetLocalIdentity(nullptr, &key, &pubKey);
        };
        h.localMasternodeOutpoint = [](COutPoint& outpoint) {
            return g_activeMasternode.GetLocalIdentity(&outpoint, nullptr, nullptr);
        };
    });
    mnodeman.listHooks.Update([](CMasternodeListHooks& h) {
        h.localMasternode = [](COutPoint& outpoint, CNetworkEndpoint& service, CKey& key, CPubKey& pubKey) {
            // Stricter than the hooks above: the list gets a yes only once a collateral is known.
            // The outputs may already be filled when the answer is false, so the result has to be
            // checked first.
            return g_activeMasternode.GetLocalIdentity(&outpoint, &key, &pubKey, &service) && !outpoint.IsNull();
        };
    });
    // Only the list update is filled in. The wallet functions and connectTo are empty in what is
    // passed to Set, so until they are supplied ManageStateInitial sees a balance of 0 and
    // connects through the connection manager.
    CActiveMasternodeHooks activeHooks;
    activeHooks.updateMasternodeList = [](const CMasternodeBroadcast& mnb, CConnman& connman) {
        mnodeman.UpdateMasternodeList(mnb, connman);
    };
    g_activeMasternodeHooks.Set(activeHooks);
    g_masternodeSyncHooks.Update(
        [](CMasternodeSyncHooks& h) { h.manageActiveMasternode = [](CConnman& connman) { g_activeMasternode.ManageState(connman); }; });
}

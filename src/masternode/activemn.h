#ifndef VESK_MASTERNODE_ACTIVEMN_H
#define VESK_MASTERNODE_ACTIVEMN_H

// The masternode this node runs (-masternode): its keys and collateral, the checks that it can
// serve, its start from the list entry or a new announcement, and its pings.

#include <key/key.h>
#include <key/pubkey.h>
#include <net/netaddress.h>
#include <primitives/amount.h>
#include <primitives/transaction.h>
#include <util/sync.h>
#include <util/hookslot.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

class CConnman;
class CMasternodeBroadcast;

/**
 * What the local masternode asks of the wallet, the announcement handler and the connection
 * manager. An empty function answers as a node without a wallet (no balance, nothing frozen),
 * drops the own announcement instead of listing it, and connects through the connection manager.
 * The wallet's collateral itself comes through the record hooks (mnhooks::FindCollateral).
 */
struct CActiveMasternodeHooks {
    /** Encrypted and without its master key in memory, or unlocked for mixing only. */
    std::function<bool()> walletLocked;
    /** The wallet's available balance of the base coin, in zells. */
    std::function<CAmount()> availableBalance;
    std::function<void(const COutPoint& outpoint)> freezeCoin;
    /** Hands an own announcement to the masternode list, as one received from a peer. */
    std::function<void(const CMasternodeBroadcast& mnb, CConnman& connman)> updateMasternodeList;
    /** Opens (or reuses) a masternode connection to the address; false when none could be made. */
    std::function<bool(const CNetworkEndpoint& addr, CConnman& connman)> connectTo;
};

/** Filled by the wiring; the wallet's three answers only once a wallet is loaded. */
extern CHookSlot<CActiveMasternodeHooks> g_activeMasternodeHooks;

class CActiveMasternode
{
public:
    enum Type : int { MASTERNODE_UNKNOWN = 0, MASTERNODE_REMOTE = 1, MASTERNODE_LOCAL = 2 };
    enum State : int {
        ACTIVE_MASTERNODE_INITIAL = 0,
        ACTIVE_MASTERNODE_SYNC_IN_PROCESS = 1,
        ACTIVE_MASTERNODE_INPUT_TOO_NEW = 2,
        ACTIVE_MASTERNODE_NOT_CAPABLE = 3,
        ACTIVE_MASTERNODE_STARTED = 4,
    };

    static constexpr int64_t MIN_PING_INTERVAL = 600;
    static constexpr int64_t WATCHDOG_CURRENT_SECONDS = 7200;
    /** 1000 VESK. */
    static constexpr CAmount COLLATERAL_BALANCE = 100000000000LL;

    CActiveMasternode() = default;
    CActiveMasternode(const CActiveMasternode&) = delete;
    CActiveMasternode& operator=(const CActiveMasternode&) = delete;


    /** Decodes the -masternodeprivkey text once; false (keys unchanged) when it does not decode. */
    bool SetMasternodeKey(const std::string& strSecret) EXCLUDES(cs);

    /**
     * One step of the state machine. One runs at a time: a call while another thread runs one
     * returns at once and has the running step go once more; a nested call from the list runs inside it.
     */
    void ManageState(CConnman& connman) EXCLUDES(cs);
    void ManageStateInitial(CConnman& connman) EXCLUDES(cs);
    void ManageStateRemote() EXCLUDES(cs);
    void ManageStateLocal(CConnman& connman) EXCLUDES(cs);
    /** True when a ping was relayed. */
    bool SendMasternodePing(CConnman& connman) EXCLUDES(cs);

    std::string GetStatusText() const EXCLUDES(cs);
    std::string GetStateName() const EXCLUDES(cs);
    std::string GetTypeName() const EXCLUDES(cs);
    bool RecordWatchdogPing(uint32_t nVersion) EXCLUDES(cs);

    // What other threads read, each a consistent copy taken under the lock.
    int GetState() const EXCLUDES(cs);
    int GetType() const EXCLUDES(cs);
    bool IsPingEnabled() const EXCLUDES(cs);
    std::string GetIncapableReason() const EXCLUDES(cs);
    COutPoint GetCollateral() const EXCLUDES(cs);
    CNetworkEndpoint GetLocalAddress() const EXCLUDES(cs);
    CPubKey GetPubKey() const EXCLUDES(cs);
    int64_t GetWatchdogPingTime() const EXCLUDES(cs);
    uint32_t GetWatchdogVersion() const EXCLUDES(cs);
    /** What the other subsystems sign and name this node with, in one consistent copy: false
     *  unless the node runs as a masternode with its key set. Fills the fields asked for (the
     *  collateral is null until the masternode has started). */
    bool GetLocalIdentity(COutPoint* outpointRet, CKey* keyRet, CPubKey* pubKeyRet,
                          CNetworkEndpoint* serviceRet = nullptr) const EXCLUDES(cs);

    /** Back to the initial state and an undecided type, keys kept: the operator's restart (`masternode start`). */
    void ResetState() EXCLUDES(cs);
    /** Back to the state of program start, keys included (tests). */
    void Reset() EXCLUDES(cs);

    static std::string StateName(int nState);
    static std::string TypeName(int nType);

private:
    mutable Mutex cs;
    // Serialises the steps; recursive because the list may call ManageState back while it runs.
    RecursiveMutex cs_manage;
    std::atomic<bool> fRerunRequested{false};

    int nMasternodeType GUARDED_BY(cs) = MASTERNODE_UNKNOWN;
    bool fPingEnabled GUARDED_BY(cs) = false;
    int64_t nWatchdogPingTime GUARDED_BY(cs) = 0;
    uint32_t nWatchdogVersion GUARDED_BY(cs) = 0;
    CPubKey pubKeyMasternode GUARDED_BY(cs);
    CKey masternodePrivKey GUARDED_BY(cs);
    COutPoint collateralOutpoint GUARDED_BY(cs);
    CNetworkEndpoint localAddress GUARDED_BY(cs);
    int nLocalState GUARDED_BY(cs) = ACTIVE_MASTERNODE_INITIAL;
    std::string strIncapableReason GUARDED_BY(cs);

    void ManageStateOnce(CConnman& connman) REQUIRES(cs_manage) EXCLUDES(cs);
    /** Status, type and pinger flag as the step logs show them. */
    void Describe(std::string& strStatus, std::string& strType, bool& fPinger) const EXCLUDES(cs);
    void SetNotCapable(const char* strFunc, const std::string& strReason) EXCLUDES(cs);
    bool FindCollateral(COutPoint& outpoint, CPubKey& pubKeyCollateral, CKey& keyCollateral) const;
    static std::string StatusText(int nState, const std::string& strReason, int nTipHeight);
};

extern CActiveMasternode g_activeMasternode;

/** Fills the record, payment, sync and mixing hooks that ask for the local masternode (start-up). */
void InstallActiveMasternodeAnswers();

#endif // VESK_MASTERNODE_ACTIVEMN_H

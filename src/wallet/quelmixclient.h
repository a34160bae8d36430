#ifndef VESK_WALLET_QUELMIXCLIENT_H
#define VESK_WALLET_QUELMIXCLIENT_H

// The user side of coin mixing: one session at a time with one masternode, the queue
// announcements heard from the network, the inputs frozen and the keys reserved for the
// session, and the texts the user sees.

#include <net/netaddress.h>
#include <primitives/amount.h>
#include <primitives/transaction.h>
#include <quelmix/mixhooks.h>
#include <quelmix/quelmix.h>
#include <util/sync.h>
#include <wallet/coincontrol.h>
#include <wallet/keyholder.h>
#include <wallet/mixsettings.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

/**
 * Takes the lock if it comes free within maxMs, trying every pollMs. The client only tries the
 * node's locks it needs under its own: one try failed on every short hold.
 */
template <typename MutexType>
bool TryLockFor(MutexType& m, int64_t maxMs, int64_t pollMs) TRY_ACQUIRE(true, m) NO_THREAD_SAFETY_ANALYSIS
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
    while (!m.try_lock()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
    }
    return true;
}

class CBlockIndex;
class CConnman;
class CDataStream;
class CNode;
class CWallet;

static constexpr int MIN_QUELMIX_ROUNDS = 2;
static constexpr int MAX_QUELMIX_ROUNDS = 16;
static constexpr int MAX_QUELMIX_ROUNDS_LIQUIDITY = 99999;
static constexpr int MIN_QUELMIX_AMOUNT = 2;
static constexpr int MAX_QUELMIX_AMOUNT = 999999;
static constexpr int MAX_LIQUIDITY_PROVIDER = 100;
/** An error or success stays shown this long before the client goes idle again. */
static constexpr int64_t QUELMIX_RESET_LAG_MS = 10000;
/** A new block is acted on at most this often. */
static constexpr int64_t QUELMIX_NEW_BLOCK_SECONDS = 10;
/** A masternode's list entry is asked for at most this often after a queue that failed its signature. */
static constexpr int64_t QUELMIX_ASK_FOR_MN_SECONDS = 60;
/** What a queue announcement with a bad signature costs the peer that sent it. */
static constexpr int QUELMIX_BAD_QUEUE_SCORE = 10;
/** Matching passes over the session's denominations when an entry's outputs are made: 5 plus 0..4. */
static constexpr int QUELMIX_ENTRY_PASSES_MIN = 5;
static constexpr int QUELMIX_ENTRY_PASSES_SPREAD = 5;
static constexpr int QUELMIX_NEW_QUEUE_ATTEMPTS = 10;
/** The value of each collateral output made, and what is added to the minimum while there is none. */
static constexpr CAmount QUELMIX_MAX_COLLATERAL_AMOUNT = 400000;
/** A denomination (but the largest) held more often than this is not made again. */
static constexpr int QUELMIX_DENOM_OUTPUTS_LIMIT = 100;
static constexpr int QUELMIX_DENOM_OUTPUTS_PER_PASS = 11;
/** Keys left since the last automatic backup: below the first mixing stops, below the second a new backup. */
static constexpr int64_t QUELMIX_KEYS_THRESHOLD_STOP = 50;
static constexpr int64_t QUELMIX_KEYS_THRESHOLD_WARNING = 100;
/** A step joins a queue when a draw below 100 is above this. */
static constexpr int QUELMIX_QUEUE_PREFERENCE = 33;
/** Ticks of the client thread between steps: 5 plus 0..9. */
static constexpr unsigned int QUELMIX_AUTO_TIMEOUT_MIN = 5;
static constexpr int QUELMIX_AUTO_TIMEOUT_SPREAD = 10;

class CQuelmixClient : public CQuelmixSessionBase
{
public:
    /** Guards the session; public operations hold it, the periodic ones only try it. */
    mutable RecursiveMutex cs_quelmix;

    std::vector<COutPoint> vecMasternodesUsed GUARDED_BY(cs_quelmix);
    std::vector<COutPoint> vecFrozenOutpoints GUARDED_BY(cs_quelmix);
    int32_t nLastSuccessBlock GUARDED_BY(cs_quelmix) = 0;
    int32_t nMinBlocksBetweenSessions GUARDED_BY(cs_quelmix) = 1;
    std::atomic<int32_t> nCachedBlockHeight{0};
    int32_t nEntriesCount GUARDED_BY(cs_quelmix) = 0;
    bool fEntryAccepted GUARDED_BY(cs_quelmix) = false;
    std::string strLastPoolMessage GUARDED_BY(cs_quelmix);
    std::string strAutoResult GUARDED_BY(cs_quelmix);
    /** The height at which the pool last refused the step's own transaction, -1 for none, and
     *  the status told while the step waits for the next block. */
    int32_t nCommitRefusedHeight GUARDED_BY(cs_quelmix) = -1;
    std::string strCommitRefusal GUARDED_BY(cs_quelmix);
    CMutableTransaction txCollateral GUARDED_BY(cs_quelmix);
    CKeyHolderStorage keyHolders GUARDED_BY(cs_quelmix);
    /** The masternode of the session; valid while GetMixingMasternode answers true. */
    CQuelmixMasternodeInfo infoMixingMasternode GUARDED_BY(cs_quelmix);
    /** The connection the session's requests went out on: only its status, final and completion count. */
    int nMixingPeerId GUARDED_BY(cs_quelmix) = -1;
    /** Partial transactions given a pool delta for their test; the deltas go when the session ends. */
    std::vector<uint256> vecPrioritisedTx GUARDED_BY(cs_quelmix);
    /** How long ReleaseFrozenInputs tries the wallet's lock before it leaves the outputs to a later tick. */
    std::atomic<int64_t> nReleaseTryMs{5000};
    /** How long SendDenominate tries the chain lock for the partial transaction's pool test. */
    std::atomic<int64_t> nChainLockTryMs{2000};

    // The settings, shared with the wallet.
    std::atomic<int>& nQuelmixRounds = g_quelmixSettings.nQuelmixRounds;
    std::atomic<int>& nQuelmixAmount = g_quelmixSettings.nQuelmixAmount;
    std::atomic<int>& nLiquidityProvider = g_quelmixSettings.nLiquidityProvider;
    std::atomic<bool>& fEnableQuelmix = g_quelmixSettings.fEnableQuelmix;
    std::atomic<bool>& fQuelmixMultiSession = g_quelmixSettings.fQuelmixMultiSession;
    std::atomic<bool> fCreateAutoBackups{true};
    std::atomic<bool> fAutoBackupsAllowed{true};

    /** The wallet whose inputs the session freezes; the main wallet unless set. */
    std::function<CWallet*()> walletOf;
    /** The clocks of the session timeouts (milliseconds) and of the block step (seconds); tests set them. */
    std::function<int64_t()> clockMs;
    std::function<int64_t()> clockSeconds;

    CQuelmixClient();

    /** Reads -enablequelmix, -quelmixrounds, -quelmixamount, -quelmixmultisession and -liquidityprovider. */
    void ReadSettings();

    void ResetSession();
    /**
     * Switches mixing off and ends a session under way as its timeout would: its inputs
     * unfrozen, its keys returned. The collateral and the masternodes used stay for the next start.
     */
    void StopMixing();
    void ClearSession();
    void ReleaseFrozenInputs();
    void SetState(PoolSessionState nStateNew);
    bool MustWaitForNextBlock() const;
    void CheckPool();
    void CompletedTransaction(int32_t nMessageID);
    bool CheckPoolStateUpdate(PoolSessionState nStateNew, int nEntriesCountNew, PoolStatusUpdate nStatusUpdate,
                              int32_t nMessageID, int32_t nSessionIDNew = 0);
    std::string GetStatusText();
    void CheckTimeout();
    void NewBlock();
    void UpdatedBlockTip(const CBlockIndex* pindex);

    /** The client's messages ("mxq", "mxsu", "mxf", "mxc"); every other command is ignored. */
    void HandleMessage(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv, CConnman& connman);

    bool JoinExistingQueue(CAmount nBalanceNeedsAnonymized, CConnman& connman);
    bool StartNewQueue(CAmount nValueMin, CAmount nBalanceNeedsAnonymized, CConnman& connman);
    bool SubmitDenominate(CConnman& connman);
    bool PrepareDenominate(int nRoundsFrom, int nRoundsTo, std::string& strError, std::vector<CTxIn>& vecTxInRet,
                           std::vector<CTxOut>& vecTxOutRet);
    bool SendDenominate(const std::vector<CTxIn>& vecTxIn, const std::vector<CTxOut>& vecTxOut, CConnman& connman);
    void RelayIn(const CMurmSendEntry& entry, CConnman& connman);
    bool SignFinalTransaction(const CTransaction& finalTransaction, CNode* pnode, CConnman& connman);

    /** The backup and key-pool gate of a step; false, with the reason in strAutoResult, stops it. */
    bool CheckAutomaticBackup();
    /** One automatic step: true when it made denominations or collateral, or sent a queue request. */
    bool DoAutomaticDenominating(CConnman& connman, bool fDryRun = false);
    /** Drops the oldest used masternodes once they are more than 90 % of the enabled ones. */
    void TrimMasternodesUsedLocked(int nEnabledMasternodes) REQUIRES(cs_quelmix);
    bool MakeCollateralAmounts() REQUIRES(cs_quelmix);
    bool MakeCollateralAmounts(const CAddressTally& tally, bool fUseDenominated) REQUIRES(cs_quelmix);
    bool CreateDenominated() REQUIRES(cs_quelmix);
    bool CreateDenominated(const CAddressTally& tally, bool fAddCollateralOutput) REQUIRES(cs_quelmix);
    /** Whether a commit of the step was refused in the current block: the next waits for a new one. */
    bool WaitsAfterRefusedCommit() const REQUIRES(cs_quelmix);
    void NoteRefusedCommit(const std::string& strRefusal) REQUIRES(cs_quelmix);

    /** The joint transaction's order: inputs by id text then index, outputs by value then script. */
    static void SortJointTransaction(CMutableTransaction& tx);

    /** Queue announcements heard from masternodes; the handler of "mxq" adds them. */
    void AddQueue(const CMurmsendQueue& queue);
    size_t QueueCount() const;

    /** The masternode of the running session; CloseMasternodeConnections keeps its connection. */
    void SetMixingMasternode(bool fValid, const CNetworkEndpoint& addr = CNetworkEndpoint());
    bool GetMixingMasternode(CNetworkEndpoint& addr) const;
    /** The address and the outpoint of one and the same session masternode: read under the session lock,
     *  under which a session change sets both. */
    bool GetMixingMasternode(CNetworkEndpoint& addr, COutPoint& outpoint) const;

    /** Denominations the last denominating step skipped; a denominated-only payment empties the list. */
    void SetSkippedDenominations(const std::vector<CAmount>& vecDenoms);
    std::vector<CAmount> GetSkippedDenominations() const;
    void ClearSkippedDenominations();

private:
    /** The step itself; DoAutomaticDenominating turns what it throws into the step's result text. */
    bool AutomaticStep(CConnman& connman, bool fDryRun);
    int64_t NowMs() const { return clockMs ? clockMs() : 0; }
    CWallet* Wallet() const { return walletOf ? walletOf() : nullptr; }
    void CheckPoolLocked() REQUIRES(cs_quelmix);
    void ClearSessionLocked() REQUIRES(cs_quelmix);
    void ReleaseFrozenInputsLocked() REQUIRES(cs_quelmix);
    void CheckTimeoutLocked() REQUIRES(cs_quelmix);
    /** Ends a refused or failed session: inputs unfrozen, keys returned, session cleared. */
    void AbandonSessionLocked() REQUIRES(cs_quelmix);
    /** The mixing masternode's connection: a found one, or a new outbound one; referenced, or null. */
    CNode* ConnectToMixingMasternode(const CNetworkEndpoint& addr, CConnman& connman, bool& fDisconnecting);
    void SendAccept(CNode* pnode, CConnman& connman) REQUIRES(cs_quelmix);
    bool FromMixingPeer(const CNode* pfrom) const;
    /** Handles "mxq"; true when the announcement failed its signature (the caller scores the sender). */
    bool HandleQueueLocked(CNode* pfrom, CDataStream& vRecv, CConnman& connman) REQUIRES(cs_quelmix);
    void HandleStatusUpdate(CNode* pfrom, CDataStream& vRecv);
    void HandleFinalTx(CNode* pfrom, CDataStream& vRecv, CConnman& connman);
    void HandleComplete(CNode* pfrom, CDataStream& vRecv);
    std::map<COutPoint, int64_t> mapAskedForMasternode GUARDED_BY(cs_quelmix);

    // Leaf locks: the list manager and the payment builder ask them while holding their own.
    mutable Mutex cs_mixingMasternode;
    bool fMixingMasternodeValid GUARDED_BY(cs_mixingMasternode) = false;
    CNetworkEndpoint addrMixingMasternode GUARDED_BY(cs_mixingMasternode);
    mutable Mutex cs_skipped;
    std::vector<CAmount> vecSkippedDenominations GUARDED_BY(cs_skipped);

    std::atomic<int64_t> nLastNewBlockTime{0};
    int nStatusProgress GUARDED_BY(cs_quelmix) = 0;
};

extern CQuelmixClient g_quelmixClient;

/** The "vesk-qx-client" loop: timeouts every second, a step every 5 to 14 s; returns at once with -litemode or when already running. */
void ThreadQuelmixClient(CConnman& connman);
/** Lets the thread start again (tests). */
void ResetQuelmixClientThreadForTesting();

#endif // VESK_WALLET_QUELMIXCLIENT_H

/*
 * Passes the payment code's questions about masternodes, sync, sporks and superblocks to functions
 * installed by their owners, and gives a fixed answer while a function is absent. All of them sit
 * in one shared slot, g_paymentHooks, which UpdatePaymentHooks changes and ResetPaymentHooks
 * empties. A payhooks call fetches its member through HookOf, tests it and only then calls it.
 * Without a function the answer is false, 0 or no action, except that the superblock payments text
 * reads "Unknown" and the fee deployment state is worked out from the chain tip.
 */
#include <masternode/paymenthooks.h>

#include <consensus/chainparams.h>
#include <consensus/versionbits.h>
#include <node/chainstate.h>
#include <util/hookslot.h>
#include <util/sync.h>

namespace {

// Lists each member of PaymentHooks once under its own name; a member added to the struct needs an
// entry here too.
CHookSlot<PaymentHooks> g_paymentHooks{"PaymentHooks", {
    RequiredHook("syncStage", &PaymentHooks::syncStage),
    RequiredHook("sporkActive", &PaymentHooks::sporkActive),
    RequiredHook("lookupMasternode", &PaymentHooks::lookupMasternode),
    RequiredHook("masternodeRank", &PaymentHooks::masternodeRank),
    RequiredHook("askForMasternode", &PaymentHooks::askForMasternode),
    RequiredHook("masternodeCount", &PaymentHooks::masternodeCount),
    RequiredHook("nextMasternodeInQueue", &PaymentHooks::nextMasternodeInQueue),
    RequiredHook("masternodeByPayee", &PaymentHooks::masternodeByPayee),
    RequiredHook("localMasternodeKeys", &PaymentHooks::localMasternodeKeys),
    RequiredHook("localMasternodeOutpoint", &PaymentHooks::localMasternodeOutpoint),
    RequiredHook("masternodeRanks", &PaymentHooks::masternodeRanks),
    RequiredHook("bumpSyncAssetTime", &PaymentHooks::bumpSyncAssetTime),
    RequiredHook("feeDeploymentLockedIn", &PaymentHooks::feeDeploymentLockedIn),
    RequiredHook("superblockTriggered", &PaymentHooks::superblockTriggered),
    RequiredHook("superblockValid", &PaymentHooks::superblockValid),
    RequiredHook("superblockPaymentsLimit", &PaymentHooks::superblockPaymentsLimit),
    RequiredHook("isSuperblockHeight", &PaymentHooks::isSuperblockHeight),
    RequiredHook("createSuperblock", &PaymentHooks::createSuperblock),
    RequiredHook("superblockPaymentsString", &PaymentHooks::superblockPaymentsString),
}};

// The sync stages the predicates compare with.
constexpr int SYNC_WAITING = 1;
constexpr int SYNC_LIST = 2;
constexpr int SYNC_MNW = 3;
constexpr int SYNC_FINISHED = 999;

// Returns the function by value, so a caller tests and calls the same copy even if an owner
// updates the slot in between.
template <typename F>
F HookOf(F PaymentHooks::*member)
{
    return g_paymentHooks.Get(member);
}

// Stage 0 stands in for a missing function. It lies below every threshold used here, so all four
// sync predicates answer false.
int SyncStage()
{
    const auto hook = HookOf(&PaymentHooks::syncStage);
    return hook ? hook() : 0;
}

} // namespace

void UpdatePaymentHooks(const std::function<void(PaymentHooks&)>& update) { g_paymentHooks.Update(update); }

void ResetPaymentHooks() { g_paymentHooks.Reset(); }

namespace payhooks {

// The comparisons are strict, so a stage must be passed, not just reached: stage 2 means the
// blockchain is synced but the list is not, and stage 4 is the first at which the winners list
// counts as synced. 999 satisfies all four predicates, -1 none of them.
bool IsBlockchainSynced() { return SyncStage() > SYNC_WAITING; }
bool IsMasternodeListSynced() { return SyncStage() > SYNC_LIST; }
bool IsWinnersListSynced() { return SyncStage() > SYNC_MNW; }
bool IsSynced() { return SyncStage() == SYNC_FINISHED; }

bool IsSporkActive(PaymentSpork spork)
{
    const auto hook = HookOf(&PaymentHooks::sporkActive);
    return hook && hook(spork);
}

bool LookupMasternode(const COutPoint& outpoint, CPaymentMasternodeInfo& info)
{
    const auto hook = HookOf(&PaymentHooks::lookupMasternode);
    return hook && hook(outpoint, info);
}

bool GetMasternodeRank(const COutPoint& outpoint, int& nRank, int nHeight, int nMinProtocol)
{
    // Set before the function is fetched, so without one the caller sees -1 and not a rank left
    // from an earlier call.
    nRank = -1;
    const auto hook = HookOf(&PaymentHooks::masternodeRank);
    return hook && hook(outpoint, nRank, nHeight, nMinProtocol);
}

void AskForMasternode(CNode* pnode, const COutPoint& outpoint, CConnman& connman)
{
    const auto hook = HookOf(&PaymentHooks::askForMasternode);
    if (hook) hook(pnode, outpoint, connman);
}

int MasternodeCount()
{
    const auto hook = HookOf(&PaymentHooks::masternodeCount);
    return hook ? hook() : 0;
}

bool GetNextMasternodeInQueue(int nHeight, bool fFilterSigTime, int& nCount, CPaymentMasternodeInfo& info)
{
    // Both outputs are cleared first, so a caller that reuses its variables cannot take an older
    // count or masternode for the answer.
    nCount = 0;
    info = CPaymentMasternodeInfo();
    const auto hook = HookOf(&PaymentHooks::nextMasternodeInQueue);
    return hook && hook(nHeight, fFilterSigTime, nCount, info);
}

bool GetMasternodeByPayee(const CScript& payee, CPaymentMasternodeInfo& info)
{
    const auto hook = HookOf(&PaymentHooks::masternodeByPayee);
    return hook && hook(payee, info);
}

bool GetLocalMasternodeKeys(CKey& key, CPubKey& pubKey)
{
    const auto hook = HookOf(&PaymentHooks::localMasternodeKeys);
    return hook && hook(key, pubKey);
}

bool GetLocalMasternodeOutpoint(COutPoint& outpoint)
{
    const auto hook = HookOf(&PaymentHooks::localMasternodeOutpoint);
    return hook && hook(outpoint);
}

bool GetMasternodeRanks(int nHeight, int nMinProtocol, std::vector<std::pair<int, COutPoint>>& ranks)
{
    // Emptied even when no function is installed, so old ranks never remain in the caller's
    // vector.
    ranks.clear();
    const auto hook = HookOf(&PaymentHooks::masternodeRanks);
    return hook && hook(nHeight, nMinProtocol, ranks);
}

void BumpSyncAssetTime(const std::string& strFuncName)
{
    const auto hook = HookOf(&PaymentHooks::bumpSyncAssetTime);
    if (hook) hook(strFuncName);
}

bool IsFeeDeploymentLockedIn()
{
    // An installed function decides alone. The chain lock is taken only for the fallback, which
    // reads the tip and its deployment state under that one lock.
    const auto hook = HookOf(&PaymentHooks::feeDeploymentLockedIn);
    if (hook) return hook();
    LockGuard<RecursiveMutex> lock(g_chainLock);
    // An empty chain has no tip to take a state from, so the deployment counts as not locked in.
    if (!chainActive.Tip()) return false;
    const ThresholdState state = GetDeploymentStateAtTip(Params().GetConsensus(), DEPLOYMENT_ZOM0001);
    return state == THRESHOLD_LOCKED_IN || state == THRESHOLD_ACTIVE;
}

bool IsSuperblockTriggered(int nHeight)
{
    const auto hook = HookOf(&PaymentHooks::superblockTriggered);
    return hook && hook(nHeight);
}

bool IsSuperblockValid(const CTransaction& tx, int nHeight, CAmount blockReward)
{
    const auto hook = HookOf(&PaymentHooks::superblockValid);
    return hook && hook(tx, nHeight, blockReward);
}

CAmount GetSuperblockPaymentsLimit(int nHeight)
{
    const auto hook = HookOf(&PaymentHooks::superblockPaymentsLimit);
    return hook ? hook(nHeight) : 0;
}

bool IsSuperblockHeight(int nHeight)
{
    const auto hook = HookOf(&PaymentHooks::isSuperblockHeight);
    return hook && hook(nHeight);
}

void CreateSuperblock(CMutableTransaction& txNew, int nHeight, std::vector<CTxOut>& voutSuperblock)
{
    const auto hook = HookOf(&PaymentHooks::createSuperblock);
    if (hook) hook(txNew, nHeight, voutSuperblock);
}

std::string GetSuperblockPaymentsString(int nHeight)
{
    const auto hook = HookOf(&PaymentHooks::superblockPaymentsString);
    return hook ? hook(nHeight) : std::string("Unknown");
}

} // namespace payhooks

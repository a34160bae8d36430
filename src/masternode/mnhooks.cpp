/*
 * Holds the one set of callbacks through which masternode records reach the list, the sync, the
 * payments, the sporks and the wallet without depending on them directly. Owners install their
 * functions with SetMasternodeRecordHooks; the calls in mnhooks then fetch a single function from
 * the shared slot, run it if it is there and otherwise give a fixed neutral answer. Callers
 * therefore need no check of their own, but an answer such as false or 0 may also mean that
 * nothing is installed yet.
 */
#include <masternode/mnhooks.h>

#include <util/hookslot.h>

namespace {
// Each entry pairs a field with its name and marks it as required or optional. A field added to
// CMasternodeRecordHooks needs its line here as well.
CHookSlot<CMasternodeRecordHooks> g_recordHooks{"MasternodeRecordHooks", {
    RequiredHook("listSize", &CMasternodeRecordHooks::listSize),
    RequiredHook("forgetSeenAnnouncement", &CMasternodeRecordHooks::forgetSeenAnnouncement),
    RequiredHook("updateSeenAnnouncementPing", &CMasternodeRecordHooks::updateSeenAnnouncementPing),
    RequiredHook("addSeenPing", &CMasternodeRecordHooks::addSeenPing),
    RequiredHook("markGovernanceObjectDirty", &CMasternodeRecordHooks::markGovernanceObjectDirty),
    RequiredHook("isWatchdogActive", &CMasternodeRecordHooks::isWatchdogActive),
    RequiredHook("isListSynced", &CMasternodeRecordHooks::isListSynced),
    RequiredHook("isSyncFinished", &CMasternodeRecordHooks::isSyncFinished),
    RequiredHook("bumpSyncActivity", &CMasternodeRecordHooks::bumpSyncActivity),
    RequiredHook("minPaymentProtocol", &CMasternodeRecordHooks::minPaymentProtocol),
    RequiredHook("hasPayeeWithVotes", &CMasternodeRecordHooks::hasPayeeWithVotes),
    RequiredHook("isSporkActive", &CMasternodeRecordHooks::isSporkActive),
    RequiredHook("localMasternode", &CMasternodeRecordHooks::localMasternode),
    RequiredHook("manageLocalMasternode", &CMasternodeRecordHooks::manageLocalMasternode),
    // The wallet's, once one is loaded.
    OptionalHook("findCollateral", &CMasternodeRecordHooks::findCollateral),
}};

// F is deduced from the member pointer: for listSize it is std::function<int()>. The function
// comes back by value, so a caller runs its own copy even if the set is replaced meanwhile.
template <typename F>
F Hook(F CMasternodeRecordHooks::*member)
{
    return g_recordHooks.Get(member);
}
} // namespace

// Replaces the whole set: a field left empty in the argument loses the function installed before.
void SetMasternodeRecordHooks(const CMasternodeRecordHooks& hooks) { g_recordHooks.Set(hooks); }

CMasternodeRecordHooks GetMasternodeRecordHooks() { return g_recordHooks.Get(); }

namespace mnhooks {

int ListSize()
{
    // Test and call use the same local copy, so the function cannot vanish between the two. The
    // other calls follow this pattern.
    const auto f = Hook(&CMasternodeRecordHooks::listSize);
    return f ? f() : 0;
}

void ForgetSeenAnnouncement(const uint256& hashAnnouncement)
{
    const auto f = Hook(&CMasternodeRecordHooks::forgetSeenAnnouncement);
    if (f) f(hashAnnouncement);
}

void UpdateSeenAnnouncementPing(const uint256& hashAnnouncement, const CMasternodePing& ping)
{
    const auto f = Hook(&CMasternodeRecordHooks::updateSeenAnnouncementPing);
    if (f) f(hashAnnouncement, ping);
}

void AddSeenPing(const uint256& hashPing, const CMasternodePing& ping)
{
    const auto f = Hook(&CMasternodeRecordHooks::addSeenPing);
    if (f) f(hashPing, ping);
}

void MarkGovernanceObjectDirty(const uint256& hashObject)
{
    const auto f = Hook(&CMasternodeRecordHooks::markGovernanceObjectDirty);
    if (f) f(hashObject);
}

bool IsWatchdogActive()
{
    const auto f = Hook(&CMasternodeRecordHooks::isWatchdogActive);
    return f ? f() : false;
}

bool IsListSynced()
{
    const auto f = Hook(&CMasternodeRecordHooks::isListSynced);
    return f ? f() : false;
}

bool IsSyncFinished()
{
    const auto f = Hook(&CMasternodeRecordHooks::isSyncFinished);
    return f ? f() : false;
}

void BumpSyncActivity(const std::string& caller)
{
    const auto f = Hook(&CMasternodeRecordHooks::bumpSyncActivity);
    if (f) f(caller);
}

int MinPaymentProtocol()
{
    // Without a hook the floor is 70206, not 0, so old protocol versions are still kept out.
    const auto f = Hook(&CMasternodeRecordHooks::minPaymentProtocol);
    return f ? f() : MASTERNODE_MIN_PAYMENT_PROTOCOL_DEFAULT;
}

bool PayeeHasVotes(int nHeight, const CScript& payee, int nVotes)
{
    const auto f = Hook(&CMasternodeRecordHooks::hasPayeeWithVotes);
    return f ? f(nHeight, payee, nVotes) : false;
}

bool IsSporkActive(int nSporkId)
{
    const auto f = Hook(&CMasternodeRecordHooks::isSporkActive);
    return f ? f(nSporkId) : false;
}

bool GetLocalMasternode(COutPoint& outpoint, CPubKey& pubKeyMasternode)
{
    // When no hook is installed the output parameters are left untouched, so callers must look at
    // the result first.
    const auto f = Hook(&CMasternodeRecordHooks::localMasternode);
    return f ? f(outpoint, pubKeyMasternode) : false;
}

void ManageLocalMasternode(CConnman& connman)
{
    const auto f = Hook(&CMasternodeRecordHooks::manageLocalMasternode);
    if (f) f(connman);
}

// Tells only that a function is installed, not that it would find a collateral.
bool HasCollateralSource() { return static_cast<bool>(Hook(&CMasternodeRecordHooks::findCollateral)); }

bool FindCollateral(const std::string& strTxHash, const std::string& strOutputIndex, COutPoint& outpoint,
                    CPubKey& pubKeyCollateral, CKey& keyCollateral)
{
    const auto f = Hook(&CMasternodeRecordHooks::findCollateral);
    return f ? f(strTxHash, strOutputIndex, outpoint, pubKeyCollateral, keyCollateral) : false;
}

} // namespace mnhooks

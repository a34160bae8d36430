#include <quelmix/mixhooks.h>

#include <util/hookslot.h>

namespace {
CHookSlot<CQuelmixHooks> g_quelmixHooks{"QuelmixHooks", {
    RequiredHook("localMasternode", &CQuelmixHooks::localMasternode),
    RequiredHook("lookupMasternode", &CQuelmixHooks::lookupMasternode),
    RequiredHook("countEnabledAtProtocol", &CQuelmixHooks::countEnabledAtProtocol),
    RequiredHook("mxqCount", &CQuelmixHooks::mxqCount),
    RequiredHook("markMixingAllowed", &CQuelmixHooks::markMixingAllowed),
    RequiredHook("disallowMixing", &CQuelmixHooks::disallowMixing),
    RequiredHook("askForMasternode", &CQuelmixHooks::askForMasternode),
    RequiredHook("findRandomNotInVec", &CQuelmixHooks::findRandomNotInVec),
    RequiredHook("masternodeCount", &CQuelmixHooks::masternodeCount),
    RequiredHook("checkMasternodeList", &CQuelmixHooks::checkMasternodeList),
    RequiredHook("closeMasternodeConnections", &CQuelmixHooks::closeMasternodeConnections),
    RequiredHook("masternodeListCleanUp", &CQuelmixHooks::masternodeListCleanUp),
    RequiredHook("paymentVoteCleanUp", &CQuelmixHooks::paymentVoteCleanUp),
    RequiredHook("instantLockCleanUp", &CQuelmixHooks::instantLockCleanUp),
    RequiredHook("addressVerificationStep", &CQuelmixHooks::addressVerificationStep),
    RequiredHook("governanceMaintenance", &CQuelmixHooks::governanceMaintenance),
}};
} // namespace

void SetQuelmixHooks(const CQuelmixHooks& hooks) { g_quelmixHooks.Set(hooks); }

CQuelmixHooks GetQuelmixHooks() { return g_quelmixHooks.Get(); }

namespace quelmixhooks {

bool GetLocalMasternode(COutPoint& outpoint, CPubKey& pubKeyMasternode, CKey& keyMasternode)
{
    const auto f = GetQuelmixHooks().localMasternode;
    return f && f(outpoint, pubKeyMasternode, keyMasternode);
}

bool LookupMasternode(const COutPoint& outpoint, CQuelmixMasternodeInfo& info)
{
    const auto f = GetQuelmixHooks().lookupMasternode;
    return f && f(outpoint, info);
}

int CountEnabledAtProtocol(int nProtocolVersion)
{
    const auto f = GetQuelmixHooks().countEnabledAtProtocol;
    return f ? f(nProtocolVersion) : 0;
}

int64_t MxqCount()
{
    const auto f = GetQuelmixHooks().mxqCount;
    return f ? f() : 0;
}

void MarkMixingAllowed(const COutPoint& outpoint)
{
    const auto f = GetQuelmixHooks().markMixingAllowed;
    if (f) f(outpoint);
}

void DisallowMixing(const COutPoint& outpoint)
{
    const auto f = GetQuelmixHooks().disallowMixing;
    if (f) f(outpoint);
}

void AskForMasternode(CNode* pnode, const COutPoint& outpoint, CConnman& connman)
{
    const auto f = GetQuelmixHooks().askForMasternode;
    if (f) f(pnode, outpoint, connman);
}

bool FindRandomNotInVec(const std::vector<COutPoint>& vecExclude, int nProtocolVersion, CQuelmixMasternodeInfo& info)
{
    const auto f = GetQuelmixHooks().findRandomNotInVec;
    return f && f(vecExclude, nProtocolVersion, info);
}

int MasternodeCount()
{
    const auto f = GetQuelmixHooks().masternodeCount;
    return f ? f() : 0;
}

} // namespace quelmixhooks

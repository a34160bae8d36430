#include <init/listviews.h>

#include <governance/masternodeview.h>
#include <masternode/masternode.h>
#include <masternode/mnman.h>
#include <quelmix/mixhooks.h>
#include <zaplock/zaplockview.h>

#include <functional>

namespace {
/** The answers that governance, mixing and the instant locks ask alike. */
struct SharedListAnswers {
    std::function<bool(const COutPoint&)> hasMasternode;
    std::function<bool(const COutPoint&, CPubKey&)> lookupMasternodeKey;
    std::function<void(CNode*, const COutPoint&, CConnman&)> askForMasternode;
};

SharedListAnswers MakeSharedListAnswers(CMasternodeMan& man)
{
    SharedListAnswers answers;
    answers.hasMasternode = [&man](const COutPoint& outpoint) { return man.HasMasternode(outpoint); };
    answers.lookupMasternodeKey = [&man](const COutPoint& outpoint, CPubKey& pubKeyRet) {
        CMasternodeInfo info;
        if (!man.LookupMasternodeInfo(outpoint, info)) return false;
        pubKeyRet = info.pubKeyMasternode;
        return true;
    };
    answers.askForMasternode = [&man](CNode* pnode, const COutPoint& outpoint, CConnman& connman) {
        man.AskForMN(pnode, outpoint, connman);
    };
    return answers;
}

void InstallGovernanceListView(CMasternodeMan& man, const SharedListAnswers& shared)
{
    CGovernanceMasternodeView view = GetGovernanceMasternodeView();
    view.hasMasternode = shared.hasMasternode;
    view.lookupMasternodeKey = shared.lookupMasternodeKey;
    view.countEnabled = [&man] { return man.CountEnabledAtProtocol(-1); };
    view.countMasternodes = [&man] { return man.size(); };
    view.listMasternodes = [&man] { return man.GetOutpoints(); };
    view.noteGovernanceVote = [&man](const COutPoint& outpoint, const uint256& hashObject) {
        return man.RecordGovernanceVote(outpoint, hashObject);
    };
    view.noteWatchdogVote = [&man](const COutPoint& outpoint, int64_t nTime) { man.RecordWatchdogVote(outpoint, nTime); };
    view.takeDirtyObjectHashes = [&man] { return man.TakeDirtyGovernanceObjectHashes(); };
    view.forgetObject = [&man](const uint256& hash) { man.ForgetGovernanceObject(hash); };
    view.checkCollateral = [](const COutPoint& outpoint) {
        switch (CMasternode::CheckCollateralOutput(outpoint)) {
        case CollateralCheckResult::Ok: return GovernanceCollateralStatus::OK;
        case CollateralCheckResult::WrongAmount: return GovernanceCollateralStatus::INVALID_AMOUNT;
        case CollateralCheckResult::LockTooShort: return GovernanceCollateralStatus::NOT_LOCKED;
        case CollateralCheckResult::NotFound: break;
        }
        return GovernanceCollateralStatus::UTXO_NOT_FOUND;
    };
    view.askForMasternode = shared.askForMasternode;
    SetGovernanceMasternodeView(view);
}

void InstallMixingListHooks(CMasternodeMan& man, const SharedListAnswers& shared)
{
    CQuelmixHooks hooks = GetQuelmixHooks();
    hooks.lookupMasternode = [&man](const COutPoint& outpoint, CQuelmixMasternodeInfo& info) {
        CMasternode mn;
        if (!man.GetMasternodeCopy(outpoint, mn)) return false;
        info.outpoint = outpoint;
        info.nProtocolVersion = mn.nProtocolVersion;
        info.pubKeyMasternode = mn.pubKeyMasternode;
        info.addr = mn.addr;
        info.nLastMxq = mn.nLastMxq;
        info.fAllowMixingTx = mn.fMixingAllowed;
        return true;
    };
    hooks.countEnabledAtProtocol = [&man](int nProtocol) { return man.CountEnabledAtProtocol(nProtocol); };
    hooks.mxqCount = [&man] { return man.GetMxqCount(); };
    hooks.markMixingAllowed = [&man](const COutPoint& outpoint) { man.MarkMixingAllowed(outpoint); };
    hooks.disallowMixing = [&man](const COutPoint& outpoint) { man.DisallowMixing(outpoint); };
    hooks.askForMasternode = shared.askForMasternode;
    hooks.findRandomNotInVec = [&man](const std::vector<COutPoint>& vecExclude, int nProtocol, CQuelmixMasternodeInfo& info) {
        const CMasternodeInfo mn = man.FindRandomNotInVec(vecExclude, nProtocol);
        if (!mn.fValid) return false;
        info.outpoint = mn.vin.prevout;
        info.nProtocolVersion = mn.nProtocolVersion;
        info.pubKeyMasternode = mn.pubKeyMasternode;
        info.addr = mn.addr;
        info.nLastMxq = mn.nLastMxq;
        return true;
    };
    hooks.masternodeCount = [&man] { return man.size(); };
    hooks.checkMasternodeList = [&man] { man.Check(); };
    hooks.closeMasternodeConnections = [&man](CConnman& connman) { man.CloseMasternodeConnections(connman); };
    hooks.masternodeListCleanUp = [&man](CConnman& connman) { man.CheckAndRemove(&connman); };
    hooks.addressVerificationStep = [&man](CConnman& connman) { man.DoFullVerificationStep(connman); };
    SetQuelmixHooks(hooks);
}

void InstallZaplockListView(CMasternodeMan& man, const SharedListAnswers& shared)
{
    CZaplockMasternodeView view = GetZaplockMasternodeView();
    view.hasMasternode = shared.hasMasternode;
    view.lookupMasternodeKey = shared.lookupMasternodeKey;
    view.getMasternodeRank = [&man](const COutPoint& outpoint, int nHeight, int nMinProtocol, int& nRank) {
        return man.GetMasternodeRank(outpoint, nRank, nHeight, nMinProtocol);
    };
    view.askForMasternode = shared.askForMasternode;
    view.banByPoSe = [&man](const COutPoint& outpoint) { man.BanByPoSe(outpoint); };
    SetZaplockMasternodeView(view);
}
} // namespace

void InstallFeatureListViews(CMasternodeMan& man)
{
    const SharedListAnswers shared = MakeSharedListAnswers(man);
    InstallGovernanceListView(man, shared);
    InstallMixingListHooks(man, shared);
    InstallZaplockListView(man, shared);
}

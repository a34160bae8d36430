#include <node/mixlisthooks.h>

#include <masternode/masternode.h>
#include <masternode/mnman.h>
#include <quelmix/mixhooks.h>

void InstallMixingListHooks(CMasternodeMan& man)
{
    CMasternodeMan* pman = &man;
    CQuelmixHooks hooks = GetQuelmixHooks();
    hooks.lookupMasternode = [pman](const COutPoint& outpoint, CQuelmixMasternodeInfo& info) {
        CMasternode mn;
        if (!pman->GetMasternodeCopy(outpoint, mn)) return false;
        info.pubKeyMasternode = mn.pubKeyMasternode;
        info.addr = mn.addr;
        info.nLastMxq = mn.nLastMxq;
        info.fAllowMixingTx = mn.fMixingAllowed;
        return true;
    };
    hooks.countEnabledAtProtocol = [pman](int nProtocol) { return pman->CountEnabledAtProtocol(nProtocol); };
    hooks.mxqCount = [pman] { return pman->GetMxqCount(); };
    hooks.markMixingAllowed = [pman](const COutPoint& outpoint) { pman->MarkMixingAllowed(outpoint); };
    hooks.disallowMixing = [pman](const COutPoint& outpoint) { pman->DisallowMixing(outpoint); };
    hooks.askForMasternode = [pman](CNode* pnode, const COutPoint& outpoint, CConnman& connman) {
        pman->AskForMN(pnode, outpoint, connman);
    };
    hooks.checkMasternodeList = [pman] { pman->Check(); };
    hooks.closeMasternodeConnections = [pman](CConnman& connman) { pman->CloseMasternodeConnections(connman); };
    hooks.masternodeListCleanUp = [pman](CConnman& connman) { pman->CheckAndRemove(&connman); };
    hooks.addressVerificationStep = [pman](CConnman& connman) { pman->DoFullVerificationStep(connman); };
    SetQuelmixHooks(hooks);
}

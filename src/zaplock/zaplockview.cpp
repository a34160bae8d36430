#include <zaplock/zaplockview.h>

#include <util/hookslot.h>

namespace {
CHookSlot<CZaplockMasternodeView> g_view{"ZaplockMasternodeView", {
    RequiredHook("hasMasternode", &CZaplockMasternodeView::hasMasternode),
    RequiredHook("lookupMasternodeKey", &CZaplockMasternodeView::lookupMasternodeKey),
    RequiredHook("getMasternodeRank", &CZaplockMasternodeView::getMasternodeRank),
    RequiredHook("askForMasternode", &CZaplockMasternodeView::askForMasternode),
    RequiredHook("banByPoSe", &CZaplockMasternodeView::banByPoSe),
    RequiredHook("localMasternode", &CZaplockMasternodeView::localMasternode),
    RequiredHook("isFeeDeploymentActive", &CZaplockMasternodeView::isFeeDeploymentActive),
}};

CZaplockMasternodeView CurrentView() { return g_view.Get(); }
} // namespace

void SetZaplockMasternodeView(const CZaplockMasternodeView& view) { g_view.Set(view); }

CZaplockMasternodeView GetZaplockMasternodeView() { return CurrentView(); }

void ResetZaplockMasternodeView() { g_view.Reset(); }

namespace zaplockview {
bool HasMasternode(const COutPoint& outpoint)
{
    const auto view = CurrentView();
    return view.hasMasternode && view.hasMasternode(outpoint);
}

bool LookupMasternodeKey(const COutPoint& outpoint, CPubKey& pubKeyRet)
{
    const auto view = CurrentView();
    return view.lookupMasternodeKey && view.lookupMasternodeKey(outpoint, pubKeyRet);
}

bool GetMasternodeRank(const COutPoint& outpoint, int nHeight, int nMinProtocol, int& nRankRet)
{
    const auto view = CurrentView();
    return view.getMasternodeRank && view.getMasternodeRank(outpoint, nHeight, nMinProtocol, nRankRet);
}

void AskForMasternode(CNode* pfrom, const COutPoint& outpoint, CConnman& connman)
{
    if (!pfrom) return;
    const auto view = CurrentView();
    if (view.askForMasternode) view.askForMasternode(pfrom, outpoint, connman);
}

void BanByPoSe(const COutPoint& outpoint)
{
    const auto view = CurrentView();
    if (view.banByPoSe) view.banByPoSe(outpoint);
}

bool GetLocalMasternode(COutPoint& outpoint, CKey& key, CPubKey& pubKey)
{
    const auto view = CurrentView();
    return view.localMasternode && view.localMasternode(outpoint, key, pubKey);
}

bool IsFeeDeploymentActive()
{
    const auto view = CurrentView();
    return view.isFeeDeploymentActive && view.isFeeDeploymentActive();
}
} // namespace zaplockview

/*
 * Routes the instant locks' questions about masternodes to functions that their owners install at
 * run time. One slot holds the whole set; the set, get and reset calls act on it, and the
 * zaplockview wrappers read it afresh instead of caching it. A wrapper whose function is empty
 * returns false or does nothing.
 */
#include <zaplock/zaplockview.h>

#include <util/hookslot.h>

namespace {
CHookSlot<CZaplockMasternodeView> g_zaplockView{"ZaplockMasternodeView", {
    RequiredHook("hasMasternode", &CZaplockMasternodeView::hasMasternode),
    RequiredHook("lookupMasternodeKey", &CZaplockMasternodeView::lookupMasternodeKey),
    RequiredHook("getMasternodeRank", &CZaplockMasternodeView::getMasternodeRank),
    RequiredHook("askForMasternode", &CZaplockMasternodeView::askForMasternode),
    RequiredHook("banByPoSe", &CZaplockMasternodeView::banByPoSe),
    RequiredHook("localMasternode", &CZaplockMasternodeView::localMasternode),
    RequiredHook("isFeeDeploymentActive", &CZaplockMasternodeView::isFeeDeploymentActive),
}};

CZaplockMasternodeView CurrentZaplockView() { return g_zaplockView.Get(); }
} // namespace

void SetZaplockMasternodeView(const CZaplockMasternodeView& view) { g_zaplockView.Set(view); }

CZaplockMasternodeView GetZaplockMasternodeView() { return CurrentZaplockView(); }

void ResetZaplockMasternodeView() { g_zaplockView.Reset(); }

namespace zaplockview {
bool HasMasternode(const COutPoint& outpoint)
{
    // This is a copy of the set, so the function being run stays alive even if the slot is changed
    // during the call.
    const auto view = CurrentZaplockView();
    // The test must come first: calling an empty std::function throws std::bad_function_call.
    return view.hasMasternode && view.hasMasternode(outpoint);
}

bool LookupMasternodeKey(const COutPoint& outpoint, CPubKey& pubKeyRet)
{
    const auto view = CurrentZaplockView();
    // With no function installed, pubKeyRet keeps the caller's value, so the result must be
    // checked before the key is used.
    return view.lookupMasternodeKey && view.lookupMasternodeKey(outpoint, pubKeyRet);
}

bool GetMasternodeRank(const COutPoint& outpoint, int nHeight, int nMinProtocol, int& nRankRet)
{
    const auto view = CurrentZaplockView();
    return view.getMasternodeRank && view.getMasternodeRank(outpoint, nHeight, nMinProtocol, nRankRet);
}

void AskForMasternode(CNode* pfrom, const COutPoint& outpoint, CConnman& connman)
{
    // A null peer ends here, before the slot is read, so the installed function never gets one
    // from this wrapper.
    if (!pfrom) return;
    const auto view = CurrentZaplockView();
    if (view.askForMasternode) view.askForMasternode(pfrom, outpoint, connman);
}

void BanByPoSe(const COutPoint& outpoint)
{
    const auto view = CurrentZaplockView();
    if (view.banByPoSe) view.banByPoSe(outpoint);
}

bool GetLocalMasternode(COutPoint& outpoint, CKey& key, CPubKey& pubKey)
{
    const auto view = CurrentZaplockView();
    return view.localMasternode && view.localMasternode(outpoint, key, pubKey);
}

bool IsFeeDeploymentActive()
{
    const auto view = CurrentZaplockView();
    // False means either inactive or not installed; callers cannot tell which.
    return view.isFeeDeploymentActive && view.isFeeDeploymentActive();
}
} // namespace zaplockview

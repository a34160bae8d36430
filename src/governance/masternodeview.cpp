#include <governance/masternodeview.h>

namespace {
Mutex g_viewMutex;
CGovernanceMasternodeView g_view GUARDED_BY(g_viewMutex);
CGovernanceManagerAnswers g_managerAnswers GUARDED_BY(g_viewMutex);

// Copied out so that no answer runs under the view's lock (they take the owners' locks).
CGovernanceMasternodeView CurrentView() EXCLUDES(g_viewMutex)
{
    LockGuard<Mutex> lock(g_viewMutex);
    return g_view;
}

CGovernanceManagerAnswers CurrentManagerAnswers() EXCLUDES(g_viewMutex)
{
    LockGuard<Mutex> lock(g_viewMutex);
    return g_managerAnswers;
}
} // namespace

void SetGovernanceManagerAnswers(const CGovernanceManagerAnswers& answers)
{
    LockGuard<Mutex> lock(g_viewMutex);
    g_managerAnswers = answers;
}

void SetGovernanceMasternodeView(const CGovernanceMasternodeView& view)
{
    LockGuard<Mutex> lock(g_viewMutex);
    g_view = view;
}

CGovernanceMasternodeView GetGovernanceMasternodeView()
{
    return CurrentView();
}

void ResetGovernanceMasternodeView()
{
    LockGuard<Mutex> lock(g_viewMutex);
    g_view = CGovernanceMasternodeView();
}

namespace governance {
bool HasMasternode(const COutPoint& outpoint)
{
    const auto view = CurrentView();
    return view.hasMasternode ? view.hasMasternode(outpoint) : false;
}

bool LookupMasternodeKey(const COutPoint& outpoint, CPubKey& pubKeyRet)
{
    const auto view = CurrentView();
    return view.lookupMasternodeKey ? view.lookupMasternodeKey(outpoint, pubKeyRet) : false;
}

int CountEnabledMasternodes()
{
    const auto view = CurrentView();
    return view.countEnabled ? view.countEnabled() : 0;
}

bool NoteGovernanceVote(const COutPoint& outpoint, const uint256& nParentHash)
{
    const auto view = CurrentView();
    return view.noteGovernanceVote ? view.noteGovernanceVote(outpoint, nParentHash) : false;
}

void AskForMasternode(CNode* pfrom, const COutPoint& outpoint, CConnman& connman)
{
    const auto view = CurrentView();
    if (view.askForMasternode && pfrom) view.askForMasternode(pfrom, outpoint, connman);
}

GovernanceCollateralStatus CheckMasternodeCollateral(const COutPoint& outpoint)
{
    const auto view = CurrentView();
    return view.checkCollateral ? view.checkCollateral(outpoint) : GovernanceCollateralStatus::UTXO_NOT_FOUND;
}

bool IsMasternodeSyncFinished()
{
    const auto view = CurrentView();
    return view.isSyncFinished ? view.isSyncFinished() : false;
}

int GetLockConfirmations(const uint256& txid)
{
    const auto view = CurrentView();
    return view.getLockConfirmations ? view.getLockConfirmations(txid) : 0;
}

bool RateChecksOn()
{
    const auto answers = CurrentManagerAnswers();
    if (answers.rateChecksOn) return answers.rateChecksOn();
    const auto view = CurrentView();
    return view.rateChecksOn ? view.rateChecksOn() : false;
}

void AddRejectedVote(const uint256& nHash, const CGovernanceVote& vote)
{
    const auto answers = CurrentManagerAnswers();
    if (answers.addRejectedVote) return answers.addRejectedVote(nHash, vote);
    const auto view = CurrentView();
    if (view.addRejectedVote) view.addRejectedVote(nHash, vote);
}

void NoteWatchdogVote(const COutPoint& outpoint, int64_t nTime)
{
    const auto view = CurrentView();
    if (view.noteWatchdogVote) view.noteWatchdogVote(outpoint, nTime);
}

std::vector<COutPoint> ListMasternodes()
{
    const auto view = CurrentView();
    return view.listMasternodes ? view.listMasternodes() : std::vector<COutPoint>();
}
int MasternodeSyncAsset()
{
    const auto view = CurrentView();
    return view.syncAsset ? view.syncAsset() : 0;
}

int CountMasternodes()
{
    const auto view = CurrentView();
    return view.countMasternodes ? view.countMasternodes() : 0;
}

std::vector<uint256> TakeDirtyObjectHashes()
{
    const auto view = CurrentView();
    return view.takeDirtyObjectHashes ? view.takeDirtyObjectHashes() : std::vector<uint256>();
}

void ForgetObject(const uint256& nHash)
{
    const auto view = CurrentView();
    if (view.forgetObject) view.forgetObject(nHash);
}
} // namespace governance

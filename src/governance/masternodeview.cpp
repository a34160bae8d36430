/*
 * Routes governance's questions about masternodes, sync and locks to functions installed at run
 * time. One slot holds the wide view and another the manager's two answers. Each function in the
 * governance namespace that asks a question or passes on a notice takes a copy of the current
 * hooks, calls the matching one, and gives a neutral value or does nothing when it is empty.
 * Callers therefore need no check of their own for start-up order, but until the hooks are set
 * they see nothing listed, enabled or synced.
 */
#include <governance/masternodeview.h>

#include <util/hookslot.h>

namespace {
CHookSlot<CGovernanceMasternodeView> g_governanceView{"GovernanceMasternodeView", {
    RequiredHook("hasMasternode", &CGovernanceMasternodeView::hasMasternode),
    RequiredHook("lookupMasternodeKey", &CGovernanceMasternodeView::lookupMasternodeKey),
    RequiredHook("countEnabled", &CGovernanceMasternodeView::countEnabled),
    RequiredHook("noteGovernanceVote", &CGovernanceMasternodeView::noteGovernanceVote),
    RequiredHook("askForMasternode", &CGovernanceMasternodeView::askForMasternode),
    RequiredHook("checkCollateral", &CGovernanceMasternodeView::checkCollateral),
    RequiredHook("isSyncFinished", &CGovernanceMasternodeView::isSyncFinished),
    RequiredHook("getLockConfirmations", &CGovernanceMasternodeView::getLockConfirmations),
    // The manager's own answers come first; these two stand in only without them.
    OptionalHook("rateChecksOn", &CGovernanceMasternodeView::rateChecksOn),
    OptionalHook("addRejectedVote", &CGovernanceMasternodeView::addRejectedVote),
    RequiredHook("noteWatchdogVote", &CGovernanceMasternodeView::noteWatchdogVote),
    RequiredHook("listMasternodes", &CGovernanceMasternodeView::listMasternodes),
    RequiredHook("syncAsset", &CGovernanceMasternodeView::syncAsset),
    RequiredHook("countMasternodes", &CGovernanceMasternodeView::countMasternodes),
    RequiredHook("takeDirtyObjectHashes", &CGovernanceMasternodeView::takeDirtyObjectHashes),
    RequiredHook("forgetObject", &CGovernanceMasternodeView::forgetObject),
}};
CHookSlot<CGovernanceManagerAnswers> g_managerAnswers{"GovernanceManagerAnswers", {
    RequiredHook("rateChecksOn", &CGovernanceManagerAnswers::rateChecksOn),
    RequiredHook("addRejectedVote", &CGovernanceManagerAnswers::addRejectedVote),
}};

// Hands out a copy, so the hook a caller is running stays alive even if a new view is installed or
// the slot is reset meanwhile.
CGovernanceMasternodeView CurrentGovernanceView() { return g_governanceView.Get(); }

CGovernanceManagerAnswers CurrentManagerAnswers() { return g_managerAnswers.Get(); }
} // namespace

void SetGovernanceManagerAnswers(const CGovernanceManagerAnswers& answers) { g_managerAnswers.Set(answers); }

// Replaces the whole set. An owner that supplies only some hooks must start from
// GetGovernanceMasternodeView and change its own fields, or it wipes the others' answers.
void SetGovernanceMasternodeView(const CGovernanceMasternodeView& view) { g_governanceView.Set(view); }

CGovernanceMasternodeView GetGovernanceMasternodeView() { return CurrentGovernanceView(); }

// Clears the view only; the manager's answers stay, so RateChecksOn still asks the manager if it
// has installed its hook.
void ResetGovernanceMasternodeView() { g_governanceView.Reset(); }

namespace governance {
// A false answer makes ProcessVote park a vote as an orphan and RemoveVotesOfMissingMasternodes
// drop the masternode's votes, so the view must be installed before either runs on real data.
bool HasMasternode(const COutPoint& outpoint)
{
    const auto view = CurrentGovernanceView();
    return view.hasMasternode ? view.hasMasternode(outpoint) : false;
}

bool LookupMasternodeKey(const COutPoint& outpoint, CPubKey& pubKeyRet)
{
    const auto view = CurrentGovernanceView();
    return view.lookupMasternodeKey ? view.lookupMasternodeKey(outpoint, pubKeyRet) : false;
}

// Zero makes UpdateCachedFlags return early, which leaves an object's flags as they were instead
// of judging them against an empty list.
int CountEnabledMasternodes()
{
    const auto view = CurrentGovernanceView();
    return view.countEnabled ? view.countEnabled() : 0;
}

bool NoteGovernanceVote(const COutPoint& outpoint, const uint256& nParentHash)
{
    const auto view = CurrentGovernanceView();
    return view.noteGovernanceVote ? view.noteGovernanceVote(outpoint, nParentHash) : false;
}

// A null peer is skipped, since a vote replayed from the orphan cache has no sender to ask.
void AskForMasternode(CNode* pfrom, const COutPoint& outpoint, CConnman& connman)
{
    const auto view = CurrentGovernanceView();
    if (view.askForMasternode && pfrom) view.askForMasternode(pfrom, outpoint, connman);
}

GovernanceCollateralStatus CheckMasternodeCollateral(const COutPoint& outpoint)
{
    const auto view = CurrentGovernanceView();
    return view.checkCollateral ? view.checkCollateral(outpoint) : GovernanceCollateralStatus::UTXO_NOT_FOUND;
}

bool IsMasternodeSyncFinished()
{
    const auto view = CurrentGovernanceView();
    return view.isSyncFinished ? view.isSyncFinished() : false;
}

int GetLockConfirmations(const uint256& txid)
{
    const auto view = CurrentGovernanceView();
    return view.getLockConfirmations ? view.getLockConfirmations(txid) : 0;
}

// The manager's hook decides alone when it is set, even if it answers false; the view is asked
// only when that hook is empty.
bool RateChecksOn()
{
    const auto answers = CurrentManagerAnswers();
    if (answers.rateChecksOn) return answers.rateChecksOn();
    const auto view = CurrentGovernanceView();
    return view.rateChecksOn ? view.rateChecksOn() : false;
}

void AddRejectedVote(const uint256& nHash, const CGovernanceVote& vote)
{
    const auto answers = CurrentManagerAnswers();
    if (answers.addRejectedVote) return answers.addRejectedVote(nHash, vote);
    const auto view = CurrentGovernanceView();
    if (view.addRejectedVote) view.addRejectedVote(nHash, vote);
}

void NoteWatchdogVote(const COutPoint& outpoint, int64_t nTime)
{
    const auto view = CurrentGovernanceView();
    if (view.noteWatchdogVote) view.noteWatchdogVote(outpoint, nTime);
}

std::vector<COutPoint> ListMasternodes()
{
    const auto view = CurrentGovernanceView();
    return view.listMasternodes ? view.listMasternodes() : std::vector<COutPoint>();
}
int MasternodeSyncAsset()
{
    const auto view = CurrentGovernanceView();
    return view.syncAsset ? view.syncAsset() : 0;
}

int CountMasternodes()
{
    const auto view = CurrentGovernanceView();
    return view.countMasternodes ? view.countMasternodes() : 0;
}

// Taking empties the owner's list, so a caller that drops the result loses those recounts.
std::vector<uint256> TakeDirtyObjectHashes()
{
    const auto view = CurrentGovernanceView();
    return view.takeDirtyObjectHashes ? view.takeDirtyObjectHashes() : std::vector<uint256>();
}

void ForgetObject(const uint256& nHash)
{
    const auto view = CurrentGovernanceView();
    if (view.forgetObject) view.forgetObject(nHash);
}
} // namespace governance

/*
 * Holds one governance object, decides whether it may be accepted, and tallies the votes cast on
 * it. Construction decodes the hex JSON payload to learn the type; CheckLocalValidity then demands
 * a fee transaction for a proposal or a listed masternode's signature for a trigger or watchdog.
 * ProcessVote stores the latest vote per masternode and signal, or parks it in the orphan cache
 * until CheckOrphanVotes retries it. An accepted vote marks the cached flags dirty, and
 * UpdateCachedFlags turns the counts into funding, valid, delete and endorsed states. Masternode
 * facts come through the governance view functions.
 */
#include <governance/object.h>

#include <masternode/sync.h>
#include <consensus/chainparams.h>
#include <consensus/subsidy.h>
#include <governance/masternodeview.h>
#include <key/messagesigner.h>
#include <net/net.h>
#include <net/protocol.h>
#include <node/chainstate.h>
#include <node/txlookup.h>
#include <primitives/script.h>
#include <primitives/streams.h>
#include <util/strencodings.h>
#include <util/timedata.h>

#include <algorithm>
#include <exception>
#include <vector>

CGovernanceObject::CGovernanceObject() { LoadData(); }

CGovernanceObject::CGovernanceObject(const uint256& nParentHashIn, int32_t nRevisionIn, int64_t nTimeIn,
                                     const uint256& nCollateralHashIn, const std::string& strDataIn)
    : nParentHash(nParentHashIn), nRevision(nRevisionIn), nTime(nTimeIn), nCollateralHash(nCollateralHashIn), strData(strDataIn)
{
    LoadData();
}

// The list is written by hand, so a field added to the class must be added here too or copies
// silently carry its default. Type and parse result are copied, which spares a second LoadData.
CGovernanceObject::CGovernanceObject(const CGovernanceObject& other)
    : nObjectType(other.nObjectType),
      nParentHash(other.nParentHash),
      nRevision(other.nRevision),
      nTime(other.nTime),
      nDeletionTime(other.nDeletionTime),
      nCollateralHash(other.nCollateralHash),
      strData(other.strData),
      vinMasternode(other.vinMasternode),
      vchSig(other.vchSig),
      fCachedLocalValidity(other.fCachedLocalValidity),
      strLocalValidityError(other.strLocalValidityError),
      fCachedFunding(other.fCachedFunding),
      fCachedValid(other.fCachedValid),
      fCachedDelete(other.fCachedDelete),
      fCachedEndorsed(other.fCachedEndorsed),
      fDirtyCache(other.fDirtyCache),
      fExpired(other.fExpired),
      fUnparsable(other.fUnparsable),
      mapVotesByMasternode(other.mapVotesByMasternode),
      cacheOrphanVotes(other.cacheOrphanVotes),
      voteFile(other.voteFile)
{
}

void CGovernanceObject::SetMasternodeOutpoint(const COutPoint& outpoint) { vinMasternode = CTxIn(outpoint); }

CAmount CGovernanceObject::GetCollateralFee() const
{
    switch (nObjectType) {
    case GOVERNANCE_OBJECT_PROPOSAL: return GOVERNANCE_PROPOSAL_FEE_TX;
    case GOVERNANCE_OBJECT_TRIGGER:
    case GOVERNANCE_OBJECT_WATCHDOG: return 0;
    // An unknown type gets a fee no real output can be expected to reach, so it cannot pass as
    // free.
    default: return MAX_MONEY;
    }
}

std::string CGovernanceObject::GetDataString() const
{
    const std::vector<unsigned char> bytes = DecodeHexString(strData);
    return std::string(bytes.begin(), bytes.end());
}

// Empty data is not an error: the type keeps its initial value and fUnparsable is not set.
// Otherwise an exception from decoding, or from a missing or non-numeric type, is caught and
// remembered in fUnparsable, so construction survives a malformed payload and CheckLocalValidity
// refuses the object later.
void CGovernanceObject::LoadData()
{
    if (strData.empty()) return;
    try {
        const UniValue obj = GetDataObject();
        nObjectType = static_cast<int32_t>(find_value(obj, "type").get_int());
    } catch (const std::exception& e) {
        fUnparsable = true;
        LogPrintCategory(nullptr, "%s\n", std::string("CGovernanceObject::LoadData Error parsing JSON, e.what() = ") + e.what());
    } catch (...) {
        fUnparsable = true;
        LogPrintCategory(nullptr, "CGovernanceObject::LoadData Unknown Error parsing JSON\n");
    }
}

void CGovernanceObject::ParseData(UniValue& valueRet) const
{
    UniValue value(UniValue::VOBJ);
    value.read(GetDataString());
    valueRet = value;
}

// The payload is a list of name and object pairs, of which the first pair's object is used. For
// [["x",{"type":1}]], at(0) takes ["x",{"type":1}] and at(1) takes {"type":1}. Too short a list
// makes at throw, which a caller must be ready to catch as LoadData does.
UniValue CGovernanceObject::GetDataObject() const
{
    if (strData.empty()) return UniValue(UniValue::VOBJ);
    UniValue document;
    ParseData(document);
    const UniValue& inner = document.getValues().at(0);
    return inner.getValues().at(1);
}

// nCollateralHash is left out because the collateral transaction itself carries this hash, so
// including it would be circular. The outpoint and signature are included, so take the hash only
// after SetMasternodeOutpoint and Sign.
uint256 CGovernanceObject::ComputeHash() const
{
    CHashStream ss(SER_GETHASH, GOVERNANCE_HASH_VERSION);
    ss << nParentHash << nRevision << nTime << strData << vinMasternode << vchSig;
    return ss.GetHash();
}

// Unlike the hash, this covers the collateral hash and omits the signature. Signer and checker
// must build the same text, so changing the field order or separators invalidates signatures
// already made.
std::string CGovernanceObject::GetSignatureMessage() const
{
    LockGuard<RecursiveMutex> lock(cs);
    return nParentHash.ToString() + "|" + std::to_string(nRevision) + "|" + std::to_string(nTime) + "|" + strData + "|" +
           vinMasternode.prevout.ToHashIndexString() + "|" + nCollateralHash.ToString();
}

// The fresh signature is checked against the given public key, which catches a key pair that does
// not match. vchSig has been written by then, so after a false return the object must not be
// treated as signed. The lock has to be recursive because GetSignatureMessage takes it again.
bool CGovernanceObject::Sign(const CKey& keyMasternode, const CPubKey& pubKeyMasternode)
{
    LockGuard<RecursiveMutex> lock(cs);
    const std::string strMessage = GetSignatureMessage();
    if (!CMessageSignature::SignMessage(strMessage, vchSig, keyMasternode)) {
        LogPrintCategory(nullptr, "CGovernanceObject::Sign -- SignMessage() failed\n");
        return false;
    }
    std::string strError;
    if (!CMessageSignature::VerifyMessage(pubKeyMasternode, vchSig, strMessage, strError)) {
        LogPrintCategory(nullptr, "CGovernanceObject::Sign -- VerifyMessage() failed, error: %s\n", strError);
        return false;
    }
    LogPrintCategory("gobject", "CGovernanceObject::Sign -- pubkey id = %s, vin = %s\n", pubKeyMasternode.GetID().ToString(),
                     vinMasternode.prevout.ToHashIndexString());
    return true;
}

bool CGovernanceObject::CheckSignature(const CPubKey& pubKeyMasternode) const
{
    LockGuard<RecursiveMutex> lock(cs);
    std::string strError;
    if (!CMessageSignature::VerifyMessage(pubKeyMasternode, vchSig, GetSignatureMessage(), strError)) {
        LogPrintCategory(nullptr, "CGovernance::CheckSignature -- VerifyMessage() failed, error: %s\n", strError);
        return false;
    }
    return true;
}

// Every output must be pay-to-key-hash or start with OP_RETURN; one of another kind rejects the
// whole transaction, which is why the loop runs on after a match. The fee has to sit in a single
// output that holds the hash: two such outputs of half the fee each do not add up.
bool CGovernanceObject::CheckCollateralOutputs(const CTransaction& tx, const uint256& nExpectedHash, CAmount nFee,
                                               std::string& strError)
{
    if (tx.vout.empty()) {
        strError = FormatToString("tx vout size less than 1 | %d", tx.vout.size());
        return false;
    }
    CScript expected;
    expected << OP_RETURN << std::vector<unsigned char>(nExpectedHash.begin(), nExpectedHash.end());
    bool fFound = false;
    for (const CTxOut& out : tx.vout) {
        const CScript& script = out.scriptPubKey;
        if (!script.IsPayToKeyHash() && !(!script.empty() && script[0] == OP_RETURN)) {
            strError = FormatToString("Invalid Script %s", tx.ToString());
            return false;
        }
        if (script == expected && out.nValue >= nFee) fFound = true;
    }
    if (!fFound) {
        strError = FormatToString("Couldn't find opReturn %s in %s", nExpectedHash.ToString(), tx.ToString());
        return false;
    }
    return true;
}

int CGovernanceObject::RequiredCollateralConfirmations(int nTipHeight)
{
    return static_cast<int>(int64_t(GOVERNANCE_FEE_CONFIRMATIONS) * GetBlockSpacingRatioAtHeight(nTipHeight));
}

// Sets fMissingConfirmations but does not clear it, so the caller must start it at false. With 6
// required, 6 passes, 2 fails with the flag set so the object can wait, and 0 fails without it.
bool CGovernanceObject::CheckCollateralConfirmations(int nConfirmations, int nRequired, std::string& strError,
                                                     bool& fMissingConfirmations)
{
    if (nConfirmations >= nRequired) {
        strError = "valid";
        return true;
    }
    strError = FormatToString("Collateral requires at least %d confirmations to be relayed throughout the network (it has only %d)",
                              nRequired, nConfirmations);
    if (nConfirmations >= 1) {
        fMissingConfirmations = true;
        strError += ", pre-accepted -- waiting for required confirmations";
    } else {
        strError += ", rejected -- try again later";
    }
    return false;
}

bool CGovernanceObject::IsCollateralValid(std::string& strError, bool& fMissingConfirmations) const
{
    strError = "";
    fMissingConfirmations = false;
    const CAmount nFee = GetCollateralFee();
    const uint256 nExpectedHash = ComputeHash();

    CTransaction tx;
    uint256 hashBlock;
    if (!GetTransaction(nCollateralHash, tx, Params().GetConsensus(), hashBlock, true)) {
        strError = FormatToString("Can't find collateral tx %s", nCollateralHash.ToString());
        LogPrintCategory(nullptr, "CGovernanceObject::IsCollateralValid -- %s\n", strError);
        return false;
    }
    if (!CheckCollateralOutputs(tx, nExpectedHash, nFee, strError)) {
        LogPrintCategory(nullptr, "CGovernanceObject::IsCollateralValid -- %s\n", strError);
        return false;
    }

    // Held from here so that block depth and tip height are read from one state of the chain; the
    // transaction lookup above runs before it.
    LockGuard<RecursiveMutex> lock(g_chainLock);
    int nConfirmations = governance::GetLockConfirmations(nCollateralHash);
    if (!hashBlock.IsNull()) {
        auto it = mapBlockIndex.find(hashBlock);
        if (it != mapBlockIndex.end() && it->second && it->second->nHeight >= 0 && chainActive.HasBlock(it->second)) {
            // The containing block counts as one: in block 995 with the tip at 1000, this adds 6
            // to the instant-lock confirmations. A block off the active chain adds nothing.
            nConfirmations += chainActive.Height() - it->second->nHeight + 1;
        }
    }
    const int nRequired = RequiredCollateralConfirmations(chainActive.Height());
    if (!CheckCollateralConfirmations(nConfirmations, nRequired, strError, fMissingConfirmations)) {
        LogPrintCategory(nullptr, "CGovernanceObject::IsCollateralValid -- %s\n", strError);
        return false;
    }
    return true;
}

// Proposals are settled by their fee transaction, triggers and watchdogs by the masternode's
// signature. The two flags mark failures that time may cure, and both are cleared first so that an
// early return reports neither.
bool CGovernanceObject::CheckLocalValidity(std::string& strError, bool& fMissingMasternode, bool& fMissingConfirmations,
                                           bool fCheckCollateral) const
{
    fMissingMasternode = false;
    fMissingConfirmations = false;
    if (fUnparsable) {
        strError = "Object data unparseable";
        return false;
    }
    switch (nObjectType) {
    case GOVERNANCE_OBJECT_PROPOSAL:
    case GOVERNANCE_OBJECT_TRIGGER:
    case GOVERNANCE_OBJECT_WATCHDOG: break;
    default: strError = FormatToString("Invalid object type %d", nObjectType); return false;
    }
    if (!fCheckCollateral) return true;

    if (nObjectType == GOVERNANCE_OBJECT_PROPOSAL) return IsCollateralValid(strError, fMissingConfirmations);

    const std::string strOutpoint = vinMasternode.prevout.ToHashIndexString();
    CPubKey pubKeyMasternode;
    if (!governance::LookupMasternodeKey(vinMasternode.prevout, pubKeyMasternode)) {
        switch (governance::CheckMasternodeCollateral(vinMasternode.prevout)) {
        case GovernanceCollateralStatus::OK:
            // The coins are in order and only the list entry is absent, so the object may be held
            // and tried again. The other cases leave the flag false.
            fMissingMasternode = true;
            strError = "Masternode not found: " + strOutpoint;
            break;
        case GovernanceCollateralStatus::UTXO_NOT_FOUND:
            strError = "Failed to find Masternode UTXO, missing masternode=" + strOutpoint + "\n";
            break;
        case GovernanceCollateralStatus::INVALID_AMOUNT:
            strError = "Masternode UTXO should have 1000 VESK, missing masternode=" + strOutpoint + "\n";
            break;
        case GovernanceCollateralStatus::NOT_LOCKED:
            strError = "Masternode UTXO should be locked 6 months at least, missing masternode=" + strOutpoint + "\n";
            break;
        }
        return false;
    }
    if (!CheckSignature(pubKeyMasternode)) {
        strError = "Invalid masternode signature for: " + strOutpoint + ", pubkey id = " + pubKeyMasternode.GetID().ToString();
        return false;
    }
    return true;
}

bool CGovernanceObject::CheckLocalValidity(std::string& strError, bool fCheckCollateral) const
{
    bool fMissingMasternode = false;
    bool fMissingConfirmations = false;
    return CheckLocalValidity(strError, fMissingMasternode, fMissingConfirmations, fCheckCollateral);
}

// Passes false for the collateral check, which skips the masternode signature as well, so a cached
// true says only that the data parsed and the type is known. On success the old error text stays,
// since it is written only on failure.
void CGovernanceObject::UpdateLocalValidity()
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    fCachedLocalValidity = CheckLocalValidity(strLocalValidityError, false);
}

namespace {
bool RejectVote(CGovernanceException& exception, const std::string& strText, int32_t eType, int32_t nPenalty,
                const char* category)
{
    exception = CGovernanceException(strText, eType, nPenalty);
    LogPrintCategory(category, "%s\n", strText);
    return false;
}
} // namespace

// The full vote check comes after the cheaper tests, and the stored outcome changes only once
// everything has passed. A false return always comes with the exception filled in; its penalty is
// 20 for an unsupported signal or an invalid vote and 0 for the other refusals.
bool CGovernanceObject::ProcessVote(CNode* pfrom, const CGovernanceVote& vote, CGovernanceException& exception,
                                    CConnman& connman)
{
    const COutPoint& outpoint = vote.vinMasternode.prevout;
    const std::string strOutpoint = outpoint.ToHashIndexString();
    if (!governance::HasMasternode(outpoint)) {
        const std::string strText = "CGovernanceObject::ProcessVote -- Masternode index not found";
        exception = CGovernanceException(strText, GOVERNANCE_EXCEPTION_WARNING, 0);
        // Tested first so that a vote seen again never pushes another out of the full cache.
        const auto pairVote = std::make_pair(vote, GetAdjustedTime() + GOVERNANCE_ORPHAN_EXPIRATION_TIME);
        if (!cacheOrphanVotes.Contains(outpoint, pairVote) && cacheOrphanVotes.Insert(outpoint, pairVote)) {
            governance::AskForMasternode(pfrom, outpoint, connman);
            LogPrintCategory(nullptr, "%s\n", strText);
        } else {
            LogPrintCategory("gobject", "%s\n", strText);
        }
        return false;
    }

    GovernanceVoteRecord& record = mapVotesByMasternode[outpoint];
    const int32_t nSignal = vote.nVoteSignal;
    if (nSignal == VOTE_SIGNAL_NONE) {
        return RejectVote(exception, "CGovernanceObject::ProcessVote -- Vote signal: none", GOVERNANCE_EXCEPTION_WARNING, 0,
                          "gobject");
    }
    if (nSignal > VOTE_SIGNAL_ENDORSED) {
        return RejectVote(exception,
                          "CGovernanceObject::ProcessVote -- Unsupported vote signal: " + CGovernanceVote::SignalToString(nSignal),
                          GOVERNANCE_EXCEPTION_PERMANENT_ERROR, 20, nullptr);
    }
    GovernanceVoteInstance& instance = record[nSignal];
    if (vote.nTime < instance.nCreationTime) {
        return RejectVote(exception, "CGovernanceObject::ProcessVote -- Obsolete vote", GOVERNANCE_EXCEPTION_NONE, 0, "gobject");
    }
    const int64_t nNow = GetAdjustedTime();
    // The limit runs per masternode and signal, counted from the last accepted vote's arrival:
    // accepted at 5000 and tried at 5060 gives 60, refused if that is below GOVERNANCE_UPDATE_MIN.
    // The error is temporary and carries no penalty, because the same vote can pass later.
    const int64_t nTimeDelta = nNow - instance.nTime;
    if (governance::RateChecksOn() && nTimeDelta < GOVERNANCE_UPDATE_MIN) {
        return RejectVote(exception,
                          "CGovernanceObject::ProcessVote -- Masternode voting too often, MN outpoint = " + strOutpoint +
                              ", governance object hash = " + ComputeHash().ToString() +
                              ", time delta = " + std::to_string(nTimeDelta),
                          GOVERNANCE_EXCEPTION_TEMPORARY_ERROR, 0, "gobject");
    }
    if (!vote.IsValid(true)) {
        const uint256 nVoteHash = vote.ComputeHash();
        RejectVote(exception,
                   "CGovernanceObject::ProcessVote -- Invalid vote, MN outpoint = " + strOutpoint +
                       ", governance object hash = " + ComputeHash().ToString() + ", vote hash = " + nVoteHash.ToString(),
                   GOVERNANCE_EXCEPTION_PERMANENT_ERROR, 20, nullptr);
        governance::AddRejectedVote(nVoteHash, vote);
        return false;
    }
    // Done before the instance is written, so a masternode that left the list since the first test
    // leaves the stored outcome unchanged.
    if (!governance::NoteGovernanceVote(outpoint, vote.nParentHash)) {
        return RejectVote(exception,
                          "CGovernanceObject::ProcessVote -- Unable to add governance vote, MN outpoint = " + strOutpoint +
                              ", governance object hash = " + ComputeHash().ToString(),
                          GOVERNANCE_EXCEPTION_PERMANENT_ERROR, 0, "gobject");
    }
    instance.nOutcome = vote.nVoteOutcome;
    instance.nCreationTime = vote.nTime;
    // The arrival time, not the vote's own: a masternode cannot date votes back past the limit.
    instance.nTime = nNow;
    if (!voteFile.HasVote(vote.ComputeHash())) voteFile.AddVote(vote);
    fDirtyCache = true;
    return true;
}

// Replays parked votes with a null peer, so nobody is asked for the masternode. An accepted vote
// is relayed here because ProcessVote does not do so.
void CGovernanceObject::CheckOrphanVotes(CConnman& connman)
{
    const int64_t nNow = GetAdjustedTime();
    // A copy: processing a vote may touch the cache.
    const std::vector<OrphanVoteCache::Item> items(cacheOrphanVotes.GetItemList().begin(),
                                                   cacheOrphanVotes.GetItemList().end());
    for (const OrphanVoteCache::Item& item : items) {
        const COutPoint& outpoint = item.first;
        const CGovernanceVote& vote = item.second.first;
        const bool fExpired = item.second.second < nNow;
        // A vote still in time waits untouched while its masternode is unlisted; a failed attempt
        // for a listed one keeps it for the next call.
        if (!fExpired && !governance::HasMasternode(outpoint)) continue;
        CGovernanceException exception;
        if (ProcessVote(nullptr, vote, exception, connman)) {
            vote.Relay(connman);
            cacheOrphanVotes.Erase(outpoint, item.second);
        } else {
            LogPrintCategory(nullptr, "CGovernanceObject::CheckOrphanVotes -- Failed to add orphan vote: %s\n", exception.what());
            if (fExpired) cacheOrphanVotes.Erase(outpoint, item.second);
        }
    }
}

// Each masternode counts at most once per signal, by its latest accepted outcome, since a newer
// vote overwrites the instance.
int CGovernanceObject::CountVotes(int32_t nSignal, int32_t nOutcome) const
{
    int nCount = 0;
    for (const auto& entry : mapVotesByMasternode) {
        auto it = entry.second.find(nSignal);
        if (it != entry.second.end() && it->second.nOutcome == nOutcome) ++nCount;
    }
    return nCount;
}

void CGovernanceObject::UpdateCachedFlags()
{
    const int nEnabled = governance::CountEnabledMasternodes();
    // With nobody enabled there is no basis for a quorum; the old flags and fDirtyCache stay, so a
    // later call can still do the work.
    if (nEnabled == 0) return;
    const int nQuorumMin = Params().GetConsensus().nGovernanceQuorumMin;
    // With 450 enabled masternodes the quorum is 45 and the delete quorum 300, unless
    // nGovernanceQuorumMin is higher. Integer division rounds down: 59 gives 5 and 39.
    const int nQuorum = std::max(nQuorumMin, nEnabled / 10);
    const int nDeleteQuorum = std::max(nQuorumMin, (2 * nEnabled) / 3);

    fCachedFunding = false;
    fCachedValid = true;
    fCachedEndorsed = false;
    fDirtyCache = false;
    if (GetAbsoluteYesCount(VOTE_SIGNAL_FUNDING) >= nQuorum) fCachedFunding = true;
    // Deletion is one-way here: unlike the other flags, fCachedDelete is not reset, so votes
    // changed later do not undo it. The time is set once, and an earlier nonzero nDeletionTime is
    // kept.
    if (GetAbsoluteYesCount(VOTE_SIGNAL_DELETE) >= nDeleteQuorum && !fCachedDelete) {
        fCachedDelete = true;
        if (nDeletionTime == 0) nDeletionTime = GetAdjustedTime();
    }
    if (GetAbsoluteYesCount(VOTE_SIGNAL_ENDORSED) >= nQuorum) fCachedEndorsed = true;
    if (GetAbsoluteNoCount(VOTE_SIGNAL_VALID) >= nQuorum) fCachedValid = false;
}

bool CGovernanceObject::GetVoteRecord(const COutPoint& outpoint, GovernanceVoteRecord& recordRet) const
{
    auto it = mapVotesByMasternode.find(outpoint);
    if (it == mapVotesByMasternode.end()) return false;
    recordRet = it->second;
    return true;
}

// The map and the vote file are trimmed together to keep them in step. With no view installed
// HasMasternode answers false for every outpoint, so a call then would remove all votes.
void CGovernanceObject::RemoveVotesOfMissingMasternodes()
{
    for (auto it = mapVotesByMasternode.begin(); it != mapVotesByMasternode.end();) {
        if (!governance::HasMasternode(it->first)) {
            voteFile.RemoveVotesOfMasternode(it->first);
            it = mapVotesByMasternode.erase(it);
        } else {
            ++it;
        }
    }
}

// Before the sync is finished the announcement is dropped, not queued, so a caller that still
// wants it sent must call again afterwards.
void CGovernanceObject::Relay(CConnman& connman) const
{
    if (!governance::IsMasternodeSyncFinished()) {
        LogPrintCategory("gobject", "CGovernanceObject::Relay -- won't relay until fully synced\n");
        return;
    }
    connman.AnnounceInventory(CInv(MSG_GOVERNANCE_OBJECT, ComputeHash()), MIN_GOVERNANCE_PEER_PROTO_VERSION);
}

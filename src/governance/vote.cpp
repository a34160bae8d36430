#include <governance/vote.h>

#include <masternode/sync.h>
#include <governance/masternodeview.h>
#include <key/messagesigner.h>
#include <net/net.h>
#include <net/protocol.h>
#include <primitives/streams.h>
#include <util/logging.h>
#include <util/strencodings.h>
#include <util/timedata.h>

#include <algorithm>
#include <tuple>

CGovernanceVote::CGovernanceVote(const COutPoint& outpointMasternode, const uint256& nParentHashIn, int32_t nSignal,
                                 int32_t nOutcome)
    : nVoteSignal(nSignal),
      vinMasternode(outpointMasternode),
      nParentHash(nParentHashIn),
      nVoteOutcome(nOutcome),
      nTime(GetAdjustedTime())
{
}

uint256 CGovernanceVote::ComputeHash() const
{
    // The signal comes before the outcome here, unlike the wire form.
    CHashStream ss(SER_GETHASH, GOVERNANCE_HASH_VERSION);
    ss << vinMasternode << nParentHash << nVoteSignal << nVoteOutcome << nTime;
    return ss.GetHash();
}

std::string CGovernanceVote::GetSignatureMessage() const
{
    return vinMasternode.prevout.ToHashIndexString() + "|" + nParentHash.ToString() + "|" + std::to_string(nVoteSignal) +
           "|" + std::to_string(nVoteOutcome) + "|" + std::to_string(nTime);
}

bool CGovernanceVote::Sign(const CKey& keyMasternode, const CPubKey& pubKeyMasternode)
{
    const std::string strMessage = GetSignatureMessage();
    if (!CMessageSignature::SignMessage(strMessage, vchSig, keyMasternode)) {
        LogPrintCategory(nullptr, "CGovernanceVote::Sign -- SignMessage() failed\n");
        return false;
    }
    std::string strError;
    if (!CMessageSignature::VerifyMessage(pubKeyMasternode, vchSig, strMessage, strError)) {
        LogPrintCategory(nullptr, "CGovernanceVote::Sign -- VerifyMessage() failed, error: %s\n", strError);
        return false;
    }
    return true;
}

bool CGovernanceVote::IsValid(bool fSignatureCheck) const
{
    const int64_t nMaxTime = GetAdjustedTime() + GOVERNANCE_VOTE_MAX_FUTURE_SECONDS;
    if (nTime > nMaxTime) {
        LogPrintCategory("gobject",
                         "CGovernanceVote::IsValid -- vote is too far ahead of current time - %s - nTime %lli - Max Time %lli\n",
                         ComputeHash().ToString(), nTime, nMaxTime);
        return false;
    }
    if (nVoteSignal > VOTE_SIGNAL_ENDORSED) {
        LogPrintCategory("gobject", "CGovernanceVote::IsValid -- Client attempted to vote on invalid signal(%d) - %s\n",
                         nVoteSignal, ComputeHash().ToString());
        return false;
    }
    if (nVoteOutcome > VOTE_OUTCOME_ABSTAIN) {
        LogPrintCategory("gobject", "CGovernanceVote::IsValid -- Client attempted to vote on invalid outcome(%d) - %s\n",
                         nVoteOutcome, ComputeHash().ToString());
        return false;
    }
    CPubKey pubKeyMasternode;
    if (!governance::LookupMasternodeKey(vinMasternode.prevout, pubKeyMasternode)) {
        LogPrintCategory("gobject", "CGovernanceVote::IsValid -- Unknown Masternode - %s\n",
                         vinMasternode.prevout.ToHashIndexString());
        return false;
    }
    if (!fSignatureCheck) return true;
    std::string strError;
    if (!CMessageSignature::VerifyMessage(pubKeyMasternode, vchSig, GetSignatureMessage(), strError)) {
        LogPrintCategory(nullptr, "CGovernanceVote::IsValid -- VerifyMessage() failed, error: %s\n", strError);
        return false;
    }
    return true;
}

void CGovernanceVote::Relay(CConnman& connman) const
{
    if (!governance::IsMasternodeSyncFinished()) {
        LogPrintCategory("gobject", "CGovernanceVote::Relay -- won't relay until fully synced\n");
        return;
    }
    connman.AnnounceInventory(CInv(MSG_GOVERNANCE_OBJECT_VOTE, ComputeHash()), MIN_GOVERNANCE_PEER_PROTO_VERSION);
}

std::string CGovernanceVote::ToString() const
{
    return vinMasternode.ToString() + ":" + std::to_string(nTime) + ":" + OutcomeToString(nVoteOutcome) + ":" +
           SignalToString(nVoteSignal);
}

int32_t CGovernanceVote::ConvertVoteSignal(const std::string& strSignal)
{
    if (strSignal == "funding") return VOTE_SIGNAL_FUNDING;
    if (strSignal == "valid") return VOTE_SIGNAL_VALID;
    if (strSignal == "delete") return VOTE_SIGNAL_DELETE;
    if (strSignal == "endorsed") return VOTE_SIGNAL_ENDORSED;
    int32_t nSignal = 0;
    if (!ParseInt32Decimal(strSignal, &nSignal)) {
        LogPrintCategory(nullptr, "CGovernanceVote::ConvertVoteSignal: error : %s\n",
                         FormatToString("\"%s\" is not a decimal 32-bit number", strSignal));
        return VOTE_SIGNAL_NONE;
    }
    // Only the custom codes can be given by number; the reserved ones cannot.
    if (nSignal < VOTE_SIGNAL_CUSTOM1 || nSignal > VOTE_SIGNAL_CUSTOM20) return VOTE_SIGNAL_NONE;
    return nSignal;
}

int32_t CGovernanceVote::ConvertVoteOutcome(const std::string& strOutcome)
{
    if (strOutcome == "yes") return VOTE_OUTCOME_YES;
    if (strOutcome == "no") return VOTE_OUTCOME_NO;
    if (strOutcome == "abstain") return VOTE_OUTCOME_ABSTAIN;
    return VOTE_OUTCOME_NONE;
}

std::string CGovernanceVote::SignalToString(int32_t nSignal)
{
    switch (nSignal) {
    case VOTE_SIGNAL_FUNDING: return "FUNDING";
    case VOTE_SIGNAL_VALID: return "VALID";
    case VOTE_SIGNAL_DELETE: return "DELETE";
    case VOTE_SIGNAL_ENDORSED: return "ENDORSED";
    default: break;
    }
    if (nSignal >= VOTE_SIGNAL_NOOP1 && nSignal <= VOTE_SIGNAL_NOOP11) {
        return "NOOP" + std::to_string(nSignal - VOTE_SIGNAL_NOOP1 + 1);
    }
    if (nSignal >= VOTE_SIGNAL_CUSTOM1 && nSignal <= VOTE_SIGNAL_CUSTOM20) {
        return "CUSTOM" + std::to_string(nSignal - VOTE_SIGNAL_CUSTOM1 + 1);
    }
    return "NONE";
}

std::string CGovernanceVote::OutcomeToString(int32_t nOutcome)
{
    switch (nOutcome) {
    case VOTE_OUTCOME_NONE: return "NONE";
    case VOTE_OUTCOME_YES: return "YES";
    case VOTE_OUTCOME_NO: return "NO";
    case VOTE_OUTCOME_ABSTAIN: return "ABSTAIN";
    default: return "error";
    }
}

bool operator<(const CGovernanceVote& a, const CGovernanceVote& b)
{
    const CTxIn& ia = a.vinMasternode;
    const CTxIn& ib = b.vinMasternode;
    if (ia.prevout.hash != ib.prevout.hash) return ia.prevout.hash < ib.prevout.hash;
    if (ia.prevout.n != ib.prevout.n) return ia.prevout.n < ib.prevout.n;
    if (ia.scriptSig != ib.scriptSig) {
        // Bytewise, a proper prefix first.
        return std::lexicographical_compare(ia.scriptSig.begin(), ia.scriptSig.end(), ib.scriptSig.begin(),
                                            ib.scriptSig.end());
    }
    return std::tie(ia.nSequence, a.nParentHash, a.nVoteOutcome, a.nVoteSignal, a.nTime) <
           std::tie(ib.nSequence, b.nParentHash, b.nVoteOutcome, b.nVoteSignal, b.nTime);
}

/*
 * Checks transactions that ask for an instant lock, signs and checks masternode votes on their
 * inputs, and gathers those votes until the lock is ready. Voting works per input: each vote names
 * one transaction, one outpoint it spends and one masternode. A candidate keeps a vote set for
 * each outpoint, which must be added before votes for it are accepted, and is ready once each set
 * is. Votes and candidates carry a mined height and a creation time, which drive two separate
 * tests for age.
 */
#include <zaplock/txlock.h>

#include <consensus/chainparams.h>
#include <consensus/subsidy.h>
#include <key/messagesigner.h>
#include <net/net.h>
#include <net/protocol.h>
#include <node/txverify.h>
#include <node/chainstate.h>
#include <primitives/coinvalue.h>
#include <primitives/hash.h>
#include <primitives/streams.h>
#include <spork/spork.h>
#include <storage/coinentry.h>
#include <util/logging.h>
#include <util/time.h>
#include <zaplock/zaplockview.h>

#include <algorithm>
#include <stdexcept>

namespace {
// A height of -1 means not mined, and such an entry does not expire by depth however far the chain
// grows. The comparison is strict: mined at 100 with a keep depth of 24, it is kept at height 124
// and expires at 125.
bool IsExpired(int32_t nMinedHeight, int nHeightNow)
{
    return nMinedHeight != -1 && nHeightNow - nMinedHeight > Params().ZaplockKeepDepth();
}
} // namespace

// ---- CTxLockRequest ---------------------------------------------------------------------------

bool CTxLockRequest::IsValid() const
{
    if (vout.empty()) return false;

    // Exceeding the input count is only logged; the request can still be valid.
    if (vin.size() > ZAPLOCK_WARN_INPUTS) {
        LogPrintCategory("zaplock", "CTxLockRequest::IsValid -- WARNING: Too many inputs: tx=%s", ToString());
    }

    // Held to the end of the function, so that the finality test, the height and the coin lookups
    // all see the same chain state.
    LockGuard<RecursiveMutex> lock(g_chainLock);
    if (!IsFinalForNextBlock(*this, chainActive.Tip())) {
        LogPrintCategory("zaplock", "CTxLockRequest::IsValid -- Transaction is not final: tx=%s", ToString());
        return false;
    }

    const int nChainHeight = chainActive.Height();
    CAmount nValueIn = 0;
    for (const CTxIn& in : vin) {
        CCoinsEntry coins;
        if (!GetUnspentCoins(in.prevout, coins)) {
            LogPrintCategory("zaplock", "CTxLockRequest::IsValid -- Failed to find UTXO %s\n", in.prevout.ToHashIndexString());
            return false;
        }
        // Age is counted as of the next block: with the tip at 100, a coin from height 96 has age
        // 100 + 1 - 96 = 5. The required age scales with the block spacing ratio at the current
        // height.
        const int nTxAge = nChainHeight + 1 - coins.nTxHeight;
        const int nConfirmationsRequired =
            static_cast<int>(GetBlockSpacingRatioAtHeight(nChainHeight)) * ZAPLOCK_CONFIRMATIONS - 1;
        if (nTxAge < nConfirmationsRequired) {
            LogPrintCategory("zaplock",
                             "CTxLockRequest::IsValid -- outpoint %s too new: nTxAge=%d, nConfirmationsRequired=%d, txid=%s\n",
                             in.prevout.ToHashIndexString(), nTxAge, nConfirmationsRequired, GetHash().ToString());
            return false;
        }
        const CTxOut& prev = coins.vout[in.prevout.n];
        if (CountsAsLockValue(prev)) {
            // The single value is tested before the sum, so the addition works on two amounts
            // already in the money range and cannot overflow. Outputs that CountsAsLockValue turns
            // down add nothing to nValueIn, and so count neither toward the spork limit nor toward
            // the fee.
            if (!IsValidCoinAmount(prev.nValue) || !IsValidCoinAmount(nValueIn + prev.nValue)) return false;
            nValueIn += prev.nValue;
        }
    }

    // A spork value beyond the money range cannot be exceeded; the product would overflow.
    const int64_t nMaxCoins = g_sporkManager.GetSporkValue(SPORK_5_ZAPLOCK_MAX_VALUE);
    if (nMaxCoins <= MAX_MONEY / ZELLS_PER_COIN && nValueIn > nMaxCoins * ZELLS_PER_COIN) {
        LogPrintCategory("zaplock", "CTxLockRequest::IsValid -- Transaction value too high: nValueIn=%d, tx=%s", nValueIn,
                         ToString());
        return false;
    }

    CAmount nValueOut = 0;
    // GetValueOut reports bad output amounts by throwing; here that becomes an ordinary rejection.
    try {
        nValueOut = GetValueOut();
    } catch (const std::runtime_error&) {
        return false;
    }
    if (nValueIn - nValueOut < RequiredFee()) {
        LogPrintCategory("zaplock", "CTxLockRequest::IsValid -- did not include enough fees in transaction: fees=%d, tx=%s",
                         nValueIn - nValueOut, ToString());
        return false;
    }
    return true;
}

// The fee grows with the number of inputs, with a floor of one: three inputs need three times the
// input fee, and none still needs one. The rate depends on whether the fee deployment is active at
// the time of the call.
CAmount CTxLockRequest::RequiredFee() const
{
    const CAmount nFee = zaplockview::IsFeeDeploymentActive() ? ZAPLOCK_INPUT_FEE_DEPLOYED : ZAPLOCK_INPUT_FEE;
    return std::max<CAmount>(static_cast<CAmount>(vin.size()), 1) * nFee;
}

// A default-constructed request hashes like an empty CTransaction, which is how a lookup result
// that was never filled in is recognised. The empty hash is computed once, on the first call.
bool CTxLockRequest::IsSet() const
{
    static const uint256 emptyHash = CTransaction().GetHash();
    return GetHash() != emptyHash;
}

// ---- CTxLockVote -----------------------------------------------------------------------------

CTxLockVote::CTxLockVote() : nCreatedTime(GetTime()) {}

CTxLockVote::CTxLockVote(const uint256& txHashIn, const COutPoint& outpointIn, const COutPoint& masternodeOutpointIn)
    : txHash(txHashIn), outpoint(outpointIn), masternodeOutpoint(masternodeOutpointIn), nCreatedTime(GetTime())
{
}

// Covers only the transaction, the outpoint and the masternode. The signature and the local
// creation time are left out, so nodes that hold the same vote announce it under the same
// inventory hash.
uint256 CTxLockVote::GetHash() const
{
    CDataStream s(SER_GETHASH, ZAPLOCK_MIN_PROTOCOL);
    s << txHash << outpoint << masternodeOutpoint;
    return DoubleSha256(s.begin(), s.end());
}

// Sign and CheckSignature must build the same text, so any change here invalidates signatures from
// nodes that use the old form. The masternode is not part of the text; it enters through the
// public key looked up for it.
std::string CTxLockVote::GetSignedText() const
{
    return txHash.ToString() + outpoint.ToHashIndexString();
}

// The fresh signature is verified against the local public key before success is reported, which
// catches a key pair that does not match. vchSig is already written by then, so rely on the return
// value.
bool CTxLockVote::Sign()
{
    COutPoint localOutpoint;
    CKey key;
    CPubKey pubKey;
    if (!zaplockview::GetLocalMasternode(localOutpoint, key, pubKey) ||
        !CMessageSignature::SignMessage(GetSignedText(), vchSig, key)) {
        LogPrintCategory(nullptr, "CTxLockVote::Sign -- SignMessage() failed\n");
        return false;
    }
    std::string strError;
    if (!CMessageSignature::VerifyMessage(pubKey, vchSig, GetSignedText(), strError)) {
        LogPrintCategory(nullptr, "CTxLockVote::Sign -- VerifyMessage() failed, error: %s\n", strError);
        return false;
    }
    return true;
}

bool CTxLockVote::CheckSignature() const
{
    CPubKey pubKey;
    if (!zaplockview::LookupMasternodeKey(masternodeOutpoint, pubKey)) {
        LogPrintCategory(nullptr, "CTxLockVote::CheckSignature -- Unknown Masternode: masternode=%s\n",
                         masternodeOutpoint.ToString());
        return false;
    }
    std::string strError;
    if (!CMessageSignature::VerifyMessage(pubKey, vchSig, GetSignedText(), strError)) {
        LogPrintCategory(nullptr, "CTxLockVote::CheckSignature -- VerifyMessage() failed, error: %s\n", strError);
        return false;
    }
    return true;
}

// The signature is checked last, after the masternode, coin and rank tests. pfBadSignature is
// cleared first and set only when CheckSignature fails, letting the caller tell that case from
// other rejections. Without connman, an unknown masternode is rejected but not asked for.
bool CTxLockVote::IsValid(CNode* pnode, CConnman* connman, bool* pfBadSignature) const
{
    if (pfBadSignature) *pfBadSignature = false;
    const std::string strMasternode = masternodeOutpoint.ToHashIndexString();
    if (!zaplockview::HasMasternode(masternodeOutpoint)) {
        LogPrintCategory("zaplock", "CTxLockVote::IsValid -- Unknown masternode %s\n", strMasternode);
        if (connman) zaplockview::AskForMasternode(pnode, masternodeOutpoint, *connman);
        return false;
    }

    const int nCoinsHeight = GetUnspentHeight(outpoint);
    if (nCoinsHeight < 0) {
        LogPrintCategory("zaplock", "CTxLockVote::IsValid -- Failed to find UTXO %s\n", outpoint.ToHashIndexString());
        return false;
    }

    // The rank is taken at a height derived from the coin, not from the tip, so the voters for an
    // outpoint do not shift as new blocks arrive. A rank equal to ZAPLOCK_VOTERS still passes.
    int nRank = 0;
    if (!zaplockview::GetMasternodeRank(masternodeOutpoint, nCoinsHeight + ZAPLOCK_RANK_HEIGHT_OFFSET, ZAPLOCK_MIN_PROTOCOL,
                                        nRank)) {
        LogPrintCategory("zaplock", "CTxLockVote::IsValid -- Can't calculate rank for masternode %s\n", strMasternode);
        return false;
    }
    LogPrintCategory("zaplock", "CTxLockVote::IsValid -- Masternode %s, rank=%d\n", strMasternode, nRank);
    if (nRank > ZAPLOCK_VOTERS) {
        LogPrintCategory("zaplock", "CTxLockVote::IsValid -- Masternode %s is not in the top %d (%d), vote hash=%s\n",
                         strMasternode, ZAPLOCK_VOTERS, nRank, GetHash().ToString());
        return false;
    }
    if (!CheckSignature()) {
        LogPrintCategory(nullptr, "CTxLockVote::IsValid -- Signature invalid\n");
        if (pfBadSignature) *pfBadSignature = true;
        return false;
    }
    return true;
}

void CTxLockVote::Relay(CConnman& connman) const
{
    connman.AnnounceInventory(CInv(MSG_TXLOCK_VOTE, GetHash()), ZAPLOCK_MIN_PROTOCOL);
}

bool CTxLockVote::IsExpiredAt(int nHeightNow) const
{
    return IsExpired(nHeight, nHeightNow);
}

// Measured from when this object was constructed, by the local clock, and independent of the mined
// height.
bool CTxLockVote::IsPastLockTimeout() const
{
    return GetTime() - nCreatedTime > ZAPLOCK_VOTE_TIMEOUT;
}

// ---- COutPointVotes ----------------------------------------------------------------------------

bool COutPointVotes::AddMasternodeVote(const CTxLockVote& vote)
{
    // One vote per masternode: emplace keeps the first, and a repeat returns false.
    return votesByMasternode.emplace(vote.masternodeOutpoint, vote).second;
}

bool COutPointVotes::HasVoteFrom(const COutPoint& masternodeOutpoint) const
{
    return votesByMasternode.count(masternodeOutpoint) != 0;
}

std::vector<CTxLockVote> COutPointVotes::ListVotes() const
{
    std::vector<CTxLockVote> votes;
    votes.reserve(votesByMasternode.size());
    for (const auto& entry : votesByMasternode) votes.push_back(entry.second);
    return votes;
}

// ---- CTxLockCandidate --------------------------------------------------------------------------

CTxLockCandidate::CTxLockCandidate() : nCreatedTime(GetTime()) {}

CTxLockCandidate::CTxLockCandidate(const CTxLockRequest& requestIn) : nCreatedTime(GetTime()), request(requestIn) {}

void CTxLockCandidate::AddOutpoint(const COutPoint& outpoint)
{
    // Adding an outpoint again leaves its existing entry and collected votes untouched.
    inputVotes.emplace(outpoint, COutPointVotes(outpoint));
}

bool CTxLockCandidate::AddMasternodeVote(const CTxLockVote& vote)
{
    auto it = inputVotes.find(vote.outpoint);
    if (it == inputVotes.end()) return false;
    return it->second.AddMasternodeVote(vote);
}

bool CTxLockCandidate::AreAllOutpointsReady() const
{
    // Without this test the loop would find nothing unready and report a candidate with no
    // outpoints as ready.
    if (inputVotes.empty()) return false;
    for (const auto& entry : inputVotes) {
        if (!entry.second.IsReady()) return false;
    }
    return true;
}

bool CTxLockCandidate::HasVoteFrom(const COutPoint& outpoint, const COutPoint& masternodeOutpoint) const
{
    auto it = inputVotes.find(outpoint);
    return it != inputVotes.end() && it->second.HasVoteFrom(masternodeOutpoint);
}

// Sums over the inputs, so a masternode that voted on two of them counts twice: sets of 6 and 4
// votes give 10.
int CTxLockCandidate::CountValidVotes() const
{
    int n = 0;
    for (const auto& entry : inputVotes) n += entry.second.CountVotes();
    return n;
}

bool CTxLockCandidate::IsExpiredAt(int nHeightNow) const
{
    return IsExpired(nHeight, nHeightNow);
}

bool CTxLockCandidate::IsPastLockTimeout() const
{
    return GetTime() - nCreatedTime > ZAPLOCK_VOTE_TIMEOUT;
}

// Only sets the flag; the votes collected so far stay, and an outpoint outside this candidate is
// ignored.
void CTxLockCandidate::MarkOutpointConflicted(const COutPoint& outpoint)
{
    auto it = inputVotes.find(outpoint);
    if (it != inputVotes.end()) it->second.fConflicted = true;
}

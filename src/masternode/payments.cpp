#include <masternode/payments.h>

#include <consensus/subsidy.h>
#include <key/base58.h>
#include <masternode/paymenthooks.h>
#include <node/validation.h>
#include <script/standard.h>
#include <storage/flatfilecache.h>
#include <util/logging.h>

#include <algorithm>
#include <set>

RecursiveMutex CMasternodeBlockPayees::cs_payeeList;

CMasternodePayments g_masternodePayments;

namespace {

std::string PayeeAddressText(const CScript& script)
{
    CTxDestination dest;
    ExtractScriptDestination(script, dest);
    return CBase58Address(dest).ToString();
}

} // namespace

// ---- Payee records ---------------------------------------------------------------------------

void CMasternodeBlockPayees::AddVote(const CMasternodePaymentVote& vote)
{
    LockGuard<RecursiveMutex> lock(cs_payeeList);
    auto tally = std::find_if(vPayeeTallies.begin(), vPayeeTallies.end(),
                              [&](const CMasternodePayeeTally& t) { return t.scriptPubKey == vote.payee; });
    if (tally == vPayeeTallies.end()) {
        vPayeeTallies.emplace_back();
        tally = std::prev(vPayeeTallies.end());
        tally->scriptPubKey = vote.payee;
    }
    tally->vVoteHashes.resize(tally->vVoteHashes.size() + 1);
    tally->vVoteHashes.back() = vote.GetHash();
}

bool CMasternodeBlockPayees::GetBestPayee(CScript& payeeRet) const
{
    LockGuard<RecursiveMutex> lock(cs_payeeList);
    if (vPayeeTallies.empty()) {
        LogPrintCategory("mnpayments", "CMasternodeBlockPayees::GetBestPayee -- ERROR: couldn't find any payee\n");
        return false;
    }
    int nVotes = -1;
    for (const CMasternodePayeeTally& tally : vPayeeTallies) {
        if (tally.GetVoteCount() > nVotes) {
            payeeRet = tally.scriptPubKey;
            nVotes = tally.GetVoteCount();
        }
    }
    return true;
}

bool CMasternodeBlockPayees::HasPayeeWithVotes(const CScript& payee, int nVotesReq) const
{
    LockGuard<RecursiveMutex> lock(cs_payeeList);
    for (const CMasternodePayeeTally& tally : vPayeeTallies) {
        if (tally.GetVoteCount() >= nVotesReq && tally.scriptPubKey == payee) return true;
    }
    LogPrintCategory("mnpayments", "CMasternodeBlockPayees::HasPayeeWithVotes -- ERROR: couldn't find any payee with %d+ votes\n",
                     nVotesReq);
    return false;
}

bool CMasternodeBlockPayees::IsTransactionValid(const CTransaction& txNew) const
{
    LockGuard<RecursiveMutex> lock(cs_payeeList);
    const CAmount nMasternodePayment = GetMasternodePaymentAmount(nBlockHeight, txNew.GetValueOut(false));

    int nMaxSignatures = 0;
    for (const CMasternodePayeeTally& tally : vPayeeTallies) nMaxSignatures = std::max(nMaxSignatures, tally.GetVoteCount());
    // Until some payee has enough votes, any coinbase is accepted.
    if (nMaxSignatures < MN_PAYMENT_VOTES_REQUIRED) return true;

    std::string strPayeesPossible;
    for (const CMasternodePayeeTally& tally : vPayeeTallies) {
        if (tally.GetVoteCount() < MN_PAYMENT_VOTES_REQUIRED) continue;
        for (const CTxOut& txout : txNew.vout) {
            if (txout.scriptPubKey == tally.scriptPubKey && txout.nValue == nMasternodePayment) {
                LogPrintCategory("mnpayments", "CMasternodeBlockPayees::IsTransactionValid -- Found required payment\n");
                return true;
            }
        }
        const std::string address = PayeeAddressText(tally.scriptPubKey);
        strPayeesPossible += strPayeesPossible.empty() ? address : "," + address;
    }
    WriteDebugLog(FormatToString(
        "CMasternodeBlockPayees::IsTransactionValid -- ERROR: Missing required payment, possible payees: '%s', amount: %f VESK\n",
        strPayeesPossible, static_cast<float>(nMasternodePayment) / 100000000.0f));
    return false;
}

std::string CMasternodeBlockPayees::GetRequiredPaymentsString() const
{
    LockGuard<RecursiveMutex> lock(cs_payeeList);
    std::string strRequiredPayments = "Unknown";
    bool fFirst = true;
    for (const CMasternodePayeeTally& tally : vPayeeTallies) {
        const std::string entry = PayeeAddressText(tally.scriptPubKey) + ":" + std::to_string(tally.GetVoteCount());
        strRequiredPayments = fFirst ? entry : strRequiredPayments + ", " + entry;
        fFirst = false;
    }
    return strRequiredPayments;
}

// ---- The store -------------------------------------------------------------------------------

CMasternodePayments::CMasternodePayments()
    : blockHashLookup([](uint256& hash, int nHeight) { return GetBlockHashAtHeight(hash, nHeight); })
{
}

bool CMasternodePayments::AddPaymentVote(const CMasternodePaymentVote& vote)
{
    uint256 blockHash;
    if (!blockHashLookup || !blockHashLookup(blockHash, vote.nBlockHeight - 101)) return false;

    const uint256 hash = vote.GetHash();
    if (HasSignedVote(hash)) return false;

    LockGuard<RecursiveMutex> lockHeights(cs_payeeHeights);
    LockGuard<RecursiveMutex> lockVotes(cs_paymentVotes);
    mapVotesByHash[hash] = vote;
    auto it = mapPayeesByHeight.find(vote.nBlockHeight);
    if (it == mapPayeesByHeight.end()) {
        it = mapPayeesByHeight.emplace(vote.nBlockHeight, CMasternodeBlockPayees(vote.nBlockHeight)).first;
    }
    it->second.AddVote(vote);
    return true;
}

bool CMasternodePayments::HasSignedVote(const uint256& hashIn) const
{
    LockGuard<RecursiveMutex> lock(cs_paymentVotes);
    const auto it = mapVotesByHash.find(hashIn);
    return it != mapVotesByHash.end() && it->second.HasSignature();
}

bool CMasternodePayments::RecordVoteHeight(const COutPoint& outpoint, int nBlockHeight)
{
    LockGuard<RecursiveMutex> lock(cs_paymentVotes);
    const auto it = mapLastVoteHeight.find(outpoint);
    if (it != mapLastVoteHeight.end()) {
        if (it->second == nBlockHeight) return false;
        it->second = nBlockHeight;
        return true;
    }
    mapLastVoteHeight.emplace(outpoint, nBlockHeight);
    return true;
}

bool CMasternodePayments::GetBlockPayee(int nBlockHeight, CScript& payeeRet) const
{
    LockGuard<RecursiveMutex> lock(cs_payeeHeights);
    const auto it = mapPayeesByHeight.find(nBlockHeight);
    return it != mapPayeesByHeight.end() && it->second.GetBestPayee(payeeRet);
}

bool CMasternodePayments::IsPayeeQueued(const CPaymentMasternodeInfo& mnInfo, int nSkipHeight) const
{
    LockGuard<RecursiveMutex> lock(cs_payeeHeights);
    if (!payhooks::IsMasternodeListSynced()) return false;
    const CScript mnpayee = BuildScriptForDestination(mnInfo.pubKeyCollateralAddress.GetID());
    const int nStart = nCachedBlockHeight;
    for (int h = nStart; h <= nStart + 8; h++) {
        if (h == nSkipHeight) continue;
        const auto it = mapPayeesByHeight.find(h);
        CScript payee;
        if (it != mapPayeesByHeight.end() && it->second.GetBestPayee(payee) && payee == mnpayee) return true;
    }
    return false;
}

bool CMasternodePayments::IsTransactionValid(const CTransaction& txNew, int nBlockHeight) const
{
    LockGuard<RecursiveMutex> lock(cs_payeeHeights);
    const auto it = mapPayeesByHeight.find(nBlockHeight);
    return it == mapPayeesByHeight.end() || it->second.IsTransactionValid(txNew);
}

std::string CMasternodePayments::GetRequiredPaymentsString(int nBlockHeight) const
{
    LockGuard<RecursiveMutex> lock(cs_payeeHeights);
    const auto it = mapPayeesByHeight.find(nBlockHeight);
    return it == mapPayeesByHeight.end() ? std::string("Unknown") : it->second.GetRequiredPaymentsString();
}

int CMasternodePayments::GetStorageDepth() const
{
    const float fScaled = static_cast<float>(payhooks::MasternodeCount()) * nStorageFactor;
    return std::max(static_cast<int>(fScaled), nMinStoredBlocks);
}

bool CMasternodePayments::HasEnoughPayeeData() const
{
    const int nDepth = GetStorageDepth();
    LockGuard<RecursiveMutex> lock(cs_payeeHeights);
    const size_t nRecords = mapPayeesByHeight.size();
    return nRecords > static_cast<size_t>(nDepth) && static_cast<float>(nRecords) > static_cast<float>(nDepth) * 8.0f;
}

void CMasternodePayments::CheckAndRemove()
{
    if (!payhooks::IsBlockchainSynced()) return;
    {
        LockGuard<RecursiveMutex> lockHeights(cs_payeeHeights);
        LockGuard<RecursiveMutex> lockVotes(cs_paymentVotes);
        const int nLimit = GetStorageDepth();
        const int nCached = nCachedBlockHeight;
        for (auto it = mapVotesByHash.begin(); it != mapVotesByHash.end();) {
            const int nHeight = it->second.nBlockHeight;
            if (nCached - nHeight > nLimit) {
                LogPrintCategory("mnpayments", "CMasternodePayments::CheckAndRemove -- Removing old Masternode payment: nBlockHeight=%d\n",
                                 nHeight);
                mapPayeesByHeight.erase(nHeight);
                it = mapVotesByHash.erase(it);
            } else {
                ++it;
            }
        }
    }
    WriteDebugLog(FormatToString("CMasternodePayments::CheckAndRemove -- %s\n", ToString()));
}

int CMasternodePayments::DropUnbackedTallyHashes()
{
    LockGuard<RecursiveMutex> lockHeights(cs_payeeHeights);
    LockGuard<RecursiveMutex> lockVotes(cs_paymentVotes);
    LockGuard<RecursiveMutex> lockList(CMasternodeBlockPayees::cs_payeeList);
    int nDropped = 0;
    for (auto rec = mapPayeesByHeight.begin(); rec != mapPayeesByHeight.end();) {
        const int nHeight = rec->first;
        std::vector<CMasternodePayeeTally>& tallies = rec->second.vPayeeTallies;
        // A record stored under another height than its own cannot be trusted as a whole.
        if (rec->second.nBlockHeight != nHeight) {
            for (const CMasternodePayeeTally& tally : tallies) nDropped += tally.GetVoteCount();
            tallies.clear();
        }
        std::set<uint256> seen;
        for (CMasternodePayeeTally& tally : tallies) {
            std::vector<uint256> kept;
            for (const uint256& hash : tally.vVoteHashes) {
                const auto vote = mapVotesByHash.find(hash);
                const bool fBacked = vote != mapVotesByHash.end() && vote->second.HasSignature() &&
                                     vote->second.nBlockHeight == nHeight && vote->second.payee == tally.scriptPubKey &&
                                     seen.insert(hash).second;
                if (fBacked) kept.push_back(hash);
            }
            nDropped += static_cast<int>(tally.vVoteHashes.size() - kept.size());
            tally.vVoteHashes.swap(kept);
        }
        tallies.erase(std::remove_if(tallies.begin(), tallies.end(),
                                     [](const CMasternodePayeeTally& tally) { return tally.vVoteHashes.empty(); }),
                      tallies.end());
        rec = tallies.empty() ? mapPayeesByHeight.erase(rec) : std::next(rec);
    }
    if (nDropped > 0) {
        WriteDebugLog(FormatToString("CMasternodePayments::DropUnbackedTallyHashes -- dropped %d vote hashes without a stored signed vote\n",
                                     nDropped));
    }
    return nDropped;
}

void CMasternodePayments::Clear()
{
    LockGuard<RecursiveMutex> lockHeights(cs_payeeHeights);
    LockGuard<RecursiveMutex> lockVotes(cs_paymentVotes);
    mapVotesByHash.clear();
    mapPayeesByHeight.clear();
    mapLastVoteHeight.clear();
    mapMissedVotes.clear();
}

std::string CMasternodePayments::ToString() const
{
    LockGuard<RecursiveMutex> lockHeights(cs_payeeHeights);
    LockGuard<RecursiveMutex> lockVotes(cs_paymentVotes);
    return "Votes: " + std::to_string(mapVotesByHash.size()) + ", Blocks: " + std::to_string(mapPayeesByHeight.size());
}

void CMasternodePayments::FillBlockPayee(CMutableTransaction& txNew, int nBlockHeight, CAmount blockReward,
                                         CTxOut& txoutMasternodeRet) const
{
    txoutMasternodeRet = CTxOut();
    if (txNew.vout.empty()) return;

    CScript payee;
    if (!GetBlockPayee(nBlockHeight, payee)) {
        // No votes for this height: pay the masternode the list would elect next.
        int nCount = 0;
        CPaymentMasternodeInfo mnInfo;
        if (!payhooks::GetNextMasternodeInQueue(nBlockHeight, true, nCount, mnInfo)) {
            WriteDebugLog("CMasternodePayments::FillBlockPayee -- Failed to detect masternode to pay\n");
            return;
        }
        payee = BuildScriptForDestination(mnInfo.pubKeyCollateralAddress.GetID());
    }

    const CAmount nMasternodePayment = GetMasternodePaymentAmount(nBlockHeight, blockReward);
    txNew.vout[0].nValue -= nMasternodePayment;
    txoutMasternodeRet = CTxOut(nMasternodePayment, payee, 0);
    txNew.vout.push_back(txoutMasternodeRet);
}

std::string GetRequiredPaymentsString(int nBlockHeight)
{
    if (payhooks::IsSuperblockTriggered(nBlockHeight)) return payhooks::GetSuperblockPaymentsString(nBlockHeight);
    return g_masternodePayments.GetRequiredPaymentsString(nBlockHeight);
}

// ---- The cache file --------------------------------------------------------------------------

namespace {

CFlatFileCache<CMasternodePayments> PaymentsCacheFile()
{
    return CFlatFileCache<CMasternodePayments>("mnpayments.dat", "magicMasternodePaymentsCache", [](CMasternodePayments& payments) {
        payments.DropUnbackedTallyHashes();
        payments.CheckAndRemove();
    });
}

} // namespace

bool LoadMasternodePaymentsCache()
{
    return PaymentsCacheFile().Load(g_masternodePayments);
}

bool DumpMasternodePaymentsCache()
{
    return PaymentsCacheFile().Dump(g_masternodePayments);
}

/*
 * Collects masternode payment votes, tallies them by height and payee, and uses the tallies to
 * fill, check and describe the masternode payment of a block. A vote comes from ProcessBlock on a
 * voting masternode or from a peer through HandleMessage and ProcessVote; both end in
 * AddPaymentVote, which stores the vote by hash and adds that hash to the record of its height. A
 * new tip drives the node's own voting, while the Sync and inventory methods exchange votes with
 * peers. Where several locks are held they are taken in the order g_chainLock, cs_payeeHeights,
 * cs_paymentVotes, cs_payeeList. The store is saved to and loaded from a cache file.
 */
#include <masternode/payments.h>

#include <consensus/forkconsensus.h>
#include <consensus/subsidy.h>
#include <key/base58.h>
#include <masternode/paymenthooks.h>
#include <masternode/sync.h>
#include <net/fulfilled.h>
#include <p2p/getdata.h>
#include <p2p/messages.h>
#include <net/net.h>
#include <p2p/peerstate.h>
#include <net/protocol.h>
#include <node/chainstate.h>
#include <primitives/streams.h>
#include <script/standard.h>
#include <storage/flatfilecache.h>
#include <util/logging.h>

#include <algorithm>
#include <set>
#include <utility>

// One lock shared by the records of all heights, not one per record, so code that walks many
// records needs to take it only once.
RecursiveMutex CMasternodeBlockPayees::cs_payeeList;

CMasternodePayments g_masternodePayments;

namespace {

// Used for log lines and the required-payments text; payees are compared by their script, never by
// this text.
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
    // Finds the tally of the voted script or appends a new one, so tallies stand in the order in
    // which their payees got a first vote. GetBestPayee relies on that order for ties. A repeated
    // hash is not looked for here; AddPaymentVote turns away a vote it already holds signed.
    LockGuard<RecursiveMutex> lock(cs_payeeList);
    auto tally = std::find_if(vPayeeTallies.begin(), vPayeeTallies.end(),
                              [&](const CMasternodePayeeTally& t) { return t.scriptPubKey == vote.payee; });
    if (tally == vPayeeTallies.end()) {
        vPayeeTallies.emplace_back();
        tally = std::prev(vPayeeTallies.end());
        tally->scriptPubKey = vote.payee;
    }
    tally->vVoteHashes.resize(tally->vVoteHashes.size() + 1);
    // The tally keeps only the hash. The vote itself lives in mapVotesByHash, and readers that
    // need its signature or voter look it up there.
    tally->vVoteHashes.back() = vote.GetHash();
}

// Picks the payee with the most votes; on false, payeeRet is left as it was.
bool CMasternodeBlockPayees::GetBestPayee(CScript& payeeRet) const
{
    LockGuard<RecursiveMutex> lock(cs_payeeList);
    if (vPayeeTallies.empty()) {
        LogPrintCategory("mnpayments", "CMasternodeBlockPayees::GetBestPayee -- ERROR: couldn't find any payee\n");
        return false;
    }
    // Starting at -1 lets even a tally with 0 votes yield a payee.
    int nVotes = -1;
    for (const CMasternodePayeeTally& tally : vPayeeTallies) {
        // The strict comparison gives a tie to the earlier tally: with counts 3, 5 and 5 the
        // second payee wins.
        if (tally.GetVoteCount() > nVotes) {
            payeeRet = tally.scriptPubKey;
            nVotes = tally.GetVoteCount();
        }
    }
    return true;
}

// Looks for this one payee with at least nVotesReq votes; it need not be the best payee of the
// height.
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
    // The expected payment is derived from the coinbase's own output total, not from a reward
    // handed in by the caller.
    const CAmount nMasternodePayment = GetMasternodePaymentAmount(nBlockHeight, txNew.GetValueOut(false));

    int nMaxSignatures = 0;
    for (const CMasternodePayeeTally& tally : vPayeeTallies) nMaxSignatures = std::max(nMaxSignatures, tally.GetVoteCount());
    // Until some payee has enough votes, any coinbase is accepted.
    if (nMaxSignatures < MN_PAYMENT_VOTES_REQUIRED) return true;

    std::string strPayeesPossible;
    for (const CMasternodePayeeTally& tally : vPayeeTallies) {
        // Every payee with enough votes is acceptable, not only the one with the most. If two
        // payees reach the required count, paying either of them is enough.
        if (tally.GetVoteCount() < MN_PAYMENT_VOTES_REQUIRED) continue;
        for (const CTxOut& txout : txNew.vout) {
            // Script and amount must match in the same output, and the amount exactly; one unit
            // more or less does not count as the payment.
            if (txout.scriptPubKey == tally.scriptPubKey && txout.nValue == nMasternodePayment) {
                LogPrintCategory("mnpayments", "CMasternodeBlockPayees::IsTransactionValid -- Found required payment\n");
                return true;
            }
        }
        const std::string address = PayeeAddressText(tally.scriptPubKey);
        strPayeesPossible += strPayeesPossible.empty() ? address : "," + address;
    }
    // Reached only when no payee with enough votes was paid. The amount is divided into whole
    // coins for the log, so 250000000 is shown as 2.5; the check above uses the integer.
    WriteDebugLog(FormatToString(
        "CMasternodeBlockPayees::IsTransactionValid -- ERROR: Missing required payment, possible payees: '%s', amount: %f VESK\n",
        strPayeesPossible, static_cast<float>(nMasternodePayment) / 100000000.0f));
    return false;
}

// Joins address and vote count of each tally, for example "A:6, B:3", whatever the counts are.
// "Unknown" remains when the record has no tallies.
std::string CMasternodeBlockPayees::GetRequiredPaymentsString() const
{
    LockGuard<RecursiveMutex> lock(cs_payeeList);
    std::string strRequiredPayments = "Unknown";
    // The text starts as "Unknown" and so is never empty; this flag tells the first entry to
    // replace it instead of being appended.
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
    // The block 101 below the voted height must be known: a vote for height 1000 needs block 899.
    // ProcessBlock takes the voters' ranks from the same height. The lookup runs before any store
    // lock is taken, because the chain lock comes first in the lock order.
    if (!blockHashLookup || !blockHashLookup(blockHash, vote.nBlockHeight - 101)) return false;

    const uint256 hash = vote.GetHash();
    // Only a stored vote with a signature blocks the new one; an unsigned entry under the same
    // hash is overwritten below.
    if (HasSignedVote(hash)) return false;

    // Both locks are held across the two inserts, so no reader that takes both finds a vote
    // without its tally entry or the reverse.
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

// An entry stored without a signature is reported as absent.
bool CMasternodePayments::HasSignedVote(const uint256& hashIn) const
{
    LockGuard<RecursiveMutex> lock(cs_paymentVotes);
    const auto it = mapVotesByHash.find(hashIn);
    return it != mapVotesByHash.end() && it->second.HasSignature();
}

// Keeps one height per masternode, the last one recorded, and returns false when the same height
// comes again. Calls with 500 and then 501 both return true; a second 501 returns false.
// ProcessVote calls this after the signature check, so that a forged vote cannot use up the turn.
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

// False when the height has no record or its record has no tallies; payeeRet is then unchanged.
bool CMasternodePayments::GetBlockPayee(int nBlockHeight, CScript& payeeRet) const
{
    LockGuard<RecursiveMutex> lock(cs_payeeHeights);
    const auto it = mapPayeesByHeight.find(nBlockHeight);
    return it != mapPayeesByHeight.end() && it->second.GetBestPayee(payeeRet);
}

bool CMasternodePayments::HasPayeeWithVotes(int nBlockHeight, const CScript& payee, int nVotes) const
{
    LockGuard<RecursiveMutex> lock(cs_payeeHeights);
    const auto it = mapPayeesByHeight.find(nBlockHeight);
    return it != mapPayeesByHeight.end() && it->second.HasPayeeWithVotes(payee, nVotes);
}

// Tells whether the masternode already leads the votes for the tip's height or one of the next
// eight. With a cached height of 1000 the heights 1000 to 1008 are looked at, without nSkipHeight.
// Before the list is synced the answer is false.
bool CMasternodePayments::IsPayeeQueued(const CPaymentMasternodeInfo& mnInfo, int nSkipHeight) const
{
    LockGuard<RecursiveMutex> lock(cs_payeeHeights);
    if (!payhooks::IsMasternodeListSynced()) return false;
    const CScript mnpayee = BuildScriptForDestination(mnInfo.pubKeyCollateralAddress.GetID());
    // Read once, so that both ends of the range belong to the same tip even if a new block arrives
    // during the loop.
    const int nStart = nCachedBlockHeight;
    for (int h = nStart; h <= nStart + 8; h++) {
        if (h == nSkipHeight) continue;
        const auto it = mapPayeesByHeight.find(h);
        // Declared inside the loop, so a height without a payee cannot be judged by the script
        // found for an earlier one.
        CScript payee;
        if (it != mapPayeesByHeight.end() && it->second.GetBestPayee(payee) && payee == mnpayee) return true;
    }
    return false;
}

// A height without a record accepts any coinbase, in line with the record's own rule for too few
// votes.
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

// How many blocks back votes are kept: the masternode count times nStorageFactor, cut to a whole
// number, but at least nMinStoredBlocks. With a factor of 1.5, for example, 3001 masternodes give
// 4501. While the count is 0 the minimum applies.
int CMasternodePayments::GetStorageDepth() const
{
    const float fScaled = static_cast<float>(payhooks::MasternodeCount()) * nStorageFactor;
    return std::max(static_cast<int>(fScaled), nMinStoredBlocks);
}

// Counts heights that have a record, whatever their votes. With a storage depth of 5000 it takes
// at least 40001 records, as exactly 8 times the depth is not enough.
bool CMasternodePayments::HasEnoughPayeeData() const
{
    const int nDepth = GetStorageDepth();
    LockGuard<RecursiveMutex> lock(cs_payeeHeights);
    const size_t nRecords = mapPayeesByHeight.size();
    return nRecords > static_cast<size_t>(nDepth) && static_cast<float>(nRecords) > static_cast<float>(nDepth) * 8.0f;
}

void CMasternodePayments::CheckAndRemove()
{
    // Before the blockchain is synced the cached height may lag far behind, so no age is judged
    // yet.
    if (!payhooks::IsBlockchainSynced()) return;
    {
        LockGuard<RecursiveMutex> lockHeights(cs_payeeHeights);
        LockGuard<RecursiveMutex> lockVotes(cs_paymentVotes);
        const int nLimit = GetStorageDepth();
        const int nCached = nCachedBlockHeight;
        for (auto it = mapVotesByHash.begin(); it != mapVotesByHash.end();) {
            const int nHeight = it->second.nBlockHeight;
            // With a cached height of 10000 and a limit of 4000, a vote for 5999 is 4001 blocks
            // old and goes, while one for 6000 stays. Votes for future heights give a negative age
            // and stay.
            if (nCached - nHeight > nLimit) {
                LogPrintCategory("mnpayments", "CMasternodePayments::CheckAndRemove -- Removing old Masternode payment: nBlockHeight=%d\n",
                                 nHeight);
                // Removes the record of the whole height. Its other votes have the same age and
                // fall in the same pass; erasing the height again for them does nothing.
                mapPayeesByHeight.erase(nHeight);
                it = mapVotesByHash.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Called after the block above has released the store locks, since it asks the masternode
    // list.
    DropUnlistedVoters();
    // Runs every minute, also on an idle node: a summary for those who follow the payments.
    LogPrintCategory("mnpayments", "CMasternodePayments::CheckAndRemove -- %s\n", ToString());
}

// Forgets the voting history of masternodes that have left the list; otherwise both maps would
// keep an entry for each one that ever voted or missed a vote. It works in three steps: copy the
// outpoints under the locks, ask the list without them, then erase under the locks again.
void CMasternodePayments::DropUnlistedVoters()
{
    std::set<COutPoint> setVoters;
    {
        LockGuard<RecursiveMutex> lockHeights(cs_payeeHeights);
        LockGuard<RecursiveMutex> lockVotes(cs_paymentVotes);
        for (const auto& item : mapLastVoteHeight) setVoters.insert(item.first);
        for (const auto& item : mapMissedVotes) setVoters.insert(item.first);
    }
    // The list is asked with no store lock held: its lock comes first.
    std::vector<COutPoint> vUnlisted;
    for (const COutPoint& outpoint : setVoters) {
        CPaymentMasternodeInfo info;
        if (!payhooks::LookupMasternode(outpoint, info)) vUnlisted.push_back(outpoint);
    }
    if (vUnlisted.empty()) return;
    LockGuard<RecursiveMutex> lockHeights(cs_payeeHeights);
    LockGuard<RecursiveMutex> lockVotes(cs_paymentVotes);
    // The maps may have changed while the locks were free. Erasing by key is harmless if an entry
    // has already gone.
    for (const COutPoint& outpoint : vUnlisted) {
        mapLastVoteHeight.erase(outpoint);
        mapMissedVotes.erase(outpoint);
    }
}

// Removes votes only and returns how many. Their hashes stay in the tallies until
// DropUnbackedTallyHashes runs, which is why the cache clean-up calls that next.
int CMasternodePayments::DropUnsignedVotes()
{
    LockGuard<RecursiveMutex> lockHeights(cs_payeeHeights);
    LockGuard<RecursiveMutex> lockVotes(cs_paymentVotes);
    int nDropped = 0;
    for (auto it = mapVotesByHash.begin(); it != mapVotesByHash.end();) {
        if (it->second.HasSignature()) {
            ++it;
        } else {
            it = mapVotesByHash.erase(it);
            nDropped++;
        }
    }
    return nDropped;
}

// Makes the tallies agree with the stored votes. A hash stays only if its vote is stored and
// signed, names this height and this payee, and was not already counted for the height. The result
// is the number of hashes removed.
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
        // Shared by all tallies of one height, so a hash repeated within a tally or under two
        // payees counts once.
        std::set<uint256> seen;
        for (CMasternodePayeeTally& tally : tallies) {
            std::vector<uint256> kept;
            for (const uint256& hash : tally.vVoteHashes) {
                const auto vote = mapVotesByHash.find(hash);
                // The insert into seen comes last, so only a hash that passed the other tests is
                // marked. Done earlier, a hash listed first under a wrong payee would block its
                // rightful entry in a later tally.
                const bool fBacked = vote != mapVotesByHash.end() && vote->second.HasSignature() &&
                                     vote->second.nBlockHeight == nHeight && vote->second.payee == tally.scriptPubKey &&
                                     seen.insert(hash).second;
                if (fBacked) kept.push_back(hash);
            }
            // Must run before the swap, while the tally still has its old list: 6 hashes with 4
            // kept adds 2.
            nDropped += static_cast<int>(tally.vVoteHashes.size() - kept.size());
            tally.vVoteHashes.swap(kept);
        }
        tallies.erase(std::remove_if(tallies.begin(), tallies.end(),
                                     [](const CMasternodePayeeTally& tally) { return tally.vVoteHashes.empty(); }),
                      tallies.end());
        // An emptied record is removed, not left behind, because SyncLowDataPaymentBlocks and
        // HaveInventoryItem take the mere presence of a record as data for that height.
        rec = tallies.empty() ? mapPayeesByHeight.erase(rec) : std::next(rec);
    }
    if (nDropped > 0) {
        WriteDebugLog(FormatToString("CMasternodePayments::DropUnbackedTallyHashes -- dropped %d vote hashes without a stored signed vote\n",
                                     nDropped));
    }
    return nDropped;
}

// Empties votes, records, voting history and the failed-vote filter together; nCachedBlockHeight
// keeps its value. The failed-vote set and its queue must be cleared as a pair, since they hold
// the same keys.
void CMasternodePayments::Clear()
{
    LockGuard<RecursiveMutex> lockHeights(cs_payeeHeights);
    LockGuard<RecursiveMutex> lockVotes(cs_paymentVotes);
    mapVotesByHash.clear();
    mapPayeesByHeight.clear();
    mapLastVoteHeight.clear();
    mapMissedVotes.clear();
    setFailedVotes.clear();
    dequeFailedVotes.clear();
}

std::string CMasternodePayments::ToString() const
{
    LockGuard<RecursiveMutex> lockHeights(cs_payeeHeights);
    LockGuard<RecursiveMutex> lockVotes(cs_paymentVotes);
    return "Votes: " + std::to_string(mapVotesByHash.size()) + ", Blocks: " + std::to_string(mapPayeesByHeight.size());
}

// Moves the masternode's share out of the first output into a new last one. The voted payee comes
// first, the list's next choice second. If neither is found, the coinbase stays unchanged and the
// returned output is the empty one set at the start.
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
    // The total paid does not change: with a reward of 100 and a payment of 40 the first output
    // drops to 60 and the new one holds 40. This relies on the first output still carrying the
    // whole reward.
    txNew.vout[0].nValue -= nMasternodePayment;
    txoutMasternodeRet = CTxOut(nMasternodePayment, payee, 0);
    txNew.vout.push_back(txoutMasternodeRet);
}

// A triggered superblock takes the place of the masternode payment, so its text is returned
// without looking at the votes.
std::string GetRequiredPaymentsString(int nBlockHeight)
{
    if (payhooks::IsSuperblockTriggered(nBlockHeight)) return payhooks::GetSuperblockPaymentsString(nBlockHeight);
    return g_masternodePayments.GetRequiredPaymentsString(nBlockHeight);
}

// ---- Voting and vote exchange ----------------------------------------------------------------

namespace {

/** Votes needed in all tallies of a height before its record counts as complete without a winner. */
constexpr int MN_PAYMENT_VOTES_ENOUGH = (MN_PAYMENT_VOTES_REQUIRED + MN_PAYMENT_VOTERS) / 2;

/**
 * The filter key of a received vote: its hash together with the signature it came with and, for
 * a signature that did not verify, the key it was checked against (a newer key may verify it).
 */
uint256 FailedVoteKey(const CMasternodePaymentVote& vote, const CPubKey* pubKeyChecked = nullptr)
{
    // Both kinds of key share setFailedVotes. The one without a public key can be tested before
    // the masternode is looked up; the one with it stops matching once the masternode is listed
    // under another key.
    CHashStream ss(SER_GETHASH, 0);
    ss << vote.GetHash() << vote.vchSig;
    if (pubKeyChecked) ss << *pubKeyChecked;
    return ss.GetHash();
}

} // namespace

// Runs the voting for one new tip. If the lead were 10, a tip at 1000 would check the votes for
// 1009 and then vote for 1010. The height checked is the one voted on at the previous tip, so its
// votes have had about a block's time to arrive.
void CMasternodePayments::UpdatedBlockTip(const CBlockIndex* pindex, CConnman& connman)
{
    if (!pindex) return;
    // Stored before the two calls below, because storage depth, vote ranges and queue checks are
    // measured from this height.
    nCachedBlockHeight = pindex->nHeight;
    LogPrintCategory("mnpayments", "CMasternodePayments::UpdatedBlockTip -- nCachedBlockHeight=%d\n", pindex->nHeight);
    const int nFutureBlock = pindex->nHeight + MN_PAYMENT_VOTE_LEAD;
    CheckPreviousBlockVotes(nFutureBlock - 1);
    ProcessBlock(nFutureBlock, connman);
}

// Casts this node's own vote for a height. True means the vote was signed, stored and relayed;
// false covers both a node that has no vote to give and a step that failed.
bool CMasternodePayments::ProcessBlock(int nBlockHeight, CConnman& connman)
{
    if (fLiteMode || !fRunAsMasternode || !payhooks::IsMasternodeListSynced()) return false;

    COutPoint outpointLocal;
    int nRank = -1;
    if (!payhooks::GetLocalMasternodeOutpoint(outpointLocal) ||
        !payhooks::GetMasternodeRank(outpointLocal, nRank, nBlockHeight - 101, GetMinPaymentProtocol())) {
        LogPrintCategory("mnpayments", "CMasternodePayments::ProcessBlock -- Unknown Masternode\n");
        return false;
    }
    // Rank 1 is the best, so the masternodes ranked 1 to MN_PAYMENT_VOTERS vote, the last one
    // included.
    if (nRank > MN_PAYMENT_VOTERS) {
        LogPrintCategory("mnpayments", "CMasternodePayments::ProcessBlock -- Masternode not in the top %d (%d)\n", MN_PAYMENT_VOTERS, nRank);
        return false;
    }

    LogPrintCategory(nullptr, "CMasternodePayments::ProcessBlock -- Start: nBlockHeight=%d, masternode=%s\n", nBlockHeight,
                     outpointLocal.ToHashIndexString());
    int nCount = 0;
    CPaymentMasternodeInfo mnInfo;
    if (!payhooks::GetNextMasternodeInQueue(nBlockHeight, true, nCount, mnInfo)) {
        LogPrintCategory(nullptr, "CMasternodePayments::ProcessBlock -- ERROR: Failed to find masternode to pay\n");
        return false;
    }
    LogPrintCategory(nullptr, "CMasternodePayments::ProcessBlock -- Masternode found by GetNextMasternodeInQueueForPayment(): %s\n",
                     mnInfo.outpoint.ToHashIndexString());

    const CScript payee = BuildScriptForDestination(mnInfo.pubKeyCollateralAddress.GetID());
    CMasternodePaymentVote vote(CTxIn(outpointLocal, CScript(), 0xFFFFFFFF), nBlockHeight, payee);
    LogPrintCategory(nullptr, "CMasternodePayments::ProcessBlock -- vote: payee=%s, nBlockHeight=%d\n", PayeeAddressText(payee),
                     nBlockHeight);

    LogPrintCategory(nullptr, "CMasternodePayments::ProcessBlock -- Signing vote\n");
    // Signed before it is stored, as an unsigned entry would count as missing in HasSignedVote and
    // would not be served to peers.
    if (!vote.Sign()) return false;

    LogPrintCategory(nullptr, "CMasternodePayments::ProcessBlock -- AddPaymentVote()\n");
    // A false result, as for a vote that is already stored, also ends the relay, so the same vote
    // is not sent out again at this point.
    if (!AddPaymentVote(vote)) return false;
    vote.Relay(connman);
    return true;
}

// Compares the masternodes expected to vote for a height with the votes stored for it, logs the
// outcome and counts the misses.
void CMasternodePayments::CheckPreviousBlockVotes(int nPrevBlockHeight)
{
    if (!payhooks::IsWinnersListSynced()) return;

    std::string strLog = FormatToString("CMasternodePayments::CheckPreviousBlockVotes -- nPrevBlockHeight=%d, expected voting MNs:\n",
                                        nPrevBlockHeight);
    std::vector<std::pair<int, COutPoint>> vRanks;
    // Asked before the store locks are taken, because the masternode list's own lock has to come
    // before them.
    if (!payhooks::GetMasternodeRanks(nPrevBlockHeight - 101, GetMinPaymentProtocol(), vRanks)) {
        strLog += "CMasternodePayments::CheckPreviousBlockVotes -- GetMasternodeRanks failed\n";
        LogPrintCategory("mnpayments", "%s", strLog);
        return;
    }

    LockGuard<RecursiveMutex> lockHeights(cs_payeeHeights);
    LockGuard<RecursiveMutex> lockVotes(cs_paymentVotes);
    LockGuard<RecursiveMutex> lockList(CMasternodeBlockPayees::cs_payeeList);
    const auto record = mapPayeesByHeight.find(nPrevBlockHeight);
    // The list may hold fewer masternodes than there are voter places; with 7 ranks and 10 places
    // only 7 are visited, and the index stays inside the vector.
    const size_t nVoters = std::min(vRanks.size(), static_cast<size_t>(MN_PAYMENT_VOTERS));
    for (size_t i = 0; i < nVoters; i++) {
        const COutPoint& outpoint = vRanks[i].second;
        bool fFound = false;
        CScript payee;
        if (record != mapPayeesByHeight.end()) {
            for (const CMasternodePayeeTally& tally : record->second.vPayeeTallies) {
                for (const uint256& hash : tally.vVoteHashes) {
                    const auto vote = mapVotesByHash.find(hash);
                    if (vote == mapVotesByHash.end()) {
                        strLog += FormatToString("CMasternodePayments::CheckPreviousBlockVotes --   could not find vote %s\n", hash.ToString());
                        continue;
                    }
                    if (vote->second.vinVoter.prevout == outpoint) {
                        payee = vote->second.payee;
                        fFound = true;
                        // Leaves only the loop over this tally's hashes. The remaining tallies are
                        // still searched, so for a voter found under two payees the later one is
                        // logged.
                        break;
                    }
                }
            }
        }
        if (fFound) {
            strLog += FormatToString("CMasternodePayments::CheckPreviousBlockVotes --   %s - voted for %s\n", outpoint.ToHashIndexString(),
                                     PayeeAddressText(payee));
        } else {
            strLog += FormatToString("CMasternodePayments::CheckPreviousBlockVotes --   %s - no vote received\n", outpoint.ToHashIndexString());
            // The first miss creates the entry at 0 and raises it to 1. When the height has no
            // record at all, each expected voter gets a miss.
            mapMissedVotes[outpoint]++;
        }
    }
    strLog += "CMasternodePayments::CheckPreviousBlockVotes -- Masternodes which missed a vote in the past:\n";
    for (const auto& item : mapMissedVotes) {
        strLog += FormatToString("CMasternodePayments::CheckPreviousBlockVotes --   %s: %d\n", item.first.ToHashIndexString(), item.second);
    }
    // The text goes in as an argument, so a percent sign inside it is not taken for a format.
    LogPrintCategory("mnpayments", "%s", strLog);
}

// Handles two messages, a peer's request for the known votes and a single vote, and ignores other
// commands. In lite mode nothing is read.
void CMasternodePayments::HandleMessage(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv, CConnman& connman)
{
    if (fLiteMode) return;

    if (strCommand == NetMsgType::MASTERNODEPAYMENTSYNC) {
        // Until this node has the votes itself it has nothing to answer with.
        if (!payhooks::IsSynced()) return;
        int32_t nCountNeeded = 0;
        vRecv >> nCountNeeded;
        // Tested after the sync check, so a request that arrived too early to be answered does not
        // make the peer's next one a repeat. A repeat gets no votes and costs the peer 20 points.
        if (IsRepeatedRequest(*pfrom, NetMsgType::MASTERNODEPAYMENTSYNC)) {
            LogPrintCategory(nullptr, "MASTERNODEPAYMENTSYNC -- peer already asked me for the list, peer=%d\n", pfrom->nPeerId);
            LockGuard<RecursiveMutex> lock(g_chainLock);
            Misbehaving(pfrom->nPeerId, 20);
            return;
        }
        Sync(pfrom, connman);
        LogPrintCategory(nullptr, "MASTERNODEPAYMENTSYNC -- Sent Masternode payment votes to peer %d\n", pfrom->nPeerId);
        return;
    }

    if (strCommand == NetMsgType::MASTERNODEPAYMENTVOTE) {
        CMasternodePaymentVote vote;
        vRecv >> vote;
        if (pfrom->nPeerVersion < GetMinPaymentProtocol()) return;
        {
            // The request is struck off before the list-sync check below, so it does not stay open
            // when the vote itself is then ignored.
            LockGuard<RecursiveMutex> lock(pfrom->cs_inventoryQueue);
            pfrom->setAskFor.erase(vote.GetHash());
        }
        if (!payhooks::IsMasternodeListSynced()) return;
        ProcessVote(pfrom, vote, connman);
    }
}

// Takes a peer's vote through checks of rising cost: already seen, height range, content, listed
// masternode, signature, one vote per height. Only then is it stored and relayed. A failure that
// cannot heal by itself is put in the failed-vote filter; one that may heal, such as a masternode
// not yet listed, is left out so that the vote can come again.
void CMasternodePayments::ProcessVote(CNode* pfrom, CMasternodePaymentVote& vote, CConnman& connman)
{
    const uint256 nHash = vote.GetHash();
    const int nCached = nCachedBlockHeight;
    const COutPoint& outpoint = vote.vinVoter.prevout;

    // Nothing is stored for a vote before it passed every check: a forged copy that arrives
    // first must not stand in for the real one. A copy that already failed is not checked again.
    bool fSeen = false;
    {
        const uint256 failedKey = FailedVoteKey(vote);
        LockGuard<RecursiveMutex> lock(cs_paymentVotes);
        // The stored votes are searched by hash alone, the failed ones by hash and signature, so a
        // bad signature does not shut out the same vote with a good one.
        fSeen = mapVotesByHash.count(nHash) > 0 || setFailedVotes.count(failedKey) > 0;
    }
    if (fSeen) {
        LogPrintCategory("mnpayments", "MASTERNODEPAYMENTVOTE -- hash=%s, nHeight=%d seen\n", nHash.ToString(), nCached);
        return;
    }

    const int nFirstBlock = nCached - GetStorageDepth();
    // Both ends are allowed. With a cached height of 10000 and a depth of 4000 the range runs from
    // 6000 to 10000 plus MN_PAYMENT_VOTE_MAX_AHEAD.
    if (vote.nBlockHeight < nFirstBlock || vote.nBlockHeight > nCached + MN_PAYMENT_VOTE_MAX_AHEAD) {
        LogPrintCategory("mnpayments", "MASTERNODEPAYMENTVOTE -- vote out of range: nFirstBlock=%d, nBlockHeight=%d, nHeight=%d\n",
                         nFirstBlock, vote.nBlockHeight, nCached);
        // A vote that came too early is taken once the chain has caught up with it.
        if (vote.nBlockHeight < nFirstBlock) RememberFailedVote(FailedVoteKey(vote));
        return;
    }

    std::string strError;
    if (!vote.IsValid(pfrom, nCached, strError, connman)) {
        LogPrintCategory("mnpayments", "MASTERNODEPAYMENTVOTE -- invalid message, error: %s\n", strError);
        // The vote of a masternode not yet listed may become valid once its announcement arrives.
        CPaymentMasternodeInfo info;
        if (payhooks::LookupMasternode(outpoint, info)) RememberFailedVote(FailedVoteKey(vote));
        return;
    }

    CPaymentMasternodeInfo mnInfo;
    if (!payhooks::LookupMasternode(outpoint, mnInfo)) {
        LogPrintCategory(nullptr, "MASTERNODEPAYMENTVOTE -- masternode is missing %s\n", outpoint.ToHashIndexString());
        // Nothing is remembered here, so the vote can be accepted when it is sent again after the
        // announcement has arrived.
        payhooks::AskForMasternode(pfrom, outpoint, connman);
        return;
    }

    // Bound to the key now listed: the same vote and signature are not verified twice against one
    // key, but are checked afresh when the masternode is listed with another.
    const uint256 signatureKey = FailedVoteKey(vote, &mnInfo.pubKeyMasternode);
    bool fFailedBefore = false;
    {
        LockGuard<RecursiveMutex> lock(cs_paymentVotes);
        fFailedBefore = setFailedVotes.count(signatureKey) > 0;
    }
    if (fFailedBefore) {
        LogPrintCategory("mnpayments", "MASTERNODEPAYMENTVOTE -- hash=%s, nHeight=%d seen\n", nHash.ToString(), nCached);
        return;
    }
    int nBanScore = 0;
    if (!vote.CheckSignature(mnInfo.pubKeyMasternode, nCached, nBanScore)) {
        // A score of 0 means the signature did not match but the peer is not blamed. In both cases
        // the announcement is requested, because the listed key may be out of date.
        if (nBanScore != 0) {
            LogPrintCategory(nullptr, "MASTERNODEPAYMENTVOTE -- ERROR: invalid signature\n");
            LockGuard<RecursiveMutex> lock(g_chainLock);
            Misbehaving(pfrom->nPeerId, nBanScore);
        } else {
            LogPrintCategory("mnpayments", "MASTERNODEPAYMENTVOTE -- WARNING: invalid signature\n");
        }
        RememberFailedVote(signatureKey);
        payhooks::AskForMasternode(pfrom, outpoint, connman);
        return;
    }

    // Only a vote the masternode really signed uses up its turn for the height.
    if (!RecordVoteHeight(outpoint, vote.nBlockHeight)) {
        LogPrintCategory(nullptr, "MASTERNODEPAYMENTVOTE -- masternode already voted, masternode=%s\n", outpoint.ToHashIndexString());
        // Stored without the public key, so the next copy is already stopped by the first check of
        // this method.
        RememberFailedVote(FailedVoteKey(vote));
        return;
    }

    LogPrintCategory("mnpayments", "MASTERNODEPAYMENTVOTE -- vote: address=%s, nBlockHeight=%d, nHeight=%d, prevout=%s, hash=%s new\n",
                     PayeeAddressText(vote.payee), vote.nBlockHeight, nCached, outpoint.ToHashIndexString(), nHash.ToString());

    // Only a vote that was newly stored is passed on. Sync progress is reported only for heights
    // below g_nStartVPOSHeight.
    if (AddPaymentVote(vote)) {
        vote.Relay(connman);
        if (vote.nBlockHeight < g_nStartVPOSHeight) payhooks::BumpSyncAssetTime("MASTERNODEPAYMENTVOTE");
    }
}

// Looks for the key without a public key, so a vote remembered only for a failed signature check
// is not found here.
bool CMasternodePayments::IsKnownFailedVote(const CMasternodePaymentVote& vote) const
{
    const uint256 key = FailedVoteKey(vote);
    LockGuard<RecursiveMutex> lock(cs_paymentVotes);
    return setFailedVotes.count(key) > 0;
}

// The set answers lookups and the queue keeps the order of arrival; both hold the same keys.
void CMasternodePayments::RememberFailedVote(const uint256& key)
{
    LockGuard<RecursiveMutex> lock(cs_paymentVotes);
    // A key already present is not queued again. A second copy in the queue would later erase a
    // key from the set while its other copy still stood in the queue.
    if (!setFailedVotes.insert(key).second) return;
    dequeFailedVotes.push_back(key);
    // Holds at most MAX_FAILED_PAYMENT_VOTES keys; one more pushes out the oldest, whose vote
    // would then be checked again if it came back.
    while (dequeFailedVotes.size() > MAX_FAILED_PAYMENT_VOTES) {
        setFailedVotes.erase(dequeFailedVotes.front());
        dequeFailedVotes.pop_front();
    }
}

// Announces to a peer the signed votes for the tip's height and those ahead of it, as inventory
// hashes; the peer then fetches the votes it lacks through ServeInventoryItem.
void CMasternodePayments::Sync(CNode* pnode, CConnman& connman)
{
    LockGuard<RecursiveMutex> lockHeights(cs_payeeHeights);
    if (!payhooks::IsWinnersListSynced()) return;

    LockGuard<RecursiveMutex> lockVotes(cs_paymentVotes);
    LockGuard<RecursiveMutex> lockList(CMasternodeBlockPayees::cs_payeeList);
    int nInvCount = 0;
    const int nCached = nCachedBlockHeight;
    // The upper end is left out: with a cached height of 1000 and 20 blocks ahead, the heights
    // 1000 to 1019 are covered.
    for (int h = nCached; h < nCached + MN_PAYMENT_VOTE_MAX_AHEAD; h++) {
        const auto record = mapPayeesByHeight.find(h);
        if (record == mapPayeesByHeight.end()) continue;
        for (const CMasternodePayeeTally& tally : record->second.vPayeeTallies) {
            for (const uint256& hash : tally.vVoteHashes) {
                const auto vote = mapVotesByHash.find(hash);
                // An unsigned vote is not announced, since ServeInventoryItem would refuse to send
                // it.
                if (vote == mapVotesByHash.end() || !vote->second.HasSignature()) continue;
                pnode->PushInventory(CInv(MSG_MASTERNODE_PAYMENT_VOTE, hash));
                nInvCount++;
            }
        }
    }
    LogPrintCategory(nullptr, "CMasternodePayments::Sync -- Sent %d votes to peer %d\n", nInvCount, pnode->nPeerId);
    // Sent even when the count is 0, so the peer learns that the answer is complete.
    SendTypedMessage(connman, pnode, 0, 0, NetMsgType::SYNCSTATUSCOUNT, int32_t(MASTERNODE_SYNC_MNW), int32_t(nInvCount));
}

// Asks a peer for payment votes by block in two passes: first blocks with no record at all, then
// records with too few votes. Both fill the same list, which is sent each time it reaches
// MAX_PAYMENT_BLOCK_REQUEST; what is left goes out at the end.
void CMasternodePayments::SyncLowDataPaymentBlocks(CNode* pnode, CConnman& connman)
{
    if (!payhooks::IsMasternodeListSynced()) return;

    LockGuard<RecursiveMutex> lockChain(g_chainLock);
    LockGuard<RecursiveMutex> lockHeights(cs_payeeHeights);
    std::vector<CInv> vToFetch;
    const int nLimit = GetStorageDepth();
    const int nCached = nCachedBlockHeight;

    // Walks back from the tip. With a cached height of 1000 and a limit of 100 it visits 1000 down
    // to 901, and ends sooner if the chain is shorter.
    for (const CBlockIndex* pindex = chainActive.Tip(); pindex && nCached - pindex->nHeight < nLimit; pindex = pindex->pprev) {
        if (mapPayeesByHeight.count(pindex->nHeight) > 0) continue;
        vToFetch.emplace_back(MSG_MASTERNODE_PAYMENT_BLOCK, pindex->GetBlockHash());
        if (vToFetch.size() == MAX_PAYMENT_BLOCK_REQUEST) {
            LogPrintCategory(nullptr, "CMasternodePayments::SyncLowDataPaymentBlocks -- asking peer %d for %d blocks\n", pnode->nPeerId,
                             static_cast<int>(MAX_PAYMENT_BLOCK_REQUEST));
            SendInvListMessage(connman, pnode, 0, 0, NetMsgType::GETDATA, vToFetch);
            // Emptied after each request, so no block is asked for twice and the test for the
            // exact size works again for the next batch.
            vToFetch.clear();
        }
    }

    LockGuard<RecursiveMutex> lockList(CMasternodeBlockPayees::cs_payeeList);
    for (const auto& record : mapPayeesByHeight) {
        bool fFound = false;
        // Adds up the votes of all payees at this height. If 6 votes were required and there were
        // 10 voters, MN_PAYMENT_VOTES_ENOUGH would be (6 + 10) / 2 = 8. After the early break the
        // sum is incomplete, but fFound alone then decides.
        int nTotalVotes = 0;
        for (const CMasternodePayeeTally& tally : record.second.vPayeeTallies) {
            if (tally.GetVoteCount() >= MN_PAYMENT_VOTES_REQUIRED) {
                fFound = true;
                break;
            }
            nTotalVotes += tally.GetVoteCount();
        }
        // A winner, or enough votes that the missing ones could not make another payee win.
        if (fFound || nTotalVotes >= MN_PAYMENT_VOTES_ENOUGH) continue;
        uint256 hash;
        // Requests name a block by its hash, so a height whose block is not known, such as one
        // ahead of the tip, is passed over.
        if (!GetBlockHashAtHeight(hash, record.first)) continue;
        vToFetch.emplace_back(MSG_MASTERNODE_PAYMENT_BLOCK, hash);
        if (vToFetch.size() == MAX_PAYMENT_BLOCK_REQUEST) {
            LogPrintCategory(nullptr, "CMasternodePayments::SyncLowDataPaymentBlocks -- asking peer %d for %d payment blocks\n",
                             pnode->nPeerId, static_cast<int>(MAX_PAYMENT_BLOCK_REQUEST));
            SendInvListMessage(connman, pnode, 0, 0, NetMsgType::GETDATA, vToFetch);
            vToFetch.clear();
        }
    }
    if (!vToFetch.empty()) {
        LogPrintCategory(nullptr, "CMasternodePayments::SyncLowDataPaymentBlocks -- asking peer %d for %d payment blocks\n", pnode->nPeerId,
                         static_cast<int>(vToFetch.size()));
        SendInvListMessage(connman, pnode, 0, 0, NetMsgType::GETDATA, vToFetch);
    }
}

// For a vote its presence by hash is enough, signed or not. An item of another type is taken as a
// block hash, and the question becomes whether that block's height has a record; an unknown block
// gives false.
bool CMasternodePayments::HaveInventoryItem(const CInv& inv) const
{
    if (inv.type == MSG_MASTERNODE_PAYMENT_VOTE) {
        LockGuard<RecursiveMutex> lock(cs_paymentVotes);
        return mapVotesByHash.count(inv.hash) > 0;
    }
    LockGuard<RecursiveMutex> lockChain(g_chainLock);
    const auto it = mapBlockIndex.find(inv.hash);
    if (it == mapBlockIndex.end()) return false;
    LockGuard<RecursiveMutex> lockHeights(cs_payeeHeights);
    return mapPayeesByHeight.count(it->second->nHeight) > 0;
}

// Sends a single vote, or for another type all signed votes for the height of the named block.
// False means that nothing was sent.
bool CMasternodePayments::ServeInventoryItem(const CInv& inv, CNode* pnode, CConnman& connman) const
{
    if (inv.type == MSG_MASTERNODE_PAYMENT_VOTE) {
        CMasternodePaymentVote vote;
        {
            LockGuard<RecursiveMutex> lock(cs_paymentVotes);
            const auto it = mapVotesByHash.find(inv.hash);
            if (it == mapVotesByHash.end() || !it->second.HasSignature()) return false;
            // Copied so that the lock is released before the message is sent.
            vote = it->second;
        }
        SendTypedMessage(connman, pnode, 0, 0, NetMsgType::MASTERNODEPAYMENTVOTE, vote);
        return true;
    }

    int nHeight = 0;
    {
        LockGuard<RecursiveMutex> lockChain(g_chainLock);
        const auto it = mapBlockIndex.find(inv.hash);
        if (it == mapBlockIndex.end()) return false;
        // Only the height is taken from the block index, so the chain lock is already free while
        // the votes are sent.
        nHeight = it->second->nHeight;
    }
    LockGuard<RecursiveMutex> lockHeights(cs_payeeHeights);
    LockGuard<RecursiveMutex> lockVotes(cs_paymentVotes);
    LockGuard<RecursiveMutex> lockList(CMasternodeBlockPayees::cs_payeeList);
    const auto record = mapPayeesByHeight.find(nHeight);
    if (record == mapPayeesByHeight.end()) return false;
    bool fSent = false;
    for (const CMasternodePayeeTally& tally : record->second.vPayeeTallies) {
        for (const uint256& hash : tally.vVoteHashes) {
            const auto vote = mapVotesByHash.find(hash);
            if (vote == mapVotesByHash.end() || !vote->second.HasSignature()) continue;
            SendTypedMessage(connman, pnode, 0, 0, NetMsgType::MASTERNODEPAYMENTVOTE, vote->second);
            fSent = true;
        }
    }
    return fSent;
}

// ---- The cache file --------------------------------------------------------------------------

namespace {

// Describes the cache file and the clean-up that goes with it. Unsigned votes go first, then the
// tally hashes without a stored vote, then whatever is too old; that last step does nothing until
// the blockchain is synced.
CFlatFileCache<CMasternodePayments> PaymentsCacheFile()
{
    return CFlatFileCache<CMasternodePayments>("mnpayments.dat", "magicMasternodePaymentsCache", [](CMasternodePayments& payments) {
        payments.DropUnsignedVotes();
        payments.DropUnbackedTallyHashes();
        payments.CheckAndRemove();
    });
}

} // namespace

// Loading, checking and dumping each build the file description through PaymentsCacheFile, so
// name, magic text and clean-up are the same for all three.
bool LoadMasternodePaymentsCache()
{
    return PaymentsCacheFile().Load(g_masternodePayments);
}

bool CheckMasternodePaymentsCache()
{
    return PaymentsCacheFile().Check();
}

bool DumpMasternodePaymentsCache()
{
    return PaymentsCacheFile().Dump(g_masternodePayments);
}

// The list manager's proof of service: top-ranked masternodes ask lower ones to sign with their
// masternode key at their announced address, and every node moves the scores by the outcome.
// Apart from the record (mnverification), which the manager's own header needs.

#include <masternode/mnman.h>

#include <consensus/chain.h>
#include <key/messagesigner.h>
#include <masternode/masternode.h>
#include <masternode/mnverification.h>
#include <net/fulfilled.h>
#include <p2p/messages.h>
#include <net/net.h>
#include <p2p/peerstate.h>
#include <net/protocol.h>
#include <util/logging.h>
#include <util/random.h>
#include <util/tinyformat.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Marks kept per peer address. The asking node sets the request mark once connected and the done
// mark once a signature holds; the asked node sets the reply mark after answering.
const char* const VERIFY_REQUEST = "mnv-request";
const char* const VERIFY_REPLY = "mnv-reply";
const char* const VERIFY_DONE = "mnv-done";

// A masternode counts as verified once its score has sunk to the negative of the ban score. Were
// that constant 5, a score of -5 would be verified and -4 not yet.
bool IsVerified(const CMasternode& mn) { return mn.nPoSeScore <= -CMasternode::POSE_BAN_SCORE; }

// Stops at the verified floor, so a long run of good outcomes banks no further credit. With a
// limit of 5, a score of 0 needs five calls to become verified.
void LowerScore(CMasternode& mn)
{
    if (mn.nPoSeScore > -CMasternode::POSE_BAN_SCORE) mn.nPoSeScore--;
}

void RaiseScore(CMasternode& mn)
{
    if (mn.nPoSeScore < CMasternode::POSE_BAN_SCORE) mn.nPoSeScore++;
}

/** What the verified masternode signs: its address, the nonce and the block hash. */
std::string VerifiedText(const CNetworkEndpoint& addr, int nonce, const uint256& blockHash)
{
    // The parts run together without separators, and signer and checker each rebuild the text for
    // themselves. A changed order or format here makes signatures from other nodes fail.
    return FormatToString("%s%d%s", addr.ToString(false), nonce, blockHash.ToString());
}

/** What the verifier signs: the same, then both collateral outpoints. */
std::string VerifierText(const CAddressVerification& mnv, const uint256& blockHash)
{
    // Reads both outpoints from the record, so they must be filled in before the verifier signs.
    // Swapping their order would give another text.
    return VerifiedText(mnv.addr, mnv.nonce, blockHash) + mnv.vinVerified.prevout.ToHashIndexString() +
           mnv.vinVerifier.prevout.ToHashIndexString();
}

// The "mnv" handler holds the chain lock already; taking it again is cheap and keeps these callable alone.
void PunishLocked(CNode* pnode, int nScore)
{
    // ProcessVerifyReply gets here with cs held, while DoFullVerificationStep takes g_chainLock
    // before cs. The lock order stays the same only if the reply handler's caller already owns the
    // chain lock.
    LockGuard<RecursiveMutex> lockMain(g_chainLock);
    Misbehaving(pnode->nPeerId, nScore);
}

} // namespace

// Walks the ranking twice: first to find the local node near the top, then down from there in
// strides to gather addresses. The result is empty when the local node is absent or ranks too low.
std::vector<CNetworkEndpoint> CMasternodeMan::VerificationTargets(const RankList& ranks, const COutPoint& outpointLocal) const
{
    std::vector<CNetworkEndpoint> targets;
    int nMyRank = -1;
    for (const auto& rank : ranks) {
        // Tested before the outpoint, so the first rank past the limit ends the search. This
        // relies on ranks coming in rising order.
        if (rank.first > VERIFY_TOP_RANKS) {
            LogPrintCategory("masternode", "CMasternodeMan::DoFullVerificationStep -- Must be in top %d to send verify request\n",
                             VERIFY_TOP_RANKS);
            return targets;
        }
        if (rank.second.vin.prevout == outpointLocal) {
            nMyRank = rank.first;
            LogPrintCategory("masternode",
                             "CMasternodeMan::DoFullVerificationStep -- Found self at rank %d/%d, verifying up to %d masternodes\n",
                             nMyRank, ranks.size(), VERIFY_MAX_REQUESTS);
            break;
        }
    }
    if (nMyRank < 0) return targets;

    // The local rank picks which slice of the list this node asks. With a stride of 10, rank 1
    // takes indexes 10, 20, 30 and rank 3 takes 12, 22, 32, so those two don't ask the same nodes.
    // A start beyond the list means no pass at all.
    for (size_t i = static_cast<size_t>(VERIFY_STRIDE + nMyRank - 1); i < ranks.size(); i += VERIFY_STRIDE) {
        const CMasternode& mn = ranks[i].second;
        const bool fVerified = IsVerified(mn);
        const bool fBanned = mn.nState == CMasternode::MASTERNODE_POSE_BAN;
        if (fVerified || fBanned) {
            LogPrintCategory("masternode",
                             "CMasternodeMan::DoFullVerificationStep -- Already %s%s%s masternode %s address %s, skipping...\n",
                             fVerified ? "verified" : "", fVerified && fBanned ? " and " : "", fBanned ? "banned" : "",
                             mn.vin.prevout.ToHashIndexString(), mn.addr.ToString());
            continue;
        }
        LogPrintCategory("masternode", "CMasternodeMan::DoFullVerificationStep -- Verifying masternode %s rank %d/%d address %s\n",
                         mn.vin.prevout.ToHashIndexString(), ranks[i].first, ranks.size(), mn.addr.ToString());
        targets.push_back(mn.addr);
    }
    return targets;
}

void CMasternodeMan::DoFullVerificationStep(CConnman& connman)
{
    COutPoint outpointLocal;
    CNetworkEndpoint serviceLocal;
    CKey keyLocal;
    CPubKey pubKeyLocal;
    if (!LocalMasternode(outpointLocal, serviceLocal, keyLocal, pubKeyLocal) || outpointLocal.IsNull() || !IsSynced()) return;

    RankList ranks;
    // Ranks are taken one block below the cached height, the same offset SendVerifyRequest writes
    // into the record. Receivers rank the verifier at the record's height, so changing one offset
    // alone could make them judge it by another ranking.
    GetMasternodeRanks(ranks, nCachedBlockHeight - 1, VERIFY_MIN_PROTOCOL);

    // Targets are picked under the locks; the connections are opened after, since opening one
    // may wait on the network for seconds.
    std::vector<CNetworkEndpoint> targets;
    {
        LockGuard<RecursiveMutex> lockMain(g_chainLock);
        LockGuard<RecursiveMutex> lock(cs);
        targets = VerificationTargets(ranks, outpointLocal);
    }
    int nCount = 0;
    for (const CNetworkEndpoint& addr : targets) {
        // The count grows only when a request was sent, so skipped or unreachable addresses don't
        // use up the allowance.
        if (SendVerifyRequest(CPeerAddress(addr, NODE_NETWORK), connman) && ++nCount >= VERIFY_MAX_REQUESTS) break;
    }
    LogPrintCategory("masternode", "CMasternodeMan::DoFullVerificationStep -- Sent verification requests to %d masternodes\n",
                     nCount);
}

// Sends a record holding only address, nonce and height; the peer adds its signature and the
// answer ends up in ProcessVerifyReply.
bool CMasternodeMan::SendVerifyRequest(const CPeerAddress& addr, CConnman& connman)
{
    if (g_fulfilledRequests.IsFulfilled(addr, VERIFY_REQUEST)) {
        LogPrintCategory("masternode", "CMasternodeMan::SendVerifyRequest -- too many requests, skipping... addr=%s\n",
                         addr.ToString());
        return false;
    }
    const auto fConnect = listHooks.Get().connectToAddress;
    CNode* pnode = fConnect ? fConnect(addr, connman) : connman.ConnectToAddress(addr, nullptr, true);
    if (pnode == nullptr) {
        LogPrintCategory(nullptr, "CMasternodeMan::SendVerifyRequest -- can't connect to node to verify it, addr=%s\n",
                         addr.ToString());
        return false;
    }
    // Marked only after connecting, so a failed attempt can be repeated on a later step. It must
    // still precede the message, because ProcessVerifyReply punishes a reply from an address
    // without this mark.
    g_fulfilledRequests.MarkFulfilled(addr, VERIFY_REQUEST);
    const CAddressVerification mnv(addr, RandomIntBelow(999999), nCachedBlockHeight - 1);
    {
        LockGuard<RecursiveMutex> lock(cs);
        // Stored before sending, since the reply is matched against this entry. A newer request to
        // the same address overwrites the older one.
        mPendingVerifications[addr] = mnv;
    }
    LogPrintCategory(nullptr, "CMasternodeMan::SendVerifyRequest -- verifying node using nonce %d addr=%s\n", mnv.nonce,
                     addr.ToString());
    SendTypedMessage(connman, pnode, 0, 0, NetMsgType::MNVERIFY, mnv);
    return true;
}

// The asked node's side: adds vchSigVerified to the caller's record in place and returns it. Nonce
// and height stay as received, because the asker compares both.
void CMasternodeMan::SendVerifyReply(CNode* pnode, CAddressVerification& mnv, CConnman& connman)
{
    if (!fMasternodeMode) return;
    if (g_fulfilledRequests.IsFulfilled(pnode->addrPeer, VERIFY_REPLY)) {
        LogPrintCategory(nullptr, "MasternodeMan::SendVerifyReply -- ERROR: peer already asked me recently, peer=%d\n",
                         pnode->nPeerId);
        PunishLocked(pnode, VERIFY_BAD_REPLY_SCORE);
        return;
    }
    uint256 blockHash;
    // A height without a known hash brings no penalty, as the two nodes may just be at different
    // tips, and no mark, so the peer can ask again.
    if (!BlockHashAtHeight(blockHash, mnv.nBlockHeight)) {
        LogPrintCategory(nullptr, "MasternodeMan::SendVerifyReply -- can't get block hash for unknown block height %d, peer=%d\n",
                         mnv.nBlockHeight, pnode->nPeerId);
        return;
    }
    COutPoint outpointLocal;
    CNetworkEndpoint serviceLocal;
    CKey keyLocal;
    CPubKey pubKeyLocal;
    const bool fLocal = LocalMasternode(outpointLocal, serviceLocal, keyLocal, pubKeyLocal);
    // Signs the address this node knows as its own and ignores mnv.addr, so the asker can't choose
    // which address gets signed. The asker rebuilds the text from the peer's address, so the
    // signature holds only if the two agree.
    const std::string strMessage = VerifiedText(serviceLocal, mnv.nonce, blockHash);
    if (!fLocal || !CMessageSignature::SignMessage(strMessage, mnv.vchSigVerified, keyLocal)) {
        LogPrintCategory(nullptr, "MasternodeMan::SendVerifyReply -- SignMessage() failed\n");
        return;
    }
    std::string strError;
    if (!CMessageSignature::VerifyMessage(pubKeyLocal, mnv.vchSigVerified, strMessage, strError)) {
        LogPrintCategory(nullptr, "MasternodeMan::SendVerifyReply -- VerifyMessage() failed, error: %s\n", strError);
        return;
    }
    SendTypedMessage(connman, pnode, 0, 0, NetMsgType::MNVERIFY, mnv);
    // Set only after the reply went out, so an unknown height or a failed signature doesn't use up
    // the peer's one answer.
    g_fulfilledRequests.MarkFulfilled(pnode->addrPeer, VERIFY_REPLY);
}

// The asker's side: matches the reply to the stored request, then tries its signature against the
// key of each listed masternode at that address. A key that fits marks the real one, the others
// are treated as fakes. With an identity of its own, this node also countersigns the proof and
// relays it.
void CMasternodeMan::ProcessVerifyReply(CNode* pnode, CAddressVerification& mnv, CConnman& connman)
{
    const CPeerAddress& addrPeer = pnode->addrPeer;
    if (!g_fulfilledRequests.IsFulfilled(addrPeer, VERIFY_REQUEST)) {
        LogPrintCategory(nullptr, "CMasternodeMan::ProcessVerifyReply -- ERROR: we didn't ask for verification of %s, peer=%d\n",
                         addrPeer.ToString(), pnode->nPeerId);
        PunishLocked(pnode, VERIFY_BAD_REPLY_SCORE);
        return;
    }
    // Held to the end, because pmnReal and vecFakes point into the shared list and the pending
    // record is read through an iterator.
    LockGuard<RecursiveMutex> lock(cs);
    // Without a record of ours there is nothing a reply can match, not even a zero nonce.
    const auto itPending = mPendingVerifications.find(addrPeer);
    const bool fPending = itPending != mPendingVerifications.end();
    const int nRequestedNonce = fPending ? itPending->second.nonce : 0;
    const int nRequestedHeight = fPending ? itPending->second.nBlockHeight : 0;
    if (!fPending || nRequestedNonce != mnv.nonce) {
        LogPrintCategory(nullptr, "CMasternodeMan::ProcessVerifyReply -- ERROR: wrong nounce: requested=%d, received=%d, peer=%d\n",
                         nRequestedNonce, mnv.nonce, pnode->nPeerId);
        PunishLocked(pnode, VERIFY_BAD_REPLY_SCORE);
        return;
    }
    // The height must be the requested one, or the peer could sign over a block hash of its own
    // choosing.
    if (nRequestedHeight != mnv.nBlockHeight) {
        LogPrintCategory(nullptr,
                         "CMasternodeMan::ProcessVerifyReply -- ERROR: wrong nBlockHeight: requested=%d, received=%d, peer=%d\n",
                         nRequestedHeight, mnv.nBlockHeight, pnode->nPeerId);
        PunishLocked(pnode, VERIFY_BAD_REPLY_SCORE);
        return;
    }
    uint256 blockHash;
    if (!BlockHashAtHeight(blockHash, mnv.nBlockHeight)) {
        LogPrintCategory(nullptr, "MasternodeMan::ProcessVerifyReply -- can't get block hash for unknown block height %d, peer=%d\n",
                         mnv.nBlockHeight, pnode->nPeerId);
        return;
    }
    // A second copy of a good reply would pass the nonce and height tests again and lower the
    // score twice; the done mark stops it.
    if (g_fulfilledRequests.IsFulfilled(addrPeer, VERIFY_DONE)) {
        LogPrintCategory(nullptr, "CMasternodeMan::ProcessVerifyReply -- ERROR: already verified %s recently\n", addrPeer.ToString());
        PunishLocked(pnode, VERIFY_BAD_REPLY_SCORE);
        return;
    }

    COutPoint outpointLocal;
    CNetworkEndpoint serviceLocal;
    CKey keyLocal;
    CPubKey pubKeyLocal;
    const bool fLocal = LocalMasternode(outpointLocal, serviceLocal, keyLocal, pubKeyLocal) && !outpointLocal.IsNull();
    const CNetworkEndpoint& endpointPeer = addrPeer;
    // Built from the connection's address and not from mnv.addr, which the peer could have changed
    // in its reply.
    const std::string strMessage1 = VerifiedText(endpointPeer, mnv.nonce, blockHash);
    CMasternode* pmnReal = nullptr;
    std::vector<CMasternode*> vecFakes;
    for (auto& item : mapMasternodeEntries) {
        CMasternode& mn = item.second;
        if (!(mn.addr == endpointPeer)) continue;
        std::string strError;
        if (!CMessageSignature::VerifyMessage(mn.pubKeyMasternode, mnv.vchSigVerified, strMessage1, strError)) {
            // Only noted for now: a failed key counts against an entry once another at the same
            // address has proved itself.
            vecFakes.push_back(&mn);
            continue;
        }
        pmnReal = &mn;
        LowerScore(mn);
        g_fulfilledRequests.MarkFulfilled(addrPeer, VERIFY_DONE);
        if (!fLocal) continue;
        // These fields go in before signing, as VerifierText reads them, and before GetHash, which
        // covers them.
        mnv.addr = mn.addr;
        mnv.vinVerified = mn.vin;
        mnv.vinVerifier = CTxIn(outpointLocal);
        const std::string strMessage2 = VerifierText(mnv, blockHash);
        if (!CMessageSignature::SignMessage(strMessage2, mnv.vchSigVerifier, keyLocal)) {
            LogPrintCategory(nullptr, "MasternodeMan::ProcessVerifyReply -- SignMessage() failed\n");
            return;
        }
        if (!CMessageSignature::VerifyMessage(pubKeyLocal, mnv.vchSigVerifier, strMessage2, strError)) {
            LogPrintCategory(nullptr, "MasternodeMan::ProcessVerifyReply -- VerifyMessage() failed, error: %s\n", strError);
            return;
        }
        mPendingVerifications[addrPeer] = mnv;
        // Entered as seen before relaying, so a copy coming back from a peer is dropped by
        // ProcessVerifyBroadcast and the score doesn't fall a second time.
        mapSeenVerifications.emplace(mnv.GetHash(), mnv);
        mnv.Relay(connman);
    }
    // No listed key fits, so the peer is punished while the entries in vecFakes go untouched:
    // nothing has shown which of them is false.
    if (!pmnReal) {
        LogPrintCategory(nullptr, "CMasternodeMan::ProcessVerifyReply -- ERROR: no real masternode found for addr %s\n",
                         addrPeer.ToString());
        PunishLocked(pnode, VERIFY_BAD_REPLY_SCORE);
        return;
    }
    LogPrintCategory(nullptr, "CMasternodeMan::ProcessVerifyReply -- verified real masternode %s for addr %s\n",
                     pmnReal->vin.prevout.ToHashIndexString(), addrPeer.ToString());
    for (CMasternode* pmn : vecFakes) {
        RaiseScore(*pmn);
        LogPrintCategory("masternode", "CMasternodeMan::ProcessVerifyReply -- increased PoSe ban score for %s addr %s, new score %d\n",
                         pmn->vin.prevout.ToHashIndexString(), addrPeer.ToString(), pmn->nPoSeScore);
    }
    if (!vecFakes.empty()) {
        LogPrintCategory(nullptr, "CMasternodeMan::ProcessVerifyReply -- PoSe score increased for %d fake masternodes, addr %s\n",
                         vecFakes.size(), addrPeer.ToString());
    }
}

// The side of nodes that took no part: the verifier's rank and both signatures must hold before a
// score moves or the record is passed on. Only a masternode vouching for itself costs the sender a
// penalty; the other rejections just drop the record.
void CMasternodeMan::ProcessVerifyBroadcast(CNode* pnode, const CAddressVerification& mnv, CConnman& connman)
{
    const uint256 hash = mnv.GetHash();
    {
        // cs covers just this lookup and is taken again once list entries are needed. A known
        // record ends here and isn't relayed again.
        LockGuard<RecursiveMutex> lock(cs);
        if (mapSeenVerifications.count(hash)) return;
    }
    const int nCachedHeight = nCachedBlockHeight;
    // With an age limit of 10 and a cached height of 5000, height 4990 still passes and 4989 is
    // dropped.
    if (mnv.nBlockHeight < nCachedHeight - MAX_VERIFICATION_AGE_BLOCKS) {
        LogPrintCategory("masternode",
                         "CMasternodeMan::ProcessVerifyBroadcast -- Outdated: current block %d, verification block %d, peer=%d\n",
                         nCachedHeight, mnv.nBlockHeight, pnode->nPeerId);
        return;
    }
    if (mnv.vinVerified.prevout == mnv.vinVerifier.prevout) {
        LogPrintCategory("masternode", "CMasternodeMan::ProcessVerifyBroadcast -- ERROR: same vins %s, peer=%d\n",
                         mnv.vinVerified.prevout.ToHashIndexString(), pnode->nPeerId);
        PunishLocked(pnode, VERIFY_SELF_SCORE);
        return;
    }
    uint256 blockHash;
    if (!BlockHashAtHeight(blockHash, mnv.nBlockHeight)) {
        LogPrintCategory(nullptr,
                         "CMasternodeMan::ProcessVerifyBroadcast -- Can't get block hash for unknown block height %d, peer=%d\n",
                         mnv.nBlockHeight, pnode->nPeerId);
        return;
    }
    int nRank = -1;
    // Ranks the verifier at the record's height and not at the current one, since its right to
    // verify rests on its place at that block.
    if (!GetMasternodeRank(mnv.vinVerifier.prevout, nRank, mnv.nBlockHeight, VERIFY_MIN_PROTOCOL)) {
        LogPrintCategory("masternode", "CMasternodeMan::ProcessVerifyBroadcast -- Can't calculate rank for masternode %s\n",
                         mnv.vinVerifier.prevout.ToHashIndexString());
        return;
    }
    if (nRank > VERIFY_TOP_RANKS) {
        LogPrintCategory("masternode",
                         "CMasternodeMan::ProcessVerifyBroadcast -- Masternode %s is not in top %d, current rank %d, peer=%d\n",
                         mnv.vinVerifier.prevout.ToHashIndexString(), VERIFY_TOP_RANKS, nRank, pnode->nPeerId);
        return;
    }

    LockGuard<RecursiveMutex> lock(cs);
    CMasternode* pmn1 = FindEntry(mnv.vinVerified.prevout);
    if (!pmn1) {
        LogPrintCategory(nullptr, "CMasternodeMan::ProcessVerifyBroadcast -- can't find masternode1 %s\n",
                         mnv.vinVerified.prevout.ToHashIndexString());
        return;
    }
    CMasternode* pmn2 = FindEntry(mnv.vinVerifier.prevout);
    if (!pmn2) {
        LogPrintCategory(nullptr, "CMasternodeMan::ProcessVerifyBroadcast -- can't find masternode2 %s\n",
                         mnv.vinVerifier.prevout.ToHashIndexString());
        return;
    }
    if (!(pmn1->addr == mnv.addr)) {
        LogPrintCategory(nullptr, "CMasternodeMan::ProcessVerifyBroadcast -- addr %s does not match %s\n", mnv.addr.ToString(),
                         pmn1->addr.ToString());
        return;
    }
    std::string strError;
    // Both signatures are checked with the keys in this node's own list. The first ties the
    // verified masternode to the address, the second ties the ranked verifier to the pair.
    if (!CMessageSignature::VerifyMessage(pmn1->pubKeyMasternode, mnv.vchSigVerified,
                                          VerifiedText(mnv.addr, mnv.nonce, blockHash), strError)) {
        LogPrintCategory(nullptr, "CMasternodeMan::ProcessVerifyBroadcast -- VerifyMessage() for masternode1 failed, error: %s\n",
                         strError);
        return;
    }
    if (!CMessageSignature::VerifyMessage(pmn2->pubKeyMasternode, mnv.vchSigVerifier, VerifierText(mnv, blockHash), strError)) {
        LogPrintCategory(nullptr, "CMasternodeMan::ProcessVerifyBroadcast -- VerifyMessage() for masternode2 failed, error: %s\n",
                         strError);
        return;
    }
    // Seen only once both signatures held: the hash leaves them out, so an unsigned copy
    // entered earlier would shut out the real record.
    mapSeenVerifications.emplace(hash, mnv);

    // The hash covers vinVerifier, so proofs from two verifiers are two records, and each lowers
    // the score by one until the floor is reached.
    LowerScore(*pmn1);
    mnv.Relay(connman);
    LogPrintCategory(nullptr, "CMasternodeMan::ProcessVerifyBroadcast -- verified masternode %s for addr %s\n",
                     pmn1->vin.prevout.ToHashIndexString(), pmn1->addr.ToString());

    int nCount = 0;
    for (auto& item : mapMasternodeEntries) {
        CMasternode& mn = item.second;
        // The proof names one owner of the address, so the other entries listed there go up by
        // one. Comparing outpoints spares the verified entry itself.
        if (!(mn.addr == mnv.addr) || item.first == mnv.vinVerified.prevout) continue;
        RaiseScore(mn);
        nCount++;
        LogPrintCategory("masternode",
                         "CMasternodeMan::ProcessVerifyBroadcast -- increased PoSe ban score for %s addr %s, new score %d\n",
                         item.first.ToHashIndexString(), mn.addr.ToString(), mn.nPoSeScore);
    }
    if (nCount > 0) {
        LogPrintCategory(nullptr, "CMasternodeMan::ProcessVerifyBroadcast -- PoSe score increased for %d fake masternodes, addr %s\n",
                         nCount, mnv.addr.ToString());
    }
}

// Looks for live masternodes that share an address with a verified one and raises their scores.
// Sorting puts equal addresses side by side, so the walk compares each entry with the one before
// it. An address without a verified entry changes nothing.
void CMasternodeMan::CheckSameAddr()
{
    if (!IsSynced() || size() == 0) return;
    LockGuard<RecursiveMutex> lock(cs);
    std::vector<CMasternode*> sorted;
    sorted.reserve(mapMasternodeEntries.size());
    for (auto& item : mapMasternodeEntries) sorted.push_back(&item.second);
    // The list is walked in outpoint order, so equal addresses keep that order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const CMasternode* a, const CMasternode* b) { return a->addr < b->addr; });

    const CMasternode* pPrev = nullptr;
    const CMasternode* pVerified = nullptr;
    std::vector<CMasternode*> vecToRaise;
    for (CMasternode* pmn : sorted) {
        // Skipped before pPrev is set, so a banned entry between two live ones doesn't hide that
        // they share an address.
        if (pmn->nState != CMasternode::MASTERNODE_ENABLED && pmn->nState != CMasternode::MASTERNODE_PRE_ENABLED) continue;
        if (!pPrev) {
            pVerified = IsVerified(*pmn) ? pmn : nullptr;
        } else if (pmn->addr == pPrev->addr) {
            // Take entries u, v, w at one address with only v verified. At v, pVerified is still
            // null, so u is raised as the previous entry and v is remembered; at w, pVerified is
            // set and w is raised. A second verified entry would be raised like w.
            if (pVerified) {
                vecToRaise.push_back(pmn);
            } else if (IsVerified(*pmn)) {
                vecToRaise.push_back(const_cast<CMasternode*>(pPrev));
                pVerified = pmn;
            }
        } else {
            pVerified = IsVerified(*pmn) ? pmn : nullptr;
        }
        pPrev = pmn;
    }
    // Scores change only after the walk, so IsVerified judged the entries by the scores they came
    // in with.
    for (CMasternode* pmn : vecToRaise) {
        RaiseScore(*pmn);
        LogPrintCategory(nullptr, "CMasternodeMan::CheckSameAddr -- increasing PoSe ban score for masternode %s\n",
                         pmn->vin.prevout.ToHashIndexString());
    }
}

// The governance manager towards peers and over time: answering and sending "govsync", the
// "govobj" and "govobjvote" messages, which announced items to fetch, postponed objects and
// second relays, the periodic clean-up, and the "governance.dat" cache file.

#include <governance/manager.h>

#include <consensus/chainparams.h>
#include <governance/masternodeview.h>
#include <governance/superblock.h>
#include <key/messagesigner.h>
#include <masternode/sync.h>
#include <net/bloom.h>
#include <net/fulfilled.h>
#include <net/net.h>
#include <p2p/peerstate.h>
#include <net/protocol.h>
#include <node/chainstate.h>
#include <storage/flatfilecache.h>
#include <util/logging.h>
#include <util/random.h>
#include <util/timedata.h>
#include <util/time.h>

#include <algorithm>
#include <limits>

// Serialize writes this string first, and Unserialize compares it only after the rest of the file
// has been read. A mismatch empties the loaded state through ClearStoredState, so a change to the
// stored layout needs a new string here, or old files would be taken as current.
const char* const GOVERNANCE_CACHE_VERSION = "CGovernanceManager-Version-12";

namespace {
/** BIP 37 update-all: the flags of the vote filters this node sends. */
constexpr unsigned char GOVERNANCE_FILTER_FLAGS = 1;
// At 0.001, about one in a thousand votes this node lacks looks present in the filter, and the
// answering peer then leaves it out. The rate holds while the votes inserted stay within the
// element count given to the filter.
constexpr double GOVERNANCE_FILTER_FP_RATE = 0.001;

// Fisher-Yates shuffle from the back. With three hashes, i = 3 swaps the last slot with one of
// slots 0 to 2, then i = 2 swaps slot 1 with slot 0 or 1. Starting the condition at i > 1 means
// lists of zero or one entry are left alone and the modulus is at least 2.
void ShuffleHashes(std::vector<uint256>& hashes, MwcRandom& rng)
{
    for (size_t i = hashes.size(); i > 1; --i) {
        std::swap(hashes[i - 1], hashes[rng.Next32() % i]);
    }
}

// Takes the queue lock just for the read, so the result is a snapshot that may be out of date as
// soon as it is returned. That is enough for the load limit in RequestGovernanceObjectVotes.
size_t PendingRequests(CNode* pnode)
{
    LockGuard<RecursiveMutex> lock(pnode->cs_inventoryQueue);
    return pnode->setAskFor.size();
}

// Both message handlers call this right after hashing the item, before any early return, so an
// item that is then dropped still stops counting towards PendingRequests.
void ForgetAskFor(CNode* pnode, const uint256& nHash)
{
    LockGuard<RecursiveMutex> lock(pnode->cs_inventoryQueue);
    pnode->setAskFor.erase(nHash);
}

// For callers that do not hold g_chainLock yet. HandleObject holds it when it finds an invalid
// object and calls Misbehaving directly.
void PunishGovernancePeer(CNode* pnode, int nPoints)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    Misbehaving(pnode->nPeerId, nPoints);
}

// Sync refuses to announce such objects, and UpdateCachesAndClean erases them once the deletion
// delay has passed. Until then they stay in the map and still count as held.
bool IsDeletedOrExpired(const CGovernanceObject& govobj) { return govobj.IsSetCachedDelete() || govobj.IsSetExpired(); }
} // namespace

void CGovernanceManager::SetNodeMode(bool fMasternodeIn, bool fLiteModeIn)
{
    fMasternodeMode = fMasternodeIn;
    fLiteMode = fLiteModeIn;
}

// ---- Answering and sending "govsync" ------------------------------------------------------

bool CGovernanceManager::IsVoteValidCached(const CGovernanceVote& vote, const uint256& nHashVote)
{
    // Everything but the signature is cheap and may change with the list; check it every time.
    if (!vote.IsValid(false)) return false;
    // The key is looked up on each call instead of being cached, so a masternode that left the
    // list or changed its key is noticed at once. Without a key the vote is invalid, whatever the
    // cache holds.
    CPubKey pubKeyMasternode;
    if (!governance::LookupMasternodeKey(vote.vinMasternode.prevout, pubKeyMasternode)) return false;
    // The vote hash leaves the signature out, so the key and signature are part of what is remembered.
    CHashStream ss(SER_GETHASH, 0);
    // Binds the cached result to this exact key and signature. If the same vote hash comes back
    // with another signature, or the masternode's key has changed, the digest differs, the lookup
    // below does not match and the signature is verified again.
    ss << pubKeyMasternode << vote.vchSig;
    const uint256 digest = ss.GetHash();
    uint256 digestCached;
    if (cacheVoteSignatures.Lookup(nHashVote, digestCached) && digestCached == digest) return true;
    std::string strError;
    if (!CMessageSignature::VerifyMessage(pubKeyMasternode, vote.vchSig, vote.GetSignatureMessage(), strError)) {
        LogPrintCategory(nullptr, "CGovernanceVote::IsValid -- VerifyMessage() failed, error: %s\n", strError);
        return false;
    }
    // Reached only after a successful verification. Failures are not remembered, so a bad
    // signature costs a full check each time it is seen.
    cacheVoteSignatures.Insert(nHashVote, digest);
    return true;
}

// Drops remembered verifications only. The votes themselves stay, and the next IsVoteValidCached
// call for each one verifies its signature again.
void CGovernanceManager::ClearVoteSignatureCache()
{
    LockGuard<RecursiveMutex> lock(cs);
    cacheVoteSignatures.Clear();
}

// Answers a "govsync" by announcing hashes, not by sending the items. A null nProp announces each
// live object and no votes, while a set nProp announces that object and those of its valid votes
// the filter lacks. The peer then asks for what it wants and learns from the two closing counts
// how much was announced.
void CGovernanceManager::Sync(CNode* pnode, const uint256& nProp, const CTxBloomFilter& filter, CConnman& connman)
{
    if (!governance::IsMasternodeSyncFinished()) return;
    LogPrintCategory("gobject", "CGovernanceManager::Sync -- syncing to peer=%d, nProp = %s\n", pnode->nPeerId,
                     nProp.ToString());
    int nObjCount = 0;
    int nVoteCount = 0;
    {
        // The chain lock is taken before cs here and in the other methods of the file that need
        // both. Taking them the other way round on one path could deadlock two threads.
        LockGuard<RecursiveMutex> lockMain(g_chainLock);
        LockGuard<RecursiveMutex> lock(cs);
        if (nProp.IsNull()) {
            for (const auto& entry : mapGovernanceObjects) {
                const std::string strHash = entry.first.ToString();
                LogPrintCategory("gobject", "CGovernanceManager::Sync -- attempting to sync govobj: %s, peer=%d\n", strHash,
                                 pnode->nPeerId);
                if (IsDeletedOrExpired(entry.second)) {
                    LogPrintCategory(nullptr, "CGovernanceManager::Sync -- not syncing deleted/expired govobj: %s, peer=%d\n",
                                     strHash, pnode->nPeerId);
                    continue;
                }
                LogPrintCategory("gobject", "CGovernanceManager::Sync -- syncing govobj: %s, peer=%d\n", strHash,
                                 pnode->nPeerId);
                pnode->PushInventory(CInv(MSG_GOVERNANCE_OBJECT, entry.first));
                ++nObjCount;
            }
        } else {
            auto it = mapGovernanceObjects.find(nProp);
            if (it == mapGovernanceObjects.end()) {
                LogPrintCategory("gobject", "CGovernanceManager::Sync -- no matching object for hash %s, peer=%d\n",
                                 nProp.ToString(), pnode->nPeerId);
                // An unknown object ends the answer here, and a deleted or expired one ends it
                // below, so in both cases the peer gets neither announcements nor status counts.
                return;
            }
            const std::string strHash = nProp.ToString();
            LogPrintCategory("gobject", "CGovernanceManager::Sync -- attempting to sync govobj: %s, peer=%d\n", strHash,
                             pnode->nPeerId);
            if (IsDeletedOrExpired(it->second)) {
                LogPrintCategory(nullptr, "CGovernanceManager::Sync -- not syncing deleted/expired govobj: %s, peer=%d\n",
                                 strHash, pnode->nPeerId);
                return;
            }
            LogPrintCategory("gobject", "CGovernanceManager::Sync -- syncing govobj: %s, peer=%d\n", strHash, pnode->nPeerId);
            pnode->PushInventory(CInv(MSG_GOVERNANCE_OBJECT, nProp));
            ++nObjCount;
            for (const CGovernanceVote& vote : it->second.GetVoteFile().GetVotes()) {
                const uint256 nHashVote = vote.ComputeHash();
                // The cheap filter test comes first, so votes the peer seems to have cost no
                // masternode lookup or signature check. A false positive leaves out a vote the
                // peer does not hold.
                if (filter.ContainsHash(nHashVote)) continue;
                if (!IsVoteValidCached(vote, nHashVote)) continue;
                pnode->PushInventory(CInv(MSG_GOVERNANCE_OBJECT_VOTE, nHashVote));
                ++nVoteCount;
            }
        }
    }
    // Sent after both locks are released. The counts cover what was announced, not what is stored:
    // an object with 100 votes, 90 in the filter and 2 of the rest invalid, is reported as 1
    // object and 8 votes.
    connman.PushMessage(pnode, NetMsgType::SYNCSTATUSCOUNT, GOVERNANCE_SYNC_ITEM_OBJECTS, int32_t(nObjCount));
    connman.PushMessage(pnode, NetMsgType::SYNCSTATUSCOUNT, GOVERNANCE_SYNC_ITEM_VOTES, int32_t(nVoteCount));
    LogPrintCategory(nullptr, "CGovernanceManager::Sync -- sent %d objects and %d votes to peer=%d\n", nObjCount, nVoteCount,
                     pnode->nPeerId);
}

// Asks one peer for an object and its votes. With fUseFilter and the object held, the filter lists
// the votes already here so that the peer can leave them out. Otherwise the default-constructed
// filter is sent as it is.
void CGovernanceManager::RequestGovernanceObject(CNode* pfrom, const uint256& nHash, CConnman& connman, bool fUseFilter)
{
    if (!pfrom) return;
    LogPrintCategory("gobject", "CGovernanceObject::RequestGovernanceObject -- hash = %s (peer=%d)\n", nHash.ToString(),
                     pfrom->nPeerId);
    // Peers at or below this version get the hash alone, with no filter behind it.
    if (pfrom->nPeerVersion <= GOVERNANCE_OLD_PEER_PROTO_VERSION) {
        connman.PushMessage(pfrom, NetMsgType::MNGOVERNANCESYNC, nHash);
        return;
    }
    CTxBloomFilter filter;
    int nVoteCount = 0;
    if (fUseFilter) {
        LockGuard<RecursiveMutex> lock(cs);
        auto it = mapGovernanceObjects.find(nHash);
        if (it != mapGovernanceObjects.end()) {
            // The random tweak gives each request different false positives, so a vote wrongly
            // left out of one answer is likely to be included after a later request.
            filter = CTxBloomFilter(static_cast<uint32_t>(Params().GetConsensus().nGovernanceBloomElements),
                                    GOVERNANCE_FILTER_FP_RATE, static_cast<uint32_t>(RandomIntBelow(999999)),
                                    GOVERNANCE_FILTER_FLAGS);
            const std::vector<CGovernanceVote> votes = it->second.GetVoteFile().GetVotes();
            for (const CGovernanceVote& vote : votes) filter.InsertHash(vote.ComputeHash());
            nVoteCount = static_cast<int>(votes.size());
        }
    }
    LogPrintCategory("gobject", "CGovernanceManager::RequestGovernanceObject -- nHash %s nVoteCount %d peer=%d\n",
                     nHash.ToString(), nVoteCount, pfrom->nPeerId);
    connman.PushMessage(pfrom, NetMsgType::MNGOVERNANCESYNC, nHash, filter);
}

// Votes can arrive before the object they belong to and are then kept under the hash of that
// missing parent. This asks each connected peer not marked fMasternode for each parent still
// unknown.
void CGovernanceManager::RequestOrphanObjects(CConnman& connman)
{
    // The snapshot must be handed back with ReleaseNodeSnapshot at the end, so an early return
    // added in between has to release it too.
    const std::vector<CNode*> nodes = connman.SnapshotNodes();
    std::vector<uint256> vecHashes;
    {
        // Hashes are copied out under cs and the requests go out after it is released, so the
        // governance lock is not held across the loop over peers.
        LockGuard<RecursiveMutex> lock(cs);
        std::vector<uint256> parents;
        cacheOrphanVotes.Keys(parents);
        for (const uint256& nHash : parents) {
            if (!mapGovernanceObjects.count(nHash)) vecHashes.push_back(nHash);
        }
    }
    LogPrintCategory("gobject", "CGovernanceObject::RequestOrphanObjects -- number objects = %d\n",
                     static_cast<int>(vecHashes.size()));
    for (const uint256& nHash : vecHashes) {
        for (CNode* pnode : nodes) {
            if (pnode->fMasternode) continue;
            RequestGovernanceObject(pnode, nHash, connman);
        }
    }
    connman.ReleaseNodeSnapshot(nodes);
}

// Asks peers for votes on a few objects per call, triggers before the rest, and remembers in
// mapAskedRecently which endpoint was asked about what. Returns -1 without nodes, -2 without
// objects, otherwise the number of candidates not reached. Callers can repeat the call while the
// result is positive; 0 means the candidates were used up.
int CGovernanceManager::RequestGovernanceObjectVotes(const std::vector<CNode*>& vNodesCopy, CConnman& connman)
{
    if (vNodesCopy.empty()) return -1;
    const int64_t nNow = GetTime();
    int nMaxObjRequestsPerNode = 1;
    if (Params().NetworkName() != "main") {
        const int nMasternodes = governance::CountMasternodes();
        // Outside "main" the work per call shrinks as the masternode count grows: 4 masternodes
        // give 500 objects, while 3000 give 2000 / 3000 = 0, which max raises to 1. The branch for
        // 0 or 1 masternodes also avoids a division by zero.
        nMaxObjRequestsPerNode = nMasternodes <= 1 ? 2000 : std::max(1, 2000 / nMasternodes);
    }

    std::vector<uint256> vTriggers;
    std::vector<uint256> vOthers;
    size_t nAskedRecently = 0;
    {
        LockGuard<RecursiveMutex> lockMain(g_chainLock);
        LockGuard<RecursiveMutex> lock(cs);
        if (mapGovernanceObjects.empty()) return -2;
        // Keys of objects that are gone, or whose peers may all be asked again, would pile up
        // for the life of the process.
        for (auto it = mapAskedRecently.begin(); it != mapAskedRecently.end();) {
            if (!mapGovernanceObjects.count(it->first)) {
                it = mapAskedRecently.erase(it);
                continue;
            }
            for (auto itPeer = it->second.begin(); itPeer != it->second.end();) {
                // The stored value is the time from which the endpoint may be asked again, not the
                // time it was asked. An entry equal to nNow is kept for one more pass.
                itPeer = itPeer->second < nNow ? it->second.erase(itPeer) : std::next(itPeer);
            }
            // Also removes the empty entries that the operator[] lookup further down leaves behind
            // when a peer was looked up but not asked.
            it = it->second.empty() ? mapAskedRecently.erase(it) : std::next(it);
        }
        for (const auto& entry : mapGovernanceObjects) {
            auto itAsked = mapAskedRecently.find(entry.first);
            // Objects already asked of enough peers are no candidates until some of those entries
            // run out, so repeated calls move on to other objects.
            if (itAsked != mapAskedRecently.end() && itAsked->second.size() >= GOVERNANCE_MAX_PEERS_PER_OBJECT) continue;
            (entry.second.GetObjectType() == GOVERNANCE_OBJECT_TRIGGER ? vTriggers : vOthers).push_back(entry.first);
        }
        nAskedRecently = mapAskedRecently.size();
    }
    LogPrintCategory("gobject",
                     "CGovernanceManager::RequestGovernanceObjectVotes -- start: vpGovObjsTriggersTmp %d vpGovObjsTmp %d mapAskedRecently %d\n",
                     static_cast<int>(vTriggers.size()), static_cast<int>(vOthers.size()), static_cast<int>(nAskedRecently));

    // Candidates are taken from the back of each list, and the map yields them in hash order.
    // Without the shuffle, repeated calls would favour the same objects.
    MwcRandom rng(false);
    ShuffleHashes(vTriggers, rng);
    ShuffleHashes(vOthers, rng);

    // i counts objects that at least one peer was asked about. An object no peer qualified for is
    // still popped but does not use up the allowance, and the break on two empty lists ends the
    // loop in that case.
    for (int i = 0; i < nMaxObjRequestsPerNode;) {
        const bool fTrigger = !vTriggers.empty();
        if (!fTrigger && vOthers.empty()) break;
        const uint256 nHash = fTrigger ? vTriggers.back() : vOthers.back();
        bool fAsked = false;
        for (CNode* pnode : vNodesCopy) {
            if (pnode->fMasternode) continue;
            // In masternode mode, inbound peers are not asked.
            if (fMasternodeMode && pnode->fInbound) continue;
            if (pnode->nPeerVersion <= GOVERNANCE_OLD_PEER_PROTO_VERSION) continue;
            // Keeps a peer that already owes many items from getting more. The comparison is
            // strict, so a peer exactly at the limit is still asked.
            if (PendingRequests(pnode) > GOVERNANCE_MAX_PEER_ASK_FOR) continue;
            const CNetworkEndpoint addr(pnode->addrPeer);
            {
                // cs is held just for this lookup and taken again after the request has gone out,
                // so it is not held here while the message is pushed.
                LockGuard<RecursiveMutex> lock(cs);
                if (mapAskedRecently[nHash].count(addr)) continue;
            }
            RequestGovernanceObject(pnode, nHash, connman, true);
            fAsked = true;
            LockGuard<RecursiveMutex> lock(cs);
            std::map<CNetworkEndpoint, int64_t>& peers = mapAskedRecently[nHash];
            // Recorded per network endpoint, not per connection, so a peer that reconnects from
            // the same address and port is not asked about this object again before the time is
            // up.
            peers[addr] = nNow + GOVERNANCE_ASK_AGAIN_SECONDS;
            if (peers.size() >= GOVERNANCE_MAX_PEERS_PER_OBJECT) break;
        }
        (fTrigger ? vTriggers : vOthers).pop_back();
        if (fAsked) ++i;
    }
    {
        LockGuard<RecursiveMutex> lock(cs);
        nAskedRecently = mapAskedRecently.size();
    }
    LogPrintCategory("gobject",
                     "CGovernanceManager::RequestGovernanceObjectVotes -- end: vpGovObjsTriggersTmp %d vpGovObjsTmp %d mapAskedRecently %d\n",
                     static_cast<int>(vTriggers.size()), static_cast<int>(vOthers.size()), static_cast<int>(nAskedRecently));
    return static_cast<int>(vTriggers.size() + vOthers.size());
}

// Single-peer form. Its -3 for a peer that is too old stands apart from the -1 and -2 of the list
// form, whose result is otherwise passed through.
int CGovernanceManager::RequestGovernanceObjectVotes(CNode* pnode, CConnman& connman)
{
    if (pnode->nPeerVersion < MIN_GOVERNANCE_PEER_PROTO_VERSION) return -3;
    return RequestGovernanceObjectVotes(std::vector<CNode*>{pnode}, connman);
}

size_t CGovernanceManager::CountAskedRecently() const
{
    LockGuard<RecursiveMutex> lock(cs);
    return mapAskedRecently.size();
}

// ---- Announced items ----------------------------------------------------------------------

bool CGovernanceManager::ConfirmInventoryRequest(const CInv& inv)
{
    // Announcements before the governance stage count as held: nothing is fetched yet.
    if (governance::MasternodeSyncAsset() <= MASTERNODE_SYNC_MNW) return false;
    LockGuard<RecursiveMutex> lock(cs);
    LogPrintCategory("gobject", "CGovernanceManager::ConfirmInventoryRequest inv = %s\n", inv.ToString());
    // Points at the set that will later vouch for the item: HandleObject and HandleVote accept
    // only hashes recorded here and remove them on arrival.
    std::set<uint256>* pset = nullptr;
    switch (inv.type) {
    case MSG_GOVERNANCE_OBJECT:
        // Objects waiting for fee confirmations count as held too, otherwise each new announcement
        // would fetch them again.
        if (mapGovernanceObjects.count(inv.hash) || mapObjectsAwaitingConfirmations.count(inv.hash)) {
            LogPrintCategory("gobject", "CGovernanceManager::ConfirmInventoryRequest already have governance object, returning false\n");
            return false;
        }
        pset = &setAwaitedObjects;
        break;
    case MSG_GOVERNANCE_OBJECT_VOTE:
        if (cacheVoteObjects.Contains(inv.hash)) {
            LogPrintCategory("gobject", "CGovernanceManager::ConfirmInventoryRequest already have governance vote, returning false\n");
            return false;
        }
        pset = &setAwaitedVotes;
        break;
    default:
        LogPrintCategory("gobject", "CGovernanceManager::ConfirmInventoryRequest unknown type, returning false\n");
        return false;
    }
    // A hash that is already awaited still yields true, so when a second peer announces the same
    // item it can be requested there as well.
    if (pset->insert(inv.hash).second) {
        LogPrintCategory("gobject", "CGovernanceManager::ConfirmInventoryRequest added inv to requested set\n");
    }
    LogPrintCategory("gobject", "CGovernanceManager::ConfirmInventoryRequest reached end, returning true\n");
    return true;
}

// Check and removal are one step under cs, so one recorded request admits one delivery. A second
// copy from another peer finds no entry and is dropped as unrequested.
bool CGovernanceManager::ConsumeObjectRequest(const uint256& nHash)
{
    LockGuard<RecursiveMutex> lock(cs);
    return setAwaitedObjects.erase(nHash) != 0;
}

// The same one-time admission for votes. They have their own set, so a hash awaited as an object
// does not admit a vote.
bool CGovernanceManager::ConsumeVoteRequest(const uint256& nHash)
{
    LockGuard<RecursiveMutex> lock(cs);
    return setAwaitedVotes.erase(nHash) != 0;
}

// ---- Messages -----------------------------------------------------------------------------

void CGovernanceManager::HandleMessage(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv, CConnman& connman)
{
    const bool fSync = strCommand == NetMsgType::MNGOVERNANCESYNC;
    const bool fObject = strCommand == NetMsgType::MNGOVERNANCEOBJECT;
    const bool fVote = strCommand == NetMsgType::MNGOVERNANCEOBJECTVOTE;
    if (!fSync && !fObject && !fVote) return;
    if (fLiteMode) return;
    if (governance::MasternodeSyncAsset() <= MASTERNODE_SYNC_WAITING) return;
    if (pfrom->nPeerVersion <= GOVERNANCE_OLD_PEER_PROTO_VERSION) return;

    if (fObject) return HandleObject(pfrom, vRecv, connman);
    if (fVote) return HandleVote(pfrom, vRecv, connman);

    if (!governance::IsMasternodeSyncFinished()) return;
    uint256 nProp;
    CTxBloomFilter filter;
    vRecv >> nProp >> filter;
    // Every vote is tested against the filter: one beyond the limits of a loaded filter would
    // make the answer as costly as the sender likes.
    if (!filter.IsWithinSizeLimits()) {
        LogPrintCategory(nullptr, "MNGOVERNANCESYNC -- oversized vote filter, peer=%d\n", pfrom->nPeerId);
        PunishGovernancePeer(pfrom, 100);
        return;
    }
    // The filter came from the peer, so its empty and full shortcuts are derived from its actual
    // bits before Sync tests votes against it.
    filter.RecomputeEmptyFull();
    if (nProp.IsNull()) {
        // Only requests for the whole list are limited this way. Peers ask for votes object by
        // object, so requests with a set nProp may follow one another.
        if (IsRepeatedRequest(*pfrom, NetMsgType::MNGOVERNANCESYNC)) {
            LogPrintCategory("gobject", "MNGOVERNANCESYNC -- peer already asked me for the list\n");
            PunishGovernancePeer(pfrom, 20);
            return;
        }
    }
    Sync(pfrom, nProp, filter, connman);
    LogPrintCategory("gobject", "MNGOVERNANCESYNC -- syncing governance objects to our peer at %s\n",
                     pfrom->addrPeer.ToString());
}

// Takes a delivered object through the gates in order: requested, not seen before, rate check,
// local validity. The result is one of four: stored, parked until its masternode is known,
// postponed until its fee has enough confirmations, or rejected with a penalty for the peer.
// Objects that were not requested, already seen or over the rate are dropped without penalty.
void CGovernanceManager::HandleObject(CNode* pfrom, CDataStream& vRecv, CConnman& connman)
{
    CGovernanceObject govobj;
    vRecv >> govobj;
    const uint256 nHash = govobj.ComputeHash();
    const std::string strHash = nHash.ToString();
    ForgetAskFor(pfrom, nHash);

    if (governance::MasternodeSyncAsset() <= MASTERNODE_SYNC_LIST) {
        LogPrintCategory("gobject", "MNGOVERNANCEOBJECT -- masternode list not synced\n");
        return;
    }
    LogPrintCategory("gobject", "MNGOVERNANCEOBJECT -- Received object: %s\n", strHash);
    if (!ConsumeObjectRequest(nHash)) {
        LogPrintCategory(nullptr, "MNGOVERNANCEOBJECT -- Received unrequested object: %s\n", strHash);
        return;
    }

    LockGuard<RecursiveMutex> lockMain(g_chainLock);
    LockGuard<RecursiveMutex> lock(cs);
    // Four places make an object known: stored, waiting for confirmations, erased but still
    // remembered, and waiting for its masternode. The erased record keeps a deleted object from
    // coming back through a peer that still has it.
    if (mapGovernanceObjects.count(nHash) || mapObjectsAwaitingConfirmations.count(nHash) ||
        mapErasedObjectExpiry.count(nHash) || mapObjectsAwaitingMasternode.count(nHash)) {
        LogPrintCategory("gobject", "MNGOVERNANCEOBJECT -- Received already seen object: %s\n", strHash);
        return;
    }

    bool fRateCheckBypassed = false;
    if (!MasternodeRateCheck(govobj, true, false, fRateCheckBypassed)) {
        LogPrintCategory(nullptr, "MNGOVERNANCEOBJECT -- masternode rate check failed - %s - (current block height %d) \n",
                         strHash, nCachedBlockHeight.load());
        return;
    }

    std::string strError;
    bool fMasternodeMissing = false;
    bool fMissingConfirmations = false;
    const bool fIsValid = govobj.CheckLocalValidity(strError, fMasternodeMissing, fMissingConfirmations, true);
    // When the first call reports that the rate check was bypassed, it is repeated here, now that
    // the object has proved valid or lacks nothing but a known masternode. An object that failed
    // validation for another reason does not reach the second check.
    if (fRateCheckBypassed && (fIsValid || fMasternodeMissing) && !MasternodeRateCheck(govobj, true)) {
        LogPrintCategory(nullptr,
                         "MNGOVERNANCEOBJECT -- masternode rate check failed (after signature verification) - %s - (current block height %d) \n",
                         strHash, nCachedBlockHeight.load());
        return;
    }

    if (fIsValid) {
        AddGovernanceObject(govobj, connman, pfrom);
        return;
    }
    if (fMasternodeMissing) {
        const COutPoint& outpoint = govobj.GetMasternodeVin().prevout;
        auto itCount = mapAwaitingCountByMasternode.find(outpoint);
        const int nCount = itCount == mapAwaitingCountByMasternode.end() ? 0 : itCount->second;
        // The per-masternode count is tested before the object is added, so one unknown masternode
        // outpoint cannot fill the waiting room. An outpoint without an entry counts as 0.
        if (nCount >= GOVERNANCE_MAX_AWAITING_PER_MASTERNODE || !AddObjectAwaitingMasternode(govobj, pfrom->nPeerId)) {
            LogPrintCategory("gobject", "MNGOVERNANCEOBJECT -- Too many orphan objects, missing masternode=%s\n",
                             outpoint.ToHashIndexString());
            pfrom->AskFor(CInv(MSG_GOVERNANCE_OBJECT, nHash));
            return;
        }
        LogPrintCategory(nullptr, "MNGOVERNANCEOBJECT -- Missing masternode for: %s, strError = %s\n", strHash, strError);
        return;
    }
    // Too few confirmations is a matter of time, not a fault of the peer, so there is no penalty.
    // CheckPostponedObjects looks at the object again when the chain tip moves.
    if (fMissingConfirmations) {
        PostponeObject(govobj);
        LogPrintCategory(nullptr, "MNGOVERNANCEOBJECT -- Not enough fee confirmations for: %s, strError = %s\n", strHash,
                         strError);
        return;
    }
    LogPrintCategory(nullptr, "MNGOVERNANCEOBJECT -- Governance object is invalid - %s\n", strError);
    Misbehaving(pfrom->nPeerId, 20);
}

// Follows HandleObject up to the request check, then leaves the decision to ProcessVote. No lock
// is held around that call, which is why the penalty below goes through PunishGovernancePeer.
void CGovernanceManager::HandleVote(CNode* pfrom, CDataStream& vRecv, CConnman& connman)
{
    CGovernanceVote vote;
    vRecv >> vote;
    const uint256 nHash = vote.ComputeHash();
    const std::string strHash = nHash.ToString();
    ForgetAskFor(pfrom, nHash);

    if (governance::MasternodeSyncAsset() <= MASTERNODE_SYNC_LIST) {
        LogPrintCategory("gobject", "MNGOVERNANCEOBJECTVOTE -- masternode list not synced\n");
        return;
    }
    LogPrintCategory("gobject", "MNGOVERNANCEOBJECTVOTE -- Received vote: %s\n", vote.ToString());
    if (!ConsumeVoteRequest(nHash)) {
        LogPrintCategory("gobject", "MNGOVERNANCEOBJECTVOTE -- Received unrequested vote object: %s, hash: %s, peer = %d\n",
                         vote.ToString(), strHash, pfrom->nPeerId);
        return;
    }
    CGovernanceException exception;
    if (ProcessVote(pfrom, vote, exception, connman)) {
        LogPrintCategory("gobject", "MNGOVERNANCEOBJECTVOTE -- %s new\n", strHash);
        // An accepted vote counts as sync progress. Rejected and unrequested votes do not reach
        // this line.
        g_masternodeSync.BumpAssetLastTime("MNGOVERNANCEOBJECTVOTE");
        vote.Relay(connman);
        return;
    }
    LogPrintCategory("gobject", "MNGOVERNANCEOBJECTVOTE -- Rejected vote, error = %s\n", exception.GetMessage());
    // While this node is still syncing, a vote may be rejected because of what is missing here, so
    // penalties wait until the sync has finished.
    if (exception.GetNodePenalty() != 0 && governance::IsMasternodeSyncFinished()) {
        PunishGovernancePeer(pfrom, exception.GetNodePenalty());
    }
}

// ---- Postponed objects, second relays, maintenance -----------------------------------------

void CGovernanceManager::CheckPostponedObjects(CConnman& connman)
{
    if (!governance::IsMasternodeSyncFinished()) return;
    LockGuard<RecursiveMutex> lockMain(g_chainLock);
    LockGuard<RecursiveMutex> lock(cs);

    for (auto it = mapObjectsAwaitingConfirmations.begin(); it != mapObjectsAwaitingConfirmations.end();) {
        CGovernanceObject& govobj = it->second;
        std::string strError;
        bool fMissingConfirmations = false;
        // Three outcomes: a valid collateral settles the object now, one that merely lacks
        // confirmations keeps it waiting, and any other failure drops it.
        if (govobj.IsCollateralValid(strError, fMissingConfirmations)) {
            if (govobj.CheckLocalValidity(strError, false)) {
                AddGovernanceObject(govobj, connman);
            } else {
                LogPrintCategory(nullptr, "CGovernanceManager::CheckPostponedObjects -- %s invalid\n", it->first.ToString());
            }
            // The entry goes whether the object was stored or found invalid. Its collateral is
            // settled at this point, so waiting longer would not change that part.
            it = mapObjectsAwaitingConfirmations.erase(it);
        } else if (fMissingConfirmations) {
            ++it;
        } else {
            it = mapObjectsAwaitingConfirmations.erase(it);
        }
    }

    const int64_t nNow = GetAdjustedTime();
    const int64_t nCycleSeconds = GetCycleSeconds(chainActive.Height());
    for (auto it = setScheduledRelays.begin(); it != setScheduledRelays.end();) {
        auto itObj = mapGovernanceObjects.find(*it);
        if (itObj == mapGovernanceObjects.end()) {
            LogPrintCategory(nullptr, "CGovernanceManager::CheckPostponedObjects -- additional relay of unknown object: %s\n",
                             it->ToString());
            it = setScheduledRelays.erase(it);
            continue;
        }
        const int64_t nTime = itObj->second.GetCreationTime();
        // Drops the relay if the creation time is too far ahead of the clock or more than two
        // superblock cycles old. With a cycle of 10,000 seconds, an object created 20,001 seconds
        // ago is no longer relayed.
        if (nTime > nNow + GOVERNANCE_WATCHDOG_FRESH_SECONDS || nTime < nNow - 2 * nCycleSeconds) {
            it = setScheduledRelays.erase(it);
        } else if (nTime <= nNow + GOVERNANCE_RELAY_AGAIN_SECONDS) {
            LogPrintCategory(nullptr, "CGovernanceManager::CheckPostponedObjects -- additional relay: hash = %s\n",
                             it->ToString());
            itObj->second.Relay(connman);
            it = setScheduledRelays.erase(it);
        } else {
            ++it;
        }
    }
}

// A null pindex leaves the cached height as it was. The height is stored before the postponed
// objects are checked, so anything that reads it during that pass sees the new tip.
void CGovernanceManager::UpdatedBlockTip(const CBlockIndex* pindex, CConnman& connman)
{
    if (!pindex) return;
    nCachedBlockHeight = pindex->nHeight;
    LogPrintCategory("gobject", "CGovernanceManager::UpdatedBlockTip -- nCachedBlockHeight: %d\n", nCachedBlockHeight.load());
    CheckPostponedObjects(connman);
}

// The order matters: RequestOrphanObjects builds its list from the orphan votes still held, so
// expiry goes first and parents of votes just dropped are not asked for.
void CGovernanceManager::RunMaintenance(CConnman& connman)
{
    if (fLiteMode || !governance::IsMasternodeSyncFinished()) return;
    ExpireOrphanVotes();
    RequestOrphanObjects(connman);
    UpdateCachesAndClean();
}

// Marks outdated watchdogs expired, refreshes objects whose votes may have changed, then erases
// objects whose deletion delay has passed, together with the index entries that refer to them.
// Flagging and erasing are separate: an object flagged now usually survives this run and goes in a
// later one.
void CGovernanceManager::UpdateCachesAndClean()
{
    LogPrintCategory("gobject", "CGovernanceManager::UpdateCachesAndClean\n");
    // Fetched before either lock is taken.
    const std::vector<uint256> vecDirtyHashes = governance::TakeDirtyObjectHashes();

    LockGuard<RecursiveMutex> lockMain(g_chainLock);
    LockGuard<RecursiveMutex> lock(cs);
    const int64_t nNow = GetAdjustedTime();
    LogPrintCategory("gobject", "CGovernanceManager::UpdateCachesAndClean -- Number watchdogs in map: %d, current time = %d\n",
                     static_cast<int>(mapWatchdogExpiry.size()), nNow);

    // A lone watchdog stays whatever its age: the network is never left without one here.
    if (mapWatchdogExpiry.size() > 1) {
        for (auto it = mapWatchdogExpiry.begin(); it != mapWatchdogExpiry.end();) {
            const std::string strHash = it->first.ToString();
            LogPrintCategory("gobject", "CGovernanceManager::UpdateCachesAndClean -- Checking watchdog: %s, expiration time = %d\n",
                             strHash, it->second);
            if (it->second >= nNow) {
                ++it;
                continue;
            }
            LogPrintCategory("gobject",
                             "CGovernanceManager::UpdateCachesAndClean -- Attempting to expire watchdog: %s, expiration time = %d\n",
                             strHash, it->second);
            auto itObj = mapGovernanceObjects.find(it->first);
            if (itObj != mapGovernanceObjects.end()) {
                LogPrintCategory("gobject", "CGovernanceManager::UpdateCachesAndClean -- Expiring watchdog: %s, expiration time = %d\n",
                                 strHash, it->second);
                itObj->second.SetExpired();
                // Set only when still zero, so an object that already has a deletion time keeps it
                // and its delay does not start over.
                if (itObj->second.GetDeletionTime() == 0) itObj->second.SetDeletionTime(nNow);
            }
            // A null hash stands for no current watchdog. It is reset before the erase because
            // it->first is gone afterwards.
            if (it->first == hashCurrentWatchdog) hashCurrentWatchdog = uint256();
            it = mapWatchdogExpiry.erase(it);
        }
    }

    for (const uint256& nHash : vecDirtyHashes) {
        auto it = mapGovernanceObjects.find(nHash);
        if (it == mapGovernanceObjects.end()) continue;
        // Marking the object dirty afterwards makes the scan below recompute its validity and
        // flags without the removed votes.
        it->second.RemoveVotesOfMissingMasternodes();
        it->second.SetDirtyCache();
    }

    CRateChecksOff off(fRateChecksOn);
    // Trigger records belong to the single global manager, so cleaning them on behalf of any other
    // instance would touch state that is not its own. AssertHeld names the global lock because the
    // trigger manager's annotations require that one.
    if (this == &g_governanceManager) {
        g_governanceManager.cs.AssertHeld();
        g_triggerManager.CleanAndRemove();
    }

    for (auto it = mapGovernanceObjects.begin(); it != mapGovernanceObjects.end();) {
        CGovernanceObject& govobj = it->second;
        const uint256& nHash = it->first;
        // Flags are refreshed before they are read below, so an object whose votes have just made
        // it deletable is recognised in this same run.
        if (govobj.IsSetDirtyCache()) {
            govobj.UpdateLocalValidity();
            govobj.UpdateCachedFlags();
        }
        if (govobj.IsSetCachedDelete() && nHash == hashCurrentWatchdog) hashCurrentWatchdog = uint256();
        const int64_t nTimeSinceDeletion = GetAdjustedTime() - govobj.GetDeletionTime();
        LogPrintCategory("gobject",
                         "CGovernanceManager::UpdateCachesAndClean -- Checking object for deletion: %s, deletion time = %d, time since deletion = %d, delete flag = %d, expired flag = %d\n",
                         nHash.ToString(), govobj.GetDeletionTime(), nTimeSinceDeletion, govobj.IsSetCachedDelete(),
                         govobj.IsSetExpired());
        // Erasing needs both a flag and an elapsed delay. An unflagged object with deletion time 0
        // shows a huge elapsed time, but the flag test keeps it.
        if (!IsDeletedOrExpired(govobj) || nTimeSinceDeletion < GOVERNANCE_DELETION_DELAY) {
            ++it;
            continue;
        }

        LogPrintCategory(nullptr, "CGovernanceManager::UpdateCachesAndClean -- erase obj %s\n", nHash.ToString());
        governance::ForgetObject(nHash);
        // The vote index points into the object: its entries go before the object does.
        std::vector<uint256> vecVoteHashes;
        // Hashes are collected first and erased afterwards, since erasing while walking the item
        // list would change the list under the loop. Matching is by address, which works because
        // the index stores pointers to the objects in the map.
        for (const auto& item : cacheVoteObjects.GetItemList()) {
            if (item.second == &govobj) vecVoteHashes.push_back(item.first);
        }
        for (const uint256& nHashVote : vecVoteHashes) {
            cacheVoteObjects.Erase(nHashVote);
            cacheVoteSignatures.Erase(nHashVote);
        }

        // The maximum means the hash is remembered for good: the pruning loop below never finds it
        // smaller than the current time. This applies to types other than triggers and watchdogs.
        int64_t nExpiry = std::numeric_limits<int64_t>::max();
        const int32_t nType = govobj.GetObjectType();
        if (nType == GOVERNANCE_OBJECT_TRIGGER || nType == GOVERNANCE_OBJECT_WATCHDOG) {
            // Triggers and watchdogs are forgotten in time. Created at 1,000,000 with a cycle of
            // 10,000 seconds, one is remembered until 1,020,000 plus the deletion delay.
            nExpiry = govobj.GetCreationTime() + 2 * GetCycleSeconds(chainActive.Height()) + GOVERNANCE_DELETION_DELAY;
            if (nType == GOVERNANCE_OBJECT_WATCHDOG) mapWatchdogExpiry.erase(nHash);
        }
        // nHash refers to the key inside the map entry, so this record has to be made before the
        // erase on the next line destroys it.
        mapErasedObjectExpiry.emplace(nHash, nExpiry);
        it = mapGovernanceObjects.erase(it);
    }

    for (auto it = mapErasedObjectExpiry.begin(); it != mapErasedObjectExpiry.end();) {
        it = it->second < nNow ? mapErasedObjectExpiry.erase(it) : std::next(it);
    }
    // Runs every few minutes, also on an idle node.
    LogPrintCategory("gobject", "CGovernanceManager::UpdateCachesAndClean -- %s\n", SummaryString());
}

// On false, nExpiryRet is left untouched, so callers must look at the result first. An expiry at
// the int64 maximum marks a hash that is not pruned.
bool CGovernanceManager::GetErasedExpiry(const uint256& nHash, int64_t& nExpiryRet) const
{
    LockGuard<RecursiveMutex> lock(cs);
    auto it = mapErasedObjectExpiry.find(nHash);
    if (it == mapErasedObjectExpiry.end()) return false;
    nExpiryRet = it->second;
    return true;
}

// ---- The cache file -----------------------------------------------------------------------

void CGovernanceManager::PrepareAfterLoad()
{
    LockGuard<RecursiveMutex> lock(cs);
    const int64_t nStart = GetClockMilliseconds();
    LogPrintCategory(nullptr, "Preparing masternode indexes and governance triggers...\n");
    RebuildVoteIndex();
    RegisterLoadedTriggers();
    LogPrintCategory(nullptr, "Masternode indexes and governance triggers prepared  %dms\n", GetClockMilliseconds() - nStart);
    LogPrintCategory(nullptr, "     %s\n", SummaryString());
}

// The index holds raw pointers into mapGovernanceObjects. Map nodes do not move when other entries
// come or go, so a pointer stays good until its own object is erased, and code that erases an
// object must remove its votes from the index first.
void CGovernanceManager::RebuildVoteIndex()
{
    LockGuard<RecursiveMutex> lock(cs);
    cacheVoteObjects.Clear();
    for (auto& entry : mapGovernanceObjects) {
        for (const CGovernanceVote& vote : entry.second.GetVoteFile().GetVotes()) {
            cacheVoteObjects.Insert(vote.ComputeHash(), &entry.second);
        }
    }
}

void CGovernanceManager::RegisterLoadedTriggers()
{
    LockGuard<RecursiveMutex> lock(cs);
    // The trigger records read their objects back from the single manager.
    if (this != &g_governanceManager) return;
    g_governanceManager.cs.AssertHeld();
    for (const auto& entry : mapGovernanceObjects) {
        if (entry.second.GetObjectType() == GOVERNANCE_OBJECT_TRIGGER) AddGovernanceTrigger(entry.first);
    }
}

// Empties the fields Serialize writes, plus the vote index and the signature cache that depend on
// them. The index has to go along with the objects, as its pointers would otherwise dangle.
void CGovernanceManager::ClearStoredState()
{
    LockGuard<RecursiveMutex> lock(cs);
    LogPrintCategory("gobject", "Governance object manager was cleared\n");
    mapGovernanceObjects.clear();
    mapErasedObjectExpiry.clear();
    mapWatchdogExpiry.clear();
    hashCurrentWatchdog = uint256();
    nCurrentWatchdogTime = 0;
    cacheVoteObjects.Clear();
    cacheRejectedVotes.Clear();
    cacheOrphanVotes.Clear();
    cacheVoteSignatures.Clear();
    mapMasternodeRates.clear();
}

// The field order is the file format and must match Unserialize step by step. The vote index is
// left out because it holds pointers, and PrepareAfterLoad derives it from the objects.
void CGovernanceManager::Serialize(CDataStream& s) const
{
    LockGuard<RecursiveMutex> lock(cs);
    s << std::string(GOVERNANCE_CACHE_VERSION);
    s << mapErasedObjectExpiry;
    s << cacheRejectedVotes;
    s << cacheOrphanVotes;
    WriteCompactSize(s, mapGovernanceObjects.size());
    // The count written above tells the reader how many hash and object pairs follow. Each object
    // is stored under its map key, so loading does not have to compute the hash.
    for (const auto& entry : mapGovernanceObjects) s << entry.first << entry.second;
    s << mapWatchdogExpiry << hashCurrentWatchdog << nCurrentWatchdogTime << mapMasternodeRates;
}

void CGovernanceManager::Unserialize(CDataStream& s)
{
    LockGuard<RecursiveMutex> lock(cs);
    // It points into the objects about to be replaced; PrepareAfterLoad builds it again.
    cacheVoteObjects.Clear();
    std::string strVersion;
    s >> strVersion;
    s >> mapErasedObjectExpiry;
    s >> cacheRejectedVotes;
    s >> cacheOrphanVotes;
    mapGovernanceObjects.clear();
    const uint64_t nObjects = ReadCompactSize(s);
    for (uint64_t i = 0; i < nObjects; ++i) {
        uint256 nHash;
        s >> nHash;
        if (mapGovernanceObjects.count(nHash)) {
            // The first object under a hash wins. The repeated one is still read into a throwaway,
            // because skipping it would leave the stream in the middle of an object and garble all
            // that follows.
            CGovernanceObject repeated;
            s >> repeated;
            continue;
        }
        // Creates the object in place and reads straight into the map node, avoiding a copy.
        auto it = mapGovernanceObjects.emplace(std::piecewise_construct, std::forward_as_tuple(nHash), std::forward_as_tuple())
                      .first;
        try {
            s >> it->second;
        } catch (...) {
            // A read error part-way would leave a half-filled object in the map. It is removed and
            // the exception passed on, so the caller still learns that the load failed.
            mapGovernanceObjects.erase(it);
            throw;
        }
    }
    s >> mapWatchdogExpiry >> hashCurrentWatchdog >> nCurrentWatchdogTime >> mapMasternodeRates;
    // Compared last, after each field has been consumed. On a mismatch the manager ends up empty
    // and no exception is thrown, so a file from another version acts like an empty one.
    if (strVersion != GOVERNANCE_CACHE_VERSION) ClearStoredState();
}

namespace {
// Load, check and dump each build their own helper from here, so file name, magic string and
// clean-up callback stay the same for all three. The callback lets the cache helper have a manager
// drop outdated objects.
CFlatFileCache<CGovernanceManager> GovernanceCacheFile()
{
    return CFlatFileCache<CGovernanceManager>("governance.dat", "magicGovernanceCache",
                                              [](CGovernanceManager& manager) { manager.UpdateCachesAndClean(); });
}
} // namespace

bool LoadGovernanceCache()
{
    if (!GovernanceCacheFile().Load(g_governanceManager)) return false;
    // Needed after a successful load: Unserialize leaves the vote index empty, and triggers are
    // not registered while reading. A failed load returns before this step.
    g_governanceManager.PrepareAfterLoad();
    return true;
}

bool CheckGovernanceCache()
{
    return GovernanceCacheFile().Check();
}

bool DumpGovernanceCache()
{
    return GovernanceCacheFile().Dump(g_governanceManager);
}

// The masternode list's side of the network: announcements ("mnb"), pings ("mnp"), list
// requests ("mxeg") and the dispatch of address verifications ("mnv").

#include <masternode/mnman.h>

#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <masternode/mnhooks.h>
#include <masternode/sync.h>
#include <p2p/messages.h>
#include <net/net.h>
#include <p2p/peerstate.h>
#include <net/protocol.h>
#include <node/chainstate.h>
#include <primitives/streams.h>
#include <util/logging.h>
#include <util/time.h>
#include <util/timedata.h>
#include <util/tinyformat.h>

namespace {

// The local test covers private IPv4 ranges and loopback only. Its callers use it to exempt such
// peers from spacing by host and to leave such entries out of list replies outside regtest.
bool IsLocalAddress(const CNetworkAddress& addr) { return addr.IsPrivateIPv4() || addr.IsLoopback(); }

bool IsMainNetwork() { return Params().NetworkName() == "main"; }

// Removes the hash from the peer's set of outstanding requests. The verification branch calls this
// with the chain and list locks held, so code that holds the queue lock must not go on to take
// either of those, or two threads could deadlock.
void ForgetAskedFor(CNode* pnode, const uint256& hash)
{
    LockGuard<RecursiveMutex> lock(pnode->cs_inventoryQueue);
    pnode->setAskFor.erase(hash);
}

// For callers that do not hold the chain lock yet. Misbehaving is called under that lock
// throughout these handlers; ProcessPing and the list request branch already hold it and call it
// directly.
void Punish(CNode* pnode, int nScore)
{
    LockGuard<RecursiveMutex> lockMain(g_chainLock);
    Misbehaving(pnode->nPeerId, nScore);
}

} // namespace

// Handles one ping from a peer. A ping that the entry takes is remembered as seen, one that earns
// a ban score costs the peer, and one for an unknown masternode makes us ask that same peer for
// the entry.
void CMasternodeMan::ProcessPing(CNode* pfrom, const CMasternodePing& mnp, CConnman& connman)
{
    const uint256 hash = mnp.GetHash();
    // The request marker goes before the sync test, so it is cleared even for a ping that is then
    // dropped.
    ForgetAskedFor(pfrom, hash);
    if (!IsBlockchainSynced()) return;
    const COutPoint outpoint = mnp.vin.prevout;
    LogPrintCategory("masternode", "MNPING -- Masternode ping, masternode=%s\n", outpoint.ToHashIndexString());

    // The chain lock is taken before the list lock here and in the other methods that need both.
    // Reversing the order in one place could deadlock against the rest.
    LockGuard<RecursiveMutex> lockMain(g_chainLock);
    LockGuard<RecursiveMutex> lock(cs);
    if (mapSeenPings.count(hash)) return;
    LogPrintCategory("masternode", "MNPING -- Masternode ping, masternode=%s new\n", outpoint.ToHashIndexString());

    CMasternode* pmn = FindEntry(outpoint);
    // An entry in this state needs a new announcement, so the ping is dropped without being marked
    // seen and without a request for the entry.
    if (pmn && pmn->nState == CMasternode::MASTERNODE_NEW_START_REQUIRED) return;

    int nDos = 0;
    // The callback runs once the entry has taken the ping, so pmn is not null inside it. It copies
    // the ping into the stored announcement, because WriteInventory serves that record and peers
    // would otherwise receive the announcement with an older ping.
    const bool fAccepted = mnp.CheckAndUpdateLocked(pmn, false, nDos, connman, [this, pmn, &mnp] {
        cs.AssertHeld();
        const auto it = mapSeenAnnouncements.find(pmn->GetAnnouncementHash());
        if (it != mapSeenAnnouncements.end()) it->second.second.lastPing = mnp;
    });
    // Only a ping the entry took has passed its signature check; the hash does not cover
    // the signature, so an unchecked copy must not stand in for the real one. The watchdog
    // flag is not signed either: it counts only with a ping the masternode signed.
    if (pmn && pmn->lastPing.GetHash() == hash && pmn->lastPing.vchSig == mnp.vchSig) {
        mapSeenPings.emplace(hash, mnp);
        if (mnp.fWatchdogCurrent) RecordWatchdogVote(outpoint, mnp.sigTime);
    }
    // The result is true only when the ping was relayed. A false result without a ban score is
    // therefore no offence: the ping may have been stored but not relayed, or its masternode may
    // be unknown.
    if (fAccepted) return;
    if (nDos > 0) {
        Misbehaving(pfrom->nPeerId, nDos);
        return;
    }
    // A known entry needs no request. Only a ping without an entry reaches AskForMN, which takes
    // the list lock again; that works because the mutex is recursive.
    if (pmn) return;
    AskForMN(pfrom, outpoint, connman);
}

// Dispatches by command name, and a command that matches no branch is ignored. Each branch takes
// its own locks, so none is held on entry to the next step unless that branch took it.
void CMasternodeMan::HandleMessage(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv, CConnman& connman)
{
    if (fLiteMode) return;

    if (strCommand == NetMsgType::MNANNOUNCE) {
        CMasternodeBroadcast mnb;
        vRecv >> mnb;
        LogPrintCategory("vposinfo", "VPOS_Message:processmsg:from:%s,mn:%s,status:%d,mnodeman size:%d\n",
                         pfrom->addrPeer.ToString(), mnb.addr.ToString(), g_masternodeSync.GetAssetID(), size());
        ForgetAskedFor(pfrom, mnb.GetHash());
        // Before the chain is synced the announcement is dropped, though its request marker is
        // already gone.
        if (!IsBlockchainSynced()) return;
        LogPrintCategory("masternode", "MNANNOUNCE -- Masternode announce, masternode=%s\n", mnb.vin.prevout.ToHashIndexString());

        int nDos = 0;
        // True covers both a newly accepted announcement and one seen before. On false, nDos tells
        // whether the peer is to blame; at zero the announcement is dropped without penalty.
        if (CheckMnbAndUpdateMasternodeList(pfrom, mnb, nDos, connman)) {
            // A seen announcement is taken unchecked, and its hash leaves the address out: the
            // address book gets the address of the record we checked, not the one just sent.
            CNetworkEndpoint addrAnnounced;
            // The list lock was released when the check returned, so another thread may have
            // replaced the record in the meantime. If it is no longer there, no address is added.
            bool fKnown = false;
            {
                LockGuard<RecursiveMutex> lock(cs);
                const auto it = mapSeenAnnouncements.find(mnb.GetHash());
                fKnown = it != mapSeenAnnouncements.end();
                if (fKnown) addrAnnounced = it->second.second.addr;
            }
            if (fKnown) {
                connman.AddPeerAddress(CPeerAddress(addrAnnounced, NODE_NETWORK), pfrom->addrPeer, ANNOUNCED_ADDRESS_PENALTY);
            }
        } else if (nDos > 0) {
            Punish(pfrom, nDos);
        }
        // The flag is copied under the lock and the lock is released before NotifyListChanges
        // runs, so this handler does not hold the list lock during the notification.
        bool fAdded = false;
        {
            LockGuard<RecursiveMutex> lock(cs);
            fAdded = fEntriesAdded;
        }
        if (fAdded) NotifyListChanges();
        return;
    }

    if (strCommand == NetMsgType::MNPING) {
        CMasternodePing mnp;
        vRecv >> mnp;
        ProcessPing(pfrom, mnp, connman);
        return;
    }

    if (strCommand == NetMsgType::MNLISTGET) {
        // Until we are synced ourselves, a list request gets no answer and its payload is not even
        // read.
        if (!IsSynced()) {
            LogPrintCategory(nullptr, "VPOS_Message:MXGE is syncing\n");
            return;
        }
        CTxIn vin;
        vRecv >> vin;
        LogPrintCategory("masternode", "MXEG -- Masternode list, masternode=%s\n", vin.prevout.ToHashIndexString());

        LockGuard<RecursiveMutex> lockMain(g_chainLock);
        LockGuard<RecursiveMutex> lock(cs);
        // A default input asks for the whole list, any other input for the one entry that matches
        // it. MxegUpdate sends the first form and AskForMN the second.
        const bool fWholeList = vin == CTxIn();
        const int64_t nNow = GetTime();
        const CNetworkAddress& addrPeer = pfrom->addrPeer;
        if (fWholeList) {
            if (IsMainNetwork() && !IsLocalAddress(addrPeer)) {
                const auto it = mListRequestsFromPeers.find(addrPeer);
                // The stored value is the earliest time this host may ask again. With a request at
                // time 1000 and a spacing of S, a repeat at 999 + S is penalised and one at 1000 +
                // S is answered.
                if (it != mListRequestsFromPeers.end() && it->second > nNow) {
                    Misbehaving(pfrom->nPeerId, LIST_REQUEST_REPEAT_SCORE);
                    LogPrintCategory(nullptr,
                                     "VPOS_Warning:MXGE peer already asked me for the list,peer:%s,currTime:%lld(%s),needAskTime:%lld(%s)\n",
                                     pfrom->addrPeer.ToString(), static_cast<long long>(nNow), FormatDateTimeText(nNow),
                                     static_cast<long long>(it->second), FormatDateTimeText(it->second));
                    return;
                }
                const int64_t nAskAgain = nNow + LIST_REQUEST_SPACING_SECONDS;
                mListRequestsFromPeers[addrPeer] = nAskAgain;
                LogPrintCategory(nullptr, "VPOS_Message:MXEG -- SCN__main, askAgain=%lld\n", static_cast<long long>(nAskAgain));
            } else if (!setListAnsweredPeers.insert(pfrom->nPeerId).second) {
                // Local peers (inbound onion connections among them) and other networks have no
                // spacing by host; one whole list per connection keeps them from draining us.
                LogPrintCategory(nullptr, "MXEG -- peer=%d already got the list on this connection\n", pfrom->nPeerId);
                return;
            }
        }

        // Regtest networks live on loopback: leaving those entries out would leave them empty.
        const bool fSendLocal = Params().NetworkName() == "regtest";
        int nInvCount = 0;
        // Both locks stay held for the whole walk, so the entries cannot change under the iterator
        // and the seen maps are filled in the same step as the inventory is queued.
        for (auto& item : mapMasternodeEntries) {
            CMasternode& mn = item.second;
            if (!fWholeList && vin != mn.vin) continue;
            if (!fSendLocal && IsLocalAddress(mn.addr)) {
                LogPrintCategory(nullptr, "VPOS_Warning:MXGE ip is local:%s\n", mn.addr.ToStringHost());
                continue;
            }
            // Entries that require an update are not offered to peers, whether the whole list or
            // just this entry was requested.
            if (mn.nState == CMasternode::MASTERNODE_UPDATE_REQUIRED) {
                LogPrintCategory(nullptr, "VPOS_Warning:MXGE no need update:%d\n", mn.nState);
                continue;
            }
            LogPrintCategory("masternode", "MXEG -- Sending Masternode entry: masternode=%s  addr=%s\n",
                             item.first.ToHashIndexString(), mn.addr.ToString());
            // The announcement is rebuilt from the entry and carries the entry's last ping, so
            // both inventory items describe the entry as it stands now.
            const CMasternodeBroadcast mnb(mn);
            const CMasternodePing mnp = mnb.lastPing;
            const uint256 hashMnb = mnb.GetHash();
            const uint256 hashMnp = mnp.GetHash();
            pfrom->PushInventory(CInv(MSG_MASTERNODE_ANNOUNCE, hashMnb));
            pfrom->PushInventory(CInv(MSG_MASTERNODE_PING, hashMnp));
            // Counts entries, not inventory items: three entries queue six items but are reported
            // as 3.
            nInvCount++;
            // The peer will ask for these hashes, and WriteInventory can serve only what the seen
            // maps hold. A record that already exists is kept, including its original time.
            mapSeenAnnouncements.emplace(hashMnb, std::make_pair(nNow, mnb));
            mapSeenPings.emplace(hashMnp, mnp);
            // A request for a single entry ends at its match, without the closing count message
            // that a whole-list reply gets.
            if (vin.prevout == item.first) {
                LogPrintCategory(nullptr, "MXEG -- Sent 1 Masternode inv to peer %d\n", pfrom->nPeerId);
                LogPrintCategory(nullptr, "VPOS_Message:MXGE:Sent 1 Masternode inv to peer,%s\n", mn.addr.ToString());
                return;
            }
        }
        // The count goes out even when it is zero, so the peer learns that the list reply is
        // complete. A single-entry request that matched nothing gets no message.
        if (fWholeList) {
            SendTypedMessage(connman, pfrom, 0, 0, NetMsgType::SYNCSTATUSCOUNT, int32_t(MASTERNODE_SYNC_LIST),
                             int32_t(nInvCount));
            LogPrintCategory(nullptr, "MXEG -- Sent %d Masternode invs to peer %d\n", nInvCount, pfrom->nPeerId);
            LogPrintCategory(nullptr, "VPOS_Message:MXGE -- Sent %d Masternode invs to peer %d(%s)\n", nInvCount,
                             pfrom->nPeerId, pfrom->addrPeer.ToStringHost());
            return;
        }
        LogPrintCategory("masternode", "MXEG -- No invs sent to peer %d\n", pfrom->nPeerId);
        return;
    }

    if (strCommand == NetMsgType::MNVERIFY) {
        CAddressVerification mnv;
        vRecv >> mnv;
        LockGuard<RecursiveMutex> lockMain(g_chainLock);
        LockGuard<RecursiveMutex> lock(cs);
        ForgetAskedFor(pfrom, mnv.GetHash());
        if (!IsListSynced()) return;
        // The signatures present show the stage of the exchange. With no vchSigVerified it is a
        // request for us to answer, with only that one it is a reply, and with both it is a
        // finished verification being broadcast.
        if (mnv.vchSigVerified.empty()) {
            SendVerifyReply(pfrom, mnv, connman);
        } else if (mnv.vchSigVerifier.empty()) {
            ProcessVerifyReply(pfrom, mnv, connman);
        } else {
            ProcessVerifyBroadcast(pfrom, mnv, connman);
        }
    }
}

// Returns true when the announcement is accepted or already known, false when it is refused, with
// any penalty for the sender in nDos. The work runs from cheap to costly: seen map, SimpleCheck,
// update of an existing entry, and only for an unknown masternode the check of the collateral.
bool CMasternodeMan::CheckMnbAndUpdateMasternodeList(CNode* pfrom, CMasternodeBroadcast mnb, int& nDos, CConnman& connman)
{
    // Held until the method returns, while the list lock is taken only for the parts that touch
    // the list's maps.
    LockGuard<RecursiveMutex> lockMain(g_chainLock);
    const uint256 hash = mnb.GetHash();
    const std::string strOutpoint = mnb.vin.prevout.ToHashIndexString();
    {
        LockGuard<RecursiveMutex> lock(cs);
        nDos = 0;
        LogPrintCategory("masternode", "CMasternodeMan::CheckMnbAndUpdateMasternodeList -- masternode=%s\n", strOutpoint);

        const int64_t nNow = GetTime();
        const auto itSeen = mapSeenAnnouncements.find(hash);
        // A recovery reply skips this shortcut and runs through the full checks even though its
        // hash is known. Otherwise it would be answered as seen and could never update the entry.
        if (itSeen != mapSeenAnnouncements.end() && !mnb.fRecoveryReply) {
            LogPrintCategory("masternode", "CMasternodeMan::CheckMnbAndUpdateMasternodeList -- masternode=%s seen\n", strOutpoint);
            // The stored time is renewed only after the refresh interval has passed. Repeated
            // copies within the interval therefore do not keep pushing the sync's last-activity
            // time forward.
            if (MasternodeSecondsBetween(itSeen->second.first, nNow) > SEEN_ANNOUNCEMENT_REFRESH_SECONDS) {
                LogPrintCategory("masternode", "CMasternodeMan::CheckMnbAndUpdateMasternodeList -- masternode=%s seen update\n",
                                 strOutpoint);
                itSeen->second.first = nNow;
                g_masternodeSync.BumpAssetLastTime("CMasternodeMan::CheckMnbAndUpdateMasternodeList - seen");
            }
            const auto itRequest = mRecoveryRequests.find(hash);
            // Replies count only before the deadline of the recovery request and only with a known
            // sender, since pfrom may be null.
            if (pfrom && itRequest != mRecoveryRequests.end() && nNow < itRequest->second.first) {
                const std::string strHash = hash.ToString();
                LogPrintCategory("masternode", "CMasternodeMan::CheckMnbAndUpdateMasternodeList -- mnb=%s seen request\n", strHash);
                std::set<CNetworkAddress>& setAsked = itRequest->second.second;
                const CNetworkAddress& addrPeer = pfrom->addrPeer;
                if (setAsked.count(addrPeer)) {
                    const std::string strAddr = pfrom->addrPeer.ToString();
                    LogPrintCategory("masternode",
                                     "CMasternodeMan::CheckMnbAndUpdateMasternodeList -- mnb=%s seen request, addr=%s\n", strHash,
                                     strAddr);
                    // Removing the address makes each asked peer count once: a second copy from
                    // the same host no longer finds itself in the set.
                    setAsked.erase(addrPeer);
                    if (mnb.lastPing.sigTime > itSeen->second.second.lastPing.sigTime) {
                        // The state is worked out on a temporary built from the announcement, so
                        // the entry in the list is not touched by this projection.
                        CMasternode mnTemp(mnb);
                        mnTemp.Check();
                        LogPrintCategory("masternode",
                                         "CMasternodeMan::CheckMnbAndUpdateMasternodeList -- mnb=%s seen request, addr=%s, better lastPing: %d min ago, projected mn state: %s\n",
                                         strHash, strAddr, MasternodeSecondsBetween(mnb.lastPing.sigTime, GetAdjustedTime()) / 60,
                                         mnTemp.GetStateString());
                        const int nState = mnTemp.nState;
                        if (nState == CMasternode::MASTERNODE_ENABLED || nState == CMasternode::MASTERNODE_PRE_ENABLED ||
                            nState == CMasternode::MASTERNODE_EXPIRED || nState == CMasternode::MASTERNODE_WATCHDOG_EXPIRED) {
                            LogPrintCategory("masternode",
                                             "CMasternodeMan::CheckMnbAndUpdateMasternodeList -- masternode=%s seen good\n",
                                             strOutpoint);
                            // The reply is only collected here under the announcement's hash; the
                            // list entry stays as it is.
                            mMnbRecoveryGoodReplies[hash].push_back(mnb);
                        }
                    }
                }
            }
            // nDos is still zero here, so a peer that resends a known announcement is not
            // penalised.
            return true;
        }

        if (!mnb.SimpleCheck(nDos)) {
            LogPrintCategory("masternode", "CMasternodeMan::CheckMnbAndUpdateMasternodeList -- SimpleCheck() failed, masternode=%s\n",
                             strOutpoint);
            return false;
        }

        CMasternode* pmn = FindEntry(mnb.vin.prevout);
        if (pmn) {
            // Read before Update, which may change the entry and with it the hash its announcement
            // is stored under.
            const uint256 hashOld = pmn->GetAnnouncementHash();
            if (!mnb.Update(*pmn, nDos, connman)) {
                LogPrintCategory("masternode", "CMasternodeMan::CheckMnbAndUpdateMasternodeList -- Update() failed, masternode=%s\n",
                                 strOutpoint);
                return false;
            }
            // Seen only now that its signature held (an existing record, a recovery reply's, is kept).
            mapSeenAnnouncements.emplace(hash, std::make_pair(nNow, mnb));
            LogPrintCategory("masternode", "CMasternodeMan::CheckMnbAndUpdateMasternodeList -- masternode=%s new\n", strOutpoint);
            // The superseded announcement is dropped so that it is no longer served. When both
            // hashes are equal, erasing would remove the record that belongs to the current entry,
            // hence the test.
            if (hash != hashOld) mapSeenAnnouncements.erase(hashOld);
            return true;
        }
    }

    // Reached only when the list has no entry for this outpoint. The inner scope has released its
    // list lock, so other threads can use the list during the collateral check, while the chain
    // lock still covers it.
    if (!mnb.CheckOutpoint(nDos)) {
        LogPrintCategory(nullptr, "CMasternodeMan::CheckMnbAndUpdateMasternodeList -- Rejected Masternode entry: %s  addr=%s\n",
                         strOutpoint, mnb.addr.ToString());
        return false;
    }
    {
        LockGuard<RecursiveMutex> lock(cs);
        // Recorded only after the collateral check passed. A refused announcement stays unseen, so
        // a later copy is checked again instead of being accepted as known.
        mapSeenAnnouncements.emplace(hash, std::make_pair(GetTime(), mnb));
        LogPrintCategory("masternode", "CMasternodeMan::CheckMnbAndUpdateMasternodeList -- masternode=%s new\n", strOutpoint);
    }
    Add(mnb);
    g_masternodeSync.BumpAssetLastTime("CMasternodeMan::CheckMnbAndUpdateMasternodeList - new");

    COutPoint outpointLocal;
    CPubKey pubKeyLocal;
    // True when the new entry carries this node's own masternode key, which means our masternode
    // has just been announced to the network.
    if (fMasternodeMode && mnhooks::GetLocalMasternode(outpointLocal, pubKeyLocal) && mnb.pubKeyMasternode == pubKeyLocal) {
        if (mnb.nProtocolVersion != MASTERNODE_PROTOCOL_VERSION) {
            LogPrintCategory(nullptr,
                             "CMasternodeMan::CheckMnbAndUpdateMasternodeList -- wrong PROTOCOL_VERSION, re-activate your MN: message nProtocolVersion=%d  PROTOCOL_VERSION=%d\n",
                             mnb.nProtocolVersion, MASTERNODE_PROTOCOL_VERSION);
            // The entry has already been added at this point; returning here skips the activation
            // of the local masternode and the relay.
            return false;
        }
        LogPrintCategory(nullptr,
                         "CMasternodeMan::CheckMnbAndUpdateMasternodeList -- Got NEW Masternode entry: masternode=%s  sigTime=%lld  addr=%s\n",
                         strOutpoint, static_cast<long long>(mnb.sigTime), mnb.addr.ToString());
        mnhooks::ManageLocalMasternode(connman);
    }
    // Only announcements new to the list get here. Seen ones returned earlier, which stops the
    // same announcement from circling between nodes.
    mnb.Relay(connman);
    return true;
}

// Puts an announcement straight into the list and the seen maps. Unlike
// CheckMnbAndUpdateMasternodeList, it calls neither SimpleCheck nor CheckOutpoint itself and does
// not relay.
void CMasternodeMan::UpdateMasternodeList(CMasternodeBroadcast mnb, CConnman& connman)
{
    LockGuard<RecursiveMutex> lockMain(g_chainLock);
    LockGuard<RecursiveMutex> lock(cs);
    const uint256 hash = mnb.GetHash();
    mapSeenPings.emplace(mnb.lastPing.GetHash(), mnb.lastPing);
    mapSeenAnnouncements.emplace(hash, std::make_pair(GetTime(), mnb));
    LogPrintCategory(nullptr, "CMasternodeMan::UpdateMasternodeList -- masternode=%s  addr=%s\n",
                     mnb.vin.prevout.ToHashIndexString(), mnb.addr.ToString());

    CMasternode* pmn = FindEntry(mnb.vin.prevout);
    if (!pmn) {
        if (Add(mnb)) g_masternodeSync.BumpAssetLastTime("CMasternodeMan::UpdateMasternodeList - new");
        return;
    }
    // As above, the old hash must be read before the entry is updated, or the replaced
    // announcement could not be found for removal.
    const uint256 hashOld = pmn->GetAnnouncementHash();
    if (pmn->UpdateFromNewBroadcast(mnb, connman)) {
        g_masternodeSync.BumpAssetLastTime("CMasternodeMan::UpdateMasternodeList - seen");
        if (hashOld != hash) mapSeenAnnouncements.erase(hashOld);
    }
}

// Asks a peer for the whole list. On the main network a non-local host is asked again only after
// the spacing has passed, unless the connection still has its retry permission.
void CMasternodeMan::MxegUpdate(CNode* pnode, CConnman& connman)
{
    LockGuard<RecursiveMutex> lock(cs);
    const CNetworkAddress& addrPeer = pnode->addrPeer;
    const int64_t nNow = GetTime();
    if (IsMainNetwork() && !IsLocalAddress(addrPeer)) {
        const auto it = mListRequestsToPeers.find(addrPeer);
        if (it != mListRequestsToPeers.end() && it->second > nNow && !pnode->fMnListRetryAllowed) {
            LogPrintCategory(nullptr, "CMasternodeMan::MxegUpdate -- we already asked %s for the list; skipping...\n",
                             pnode->addrPeer.ToString());
            return;
        }
    }
    SendTypedMessage(connman, pnode, 0, 0, NetMsgType::MNLISTGET, CTxIn());
    // The time is recorded for every peer asked, though it is consulted only for non-local hosts
    // on the main network. Clearing the permission below limits it to one early repeat.
    mListRequestsToPeers[addrPeer] = nNow + LIST_REQUEST_SPACING_SECONDS;
    pnode->fMnListRetryAllowed = false;
    LogPrintCategory("masternode", "CMasternodeMan::MxegUpdate -- asked %s for the list\n", pnode->addrPeer.ToString());
}

// Asks one peer for one entry. Spacing is kept per outpoint and host, so the same entry can be
// requested from several peers at once, and one peer can be asked for several entries.
void CMasternodeMan::AskForMN(CNode* pnode, const COutPoint& outpoint, CConnman& connman)
{
    if (!pnode) return;
    LockGuard<RecursiveMutex> lock(cs);
    const CNetworkAddress& addrPeer = pnode->addrPeer;
    const std::string strPeer = pnode->addrPeer.ToString();
    const int64_t nNow = GetTime();
    const auto it = mEntryRequestsToPeers.find(outpoint);
    if (it == mEntryRequestsToPeers.end()) {
        LogPrintCategory(nullptr, "CMasternodeMan::AskForMN -- Asking peer %s for missing masternode entry for the first time: %s\n",
                         strPeer, outpoint.ToHashIndexString());
    } else {
        const auto itPeer = it->second.find(addrPeer);
        if (itPeer == it->second.end()) {
            LogPrintCategory(nullptr, "CMasternodeMan::AskForMN -- Asking new peer %s for missing masternode entry: %s\n", strPeer,
                             outpoint.ToHashIndexString());
        } else {
            // A repeat inside the spacing needs the connection's retry permission. The permission
            // is used up by any repeat, even one made after the spacing has run out.
            if (nNow < itPeer->second && !pnode->fMnEntryRetryAllowed) return;
            pnode->fMnEntryRetryAllowed = false;
            LogPrintCategory(nullptr, "CMasternodeMan::AskForMN -- Asking same peer %s for missing masternode entry again: %s\n",
                             strPeer, outpoint.ToHashIndexString());
        }
    }
    mEntryRequestsToPeers[outpoint][addrPeer] = nNow + LIST_REQUEST_SPACING_SECONDS;
    SendTypedMessage(connman, pnode, 0, 0, NetMsgType::MNLISTGET, CTxIn(outpoint));
}

bool CMasternodeMan::HaveInventory(int nType, const uint256& hash) const
{
    LockGuard<RecursiveMutex> lock(cs);
    switch (nType) {
    // An announcement under recovery is reported as missing although we hold it. Otherwise we
    // would not fetch it again, and the recovery would get no replies to compare.
    case MSG_MASTERNODE_ANNOUNCE: return mapSeenAnnouncements.count(hash) && !mRecoveryRequests.count(hash);
    case MSG_MASTERNODE_PING: return mapSeenPings.count(hash) > 0;
    case MSG_MASTERNODE_VERIFY: return mapSeenVerifications.count(hash) > 0;
    default: return false;
    }
}

// Writes the stored object for a hash and returns false, with nothing written, when the type or
// the hash is unknown. Announcements under recovery are still served, although HaveInventory
// denies them.
bool CMasternodeMan::WriteInventory(int nType, const uint256& hash, CDataStream& stream) const
{
    LockGuard<RecursiveMutex> lock(cs);
    switch (nType) {
    case MSG_MASTERNODE_ANNOUNCE: {
        const auto it = mapSeenAnnouncements.find(hash);
        if (it == mapSeenAnnouncements.end()) return false;
        stream << it->second.second;
        return true;
    }
    case MSG_MASTERNODE_PING: {
        const auto it = mapSeenPings.find(hash);
        if (it == mapSeenPings.end()) return false;
        stream << it->second;
        return true;
    }
    case MSG_MASTERNODE_VERIFY: {
        const auto it = mapSeenVerifications.find(hash);
        if (it == mapSeenVerifications.end()) return false;
        stream << it->second;
        return true;
    }
    default: return false;
    }
}

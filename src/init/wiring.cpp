#include <init/wiring.h>

#include <app/appinit.h>
#include <appchain/appcheck.h>
#include <appchain/apppool.h>
#include <appchain/appregistry.h>
#include <candy/candystartup.h>
#include <consensus/validation.h>
#include <consensus/chainparams.h>
#include <governance/manager.h>
#include <governance/masternodeview.h>
#include <governance/superblock.h>
#include <init/listviews.h>
#include <init/mnnotify.h>
#include <init/peermessages.h>
#include <masternode/activemn.h>
#include <masternode/mnhooks.h>
#include <masternode/mnman.h>
#include <masternode/payeechecks.h>
#include <masternode/paymenthooks.h>
#include <masternode/payments.h>
#include <masternode/sync.h>
#include <masternode/vpos.h>
#include <mempool/accept.h>
#include <mempool/txmempool.h>
#include <mining/powminer.h>
#include <net/net.h>
#include <node/chainstate.h>
#include <node/connectblock.h>
#include <node/indexqueries.h>
#include <node/poolhooks.h>
#include <node/txlookup.h>
#include <p2p/alert.h>
#include <p2p/peerlogic.h>
#include <p2p/registry.h>
#include <p2p/txrelay.h>
#include <primitives/transaction.h>
#include <quelmix/mixhooks.h>
#include <quelmix/quelmix.h>
#include <rpc/rawtransaction.h>
#include <spork/spork.h>
#include <storage/coins.h>
#include <storage/forkrecords.h>
#include <util/hookslot.h>
#include <util/sync.h>
#include <wallet/quelmixclient.h>
#include <wallet/walletanswers.h>
#include <zaplock/zaplock.h>
#include <zaplock/zaplockview.h>

#include <functional>
#include <list>
#include <string>
#include <vector>

namespace {

CPaymentMasternodeInfo PaymentInfoOf(const CMasternodeInfo& mnInfo)
{
    CPaymentMasternodeInfo info;
    info.outpoint = mnInfo.vin.prevout;
    info.nProtocolVersion = mnInfo.nProtocolVersion;
    info.pubKeyCollateralAddress = mnInfo.pubKeyCollateralAddress;
    info.pubKeyMasternode = mnInfo.pubKeyMasternode;
    return info;
}

/**
 * The pool refuses what a block would: asset inputs spent without an asset output. Once the
 * masternode sync is past its waiting stage the chain is caught up, so the next block's height
 * is known: from then on new outputs must lock within the window, a burn must be the amount
 * that height asks, and a connected block's new assets are announced.
 */
void InstallPoolBlockRules()
{
    UpdatePoolAppChecks([](CPoolAppChecks& checks) { checks.assetInputsHaveAssetOutputs = CheckAssetTxInputAndOutput; });
    const std::function<bool()> pastWaiting = [] { return g_masternodeSync.IsBlockchainSynced(); };
    g_poolMasternodeSync.Set(pastWaiting);
    CAppCheckEnvironment env = GetAppCheckEnvironment();
    env.masternodeSyncPastWaiting = pastWaiting;
    SetAppCheckEnvironment(env);
    g_connectBlockHooks.Update([&pastWaiting](CConnectBlockHooks& h) { h.masternodeSyncPastWaiting = pastWaiting; });
}

} // namespace

void WireChainPool()
{
    CChainPoolHooks pool = g_chainPoolHooks.Get();
    pool.removeForConnectedBlock = [](const std::vector<CTransaction>& vtx, uint32_t nHeight, std::list<CTransaction>& conflicts,
                                      bool fCurrentEstimate) {
        g_txMemPool.RemoveForConnectedBlock(vtx, nHeight, conflicts, fCurrentEstimate);
    };
    pool.removeInvalidAfterReorg = [](const CCoinsViewCache& coins, uint32_t nHeight, int flags) {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        g_txMemPool.RemoveInvalidAfterReorg(coins, nHeight, flags);
    };
    pool.checkConsistency = [](const CCoinsViewCache& coins, int32_t nHeight) { g_txMemPool.CheckConsistency(coins, nHeight); };
    pool.expireOlderThan = [](int64_t nTime) { return g_txMemPool.ExpireOlderThan(nTime); };
    pool.trimToMemoryLimit = [](size_t nLimit, std::vector<uint256>& noSpendsRemaining) {
        g_txMemPool.TrimToMemoryLimit(nLimit, &noSpendsRemaining);
    };
    pool.clear = [] { g_txMemPool.Clear(); };
    pool.findAssetInfo = [](const uint256& assetId, CAssetId_AssetInfo_IndexValue& info) {
        return g_txMemPool.FindAssetInfo(assetId, info);
    };
    pool.removeTx = [](const CTransaction& tx, std::list<CTransaction>& removed, bool fRecursive) {
        g_txMemPool.RemoveTx(tx, removed, fRecursive);
    };
    pool.hasTransaction = [](const uint256& txid) { return g_txMemPool.HasTransaction(txid); };
    pool.relinkAfterReorg = [](const std::vector<uint256>& txids) { g_txMemPool.RelinkAfterReorg(txids); };
    pool.limits = [] {
        const CMempoolSettings settings = g_txMemPool.GetSettings();
        return CPoolLimits{size_t(settings.nMaxSizeMB) * 1000000, uint32_t(settings.nExpiryHours * 60 * 60)};
    };
    g_chainPoolHooks.Set(pool);
}

namespace {

void WirePoolChainFollowers()
{
    // A disconnected block's transactions go back to the pool under its own rules; the limit is
    // applied once the whole reorganisation is done, not after each one.
    g_chainPoolHooks.Update([](CChainPoolHooks& pool) {
        pool.reaccept = [](const CTransaction& tx) {
            CValidationState state;
            return AcceptToMemoryPool(g_txMemPool, state, tx, false, nullptr, true, false, false);
        };
    });
    g_poolUpdateCounter.Set([](uint32_t nChanges) { g_txMemPool.AddUpdateCount(nChanges); });
}

void WirePoolLookups()
{
    g_poolTransactionLookup.Set([](const uint256& txid, CTransaction& tx) { return g_txMemPool.GetTxByHash(txid, tx); });
    g_poolSpentLookup.Set([](const CSpentOutputKey& key, CSpentOutputValue& value) {
        return g_txMemPool.FindSpentOutput(key, value);
    });
}

void WireAppChainTxLookup()
{
    g_appChainTxLookup.Set([](const uint256& txid, CTransaction& tx, int32_t& nBlockHeight) {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        CTransaction found;
        uint256 hashBlock;
        // A pool transaction leaves the block hash empty: it is no transaction of the chain.
        if (!GetTransaction(txid, found, Params().GetConsensus(), hashBlock, true) || hashBlock.IsNull()) return false;
        const BlockMap::const_iterator it = mapBlockIndex.find(hashBlock);
        // Only the active chain counts: a block off it holds no transaction of the chain.
        if (it == mapBlockIndex.end() || !it->second || !chainActive.HasBlock(it->second)) return false;
        tx = found;
        nBlockHeight = it->second->nHeight;
        return true;
    });
}

} // namespace

void WireMinerAndMaintenanceAnswers()
{
    // Main and test mine only once the masternode data is synced.
    g_powMinerHooks.Set(CPowMinerHooks{[] { return g_masternodeSync.IsSynced(); }});
    // A watchdog-expired masternode stays payable only while the spork requiring the flag is off.
    CMasternodeRecordHooks recordHooks = GetMasternodeRecordHooks();
    recordHooks.isSporkActive = [](int nSporkId) { return g_sporkManager.IsSporkActive(nSporkId); };
    SetMasternodeRecordHooks(recordHooks);
    // The connection to the masternode of a running mixing session stays open.
    mnodeman.listHooks.Update([](CMasternodeListHooks& listHooks) {
        listHooks.mixingMasternode = [](CNetworkEndpoint& addr) { return g_quelmixClient.GetMixingMasternode(addr); };
    });
    CQuelmixHooks mixHooks = GetQuelmixHooks();
    mixHooks.instantLockCleanUp = [] { g_zaplock.CheckAndRemove(); };
    SetQuelmixHooks(mixHooks);
}

bool WirePeerMessages()
{
    // A second wiring replaces the first: the registry refuses a command entered twice.
    PeerMessages().Clear();
    bool ok = RegisterPeerLogicMessages(PeerMessages());
    ok &= RegisterPeerMessageOwners(PeerMessages());
    return ok;
}

bool WireNode()
{
    // The chain state's questions to the memory pool.
    WireChainPool();
    WirePoolChainFollowers();
    WirePoolLookups();

    // The application registry, the pool's application lookups and the relay policy's asset test.
    InstallAppRegistry();
    InstallAppPoolLookups(g_txMemPool);
    InstallAssetPayloadRecogniser();
    // The registry's reads of mined transactions, and who hears of a block's new assets.
    WireAppChainTxLookup();

    // The alert system's warning.
    InstallAlertWarningSource();

    // The sporks' values.
    InstallSporkLookups();

    // What the wallet, once loaded, tells the address commands.
    InstallWalletAnswers();

    // The fee deployment and the RPC relay.
    UpdatePaymentHooks([](PaymentHooks& h) { h.feeDeploymentLockedIn = [] { return fFeeDeploymentLockedIn.load(); }; });
    RPCTransactionServices services;
    services.relayTransaction = [](const CTransaction& tx) {
        if (g_connman) g_connman->RelayTx(tx);
    };
    g_rpcTransactionServices.Set(services);

    // The reward and payee checks and the payments' questions.
    InstallPaymentChecks();
    UpdatePaymentHooks([](PaymentHooks& h) {
        h.syncStage = [] { return g_masternodeSync.GetAssetID(); };
        h.sporkActive = [](PaymentSpork spork) {
            switch (spork) {
            case PaymentSpork::PaymentEnforcement: return g_sporkManager.IsSporkActive(SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT);
            case PaymentSpork::SuperblocksEnabled: return g_sporkManager.IsSporkActive(SPORK_9_SUPERBLOCKS_ENABLED);
            case PaymentSpork::PayUpdatedNodes: return g_sporkManager.IsSporkActive(SPORK_10_MASTERNODE_PAY_UPDATED_NODES);
            case PaymentSpork::OldSuperblockFlag: return g_sporkManager.IsSporkActive(SPORK_13_OLD_SUPERBLOCK_FLAG);
            }
            return false;
        };
        h.superblockTriggered = [](int nHeight) { return CSuperblockManager::IsSuperblockTriggered(nHeight); };
        h.superblockValid = [](const CTransaction& tx, int nHeight, CAmount reward) {
            return CSuperblockManager::IsValid(tx, nHeight, reward);
        };
        h.superblockPaymentsLimit = [](int nHeight) { return CSuperblock::GetPaymentsLimit(nHeight); };
        h.isSuperblockHeight = [](int nHeight) { return CSuperblock::IsSuperblockHeight(nHeight); };
        h.createSuperblock = [](CMutableTransaction& tx, int nHeight, std::vector<CTxOut>& vout) {
            CSuperblockManager::CreateSuperblock(tx, nHeight, vout);
        };
        h.superblockPaymentsString = [](int nHeight) { return CSuperblockManager::GetRequiredPaymentsString(nHeight); };
        h.masternodeCount = [] { return mnodeman.size(); };
        h.masternodeRank = [](const COutPoint& outpoint, int& nRank, int nHeight, int nMinProtocol) {
            return mnodeman.GetMasternodeRank(outpoint, nRank, nHeight, nMinProtocol);
        };
        h.masternodeRanks = [](int nHeight, int nMinProtocol, std::vector<std::pair<int, COutPoint>>& ranks) {
            CMasternodeMan::RankList list;
            if (!mnodeman.GetMasternodeRanks(list, nHeight, nMinProtocol)) return false;
            for (const auto& item : list) ranks.emplace_back(item.first, item.second.vin.prevout);
            return true;
        };
        h.lookupMasternode = [](const COutPoint& outpoint, CPaymentMasternodeInfo& info) {
            CMasternodeInfo mnInfo;
            if (!mnodeman.LookupMasternodeInfo(outpoint, mnInfo)) return false;
            info = PaymentInfoOf(mnInfo);
            return true;
        };
        h.masternodeByPayee = [](const CScript& payee, CPaymentMasternodeInfo& info) {
            CMasternodeInfo mnInfo;
            if (!mnodeman.LookupMasternodeInfoByPayee(payee, mnInfo)) return false;
            info = PaymentInfoOf(mnInfo);
            return true;
        };
        h.askForMasternode = [](CNode* pnode, const COutPoint& outpoint, CConnman& connman) {
            mnodeman.AskForMN(pnode, outpoint, connman);
        };
        h.nextMasternodeInQueue = [](int nHeight, bool fFilterSigTime, int& nCount, CPaymentMasternodeInfo& info) {
            CMasternodeInfo mnInfo;
            if (!mnodeman.GetNextMasternodeInQueueForPayment(nHeight, fFilterSigTime, nCount, mnInfo)) return false;
            info = PaymentInfoOf(mnInfo);
            return true;
        };
        h.bumpSyncAssetTime = [](const std::string& strFuncName) { g_masternodeSync.BumpAssetLastTime(strFuncName); };
    });

    // The candy rules and the pool's application check.
    InstallCandyHooks([](const uint256& assetId) { return g_txMemPool.CountPutCandyTx(assetId); });
    // The pool judges each candidate on its own: its claims meet only the pool's and the chain's.
    CPoolAppChecks poolChecks;
    poolChecks.appTransaction = [](const CTransaction& tx, CValidationState& state, const CCoinsViewCache& view) {
        CandyClaimMap claims;
        return CheckAppTransaction(tx, state, view, claims, true);
    };
    SetPoolAppChecks(poolChecks);
    InstallPoolBlockRules();

    // The list's answers and the views of it.
    InstallMasternodeListAnswers(mnodeman);
    InstallFeatureListViews(mnodeman);
    CGovernanceMasternodeView governanceView = GetGovernanceMasternodeView();
    governanceView.isSyncFinished = [] { return g_masternodeSync.IsSynced(); };
    governanceView.syncAsset = [] { return g_masternodeSync.GetAssetID(); };
    // A collateral locked by its inputs' instant locks counts those confirmations too.
    governanceView.getLockConfirmations = [](const uint256& txid) { return g_zaplock.GetLockConfirmations(txid); };
    SetGovernanceMasternodeView(governanceView);
    InstallActiveMasternodeAnswers();

    // The instant locks' answers.
    InstallZaplockHooks(g_connman.get());

    // The sync's, the records' and the list's questions to payments and governance.
    g_masternodeSyncHooks.Update([](CMasternodeSyncHooks& h) {
        h.minPaymentProtocol = [] { return GetMinPaymentProtocol(); };
        h.paymentStorageLimit = [] { return g_masternodePayments.GetStorageDepth(); };
        h.hasEnoughPaymentData = [] { return g_masternodePayments.HasEnoughPayeeData(); };
        h.requestGovernanceObjectVotes = [](const std::vector<CNode*>& nodes, CConnman& connman) {
            return nodes.size() == 1 ? g_governanceManager.RequestGovernanceObjectVotes(nodes[0], connman)
                                     : g_governanceManager.RequestGovernanceObjectVotes(nodes, connman);
        };
        h.governanceVoteCount = [] { return g_governanceManager.CountIndexedVotes(); };
        h.syncLowDataPaymentBlocks = [](CNode* pnode, CConnman& connman) { g_masternodePayments.SyncLowDataPaymentBlocks(pnode, connman); };
    });
    CMasternodeRecordHooks recordHooks = GetMasternodeRecordHooks();
    recordHooks.minPaymentProtocol = [] { return GetMinPaymentProtocol(); };
    recordHooks.hasPayeeWithVotes = [](int nHeight, const CScript& payee, int nVotes) {
        return g_masternodePayments.HasPayeeWithVotes(nHeight, payee, nVotes);
    };
    SetMasternodeRecordHooks(recordHooks);
    // The payments' and governance's part of the list's questions.
    mnodeman.listHooks.Update([](CMasternodeListHooks& listHooks) {
        listHooks.paymentStorageLimit = [] { return g_masternodePayments.GetStorageDepth(); };
        listHooks.isScheduled = [](const CMasternode& mn, int nNotBlockHeight) {
            CPaymentMasternodeInfo info;
            info.pubKeyCollateralAddress = mn.pubKeyCollateralAddress;
            return g_masternodePayments.IsPayeeQueued(info, nNotBlockHeight);
        };
        listHooks.recheckOrphanObjects = [] {
            if (g_connman) g_governanceManager.RetryObjectsAwaitingMasternode(*g_connman);
        };
        listHooks.recheckOrphanVotes = [] {
            if (g_connman) g_governanceManager.RetryVotesAwaitingMasternode(*g_connman);
        };
        listHooks.updateCachesAndClean = [] { g_governanceManager.UpdateCachesAndClean(); };
    });
    g_masternodeSyncHooks.Update([](CMasternodeSyncHooks& h) {
        h.countAtMinPaymentProtocol = [] { return mnodeman.CountAtProtocol(GetMinPaymentProtocol()); };
    });
    if (g_connman) {
        CMasternodeHooks connHooks;
        connHooks.isSynced = [] { return g_masternodeSync.IsSynced(); };
        connHooks.popNextMnbRequest = [] { return mnodeman.PopScheduledConnection(); };
        g_connman->SetMasternodeHooks(connHooks);
    }
    CQuelmixHooks mixHooks = GetQuelmixHooks();
    mixHooks.governanceMaintenance = [](CConnman& connman) { g_governanceManager.RunMaintenance(connman); };
    mixHooks.localMasternode = [](COutPoint& outpoint, CPubKey& pubKey, CKey& key) {
        return g_activeMasternode.GetLocalIdentity(&outpoint, &key, &pubKey);
    };
    mixHooks.paymentVoteCleanUp = [] { g_masternodePayments.CheckAndRemove(); };
    SetQuelmixHooks(mixHooks);

    // The mixing broadcasts, governance, VPOS production and the instant locks' view.
    SetMixingBroadcastHandler(ReadIncomingMixingBroadcast);
    if (g_connman) {
        g_connman->UpdateRelayFormSources([](CRelayFormSources& sources) { sources.writeMixingBroadcast = WriteMixingBroadcast; });
    }
    InstallGovernanceManagerView();
    InstallVposProduction();
    CVposHooks vposHooks = GetVposHooks();
    vposHooks.localMasternodeKey = [](CKey& key, CPubKey& pubKey) {
        return g_activeMasternode.GetLocalIdentity(nullptr, &key, &pubKey);
    };
    SetVposHooks(vposHooks);
    CZaplockMasternodeView zaplockView = GetZaplockMasternodeView();
    zaplockView.localMasternode = [](COutPoint& outpoint, CKey& key, CPubKey& pubKey) {
        return g_activeMasternode.GetLocalIdentity(&outpoint, &key, &pubKey);
    };
    zaplockView.isFeeDeploymentActive = [] { return fFeeDeploymentActive.load(); };
    SetZaplockMasternodeView(zaplockView);

    // The miner's wait, the records' spork question, the mixing client's masternode and the
    // instant locks' periodic clean-up.
    WireMinerAndMaintenanceAnswers();

    // Every peer message to its owner.
    return WirePeerMessages();
}

std::vector<std::string> MissingRequiredHooks() { return ListEmptyRequiredHooks(); }

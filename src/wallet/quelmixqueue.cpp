// The mixing client's session from the queue request to its signatures: choosing a
// masternode, the entry of denominated inputs and fresh outputs, and the check of the joint
// transaction before anything of ours is signed.

#include <wallet/quelmixclient.h>

#include <consensus/validation.h>
#include <mempool/accept.h>
#include <mempool/txmempool.h>
#include <net/net.h>
#include <net/protocol.h>
#include <node/blockstorage.h>
#include <node/chainstate.h>
#include <p2p/messages.h>
#include <script/core_io.h>
#include <script/interpreter.h>
#include <script/sign.h>
#include <util/logging.h>
#include <util/random.h>
#include <util/timedata.h>
#include <util/translation.h>
#include <wallet/wallet.h>

#include <algorithm>

namespace {

std::string OutpointText(const COutPoint& outpoint) { return outpoint.hash.ToString() + "-" + std::to_string(outpoint.n); }

// The order of the ids' hexadecimal texts: the last byte is the most significant.
bool IdTextLess(const uint256& a, const uint256& b)
{
    for (int i = 31; i >= 0; i--) {
        if (a.begin()[i] != b.begin()[i]) return a.begin()[i] < b.begin()[i];
    }
    return false;
}

bool OutputsEqual(const CTxOut& a, const CTxOut& b)
{
    return a.nValue == b.nValue && a.scriptPubKey == b.scriptPubKey && a.nUnlockedHeight == b.nUnlockedHeight &&
           a.vReserve == b.vReserve && a.nMixingRounds == b.nMixingRounds;
}

} // namespace

void CQuelmixClient::SortJointTransaction(CMutableTransaction& tx)
{
    std::stable_sort(tx.vin.begin(), tx.vin.end(), [](const CTxIn& a, const CTxIn& b) {
        if (a.prevout.hash != b.prevout.hash) return IdTextLess(a.prevout.hash, b.prevout.hash);
        return a.prevout.n < b.prevout.n;
    });
    std::stable_sort(tx.vout.begin(), tx.vout.end(), [](const CTxOut& a, const CTxOut& b) {
        if (a.nValue != b.nValue) return a.nValue < b.nValue;
        if (a.scriptPubKey.size() != b.scriptPubKey.size()) return a.scriptPubKey.size() < b.scriptPubKey.size();
        return std::lexicographical_compare(a.scriptPubKey.begin(), a.scriptPubKey.end(), b.scriptPubKey.begin(),
                                            b.scriptPubKey.end());
    });
}

CNode* CQuelmixClient::ConnectToMixingMasternode(const CNetworkEndpoint& addr, CConnman& connman, bool& fDisconnecting)
{
    fDisconnecting = false;
    CNode* found = nullptr;
    connman.ApplyToNodeAt(
        addr, [](const CNode*) { return true; },
        [&](CNode* pnode) {
            if (pnode->fDisconnectPending) {
                fDisconnecting = true;
            } else {
                found = pnode->AcquireReference();
            }
            return true;
        });
    if (fDisconnecting) return nullptr;
    if (found != nullptr && found->fMasternode) return found;
    if (found != nullptr) found->ReleaseReference();
    // The connection call marks the connection as a masternode's and keeps it referenced itself.
    CNode* pnode = connman.ConnectToAddress(CPeerAddress(addr, NODE_NETWORK), nullptr, true);
    return pnode != nullptr ? pnode->AcquireReference() : nullptr;
}

void CQuelmixClient::SendAccept(CNode* pnode, CConnman& connman)
{
    nMixingPeerId = pnode->nPeerId;
    SendTypedMessage(connman, pnode, 0, 0, NetMsgType::MIXACCEPT, nSessionDenom, CTransaction(txCollateral));
}

bool CQuelmixClient::JoinExistingQueue(CAmount nBalanceNeedsAnonymized, CConnman& connman)
{
    LockGuard<RecursiveMutex> lock(cs_quelmix);
    CWallet* const wallet = Wallet();
    if (wallet == nullptr) return false;
    const std::vector<CAmount>& denoms = CQuelmix::GetStandardDenominations();

    for (CMurmsendQueue& queue : vecQueue) {
        if (queue.fTried) continue;
        queue.fTried = true;
        if (queue.HasExpired()) continue;

        CQuelmixMasternodeInfo info;
        if (!quelmixhooks::LookupMasternode(queue.vin.prevout, info)) {
            LogPrintCategory(nullptr, "CQuelmixClient::JoinExistingQueue -- mxq masternode is not in masternode list, masternode=%s\n",
                             OutpointText(queue.vin.prevout));
            continue;
        }
        if (info.nProtocolVersion < MIXING_MIN_PEER_PROTO) continue;

        std::vector<int> vecBits;
        if (!CQuelmix::DenominationBitsToIndexes(queue.nDenom, vecBits) || vecBits.empty()) continue;
        LogPrintCategory("quelmix", "CQuelmixClient::JoinExistingQueue -- found valid queue: %s\n", queue.ToString());

        std::vector<CTxIn> vecTxIn;
        std::vector<COutput> vCoins;
        CAmount nValueIn = 0;
        if (!wallet->SelectDenominatedInputs(queue.nDenom, denoms[vecBits[0]], nBalanceNeedsAnonymized, vecTxIn, vCoins,
                                             nValueIn, 0, nQuelmixRounds)) {
            LogPrintCategory(nullptr, "CQuelmixClient::JoinExistingQueue -- Couldn't match denominations %d %d (%s)\n",
                             vecBits[0], queue.nDenom, CQuelmix::DenominationsToText(queue.nDenom));
            continue;
        }
        vecMasternodesUsed.push_back(queue.vin.prevout);

        bool fDisconnecting = false;
        CNode* pnode = ConnectToMixingMasternode(info.addr, connman, fDisconnecting);
        if (fDisconnecting) continue;
        LogPrintCategory(nullptr, "CQuelmixClient::JoinExistingQueue -- attempt to connect to masternode from queue, addr=%s\n",
                         info.addr.ToString());
        if (pnode == nullptr) {
            LogPrintCategory(nullptr, "CQuelmixClient::JoinExistingQueue -- can't connect, addr=%s\n", info.addr.ToString());
            strAutoResult = TranslateText("Error connecting to Masternode.");
            continue;
        }
        infoMixingMasternode = info;
        infoMixingMasternode.outpoint = queue.vin.prevout;
        SetMixingMasternode(true, info.addr);
        nSessionDenom = queue.nDenom;
        SendAccept(pnode, connman);
        LogPrintCategory(nullptr,
                         "CQuelmixClient::JoinExistingQueue -- connected (from queue), sending MXACCEPT: nSessionDenom: %d (%s), addr=%s\n",
                         nSessionDenom, CQuelmix::DenominationsToText(nSessionDenom), pnode->addrPeer.ToString());
        strAutoResult = TranslateText("Mixing in progress...");
        SetState(POOL_STATE_QUEUE);
        nLastStepTimeMs = NowMs();
        pnode->ReleaseReference();
        return true;
    }
    return false;
}

bool CQuelmixClient::StartNewQueue(CAmount nValueMin, CAmount nBalanceNeedsAnonymized, CConnman& connman)
{
    LockGuard<RecursiveMutex> lock(cs_quelmix);
    CWallet* const wallet = Wallet();
    if (wallet == nullptr) return false;
    const int nEnabled = quelmixhooks::CountEnabledAtProtocol(MIXING_MIN_PEER_PROTO);

    std::vector<CTxIn> vecTxIn;
    CAmount nValueIn = 0;
    if (!wallet->SelectInputsForNewQueue(nValueMin, nBalanceNeedsAnonymized, vecTxIn, nValueIn, 0, nQuelmixRounds)) {
        LogPrintCategory(nullptr, "CQuelmixClient::StartNewQueue -- Can't mix: no compatible inputs found!\n");
        strAutoResult = TranslateText("Can't mix: no compatible inputs found!");
        return false;
    }

    int nTries = 0;
    while (nTries < QUELMIX_NEW_QUEUE_ATTEMPTS) {
        CQuelmixMasternodeInfo info;
        if (!quelmixhooks::FindRandomNotInVec(vecMasternodesUsed, MIXING_MIN_PEER_PROTO, info)) {
            LogPrintCategory(nullptr, "CQuelmixClient::StartNewQueue -- Can't find random masternode!\n");
            strAutoResult = TranslateText("Can't find random Masternode.");
            return false;
        }
        vecMasternodesUsed.push_back(info.outpoint);

        const int64_t nMxqCount = quelmixhooks::MxqCount();
        if (info.nLastMxq != 0 && info.nLastMxq + nEnabled / 5 > nMxqCount) {
            LogPrintCategory(nullptr,
                             "CQuelmixClient::StartNewQueue -- Too early to mix on this masternode! masternode=%s  addr=%s  "
                             "nLastMxq=%d  CountEnabled/5=%d  nMxqCount=%d\n",
                             OutpointText(info.outpoint), info.addr.ToString(), info.nLastMxq, nEnabled / 5, nMxqCount);
            nTries++;
            continue;
        }

        bool fDisconnecting = false;
        CNode* pnode = ConnectToMixingMasternode(info.addr, connman, fDisconnecting);
        if (fDisconnecting) {
            nTries++;
            continue;
        }
        LogPrintCategory(nullptr, "CQuelmixClient::StartNewQueue -- attempt %d connection to Masternode %s\n", nTries,
                         info.addr.ToString());
        if (pnode == nullptr) {
            LogPrintCategory(nullptr, "CQuelmixClient::StartNewQueue -- can't connect, addr=%s\n", info.addr.ToString());
            nTries++;
            continue;
        }
        LogPrintCategory(nullptr, "CQuelmixClient::StartNewQueue -- connected, addr=%s\n", info.addr.ToString());
        infoMixingMasternode = info;
        SetMixingMasternode(true, info.addr);

        std::vector<CAmount> vecAmounts;
        wallet->ConvertList(vecTxIn, vecAmounts);
        // The inputs are all denominated, so a draw takes one of them sooner or later.
        while (nSessionDenom == 0) nSessionDenom = CQuelmix::AmountsToDenominationBits(vecAmounts);
        SendAccept(pnode, connman);
        LogPrintCategory(nullptr, "CQuelmixClient::StartNewQueue -- connected, sending MXACCEPT, nSessionDenom: %d (%s)\n",
                         nSessionDenom, CQuelmix::DenominationsToText(nSessionDenom));
        strAutoResult = TranslateText("Mixing in progress...");
        SetState(POOL_STATE_QUEUE);
        nLastStepTimeMs = NowMs();
        pnode->ReleaseReference();
        return true;
    }
    return false;
}

bool CQuelmixClient::SubmitDenominate(CConnman& connman)
{
    LockGuard<RecursiveMutex> lock(cs_quelmix);
    std::string strError;
    std::vector<CTxIn> vecTxIn;
    std::vector<CTxOut> vecTxOut;
    // The most mixed inputs first, so that they reach the target rounds.
    for (int r = nQuelmixRounds; r > 0; r--) {
        if (PrepareDenominate(r - 1, r, strError, vecTxIn, vecTxOut)) {
            LogPrintCategory(nullptr, "CQuelmixClient::SubmitDenominate -- Running Quelmix denominate for %d rounds, success\n", r);
            return SendDenominate(vecTxIn, vecTxOut, connman);
        }
        LogPrintCategory("quelmix", "CQuelmixClient::SubmitDenominate -- Running Quelmix denominate for %d rounds, error: %s\n", r,
                         strError);
    }
    if (PrepareDenominate(0, nQuelmixRounds, strError, vecTxIn, vecTxOut)) {
        LogPrintCategory(nullptr, "CQuelmixClient::SubmitDenominate -- Running Quelmix denominate for all rounds, success\n");
        return SendDenominate(vecTxIn, vecTxOut, connman);
    }
    LogPrintCategory(nullptr, "CQuelmixClient::SubmitDenominate -- Running Quelmix denominate for all rounds, error: %s\n", strError);
    strAutoResult = strError;
    return false;
}

bool CQuelmixClient::PrepareDenominate(int nRoundsFrom, int nRoundsTo, std::string& strError, std::vector<CTxIn>& vecTxInRet,
                                       std::vector<CTxOut>& vecTxOutRet)
{
    LockGuard<RecursiveMutex> lock(cs_quelmix);
    CWallet* const wallet = Wallet();
    if (wallet == nullptr) {
        strError = "Wallet is not initialized";
        return false;
    }
    if (wallet->IsLocked(true)) {
        strError = "Wallet locked, unable to create transaction!";
        return false;
    }
    if (!vecSessionEntries.empty()) {
        strError = "Already have pending entries in the Quelmix pool";
        return false;
    }
    vecTxInRet.clear();
    vecTxOutRet.clear();

    std::vector<int> vecBits;
    if (!CQuelmix::DenominationBitsToIndexes(nSessionDenom, vecBits) || vecBits.empty()) {
        strError = "Incorrect session denom";
        return false;
    }
    const std::vector<CAmount>& denoms = CQuelmix::GetStandardDenominations();
    std::vector<CTxIn> vecTxIn;
    std::vector<COutput> vCoins;
    CAmount nValueIn = 0;
    const bool fSelected = wallet->SelectDenominatedInputs(nSessionDenom, denoms[vecBits[0]],
                                                           static_cast<CAmount>(MIXING_ENTRY_MAX_SIZE) * denoms.front(),
                                                           vecTxIn, vCoins, nValueIn, nRoundsFrom, nRoundsTo);
    if (nRoundsFrom >= 0 && !fSelected) {
        strError = "Can't select current denominated inputs";
        return false;
    }
    LogPrintCategory(nullptr, "CQuelmixClient::PrepareDenominate -- max value: %f\n", static_cast<double>(nValueIn) / ZELLS_PER_COIN);

    for (const CTxIn& txin : vecTxIn) wallet->FreezeCoin(txin.prevout);

    std::vector<bool> vecUsed(vecTxIn.size(), false);
    bool fKeyMissing = false;
    CAmount nValueLeft = nValueIn;
    const int nPasses = QUELMIX_ENTRY_PASSES_MIN + RandomIntBelow(QUELMIX_ENTRY_PASSES_SPREAD);
    for (int pass = 0; pass < nPasses && nValueLeft != 0 && !fKeyMissing; pass++) {
        for (int bit : vecBits) {
            const CAmount value = denoms[bit];
            if (nValueLeft - value < 0) continue;
            for (size_t i = 0; i < vecTxIn.size(); i++) {
                if (vecUsed[i] || vCoins[i].tx->tx.vout[vCoins[i].i].nValue != value) continue;
                const CKeyHolder* holder = keyHolders.AddKey(wallet);
                if (!holder->GetPubKey().IsValid()) {
                    fKeyMissing = true;
                    break;
                }
                vecUsed[i] = true;
                vecTxInRet.push_back(vecTxIn[i]);
                vecTxOutRet.emplace_back(value, holder->BuildOutputScript(), 0);
                nValueLeft -= value;
                break;
            }
            if (fKeyMissing) break;
        }
    }

    for (size_t i = 0; i < vecTxIn.size(); i++) {
        if (!vecUsed[i]) wallet->UnfreezeCoin(vecTxIn[i].prevout);
    }
    if (fKeyMissing) {
        // An output paying a key we do not hold would lose the coin to nobody.
        for (const CTxIn& txin : vecTxInRet) wallet->UnfreezeCoin(txin.prevout);
        keyHolders.ReturnAll();
        vecTxInRet.clear();
        vecTxOutRet.clear();
        strError = "Keypool ran out, please call keypoolrefill first";
        return false;
    }
    if (CQuelmix::OutputsToDenominationBits(vecTxOutRet, false) != nSessionDenom) {
        for (const CTxIn& txin : vecTxInRet) wallet->UnfreezeCoin(txin.prevout);
        keyHolders.ReturnAll();
        vecTxInRet.clear();
        vecTxOutRet.clear();
        strError = "Can't make current denominated outputs";
        return false;
    }
    return true;
}

bool CQuelmixClient::SendDenominate(const std::vector<CTxIn>& vecTxIn, const std::vector<CTxOut>& vecTxOut, CConnman& connman)
{
    LockGuard<RecursiveMutex> lock(cs_quelmix);
    if (fRunAsMasternode) {
        LogPrintCategory(nullptr, "CQuelmixClient::SendDenominate -- Quelmix from a Masternode is not supported currently.\n");
        return false;
    }
    if (CTransaction(txCollateral).GetHash() == CTransaction().GetHash()) {
        LogPrintCategory(nullptr, "CQuelmixClient:SendDenominate -- Quelmix collateral not set\n");
        return false;
    }
    for (const CTxIn& txin : txCollateral.vin) vecFrozenOutpoints.push_back(txin.prevout);
    for (const CTxIn& txin : vecTxIn) vecFrozenOutpoints.push_back(txin.prevout);

    if (nSessionID == 0) {
        LogPrintCategory(nullptr, "CQuelmixClient::SendDenominate -- No Masternode has been selected yet.\n");
        AbandonSessionLocked();
        return false;
    }
    if (!HasEnoughDiskSpace(0)) {
        AbandonSessionLocked();
        fEnableQuelmix = false;
        LogPrintCategory(nullptr, "CQuelmixClient::SendDenominate -- Not enough disk space, disabling Quelmix.\n");
        return false;
    }
    SetState(POOL_STATE_ACCEPTING_ENTRIES);
    strLastPoolMessage.clear();
    LogPrintCategory(nullptr, "CQuelmixClient::SendDenominate -- Added transaction to pool.\n");

    CMutableTransaction tx;
    for (const CTxIn& txin : vecTxIn) {
        LogPrintCategory("quelmix", "CQuelmixClient::SendDenominate -- txin=%s\n", txin.ToString());
        tx.vin.push_back(txin);
    }
    for (const CTxOut& txout : vecTxOut) {
        LogPrintCategory("quelmix", "CQuelmixClient::SendDenominate -- txout=%s\n", txout.ToString());
        tx.vout.push_back(txout);
    }
    const CTransaction txPartial(tx);
    LogPrintCategory(nullptr, "CQuelmixClient::SendDenominate -- Submitting partial tx %s", txPartial.ToString());
    g_txMemPool.PrioritiseTransaction(txPartial.GetHash(), txPartial.GetHash().ToString(), MIXING_PRIORITY_DELTA,
                                      MIXING_FEE_DELTA);
    vecPrioritisedTx.push_back(txPartial.GetHash());
    bool fAccepted = false;
    std::string strWhy = "the chain lock stayed busy";
    // Only tried, never waited for; but the node holds the chain lock for moments all the time
    // (a block, the masternode list's checks), and one try then made the wallet leave a ready session.
    if (TryLockFor(g_chainLock, nChainLockTryMs, 10)) {
        CValidationState state;
        fAccepted = AcceptToMemoryPool(g_txMemPool, state, txPartial, false, nullptr, false, true, true);
        strWhy = "refused: " + state.GetRejectReason();
        g_chainLock.unlock();
    }
    if (!fAccepted) {
        LogPrintCategory(nullptr, "CQuelmixClient::SendDenominate -- AcceptToMemoryPool() failed! tx=%s", txPartial.ToString());
        LogPrintCategory("quelmix", "CQuelmixClient::SendDenominate -- %s\n", strWhy);
        AbandonSessionLocked();
        return false;
    }

    CMurmSendEntry entry(vecTxIn, vecTxOut, CTransaction(txCollateral));
    vecSessionEntries.push_back(entry);
    RelayIn(entry, connman);
    nLastStepTimeMs = NowMs();
    return true;
}

void CQuelmixClient::RelayIn(const CMurmSendEntry& entry, CConnman& connman)
{
    CNetworkEndpoint addr;
    if (!GetMixingMasternode(addr)) return;
    connman.ApplyToNodeAt(
        addr, [](const CNode*) { return true; },
        [&](CNode* pnode) {
            LogPrintCategory(nullptr, "CQuelmixClient::RelayIn -- found master, relaying message to %s\n", pnode->addrPeer.ToString());
            SendTypedMessage(connman, pnode, 0, 0, NetMsgType::MIXENTRY, entry);
            return true;
        });
}

bool CQuelmixClient::SignFinalTransaction(const CTransaction& finalTransaction, CNode* pnode, CConnman& connman)
{
    if (fRunAsMasternode || pnode == nullptr) return false;
    LockGuard<RecursiveMutex> lock(cs_quelmix);
    CWallet* const wallet = Wallet();
    if (wallet == nullptr) return false;

    finalMutableTransaction = CMutableTransaction(finalTransaction);
    LogPrintCategory(nullptr, "CQuelmixClient::SignFinalTransaction -- finalMutableTransaction=%s", finalTransaction.ToString());

    // A masternode that orders the transaction its own way could tie our inputs to our outputs.
    SortJointTransaction(finalMutableTransaction);
    if (CTransaction(finalMutableTransaction).GetHash() != finalTransaction.GetHash()) {
        LogPrintCategory(nullptr, "CQuelmixClient::SignFinalTransaction -- WARNING! Masternode %s is not BIP69 compliant!\n",
                         OutpointText(infoMixingMasternode.outpoint));
        AbandonSessionLocked();
        return false;
    }

    std::vector<CTxIn> sigs;
    for (const CMurmSendEntry& entry : vecSessionEntries) {
        for (const CMixingTxIn& txin : entry.vecTxMXIn) {
            int nMyInputIndex = -1;
            for (size_t i = 0; i < finalMutableTransaction.vin.size(); i++) {
                if (finalMutableTransaction.vin[i] == static_cast<const CTxIn&>(txin)) nMyInputIndex = static_cast<int>(i);
            }
            if (nMyInputIndex < 0) continue;

            size_t nFoundOutputs = 0;
            CAmount nValue1 = 0;
            CAmount nValue2 = 0;
            for (const CTxOut& out : finalMutableTransaction.vout) {
                for (const CMixingTxOut& mine : entry.vecTxMXOut) {
                    if (OutputsEqual(out, mine)) {
                        nFoundOutputs++;
                        nValue1 += out.nValue;
                    }
                }
            }
            for (const CMixingTxOut& mine : entry.vecTxMXOut) nValue2 += mine.nValue;
            if (nFoundOutputs < entry.vecTxMXOut.size() || nValue1 != nValue2) {
                LogPrintCategory(nullptr,
                                 "CQuelmixClient::SignFinalTransaction -- My entries are not correct! Refusing to sign: "
                                 "nFoundOutputsCount: %d, nTargetOuputsCount: %d\n",
                                 static_cast<int>(nFoundOutputs), static_cast<int>(entry.vecTxMXOut.size()));
                AbandonSessionLocked();
                return false;
            }

            LogPrintCategory("quelmix", "CQuelmixClient::SignFinalTransaction -- Signing my input %i\n", nMyInputIndex);
            if (!SignTransactionInput(*wallet, txin.scriptAux, finalMutableTransaction, nMyInputIndex,
                                      SIGHASH_ALL | SIGHASH_ANYONECANPAY)) {
                LogPrintCategory("quelmix", "CQuelmixClient::SignFinalTransaction -- Unable to sign my own transaction!\n");
            }
            sigs.push_back(finalMutableTransaction.vin[nMyInputIndex]);
            LogPrintCategory("quelmix", "CQuelmixClient::SignFinalTransaction -- nMyInputIndex: %d, sigs.size(): %d, scriptSig=%s\n",
                             nMyInputIndex, static_cast<int>(sigs.size()),
                             ScriptToAsmText(finalMutableTransaction.vin[nMyInputIndex].scriptSig));
        }
    }
    if (sigs.empty()) {
        LogPrintCategory(nullptr, "CQuelmixClient::SignFinalTransaction -- can't sign anything!\n");
        AbandonSessionLocked();
        return false;
    }
    LogPrintCategory(nullptr, "CQuelmixClient::SignFinalTransaction -- pushing sigs to the masternode, finalMutableTransaction=%s",
                     CTransaction(finalMutableTransaction).ToString());
    SendTypedMessage(connman, pnode, 0, 0, NetMsgType::MIXSIGNFINALTX, sigs);
    SetState(POOL_STATE_SIGNING);
    nLastStepTimeMs = NowMs();
    return true;
}

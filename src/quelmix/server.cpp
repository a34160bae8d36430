#include <quelmix/server.h>

#include <consensus/chainparams.h>
#include <consensus/validation.h>
#include <masternode/sync.h>
#include <mempool/accept.h>
#include <mempool/txmempool.h>
#include <net/net.h>
#include <net/protocol.h>
#include <node/chainstate.h>
#include <p2p/messages.h>
#include <primitives/coinvalue.h>
#include <quelmix/mixhooks.h>
#include <script/core_io.h>
#include <script/interpreter.h>
#include <storage/coinentry.h>
#include <util/logging.h>
#include <util/random.h>
#include <util/shutdown.h>
#include <util/time.h>
#include <util/timedata.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include <boost/thread/thread.hpp>

CQuelmixServer g_quelmixServer;

namespace {
constexpr size_t SCRIPT_TEXT_CHARS = 24;
constexpr size_t P2PKH_SCRIPT_SIZE = 25;
constexpr unsigned int MIXING_SCRIPT_FLAGS = SCRIPT_VERIFY_P2SH | SCRIPT_VERIFY_STRICT_ENCODING;

std::atomic<bool> g_fServerThreadStarted{false};

std::string ScriptText(const CScript& script) { return ScriptToAsmText(script).substr(0, SCRIPT_TEXT_CHARS); }

COutPoint LocalMasternodeOutpoint()
{
    COutPoint outpoint;
    CPubKey pubKey;
    CKey key;
    if (!quelmixhooks::GetLocalMasternode(outpoint, pubKey, key)) return COutPoint();
    return outpoint;
}

// The order of the hashes' hexadecimal texts: the most significant (last) byte first.
bool HashTextLess(const uint256& a, const uint256& b)
{
    for (int i = 31; i >= 0; i--) {
        if (a.begin()[i] != b.begin()[i]) return a.begin()[i] < b.begin()[i];
    }
    return false;
}

bool SubmitCollateral(const CTransaction& tx, CConnman& connman, const char* who)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    CValidationState state;
    bool fMissing = false;
    if (AcceptToMemoryPool(g_txMemPool, state, tx, false, &fMissing, false, true, false)) {
        connman.RelayTx(tx);
        return true;
    }
    LogPrintCategory(nullptr, "CQuelmixServer::%s -- ERROR: AcceptToMemoryPool failed!\n", who);
    return false;
}
} // namespace

int MixingPoolMaxParticipants() { return Params().MixingPoolMaxEntries(); }

bool CQuelmixServer::IsSessionFull() const
{
    return vecSessionCollaterals.size() >= static_cast<size_t>(std::max(0, MixingPoolMaxParticipants()));
}

// ---- Session steps ------------------------------------------------------------------------

bool CQuelmixServer::CreateNewSession(int32_t nDenom, const CTransaction& txCollateral, PoolMessage& nMessageIDRet,
                                      CConnman& connman)
{
    if (!fRunAsMasternode || nSessionID != 0) return false;
    if (nState != POOL_STATE_IDLE) {
        nMessageIDRet = ERR_MODE;
        LogPrintCategory(nullptr, "CQuelmixServer::CreateNewSession -- incompatible mode: nState=%d\n", nState);
        return false;
    }
    if (!IsAcceptableDenomAndCollateral(nDenom, txCollateral, nMessageIDRet)) return false;

    nMessageIDRet = MSG_NOERR;
    nSessionID = RandomIntBelow(999999) + 1;
    nSessionDenom = nDenom;
    SetState(POOL_STATE_QUEUE);
    nLastStepTimeMs = GetClockMilliseconds();

    CMurmsendQueue queue(nDenom, LocalMasternodeOutpoint(), GetAdjustedTime(), false);
    LogPrintCategory("quelmix", "CQuelmixServer::CreateNewSession -- signing and relaying new queue: %s\n", queue.ToString());
    queue.Sign();
    queue.RelayToPeers(connman);
    vecQueue.push_back(queue);

    vecSessionCollaterals.push_back(txCollateral);
    LogPrintCategory(nullptr,
                     "CQuelmixServer::CreateNewSession -- new session created, nSessionID: %d  nSessionDenom: %d (%s)  "
                     "vecSessionCollaterals.size(): %d\n",
                     nSessionID, nSessionDenom, CQuelmix::DenominationsToText(nSessionDenom), vecSessionCollaterals.size());
    return true;
}

bool CQuelmixServer::AddUserToExistingSession(int32_t nDenom, const CTransaction& txCollateral, PoolMessage& nMessageIDRet)
{
    if (!fRunAsMasternode || nSessionID == 0 || IsSessionFull()) return false;
    if (!IsAcceptableDenomAndCollateral(nDenom, txCollateral, nMessageIDRet)) return false;
    if (nState != POOL_STATE_QUEUE) {
        nMessageIDRet = ERR_MODE;
        LogPrintCategory(nullptr, "CQuelmixServer::AddUserToExistingSession -- incompatible mode: nState=%d\n", nState);
        return false;
    }
    if (nDenom != nSessionDenom) {
        LogPrintCategory(nullptr,
                         "CQuelmixServer::AddUserToExistingSession -- incompatible denom %d (%s) != nSessionDenom %d (%s)\n",
                         nDenom, CQuelmix::DenominationsToText(nDenom), nSessionDenom,
                         CQuelmix::DenominationsToText(nSessionDenom));
        nMessageIDRet = ERR_DENOM;
        return false;
    }
    nMessageIDRet = MSG_NOERR;
    nLastStepTimeMs = GetClockMilliseconds();
    vecSessionCollaterals.push_back(txCollateral);
    LogPrintCategory(nullptr,
                     "CQuelmixServer::AddUserToExistingSession -- new user accepted, nSessionID: %d  nSessionDenom: %d (%s)  "
                     "vecSessionCollaterals.size(): %d\n",
                     nSessionID, nSessionDenom, CQuelmix::DenominationsToText(nSessionDenom), vecSessionCollaterals.size());
    return true;
}

bool CQuelmixServer::IsAcceptableDenomAndCollateral(int32_t nDenom, const CTransaction& txCollateral,
                                                    PoolMessage& nMessageIDRet)
{
    if (!fRunAsMasternode) return false;
    std::vector<int> indexes;
    if (!CQuelmix::DenominationBitsToIndexes(nDenom, indexes)) {
        LogPrintCategory("quelmix", "CQuelmixServer::IsAcceptableDenomAndCollateral -- denom not valid!\n");
        nMessageIDRet = ERR_DENOM;
        return false;
    }
    if (!CQuelmix::IsCollateralValid(txCollateral)) {
        LogPrintCategory("quelmix", "CQuelmixServer::IsAcceptableDenomAndCollateral -- collateral not valid!\n");
        nMessageIDRet = ERR_INVALID_COLLATERAL;
        return false;
    }
    return true;
}

void CQuelmixServer::CheckForCompleteQueue(CConnman& connman)
{
    if (!fRunAsMasternode) return;
    LockGuard<RecursiveMutex> lock(cs_session);
    if (nState != POOL_STATE_QUEUE || !IsSessionFull()) return;
    SetState(POOL_STATE_ACCEPTING_ENTRIES);
    CMurmsendQueue queue(nSessionDenom, LocalMasternodeOutpoint(), GetAdjustedTime(), true);
    LogPrintCategory("quelmix", "CQuelmixServer::CheckForCompleteQueue -- queue is ready, signing and relaying (%s)\n",
                     queue.ToString());
    queue.Sign();
    queue.RelayToPeers(connman);
}

bool CQuelmixServer::IsOutputsCompatibleWithSessionDenom(const std::vector<CMixingTxOut>& vecTxMXOut)
{
    const int32_t nDenom = CQuelmix::OutputsToDenominationBits(vecTxMXOut);
    if (nDenom == 0) return false;
    for (const CMurmSendEntry& entry : vecSessionEntries) {
        const int32_t nEntryDenom = CQuelmix::OutputsToDenominationBits(entry.vecTxMXOut);
        LogPrintCategory(nullptr,
                         "CQuelmixServer::IsOutputsCompatibleWithSessionDenom -- vecTxMXOut denom %d, entry.vecTxMXOut denom %d\n",
                         nDenom, nEntryDenom);
        if (nDenom != nEntryDenom) return false;
    }
    return true;
}

bool CQuelmixServer::AddEntry(const CMurmSendEntry& entry, PoolMessage& nMessageIDRet)
{
    if (!fRunAsMasternode) return false;
    for (const CMixingTxIn& in : entry.vecTxMXIn) {
        if (in.prevout.IsNull()) {
            LogPrintCategory("quelmix", "CQuelmixServer::AddEntry -- input not valid!\n");
            nMessageIDRet = ERR_INVALID_INPUT;
            return false;
        }
    }
    if (!CQuelmix::IsCollateralValid(entry.txCollateral)) {
        LogPrintCategory("quelmix", "CQuelmixServer::AddEntry -- collateral not valid!\n");
        nMessageIDRet = ERR_INVALID_COLLATERAL;
        return false;
    }
    if (vecSessionEntries.size() >= static_cast<size_t>(std::max(0, MixingPoolMaxParticipants()))) {
        LogPrintCategory("quelmix", "CQuelmixServer::AddEntry -- entries is full!\n");
        nMessageIDRet = ERR_ENTRIES_FULL;
        return false;
    }
    for (const CMixingTxIn& in : entry.vecTxMXIn) {
        LogPrintCategory("quelmix", "looking for txin -- %s\n", in.ToString());
        for (const CMurmSendEntry& other : vecSessionEntries) {
            for (const CMixingTxIn& otherIn : other.vecTxMXIn) {
                if (otherIn.prevout == in.prevout) {
                    LogPrintCategory("quelmix", "CQuelmixServer::AddEntry -- found in txin\n");
                    nMessageIDRet = ERR_ALREADY_HAVE;
                    return false;
                }
            }
        }
    }
    vecSessionEntries.push_back(entry);
    LogPrintCategory("quelmix", "CQuelmixServer::AddEntry -- adding entry\n");
    nMessageIDRet = MSG_ENTRIES_ADDED;
    nLastStepTimeMs = GetClockMilliseconds();
    return true;
}

bool CQuelmixServer::AllInputsSigned() const
{
    for (const CMurmSendEntry& entry : vecSessionEntries) {
        for (const CMixingTxIn& in : entry.vecTxMXIn) {
            if (!in.fSigned) return false;
        }
    }
    return true;
}

void CQuelmixServer::CheckPool(CConnman& connman)
{
    if (!fRunAsMasternode) return;
    LogPrintCategory("quelmix", "CQuelmixServer::CheckPool -- entries count %lu\n", vecSessionEntries.size());
    if (nState == POOL_STATE_ACCEPTING_ENTRIES &&
        vecSessionEntries.size() >= static_cast<size_t>(std::max(0, MixingPoolMaxParticipants()))) {
        LogPrintCategory("quelmix", "CQuelmixServer::CheckPool -- FINALIZE TRANSACTIONS\n");
        CreateFinalTransaction(connman);
    } else if (nState == POOL_STATE_SIGNING && AllInputsSigned()) {
        LogPrintCategory("quelmix", "CQuelmixServer::CheckPool -- SIGNING\n");
        CommitFinalTransaction(connman);
    }
}

void CQuelmixServer::CreateFinalTransaction(CConnman& connman)
{
    LogPrintCategory("quelmix", "CQuelmixServer::CreateFinalTransaction -- FINALIZE TRANSACTIONS\n");
    CMutableTransaction txNew;
    for (const CMurmSendEntry& entry : vecSessionEntries) {
        for (const CMixingTxOut& out : entry.vecTxMXOut) txNew.vout.push_back(out);
        for (const CMixingTxIn& in : entry.vecTxMXIn) txNew.vin.emplace_back(in.prevout, CScript(), in.nSequence);
    }
    std::sort(txNew.vin.begin(), txNew.vin.end(), [](const CTxIn& a, const CTxIn& b) {
        if (a.prevout.hash != b.prevout.hash) return HashTextLess(a.prevout.hash, b.prevout.hash);
        return a.prevout.n < b.prevout.n;
    });
    std::sort(txNew.vout.begin(), txNew.vout.end(), [](const CTxOut& a, const CTxOut& b) {
        if (a.nValue != b.nValue) return a.nValue < b.nValue;
        if (a.scriptPubKey.size() != b.scriptPubKey.size()) return a.scriptPubKey.size() < b.scriptPubKey.size();
        return std::lexicographical_compare(a.scriptPubKey.begin(), a.scriptPubKey.end(), b.scriptPubKey.begin(),
                                            b.scriptPubKey.end());
    });
    finalMutableTransaction = txNew;
    LogPrintCategory("quelmix", "CQuelmixServer::CreateFinalTransaction -- finalMutableTransaction=%s",
                     txNew.ToString());
    RelayFinalTransaction(CTransaction(finalMutableTransaction), connman);
    // Every participant gone: the session was reset while sending and there is nothing to sign.
    if (nSessionID == 0) return;
    SetState(POOL_STATE_SIGNING);
}

bool CQuelmixServer::FinalSignaturesValid(const CTransaction& txFinal) const
{
    for (unsigned int i = 0; i < txFinal.vin.size(); i++) {
        const CTxIn& in = txFinal.vin[i];
        CCoinsEntry coins;
        if (!GetUnspentCoins(in.prevout, coins) || !coins.IsAvailable(in.prevout.n)) return false;
        const TransactionSignatureChecker checker(&txFinal, i);
        if (!VerifyScript(in.scriptSig, coins.vout[in.prevout.n].scriptPubKey, MIXING_SCRIPT_FLAGS, checker)) return false;
    }
    return true;
}

void CQuelmixServer::CommitFinalTransaction(CConnman& connman)
{
    if (!fRunAsMasternode) return;
    const CTransaction txFinal(finalMutableTransaction);
    const uint256 hashTx = txFinal.GetHash();
    LogPrintCategory("quelmix", "CQuelmixServer::CommitFinalTransaction -- finalTransaction=%s", txFinal.ToString());

    bool fValid = false;
    {
        std::unique_lock<std::recursive_mutex> chainLock(g_chainLock.native(), std::try_to_lock);
        g_txMemPool.PrioritiseTransaction(hashTx, hashTx.ToString(), MIXING_PRIORITY_DELTA, MIXING_FEE_DELTA);
        if (chainLock.owns_lock()) {
            g_chainLock.AssertHeld();
            CValidationState state;
            // The pool's test leaves the scripts out; an invalid signature must not be announced as a success.
            fValid = AcceptToMemoryPool(g_txMemPool, state, txFinal, false, nullptr, false, true, true) &&
                     FinalSignaturesValid(txFinal);
        }
    }
    if (!fValid) {
        LogPrintCategory(nullptr, "CQuelmixServer::CommitFinalTransaction -- AcceptToMemoryPool() error: Transaction not valid\n");
        g_txMemPool.ForgetTxDeltas(hashTx);
        RelayCompletedTransaction(ERR_INVALID_TX, connman);
        ResetSession();
        return;
    }

    LogPrintCategory(nullptr, "CQuelmixServer::CommitFinalTransaction -- CREATING MXTX\n");
    if (!CQuelmix::FindBroadcastTx(hashTx).IsKnown()) {
        CMurmsendBroadcastTx mxtx(txFinal, LocalMasternodeOutpoint(), GetAdjustedTime());
        mxtx.Sign();
        CQuelmix::AddBroadcastTx(mxtx);
    }
    LogPrintCategory(nullptr, "CQuelmixServer::CommitFinalTransaction -- TRANSMITTING MXTX\n");
    connman.AnnounceInventory(CInv(MSG_MIXTX, hashTx), MIXING_MIN_PEER_PROTO);

    RelayCompletedTransaction(MSG_SUCCESS, connman);
    ChargeRandomFees(connman);
    LogPrintCategory("quelmix", "CQuelmixServer::CommitFinalTransaction -- COMPLETED -- RESETTING\n");
    ResetSession();
}

bool CQuelmixServer::AddScriptSig(const CTxIn& txinNew, const CNetworkEndpoint& addrFrom)
{
    if (!fRunAsMasternode) return false;
    LogPrintCategory("quelmix", "CQuelmixServer::AddScriptSig -- scriptSig=%s\n", ScriptText(txinNew.scriptSig));
    for (const CMurmSendEntry& entry : vecSessionEntries) {
        for (const CMixingTxIn& in : entry.vecTxMXIn) {
            if (in.scriptSig == txinNew.scriptSig) {
                LogPrintCategory("quelmix", "CQuelmixServer::AddScriptSig -- already exists\n");
                return false;
            }
        }
    }
    // Only the participant who brought an input may sign it.
    const CMixingTxIn* pOwn = nullptr;
    for (const CMurmSendEntry& entry : vecSessionEntries) {
        if (!(entry.addr == addrFrom)) continue;
        for (const CMixingTxIn& in : entry.vecTxMXIn) {
            if (in.prevout == txinNew.prevout && in.nSequence == txinNew.nSequence) pOwn = &in;
        }
    }
    if (pOwn == nullptr) {
        LogPrintCategory("quelmix", "CQuelmixServer::AddScriptSig -- input is not the sender's, %s\n", txinNew.ToString());
        return false;
    }
    if (!IsInputScriptSigValid(txinNew)) {
        LogPrintCategory("quelmix", "CQuelmixServer::AddScriptSig -- Invalid scriptSig\n");
        return false;
    }
    LogPrintCategory("quelmix", "CQuelmixServer::AddScriptSig -- scriptSig=%s new\n", ScriptText(txinNew.scriptSig));
    CTxIn txinSigned = txinNew;
    txinSigned.scriptAux = pOwn->scriptAux;
    for (CTxIn& in : finalMutableTransaction.vin) {
        if (in.prevout == txinSigned.prevout && in.nSequence == txinSigned.nSequence) {
            in.scriptSig = txinSigned.scriptSig;
            in.scriptAux = txinSigned.scriptAux;
            LogPrintCategory("quelmix", "CQuelmixServer::AddScriptSig -- adding to finalMutableTransaction, scriptSig=%s\n",
                             ScriptText(txinSigned.scriptSig));
        }
    }
    for (CMurmSendEntry& entry : vecSessionEntries) {
        if (!(entry.addr == addrFrom)) continue;
        if (entry.SetInputSignature(txinSigned)) {
            LogPrintCategory("quelmix", "CQuelmixServer::AddScriptSig -- adding to entries, scriptSig=%s\n",
                             ScriptText(txinSigned.scriptSig));
            return true;
        }
    }
    LogPrintCategory(nullptr, "CQuelmixServer::AddScriptSig -- Couldn't set sig!\n");
    return false;
}

bool CQuelmixServer::IsInputScriptSigValid(const CTxIn& txin)
{
    // The users sign the final transaction they were sent; its input is checked there, against
    // the script of the unspent output that the input spends.
    CMutableTransaction txNew = finalMutableTransaction;
    int nIndex = -1;
    for (size_t i = 0; i < txNew.vin.size(); i++) {
        if (txNew.vin[i].prevout == txin.prevout) nIndex = static_cast<int>(i);
    }
    CScript scriptPubKey;
    bool fStored = false;
    for (const CMurmSendEntry& entry : vecSessionEntries) {
        for (const CMixingTxIn& in : entry.vecTxMXIn) {
            if (in.prevout == txin.prevout) {
                scriptPubKey = in.scriptAux;
                fStored = true;
            }
        }
    }
    if (nIndex < 0 || !fStored) {
        LogPrintCategory("quelmix", "CQuelmixServer::IsInputScriptSigValid -- Failed to find matching input in pool, %s\n",
                         txin.ToString());
        return false;
    }
    txNew.vin[nIndex].scriptSig = txin.scriptSig;
    LogPrintCategory("quelmix", "CQuelmixServer::IsInputScriptSigValid -- verifying scriptSig %s\n", ScriptText(txin.scriptSig));
    const MutableTransactionSignatureChecker checker(&txNew, static_cast<unsigned int>(nIndex));
    if (!VerifyScript(txin.scriptSig, scriptPubKey, MIXING_SCRIPT_FLAGS, checker)) {
        LogPrintCategory("quelmix", "CQuelmixServer::IsInputScriptSigValid -- VerifyScript() failed on input %d\n", nIndex);
        return false;
    }
    LogPrintCategory("quelmix", "CQuelmixServer::IsInputScriptSigValid -- Successfully validated input and scriptSig\n");
    return true;
}

// ---- Fees and timeouts --------------------------------------------------------------------

void CQuelmixServer::ChargeFees(CConnman& connman)
{
    if (!fRunAsMasternode) return;
    if (RandomIntBelow(100) > 33) return;

    std::vector<CTransaction> offenders;
    if (nState == POOL_STATE_ACCEPTING_ENTRIES) {
        if (vecSessionCollaterals.empty()) return;
        for (const CTransaction& collateral : vecSessionCollaterals) {
            bool fFound = false;
            for (const CMurmSendEntry& entry : vecSessionEntries) {
                if (entry.txCollateral.GetHash() == collateral.GetHash()) fFound = true;
            }
            if (!fFound) {
                LogPrintCategory(nullptr, "CQuelmixServer::ChargeFees -- found uncooperative node (didn't send transaction), found offence\n");
                offenders.push_back(collateral);
            }
        }
    } else if (nState == POOL_STATE_SIGNING) {
        for (const CMurmSendEntry& entry : vecSessionEntries) {
            for (const CMixingTxIn& in : entry.vecTxMXIn) {
                if (in.fSigned) continue;
                LogPrintCategory(nullptr, "CQuelmixServer::ChargeFees -- found uncooperative node (didn't sign), found offence\n");
                offenders.push_back(entry.txCollateral);
            }
        }
    }
    if (offenders.empty()) return;
    const size_t nMax = static_cast<size_t>(std::max(0, MixingPoolMaxParticipants()));
    if (offenders.size() + 1 >= nMax && RandomIntBelow(100) > 33) return;
    if (offenders.size() >= nMax) return;

    for (size_t i = 1; i < offenders.size(); i++) {
        std::swap(offenders[i], offenders[static_cast<size_t>(RandomIntBelow(static_cast<int>(i) + 1))]);
    }
    if (nState != POOL_STATE_ACCEPTING_ENTRIES && nState != POOL_STATE_SIGNING) return;
    LogPrintCategory(nullptr, "CQuelmixServer::ChargeFees -- found uncooperative node (didn't %s transaction), charging fees: %s\n",
                     nState == POOL_STATE_SIGNING ? "sign" : "send", offenders[0].ToString());
    SubmitCollateral(offenders[0], connman, "ChargeFees");
}

void CQuelmixServer::ChargeRandomFees(CConnman& connman)
{
    if (!fRunAsMasternode) return;
    for (const CTransaction& collateral : vecSessionCollaterals) {
        if (RandomIntBelow(100) > 10) return;
        LogPrintCategory(nullptr, "CQuelmixServer::ChargeRandomFees -- charging random fees, txCollateral=%s",
                         collateral.ToString());
        SubmitCollateral(collateral, connman, "ChargeRandomFees");
    }
}

void CQuelmixServer::CheckTimeout(CConnman& connman)
{
    if (!fRunAsMasternode) return;
    std::unique_lock<std::recursive_mutex> lock(cs_session.native(), std::try_to_lock);
    if (!lock.owns_lock()) return;
    cs_session.AssertHeld();

    for (auto it = vecQueue.begin(); it != vecQueue.end();) {
        if (it->HasExpired()) {
            LogPrintCategory("quelmix", "CQuelmixServer::CheckTimeout -- Removing expired queue (%s)\n", it->ToString());
            it = vecQueue.erase(it);
        } else {
            ++it;
        }
    }
    const int64_t nTimeout = nState == POOL_STATE_SIGNING ? MIXING_SIGNING_TIMEOUT : MIXING_QUEUE_TIMEOUT;
    if (nState != POOL_STATE_IDLE && GetClockMilliseconds() - nLastStepTimeMs >= nTimeout * 1000) {
        LogPrintCategory("quelmix", "CQuelmixServer::CheckTimeout -- %s timed out (%ds) -- restting\n",
                         nState == POOL_STATE_SIGNING ? "Signing" : "Session", nTimeout);
        ChargeFees(connman);
        ResetSession();
        SetState(POOL_STATE_ERROR);
    }
}

void CQuelmixServer::SetState(PoolSessionState nStateNew)
{
    if (nStateNew == POOL_STATE_ERROR || nStateNew == POOL_STATE_SUCCESS) {
        LogPrintCategory("quelmix", "CQuelmixServer::SetState -- Can't set state to ERROR or SUCCESS as a Masternode. \n");
        return;
    }
    LogPrintCategory(nullptr, "CQuelmixServer::SetState -- nState: %d, nStateNew: %d\n", nState, nStateNew);
    nState = nStateNew;
}

void CQuelmixServer::ResetSession()
{
    LockGuard<RecursiveMutex> lock(cs_session);
    vecSessionCollaterals.clear();
    vecSessionUsers.clear();
    ResetSessionBase();
}

// ---- Messages to participants -------------------------------------------------------------

void CQuelmixServer::SendStatusUpdate(CNode* pnode, PoolStatusUpdate nStatusUpdate, PoolMessage nMessageID,
                                      CConnman& connman)
{
    if (pnode == nullptr) return;
    SendTypedMessage(connman, pnode, 0, 0, NetMsgType::MIXSTATUSUPDATE, nSessionID, static_cast<int32_t>(nState),
                     static_cast<int32_t>(vecSessionEntries.size()), static_cast<int32_t>(nStatusUpdate),
                     static_cast<int32_t>(nMessageID));
}

void CQuelmixServer::RelayStatus(PoolStatusUpdate nStatusUpdate, CConnman& connman, PoolMessage nMessageID)
{
    size_t nDisconnected = 0;
    for (const CMurmSendEntry& entry : vecSessionEntries) {
        const bool fSent = connman.ApplyToNodeAt(entry.addr, CConnman::IsNodeFullyConnected, [&](CNode* pnode) {
            SendStatusUpdate(pnode, nStatusUpdate, nMessageID, connman);
            return true;
        });
        if (!fSent) nDisconnected++;
    }
    if (nDisconnected == 0) return;
    LogPrintCategory(nullptr,
                     "CQuelmixServer::%s -- can't continue, %llu client(s) disconnected, nSessionID: %d  nSessionDenom: %d (%s)\n",
                     "RelayStatus", static_cast<unsigned long long>(nDisconnected), nSessionID, nSessionDenom,
                     CQuelmix::DenominationsToText(nSessionDenom));
    for (const CMurmSendEntry& entry : vecSessionEntries) {
        connman.ApplyToNodeAt(entry.addr, CConnman::IsNodeFullyConnected, [&](CNode* pnode) {
            SendStatusUpdate(pnode, STATUS_REJECTED, MSG_NOERR, connman);
            return true;
        });
    }
    if (nDisconnected == vecSessionEntries.size()) ResetSession();
}

void CQuelmixServer::RelayFinalTransaction(const CTransaction& txFinal, CConnman& connman)
{
    LogPrintCategory("quelmix", "CQuelmixServer::%s -- nSessionID: %d  nSessionDenom: %d (%s)\n", "RelayFinalTransaction",
                     nSessionID, nSessionDenom, CQuelmix::DenominationsToText(nSessionDenom));
    for (const CMurmSendEntry& entry : vecSessionEntries) {
        const bool fSent = connman.ApplyToNodeAt(entry.addr, CConnman::IsNodeFullyConnected, [&](CNode* pnode) {
            SendTypedMessage(connman, pnode, 0, 0, NetMsgType::MIXFINALTX, nSessionID, txFinal);
            return true;
        });
        if (!fSent) {
            RelayStatus(STATUS_REJECTED, connman);
            return;
        }
    }
}

void CQuelmixServer::RelayCompletedTransaction(PoolMessage nMessageID, CConnman& connman)
{
    LogPrintCategory("quelmix", "CQuelmixServer::%s -- nSessionID: %d  nSessionDenom: %d (%s)\n", "RelayCompletedTransaction",
                     nSessionID, nSessionDenom, CQuelmix::DenominationsToText(nSessionDenom));
    for (const CMurmSendEntry& entry : vecSessionEntries) {
        const bool fSent = connman.ApplyToNodeAt(entry.addr, CConnman::IsNodeFullyConnected, [&](CNode* pnode) {
            SendTypedMessage(connman, pnode, 0, 0, NetMsgType::MIXCOMPLETE, nSessionID, static_cast<int32_t>(nMessageID));
            return true;
        });
        if (!fSent) {
            RelayStatus(STATUS_REJECTED, connman);
            return;
        }
    }
}

// ---- Message handling ---------------------------------------------------------------------

void CQuelmixServer::HandleMessage(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv, CConnman& connman)
{
    if (!fRunAsMasternode || IsQuelmixLiteMode() || !g_masternodeSync.IsBlockchainSynced()) return;
    if (strCommand == NetMsgType::MIXQUEUE) {
        std::unique_lock<std::recursive_mutex> lock(cs_session.native(), std::try_to_lock);
        if (!lock.owns_lock()) return;
        cs_session.AssertHeld();
        HandleQueue(pfrom, vRecv, connman);
        return;
    }
    if (strCommand != NetMsgType::MIXACCEPT && strCommand != NetMsgType::MIXENTRY &&
        strCommand != NetMsgType::MIXSIGNFINALTX) {
        return;
    }
    LockGuard<RecursiveMutex> lock(cs_session);
    if (strCommand == NetMsgType::MIXACCEPT) {
        HandleAccept(pfrom, vRecv, connman);
    } else if (strCommand == NetMsgType::MIXENTRY) {
        HandleEntry(pfrom, vRecv, connman);
    } else {
        HandleSignatures(pfrom, vRecv, connman);
    }
}

void CQuelmixServer::HandleAccept(CNode* pfrom, CDataStream& vRecv, CConnman& connman)
{
    if (pfrom->nPeerVersion < MIXING_MIN_PEER_PROTO) {
        LogPrintCategory(nullptr, "MXACCEPT -- incompatible version! nVersion: %d\n", pfrom->nPeerVersion.load());
        SendStatusUpdate(pfrom, STATUS_REJECTED, ERR_VERSION, connman);
        return;
    }
    if (IsSessionFull()) {
        LogPrintCategory(nullptr, "MXACCEPT -- queue is already full!\n");
        SendStatusUpdate(pfrom, STATUS_REJECTED, ERR_QUEUE_FULL, connman);
        return;
    }
    int32_t nDenom = 0;
    CTransaction txCollateral;
    vRecv >> nDenom >> txCollateral;
    LogPrintCategory("quelmix", "MXACCEPT -- nDenom %d (%s)  txCollateral %s", nDenom, CQuelmix::DenominationsToText(nDenom),
                     txCollateral.ToString());

    CQuelmixMasternodeInfo info;
    if (!quelmixhooks::LookupMasternode(LocalMasternodeOutpoint(), info)) {
        SendStatusUpdate(pfrom, STATUS_REJECTED, ERR_MN_LIST, connman);
        return;
    }
    if (vecSessionCollaterals.empty() && info.nLastMxq != 0 &&
        info.nLastMxq + quelmixhooks::CountEnabledAtProtocol(MIXING_MIN_PEER_PROTO) / 5 > quelmixhooks::MxqCount()) {
        LogPrintCategory(nullptr, "MXACCEPT -- last mxq too recent, must wait: addr=%s\n", pfrom->addrPeer.ToString());
        SendStatusUpdate(pfrom, STATUS_REJECTED, ERR_RECENT, connman);
        return;
    }
    PoolMessage nMessageID = MSG_NOERR;
    const bool fResult = nSessionID == 0 ? CreateNewSession(nDenom, txCollateral, nMessageID, connman)
                                         : AddUserToExistingSession(nDenom, txCollateral, nMessageID);
    if (fResult) {
        vecSessionUsers.push_back(pfrom->addrPeer);
        LogPrintCategory(nullptr, "MXACCEPT -- is compatible, please submit!\n");
    } else {
        LogPrintCategory(nullptr, "MXACCEPT -- not compatible with existing transactions!\n");
    }
    SendStatusUpdate(pfrom, fResult ? STATUS_ACCEPTED : STATUS_REJECTED, nMessageID, connman);
}

void CQuelmixServer::HandleQueue(CNode* pfrom, CDataStream& vRecv, CConnman& connman)
{
    if (pfrom->nPeerVersion < MIXING_MIN_PEER_PROTO) {
        LogPrintCategory("quelmix", "MXQUEUE -- incompatible version! nVersion: %d\n", pfrom->nPeerVersion.load());
        return;
    }
    CMurmsendQueue queue;
    vRecv >> queue;
    for (const CMurmsendQueue& known : vecQueue) {
        if (known == queue) return;
    }
    LogPrintCategory("quelmix", "MXQUEUE -- %s new\n", queue.ToString());
    if (queue.HasExpired()) return;

    CQuelmixMasternodeInfo info;
    if (!quelmixhooks::LookupMasternode(queue.vin.prevout, info)) return;
    if (!queue.CheckSignature(info.pubKeyMasternode)) {
        quelmixhooks::AskForMasternode(pfrom, queue.vin.prevout, connman);
        return;
    }
    if (queue.fReady) return;
    for (const CMurmsendQueue& known : vecQueue) {
        if (known.vin == queue.vin) {
            LogPrintCategory("quelmix", "MXQUEUE -- Masternode %s is sending WAY too many mxq messages\n", info.addr.ToString());
            return;
        }
    }
    const int64_t nThreshold = info.nLastMxq + quelmixhooks::CountEnabledAtProtocol(MIXING_MIN_PEER_PROTO) / 5;
    LogPrintCategory("quelmix", "MXQUEUE -- nLastMxq: %d  threshold: %d  nMxqCount: %d\n", info.nLastMxq, nThreshold,
                     quelmixhooks::MxqCount());
    if (info.nLastMxq != 0 && nThreshold > quelmixhooks::MxqCount()) {
        LogPrintCategory("quelmix", "MXQUEUE -- Masternode %s is sending too many mxq messages\n", info.addr.ToString());
        return;
    }
    quelmixhooks::MarkMixingAllowed(queue.vin.prevout);
    LogPrintCategory("quelmix", "MXQUEUE -- new Quelmix queue (%s) from masternode %s\n", queue.ToString(),
                     info.addr.ToString());
    vecQueue.push_back(queue);
    queue.RelayToPeers(connman);
}

void CQuelmixServer::HandleEntry(CNode* pfrom, CDataStream& vRecv, CConnman& connman)
{
    if (pfrom->nPeerVersion < MIXING_MIN_PEER_PROTO) {
        LogPrintCategory(nullptr, "MXVIN -- incompatible version! nVersion: %d\n", pfrom->nPeerVersion.load());
        SendStatusUpdate(pfrom, STATUS_REJECTED, ERR_VERSION, connman);
        return;
    }
    if (!IsSessionFull()) {
        LogPrintCategory(nullptr, "MXVIN -- session not complete!\n");
        SendStatusUpdate(pfrom, STATUS_REJECTED, ERR_SESSION, connman);
        return;
    }
    CMurmSendEntry entry;
    vRecv >> entry;
    LogPrintCategory("quelmix", "MXVIN -- txCollateral %s", entry.txCollateral.ToString());
    if (entry.vecTxMXIn.size() > MIXING_ENTRY_MAX_SIZE) {
        LogPrintCategory(nullptr, "MXVIN -- ERROR: too many inputs! %d/%d\n", entry.vecTxMXIn.size(), MIXING_ENTRY_MAX_SIZE);
        SendStatusUpdate(pfrom, STATUS_REJECTED, ERR_MAXIMUM, connman);
        return;
    }
    if (entry.vecTxMXOut.size() > MIXING_ENTRY_MAX_SIZE) {
        LogPrintCategory(nullptr, "MXVIN -- ERROR: too many outputs! %d/%d\n", entry.vecTxMXOut.size(), MIXING_ENTRY_MAX_SIZE);
        SendStatusUpdate(pfrom, STATUS_REJECTED, ERR_MAXIMUM, connman);
        return;
    }
    // Only an admitted user may hand in an entry, once, with the collateral it was admitted with.
    bool fAdmitted = false;
    for (size_t i = 0; i < vecSessionUsers.size() && i < vecSessionCollaterals.size(); i++) {
        if (vecSessionUsers[i] == static_cast<const CNetworkEndpoint&>(pfrom->addrPeer) &&
            vecSessionCollaterals[i].GetHash() == entry.txCollateral.GetHash()) {
            fAdmitted = true;
        }
    }
    if (!fAdmitted) {
        LogPrintCategory(nullptr, "MXVIN -- not a participant of this session!\n");
        SendStatusUpdate(pfrom, STATUS_REJECTED, ERR_INVALID_COLLATERAL, connman);
        return;
    }
    for (const CMurmSendEntry& other : vecSessionEntries) {
        if (other.txCollateral.GetHash() == entry.txCollateral.GetHash()) {
            LogPrintCategory(nullptr, "MXVIN -- entry already received from this participant!\n");
            SendStatusUpdate(pfrom, STATUS_REJECTED, ERR_ALREADY_HAVE, connman);
            return;
        }
    }
    if (!IsOutputsCompatibleWithSessionDenom(entry.vecTxMXOut)) {
        LogPrintCategory(nullptr, "MXVIN -- not compatible with existing transactions!\n");
        SendStatusUpdate(pfrom, STATUS_REJECTED, ERR_EXISTING_TX, connman);
        return;
    }

    CMutableTransaction txTest;
    CAmount nValueIn = 0;
    CAmount nValueOut = 0;
    for (const CMixingTxOut& out : entry.vecTxMXOut) {
        nValueOut += out.nValue;
        txTest.vout.push_back(out);
        if (out.scriptPubKey.size() != P2PKH_SCRIPT_SIZE) {
            LogPrintCategory(nullptr, "MXVIN -- non-standard pubkey detected! scriptPubKey=%s\n",
                             ScriptToAsmText(out.scriptPubKey));
            SendStatusUpdate(pfrom, STATUS_REJECTED, ERR_NON_STANDARD_PUBKEY, connman);
            return;
        }
        if (!out.scriptPubKey.IsPayToKeyHash()) {
            LogPrintCategory(nullptr, "MXVIN -- invalid script! scriptPubKey=%s\n", ScriptToAsmText(out.scriptPubKey));
            SendStatusUpdate(pfrom, STATUS_REJECTED, ERR_INVALID_SCRIPT, connman);
            return;
        }
    }
    for (CMixingTxIn& in : entry.vecTxMXIn) {
        txTest.vin.push_back(in);
        LogPrintCategory("quelmix", "MXVIN -- txin=%s\n", in.ToString());
        CCoinsEntry coins;
        if (!GetUnspentCoins(in.prevout, coins) || !coins.IsAvailable(in.prevout.n)) {
            LogPrintCategory(nullptr, "MXVIN -- missing input! tx=%s", CTransaction(txTest).ToString());
            SendStatusUpdate(pfrom, STATUS_REJECTED, ERR_MISSING_TX, connman);
            return;
        }
        const CTxOut& prev = coins.vout[in.prevout.n];
        if (CountsAsLockValue(prev)) nValueIn += prev.nValue;
        // Kept to check the user's signature against what the input really spends.
        in.scriptAux = prev.scriptPubKey;
    }
    if (nValueIn != nValueOut) {
        LogPrintCategory(nullptr, "MXVIN -- there should be no fee in mixing tx! fees: %lld, tx=%s",
                         static_cast<long long>(nValueIn - nValueOut), CTransaction(txTest).ToString());
        SendStatusUpdate(pfrom, STATUS_REJECTED, ERR_FEES, connman);
        return;
    }
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        const CTransaction tx(txTest);
        CValidationState state;
        g_txMemPool.PrioritiseTransaction(tx.GetHash(), tx.GetHash().ToString(), MIXING_PRIORITY_DELTA, MIXING_FEE_DELTA);
        const bool fValid = AcceptToMemoryPool(g_txMemPool, state, tx, false, nullptr, false, true, true);
        // The test transaction never enters the pool: its priority must not stay behind.
        g_txMemPool.ForgetTxDeltas(tx.GetHash());
        if (!fValid) {
            LogPrintCategory(nullptr, "MXVIN -- transaction not valid! tx=%s", tx.ToString());
            SendStatusUpdate(pfrom, STATUS_REJECTED, ERR_INVALID_TX, connman);
            return;
        }
    }

    entry.addr = pfrom->addrPeer;
    PoolMessage nMessageID = MSG_NOERR;
    if (AddEntry(entry, nMessageID)) {
        SendStatusUpdate(pfrom, STATUS_ACCEPTED, nMessageID, connman);
        CheckPool(connman);
        RelayStatus(STATUS_ACCEPTED, connman);
    } else {
        // Only this entry is refused; the other participants' session goes on.
        SendStatusUpdate(pfrom, STATUS_REJECTED, nMessageID, connman);
    }
}

void CQuelmixServer::HandleSignatures(CNode* pfrom, CDataStream& vRecv, CConnman& connman)
{
    if (pfrom->nPeerVersion < MIXING_MIN_PEER_PROTO) {
        LogPrintCategory(nullptr, "MXSIGNFINALTX -- incompatible version! nVersion: %d\n", pfrom->nPeerVersion.load());
        return;
    }
    std::vector<CTxIn> vecTxIn;
    vRecv >> vecTxIn;
    LogPrintCategory("quelmix", "MXSIGNFINALTX -- vecTxIn.size() %s\n", vecTxIn.size());
    int nTxInIndex = 0;
    const int nTxInsCount = static_cast<int>(vecTxIn.size());
    for (const CTxIn& txin : vecTxIn) {
        nTxInIndex++;
        if (!AddScriptSig(txin, pfrom->addrPeer)) {
            LogPrintCategory("quelmix", "MXSIGNFINALTX -- AddScriptSig() failed at %d/%d, session: %d\n", nTxInIndex,
                             nTxInsCount, nSessionID);
            RelayStatus(STATUS_REJECTED, connman);
            return;
        }
        LogPrintCategory("quelmix", "MXSIGNFINALTX -- AddScriptSig() %d/%d success\n", nTxInIndex, nTxInsCount);
    }
    CheckPool(connman);
}

// ---- Thread -------------------------------------------------------------------------------

void ThreadQuelmixServer(CConnman& connman)
{
    if (IsQuelmixLiteMode()) return;
    if (g_fServerThreadStarted.exchange(true)) return;
    while (true) {
        boost::this_thread::sleep_for(boost::chrono::milliseconds(1000));
        if (!g_masternodeSync.IsBlockchainSynced() || IsShutdownRequested()) continue;
        g_quelmixServer.CheckTimeout(connman);
        g_quelmixServer.CheckForCompleteQueue(connman);
    }
}

void ResetQuelmixServerThreadForTesting() { g_fServerThreadStarted = false; }

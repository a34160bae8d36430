#ifndef VESK_QUELMIX_SERVER_H
#define VESK_QUELMIX_SERVER_H

// The masternode side of coin mixing: one session at a time, from the users' accept requests
// through their entries and signatures to the published mixing transaction, with the fees
// charged to users who stall a session.

#include <net/netaddress.h>
#include <primitives/transaction.h>
#include <quelmix/quelmix.h>
#include <util/sync.h>

#include <string>
#include <vector>

class CConnman;
class CDataStream;
class CNode;

class CQuelmixServer : public CQuelmixSessionBase
{
public:
    /**
     * Guards every session field. Taken before the chain-state lock; the queue handling and
     * the timeout check only try it and skip their turn when it is busy.
     */
    mutable RecursiveMutex cs_session;
    std::vector<CTransaction> vecSessionCollaterals GUARDED_BY(cs_session);
    /** Where each admitted user's accept request came from, beside its collateral. */
    std::vector<CNetworkEndpoint> vecSessionUsers GUARDED_BY(cs_session);

    CQuelmixServer() { ResetSession(); }

    /** The four mixing messages a masternode takes; every other command is ignored. */
    void HandleMessage(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv, CConnman& connman);

    bool CreateNewSession(int32_t nDenom, const CTransaction& txCollateral, PoolMessage& nMessageIDRet,
                          CConnman& connman) REQUIRES(cs_session);
    bool AddUserToExistingSession(int32_t nDenom, const CTransaction& txCollateral, PoolMessage& nMessageIDRet)
        REQUIRES(cs_session);
    bool IsAcceptableDenomAndCollateral(int32_t nDenom, const CTransaction& txCollateral, PoolMessage& nMessageIDRet);
    bool IsOutputsCompatibleWithSessionDenom(const std::vector<CMixingTxOut>& vecTxMXOut) REQUIRES(cs_session);
    bool AddEntry(const CMurmSendEntry& entry, PoolMessage& nMessageIDRet) REQUIRES(cs_session);
    /** The signature of one input, from the participant at addrFrom. */
    bool AddScriptSig(const CTxIn& txinNew, const CNetworkEndpoint& addrFrom) REQUIRES(cs_session);
    bool IsInputScriptSigValid(const CTxIn& txin) REQUIRES(cs_session);
    bool AllInputsSigned() const REQUIRES(cs_session);

    void CheckPool(CConnman& connman) REQUIRES(cs_session);
    void CreateFinalTransaction(CConnman& connman) REQUIRES(cs_session);
    void CommitFinalTransaction(CConnman& connman) REQUIRES(cs_session);
    void ChargeFees(CConnman& connman) REQUIRES(cs_session);
    void ChargeRandomFees(CConnman& connman) REQUIRES(cs_session);
    void CheckTimeout(CConnman& connman) EXCLUDES(cs_session);
    void CheckForCompleteQueue(CConnman& connman) EXCLUDES(cs_session);

    void SetState(PoolSessionState nStateNew);
    void ResetSession();

    bool IsSessionFull() const REQUIRES(cs_session);

    void SendStatusUpdate(CNode* pnode, PoolStatusUpdate nStatusUpdate, PoolMessage nMessageID, CConnman& connman);
    void RelayStatus(PoolStatusUpdate nStatusUpdate, CConnman& connman, PoolMessage nMessageID = MSG_NOERR)
        REQUIRES(cs_session);
    void RelayFinalTransaction(const CTransaction& txFinal, CConnman& connman) REQUIRES(cs_session);
    void RelayCompletedTransaction(PoolMessage nMessageID, CConnman& connman) REQUIRES(cs_session);

private:
    void HandleAccept(CNode* pfrom, CDataStream& vRecv, CConnman& connman) REQUIRES(cs_session);
    void HandleQueue(CNode* pfrom, CDataStream& vRecv, CConnman& connman) REQUIRES(cs_session);
    void HandleEntry(CNode* pfrom, CDataStream& vRecv, CConnman& connman) REQUIRES(cs_session);
    void HandleSignatures(CNode* pfrom, CDataStream& vRecv, CConnman& connman) REQUIRES(cs_session);
    /** Every input of the final transaction satisfies its unspent previous output. */
    bool FinalSignaturesValid(const CTransaction& txFinal) const;
};

extern CQuelmixServer g_quelmixServer;

/** The number of participants that fills a session on the selected chain. */
int MixingPoolMaxParticipants();

/** The "vesk-qx-server" loop; returns at once with -litemode or when already running. */
void ThreadQuelmixServer(CConnman& connman);
/** Lets the thread start again (tests). */
void ResetQuelmixServerThreadForTesting();

#endif // VESK_QUELMIX_SERVER_H

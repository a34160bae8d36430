#ifndef VESK_QT_TRANSACTIONRECORD_H
#define VESK_QT_TRANSACTIONRECORD_H

#include <app/payload.h>
#include <app/records.h>
#include <node/chainstate.h>
#include <primitives/amount.h>
#include <primitives/uint256.h>
#include <util/sync.h>
#include <wallet/wallet.h>
#include <zaplock/zaplock.h>

#include <QList>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

class CTxOut;

/**
 * The locks of WalletLocks, each tried once in their order: the window and the balance poll
 * never wait for the node. True with all three held; false with none.
 */
bool TryWalletLocks(const CWallet& wallet) TRY_ACQUIRE(true, g_chainLock, g_zaplock.cs_zaplock, wallet.cs_wallet);
void ReleaseWalletLocks(const CWallet& wallet) RELEASE(g_chainLock, g_zaplock.cs_zaplock, wallet.cs_wallet);

/** The wallet's own payment that no peer asked for within two minutes: it was probably never sent. */
bool UnaskedForByPeers(const CWalletTx& wtx);

/** The status part of a record, refreshed lazily when the chain or the instant locks move. */
class TransactionStatus
{
public:
    enum Status {
        Confirmed,
        OpenUntilDate,
        OpenUntilBlock,
        Offline,
        Unconfirmed,
        Confirming,
        Conflicted,
        Abandoned,
        Immature,
        MaturesWarning,
        NotAccepted,
    };

    bool countsForBalance = false;
    std::string sortKey;
    int matures_in = 0;
    Status status = Offline;
    qint64 depth = 0;
    qint64 open_for = 0;
    int cur_num_blocks = -1;
    int cur_num_ix_locks = -1;
};

/** One asset the decomposition saw, for the asset choice boxes. */
struct AssetsDisplayInfo {
    QString strAssetName;
    QString strAssetUnit;
    bool bInMainChain = false;
};

/** One row of the wallet's transaction lists: a received, paid or payload output, or a whole transaction. */
class TransactionRecord
{
public:
    enum Type {
        Other,
        Mined,
        SentToAddress,
        SentToOther,
        ReceivedWithAddress,
        ReceivedFromOther,
        PaymentToSelf,
        ReceivedViaQuelmix,
        QuelmixDenominate,
        QuelmixCollateralPayment,
        QuelmixMakeCollateralInputs,
        QuelmixCreateDenominations,
        Quelmix,
        FirstDistribute,
        AddDistribute,
        PutCandy,
        GetCandy,
    };

    /** The lists that show a record. */
    enum TableKind { HistoryKind, LockedKind, CandyKind, AssetKind, AppKind };

    /** Confirmations from which a row reads as confirmed. */
    static constexpr int RecommendedNumConfirmations = 6;

    TransactionRecord(const uint256& hashIn, qint64 timeIn, const int& txVersionIn)
        : hash(hashIn), time(timeIn), txVersion(txVersionIn)
    {
    }
    TransactionRecord(const uint256& hashIn, qint64 timeIn, Type typeIn, const std::string& addressIn,
                      const CAmount& debitIn, const CAmount& creditIn, const int& txVersionIn)
        : hash(hashIn), time(timeIn), type(typeIn), address(addressIn), debit(debitIn), credit(creditIn),
          txVersion(txVersionIn)
    {
    }

    uint256 hash;
    qint64 time = 0;
    Type type = Other;
    std::string address;
    CAmount debit = 0;
    CAmount assetValue = 0;
    CAmount credit = 0;
    CAmount candyAmount = 0;
    bool isCoin = true;
    bool hasLock = false;
    CAmount lockedAmount = 0;
    int64_t unlockHeight = 0;
    CAppData appData;
    bool isAsset = false;
    CAssetData assetData;
    CCommonData commonData;
    bool isPutCandy = false;
    CPutCandyData putCandyData;
    bool isGetCandy = false;
    CGetCandyData getCandyData;
    CAppHeader appHeader;
    std::string transferRemarks;
    bool isSealed = false;
    int idx = 0;
    std::vector<int> tableKinds{HistoryKind};
    int64_t lockBaseHeight = 0;
    QString lockMonths;
    int txVersion = 0;
    TransactionStatus status;
    bool involvesWatchAddress = false;

    /** Whether the wallet transaction gets rows at all: a coinbase only once it is in the main chain. */
    static bool showTransaction(const CWalletTx& wtx) REQUIRES(g_chainLock);
    /**
     * Appends the transaction's rows, the assets its payloads name and the assets it issues;
     * false when it gave no row. The caller holds the chain lock, the instant-lock manager's
     * lock and the wallet lock (WalletLocks).
     */
    static bool decomposeTransaction(const CWallet& wallet, const CWalletTx& wtx, QList<TransactionRecord>& records,
                                     QList<AssetsDisplayInfo>& assets, std::vector<CAssetData>& issuedAssets)
        REQUIRES(g_chainLock, wallet.cs_wallet);

    /** The chain height or the count of completed instant locks moved since the last update. */
    bool statusUpdateNeeded() const REQUIRES(g_chainLock);
    /** Everything of the status but its sort key, which the decomposition sets. */
    void updateStatus(const CWalletTx& wtx) REQUIRES(g_chainLock);

    QString getTxID() const { return formatSubTxId(hash, idx); }
    static QString formatSubTxId(const uint256& hash, int vout);
    /** The unlock height on the chain's present block interval; 0 without a lock. */
    int64_t getEffectiveUnlockHeight() const;

    static bool lessByTime(const TransactionRecord& a, const TransactionRecord& b) { return a.time < b.time; }
    static bool greaterByTime(const TransactionRecord& a, const TransactionRecord& b) { return a.time > b.time; }

    /** Takes the output's lock when it is still ahead of baseHeight; false when it is not. */
    bool readLock(const CTxOut& out, int64_t baseHeight, bool fromWallet);

private:
    static bool decomposeRows(const CWallet& wallet, const CWalletTx& wtx, QList<TransactionRecord>& records,
                              QList<AssetsDisplayInfo>& assets, std::vector<CAssetData>& issuedAssets)
        REQUIRES(g_chainLock, wallet.cs_wallet);
};

#endif // VESK_QT_TRANSACTIONRECORD_H

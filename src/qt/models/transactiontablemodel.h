#ifndef VESK_QT_TRANSACTIONTABLEMODEL_H
#define VESK_QT_TRANSACTIONTABLEMODEL_H

#include <qt/base/pelorinunits.h>
#include <qt/models/transactionrecord.h>

#include <primitives/uint256.h>

#include <QAbstractTableModel>
#include <QColor>
#include <QIcon>
#include <QList>
#include <QStringList>
#include <QVariant>

class CWallet;
class OptionsModel;
class PlatformStyle;
class AddressTableModel;
class TransactionTableModel;

/**
 * The rows of one transaction table, newest first. Every change of the list is announced on the
 * model (row inserts and removals, or a reset), so views, proxies and indexes stay valid.
 * Window thread only.
 */
class TransactionTablePriv
{
public:
    TransactionTablePriv(CWallet* walletIn, int recordKindIn, TransactionTableModel* parentIn)
        : wallet(walletIn), recordKind(recordKindIn), parent(parentIn)
    {
    }

    CWallet* wallet;
    int recordKind;
    TransactionTableModel* parent;
    QList<TransactionRecord> cachedRecords;

    void updateWallet(const uint256& hash, const QList<TransactionRecord>& listNew, int status, bool showTransaction,
                      bool& updated);
    /** The row with its status refreshed when the node's locks are free at once; null out of range. */
    TransactionRecord* recordAt(int row);
    int count() const { return cachedRecords.size(); }
    void appendRecords(const QList<TransactionRecord>& records);
    void sortRecords();
    void clearRecords();
    /** Both wait for the node's locks: they are read on demand, not while painting. */
    QString detailsHtml(const TransactionRecord* rec, int unit, bool assetMode) const;
    QString rawTxHex(const TransactionRecord* rec) const;
};

/**
 * The wallet's records of one list kind as a table, newest first. Rows come in decomposed from
 * outside; a row's status is refreshed when a view reads it. The fork's four list models derive
 * from it and replace the columns.
 */
class TransactionTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    /** The wallet model hands on its options (the display unit) and its address table (the labels). */
    TransactionTableModel(const PlatformStyle* platformStyle, CWallet* wallet, int recordKind,
                          OptionsModel* optionsModel, AddressTableModel* addressTableModel = nullptr,
                          QObject* parent = nullptr);
    ~TransactionTableModel() override;

    enum ColumnIndex {
        StatusColumn = 0,
        WatchOnlyColumn = 1,
        DateColumn = 2,
        TypeColumn = 3,
        AddressColumn = 4,
        AssetNameColumn = 5,
        AmountColumn = 6,
    };

    enum RoleIndex {
        RecordTypeRole = Qt::UserRole,
        DateRole,
        WatchOnlyFlagRole,
        WatchOnlyIconRole,
        DetailsHtmlRole,
        AddressTextRole,
        AddressLabelRole,
        CoinAmountRole,
        SubTxIdRole,
        TxHashTextRole,
        RawTxHexRole,
        SummaryTextRole,
        CountsForBalanceRole,
        AmountTextRole,
        StatusCodeRole,
        PlainIconRole,
        LockMonthsRole,
        UnlockHeightRole,
        LockStateRole,
        AssetNameRole,
        AppIdRole,
        AppNameRole,
        AssetIdRole,
        AssetDecimalsRole,
        AssetAmountRole,
        AmountUnitRole,
        CoinRecordRole,
    };

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    /** The change of one transaction; updated tells whether rows were inserted or overwritten. */
    void updateTransactionRows(const uint256& hash, const QList<TransactionRecord>& listNew, int status,
                               bool showTransaction, bool& updated);
    /** The initial load: append, then sort. */
    void appendRecords(const QList<TransactionRecord>& records);
    void sortRecords();
    void clearRecords();
    int recordCount() const;
    /** The row as last read, without refreshing its status: filters never wait for the node. */
    QModelIndex cachedIndex(int row) const;
    bool holdsTransaction(const uint256& hash) const;
    /** The chain moved: the status and address columns of every row are read again. */
    void refreshConfirmations();
    void refreshAmountColumnTitle();

    OptionsModel* getOptionsModel() const { return optionsModel; }

    QString describeAddress(const std::string& address, bool tooltip) const;
    QString statusText(const TransactionRecord* rec) const;
    QString dateText(const TransactionRecord* rec) const;
    QString typeText(const TransactionRecord* rec) const;
    QString addressText(const TransactionRecord* rec, bool tooltip) const;
    QString amountText(const TransactionRecord* rec, bool showUnconfirmed,
                       PelorinUnits::SeparatorStyle separators) const;
    QString tooltipText(const TransactionRecord* rec) const;
    QVariant statusIcon(const TransactionRecord* rec) const;
    QVariant watchOnlyIcon(const TransactionRecord* rec) const;
    QVariant directionIcon(const TransactionRecord* rec) const;
    QVariant addressColor(const TransactionRecord* rec) const;
    QString distributeTypeText(const TransactionRecord* rec) const;
    QString distributeAmountText(const TransactionRecord* rec, bool showUnconfirmed,
                                 PelorinUnits::SeparatorStyle separators) const;
    QString candyAmountText(const TransactionRecord* rec, bool showUnconfirmed,
                            PelorinUnits::SeparatorStyle separators) const;
    QString assetNameText(const TransactionRecord* rec) const;
    QString addressPlainText(const TransactionRecord* rec) const;
    QString lockedAmountText(const TransactionRecord* rec, bool showUnconfirmed,
                             PelorinUnits::SeparatorStyle separators) const;
    QString lockMonthsText(const TransactionRecord* rec) const;
    QString unlockHeightText(const TransactionRecord* rec) const;
    QString lockStateText(const TransactionRecord* rec) const;
    /** The address book's label of an address; empty when it has none. */
    QString labelOfAddress(const std::string& address) const;
    /** The same from the address table's own rows, without the wallet's lock. */
    QString cachedLabelOfAddress(const std::string& address) const;

Q_SIGNALS:
    void updateAssets(int, bool, QString);
    /** Rows a change notice inserted: the incoming-transaction announcement reads row first. */
    void recordsInserted(int first, int last);

public Q_SLOTS:
    void updateTransaction(const uint256& hash, const QList<TransactionRecord>& listNew, int status,
                           bool showTransaction);
    void updateDisplayUnit();

protected:
    CWallet* wallet;
    OptionsModel* optionsModel;
    AddressTableModel* addressTableModel;
    QStringList columns;
    TransactionTablePriv* priv;
    const PlatformStyle* platformStyle;
    int recordKind;
    int statusColumn = StatusColumn;
    int addressColumn = AddressColumn;
    int amountColumn = AmountColumn;

    QString formatAssetAmount(const TransactionRecord* rec, CAmount amount, bool showUnconfirmed,
                              PelorinUnits::SeparatorStyle separators) const;
    static QIcon themedIcon(const QString& name);

    friend class TransactionTablePriv;
};

#endif // VESK_QT_TRANSACTIONTABLEMODEL_H

#ifndef VESK_QT_FORKRECORDMODELS_H
#define VESK_QT_FORKRECORDMODELS_H

#include <qt/models/transactiontablemodel.h>

/**
 * The fork's four record lists. Each keeps the base's rows and update path and replaces only the
 * columns and what a cell reads. The record type comes back unmapped, so a view's type mask can
 * tell a first issue from an additional one. Amounts, heights and months read as numbers in the
 * edit role: views sort by it.
 */

/** The wallet's outputs with an unlock height; a row without its lock answers nothing. */
class LockedTransactionTableModel : public TransactionTableModel
{
    Q_OBJECT

public:
    enum Columns {
        DateColumn = 2,
        TypeColumn = 3,
        AssetsNameColumn = 4,
        AddressColumn = 5,
        LockedMonthColumn = 6,
        UnlockHeightColumn = 7,
        LockStatusColumn = 8,
        AmountColumn = 9,
    };

    LockedTransactionTableModel(const PlatformStyle* platformStyle, CWallet* wallet, int recordKind,
                                OptionsModel* optionsModel, AddressTableModel* addressTableModel = nullptr,
                                QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
};

/** Candy the wallet claimed. */
class CandyTableModel : public TransactionTableModel
{
    Q_OBJECT

public:
    enum Columns { DateColumn = 2, AssetsNameColumn = 3, AddressColumn = 4, AmountColumn = 5 };

    CandyTableModel(const PlatformStyle* platformStyle, CWallet* wallet, int recordKind, OptionsModel* optionsModel,
                    AddressTableModel* addressTableModel = nullptr, QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
};

/** First and additional issues of the wallet's assets. */
class AssetsDistributeRecordModel : public TransactionTableModel
{
    Q_OBJECT

public:
    enum Columns { DateColumn = 2, AssetsNameColumn = 3, TypeColumn = 4, AddressColumn = 5, AmountColumn = 6 };

    AssetsDistributeRecordModel(const PlatformStyle* platformStyle, CWallet* wallet, int recordKind,
                                OptionsModel* optionsModel, AddressTableModel* addressTableModel = nullptr,
                                QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    /** The id of the issued asset for a first issue, the named asset's for an additional one. */
    static QString assetIdText(const TransactionRecord* rec);
};

/** The wallet's application registrations. */
class ApplicationsRegistRecordModel : public TransactionTableModel
{
    Q_OBJECT

public:
    enum Columns { DateColumn = 2, AppNameColumn = 3, AppIdColumn = 4, ManagerAddressColumn = 5 };

    ApplicationsRegistRecordModel(const PlatformStyle* platformStyle, CWallet* wallet, int recordKind,
                                  OptionsModel* optionsModel, AddressTableModel* addressTableModel = nullptr,
                                  QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    static QString appIdText(const TransactionRecord* rec);
};

#endif // VESK_QT_FORKRECORDMODELS_H

#ifndef VESK_QT_ADDRESSTABLEMODEL_H
#define VESK_QT_ADDRESSTABLEMODEL_H

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class AddressTableModel;
class CWallet;

/** What the table asks of the wallet model that owns it. */
class AddressBookWallet
{
public:
    virtual ~AddressBookWallet() = default;
    virtual bool validateAddress(const QString& address) const = 0;
    /** Runs use with the wallet fully unlocked (asking the user when needed), then locks it back as
     * it was; false when the unlock was refused. */
    virtual bool runFullyUnlocked(const std::function<void()>& use) = 0;
};

struct AddressTableEntry {
    enum Type { Sending = 0, Receiving = 1, Hidden = 2 };

    Type type = Hidden;
    QString label;
    QString address;

    AddressTableEntry() = default;
    AddressTableEntry(Type typeIn, const QString& labelIn, const QString& addressIn)
        : type(typeIn), label(labelIn), address(addressIn)
    {
    }
};

/**
 * The address book's rows, sorted by address text, so a single change finds its row by bisection
 * and the views learn exactly which rows moved. Window thread only.
 */
class AddressTablePriv
{
public:
    AddressTablePriv(CWallet* walletIn, AddressTableModel* parentIn) : wallet(walletIn), parent(parentIn) {}

    CWallet* wallet;
    QList<AddressTableEntry> cachedAddressTable;
    AddressTableModel* parent;

    /** Emits no model notices: it runs before any view is attached. */
    void refreshAddressTable();
    void updateEntry(const QString& address, const QString& label, bool isMine, const QString& purpose, int status);
    int size() const { return cachedAddressTable.size(); }
    AddressTableEntry* index(int idx);
};

/** The wallet's address book as a table: sending and receiving addresses with their labels. */
class AddressTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    AddressTableModel(CWallet* wallet, AddressBookWallet* walletModel, QObject* parent = nullptr);
    ~AddressTableModel() override;

    enum ColumnIndex { Label = 0, Address = 1 };

    enum RoleIndex { TypeRole = Qt::UserRole };

    enum EditStatus {
        OK = 0,
        NO_CHANGES = 1,
        INVALID_ADDRESS = 2,
        DUPLICATE_ADDRESS = 3,
        WALLET_UNLOCK_FAILURE = 4,
        KEY_GENERATION_FAILURE = 5,
    };

    static const QString Send;
    static const QString Receive;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    /** The address stored, or empty with the reason in getEditStatus(). */
    QString addAddressEntry(const QString& type, const QString& label, const QString& address);
    /** Empty when the address has no entry. */
    QString labelOfAddress(const QString& address) const;
    /** -1 when the address is not listed; the match is exact, case included. */
    int findAddressRow(const QString& address) const;
    EditStatus getEditStatus() const { return editStatus; }

    void emitDataChanged(int row);

public Q_SLOTS:
    /** status is the wallet's ChangeType. */
    void updateEntry(const QString& address, const QString& label, bool isMine, const QString& purpose, int status);

private:
    AddressBookWallet* walletModel;
    CWallet* wallet;
    AddressTablePriv* priv;
    QStringList columns;
    EditStatus editStatus = OK;

    friend class AddressTablePriv;
};

#endif // VESK_QT_ADDRESSTABLEMODEL_H

#ifndef VESK_QT_RECENTREQUESTSTABLEMODEL_H
#define VESK_QT_RECENTREQUESTSTABLEMODEL_H

#include <qt/payment/sendcoinsrecipient.h>

#include <QAbstractTableModel>
#include <QDateTime>
#include <QList>
#include <QStringList>

#include <cstdint>
#include <string>
#include <vector>

class OptionsModel;

/** Where the requests are kept: the wallet model, seen from the table it owns. */
class ReceiveRequestWallet
{
public:
    virtual ~ReceiveRequestWallet() = default;
    /** An empty value erases the request. */
    virtual bool writeReceiveRequest(const std::string& address, int64_t id, const std::string& value) = 0;
    virtual void readReceiveRequests(std::vector<std::string>& requests) const = 0;
};

/** A payment request the user made, kept in the wallet under "rr" and its id at its address. */
class ReceiveRequestRecord
{
public:
    static const int CURRENT_VERSION = 1;
    // The stream version the records are written with; their layout never depended on it.
    static const int STREAM_VERSION = 2060200;

    int32_t version = CURRENT_VERSION;
    int64_t id = 0;
    QDateTime date;
    SendCoinsRecipient recipient;

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        ::Serialize(s, version);
        ::Serialize(s, id);
        ::Serialize(s, static_cast<uint32_t>(date.toSecsSinceEpoch()));
        ::Serialize(s, recipient);
    }

    template <typename Stream>
    void Unserialize(Stream& s)
    {
        uint32_t seconds = 0;
        ::Unserialize(s, version);
        ::Unserialize(s, id);
        ::Unserialize(s, seconds);
        ::Unserialize(s, recipient);
        date = QDateTime::fromSecsSinceEpoch(seconds);
    }

    /** The stored bytes. */
    std::string toStored() const;
    /** False when the bytes end before a whole record; bytes after one are ignored. */
    bool fromStored(const std::string& bytes);
};

/** The receive page's list of requests, in step with the wallet's stored items. */
class RecentRequestsTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum ColumnIndex { Date = 0, Label = 1, Message = 2, Amount = 3, NUMBER_OF_COLUMNS };

    RecentRequestsTableModel(ReceiveRequestWallet* wallet, OptionsModel* options, QObject* parent);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    /** All the rows or none: a row stays until every stored item of the range is erased. */
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    /** Stores the request and shows it in row 0 whatever the order; a failed store shows nothing. */
    void addRequest(const SendCoinsRecipient& recipient);
    const ReceiveRequestRecord& requestAt(int row) const { return list[row]; }

public Q_SLOTS:
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    void updateDisplayUnit();

private:
    ReceiveRequestWallet* wallet;
    OptionsModel* options;
    QStringList columns;
    QList<ReceiveRequestRecord> list;
    int64_t nReceiveRequestsMaxId = 0;

    QString amountText(const SendCoinsRecipient& recipient, bool forEdit) const;
};

#endif // VESK_QT_RECENTREQUESTSTABLEMODEL_H

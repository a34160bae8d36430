#include <qt/models/transactiontablemodel.h>

#include <qt/models/addresstablemodel.h>
#include <qt/base/guithemes.h>
#include <qt/base/guiutil.h>
#include <qt/base/optionsmodel.h>
#include <qt/models/transactiondesc.h>

#include <consensus/forkconsensus.h>
#include <key/base58.h>
#include <script/core_io.h>
#include <wallet/wallet.h>
#include <wallet/walletlocks.h>
#include <zaplock/zaplock.h>

#include <QDateTime>
#include <QDebug>
#include <QFont>

#include <algorithm>

namespace {

constexpr int ALIGN_LEFT = Qt::AlignLeft | Qt::AlignVCenter;
constexpr int ALIGN_RIGHT = Qt::AlignRight | Qt::AlignVCenter;

const QColor COLOR_ABANDONED(200, 100, 100);
const QColor COLOR_UNCONFIRMED(128, 128, 128);
const QColor COLOR_NEGATIVE(255, 0, 0);
const QColor COLOR_BAREADDRESS(140, 140, 140);
const QColor COLOR_TX_STATUS_OPENUNTILDATE(64, 64, 255);
const QColor COLOR_TX_STATUS_OFFLINE(192, 192, 192);
const QColor COLOR_BLACK(0, 0, 0);

// Fixed column numbers of the colour rule: the subclasses move their columns, the rule stays.
constexpr int COLOR_AMOUNT_COLUMN = 6;
constexpr int COLOR_ADDRESS_COLUMN = 4;

CAmount SignedAmount(const TransactionRecord* rec)
{
    return rec->isCoin ? rec->debit + rec->credit : rec->assetValue + rec->candyAmount;
}

} // namespace

void TransactionTablePriv::updateWallet(const uint256& hash, const QList<TransactionRecord>& listNew, int status,
                                        bool showTransaction, bool& updated)
{
    qDebug().noquote() << "TransactionTablePriv::start updateWallet: " + QString::fromStdString(hash.ToString()) + " " +
                    QString::number(status);
    int position = 0;
    while (position < cachedRecords.size() && cachedRecords[position].hash != hash) position++;
    const bool inModel = position < cachedRecords.size();

    if (status == CT_UPDATED) {
        if (!inModel && showTransaction) status = CT_NEW;
        else if (inModel && !showTransaction) status = CT_DELETED;
    } else if (status == CT_NEW) {
        if (inModel && showTransaction) status = CT_UPDATED;
    }
    qDebug().noquote() << "    inModel=" + QString::number(inModel) + " Index=" + QString::number(position) +
                    " showTransaction=" + QString::number(showTransaction) + " derivedStatus=" + QString::number(status);

    updated = false;
    // Every cached row of the transaction, from the end, so the rows of earlier ranges keep their numbers.
    const auto removeRows = [&] {
        int row = cachedRecords.size() - 1;
        while (row >= position) {
            if (cachedRecords[row].hash != hash) {
                row--;
                continue;
            }
            int first = row;
            while (first - 1 >= position && cachedRecords[first - 1].hash == hash) first--;
            parent->beginRemoveRows(QModelIndex(), first, row);
            for (int i = row; i >= first; i--) cachedRecords.removeAt(i);
            parent->endRemoveRows();
            row = first - 1;
        }
    };
    // The new rows together at the place of their time.
    const auto insertRows = [&] {
        const qint64 time = listNew.first().time;
        const auto at = std::lower_bound(cachedRecords.begin(), cachedRecords.end(), time,
                                         [](const TransactionRecord& rec, qint64 t) { return rec.time > t; });
        const int first = static_cast<int>(at - cachedRecords.begin());
        const int last = first + listNew.size() - 1;
        parent->beginInsertRows(QModelIndex(), first, last);
        for (int i = 0; i < listNew.size(); i++) cachedRecords.insert(first + i, listNew[i]);
        parent->endInsertRows();
        return std::make_pair(first, last);
    };
    switch (status) {
    case CT_NEW: {
        if (inModel) {
            qWarning("TransactionTablePriv::updateWallet: Warning: Got CT_NEW, but transaction is already in model");
            break;
        }
        if (!showTransaction || listNew.isEmpty()) break;
        const auto inserted = insertRows();
        Q_EMIT parent->recordsInserted(inserted.first, inserted.second);
        updated = true;
        break;
    }
    case CT_UPDATED: {
        if (!inModel) break;
        qDebug().noquote() << "CT_UPDATED, hash: " + QString::fromStdString(hash.ToString()) +
                        ", txCount: " + QString::number(listNew.size());
        // The same rows (hash, time and output) take their new values in place; any other shape, such
        // as outputs that a key imported later makes the wallet's, builds the transaction's rows again.
        QList<int> rows;
        for (int row = position; row < cachedRecords.size(); row++) {
            if (cachedRecords[row].hash == hash) rows << row;
        }
        bool sameRows = rows.size() == listNew.size();
        for (int i = 0; sameRows && i < rows.size(); i++) {
            const TransactionRecord& cached = cachedRecords[rows[i]];
            sameRows = cached.time == listNew[i].time && cached.idx == listNew[i].idx;
        }
        if (sameRows) {
            for (int i = 0; i < rows.size(); i++) {
                cachedRecords[rows[i]] = listNew[i];
                Q_EMIT parent->dataChanged(parent->index(rows[i], 0),
                                           parent->index(rows[i], parent->columnCount() - 1));
            }
        } else {
            removeRows();
            if (!listNew.isEmpty()) insertRows();
        }
        updated = true;
        break;
    }
    case CT_DELETED: {
        if (!inModel) {
            qWarning("TransactionTablePriv::updateWallet: Warning: Got CT_DELETED, but transaction is not in model");
            break;
        }
        removeRows();
        break;
    }
    default:
        break;
    }
    qDebug().noquote() << "TransactionTablePriv::end updateWallet: " + QString::fromStdString(hash.ToString()) + " " +
                    QString::number(status);
}

TransactionRecord* TransactionTablePriv::recordAt(int row)
{
    if (row < 0 || row >= cachedRecords.size()) return nullptr;
    TransactionRecord* rec = &cachedRecords[row];
    if (!wallet) return rec;
    // Painting never waits for the node: a busy lock leaves the last status.
    if (!TryWalletLocks(*wallet)) return rec;
    if (rec->statusUpdateNeeded()) {
        const auto& txs = wallet->WalletTxMap();
        const auto found = txs.find(rec->hash);
        if (found != txs.end()) rec->updateStatus(found->second);
    }
    ReleaseWalletLocks(*wallet);
    return rec;
}

void TransactionTablePriv::appendRecords(const QList<TransactionRecord>& records)
{
    if (records.isEmpty()) return;
    parent->beginInsertRows(QModelIndex(), cachedRecords.size(), cachedRecords.size() + records.size() - 1);
    cachedRecords.append(records);
    parent->endInsertRows();
}

void TransactionTablePriv::sortRecords()
{
    parent->beginResetModel();
    std::sort(cachedRecords.begin(), cachedRecords.end(), TransactionRecord::greaterByTime);
    parent->endResetModel();
}

void TransactionTablePriv::clearRecords()
{
    parent->beginResetModel();
    cachedRecords.clear();
    parent->endResetModel();
}

QString TransactionTablePriv::detailsHtml(const TransactionRecord* rec, int unit, bool assetMode) const
{
    if (!wallet) return QString();
    WalletLocks locks(*wallet);
    const auto& txs = wallet->WalletTxMap();
    const auto found = txs.find(rec->hash);
    if (found == txs.end()) return QString();
    return TransactionDesc::describeHtml(wallet, found->second, rec, unit, recordKind, assetMode);
}

QString TransactionTablePriv::rawTxHex(const TransactionRecord* rec) const
{
    if (!wallet) return QString();
    WalletLocks locks(*wallet);
    const auto& txs = wallet->WalletTxMap();
    const auto found = txs.find(rec->hash);
    if (found == txs.end()) return QString();
    return QString::fromStdString(EncodeTransactionHex(found->second.tx));
}

TransactionTableModel::TransactionTableModel(const PlatformStyle* platformStyleIn, CWallet* walletIn, int recordKindIn,
                                             OptionsModel* optionsModelIn, AddressTableModel* addressTableModelIn,
                                             QObject* parent)
    : QAbstractTableModel(parent), wallet(walletIn), optionsModel(optionsModelIn),
      addressTableModel(addressTableModelIn), priv(nullptr),
      platformStyle(platformStyleIn), recordKind(recordKindIn)
{
    priv = new TransactionTablePriv(wallet, recordKind, this);
    columns << QString() << QString() << tr("Date") << tr("Type") << tr("Address / Label") << tr("Assets name")
            << PelorinUnits::amountColumnTitle(optionsModel ? optionsModel->displayUnit() : PelorinUnits::VESK);
    if (optionsModel) connect(optionsModel, &OptionsModel::displayUnitChanged, this, &TransactionTableModel::updateDisplayUnit);
}

TransactionTableModel::~TransactionTableModel() { delete priv; }

QModelIndex TransactionTableModel::index(int row, int column, const QModelIndex& parent) const
{
    // Flat table: only the root has rows, and only real cells get an index.
    if (!hasIndex(row, column, parent)) return QModelIndex();
    TransactionRecord* rec = priv->recordAt(row);
    return rec ? createIndex(row, column, rec) : QModelIndex();
}

int TransactionTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : priv->count();
}

int TransactionTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columns.size();
}

void TransactionTableModel::updateTransactionRows(const uint256& hash, const QList<TransactionRecord>& listNew,
                                                  int status, bool showTransaction, bool& updated)
{
    priv->updateWallet(hash, listNew, status, showTransaction, updated);
}

void TransactionTableModel::updateTransaction(const uint256& hash, const QList<TransactionRecord>& listNew,
                                              int status, bool showTransaction)
{
    bool updated = false;
    priv->updateWallet(hash, listNew, status, showTransaction, updated);
}

void TransactionTableModel::appendRecords(const QList<TransactionRecord>& records) { priv->appendRecords(records); }

void TransactionTableModel::sortRecords()
{
    if (priv->count() > 0) priv->sortRecords();
}

void TransactionTableModel::clearRecords() { priv->clearRecords(); }

bool TransactionTableModel::holdsTransaction(const uint256& hash) const
{
    return std::any_of(priv->cachedRecords.cbegin(), priv->cachedRecords.cend(),
                       [&](const TransactionRecord& rec) { return rec.hash == hash; });
}

int TransactionTableModel::recordCount() const { return priv->count(); }

QModelIndex TransactionTableModel::cachedIndex(int row) const
{
    if (row < 0 || row >= priv->count()) return QModelIndex();
    return createIndex(row, 0, &priv->cachedRecords[row]);
}

void TransactionTableModel::refreshConfirmations()
{
    const int n = priv->count();
    if (n <= 0) return;
    Q_EMIT dataChanged(index(0, statusColumn), index(n - 1, statusColumn));
    Q_EMIT dataChanged(index(0, addressColumn), index(n - 1, addressColumn));
}

void TransactionTableModel::refreshAmountColumnTitle()
{
    if (amountColumn < 0 || amountColumn >= columns.size()) return;
    const QString title = PelorinUnits::amountColumnTitle(optionsModel ? optionsModel->displayUnit() : PelorinUnits::VESK);
    if (columns[amountColumn] == title) return;
    columns[amountColumn] = title;
    Q_EMIT headerDataChanged(Qt::Horizontal, amountColumn, amountColumn);
}

void TransactionTableModel::updateDisplayUnit()
{
    if (amountColumn < 0) return;
    refreshAmountColumnTitle();
    const int n = priv->count();
    if (n <= 0) return;
    Q_EMIT dataChanged(index(0, amountColumn), index(n - 1, amountColumn));
}

QString TransactionTableModel::labelOfAddress(const std::string& address) const
{
    return addressTableModel ? addressTableModel->labelOfAddress(QString::fromStdString(address)) : QString();
}

QString TransactionTableModel::cachedLabelOfAddress(const std::string& address) const
{
    if (!addressTableModel || address.empty()) return QString();
    const int row = addressTableModel->findAddressRow(QString::fromStdString(address));
    if (row < 0) return QString();
    return addressTableModel->index(row, AddressTableModel::Label).data(Qt::EditRole).toString();
}

QString TransactionTableModel::describeAddress(const std::string& address, bool tooltip) const
{
    QString description = labelOfAddress(address);
    if (description.isEmpty() || tooltip) description += QString(" (") + QString::fromStdString(address) + ")";
    return description;
}

QString TransactionTableModel::statusText(const TransactionRecord* rec) const
{
    const TransactionStatus& s = rec->status;
    switch (s.status) {
    case TransactionStatus::Confirmed:
        return tr("Confirmed (%1 confirmations)").arg(s.depth);
    case TransactionStatus::OpenUntilDate:
        return tr("Open until %1").arg(GUIUtil::dateTimeTextFromTime(s.open_for));
    case TransactionStatus::OpenUntilBlock:
        return tr("Open for %n more block(s)", "", static_cast<int>(s.open_for));
    case TransactionStatus::Offline:
        return tr("Offline");
    case TransactionStatus::Unconfirmed:
        return tr("Unconfirmed");
    case TransactionStatus::Confirming:
        return tr("Confirming (%1 of %2 recommended confirmations)")
            .arg(s.depth)
            .arg(TransactionRecord::RecommendedNumConfirmations);
    case TransactionStatus::Conflicted:
        return tr("Conflicted");
    case TransactionStatus::Abandoned:
        return tr("Abandoned");
    case TransactionStatus::Immature:
        return tr("Immature (%1 confirmations, will be available after %2)").arg(s.depth).arg(s.depth + s.matures_in);
    case TransactionStatus::MaturesWarning:
        return tr("This block was not received by any other nodes and will probably not be accepted!");
    case TransactionStatus::NotAccepted:
        return tr("Generated but not accepted");
    }
    return QString();
}

QString TransactionTableModel::dateText(const TransactionRecord* rec) const
{
    return rec->time ? GUIUtil::dateTimeTextFromTime(rec->time) : QString();
}

QString TransactionTableModel::typeText(const TransactionRecord* rec) const
{
    QString text;
    switch (rec->type) {
    case TransactionRecord::Mined: text = tr("Mined"); break;
    case TransactionRecord::SentToAddress:
    case TransactionRecord::SentToOther:
    case TransactionRecord::FirstDistribute:
    case TransactionRecord::AddDistribute:
    case TransactionRecord::PutCandy: text = tr("Sent to"); break;
    case TransactionRecord::ReceivedWithAddress: text = tr("Received with"); break;
    case TransactionRecord::ReceivedFromOther:
    case TransactionRecord::GetCandy: text = tr("Received from"); break;
    case TransactionRecord::PaymentToSelf: text = tr("Payment to yourself"); break;
    case TransactionRecord::ReceivedViaQuelmix: text = tr("Received via Quelmix"); break;
    case TransactionRecord::QuelmixDenominate: text = tr("Quelmix Denominate"); break;
    case TransactionRecord::QuelmixCollateralPayment: text = tr("Quelmix Collateral Payment"); break;
    case TransactionRecord::QuelmixMakeCollateralInputs: text = tr("Quelmix Make Collateral Inputs"); break;
    case TransactionRecord::QuelmixCreateDenominations: text = tr("Quelmix Create Denominations"); break;
    case TransactionRecord::Quelmix: text = tr("Quelmix"); break;
    default: break;
    }
    if (rec->isSealed) text += " [sealed]";
    return text;
}

QString TransactionTableModel::addressText(const TransactionRecord* rec, bool tooltip) const
{
    const QString watch = (tooltip && rec->involvesWatchAddress) ? QString(" (") + tr("watch-only") + ")" : QString();
    switch (rec->type) {
    case TransactionRecord::Mined:
    case TransactionRecord::SentToAddress:
    case TransactionRecord::ReceivedWithAddress:
    case TransactionRecord::ReceivedViaQuelmix:
    case TransactionRecord::Quelmix:
    case TransactionRecord::FirstDistribute:
    case TransactionRecord::AddDistribute:
    case TransactionRecord::PutCandy:
    case TransactionRecord::GetCandy:
        return describeAddress(rec->address, tooltip) + watch;
    case TransactionRecord::SentToOther:
    case TransactionRecord::ReceivedFromOther:
        return QString::fromStdString(rec->address) + watch;
    default:
        return tr("(n/a)") + watch;
    }
}

QString TransactionTableModel::amountText(const TransactionRecord* rec, bool showUnconfirmed,
                                          PelorinUnits::SeparatorStyle separators) const
{
    const int unit = optionsModel ? optionsModel->displayUnit() : PelorinUnits::VESK;
    QString number;
    QString unitName;
    if (rec->isCoin) {
        number = PelorinUnits::format(unit, rec->debit + rec->credit, false, separators);
        unitName = PelorinUnits::name(unit);
    } else {
        number = PelorinUnits::format(rec->assetData.decimals, rec->assetValue + rec->candyAmount, false, separators,
                                      true);
        unitName = QString::fromStdString(rec->assetData.assetUnit);
    }
    if (showUnconfirmed && !rec->status.countsForBalance) number = QString("[") + number + "]";
    return number + " " + unitName;
}

QString TransactionTableModel::tooltipText(const TransactionRecord* rec) const
{
    QString tooltip = statusText(rec) + "\n" + typeText(rec);
    switch (rec->type) {
    case TransactionRecord::SentToAddress:
    case TransactionRecord::SentToOther:
    case TransactionRecord::ReceivedWithAddress:
    case TransactionRecord::ReceivedFromOther:
        tooltip += QString(" ") + addressText(rec, true);
        break;
    default:
        break;
    }
    return tooltip;
}

QIcon TransactionTableModel::themedIcon(const QString& name)
{
    return QIcon(":/icons/" + GUIUtil::getThemeName() + "/" + name);
}

QVariant TransactionTableModel::statusIcon(const TransactionRecord* rec) const
{
    const TransactionStatus& s = rec->status;
    switch (s.status) {
    case TransactionStatus::Confirmed:
        return themedIcon("transaction_confirmed");
    case TransactionStatus::OpenUntilDate:
    case TransactionStatus::OpenUntilBlock:
        return COLOR_TX_STATUS_OPENUNTILDATE;
    case TransactionStatus::Offline:
        return COLOR_TX_STATUS_OFFLINE;
    case TransactionStatus::Unconfirmed:
        return themedIcon("transaction_0");
    case TransactionStatus::Confirming:
        if (s.depth >= 1 && s.depth <= 4) return themedIcon("transaction_" + QString::number(s.depth));
        return themedIcon("transaction_5");
    case TransactionStatus::Conflicted:
        return themedIcon("transaction_conflicted");
    case TransactionStatus::Abandoned:
        return themedIcon("transaction_abandoned");
    case TransactionStatus::Immature: {
        const qint64 total = s.depth + s.matures_in;
        const qint64 part = total > 0 ? s.depth * 4 / total + 1 : 1;
        return themedIcon("transaction_" + QString::number(part));
    }
    case TransactionStatus::MaturesWarning:
    case TransactionStatus::NotAccepted:
        return themedIcon("transaction_0");
    }
    return COLOR_BLACK;
}

QVariant TransactionTableModel::watchOnlyIcon(const TransactionRecord* rec) const
{
    return rec->involvesWatchAddress ? QVariant(themedIcon("eye")) : QVariant();
}

QVariant TransactionTableModel::directionIcon(const TransactionRecord* rec) const
{
    switch (rec->type) {
    case TransactionRecord::Mined:
        return themedIcon("tx_mined");
    case TransactionRecord::ReceivedWithAddress:
    case TransactionRecord::ReceivedFromOther:
    case TransactionRecord::ReceivedViaQuelmix:
        return themedIcon("tx_input");
    case TransactionRecord::SentToAddress:
    case TransactionRecord::SentToOther:
        return themedIcon("tx_output");
    default:
        return themedIcon("tx_inout");
    }
}

QVariant TransactionTableModel::addressColor(const TransactionRecord* rec) const
{
    switch (rec->type) {
    case TransactionRecord::Mined:
    case TransactionRecord::SentToAddress:
    case TransactionRecord::ReceivedWithAddress:
    case TransactionRecord::ReceivedViaQuelmix:
    case TransactionRecord::Quelmix:
        if (labelOfAddress(rec->address).isEmpty()) return COLOR_BAREADDRESS;
        return QVariant();
    case TransactionRecord::PaymentToSelf:
    case TransactionRecord::QuelmixDenominate:
    case TransactionRecord::QuelmixCollateralPayment:
    case TransactionRecord::QuelmixMakeCollateralInputs:
    case TransactionRecord::QuelmixCreateDenominations:
        return COLOR_BAREADDRESS;
    default:
        return QVariant();
    }
}

QString TransactionTableModel::distributeTypeText(const TransactionRecord* rec) const
{
    if (rec->type == TransactionRecord::FirstDistribute) return tr("First Distribute");
    if (rec->type == TransactionRecord::AddDistribute) return tr("Add Distribute");
    return "unknown type";
}

QString TransactionTableModel::formatAssetAmount(const TransactionRecord* rec, CAmount amount, bool showUnconfirmed,
                                                 PelorinUnits::SeparatorStyle separators) const
{
    QString text = PelorinUnits::formatWithUnit(rec->assetData.decimals, amount, false, separators, true,
                                                QString::fromStdString(rec->assetData.assetUnit));
    if (showUnconfirmed && !rec->status.countsForBalance) text = QString("[") + text + "]";
    return text;
}

QString TransactionTableModel::distributeAmountText(const TransactionRecord* rec, bool showUnconfirmed,
                                                    PelorinUnits::SeparatorStyle separators) const
{
    if (rec->type == TransactionRecord::FirstDistribute) {
        return formatAssetAmount(rec, rec->assetData.firstIssueAmount, showUnconfirmed, separators);
    }
    if (rec->type == TransactionRecord::AddDistribute) {
        return formatAssetAmount(rec, rec->commonData.amount, showUnconfirmed, separators);
    }
    return (showUnconfirmed && !rec->status.countsForBalance) ? QString("[]") : QString();
}

QString TransactionTableModel::candyAmountText(const TransactionRecord* rec, bool showUnconfirmed,
                                               PelorinUnits::SeparatorStyle separators) const
{
    return formatAssetAmount(rec, rec->getCandyData.amount, showUnconfirmed, separators);
}

QString TransactionTableModel::assetNameText(const TransactionRecord* rec) const
{
    if (rec->isAsset || rec->isGetCandy || rec->isPutCandy) return QString::fromStdString(rec->assetData.assetName);
    return rec->isCoin ? PelorinUnits::name(PelorinUnits::VESK) : QString();
}

QString TransactionTableModel::addressPlainText(const TransactionRecord* rec) const
{
    return QString::fromStdString(rec->address);
}

QString TransactionTableModel::lockedAmountText(const TransactionRecord* rec, bool showUnconfirmed,
                                                PelorinUnits::SeparatorStyle separators) const
{
    TransactionRecord locked = *rec;
    locked.debit = 0;
    locked.credit = rec->lockedAmount;
    locked.assetValue = rec->lockedAmount;
    locked.candyAmount = 0;
    return amountText(&locked, showUnconfirmed, separators);
}

QString TransactionTableModel::lockMonthsText(const TransactionRecord* rec) const
{
    return rec->unlockHeight > 0 ? rec->lockMonths : QString();
}

QString TransactionTableModel::unlockHeightText(const TransactionRecord* rec) const
{
    const int64_t height = rec->getEffectiveUnlockHeight();
    return height == 0 ? QString() : QString::number(height);
}

QString TransactionTableModel::lockStateText(const TransactionRecord* rec) const
{
    if (rec->status.status == TransactionStatus::Conflicted) return tr("Invalid: Conflicted");
    return rec->getEffectiveUnlockHeight() > g_nChainHeight.load() ? tr("Locking") : tr("Unlocked");
}

QVariant TransactionTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.column() < 0) return QVariant();
    const TransactionRecord* rec = static_cast<const TransactionRecord*>(index.internalPointer());
    const int column = index.column();
    const int unit = optionsModel ? optionsModel->displayUnit() : PelorinUnits::VESK;

    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case DateColumn: return dateText(rec);
        case TypeColumn: return typeText(rec);
        case AddressColumn: return addressText(rec, false);
        case AssetNameColumn: return assetNameText(rec);
        case AmountColumn:
            return rec->isGetCandy ? candyAmountText(rec, true, PelorinUnits::separatorAlways)
                                   : amountText(rec, true, PelorinUnits::separatorAlways);
        default: return QVariant();
        }
    case Qt::DecorationRole: {
        const QVariant icon = index.model()->data(index, PlainIconRole);
        return icon.canConvert<QIcon>() && icon.userType() == QMetaType::QIcon ? icon : QVariant(QIcon());
    }
    case Qt::EditRole:
        switch (column) {
        case StatusColumn: return QString::fromStdString(rec->status.sortKey);
        case WatchOnlyColumn: return rec->involvesWatchAddress ? 1 : 0;
        case DateColumn: return rec->time;
        case TypeColumn: return typeText(rec);
        case AddressColumn: return addressText(rec, true);
        case AssetNameColumn: return assetNameText(rec);
        case AmountColumn:
            if (rec->isCoin) return qint64(rec->debit + rec->credit);
            if (rec->isGetCandy) return qint64(rec->getCandyData.amount);
            return qint64(rec->assetValue + rec->candyAmount);
        default: return QVariant();
        }
    case Qt::ToolTipRole:
        return tooltipText(rec);
    case Qt::FontRole: {
        QFont font;
        font.setPixelSize(12);
        return font;
    }
    case Qt::TextAlignmentRole:
        if (column < 0 || column > AmountColumn) return QVariant();
        return column == AmountColumn ? ALIGN_RIGHT : ALIGN_LEFT;
    case Qt::ForegroundRole:
        if (rec->status.status == TransactionStatus::Abandoned) return COLOR_ABANDONED;
        if (!rec->status.countsForBalance && rec->status.status != TransactionStatus::Immature) return COLOR_UNCONFIRMED;
        if (column == COLOR_AMOUNT_COLUMN) return SignedAmount(rec) < 0 ? QVariant(COLOR_NEGATIVE) : QVariant();
        if (column == COLOR_ADDRESS_COLUMN) return addressColor(rec);
        return QVariant();
    case RecordTypeRole:
        if (rec->type == TransactionRecord::FirstDistribute || rec->type == TransactionRecord::AddDistribute ||
            rec->type == TransactionRecord::PutCandy) {
            return int(TransactionRecord::SentToAddress);
        }
        return int(rec->type);
    case DateRole: return QDateTime::fromTime_t(static_cast<uint>(rec->time));
    case WatchOnlyFlagRole: return rec->involvesWatchAddress;
    case WatchOnlyIconRole: return watchOnlyIcon(rec);
    case DetailsHtmlRole: return priv->detailsHtml(rec, unit, !rec->isCoin);
    case AddressTextRole: return QString::fromStdString(rec->address);
    case AddressLabelRole: return cachedLabelOfAddress(rec->address);
    case CoinAmountRole: return qint64(rec->debit + rec->credit);
    case SubTxIdRole: return rec->getTxID();
    case TxHashTextRole: return QString::fromStdString(rec->hash.ToString());
    case RawTxHexRole: return priv->rawTxHex(rec);
    case SummaryTextRole: {
        QString summary = dateText(rec) + " " + statusText(rec) + ". ";
        const QString type = typeText(rec);
        if (!type.isEmpty()) summary += type + " ";
        if (!rec->address.empty()) {
            const QString label = labelOfAddress(rec->address);
            summary += label.isEmpty() ? tr("(no label)") + " " : "(" + label + ") ";
            summary += QString::fromStdString(rec->address) + " ";
        }
        return summary + amountText(rec, false, PelorinUnits::separatorNever);
    }
    case CountsForBalanceRole: return rec->status.countsForBalance;
    case AmountTextRole: return amountText(rec, false, PelorinUnits::separatorNever);
    case StatusCodeRole: return int(rec->status.status);
    case PlainIconRole:
        switch (column) {
        case StatusColumn: return statusIcon(rec);
        case WatchOnlyColumn: return watchOnlyIcon(rec);
        case AddressColumn: return directionIcon(rec);
        default: return QVariant();
        }
    case LockMonthsRole: return lockMonthsText(rec);
    case UnlockHeightRole: return unlockHeightText(rec);
    case LockStateRole: return lockStateText(rec);
    case AssetNameRole: return assetNameText(rec);
    case AssetDecimalsRole: return int(rec->assetData.decimals);
    case AssetAmountRole: return qint64(rec->assetValue + rec->candyAmount);
    case AmountUnitRole:
        return rec->isCoin ? PelorinUnits::name(PelorinUnits::VESK) : QString::fromStdString(rec->assetData.assetUnit);
    case CoinRecordRole: return rec->isCoin;
    default:
        return QVariant();
    }
}

QVariant TransactionTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal) return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return section >= 0 && section < columns.size() ? QVariant(columns[section]) : QVariant();
    case Qt::TextAlignmentRole:
        if (section < 0 || section > AmountColumn) return QVariant();
        return section == AmountColumn ? ALIGN_RIGHT : ALIGN_LEFT;
    case Qt::ToolTipRole:
        switch (section) {
        case StatusColumn: return tr("Transaction status. Hover over this field to show number of confirmations.");
        case WatchOnlyColumn: return tr("Whether or not a watch-only address is involved in this transaction.");
        case DateColumn: return tr("Date and time that the transaction was received.");
        case TypeColumn: return tr("Type of transaction.");
        case AddressColumn: return tr("User-defined intent/purpose of the transaction.");
        case AmountColumn: return tr("Amount removed from or added to balance.");
        default: return QVariant();
        }
    default:
        return QVariant();
    }
}

/*
 * Shows the wallet's address book as a flat Qt table of labels and addresses. The rows live in a
 * cache sorted by address text, filled once by the constructor and afterwards changed only through
 * updateEntry. Edits, additions and removals write to the wallet's book and leave the cache alone;
 * the table follows when updateEntry is called with the matching change. When an edit or addition
 * is refused, editStatus usually holds the reason for the caller to read.
 */
#include <qt/models/addresstablemodel.h>

#include <qt/base/guiutil.h>

#include <key/base58.h>
#include <script/ismine.h>
#include <util/ui_interface.h>
#include <wallet/wallet.h>

#include <QDebug>
#include <QFont>

#include <algorithm>
#include <exception>

// These values serve both as the answers for TypeRole and as the type argument of addAddressEntry.
const QString AddressTableModel::Send = "S";
const QString AddressTableModel::Receive = "R";

namespace {

// An empty or "unknown" purpose is settled by ownership: the wallet's own address counts as
// receiving, a foreign one as sending. Any other unrecognised purpose gives a Hidden entry.
AddressTableEntry::Type translateTransactionType(const QString& purpose, bool isMine)
{
    if (purpose == "send") return AddressTableEntry::Sending;
    if (purpose == "receive") return AddressTableEntry::Receiving;
    if (purpose == "unknown" || purpose.isEmpty()) return isMine ? AddressTableEntry::Receiving : AddressTableEntry::Sending;
    return AddressTableEntry::Hidden;
}

// The sort and both binary searches must use this same order, or lookups would miss rows that
// exist.
bool AddressLess(const AddressTableEntry& a, const AddressTableEntry& b) { return a.address < b.address; }

} // namespace

// Rebuilds the cache without telling attached views, which suits the constructor, where no view
// can be attached yet. A later call would need a model reset around it.
void AddressTablePriv::refreshAddressTable()
{
    cachedAddressTable.clear();
    {
        LockGuard<RecursiveMutex> lock(wallet->cs_wallet);
        for (const auto& item : wallet->AddressBook()) {
            const QString address = QString::fromStdString(CBase58Address(item.first).ToString());
            const bool isMine = IsMineDestination(*wallet, item.first) != OWNERSHIP_NO;
            cachedAddressTable.append(
                AddressTableEntry(translateTransactionType(QString::fromStdString(item.second.purpose), isMine),
                                  QString::fromStdString(item.second.name), address));
        }
    }
    // The wallet orders its book by the destination's bytes, not by the text the searches use.
    std::sort(cachedAddressTable.begin(), cachedAddressTable.end(), AddressLess);
}

// Applies one address book change to the cache and announces it to the views. The half-open range
// from lowerIndex to upperIndex covers the rows with this address; when it is empty, lowerIndex is
// where the address belongs.
void AddressTablePriv::updateEntry(const QString& address, const QString& label, bool isMine, const QString& purpose,
                                   int status)
{
    // Only the address of this key is compared; its type and label are fillers.
    const AddressTableEntry key(AddressTableEntry::Hidden, QString(), address);
    const auto lower = std::lower_bound(cachedAddressTable.begin(), cachedAddressTable.end(), key, AddressLess);
    const auto upper = std::upper_bound(cachedAddressTable.begin(), cachedAddressTable.end(), key, AddressLess);
    const int lowerIndex = int(lower - cachedAddressTable.begin());
    const int upperIndex = int(upper - cachedAddressTable.begin());
    const bool inModel = lower != upper;
    const AddressTableEntry::Type newType = translateTransactionType(purpose, isMine);

    switch (status) {
    case CT_NEW:
        if (inModel) {
            qWarning("AddressTablePriv::updateEntry: Warning: Got CT_NEW, but entry is already in model");
            break;
        }
        // Qt requires the begin and end calls to enclose the change. Inserting at lowerIndex keeps
        // the order: with rows B and D, a new C gets index 1 and lands between them.
        parent->beginInsertRows(QModelIndex(), lowerIndex, lowerIndex);
        cachedAddressTable.insert(lowerIndex, AddressTableEntry(newType, label, address));
        parent->endInsertRows();
        break;
    case CT_UPDATED:
        if (!inModel) {
            qWarning("AddressTablePriv::updateEntry: Warning: Got CT_UPDATED, but entry is not in model");
            break;
        }
        // The address stays the same, so the row keeps its place and no sorting is needed.
        cachedAddressTable[lowerIndex].type = newType;
        cachedAddressTable[lowerIndex].label = label;
        parent->emitDataChanged(lowerIndex);
        break;
    case CT_DELETED:
        if (!inModel) {
            qWarning("AddressTablePriv::updateEntry: Warning: Got CT_DELETED, but entry is not in model");
            break;
        }
        // Qt takes the last row inclusively, while upperIndex is one past it: a single match at
        // row 3 gives 3 and 4, and rows 3 to 3 are removed.
        parent->beginRemoveRows(QModelIndex(), lowerIndex, upperIndex - 1);
        cachedAddressTable.erase(cachedAddressTable.begin() + lowerIndex, cachedAddressTable.begin() + upperIndex);
        parent->endRemoveRows();
        break;
    default:
        break;
    }
}

// The pointer leads into the cache itself, so it must not be used once its row is erased. A row
// out of range gives null, which callers test.
AddressTableEntry* AddressTablePriv::index(int idx)
{
    if (idx < 0 || idx >= cachedAddressTable.size()) return nullptr;
    return &cachedAddressTable[idx];
}

AddressTableModel::AddressTableModel(CWallet* walletIn, AddressBookWallet* walletModelIn, QObject* parent)
    : QAbstractTableModel(parent), walletModel(walletModelIn), wallet(walletIn), priv(new AddressTablePriv(walletIn, this))
{
    columns << tr("Label") << tr("Address");
    priv->refreshAddressTable();
}

AddressTableModel::~AddressTableModel() { delete priv; }

// Stores the entry's pointer in the index; data, setData and flags read it back from there instead
// of looking the row up again.
QModelIndex AddressTableModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || column < 0 || column >= columns.size()) return QModelIndex();
    AddressTableEntry* entry = priv->index(row);
    return entry ? createIndex(row, column, entry) : QModelIndex();
}

int AddressTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : priv->size(); }

int AddressTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns.size(); }

QVariant AddressTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) return QVariant();
    const auto* rec = static_cast<const AddressTableEntry*>(index.internalPointer());
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        if (index.column() == Label) {
            // Only the display shows the placeholder. The edit role returns the empty label, so an
            // editor does not start with the placeholder as its text.
            if (rec->label.isEmpty() && role == Qt::DisplayRole) return tr("(no label)");
            return rec->label;
        }
        if (index.column() == Address) return rec->address;
    } else if (role == Qt::FontRole) {
        QFont font = index.column() == Address ? GUIUtil::addressDisplayFont() : QFont();
        font.setPixelSize(12);
        return font;
    } else if (role == TypeRole) {
        if (rec->type == AddressTableEntry::Sending) return Send;
        if (rec->type == AddressTableEntry::Receiving) return Receive;
    }
    // Hidden entries also end here for TypeRole, so they match neither Send nor Receive.
    return QVariant();
}

// Writes the edit to the wallet only, and emits no dataChanged itself. False means nothing was
// written, with editStatus telling an unchanged, invalid or duplicate value apart.
bool AddressTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid()) return false;
    const auto* rec = static_cast<const AddressTableEntry*>(index.internalPointer());
    const std::string purpose = rec->type == AddressTableEntry::Sending ? "send" : "receive";
    editStatus = OK;
    if (role != Qt::EditRole) return false;

    // Held to the end, so the book cannot change between the duplicate check and the write.
    LockGuard<RecursiveMutex> lock(wallet->cs_wallet);
    const CTxDestination current = CBase58Address(rec->address.toStdString()).GetDestination();
    if (index.column() == Label) {
        if (rec->label == value.toString()) {
            editStatus = NO_CHANGES;
            return false;
        }
        wallet->SetAddressBookEntry(current, value.toString().toStdString(), purpose);
        return true;
    }
    if (index.column() == Address) {
        const CTxDestination next = CBase58Address(value.toString().toStdString()).GetDestination();
        if (!IsValidDestination(next)) {
            editStatus = INVALID_ADDRESS;
            return false;
        }
        // Has to come before the duplicate check, since the current address is normally in the
        // book and would be reported as its own duplicate.
        if (next == current) {
            editStatus = NO_CHANGES;
            return false;
        }
        if (wallet->AddressBook().count(next)) {
            editStatus = DUPLICATE_ADDRESS;
            return false;
        }
        // A receiving address is the wallet's own key: only its label may change.
        if (rec->type != AddressTableEntry::Sending) return false;
        // The edit dialog sets the label first, in the same submit, before the row hears of it.
        const auto entry = wallet->AddressBook().find(current);
        const std::string label = entry != wallet->AddressBook().end() ? entry->second.name : rec->label.toStdString();
        // The book is keyed by address, so a new address means removing one entry and adding
        // another. The label and purpose are copied beforehand because the old entry is gone after
        // this call.
        wallet->DelAddressBook(current);
        wallet->SetAddressBookEntry(next, label, purpose);
        return true;
    }
    return false;
}

QVariant AddressTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columns.size())
        return columns[section];
    return QVariant();
}

// A sending row can be edited in both columns, a receiving row only in its label, and a Hidden row
// not at all.
Qt::ItemFlags AddressTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    const auto* rec = static_cast<const AddressTableEntry*>(index.internalPointer());
    Qt::ItemFlags result = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (rec->type == AddressTableEntry::Sending ||
        (rec->type == AddressTableEntry::Receiving && index.column() == Label))
        result |= Qt::ItemIsEditable;
    return result;
}

// Takes one row at a time and refuses receiving addresses. The row itself leaves the table when
// updateEntry gets CT_DELETED, so no begin or end call belongs here.
bool AddressTableModel::removeRows(int row, int count, const QModelIndex& parent)
{
    Q_UNUSED(parent);
    const AddressTableEntry* rec = priv->index(row);
    if (count != 1 || !rec || rec->type == AddressTableEntry::Receiving) return false;
    LockGuard<RecursiveMutex> lock(wallet->cs_wallet);
    wallet->DelAddressBook(CBase58Address(rec->address.toStdString()).GetDestination());
    return true;
}

// Returns the address written to the book, or an empty string when nothing was written. For
// Receive the address argument is ignored and replaced by that of a key from the pool.
QString AddressTableModel::addAddressEntry(const QString& type, const QString& label, const QString& address)
{
    std::string strAddress = address.toStdString();
    editStatus = OK;
    if (type == Send) {
        if (!walletModel || !walletModel->validateAddress(address)) {
            editStatus = INVALID_ADDRESS;
            return QString();
        }
        LockGuard<RecursiveMutex> lock(wallet->cs_wallet);
        if (wallet->AddressBook().count(CBase58Address(strAddress).GetDestination())) {
            editStatus = DUPLICATE_ADDRESS;
            return QString();
        }
    } else if (type == Receive) {
        CPubKey newKey;
        // A key the wallet cannot make or write is a failed request here, never one that ends the window.
        const auto take = [&]() {
            try {
                return wallet->TakeKeyFromPool(newKey, false);
            } catch (const std::exception& e) {
                qWarning() << "AddressTableModel::addAddressEntry: no new key:" << e.what();
                return false;
            }
        };
        // The first try goes without an unlock request. Only if it fails is the key taken again
        // inside runFullyUnlocked, and made then separates a failed unlock from an unlocked wallet
        // that still gave no key.
        if (!take()) {
            bool made = false;
            if (!walletModel || !walletModel->runFullyUnlocked([&] { made = take(); })) {
                editStatus = WALLET_UNLOCK_FAILURE;
                return QString();
            }
            if (!made) {
                editStatus = KEY_GENERATION_FAILURE;
                return QString();
            }
        }
        strAddress = CBase58Address(CTxDestination(newKey.GetID())).ToString();
    } else {
        return QString();
    }
    {
        // Both types meet here: strAddress holds either the checked input or the new key's
        // address.
        LockGuard<RecursiveMutex> lock(wallet->cs_wallet);
        wallet->SetAddressBookEntry(CBase58Address(strAddress).GetDestination(), label.toStdString(),
                                    type == Send ? "send" : "receive");
    }
    return QString::fromStdString(strAddress);
}

// An empty string can mean either an unknown address or one stored without a label.
QString AddressTableModel::labelOfAddress(const QString& address) const
{
    LockGuard<RecursiveMutex> lock(wallet->cs_wallet);
    const auto& book = wallet->AddressBook();
    const auto found = book.find(CBase58Address(address.toStdString()).GetDestination());
    return found == book.end() ? QString() : QString::fromStdString(found->second.name);
}

// Scans from the first row and stops at one hit, giving -1 when there is none. The comparison
// respects case because Base58 uses upper and lower case as different digits.
int AddressTableModel::findAddressRow(const QString& address) const
{
    const QModelIndexList hits =
        match(index(0, Address), Qt::EditRole, address, 1, Qt::MatchExactly | Qt::MatchCaseSensitive);
    return hits.isEmpty() ? -1 : hits.first().row();
}

// Covers the whole row, from the first column to the last.
void AddressTableModel::emitDataChanged(int row) { Q_EMIT dataChanged(index(row, 0), index(row, columns.size() - 1)); }

void AddressTableModel::updateEntry(const QString& address, const QString& label, bool isMine, const QString& purpose,
                                    int status)
{
    priv->updateEntry(address, label, isMine, purpose, status);
}

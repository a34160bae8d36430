/*
 * Helpers that look a transaction up in the wallet and in the table model, so that tests can
 * compare records, row numbers, status texts and icons.
 */
#include <test/qt/walletrows.h>

#include <qt/base/guithemes.h>
#include <qt/models/transactiontablemodel.h>

#include <node/chainstate.h>
#include <wallet/wallet.h>
#include <wallet/walletlocks.h>

#include <test/qt/guitestnode.h>

#include <QIcon>
#include <QImage>

#include <vector>

QList<TransactionRecord> Decompose(const uint256& txid)
{
    QList<TransactionRecord> rows;
    QList<AssetsDisplayInfo> assets;
    std::vector<CAssetData> issued;
    // Held until return: wtx points at the wallet's own entry, which is read throughout the
    // decomposition.
    WalletLocks locks(*pwalletMain);
    const CWalletTx* wtx = pwalletMain->LookupWalletTx(txid);
    if (wtx && TransactionRecord::showTransaction(*wtx)) {
        TransactionRecord::decomposeTransaction(*pwalletMain, *wtx, rows, assets, issued);
    }
    return rows;
}

QList<int> RowsOf(const TransactionTableModel& model, const uint256& txid)
{
    const QString hex = QString::fromStdString(txid.ToString());
    QList<int> rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.data(model.index(row, 0), TransactionTableModel::TxHashTextRole).toString() == hex) rows << row;
    }
    return rows;
}

QString StatusOf(const TransactionTableModel& model, int row)
{
    // A tip without a line break comes back whole; "a\nb" gives "a".
    return model.data(model.index(row, 0), Qt::ToolTipRole).toString().section('\n', 0, 0);
}

bool Fresh(TransactionTableModel& model, int row)
{
    return WaitFor([&] {
        // Asked for anew on each poll, because this read is what refreshes the record; a null
        // pointer counts as not yet fresh.
        const auto* rec = static_cast<const TransactionRecord*>(model.index(row, 0).internalPointer());
        LockGuard<RecursiveMutex> lock(g_chainLock);
        return rec && !rec->statusUpdateNeeded();
    });
}

bool SameIcon(const QVariant& value, const QString& name)
{
    const QIcon expected(":/icons/" + GUIUtil::getThemeName() + "/" + name);
    // QIcon has no equality operator, so both are drawn at 16 pixels and their images compared.
    return value.value<QIcon>().pixmap(16).toImage() == expected.pixmap(16).toImage();
}

/*
 * Runs a wallet view against a node on the asset chain and checks how asset records are described,
 * summed and filtered. Setup builds one node, wallet model and view which the test slots share, so
 * a selection or filter left behind by one slot is seen by the next. Expected values come from the
 * node's chain description, its command answers or the model's own roles, and are compared with
 * what the view and its filter proxy give.
 */
#include <qt/shell/guiresources.h>
#include <qt/base/optionsmodel.h>
#include <qt/base/pelorinunits.h>
#include <qt/base/platformstyle.h>
#include <qt/wallet/transactionfilterproxy.h>
#include <qt/models/transactiontablemodel.h>
#include <qt/wallet/transactionview.h>
#include <qt/models/walletmodel.h>

#include <wallet/wallet.h>

#include <test/qt/guitestnode.h>
#include <test/qt/qttest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

// Works on the issue record model and on the history's filter proxy alike, as both are item
// models. The first match wins; without one the index is invalid, which callers check before they
// read roles.
QModelIndex RowOf(const QAbstractItemModel& model, const QString& txid)
{
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row, 0);
        if (index.data(TransactionTableModel::TxHashTextRole).toString() == txid) return index;
    }
    return QModelIndex();
}

} // namespace

/** The history and the issue records of a wallet holding the asset chain's asset. */
class TransactionViewAssetTests : public QObject
{
    Q_OBJECT

    GuiTestNode node{"asset"};
    // The view is built on the wallet model, and the wallet model on the options. Declared in this
    // order, they are destroyed view first even if cleanupTestCase does not run.
    std::unique_ptr<PlatformStyle> platformStyle;
    std::unique_ptr<OptionsModel> options;
    std::unique_ptr<WalletModel> walletModel;
    std::unique_ptr<TransactionView> view;

    QString chainText(const char* key) const { return QString::fromStdString(node.chainInfo()["asset"][key].get_str()); }

private Q_SLOTS:
    void initTestCase()
    {
        RegisterGuiResources();
        QSettings settings;
        // A type or date choice left by an earlier run could filter out rows the tests look for.
        for (const char* key : {"transactionType", "transactionDate"}) settings.remove(key);
        QVERIFY2(node.start({"-checkblockindex=0"}), node.error().c_str());
        QVERIFY(pwalletMain);
        // The admin key is first paid by the asset's issue.
        QVERIFY(node.importTestKeys("appadmin", 1, node.chainInfo()["asset"]["height"].get_int()));
        platformStyle.reset(PlatformStyle::forPlatform("other"));
        options = std::make_unique<OptionsModel>();
        walletModel = std::make_unique<WalletModel>(platformStyle.get(), pwalletMain, options.get());
        walletModel->loadWallet();
        view = std::make_unique<TransactionView>(platformStyle.get());
        view->setModel(walletModel.get());
    }

    void cleanupTestCase()
    {
        // Users go before what they use: the view, the model, the options, then the node behind
        // the wallet.
        view.reset();
        walletModel.reset();
        options.reset();
        node.stop();
    }

    void issueRecordShowsItsForkRows()
    {
        const QString issueTxid = chainText("txid");
        const QModelIndex issue = RowOf(*walletModel->getAssetsDistributeRecordModel(), issueTxid);
        QVERIFY(issue.isValid());
        const QString html = issue.data(TransactionTableModel::DetailsHtmlRole).toString();
        const QJsonObject info = QJsonDocument::fromJson(node.cli({"getassetinfo", chainText("assetId")}).toUtf8()).object();
        const QString assetName = info["assetName"].toString();
        QVERIFY(!assetName.isEmpty());
        // The name is compared in its HTML form, escaped and with non-breaking spaces. The last
        // three entries hold a label alone, so their amounts are not checked.
        for (const QString& row :
             {"<b>Asset Name:</b> " + assetName.toHtmlEscaped().replace(" ", "&nbsp;"),
              QString("<b>Asset Short Name:</b> FXL"), QString("<b>Assets Decimals:</b> 8"),
              "<b>Assets ID:</b> " + chainText("assetId"), QString("<b>Assets Total Amount:</b> "),
              QString("<b>Assets Destory:</b> "), QString("<b>Pay Candy:</b> ")}) {
            QVERIFY2(html.contains(row), qPrintable(row + "\n" + html));
        }
        // Those rows belong to the issue records' list, not to the history.
        const QModelIndex inHistory = RowOf(*view->filter(), issueTxid);
        QVERIFY(inHistory.isValid());
        const QString history = inHistory.data(TransactionTableModel::DetailsHtmlRole).toString();
        QVERIFY(history.contains("<b>Transaction ID:</b> " + issueTxid));
        QVERIFY(!history.contains("Assets ID"));
    }

    void selectedAssetRowsSumInTheirDecimals()
    {
        TransactionFilterProxy* proxy = view->filter();
        QTableView* table = view->table();
        QList<int> assetRows;
        int coinRow = -1;
        for (int row = 0; row < proxy->rowCount(); ++row) {
            const QModelIndex index = proxy->index(row, 0);
            if (index.data(TransactionTableModel::CoinRecordRole).toBool()) {
                if (coinRow < 0) coinRow = row;
            } else {
                assetRows << row;
            }
        }
        QVERIFY(!assetRows.isEmpty());
        QVERIFY(coinRow >= 0);
        // An index is good only while the proxy's rows stay as they are, so the filter is changed
        // only after the last use of this one.
        const QModelIndex first = proxy->index(assetRows.first(), 0);
        const QString name = first.data(TransactionTableModel::AssetNameRole).toString();
        const int decimals = first.data(TransactionTableModel::AssetDecimalsRole).toInt();
        const QString unit = first.data(TransactionTableModel::AmountUnitRole).toString();
        CAmount expected = 0;
        QSignalSpy sums(view.get(), &TransactionView::trxAmount);
        table->clearSelection();
        for (int row : assetRows) {
            const QModelIndex index = proxy->index(row, 0);
            // Raw amounts of assets with other decimals could not share one sum, so only rows of
            // the first row's asset are counted and selected.
            if (index.data(TransactionTableModel::AssetNameRole).toString() != name) continue;
            expected += index.data(TransactionTableModel::AssetAmountRole).toLongLong();
            table->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        // The sum is in the asset's smallest units: with 8 decimals, 150000000 stands for 1.5.
        // Zero gets no sign and a negative sum turns red.
        QString text = (expected > 0 ? "+" : "") +
                       PelorinUnits::format(decimals, expected, false, PelorinUnits::separatorAlways, true) + " " + unit;
        if (expected < 0) text = "<span style='color:red;'>" + text + "</span>";
        QVERIFY(sums.count() > 0);
        QCOMPARE(sums.last()[0].toString(), text);

        // A coin row first: the asset rows after it count for nothing.
        table->clearSelection();
        table->selectionModel()->select(proxy->index(coinRow, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        const QString coinOnly = sums.last()[0].toString();
        table->selectionModel()->select(first, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QCOMPARE(sums.last()[0].toString(), coinOnly);

        // The minimum reads in the asset's decimals: above every asset row's amount, none is left.
        CAmount largest = 0;
        for (int row : assetRows)
            largest = std::max<CAmount>(largest, std::llabs(proxy->index(row, 0).data(TransactionTableModel::AssetAmountRole).toLongLong()));
        // With 8 decimals the factor is 100000000, so a largest amount of 250000000 gives 2 + 1 =
        // 3, above the 2.5 it stands for. The added one makes up for the fraction the division
        // drops.
        const CAmount factor = static_cast<CAmount>(std::pow(10, decimals));
        proxy->setMinAmount(0, QString::number(largest / factor + 1));
        for (int row = 0; row < proxy->rowCount(); ++row)
            QVERIFY(proxy->index(row, 0).data(TransactionTableModel::CoinRecordRole).toBool());
        // The proxy belongs to the shared view, so the minimum is taken off again.
        proxy->setMinAmount(0, QString());
    }
};

VESK_QT_TEST(TransactionViewAssetTests)
#include "transactionview_asset_tests.moc"

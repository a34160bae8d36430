/*
 * Runs the locked, asset, application and candy record pages against a started node and wallet,
 * and compares what they show with the chain's own description and the node's RPC answers. One
 * wallet model feeds the four pages for the whole run. Qt Test calls the slots in the order they
 * are declared, and they share the chain, the wallet, the stored settings and the pages, so a slot
 * relies on what earlier ones left behind: the second node starts in the unlock test, the row
 * counts of the search test include the asset issue made there, and payments mined later add rows.
 * New tests that mine or pay therefore have to be placed with care.
 */
#include <qt/models/forkrecordmodels.h>
#include <qt/fork/forkrecordviews.h>
#include <qt/shell/guiresources.h>
#include <qt/base/optionsmodel.h>
#include <qt/base/pelorinunits.h>
#include <qt/base/platformstyle.h>
#include <qt/models/preparedtransaction.h>
#include <qt/payment/sendcoinsrecipient.h>
#include <qt/wallet/transactionfilterproxy.h>
#include <qt/models/transactionrecord.h>
#include <qt/models/walletmodel.h>
#include <qt/shell/walletview.h>

#include <consensus/forkconsensus.h>
#include <primitives/transaction.h>
#include <wallet/coincontrol.h>
#include <wallet/wallet.h>

#include <test/buildpaths.h>
#include <test/qt/guitestnode.h>
#include <test/qt/qttest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

#include <map>
#include <memory>

namespace {

// Ten minutes, an upper bound: the waits end as soon as their condition holds, so a large value
// costs time only when a test is failing.
constexpr int FORK_WAIT_MS = 600000;

// Scans from the top and returns column 0 of the first match, so a caller moves to another column
// with siblingAtColumn. Without a match the index is invalid; its siblings are invalid too and
// their data is empty, so a text comparison fails instead of crashing.
QModelIndex RowOf(const QAbstractItemModel& model, int role, const QString& value)
{
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row, 0);
        if (index.data(role).toString() == value) return index;
    }
    return QModelIndex();
}

QStringList Titles(const QAbstractItemModel& model)
{
    QStringList titles;
    for (int section = 0; section < model.columnCount(); ++section)
        titles << model.headerData(section, Qt::Horizontal, Qt::DisplayRole).toString();
    return titles;
}

/** The cells of a written export, quotes removed; the first line holds the titles. */
QList<QStringList> ReadCsv(const QString& path)
{
    // A file that does not open gives an empty list, which the export test tells apart from an
    // export holding just its title line.
    QFile file(path);
    QList<QStringList> lines;
    if (!file.open(QIODevice::ReadOnly)) return lines;
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)) {
        // Splits at the quote-comma-quote between two cells, so the line "a","b" falls into "a and
        // b" and the two outer quotes are cut off below. This needs each cell to be quoted, and
        // holds while no cell contains that separator or a line break.
        QStringList cells = line.split("\",\"");
        if (!cells.isEmpty()) {
            cells.first().remove(0, 1);
            cells.last().chop(1);
        }
        lines << cells;
    }
    return lines;
}

} // namespace

/** The four record pages on a copy of the fork-era chain with the keys of its locks, its application and its asset. */
class ForkRecordViewsNodeTests : public QObject
{
    Q_OBJECT

    GuiTestNode node{"fork"};
    // Empty until shortestLockUnlocksWithTheNextBlock starts the second node. Tests that mine or
    // use the peer's wallet must come after that slot.
    std::unique_ptr<GuiTestPeer> peer;
    std::unique_ptr<PlatformStyle> platformStyle;
    std::unique_ptr<OptionsModel> options;
    // Built on raw pointers to the platform style and the options, so both have to outlive it.
    std::unique_ptr<WalletModel> walletModel;
    std::unique_ptr<LockedTransactionView> locked;
    std::unique_ptr<AssetsDistributeRecordView> assets;
    std::unique_ptr<ApplicationsRegistRecordView> applications;
    std::unique_ptr<CandyView> candy;

    QString chainText(const char* part, const char* key) const
    {
        // Reads one text value from the chain's description; get_str throws when the entry is
        // missing or no string, so a wrong key ends the test at once.
        return QString::fromStdString(node.chainInfo()[part][key].get_str());
    }
    QJsonObject cliObject(const QStringList& args) const
    {
        // An answer that is no JSON object turns into an empty object, so a failed command shows
        // up as missing fields in the caller's checks.
        return QJsonDocument::fromJson(CliOrWarn(node, args).toUtf8()).object();
    }
    /** The peer mines; true once the window's chain height has moved along. */
    bool mine(int blocks)
    {
        // The goal is fixed before the peer mines, because a block arriving first would be counted
        // twice. At height 500, mine(1) waits for 501. This takes for granted that both nodes
        // stand on the same tip when it is called.
        const int target = node.call("getblockcount").get_int() + blocks;
        // An empty answer means that generate failed, so there is no point in waiting for a height
        // that will not come.
        if (CliOrWarn(*peer, {"generate", QString::number(blocks)}).isEmpty()) return false;
        return WaitFor([&] { return g_nChainHeight.load() >= target; }, FORK_WAIT_MS);
    }

private Q_SLOTS:
    void initTestCase()
    {
        RegisterGuiResources();
        // The pages open on the choices stored in the settings, so values left from an earlier run
        // would filter the rows and spoil the counts. They are cleared before a page exists.
        QSettings settings;
        for (const char* key : {"transactionDate", "lockedTransactionType", "distributeRecordType",
                                "transactionDateFrom", "transactionDateTo"})
            settings.remove(key);
        QVERIFY2(node.start({"-checkblockindex=0"}), node.error().c_str());
        QVERIFY(pwalletMain);
        // The key imports below are given heights read from the chain's description: the first
        // listed output's for the first two, the application's for the third. The keys go in
        // before the wallet model is built, so the model starts on a wallet that already holds
        // them.
        const int lockHeight = node.chainInfo()["outputs"][0]["height"].get_int();
        QVERIFY(node.importTestKeys("lockholder", 1, lockHeight));
        QVERIFY(node.importTestKeys("masternode", 6, lockHeight));
        QVERIFY(node.importTestKeys("appadmin", 1, node.chainInfo()["application"]["height"].get_int()));
        platformStyle.reset(PlatformStyle::forPlatform("other"));
        options = std::make_unique<OptionsModel>();
        walletModel = std::make_unique<WalletModel>(platformStyle.get(), pwalletMain, options.get());
        walletModel->loadWallet();
        // As the window does once the wallet has loaded: the updater brings the new blocks' records in.
        walletModel->startBalanceThread();
        locked = std::make_unique<LockedTransactionView>(platformStyle.get());
        assets = std::make_unique<AssetsDistributeRecordView>(platformStyle.get());
        applications = std::make_unique<ApplicationsRegistRecordView>(platformStyle.get());
        candy = std::make_unique<CandyView>(platformStyle.get());
        // The four pages share one wallet model, so a block or payment made in one test reaches
        // them all.
        locked->setModel(walletModel.get());
        assets->setModel(walletModel.get());
        applications->setModel(walletModel.get());
        candy->setModel(walletModel.get());
    }

    void cleanupTestCase()
    {
        // The pages go before the model they show, and the model before the options it points to.
        // Turning this order round would leave live objects with dangling pointers.
        candy.reset();
        applications.reset();
        assets.reset();
        locked.reset();
        walletModel.reset();
        options.reset();
        peer.reset();
        node.stop();
        // The peer's data folder is deleted last, after the peer has been released and the node
        // stopped.
        QDir(node.peerDataDir()).removeRecursively();
    }

    // Checks both directions: the locks the chain reports appear in the right number, and no row
    // appears that the chain does not report.
    void lockedPageHoldsEveryTimeLockedOutput()
    {
        QAbstractItemModel* proxy = locked->table()->model();
        // The first two columns carry no title, which is why two empty strings lead the list.
        QCOMPARE(Titles(*proxy), (QStringList{"", "", "Date", "Type", "Assets name", "Address / Label", "Locked Month",
                                              "Unlocked Height", "Locked Status", "Amount"}));
        const UniValue& outputs = node.chainInfo()["outputs"];
        // Transaction and unlock height of each lock, counted: one transaction may hold several equal locks.
        std::map<QString, int> expected;
        QString selfPayment;
        for (size_t i = 0; i < outputs.size(); ++i) {
            if (outputs[i]["role"].get_str() == "lock-v103-1-month") selfPayment = QString::fromStdString(outputs[i]["txid"].get_str());
            // Outputs with an unlock value of zero carry no time lock here, so the page is not
            // expected to list them.
            if (outputs[i]["unlock"].get_int64() == 0) continue;
            const QString txid = QString::fromStdString(outputs[i]["txid"].get_str());
            // The height comes from the running node's view of the output and not from the
            // prepared description, so the page is compared with what the node itself answers.
            const QJsonObject out = cliObject({"gettxout", txid, QString::number(outputs[i]["vout"].get_int())});
            QVERIFY(out.contains("unlockedHeight"));
            // Counts per pair of transaction and height. Two equal locks in one transaction give
            // one key with the count 2, and the page then has to show two rows for it.
            expected[txid + "/" + QString::number(out["unlockedHeight"].toVariant().toLongLong())]++;
        }
        // Five distinct pairs, not five rows: the counts behind the pairs may add up to more.
        QCOMPARE(expected.size(), size_t(5));
        QVERIFY(!selfPayment.isEmpty());
        std::map<QString, int> shown;
        for (int row = 0; row < proxy->rowCount(); ++row) {
            const QModelIndex index = proxy->index(row, LockedTransactionTableModel::UnlockHeightColumn);
            // The shown text must be the plain number: a height drawn with a group separator would
            // differ from the conversion of its edit value.
            QCOMPARE(index.data().toString(), QString::number(index.data(Qt::EditRole).toLongLong()));
            shown[index.data(TransactionTableModel::TxHashTextRole).toString() + "/" + index.data().toString()]++;
        }
        for (const auto& lock : expected) {
            // The count is asked first so that a missing key reads as 0 without operator[] adding
            // an entry to the map that the next loop walks.
            const int rows = shown.count(lock.first) ? shown[lock.first] : 0;
            // A payment to the wallet itself shows each of its locked outputs once, as any other.
            QVERIFY2(rows == lock.second, qPrintable(lock.first + QString(" rows %1").arg(rows)));
        }
        for (const auto& lock : shown) QVERIFY2(expected.count(lock.first), qPrintable(lock.first));

        // The self payment's locked outputs are the wallet's: each row shows its output's amount, not a debit.
        std::map<qint64, CAmount> selfLocks;
        for (size_t i = 0; i < outputs.size(); ++i) {
            if (QString::fromStdString(outputs[i]["txid"].get_str()) != selfPayment || outputs[i]["unlock"].get_int64() == 0)
                continue;
            const UniValue out = node.call("gettxout", RpcArgs({selfPayment.toStdString(), outputs[i]["vout"].get_int()}));
            selfLocks[out["unlockedHeight"].get_int64()] = ZellsOf(out["value"]);
        }
        QVERIFY(!selfLocks.empty());
        // Counted so that the test cannot pass by finding no row of the self payment at all.
        int selfRows = 0;
        for (int row = 0; row < proxy->rowCount(); ++row) {
            const QModelIndex amount = proxy->index(row, LockedTransactionTableModel::AmountColumn);
            if (amount.data(TransactionTableModel::TxHashTextRole).toString() != selfPayment) continue;
            ++selfRows;
            const qint64 unlock = proxy->index(row, LockedTransactionTableModel::UnlockHeightColumn).data(Qt::EditRole).toLongLong();
            // A row whose height is unknown to the map reads 0 from it and so fails the
            // comparison, unless its own amount is 0.
            QCOMPARE(amount.data(TransactionTableModel::CoinAmountRole).toLongLong(), qint64(selfLocks[unlock]));
            QVERIFY2(!amount.data().toString().contains('-'), qPrintable(amount.data().toString()));
            QVERIFY(!proxy->index(row, LockedTransactionTableModel::LockedMonthColumn).data().toString().isEmpty());
        }
        QVERIFY(selfRows > 0);
    }

    void sortingIsNumeric_data()
    {
        // Each named row runs sortingIsNumeric once with another column of the locked page.
        QTest::addColumn<int>("column");
        QTest::newRow("amount") << int(LockedTransactionTableModel::AmountColumn);
        QTest::newRow("unlock height") << int(LockedTransactionTableModel::UnlockHeightColumn);
        QTest::newRow("months") << int(LockedTransactionTableModel::LockedMonthColumn);
    }
    void sortingIsNumeric()
    {
        QFETCH(int, column);
        QTableView* table = locked->table();
        table->sortByColumn(column, Qt::AscendingOrder);
        QAbstractItemModel* proxy = table->model();
        QSet<qint64> distinct;
        for (int row = 0; row < proxy->rowCount(); ++row) {
            // Reads the edit role, which holds the number itself. As text, 1000 would sort before
            // 999 because '1' comes before '9'; as numbers 999 comes first, and comparing each row
            // with the one above it proves the order of the whole column.
            const qint64 value = proxy->index(row, column).data(Qt::EditRole).toLongLong();
            distinct.insert(value);
            if (row > 0) QVERIFY(proxy->index(row - 1, column).data(Qt::EditRole).toLongLong() <= value);
        }
        // The chain's values differ in their number of digits, where text order goes wrong.
        QVERIFY(distinct.size() >= 2);
        // Puts the shared table back on column 0, newest choice of order for the tests that
        // follow, since the sort outlives this slot.
        table->sortByColumn(0, Qt::DescendingOrder);
    }

    // Follows one lock over its unlock height, then issues more of the asset. It starts the peer
    // and leaves behind the new issue record and a set of coins locked in the wallet, both of
    // which later tests count on.
    void shortestLockUnlocksWithTheNextBlock()
    {
        const UniValue& outputs = node.chainInfo()["outputs"];
        QString txid;
        int vout = -1;
        int64_t unlock = 0;
        for (size_t i = 0; i < outputs.size(); ++i) {
            if (outputs[i]["role"].get_str() != "lock-v102-shortest") continue;
            txid = QString::fromStdString(outputs[i]["txid"].get_str());
            vout = outputs[i]["vout"].get_int();
            unlock = outputs[i]["unlock"].get_int64();
        }
        // The chain has to stand exactly one block below the unlock height: with an unlock at 500
        // the node must be at 499. A test that mines must therefore not be placed before this one.
        QCOMPARE(unlock, int64_t(g_nChainHeight.load()) + 1);
        QVERIFY(vout >= 0);
        QAbstractItemModel* proxy = locked->table()->model();
        // The output number is part of the id, because one transaction can hold several locks and
        // its hash alone would not single out a row.
        const QString id = TransactionRecord::formatSubTxId(uint256S(txid.toStdString()), vout);
        // Looks the row up afresh on each call. New blocks bring rows in and may reorder the
        // table, so an index kept from before could point at another record.
        auto status = [&] {
            return RowOf(*proxy, TransactionTableModel::SubTxIdRole, id).siblingAtColumn(LockedTransactionTableModel::LockStatusColumn);
        };
        QCOMPARE(status().data().toString(), QString("Locking"));
        QCOMPARE(status().data(Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));

        // Every list stays consistent while the block's rows and changes come in.
        std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
        for (QAbstractItemModel* model :
             std::initializer_list<QAbstractItemModel*>{walletModel->getLockedTransactionTableModel(), walletModel->getCandyTableModel(),
                                                        walletModel->getAssetsDistributeRecordModel(),
                                                        walletModel->getApplicationsRegistRecordModel()}) {
            testers.push_back(std::make_unique<QAbstractItemModelTester>(
                model, QAbstractItemModelTester::FailureReportingMode::QtTest));
        }
        // The peer's first block is the next one; a node alone never counts itself synced, and pays nothing.
        QVERIFY2(node.startChainPeer(peer), node.error().c_str());
        // The node's height moves first and the model follows through its updater, so the status
        // needs a wait of its own after this one.
        QVERIFY(WaitFor([&] { return g_nChainHeight.load() >= unlock; }, FORK_WAIT_MS));
        QTRY_COMPARE_WITH_TIMEOUT(status().data().toString(), QString("Unlocked"), FORK_WAIT_MS);
        QCOMPARE(status().data(Qt::ForegroundRole).value<QColor>(), QColor(0, 128, 0));
        // The other locks still hold.
        int locking = 0;
        for (int row = 0; row < proxy->rowCount(); ++row)
            if (proxy->index(row, LockedTransactionTableModel::LockStatusColumn).data().toString() == "Locking") locking++;
        // The row that just unlocked is the single one allowed to differ. With ten rows, nine must
        // still read Locking.
        QCOMPARE(locking, proxy->rowCount() - 1);

        // An additional issue is a record of its own.
        const QString assetId = chainText("asset", "assetId");
        // The wallet pays only once the node counts itself synced.
        QVERIFY(WaitForChainSynced([&](const QStringList& args) { return node.cli(args); }, FORK_WAIT_MS));
        // Only the admin's coins pay: the issue must come from the admin address.
        const QString admin = chainText("asset", "admin");
        const UniValue unspent = node.call("listunspent");
        for (size_t i = 0; i < unspent.size(); ++i) {
            // Coins with another address, or with none, are locked so that coin selection passes
            // them by. The locks stay in place after this slot;
            // conflictedLockIsGreyWhateverItsHeights lifts them, and until then payments draw on
            // the coins left free.
            if (unspent[i]["address"].isStr() && unspent[i]["address"].get_str() == admin.toStdString()) continue;
            COutPoint out(uint256S(unspent[i]["txid"].get_str()), unspent[i]["vout"].get_int());
            walletModel->lockCoin(out);
        }
        QString addTxid;
        // RPC errors are thrown as UniValue objects. Catching one here puts the node's message in
        // the log, and the empty transaction id then fails the check below.
        try {
            UniValue args(UniValue::VARR);
            args.push_back(assetId.toStdString());
            // A whole number of asset units; selectionSumsAndCopy later expects it as 25 *
            // ZELLS_PER_COIN in the record's smallest units.
            args.push_back(25);
            addTxid = QString::fromStdString(node.call("addissueasset", args)["txId"].get_str());
        } catch (const UniValue& error) {
            qWarning("addissueasset: %s", error.write().c_str());
        }
        QVERIFY(!addTxid.isEmpty());
        QVERIFY(mine(1));
        QAbstractItemModel* records = assets->table()->model();
        // mine() returns when the height has moved, which can be before the updater has put the
        // record into the model.
        QVERIFY(WaitFor([&] { return RowOf(*records, TransactionTableModel::TxHashTextRole, addTxid).isValid(); }, FORK_WAIT_MS));
        const QModelIndex added = RowOf(*records, TransactionTableModel::TxHashTextRole, addTxid);
        QCOMPARE(added.siblingAtColumn(AssetsDistributeRecordModel::TypeColumn).data().toString(), QString("Add Distribute"));
        QCOMPARE(added.data(TransactionTableModel::AssetIdRole).toString(), assetId);
    }

    // Needs the records loaded from the prepared chain. The asset now has two of them, so the
    // first issue is picked by its transaction hash and not by its asset id.
    void assetAndApplicationRecordsMatchTheChain()
    {
        QAbstractItemModel* records = assets->table()->model();
        QCOMPARE(Titles(*records), (QStringList{"", "", "Date", "Assets name", "Type", "Address / Label", "Amount"}));
        const QModelIndex issue = RowOf(*records, TransactionTableModel::TxHashTextRole, chainText("asset", "txid"));
        QVERIFY(issue.isValid());
        QCOMPARE(issue.siblingAtColumn(AssetsDistributeRecordModel::TypeColumn).data().toString(), QString("First Distribute"));
        QCOMPARE(issue.data(TransactionTableModel::AssetIdRole).toString(), chainText("asset", "assetId"));
        // Compares the raw integers in smallest units, so neither formatting nor rounding can hide
        // a difference.
        QCOMPARE(issue.data(TransactionTableModel::AssetAmountRole).toLongLong(),
                 node.chainInfo()["asset"]["amount"].get_int64());

        QAbstractItemModel* apps = applications->table()->model();
        const QModelIndex app = RowOf(*apps, TransactionTableModel::TxHashTextRole, chainText("application", "txid"));
        QVERIFY(app.isValid());
        const QJsonObject info = cliObject({"getappinfo", chainText("application", "appId")});
        QCOMPARE(app.siblingAtColumn(ApplicationsRegistRecordModel::AppNameColumn).data().toString(), info["appName"].toString());
        QCOMPARE(app.siblingAtColumn(ApplicationsRegistRecordModel::AppIdColumn).data().toString(),
                 chainText("application", "appId"));
        QCOMPARE(app.data(TransactionTableModel::AddressTextRole).toString(), info["adminVeskAddress"].toString());
        // The cell is searched for the address rather than compared with it, since it may show
        // more than the bare address.
        QVERIFY(app.siblingAtColumn(ApplicationsRegistRecordModel::ManagerAddressColumn)
                    .data()
                    .toString()
                    .contains(info["adminVeskAddress"].toString()));

        // No claim on this chain yet: the candy page is empty, with its columns.
        QCOMPARE(Titles(*candy->table()->model()),
                 (QStringList{"", "", "Date", "Assets name", "Address / Label", "Assets amount"}));
        // An empty list alone could also mean a page that was never set up, hence the check of its
        // titles just before.
        QCOMPARE(candy->table()->model()->rowCount(), 0);
    }

    // Covers the way of a choice from the combo box to the filter, to the settings and into a page
    // opened later, and ends by putting the first choice back.
    void typeChoicesFilterAndComeBack()
    {
        auto* lockedType = Find<QComboBox>(*locked, "typeWidget");
        QList<quint32> masks;
        for (int i = 0; i < lockedType->count(); ++i) masks << lockedType->itemData(i).toUInt();
        // The item data are bit masks. 48 is 32 + 16, two bits set, and picking that entry must
        // leave just the rows of the two received types counted below; 0xFFFFFFFF has each bit set
        // and so filters nothing out. Changing the order of the entries also changes the meaning
        // of a stored index.
        QCOMPARE(masks, (QList<quint32>{0xFFFFFFFF, 48, 12, 64, 1}));
        auto* assetType = Find<QComboBox>(*assets, "typeWidget");
        QCOMPARE(assetType->itemData(1).toUInt(), 8192u);
        QCOMPARE(assetType->itemData(2).toUInt(), 16384u);

        QAbstractItemModel* lockedRows = locked->table()->model();
        // Taken before any choice is made, to prove at the end that the filter hides rows and does
        // not lose them.
        const int all = lockedRows->rowCount();
        int received = 0;
        for (int row = 0; row < all; ++row) {
            const int type = lockedRows->index(row, 0).data(TransactionTableModel::RecordTypeRole).toInt();
            if (type == TransactionRecord::ReceivedWithAddress || type == TransactionRecord::ReceivedFromOther) received++;
        }
        QVERIFY(received > 0);
        lockedType->setCurrentIndex(1);
        // Setting the index in code does not emit activated, which Qt sends for a user's choice,
        // so the signal is sent by hand to make the page act on it.
        Q_EMIT lockedType->activated(1);
        QCOMPARE(lockedRows->rowCount(), received);

        QAbstractItemModel* assetRows = assets->table()->model();
        assetType->setCurrentIndex(2);
        Q_EMIT assetType->activated(2);
        // The loop below would pass on an empty list, so at least one row is required. It is the
        // issue added in shortestLockUnlocksWithTheNextBlock.
        QVERIFY(assetRows->rowCount() >= 1);
        for (int row = 0; row < assetRows->rowCount(); ++row)
            QCOMPARE(assetRows->index(row, AssetsDistributeRecordModel::TypeColumn).data().toString(), QString("Add Distribute"));

        // A new page, as after a restart, opens on the stored choices.
        LockedTransactionView lockedAgain(platformStyle.get());
        lockedAgain.setModel(walletModel.get());
        AssetsDistributeRecordView assetsAgain(platformStyle.get());
        assetsAgain.setModel(walletModel.get());
        // What is stored is the entry's position, 1 and 2, not its mask of 48 or 16384.
        QCOMPARE(QSettings().value("lockedTransactionType").toInt(), 1);
        QCOMPARE(QSettings().value("distributeRecordType").toInt(), 2);
        QCOMPARE(Find<QComboBox>(lockedAgain, "typeWidget")->currentText(), QString("Received with"));
        QCOMPARE(lockedAgain.table()->model()->rowCount(), received);
        QCOMPARE(Find<QComboBox>(assetsAgain, "typeWidget")->currentText(), QString("Add Distribute"));
        QCOMPARE(assetsAgain.table()->model()->rowCount(), assetRows->rowCount());

        // Both pages go back to the first entry through the same signal, which resets the filters
        // as well as the stored choices. Otherwise the pages that WalletView builds later would
        // open filtered.
        for (QComboBox* type : {lockedType, assetType}) {
            type->setCurrentIndex(0);
            Q_EMIT type->activated(0);
        }
        QCOMPARE(lockedRows->rowCount(), all);
    }

    void exportsWriteTheirColumns_data()
    {
        // The page number is the position in the views array of the test: 0 locked, 1 asset, 2
        // application, 3 candy. Both lists have to be changed together.
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("locked") << 0 << "Export Locked Transaction History"
                                << QStringList{"Confirmed", "Date", "Type", "Asset Name", "Label", "Address",
                                               "Locked Month", "Unlocked Height", "Locked Status", "Amount",
                                               "Transaction ID"};
        QTest::newRow("asset") << 1 << "Export Assets Distribute History"
                               << QStringList{"Confirmed", "Date", "Asset Name", "Type", "Label", "Address", "Amount",
                                              "Transaction ID"};
        QTest::newRow("application") << 2 << "Export Application Registry History"
                                     << QStringList{"Confirmed", "Date", "Application Name", "Application ID", "Label",
                                                    "Admin Address", "Transaction ID"};
        QTest::newRow("candy") << 3 << "Export Get Candy History"
                               << QStringList{"Confirmed", "Date", "Asset Name", "Label", "Address", "Amount",
                                              "Transaction ID"};
    }
    void exportsWriteTheirColumns()
    {
        // Exports once to a file that can be written and once into a folder that does not exist,
        // and checks the file as well as the message the page sends each time.
        QFETCH(int, page);
        QFETCH(QString, caption);
        QFETCH(QStringList, titles);
        ForkRecordView* views[] = {locked.get(), assets.get(), applications.get(), candy.get()};
        ForkRecordView* view = views[page];
        QTemporaryDir dir(QDir::tempPath() + "/vesk_gui101_XXXXXX");
        QVERIFY(dir.isValid());
        const QString path = dir.filePath("records.csv");
        QString asked;
        // Stands in for the file dialog, which would block the run. It records the caption the
        // page asked with and answers with the test's path.
        view->askExportFileName = [&](QWidget*, const QString& c, const QString&) {
            asked = c;
            return path;
        };
        QSignalSpy messages(view, &RecordHistoryView::message);
        // Called by name through the meta object. Page and test live in one thread, so the export
        // has finished when the call returns and its results can be checked without a wait.
        QMetaObject::invokeMethod(view, "exportClicked");
        QCOMPARE(asked, caption);
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages[0][0].toString(), QString("Exporting Successful"));
        const QList<QStringList> lines = ReadCsv(path);
        QVERIFY(!lines.isEmpty());
        // This wallet watches no address: no watch-only column.
        QCOMPARE(lines.first(), titles);
        // The title line is taken off. An empty page still writes it, so the candy export gives 1
        // - 1 = 0 for its 0 rows.
        QCOMPARE(lines.size() - 1, view->table()->model()->rowCount());
        // Index 1 is the date on each of the four pages, as their title lists all begin with
        // Confirmed and Date. The anchors refuse anything after the seconds, such as a zone or
        // fractions.
        const QRegularExpression iso("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}$");
        for (int line = 1; line < lines.size(); ++line) QVERIFY2(iso.match(lines[line][1]).hasMatch(), qPrintable(lines[line][1]));

        // A file that cannot be written says so.
        const QString blocked = dir.filePath("no-such-folder/records.csv");
        view->askExportFileName = [&](QWidget*, const QString&, const QString&) { return blocked; };
        QMetaObject::invokeMethod(view, "exportClicked");
        // The spy keeps the first export's message, so the failure is the second entry and is read
        // at index 1.
        QCOMPARE(messages.count(), 2);
        QCOMPARE(messages[1][0].toString(), QString("Exporting Failed"));
        QVERIFY(messages[1][1].toString().contains(blocked));
        QVERIFY2(messages[1][1].toString().endsWith(QString(": the folder %1 does not exist.").arg(dir.filePath("no-such-folder"))),
                 qPrintable(messages[1][1].toString()));
        QCOMPARE(messages[1][2].toUInt(), 0x10000402u);
        // The hook holds references to this function's locals, which end with it. Left in place, a
        // later export would call into variables that no longer exist.
        view->askExportFileName = nullptr;
    }

    void searchFieldsOfEachPage_data()
    {
        // The expected counts hold for the state after the issue test and before
        // selectionSumsAndCopy, which adds another locked payment. Moving either one changes the
        // numbers.
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("rows");
        // Rows after the issue test: two issue records (1,000,000 and 25 fxl), one registration, ten lock rows.
        QTest::newRow("asset minimum in the asset's decimals, trailing point dropped") << 1 << "amountWidget" << "30." << 1;
        // The minimum is inclusive: 25 keeps the record of exactly 25 beside the one of 1,000,000,
        // while the 30 of the row above leaves just the million.
        QTest::newRow("asset minimum below both") << 1 << "amountWidget" << "25" << 2;
        QTest::newRow("asset name") << 1 << "assetsNameWidget" << "LEDGER tok" << 2;
        QTest::newRow("application id part") << 2 << "applicationIdWidget" << "F60A27E5" << 1;
        QTest::newRow("application name elsewhere") << 2 << "applicationNameWidget" << "no such app" << 0;
        QTest::newRow("manager address") << 2 << "managerAddressWidget" << "yWNNyYDWd9" << 1;
        // Text that cannot be read as an amount hides the ten rows altogether and is not treated
        // as an empty field.
        QTest::newRow("coin minimum that is no amount") << 0 << "amountWidget" << "abc" << 0;
        // The comma has to be understood as part of an amount: six of the ten rows stay, where an
        // unreadable text like the one above would leave none.
        QTest::newRow("coin minimum with a comma") << 0 << "amountWidget" << "999,5" << 6;
    }
    void searchFieldsOfEachPage()
    {
        QFETCH(int, page);
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(int, rows);
        ForkRecordView* views[] = {locked.get(), assets.get(), applications.get(), candy.get()};
        auto* edit = Find<QLineEdit>(*views[page], qPrintable(field));
        // Typed past the validator, as a paste would be.
        edit->setValidator(nullptr);
        edit->setText(text);
        // Read without a wait, so the page must apply the filter within the text change itself and
        // not by a delayed timer.
        QCOMPARE(views[page]->table()->model()->rowCount(), rows);
        edit->clear();
        // Clearing the field has to bring rows back. This holds for the pages named in the data;
        // the candy page has none to bring back.
        QVERIFY(views[page]->table()->model()->rowCount() > 0);
    }

    void selectionSumsAndCopy()
    {
        // Issue records add up in the asset's own decimals and unit.
        QTableView* table = assets->table();
        // Created before the selection, because the sum is sent as the selection changes and a spy
        // does not see earlier signals.
        QSignalSpy sums(assets.get(), &RecordHistoryView::trxAmount);
        table->selectAll();
        CAmount issued = 0;
        for (int row = 0; row < table->model()->rowCount(); ++row)
            issued += table->model()->index(row, 0).data(TransactionTableModel::AssetAmountRole).toLongLong();
        // The two issues together: the first amount from the chain's description plus the 25 units
        // added later, both in smallest units.
        QCOMPARE(issued, node.chainInfo()["asset"]["amount"].get_int64() + 25 * ZELLS_PER_COIN);
        QVERIFY(sums.count() > 0);
        QCOMPARE(sums.last()[0].toString(),
                 "+" + PelorinUnits::format(8, issued, false, PelorinUnits::separatorAlways, true) + " fxl");

        // Coin locks add up in the display unit; a spending row is negative and red. A lock paid
        // away is such a row, the wallet's own locks are not.
        QVERIFY(node.syncToTheMasternodeList());
        // An address of the peer, so the coins leave the wallet, with a lock of one month so that
        // the payment appears on the locked page.
        SendCoinsRecipient away;
        away.address = CliOrWarn(*peer, {"getnewaddress"});
        away.amount = ZELLS_PER_COIN;
        away.lockedMonth = 1;
        PreparedTransaction payment(QList<SendCoinsRecipient>{away});
        // Preparing comes first: it builds the transaction inside payment, which sendCoins then
        // sends and from which the hash is read below.
        QCOMPARE(walletModel->prepareTransaction(payment, nullptr, false, "VESK"), WalletModel::OK);
        QCOMPARE(walletModel->sendCoins(payment), WalletModel::OK);
        const QString paid = QString::fromStdString(payment.walletTransaction().tx.GetHash().ToString());
        // The peer does the mining and can include the payment only once it is in its own mempool.
        QVERIFY(WaitFor([&] { return CliOrWarn(*peer, {"getrawmempool"}).contains(paid); }, FORK_WAIT_MS));
        QVERIFY(mine(1));
        QTableView* lockedTable = locked->table();
        // The row shows as mined before it is copied: its status text changes when the block's news
        // reaches the model, and a copy taken before that would not match the summary read after.
        const auto hasDebit = [&] {
            for (int row = 0; row < lockedTable->model()->rowCount(); ++row) {
                const QModelIndex index = lockedTable->model()->index(row, 0);
                if (index.data(TransactionTableModel::CoinAmountRole).toLongLong() < 0 &&
                    index.data(TransactionTableModel::SummaryTextRole).toString().contains("Confirming")) {
                    return true;
                }
            }
            return false;
        };
        QVERIFY(WaitFor(hasDebit, FORK_WAIT_MS));
        QSignalSpy lockedSums(locked.get(), &RecordHistoryView::trxAmount);
        QAbstractItemModel* rows = lockedTable->model();
        for (int row = 0; row < rows->rowCount(); ++row) {
            // Looks for the first row with a negative amount and selects that one alone. Clearing
            // the selection beforehand keeps other amounts out of the sum, so the last signal
            // speaks for this row.
            if (rows->index(row, 0).data(TransactionTableModel::CoinAmountRole).toLongLong() >= 0) continue;
            lockedTable->clearSelection();
            // Selecting through the selection model leaves the current cell where it was. That
            // difference is what the copy check below depends on.
            lockedTable->selectionModel()->select(rows->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
            break;
        }
        QVERIFY(lockedSums.count() > 0);
        QVERIFY2(lockedSums.last()[0].toString().startsWith("<span style='color:red;'>-"), qPrintable(lockedSums.last()[0].toString()));

        // Ctrl+C copies the first selected row's summary, not the current cell.
        QApplication::clipboard()->clear();
        QTest::keyClick(lockedTable, Qt::Key_C, Qt::ControlModifier);
        const QModelIndex first = lockedTable->selectionModel()->selectedRows().first();
        const QString summary = first.data(TransactionTableModel::SummaryTextRole).toString();
        QCOMPARE(QApplication::clipboard()->text(), summary);
        QVERIFY(summary.endsWith(first.data(TransactionTableModel::AmountTextRole).toString()));
        // The pages are used again by later tests, which should not start with a selection and its
        // sum.
        lockedTable->clearSelection();
        table->clearSelection();
    }

    // A locked payment whose coin a block spends otherwise is invalid, though its lock is still ahead.
    /** The history table's rows of a transaction. */
    QList<int> historyRowsOf(const QString& txid) const
    {
        // Qt Test leaves this function out of the run although it stands among the private slots,
        // because it takes an argument and returns a value. The row numbers are good until the
        // table next changes, so the waits below call it again each time.
        const TransactionTableModel* table = walletModel->getTransactionTableModel();
        QList<int> rows;
        for (int row = 0; row < table->rowCount(); ++row) {
            if (table->index(row, 0).data(TransactionTableModel::TxHashTextRole).toString() == txid) rows << row;
        }
        return rows;
    }

    // A key imported a day after its transactions' block: the transaction the wallet held shows the
    // output that is now its own beside the old one, and the one it never held is dated at its block.
    void importedKeyShowsItsOutputsAtTheirBlocks()
    {
        // Gives the peer 30 coins to spend. The two payments it makes below need 10 + 14.8 + 3 =
        // 27.8, which leaves 2.2 for their fees.
        const QString funding = CliOrWarn(node, {"sendtoaddress", CliOrWarn(*peer, {"getnewaddress"}), "30"});
        QVERIFY(!funding.isEmpty());
        QVERIFY(WaitFor([&] { return CliOrWarn(*peer, {"getrawmempool"}).contains(funding); }, FORK_WAIT_MS));
        QVERIFY(mine(1));
        // The peer must count the coins as its balance before it can pay with them.
        QVERIFY(WaitFor([&] { return CliOrWarn(*peer, {"getbalance"}).toDouble() >= 30; }, FORK_WAIT_MS));
        const QString ours = CliOrWarn(node, {"getnewaddress"});
        const QString theirs = CliOrWarn(*peer, {"getnewaddress"});
        // One transaction pays both wallets, so this wallet holds it from the start but owns just
        // the output of 10. The 14.8 become its own with the key imported later.
        const QString shared =
            CliOrWarn(*peer, {"sendmany", "", QString("{\"%1\":10,\"%2\":14.8}").arg(ours, theirs)});
        // Pays the peer's address alone, so this wallet has no reason to hold the transaction
        // before the import.
        const QString onlyTheirs = CliOrWarn(*peer, {"sendtoaddress", theirs, "3"});
        QVERIFY(!shared.isEmpty() && !onlyTheirs.isEmpty());
        QVERIFY(mine(1));
        QVERIFY(cliObject({"gettransaction", shared})["confirmations"].toInt() == 1);
        // One row at first, for the 10. The second one may appear only after the import.
        QVERIFY(WaitFor([&] { return historyRowsOf(shared).size() == 1; }, FORK_WAIT_MS));
        // The tip is the block that mine(1) just added, the one holding both payments.
        const qint64 blockTime = cliObject({"getblock", CliOrWarn(node, {"getbestblockhash"})})["time"].toVariant().toLongLong();
        QVERIFY(blockTime > 0);

        const QString key = CliOrWarn(*peer, {"dumpprivkey", theirs});
        // Moves the node's clock one day, 86400 seconds, past the block. A record dated by the
        // time of the import would then be off by a day and fail the date check.
        CliOrWarn(node, {"setmocktime", QString::number(blockTime + 86400)});
        // The last argument asks for a rescan of the chain, which is how the wallet finds the
        // payment it did not hold before.
        CliOrWarn(node, {"importprivkey", key, "imported", "true"});
        // Zero gives the node its real clock back; the tests that follow mine and pay under normal
        // time.
        CliOrWarn(node, {"setmocktime", "0"});
        // The updater looks for changes every second.
        const TransactionTableModel* table = walletModel->getTransactionTableModel();
        QVERIFY(WaitFor([&] { return historyRowsOf(onlyTheirs).size() == 1; }, 120000));
        const int imported = historyRowsOf(onlyTheirs).value(0);
        QCOMPARE(table->index(imported, 0).data(TransactionTableModel::DateRole).toDateTime().toSecsSinceEpoch(), blockTime);
        const bool bothShown = WaitFor([&] { return historyRowsOf(shared).size() == 2; }, 120000);
        QVERIFY2(bothShown, qPrintable(QString("%1 rows").arg(historyRowsOf(shared).size())));
        QList<qint64> amounts;
        for (int row : historyRowsOf(shared)) amounts << table->index(row, 0).data(TransactionTableModel::CoinAmountRole).toLongLong();
        // The order of the two rows is not part of what is tested, so the amounts are sorted
        // before the comparison.
        std::sort(amounts.begin(), amounts.end());
        // 14.8 coins are written as 148 * ZELLS_PER_COIN / 10 to stay in whole numbers. Both
        // amounts are positive, as both outputs are received.
        QCOMPARE(amounts, (QList<qint64>{10 * ZELLS_PER_COIN, 148 * ZELLS_PER_COIN / 10}));
    }

    // Spends one coin twice: in a locked payment the peer does not learn of, and in a plain one
    // that the peer mines. When the block arrives, the locked payment can no longer confirm.
    void conflictedLockIsGreyWhateverItsHeights()
    {
        // Lifts the coin locks set when the asset was issued, so they cannot stand in the way of
        // the payments made here.
        std::vector<COutPoint> held;
        walletModel->listLockedCoins(held);
        for (const COutPoint& out : held) walletModel->unlockCoin(out);
        const QString own = QString::fromStdString(node.call("getnewaddress").get_str());
        const QString funding = node.payFromChainChange(own, 10 * ZELLS_PER_COIN);
        QVERIFY2(!funding.isEmpty(), node.error().c_str());
        QVERIFY(WaitFor([&] { return CliOrWarn(*peer, {"getrawmempool"}).contains(funding); }, FORK_WAIT_MS));
        QVERIFY(mine(1));
        // The funding transaction may have change beside the payment, so the output is found by
        // its value. Comparing with 10.0 is exact, since a double holds that number without
        // rounding.
        int vout = -1;
        const UniValue tx = node.call("getrawtransaction", RpcArgs({UniValue(funding.toStdString()), UniValue(1)}));
        for (const UniValue& out : tx["vout"].getValues())
            if (out["value"].get_real() == 10.0) vout = out["n"].get_int();
        QVERIFY(vout >= 0);
        const COutPoint coin(uint256S(funding.toStdString()), vout);

        // Offline, so the peer never hears of the locked payment.
        node.call("setnetworkactive", RpcArgs({UniValue(false)}));
        // Switching the network off does not drop the connection at once. A payment sent before
        // the count reaches 0 could still get through to the peer.
        QVERIFY(WaitFor([&] { return node.call("getconnectioncount").get_int() == 0; }, FORK_WAIT_MS));
        SendCoinsRecipient rcp;
        rcp.address = QString::fromStdString(node.call("getnewaddress").get_str());
        rcp.amount = 5 * ZELLS_PER_COIN;
        rcp.lockedMonth = 1;
        PreparedTransaction payment({rcp});
        CCoinControl control;
        // Ties the payment to this very coin. With a freely chosen coin the two spends might not
        // conflict at all.
        control.Select(coin);
        QCOMPARE(walletModel->prepareTransaction(payment, &control, false, "VESK"), WalletModel::OK);
        QCOMPARE(walletModel->sendCoins(payment), WalletModel::OK);
        const QString lockedTxid = QString::fromStdString(payment.walletTransaction().GetHash().ToString());
        QAbstractItemModel* proxy = locked->table()->model();
        const auto lockStatus = [&] {
            return RowOf(*proxy, TransactionTableModel::TxHashTextRole, lockedTxid)
                .siblingAtColumn(LockedTransactionTableModel::LockStatusColumn);
        };
        QVERIFY(WaitFor([&] { return lockStatus().isValid(); }, FORK_WAIT_MS));
        // Before the conflict the unmined payment reads Locking like any other lock, so the later
        // change of status is due to the block.
        QCOMPARE(lockStatus().data().toString(), QString("Locking"));

        // The same coin paid to the peer, and mined there.
        const QString peerAddress = CliOrWarn(*peer, {"getnewaddress"}).trimmed();
        UniValue inputs;
        UniValue outputs;
        inputs.read(QString("[{\"txid\":\"%1\",\"vout\":%2}]").arg(funding).arg(vout).toStdString());
        // Pays 10 - 0.01 = 9.99 coins. Having no change output, the transaction leaves the
        // remaining 0.01 as its fee.
        outputs.read(QString("{\"%1\":%2}").arg(peerAddress, CoinsText(10 * ZELLS_PER_COIN - ZELLS_PER_COIN / 100)).toStdString());
        const UniValue raw = node.call("createrawtransaction", RpcArgs({inputs, outputs}));
        const UniValue spend = node.call("signrawtransaction", RpcArgs({raw}));
        QVERIFY(spend["complete"].isTrue());
        // Handed straight to the peer over its own command line, as the nodes are not connected.
        // The peer accepts it because it has not seen the locked payment that uses the same coin.
        QVERIFY(!CliOrWarn(*peer, {"sendrawtransaction", QString::fromStdString(spend["hex"].get_str())}).isEmpty());
        // Read while the node is still offline and has not got the peer's block, so one more than
        // its own height is the height to wait for.
        const int target = node.call("getblockcount").get_int() + 1;
        QVERIFY(!CliOrWarn(*peer, {"generate", "1"}).isEmpty());
        node.call("setnetworkactive", RpcArgs({UniValue(true)}));
        QVERIFY(WaitFor([&] { return g_nChainHeight.load() >= target; }, FORK_WAIT_MS));

        QTRY_COMPARE_WITH_TIMEOUT(lockStatus().data().toString(), QString("Invalid: Conflicted"), FORK_WAIT_MS);
        QCOMPARE(lockStatus().data(Qt::ForegroundRole).value<QColor>(), QColor(128, 128, 128));
        // The unlock height still lies ahead, so going by heights alone the row would read
        // Locking. The conflict has to be tested before the heights.
        QVERIFY(lockStatus().siblingAtColumn(LockedTransactionTableModel::UnlockHeightColumn).data(Qt::EditRole).toLongLong() >
                g_nChainHeight.load());
    }

    void walletViewPagesHoldTheRecordViews()
    {
        // A second set of pages on the same wallet model. Their row counts can be compared with
        // the first set's because the stored type choices were put back and the search fields
        // cleared.
        WalletView view(platformStyle.get(), nullptr);
        view.setWalletModel(walletModel.get());
        view.gotoLockedHistoryPage();
        QVERIFY(view.currentWidget()->isAncestorOf(view.lockedHistoryView()));
        QTableView* table = view.lockedHistoryView()->table();
        QCOMPARE(table->model()->rowCount(), locked->table()->model()->rowCount());
        QCOMPARE(table->model()->columnCount(), 10);
        // The selection's sum goes to the page's label.
        table->selectRow(0);
        // Tried repeatedly, as the label need not be filled at the moment the row is selected.
        QTRY_VERIFY(!Find<QLabel>(view, "lockedTransactionSum")->text().isEmpty());
        QCOMPARE(view.assetsView()->table()->model()->rowCount(), assets->table()->model()->rowCount());
        view.assetsView()->table()->selectRow(0);
        QTRY_VERIFY(Find<QLabel>(view, "assetsTransactionSum")->text().endsWith("fxl"));
        QCOMPARE(view.applicationsView()->table()->model()->rowCount(), 1);
        QCOMPARE(view.candyView()->table()->model()->columnCount(), 6);
    }

    // As wide as in a window maximised at 1920: each issue's amount reads on one line, the
    // address column giving up the room it needs.
    void issueAmountsReadOnOneLine()
    {
        assets->resize(1700, 500);
        assets->show();
        QVERIFY(QTest::qWaitForWindowExposed(assets.get()));
        QTableView* table = assets->table();
        const int column = AssetsDistributeRecordModel::AmountColumn;
        // One million units with 8 decimals is 1000000 * 100000000 = 10^14 smallest units, which
        // fits easily in 64 bits. It is formatted the way the page does it, so the text can be
        // searched for in the cells.
        const QString million = PelorinUnits::format(8, 1000000LL * 100000000LL, false, PelorinUnits::separatorAlways, true);
        QTRY_VERIFY_WITH_TIMEOUT(!table->model()->match(table->model()->index(0, column), Qt::DisplayRole, million, 1,
                                                        Qt::MatchContains).isEmpty(),
                                 FORK_WAIT_MS);
        // The widest of the column's cells laid out on one line.
        const int oneLine = static_cast<QAbstractItemView*>(table)->sizeHintForColumn(column);
        QVERIFY2(oneLine <= table->columnWidth(column),
                 qPrintable(QString("the amounts need %1 pixels, the column has %2").arg(oneLine).arg(table->columnWidth(column))));
        // The amount column may not win its room by squeezing the address column below its own
        // width.
        QVERIFY(table->columnWidth(AssetsDistributeRecordModel::AddressColumn) > table->columnWidth(column));
        const QString dir = QString(TEST_BUILD_DIR) + "/gui-screens";
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(assets->grab().save(dir + "/asset-records-wide.png"));
        assets->hide();
    }

    void screenshots()
    {
        const QString dir = QCoreApplication::applicationDirPath() + "/../gui-screens";
        QVERIFY(QDir().mkpath(dir));
        const std::pair<QWidget*, const char*> pages[] = {{locked.get(), "locked.png"},
                                                          {assets.get(), "asset-records.png"},
                                                          {applications.get(), "app-records.png"},
                                                          {candy.get(), "candy-records.png"}};
        for (const auto& page : pages) {
            page.first->resize(1180, 380);
            page.first->show();
            // The page has to be on screen before it is grabbed, so that its layout has settled at
            // the new size.
            QVERIFY(QTest::qWaitForWindowExposed(page.first));
            QVERIFY(page.first->grab().save(dir + "/" + page.second));
            page.first->hide();
        }
    }
};

// The class with its Q_OBJECT is defined in this source file and not in a header, so the moc code
// has to be included here, after the class.
VESK_QT_TEST(ForkRecordViewsNodeTests)
#include "forkrecordviews_node_tests.moc"

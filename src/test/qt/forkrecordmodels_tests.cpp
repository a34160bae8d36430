/*
 * Feeds hand-made transaction records into the four record list models and reads them back through
 * Qt's item roles, either directly or through a sort proxy. The helpers build rows from small
 * numbers and pick a model by kind, so one test body can run over several lists. Rows go in
 * through appendRecords or updateTransaction, and the tests then check titles, texts, colours,
 * sort values and signals. The lock status also depends on the global g_nChainHeight, which is put
 * back after each test so that no height carries over to the next.
 */
#include <qt/models/forkrecordmodels.h>
#include <qt/shell/guiresources.h>
#include <qt/base/optionsmodel.h>
#include <qt/base/pelorinunits.h>
#include <qt/wallet/transactionfilterproxy.h>
#include <qt/models/transactionrecord.h>
#include <qt/models/transactiontablemodel.h>

#include <app/identifiers.h>
#include <consensus/chainparams.h>
#include <consensus/forkconsensus.h>
#include <util/ui_interface.h>

#include <test/qt/qttest.h>

#include <QAbstractItemModelTester>
#include <QColor>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QtTest>

#include <memory>

namespace {

using Kind = TransactionRecord::TableKind;

// Spreads n over the first two bytes, low byte first, so 258 gives 2 then 1 and values from 0 to
// 65535 stay distinct. The same n always gives the same hash, which lets a test name a row again
// for an update or in an expected order.
uint256 Hash(int n)
{
    uint256 hash;
    *hash.begin() = static_cast<unsigned char>(n);
    *(hash.begin() + 1) = static_cast<unsigned char>(n >> 8);
    return hash;
}

/** A version-103 row: its unlock height is the effective one whatever the chain's interval. */
TransactionRecord Locked(int n, qint64 time, CAmount amount, int64_t unlockHeight, const QString& months)
{
    // The amount goes both into the constructor and into lockedAmount. A test that needs the two
    // sources to differ has to change the record afterwards.
    TransactionRecord rec(Hash(n), time, TransactionRecord::ReceivedWithAddress, "addr" + std::to_string(n), 0, amount,
                          103);
    // The locked list answers nothing at all for a row without this flag, so the fields below
    // would stay invisible there.
    rec.hasLock = true;
    rec.lockedAmount = amount;
    rec.unlockHeight = unlockHeight;
    rec.lockMonths = months;
    rec.tableKinds = {Kind::HistoryKind, Kind::LockedKind};
    return rec;
}

// The time is 1000 + n, so a higher n is a newer record and comes earlier after sortRecords. The
// constructor's own amounts are 0, which keeps the coin amount at 0 while the asset amount comes
// from the fields set below.
TransactionRecord Issue(int n, TransactionRecord::Type type, CAmount amount)
{
    TransactionRecord rec(Hash(n), 1000 + n, type, "admin", 0, 0, 103);
    rec.isCoin = false;
    rec.isAsset = true;
    rec.assetData.assetName = "Fixture Token";
    rec.assetData.assetUnit = "fxl";
    rec.assetData.decimals = 8;
    rec.assetData.firstIssueAmount = amount;
    rec.commonData.amount = amount;
    rec.tableKinds = {Kind::AssetKind};
    return rec;
}

/** The models with their amount title put out of date, so a retitle shows. */
template <class Model>
class StaleTitle : public Model
{
public:
    // The base constructor has to run first, because it fills the titles of which the last is then
    // overwritten. The kind is 0 as only headers are read from these models.
    explicit StaleTitle(OptionsModel* options) : Model(nullptr, nullptr, 0, options)
    {
        // The base class is a template parameter, so columns is found only when qualified with
        // this.
        this->columns.last() = "stale";
    }
};

// Application models come from the default branch, so an unexpected kind also yields one instead
// of a null pointer. Callers get the base type and reach each list's own behaviour through virtual
// calls.
std::unique_ptr<TransactionTableModel> MakeModel(int kind, OptionsModel* options = nullptr)
{
    switch (kind) {
    case Kind::LockedKind: return std::make_unique<LockedTransactionTableModel>(nullptr, nullptr, kind, options);
    case Kind::CandyKind: return std::make_unique<CandyTableModel>(nullptr, nullptr, kind, options);
    case Kind::AssetKind: return std::make_unique<AssetsDistributeRecordModel>(nullptr, nullptr, kind, options);
    default: return std::make_unique<ApplicationsRegistRecordModel>(nullptr, nullptr, kind, options);
    }
}

// Walks the model's own column count, so an extra or missing column changes the length of the list
// and fails the comparison. An invalid header value turns into an empty string here.
QStringList Titles(const QAbstractItemModel& model)
{
    QStringList titles;
    for (int section = 0; section < model.columnCount(); ++section)
        titles << model.headerData(section, Qt::Horizontal, Qt::DisplayRole).toString();
    return titles;
}

} // namespace

/** The fork's four record lists over rows made by hand; no node runs. */
class ForkRecordModelsTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once before the first test function, so the chain parameters and resources
    // are in place for all of them.
    void initTestCase()
    {
        SelectChainParams("regtest");
        RegisterGuiResources();
    }

    // Qt Test calls this after every test function and every data row, also after a failure, so a
    // height such as 950 can't decide the lock status in a later test.
    void cleanup() { g_nChainHeight = -1; }

    // The values streamed into each row must follow the order and types of the addColumn calls,
    // since QFETCH looks them up by name and type. Only the application list ends in a text
    // column, hence its false.
    void headersOfEachList_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<bool>("lastRight");
        QTest::newRow("locked") << int(Kind::LockedKind)
                                << QStringList{"", "", "Date", "Type", "Assets name", "Address / Label", "Locked Month",
                                               "Unlocked Height", "Locked Status", "Amount"}
                                << true;
        QTest::newRow("candy") << int(Kind::CandyKind)
                               << QStringList{"", "", "Date", "Assets name", "Address / Label", "Assets amount"} << true;
        QTest::newRow("asset") << int(Kind::AssetKind)
                               << QStringList{"", "", "Date", "Assets name", "Type", "Address / Label", "Amount"}
                               << true;
        QTest::newRow("application")
            << int(Kind::AppKind)
            << QStringList{"", "", "Date", "Application Name", "Application ID", "Manager Address"} << false;
    }
    void headersOfEachList()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, titles);
        QFETCH(bool, lastRight);
        const auto model = MakeModel(kind);
        // Runs before the alignment checks because they take the last section from the expected
        // list; a failed comparison leaves the function here.
        QCOMPARE(Titles(*model), titles);
        const int last = titles.size() - 1;
        const int right = Qt::AlignRight | Qt::AlignVCenter;
        const int left = Qt::AlignLeft | Qt::AlignVCenter;
        QCOMPARE(model->headerData(last, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), lastRight ? right : left);
        QCOMPARE(model->headerData(2, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), left);
        QVERIFY(!model->headerData(2, Qt::Horizontal, Qt::ToolTipRole).toString().isEmpty());
        // Beyond the columns, and across, nothing at all.
        for (int role : {int(Qt::DisplayRole), int(Qt::TextAlignmentRole), int(Qt::ToolTipRole)}) {
            // The first section past the end equals the number of titles: the candy list has six,
            // so sections 0 to 5 exist and 6 must give an invalid value.
            QVERIFY(!model->headerData(titles.size(), Qt::Horizontal, role).isValid());
            QVERIFY(!model->headerData(-1, Qt::Horizontal, role).isValid());
            QVERIFY(!model->headerData(0, Qt::Vertical, role).isValid());
        }
    }

    // The second row keeps its lock and must still show 900, which proves that the silence of the
    // first row comes from its flag and not from the model.
    void lockedRowWithoutItsLockAnswersNothing()
    {
        LockedTransactionTableModel model(nullptr, nullptr, Kind::LockedKind, nullptr);
        TransactionRecord unlocked = Locked(1, 1000, 500, 900, "1");
        unlocked.hasLock = false;
        model.appendRecords({unlocked, Locked(2, 900, 500, 900, "1")});
        QCOMPARE(model.rowCount(), 2);
        for (int column = 0; column < model.columnCount(); ++column) {
            // Starts at 0, Qt::DisplayRole, and so covers Qt's own roles as well as the model's. A
            // role numbered above CoinRecordRole would not be reached by this loop.
            for (int role = 0; role <= TransactionTableModel::CoinRecordRole; ++role) {
                QVERIFY2(!model.index(0, column).data(role).isValid(), qPrintable(QString("%1/%2").arg(column).arg(role)));
            }
        }
        QCOMPARE(model.index(1, LockedTransactionTableModel::UnlockHeightColumn).data().toString(), QString("900"));
    }

    // The unlock height is 900 in every case. The lock ends at that height itself, not one block
    // later, and a conflict overrides both states: it gives the same text and grey at 899 and at
    // 950.
    void lockStatusFollowsTheChainHeight_data()
    {
        QTest::addColumn<int>("chainHeight");
        QTest::addColumn<bool>("conflicted");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("color");
        QTest::newRow("one below the unlock height") << 899 << false << "Locking" << QColor(255, 0, 0);
        QTest::newRow("at the unlock height") << 900 << false << "Unlocked" << QColor(0, 128, 0);
        QTest::newRow("conflicted while locking") << 899 << true << "Invalid: Conflicted" << QColor(128, 128, 128);
        QTest::newRow("conflicted once unlocked") << 950 << true << "Invalid: Conflicted" << QColor(128, 128, 128);
    }
    void lockStatusFollowsTheChainHeight()
    {
        QFETCH(int, chainHeight);
        QFETCH(bool, conflicted);
        QFETCH(QString, text);
        QFETCH(QColor, color);
        LockedTransactionTableModel model(nullptr, nullptr, Kind::LockedKind, nullptr);
        TransactionRecord rec = Locked(1, 1000, 500, 900, "1");
        if (conflicted) rec.status.status = TransactionStatus::Conflicted;
        model.appendRecords({rec});
        // Set after the row has been added, so the status must be worked out from the current
        // height when it is read. A status stored on append would fail here.
        g_nChainHeight = chainHeight;
        const QModelIndex status = model.index(0, LockedTransactionTableModel::LockStatusColumn);
        QCOMPARE(status.data().toString(), text);
        QCOMPARE(status.data(TransactionTableModel::LockStateRole).toString(), text);
        QCOMPARE(status.data(Qt::ForegroundRole).value<QColor>(), color);
        // The colour belongs to the status column; the neighbouring height column must leave the
        // default one.
        QVERIFY(!model.index(0, LockedTransactionTableModel::UnlockHeightColumn).data(Qt::ForegroundRole).isValid());
    }

    void editRoleSortsAmountsHeightsAndMonthsAsNumbers_data()
    {
        QTest::addColumn<int>("column");
        QTest::newRow("amount") << int(LockedTransactionTableModel::AmountColumn);
        QTest::newRow("unlock height") << int(LockedTransactionTableModel::UnlockHeightColumn);
        QTest::newRow("months") << int(LockedTransactionTableModel::LockedMonthColumn);
    }
    // The values are 999, 1000 and 99 (months 9, 10 and 2), so numeric order is rows 3, 1, 2. Text
    // order would be 2, 3, 1 and date order 3, 2, 1, so neither can pass by chance.
    void editRoleSortsAmountsHeightsAndMonthsAsNumbers()
    {
        QFETCH(int, column);
        LockedTransactionTableModel model(nullptr, nullptr, Kind::LockedKind, nullptr);
        // Row n: amount, height and months all grow with n; as text "1000" < "999" and "10" < "9".
        model.appendRecords({Locked(1, 3000, 999, 999, "9"), Locked(2, 2000, 1000, 1000, "10"),
                             Locked(3, 1000, 99, 99, "2")});
        QSortFilterProxyModel proxy;
        proxy.setSourceModel(&model);
        // The proxy compares Qt::DisplayRole by default, which would sort by the shown text. The
        // edit role is where the model hands out plain numbers.
        proxy.setSortRole(Qt::EditRole);
        proxy.sort(column, Qt::AscendingOrder);
        QStringList order;
        for (int row = 0; row < proxy.rowCount(); ++row)
            order << proxy.index(row, 0).data(TransactionTableModel::TxHashTextRole).toString();
        QCOMPARE(order, (QStringList{QString::fromStdString(Hash(3).ToString()), QString::fromStdString(Hash(1).ToString()),
                                     QString::fromStdString(Hash(2).ToString())}));
    }

    // Clearing isCoin switches the amount column's sort value from lockedAmount, 7, to
    // commonData.amount, 123456. The coin row keeps using its locked 700, and CoinAmountRole still
    // reports 7 for the asset row.
    void lockedAssetRowSortsByItsAssetAmount()
    {
        LockedTransactionTableModel model(nullptr, nullptr, Kind::LockedKind, nullptr);
        TransactionRecord asset = Locked(1, 1000, 7, 900, "1");
        asset.isCoin = false;
        asset.commonData.amount = 123456;
        model.appendRecords({asset, Locked(2, 900, 700, 900, "1")});
        const int amount = LockedTransactionTableModel::AmountColumn;
        QCOMPARE(model.index(0, amount).data(Qt::EditRole).toLongLong(), 123456);
        QCOMPARE(model.index(1, amount).data(Qt::EditRole).toLongLong(), 700);
        QCOMPARE(model.index(0, 0).data(TransactionTableModel::CoinAmountRole).toLongLong(), 7);
    }

    // Column 2 holds the date in all four lists, so the same two rows serve each of them. A time
    // of 0 gives an empty text but still sorts as the number 0, ahead of 5000, although that row
    // was added last.
    void recordWithoutTimeShowsNoDateAndSortsFirst()
    {
        for (int kind : {int(Kind::LockedKind), int(Kind::CandyKind), int(Kind::AssetKind), int(Kind::AppKind)}) {
            const auto model = MakeModel(kind);
            TransactionRecord dated = Locked(1, 5000, 1, 900, "1");
            TransactionRecord undated = Locked(2, 0, 1, 900, "1");
            model->appendRecords({dated, undated});
            QSortFilterProxyModel proxy;
            proxy.setSourceModel(model.get());
            proxy.setSortRole(Qt::EditRole);
            proxy.sort(2, Qt::AscendingOrder);
            QCOMPARE(proxy.index(0, 2).data().toString(), QString());
            QCOMPARE(proxy.index(0, 2).data(Qt::EditRole).toLongLong(), 0);
            QVERIFY(!proxy.index(1, 2).data().toString().isEmpty());
            // The date filter and the export read a date, not text.
            QCOMPARE(proxy.index(1, 0).data(TransactionTableModel::DateRole).userType(), int(QMetaType::QDateTime));
        }
    }

    // Emitting the signal by hand reaches the models' slots before the next line runs, as
    // everything lives in one thread. A title that is still "stale" afterwards was therefore not
    // rewritten.
    void unitChangeRetitlesTheCoinAmountColumnsOnly()
    {
        OptionsModel options;
        StaleTitle<LockedTransactionTableModel> locked(&options);
        StaleTitle<AssetsDistributeRecordModel> asset(&options);
        StaleTitle<CandyTableModel> candy(&options);
        // The spies have to exist before the signal is emitted, since they record only what
        // happens after their construction.
        QSignalSpy lockedHeaders(&locked, &QAbstractItemModel::headerDataChanged);
        QSignalSpy candyHeaders(&candy, &QAbstractItemModel::headerDataChanged);
        Q_EMIT options.displayUnitChanged(PelorinUnits::mVESK);
        QCOMPARE(locked.headerData(9, Qt::Horizontal, Qt::DisplayRole).toString(), QString("Amount"));
        QCOMPARE(asset.headerData(6, Qt::Horizontal, Qt::DisplayRole).toString(), QString("Amount"));
        QCOMPARE(lockedHeaders.count(), 1);
        // Argument 1 of headerDataChanged is the first changed section, so this ties the single
        // notification to the amount column, 9.
        QCOMPARE(lockedHeaders.first()[1].toInt(), 9);
        // The candy's amounts are in each candy's asset: no unit of the coin names them.
        QCOMPARE(candy.headerData(5, Qt::Horizontal, Qt::DisplayRole).toString(), QString("stale"));
        QCOMPARE(candyHeaders.count(), 0);
    }

    void assetListKeepsTheIssueTypes()
    {
        AssetsDistributeRecordModel model(nullptr, nullptr, Kind::AssetKind, nullptr);
        TransactionRecord other = Issue(3, TransactionRecord::SentToAddress, 5);
        model.appendRecords({Issue(1, TransactionRecord::FirstDistribute, 1000), Issue(2, TransactionRecord::AddDistribute, 250),
                             other});
        // The times are 1001, 1002 and 1003, so after sorting the first issue sits in row 2, the
        // additional issue in row 1 and the plain send in row 0.
        model.sortRecords();
        const int type = TransactionTableModel::RecordTypeRole;
        const int amount = TransactionTableModel::AssetAmountRole;
        // Newest first: rows 3, 2, 1.
        QCOMPARE(model.index(2, 0).data(type).toInt(), int(TransactionRecord::FirstDistribute));
        QCOMPARE(model.index(1, 0).data(type).toInt(), int(TransactionRecord::AddDistribute));
        QCOMPARE(model.index(2, 4).data().toString(), QString("First Distribute"));
        QCOMPARE(model.index(1, 4).data().toString(), QString("Add Distribute"));
        QCOMPARE(model.index(2, 0).data(amount).toLongLong(), 1000);
        QCOMPARE(model.index(1, 0).data(amount).toLongLong(), 250);
        // A record that is no issue answers with a string. The type is compared because toLongLong
        // would turn a text that is no number into 0 and hide the difference.
        QCOMPARE(model.index(0, 0).data(amount).userType(), int(QMetaType::QString));
        for (int row = 0; row < 3; ++row) QCOMPARE(model.index(row, 0).data(TransactionTableModel::CoinAmountRole).toLongLong(), 0);
        QCOMPARE(model.index(2, 0).data(TransactionTableModel::AssetIdRole).toString(),
                 QString::fromStdString(HashAssetIssue(Issue(1, TransactionRecord::FirstDistribute, 1000).assetData, 4, 70210).ToString()));

        // The history table folds the issue types into "sent": its type filter knows no fork types.
        TransactionTableModel history(nullptr, nullptr, Kind::HistoryKind, nullptr);
        // The same record reads as FirstDistribute in the asset list, so the folding depends on
        // the list that is asked and not on the record.
        history.appendRecords({Issue(1, TransactionRecord::FirstDistribute, 1000)});
        QCOMPARE(history.index(0, 0).data(type).toInt(), int(TransactionRecord::SentToAddress));
    }

    void applicationListHasNoColoursIconsOrAssetRoles()
    {
        ApplicationsRegistRecordModel model(nullptr, nullptr, Kind::AppKind, nullptr);
        TransactionRecord rec(Hash(1), 1000, TransactionRecord::SentToAddress, "admin", 0, 0, 103);
        rec.isCoin = false;
        rec.appData.appName = "Fixture Ledger";
        rec.appData.devName = "Chain Fixture Lab";
        // A conflicted status turns the status text grey in the locked list, so it is the state
        // most apt to show a colour here, and none may appear.
        rec.status.status = TransactionStatus::Conflicted;
        model.appendRecords({rec});
        // Computed only after both names are set, because the id is a hash over appData.
        const QString id = QString::fromStdString(HashAppRegistration(rec.appData, 4, 70210).ToString());
        // A 256-bit hash prints as 64 hex digits; this makes sure that the comparisons below are
        // against a full id.
        QCOMPARE(id.size(), 64);
        QCOMPARE(model.index(0, 3).data().toString(), QString("Fixture Ledger"));
        QCOMPARE(model.index(0, 4).data().toString(), id);
        QCOMPARE(model.index(0, 0).data(TransactionTableModel::AppIdRole).toString(), id);
        QCOMPARE(model.index(0, 5).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft | Qt::AlignVCenter));
        for (int column = 0; column < model.columnCount(); ++column)
            QVERIFY(!model.index(0, column).data(Qt::ForegroundRole).isValid());
        QVERIFY(!model.index(0, 5).data(TransactionTableModel::PlainIconRole).isValid());
        for (int role : {TransactionTableModel::AssetNameRole, TransactionTableModel::AssetIdRole,
                         TransactionTableModel::AssetDecimalsRole, TransactionTableModel::AssetAmountRole,
                         TransactionTableModel::AmountUnitRole, TransactionTableModel::CoinRecordRole})
            QVERIFY(!model.index(0, 0).data(role).isValid());
    }

    void modelsStayConsistentWhileRowsComeAndGo()
    {
        for (int kind : {int(Kind::LockedKind), int(Kind::CandyKind), int(Kind::AssetKind), int(Kind::AppKind)}) {
            const auto model = MakeModel(kind);
            // Listens to the model's signals and checks its structure on each change, so the calls
            // below test the row insert and remove notifications even where no value is compared.
            QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
            model->appendRecords({Locked(1, 3000, 1, 900, "1"), Locked(2, 1000, 2, 900, "1")});
            // One transaction may own several rows: two records under one hash bring the count
            // from 2 to 4. Their time, 2000, lies between the two rows already present.
            model->updateTransaction(Hash(3), {Locked(3, 2000, 3, 900, "1"), Locked(3, 2000, 4, 900, "1")}, CT_NEW, true);
            QCOMPARE(model->rowCount(), 4);
            TransactionRecord changed = Locked(3, 2000, 30, 900, "1");
            // Hands over one record where two rows exist for the hash, so the update has to cope
            // with a different number of records.
            model->updateTransaction(Hash(3), {changed}, CT_UPDATED, true);
            model->refreshConfirmations();
            model->updateDisplayUnit();
            // Deletion goes by hash alone, with no records passed. Every row left for that hash
            // must go, which brings the count back to the first two.
            model->updateTransaction(Hash(3), {}, CT_DELETED, false);
            QCOMPARE(model->rowCount(), 2);
            // A failure found by the tester is recorded inside its own slots and does not leave
            // this function, so the loop has to stop by itself before the next kind.
            if (QTest::currentTestFailed()) return;
        }
    }
};

// The Q_OBJECT class is defined in a source file, so the moc output has to be included below it;
// without that its meta-object code would be missing at link time.
VESK_QT_TEST(ForkRecordModelsTests)
#include "forkrecordmodels_tests.moc"

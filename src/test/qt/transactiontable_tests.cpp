/*
 * Drives TransactionTableModel through its public calls with handmade records and checks what a
 * view would get from it: row positions, signals, texts, colours and icons. Records enter through
 * appendRecords in the order given, and updateTransactionRows then adds, rewrites or removes the
 * rows of one transaction, found by its hash. The models get null in place of a wallet, so the
 * status written into a record is the one shown. Both test classes select the regtest chain first,
 * since unit names and lock heights come from its parameters. The second class repeats such
 * changes in bulk under Qt's model checker.
 */
#include <qt/shell/guiresources.h>
#include <qt/base/optionsmodel.h>
#include <qt/base/pelorinunits.h>
#include <qt/models/transactionrecord.h>
#include <qt/models/transactiontablemodel.h>

#include <consensus/chainparams.h>
#include <consensus/forkconsensus.h>
#include <primitives/transaction.h>
#include <util/ui_interface.h>

#include <test/qt/qttest.h>

#include <QAbstractItemModelTester>
#include <QColor>
#include <QIcon>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QtTest>

namespace {

// Builds a distinct hash for each n from 0 to 65535 by writing its low byte first and its second
// byte next. 1000 gives the bytes 232 and 3; higher bits of n are dropped, so 65536 would equal 0.
uint256 Hash(int n)
{
    uint256 hash;
    *hash.begin() = static_cast<unsigned char>(n);
    *(hash.begin() + 1) = static_cast<unsigned char>(n >> 8);
    return hash;
}

// Makes a version 103 payment with debit -100 and credit 0, so each row has a net amount of -100.
// Rows with the same n share a hash and count as one transaction; idx tells them apart.
TransactionRecord Row(int n, qint64 time, int idx = 0)
{
    TransactionRecord rec(Hash(n), time, TransactionRecord::SentToAddress, "addr" + std::to_string(n), -100, 0, 103);
    rec.idx = idx;
    return rec;
}

// Reads the times back through the date column's edit role, in row order, so a comparison checks
// both the number of rows and their order as a view sees them.
QList<qint64> Times(const TransactionTableModel& model)
{
    QList<qint64> times;
    for (int row = 0; row < model.rowCount(); ++row) {
        times << model.data(model.index(row, TransactionTableModel::DateColumn), Qt::EditRole).toLongLong();
    }
    return times;
}

// Compares icons by their pixels at size 16, since two QIcon objects have no equality operator.
// The null check matters: a missing icon and a missing resource would both render to empty images
// and compare equal.
bool SameIcon(const QVariant& value, const QString& name)
{
    const QIcon icon = value.value<QIcon>();
    const QIcon expected(":/icons/light/" + name);
    return !icon.isNull() && icon.pixmap(16).toImage() == expected.pixmap(16).toImage();
}

} // namespace

/** The record cache and the table model over records made by hand; no node runs. */
class TransactionTableTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once before the other slots. The resources must be registered because
    // SameIcon loads its expected pictures from them.
    void initTestCase()
    {
        SelectChainParams("regtest");
        RegisterGuiResources();
    }

    // Each case starts from rows at 1200, 1000 and 900. "first" is the row where the new block
    // must begin, and "after" the full list of times, newest first.
    void newRowsGoToTheirTimePosition_data()
    {
        QTest::addColumn<QList<qint64>>("newTimes");
        QTest::addColumn<int>("first");
        QTest::addColumn<QList<qint64>>("after");
        QTest::newRow("between, ahead of the equal time")
            << QList<qint64>{1000, 1000} << 1 << QList<qint64>{1200, 1000, 1000, 1000, 900};
        QTest::newRow("newer than all") << QList<qint64>{1300} << 0 << QList<qint64>{1300, 1200, 1000, 900};
        QTest::newRow("older than all") << QList<qint64>{800} << 3 << QList<qint64>{1200, 1000, 900, 800};
    }
    void newRowsGoToTheirTimePosition()
    {
        QFETCH(QList<qint64>, newTimes);
        QFETCH(int, first);
        QFETCH(QList<qint64>, after);
        TransactionTableModel model(nullptr, nullptr, 0, nullptr);
        // The records are given newest first because appendRecords takes them as they come, and
        // the search for a time position needs that order.
        model.appendRecords({Row(1, 1200), Row(2, 1000), Row(3, 900)});
        QList<TransactionRecord> listNew;
        for (int i = 0; i < newTimes.size(); ++i) listNew << Row(9, newTimes[i], i);
        QSignalSpy ours(&model, &TransactionTableModel::recordsInserted);
        QSignalSpy toolkit(&model, &QAbstractItemModel::rowsInserted);
        // Starts as the opposite of the expected result, so the check fails if the call never
        // writes the flag.
        bool updated = false;
        model.updateTransactionRows(Hash(9), listNew, CT_NEW, true, updated);
        QVERIFY(updated);
        QCOMPARE(Times(model), after);
        // The block is contiguous: two rows starting at row 1 end at 1 + 2 - 1 = 2.
        const int last = first + newTimes.size() - 1;
        // Several new rows must be announced as one range, both by the model's own signal and by
        // Qt's. Qt's signal carries the parent index as argument 0, so its first and last row are
        // arguments 1 and 2.
        QCOMPARE(ours.count(), 1);
        QCOMPARE(ours[0][0].toInt(), first);
        QCOMPARE(ours[0][1].toInt(), last);
        QCOMPARE(toolkit.count(), 1);
        QCOMPARE(toolkit[0][1].toInt(), first);
        QCOMPARE(toolkit[0][2].toInt(), last);
        // The times alone cannot tell a new row from an old one of the same time. In the first
        // case rows 1 to 3 all read 1000, and the hash proves that the new block stands ahead of
        // the old row.
        QCOMPARE(model.data(model.index(first, 0), TransactionTableModel::TxHashTextRole)
                     .toString(),
                 QString::fromStdString(Hash(9).ToString()));
    }

    // The steps build on each other: each starts from the rows the step before left behind, so
    // their order matters. Transaction 2 begins with rows 1 and 2 of four.
    void changesOfACachedTransaction()
    {
        TransactionTableModel model(nullptr, nullptr, 0, nullptr);
        model.appendRecords({Row(1, 1200), Row(2, 1000, 0), Row(2, 1000, 1), Row(3, 900)});
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // Set to true so that the first call has to clear it.
        bool updated = true;

        // Already cached and not to be shown: a warning and nothing else.
        QTest::ignoreMessage(QtWarningMsg,
                             "TransactionTablePriv::updateWallet: Warning: Got CT_NEW, but transaction is already in model");
        // ignoreMessage also fails the test if the announced warning never appears, so the warning
        // is checked here and not merely silenced.
        model.updateTransactionRows(Hash(2), {Row(2, 1000)}, CT_NEW, false, updated);
        QVERIFY(!updated);
        QCOMPARE(model.rowCount(), 4);

        // Already cached and shown with the same rows: overwritten in place.
        TransactionRecord changedRow = Row(2, 1000, 1);
        // Marks the second row, which makes it recognisable at model row 2 now and after the rows
        // are built again below.
        changedRow.debit = -555;
        model.updateTransactionRows(Hash(2), {Row(2, 1000, 0), changedRow}, CT_NEW, true, updated);
        QVERIFY(updated);
        QCOMPARE(model.rowCount(), 4);
        QCOMPARE(model.data(model.index(2, 0), TransactionTableModel::CoinAmountRole).toLongLong(), qint64(-555));
        // One dataChanged comes for each overwritten row, the second of them for row 2. The
        // absence of inserts and removals means a view keeps its selection and scroll position.
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed[1][0].toModelIndex().row(), 2);
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(removed.count(), 0);

        // With an output more (a key imported later made it the wallet's), or one fewer, the
        // transaction's rows are built again at their time's place.
        model.updateTransactionRows(Hash(2), {Row(2, 1000, 0), changedRow, Row(2, 1000, 7)}, CT_UPDATED, true, updated);
        QVERIFY(updated);
        QCOMPARE(Times(model), (QList<qint64>{1200, 1000, 1000, 1000, 900}));
        QCOMPARE(model.data(model.index(2, 0), TransactionTableModel::CoinAmountRole).toLongLong(), qint64(-555));
        // The added row keeps the index 7 it was given; it is not renumbered to 2 after its place
        // within the transaction.
        QCOMPARE(model.index(3, 0).data(TransactionTableModel::SubTxIdRole).toString(), TransactionRecord::formatSubTxId(Hash(2), 7));
        model.updateTransactionRows(Hash(2), {Row(2, 1000, 0), changedRow}, CT_UPDATED, true, updated);
        QCOMPARE(Times(model), (QList<qint64>{1200, 1000, 1000, 900}));
        // The rebuilds above raised these signals too, so the spies are emptied to let the later
        // counts start from zero.
        inserted.clear();
        removed.clear();

        // An update of a transaction not cached and not shown does nothing.
        model.updateTransactionRows(Hash(5), {Row(5, 1100)}, CT_UPDATED, false, updated);
        QVERIFY(!updated);
        QCOMPARE(inserted.count(), 0);

        // An empty new list changes nothing.
        model.updateTransactionRows(Hash(6), {}, CT_NEW, true, updated);
        QVERIFY(!updated);

        // Updated but no longer shown: both rows go, announced as one removal.
        model.updateTransactionRows(Hash(2), {}, CT_UPDATED, false, updated);
        // The flag stays false although two rows have gone, so a caller cannot use it to learn
        // whether the model changed.
        QVERIFY(!updated);
        QCOMPARE(Times(model), (QList<qint64>{1200, 900}));
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed[0][1].toInt(), 1);
        QCOMPARE(removed[0][2].toInt(), 2);

        // The step before already removed transaction 2, so this deletion finds nothing: it warns
        // and leaves the two remaining rows alone.
        QTest::ignoreMessage(QtWarningMsg,
                             "TransactionTablePriv::updateWallet: Warning: Got CT_DELETED, but transaction is not in model");
        model.updateTransactionRows(Hash(2), {}, CT_DELETED, true, updated);
        QCOMPARE(model.rowCount(), 2);

        // With two rows and seven columns, the valid indexes are rows 0 to 1 and columns 0 to 6.
        // Each check lies just outside one of these limits.
        QVERIFY(!model.index(-1, 0).isValid());
        QVERIFY(!model.index(2, 0).isValid());
        QVERIFY(!model.index(0, 7).isValid());
    }

    // Pins title, tooltip and alignment of each column by its number, so inserting or moving a
    // column fails here.
    void headers()
    {
        TransactionTableModel model(nullptr, nullptr, 0, nullptr);
        const QStringList titles = {"", "", "Date", "Type", "Address / Label", "Assets name", "Amount"};
        const QStringList tips = {"Transaction status. Hover over this field to show number of confirmations.",
                                  "Whether or not a watch-only address is involved in this transaction.",
                                  "Date and time that the transaction was received.",
                                  "Type of transaction.",
                                  "User-defined intent/purpose of the transaction.",
                                  "",
                                  "Amount removed from or added to balance."};
        QCOMPARE(model.columnCount(), 7);
        for (int i = 0; i < 7; ++i) {
            QCOMPARE(model.headerData(i, Qt::Horizontal, Qt::DisplayRole).toString(), titles[i]);
            QCOMPARE(model.headerData(i, Qt::Horizontal, Qt::ToolTipRole).toString(), tips[i]);
            // The numbers are sums of Qt alignment flags: 128 for vertical centre plus 1 for left
            // or 2 for right. The amount column is the right-aligned one.
            QCOMPARE(model.headerData(i, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), i == 6 ? 130 : 129);
        }
        // The loop cannot tell an empty string from no value, as both convert to an empty string.
        // This check settles that column 5 has no tooltip at all.
        QVERIFY(!model.headerData(5, Qt::Horizontal, Qt::ToolTipRole).isValid());
        QVERIFY(!model.headerData(7, Qt::Horizontal, Qt::DisplayRole).isValid());
        QVERIFY(!model.headerData(2, Qt::Vertical, Qt::DisplayRole).isValid());
    }

    void displayUnitChange()
    {
        // Declared before the model that points to it, so it is destroyed after the model.
        OptionsModel options;
        options.applyDisplayUnit(PelorinUnits::VESK);
        TransactionTableModel model(nullptr, nullptr, 0, &options);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // A signal spy can record an argument only if its type is known to Qt's meta-type system,
        // so this has to come before the spy on headerDataChanged is made.
        qRegisterMetaType<Qt::Orientation>();
        QSignalSpy header(&model, &QAbstractItemModel::headerDataChanged);
        options.applyDisplayUnit(PelorinUnits::mVESK);
        // Empty: nothing to report, and no invalid index either.
        QCOMPARE(changed.count(), 0);
        QCOMPARE(header.count(), 0);

        model.appendRecords({Row(1, 20), Row(2, 10)});
        // The amount is -100 in the smallest unit. Divided by 100000 that is -0.00100 in the milli
        // unit, and divided by 100000000 it is -0.00000100 in the full one.
        QCOMPARE(model.data(model.index(0, 6), TransactionTableModel::AmountTextRole).toString(), QString("-0.00100 mtVESK"));
        options.applyDisplayUnit(PelorinUnits::VESK);
        // A single signal spans the amount column from the first row to the last, instead of one
        // for each row.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed[0][0].toModelIndex(), model.index(0, 6));
        QCOMPARE(changed[0][1].toModelIndex(), model.index(1, 6));
        QCOMPARE(model.data(model.index(0, 6), TransactionTableModel::AmountTextRole).toString(),
                 QString("-0.00000100 tVESK"));
        options.applyDisplayUnit(PelorinUnits::VESK);
    }

    // The status goes in as an int, which needs no meta-type registration to pass through a test
    // column. An empty icon name marks a status drawn as a plain colour instead of a picture.
    void statusTextsAndIcons_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("depth");
        QTest::addColumn<int>("maturesIn");
        QTest::addColumn<qint64>("openFor");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("icon");
        QTest::newRow("confirming") << int(TransactionStatus::Confirming) << qint64(3) << 0 << qint64(0)
                                    << "Confirming (3 of 6 recommended confirmations)"
                                    << "transaction_3";
        QTest::newRow("confirming beyond 4") << int(TransactionStatus::Confirming) << qint64(5) << 0 << qint64(0)
                                             << "Confirming (5 of 6 recommended confirmations)"
                                             << "transaction_5";
        // The 100 in the text is the sum of both inputs: 10 confirmations so far plus 90 still
        // missing.
        QTest::newRow("immature") << int(TransactionStatus::Immature) << qint64(10) << 90 << qint64(0)
                                  << "Immature (10 confirmations, will be available after 100)"
                                  << "transaction_1";
        QTest::newRow("confirmed") << int(TransactionStatus::Confirmed) << qint64(7) << 0 << qint64(0)
                                   << "Confirmed (7 confirmations)"
                                   << "transaction_confirmed";
        QTest::newRow("conflicted") << int(TransactionStatus::Conflicted) << qint64(-1) << 0 << qint64(0) << "Conflicted"
                                    << "transaction_conflicted";
        QTest::newRow("abandoned") << int(TransactionStatus::Abandoned) << qint64(-1) << 0 << qint64(0) << "Abandoned"
                                   << "transaction_abandoned";
        QTest::newRow("open for one block") << int(TransactionStatus::OpenUntilBlock) << qint64(0) << 0 << qint64(1)
                                            << "Open for 1 more block(s)" << "";
        QTest::newRow("not accepted") << int(TransactionStatus::NotAccepted) << qint64(0) << 0 << qint64(0)
                                      << "Generated but not accepted"
                                      << "transaction_0";
    }
    void statusTextsAndIcons()
    {
        QFETCH(int, status);
        QFETCH(qint64, depth);
        QFETCH(int, maturesIn);
        QFETCH(qint64, openFor);
        QFETCH(QString, text);
        QFETCH(QString, icon);
        TransactionTableModel model(nullptr, nullptr, 0, nullptr);
        TransactionRecord rec = Row(1, 100);
        rec.status.status = TransactionStatus::Status(status);
        rec.status.depth = depth;
        rec.status.matures_in = maturesIn;
        rec.status.open_for = openFor;
        // The list holds a copy of the record, so every status field has to be set before this
        // line.
        model.appendRecords({rec});
        const QModelIndex cell = model.index(0, TransactionTableModel::StatusColumn);
        // Only the first line of the tooltip is compared, so any lines after the status text do
        // not matter to this test.
        QCOMPARE(model.data(cell, Qt::ToolTipRole).toString().section('\n', 0, 0), text);
        if (icon.isEmpty()) {
            // The colour comes through the model's own role, while the standard decoration must
            // stay empty; a delegate reading only the decoration would draw nothing here.
            QCOMPARE(model.data(cell, TransactionTableModel::PlainIconRole).value<QColor>(), QColor(64, 64, 255));
            QVERIFY(model.data(cell, Qt::DecorationRole).value<QIcon>().isNull());
        } else {
            QVERIFY(SameIcon(model.data(cell, Qt::DecorationRole), icon));
        }
    }

    void coloursAndTexts()
    {
        TransactionTableModel model(nullptr, nullptr, 0, nullptr);
        TransactionRecord abandoned = Row(1, 400);
        abandoned.status.status = TransactionStatus::Abandoned;
        TransactionRecord sent = Row(2, 300);
        // This flag keeps the amount out of brackets. The unconfirmed and the candy record do not
        // set it, and their amounts are expected in brackets below.
        sent.status.countsForBalance = true;
        sent.status.status = TransactionStatus::Confirmed;
        sent.isSealed = true;
        TransactionRecord unconfirmed(Hash(3), 200, TransactionRecord::ReceivedWithAddress, "addr3", 0, 250000000, 103);
        unconfirmed.status.status = TransactionStatus::Unconfirmed;
        TransactionRecord candy(Hash(4), 100, TransactionRecord::GetCandy, "addr4", 0, 0, 103);
        // Makes this an asset row: name, unit and decimals come from assetData and the amount from
        // getCandyData, not from debit and credit.
        candy.isCoin = false;
        candy.isGetCandy = true;
        candy.assetData.assetName = "Gold";
        candy.assetData.assetUnit = "g";
        candy.assetData.decimals = 4;
        candy.getCandyData.amount = 123400;
        TransactionRecord other(Hash(5), 50, TransactionRecord::Other, "", 0, 0, 103);
        TransactionRecord putCandy(Hash(6), 40, TransactionRecord::PutCandy, "addr6", 0, 0, 103);
        // Times fall from 400 to 40, so list position and row number agree. The checks below
        // address the records by that number, 0 for the abandoned one up to 5 for putCandy.
        model.appendRecords({abandoned, sent, unconfirmed, candy, other, putCandy});

        auto colour = [&](int row, int column) { return model.data(model.index(row, column), Qt::ForegroundRole); };
        // An abandoned row keeps its own colour, also over a negative amount.
        QCOMPARE(colour(0, 6).value<QColor>(), QColor(200, 100, 100));
        QCOMPARE(colour(1, 6).value<QColor>(), QColor(255, 0, 0));
        // An invalid value means the model has no opinion, and the view uses its normal text
        // colour.
        QVERIFY(!colour(1, 3).isValid());
        // No wallet, so no label: the bare address is grey.
        QCOMPARE(colour(1, 4).value<QColor>(), QColor(140, 140, 140));
        QCOMPARE(colour(2, 6).value<QColor>(), QColor(128, 128, 128));

        auto text = [&](int row, int column, int role = Qt::DisplayRole) {
            return model.data(model.index(row, column), role).toString();
        };
        QCOMPARE(text(1, 3), QString("Sent to [sealed]"));
        // For coins the brackets enclose the number and leave the unit outside; for assets they
        // enclose both. The asset amount 123400 with 4 decimals reads 12.3400.
        QCOMPARE(text(2, 6), QString("[2.50000000] tVESK"));
        QCOMPARE(text(3, 6), QString("[12.3400 g]"));
        QCOMPARE(text(3, 5), QString("Gold"));
        // A record of type Other has no type text, and its empty address is shown as "(n/a)".
        QCOMPARE(text(4, 3), QString());
        QCOMPARE(text(4, 4), QString("(n/a)"));
        // The leading space parts the address from the label, which is empty here.
        QCOMPARE(text(1, 4), QString(" (addr2)"));
        // The kinds are compared with literal numbers, so a change in the values this role reports
        // is caught.
        QCOMPARE(model.data(model.index(5, 0), TransactionTableModel::RecordTypeRole).toInt(), 2);
        QCOMPARE(model.data(model.index(3, 0), TransactionTableModel::RecordTypeRole).toInt(), 16);
        QCOMPARE(model.data(model.index(3, 0), TransactionTableModel::AmountUnitRole).toString(), QString("g"));
        // The coin's name in the asset column and its unit are the test chain's.
        QCOMPARE(text(2, 5), QString("tVESK"));
        QCOMPARE(model.data(model.index(1, 0), TransactionTableModel::AmountUnitRole).toString(), QString("tVESK"));
        QCOMPARE(model.data(model.index(1, 6), Qt::TextAlignmentRole).toInt(), 130);
        // Role 10 is Qt's check state role. It must give no value, or views would draw a checkbox
        // in the cell.
        QVERIFY(!model.data(model.index(1, 0), 10).isValid());
    }

    void identifiersAndLocks()
    {
        uint256 hash;
        // The index is padded with zeros to at least three digits and never cut, so 7 gives "-007"
        // and 1234 stays whole. The length is 64 hex digits plus those four characters, 68.
        QVERIFY(TransactionRecord::formatSubTxId(hash, 7).endsWith("-007"));
        QVERIFY(TransactionRecord::formatSubTxId(hash, 1234).endsWith("-1234"));
        QCOMPARE(TransactionRecord::formatSubTxId(hash, 7).size(), 68);

        // "base" is the height handed to readLock and "unlock" the one stored in the output;
        // "effective" and "months" are the expected results. A null "months" skips that check.
        struct Case {
            int version;
            int64_t base;
            int64_t unlock;
            int64_t effective;
            const char* months;
        };
        const int64_t ratio = Params().GetConsensus().BlockSpacingRatio();
        // With a ratio of 1 the converted and unconverted heights would be equal, and the version
        // 102 cases would prove nothing.
        QVERIFY(ratio > 1);
        // Version 103 heights stay as they are, and a started month counts in full: 86400 blocks
        // give 1, 86401 give 2. For version 102 the height 1092826 decides. A lock that begins
        // before it and ends after it has only the blocks beyond it multiplied, here 7174. One
        // that begins exactly there has its whole unlock height multiplied. One that ends before
        // it is unchanged, and 17280 blocks make its month.
        const Case cases[] = {
            {103, 1000, 1000 + 86400, 1000 + 86400, "1"},
            {103, 1000, 1000 + 86401, 1000 + 86401, "2"},
            {102, 1092000, 1100000, (1100000 - 1092826) * ratio + 1092826, "1"},
            {102, 1092826, 1100000, 1100000 * ratio, nullptr},
            {102, 1000, 1000 + 17280, 1000 + 17280, "1"},
        };
        for (const Case& c : cases) {
            TransactionRecord rec(hash, 0, c.version);
            CTxOut out;
            out.nValue = 5;
            out.nUnlockedHeight = c.unlock;
            rec.readLock(out, c.base, true);
            QVERIFY(rec.hasLock);
            // With true as the last argument, the output's value of 5 is recorded as a negative
            // locked amount.
            QCOMPARE(rec.lockedAmount, CAmount(-5));
            QCOMPARE(rec.getEffectiveUnlockHeight(), c.effective);
            if (c.months) QCOMPARE(rec.lockMonths, QString(c.months));
            QCOMPARE(rec.tableKinds, (std::vector<int>{0, 1}));
        }
        // An output already free at the transaction's height is no lock.
        TransactionRecord free(hash, 0, 103);
        // Pins the boundary: unlock height and base are both 500, and equality already counts as
        // free. The effective height then stays 0.
        CTxOut out;
        out.nUnlockedHeight = 500;
        free.readLock(out, 500, false);
        QVERIFY(!free.hasLock);
        QCOMPARE(free.getEffectiveUnlockHeight(), int64_t(0));

        // Checks the starting values of a record made from hash, time and version alone. A block
        // count of -1 cannot be mistaken for a real one.
        TransactionRecord fresh(hash, 10, 103);
        QCOMPARE(int(fresh.type), 0);
        QVERIFY(fresh.isCoin);
        QCOMPARE(int(fresh.status.status), int(TransactionStatus::Offline));
        QCOMPARE(fresh.status.cur_num_blocks, -1);
        QVERIFY(!fresh.isAsset && !fresh.isPutCandy && !fresh.isGetCandy && !fresh.hasLock);
    }
};

VESK_QT_TEST(TransactionTableTests)

/** The toolkit's model checker over the table and a sorting proxy while rows come and go. */
class TransactionTableTesterTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { SelectChainParams("regtest"); }

    // The two testers check the model's promises on each signal, while the row totals and the
    // order of the proxy check the result. The source is sorted newest first and the proxy oldest
    // first, so the proxy has to map rows instead of passing them through.
    void modelTesterSeesNoFault()
    {
        // Hundreds of changes would fill the output with the cache's debug lines.
        QLoggingCategory::setFilterRules("default.debug=false");
        // Locals are destroyed in reverse order, so the testers go before the proxy and the proxy
        // before the model each of them watches.
        TransactionTableModel model(nullptr, nullptr, 0, nullptr);
        QSortFilterProxyModel proxy;
        proxy.setSourceModel(&model);
        proxy.sort(TransactionTableModel::DateColumn, Qt::AscendingOrder);
        // In this mode a broken rule is reported as a failure of the running test.
        QAbstractItemModelTester sourceTester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester proxyTester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QPersistentModelIndex kept;

        // The initial load and its sort, then 40 transactions of five rows each: 200 records (the testers
        // re-read every row after each change, which under a sanitizer costs seconds a change at this size).
        model.appendRecords({Row(1000, 50), Row(1001, 70), Row(1002, 60)});
        // The three rows were appended out of order, at 50, 70 and 60. They must be sorted before
        // the updates below look for time positions among them.
        model.sortRecords();
        // A persistent index must follow its row through every later change. It points at the row
        // with time 50, the oldest so far.
        kept = proxy.index(0, 0);
        bool updated = false;
        for (int n = 0; n < 40; ++n) {
            // Scatters the times so that the blocks land all over the table: n = 0, 1, 2, 3 give
            // 0, 919, 838, 757. No two of the 40 are equal, because 7919 and 1000 share no factor.
            const qint64 time = (n * 7919) % 1000;
            QList<TransactionRecord> rows;
            for (int idx = 0; idx < 5; ++idx) rows << Row(n, time, idx);
            model.updateTransactionRows(Hash(n), rows, CT_NEW, true, updated);
            QVERIFY(updated);
        }
        // Three rows from the initial load plus 40 times 5.
        QCOMPARE(model.rowCount(), 203);
        QCOMPARE(proxy.rowCount(), 203);
        // Every third transaction gains a sixth row (built again), the one after it changes a row in place.
        for (int n = 0; n < 40; ++n) {
            if (n % 3 == 2) continue;
            QList<TransactionRecord> rows;
            // The time must be computed as before, because these rows stand for the same
            // transactions. Multiples of 3 get a sixth row; there are 14 of them below 40, which
            // takes 203 to 217.
            for (int idx = 0; idx < (n % 3 == 0 ? 6 : 5); ++idx) rows << Row(n, (n * 7919) % 1000, idx);
            rows[1].credit = n;
            model.updateTransactionRows(Hash(n), rows, CT_UPDATED, true, updated);
        }
        QCOMPARE(model.rowCount(), 217);
        // Deletes the 20 even transactions. Seven of them are multiples of 6 and have six rows,
        // the other 13 have five: 42 + 65 = 107, and 217 - 107 = 110.
        for (int n = 0; n < 40; n += 2) model.updateTransactionRows(Hash(n), {}, CT_DELETED, true, updated);
        QCOMPARE(model.rowCount(), 110);
        QCOMPARE(proxy.rowCount(), 110);
        // The proxy's order follows the source after every change: times ascending.
        qint64 previous = -1;
        // Equal times are allowed, since the rows of one transaction share theirs. The start value
        // of -1 lies below the smallest time used.
        for (int row = 0; row < proxy.rowCount(); ++row) {
            const qint64 time = proxy.data(proxy.index(row, TransactionTableModel::DateColumn), Qt::EditRole).toLongLong();
            QVERIFY(time >= previous);
            previous = time;
        }
        // The row it points at belongs to transaction 1000, which no update or deletion touched.
        QVERIFY(kept.isValid());
        QCOMPARE(kept.data(Qt::EditRole).toString(), proxy.index(0, 0).data(Qt::EditRole).toString());
        model.clearRecords();
        QCOMPARE(proxy.rowCount(), 0);
        // Clearing must also invalidate persistent indexes, or a view could go on using one for a
        // row that no longer exists.
        QVERIFY(!kept.isValid());
        // Filter rules apply to the whole process, so they are cleared again for whatever runs
        // afterwards.
        QLoggingCategory::setFilterRules(QString());
    }

};

VESK_QT_TEST(TransactionTableTesterTests)
#include "transactiontable_tests.moc"

/*
 * Tests the transaction list's filter, the validator for the minimum amount, the date choices, and
 * the maturity and field rules of the transaction description. The filter tests need no wallet:
 * rows are described by a small struct, written into a standard item model under the table model's
 * roles, and counted after the proxy has filtered them. The other slots call static functions or a
 * lone validator with tables of inputs and expected results.
 */
#include <qt/models/transactiondesc.h>
#include <qt/wallet/transactionfilterproxy.h>
#include <qt/models/transactionrecord.h>
#include <qt/models/transactiontablemodel.h>
#include <qt/wallet/transactionview.h>

#include <consensus/forkconsensus.h>
#include <test/qt/qttest.h>

#include <QStandardItemModel>
#include <QtTest>

#include <memory>

namespace {

// The defaults describe a plain coin payment that passes the proxy once all types are allowed, so
// each case changes only the fields it is about.
struct Row {
    int type = TransactionRecord::SentToAddress;
    QDateTime date = QDateTime(QDate(2024, 5, 1), QTime(12, 0));
    bool watchOnly = false;
    QString address = "VabcAddress";
    QString label;
    // In the smallest unit, 100000000 to a coin; the sign may be negative.
    qint64 amount = 0;
    int status = 0;
    QString assetName;
    int decimals = 0;
    // Counted in the asset's smallest unit: 150 with 2 decimals is 1.50.
    qint64 assetAmount = 0;
    bool coin = true;
};

// One column is enough, because the filter reads its values from roles on the same item. The
// caller owns the model and must keep it alive while a proxy uses it.
std::unique_ptr<QStandardItemModel> Table(const QList<Row>& rows)
{
    auto model = std::make_unique<QStandardItemModel>(rows.size(), 1);
    for (int i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        QStandardItem* item = new QStandardItem;
        item->setData(r.type, TransactionTableModel::RecordTypeRole);
        item->setData(r.date, TransactionTableModel::DateRole);
        item->setData(r.watchOnly, TransactionTableModel::WatchOnlyFlagRole);
        item->setData(r.address, TransactionTableModel::AddressTextRole);
        item->setData(r.label, TransactionTableModel::AddressLabelRole);
        item->setData(r.amount, TransactionTableModel::CoinAmountRole);
        item->setData(r.status, TransactionTableModel::StatusCodeRole);
        item->setData(r.assetName, TransactionTableModel::AssetNameRole);
        item->setData(r.decimals, TransactionTableModel::AssetDecimalsRole);
        item->setData(r.assetAmount, TransactionTableModel::AssetAmountRole);
        item->setData(r.coin, TransactionTableModel::CoinRecordRole);
        // The model takes ownership of the item here.
        model->setItem(i, 0, item);
    }
    return model;
}

/** Whether a one-row table passes the proxy after the setup. */
bool Passes(const Row& row, const std::function<void(TransactionFilterProxy&)>& setup)
{
    auto model = Table({row});
    // Declared after the model, so the proxy is destroyed before the source it points to.
    TransactionFilterProxy proxy;
    // A fresh proxy hides some types. All are allowed before the setup runs, so a case can still
    // set its own mask.
    proxy.setTypeFilter(TransactionFilterProxy::ALL_TYPES);
    setup(proxy);
    // Attached last, so the rows are filtered with the finished setup and the test needs no
    // refresh.
    proxy.setSourceModel(model.get());
    return proxy.rowCount() == 1;
}

} // namespace

/** The filter proxy on a small table, the minimum-amount validator, the date choices and the description's rows. */
class TransactionFilterTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void freshProxyShowsTheCommonTypes()
    {
        QList<Row> rows;
        // One row for each type from 0 to 16, which makes 17 rows.
        for (int type = 0; type <= 16; ++type) {
            Row r;
            r.type = type;
            rows << r;
        }
        auto model = Table(rows);
        TransactionFilterProxy proxy;
        proxy.setSourceModel(model.get());
        QList<int> shown;
        for (int i = 0; i < proxy.rowCount(); ++i)
            shown << proxy.index(i, 0).data(TransactionTableModel::RecordTypeRole).toInt();
        // Of the 17 types, a fresh proxy shows eight: 0 to 6, and 12.
        QCOMPARE(shown, (QList<int>{0, 1, 2, 3, 4, 5, 6, 12}));
        proxy.setTypeFilterEnabled(false);
        // Makes the proxy filter again, so the count below reflects the changed switch.
        proxy.invalidate();
        QCOMPARE(proxy.rowCount(), 17);
        // A limit caps the row count after filtering: 3 leaves three of 17, 0 leaves none, and -1
        // lifts the cap.
        proxy.setLimit(3);
        QCOMPARE(proxy.rowCount(), 3);
        proxy.setLimit(0);
        QCOMPARE(proxy.rowCount(), 0);
        proxy.setLimit(-1);
        QCOMPARE(proxy.rowCount(), 17);
    }

    void criteria()
    {
        // The same moment as the default date of a Row, so the date cases test the exact ends of
        // the range; both ends count as inside.
        const QDateTime day(QDate(2024, 5, 1), QTime(12, 0));
        Row plain;
        Row labelled;
        labelled.label = "Rent ABC";
        Row watch;
        watch.watchOnly = true;
        Row conflicted;
        // The status that the proxy treats as inactive in the two conflicted cases.
        conflicted.status = 6;
        Row coin;
        // An outgoing five coins. The minimum is compared with the size of the amount, so a
        // minimum of 5 lets it pass and 6 does not.
        coin.amount = -5 * 100000000LL;
        Row asset;
        asset.coin = false;
        asset.assetName = "GoldBar";
        asset.decimals = 2;
        // With the 2 decimals above this is 1.50, so a minimum of 1.5 becomes 150 and passes,
        // while 1.51 becomes 151 and does not.
        asset.assetAmount = 150;

        const struct {
            const char* name;
            Row row;
            // Some setups capture day by reference, which holds because they all run before this
            // slot returns. The address search matches inside the text despite the setter's name:
            // ABCADD is found in VabcAddress after its first letter. setMinAmount takes the coin
            // minimum as a number and the typed text beside it; the text is what counts for an
            // asset row, scaled by that asset's own decimals.
            std::function<void(TransactionFilterProxy&)> setup;
            bool passes;
        } cases[] = {
            {"date equal to the start", plain, [&](TransactionFilterProxy& p) { p.setDateRange(day, day.addDays(1)); }, true},
            {"date equal to the end", plain, [&](TransactionFilterProxy& p) { p.setDateRange(day.addDays(-1), day); }, true},
            {"date before the start", plain, [&](TransactionFilterProxy& p) { p.setDateRange(day.addSecs(1), day.addDays(1)); }, false},
            {"address search, any case", plain, [](TransactionFilterProxy& p) { p.setAddressPrefix("ABCADD"); }, true},
            {"label search", labelled, [](TransactionFilterProxy& p) { p.setAddressPrefix("rent ab"); }, true},
            {"search text found nowhere", labelled, [](TransactionFilterProxy& p) { p.setAddressPrefix("zzz"); }, false},
            {"application id falls back on the label", labelled, [](TransactionFilterProxy& p) { p.setAppIdPrefix("abc"); }, true},
            {"application name without a match", plain, [](TransactionFilterProxy& p) { p.setAppNamePrefix("x"); }, false},
            {"asset name has no label fallback", labelled, [](TransactionFilterProxy& p) { p.setAssetsNamePrefix("rent"); }, false},
            {"asset name search", asset, [](TransactionFilterProxy& p) { p.setAssetsNamePrefix("gold"); }, true},
            {"watch-only row, only others wanted", watch, [](TransactionFilterProxy& p) { p.setWatchOnlyFilter(TransactionFilterProxy::WatchOnlyFilter_No); }, false},
            {"plain row, only watch-only wanted", plain, [](TransactionFilterProxy& p) { p.setWatchOnlyFilter(TransactionFilterProxy::WatchOnlyFilter_Yes); }, false},
            {"watch-only row, only watch-only wanted", watch, [](TransactionFilterProxy& p) { p.setWatchOnlyFilter(TransactionFilterProxy::WatchOnlyFilter_Yes); }, true},
            {"conflicted row hidden", conflicted, [](TransactionFilterProxy& p) { p.setShowInactive(false); }, false},
            {"conflicted row shown", conflicted, [](TransactionFilterProxy& p) { p.setShowInactive(true); }, true},
            {"type off the mask", plain, [](TransactionFilterProxy& p) { p.setTypeFilter(TransactionFilterProxy::TYPE(1)); }, false},
            {"type off the mask, criterion off", plain, [](TransactionFilterProxy& p) { p.setTypeFilter(0); p.setTypeFilterEnabled(false); }, true},
            {"coin -5 against 5", coin, [](TransactionFilterProxy& p) { p.setMinAmount(5 * 100000000LL, "5"); }, true},
            {"coin -5 against 6", coin, [](TransactionFilterProxy& p) { p.setMinAmount(6 * 100000000LL, "6"); }, false},
            {"asset 1.50 against 1.5", asset, [](TransactionFilterProxy& p) { p.setMinAmount(0, "1.5"); }, true},
            {"asset 1.50 against 1.51", asset, [](TransactionFilterProxy& p) { p.setMinAmount(0, "1.51"); }, false},
            {"asset minimum ignores the coin one", asset, [](TransactionFilterProxy& p) { p.setMinAmount(1000 * 100000000LL, "1"); }, true},
            {"too many decimals for the asset apply none", asset, [](TransactionFilterProxy& p) { p.setMinAmount(0, "1.234"); }, true},
        };
        // The case name is the failure message, as the line number is the same for all of them.
        for (const auto& c : cases) QVERIFY2(Passes(c.row, c.setup) == c.passes, c.name);

        // Starts at a value the function should not leave behind, so the check shows that it was
        // written.
        CAmount minimum = -1;
        QVERIFY(TransactionFilterProxy::assetMinimum("1.5", 2, minimum));
        // "1.5" at 2 decimals is 1.5 x 100 = 150.
        QCOMPARE(minimum, CAmount(150));
        QVERIFY(!TransactionFilterProxy::assetMinimum("1.234", 2, minimum));
        // A failed conversion also resets the output, here from 150 to 0, which is why a text with
        // too many decimals filters nothing out.
        QCOMPARE(minimum, CAmount(0));
    }

    void minimumAmountValidator()
    {
        // From 0 up to fourteen nines, with at most 8 decimals. Empty text is only Intermediate,
        // so a user can clear the field, while a line edit refuses input that is Invalid. The top
        // value passes and one more, with fifteen digits, does not; nine decimals, a leading zero
        // before another digit and a missing digit before the point are refused as well.
        CustomDoubleValidator validator(0, 99999999999999.0, 8);
        const struct {
            const char* text;
            QValidator::State state;
        } cases[] = {
            {"", QValidator::Intermediate},
            {"0.5", QValidator::Acceptable},
            {"10.25", QValidator::Acceptable},
            {"7", QValidator::Acceptable},
            {"12.12345678", QValidator::Acceptable},
            {"99999999999999", QValidator::Acceptable},
            {"01.5", QValidator::Invalid},
            {".5", QValidator::Invalid},
            {"1.123456789", QValidator::Invalid},
            {"-", QValidator::Invalid},
            {"-1", QValidator::Invalid},
            {"100000000000000", QValidator::Invalid},
            {"1,5", QValidator::Invalid},
            {"abc", QValidator::Invalid},
        };
        for (const auto& c : cases) {
            // validate() takes both arguments by reference and may change them, so each case gets
            // its own copies.
            QString text = c.text;
            int pos = 0;
            QVERIFY2(validator.validate(text, pos) == c.state, c.text);
        }
    }

    void dateChoices()
    {
        // Keeps only the start of the range; the end is checked separately where it matters.
        auto start = [](int choice, const QDate& today) { return TransactionView::dateChoiceRange(choice, today).first; };
        const QDate wednesday(2024, 5, 15);
        // Weeks begin on Monday. Wednesday the 15th goes back two days to the 13th, Monday stays
        // where it is, and Sunday the 19th goes back six days to the same 13th.
        QCOMPARE(start(TransactionView::ThisWeek, wednesday), QDateTime(QDate(2024, 5, 13), QTime(0, 0)));
        QCOMPARE(start(TransactionView::ThisWeek, QDate(2024, 5, 13)), QDateTime(QDate(2024, 5, 13), QTime(0, 0)));
        QCOMPARE(start(TransactionView::ThisWeek, QDate(2024, 5, 19)), QDateTime(QDate(2024, 5, 13), QTime(0, 0)));
        QCOMPARE(start(TransactionView::Today, wednesday), QDateTime(wednesday, QTime(0, 0)));
        QCOMPARE(start(TransactionView::ThisMonth, wednesday), QDateTime(QDate(2024, 5, 1), QTime(0, 0)));
        QCOMPARE(start(TransactionView::ThisYear, wednesday), QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
        // In January the previous month lies in the previous year. The range ends at midnight on
        // the first of the current month.
        const auto january = TransactionView::dateChoiceRange(TransactionView::LastMonth, QDate(2025, 1, 20));
        QCOMPARE(january.first, QDateTime(QDate(2024, 12, 1), QTime(0, 0)));
        QCOMPARE(january.second, QDateTime(QDate(2025, 1, 1), QTime(0, 0)));
        const auto all = TransactionView::dateChoiceRange(TransactionView::All, wednesday);
        QCOMPARE(all.first, TransactionFilterProxy::MIN_DATE);
        // The open end is the largest number of seconds that fits in 32 unsigned bits.
        QCOMPARE(all.second.toSecsSinceEpoch(), qint64(0xFFFFFFFF));
    }

    void coinbaseNoteMaturity()
    {
        // The note's 501 blocks apply from the masternode-rotation start itself.
        const struct {
            // The heights just below, at and just above the start are all tried, so a limit that
            // is off by one block shows up.
            int height;
            int blocks;
        } cases[] = {{0, 101}, {g_nStartVPOSHeight - 1, 101}, {g_nStartVPOSHeight, 501}, {g_nStartVPOSHeight + 1, 501}};
        for (const auto& c : cases)
            QVERIFY2(TransactionDesc::coinbaseMaturity(c.height) == c.blocks, qPrintable(QString::number(c.height)));
    }

    void fieldVisibility()
    {
        using T = TransactionRecord;
        // A field's visibility depends on the kind and, for some fields, on the record type too.
        // Field 24 at kind 3 shows for FirstDistribute but not for AddDistribute, whereas field 37
        // shows for AddDistribute. Field 42 shows for GetCandy at kind 0, where field 40 does not.
        // Numbers outside the known fields, such as -1 and 44, are simply not shown.
        const struct {
            int field;
            int kind;
            int type;
            bool shown;
        } cases[] = {
            {0, 4, T::Other, true},           {1, 3, T::Other, true},          {4, 0, T::Other, true},
            {4, 2, T::Other, false},          {6, 1, T::Other, true},          {6, 0, T::Other, false},
            {9, 1, T::Other, true},           {9, 0, T::Other, false},         {13, 2, T::Other, true},
            {14, 4, T::Other, true},          {22, 3, T::Other, false},        {23, 3, T::Other, true},
            {24, 3, T::FirstDistribute, true}, {24, 2, T::GetCandy, true},     {24, 3, T::AddDistribute, false},
            {30, 3, T::FirstDistribute, true}, {30, 3, T::AddDistribute, false}, {37, 3, T::AddDistribute, true},
            {40, 2, T::GetCandy, true},       {40, 0, T::GetCandy, false},     {42, 0, T::GetCandy, true},
            {43, 0, T::PutCandy, true},       {43, 2, T::PutCandy, false},     {2, 0, T::Other, false},
            {44, 0, T::Other, false},         {-1, 0, T::Other, false},
        };
        for (const auto& c : cases) {
            // The message names the three inputs, since the cases have no names of their own.
            QVERIFY2(TransactionDesc::isFieldShown(c.field, c.kind, c.type) == c.shown,
                     qPrintable(QString("field %1 kind %2 type %3").arg(c.field).arg(c.kind).arg(c.type)));
        }
    }
};

// The moc include that follows has to come after the class, because a Q_OBJECT class declared in a
// .cpp file gets its generated code compiled in here.
VESK_QT_TEST(TransactionFilterTests)
#include "transactionfilter_tests.moc"

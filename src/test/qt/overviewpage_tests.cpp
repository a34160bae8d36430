/*
 * Tests the overview's parts without a wallet or a node. The first class feeds a painting delegate
 * one-row models, renders the row into an image and searches the pixels for known colours, so
 * position and colour are checked without comparing whole pictures. The second builds the page and
 * its asset rows with null models, calls their setters directly and reads the child widgets by
 * object name. Both depend on the chain parameters and on the stored "digits" setting, which are
 * set before the first test and, where a test changes the setting, put back.
 */
#include <qt/wallet/overviewentry.h>
#include <qt/wallet/overviewpage.h>
#include <qt/shell/guiresources.h>
#include <qt/base/pelorinunits.h>
#include <qt/models/transactiontablemodel.h>
#include <qt/wallet/txviewdelegate.h>
#include <qt/models/updatetransaction.h>

#include <consensus/chainparams.h>

#include <test/qt/qttest.h>

#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QListView>
#include <QPainter>
#include <QSettings>
#include <QStandardItemModel>
#include <QToolButton>
#include <QtTest>

namespace {

// Wide enough that the left half holds the date and the right half the amount; the tests search
// from ROW_WIDTH / 2 to see the amount alone.
constexpr int ROW_WIDTH = 600;
// Pixels are compared exactly, so RED and GREY have to equal the colours the delegate itself
// paints with. TEXT, ADDRESS and MARK are handed to it through the palette, the foreground role
// and the icon. All five differ, so a pixel's colour tells which part of the row drew it.
const QColor RED(255, 0, 0);
const QColor GREY(128, 128, 128);
const QColor TEXT(0, 0, 160);
const QColor ADDRESS(0, 140, 0);
const QColor MARK(200, 0, 200);

// One flat colour, so the icon's pixels can be found in the painted row by that colour.
QIcon SolidIcon(const QColor& colour)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

// What a test varies in a row. The defaults give a confirmed coin row with a date, without a mark
// and without an address colour of its own.
struct Row {
    CAmount amount = 0;
    bool confirmed = true;
    QDateTime date = QDateTime(QDate(2026, 12, 29), QTime(4, 10));
    QString address = "an address";
    bool watchOnly = false;
    bool addressBrush = false;
    /** An asset's row when named. */
    QString assetName;
    QString assetUnit;
    int assetDecimals = 0;
    CAmount assetAmount = 0;
};

/** A one-row model with the transaction table's roles. */
std::unique_ptr<QStandardItemModel> RowModel(const Row& row)
{
    auto model = std::make_unique<QStandardItemModel>(1, 1);
    QStandardItem* item = new QStandardItem;
    item->setData(row.address, Qt::DisplayRole);
    // The cast picks QVariant's qint64 constructor; where int64_t is a long, passing the amount as
    // it is would be ambiguous.
    item->setData(qint64(row.amount), TransactionTableModel::CoinAmountRole);
    item->setData(row.confirmed, TransactionTableModel::CountsForBalanceRole);
    item->setData(row.date, TransactionTableModel::DateRole);
    // A row counts as a coin record exactly when it has no asset name.
    item->setData(row.assetName.isEmpty(), TransactionTableModel::CoinRecordRole);
    item->setData(row.assetName, TransactionTableModel::AssetNameRole);
    item->setData(row.assetUnit, TransactionTableModel::AmountUnitRole);
    item->setData(row.assetDecimals, TransactionTableModel::AssetDecimalsRole);
    item->setData(qint64(row.assetAmount), TransactionTableModel::AssetAmountRole);
    item->setData(row.watchOnly, TransactionTableModel::WatchOnlyFlagRole);
    // A mark in the model is drawn only when the flag asks for it.
    item->setData(SolidIcon(MARK), TransactionTableModel::WatchOnlyIconRole);
    // Otherwise the role stays unset, not set to some default brush, so the delegate has to fall
    // back on the palette.
    if (row.addressBrush) item->setData(QBrush(ADDRESS), Qt::ForegroundRole);
    // The model takes ownership of the item here.
    model->setItem(0, 0, item);
    return model;
}

/** The row painted on white without font smoothing, so a text's pixels have its pen's colour exactly. */
QImage Paint(const TxViewDelegate& delegate, const QModelIndex& index)
{
    QImage image(ROW_WIDTH, TxViewDelegate::DECORATION_SIZE, QImage::Format_RGB32);
    // A new QImage has undefined content; without the fill, stray pixels could match a searched
    // colour.
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font = painter.font();
    font.setStyleStrategy(QFont::NoAntialias);
    font.setPixelSize(13);
    painter.setFont(font);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, ROW_WIDTH, TxViewDelegate::DECORATION_SIZE);
    // Gives the delegate's default text a colour that nothing else in the row has.
    option.palette.setColor(QPalette::Text, TEXT);
    delegate.paint(&painter, option, index);
    return image;
}

QLabel* Label(const QObject& parent, const char* name) { return Find<QLabel>(parent, name); }
QToolButton* Button(const QObject& parent, const char* name) { return Find<QToolButton>(parent, name); }

/** Rows (y) that hold at least one pixel of the colour. */
QList<int> RowsWith(const QImage& image, const QColor& colour, int xFrom = 0)
{
    QList<int> rows;
    for (int y = 0; y < image.height(); ++y) {
        // Starting at xFrom leaves out the columns to the left, such as the date when only the
        // amount is wanted.
        for (int x = xFrom; x < image.width(); ++x) {
            if (image.pixelColor(x, y) == colour) {
                rows << y;
                // One hit is enough, so a y is listed once. The list ascends, which lets callers
                // read first() and last() as the top and bottom edge of what was painted.
                break;
            }
        }
    }
    return rows;
}

} // namespace

/** The recent-transaction row: what it paints where, in which colour. */
class TxViewDelegateTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        SelectChainParams("main");
        // QSettings outlives the process, so the value is written here rather than assumed; the
        // texts expected below have eight decimals.
        QSettings().setValue("digits", 8);
    }

    void amountColourAndBrackets()
    {
        // The sign and the colour follow the amount: negative is red, even when unconfirmed;
        // unconfirmed and positive is grey; confirmed and positive has the text colour. Brackets
        // mark an unconfirmed amount and leave an asset's name outside. -150000000 at eight
        // decimals reads -1.50000000, and -30000 at the asset's four decimals reads -3.0000. The
        // asset rows have a coin amount of 0, so their red can come only from the asset amount.
        const struct {
            CAmount amount;
            bool confirmed;
            QColor colour;
            QString text;
            const char* assetName;
            CAmount assetAmount;
        } cases[] = {
            {-150000000, true, RED, "-1.50000000 VESK", "", 0},
            {150000000, false, GREY, "[+1.50000000 VESK]", "", 0},
            {-150000000, false, RED, "[-1.50000000 VESK]", "", 0},
            {150000000, true, TEXT, "+1.50000000 VESK", "", 0},
            // An asset's row counts the asset, whose outputs carry no coins to speak of.
            {0, true, RED, "QuadToken -3.0000 qt", "QuadToken", -30000},
            {0, false, GREY, "QuadToken [+0.0001 qt]", "QuadToken", 1},
        };
        TxViewDelegate delegate(nullptr, nullptr);
        for (const auto& c : cases) {
            Row row;
            row.amount = c.amount;
            row.confirmed = c.confirmed;
            row.assetName = c.assetName;
            row.assetUnit = "qt";
            row.assetDecimals = 4;
            row.assetAmount = c.assetAmount;
            auto model = RowModel(row);
            const QModelIndex index = model->index(0, 0);
            QCOMPARE(delegate.amountText(index), c.text);
            const QImage image = Paint(delegate, index);
            // The amount sits at the right end of the first line, past the date.
            const QList<int> amountRows = RowsWith(image, c.colour, ROW_WIDTH / 2);
            QVERIFY2(!amountRows.isEmpty(), qPrintable(c.text));
            // h = (54 - 12) / 2 = 21: the amount line spans y 6 to 26.
            QVERIFY(amountRows.first() >= 6 && amountRows.last() <= 26);
        }
    }

    void addressLineAndWatchOnlyMark()
    {
        // The four combinations show that the address colour and the mark do not depend on each
        // other.
        TxViewDelegate delegate(nullptr, nullptr);
        for (bool brush : {false, true}) {
            for (bool watchOnly : {false, true}) {
                Row row;
                row.amount = 100000000;
                row.addressBrush = brush;
                row.watchOnly = watchOnly;
                auto model = RowModel(row);
                const QImage image = Paint(delegate, model->index(0, 0));
                // Without a brush of its own the address has the palette's text colour.
                const QList<int> addressRows = RowsWith(image, brush ? ADDRESS : TEXT, 0);
                QVERIFY(!addressRows.isEmpty());
                // The second line begins where the first ends, at 6 + 21 = 27, and its last pixel
                // row is 27 + 21 - 1 = 47.
                QVERIFY(addressRows.last() <= 47);
                // The upper bound holds only with a brush. Without one the date and the confirmed
                // amount on the first line share TEXT with the address, so the first match lies
                // above 27.
                if (brush) QVERIFY(addressRows.first() >= 27);
                const QList<int> markRows = RowsWith(image, MARK, 0);
                // The model carries the icon in all four cases, so a painted mark depends on the
                // flag alone.
                QCOMPARE(markRows.isEmpty(), !watchOnly);
                if (watchOnly) QVERIFY(markRows.first() >= 27 && markRows.last() <= 47);
            }
        }
    }

    void noDateStillPaintsTheAmount()
    {
        TxViewDelegate delegate(nullptr, nullptr);
        Row dated;
        dated.amount = 100000000;
        // A copy that differs in the date alone, so a difference between the two pictures comes
        // from the date.
        Row undated = dated;
        undated.date = QDateTime();
        auto withDate = RowModel(dated);
        auto withoutDate = RowModel(undated);
        const QImage a = Paint(delegate, withDate->index(0, 0));
        const QImage b = Paint(delegate, withoutDate->index(0, 0));
        // The date is the only text at the left end of the first line.
        const QRect dateArea(TxViewDelegate::ICON_OFFSET + TxViewDelegate::TEXT_OFFSET, 6, 150, 21);
        QVERIFY(!RowsWith(a.copy(dateArea), TEXT).isEmpty());
        QVERIFY(RowsWith(b.copy(dateArea), TEXT).isEmpty());
        // The right half still has text, so a missing date removes nothing but itself.
        QVERIFY(!RowsWith(b, TEXT, ROW_WIDTH / 2).isEmpty());
    }

    void sizeAndUnit()
    {
        TxViewDelegate delegate(nullptr, nullptr);
        Row row;
        row.amount = 150000000;
        auto model = RowModel(row);
        const QModelIndex index = model->index(0, 0);
        QCOMPARE(delegate.sizeHint(QStyleOptionViewItem(), index), QSize(54, 54));
        const QImage before = Paint(delegate, index);
        // The unit is a public field that is read again on each call, so the same index gives a
        // new text at once. 150000000 is 1.5 VESK, or 1500 mVESK with five decimals; the thousands
        // are set off by U+2009, not by a plain space.
        delegate.unit = PelorinUnits::mVESK;
        QCOMPARE(delegate.amountText(index), QString("+1") + QChar(0x2009) + "500.00000 mVESK");
        QVERIFY(Paint(delegate, index) != before);
    }
};
VESK_QT_TEST(TxViewDelegateTests)

/** The overview page and its asset rows without a wallet: the forms, the balance texts, the row order. */
class OverviewPageTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Resources, chain parameters and the setting have to be in place before the first page is
        // built.
        RegisterGuiResources();
        SelectChainParams("main");
        QSettings().setValue("digits", 8);
    }

    void formOfThePage()
    {
        OverviewPage page(nullptr);
        QCOMPARE(page.objectName(), QString("OverviewPage"));
        QCOMPARE(page.minimumWidth(), 960);
        QLabel* alerts = Label(page, "labelAlerts");
        // The page is never shown, so isVisible() would be false for all its children. isHidden()
        // tells whether the widget itself was hidden.
        QVERIFY(alerts->isHidden());
        QCOMPARE(alerts->geometry(), QRect(0, 0, 16, 23));
        // An index of -1 means the page's layout does not hold the label, so the layout does not
        // move it from the fixed geometry checked above.
        QCOMPARE(page.layout()->indexOf(alerts), -1);
        QVERIFY(page.assetEntries().isEmpty());
        // The form's own text. It has no decimals because no balance has been set yet; setBalance
        // replaces it with the formatted amount.
        QCOMPARE(Label(page, "labelAnonymized")->text(), QString("0 VESK"));
        QCOMPARE(Label(page, "labelQuelmixSyncStatus")->text(), QString("(out of sync)"));
        QVERIFY(Label(page, "labelEmpty")->text().isEmpty());
        QVERIFY(Find<QWidget>(page, "frameQuelmix")->isHidden());
        QVERIFY(qobject_cast<TxViewDelegate*>(Find<QListView>(page, "listTransactions")->itemDelegate()));
        for (const char* name : {"labelAvailable", "labelPending", "labelImmature", "labelLocked", "labelTotal"})
            QVERIFY(!Button(page, name)->icon().isNull());
        page.setSyncWarningVisible(false);
        QVERIFY(Label(page, "labelQuelmixSyncStatus")->isHidden());
    }

    void balanceTexts()
    {
        OverviewPage page(nullptr);
        const CAmount coin = 100000000;
        // The arguments are available, pending, immature, locked and mixed, then the watch-only
        // ones beginning with available. The total is 1.23456789 + 2 + 0 + 3 = 6.23456789.
        page.setBalance(123456789, 2 * coin, 0, 3 * coin, 50 * coin, coin, 0, 0, 0);
        QCOMPARE(Button(page, "labelAvailable")->text(), QString("Available:\n1.23456789 VESK"));
        QCOMPARE(Button(page, "labelPending")->text(), QString("Pending:\n2.00000000 VESK"));
        QCOMPARE(Button(page, "labelLocked")->text(), QString("Locked:\n3.00000000 VESK"));
        // The mixed 50 stay out of the total.
        QCOMPARE(Button(page, "labelTotal")->text(), QString("Total:\n6.23456789 VESK"));
        QCOMPARE(Label(page, "labelAnonymized")->text(), QString("50.00000000 VESK"));
        // The watch-only buttons show the amount alone, without the caption line of the wallet's
        // own buttons.
        QCOMPARE(Button(page, "labelWatchAvailable")->text(), QString("1.00000000 VESK"));
        QCOMPARE(Button(page, "labelWatchTotal")->text(), QString("1.00000000 VESK"));
        // Both immature buttons are hidden while both amounts are zero.
        QVERIFY(Button(page, "labelImmature")->isHidden());
        QVERIFY(Button(page, "labelWatchImmature")->isHidden());
        page.setBalance(coin, 0, coin, 0, 0, 0, 0, 0, 0);
        QVERIFY(!Button(page, "labelImmature")->isHidden());
        // An immature amount of the wallet's own shows its own button only.
        QVERIFY(Button(page, "labelWatchImmature")->isHidden());
        page.setBalance(coin, 0, 0, 0, 0, 0, 0, coin, 0);
        // A watch-only immature amount shows both buttons, although the wallet's own amount is
        // zero.
        QVERIFY(!Button(page, "labelImmature")->isHidden());
        QVERIFY(!Button(page, "labelWatchImmature")->isHidden());

        // The setting is read again with the next balance, so a page that already exists follows
        // it: 1.23456789 becomes 1.23.
        QSettings().setValue("digits", 2);
        page.setBalance(123456789, 0, 0, 0, 0, 0, 0, 0, 0);
        QCOMPARE(Button(page, "labelAvailable")->text(), QString("Available:\n1.23 VESK"));
        // The setting is shared by the whole program and kept on disk, so later tests would
        // otherwise see two decimals.
        QSettings().setValue("digits", 8);

        // This also hides the watch-only immature button, whatever the balances above left it at.
        page.updateWatchOnlyLabels(false);
        for (const char* name : {"labelWatchAvailable", "labelWatchPending", "labelWatchImmature", "labelWatchLocked",
                                 "labelWatchTotal"})
            QVERIFY(Button(page, name)->isHidden());
    }

    void formOfTheAssetRow()
    {
        OverViewEntry entry(nullptr, nullptr, "gold", 0, 0, 0, "g", 0);
        QCOMPARE(entry.count(), 3);
        QCOMPARE(entry.currentWidget(), Find<QWidget>(entry, "OverView"));
        QCOMPARE(entry.objectName(), QString("OverViewEntry"));
        // The form groups the digits with U+2009. It looks like a space when printed, so a failed
        // comparison can show two texts that seem equal; the check below makes sure that a plain
        // space does not match.
        const QString thin = QString("0.000") + QChar(0x2009) + "000" + QChar(0x2009) + "00 VESK";
        QCOMPARE(Label(entry, "labelOtherAvailable")->text(), thin);
        QVERIFY(Label(entry, "labelOtherAvailable")->text() != "0.000 000 00 VESK");
        QCOMPARE(Label(entry, "labelOtherTotalText")->text(), QString("total:"));
        QCOMPARE(Find<QWidget>(entry, "lineSpendOther")->maximumHeight(), 1);
        // A label's buddy gets the focus when the label's shortcut is pressed; each amount label
        // has to lead to its own field.
        QCOMPARE(Label(entry, "amountLabel_is")->buddy(), Find<QWidget>(entry, "payAmount_is"));
        QCOMPARE(Label(entry, "amountLabel_s")->buddy(), Find<QWidget>(entry, "payAmount_s"));
        QCOMPARE(Label(entry, "labelOtherAvailable")->indent(), 20);
        QVERIFY(!Label(entry, "iconLabel")->pixmap(Qt::ReturnByValue).isNull());
        // Before a wallet model the amounts keep the form's text.
        entry.updateDisplayUnit();
        QCOMPARE(Label(entry, "labelOtherAvailable")->text(), thin);
    }

    void assetRowTexts()
    {
        // The total is available + pending + locked: 120000 + 30000 + 50000 = 200000, which is
        // 20.0000 at four decimals. In the second case the single locked unit shows up in the
        // sixth decimal, and the whole part is grouped with U+2009. Its name and unit look like
        // markup on purpose, so a label that interpreted them would be noticed.
        const struct {
            const char* name;
            CAmount available, pending, locked;
            const char* unit;
            int decimals;
            const char* availableText;
            const char* totalText;
        } cases[] = {
            // Assets have 4 to 10 decimals.
            {"gold", 120000, 30000, 50000, "g", 4, "12.0000 g", "20.0000 g"},
            {"<b>bold</b> & \"co\"", 1234567000000, 0, 1, "<i>u</i>", 6, "1\u2009234\u2009567.000000 <i>u</i>",
             "1\u2009234\u2009567.000001 <i>u</i>"},
        };
        for (const auto& c : cases) {
            OverViewEntry entry(nullptr, nullptr, c.name, 0, 0, 0, c.unit, c.decimals);
            // The amounts are set first and the labels refreshed after; the texts are read only
            // once both are done.
            entry.setAssetAmounts(c.available, c.pending, c.locked, c.decimals, c.unit);
            entry.refreshAmountLabels();
            QCOMPARE(Label(entry, "labelOtherAvailable")->text(), QString::fromUtf8(c.availableText));
            QCOMPARE(Label(entry, "labelOtherTotal")->text(), QString::fromUtf8(c.totalText));
            // Chain data is shown as it is, never as markup.
            for (const char* name : {"assetsLabel", "labelOtherAvailable", "labelOtherTotal"})
                QCOMPARE(Label(entry, name)->textFormat(), Qt::PlainText);
            QCOMPARE(Label(entry, "assetsLabel")->text(), QString(c.name));
            QCOMPARE(entry.assetName(), QString(c.name));
        }
    }

    // The rows stand in the order of the names, whatever order the wallet learns them in (it
    // differs from one start to the next).
    void assetRowsInNameOrder()
    {
        // Case is ignored first, and upper case goes before lower case on a tie, hence Bravo
        // before bravo. A plain comparison by character code would put alpha after QuadToken.
        const QStringList sorted{"alpha", "Bravo", "bravo", "Fixture Ledger Token", "Mango", "QuadToken"};
        // The pair Bravo and bravo arrives in both orders, so the tie cannot be settled by
        // arrival.
        for (const QStringList& arrival : {QStringList{"Mango", "Bravo", "QuadToken", "Fixture Ledger Token", "bravo", "alpha"},
                                           QStringList{"Bravo", "QuadToken", "Fixture Ledger Token", "Mango", "alpha", "bravo"},
                                           QStringList{"QuadToken", "bravo", "Mango", "alpha", "Fixture Ledger Token", "Bravo"}}) {
            OverviewPage page(nullptr);
            CAmount amount = 0;
            // The running amount stamps each row with its place in the arrival, which shows later
            // whether amounts moved together with their names.
            for (const QString& name : arrival) page.addAssetEntry(name, ++amount, 0, 0, name.left(1), 4);
            QStringList names;
            for (OverViewEntry* entry : page.assetEntries()) names << entry->assetName();
            QCOMPARE(names, sorted);
            // QuadToken sorts last. In the first arrival it is the third name, so its amount is 3,
            // shown as 0.0003 Q at four decimals.
            QCOMPARE(Label(*page.assetEntries().last(), "labelOtherAvailable")->text(),
                     QString("0.000%1 Q").arg(arrival.indexOf("QuadToken") + 1));
        }
    }

    void assetUpdatesKeepAndAddRows()
    {
        // The unit is the name in lower case, so a row that took its amount or unit from another
        // asset would show it.
        const auto balance = [](const char* name, CAmount available) {
            AssetBalance b;
            b.strAssetName = name;
            b.strAssetUnit = QString(name).toLower();
            b.nAvailable = available;
            b.nDecimals = 4;
            return b;
        };
        // Writes each row as name=amount in page order, so one comparison covers the order, the
        // number of rows and the amounts.
        const auto shown = [](const OverviewPage& page) {
            QStringList rows;
            for (OverViewEntry* entry : page.assetEntries())
                rows << entry->assetName() + "=" + Label(*entry, "labelOtherAvailable")->text();
            return rows;
        };
        // One page takes all the updates, because the test is about what stays from one to the
        // next.
        OverviewPage page(nullptr);
        page.updateAssetsInfo({balance("A", 10000)});
        page.updateAssetsInfo({balance("A", 20000), balance("B", 50000)});
        page.updateAssetsInfo({balance("B", 60000), balance("C", 70000)});
        // A left the list and keeps the amounts of the second update.
        QCOMPARE(shown(page), QStringList({"A=2.0000 a", "B=6.0000 b", "C=7.0000 c"}));
        // One row for a name listed twice; the first record counts for rows already there.
        page.updateAssetsInfo({balance("D", 10000), balance("D", 30000), balance("C", 80000), balance("C", 90000)});
        // C takes 80000 and ignores 90000, and the new row D likewise shows 10000 as 1.0000. B is
        // not in this update and keeps 6.0000.
        QCOMPARE(shown(page), QStringList({"A=2.0000 a", "B=6.0000 b", "C=8.0000 c", "D=1.0000 d"}));
    }
};
VESK_QT_TEST(OverviewPageTests)

#include "overviewpage_tests.moc"

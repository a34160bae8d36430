/*
 * Tests what a send computes and what the send page shows, without a running node or an attached
 * wallet. Prepared transactions are filled with made-up outputs and their amounts read back; the
 * page is handed status numbers while a spy listens to its message signal; and the fee block's
 * widgets and layouts are looked up by object name in a fresh page. Both page classes select the
 * chain once, before their first test. The fee limit, the theme setting and the style sheet are
 * shared by the whole process, so a test that changes one undoes it before its checks.
 */
#include <qt/base/guithemes.h>
#include <qt/base/pelorinunits.h>
#include <qt/models/preparedtransaction.h>
#include <qt/shell/guiresources.h>
#include <qt/wallet/sendcoinsdialog.h>
#include <qt/models/walletmodel.h>

#include <consensus/chainparams.h>
#include <primitives/transaction.h>
#include <util/ui_interface.h>
#include <wallet/fees.h>

#include <test/qt/qttest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QtTest>

#include <algorithm>

namespace {

// Makes one recipient per text. Each has the coin amount 1, so a coin total equals the number of
// recipients, while an asset total depends on the texts alone.
QList<SendCoinsRecipient> Recipients(const QStringList& assetAmounts)
{
    QList<SendCoinsRecipient> list;
    for (const QString& text : assetAmounts) {
        SendCoinsRecipient rcp;
        rcp.assetAmount = text;
        rcp.amount = 1;
        list << rcp;
    }
    return list;
}

/** A transaction whose output n pays (n + 1) * 100 zells. */
void FillOutputs(PreparedTransaction& transaction, int count)
{
    CMutableTransaction tx;
    // The values all differ, so an amount read back tells which output it came from. The scripts
    // stay empty, as only the values matter here.
    for (int n = 0; n < count; ++n) tx.vout.emplace_back((n + 1) * 100, CScript());
    transaction.walletTransaction().tx = CTransaction(tx);
}

} // namespace

/** The prepared transaction's totals and the amounts it reads back from the outputs. */
class PreparedTransactionTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs the test of the same name once for each row. The outputs number one more than
    // the recipients where there is change, and the same without it.
    void amountsFromOutputsSkipTheChange_data()
    {
        QTest::addColumn<int>("recipients");
        QTest::addColumn<int>("outputs");
        QTest::addColumn<int>("changePosition");
        QTest::addColumn<QList<qint64>>("amounts");
        // The outputs pay 100, 200, 300 and 400; leaving out the 200 at position 1 gives the three
        // recipients 100, 300 and 400.
        QTest::newRow("change at 1") << 3 << 4 << 1 << QList<qint64>{100, 300, 400};
        QTest::newRow("change first") << 2 << 3 << 0 << QList<qint64>{200, 300};
        QTest::newRow("change last") << 2 << 3 << 2 << QList<qint64>{100, 200};
        // A position of -1 means no output is change, so each recipient takes the output at its
        // own index.
        QTest::newRow("no change") << 3 << 3 << -1 << QList<qint64>{100, 200, 300};
    }

    void amountsFromOutputsSkipTheChange()
    {
        QFETCH(int, recipients);
        QFETCH(int, outputs);
        QFETCH(int, changePosition);
        QFETCH(QList<qint64>, amounts);
        QStringList texts;
        // The texts only set how many recipients there are. Each starts with the amount 1, which
        // no row expects, so an amount left without an update fails the comparison.
        for (int i = 0; i < recipients; ++i) texts << "1";
        PreparedTransaction transaction(Recipients(texts));
        FillOutputs(transaction, outputs);
        transaction.updateAmountsFromOutputs(changePosition);
        QList<qint64> got;
        for (const SendCoinsRecipient& rcp : transaction.recipients()) got << rcp.amount;
        QCOMPARE(got, amounts);
    }

    void totalsInCoinsAndAssetUnits()
    {
        PreparedTransaction transaction(Recipients({"1.5", "2"}));
        // With four decimals "1.5" is 15000 units and "2" is 20000, together 35000.
        QCOMPARE(transaction.totalAmount(true, 4), CAmount(35000));
        // With no decimals "1.5" adds nothing, not a truncated 1, so the total is 2 and not 3.
        QCOMPARE(transaction.totalAmount(true, 0), CAmount(2));
        // Coins add the coin amounts, whatever the texts say.
        QCOMPARE(transaction.totalAmount(false, 0), CAmount(2));
        // Before any outputs are filled in there is no fee and no change key, yet the empty
        // transaction already has a size of 10.
        QCOMPARE(transaction.fee(), CAmount(0));
        QCOMPARE(transaction.transactionSize(), uint32_t(10));
        QVERIFY(!transaction.changeKey());
    }
};

/** What the send page tells the user for each status of a send. */
class SendStatusTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The page's address fields read the network's address format.
    void initTestCase() { SelectChainParams("regtest"); }

    void statusMessages_data()
    {
        const QString rejected =
            "The transaction was rejected! This might happen if some of the coins in your wallet were already spent, "
            "such as if you used a copy of wallet.dat and coins were spent in the copy but not marked as spent here.";
        // Copied into unsigned variables because Qt Test checks at run time that each value has
        // exactly its column's type; the bare enum value would not match. The silent rows write 0u
        // for the same reason.
        const unsigned int warn = ClientNotifier::MSG_WARNING;
        const unsigned int err = ClientNotifier::MSG_ERROR;
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::addColumn<unsigned int>("style");
        QTest::newRow("2") << 2 << "The amount to pay must be larger than 0." << warn;
        QTest::newRow("3") << 3 << "The recipient address is not valid. Please recheck." << warn;
        QTest::newRow("4") << 4 << "The amount exceeds your balance." << warn;
        // The fee in this text is the string the test passes to reportSendStatus; the page does
        // not work it out.
        QTest::newRow("5") << 5 << "The total exceeds your balance when the 0.0001 VESK transaction fee is included."
                           << warn;
        QTest::newRow("6") << 6 << "Duplicate address found: addresses should only be used once each." << warn;
        QTest::newRow("7") << 7 << "Transaction creation failed!" << err;
        QTest::newRow("8") << 8 << rejected << err;
        // The figure follows the global fee limit, which the test sets to a quarter of a coin
        // before it reports the status.
        QTest::newRow("9") << 9 << "A fee higher than 0.25000000 tVESK is considered an absurdly high fee." << warn;
        QTest::newRow("10") << 10 << "Payment request expired." << err;
        QTest::newRow("11") << 11 << "Wallet unavailable." << err;
        QTest::newRow("12") << 12 << "Invalid receiver's address." << err;
        QTest::newRow("13") << 13 << "Get asset id fail." << err;
        QTest::newRow("14") << 14 << "Invalid asset id." << err;
        QTest::newRow("15") << 15 << "Non-existent asset id." << err;
        QTest::newRow("16") << 16 << "Amount out of range." << err;
        QTest::newRow("17") << 17 << "Invalid asset amount." << err;
        QTest::newRow("18") << 18 << "Invalid locked month (min: 0, max: 120)." << err;
        QTest::newRow("19") << 19 << "Invalid remarks." << err;
        QTest::newRow("20") << 20 << "Please enter the wallet passphrase with walletpassphrase first." << err;
        QTest::newRow("21") << 21 << "Peer-to-peer functionality missing or disabled." << err;
        QTest::newRow("22") << 22 << "Insufficient " + PelorinUnits::name(PelorinUnits::VESK) + " funds." << err;
        QTest::newRow("23") << 23 << "Insufficient asset funds." << err;
        QTest::newRow("24") << 24 << "This asset transaction create fail!" << err;
        QTest::newRow("25") << 25 << rejected << err;
        QTest::newRow("26") << 26 << "The transaction was rejected! The transaction (partial) amount has been sealed."
                            << err;
        // Numbers on both sides of the range that has texts, 27 being the first one past its end.
        // The empty text marks a row that expects no message.
        for (int silent : {0, 1, -1, -7, 27, 100})
            QTest::newRow(qPrintable(QString("silent %1").arg(silent))) << silent << QString() << 0u;
    }

    void statusMessages()
    {
        QFETCH(int, status);
        QFETCH(QString, text);
        QFETCH(unsigned int, style);
        const CAmount previousLimit = g_nMaxTxFeeLimit.load();
        g_nMaxTxFeeLimit = ZELLS_PER_COIN / 4;
        SendCoinsDialog page(nullptr);
        // The spy records only what is emitted after it is connected, so it has to exist before
        // the status is reported.
        QSignalSpy spy(&page, &SendCoinsDialog::message);
        page.reportSendStatus(status, "0.0001 VESK");
        // Put back before the checks: a failing QCOMPARE returns from the function at once and
        // would leave the changed limit to later tests.
        g_nMaxTxFeeLimit = previousLimit;
        if (text.isEmpty()) {
            // No signal at all may come, not even one with an empty text.
            QCOMPARE(spy.count(), 0);
            return;
        }
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QString("Send Coins"));
        QCOMPARE(spy.at(0).at(1).toString(), text);
        QCOMPARE(spy.at(0).at(2).toUInt(), style);
    }

    // The pool's reason follows the texts of a refused commit, and only theirs.
    void commitRefusalCarriesThePoolsReason()
    {
        const QString reason = "code 64: too-long-mempool-chain";
        // Status 7 is the counterexample, a transaction that could not be created and so never
        // reached the pool. None of these four texts names the fee, so an empty string is passed
        // for it.
        for (int status : {7, 8, 25, 26}) {
            SendCoinsDialog page(nullptr);
            QSignalSpy spy(&page, &SendCoinsDialog::message);
            page.reportSendStatus(status, QString(), reason);
            QCOMPARE(spy.count(), 1);
            // One comparison covers both outcomes: the reason in brackets must end the text for 8,
            // 25 and 26, and must be absent for 7.
            QCOMPARE(spy.at(0).at(1).toString().endsWith(" (" + reason + ")"), status != 7);
        }
    }
};

/** The fee block of the send page's form: its columns, its named layouts, its least width. */
class SendFeeBlockTests : public QObject
{
    Q_OBJECT

    static QLayoutItem* gridItem(QGridLayout* grid, int row, int column)
    {
        // Compares the cell in which each item starts, so an item spanning several cells is found
        // only at its top left one. The spans are fetched because getItemPosition requires them.
        for (int i = 0; i < grid->count(); ++i) {
            int r, c, rs, cs;
            grid->getItemPosition(i, &r, &c, &rs, &cs);
            if (r == row && c == column) return grid->itemAt(i);
        }
        return nullptr;
    }
    /** The widgets a layout holds, its nested layouts' included, in order. */
    static QStringList names(QLayout* layout)
    {
        QStringList found;
        // A null layout gives an empty list, so a layout that findChild did not find fails the
        // caller's comparison and does not crash the test. Spacers are neither widget nor layout
        // and add nothing.
        for (int i = 0; layout && i < layout->count(); ++i) {
            QLayoutItem* item = layout->itemAt(i);
            if (item->widget()) found << item->widget()->objectName();
            if (item->layout()) found << names(item->layout());
        }
        return found;
    }

    /** The darkest grey of the image's right part (the text, beside the indicator). */
    static int darkestText(const QImage& image)
    {
        int darkest = 255;
        for (int y = 0; y < image.height(); ++y) {
            // The minimum is taken, not an average, because letters cover few pixels and the
            // background would outweigh them.
            for (int x = image.width() / 3; x < image.width(); ++x) darkest = std::min(darkest, qGray(image.pixel(x, y)));
        }
        return darkest;
    }

private Q_SLOTS:
    void initTestCase()
    {
        SelectChainParams("regtest");
        RegisterGuiResources();
    }

    // "total at least" is off until inputs are chosen, and under each theme it looks off: the
    // sheet's one text colour for every widget would show it as on.
    void disabledFeeChoiceLooksDisabled_data()
    {
        QTest::addColumn<QString>("theme");
        for (const QString& theme : GUIUtil::styledThemeNames()) QTest::newRow(qPrintable(theme)) << theme;
    }
    void disabledFeeChoiceLooksDisabled()
    {
        QFETCH(QString, theme);
        QSettings().setValue("theme", theme);
        // The loader takes no argument, so the theme has to be in the settings before this call.
        qApp->setStyleSheet(GUIUtil::loadThemeStyleSheet());
        SendCoinsDialog page(nullptr);
        auto* atLeast = page.findChild<QRadioButton*>("radioCustomAtLeast");
        atLeast->setEnabled(false);
        // grab() renders the widget into a pixmap, so the page need not be shown.
        const int off = darkestText(atLeast->grab().toImage());
        atLeast->setEnabled(true);
        const int on = darkestText(atLeast->grab().toImage());
        // Cleared before the check, which returns on failure and would otherwise leave this theme
        // to the tests that follow.
        qApp->setStyleSheet(QString());
        QSettings().remove("theme");
        // The disabled text must be paler by more than 60 of the 255 grey levels. Greys of 160
        // when off and 60 when on differ by 100 and pass; one colour for both states gives 0 and
        // fails.
        QVERIFY2(off - on > 60, qPrintable(QString("text grey %1 when off, %2 when on").arg(off).arg(on)));
    }

    void columnsAndLayouts()
    {
        SendCoinsDialog page(nullptr);
        auto* grid = page.findChild<QGridLayout*>("gridLayoutFee");
        QVERIFY(grid);
        QCOMPARE(grid->horizontalSpacing(), 10);
        QCOMPARE(grid->verticalSpacing(), 4);
        // The choices in the first column, what each sets in the second.
        const struct {
            int row, column;
            const char* layout;
            QStringList widgets;
        } cells[] = {
            {0, 0, "verticalLayoutFee4", {"radioSmartFee"}},
            {0, 1, "verticalLayoutFee3",
             {"labelSmartFee", "labelFeeEstimation", "labelSmartFee2", "labelSmartFee3", "sliderSmartFee",
              "labelSmartFeeNormal", "labelSmartFeeFast"}},
            {1, 0, "verticalLayoutFee9", {"radioCustomFee"}},
            {1, 1, "verticalLayoutFee8",
             {"radioCustomPerKilobyte", "radioCustomAtLeast", "customFee", "checkBoxMinimumFee", "labelMinFeeWarning"}},
        };
        for (const auto& cell : cells) {
            QLayoutItem* item = gridItem(grid, cell.row, cell.column);
            // Also guards the lines below, which use the item's layout without asking again. The
            // layout's name is the failure message, to show which cell is wrong.
            QVERIFY2(item && item->layout(), cell.layout);
            QCOMPARE(item->layout()->objectName(), QString(cell.layout));
            QCOMPARE(names(item->layout()), cell.widgets);
        }
        QCOMPARE(names(page.findChild<QLayout*>("horizontalLayoutFee1")),
                 QStringList({"labelFeeHeadline", "labelFeeMinimized", "buttonChooseFee", "buttonMinimizeFee"}));
        QCOMPARE(names(page.findChild<QLayout*>("horizontalLayoutFee5")), QStringList({"checkBoxFreeTx", "labelFreeTx"}));
        // Under the choices, the zero-fee row, in the selection frame's own layout.
        auto* selection = page.findChild<QLayout*>("verticalLayoutFee12");
        // The count is checked first because itemAt returns null past the end and the next lines
        // dereference items 0 and 1.
        QVERIFY(selection && selection->count() >= 2);
        QCOMPARE(selection->itemAt(0)->layout(), static_cast<QLayout*>(grid));
        QCOMPARE(selection->itemAt(1)->layout()->objectName(), QString("horizontalLayoutFee5"));
        auto* slider = page.findChild<QSlider*>("sliderSmartFee");
        QCOMPARE(slider->minimum(), 0);
        // The slider has 25 positions. The fee estimate test reads a position as a target of 25
        // minus it: 24 asks for one block, 0 for 25.
        QCOMPARE(slider->maximum(), 24);
        QCOMPARE(slider->pageStep(), 1);
        // The block's content is never narrower than 800 pixels while it shows.
        auto* frame = page.findChild<QFrame*>("frameFee");
        // The size hint is asked, not the width, because the page has never been shown and its
        // frame may not have its final size.
        QVERIFY(frame->minimumSizeHint().width() >= 800);
        QCOMPARE(frame->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
        // The tooltips, the two custom-fee ones differing only in the mode's name.
        const QString perKilobyte = page.findChild<QRadioButton*>("radioCustomPerKilobyte")->toolTip();
        // Makes sure the quoted mode name is in the text; without it the replacement below would
        // change nothing and the comparison would prove little.
        QVERIFY(perKilobyte.contains("while \"at least\" pays 1000 zells"));
        QCOMPARE(page.findChild<QRadioButton*>("radioCustomAtLeast")->toolTip(),
                 QString(perKilobyte).replace("\"at least\"", "\"total at least\""));
        QCOMPARE(page.findChild<QLabel*>("labelMinFeeWarning")->toolTip(),
                 page.findChild<QCheckBox*>("checkBoxMinimumFee")->toolTip());
        QCOMPARE(page.findChild<QPushButton*>("buttonMinimizeFee")->toolTip(), QString("collapse fee-settings"));
    }
};

// These classes declare Q_OBJECT in a source file, not a header, so the moc output has to be
// included at the end, after their definitions.
VESK_QT_TEST(PreparedTransactionTests)
VESK_QT_TEST(SendStatusTests)
VESK_QT_TEST(SendFeeBlockTests)

#include "sendcoins_tests.moc"

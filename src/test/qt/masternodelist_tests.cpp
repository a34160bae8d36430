#include <qt/wallet/masternodelist.h>

#include <consensus/chainparams.h>
#include <masternode/mnconf.h>
#include <masternode/mnman.h>
#include <masternode/sync.h>
#include <net/net.h>
#include <net/netbase.h>
#include <util/strencodings.h>
#include <util/time.h>

#include <test/buildpaths.h>
#include <test/qt/qttest.h>
#include <test/qt/walletdialogs.h>

#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

#include <memory>

namespace {

// The generator point's compressed key, and its address on regtest.
const char* KEY_HEX = "0279BE667EF9DCBBAC55A06295CE870B07029BFCDB2DCE28D959F2815B16F81798";
const QString KEY_ADDRESS = "yWziQMcwmKjRdzi7eWjwiQX8EjWcd6dSg6";
constexpr int64_t NOW = 1798000000;
const std::string TXID(64, 'a');

COutPoint Outpoint(uint32_t n)
{
    uint256 txid;
    txid.SetHexString(TXID);
    return COutPoint(txid, n);
}

CMasternode Entry(uint32_t n, int state, int64_t sigTime, int64_t pingTime)
{
    CMasternode mn;
    mn.vin = CTxIn(Outpoint(n));
    mn.addr = ParseEndpointNumeric("10.0.0." + std::to_string(n + 1), 15555);
    const std::vector<unsigned char> key = DecodeHexString(KEY_HEX);
    mn.pubKeyCollateralAddress.Set(key.begin(), key.end());
    mn.nProtocolVersion = 70210;
    mn.nState = state;
    mn.sigTime = sigTime;
    mn.lastPing.vin = mn.vin;
    mn.lastPing.sigTime = pingTime;
    mn.fTestEntry = true;
    return mn;
}

QStringList RowTexts(const QTableWidget& table, int row)
{
    QStringList texts;
    for (int column = 0; column < table.columnCount(); ++column)
        texts << (table.item(row, column) ? table.item(row, column)->text() : QString("<none>"));
    return texts;
}

QStringList Headers(const QTableWidget& table)
{
    QStringList texts;
    for (int column = 0; column < table.columnCount(); ++column) texts << table.horizontalHeaderItem(column)->text();
    return texts;
}

/** The texts the label showed as it was painted. */
class PaintedTexts : public QObject
{
public:
    explicit PaintedTexts(QLabel* labelIn) : label(labelIn) { label->installEventFilter(this); }
    QStringList texts;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == label && event->type() == QEvent::Paint && (texts.isEmpty() || texts.last() != label->text()))
            texts << label->text();
        return false;
    }

private:
    QLabel* label;
};

void SaveScreen(QWidget& widget, const QString& name)
{
    const QString dir = QString(TEST_BUILD_DIR) + "/gui-screens";
    QVERIFY(QDir().mkpath(dir));
    QVERIFY(widget.grab().save(dir + "/" + name));
}

} // namespace

/**
 * The masternode page on a list and a masternode.conf the test sets: the form, both tables' texts,
 * the filter and the two throttled refreshes on a mocked clock, and the starts that need no node.
 */
class MasternodeListTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<MasternodeList> page;

    QTableWidget* own() const { return Find<QTableWidget>(*page, "tableWidgetMyMasternodes"); }
    QTableWidget* network() const { return Find<QTableWidget>(*page, "tableWidgetMasternodes"); }
    QString count() const { return Find<QLabel>(*page, "countLabel")->text(); }
    QString seconds() const { return Find<QLabel>(*page, "secondsLabel")->text(); }

    void freshPage()
    {
        page.reset(new MasternodeList(nullptr));
        page->resize(1100, 400);
    }

private Q_SLOTS:
    void initTestCase()
    {
        SelectChainParams("regtest");
        SetMockedTime(NOW);
    }

    void init()
    {
        masternodeConfFile.Clear();
        mnodeman.ClearList();
        SetMockedTime(NOW);
    }

    void cleanup() { page.reset(); }

    void cleanupTestCase()
    {
        masternodeConfFile.Clear();
        mnodeman.ClearList();
        SetMockedTime(0);
    }

    void formAfterConstruction()
    {
        freshPage();
        auto* tabs = Find<QTabWidget>(*page, "tabWidget");
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(tabs->currentIndex(), 0);
        QCOMPARE(tabs->tabText(0), QString("My Masternodes"));
        QCOMPARE(tabs->tabText(1), QString("All Masternodes"));
        QCOMPARE(Headers(*own()), QStringList({"Alias", "Address", "Protocol", "Status", "Active", "Last Seen", "Payee"}));
        QCOMPARE(Headers(*network()), QStringList({"Address", "Protocol", "Status", "Active", "Last Seen", "Payee"}));
        QCOMPARE(own()->rowCount(), 0);
        QCOMPARE(network()->rowCount(), 0);
        for (QTableWidget* table : {own(), network()}) {
            QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
            QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectRows);
            QVERIFY(table->isSortingEnabled());
            QVERIFY(table->horizontalHeader()->stretchLastSection());
            QCOMPARE(table->styleSheet(), QString("font-size:12px"));
        }
        QCOMPARE(own()->selectionMode(), QAbstractItemView::SingleSelection);
        QCOMPARE(own()->minimumWidth(), 695);
        QCOMPARE(own()->columnWidth(0), 100);
        QCOMPARE(network()->columnWidth(0), 200);
        const std::pair<const char*, const char*> buttons[] = {{"startButton", "S&tart alias"},
                                                               {"startAllButton", "Start &all"},
                                                               {"startMissingButton", "Start &MISSING"},
                                                               {"UpdateButton", "&Update status"}};
        for (const auto& button : buttons) QCOMPARE(Find<QPushButton>(*page, button.first)->text(), QString(button.second));
        QCOMPARE(Find<QLineEdit>(*page, "filterLineEdit")->toolTip(), QString("Filter masternode list"));
        QVERIFY(Find<QLabel>(*page, "updateNote")->text().contains("you still do not see \"ENABLED\" in \"Status\" field."));

        // Disabled until a row is chosen, and never disabled again.
        auto* start = Find<QPushButton>(*page, "startButton");
        QVERIFY(!start->isEnabled());
        masternodeConfFile.AddEntry("mn1", "10.0.0.1:15555", "key", TXID, "0");
        page->updateMyNodeList(true);
        own()->selectRow(0);
        QVERIFY(start->isEnabled());
        own()->clearSelection();
        QVERIFY(start->isEnabled());
    }

    void ownTableFoundMissingAndSkipped()
    {
        mnodeman.Add(Entry(0, CMasternodeInfo::MASTERNODE_ENABLED, NOW - 3661, NOW));
        masternodeConfFile.AddEntry("known", "10.9.9.9:15555", "key", TXID, "0");
        masternodeConfFile.AddEntry("absent", "10.0.0.7:15555", "key", TXID, "7");
        masternodeConfFile.AddEntry("unreadable", "10.0.0.8:15555", "key", TXID, "x");
        freshPage();
        page->updateMyNodeList(true);
        QCOMPARE(own()->rowCount(), 2);
        own()->sortItems(0, Qt::AscendingOrder);
        const QString lastSeen =
            QString::fromStdString(FormatDateTime("%Y-%m-%d %H:%M", NOW + MasternodeList::LocalUtcOffset()));
        QCOMPARE(RowTexts(*own(), 0), QStringList({"absent", "10.0.0.7:15555", "-1", "MISSING", "00m:00s",
                                                  "1970-01-01 00:00", ""}));
        // Found: the list's address, not the file's.
        QCOMPARE(RowTexts(*own(), 1), QStringList({"known", "10.0.0.1:15555", "70210", "ENABLED", "01h:01m:01s",
                                                  lastSeen, KEY_ADDRESS}));
    }

    void duplicateAliasSharesOneRow()
    {
        mnodeman.Add(Entry(0, CMasternodeInfo::MASTERNODE_ENABLED, NOW - 60, NOW));
        masternodeConfFile.AddEntry("twice", "10.0.0.1:15555", "key", TXID, "0");
        masternodeConfFile.AddEntry("twice", "10.0.0.5:15555", "key", TXID, "5");
        freshPage();
        page->updateMyNodeList(true);
        QCOMPARE(own()->rowCount(), 1);
        QCOMPARE(own()->item(0, 3)->text(), QString("MISSING"));
        QCOMPARE(own()->item(0, 1)->text(), QString("10.0.0.5:15555"));
    }

    void networkRowTexts_data()
    {
        QTest::addColumn<int64_t>("active");
        QTest::addColumn<int64_t>("offset");
        QTest::addColumn<QString>("duration");
        QTest::addColumn<QString>("lastSeen");
        QTest::newRow("seconds") << int64_t(59) << int64_t(0) << "00m:59s" << "2026-12-23 04:26";
        QTest::newRow("hours") << int64_t(3661) << int64_t(3600) << "01h:01m:01s" << "2026-12-23 05:26";
        QTest::newRow("days") << int64_t(90061) << int64_t(-7200) << "1d 01h:01m:01s" << "2026-12-23 02:26";
    }

    void networkRowTexts()
    {
        QFETCH(int64_t, active);
        QFETCH(int64_t, offset);
        QFETCH(QString, duration);
        QFETCH(QString, lastSeen);
        const CMasternode mn = Entry(3, CMasternodeInfo::MASTERNODE_EXPIRED, NOW - active, NOW);
        QCOMPARE(MasternodeList::NetworkRowTexts(mn, offset),
                 QStringList({"10.0.0.4:15555", "70210", "EXPIRED", duration, lastSeen, KEY_ADDRESS}));
    }

    void filterIsCaseSensitiveAndSpansColumns_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("rows");
        QTest::newRow("none") << QString() << 5;
        QTest::newRow("status") << "ENABLED" << 3;
        QTest::newRow("lower case") << "enabled" << 0;
        // The end of the status, the joining blank and the start of the duration.
        QTest::newRow("across columns") << "EXPIRED 00m" << 2;
        QTest::newRow("no match") << "nothing like this" << 0;
    }

    void filterIsCaseSensitiveAndSpansColumns()
    {
        QFETCH(QString, filter);
        QFETCH(int, rows);
        for (uint32_t n = 0; n < 5; ++n) {
            const int state = n % 2 ? CMasternodeInfo::MASTERNODE_EXPIRED : CMasternodeInfo::MASTERNODE_ENABLED;
            mnodeman.Add(Entry(n, state, NOW - 30, NOW));
        }
        freshPage();
        Find<QLineEdit>(*page, "filterLineEdit")->setText(filter);
        SetMockedTime(NOW + MasternodeList::NETWORK_LIST_REFRESH_SECONDS);
        page->updateNodeList();
        QCOMPARE(count(), QString::number(rows));
        QCOMPARE(network()->rowCount(), rows);
        for (int row = 0; row < rows; ++row) QVERIFY(RowTexts(*network(), row).join(' ').contains(filter));
    }

    void refreshesFollowTheirThrottles()
    {
        for (uint32_t n = 0; n < 4; ++n) {
            const int state = n < 3 ? CMasternodeInfo::MASTERNODE_ENABLED : CMasternodeInfo::MASTERNODE_EXPIRED;
            mnodeman.Add(Entry(n, state, NOW - 30, NOW));
        }
        freshPage();
        Find<QTabWidget>(*page, "tabWidget")->setCurrentIndex(1);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        PaintedTexts painted(Find<QLabel>(*page, "countLabel"));

        // The network table waits 15 s from construction, then every 15 s.
        SetMockedTime(NOW + 14);
        page->updateNodeList();
        QCOMPARE(network()->rowCount(), 0);
        QCOMPARE(count(), QString("0"));
        SetMockedTime(NOW + 15);
        page->updateNodeList();
        QCOMPARE(network()->rowCount(), 4);
        QCOMPARE(count(), QString("4"));
        QVERIFY2(painted.texts.contains("Updating..."), qPrintable(painted.texts.join('|')));

        // A filter counts its 3 s down, each change starting again, then the filtered rebuild.
        Find<QLineEdit>(*page, "filterLineEdit")->setText("ENABLE");
        QCOMPARE(count(), QString("Please wait... 3"));
        SetMockedTime(NOW + 16);
        page->updateNodeList();
        QCOMPARE(count(), QString("Please wait... 2"));
        Find<QLineEdit>(*page, "filterLineEdit")->setText("ENABLED");
        SetMockedTime(NOW + 17);
        page->updateNodeList();
        QCOMPARE(count(), QString("Please wait... 2"));
        SetMockedTime(NOW + 18);
        page->updateNodeList();
        QCOMPARE(count(), QString("Please wait... 1"));
        QCOMPARE(network()->rowCount(), 4);
        painted.texts.clear();
        SetMockedTime(NOW + 19);
        page->updateNodeList();
        QCOMPARE(count(), QString("3"));
        QVERIFY2(painted.texts.contains("Updating..."), qPrintable(painted.texts.join('|')));
        // The rebuild restarted the 15 s.
        mnodeman.Add(Entry(9, CMasternodeInfo::MASTERNODE_ENABLED, NOW - 30, NOW));
        SetMockedTime(NOW + 33);
        page->updateNodeList();
        QCOMPARE(network()->rowCount(), 3);
        SetMockedTime(NOW + 34);
        page->updateNodeList();
        QCOMPARE(network()->rowCount(), 4);
    }

    void ownTableCountsDownItsMinute()
    {
        // Not shown, so no event loop runs the timer: each tick is the test's.
        freshPage();
        masternodeConfFile.AddEntry("mn1", "10.0.0.1:15555", "key", TXID, "0");
        page->updateMyNodeList();
        QCOMPARE(own()->rowCount(), 1);
        QCOMPARE(seconds(), QString("0"));
        masternodeConfFile.AddEntry("mn2", "10.0.0.2:15555", "key", TXID, "1");
        SetMockedTime(NOW + 1);
        page->updateMyNodeList();
        QCOMPARE(seconds(), QString("59"));
        QCOMPARE(own()->rowCount(), 1);
        QTest::mouseClick(Find<QPushButton>(*page, "UpdateButton"), Qt::LeftButton);
        QCOMPARE(own()->rowCount(), 2);
        QCOMPARE(seconds(), QString("0"));
        SetMockedTime(NOW + 60);
        page->updateMyNodeList();
        QCOMPARE(seconds(), QString("1"));
        SetMockedTime(NOW + 61);
        page->updateMyNodeList();
        QCOMPARE(seconds(), QString("0"));
    }

    void startsWithoutANode()
    {
        masternodeConfFile.AddEntry("mn1", "10.0.0.1:15555", "key", TXID, "0");
        freshPage();
        page->updateMyNodeList(true);
        own()->selectRow(0);

        // Cancelled: nothing is built and the table is not written again.
        {
            SetMockedTime(NOW + 10);
            ModalScript script;
            QString question;
            script.then(ModalScript::answerBox("Confirm masternode start", &question, "Cancel"));
            QTest::mouseClick(Find<QPushButton>(*page, "startButton"), Qt::LeftButton);
            QVERIFY(script.finished());
            QVERIFY2(script.unexpected.isEmpty(), qPrintable(script.unexpected.join('\n')));
            QCOMPARE(question, QString("Are you sure you want to start masternode mn1?"));
            page->updateMyNodeList();
            QCOMPARE(seconds(), QString("50"));
        }
        // The node's sync has not even begun: the announcement is refused with its reason.
        {
            ModalScript script;
            QString result;
            script.then(ModalScript::answerBox("Confirm masternode start", nullptr, "Yes"));
            script.then(ModalScript::answerBox("", &result));
            QTest::mouseClick(Find<QPushButton>(*page, "startButton"), Qt::LeftButton);
            QVERIFY(script.finished());
            QVERIFY2(script.unexpected.isEmpty(), qPrintable(script.unexpected.join('\n')));
            QCOMPARE(result, QString("<center>Alias: mn1<br>Failed to start masternode.<br>Error:Sync in progress. "
                                     "Must wait until sync is complete to start Masternode</center>"));
            QVERIFY(!mnodeman.HasMasternode(Outpoint(0)));
        }
        // Every entry fails here, each with its reason.
        {
            ModalScript script;
            QString summary;
            script.then(ModalScript::answerBox("Confirm all masternodes start", nullptr, "Yes"));
            script.then(ModalScript::answerBox("masternodes", &summary, "Ok"));
            QTest::mouseClick(Find<QPushButton>(*page, "startAllButton"), Qt::LeftButton);
            QVERIFY(script.finished());
            QVERIFY2(script.unexpected.isEmpty(), qPrintable(script.unexpected.join('\n')));
            QCOMPARE(summary, QString("Successfully started 0 masternodes, failed to start 1, total 1\nFailed to start "
                                      "mn1. Error: Sync in progress. Must wait until sync is complete to start "
                                      "Masternode"));
        }
    }

    void startMissingWaitsForTheListStage()
    {
        mnodeman.Add(Entry(0, CMasternodeInfo::MASTERNODE_ENABLED, NOW - 60, NOW));
        masternodeConfFile.AddEntry("listed", "10.0.0.1:15555", "key", TXID, "0");
        masternodeConfFile.AddEntry("unlisted", "10.0.0.2:15555", "key", TXID, "1");
        freshPage();
        CConnman connman;
        g_masternodeSync.ResetForTesting();
        // Up to the list stage, then on to the payments stage.
        for (int stage : {MASTERNODE_SYNC_INITIAL, MASTERNODE_SYNC_WAITING, MASTERNODE_SYNC_LIST}) {
            QCOMPARE(g_masternodeSync.GetAssetID(), stage);
            ModalScript script;
            QString refusal;
            script.then(ModalScript::answerBox("Command is not available right now", &refusal, "Yes"));
            QTest::mouseClick(Find<QPushButton>(*page, "startMissingButton"), Qt::LeftButton);
            QVERIFY(script.finished());
            QVERIFY2(script.unexpected.isEmpty(), qPrintable(script.unexpected.join('\n')));
            QCOMPARE(refusal, QString("You can't use this command until masternode list is synced"));
            g_masternodeSync.SwitchToNextAsset(connman);
        }
        QCOMPARE(g_masternodeSync.GetAssetID(), MASTERNODE_SYNC_MNW);
        ModalScript script;
        QString summary;
        script.then(ModalScript::answerBox("Confirm missing masternodes start", nullptr, "Yes"));
        script.then(ModalScript::answerBox("masternodes", &summary, "Ok"));
        QTest::mouseClick(Find<QPushButton>(*page, "startMissingButton"), Qt::LeftButton);
        g_masternodeSync.ResetForTesting();
        QVERIFY(script.finished());
        QVERIFY2(script.unexpected.isEmpty(), qPrintable(script.unexpected.join('\n')));
        // Only the unlisted entry was tried (and refused: the sync is not at its end).
        QCOMPARE(summary, QString("Successfully started 0 masternodes, failed to start 1, total 1\nFailed to start "
                                  "unlisted. Error: Sync in progress. Must wait until sync is complete to start "
                                  "Masternode"));
    }

    void pictures()
    {
        const int states[] = {CMasternodeInfo::MASTERNODE_ENABLED, CMasternodeInfo::MASTERNODE_ENABLED,
                              CMasternodeInfo::MASTERNODE_PRE_ENABLED, CMasternodeInfo::MASTERNODE_EXPIRED,
                              CMasternodeInfo::MASTERNODE_ENABLED};
        for (uint32_t n = 0; n < 5; ++n) mnodeman.Add(Entry(n, states[n], NOW - 3600 * n - 125, NOW - 60 * n));
        masternodeConfFile.AddEntry("mn1", "10.0.0.1:15555", "key", TXID, "0");
        masternodeConfFile.AddEntry("mn2", "10.0.0.2:15555", "key", TXID, "1");
        masternodeConfFile.AddEntry("mn3", "10.0.0.9:15555", "key", TXID, "8");
        freshPage();
        page->show();
        page->updateMyNodeList(true);
        SaveScreen(*page, "masternodes-own.png");
        SetMockedTime(NOW + 15);
        page->updateNodeList();
        QCOMPARE(network()->rowCount(), 5);
        Find<QTabWidget>(*page, "tabWidget")->setCurrentIndex(1);
        SaveScreen(*page, "masternodes-all.png");
    }
};

VESK_QT_TEST(MasternodeListTests)

#include "masternodelist_tests.moc"

/*
 * Runs a real main window on a regtest node's wallet and checks that pages, balances, notices,
 * backup and progress dialog follow what the node does. Commands go to the node in this process or
 * to a second peer; the wallet's threads and signals carry the results to the models and view,
 * where the slots read them back from labels, spies and a recording notifier. Qt Test runs the
 * slots in the order they are declared, and they build on each other: the first adds the default
 * view, the balance slot starts the peer and the recorder, and later ones use that chain and
 * history. The slot that detaches the updater has to stay last, as nothing connects it again.
 */
#include <qt/models/addresstablemodel.h>
#include <qt/models/rpcconsole.h>
#include <qt/models/clientmodel.h>
#include <qt/shell/guiresources.h>
#include <qt/shell/networkstyle.h>
#include <qt/shell/notificator.h>
#include <qt/base/optionsmodel.h>
#include <qt/wallet/overviewpage.h>
#include <qt/base/pelorinunits.h>
#include <qt/shell/pelorinwindow.h>
#include <qt/base/platformstyle.h>
#include <qt/wallet/transactionfilterproxy.h>
#include <qt/models/transactiontablemodel.h>
#include <qt/wallet/transactionview.h>
#include <qt/wallet/txviewdelegate.h>
#include <qt/models/updatetransaction.h>
#include <qt/shell/walletframe.h>
#include <qt/models/walletmodel.h>
#include <qt/shell/walletview.h>

#include <masternode/sync.h>
#include <util/strencodings.h>
#include <wallet/wallet.h>

#include <test/buildpaths.h>
#include <test/qt/guitestnode.h>
#include <test/qt/qttest.h>
#include <test/qt/walletdialogs.h>
#include <test/qt/walletwindowfixture.h>
#include <test/qt/windowlanguage.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// Two minutes, as an upper bound for waits on mining, on the peer and on the wallet's threads.
constexpr int WAIT_MS = 120000;


// Turns a decimal amount into an integer with eight decimal places, so "1.5" gives 150000000. Text
// that does not parse gives -1, which cannot be mistaken for a zero balance.
CAmount Zells(const QString& text)
{
    int64_t amount = -1;
    if (!ParseFixedPoint(text.toStdString(), 8, &amount)) return -1;
    return amount;
}

// Global because a Qt message handler is a plain function and cannot capture a list from the slot
// that installs it.
QStringList g_connectWarnings;

// Does not pass messages on, so whatever else is logged while it is installed is lost. Keep it
// installed around a single call only.
void CatchConnectWarnings(QtMsgType, const QMessageLogContext&, const QString& text)
{
    // Qt starts the warning for a failed connection by name with this prefix.
    if (text.startsWith("QObject::connect")) g_connectWarnings << text;
}

/** Keeps the balloons the window would show. */
class NoticeRecorder : public Notificator
{
public:
    // Takes the arguments of the base class but fixes the program name, so recorded titles begin
    // the same way in each slot.
    NoticeRecorder(QSystemTrayIcon* tray, QWidget* parent, bool balloons = true)
        : Notificator("Vesk-Qt", tray, parent, balloons)
    {
    }
    // Grows in step with texts: entry i of both lists belongs to the same notice.
    QStringList titles;
    QStringList texts;

protected:
    // As on a desktop whose tray shows the icon.
    bool trayAvailable() const override { return true; }
    // Stores the notice instead of showing it; the icon and the display time are dropped.
    void showTrayMessage(const QString& title, const QString& text, QSystemTrayIcon::MessageIcon, int) override
    {
        titles << title;
        texts << text;
    }
};

// The button holds a caption, a line break and the amount. Section 1 runs from the first break to
// the end, so "Available\n1.00 VESK" gives "1.00 VESK", and a text without a break gives an empty
// string.
QString BalanceOf(const QToolButton* button)
{
    return button->text().section('\n', 1);
}

} // namespace

/** The wallet frame and view in the main window, on a regtest node's wallet with a peer. */
class WalletFrameNodeTests : public QObject
{
    Q_OBJECT

    GuiTestNode node;
    WalletWindowFixture fixture;
    // These references are bound to the fixture's members before setUp() fills them, so they see
    // the later values. Members are initialised in declaration order, which is why the fixture has
    // to be declared above them.
    std::unique_ptr<PelorinGUI>& window = fixture.window;
    OptionsModel*& options = fixture.options;
    ClientModel*& clientModel = fixture.clientModel;
    WalletModel*& walletModel = fixture.walletModel;
    // Null until balancesAndRecentTransactions makes it.
    std::unique_ptr<GuiTestPeer> peer;
    // Set by balancesAndRecentTransactions once the history is loaded; the rescan slot measures
    // its notices from the count already held here.
    NoticeRecorder* recorder = nullptr;

    QString run(const QStringList& args) { return CliOrWarn(node, args); }

    // Output that is not a JSON object gives an empty object, so a failed command shows up as
    // missing fields in the checks that follow.
    QJsonObject runObject(const QStringList& args) { return QJsonDocument::fromJson(run(args).toUtf8()).object(); }


    // The view is looked up by name on each call rather than kept, since it exists only after the
    // first slot has added it.
    WalletFrame* frame() const { return window->wallets(); }
    WalletView* view() const { return frame()->walletView(PelorinGUI::DEFAULT_WALLET); }
    // Reads the label in the main window, not in the view, so it also proves that the window was
    // told of the page change.
    QString pageTitle() const { return Find<QLabel>(*window, "pageTitle")->text(); }

private Q_SLOTS:
    void initTestCase()
    {
        // Settings outlive the process. A value left by an earlier run would give the default view
        // a ninth page and break the count of eight in the first slot.
        QSettings().remove("fShowMasternodesTab");
        QVERIFY2(node.start(), node.error().c_str());
        // A failed check here makes Qt Test skip the other slots, so they may rely on the node and
        // its wallet.
        QVERIFY(pwalletMain);
        fixture.setUp();
    }

    void cleanupTestCase()
    {
        // The peer goes before the window and the models are torn down. Resetting a null pointer
        // does nothing, so this also holds when no slot got as far as making one.
        peer.reset();
        fixture.tearDown(node);
    }

    void frameBeforeAndAfterTheWallet()
    {
        // Before any wallet is added the stack shows just a label. Asking for a page in that state
        // must change nothing, which the title still reading "Overview" proves.
        QStackedWidget* stack = frame()->stack();
        auto* empty = qobject_cast<QLabel*>(stack->currentWidget());
        QVERIFY(empty);
        QCOMPARE(empty->text(), QString("No wallet has been loaded."));
        QCOMPARE(empty->alignment(), Qt::AlignCenter);
        QVERIFY(!frame()->shownWalletView());
        frame()->gotoHistoryPage();
        QCOMPARE(pageTitle(), QString("Overview"));

        // Without a client model no view is made.
        QVERIFY(!window->addWalletView(PelorinGUI::DEFAULT_WALLET, walletModel));
        // From here on the same call that was refused above succeeds.
        window->attachClientModel(clientModel);
        // The view reaches the window's slots by name: a name that does not match is only a warning.
        g_connectWarnings.clear();
        // The handler counts for the whole process, so the old one is kept and put back straight
        // after the call.
        const QtMessageHandler previous = qInstallMessageHandler(CatchConnectWarnings);
        // The result is checked only after the old handler is back: a failing QVERIFY returns from
        // the slot at once and would leave the catcher installed.
        const bool added = window->addWalletView(PelorinGUI::DEFAULT_WALLET, walletModel);
        qInstallMessageHandler(previous);
        QVERIFY(added);
        QVERIFY2(g_connectWarnings.isEmpty(), qPrintable(g_connectWarnings.join('\n')));
        // A name can be added once. The refused second call must leave no extra widget behind, so
        // the stack holds two: the label and the view.
        QVERIFY(!window->addWalletView(PelorinGUI::DEFAULT_WALLET, walletModel));
        QCOMPARE(stack->count(), 2);
        // Adding a view does not show it; the label stays in front until showWalletView is given a
        // known name.
        QCOMPARE(stack->currentWidget(), static_cast<QWidget*>(empty));
        QVERIFY(!window->showWalletView("other"));
        QVERIFY(window->showWalletView(PelorinGUI::DEFAULT_WALLET));
        QCOMPARE(frame()->shownWalletView(), view());

        WalletView* shown = view();
        QCOMPARE(shown->count(), 8);
        QCOMPARE(shown->currentWidget(), static_cast<QWidget*>(shown->overview()));
        // Without the masternode setting this page was not made, and going to it leaves the
        // current page where it is.
        shown->gotoMasternodePage();
        QCOMPARE(shown->currentWidget(), static_cast<QWidget*>(shown->overview()));

        // One row per page: the window's slot, the title expected, the kind reported by the view
        // and the digit of its shortcut. The overview comes last because the check after the first
        // loop expects to end there.
        const struct {
            const char* slot;
            const char* title;
            int kind;
            int altDigit;
        } pages[] = {{"gotoHistoryPage", "Transactions", WalletPageView::HistoryPage, 4},
                     {"gotoLockedHistoryPage", "Locked", WalletPageView::LockedHistoryPage, 5},
                     {"gotoCandyPage", "Candy", WalletPageView::CandyPage, 8},
                     {"gotoAssetsPage", "Assets", WalletPageView::AssetsPage, 7},
                     {"gotoApplicationPage", "Applications", WalletPageView::ApplicationsPage, 6},
                     {"gotoReceiveCoinsPage", "Receive", WalletPageView::OtherPage, 3},
                     {"gotoSendCoinsPage", "Send", WalletPageView::OtherPage, 2},
                     {"gotoOverviewPage", "Overview", WalletPageView::OtherPage, 1}};
        for (const auto& p : pages) {
            // The window's tab actions reach the view through the frame.
            QVERIFY(QMetaObject::invokeMethod(window.get(), p.slot));
            // Title and kind come from different objects, the window and the view, and have to
            // agree after each step.
            QCOMPARE(pageTitle(), QString(p.title));
            QCOMPARE(shown->currentPageKind(), p.kind);
            // A page made from a dialog would otherwise open as a window of its own.
            QVERIFY2(!shown->currentWidget()->isWindow(), p.title);
            QCOMPARE(shown->currentWidget()->window(), static_cast<QWidget*>(window.get()));
        }
        QCOMPARE(shown->currentWidget(), static_cast<QWidget*>(shown->overview()));
        // The same pages from the keyboard: Alt and the tab's digit.
        window->show();
        window->activateWindow();
        // Shortcuts fire only in an active window, so the keys must not be sent before the window
        // has become active.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        for (const auto& p : pages) {
            // Digit keys follow each other in Qt's enum: for the history row, Key_0 + 4 is Key_4,
            // so Alt+4 is pressed.
            QTest::keyClick(window.get(), Qt::Key(Qt::Key_0 + p.altDigit), Qt::AltModifier);
            QCOMPARE(pageTitle(), QString(p.title));
            QCOMPARE(shown->currentPageKind(), p.kind);
        }
        window->hide();

        // The setting is read when a view is made.
        QSettings().setValue("fShowMasternodesTab", true);
        // Added through the frame under another name but with the same model. With the setting on
        // there is one page more, nine instead of eight, and it takes the last index, 8.
        QVERIFY(frame()->addWalletView("second", walletModel));
        WalletView* second = frame()->walletView("second");
        QCOMPARE(second->count(), 9);
        second->gotoMasternodePage();
        QCOMPARE(second->currentIndex(), 8);
        // Removed again at once, so that the setting does not reach later slots or the next run.
        QSettings().remove("fShowMasternodesTab");
        QVERIFY(frame()->removeWalletView("second"));
        QVERIFY(!frame()->removeWalletView("second"));
        // A removed view stays until its frame goes; this one would announce the wallet's news too.
        delete second;
        // The model shows in the default view again.
        walletModel->setWalletView(shown);

        // A click on a recent transaction shows the history.
        Q_EMIT shown->overview()->transactionClicked(QModelIndex());
        // The index passed was an invalid one, so the change of page does not depend on which row
        // was clicked.
        QCOMPARE(pageTitle(), QString("Transactions"));
        QCOMPARE(shown->currentPageKind(), int(WalletPageView::HistoryPage));
        shown->gotoOverviewPage();

        // Listens on the frame while the overview page emits, which checks that the click is
        // passed all the way up.
        QSignalSpy syncClicks(frame(), &WalletFrame::requestedSyncWarningInfo);
        Q_EMIT shown->overview()->outOfSyncWarningClicked();
        QCOMPARE(syncClicks.count(), 1);
    }

    void recordPages()
    {
        WalletView* shown = view();
        QVERIFY(shown);
        // The history page is searched through its own widget; the other labels have a prefix that
        // makes them unique within the whole view. The applications page has a limit but no sum,
        // hence the null pointer.
        const struct {
            QWidget* page;
            const char* limit;
            const char* sumCaption;
        } pages[] = {{shown->historyPageWidget(), "transactionMaxDisplayLabel", "transactionSumLabel"},
                     {shown, "lockedTransactionMaxDisplayLabel", "lockedTransactionSumLabel"},
                     {shown, "candyTransactionMaxDisplayLabel", "candyTransactionSumLabel"},
                     {shown, "assetsTransactionMaxDisplayLabel", "assetsTransactionSumLabel"},
                     {shown, "appTransactionMaxDisplayLabel", nullptr}};
        for (const auto& p : pages) {
            QCOMPARE(Find<QLabel>(*p.page, p.limit)->text(), QString("Only display 10000 recent record"));
            if (p.sumCaption) QCOMPARE(Find<QLabel>(*p.page, p.sumCaption)->text(), QString("Selected amount:"));
        }
        QVERIFY(!shown->findChild<QLabel*>("appTransactionSumLabel"));
        // Adds one for each button that matches. The window comparison leaves out buttons that
        // live in separate windows, and the five that remain equal the number of record pages
        // listed above.
        int exports = 0;
        // The address-book pages are windows of their own with their own export.
        for (QPushButton* b : shown->findChildren<QPushButton*>())
            exports += b->text() == "&Export" && b->window() == shown->window();
        QCOMPARE(exports, 5);
        // Hands over finished text, which must appear unchanged; nothing is parsed or summed on
        // the way.
        shown->trxAmount("1.5 VESK");
        QCOMPARE(Find<QLabel>(*shown, "transactionSum")->text(), QString("1.5 VESK"));
    }

    void balancesAndRecentTransactions()
    {
        peer = std::make_unique<GuiTestPeer>(node.port());
        QVERIFY2(peer->start(), peer->error().c_str());
        QVERIFY(WaitFor([&] { return run({"getconnectioncount"}).toInt() >= 1; }, WAIT_MS));
        // The peer mines blocks 1 to 101 and the node then mines 102 to 202, so both own coinbases
        // deep enough to spend. Each side waits for the other's blocks first; mining at the same
        // time could split the chain and cost one side its coins.
        QVERIFY(!peer->cli({"generate", "101"}).isEmpty());
        QVERIFY(WaitFor([&] { return run({"getblockcount"}).toInt() == 101; }, WAIT_MS));
        QVERIFY(!run({"generate", "101"}).isEmpty());
        QVERIFY(WaitFor([&] { return peer->cli({"getblockcount"}).toInt() == 202; }, WAIT_MS));

        // The program's start-up load: records into the tables, balances onto the page, the threads on.
        frame()->reloadWalletData(PelorinGUI::DEFAULT_WALLET);
        OverviewPage* overview = view()->overview();
        TransactionTableModel* history = walletModel->getTransactionTableModel();
        QVERIFY(history->recordCount() > 0);

        // The spy and the recorder start after the load, so the records already in the wallet do
        // not count as news.
        QSignalSpy notices(view(), &WalletView::incomingTransaction);
        recorder = new NoticeRecorder(window->trayIcon(), window.get());
        window->replaceNotificator(recorder);

        const QString mine = run({"getnewaddress"});
        QVERIFY(WaitForChainSynced([&](const QStringList& args) { return peer->cli(args); }));
        int status = -1;
        peer->cli({"sendtoaddress", mine, "5"}, &status);
        QCOMPARE(status, 0);
        QVERIFY(WaitForChainSynced([&](const QStringList& args) { return run(args); }));
        // The node pays itself with a lock so that the locked balance is above zero, which the
        // comparison below insists on.
        QVERIFY(!run({"sendwithlock", run({"getnewaddress"}), "1", "1"}).isEmpty());
        QVERIFY(!run({"generate", "1"}).isEmpty());

        // The balance thread brings the page to what the commands say.
        const auto shows = [&] {
            // The commands are asked again on each poll, so page and node are compared at the same
            // moment and a balance that moves in between only costs another round.
            const CAmount available = Zells(run({"getbalance"}));
            const CAmount pending = Zells(run({"getunconfirmedbalance"}));
            const QJsonObject now = runObject({"getwalletinfo"});
            // The field may be a JSON number; going through a variant gives its text, so a balance
            // of 1 becomes "1" and then 100000000.
            const CAmount immature = Zells(now["immature_balance"].toVariant().toString());
            const CAmount locked = Zells(now["locked_balance"].toVariant().toString());
            const auto text = [](CAmount a) {
                return PelorinUnits::floorWithUnit(PelorinUnits::VESK, a, false, PelorinUnits::separatorAlways);
            };
            // The locked part must be positive, or a page still showing zeros could match. The
            // total is compared with the sum of the four parts, not with a command of its own.
            return locked > 0 && BalanceOf(Find<QToolButton>(*overview, "labelAvailable")) == text(available) &&
                   BalanceOf(Find<QToolButton>(*overview, "labelPending")) == text(pending) &&
                   BalanceOf(Find<QToolButton>(*overview, "labelImmature")) == text(immature) &&
                   BalanceOf(Find<QToolButton>(*overview, "labelLocked")) == text(locked) &&
                   BalanceOf(Find<QToolButton>(*overview, "labelTotal")) ==
                       text(available + pending + immature + locked);
        };
        QVERIFY(WaitFor(shows, WAIT_MS));

        // The payment from the peer was announced once, with the window's notice; so was the mined block.
        const auto received = [&] {
            // Title, type and amount must all match for a notice to count, which keeps the mined
            // blocks and the node's payment to itself out of the number.
            int n = 0;
            for (int i = 0; i < recorder->texts.size(); ++i)
                n += recorder->titles[i] == "Vesk Core - Incoming transaction" &&
                     recorder->texts[i].contains("Type: Received with") && recorder->texts[i].contains("+5.00000000");
            return n;
        };
        QVERIFY(WaitFor([&] { return received() > 0; }, WAIT_MS));
        // Waits for three notices in all before the exact count is taken, giving a second
        // announcement of the same payment time to show itself.
        QVERIFY(WaitFor([&] { return recorder->texts.size() >= 3; }, WAIT_MS));
        QCOMPARE(received(), 1);
        // A set drops repeats, so the two counts are equal only if no text was shown twice.
        QCOMPARE(recorder->texts.count(), QSet<QString>(recorder->texts.begin(), recorder->texts.end()).count());
        bool coinFlag = false;
        for (const QList<QVariant>& notice : notices) coinFlag |= notice.at(6).toBool();
        QVERIFY(coinFlag);

        // The newest rows, painted by the page's row painter, in the display unit.
        auto* list = Find<QListView>(*overview, "listTransactions");
        QAbstractItemModel* shownRows = list->model();
        QVERIFY(shownRows);
        // The page lists a limited number of rows; a history shorter than that limit is shown
        // whole.
        QCOMPARE(shownRows->rowCount(), std::min(OverviewPage::NUM_RECENT_TRANSACTIONS, history->recordCount()));
        const QModelIndex newest = shownRows->index(0, 0);
        TxViewDelegate* painter = overview->transactionDelegate();
        // Row 0 on the page and row 0 of the table must be the same transaction, so the proxy in
        // between keeps the table's newest row on top.
        QCOMPARE(newest.data(TransactionTableModel::TxHashTextRole).toString(),
                 history->index(0, 0).data(TransactionTableModel::TxHashTextRole).toString());
        const QString coin = " " + PelorinUnits::name(PelorinUnits::VESK);
        // The amount may be enclosed in brackets, so the unit can be followed by one.
        QVERIFY(painter->amountText(newest).endsWith(coin) || painter->amountText(newest).endsWith(coin + "]"));
        // The change goes through the options model as the settings dialog would make it. Painter
        // and labels are checked without running the event loop, so both have to follow within
        // this call.
        options->setData(options->index(OptionsModel::OptDisplayUnit), int(PelorinUnits::mVESK));
        QCOMPARE(painter->unit, int(PelorinUnits::mVESK));
        const QString milli = " " + PelorinUnits::name(PelorinUnits::mVESK);
        QVERIFY(painter->amountText(newest).contains(milli));
        QVERIFY(BalanceOf(Find<QToolButton>(*overview, "labelAvailable")).endsWith(milli));
        // Put back because later slots share these options.
        options->setData(options->index(OptionsModel::OptDisplayUnit), int(PelorinUnits::VESK));
    }

    // Of the coins a rescan finds only the last ten are news; the rest become rows without a notice.
    void rescanAnnouncesOnlyItsLastTen()
    {
        QVERIFY(recorder);
        // Coinbases of the peer, to keys the node's wallet gets only afterwards.
        constexpr int found = 12;
        // With a tip of 203 the peer mines 204 to 215, which is the range the loop below walks.
        // The node has to have received them first, as it is the one asked for the blocks.
        const int before = run({"getblockcount"}).toInt();
        QVERIFY(!peer->cli({"generate", QString::number(found)}).isEmpty());
        QVERIFY(WaitFor([&] { return run({"getblockcount"}).toInt() == before + found; }, WAIT_MS));
        QStringList keys;
        for (int h = before + 1; h <= before + found; ++h) {
            // The first transaction of a block is its coinbase, and its first output names the
            // peer's address, whose key the peer then gives out.
            const QJsonObject block = runObject({"getblock", run({"getblockhash", QString::number(h)})});
            const QJsonObject tx = runObject({"getrawtransaction", block["tx"].toArray().at(0).toString(), "1"});
            const QString address =
                tx["vout"].toArray().at(0).toObject()["scriptPubKey"].toObject()["addresses"].toArray().at(0).toString();
            const QString key = peer->cli({"dumpprivkey", address});
            QVERIFY(!key.isEmpty());
            // Several blocks may pay the same address, so there can be fewer keys than blocks. The
            // expected number of rows is counted in coinbases, not in keys.
            if (!keys.contains(key)) keys << key;
        }
        TransactionTableModel* history = walletModel->getTransactionTableModel();
        const int rows = history->recordCount();
        const int shown = recorder->texts.size();
        int status = -1;
        // All but the last key are imported without a rescan. Rescanning for each one would
        // announce coins in several rounds and the limit of ten would no longer show.
        for (int i = 0; i < keys.size(); ++i) {
            // One rescan, with the last key, finds them all.
            node.cli({"importprivkey", keys[i], "", i + 1 == keys.size() ? "true" : "false"}, &status);
            QCOMPARE(status, 0);
        }
        QVERIFY(WaitFor([&] { return history->recordCount() == rows + found; }, WAIT_MS));
        // Waiting for ten alone would not notice an eleventh. Hence the pause and then the exact
        // count: of 12 new rows, 10 are announced and 2 appear silently.
        QVERIFY(WaitFor([&] { return recorder->texts.size() >= shown + 10; }, WAIT_MS));
        // Whatever the updater would still send has arrived by the next table refresh.
        QTest::qWait(1000);
        QCOMPARE(recorder->texts.size() - shown, 10);
    }

    void hiddenRecordPageRefreshesWhenShown()
    {
        WalletView* shown = view();
        QVERIFY(walletModel->getTransactionTableModel()->recordCount() > 0);
        // Each refresh of the filter ends in a layout change, so the count stands for the number
        // of refreshes.
        QSignalSpy runs(shown->historyView()->filter(), &QAbstractItemModel::layoutChanged);
        shown->gotoOverviewPage();
        // While the page is hidden the request is only remembered. The first showing carries it
        // out and a second finds nothing pending, so the counts go 0, 1, 1.
        shown->refreshHistoryPage();
        QCOMPARE(runs.count(), 0);
        shown->gotoHistoryPage();
        QCOMPARE(runs.count(), 1);
        shown->gotoHistoryPage();
        QCOMPARE(runs.count(), 1);
        // The page on screen is refreshed at once.
        shown->refreshHistoryPage();
        QCOMPARE(runs.count(), 2);
        shown->gotoOverviewPage();
    }

    // The tip reaching the fork's forbid height reloads every table, and the load's end comes again.
    void forbidHeightReloads()
    {
        TransactionTableModel* history = walletModel->getTransactionTableModel();
        const int rows = history->recordCount();
        QVERIFY(rows > 0);
        // The client model's signal is emitted by hand, so no blocks have to be mined to reach
        // that height. The count is read right after it, so the reload has to finish within the
        // emit.
        QSignalSpy finished(walletModel, &WalletModel::loadWalletFinish);
        QSignalSpy reset(history, &QAbstractItemModel::modelReset);
        Q_EMIT clientModel->updateForbitChanged(false);
        QCOMPARE(finished.count(), 1);
        QVERIFY(!reset.isEmpty());
        // The same number of rows proves that the records were replaced and not added a second
        // time.
        QCOMPARE(history->recordCount(), rows);
    }

    void outOfSyncMark()
    {
        // The mark follows the sync's stage, not the tip's age.
        QLabel* mark = Find<QLabel>(*view()->overview(), "labelQuelmixSyncStatus");
        const int height = clientModel->chainHeight();
        const QDateTime now = QDateTime::currentDateTime();
        // The command and the check after it work on the same sync object, since the node runs in
        // this process.
        QVERIFY(!CliOrWarn(node, {"mnsync", "reset"}).isEmpty());
        QVERIFY(!g_masternodeSync.IsBlockchainSynced());
        // The tip is one minute old and the mark still has to show, because the sync stage was
        // reset.
        window->setNumBlocks(height, now.addSecs(-60), 1.0, false);
        QVERIFY(!mark->isHidden());
        // Steps through the stages, at most ten times, so a sync that does not advance fails the
        // next check instead of looping for ever.
        for (int guard = 0; !g_masternodeSync.IsBlockchainSynced() && guard < 10; ++guard) node.cli({"mnsync", "next"});
        QVERIFY(g_masternodeSync.IsBlockchainSynced());
        window->setAdditionalDataSyncProgress(0.5);
        QVERIFY(mark->isHidden());
        // The opposite case: a tip more than 26 minutes old leaves the mark hidden once the chain
        // counts as synced.
        window->setNumBlocks(height, now.addSecs(-1600), 1.0, false);
        QVERIFY(mark->isHidden());
    }

    void backup()
    {
        WalletView* shown = view();
        // The process id keeps test runs that go on at the same time out of each other's folder.
        const QString dir = QString(TEST_BUILD_DIR) + "/test-qt-nodes/backup." + QString::number(getpid());
        QDir(dir).removeRecursively();
        QVERIFY(QDir().mkpath(dir + "/regtest"));
        // The copy gets the path at which a regtest node looks for its wallet, so the folder can
        // serve as the data directory of the reader further down.
        const QString target = dir + "/regtest/wallet.dat";
        QString caption;
        QString filter;
        // Starts empty, as a file dialog that was cancelled would return it.
        QString answer;
        // Stands in for the file dialog. The answer is captured by reference, so setting it
        // between two backups changes what the next one gets.
        shown->askBackupFileName = [&](QWidget*, const QString& c, const QString& f) {
            caption = c;
            filter = f;
            return answer;
        };
        QSignalSpy messages(shown, &WalletView::message);
        auto* recorder = new NoticeRecorder(window->trayIcon(), window.get());
        window->replaceNotificator(recorder);

        // Cancelled: nothing said.
        frame()->backupWallet();
        QCOMPARE(caption, QString("Backup Wallet"));
        QCOMPARE(filter, QString("Wallet Data (*.dat)"));
        QCOMPARE(messages.count(), 0);

        // Made before the copy is written, so its key has to be in the file; the reader is asked
        // about it at the end.
        const QString address = run({"getnewaddress"});
        answer = target;
        frame()->backupWallet();
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.at(0).at(0).toString(), QString("Backup Successful"));
        QCOMPARE(messages.at(0).at(1).toString(), QString("The wallet data was successfully saved to %1.").arg(target));
        QCOMPARE(messages.at(0).at(2).toUInt(), 0u);
        QCOMPARE(recorder->titles, QStringList{"Vesk Core - Backup Successful"});
        // The program's own notifier, its tray icon shown as the options make it: on a screen
        // without a tray (offscreen, or X with only a window manager) the answer is a box.
        if (QSystemTrayIcon::isSystemTrayAvailable()) {
            QWARN("this desktop has a tray: the answer without one is not seen here");
        } else {
            window->replaceNotificator(new Notificator(QApplication::applicationName(), window->trayIcon(), window.get()));
            window->trayIcon()->show();
            QString title, text;
            QTimer catcher;
            // The backup call does not return while its modal box is open, so the box has to be
            // read and closed from a timer that runs in the box's own event loop. Ticks before the
            // box appears do nothing.
            connect(&catcher, &QTimer::timeout, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box) return;
                title = box->windowTitle();
                text = box->text();
                const QString screens = QString(TEST_BUILD_DIR) + "/gui-screens";
                QDir().mkpath(screens);
                box->grab().save(screens + "/backup-answer.png");
                box->accept();
            });
            catcher.start(50);
            frame()->backupWallet();
            QCOMPARE(messages.count(), 2);
            QCOMPARE(title, QString("Vesk Core - Backup Successful"));
            QCOMPARE(text, QString("The wallet data was successfully saved to %1.").arg(target));
            // Forgets the extra success message, so that the counts and indexes below are the same
            // with and without a tray.
            messages.removeLast();
        }

        // The folder was never made, so the copy cannot be written there.
        answer = dir + "/missing/wallet.dat";
        BoxCatcher box("backup-failed");
        frame()->backupWallet();
        QCOMPARE(messages.count(), 2);
        QCOMPARE(messages.at(1).at(0).toString(), QString("Backup Failed"));
        QCOMPARE(messages.at(1).at(2).toUInt(), 268436482u);
        QCOMPARE(box.title, QString("Vesk Core - Backup Failed"));
        // The box gives the reason, which the user could otherwise find only in the log.
        QCOMPARE(box.text, QString("There was an error trying to save the wallet data to %1: the folder %2 does not exist.")
                               .arg(answer, dir + "/missing"));
        // Where the language is Chinese the reason is Chinese too.
        box.timer.stop();
        {
            // The first catcher's timer has been stopped by now, which leaves the next box to the
            // one made here.
            const WindowLanguage chinese("zh_CN");
            BoxCatcher chineseBox("backup-failed-zh_CN");
            frame()->backupWallet();
            QCOMPARE(messages.count(), 3);
            QCOMPARE(messages.at(2).at(1).toString(), QString("尝试将钱包数据保存到 %1 时出错：文件夹 %2 不存在。").arg(answer, dir + "/missing"));
            QCOMPARE(chineseBox.title, QString("Vesk Core - 备份失败"));
            QCOMPARE(chineseBox.text, QString("尝试将钱包数据保存到 %1 时出错：文件夹 %2 不存在。").arg(answer, dir + "/missing"));
            messages.removeLast();
        }

        // The copy is a wallet the daemon opens, holding the address made before it.
        {
            GuiTestPeer reader(0, dir);
            QVERIFY2(reader.start(), reader.error().c_str());
            const QJsonObject validated =
                QJsonDocument::fromJson(reader.cli({"validateaddress", address}).toUtf8()).object();
            QCOMPARE(validated["ismine"].toBool(), true);
            reader.cli({"stop"});
            // The reader must be gone before the folder it works in is deleted below.
            QVERIFY(reader.waitForExit());
        }
        QDir(dir).removeRecursively();
    }

    void progressDialog()
    {
        WalletView* shown = view();
        // Without an open dialog only the start does anything.
        shown->showProgress("Rescanning...", 100);
        shown->showProgress("Rescanning...", 40);
        QVERIFY(!shown->progressDialogShown());
        // Zero is the value that opens the dialog and 100 the one that closes it; the values in
        // between only move the bar of an open one.
        shown->showProgress("Rescanning...", 0);
        QProgressDialog* dialog = shown->progressDialogShown();
        QVERIFY(dialog);
        QCOMPARE(dialog->labelText(), QString("Rescanning..."));
        QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
        shown->showProgress("Rescanning...", 40);
        QCOMPARE(dialog->value(), 40);
        // Becomes null when the dialog is destroyed. The view forgets its dialog at once but the
        // object goes later, from the event loop, so the last check has to wait.
        QPointer<QProgressDialog> watched(dialog);
        shown->showProgress("Rescanning...", 100);
        QVERIFY(!shown->progressDialogShown());
        QVERIFY(QTest::qWaitFor([&] { return watched.isNull(); }));
    }

    // A key imported in the console: the rescan's dialog moves on while the chain is read, and
    // the console has the keyboard again when it closes.
    void consoleImportShowsTheRescanAndKeepsTheInput()
    {
        QVERIFY(view());
        // Blocks enough that the rescan reports its way.
        run({"generate", "120"});
        RPCConsole* console = window->console();
        QMetaObject::invokeMethod(window.get(), "showDebugWindow");
        console->setTabFocus(RPCConsole::TabConsole);
        QVERIFY(QTest::qWaitForWindowActive(console));
        QLineEdit* input = Find<QLineEdit>(*console, "lineEdit");
        // The input needs the focus before the import, or its return afterwards would prove
        // nothing. A widget gets it only in an active window, hence the wait above.
        input->setFocus();
        QVERIFY(input->hasFocus());

        const std::vector<TestKey> keys = TestKeys(QString(), 1);
        QVERIFY(!keys.empty());
        // After the view's own handler: what its dialog shows at each of the wallet's reports.
        QList<int> reported, shownValues;
        // Qt calls the receivers of a signal in the order they were connected, so the view has
        // already moved its dialog when the value is read here. Reports that come while no dialog
        // is open add to the first list only.
        QMetaObject::Connection c = connect(walletModel, &WalletModel::showProgress, this, [&](const QString&, int percent) {
            reported << percent;
            if (QProgressDialog* dialog = view()->progressDialogShown()) shownValues << dialog->value();
        });
        QTest::keyClicks(input, "importprivkey " + keys[0].wif);
        QTest::keyClick(input, Qt::Key_Return);
        // Both conditions are needed: the final report may arrive while the dialog is still
        // closing.
        QVERIFY(WaitFor([&] { return reported.contains(100) && !view()->progressDialogShown(); }, WAIT_MS));
        disconnect(c);
        QStringList told;
        for (int v : shownValues) told << QString::number(v);
        // A value strictly between 0 and 100 shows that the dialog was seen moving, not just
        // opened and closed.
        QVERIFY2(std::any_of(shownValues.begin(), shownValues.end(), [](int v) { return v > 0 && v < 100; }),
                 qPrintable("the dialog showed " + told.join(',')));
        // Equal neighbours pass, so 0, 10, 10, 50 is fine while 0, 50, 10 is not.
        QVERIFY(std::is_sorted(shownValues.begin(), shownValues.end()));
        QVERIFY(QTest::qWaitFor([&] { return QApplication::focusWidget() == input; }, 5000));
        console->hide();
    }

    // The shutdown's first step: the updater stops and its lists no longer reach the page.
    void detachedAtShutdown()
    {
        CUpdateTransaction* updater = walletModel->getUpdateTransaction();
        QVERIFY(updater->isRunning());
        OverviewPage* overview = view()->overview();
        const int rows = overview->assetEntries().size();
        // The thread has to have ended when this returns, since the next line checks it without
        // waiting.
        window->detachUpdater(PelorinGUI::DEFAULT_WALLET);
        QVERIFY(!updater->isRunning());
        // A made-up entry, emitted by hand because the stopped updater sends nothing more. Events
        // are processed before counting, so an unchanged list means the connection is gone and not
        // merely that the delivery is still queued.
        AssetBalance late;
        late.strAssetName = "late";
        late.nDecimals = 4;
        Q_EMIT updater->updateOverviePage({late});
        QCoreApplication::processEvents();
        QCOMPARE(overview->assetEntries().size(), rows);
        // The wallet's own notices no longer reach the model: the node may free the wallet now.
        AddressTableModel* addresses = walletModel->getAddressTableModel();
        // The label marks an address that would otherwise become a new row. The command itself
        // must still succeed, as the wallet goes on working without the model.
        const int addressRows = addresses->rowCount({});
        QVERIFY(!run({"getnewaddress", "after detach"}).isEmpty());
        QCoreApplication::processEvents();
        QCOMPARE(addresses->rowCount({}), addressRows);
    }
};
// A class with Q_OBJECT in a source file needs the generated moc file included below it, or its
// meta-object would not be defined.
VESK_QT_TEST(WalletFrameNodeTests)

#include "walletframe_node_tests.moc"

/*
 * Runs in-process nodes with different options, opens the wallet window on each and checks what
 * the overview page's mixing panel shows and does. Input reaches the page as injected figures,
 * balances, clicks and direct writes to the globals g_quelmixClient, pwalletMain and
 * g_walletBackupCount; results are read back from widgets, those globals and debug.log. Modal
 * windows are answered by a ModalScript filled before the click, because the click does not return
 * until they close. MixingPanelNodeTests shares one node and page among its cases, which run in
 * declaration order: the wallet is encrypted midway and stays so. The smaller classes each start a
 * node whose options hide or disable the panel.
 */
#include <qt/wallet/askpassphrasedialog.h>
#include <qt/wallet/murmsendconfig.h>
#include <qt/base/optionsmodel.h>
#include <qt/shell/optionsdialog.h>
#include <qt/wallet/overviewpage.h>
#include <qt/base/pelorinunits.h>
#include <qt/base/platformstyle.h>
#include <qt/shell/walletframe.h>
#include <qt/models/walletmodel.h>
#include <qt/shell/walletview.h>

#include <consensus/chainparams.h>
#include <key/key.h>
#include <masternode/sync.h>
#include <net/net.h>
#include <quelmix/quelmix.h>
#include <wallet/quelmixclient.h>
#include <wallet/wallet.h>

#include <test/buildpaths.h>
#include <test/qt/guitestnode.h>
#include <test/qt/qttest.h>
#include <test/qt/windowlanguage.h>
#include <test/qt/walletdialogs.h>
#include <test/qt/walletwindowfixture.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QCheckBox>
#include <QProgressBar>
#include <QRegularExpression>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QtTest>

namespace {

// switchOnALockedWallet() encrypts the wallet with it, and the cases declared after that one need
// the same text to unlock.
const QString PASSPHRASE = "mixing passphrase";
// Amounts are whole numbers of the smallest unit, 100000000 to a coin. MINIMUM below is therefore
// 1400010 units, or 0.01400010 coins.
constexpr CAmount COIN = 100000000;
/** Enough to start: the smallest denomination and a collateral. */
constexpr CAmount MINIMUM = 1000010 + 400000;

/** The text without its markup, thin spaces as blanks. */
QString Plain(QString text)
{
    // Lets a comparison ignore colour and digit grouping: "<span style='color:red;'>~100" becomes
    // "~100", and a thin space between groups of digits becomes a plain one.
    return text.remove(QRegularExpression("<[^>]*>")).replace(QChar(0x2009), ' ');
}

/** Answers the passphrase dialog with the passphrase, or cancels it when that is empty. */
ModalScript::Step Passphrase(const QString& passphrase, bool* mixingOnly = nullptr)
{
    // The step runs after this function has returned, so the passphrase is captured by copy; a
    // caller's temporary such as QString() is gone by then. The bool behind mixingOnly is written
    // through its pointer and must outlive the script.
    return [=](QWidget* modal) {
        auto* dialog = qobject_cast<AskPassphraseDialog*>(modal);
        // False means the window is not the expected one, so the step does not count as done.
        if (!dialog) return false;
        // Read before the button press below, which ends the dialog.
        if (mixingOnly) *mixingOnly = Find<QCheckBox>(*dialog, "mixingOnlyCheckBox")->isChecked();
        Find<QLineEdit>(*dialog, "passEdit1")->setText(passphrase);
        PressDialogButton(dialog, passphrase.isEmpty() ? QDialogButtonBox::Cancel : QDialogButtonBox::Ok);
        return true;
    };
}

/** Clicks a preset of the presets dialog; its confirmation is the next step's. */
ModalScript::Step Preset(const char* button)
{
    // Only the pointer to the button's name is captured, so pass a string literal or text that
    // outlives the script.
    return [=](QWidget* modal) {
        auto* dialog = qobject_cast<MurmsendConfig*>(modal);
        if (!dialog) return false;
        ModalScript::click(Find<QPushButton>(*dialog, button));
        return true;
    };
}

} // namespace

/**
 * The overview's mixing panel on a regtest node's wallet: progress from injected figures, the
 * switch with its checks and the wallet's unlock, the status pass, reset, and the panel's modes.
 */
class MixingPanelNodeTests : public QObject
{
    Q_OBJECT

    GuiTestNode node;
    // Declared after the node, so it is destroyed before it. cleanupTestCase() tears it down
    // explicitly while the node is still there.
    WalletWindowFixture fixture;
    // Belongs to the fixture's window. It is null until initTestCase() has shown that window, and
    // w(), text() and toggleText() dereference it.
    OverviewPage* page = nullptr;

    WalletModel* model() const { return fixture.walletModel; }
    template <class T>
    T* w(const char* name) const { return Find<T>(*page, name); }
    QString text(const char* label) const { return w<QLabel>(label)->text(); }
    QString toggleText() const { return w<QPushButton>("toggleQuelmix")->text(); }

    // Hands the page figures of the test's choosing in place of the wallet's own. Only the
    // available and the mixed amount matter here; the other seven are zero. Repeating the same
    // pair is not a change to the page and causes no new reading of the figures.
    void balance(CAmount available, CAmount mixed = 0)
    {
        page->setBalance(available, 0, 0, 0, mixed, 0, 0, 0, 0);
    }

    /** Clicks the switch and answers the windows it opens with the steps; false when one was missing or extra. */
    bool toggle(ModalScript& script)
    {
        // The click returns only after the windows it opened are closed, so the script must hold
        // its steps beforehand. With an empty script the result is true only if no window opened
        // at all.
        w<QPushButton>("toggleQuelmix")->click();
        if (!script.unexpected.isEmpty()) qWarning("unexpected: %s", qPrintable(script.unexpected.join('\n')));
        return script.finished() && script.unexpected.isEmpty();
    }

    // Counts occurrences in the whole log so far, so callers take a count before the action and
    // compare the difference. An unreadable log gives -1 both times, which cannot equal the
    // expected -1 + 1, so the comparison fails.
    int logCount(const QString& line) const
    {
        QFile log(node.dataDir() + "/regtest/debug.log");
        if (!log.open(QIODevice::ReadOnly)) return -1;
        return QString::fromUtf8(log.readAll()).count(line);
    }

    // A failed QVERIFY in a helper leaves only the helper: the case is marked as failed, but its
    // next lines still run.
    void setAdvanced(bool on)
    {
        OptionsModel* options = model()->getOptionsModel();
        QVERIFY(options->setData(options->index(OptionsModel::OptShowAdvancedQxUi), on));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A pool below the low-keys threshold: a backup cannot lift the count above it.
        QVERIFY2(node.start({"-keypool=80"}), node.error().c_str());
        QVERIFY(pwalletMain);
        // Each "next" moves the sync on by a stage. The guard ends the loop after ten calls, so a
        // node that is stuck fails the check below instead of hanging the run.
        int guard = 0;
        while (!g_masternodeSync.IsBlockchainSynced() && guard++ < 10) node.cli({"mnsync", "next"});
        QVERIFY(g_masternodeSync.IsBlockchainSynced());
        // QSettings persist between runs. A leftover hasMixed would suppress the first-click hint,
        // and the low-keys warning has to be on for the box that statusPass() waits for.
        QSettings().remove("hasMixed");
        QSettings().setValue("fLowKeysWarning", true);
        QVERIFY(ShowWalletWindow(fixture));
        page = fixture.window->wallets()->walletView(PelorinGUI::DEFAULT_WALLET)->overview();
        QVERIFY(page->quelmixTimer() && page->quelmixTimer()->isActive());
        QCOMPARE(page->quelmixTimer()->interval(), 1000);
        // The page makes the backups itself while the window runs.
        QVERIFY(!g_quelmixClient.fAutoBackupsAllowed);
        // The passes run when a case calls them.
        page->quelmixTimer()->stop();
        // The baseline of the progress cases: the target of 1000 coins equals their M.
        g_quelmixClient.nQuelmixRounds = 2;
        g_quelmixClient.nQuelmixAmount = 1000;
    }

    void cleanupTestCase()
    {
        // tryMixShowsWhyItStartedNothing() leaves mixing on, so it is switched off before the
        // window and the node go down.
        g_quelmixClient.fEnableQuelmix = false;
        fixture.tearDown(node);
    }

    void progressFromInjectedFigures()
    {
        // Without the advanced view the page does not weigh the bar at all, see
        // resetAndAdvancedView().
        setAdvanced(true);
        constexpr CAmount M = 1000 * COIN;
        // The bar holds whole percents and the tooltip keeps the decimals: 46 against "46.68". The
        // third row triples the denominated amount and still expects 48, so coins beyond the
        // target add nothing. With every share full the result is 100 for two rounds and for four.
        const struct {
            int rounds;
            CAmount denominated, normalized, mixed;
            int bar;
            QString overall;
        } cases[] = {
            {2, M, M / 2, M / 5, 48, "48"},
            {0, M, M / 2, M / 5, 46, "46.68"},
            {2, 3 * M, M / 2, M / 5, 48, "48"},
            {2, M, M, M, 100, "100"},
            {4, M, M, M, 100, "100"},
        };
        for (const auto& c : cases) {
            g_quelmixClient.nQuelmixRounds = c.rounds;
            // The lambda refers to the row in the table, and the balance calls after the loop
            // still read through it. A source without captures replaces it before the table goes
            // out of scope.
            page->setQuelmixFiguresSource([&] {
                QuelmixFigures f;
                // Mixable and mixed together make exactly M, the whole target, so the amount label
                // shows 1 000 without the "~" of a shortfall.
                f.mixable = M - c.mixed;
                // Split over both fields, so the bar is right only if the page adds them up.
                // Taking the second part as the remainder keeps the sum exact.
                f.denominatedConfirmed = c.denominated / 2;
                f.denominatedUnconfirmed = c.denominated - c.denominated / 2;
                f.normalizedMixed = c.normalized;
                f.averageRounds = 1.5f;
                return f;
            });
            // The first three rows pass identical balances, so the step from 48 to 46 and back has
            // to come from the new source or the new round count.
            balance(2 * M, c.mixed);
            auto* bar = w<QProgressBar>("quelmixProgress");
            QCOMPARE(bar->value(), c.bar);
            // The first line of the tooltip carries the overall figure; the check after it takes
            // the end, where the average of 1.5 rounds stands.
            QCOMPARE(bar->toolTip().section("<br/>", 0, 0), "<b>Overall progress: " + c.overall + "%</b>");
            QVERIFY(bar->toolTip().endsWith(QString("Denominated inputs have 1.5 of %1 rounds on average").arg(c.rounds)));
            QCOMPARE(Plain(text("labelAmountRounds")), QString("1 000 tVESK / %1 Rounds").arg(c.rounds));
        }
        g_quelmixClient.nQuelmixRounds = 2;

        // The walk runs once per change of the balances or the height, not on every refresh or pass.
        balance(2 * M, M / 5);
        // Taken after the first call with these balances, so the reading that call causes is
        // already counted.
        const int reads = page->quelmixFiguresReads();
        balance(2 * M, M / 5);
        page->updateQuelmixProgress();
        page->quelmixStatus();
        QCOMPARE(page->quelmixFiguresReads(), reads);
        // One smallest unit more is enough to count as a change, and it costs exactly one reading.
        balance(2 * M + 1, M / 5);
        QCOMPARE(page->quelmixFiguresReads(), reads + 1);

        // Fewer coins than the amount: the red "~" figure of what will be mixed.
        page->setQuelmixFiguresSource([] {
            QuelmixFigures f;
            f.mixable = 100 * COIN;
            return f;
        });
        // Nothing is mixed yet and only 100 of the 1000 wanted coins are mixable, though 2000 are
        // available. The label follows the mixable figure, not the balance.
        balance(2 * M, 0);
        QVERIFY(text("labelAmountRounds").startsWith("<span style='color:red;'>~"));
        QCOMPARE(Plain(text("labelAmountRounds")), QString("~100 tVESK / 2 Rounds"));
        QCOMPARE(Plain(w<QLabel>("labelAmountRounds")->toolTip()),
                 QString("Not enough compatible inputs to anonymize 1 000.00000000 tVESK,will anonymize 100.00000000 tVESK instead"));

        balance(0);
        QCOMPARE(w<QProgressBar>("quelmixProgress")->value(), 0);
        QCOMPARE(w<QProgressBar>("quelmixProgress")->toolTip(), QString("No inputs detected"));
        QCOMPARE(w<QLabel>("labelAmountRounds")->toolTip(), QString("No inputs detected"));
    }

    // A new block, and OK in the options dialog, make the next pass weigh the progress again.
    void refreshesOfTheProgress_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::newRow("new block") << "block";
        QTest::newRow("options OK") << "options";
    }

    void refreshesOfTheProgress()
    {
        // Runs once per row. A first pass settles the figures, a second proves that a pass alone
        // reads nothing, and then the trigger must bring exactly one more reading.
        QFETCH(QString, trigger);
        page->setQuelmixFiguresSource([] {
            QuelmixFigures f;
            f.mixable = 500 * COIN;
            return f;
        });
        balance(1000 * COIN);
        page->quelmixStatus();
        const int reads = page->quelmixFiguresReads();
        page->quelmixStatus();
        QCOMPARE(page->quelmixFiguresReads(), reads);
        if (trigger == "block") {
            QVERIFY(!CliOrWarn(node, {"generate", "1"}).isEmpty());
        } else {
            // OK is clicked with no option edited, so the refresh comes from the confirmation
            // itself and not from a changed value.
            OptionsDialog dialog(nullptr, true);
            dialog.attachModel(model()->getOptionsModel());
            Find<QPushButton>(dialog, "okButton")->click();
        }
        // The block's tip reaches the page through the event loop.
        QVERIFY(WaitFor([&] {
            // The pass has to be repeated inside the wait, as the timer is stopped and nothing
            // else would pick up the pending refresh. The equality also catches excess: after a
            // second reading the count is past reads + 1 and the wait fails.
            page->quelmixStatus();
            return page->quelmixFiguresReads() == reads + 1;
        }));
        // Takes the injected source away so that the next cases do not inherit these 500 coins.
        page->setQuelmixFiguresSource({});
        balance(0);
    }

    void statusPass()
    {
        // With mixing off a low count opens no box; it only turns the tooltip red.
        g_quelmixClient.fEnableQuelmix = false;
        const struct {
            int64_t keys;
            bool advanced;
            QString tooltip;
            QString status;
        } cases[] = {
            {99, false, "<span style='color:red;'>keys left: 99</span>", "Disabled"},
            {100, false, "keys left: 100", "Disabled"},
            {100, true, "keys left: 100", "Disabled, keys left: 100"},
        };
        for (const auto& c : cases) {
            setAdvanced(c.advanced);
            pwalletMain->nKeysLeftSinceAutoBackup = c.keys;
            page->quelmixStatus();
            QCOMPARE(w<QLabel>("labelQuelmixEnabled")->toolTip(), c.tooltip);
            QCOMPARE(text("labelQuelmixEnabled"), c.status);
            QCOMPARE(text("labelQuelmixLastMessage"), QString());
            QCOMPARE(toggleText(), QString("Start Mixing"));
        }

        g_quelmixClient.fEnableQuelmix = true;
        const QString line = "OverviewPage::quelmixStatus -- Last Quelmix message: ";
        // Two passes follow with an unchanged message, so the log may grow by one line only.
        const int logged = logCount(line);
        page->quelmixStatus();
        page->quelmixStatus();
        QCOMPARE(text("labelQuelmixEnabled"), QString("Enabled, keys left: 100"));
        QVERIFY2(text("labelQuelmixLastMessage").startsWith("Last Quelmix message:"), qPrintable(text("labelQuelmixLastMessage")));
        QCOMPARE(text("labelSubmittedDenom"), QString("N/A"));
        // The same message is logged once.
        QCOMPARE(logCount(line), logged + 1);

        // Low keys: one warning and one backup per count, not one a second.
        const QString lowKeys = "Very low number of keys left since last automatic backup!";
        pwalletMain->nKeysLeftSinceAutoBackup = 99;
        {
            // The box's event loop runs the timer's passes: one of them stacks no second box.
            ModalScript script;
            QString warned;
            QPointer<QWidget> first;
            bool passed = false, stacked = false;
            // The step is asked repeatedly until it returns true. On its first call it remembers
            // the box, queues a status pass inside the box's event loop and declines. After that a
            // different box counts as stacked, while the first one is answered once the queued
            // pass has run.
            script.then([&](QWidget* modal) {
                if (!first) {
                    first = modal;
                    // The references to the locals hold because quelmixStatus() below does not
                    // return before the box is closed.
                    QTimer::singleShot(0, page, [&] {
                        page->quelmixStatus();
                        passed = true;
                    });
                    return false;
                }
                if (modal != first) {
                    stacked = true;
                    // Queued, so the extra box closes after this step has returned. Left open, it
                    // would block the run instead of failing it.
                    QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection);
                    return false;
                }
                // Answering before the nested pass has run would prove nothing about stacking,
                // hence the wait for passed.
                return passed && ModalScript::answerBox("Quelmix", &warned, "Ok")(modal);
            });
            page->quelmixStatus();
            QVERIFY(script.finished());
            QVERIFY(!stacked);
            QVERIFY(warned.startsWith(lowKeys));
            QVERIFY2(script.unexpected.isEmpty(), qPrintable(script.unexpected.join('\n')));
        }
        // The backup set the count to the pool's size, still below the threshold.
        const int64_t left = pwalletMain->nKeysLeftSinceAutoBackup;
        // The count was 99 before the backup. With a pool of 80 it must drop below that, and the
        // lower bound rules out a count that fell to nothing.
        QVERIFY2(left >= 50 && left < 99, qPrintable(QString::number(left)));
        {
            ModalScript script;
            // The count is still low but the same as at the last pass, so the empty script must
            // meet no box.
            page->quelmixStatus();
            page->quelmixStatus();
            QCoreApplication::processEvents();
            QVERIFY2(script.unexpected.isEmpty(), qPrintable(script.unexpected.join('\n')));
        }
        const QString warnedLine = "warning user and trying to create new backup";
        const int warnedLines = logCount(warnedLine);
        // One key fewer is a new count, so the warning and its log line are due once more.
        pwalletMain->nKeysLeftSinceAutoBackup = left - 1;
        {
            ModalScript script;
            script.then(ModalScript::answerBox("Quelmix", nullptr, "Ok"));
            page->quelmixStatus();
            QVERIFY(script.finished());
        }
        QCOMPARE(logCount(warnedLine), warnedLines + 1);
        // Back at the threshold before mixing goes off, so neither the pass below nor later cases
        // meet the warning.
        pwalletMain->nKeysLeftSinceAutoBackup = 100;
        g_quelmixClient.fEnableQuelmix = false;
        page->quelmixStatus();
    }

    void failedBackupDisablesThePanel()
    {
        // On a page of its own: a failed backup disables the panel for good.
        OverviewPage other(fixture.platformStyle.get());
        other.attachClientModel(fixture.clientModel);
        other.attachWalletModel(model());
        QVERIFY(other.quelmixTimer());
        // Its own timer could run a pass between the writes to the globals below, so passes are
        // started by hand here too.
        other.quelmixTimer()->stop();
        auto* enabled = Find<QLabel>(other, "labelQuelmixEnabled");
        // A global that other pages read as well. It is put back at the end, or their next pass
        // would report a failed backup.
        const int count = g_walletBackupCount;
        g_quelmixClient.fEnableQuelmix = true;
        // The two negative values lead to different outcomes: -1 switches mixing off and disables
        // the panel with an error, while -2 gives the warning about the keypool.
        g_walletBackupCount = -1;
        other.quelmixStatus();
        QVERIFY(!g_quelmixClient.fEnableQuelmix);
        QVERIFY(!Find<QFrame>(other, "frameQuelmix")->isEnabled());
        QCOMPARE(Find<QPushButton>(other, "quelmixReset")->text(), QString("(Disabled)"));
        QCOMPARE(enabled->toolTip(), QString("ERROR! Failed to create automatic backup, see debug.log for details.<br><br>Mixing is "
                                             "disabled, please close your wallet and fix the issue!"));
        g_walletBackupCount = -2;
        // The pass before has switched mixing off, so it is switched on again for the second
        // value.
        g_quelmixClient.fEnableQuelmix = true;
        other.quelmixStatus();
        QCOMPARE(enabled->toolTip(), QString("WARNING! Failed to replenish keypool, please unlock your wallet to do so."));
        g_walletBackupCount = count;
        g_quelmixClient.fEnableQuelmix = false;
    }

    void resetAndAdvancedView()
    {
        setAdvanced(true);
        // isHidden() reports the widget's own state, so the answer does not depend on whether the
        // window or this page is on screen.
        QVERIFY(!w<QPushButton>("quelmixReset")->isHidden());
        QVERIFY(w<QPushButton>("quelmixInfo")->isHidden());
        // Hides the helper text() within this method.
        QString text;
        {
            ModalScript script;
            script.then(ModalScript::answerBox("Quelmix", &text, "Ok"));
            w<QPushButton>("quelmixReset")->click();
            QVERIFY(script.finished());
        }
        QCOMPARE(text, QString("Quelmix was successfully reset."));

        g_quelmixClient.nQuelmixRounds = 2;
        page->setQuelmixFiguresSource([] {
            // The shares of the first progress case again: 1000 of 1000 denominated, 500
            // normalized and 200 mixed, hence the same 48.
            QuelmixFigures f;
            f.mixable = 800 * COIN;
            f.denominatedConfirmed = 1000 * COIN;
            f.normalizedMixed = 500 * COIN;
            return f;
        });
        balance(2000 * COIN, 200 * COIN);
        QCOMPARE(w<QProgressBar>("quelmixProgress")->value(), 48);
        const QString tip = w<QProgressBar>("quelmixProgress")->toolTip();
        setAdvanced(false);
        for (const char* name : {"quelmixProgress", "labelSubmittedDenomText", "labelSubmittedDenom", "quelmixAuto",
                                 "quelmixReset", "labelQuelmixLastMessage", "quelmixInfo"})
            QVERIFY2(page->findChild<QWidget*>(name)->isHidden(), name);
        QVERIFY(!w<QFrame>("frameQuelmix")->isHidden());
        // Off, the bar is not weighed: it keeps its last value and tooltip.
        page->setQuelmixFiguresSource([] {
            // These figures lack the denominated and normalized parts, and the balance below
            // differs by one unit. If the bar were weighed now it would leave 48, so an unchanged
            // value shows that it was skipped.
            QuelmixFigures f;
            f.mixable = 800 * COIN;
            return f;
        });
        balance(2000 * COIN + 1, 200 * COIN);
        QCOMPARE(w<QProgressBar>("quelmixProgress")->value(), 48);
        QCOMPARE(w<QProgressBar>("quelmixProgress")->toolTip(), tip);
        page->setQuelmixFiguresSource({});
    }

    void switchOnAnOpenWallet()
    {
        g_quelmixClient.fEnableQuelmix = false;
        QSettings().remove("hasMixed");
        // The first click ever: the hint comes before the balance check refuses.
        balance(MINIMUM - 1);
        {
            // The order of the steps is part of the check: the hint has to be the first window and
            // the refusal the second.
            ModalScript script;
            QString hint, refusal;
            script.then(ModalScript::answerBox("Quelmix", &hint, "Ok"));
            script.then(ModalScript::answerBox("Quelmix", &refusal, "Ok"));
            QVERIFY(toggle(script));
            QVERIFY(hint.contains("select \"Most Common\" as Type on the \"Transactions\" tab."));
            // MINIMUM written out with eight decimals. The balance is a single unit short of it,
            // the closest amount that is still refused.
            QCOMPARE(Plain(refusal), QString("Quelmix requires at least 0.01400010 tVESK to use."));
        }
        // The hint counts as shown even though the start was refused, so the next click opens the
        // presets without it.
        QCOMPARE(QSettings().value("hasMixed").toString(), QString("hasMixed"));
        QCOMPARE(toggleText(), QString("Start Mixing"));
        QVERIFY(!g_quelmixClient.fEnableQuelmix);

        // Enough coins: the first start offers the presets.
        balance(MINIMUM);
        {
            ModalScript script;
            QString confirmed;
            // The preset's click opens the confirmation, so that window needs a step of its own
            // after this one.
            script.then(Preset("buttonHigh"));
            script.then(ModalScript::answerBox("Quelmix Configuration", &confirmed));
            QVERIFY(toggle(script));
            QVERIFY(confirmed.startsWith("Quelmix was successfully set to high"));
        }
        QVERIFY(g_quelmixClient.fEnableQuelmix);
        QCOMPARE(toggleText(), QString("Stop Mixing"));
        // load() reads the atomic as a plain int, the type QCOMPARE has to match with the 8.
        QCOMPARE(g_quelmixClient.nQuelmixRounds.load(), 8);

        // Stop, and a later start, open nothing.
        for (const char* now : {"Start Mixing", "Stop Mixing", "Start Mixing"}) {
            // Mixing is on at this point, so the three clicks stop, start and stop it, and the
            // texts name the next action. An odd number of clicks leaves it off.
            ModalScript script;
            QVERIFY(toggle(script));
            QCOMPARE(toggleText(), QString(now));
        }
        QVERIFY(!g_quelmixClient.fEnableQuelmix);

        // The presets' confirmation in a smaller display unit.
        model()->getOptionsModel()->applyDisplayUnit(int(PelorinUnits::mVESK));
        MurmsendConfig dialog(page);
        dialog.attachWalletModel(model());
        ModalScript script;
        QString confirmed;
        script.then(ModalScript::answerBox("Quelmix Configuration", &confirmed));
        Find<QPushButton>(dialog, "buttonBasic")->click();
        QVERIFY(script.finished());
        // 1000 coins are 1 000 000 of the thousandth unit, which leaves five of the eight
        // decimals. The basic preset also takes the rounds from 8 back to 2.
        QVERIFY2(Plain(confirmed).contains("(1 000 000.00000 mtVESK and 2 rounds)"), qPrintable(confirmed));
        // Later cases share this options model, so the display unit is restored.
        model()->getOptionsModel()->applyDisplayUnit(int(PelorinUnits::VESK));
    }

    void switchOnALockedWallet()
    {
        // Encrypting cannot be taken back here. From this case on, starting on a locked wallet
        // needs a Passphrase step.
        QVERIFY(model()->setWalletEncrypted(true, SecureString(PASSPHRASE.toStdString())));
        // Delivers the queued notices of the encryption before the status is checked and the
        // switch is clicked.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(model()->getEncryptionStatus(), WalletModel::Locked);
        balance(MINIMUM);
        {
            ModalScript script;
            QString refusal;
            // An empty passphrase presses Cancel, and the refusal box follows from that.
            script.then(Passphrase(QString()));
            script.then(ModalScript::answerBox("Quelmix", &refusal, "Ok"));
            QVERIFY(toggle(script));
            QCOMPARE(refusal, QString("Wallet is locked and user declined to unlock. Disabling Quelmix."));
        }
        QVERIFY(!g_quelmixClient.fEnableQuelmix);
        QCOMPARE(toggleText(), QString("Start Mixing"));

        bool mixingOnly = false;
        {
            ModalScript script;
            script.then(Passphrase(PASSPHRASE, &mixingOnly));
            QVERIFY(toggle(script));
        }
        // The dialog came with the box already ticked, since the step only reads it. That is why
        // the wallet ends up open for mixing only and not for spending.
        QVERIFY(mixingOnly);
        QCOMPARE(model()->getEncryptionStatus(), WalletModel::UnlockedForMixingOnly);
        QCOMPARE(toggleText(), QString("Stop Mixing"));
        QVERIFY(g_quelmixClient.fEnableQuelmix);
        // The node's own switch is the one the page flipped: stopped there, the next pass shows it.
        QCOMPARE(CliOrWarn(node, {"quelmix", "stop"}), QString("Mixing was stopped"));
        // The command changes the client and not the page. With the timer stopped, the button
        // keeps its old text until this pass.
        page->quelmixStatus();
        QCOMPARE(toggleText(), QString("Start Mixing"));
        QCOMPARE(text("labelQuelmixEnabled"), QString("Disabled"));

        // Started again, then stopped on a locked wallet: no passphrase is asked to stop.
        {
            ModalScript script;
            // The wallet is still open for mixing from before, so this start asks for nothing.
            QVERIFY(toggle(script));
        }
        QCOMPARE(toggleText(), QString("Stop Mixing"));
        QVERIFY(model()->setLockState(true));
        QCOMPARE(model()->getEncryptionStatus(), WalletModel::Locked);
        // Now the balance is below the minimum as well. Stopping has to work without the checks
        // that guard a start.
        balance(0);
        {
            ModalScript script;
            QVERIFY(toggle(script));
        }
        QCOMPARE(toggleText(), QString("Start Mixing"));
        QVERIFY(!g_quelmixClient.fEnableQuelmix);
    }

    void picture()
    {
        pwalletMain->nKeysLeftSinceAutoBackup = 100;
        setAdvanced(true);
        balance(MINIMUM);
        {
            ModalScript script;
            // The case before ended with the wallet locked, so this start needs the passphrase.
            script.then(Passphrase(PASSPHRASE));
            QVERIFY(toggle(script));
        }
        QCOMPARE(toggleText(), QString("Stop Mixing"));
        page->setQuelmixFiguresSource([] {
            QuelmixFigures f;
            f.mixable = 600 * COIN;
            f.denominatedConfirmed = 900 * COIN;
            f.normalizedMixed = 400 * COIN;
            f.averageRounds = 1.2f;
            return f;
        });
        balance(1500 * COIN, 400 * COIN);
        page->quelmixStatus();
        fixture.window->resize(1100, 860);
        fixture.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(fixture.window.get()));
        // The page must be the one in front and laid out before it is grabbed, hence also the
        // event pass before the picture.
        fixture.window->wallets()->gotoOverviewPage();
        const QString dir = QString(TEST_BUILD_DIR) + "/gui-screens";
        QDir().mkpath(dir);
        QCoreApplication::processEvents();
        QVERIFY(page->grab().save(dir + "/overview-mixing.png"));
        ModalScript script;
        // Stops mixing but leaves the wallet open, the state in which the next case begins.
        QVERIFY(toggle(script));
        QVERIFY(!g_quelmixClient.fEnableQuelmix);
        page->setQuelmixFiguresSource({});
    }

    // "Try Mix" before mixing can run (not started; started, then the wallet locked) says what comes
    // first, in the window's language; the reason goes once mixing is stopped.
    void tryMixBeforeMixingCanRunSaysWhy_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("off");
        QTest::addColumn<QString>("locked");
        QTest::newRow("en") << "en" << "Last Quelmix message:Mixing is not started: press \"Start Mixing\" first."
                            << "Last Quelmix message:The wallet is locked: unlock it for mixing first.";
        QTest::newRow("zh_CN") << "zh_CN" << QString::fromUtf8("最后的 Quelmix 消息：混币尚未开始：请先点击“开始混币”。")
                               << QString::fromUtf8("最后的 Quelmix 消息：钱包已锁定：请先为混币解锁钱包。");
        QTest::newRow("zh_TW") << "zh_TW" << QString::fromUtf8("最後的 Quelmix 訊息：混幣尚未開始：請先點擊「開始混幣」。")
                               << QString::fromUtf8("最後的 Quelmix 訊息：錢包已鎖定：請先為混幣解鎖錢包。");
    }
    void tryMixBeforeMixingCanRunSaysWhy()
    {
        QFETCH(QString, lang);
        QFETCH(QString, off);
        QFETCH(QString, locked);
        pwalletMain->nKeysLeftSinceAutoBackup = 100;
        setAdvanced(true);
        balance(MINIMUM);
        fixture.window->show();
        fixture.window->wallets()->gotoOverviewPage();
        QVERIFY(QTest::qWaitForWindowExposed(fixture.window.get()));
        // A row that failed halfway may have left mixing on, while this case has to begin with it
        // off.
        if (g_quelmixClient.fEnableQuelmix) {
            ModalScript stop;
            QVERIFY(toggle(stop));
        }
        // Used for both states. The window must already be exposed, because the mouse click and
        // the isVisible() check need the page on screen. The language object lives until the
        // lambda ends and so covers the click, the checks and the picture.
        const auto tryMix = [&](const QString& shown) {
            const WindowLanguage language(lang);
            QTest::mouseClick(w<QPushButton>("quelmixAuto"), Qt::LeftButton);
            QCOMPARE(text("labelQuelmixLastMessage"), shown);
            QVERIFY(w<QLabel>("labelQuelmixLastMessage")->isVisible());
            // The idle client's status passes keep it.
            page->quelmixStatus();
            QCOMPARE(text("labelQuelmixLastMessage"), shown);
            const QString dir = QString(TEST_BUILD_DIR) + "/gui-screens";
            QDir().mkpath(dir);
            QCoreApplication::processEvents();
            QVERIFY(page->grab().save(QString("%1/overview-try-mix-%2-%3.png").arg(dir, g_quelmixClient.fEnableQuelmix ? "locked" : "off", lang)));
        };
        // Each row ends with a locked wallet, so the later rows also show that the "not started"
        // reason comes before the "locked" one.
        tryMix(off);
        // A failed QCOMPARE inside the lambda returns from the lambda only, so the case has to end
        // itself here.
        if (QTest::currentTestFailed()) return;
        {
            ModalScript start;
            if (model()->getEncryptionStatus() == WalletModel::Locked) start.then(Passphrase(PASSPHRASE));
            QVERIFY(toggle(start));
        }
        QVERIFY(g_quelmixClient.fEnableQuelmix);
        // Locks the wallet behind the page's back while mixing stays on, which gives the second
        // state: started, but unable to run.
        pwalletMain->Lock();
        tryMix(locked);
        if (QTest::currentTestFailed()) return;
        ModalScript stop;
        QVERIFY(toggle(stop));
        page->quelmixStatus();
        QVERIFY(text("labelQuelmixLastMessage") != locked);
    }

    // "Try Mix" with no masternode on the network: its reason shows in the window's language, and
    // stays through the status passes while the client is idle.
    void tryMixShowsWhyItStartedNothing_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("shown");
        QTest::newRow("en") << "en" << "Last Quelmix message:No Masternodes detected.";
        QTest::newRow("zh_CN") << "zh_CN" << QString::fromUtf8("最后的 Quelmix 消息：未检测到主节点。");
        QTest::newRow("zh_TW") << "zh_TW" << QString::fromUtf8("最後的 Quelmix 訊息：未偵測到主節點。");
    }
    void tryMixShowsWhyItStartedNothing()
    {
        QFETCH(QString, lang);
        QFETCH(QString, shown);
        pwalletMain->nKeysLeftSinceAutoBackup = 100;
        setAdvanced(true);
        balance(MINIMUM);
        // The case does not stop mixing at its end, so normally the first row starts it and the
        // others find it running.
        if (!g_quelmixClient.fEnableQuelmix) {
            ModalScript script;
            // The wallet may still be open for mixing from the case before.
            if (model()->getEncryptionStatus() == WalletModel::Locked) script.then(Passphrase(PASSPHRASE));
            QVERIFY(toggle(script));
        }
        // initTestCase() went only as far as the synced blockchain. The remaining stages are
        // needed here, so that the missing masternodes are the reason given and not an unfinished
        // sync.
        int guard = 0;
        while (!g_masternodeSync.IsSynced() && guard++ < 10) node.cli({"mnsync", "next"});
        QVERIFY(g_masternodeSync.IsSynced());
        fixture.window->show();
        fixture.window->wallets()->gotoOverviewPage();
        QVERIFY(QTest::qWaitForWindowExposed(fixture.window.get()));

        const WindowLanguage language(lang);
        QTest::mouseClick(w<QPushButton>("quelmixAuto"), Qt::LeftButton);
        QCOMPARE(text("labelQuelmixLastMessage"), shown);
        // A pass normally rewrites this label, so the reason has to survive more than one.
        page->quelmixStatus();
        page->quelmixStatus();
        QCOMPARE(text("labelQuelmixLastMessage"), shown);
        const QString dir = QString(TEST_BUILD_DIR) + "/gui-screens";
        QDir().mkpath(dir);
        QCoreApplication::processEvents();
        QVERIFY(page->grab().save(dir + "/overview-try-mix-" + lang + ".png"));
    }
};

/** A node started -litemode: the overview has no mixing panel and runs no status pass. */
class MixingPanelLiteNodeTests : public QObject
{
    Q_OBJECT

    GuiTestNode node;
    WalletWindowFixture fixture;

private Q_SLOTS:
    void noPanel()
    {
        QVERIFY2(node.start({"-litemode"}), node.error().c_str());
        QVERIFY(ShowWalletWindow(fixture));
        OverviewPage* page = fixture.window->wallets()->walletView(PelorinGUI::DEFAULT_WALLET)->overview();
        // Without a timer no status pass ever starts, which is why the button below still has its
        // initial text with both words.
        QVERIFY(!page->quelmixTimer());
        QVERIFY(Find<QFrame>(*page, "frameQuelmix")->isHidden());
        QCOMPARE(Find<QPushButton>(*page, "toggleQuelmix")->text(), QString("Start/Stop Mixing"));
    }

    void cleanupTestCase() { fixture.tearDown(node); }
};

/** A node started -masternode: the panel is there but disabled, and mixing stays off. */
class MixingPanelMasternodeNodeTests : public QObject
{
    Q_OBJECT

    GuiTestNode node;
    WalletWindowFixture fixture;

private Q_SLOTS:
    void disabledPanel()
    {
        // The key's text is read for the chain the node runs; the node starts the curve again itself.
        SelectChainParams("regtest");
        // The curve has to be running while the key is made and stopped again before the node
        // starts it.
        StartEllipticCurve();
        const std::vector<TestKey> keys = TestKeys("masternode", 1);
        StopEllipticCurve();
        QVERIFY(!keys.empty());
        // Mixing is asked for on the command line as well, so the final check proves that the
        // masternode mode overrides the option.
        QVERIFY2(node.start({"-masternode", "-masternodeprivkey=" + keys[0].wif.toStdString(), "-enablequelmix"}),
                 node.error().c_str());
        QVERIFY(ShowWalletWindow(fixture));
        OverviewPage* page = fixture.window->wallets()->walletView(PelorinGUI::DEFAULT_WALLET)->overview();
        QVERIFY(!page->quelmixTimer());
        auto* frame = Find<QFrame>(*page, "frameQuelmix");
        // Present but greyed out, unlike the lite node, where the frame is hidden.
        QVERIFY(!frame->isHidden() && !frame->isEnabled());
        for (const char* button : {"toggleQuelmix", "quelmixAuto", "quelmixReset"})
            QCOMPARE(Find<QPushButton>(*page, button)->text(), QString("(Disabled)"));
        QVERIFY(!g_quelmixClient.fEnableQuelmix);
    }

    void cleanupTestCase() { fixture.tearDown(node); }
};

/** A node started -createwalletbackups=0: no mixing without automatic backups, and the panel says why. */
class MixingPanelNoBackupsNodeTests : public QObject
{
    Q_OBJECT

    GuiTestNode node;
    WalletWindowFixture fixture;

private Q_SLOTS:
    void disabledPanel()
    {
        // Here too mixing is requested by option and must still end up off, because backups are a
        // condition for it.
        QVERIFY2(node.start({"-createwalletbackups=0", "-enablequelmix"}), node.error().c_str());
        QVERIFY(ShowWalletWindow(fixture));
        OverviewPage* page = fixture.window->wallets()->walletView(PelorinGUI::DEFAULT_WALLET)->overview();
        QVERIFY(!page->quelmixTimer());
        QVERIFY(!Find<QFrame>(*page, "frameQuelmix")->isEnabled());
        auto* enabled = Find<QLabel>(*page, "labelQuelmixEnabled");
        // The label gives the reason in its tooltip and only the red "(Disabled)" as its text.
        QCOMPARE(enabled->toolTip(), QString("Automatic backups are disabled, no mixing available!"));
        QCOMPARE(enabled->text(), QString("<span style='color:red;'>(Disabled)</span>"));
        QCOMPARE(Find<QPushButton>(*page, "toggleQuelmix")->text(), QString("(Disabled)"));
        QVERIFY(!g_quelmixClient.fEnableQuelmix);
    }

    void cleanupTestCase() { fixture.tearDown(node); }
};

// The moc include has to come after the class definitions: classes with Q_OBJECT in a .cpp need
// their generated code compiled into the same unit.
VESK_QT_TEST(MixingPanelNodeTests)
VESK_QT_TEST(MixingPanelNoBackupsNodeTests)
VESK_QT_TEST(MixingPanelLiteNodeTests)
VESK_QT_TEST(MixingPanelMasternodeNodeTests)
#include "mixingpanel_node_tests.moc"

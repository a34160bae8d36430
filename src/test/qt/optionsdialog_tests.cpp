/*
 * Drives OptionsDialog as a user would, with key presses and clicks, and checks the widgets, the
 * OptionsModel behind them and the QSettings store. A test usually fills the store or the command
 * line first, then makes the model, then attaches it to a dialog, because the model reads both
 * while it is built. Widgets are looked up by object name through child(), so renaming one in the
 * dialog stops the run. The store, the command line and the proxy table are shared by the whole
 * process; init() resets the first two before each test, and the test that sets proxies clears
 * them itself.
 */
#include <consensus/chainparams.h>
#include <net/netbase.h>
#include <qt/shell/guiresources.h>
#include <qt/shell/networkstyle.h>
#include <qt/shell/optionsdialog.h>
#include <qt/base/optionsmodel.h>
#include <qt/base/pelorinunits.h>
#include <wallet/quelmixclient.h>

#include <test/qt/qttest.h>
#include <test/qt/windowlanguage.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// The raw bytes of the settings file, for showing that an action wrote nothing. A file that cannot
// be opened gives an empty array.
QByteArray storeBytes()
{
    QSettings settings;
    // Pushes pending changes to disk first; otherwise the file could lag behind what QSettings
    // already answers.
    settings.sync();
    QFile file(settings.fileName());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Finds a widget at any depth below the dialog. A wrong name or type ends the program with the
// name in the message, so callers can use the result without a null check. The dialog keeps
// ownership.
template <typename W>
W* child(QWidget* dialog, const char* name)
{
    W* w = dialog->findChild<W*>(name);
    if (!w) qFatal("no widget %s", name);
    return w;
}

// Replaces the text through key events, so validators and edit signals act as they do for a user.
// The field is empty for a moment between the two steps.
void retype(QLineEdit* edit, const QString& text)
{
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

// Answers the next modal message box with the button of that text.
void answerMessageBox(const QString& buttonText)
{
    // Call this before the click that opens the box: that click does not return while the box is
    // open, and the queued call runs inside the box's own loop.
    QTimer::singleShot(0, [buttonText] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) qFatal("no message box");
        for (QAbstractButton* b : box->buttons()) {
            if (b->text() == buttonText) return QTest::mouseClick(b, Qt::LeftButton);
        }
        // Ends the run with the missing text, since an unanswered box would hang the test.
        qFatal("no button %s", qPrintable(buttonText));
    });
}

} // namespace

class OptionsDialogTests : public QObject
{
    Q_OBJECT

    QString m_appName;

private Q_SLOTS:
    void initTestCase()
    {
        RegisterGuiResources();
        // The proxy check reads the network's default port.
        SelectChainParams("regtest");
        // Read before the style is made, because making it changes the application name, which in
        // turn picks the settings file. cleanupTestCase() puts the name back for the tests that
        // follow.
        m_appName = QApplication::applicationName();
        // Needed for its effect on the application name; the object itself can go at once.
        std::unique_ptr<NetworkStyle> style(NetworkStyle::forNetwork("regtest"));
    }
    void cleanupTestCase() { QApplication::setApplicationName(m_appName); }
    void init()
    {
        // Starts every test with an empty store and no arguments, so no test depends on the order
        // they run in.
        QSettings().clear();
        SetTestCommandLine({});
    }

    void tabsWithAndWithoutWallet()
    {
        // Declared before the dialogs so that it outlives them.
        OptionsModel model;
        for (bool wallet : {true, false}) {
            OptionsDialog dialog(nullptr, wallet);
            dialog.attachModel(&model);
            auto* tabs = child<QTabWidget>(&dialog, "tabWidget");
            QStringList titles;
            for (int i = 0; i < tabs->count(); ++i) titles << tabs->tabText(i);
            QStringList expected{"&Main", "W&allet", "&Network", "&Window", "&Display"};
            // Without a wallet the tab is gone altogether, and the others keep their order.
            if (!wallet) expected.removeAll("W&allet");
            QCOMPARE(titles, expected);
            QCOMPARE(tabs->currentIndex(), 0);
            QCOMPARE(child<QLabel>(&dialog, "overriddenByCommandLineLabel")->text(), QString("none"));
            auto* lang = child<QComboBox>(&dialog, "lang");
            QStringList values;
            for (int i = 0; i < lang->count(); ++i) values << lang->itemData(i).toString();
            // The stored language is the item's data, not its label; the empty entry stands for
            // the default choice.
            QCOMPARE(values, (QStringList{"", "en", "zh_CN", "zh_TW"}));
            QCOMPARE(lang->itemText(0), QString("(default)"));
            // isHidden() asks whether the widget itself was hidden. This dialog is not shown, so
            // isVisible() would be false for every widget and prove nothing.
            QVERIFY(child<QComboBox>(&dialog, "theme")->isHidden());
        }
    }

    void clickedChoicesPersist()
    {
        {
            // The inner scope destroys the dialog and the model, so the second model below can
            // know the choices only from the store.
            OptionsModel model;
            OptionsDialog dialog(nullptr, true);
            dialog.attachModel(&model);
            dialog.show();
            auto* unit = child<QComboBox>(&dialog, "unit");
            // One step down from the first entry, VESK, selects mVESK, which is stored as 1.
            QTest::keyClick(unit, Qt::Key_Down);
            QCOMPARE(unit->currentText(), PelorinUnits::name(PelorinUnits::mVESK));
            QTest::mouseClick(child<QCheckBox>(&dialog, "minimizeToTray"), Qt::LeftButton);
            QTest::mouseClick(child<QCheckBox>(&dialog, "connectSocks"), Qt::LeftButton);
            retype(child<QLineEdit>(&dialog, "proxyIp"), "127.0.0.1");
            retype(child<QLineEdit>(&dialog, "proxyPort"), "9150");
            QVERIFY(child<QPushButton>(&dialog, "okButton")->isEnabled());
            QTest::mouseClick(child<QPushButton>(&dialog, "okButton"), Qt::LeftButton);
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
        }
        OptionsModel again;
        QCOMPARE(again.displayUnit(), 1);
        QVERIFY(again.minimizesToTray());
        QCOMPARE(again.data(again.index(OptionsModel::OptUseProxy), Qt::EditRole).toBool(), true);
        // The two fields are stored as one text, host and port joined by a colon.
        QCOMPARE(QSettings().value("addrProxy").toString(), QString("127.0.0.1:9150"));
        QVERIFY(again.isRestartNeeded() == false); // each start clears the flag
    }

    void commandLineValueShownInLabel()
    {
        SetTestCommandLine({"-dbcache=300"});
        QSettings().setValue("nDatabaseCache", 100);
        OptionsModel model;
        OptionsDialog dialog(nullptr, false);
        dialog.attachModel(&model);
        QCOMPARE(child<QLabel>(&dialog, "overriddenByCommandLineLabel")->text(), QString("-dbcache=300 "));
        QCOMPARE(child<QSpinBox>(&dialog, "databaseCache")->value(), 100);
    }

    void restartWarningShowsForTenSeconds()
    {
        OptionsModel model;
        OptionsDialog dialog(nullptr, true);
        dialog.attachModel(&model);
        auto* status = child<QLabel>(&dialog, "statusLabel");
        QCOMPARE(status->text(), QString());
        // One step up changes the value, which is enough to bring up the restart hint.
        QTest::keyClick(child<QSpinBox>(&dialog, "databaseCache"), Qt::Key_Up);
        QCOMPARE(status->text(), QString("This change would require a client restart."));
        QCOMPARE(status->styleSheet(), QString("QLabel { color: red; }"));
        // The limit is twice the ten seconds the message should stay, so a slow machine does not
        // fail the test.
        QTRY_COMPARE_WITH_TIMEOUT(status->text(), QString(), 20000);

        // A pending restart from earlier in the run shows at once on opening.
        model.setRestartNeeded(true);
        OptionsDialog reopened(nullptr, true);
        reopened.attachModel(&model);
        QCOMPARE(child<QLabel>(&reopened, "statusLabel")->text(), QString("Client restart required to activate changes."));
    }

    void badProxyBlocksOkKeepsTheRest_data()
    {
        QTest::addColumn<QString>("toggle");
        QTest::addColumn<QString>("host");
        // Both proxies have their own checkbox and address field but share the OK button and the
        // status label, so the same steps run for each.
        QTest::newRow("default") << "connectSocks" << "proxyIp";
        QTest::newRow("tor") << "connectSocksTor" << "proxyIpTor";
    }
    void badProxyBlocksOkKeepsTheRest()
    {
        QFETCH(QString, toggle);
        QFETCH(QString, host);
        OptionsModel model;
        OptionsDialog dialog(nullptr, true);
        dialog.attachModel(&model);
        dialog.show();
        auto* ok = child<QPushButton>(&dialog, "okButton");
        auto* status = child<QLabel>(&dialog, "statusLabel");
        auto* urls = child<QLineEdit>(&dialog, "thirdPartyTxUrls");
        // Typed before the bad addresses, to show at the end that a refused proxy does not disturb
        // another field.
        QTest::keyClicks(urls, "https://example.org/tx/%s");
        QTest::mouseClick(child<QCheckBox>(&dialog, qPrintable(toggle)), Qt::LeftButton);
        // The unspecified address, one with a part above 255, and the broadcast address: two of
        // them are well formed, so a check of the format alone would let them through.
        for (const char* bad : {"0.0.0.0", "256.1.1.1", "255.255.255.255"}) {
            retype(child<QLineEdit>(&dialog, qPrintable(host)), bad);
            QVERIFY2(!ok->isEnabled(), bad);
            QCOMPARE(status->text(), QString("The supplied proxy address is invalid."));
        }
        retype(child<QLineEdit>(&dialog, qPrintable(host)), "127.0.0.1");
        QVERIFY(ok->isEnabled());
        QCOMPARE(status->text(), QString());
        QCOMPARE(urls->text(), QString("https://example.org/tx/%s"));
        // Switching the proxy off frees OK whatever its fields hold.
        retype(child<QLineEdit>(&dialog, qPrintable(host)), "0.0.0.0");
        // The second click on the same box turns the proxy off again, while the field still holds
        // 0.0.0.0.
        QTest::mouseClick(child<QCheckBox>(&dialog, qPrintable(toggle)), Qt::LeftButton);
        QVERIFY(ok->isEnabled());
    }

    void reachBoxesTickWhereTheDefaultProxyIsUsed()
    {
        // The proxy table belongs to the process, not to the dialog, so it is emptied before and
        // after the test.
        ClearProxySettings();
        QVERIFY(SetNetworkProxy(NET_IPV4, CProxySetting(ParseEndpointNumeric("127.0.0.1:9150", 9050))));
        QVERIFY(SetNetworkProxy(NET_IPV6, CProxySetting(ParseEndpointNumeric("127.0.0.1:9050", 9050))));
        OptionsModel model;
        OptionsDialog dialog(nullptr, true);
        dialog.attachModel(&model);
        QVERIFY(!child<QCheckBox>(&dialog, "proxyReachIPv4")->isChecked());
        QVERIFY(child<QCheckBox>(&dialog, "proxyReachIPv6")->isChecked());
        // No onion proxy: unticked, not the previous class's answer.
        QVERIFY(!child<QCheckBox>(&dialog, "proxyReachTor")->isChecked());
        ClearProxySettings();
    }

    void trayOptionsExcludeEachOther()
    {
        OptionsModel model;
        OptionsDialog dialog(nullptr, true);
        dialog.attachModel(&model);
        dialog.show();
        auto* hide = child<QCheckBox>(&dialog, "hideTrayIcon");
        auto* minimize = child<QCheckBox>(&dialog, "minimizeToTray");
        // Ticking either box must untick the other, so both directions are tried, starting with
        // both boxes off.
        QTest::mouseClick(minimize, Qt::LeftButton);
        QTest::mouseClick(hide, Qt::LeftButton);
        QVERIFY(hide->isChecked() && !minimize->isChecked());
        QTest::mouseClick(minimize, Qt::LeftButton);
        QVERIFY(!hide->isChecked() && minimize->isChecked());
    }

    void digitsFollowTheUnit_data()
    {
        QTest::addColumn<int>("storedUnit");
        QTest::addColumn<QString>("storedDigits");
        QTest::addColumn<QStringList>("offered");
        QTest::addColumn<QString>("selected");
        // The longest choice shrinks with the unit: 8 for the coin, 5 for milli, 2 for micro. The
        // list starts at 2, so nothing is left for zells. A stored number above the longest choice
        // selects that choice, as 8 becomes 5 and 4 becomes 2.
        QTest::newRow("coin") << 0 << "8" << QStringList{"2", "3", "4", "5", "6", "7", "8"} << "8";
        QTest::newRow("milli, 8 stored") << 1 << "8" << QStringList{"2", "3", "4", "5"} << "5";
        QTest::newRow("micro") << 2 << "4" << QStringList{"2"} << "2";
        QTest::newRow("zells") << 3 << "4" << QStringList{} << "";
    }
    void digitsFollowTheUnit()
    {
        QFETCH(int, storedUnit);
        QFETCH(QString, storedDigits);
        QFETCH(QStringList, offered);
        QFETCH(QString, selected);
        QSettings().setValue("nDisplayUnit", storedUnit);
        QSettings().setValue("digits", storedDigits);
        OptionsModel model;
        // Taken after the model is built, because building it writes the missing defaults and
        // would change the file by itself.
        const QByteArray before = storeBytes();
        {
            OptionsDialog dialog(nullptr, true);
            dialog.attachModel(&model);
            dialog.show();
            auto* digits = child<QComboBox>(&dialog, "digits");
            QStringList shown;
            for (int i = 0; i < digits->count(); ++i) shown << digits->itemText(i);
            QCOMPARE(shown, offered);
            QCOMPARE(digits->currentText(), selected);
            // Hidden, not merely off screen on another tab.
            QCOMPARE(digits->isHidden(), storedUnit == 3);
            // Opening and cancelling writes nothing, not even the adjusted digits.
            QTest::mouseClick(child<QPushButton>(&dialog, "cancelButton"), Qt::LeftButton);
        }
        QCOMPARE(storeBytes(), before);
    }

    void unitSwitchRefillsDigits()
    {
        OptionsModel model;
        OptionsDialog dialog(nullptr, true);
        dialog.attachModel(&model);
        dialog.show();
        auto* unit = child<QComboBox>(&dialog, "unit");
        auto* digits = child<QComboBox>(&dialog, "digits");
        // Two steps reach micro, whose only choice is 2; the third step below reaches zells and an
        // empty list.
        QTest::keyClick(unit, Qt::Key_Down);
        QTest::keyClick(unit, Qt::Key_Down);
        QCOMPARE(digits->count(), 1);
        QTest::keyClick(unit, Qt::Key_Down);
        QVERIFY(digits->isHidden());
        QVERIFY(child<QLabel>(&dialog, "digitsLabel")->isHidden());
        // The empty list leaves the stored digits as they were.
        g_quelmixClient.nCachedBlockHeight = 1200;
        QTest::mouseClick(child<QPushButton>(&dialog, "okButton"), Qt::LeftButton);
        QCOMPARE(QSettings().value("nDisplayUnit").toInt(), 3);
        // The 2 is the default the model wrote at the start; an empty selection must not overwrite
        // it.
        QCOMPARE(QSettings().value("digits").toString(), QString("2"));
        // The mixing client's chain height is its own: a session ended before the next block would
        // count its wait from a height no chain reaches.
        QCOMPARE(g_quelmixClient.nCachedBlockHeight.load(), 1200);
    }

    void mixingRangesHoldTheClientsValues()
    {
        // A spin box forces a value into its range, so reading 16 and 999999 back shows that the
        // ranges reach that far. A narrower range would show a smaller number here and save it on
        // OK.
        QSettings().setValue("nQuelmixRounds", 16);
        QSettings().setValue("nQuelmixAmount", 999999);
        OptionsModel model;
        OptionsDialog dialog(nullptr, true);
        dialog.attachModel(&model);
        QCOMPARE(child<QSpinBox>(&dialog, "quelmixRounds")->value(), 16);
        QCOMPARE(child<QSpinBox>(&dialog, "quelmixAmount")->value(), 999999);
    }

    // The mixing amount names the chain's unit, in the words the other pages use for it.
    void mixingAmountNamesTheUnit()
    {
        const struct {
            const char* lang;
            QString label;
        } cases[] = {{"en", "Amount of %1 to keep anonymized"},
                     {"zh_CN", QString::fromUtf8("要保持匿名化的 %1 金额")},
                     {"zh_TW", QString::fromUtf8("要保持匿名化的 %1 金額")}};
        for (const auto& c : cases) {
            // Must be in place before the dialog is built, since the texts are set then. It ends
            // with each pass, after the dialog, so the next language starts afresh.
            const WindowLanguage language(c.lang);
            OptionsDialog dialog(nullptr, true);
            QCOMPARE(child<QLabel>(&dialog, "label_2")->text(), c.label.arg(PelorinUnits::name(PelorinUnits::VESK)));
        }
    }

    void resetAsksFirst()
    {
        OptionsModel model;
        // Set after the model has written its defaults, so the store holds a value that differs
        // from them and a wrong reset would show in the bytes.
        QSettings().setValue("nDatabaseCache", 300);
        const QByteArray before = storeBytes();
        {
            OptionsDialog dialog(nullptr, true);
            dialog.attachModel(&model);
            dialog.show();
            // Queued first, as the click on the next line blocks until the question is answered.
            answerMessageBox("Cancel");
            QTest::mouseClick(child<QPushButton>(&dialog, "resetButton"), Qt::LeftButton);
            QTest::mouseClick(child<QPushButton>(&dialog, "cancelButton"), Qt::LeftButton);
        }
        QCOMPARE(storeBytes(), before);

        // Yes clears the store and ends the running event loop (the program's, in the real one).
        OptionsDialog dialog(nullptr, true);
        dialog.attachModel(&model);
        // The order matters. This call runs first once exec() starts, queues the answer and then
        // clicks, which opens the question. The title check below was queued before that answer,
        // so it sees the box while it is still open.
        QTimer::singleShot(0, [&dialog] {
            answerMessageBox("Yes");
            QTest::mouseClick(child<QPushButton>(&dialog, "resetButton"), Qt::LeftButton);
        });
        // Stays false if no box is up when the check runs, so a missing question fails the test as
        // well as a wrong title.
        bool title = false;
        QTimer::singleShot(0, [&title] {
            // Runs inside the question's own loop, before it is answered.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                title = box->windowTitle() == "Confirm options reset";
        });
        // Returns only because the reset ends the loop; nothing in this test closes the dialog.
        dialog.exec();
        QVERIFY(QSettings().allKeys().isEmpty());
        QVERIFY(model.settingsWereReset);
        QVERIFY(title);
    }

    void screenshots()
    {
        // Gives the label for overridden options something to show in the picture.
        SetTestCommandLine({"-dbcache=300"});
        OptionsModel model;
        OptionsDialog dialog(nullptr, true);
        dialog.attachModel(&model);
        dialog.resize(640, 480);
        dialog.show();
        const QString dir = QCoreApplication::applicationDirPath() + "/../gui-screens";
        QVERIFY(QDir().mkpath(dir));
        auto* tabs = child<QTabWidget>(&dialog, "tabWidget");
        // In the order of the tabs with a wallet; the loop takes the file name by tab index, so a
        // new or moved tab needs a change here too.
        const char* names[] = {"main", "wallet", "network", "window", "display"};
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            // Index 2 is the network tab, which is pictured with a refused proxy address.
            if (i == 2) {
                // Focus moves between fields only in the active window, and the red look depends
                // on the field losing focus.
                QApplication::setActiveWindow(&dialog);
                QTest::mouseClick(child<QCheckBox>(&dialog, "connectSocks"), Qt::LeftButton);
                auto* host = child<QLineEdit>(&dialog, "proxyIp");
                host->setFocus();
                retype(host, "0.0.0.0");
                // Leaving the field shows its red look.
                child<QLineEdit>(&dialog, "proxyPort")->setFocus();
                QCOMPARE(host->styleSheet().isEmpty(), false);
            }
            // save() returns false when the file cannot be written, which fails the test.
            QVERIFY(dialog.grab().save(dir + "/options-" + names[i] + ".png"));
        }
    }
};

VESK_QT_TEST(OptionsDialogTests)

#include "optionsdialog_tests.moc"

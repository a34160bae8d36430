/*
 * Drives the mixing presets dialog as a user would and checks what a click leaves behind: the
 * stored settings, the live client object, the closed window and the options dialog that shows the
 * same values. A click on a preset blocks in a message box, so a ModalScript step is queued before
 * the click and the script's timer answers the box from inside the box's event loop. Settings,
 * client object and selected chain are shared by the whole process, so a test relies on them only
 * after they were put in a known state. The progress test needs no window and feeds plain numbers
 * to the calculation.
 */
#include <qt/shell/guiresources.h>
#include <qt/wallet/murmsendconfig.h>
#include <qt/shell/optionsdialog.h>
#include <qt/base/optionsmodel.h>
#include <qt/wallet/overviewpage.h>

#include <consensus/chainparams.h>
#include <wallet/quelmixclient.h>

#include <test/buildpaths.h>
#include <test/qt/qttest.h>
#include <test/qt/walletdialogs.h>
#include <test/qt/windowlanguage.h>

#include <QDir>
#include <QMessageBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSpinBox>
#include <QtTest>

namespace {

// Pending events are handled first, so that outstanding layout and painting are done when the
// widget is grabbed. The image format follows from the suffix in the name. A failed QVERIFY marks
// the running test as failed but returns from this helper alone, so the caller goes on.
void SaveScreen(QWidget* widget, const char* name)
{
    const QString dir = QString(TEST_BUILD_DIR) + "/gui-screens";
    QDir().mkpath(dir);
    QCoreApplication::processEvents();
    QVERIFY(widget->grab().save(dir + "/" + name));
}

} // namespace

/** The presets dialog's three levels, and how the overview weighs mixing progress. */
class MixingPresetsTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        RegisterGuiResources();
        SelectChainParams("main");
    }

    // Qt Test runs this before each test function and again for each data row. It empties the
    // settings but leaves g_quelmixClient as it is, so a test that checks the client sets it
    // first.
    void init()
    {
        QSettings().clear();
        SetTestCommandLine({});
    }

    void presetsWriteSettingsAndClient()
    {
        const struct {
            const char* button;
            int rounds;
            QString text;
        } cases[] = {
            {"buttonBasic", 2,
             "Quelmix was successfully set to basic (1000.00000000 VESK and 2 rounds). You can change this at any "
             "time by opening Vesk's configuration screen."},
            {"buttonHigh", 8,
             "Quelmix was successfully set to high (1000.00000000 VESK and 8 rounds). You can change this at any "
             "time by opening Vesk's configuration screen."},
            {"buttonMax", 16,
             "Quelmix was successfully set to maximum (1000.00000000 VESK and 16 rounds). You can change this at "
             "any time by opening Vesk's configuration screen."},
        };
        for (const auto& c : cases) {
            // 5 and 77 belong to no preset, so a match further down comes from this click and not
            // from the pass before.
            g_quelmixClient.nQuelmixRounds = 5;
            g_quelmixClient.nQuelmixAmount = 77;
            MurmsendConfig dialog;
            dialog.show();
            QVERIFY(dialog.isVisible());
            ModalScript script;
            QString text;
            // Has to be queued before the click, which returns only once the box is answered.
            // finished() then shows that the box came, and an empty unexpected list that no
            // further one followed.
            script.then(ModalScript::answerBox("Quelmix Configuration", &text));
            Find<QPushButton>(dialog, c.button)->click();
            QVERIFY(script.finished());
            QVERIFY2(script.unexpected.isEmpty(), qPrintable(script.unexpected.join('\n')));
            // replace() changes text in place: thin spaces become plain ones, so the expected
            // strings can be written with plain spaces.
            QCOMPARE(text.replace(QChar(0x2009), ' '), c.text);
            QCOMPARE(QSettings().value("nQuelmixRounds").toInt(), c.rounds);
            QCOMPARE(QSettings().value("nQuelmixAmount").toInt(), 1000);
            QCOMPARE(g_quelmixClient.nQuelmixRounds.load(), c.rounds);
            QCOMPARE(g_quelmixClient.nQuelmixAmount.load(), 1000);
            QVERIFY(!dialog.isVisible());

            // The options dialog, within its ranges, shows what the preset stored.
            OptionsModel model;
            OptionsDialog options(nullptr, true);
            options.attachModel(&model);
            // A spin box clamps what it is given, so reading back the same number, such as 16
            // rounds, also shows that its range admits the preset.
            QCOMPARE(Find<QSpinBox>(options, "quelmixRounds")->value(), c.rounds);
            QCOMPARE(Find<QSpinBox>(options, "quelmixAmount")->value(), 1000);
        }
    }

    // The confirmation's button speaks the window's language, as every other box's does.
    void confirmationButtonInTheWindowsLanguage_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("caption");
        QTest::newRow("en") << "en" << "Quelmix Configuration" << "Ok";
        QTest::newRow("zh_CN") << "zh_CN" << QString::fromUtf8("Quelmix 配置") << QString::fromUtf8("确定");
        QTest::newRow("zh_TW") << "zh_TW" << QString::fromUtf8("Quelmix 設定") << QString::fromUtf8("確定");
    }
    void confirmationButtonInTheWindowsLanguage()
    {
        QFETCH(QString, lang);
        QFETCH(QString, title);
        QFETCH(QString, caption);
        // Declared before the dialog, so the language is in place when the dialog is built and
        // lasts until after it is destroyed.
        const WindowLanguage language(lang);
        MurmsendConfig dialog;
        dialog.show();
        ModalScript script;
        QString shownTitle, shownCaption;
        // answerBox() would wait for a title known in advance. This step takes any message box
        // with a single button and keeps its texts, so a wrong translation shows up as a plain
        // mismatch below. Returning false leaves the step in front, to be tried again at the next
        // tick.
        script.then([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box || box->buttons().size() != 1) return false;
            shownTitle = box->windowTitle();
            shownCaption = box->buttons().first()->text();
            ModalScript::click(box->buttons().first());
            return true;
        });
        Find<QPushButton>(dialog, "buttonBasic")->click();
        QVERIFY(script.finished());
        QVERIFY2(script.unexpected.isEmpty(), qPrintable(script.unexpected.join('\n')));
        QCOMPARE(shownTitle, title);
        QCOMPARE(shownCaption, caption);
        QVERIFY(!dialog.isVisible());
    }

    void closingWithoutAPresetChangesNothing()
    {
        g_quelmixClient.nQuelmixRounds = 5;
        MurmsendConfig dialog;
        dialog.show();
        dialog.reject();
        QCOMPARE(g_quelmixClient.nQuelmixRounds.load(), 5);
        // init() has emptied the settings, so the key could be here only if closing the dialog had
        // written it.
        QVERIFY(!QSettings().contains("nQuelmixRounds"));
    }

    void form()
    {
        MurmsendConfig dialog;
        QCOMPARE(dialog.size(), QSize(630, 307));
        QCOMPARE(dialog.windowTitle(), QString("Configure Quelmix"));
        QCOMPARE(Find<QPushButton>(dialog, "buttonMax")->geometry(), QRect(20, 210, 151, 27));
        QVERIFY(!dialog.findChild<QObject*>("label_5"));
        // Every text whole in its fixed place, whatever the platform's font.
        for (QLabel* label : dialog.findChildren<QLabel*>())
            QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(), qPrintable(label->text()));
        // Twelve pixels are kept free for the button's frame: the 151 pixels of buttonMax leave
        // 139 for its caption.
        for (QPushButton* button : dialog.findChildren<QPushButton*>())
            QVERIFY2(button->fontMetrics().horizontalAdvance(button->text()) <= button->width() - 12,
                     qPrintable(button->text()));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        SaveScreen(&dialog, "mixing-presets.png");
    }

    // The form's amounts name the chain's unit.
    void formNamesTheChainsUnit_data()
    {
        QTest::addColumn<QString>("chain");
        QTest::addColumn<QString>("unit");
        QTest::newRow("main") << "main" << "VESK";
        QTest::newRow("regtest") << "regtest" << "tVESK";
    }
    void formNamesTheChainsUnit()
    {
        QFETCH(QString, chain);
        QFETCH(QString, unit);
        // The other chain is selected only while the dialog is built, so the texts must take their
        // unit in the constructor. Going back to main before the first check matters too: a failed
        // check returns at once and would otherwise leave regtest selected for later tests.
        SelectChainParams(chain.toStdString());
        MurmsendConfig dialog;
        SelectChainParams("main");
        QCOMPARE(Find<QLabel>(dialog, "label_2")->text(), "Use 2 separate masternodes to mix funds up to 1000 " + unit);
        QCOMPARE(Find<QLabel>(dialog, "label_6")->text(),
                 QString("This option is the quickest and will cost about ~0.025 %1 to anonymize 1000 %1").arg(unit));
        // Every amount of the form with the unit: none left with another, none without.
        const QRegularExpression amount("\\b[0-9][0-9.]* (\\S+)");
        int amounts = 0;
        for (QLabel* label : dialog.findChildren<QLabel*>()) {
            // Takes the word after each number. In label_2 that gives "separate", which counts
            // masternodes and is skipped, and then the unit after 1000; a full stop or comma at
            // the end of the word is cut off first.
            for (auto it = amount.globalMatch(label->text()); it.hasNext();) {
                const QString named = it.next().captured(1).remove(QRegularExpression("[.,]$"));
                if (named == "separate") continue;
                ++amounts;
                QVERIFY2(named == unit, qPrintable(label->text()));
            }
        }
        // Without this count the loop would also pass if the pattern matched nothing.
        QCOMPARE(amounts, 8);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        SaveScreen(&dialog, qPrintable("mixing-presets-" + chain + ".png"));
    }

    // The expected parts fit shares of 1, rounds and 2 out of rounds + 3. With 2 rounds, 100 %, 50
    // % and 20 % weigh 1/5, 2/5 and 2/5, giving 20 + 20 + 8 = 48. The bar drops the fraction:
    // 33.34 + 13.34 = 46.68 shows as 46.
    void progressWeights()
    {
        constexpr CAmount M = 1000;
        const struct {
            int rounds;
            CAmount denominated, mixed, anonymized;
            float d, n, a;
            int bar;
        } cases[] = {
            {2, 1000, 500, 200, 20, 20, 8, 48},
            // No rounds: the mixed part weighs nothing and the weight is 3.
            {0, 1000, 500, 200, 33.34f, 0, 13.34f, 46},
            // Each part is capped at 100 % before it is weighed.
            {2, 3000, 500, 200, 20, 20, 8, 48},
            {2, 1000, 1000, 1000, 20, 40, 40, 100},
            // 100.02 shows as 100.
            {4, 1000, 1000, 1000, 14.29f, 57.15f, 28.58f, 100},
            {2, 0, 0, 0, 0, 0, 0, 0},
        };
        for (const auto& c : cases) {
            const QuelmixProgress p = WeighQuelmixProgress(c.denominated, c.mixed, c.anonymized, M, c.rounds);
            // The cases run in one loop and not as data rows, so the message has to name the
            // failing one.
            const QString what = QString("rounds %1, %2/%3/%4").arg(c.rounds).arg(c.denominated).arg(c.mixed).arg(c.anonymized);
            QVERIFY2(qAbs(p.denominatedPart - c.d) < 0.001f, qPrintable(what));
            QVERIFY2(qAbs(p.mixedPart - c.n) < 0.001f, qPrintable(what));
            QVERIFY2(qAbs(p.anonymizedPart - c.a) < 0.001f, qPrintable(what));
            QVERIFY2(p.denominated <= 100 && p.mixed <= 100 && p.anonymized <= 100, qPrintable(what));
            QVERIFY2(p.overall <= 100, qPrintable(what));
            QCOMPARE(p.bar, c.bar);
        }
    }
};

// A Q_OBJECT class defined in a .cpp needs its moc file included after it, as below, or its
// meta-object is missing at link time.
VESK_QT_TEST(MixingPresetsTests)
#include "mixingpresets_tests.moc"

/*
 * Builds the application section without a node or a wallet and checks what its widgets show by
 * themselves. Each slot that looks at the section makes its own ApplicationsPage, reaches the form
 * through registry() and looks widgets up by object name, so no state passes from slot to slot
 * apart from the resources and chain parameters set at the start. The link test runs its checks
 * twice, the second time under a translator that alters each text, to show that the addresses do
 * not come from translations.
 */
#include <qt/fork/applicationspage.h>
#include <qt/fork/applicationsregistry.h>
#include <qt/shell/guiresources.h>
#include <qt/shell/optionsdialog.h>

#include <consensus/chainparams.h>

#include <test/qt/qttest.h>
#include <test/qt/walletdialogs.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTranslator>
#include <QtTest>

namespace {

/** A catalogue that puts an address of its own into every text it is asked for. */
class ElsewhereTranslator : public QTranslator
{
public:
    QString translate(const char*, const char* source, const char*, int) const override
    {
        // The source stays in front and the foreign address follows after a blank: a URL that went
        // through translation would no longer equal its constant.
        return QString::fromUtf8(source) + " https://elsewhere.example/";
    }
    // A QTranslator with nothing loaded counts as empty, and installTranslator() returns false for
    // an empty one; without this override the QVERIFY on the install would fail.
    bool isEmpty() const override { return false; }
};

QStringList Hrefs(const QString& html)
{
    QStringList hrefs;
    // Captures what stands between the quotes of href, so an address that is only visible text is
    // not counted.
    QRegularExpressionMatchIterator it = QRegularExpression("href=\"([^\"]*)\"").globalMatch(html);
    while (it.hasNext()) hrefs << it.next().captured(1);
    return hrefs;
}

} // namespace

/** The application section and its registration form without a node: tabs, rows by developer type, links. */
class ApplicationsPageTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls this once before the other slots, so resources and chain parameters are set
    // when the first page is built.
    void initTestCase()
    {
        RegisterGuiResources();
        SelectChainParams("regtest");
    }

    void opensOnTheFormAndTheRecordTabWaitsForItsLayout()
    {
        ApplicationsPage page;
        auto* tabs = Find<QTabWidget>(page, "tabWidget");
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(tabs->tabText(0), QString("Regist"));
        QCOMPARE(tabs->tabText(1), QString("Regist Record"));
        QCOMPARE(tabs->currentIndex(), 0);
        // The form stands in the raised frame of the first tab.
        auto* frame = Find<QFrame>(page, "distributeFrame");
        QCOMPARE(page.registry()->parentWidget(), frame);
        QCOMPARE(frame->frameShadow(), QFrame::Raised);

        auto* record = Find<QWidget>(page, "tabRegistRecord");
        // A QWidget takes a layout only while it has none, so the tab has to start bare for the
        // layout set below.
        QVERIFY(!record->layout());
        QVERIFY(record->findChildren<QWidget*>().isEmpty());
        auto* layout = new QVBoxLayout();
        auto* list = new QLabel("records");
        layout->addWidget(list);
        page.setRecordLayout(layout);
        QCOMPARE(record->layout(), layout);
        // Installing a layout reparents the widgets in it: the label, made without a parent, now
        // belongs to the tab and is deleted with it.
        QCOMPARE(list->parentWidget(), record);
    }

    void companyRowsFollowTheDeveloperType()
    {
        ApplicationsPage page;
        ApplicationsRegistry* form = page.registry();
        auto* type = Find<QComboBox>(*form, "devTypeComboBox");
        QCOMPARE(type->currentIndex(), 0);
        QCOMPARE(type->currentText(), QString("Company"));
        QCOMPARE(type->itemText(1), QString("Personal"));
        const char* companyOnly[] = {"companyNameLabel", "urlLabel", "urlEdit", "logoURLLabel", "logoURLEdit",
                                     "coverURLLabel", "coverURLEdit"};
        // The page is never shown, so isVisible() would be false for each widget; isHidden() still
        // tells whether the form hid the row.
        const auto shown = [&](const char* name) { return !Find<QWidget>(*form, name)->isHidden(); };
        for (const char* name : companyOnly) QVERIFY2(shown(name), name);
        QVERIFY(!shown("personalNameLabel"));

        type->setCurrentIndex(1);
        for (const char* name : companyOnly) QVERIFY2(!shown(name), name);
        QVERIFY(shown("personalNameLabel"));
        // The name edit serves both types; the switch changes the label beside it.
        QVERIFY(shown("devNameEdit"));

        type->setCurrentIndex(0);
        for (const char* name : companyOnly) QVERIFY2(shown(name), name);
        QVERIFY(!shown("personalNameLabel"));
    }

    void fieldLimits()
    {
        ApplicationsPage page;
        ApplicationsRegistry* form = page.registry();
        // maxLength counts UTF-16 units, not bytes, so a field can take a text whose UTF-8 form is
        // longer than its number: 50 ideographs fit the name field and are 150 bytes.
        const struct {
            const char* name;
            int maxLength;
            const char* placeholder;
        } fields[] = {{"applicationNameEdit", 50, "Maximum 50 characters"},
                      {"devNameEdit", 100, "Maximum 100 characters"},
                      {"urlEdit", 300, "Maximum 300 characters ,URL start with http://"},
                      {"logoURLEdit", 300, "Maximum 300 characters ,URL start with http://"},
                      {"coverURLEdit", 300, "Maximum 300 characters ,URL start with http://"},
                      {"applicationDescEdit", 600, "Maximum 600 characters"}};
        for (const auto& f : fields) {
            auto* edit = Find<QLineEdit>(*form, f.name);
            QCOMPARE(edit->maxLength(), f.maxLength);
            QCOMPARE(edit->placeholderText(), QString(f.placeholder));
        }
        // The name takes letters, digits, blanks and ideographs after a letter or an ideograph.
        auto* name = Find<QLineEdit>(*form, "applicationNameEdit");
        name->setFocus();
        QTest::keyClicks(name, "1");
        QCOMPARE(name->text(), QString());
        QTest::keyClicks(name, "Ab 9");
        // As an input method hands an ideograph over.
        QTest::sendKeyEvent(QTest::Click, name, Qt::Key_unknown, QString(QChar(0x4e00)), Qt::NoModifier);
        // Hyphen and underscore are dropped, which leaves the five characters entered before.
        QTest::keyClicks(name, "-_");
        // The three bytes at the end are U+4E00 in UTF-8.
        QCOMPARE(name->text(), QString::fromUtf8("Ab 9\xe4\xb8\x80"));
        // A URL field keeps what is typed: its scheme is checked on leaving the field and at the register button.
        auto* url = Find<QLineEdit>(*form, "urlEdit");
        QTest::keyClicks(url, "ftp://x");
        QCOMPARE(url->text(), QString("ftp://x"));
    }

    void noWalletIsToldBeforeAnything()
    {
        ApplicationsPage page;
        ModalScript script;
        QString text;
        // The answer is queued before the click because the box is modal: mouseClick() returns
        // only once the box has been closed.
        script.then(ModalScript::answerBox("Application registry", &text, "Ok"));
        QTest::mouseClick(Find<QPushButton>(*page.registry(), "registerButton"), Qt::LeftButton);
        QVERIFY(script.finished());
        QCOMPARE(text, QString("Wallet unavailable"));
    }

    void linksStayWhereTheCodePutsThem()
    {
        for (const bool translated : {false, true}) {
            // Removed from the application when it goes.
            ElsewhereTranslator elsewhere;
            // Texts set during construction are translated there and then, so the translator has
            // to be in place before the page and the dialog are built.
            if (translated) QVERIFY(QCoreApplication::installTranslator(&elsewhere));
            ApplicationsPage page;
            auto* help = Find<QLabel>(*page.registry(), "registerHelp");
            QVERIFY(help->text().startsWith("* Application Use Reference"));
            // Compared as a whole list: exactly one link, with the same address in both rounds.
            QCOMPARE(Hrefs(help->text()), QStringList{ApplicationsRegistry::HELP_URL});
            QVERIFY(help->openExternalLinks());
            QVERIFY(!help->wordWrap());

            OptionsDialog options(nullptr, true);
            const QString contribute = Find<QLabel>(options, "label_3")->text();
            // The address is the last line of the text. Had it been translated, the second round
            // would find the foreign address behind it and the comparison would fail.
            QCOMPARE(contribute.section('\n', -1), QString("https://translate.vesk.org/"));
            // The wording is checked only in the untranslated round.
            QVERIFY2(translated || contribute.startsWith("Language missing or translation incomplete?"), qPrintable(contribute));
        }
    }
};

VESK_QT_TEST(ApplicationsPageTests)

#include "applicationspage_tests.moc"

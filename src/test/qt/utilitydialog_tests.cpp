/*
 * Builds the real help, about and mixing dialogs and the shutdown notice, and checks what their
 * widgets show. child() finds a widget by its object name, and helpTables() turns the help
 * document back into plain lists that can be compared with the help text. The command line is
 * shared by the tests: those that depend on it set it before they build the dialog, and cleanup()
 * empties it after each one. Some tests also save a picture of the window for a person to look at.
 */
#include <qt/shell/guiresources.h>
#include <qt/base/utilitydialog.h>

#include <init/init.h>
#include <util/clientversion.h>

#include <test/qt/qttest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextTable>
#include <QtTest>

#include <memory>

namespace {

// Sits beside the directory of the test program, not in the working directory. mkpath also
// succeeds when the directory exists, so each test can call this.
QString screenDir()
{
    const QString dir = QCoreApplication::applicationDirPath() + "/../gui-screens";
    QDir().mkpath(dir);
    return dir;
}

// Searches all descendants by object name. A missing widget ends the whole program, so callers use
// the result without a null check; renaming a widget in the form means renaming it here too.
template <typename W>
W* child(QWidget* dialog, const char* name)
{
    W* w = dialog->findChild<W*>(name);
    if (!w) qFatal("no widget %s", name);
    return w;
}

// One option group. options[i] and descriptions[i] come from the same table row, so both lists
// must grow together.
struct HelpTable {
    QString heading;
    QStringList options;
    QStringList descriptions;
};

// Selects from the first to the last position in the cell. If a cell held several paragraphs,
// selectedText() would part them with U+2029, not with a newline.
QString cellText(QTextTable* table, int row, int column)
{
    const QTextTableCell cell = table->cellAt(row, column);
    QTextCursor c = cell.firstCursorPosition();
    c.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    return c.selectedText();
}

// The document as the user reads it: each group heading with the rows of the table below it.
std::vector<HelpTable> helpTables(QTextDocument* document)
{
    std::vector<HelpTable> tables;
    QString lastHeading;
    for (QTextFrame::iterator it = document->rootFrame()->begin(); !it.atEnd(); ++it) {
        // The iterator stands either on a child frame or on a text block. On a block
        // currentFrame() is null, the cast gives null and the other branch looks at the text.
        if (auto* table = qobject_cast<QTextTable*>(it.currentFrame())) {
            HelpTable t{lastHeading, {}, {}};
            for (int r = 0; r < table->rows(); ++r) {
                const QString option = cellText(table, r, 0);
                // Rows without an option name are left out of both lists, so a table can have more
                // rows than options.
                if (option.isEmpty()) continue;
                t.options << option;
                t.descriptions << cellText(table, r, 1);
            }
            tables.push_back(t);
        } else if (it.currentBlock().isValid() && !it.currentBlock().text().trimmed().isEmpty()) {
            // Kept until the next block with text, so empty blocks between a heading and its table
            // do not lose the heading.
            lastHeading = it.currentBlock().text().trimmed();
        }
    }
    return tables;
}

QString expectedVersionLine()
{
    return "Vesk Core version " + QString::fromStdString(GetFullVersionString()) +
           " | build info: " + QString::fromStdString(GetBuildInfo()) + " (64-bit)";
}

} // namespace

class HelpMessageDialogTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        RegisterGuiResources();
    }

    // Qt Test calls this after each test function, also after a failed one, so options such as
    // -help-debug do not reach the next test.
    void cleanup() { SetTestCommandLine({}); }

    void commandLineHelp()
    {
        SetTestCommandLine({});
        HelpMessageDialog dialog(nullptr, HelpMessageDialog::cmdline);
        QCOMPARE(dialog.windowTitle(), QString("Command-line options"));
        QVERIFY(dialog.plainText().startsWith(expectedVersionLine() + "\nUsage:\n  vesk-qt [command-line options]" +
                                              QString(21, ' ') + "\n\n"));
        // The scroll area and logo belong to the about layout; the command-line help shows only
        // the text edit.
        QVERIFY(child<QScrollArea>(&dialog, "scrollArea")->isHidden());
        QVERIFY(child<QLabel>(&dialog, "aboutLogo")->isHidden());

        auto* edit = child<QTextEdit>(&dialog, "helpMessage");
        QVERIFY(edit->toPlainText().startsWith(expectedVersionLine() + "\nUsage:"));
        const std::vector<HelpTable> tables = helpTables(edit->document());

        // Every option line of the text is one row, in order, over all groups.
        QStringList shown;
        for (const HelpTable& t : tables) shown << t.options;
        QStringList listed;
        for (const QString& line : GuiOptionsHelpText().split('\n')) {
            // Option lines are indented by two spaces and start with a dash. Wrapped description
            // lines are indented further, so they are not counted as options.
            if (line.startsWith("  -")) listed << line.trimmed();
        }
        // Two empty lists would compare equal, so this makes sure that there is something to
        // compare.
        QVERIFY(listed.size() > 50);
        QCOMPARE(shown, listed);
        QVERIFY(QString::fromStdString(BuildOptionsHelpText(HelpMessageMode::GUI)).contains("  -datadir=<dir>"));

        // back() on an empty vector is undefined, so this has to come first.
        QVERIFY(!tables.empty());
        const HelpTable& ui = tables.back();
        QCOMPARE(ui.heading, QString("UI Options:"));
        // The order counts as well as the names, and it is not alphabetical: -resetguisettings
        // comes last.
        QCOMPARE(ui.options, (QStringList{"-choosedatadir", "-lang=<lang>", "-min", "-rootcertificates=<file>",
                                          "-splash", "-resetguisettings"}));
        // The space at the end is expected: each description line goes into the cell followed by
        // one space, the last line too.
        QCOMPARE(ui.descriptions[0], QString("Choose data directory on startup (default: 0) "));
        QCOMPARE(ui.descriptions[4], QString("Show splash screen on startup (default: 1) "));

        dialog.resize(780, 500);
        QVERIFY(dialog.grab().save(screenDir() + "/help-cmdline.png"));
    }

    void debugHelpAddsTwoUiOptions()
    {
        SetTestCommandLine({"-help-debug"});
        HelpMessageDialog dialog(nullptr, HelpMessageDialog::cmdline);
        // A copy, not a reference: the vector that back() points into is gone at the end of this
        // statement.
        const HelpTable ui = helpTables(child<QTextEdit>(&dialog, "helpMessage")->document()).back();
        QCOMPARE(ui.heading, QString("UI Options:"));
        // The six options of the plain help plus two: one sorted to the front, one added at the
        // end.
        QCOMPARE(ui.options.size(), 8);
        QCOMPARE(ui.options.first(), QString("-allowselfsignedrootcertificates"));
        QCOMPARE(ui.options.last(), QString("-uiplatform"));
        QCOMPARE(ui.descriptions.last(),
                 QString("Select platform to customize UI for (one of windows, macosx, other; default: windows) "));
    }

    void wrappedDescriptionJoinsInOneCell()
    {
        SetTestCommandLine({});
        HelpMessageDialog dialog(nullptr, HelpMessageDialog::cmdline);
        const QStringList lines = GuiOptionsHelpText().split('\n');
        // Find an option whose description the formatter wrapped over more than one line.
        int first = -1;
        for (int i = 0; i + 2 < lines.size(); ++i) {
            // An option followed by two indented lines has a description of at least two lines.
            // Three spaces cannot match the next option, whose third character is a dash.
            if (lines[i].startsWith("  -") && lines[i + 1].startsWith("   ") && lines[i + 2].startsWith("   ")) {
                first = i;
                break;
            }
        }
        QVERIFY(first >= 0);
        QString joined;
        // Rebuilds the cell from the text: the lines "     first part" and "     second part" give
        // "first part second part ", with the closing space.
        for (int i = first + 1; i < lines.size() && lines[i].startsWith("   "); ++i) joined += lines[i].trimmed() + ' ';
        for (const HelpTable& t : helpTables(child<QTextEdit>(&dialog, "helpMessage")->document())) {
            // indexOf gives -1 in the groups that do not hold the option, and the search goes on.
            // The first match decides the test; running out of tables fails it.
            const int row = t.options.indexOf(lines[first].trimmed());
            if (row >= 0) {
                QCOMPARE(t.descriptions[row], joined);
                return;
            }
        }
        QFAIL("wrapped option not in the table");
    }

    void aboutBox()
    {
        HelpMessageDialog dialog(nullptr, HelpMessageDialog::about);
        QCOMPARE(dialog.windowTitle(), QString("About Vesk Core"));
        auto* message = child<QLabel>(&dialog, "aboutMessage");
        QCOMPARE(message->textFormat(), Qt::RichText);
        QVERIFY(message->text().startsWith(expectedVersionLine() + "<br><br>"));
        QVERIFY(message->text().contains("<a href=\"https://opensource.org/licenses/MIT\">https://opensource.org/licenses/MIT</a>"));
        QVERIFY(child<QTextEdit>(&dialog, "helpMessage")->isHidden());
        QVERIFY(!child<QLabel>(&dialog, "aboutLogo")->isHidden());
        QVERIFY(!child<QLabel>(&dialog, "aboutLogo")->pixmap(Qt::ReturnByValue).isNull());
        // The plain text keeps newlines and the bare licence, while the label above holds the same
        // content as HTML.
        QCOMPARE(dialog.plainText(), expectedVersionLine() + "\n" + QString::fromStdString(BuildLicenseText()));
        dialog.resize(780, 500);
        QVERIFY(dialog.grab().save(screenDir() + "/about.png"));
    }

    // The side image of every theme has the size the form lays the logo out for.
    void everyThemeLogoFitsTheForm_data()
    {
        QTest::addColumn<QString>("theme");
        // Each directory under the images resource counts as a theme, so a new one is tested
        // without a change here.
        const QStringList themes = QDir(":/images").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QVERIFY(themes.size() >= 4);
        for (const QString& theme : themes) QTest::newRow(qPrintable(theme)) << theme;
    }
    void everyThemeLogoFitsTheForm()
    {
        QFETCH(QString, theme);
        QSettings settings;
        const QVariant stored = settings.value("theme");
        settings.setValue("theme", theme);
        HelpMessageDialog dialog(nullptr, HelpMessageDialog::about);
        // The dialog has picked its image by now, so the user's setting goes back before the
        // checks, which return early on failure. An invalid variant means that the key was not
        // there, so it is removed, not written as an empty value.
        if (stored.isValid())
            settings.setValue("theme", stored);
        else
            settings.remove("theme");
        auto* logo = child<QLabel>(&dialog, "aboutLogo");
        QCOMPARE(logo->pixmap(Qt::ReturnByValue).size(), QSize(96, 564));
        QCOMPARE(logo->pixmap(Qt::ReturnByValue).size(), logo->maximumSize());
    }

    void licenceLinks_data()
    {
        QTest::addColumn<QString>("licence");
        QTest::addColumn<QString>("html");
        QTest::newRow("two addresses on one line")
            << "see <https://a.example> and <https://b.example/x>."
            << "see <a href=\"https://a.example\">https://a.example</a> and "
               "<a href=\"https://b.example/x\">https://b.example/x</a>.";
        // Only a blank line turns into breaks. A single newline stays, and HTML shows it as a
        // space.
        QTest::newRow("paragraphs") << "one\n\ntwo\nthree" << "one<br><br>two\nthree";
        QTest::newRow("markup is text") << "<b>bold</b> & <script>" << "&lt;b&gt;bold&lt;/b&gt; &amp; &lt;script&gt;";
        QTest::newRow("no web address") << "<mailto:x@y> <file:///etc>" << "&lt;mailto:x@y&gt; &lt;file:///etc&gt;";
        // A quote would end the href attribute early, so an address that contains one gets no link
        // and is escaped as plain text.
        QTest::newRow("quote cannot leave the link")
            << "<https://a.example\"onclick=x>" << "&lt;https://a.example&quot;onclick=x&gt;";
    }

    void licenceLinks()
    {
        QFETCH(QString, licence);
        QFETCH(QString, html);
        QCOMPARE(LicenseTextToHtml(licence), html);
    }

    void mixingInformation()
    {
        HelpMessageDialog dialog(nullptr, HelpMessageDialog::mixingInfo);
        QCOMPARE(dialog.windowTitle(), QString("Quelmix information"));
        const QString text = child<QLabel>(&dialog, "aboutMessage")->text();
        QVERIFY(text.startsWith("<h3>Quelmix Basics</h3>"));
        QVERIFY(text.contains("0.01 VESK, 0.1 VESK, 1 VESK and 10 VESK"));
        QVERIFY(text.contains("<b>IMPORTANT:</b>"));
        QVERIFY(child<QTextEdit>(&dialog, "helpMessage")->isHidden());
        QVERIFY(child<QLabel>(&dialog, "aboutLogo")->isHidden());
        // This mode fills only the label, so there is no plain text to print.
        QVERIFY(dialog.plainText().isEmpty());
    }

    void formAndOkButton()
    {
        HelpMessageDialog dialog(nullptr, HelpMessageDialog::about);
        QCOMPARE(dialog.maximumHeight(), 500);
        // The maximum height caps the 900 asked for at 500, while the width of 1200 is kept.
        dialog.resize(1200, 900);
        QCOMPARE(dialog.size(), QSize(1200, 500));
        auto* logo = child<QLabel>(&dialog, "aboutLogo");
        // The image is 564 high and the dialog at most 500, so the label may shrink to 464. With
        // scaling off the image is then cut, not squeezed.
        QCOMPARE(logo->minimumSize(), QSize(96, 464));
        QCOMPARE(logo->maximumSize(), QSize(96, 564));
        QVERIFY(!logo->hasScaledContents());
        auto* box = child<QDialogButtonBox>(&dialog, "okButton");
        QCOMPARE(box->standardButtons(), QDialogButtonBox::Ok);

        dialog.show();
        QVERIFY(dialog.isVisible());
        QTest::mouseClick(box->button(QDialogButtonBox::Ok), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
};

VESK_QT_TEST(HelpMessageDialogTests)

class ShutdownWindowTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void noMainWindowNoNotice() { QCOMPARE(ShutdownWindow::showShutdownWindow(nullptr), static_cast<QWidget*>(nullptr)); }

    void noticeOverTheMainWindowRefusesToClose()
    {
        QWidget mainWindow;
        mainWindow.setWindowTitle("Vesk Core - Wallet");
        mainWindow.setGeometry(100, 100, 800, 600);
        mainWindow.show();
        // The notice has no parent that would delete it, as checked below, so the test owns it.
        std::unique_ptr<QWidget> notice(ShutdownWindow::showShutdownWindow(&mainWindow));
        QVERIFY(notice);
        // Its caller blocks the window thread next: what the screen holds now is what the user
        // reads until the end, before any event runs.
        const QImage onScreen = notice->screen()->grabWindow(notice->winId()).toImage();
        // Counts pixels with a grey value below 100 of 255 as text. The image is taken from the
        // screen because grab() would paint the window afresh and show the text even if it had
        // never been painted.
        int dark = 0;
        for (int y = 0; y < onScreen.height(); ++y)
            for (int x = 0; x < onScreen.width(); ++x) dark += qGray(onScreen.pixel(x, y)) < 100;
        QVERIFY2(dark > 50, qPrintable(QString("%1 dark pixels of text").arg(dark)));
        QVERIFY(notice->isVisible());
        QVERIFY(!notice->parent());
        QCOMPARE(notice->windowTitle(), mainWindow.windowTitle());
        const QPoint centre = notice->pos() + QPoint(notice->width() / 2, notice->height() / 2);
        const QPoint mainCentre = mainWindow.mapToGlobal(mainWindow.rect().center());
        // The two ways of halving differ: 800 / 2 is 400, but the centre of a rectangle 800 wide
        // is 399. Two pixels allow for one on each axis.
        QVERIFY((centre - mainCentre).manhattanLength() <= 2);

        auto* label = notice->findChild<QLabel*>();
        QVERIFY(label);
        QCOMPARE(label->text(), QString("<font size='12px'>Vesk Core is shutting down...<br /><br />"
                                        "Do not shut down the computer until this window disappears.</font>"));
        // close() returns false when the window ignores the close event. Deleting the object still
        // removes it, which is how the test ends.
        QVERIFY(!notice->close());
        QVERIFY(notice->isVisible());
        QVERIFY(notice->grab().save(screenDir() + "/shutdown.png"));
    }
};

VESK_QT_TEST(ShutdownWindowTests)

#include "utilitydialog_tests.moc"

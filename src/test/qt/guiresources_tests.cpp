/*
 * Checks the pictures, style sheets and translations bundled into the GUI: which names resolve,
 * how many files the folders hold, and whether pictures decode and sheets parse. The bundle is
 * registered once, before the first test, and the tests then read it through ordinary file and
 * image calls. Slots ending in _data build the rows on which the slot of the same name runs, one
 * call per row. The counts are exact, so a picture added to a themed folder has to be entered both
 * in the folder table and in the total of the decoding test.
 */
#include <qt/shell/guiresources.h>

#include <test/qt/qttest.h>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QRegularExpression>
#include <QWidget>
#include <QtTest>

namespace {

// Global because a Qt message handler is a plain function and can capture nothing;
// styleSheetsParse() clears it for each row.
QStringList g_styleWarnings;

void collectWarnings(QtMsgType type, const QMessageLogContext&, const QString& msg)
{
    // Info messages count too: whatever is not debug output ends up in the list and fails the row.
    if (type != QtDebugMsg) g_styleWarnings << msg;
}

} // namespace

class GuiResourceTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { RegisterGuiResources(); }

    void pathsUsedInTheCode_data()
    {
        QTest::addColumn<QString>("path");
        // Paths the GUI's sources name as they stand, themed ones for the default theme.
        for (const char* path : {":/icons/pelorin", ":/icons/warning", ":/icons/prompticon", ":/images/light/splash",
                                 ":/css/light", ":/translations/en", ":/translations/zh_CN", ":/translations/zh_TW"}) {
            QTest::newRow(path) << QString(path);
        }
        // The main window's actions and status bar.
        for (const char* icon : {"overview", "send", "receiving_addresses", "history", "locked_history", "application",
                                 "assets", "candy", "masternodes", "quit", "about", "about_qt", "options",
                                 "lock_closed", "lock_open", "filesave", "key", "edit", "transaction_0",
                                 "debugwindow", "connect_0", "connect_4", "browse", "address-book",
                                 "network_disabled", "synced", "hd_enabled", "hd_disabled"}) {
            QTest::newRow(icon) << QString(":/icons/light/") + icon;
        }
    }
    void pathsUsedInTheCode()
    {
        QFETCH(QString, path);
        QVERIFY2(QFile::exists(path), qPrintable(path));
    }

    void pathsThatMustNotResolve_data()
    {
        // Lookups have no fallback: candy is in the light folder but must not appear under trad,
        // and the bundle's names carry no file suffix.
        QTest::addColumn<QString>("path");
        QTest::newRow("no hires images") << ":/images/light-hires/splash";
        QTest::newRow("no trad sheet") << ":/css/trad";
        QTest::newRow("candy only in light") << ":/icons/trad/candy";
        QTest::newRow("no suffix on names") << ":/icons/pelorin.png";
    }
    void pathsThatMustNotResolve()
    {
        QFETCH(QString, path);
        QVERIFY2(!QFile::exists(path), qPrintable(path));
    }

    void themedFolders_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<int>("count");
        QTest::newRow("light icons") << ":/icons/light" << 70;
        QTest::newRow("trad icons") << ":/icons/trad" << 55;
        QTest::newRow("divizede icons") << ":/icons/divizede" << 55;
        QTest::newRow("vrkblue icons") << ":/icons/vrkblue" << 55;
        QTest::newRow("light images") << ":/images/light" << 14;
        QTest::newRow("divizede images") << ":/images/divizede" << 13;
        QTest::newRow("vrkblue images") << ":/images/vrkblue" << 13;
        QTest::newRow("trad images") << ":/images/trad" << 11;
        QTest::newRow("sheets") << ":/css" << 4;
        QTest::newRow("frames") << ":/movies" << 36;
    }
    void themedFolders()
    {
        QFETCH(QString, folder);
        QFETCH(int, count);
        // Counts the folder's own files, not those in subfolders. A missing folder lists nothing
        // and fails as 0.
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), count);
        // Each themed image resolves for every theme that has an image folder.
        if (folder.startsWith(":/images/")) QVERIFY(QFile::exists(folder + "/splash"));
    }

    void everyPictureDecodes()
    {
        int pictures = 0;
        for (const char* root : {":/icons", ":/images", ":/movies"}) {
            QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                QVERIFY2(!QImage(path).isNull(), qPrintable(path));
                ++pictures;
            }
        }
        // 325 files in all: 3 icons directly under :/icons, 70 light ones, 55 for each of three
        // other themes, 51 images and 36 frames. The walk covers subfolders, so a file in an
        // unexpected folder shows up here though no row of themedFolders() counts it.
        QCOMPARE(pictures, 3 + 70 + 3 * 55 + 14 + 13 + 13 + 11 + 36);
    }

    void spinnerFramesLoadByNumber()
    {
        for (int frame = 0; frame < 36; ++frame) {
            // Three digits, padded with zeros: frame 7 gives spinner-007.
            const QString path = QString(":/movies/spinner-%1").arg(frame, 3, 10, QChar('0'));
            QVERIFY2(!QPixmap(path).isNull(), qPrintable(path));
        }
        // One past the last frame, 035, so a longer animation needs the loop's bound raised too.
        QVERIFY(QPixmap(":/movies/spinner-036").isNull());
    }

    // A sheet the toolkit cannot parse is dropped whole, with only a warning.
    void styleSheetsParse_data()
    {
        QTest::addColumn<QString>("theme");
        for (const char* theme : {"light", "light-hires", "divizede", "vrkblue"}) QTest::newRow(theme) << theme;
    }
    void styleSheetsParse()
    {
        QFETCH(QString, theme);
        QFile file(":/css/" + theme);
        QVERIFY(file.open(QFile::ReadOnly));
        const QString sheet = QString::fromLatin1(file.readAll());
        // An empty sheet would parse without a warning, so some content is required first.
        QVERIFY(sheet.contains("QPushButton"));
        g_styleWarnings.clear();
        // The handler is process-wide, so it goes back before the check below: a failing QVERIFY2
        // returns at once and would leave it installed.
        QtMessageHandler before = qInstallMessageHandler(collectWarnings);
        QWidget widget;
        widget.setStyleSheet(sheet);
        // The widget is never shown, so its polishing, when the style is applied, has to be
        // forced.
        widget.ensurePolished();
        qInstallMessageHandler(before);
        QVERIFY2(g_styleWarnings.isEmpty(), qPrintable(g_styleWarnings.join("; ")));
    }

    void lightSheetCarriesItsRules()
    {
        QFile file(":/css/light");
        QVERIFY(file.open(QFile::ReadOnly));
        const QString sheet = QString::fromLatin1(file.readAll());
        for (const char* part : {"#333333", "#1c75bc", "#4ca5dc", "#2c85cc", "#1D80B5", "border-radius: 3px",
                                 "padding: 5px 25px", "#1070B0", "min-height: 25px", "#f0f0f0",
                                 "border-left: 1px solid #000000", "QToolTip", "QMessageBox", "QScrollBar",
                                 "QTabWidget", "QHeaderView", "QDialog#OpenURIDialog", "QDialog#SignVerifyMessageDialog",
                                 "QWidget#OverviewPage", "QWidget#AssetsPage", "QWidget#CandyPage"}) {
            QVERIFY2(sheet.contains(part), part);
        }
        QVERIFY(!sheet.contains("font-family"));
        // Every image the sheet names is in the bundle.
        QRegularExpression url("url\\((:/[^)]+)\\)");
        // For url(:/icons/light/key) the first capture is :/icons/light/key. Paths in quotes do
        // not match.
        for (auto it = url.globalMatch(sheet); it.hasNext();) {
            const QString path = it.next().captured(1);
            QVERIFY2(QFile::exists(path), qPrintable(path));
        }
    }
};

VESK_QT_TEST(GuiResourceTests)

#include "guiresources_tests.moc"

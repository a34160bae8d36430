#include <qt/shell/guiresources.h>
#include <qt/shell/networkstyle.h>
#include <qt/shell/splashscreen.h>

#include <util/clientversion.h>
#include <util/shutdown.h>
#include <util/ui_interface.h>

#include <test/qt/qttest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QSettings>
#include <QtTest>

#include <memory>
#include <thread>

namespace {

QString screenDir()
{
    const QString dir = QCoreApplication::applicationDirPath() + "/../gui-screens";
    QDir().mkpath(dir);
    return dir;
}

// Pixels of the grab that are not the bare splash image: where the texts went.
int paintedPixels(const QImage& grab, const QImage& bare, const QRect& area)
{
    int painted = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb base = bare.valid(x, y) ? bare.pixel(x, y) : qRgba(0, 0, 0, 0);
            if (grab.pixel(x, y) != base) ++painted;
        }
    }
    return painted;
}

} // namespace

class SplashScreenTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        RegisterGuiResources();
        SetTestCommandLine({});
    }

    void cleanup()
    {
        ResetShutdownRequest();
        SetTestCommandLine({});
    }

    void fixedTextsAndSize()
    {
        std::unique_ptr<NetworkStyle> style(NetworkStyle::forNetwork("main"));
        QVERIFY(style);
        SplashScreen splash(Qt::WindowFlags(), style.get());
        QCOMPARE(splash.size(), QSize(480, 540));
        QCOMPARE(splash.minimumSize(), splash.maximumSize());
        const QImage grab = splash.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        QVERIFY(grab.save(screenDir() + "/splash.png"));

        const QImage bare = QImage(":/images/light/splash").convertToFormat(QImage::Format_ARGB32);
        // Title above 470, version between its baseline 487 and the title's, the notices below.
        QVERIFY(paintedPixels(grab, bare, QRect(14, 445, 200, 26)) > 50);
        QVERIFY(paintedPixels(grab, bare, QRect(14, 474, 300, 14)) > 30);
        QVERIFY(paintedPixels(grab, bare, QRect(14, 490, 300, 25)) > 30);
        // Nothing left of x 14, and on the main network nothing in the bottom-right corner.
        QCOMPARE(paintedPixels(grab, bare, QRect(0, 440, 12, 100)), 0);
        QCOMPARE(paintedPixels(grab, bare, QRect(380, 500, 100, 20)), 0);
    }

    // Every theme's images are drawn at the size the texts are laid out for, so the window keeps
    // that size whichever theme is stored.
    void everyThemeGivesTheLaidOutSize_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QStringList>("args");
        const QStringList themes = QDir(":/images").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QVERIFY(themes.size() >= 4);
        for (const QString& theme : themes) {
            QTest::newRow(qPrintable(theme + " main")) << theme << QStringList{};
            QTest::newRow(qPrintable(theme + " regtest")) << theme << QStringList{"-regtest"};
        }
    }
    void everyThemeGivesTheLaidOutSize()
    {
        QFETCH(QString, theme);
        QFETCH(QStringList, args);
        std::vector<std::string> argv;
        for (const QString& a : args) argv.push_back(a.toStdString());
        SetTestCommandLine(argv);
        QSettings settings;
        const QVariant stored = settings.value("theme");
        settings.setValue("theme", theme);
        SplashScreen splash(Qt::WindowFlags(), nullptr);
        if (stored.isValid())
            settings.setValue("theme", stored);
        else
            settings.remove("theme");
        QCOMPARE(splash.size(), QSize(480, 540));
        // The image fills the window: no pixel of the grab is left transparent.
        const QImage grab = splash.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(grab.pixelColor(0, 539).alpha(), 255);
        QCOMPARE(grab.pixelColor(479, 0).alpha(), 255);
    }

    void testNetworksTakeTheirImageAndSuffix_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("network");
        QTest::addColumn<QString>("image");
        // The test image reads TESTNET; regtest has the plain one with its own suffix.
        QTest::newRow("regtest") << QStringList{"-regtest"} << "regtest" << "splash";
        QTest::newRow("testnet") << QStringList{"-testnet"} << "test" << "splash_testnet";
    }

    void testNetworksTakeTheirImageAndSuffix()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, network);
        QFETCH(QString, image);
        std::vector<std::string> argv;
        for (const QString& a : args) argv.push_back(a.toStdString());
        SetTestCommandLine(argv);
        std::unique_ptr<NetworkStyle> style(NetworkStyle::forNetwork(network));
        QVERIFY(style);
        SplashScreen splash(Qt::WindowFlags(), style.get());
        const QImage grab = splash.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        if (network == "regtest") QVERIFY(grab.save(screenDir() + "/splash-regtest.png"));
        const QImage bare = QImage(":/images/light/" + image).convertToFormat(QImage::Format_ARGB32);
        // The upper part is the image untouched; the suffix sits in the bottom-right corner.
        QCOMPARE(paintedPixels(grab, bare, QRect(0, 0, 480, 420)), 0);
        QVERIFY(paintedPixels(grab, bare, QRect(380, 500, 90, 16)) > 20);
    }

    void messagesFromAnotherThreadArriveInOrder()
    {
        SplashScreen splash(Qt::WindowFlags(), nullptr);
        std::thread core([] {
            g_clientNotifier.ShowInitMessage("Loading block index...");
            g_clientNotifier.ShowInitMessage("Done loading");
        });
        core.join();
        // Queued: nothing reaches the widget before the window thread runs its events.
        QCOMPARE(splash.message(), QString());
        QCoreApplication::processEvents();
        QCOMPARE(splash.message(), QString("Done loading"));
        QCOMPARE(splash.messageColor(), QColor(55, 55, 55));
    }

    void progressTexts_data()
    {
        // Reports in order, "title|percent" each; the node's updates and its end have no title.
        QTest::addColumn<QStringList>("reports");
        QTest::addColumn<QString>("shown");
        QTest::newRow("45") << QStringList{"Rescanning...|45"} << "Rescanning...45%";
        QTest::newRow("100") << QStringList{"Rescanning...|100"} << "Rescanning...100%";
        QTest::newRow("0") << QStringList{"Rescanning...|0"} << "Rescanning...0%";
        // The key pool's title carries its percent: it is not told twice.
        QTest::newRow("title with its percent") << QStringList{"Loading wallet... (17.00 %)|17"}
                                                << "Loading wallet... (17.00 %)";
        QTest::newRow("update without a title") << QStringList{"Verifying blocks...|0", "|40"} << "Verifying blocks...40%";
        QTest::newRow("end without a title") << QStringList{"Rescanning...|0", "|45", "|100"} << "Rescanning...100%";
        QTest::newRow("key pool's end") << QStringList{"Loading wallet... (99.00 %)|99", "|100"}
                                        << "Loading wallet... (99.00 %)";
        // An end with nothing begun leaves the message as it was, not a bare percent.
        QTest::newRow("lone end") << QStringList{"|100"} << QString();
    }

    void progressTexts()
    {
        QFETCH(QStringList, reports);
        QFETCH(QString, shown);
        SplashScreen splash(Qt::WindowFlags(), nullptr);
        for (const QString& report : reports) {
            g_clientNotifier.ProgressChanged(report.section('|', 0, 0).toStdString(), report.section('|', 1).toInt());
        }
        QCoreApplication::processEvents();
        QCOMPARE(splash.message(), shown);
    }

    void messageIsPaintedInTheBottomArea()
    {
        SplashScreen splash(Qt::WindowFlags(), nullptr);
        const QImage before = splash.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        splashInitMessage(&splash, "Verifying blocks...");
        QCoreApplication::processEvents();
        const QImage after = splash.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        QVERIFY(paintedPixels(after, before, QRect(100, 520, 280, 15)) > 20);
        QCOMPARE(paintedPixels(after, before, QRect(0, 0, 480, 440)), 0);
    }

    // A message wider than the splash is not cut at its sides: it wraps, and a word wider alone
    // than the splash (a path) is shortened in its middle.
    void longMessageStaysInside_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("wraps");
        QTest::newRow("data directory in use")
            << "The data directory /home/u/vesk-data-1 is in use by another Vesk Core process; waiting up to 10 "
               "seconds for it to be free."
            << true;
        QTest::newRow("one long path") << "/home/" + QString("vesk-data-directory/").repeated(6) + "regtest" << false;
    }
    void longMessageStaysInside()
    {
        QFETCH(QString, message);
        QFETCH(bool, wraps);
        SplashScreen splash(Qt::WindowFlags(), nullptr);
        const QImage before = splash.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        splashInitMessage(&splash, message.toStdString());
        QCoreApplication::processEvents();
        const QImage after = splash.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        QVERIFY(after.save(screenDir() + "/splash-long-" + QString(QTest::currentDataTag()).replace(' ', '-') + ".png"));
        // Drawn text that does not fit is cut at its area's sides, 5 pixels from the edges.
        QCOMPARE(paintedPixels(after, before, QRect(0, 0, 12, 540)), 0);
        QCOMPARE(paintedPixels(after, before, QRect(468, 0, 12, 540)), 0);
        int top = -1, bottom = -1;
        for (int y = 0; y < 540; ++y) {
            if (paintedPixels(after, before, QRect(0, y, 480, 1)) == 0) continue;
            if (top < 0) top = y;
            bottom = y;
        }
        QVERIFY(top >= 0);
        QVERIFY(bottom <= 535);
        // One line of the 12-pixel font is under 20 pixels high.
        QCOMPARE(bottom - top > 20, wraps);
    }

    void closeRequestsShutdownAndStaysOpen()
    {
        SplashScreen splash(Qt::WindowFlags(), nullptr);
        splash.show();
        QVERIFY(!IsShutdownRequested());
        QVERIFY(!splash.close());
        QVERIFY(IsShutdownRequested());
        QVERIFY(splash.isVisible());
    }

    void unsubscribedAfterDestruction()
    {
        const size_t before = g_clientNotifier.ShowInitMessage.num_slots();
        {
            SplashScreen splash(Qt::WindowFlags(), nullptr);
            QCOMPARE(g_clientNotifier.ShowInitMessage.num_slots(), before + 1);
            QCOMPARE(g_clientNotifier.WalletLoaded.num_slots(), size_t(1));
        }
        QCOMPARE(g_clientNotifier.ShowInitMessage.num_slots(), before);
        QCOMPARE(g_clientNotifier.ProgressChanged.num_slots(), size_t(0));
        QCOMPARE(g_clientNotifier.WalletLoaded.num_slots(), size_t(0));
    }

    void finishHidesAndDeletes()
    {
        QPointer<SplashScreen> splash = new SplashScreen(Qt::WindowFlags(), nullptr);
        splash->showMinimized();
        splash->slotFinish(nullptr);
        QVERIFY(!splash->isVisible());
        QTest::qWait(0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(splash.isNull());
    }
};

VESK_QT_TEST(SplashScreenTests)

#include "splashscreen_tests.moc"

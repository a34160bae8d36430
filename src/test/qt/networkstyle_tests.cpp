/*
 * Checks the look and identity that a network id selects: application name, title suffix, icon and
 * splash image, the images being recoloured for the test network. Looking up a known network also
 * changes the application's name and with it the file that QSettings opens, so the name is saved
 * once and put back after each test. The colour shift is tested alone on tiny images and then
 * through the style's splash. A last step draws the splash images onto one sheet.
 */
#include <qt/shell/guiresources.h>
#include <qt/shell/networkstyle.h>

#include <test/qt/qttest.h>

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QSettings>
#include <QtTest>

#include <memory>

class NetworkStyleTests : public QObject
{
    Q_OBJECT

    QString m_appName;

private Q_SLOTS:
    void initTestCase()
    {
        RegisterGuiResources();
        m_appName = QApplication::applicationName();
    }
    // Runs after a failed test too, so one test's network cannot redirect the settings of the
    // next.
    void cleanup() { QApplication::setApplicationName(m_appName); }

    // The two test networks share an application name, and so a settings file; the title suffix is
    // what tells them apart.
    void networks_data()
    {
        QTest::addColumn<QString>("network");
        QTest::addColumn<QString>("appName");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("main") << "main" << "Vesk-Qt" << "";
        QTest::newRow("test") << "test" << "Vesk-Qt-testnet" << "[testnet]";
        QTest::newRow("regtest") << "regtest" << "Vesk-Qt-testnet" << "[regtest]";
    }
    void networks()
    {
        QFETCH(QString, network);
        QFETCH(QString, appName);
        QFETCH(QString, suffix);
        std::unique_ptr<NetworkStyle> style(NetworkStyle::forNetwork(network));
        QVERIFY(style);
        QCOMPARE(style->getAppName(), appName);
        QCOMPARE(style->getTitleAddText(), suffix);
        // The settings store is now the network's own.
        QCOMPARE(QApplication::applicationName(), appName);
        // A new QSettings picks up the application name at construction. The suffix makes the
        // check strict: "Vesk-Qt.conf" is not part of "Vesk-Qt-testnet.conf".
        QVERIFY2(QSettings().fileName().contains(appName + ".conf"), qPrintable(QSettings().fileName()));
        QVERIFY(!style->getSplashImage().isNull());
        QCOMPARE(style->getTrayAndWindowIcon().pixmap(256, 256).size(), QSize(256, 256));
        QVERIFY(!style->getAppIcon().isNull());
    }

    // An unknown id yields null and must leave the application name alone, so a failed lookup does
    // not switch the settings store.
    void idsCompareWithCase()
    {
        QVERIFY(!NetworkStyle::forNetwork("Main"));
        QVERIFY(!NetworkStyle::forNetwork("testnet"));
        QCOMPARE(QApplication::applicationName(), m_appName);
    }

    void mainKeepsColoursTestTurnsThem()
    {
        // Images are brought to one format before they are compared, so that equality is about
        // pixels.
        const QImage splash = QImage(":/images/light/splash").convertToFormat(QImage::Format_ARGB32);
        // Through a pixmap as the style loads it: premultiplied alpha rounds the soft edge.
        const QImage icon = QPixmap(":/icons/pelorin").toImage();
        std::unique_ptr<NetworkStyle> mainStyle(NetworkStyle::forNetwork("main"));
        QCOMPARE(mainStyle->getSplashImage().toImage().convertToFormat(QImage::Format_ARGB32), splash);
        QCOMPARE(mainStyle->getAppIconPixmap().toImage(), icon);

        std::unique_ptr<NetworkStyle> testStyle(NetworkStyle::forNetwork("test"));
        QImage expected = splash;
        // QImage copies share their data until one is changed, so splash keeps its colours here.
        // The final check makes sure that the shift had an effect at all.
        shiftImageColours(expected, 190, 20);
        QCOMPARE(testStyle->getSplashImage().toImage().convertToFormat(QImage::Format_ARGB32), expected);
        QVERIFY(expected != splash);
    }

    // The hue is turned by 190 and wraps at 360: 300 + 190 = 490 becomes 130. The saturation loses
    // 20 and stops at 0, as with 12 - 20; Qt reports the hue of such a grey as -1.
    void shiftColours_data()
    {
        QTest::addColumn<QColor>("before");
        QTest::addColumn<int>("hue");
        QTest::addColumn<int>("saturation");
        QTest::newRow("pure red") << QColor(255, 0, 0) << 190 << 235;
        QTest::newRow("half-transparent red") << QColor(255, 0, 0, 128) << 190 << 235;
        QTest::newRow("hue wraps") << QColor::fromHsl(300, 100, 90) << 130 << 80;
        QTest::newRow("saturation floors at 0") << QColor::fromHsl(10, 12, 90) << -1 << 0; // no saturation: no hue
    }
    void shiftColours()
    {
        QFETCH(QColor, before);
        QFETCH(int, hue);
        QFETCH(int, saturation);
        // Format_ARGB32 stores colour without premultiplied alpha, so the half-transparent pixel
        // keeps its full channels and its alpha can be compared exactly.
        QImage image(1, 1, QImage::Format_ARGB32);
        image.setPixel(0, 0, before.rgba());
        shiftImageColours(image, 190, 20);
        const QColor after = QColor::fromRgba(image.pixel(0, 0));
        // Set back through 8-bit channels, so hue may land a degree off.
        QVERIFY2(qAbs(after.hslHue() - hue) <= 1, qPrintable(QString::number(after.hslHue())));
        QVERIFY2(qAbs(after.hslSaturation() - saturation) <= 1, qPrintable(QString::number(after.hslSaturation())));
        QVERIFY(qAbs(after.lightness() - before.lightness()) <= 1);
        QCOMPARE(after.alpha(), before.alpha());
    }

    // Greys have no hue to turn and no saturation to lose, so the pixels must match exactly,
    // without the one-step tolerance used for colours.
    void greyStaysGrey()
    {
        QImage image(3, 1, QImage::Format_ARGB32);
        const QRgb greys[] = {qRgb(0, 0, 0), qRgb(128, 128, 128), qRgba(255, 255, 255, 40)};
        for (int x = 0; x < 3; ++x) image.setPixel(x, 0, greys[x]);
        shiftImageColours(image, 190, 20);
        for (int x = 0; x < 3; ++x) QCOMPARE(image.pixel(x, 0), greys[x]);
    }

    // The three splash images side by side, for a look by eye.
    void screenshot()
    {
        const char* networks[] = {"main", "test", "regtest"};
        QList<QPixmap> splashes;
        QStringList labels;
        for (const char* network : networks) {
            std::unique_ptr<NetworkStyle> style(NetworkStyle::forNetwork(network));
            // The list holds its own QPixmap, so the image outlives the style deleted at the end
            // of the pass.
            splashes << style->getSplashImage();
            labels << style->getAppName() + " " + style->getTitleAddText();
        }
        const int gap = 12, label = 28;
        const QSize one = splashes[0].size();
        // Each column takes one image and a gap after the first gap. With images 480 wide, columns
        // start at 12, 504 and 996 and the sheet is 1488 wide. The first image's size is used for
        // all three.
        QImage sheet(gap + 3 * (one.width() + gap), gap + one.height() + label, QImage::Format_ARGB32);
        // A new QImage has undefined contents, so it is filled before anything is drawn.
        sheet.fill(Qt::white);
        QPainter painter(&sheet);
        for (int i = 0; i < 3; ++i) {
            const int x = gap + i * (one.width() + gap);
            painter.drawPixmap(x, gap, splashes[i]);
            painter.drawText(QRect(x, gap + one.height(), one.width(), label), Qt::AlignCenter, labels[i]);
        }
        // Painting is ended before the image is saved, so that no painter is still active on it.
        painter.end();
        const QString dir = QCoreApplication::applicationDirPath() + "/../gui-screens";
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(sheet.save(dir + "/network-styles.png"));
    }
};

VESK_QT_TEST(NetworkStyleTests)

#include "networkstyle_tests.moc"

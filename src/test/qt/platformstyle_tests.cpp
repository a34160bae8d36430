#include <qt/shell/guiresources.h>
#include <qt/base/platformstyle.h>

#include <test/qt/qttest.h>

#include <QApplication>
#include <QPalette>
#include <QtTest>

#include <memory>

class PlatformStyleTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { RegisterGuiResources(); }
    void cleanup() { SetTestCommandLine({}); }

    void rows_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("buttonImages");
        QTest::addColumn<bool>("extraSpacing");
        QTest::newRow("macosx") << "macosx" << false << true;
        QTest::newRow("windows") << "windows" << true << false;
        QTest::newRow("other") << "other" << true << false;
    }
    void rows()
    {
        QFETCH(QString, name);
        QFETCH(bool, buttonImages);
        QFETCH(bool, extraSpacing);
        std::unique_ptr<PlatformStyle> style(PlatformStyle::forPlatform(name));
        QVERIFY(style);
        QCOMPARE(style->getName(), name);
        QCOMPARE(style->getButtonImages(), buttonImages);
        QCOMPARE(style->getExtraSpacing(), extraSpacing);
        QVERIFY(!style->getIconTinting());
        QCOMPARE(style->getTintColor(), QColor(0, 0, 0));
        QCOMPARE(style->getTextColor(), QApplication::palette().color(QPalette::WindowText));
    }

    void namesCompareWithCase()
    {
        QVERIFY(!PlatformStyle::forPlatform("Windows"));
        QVERIFY(!PlatformStyle::forPlatform(""));
    }

    void fromOption_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("style");
        QTest::newRow("absent: the default") << QStringList() << "windows";
        QTest::newRow("macosx") << QStringList{"-uiplatform=macosx"} << "macosx";
        QTest::newRow("capital W") << QStringList{"-uiplatform=Windows"} << "other";
        QTest::newRow("unknown") << QStringList{"-uiplatform=amiga"} << "other";
    }
    void fromOption()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, style);
        std::vector<std::string> argv;
        for (const QString& a : args) argv.push_back(a.toStdString());
        SetTestCommandLine(argv);
        std::unique_ptr<PlatformStyle> made(PlatformStyle::fromOption("windows"));
        QVERIFY(made);
        QCOMPARE(made->getName(), style);
    }

    void tintImageKeepsAlpha()
    {
        QImage image(3, 1, QImage::Format_ARGB32);
        image.setPixel(0, 0, qRgba(10, 200, 30, 0));
        image.setPixel(1, 0, qRgba(10, 200, 30, 255));
        image.setPixel(2, 0, qRgba(250, 0, 90, 128));
        tintImage(image, QColor(0x1c, 0x75, 0xbc));
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QCOMPARE(image.pixel(1, 0), qRgba(0x1c, 0x75, 0xbc, 255));
        QCOMPARE(image.pixel(2, 0), qRgba(0x1c, 0x75, 0xbc, 128));
    }

    void tintedIconFollowsTheFlag()
    {
        const QString file = ":/icons/light/send";
        const QImage plain = QIcon(file).pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);

        std::unique_ptr<PlatformStyle> windows(PlatformStyle::forPlatform("windows"));
        QCOMPARE(windows->tintedIcon(file).pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32), plain);

        PlatformStyle tinting("tinting", true, true, false);
        const QColor tint = tinting.getTintColor();
        for (const QIcon& icon : {tinting.tintedIcon(file), tinting.tintedIcon(QIcon(file))}) {
            const QImage tinted = icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
            QCOMPARE(tinted.size(), plain.size());
            for (int y = 0; y < plain.height(); ++y) {
                for (int x = 0; x < plain.width(); ++x) {
                    QCOMPARE(qAlpha(tinted.pixel(x, y)), qAlpha(plain.pixel(x, y)));
                    if (qAlpha(plain.pixel(x, y)) == 255) QCOMPARE(QColor(tinted.pixel(x, y)).rgb(), tint.rgb());
                }
            }
        }
    }

    void tintColourIsTheHighlightNearerTheText()
    {
        const QPalette before = QApplication::palette();
        QPalette palette = before;
        palette.setColor(QPalette::WindowText, QColor(0, 0, 0));
        palette.setColor(QPalette::Highlight, QColor(40, 40, 40));
        palette.setColor(QPalette::HighlightedText, QColor(230, 230, 230));
        QApplication::setPalette(palette);
        const QColor nearHighlight = PlatformStyle("t", true, true, false).getTintColor();
        palette.setColor(QPalette::Highlight, QColor(250, 250, 250));
        QApplication::setPalette(palette);
        const QColor nearHighlightedText = PlatformStyle("t", true, true, false).getTintColor();
        QApplication::setPalette(before);
        QCOMPARE(nearHighlight, QColor(40, 40, 40));
        QCOMPARE(nearHighlightedText, QColor(230, 230, 230));
    }
};

VESK_QT_TEST(PlatformStyleTests)

#include "platformstyle_tests.moc"

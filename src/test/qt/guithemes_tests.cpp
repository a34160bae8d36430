/*
 * Checks how the stored "theme" setting decides which style sheet and which pictures the GUI
 * loads. The tests write the setting, call GUIUtil and compare the answer with the Qt resource
 * read directly, so the resources have to be registered before the first test. The setting is the
 * state they share.
 */
#include <qt/shell/guiresources.h>
#include <qt/base/guithemes.h>

#include <test/qt/qttest.h>

#include <QFile>
#include <QPixmap>
#include <QSettings>
#include <QtTest>

namespace {

// A path that cannot be opened gives an empty string, so nothingStored() first checks that the
// sheet itself is not empty.
QString resourceText(const QString& path)
{
    QFile file(path);
    return file.open(QFile::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

} // namespace

class ThemeTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { RegisterGuiResources(); }
    // Qt Test calls this before each data row too, so a row never sees the theme of the row
    // before.
    void init() { QSettings().remove("theme"); }
    void cleanupTestCase() { QSettings().remove("theme"); }

    void nothingStored()
    {
        // Asking for the name falls back to "light" without storing it; loading the sheet stores
        // it. The check for the missing key must therefore come before the load.
        QCOMPARE(GUIUtil::getThemeName(), QString("light"));
        QVERIFY(!QSettings().contains("theme"));

        const QString sheet = GUIUtil::loadThemeStyleSheet();
        QVERIFY(!sheet.isEmpty());
        QCOMPARE(sheet, resourceText(":/css/light"));
        QCOMPARE(QSettings().value("theme").toString(), QString("light"));
    }

    void storedTheme_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("sheetResource");
        QTest::newRow("vrkblue") << "vrkblue" << ":/css/vrkblue";
        QTest::newRow("light-hires") << "light-hires" << ":/css/light-hires";
        // An empty resource means that an empty sheet is expected, not the light one.
        QTest::newRow("trad has no sheet") << "trad" << "";
        QTest::newRow("unknown") << "nosuchtheme" << "";
    }
    void storedTheme()
    {
        QFETCH(QString, theme);
        QFETCH(QString, sheetResource);
        QSettings().setValue("theme", theme);
        const QString sheet = GUIUtil::loadThemeStyleSheet();
        QCOMPARE(sheet, sheetResource.isEmpty() ? QString() : resourceText(sheetResource));
        // Shows that the theme's sheet differs from the light one, so a fallback to light could
        // not pass unnoticed.
        if (!sheetResource.isEmpty()) QVERIFY(sheet != resourceText(":/css/light"));
        // An unknown name is kept, not corrected.
        QCOMPARE(GUIUtil::getThemeName(), theme);
        QCOMPARE(QSettings().value("theme").toString(), theme);
    }

    void offeredThemesAllHaveSheets()
    {
        const QStringList offered = GUIUtil::styledThemeNames();
        // The order counts as well as the names. "trad" is absent: it has pictures but no sheet.
        QCOMPARE(offered, QStringList({"light", "light-hires", "divizede", "vrkblue"}));
        for (const QString& theme : offered) {
            QSettings().setValue("theme", theme);
            QVERIFY2(!GUIUtil::loadThemeStyleSheet().isEmpty(), qPrintable(theme));
        }
    }

    // Every theme the options dialog offers must find its pictures, also one that brings only a
    // style sheet; an unknown stored name too.
    void themedPictures_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("own image") << "vrkblue" << "images" << "splash" << ":/images/vrkblue/splash";
        QTest::newRow("own icon") << "trad" << "icons" << "remove" << ":/icons/trad/remove";
        QTest::newRow("sheet only, image") << "light-hires" << "images" << "splash_testnet" << ":/images/light/splash_testnet";
        QTest::newRow("sheet only, icon") << "light-hires" << "icons" << "export" << ":/icons/light/export";
        QTest::newRow("unknown name") << "nosuch" << "images" << "about" << ":/images/light/about";
    }

    void themedPictures()
    {
        QFETCH(QString, theme);
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QSettings().setValue("theme", theme);
        // The path is compared and then loaded, because a well-formed path may still name no
        // picture.
        const QString path = GUIUtil::themedResource(folder, name);
        QCOMPARE(path, expected);
        QVERIFY2(!QPixmap(path).isNull(), qPrintable(path));
    }
};

VESK_QT_TEST(ThemeTests)

#include "guithemes_tests.moc"

#include <qt/guiresources.h>
#include <qt/guithemes.h>

#include <test/qt/qttest.h>

#include <QFile>
#include <QSettings>
#include <QtTest>

namespace {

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
    void init() { QSettings().remove("theme"); }
    void cleanupTestCase() { QSettings().remove("theme"); }

    void nothingStored()
    {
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
        if (!sheetResource.isEmpty()) QVERIFY(sheet != resourceText(":/css/light"));
        // An unknown name is kept, not corrected.
        QCOMPARE(GUIUtil::getThemeName(), theme);
        QCOMPARE(QSettings().value("theme").toString(), theme);
    }

    void offeredThemesAllHaveSheets()
    {
        const QStringList offered = GUIUtil::styledThemeNames();
        QCOMPARE(offered, QStringList({"light", "light-hires", "divizede", "vrkblue"}));
        for (const QString& theme : offered) {
            QSettings().setValue("theme", theme);
            QVERIFY2(!GUIUtil::loadThemeStyleSheet().isEmpty(), qPrintable(theme));
        }
    }
};

VESK_QT_TEST(ThemeTests)

#include "guithemes_tests.moc"

#ifndef VESK_TEST_QT_WINDOWLANGUAGE_H
#define VESK_TEST_QT_WINDOWLANGUAGE_H

#include <qt/shell/translations.h>

#include <util/args.h>
#include <util/translation.h>

#include <QCoreApplication>
#include <QSettings>
#include <QString>
#include <QTest>
#include <QTranslator>

/** The window's and the node's texts in the language stored in the settings, as at a start,
 *  while it lives; English again after. */
class WindowLanguage
{
public:
    explicit WindowLanguage(const QString& lang)
    {
        QSettings().setValue("language", lang);
        // The options model hands the stored language on as -lang, which would outrank it.
        {
            LockGuard<Mutex> lock(g_optionsMutex);
            g_options.erase("-lang");
            g_multiOptions.erase("-lang");
        }
        loadTranslations(qtBase, qt, base, locale);
        connectCoreTranslation();
    }
    ~WindowLanguage()
    {
        g_translationHook.disconnect(&translateCoreText);
        for (QTranslator* t : {&qtBase, &qt, &base, &locale}) QCoreApplication::removeTranslator(t);
        QSettings().remove("language");
    }
    WindowLanguage(const WindowLanguage&) = delete;
    WindowLanguage& operator=(const WindowLanguage&) = delete;

private:
    QTranslator qtBase, qt, base, locale;
};

/** Data rows of the window's languages ("lang") with the caption of a box's one button in each ("caption"). */
inline void AddOkCaptionRows()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("caption");
    QTest::newRow("en") << "en" << "Ok";
    QTest::newRow("zh_CN") << "zh_CN" << QString::fromUtf8("确定");
    QTest::newRow("zh_TW") << "zh_TW" << QString::fromUtf8("確定");
}

#endif // VESK_TEST_QT_WINDOWLANGUAGE_H

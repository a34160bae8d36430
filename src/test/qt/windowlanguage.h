#ifndef VESK_TEST_QT_WINDOWLANGUAGE_H
#define VESK_TEST_QT_WINDOWLANGUAGE_H

#include <qt/shell/translations.h>

#include <util/args.h>
#include <util/translation.h>

#include <QCoreApplication>
#include <QSettings>
#include <QString>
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

#endif // VESK_TEST_QT_WINDOWLANGUAGE_H

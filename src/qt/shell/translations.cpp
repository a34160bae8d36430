#include <qt/shell/translations.h>

#include <util/args.h>
#include <util/logging.h>
#include <util/translation.h>
#include <util/ui_interface.h>

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>
#include <QTranslator>

QString languageTerritory()
{
    QString lang = QLocale::system().name();
    const QString stored = QSettings().value("language", "").toString();
    if (!stored.isEmpty()) lang = stored;
    return QString::fromStdString(GetStringOption("-lang", lang.toStdString()));
}

void loadTranslations(QTranslator& qtTranslatorBase, QTranslator& qtTranslator, QTranslator& translatorBase,
                      QTranslator& translator)
{
    QApplication::removeTranslator(&qtTranslatorBase);
    QApplication::removeTranslator(&qtTranslator);
    QApplication::removeTranslator(&translatorBase);
    QApplication::removeTranslator(&translator);

    const QString code = languageTerritory();
    // "de_DE" gives "de"; a code without territory gives no base name, so no base translator loads.
    const int cut = code.lastIndexOf('_');
    const QString base = cut < 0 ? QString() : code.left(cut);
    const QString qtDir = QLibraryInfo::location(QLibraryInfo::TranslationsPath);

    // The toolkit's own texts, its standard buttons' captions among them, from its base module's file.
    // Installed later means asked first, so the program's own locale file wins.
    if (qtTranslatorBase.load("qtbase_" + base, qtDir)) QApplication::installTranslator(&qtTranslatorBase);
    if (qtTranslator.load("qtbase_" + code, qtDir)) QApplication::installTranslator(&qtTranslator);
    if (translatorBase.load(base, ":/translations/")) QApplication::installTranslator(&translatorBase);
    if (translator.load(code, ":/translations/")) QApplication::installTranslator(&translator);
}

std::string translateCoreText(const char* psz)
{
    return QCoreApplication::translate("vesk-core", psz).toStdString();
}

void qtMessageToLog(QtMsgType type, const QMessageLogContext&, const QString& msg)
{
    const char* category = type == QtDebugMsg ? "qt" : nullptr;
    if (IsLogCategoryEnabled(category)) WriteDebugLog("GUI: " + msg.toStdString() + "\n");
}

void logInitMessage(const std::string& message)
{
    if (IsLogCategoryEnabled(nullptr)) WriteDebugLog("init message: " + message + "\n");
}

void connectCoreTranslation()
{
    g_translationHook.connect(translateCoreText);
}

QtMessageHandler installQtMessageHandler()
{
    return qInstallMessageHandler(qtMessageToLog);
}

void connectInitMessageLog()
{
    g_clientNotifier.ShowInitMessage.connect(logInitMessage);
}

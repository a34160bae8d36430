#ifndef VESK_QT_TRANSLATIONS_H
#define VESK_QT_TRANSLATIONS_H

#include <QString>
#include <QtGlobal>

#include <string>

class QTranslator;

/** The system locale's name, then the stored "language", then "-lang": the last one given wins. */
QString languageTerritory();
/** Replaces the four translators with the current language's; a later one is asked first. */
void loadTranslations(QTranslator& qtTranslatorBase, QTranslator& qtTranslator, QTranslator& translatorBase,
                      QTranslator& translator);
/** A node text in the context "vesk-core", as UTF-8; the text itself when there is no translation. */
std::string translateCoreText(const char* psz);
/** The toolkit's messages in debug.log: warnings and worse always, debug messages only with -debug=qt. */
void qtMessageToLog(QtMsgType type, const QMessageLogContext& context, const QString& msg);
void logInitMessage(const std::string& message);

// The entry's start-up steps that wire the above in.
/** Node texts go through translateCoreText from here on. */
void connectCoreTranslation();
/** The toolkit's messages go to debug.log from here on; returns the handler it replaced. */
QtMessageHandler installQtMessageHandler();
/** Start-up progress messages go to debug.log from here on. */
void connectInitMessageLog();

#endif // VESK_QT_TRANSLATIONS_H

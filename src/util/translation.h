#ifndef VESK_UTIL_TRANSLATION_H
#define VESK_UTIL_TRANSLATION_H

#include <string>

#include <boost/signals2/signal.hpp>

/** The graphical program connects its translator here; with no receiver texts stay as they are. */
extern boost::signals2::signal<std::string(const char*)> g_translationHook;
std::string TranslateText(const char* psz);
/**
 * A node text the window shows (the start's messages, progress titles and error boxes): translated
 * as TranslateText, and the translation check requires it in every shipped language.
 */
inline std::string WindowText(const char* psz) { return TranslateText(psz); }

/**
 * While one lives, the texts this thread makes stay as written, in English: an RPC answer is read by
 * programs, which the language of a window beside the server must not break.
 */
class UntranslatedTexts
{
public:
    UntranslatedTexts();
    ~UntranslatedTexts();
    UntranslatedTexts(const UntranslatedTexts&) = delete;
    UntranslatedTexts& operator=(const UntranslatedTexts&) = delete;
};

#endif // VESK_UTIL_TRANSLATION_H

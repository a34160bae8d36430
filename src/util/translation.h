#ifndef VESK_UTIL_TRANSLATION_H
#define VESK_UTIL_TRANSLATION_H

#include <string>

#include <boost/signals2/signal.hpp>

/** The graphical program connects its translator here; with no receiver texts stay as they are. */
extern boost::signals2::signal<std::string(const char*)> g_translationHook;
std::string TranslateText(const char* psz);

#endif // VESK_UTIL_TRANSLATION_H

/*
 * Returns a text as the connected hook translates it, or unchanged when nothing is connected or a
 * guard object lives on the calling thread.
 */
#include <util/translation.h>

#include <boost/optional.hpp>

boost::signals2::signal<std::string(const char*)> g_translationHook;

namespace {
// A count rather than a flag, so guards nest.
thread_local int g_untranslatedDepth = 0;
} // namespace

UntranslatedTexts::UntranslatedTexts() { ++g_untranslatedDepth; }
UntranslatedTexts::~UntranslatedTexts() { --g_untranslatedDepth; }

std::string TranslateText(const char* psz)
{
    if (g_untranslatedDepth > 0) return psz;
    boost::optional<std::string> translated = g_translationHook(psz);
    return translated ? *translated : std::string(psz);
}

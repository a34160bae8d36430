#include <util/translation.h>

#include <boost/optional.hpp>

boost::signals2::signal<std::string(const char*)> g_translationHook;

std::string TranslateText(const char* psz)
{
    boost::optional<std::string> translated = g_translationHook(psz);
    return translated ? *translated : std::string(psz);
}

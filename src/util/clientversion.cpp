/*
 * Builds the texts by which the program states its version. Macros join the version numbers, build
 * id and date into literals at compile time, while FormatUserAgent formats a version number passed
 * at run time through VersionText. Both ways leave out a fourth part that is zero.
 */
#include <util/clientversion.h>

#include <util/tinyformat.h>

// The build passes the CMake project version; the two must not drift apart.
#ifdef VESK_PROJECT_VERSION_MAJOR
static_assert(VESK_PROJECT_VERSION_MAJOR == CLIENT_VERSION_MAJOR && VESK_PROJECT_VERSION_MINOR == CLIENT_VERSION_MINOR &&
                  VESK_PROJECT_VERSION_PATCH == CLIENT_VERSION_REVISION,
              "client version differs from the project version");
#endif

// Fixed when the program is built; a build may pass its own with -DVESK_BUILD_ID="...".
#ifndef VESK_BUILD_ID
#define VESK_BUILD_ID "2060200"
#endif

#define VESK_BUILD_DATE "2024-05-11 17:36:29 +0800"

// Two steps are needed: # does not expand its argument, so VESK_STRINGIZE_(CLIENT_VERSION_MAJOR)
// alone would give that name as text instead of its number.
#define VESK_STRINGIZE_(x) #x
#define VESK_STRINGIZE(x) VESK_STRINGIZE_(x)

#if CLIENT_VERSION_BUILD == 0
#define VESK_VERSION_TEXT "v" VESK_STRINGIZE(CLIENT_VERSION_MAJOR) "." VESK_STRINGIZE(CLIENT_VERSION_MINOR) "." VESK_STRINGIZE(CLIENT_VERSION_REVISION)
#else
#define VESK_VERSION_TEXT "v" VESK_STRINGIZE(CLIENT_VERSION_MAJOR) "." VESK_STRINGIZE(CLIENT_VERSION_MINOR) "." VESK_STRINGIZE(CLIENT_VERSION_REVISION) "." VESK_STRINGIZE(CLIENT_VERSION_BUILD)
#endif

const std::string g_clientName("Vesk Core");
const std::string g_clientBuild(VESK_VERSION_TEXT);
const std::string g_clientDate(VESK_BUILD_DATE);

std::string GetFullVersionString()
{
    return g_clientBuild;
}

std::string GetBuildInfo()
{
    return VESK_BUILD_ID "@[" VESK_BUILD_DATE "]";
}

namespace {

std::string VersionText(int version)
{
    if (version % 100 == 0) {
        return FormatToString("%d.%d.%d", version / 1000000, (version / 10000) % 100, (version / 100) % 100);
    }
    return FormatToString("%d.%d.%d.%d", version / 1000000, (version / 10000) % 100, (version / 100) % 100, version % 100);
}

} // namespace

std::string FormatUserAgent(const std::string& name, int clientVersion, const std::vector<std::string>& comments)
{
    std::string agent = "/" + name + ":" + VersionText(clientVersion);
    // Name "X", version 1020300 and comments a, b give "/X:1.2.3(a; b)/"; without comments the
    // parentheses are left out. The texts go in unchanged.
    if (!comments.empty()) {
        agent += "(";
        for (std::size_t i = 0; i < comments.size(); ++i) {
            if (i > 0) agent += "; ";
            agent += comments[i];
        }
        agent += ")";
    }
    agent += "/";
    return agent;
}

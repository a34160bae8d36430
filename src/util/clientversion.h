#ifndef VESK_UTIL_CLIENTVERSION_H
#define VESK_UTIL_CLIENTVERSION_H

#include <string>
#include <vector>

// Kept as macros so the version text can be assembled by the preprocessor.
#define CLIENT_VERSION_MAJOR 2
#define CLIENT_VERSION_MINOR 6
#define CLIENT_VERSION_REVISION 2
#define CLIENT_VERSION_BUILD 0

// Also the serialization version of disk records and the version written into data files.
constexpr int NODE_CLIENT_VERSION = 1000000 * CLIENT_VERSION_MAJOR + 10000 * CLIENT_VERSION_MINOR +
                                    100 * CLIENT_VERSION_REVISION + CLIENT_VERSION_BUILD;

extern const std::string g_clientName;
extern const std::string g_clientBuild;
extern const std::string g_clientDate;

std::string GetFullVersionString();
// Build id followed by "@[" build date "]".
std::string GetBuildInfo();
// "/name:a.b.c(comment; comment)/", the network user agent. Comments are taken as they
// are: filtering and the length limit are the caller's business.
std::string FormatUserAgent(const std::string& name, int clientVersion, const std::vector<std::string>& comments);

#endif // VESK_UTIL_CLIENTVERSION_H

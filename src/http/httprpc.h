#ifndef VESK_HTTP_HTTPRPC_H
#define VESK_HTTP_HTTPRPC_H

#include <string>

struct HTTPRefusal;
struct HTTPRequestHead;

/** Credentials, the "/" route and the RPC timer interface on the HTTP event loop. False when the cookie could not be written. */
bool SetupHTTPRPC();
void HaltHTTPRPC();
/** Removes the route and the timer interface. */
void TearDownHTTPRPC();

/** The "/" route's gate: the method and the credentials, with the pause a wrong password earns. */
HTTPRefusal ScreenJSONRPCRequest(const HTTPRequestHead& head);

/** The value of an Authorization header against the configured credentials and -rpcauth entries. */
bool CheckRPCAuthorization(const std::string& headerValue);
/** True when an -rpcauth entry of that user holds the salted hash of that password. */
bool CheckRPCAuthEntries(const std::string& user, const std::string& password);

/** Whole-text comparison whose time depends on the lengths only, not on where the texts differ. */
bool ConstantTimeTextEquals(const std::string& a, const std::string& b);

#endif // VESK_HTTP_HTTPRPC_H

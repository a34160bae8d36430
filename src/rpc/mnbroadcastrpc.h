#ifndef VESK_RPC_MNBROADCASTRPC_H
#define VESK_RPC_MNBROADCASTRPC_H

#include <string>
#include <vector>

class CMasternodeBroadcast;

/** The announcements as the network serialises a list of them, in lower-case hex. */
std::string EncodeAnnouncementsHex(const std::vector<CMasternodeBroadcast>& vecMnb);
/** False for an empty or odd text, a non-hex character, or bytes that do not read as a list. */
bool DecodeAnnouncementsHex(const std::string& strHex, std::vector<CMasternodeBroadcast>& vecMnb);

#endif // VESK_RPC_MNBROADCASTRPC_H

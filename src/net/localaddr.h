#ifndef VESK_NET_LOCALADDR_H
#define VESK_NET_LOCALADDR_H

// The node's own public addresses with their trust scores, the limited networks, and the
// choice of the address to advertise to a peer.

#include <net/netaddress.h>
#include <net/protocol.h>

#include <atomic>
#include <cstdint>
#include <map>

/** -listen and -discover; start-up sets them. */
extern std::atomic<bool> fListenEnabled;
extern std::atomic<bool> fDiscoverEnabled;

enum LocalAddressScore : int {
    LOCAL_NONE = 0,
    LOCAL_SCORE_INTERFACE = 1,
    LOCAL_SCORE_BIND = 2,
    LOCAL_SCORE_UPNP = 3,
    LOCAL_SCORE_MANUAL = 4,
};

struct CLocalAddrInfo {
    int nAddrScore = 0;
    int nAddrPort = 0;
};

/** The port this node listens on: -port, which start-up passes here, or the chain's own. */
void SetListenPortNumber(uint16_t port);
uint16_t GetListenPortNumber();

bool AddLocal(const CNetworkEndpoint& endpoint, int score);
bool AddLocal(const CNetworkAddress& address, int score);
void RemoveLocal(const CNetworkEndpoint& endpoint);
bool RecordLocalSighting(const CNetworkEndpoint& endpoint);
int GetLocalAddrScore(const CNetworkEndpoint& endpoint);
bool IsLocalEndpoint(const CNetworkEndpoint& endpoint);
bool FindBestLocalAddress(CNetworkEndpoint& out, const CNetworkAddress* peer = nullptr);
CPeerAddress GetLocalPeerAddress(const CNetworkAddress* peer, uint64_t services);
void Discover();

void SetNetworkLimited(NetworkClass net, bool limited = true);
bool IsNetworkLimited(NetworkClass net);
bool IsAddressLimited(const CNetworkAddress& address);
bool IsNetworkReachable(NetworkClass net);
bool IsAddressReachable(const CNetworkAddress& address);

/** A copy of the table, for tests and the network information. */
std::map<CNetworkAddress, CLocalAddrInfo> CopyLocalAddresses();
/** Empties the table and clears every limited flag (tests). */
void ResetLocalAddresses();

#endif // VESK_NET_LOCALADDR_H

/*
 * Keeps a table of this node's own addresses, each with a score and a port, and picks the one to
 * tell a given peer. AddLocal fills the table, repeated additions and RecordLocalSighting raise
 * scores, and GetLocalPeerAddress reads the best entry out. The key is the address without its
 * port, so endpoint lookups match on the host alone and a host has one port at a time. The same
 * mutex guards the limited-network flags, so AddLocal finishes its IsAddressLimited check before
 * locking.
 */
#include <net/localaddr.h>

#include <consensus/chainparams.h>
#include <net/netbase.h>
#include <util/logging.h>
#include <util/sync.h>
#include <util/timedata.h>

#include <atomic>
#include <cstring>
#include <vector>

#include <unistd.h>

std::atomic<bool> fListenEnabled{true};
std::atomic<bool> fDiscoverEnabled{true};

namespace {
Mutex cs_localAddrs;
std::map<CNetworkAddress, CLocalAddrInfo> mapLocalAddrs GUARDED_BY(cs_localAddrs);
bool vfLimitedNets[NET_MAX] GUARDED_BY(cs_localAddrs) = {};
// -port as start-up read it; below zero until then, which means the chain's own port.
std::atomic<int> nListenPortSetting{-1};
} // namespace

void SetListenPortNumber(uint16_t port) { nListenPortSetting = port; }

uint16_t GetListenPortNumber()
{
    const int port = nListenPortSetting;
    return port < 0 ? Params().GetDefaultPort() : static_cast<uint16_t>(port);
}

bool AddLocal(const CNetworkEndpoint& endpoint, int score)
{
    if (!endpoint.IsPublicRoutable()) return false;
    // With discovery off, only scores of LOCAL_SCORE_MANUAL or more still get in.
    if (!fDiscoverEnabled && score < LOCAL_SCORE_MANUAL) return false;
    if (IsAddressLimited(endpoint)) return false;

    LogPrintCategory(nullptr, "AddLocal(%s,%i)\n", endpoint.ToString(), score);
    LockGuard<Mutex> lock(cs_localAddrs);
    auto it = mapLocalAddrs.find(endpoint);
    if (it == mapLocalAddrs.end()) {
        CLocalAddrInfo& info = mapLocalAddrs[endpoint];
        info.nAddrScore = score;
        info.nAddrPort = endpoint.GetPortNumber();
    } else if (it->second.nAddrScore <= score) {
        // Confirming a known address lifts it above the score offered: an entry at 1 added again
        // at 1 becomes 2, added at 4 becomes 5. A lower offer changes neither score nor port.
        it->second.nAddrScore = score + 1;
        it->second.nAddrPort = endpoint.GetPortNumber();
    }
    return true;
}

bool AddLocal(const CNetworkAddress& address, int score)
{
    return AddLocal(CNetworkEndpoint(address, GetListenPortNumber()), score);
}

void RemoveLocal(const CNetworkEndpoint& endpoint)
{
    LockGuard<Mutex> lock(cs_localAddrs);
    LogPrintCategory(nullptr, "RemoveLocal(%s)\n", endpoint.ToString());
    mapLocalAddrs.erase(endpoint);
}

bool RecordLocalSighting(const CNetworkEndpoint& endpoint)
{
    LockGuard<Mutex> lock(cs_localAddrs);
    auto it = mapLocalAddrs.find(endpoint);
    if (it == mapLocalAddrs.end()) return false;
    it->second.nAddrScore++;
    return true;
}

int GetLocalAddrScore(const CNetworkEndpoint& endpoint)
{
    LockGuard<Mutex> lock(cs_localAddrs);
    auto it = mapLocalAddrs.find(endpoint);
    return it == mapLocalAddrs.end() ? 0 : it->second.nAddrScore;
}

bool IsLocalEndpoint(const CNetworkEndpoint& endpoint)
{
    LockGuard<Mutex> lock(cs_localAddrs);
    return mapLocalAddrs.count(endpoint) > 0;
}

bool FindBestLocalAddress(CNetworkEndpoint& out, const CNetworkAddress* peer)
{
    if (!fListenEnabled) return false;
    int bestScore = -1;
    int bestReach = -1;
    LockGuard<Mutex> lock(cs_localAddrs);
    for (const auto& entry : mapLocalAddrs) {
        const int reach = entry.first.ReachabilityFrom(peer);
        // Reachability from the peer decides first and the score only breaks ties. On a full tie
        // the earlier entry in map order stays.
        if (reach > bestReach || (reach == bestReach && entry.second.nAddrScore > bestScore)) {
            out = CNetworkEndpoint(entry.first, static_cast<uint16_t>(entry.second.nAddrPort));
            bestReach = reach;
            bestScore = entry.second.nAddrScore;
        }
    }
    // An empty table leaves bestScore at -1, so the result is false and out is untouched.
    return bestScore >= 0;
}

CPeerAddress GetLocalPeerAddress(const CNetworkAddress* peer, uint64_t services)
{
    // Without a usable entry the peer is told an unset address with our port and no services,
    // which AdvertiseLocal then declines to send.
    CPeerAddress ret(CNetworkEndpoint(CNetworkAddress(), GetListenPortNumber()), 0);
    CNetworkEndpoint local;
    if (FindBestLocalAddress(local, peer)) ret = CPeerAddress(local, services);
    ret.nTime = static_cast<uint32_t>(GetAdjustedTime());
    return ret;
}

void Discover()
{
    if (!fDiscoverEnabled) return;
    char name[256];
    std::memset(name, 0, sizeof(name));
    // One byte less than the buffer is offered, so a truncated name still ends in the zero written
    // by memset.
    if (gethostname(name, sizeof(name) - 1) != 0) return;
    std::vector<CNetworkAddress> addrs;
    if (!ResolveHostAddresses(name, addrs, 0, true)) return;
    for (const CNetworkAddress& a : addrs) {
        if (AddLocal(a, LOCAL_SCORE_INTERFACE)) LogPrintCategory(nullptr, "%s: %s - %s\n", "Discover", name, a.ToString());
    }
}

void SetNetworkLimited(NetworkClass net, bool limited)
{
    // NET_UNROUTABLE cannot be limited; the request is ignored like an out-of-range one.
    if (net == NET_UNROUTABLE || net < 0 || net >= NET_MAX) return;
    LockGuard<Mutex> lock(cs_localAddrs);
    vfLimitedNets[net] = limited;
}

bool IsNetworkLimited(NetworkClass net)
{
    // A class outside the table counts as limited, so AddLocal refuses its addresses.
    if (net < 0 || net >= NET_MAX) return true;
    LockGuard<Mutex> lock(cs_localAddrs);
    return vfLimitedNets[net];
}

bool IsAddressLimited(const CNetworkAddress& address)
{
    return IsNetworkLimited(address.GetNetworkClass());
}

bool IsNetworkReachable(NetworkClass net)
{
    return !IsNetworkLimited(net);
}

bool IsAddressReachable(const CNetworkAddress& address)
{
    return !IsAddressLimited(address);
}

std::map<CNetworkAddress, CLocalAddrInfo> CopyLocalAddresses()
{
    LockGuard<Mutex> lock(cs_localAddrs);
    return mapLocalAddrs;
}

void ResetLocalAddresses()
{
    LockGuard<Mutex> lock(cs_localAddrs);
    mapLocalAddrs.clear();
    for (bool& f : vfLimitedNets) f = false;
}

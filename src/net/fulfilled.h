#ifndef VESK_NET_FULFILLED_H
#define VESK_NET_FULFILLED_H

// Which named requests were served to (or asked of) each peer host, and until when that
// holds. The host is the key, so connections from one host on different ports share records.

#include <net/netaddress.h>
#include <primitives/serialize.h>
#include <util/sync.h>

#include <cstdint>
#include <map>
#include <string>

class CDataStream;

class CFulfilledRequestTracker
{
public:
    void MarkFulfilled(const CNetworkAddress& addr, const std::string& request) EXCLUDES(cs);
    bool IsFulfilled(const CNetworkAddress& addr, const std::string& request) const EXCLUDES(cs);
    void UnmarkFulfilled(const CNetworkAddress& addr, const std::string& request) EXCLUDES(cs);
    void PurgeExpired() EXCLUDES(cs);
    void Clear() EXCLUDES(cs);
    std::string ToString() const EXCLUDES(cs);

    void Serialize(CDataStream& s) const EXCLUDES(cs);
    /** Replaces the contents; a repeated address or name keeps its first occurrence. */
    void Unserialize(CDataStream& s) EXCLUDES(cs);

private:
    typedef std::map<std::string, int64_t> RequestExpiries;
    mutable RecursiveMutex cs;
    std::map<CNetworkAddress, RequestExpiries> mapFulfilled GUARDED_BY(cs);
};

extern CFulfilledRequestTracker g_fulfilledRequests;

class CNode;

/**
 * Whether the peer already made the request within its expiry; marks it made otherwise. A
 * loopback host (this machine, inbound onion links) carries many peers that the host record
 * cannot tell apart, so for it the request counts once per connection instead.
 */
bool IsRepeatedRequest(CNode& node, const std::string& request);

/** "netfulfilled.dat": false only for a file that must not be replaced (start-up stops). */
bool LoadFulfilledRequestCache();
bool DumpFulfilledRequestCache();

#endif // VESK_NET_FULFILLED_H

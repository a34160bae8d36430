#include <net/fulfilled.h>

#include <consensus/chainparams.h>
#include <net/net.h>
#include <primitives/streams.h>
#include <storage/flatfilecache.h>
#include <util/time.h>

CFulfilledRequestTracker g_fulfilledRequests;

void CFulfilledRequestTracker::MarkFulfilled(const CNetworkAddress& addr, const std::string& request)
{
    LockGuard<RecursiveMutex> lock(cs);
    mapFulfilled[addr][request] = GetTime() + Params().FulfilledRequestTtl();
}

bool CFulfilledRequestTracker::IsFulfilled(const CNetworkAddress& addr, const std::string& request) const
{
    LockGuard<RecursiveMutex> lock(cs);
    auto it = mapFulfilled.find(addr);
    if (it == mapFulfilled.end()) return false;
    auto jt = it->second.find(request);
    return jt != it->second.end() && jt->second > GetTime();
}

void CFulfilledRequestTracker::UnmarkFulfilled(const CNetworkAddress& addr, const std::string& request)
{
    LockGuard<RecursiveMutex> lock(cs);
    auto it = mapFulfilled.find(addr);
    if (it != mapFulfilled.end()) it->second.erase(request);
}

void CFulfilledRequestTracker::PurgeExpired()
{
    LockGuard<RecursiveMutex> lock(cs);
    const int64_t now = GetTime();
    for (auto it = mapFulfilled.begin(); it != mapFulfilled.end();) {
        for (auto jt = it->second.begin(); jt != it->second.end();) {
            if (jt->second < now) {
                jt = it->second.erase(jt);
            } else {
                ++jt;
            }
        }
        if (it->second.empty()) {
            it = mapFulfilled.erase(it);
        } else {
            ++it;
        }
    }
}

void CFulfilledRequestTracker::Clear()
{
    LockGuard<RecursiveMutex> lock(cs);
    mapFulfilled.clear();
}

std::string CFulfilledRequestTracker::ToString() const
{
    LockGuard<RecursiveMutex> lock(cs);
    return "Nodes with fulfilled requests: " + std::to_string(mapFulfilled.size());
}

void CFulfilledRequestTracker::Serialize(CDataStream& s) const
{
    LockGuard<RecursiveMutex> lock(cs);
    WriteCompactSize(s, mapFulfilled.size());
    for (const auto& entry : mapFulfilled) {
        s << entry.first;
        WriteCompactSize(s, entry.second.size());
        for (const auto& request : entry.second) s << request.first << request.second;
    }
}

void CFulfilledRequestTracker::Unserialize(CDataStream& s)
{
    LockGuard<RecursiveMutex> lock(cs);
    mapFulfilled.clear();
    const uint64_t count = ReadCompactSize(s);
    for (uint64_t i = 0; i < count; i++) {
        CNetworkAddress addr;
        s >> addr;
        const bool fresh = mapFulfilled.count(addr) == 0;
        RequestExpiries requests;
        const uint64_t names = ReadCompactSize(s);
        for (uint64_t j = 0; j < names; j++) {
            std::string name;
            int64_t expiry;
            s >> name >> expiry;
            requests.emplace(name, expiry);
        }
        if (fresh) mapFulfilled.emplace(addr, std::move(requests));
    }
}

namespace {
CFlatFileCache<CFulfilledRequestTracker> FulfilledCacheFile()
{
    return CFlatFileCache<CFulfilledRequestTracker>("netfulfilled.dat", "magicFulfilledCache",
                                                    [](CFulfilledRequestTracker& tracker) { tracker.PurgeExpired(); });
}
} // namespace

bool LoadFulfilledRequestCache()
{
    return FulfilledCacheFile().Load(g_fulfilledRequests);
}

bool DumpFulfilledRequestCache()
{
    return FulfilledCacheFile().Dump(g_fulfilledRequests);
}

bool IsRepeatedRequest(CNode& node, const std::string& request)
{
    if (node.addrPeer.IsLoopback()) return !node.setRequestsMadeHere.insert(request).second;
    if (g_fulfilledRequests.IsFulfilled(node.addrPeer, request)) return true;
    g_fulfilledRequests.MarkFulfilled(node.addrPeer, request);
    return false;
}

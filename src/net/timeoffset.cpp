#include <net/timeoffset.h>

#include <util/timedata.h>

#include <algorithm>

void AddPeerTimeSample(const CNetworkAddress& source, int64_t offsetSeconds)
{
    TimeSourceKey key;
    std::copy(source.GetAddressBytes(), source.GetAddressBytes() + CNetworkAddress::ADDRESS_SIZE, key.begin());
    AddTimeSampleFromSource(key, offsetSeconds);
}

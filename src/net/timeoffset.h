#ifndef VESK_NET_TIMEOFFSET_H
#define VESK_NET_TIMEOFFSET_H

// The peers' side of the network-adjusted time: util keeps the samples, keyed by bytes since
// it sits below the network layer; a source is a host address, so peers that differ only in
// their port are one source.

#include <net/netaddress.h>

#include <cstdint>

/** A peer's clock offset (its time minus GetTime()); see AddTimeSampleFromSource. */
void AddPeerTimeSample(const CNetworkAddress& source, int64_t offsetSeconds);
/** The name message processing knows it by. */
inline void AddTimeOffsetSample(const CNetworkAddress& source, int64_t offsetSeconds)
{
    AddPeerTimeSample(source, offsetSeconds);
}

#endif // VESK_NET_TIMEOFFSET_H

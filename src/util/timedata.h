#ifndef VESK_UTIL_TIMEDATA_H
#define VESK_UTIL_TIMEDATA_H

#include <cstdint>
#include <memory>
#include <typeinfo>
#include <vector>

/**
 * Median of the latest `capacity` values. Starts with one value, the initial one; when full,
 * each input drops the oldest value.
 */
class CRollingMedian
{
public:
    CRollingMedian(unsigned int capacity, int64_t initialValue);

    void Input(int64_t value);
    /** The middle element, or for an even count the average of the two middle ones, truncated toward zero. */
    int64_t Median() const;
    int Size() const { return static_cast<int>(m_values.size()); }
    const std::vector<int64_t>& Sorted() const { return m_sorted; }

private:
    unsigned int m_capacity;
    std::vector<int64_t> m_values; // arrival order
    std::vector<int64_t> m_sorted;
};

/** Seconds to add to GetTime() to get the time the node's peers agree on. */
int64_t GetNetworkTimeOffset();
/** GetTime() (mocked when set) plus the network time offset. */
int64_t GetAdjustedTime();

constexpr unsigned int MAX_TIME_SOURCES = 200;
/** Medians at or beyond this many seconds mean the local clock, not the peers, is off. */
constexpr int64_t MAX_TIME_ADJUSTMENT = 70 * 60;

namespace timedata_detail {
// A time source kept by its address; the sources of one process share one address type.
struct CTimeSourceBase {
    virtual ~CTimeSourceBase() = default;
    virtual bool Less(const CTimeSourceBase& other) const = 0;
};
template <typename NetworkAddress>
struct CTimeSource final : CTimeSourceBase {
    explicit CTimeSource(const NetworkAddress& a) : address(a) {}
    bool Less(const CTimeSourceBase& other) const override
    {
        const auto* same = dynamic_cast<const CTimeSource*>(&other);
        if (same == nullptr) return typeid(*this).before(typeid(other));
        return address < same->address;
    }
    NetworkAddress address;
};
void AddPeerTimeSample(std::unique_ptr<CTimeSourceBase> source, int64_t offsetSeconds);
} // namespace timedata_detail

/**
 * Takes the clock offset a peer announced (its time minus GetTime()). Each address counts
 * once, by the address type's operator< (so peers that differ only in their port are one
 * source), and no more than MAX_TIME_SOURCES are heard. With an odd number of samples from
 * five on, the offset becomes their median when it lies within 4199 seconds; otherwise it
 * goes back to 0 and, once per process when no peer is within 5 minutes of the local clock,
 * the user is told to check the clock.
 */
template <typename NetworkAddress>
void AddPeerTimeSample(const NetworkAddress& source, int64_t offsetSeconds)
{
    timedata_detail::AddPeerTimeSample(std::make_unique<timedata_detail::CTimeSource<NetworkAddress>>(source),
                                       offsetSeconds);
}

/** Forgets every source and sample, the offset and the warning; for tests. */
void ResetNetworkTime();

#endif // VESK_UTIL_TIMEDATA_H

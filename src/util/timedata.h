#ifndef VESK_UTIL_TIMEDATA_H
#define VESK_UTIL_TIMEDATA_H

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <type_traits>
#include <vector>

/**
 * Median of the latest `capacity` samples of a signed number. Starts with one sample, the
 * initial one; when full, each input drops the oldest. Its owner guards it.
 */
template <typename T>
class CMedianFilter
{
public:
    CMedianFilter(unsigned int capacity, T initialValue) : m_capacity(capacity)
    {
        m_values.reserve(capacity);
        m_values.push_back(initialValue);
        m_sorted = m_values;
    }

    void Input(T value)
    {
        if (m_values.size() >= m_capacity && !m_values.empty()) m_values.erase(m_values.begin());
        m_values.push_back(value);
        m_sorted = m_values;
        std::sort(m_sorted.begin(), m_sorted.end());
    }

    /** The middle sample, or for an even count the mean of the two middle ones, truncated toward zero. */
    T Median() const
    {
        const size_t size = m_sorted.size();
        assert(size > 0);
        if (size % 2 == 1) return m_sorted[size / 2];
        if constexpr (std::is_integral<T>::value && sizeof(T) <= 8) {
            // Wide sum: the two middle values may be near the ends of the range.
            const __int128 sum = static_cast<__int128>(m_sorted[size / 2 - 1]) + m_sorted[size / 2];
            return static_cast<T>(sum / 2);
        } else {
            return (m_sorted[size / 2 - 1] + m_sorted[size / 2]) / 2;
        }
    }
    int Size() const { return static_cast<int>(m_values.size()); }
    const std::vector<T>& Sorted() const { return m_sorted; }

private:
    unsigned int m_capacity;
    std::vector<T> m_values; // arrival order
    std::vector<T> m_sorted;
};

/** The filter of peers' clock offsets. */
using CRollingMedian = CMedianFilter<int64_t>;

/** Seconds to add to GetTime() to get the time the node's peers agree on. */
int64_t GetNetworkTimeOffset();
/** GetTime() (mocked when set) plus the network time offset. */
int64_t GetAdjustedTime();

constexpr unsigned int MAX_TIME_SOURCES = 200;
/** Medians at or beyond this many seconds mean the local clock, not the peers, is off. */
constexpr int64_t MAX_TIME_ADJUSTMENT = 70 * 60;

/** A time source: the 16 bytes of the peer's host address (the port is no part of it). */
using TimeSourceKey = std::array<unsigned char, 16>;

/**
 * Takes the clock offset a peer announced (its time minus GetTime()). Each source counts
 * once and no more than MAX_TIME_SOURCES are heard. With an odd number of samples from five
 * on, the offset becomes their median when it lies within 4199 seconds; otherwise it goes back
 * to 0 and, once per process when no peer is within 5 minutes of the local clock, the user is
 * told to check the clock. The peer-facing entry, by network address, is in net/timeoffset.h.
 */
void AddTimeSampleFromSource(const TimeSourceKey& source, int64_t offsetSeconds);

/** Forgets every source and sample, the offset and the warning; for tests. */
void ResetNetworkTime();

#endif // VESK_UTIL_TIMEDATA_H

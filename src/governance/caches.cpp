/*
 * Holds timestamps in a fixed ring and turns their spread into a rate; fEmpty tells an empty ring
 * from a full one when both indexes meet.
 */
#include <governance/caches.h>

#include <algorithm>

void CTimestampRing::Add(int64_t nTime)
{
    if (nNext == nOldest && !fEmpty) nOldest = (nOldest + 1) % SIZE;
    vTimes[nNext] = nTime;
    nNext = (nNext + 1) % SIZE;
    fEmpty = false;
}

double CTimestampRing::Rate() const
{
    if (fEmpty) return 0.0;
    int nCount = nNext - nOldest;
    // After five adds both indexes are 0, so the count becomes 0 + 5.
    if (nOldest >= nNext) nCount += SIZE;
    if (nCount < SIZE) return 0.0;
    int64_t nMin = vTimes[nOldest];
    int64_t nMax = nMin;
    int i = nOldest;
    do {
        nMin = std::min(nMin, vTimes[i]);
        nMax = std::max(nMax, vTimes[i]);
        i = (i + 1) % SIZE;
    } while (i != nNext);
    // Equal times would divide by zero below.
    if (nMin == nMax) return 1.0e10;
    // In double precision: stored times can lie so far apart that their difference overflows.
    return double(nCount) / (double(nMax) - double(nMin));
}

void CTimestampRing::Sanitize()
{
    // Add and Rate index vTimes unchecked and rely on these bounds.
    if (vTimes.size() != SIZE || nOldest < 0 || nOldest >= SIZE || nNext < 0 || nNext >= SIZE) {
        vTimes.assign(SIZE, 0);
        nOldest = 0;
        nNext = 0;
        fEmpty = true;
    }
}

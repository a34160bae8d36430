#include <net/addrman.h>

#include <primitives/streams.h>
#include <util/logging.h>
#include <util/random.h>
#include <util/timedata.h>

#include <algorithm>
#include <cassert>
#include <cmath>

namespace {
// The first 8 bytes of the double SHA-256, little-endian.
uint64_t Cheap(CHashStream& hasher)
{
    return hasher.GetHash().GetUint64(0);
}

constexpr unsigned char FORMAT_VERSION = 1;
constexpr int BUCKET_COUNT_MARK = 1 << 30;
} // namespace

// ---- CKnownAddress ------------------------------------------------------------------------

int CKnownAddress::TriedBucketOf(const uint256& key) const
{
    CHashStream h1(SER_GETHASH, 0);
    h1 << key << GetKey();
    const uint64_t hash1 = Cheap(h1);
    CHashStream h2(SER_GETHASH, 0);
    h2 << key << GetNetGroup() << static_cast<uint64_t>(hash1 % ADDRMAN_TRIED_BUCKETS_PER_GROUP);
    return static_cast<int>(Cheap(h2) % ADDRMAN_TRIED_BUCKET_COUNT);
}

int CKnownAddress::NewBucketOf(const uint256& key, const CNetworkAddress& source) const
{
    const std::vector<unsigned char> sourceGroup = source.GetNetGroup();
    CHashStream h1(SER_GETHASH, 0);
    h1 << key << GetNetGroup() << sourceGroup;
    const uint64_t hash1 = Cheap(h1);
    CHashStream h2(SER_GETHASH, 0);
    h2 << key << sourceGroup << static_cast<uint64_t>(hash1 % ADDRMAN_NEW_BUCKETS_PER_SOURCE_GROUP);
    return static_cast<int>(Cheap(h2) % ADDRMAN_NEW_BUCKET_COUNT);
}

int CKnownAddress::SlotOf(const uint256& key, bool fNew, int bucket) const
{
    CHashStream h(SER_GETHASH, 0);
    h << key << static_cast<unsigned char>(fNew ? 'N' : 'K') << static_cast<int32_t>(bucket) << GetKey();
    return static_cast<int>(Cheap(h) % ADDRMAN_BUCKET_SIZE);
}

bool CKnownAddress::IsWorthless(int64_t now) const
{
    if (nLastAttemptTime != 0 && nLastAttemptTime >= now - 60) return false;
    if (static_cast<int64_t>(nTime) > now + 10 * 60) return true;
    if (nTime == 0) return true;
    if (now - static_cast<int64_t>(nTime) > ADDRMAN_HORIZON_SECONDS) return true;
    if (nLastSuccessTime == 0 && nFailedAttempts >= ADDRMAN_RETRIES) return true;
    if (now - nLastSuccessTime > ADDRMAN_MIN_FAIL_SECONDS && nFailedAttempts >= ADDRMAN_MAX_FAILURES) return true;
    return false;
}

double CKnownAddress::SelectionChance(int64_t now) const
{
    double chance = 1.0;
    if (now - nLastAttemptTime < 10 * 60) chance *= 0.01;
    chance *= std::pow(0.66, std::min(nFailedAttempts, 8));
    return chance;
}

// ---- CAddrMan -----------------------------------------------------------------------------

CAddrMan::CAddrMan()
{
    Clear();
}

CAddrMan::~CAddrMan()
{
    LockGuard<RecursiveMutex> lock(cs);
    nBucketKey.Reset();
}

int CAddrMan::DrawRandom(int nMax)
{
    return RandomIntBelow(nMax);
}

void CAddrMan::Clear()
{
    LockGuard<RecursiveMutex> lock(cs);
    ClearLocked();
}

void CAddrMan::ClearLocked()
{
    mapInfo.clear();
    mapIdByAddress.clear();
    std::vector<int>().swap(vRandom);
    nBucketKey = RandomHash256();
    std::array<int, ADDRMAN_BUCKET_SIZE> empty;
    empty.fill(-1);
    vvNew.assign(ADDRMAN_NEW_BUCKET_COUNT, empty);
    vvTried.assign(ADDRMAN_TRIED_BUCKET_COUNT, empty);
    nNextId = 0;
    nTried = 0;
    nNew = 0;
}

CKnownAddress* CAddrMan::Find(const CNetworkAddress& addr, int* pId)
{
    const auto it = mapIdByAddress.find(addr);
    if (it == mapIdByAddress.end()) return nullptr;
    if (pId) *pId = it->second;
    const auto info = mapInfo.find(it->second);
    if (info == mapInfo.end()) return nullptr;
    return &info->second;
}

CKnownAddress* CAddrMan::Create(const CPeerAddress& addr, const CNetworkAddress& source, int* pId)
{
    const int id = nNextId++;
    CKnownAddress& info = mapInfo[id];
    info = CKnownAddress(addr, source);
    mapIdByAddress[addr] = id;
    info.nRandomIndex = static_cast<int>(vRandom.size());
    vRandom.push_back(id);
    if (pId) *pId = id;
    return &info;
}

void CAddrMan::SwapRandomPositions(int i, int j)
{
    if (i == j) return;
    assert(i >= 0 && j >= 0 && static_cast<size_t>(i) < vRandom.size() && static_cast<size_t>(j) < vRandom.size());
    const int idAtI = vRandom[i];
    const int idAtJ = vRandom[j];
    assert(mapInfo.count(idAtI) == 1 && mapInfo.count(idAtJ) == 1);
    mapInfo[idAtI].nRandomIndex = j;
    mapInfo[idAtJ].nRandomIndex = i;
    vRandom[i] = idAtJ;
    vRandom[j] = idAtI;
}

void CAddrMan::DeleteEntry(int id)
{
    const auto it = mapInfo.find(id);
    assert(it != mapInfo.end());
    CKnownAddress& info = it->second;
    assert(!info.fInTried);
    assert(info.nRefCount == 0);
    SwapRandomPositions(info.nRandomIndex, static_cast<int>(vRandom.size()) - 1);
    vRandom.pop_back();
    // A damaged file can hold two entries of one host; only the one mapped is unmapped.
    const auto mapped = mapIdByAddress.find(info);
    if (mapped != mapIdByAddress.end() && mapped->second == id) mapIdByAddress.erase(mapped);
    mapInfo.erase(it);
    nNew--;
}

void CAddrMan::ClearNewSlot(int bucket, int slot)
{
    const int id = vvNew[bucket][slot];
    if (id == -1) return;
    assert(mapInfo.count(id) == 1);
    CKnownAddress& info = mapInfo[id];
    assert(info.nRefCount > 0);
    info.nRefCount--;
    vvNew[bucket][slot] = -1;
    if (info.nRefCount == 0) DeleteEntry(id);
}

void CAddrMan::MoveToTried(CKnownAddress& info, int id)
{
    for (int bucket = 0; bucket < ADDRMAN_NEW_BUCKET_COUNT; ++bucket) {
        const int slot = info.SlotOf(nBucketKey, true, bucket);
        if (vvNew[bucket][slot] == id) {
            vvNew[bucket][slot] = -1;
            info.nRefCount--;
        }
    }
    nNew--;
    assert(info.nRefCount == 0);

    const int triedBucket = info.TriedBucketOf(nBucketKey);
    const int triedSlot = info.SlotOf(nBucketKey, false, triedBucket);
    if (vvTried[triedBucket][triedSlot] != -1) {
        // The occupant goes back to the new table, to the slot its own source gives it.
        const int evictedId = vvTried[triedBucket][triedSlot];
        assert(mapInfo.count(evictedId) == 1);
        CKnownAddress& evicted = mapInfo[evictedId];
        evicted.fInTried = false;
        vvTried[triedBucket][triedSlot] = -1;
        nTried--;
        const int newBucket = evicted.NewBucketOf(nBucketKey);
        const int newSlot = evicted.SlotOf(nBucketKey, true, newBucket);
        ClearNewSlot(newBucket, newSlot);
        assert(vvNew[newBucket][newSlot] == -1);
        evicted.nRefCount = 1;
        vvNew[newBucket][newSlot] = evictedId;
        nNew++;
    }
    assert(vvTried[triedBucket][triedSlot] == -1);
    vvTried[triedBucket][triedSlot] = id;
    nTried++;
    info.fInTried = true;
}

bool CAddrMan::AddLocked(const CPeerAddress& addr, const CNetworkAddress& source, int64_t nTimePenalty)
{
    if (!addr.IsPublicRoutable()) return false;

    bool fNew = false;
    int id = -1;
    CKnownAddress* info = Find(addr, &id);
    if (info) {
        const int64_t addrTime = addr.nTime;
        const int64_t interval = GetAdjustedTime() - addrTime < 24 * 60 * 60 ? 60 * 60 : 24 * 60 * 60;
        if (addrTime == 0) {
            info->nServices |= addr.nServices;
            return false;
        }
        if (info->nTime == 0 || static_cast<int64_t>(info->nTime) < addrTime - interval - nTimePenalty) {
            info->nTime = static_cast<uint32_t>(std::max<int64_t>(0, addrTime - nTimePenalty));
        }
        info->nServices |= addr.nServices;
        if (info->nTime != 0 && addrTime <= static_cast<int64_t>(info->nTime)) return false;
        if (info->fInTried) return false;
        if (info->nRefCount == ADDRMAN_NEW_BUCKETS_PER_ADDRESS) return false;
        // Each further reference is twice as hard to get.
        if (info->nRefCount > 0 && DrawRandom(1 << info->nRefCount) != 0) return false;
    } else {
        info = Create(addr, source, &id);
        info->nTime = static_cast<uint32_t>(std::max<int64_t>(0, static_cast<int64_t>(info->nTime) - nTimePenalty));
        nNew++;
        fNew = true;
    }

    const int bucket = info->NewBucketOf(nBucketKey, source);
    const int slot = info->SlotOf(nBucketKey, true, bucket);
    if (vvNew[bucket][slot] == id) return fNew;

    bool takeOver = vvNew[bucket][slot] == -1;
    if (!takeOver) {
        const CKnownAddress& occupant = mapInfo[vvNew[bucket][slot]];
        if (occupant.IsWorthless(GetAdjustedTime()) || (occupant.nRefCount > 1 && info->nRefCount == 0)) {
            takeOver = true;
        }
    }
    if (takeOver) {
        ClearNewSlot(bucket, slot);
        info->nRefCount++;
        vvNew[bucket][slot] = id;
    } else if (info->nRefCount == 0) {
        DeleteEntry(id);
    }
    return fNew;
}

void CAddrMan::MarkGoodLocked(const CNetworkEndpoint& addr, int64_t now)
{
    int id = -1;
    CKnownAddress* info = Find(addr, &id);
    if (!info || static_cast<const CNetworkEndpoint&>(*info) != addr) return;
    info->nLastSuccessTime = now;
    info->nLastAttemptTime = now;
    info->nFailedAttempts = 0;
    if (info->fInTried) return;

    const int start = DrawRandom(ADDRMAN_NEW_BUCKET_COUNT);
    bool listed = false;
    for (int n = 0; n < ADDRMAN_NEW_BUCKET_COUNT; ++n) {
        const int bucket = (n + start) % ADDRMAN_NEW_BUCKET_COUNT;
        if (vvNew[bucket][info->SlotOf(nBucketKey, true, bucket)] == id) {
            listed = true;
            break;
        }
    }
    if (!listed) return;
    LogPrintCategory("addrman", "Moving %s to tried\n", addr.ToString());
    MoveToTried(*info, id);
}

void CAddrMan::MarkAttemptLocked(const CNetworkEndpoint& addr, int64_t now)
{
    CKnownAddress* info = Find(addr);
    if (!info || static_cast<const CNetworkEndpoint&>(*info) != addr) return;
    info->nLastAttemptTime = now;
    info->nFailedAttempts++;
}

void CAddrMan::MarkConnectedLocked(const CNetworkEndpoint& addr, int64_t now)
{
    CKnownAddress* info = Find(addr);
    if (!info || static_cast<const CNetworkEndpoint&>(*info) != addr) return;
    if (now - static_cast<int64_t>(info->nTime) > 20 * 60) info->nTime = static_cast<uint32_t>(now);
}

void CAddrMan::UpdateServicesLocked(const CNetworkEndpoint& addr, uint64_t nServices)
{
    CKnownAddress* info = Find(addr);
    if (!info || static_cast<const CNetworkEndpoint&>(*info) != addr) return;
    info->nServices = nServices;
}

CKnownAddress CAddrMan::SelectLocked(bool fNewOnly)
{
    if (vRandom.empty()) return CKnownAddress();
    if (fNewOnly && nNew == 0) return CKnownAddress();

    const bool useTried = !fNewOnly && nTried > 0 && (nNew == 0 || DrawRandom(2) == 0);
    std::vector<std::array<int, ADDRMAN_BUCKET_SIZE>>& table = useTried ? vvTried : vvNew;
    const uint32_t buckets = useTried ? ADDRMAN_TRIED_BUCKET_COUNT : ADDRMAN_NEW_BUCKET_COUNT;
    double factor = 1.0;
    while (true) {
        uint32_t bucket = static_cast<uint32_t>(DrawRandom(static_cast<int>(buckets)));
        uint32_t slot = static_cast<uint32_t>(DrawRandom(ADDRMAN_BUCKET_SIZE));
        while (table[bucket][slot] == -1) {
            // Bucket counts divide 2^32, so the wrap-around of the sums does not bias the steps.
            const uint32_t stepBucket = NextGlobalMwcRandom();
            const uint32_t stepSlot = NextGlobalMwcRandom();
            bucket = (bucket + stepBucket) % buckets;
            slot = (slot + stepSlot) % ADDRMAN_BUCKET_SIZE;
        }
        const int id = table[bucket][slot];
        assert(mapInfo.count(id) == 1);
        const CKnownAddress& info = mapInfo[id];
        const int draw = DrawRandom(1 << 30);
        if (static_cast<double>(draw) < factor * info.SelectionChance(GetAdjustedTime()) * (1 << 30)) return info;
        factor *= 1.2;
    }
}

void CAddrMan::SampleAddressesLocked(std::vector<CPeerAddress>& out)
{
    size_t wanted = ADDRMAN_GETADDR_MAX_PCT * vRandom.size() / 100;
    if (wanted > ADDRMAN_GETADDR_MAX) wanted = ADDRMAN_GETADDR_MAX;
    const int64_t now = GetAdjustedTime();
    for (size_t i = 0; i < vRandom.size() && out.size() < wanted; ++i) {
        const int j = static_cast<int>(i) + DrawRandom(static_cast<int>(vRandom.size() - i));
        SwapRandomPositions(static_cast<int>(i), j);
        assert(mapInfo.count(vRandom[i]) == 1);
        const CKnownAddress& info = mapInfo[vRandom[i]];
        if (!info.IsWorthless(now)) out.push_back(info);
    }
}

bool CAddrMan::Add(const CPeerAddress& addr, const CNetworkAddress& source, int64_t nTimePenalty)
{
    bool added;
    int tried;
    int fresh;
    {
        LockGuard<RecursiveMutex> lock(cs);
        added = AddLocked(addr, source, nTimePenalty);
        tried = nTried;
        fresh = nNew;
    }
    if (added) {
        LogPrintCategory("addrman", "Added %s from %s: %i tried, %i new\n", addr.ToStringHostPort(), source.ToString(),
                         tried, fresh);
    }
    return added;
}

bool CAddrMan::AddMany(const std::vector<CPeerAddress>& addrs, const CNetworkAddress& source, int64_t nTimePenalty)
{
    int count = 0;
    int tried;
    int fresh;
    {
        LockGuard<RecursiveMutex> lock(cs);
        for (const CPeerAddress& addr : addrs) {
            if (AddLocked(addr, source, nTimePenalty)) count++;
        }
        tried = nTried;
        fresh = nNew;
    }
    if (count > 0) {
        LogPrintCategory("addrman", "Added %i addresses from %s: %i tried, %i new\n", count, source.ToString(), tried,
                         fresh);
    }
    return count > 0;
}

void CAddrMan::MarkGood(const CNetworkEndpoint& addr, int64_t now)
{
    LockGuard<RecursiveMutex> lock(cs);
    MarkGoodLocked(addr, now);
}

void CAddrMan::MarkGood(const CNetworkEndpoint& addr)
{
    MarkGood(addr, GetAdjustedTime());
}

void CAddrMan::MarkAttempt(const CNetworkEndpoint& addr, int64_t now)
{
    LockGuard<RecursiveMutex> lock(cs);
    MarkAttemptLocked(addr, now);
}

void CAddrMan::MarkAttempt(const CNetworkEndpoint& addr)
{
    MarkAttempt(addr, GetAdjustedTime());
}

void CAddrMan::MarkConnected(const CNetworkEndpoint& addr, int64_t now)
{
    LockGuard<RecursiveMutex> lock(cs);
    MarkConnectedLocked(addr, now);
}

void CAddrMan::MarkConnected(const CNetworkEndpoint& addr)
{
    MarkConnected(addr, GetAdjustedTime());
}

void CAddrMan::UpdateServices(const CNetworkEndpoint& addr, uint64_t nServices)
{
    LockGuard<RecursiveMutex> lock(cs);
    UpdateServicesLocked(addr, nServices);
}

CKnownAddress CAddrMan::Select(bool fNewOnly)
{
    LockGuard<RecursiveMutex> lock(cs);
    return SelectLocked(fNewOnly);
}

std::vector<CPeerAddress> CAddrMan::SampleAddresses()
{
    std::vector<CPeerAddress> out;
    LockGuard<RecursiveMutex> lock(cs);
    SampleAddressesLocked(out);
    return out;
}

size_t CAddrMan::Size() const
{
    LockGuard<RecursiveMutex> lock(cs);
    return vRandom.size();
}

// ---- peers.dat form -----------------------------------------------------------------------

void CAddrMan::Serialize(CDataStream& s) const
{
    LockGuard<RecursiveMutex> lock(cs);
    s << FORMAT_VERSION << static_cast<unsigned char>(32) << nBucketKey;
    s << static_cast<int32_t>(nNew) << static_cast<int32_t>(nTried);
    s << static_cast<int32_t>(ADDRMAN_NEW_BUCKET_COUNT ^ BUCKET_COUNT_MARK);

    std::map<int, int> positionOf; // id -> index in the new section
    int written = 0;
    for (const auto& entry : mapInfo) {
        if (entry.second.nRefCount == 0) continue;
        assert(written != nNew);
        s << entry.second;
        positionOf[entry.first] = written++;
    }
    written = 0;
    for (const auto& entry : mapInfo) {
        if (!entry.second.fInTried) continue;
        assert(written != nTried);
        s << entry.second;
        written++;
    }
    for (int bucket = 0; bucket < ADDRMAN_NEW_BUCKET_COUNT; ++bucket) {
        int32_t count = 0;
        for (int slot = 0; slot < ADDRMAN_BUCKET_SIZE; ++slot) {
            if (vvNew[bucket][slot] != -1) count++;
        }
        s << count;
        for (int slot = 0; slot < ADDRMAN_BUCKET_SIZE; ++slot) {
            if (vvNew[bucket][slot] != -1) s << static_cast<int32_t>(positionOf.at(vvNew[bucket][slot]));
        }
    }
}

void CAddrMan::Unserialize(CDataStream& s)
{
    LockGuard<RecursiveMutex> lock(cs);
    ClearLocked();

    unsigned char version;
    unsigned char keySize;
    s >> version >> keySize;
    if (keySize != 32) ThrowStreamFailure("Incorrect keysize in addrman deserialization");
    int32_t storedNew;
    int32_t storedTried;
    int32_t bucketWord;
    s >> nBucketKey >> storedNew >> storedTried >> bucketWord;
    // More than the tables hold can only come from a damaged or hostile file; negative counts
    // would hand out ids that collide with the empty-slot mark.
    if (storedNew < 0 || storedNew > ADDRMAN_NEW_BUCKET_COUNT * ADDRMAN_BUCKET_SIZE || storedTried < 0 ||
        storedTried > ADDRMAN_TRIED_BUCKET_COUNT * ADDRMAN_BUCKET_SIZE) {
        ThrowStreamFailure("Corrupt addrman deserialization: entry counts out of range");
    }
    const uint32_t bucketCount = version != 0 ? static_cast<uint32_t>(bucketWord) ^ BUCKET_COUNT_MARK
                                              : static_cast<uint32_t>(bucketWord);
    const bool useStoredBuckets = version == 1 && bucketCount == ADDRMAN_NEW_BUCKET_COUNT;

    nNew = storedNew;
    for (int n = 0; n < nNew; ++n) {
        CKnownAddress& info = mapInfo[n];
        s >> info;
        mapIdByAddress[info] = n;
        info.nRandomIndex = static_cast<int>(vRandom.size());
        vRandom.push_back(n);
        if (!useStoredBuckets) {
            const int bucket = info.NewBucketOf(nBucketKey);
            const int slot = info.SlotOf(nBucketKey, true, bucket);
            if (vvNew[bucket][slot] == -1) {
                vvNew[bucket][slot] = n;
                info.nRefCount = 1;
            }
        }
    }
    nNextId = nNew;

    int lostTried = 0;
    for (int n = 0; n < storedTried; ++n) {
        CKnownAddress info;
        s >> info;
        const int bucket = info.TriedBucketOf(nBucketKey);
        const int slot = info.SlotOf(nBucketKey, false, bucket);
        if (vvTried[bucket][slot] == -1) {
            const int id = nNextId++;
            info.nRandomIndex = static_cast<int>(vRandom.size());
            info.fInTried = true;
            vRandom.push_back(id);
            mapInfo[id] = info;
            mapIdByAddress[info] = id;
            vvTried[bucket][slot] = id;
        } else {
            lostTried++;
        }
    }
    nTried = storedTried - lostTried;

    for (uint32_t bucket = 0; bucket < bucketCount; ++bucket) {
        int32_t count;
        s >> count;
        for (int32_t k = 0; k < count; ++k) {
            int32_t index;
            s >> index;
            if (index < 0 || index >= nNew) continue;
            CKnownAddress& info = mapInfo[index];
            if (!useStoredBuckets) continue;
            const int slot = info.SlotOf(nBucketKey, true, static_cast<int>(bucket));
            if (vvNew[bucket][slot] == -1 && info.nRefCount < ADDRMAN_NEW_BUCKETS_PER_ADDRESS) {
                info.nRefCount++;
                vvNew[bucket][slot] = index;
            }
        }
    }

    int lostNew = 0;
    for (auto it = mapInfo.begin(); it != mapInfo.end();) {
        const int id = it->first;
        const bool orphan = !it->second.fInTried && it->second.nRefCount == 0;
        ++it;
        if (orphan) {
            DeleteEntry(id);
            lostNew++;
        }
    }
    if (lostNew + lostTried > 0) {
        LogPrintCategory("addrman", "addrman lost %i new and %i tried addresses due to collisions\n", lostNew, lostTried);
    }
}

#ifndef VESK_GOVERNANCE_CACHES_H
#define VESK_GOVERNANCE_CACHES_H

#include <primitives/serialize.h>
#include <primitives/uint256.h>
#include <util/random.h>

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

// Governance containers. They have no lock: the governance manager's lock guards every use.

/**
 * Hash keys (object and vote hashes) are chosen by peers: each index draws its own secret salt,
 * so no sender can aim its keys at one bucket.
 */
class CSaltedHashHasher
{
public:
    CSaltedHashHasher() { GetRandBytes(reinterpret_cast<unsigned char*>(m_salt), sizeof(m_salt)); }
    size_t operator()(const uint256& hash) const noexcept
    {
        uint64_t h = m_salt[0];
        for (int i = 0; i < 4; i++) h = Mix(h ^ hash.GetUint64(i) ^ m_salt[1]);
        return static_cast<size_t>(h);
    }

private:
    static uint64_t Mix(uint64_t z)
    {
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    uint64_t m_salt[2];
};

template <typename K>
struct CacheIndexHasher {
    using type = std::hash<K>;
};
template <>
struct CacheIndexHasher<uint256> {
    using type = CSaltedHashHasher;
};

/** Key-to-value cache pruned by insertion order once it holds nCapacity entries (0: no bound). */
template <typename K, typename V>
class CBoundedCacheMap
{
public:
    using Item = std::pair<K, V>;
    using ItemList = std::list<Item>;

    explicit CBoundedCacheMap(uint32_t nCapacityIn = 0) : nCapacity(nCapacityIn) {}
    CBoundedCacheMap(const CBoundedCacheMap& other)
        : nCapacity(other.nCapacity), nEntries(other.nEntries), listItems(other.listItems)
    {
        RebuildIndex();
    }
    CBoundedCacheMap& operator=(const CBoundedCacheMap& other)
    {
        if (this != &other) {
            nCapacity = other.nCapacity;
            nEntries = other.nEntries;
            listItems = other.listItems;
            RebuildIndex();
        }
        return *this;
    }

    /** True for a new entry; an existing key gets the value but keeps its age. */
    bool Insert(const K& key, const V& value)
    {
        auto it = mapIndex.find(key);
        if (it != mapIndex.end()) {
            it->second->second = value;
            return false;
        }
        if (nCapacity != 0 && nEntries >= nCapacity) PruneOldest();
        listItems.emplace_front(key, value);
        mapIndex.emplace(key, listItems.begin());
        ++nEntries;
        return true;
    }

    bool Contains(const K& key) const { return mapIndex.count(key) != 0; }

    bool Lookup(const K& key, V& valueRet) const
    {
        auto it = mapIndex.find(key);
        if (it == mapIndex.end()) return false;
        valueRet = it->second->second;
        return true;
    }

    void Erase(const K& key)
    {
        auto it = mapIndex.find(key);
        if (it == mapIndex.end()) return;
        listItems.erase(it->second);
        mapIndex.erase(it);
        --nEntries;
    }

    void Clear()
    {
        mapIndex.clear();
        listItems.clear();
        nEntries = 0;
    }

    /** Newest first. */
    const ItemList& GetItemList() const { return listItems; }
    uint32_t GetCount() const { return nEntries; }
    uint32_t GetCapacity() const { return nCapacity; }

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        ::Serialize(s, nCapacity);
        ::Serialize(s, nEntries);
        WriteCompactSize(s, listItems.size());
        for (const Item& item : listItems) {
            ::Serialize(s, item.first);
            ::Serialize(s, item.second);
        }
    }

    template <typename Stream>
    void Unserialize(Stream& s)
    {
        Clear();
        ::Unserialize(s, nCapacity);
        ::Unserialize(s, nEntries);
        const uint64_t nItems = ReadCompactSize(s);
        for (uint64_t i = 0; i < nItems; i++) {
            Item item;
            ::Unserialize(s, item.first);
            ::Unserialize(s, item.second);
            listItems.push_back(std::move(item));
        }
        // A stored file may repeat a key or miscount: the item the index would point at (the
        // later one) stays, the others go, and the count is the list's own.
        RebuildIndex();
        while (nCapacity != 0 && nEntries > nCapacity) PruneOldest();
    }

private:
    void PruneOldest()
    {
        if (listItems.empty()) return;
        auto last = std::prev(listItems.end());
        auto it = mapIndex.find(last->first);
        if (it != mapIndex.end() && it->second == last) mapIndex.erase(it);
        listItems.pop_back();
        --nEntries;
    }

    void RebuildIndex()
    {
        mapIndex.clear();
        for (auto it = listItems.begin(); it != listItems.end(); ++it) mapIndex[it->first] = it;
        for (auto it = listItems.begin(); it != listItems.end();) {
            auto found = mapIndex.find(it->first);
            if (found->second != it) {
                it = listItems.erase(it);
            } else {
                ++it;
            }
        }
        nEntries = static_cast<uint32_t>(listItems.size());
    }

    uint32_t nCapacity;
    uint32_t nEntries = 0;
    ItemList listItems;
    std::unordered_map<K, typename ItemList::iterator, typename CacheIndexHasher<K>::type> mapIndex;
};

/**
 * Key-to-values cache pruned by insertion order; Less decides which values of one key are the
 * same value.
 */
template <typename K, typename V, typename Less = std::less<V>>
class CBoundedCacheMultiMap
{
public:
    using Item = std::pair<K, V>;
    using ItemList = std::list<Item>;

    explicit CBoundedCacheMultiMap(uint32_t nCapacityIn = 0) : nCapacity(nCapacityIn) {}
    CBoundedCacheMultiMap(const CBoundedCacheMultiMap& other)
        : nCapacity(other.nCapacity), nEntries(other.nEntries), listItems(other.listItems)
    {
        RebuildIndex();
    }
    CBoundedCacheMultiMap& operator=(const CBoundedCacheMultiMap& other)
    {
        if (this != &other) {
            nCapacity = other.nCapacity;
            nEntries = other.nEntries;
            listItems = other.listItems;
            RebuildIndex();
        }
        return *this;
    }

    /** True when the value was added; a full cache drops its oldest item first in any case. */
    bool Insert(const K& key, const V& value)
    {
        if (nCapacity != 0 && nEntries >= nCapacity) PruneOldest();
        InnerMap& inner = mapIndex[key];
        if (inner.count(value) != 0) return false;
        listItems.emplace_front(key, value);
        inner.emplace(value, listItems.begin());
        ++nEntries;
        return true;
    }

    /** In the order of Less; empty when the key is absent. */
    void ValuesOf(const K& key, std::vector<V>& valuesRet) const
    {
        valuesRet.clear();
        auto it = mapIndex.find(key);
        if (it == mapIndex.end()) return;
        for (const auto& entry : it->second) valuesRet.push_back(entry.second->second);
    }

    bool Contains(const K& key, const V& value) const
    {
        auto it = mapIndex.find(key);
        return it != mapIndex.end() && it->second.count(value) != 0;
    }

    void Erase(const K& key, const V& value)
    {
        auto it = mapIndex.find(key);
        if (it == mapIndex.end()) return;
        auto inner = it->second.find(value);
        if (inner == it->second.end()) return;
        listItems.erase(inner->second);
        it->second.erase(inner);
        if (it->second.empty()) mapIndex.erase(it);
        --nEntries;
    }

    void Keys(std::vector<K>& keysRet) const
    {
        keysRet.clear();
        for (const auto& entry : mapIndex) keysRet.push_back(entry.first);
    }

    void Clear()
    {
        mapIndex.clear();
        listItems.clear();
        nEntries = 0;
    }

    const ItemList& GetItemList() const { return listItems; }
    uint32_t GetCount() const { return nEntries; }
    uint32_t GetCapacity() const { return nCapacity; }

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        ::Serialize(s, nCapacity);
        ::Serialize(s, nEntries);
        WriteCompactSize(s, listItems.size());
        for (const Item& item : listItems) {
            ::Serialize(s, item.first);
            ::Serialize(s, item.second);
        }
    }

    template <typename Stream>
    void Unserialize(Stream& s)
    {
        Clear();
        ::Unserialize(s, nCapacity);
        ::Unserialize(s, nEntries);
        const uint64_t nItems = ReadCompactSize(s);
        for (uint64_t i = 0; i < nItems; i++) {
            Item item;
            ::Unserialize(s, item.first);
            ::Unserialize(s, item.second);
            listItems.push_back(std::move(item));
        }
        RebuildIndex();
        while (nCapacity != 0 && nEntries > nCapacity) PruneOldest();
    }

private:
    using InnerMap = std::map<V, typename ItemList::iterator, Less>;

    void PruneOldest()
    {
        if (listItems.empty()) return;
        auto last = std::prev(listItems.end());
        auto it = mapIndex.find(last->first);
        if (it != mapIndex.end()) {
            auto inner = it->second.find(last->second);
            if (inner != it->second.end() && inner->second == last) it->second.erase(inner);
            if (it->second.empty()) mapIndex.erase(it);
        }
        listItems.pop_back();
        --nEntries;
    }

    void RebuildIndex()
    {
        mapIndex.clear();
        for (auto it = listItems.begin(); it != listItems.end(); ++it) mapIndex[it->first][it->second] = it;
        for (auto it = listItems.begin(); it != listItems.end();) {
            const InnerMap& inner = mapIndex[it->first];
            if (inner.find(it->second)->second != it) {
                it = listItems.erase(it);
            } else {
                ++it;
            }
        }
        nEntries = static_cast<uint32_t>(listItems.size());
    }

    uint32_t nCapacity;
    uint32_t nEntries = 0;
    ItemList listItems;
    std::map<K, InnerMap> mapIndex;
};

/** The last five creation times of one kind of object by one masternode. */
class CTimestampRing
{
public:
    static constexpr int SIZE = 5;

    CTimestampRing() : vTimes(SIZE, 0) {}

    void Add(int64_t nTime);
    /** Objects per second over the five times; 0.0 with fewer than five. */
    double Rate() const;

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        ::Serialize(s, vTimes);
        ::Serialize(s, nOldest);
        ::Serialize(s, nNext);
        ::Serialize(s, fEmpty);
    }

    template <typename Stream>
    void Unserialize(Stream& s)
    {
        ::Unserialize(s, vTimes);
        ::Unserialize(s, nOldest);
        ::Unserialize(s, nNext);
        ::Unserialize(s, fEmpty);
        Sanitize();
    }

private:
    /** A stored ring of another size or with indexes out of range is read as empty. */
    void Sanitize();

    std::vector<int64_t> vTimes;
    int32_t nOldest = 0;
    int32_t nNext = 0;
    bool fEmpty = true;
};

/** A masternode's rings of trigger and watchdog creation times. */
struct CMasternodeObjectRates {
    CTimestampRing triggerBuffer;
    CTimestampRing watchdogBuffer;
    bool fWithinRate = true;

    SERIALIZE_METHODS(CMasternodeObjectRates, obj) { READWRITE(obj.triggerBuffer, obj.watchdogBuffer, obj.fWithinRate); }
};

#endif // VESK_GOVERNANCE_CACHES_H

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

/**
 * What both bounded caches share: the capacity, the entry count and the items, newest first,
 * with their stored form (capacity, count, items). Each cache keeps its own index over them.
 */
template <typename K, typename V>
class CBoundedCacheItems
{
public:
    using Item = std::pair<K, V>;
    using ItemList = std::list<Item>;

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

protected:
    explicit CBoundedCacheItems(uint32_t nCapacityIn) : nCapacity(nCapacityIn) {}

    bool IsFull() const { return nCapacity != 0 && nEntries >= nCapacity; }
    void ClearItems()
    {
        listItems.clear();
        nEntries = 0;
    }

    /** Replaces capacity, count and items with the stored ones; the caller rebuilds its index. */
    template <typename Stream>
    void ReadItems(Stream& s)
    {
        ::Unserialize(s, nCapacity);
        ::Unserialize(s, nEntries);
        const uint64_t nItems = ReadCompactSize(s);
        for (uint64_t i = 0; i < nItems; i++) {
            Item item;
            ::Unserialize(s, item.first);
            ::Unserialize(s, item.second);
            listItems.push_back(std::move(item));
        }
    }

    /**
     * A stored file may repeat a key or miscount: the items the index points at (the later
     * ones) stay, the others go, and the count is the list's own.
     */
    template <typename IsIndexed>
    void KeepIndexedItems(IsIndexed isIndexed)
    {
        for (auto it = listItems.begin(); it != listItems.end();) {
            it = isIndexed(it) ? std::next(it) : listItems.erase(it);
        }
        nEntries = static_cast<uint32_t>(listItems.size());
    }

    uint32_t nCapacity;
    uint32_t nEntries = 0;
    ItemList listItems;
};

/** Key-to-value cache pruned by insertion order once it holds nCapacity entries (0: no bound). */
template <typename K, typename V>
class CBoundedCacheMap : public CBoundedCacheItems<K, V>
{
    using Base = CBoundedCacheItems<K, V>;

public:
    using typename Base::Item;
    using typename Base::ItemList;

    explicit CBoundedCacheMap(uint32_t nCapacityIn = 0) : Base(nCapacityIn) {}
    CBoundedCacheMap(const CBoundedCacheMap& other) : Base(other) { RebuildIndex(); }
    CBoundedCacheMap& operator=(const CBoundedCacheMap& other)
    {
        if (this != &other) {
            Base::operator=(other);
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
        if (this->IsFull()) PruneOldest();
        this->listItems.emplace_front(key, value);
        mapIndex.emplace(key, this->listItems.begin());
        ++this->nEntries;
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
        this->listItems.erase(it->second);
        mapIndex.erase(it);
        --this->nEntries;
    }

    void Clear()
    {
        mapIndex.clear();
        this->ClearItems();
    }

    template <typename Stream>
    void Unserialize(Stream& s)
    {
        Clear();
        this->ReadItems(s);
        RebuildIndex();
        while (this->IsFull() && this->nEntries > this->nCapacity) PruneOldest();
    }

private:
    void PruneOldest()
    {
        if (this->listItems.empty()) return;
        auto last = std::prev(this->listItems.end());
        auto it = mapIndex.find(last->first);
        if (it != mapIndex.end() && it->second == last) mapIndex.erase(it);
        this->listItems.pop_back();
        --this->nEntries;
    }

    void RebuildIndex()
    {
        mapIndex.clear();
        for (auto it = this->listItems.begin(); it != this->listItems.end(); ++it) mapIndex[it->first] = it;
        this->KeepIndexedItems([this](typename ItemList::iterator it) { return mapIndex.find(it->first)->second == it; });
    }

    std::unordered_map<K, typename ItemList::iterator, typename CacheIndexHasher<K>::type> mapIndex;
};

/**
 * Key-to-values cache pruned by insertion order; Less decides which values of one key are the
 * same value.
 */
template <typename K, typename V, typename Less = std::less<V>>
class CBoundedCacheMultiMap : public CBoundedCacheItems<K, V>
{
    using Base = CBoundedCacheItems<K, V>;

public:
    using typename Base::Item;
    using typename Base::ItemList;

    explicit CBoundedCacheMultiMap(uint32_t nCapacityIn = 0) : Base(nCapacityIn) {}
    CBoundedCacheMultiMap(const CBoundedCacheMultiMap& other) : Base(other) { RebuildIndex(); }
    CBoundedCacheMultiMap& operator=(const CBoundedCacheMultiMap& other)
    {
        if (this != &other) {
            Base::operator=(other);
            RebuildIndex();
        }
        return *this;
    }

    /** True when the value was added; a full cache drops its oldest item first in any case. */
    bool Insert(const K& key, const V& value)
    {
        if (this->IsFull()) PruneOldest();
        InnerMap& inner = mapIndex[key];
        if (inner.count(value) != 0) return false;
        this->listItems.emplace_front(key, value);
        inner.emplace(value, this->listItems.begin());
        ++this->nEntries;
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
        this->listItems.erase(inner->second);
        it->second.erase(inner);
        if (it->second.empty()) mapIndex.erase(it);
        --this->nEntries;
    }

    void Keys(std::vector<K>& keysRet) const
    {
        keysRet.clear();
        for (const auto& entry : mapIndex) keysRet.push_back(entry.first);
    }

    void Clear()
    {
        mapIndex.clear();
        this->ClearItems();
    }

    template <typename Stream>
    void Unserialize(Stream& s)
    {
        Clear();
        this->ReadItems(s);
        RebuildIndex();
        while (this->IsFull() && this->nEntries > this->nCapacity) PruneOldest();
    }

private:
    using InnerMap = std::map<V, typename ItemList::iterator, Less>;

    void PruneOldest()
    {
        if (this->listItems.empty()) return;
        auto last = std::prev(this->listItems.end());
        auto it = mapIndex.find(last->first);
        if (it != mapIndex.end()) {
            auto inner = it->second.find(last->second);
            if (inner != it->second.end() && inner->second == last) it->second.erase(inner);
            if (it->second.empty()) mapIndex.erase(it);
        }
        this->listItems.pop_back();
        --this->nEntries;
    }

    void RebuildIndex()
    {
        mapIndex.clear();
        for (auto it = this->listItems.begin(); it != this->listItems.end(); ++it) mapIndex[it->first][it->second] = it;
        this->KeepIndexedItems([this](typename ItemList::iterator it) {
            const InnerMap& inner = mapIndex[it->first];
            return inner.find(it->second)->second == it;
        });
    }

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

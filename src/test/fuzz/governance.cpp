// Feeds arbitrary bytes to the governance readers: votes and objects as peers send them, and the
// caches, rings and objects as the cache file stores them. A reader either fails with a stream
// failure or leaves a record whose invariants hold: every cached item indexed, counts equal to
// the items held, rings within their five slots, and later inserts keeping all of it.
#include <governance/caches.h>
#include <governance/object.h>
#include <governance/vote.h>
#include <primitives/streams.h>
#include <primitives/uint256.h>

#include <cstdint>
#include <cstdlib>
#include <ios>
#include <vector>

namespace {

[[noreturn]] void Fail() { std::abort(); }

// Returns false only for a stream failure. The value may then be partly filled, so callers use it
// only after true.
template <typename T>
bool Read(const uint8_t* data, size_t size, int type, T& value)
{
    CDataStream ss(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size, type, 70210);
    // Any exception of another type passes through uncaught and ends the run, which is how a
    // reader that fails in the wrong way is noticed.
    try {
        ss >> value;
    } catch (const std::ios_base::failure&) {
        return false;
    }
    return true;
}

void CheckMap(CBoundedCacheMap<uint256, int32_t>& cache)
{
    // The first round checks the cache as loaded, the second checks it again after the inserts and
    // the erase below.
    for (int round = 0; round < 2; round++) {
        if (cache.GetCount() != cache.GetItemList().size()) Fail();
        // A capacity of 0 means no bound, so the count is compared only with a nonzero one.
        if (cache.GetCapacity() != 0 && cache.GetCount() > cache.GetCapacity()) Fail();
        for (const auto& item : cache.GetItemList()) {
            int32_t value = 0;
            if (!cache.Lookup(item.first, value) || value != item.second) Fail();
        }
        // Three keys that differ only in their first byte. In the second round some of them may
        // still be held, so both new and repeated keys are inserted.
        for (uint64_t i = 0; i < 3; i++) {
            uint256 key;
            key.begin()[0] = static_cast<unsigned char>(i);
            cache.Insert(key, 1);
        }
        if (!cache.GetItemList().empty()) cache.Erase(cache.GetItemList().back().first);
    }
}

void CheckMulti(CBoundedCacheMultiMap<uint256, int32_t>& cache)
{
    for (int round = 0; round < 2; round++) {
        if (cache.GetCount() != cache.GetItemList().size()) Fail();
        for (const auto& item : cache.GetItemList()) {
            if (!cache.Contains(item.first, item.second)) Fail();
        }
        // The key is the same in both rounds but the value is 0, then 1, so the second round adds
        // a different pair under that key.
        cache.Insert(uint256(), round);
        if (!cache.GetItemList().empty()) {
            // A copy, so the key and value given to Erase do not live in the item being removed.
            const auto last = cache.GetItemList().back();
            cache.Erase(last.first, last.second);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const uint8_t selector = data[0];
    data++;
    size--;
    // The first byte picks the reader and the rest is its input: 8 % 6 = 2 reads an object in its
    // disk form.
    switch (selector % 6) {
    case 0: {
        CGovernanceVote vote;
        if (Read(data, size, SER_NETWORK, vote)) {
            (void)vote.ComputeHash();
            (void)vote.ToString();
        }
        break;
    }
    case 1:
    case 2: {
        CGovernanceObject object;
        if (Read(data, size, selector % 6 == 1 ? SER_NETWORK : SER_DISK, object)) {
            // The stored vote count must agree with the votes actually read.
            if (object.GetVoteFile().nVoteCount != static_cast<int32_t>(object.GetVoteFile().GetVotes().size())) Fail();
            (void)object.ComputeHash();
            object.UpdateCachedFlags();
            std::string error;
            (void)object.CheckLocalValidity(error, false);
            // The object's data is arbitrary here, so failing to parse it is an accepted result.
            try {
                (void)object.GetDataObject();
            } catch (const std::exception&) {
            }
            CGovernanceObject copy(object);
            if (copy.ComputeHash() != object.ComputeHash()) Fail();
        }
        break;
    }
    case 3: {
        CBoundedCacheMap<uint256, int32_t> cache;
        if (Read(data, size, SER_DISK, cache)) CheckMap(cache);
        break;
    }
    case 4: {
        CBoundedCacheMultiMap<uint256, int32_t> cache;
        if (Read(data, size, SER_DISK, cache)) CheckMulti(cache);
        break;
    }
    case 5: {
        CMasternodeObjectRates rates;
        if (Read(data, size, SER_DISK, rates)) {
            // Seven adds to five slots make the ring wrap from whatever position was loaded. The
            // rate is checked before each add, so the loaded state is tested first.
            for (int i = 0; i < 7; i++) {
                const double rate = rates.triggerBuffer.Rate();
                if (rate < 0.0) Fail();
                rates.triggerBuffer.Add(i);
            }
        }
        break;
    }
    }
    return 0;
}

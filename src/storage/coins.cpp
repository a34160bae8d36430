/*
 * Layers an in-memory cache of transaction outputs over another view, so that changes gather in
 * memory until a flush passes them down. Reads try lent entries first, then the item map, then the
 * base, and keep what the base returned. DIRTY marks an item the base must be told about; FRESH
 * says the base has no unspent outputs for it, so it can simply be dropped once fully spent.
 * General edits go through a handle, one at a time, whose destructor brings the running memory
 * total up to date; SpendOutput does its own accounting.
 */
#include <storage/coins.h>

#include <primitives/coinvalue.h>

#include <cstdio>
#include <cstdlib>
#include <tuple>
#include <utility>

namespace {

// The cache's invariants guard consensus state: they hold in release builds too.
[[noreturn]] void CoinsCheckFailed(const char* expr, const char* file, int line, const char* func)
{
    std::fprintf(stderr, "%s:%d: %s: Assertion `%s' failed.\n", file, line, func, expr);
    std::abort();
}
#define COINS_CHECK(expr) ((expr) ? (void)0 : CoinsCheckFailed(#expr, __FILE__, __LINE__, __func__))

// Adds 16 bytes of overhead and rounds up to a multiple of 16: 1 byte counts as 32, 40 bytes as
// 64. Zero means no allocation at all.
size_t MallocUsage(size_t n) { return n == 0 ? 0 : ((n + 31) >> 4) << 4; }

// One node of the item map as the standard library lays it out: the link, then the pair
// (the hasher is noexcept, so no hash code is stored beside it).
struct ItemMapNode {
    void* next;
    CCoinsItemMap::value_type value;
};

} // namespace

// The defaults act as an empty view that refuses writes: nothing is found, the best block is null,
// and a map offered for writing is left untouched.
bool CCoinsView::ReadCoins(const uint256&, CCoinsEntry&) const { return false; }
bool CCoinsView::HasCoins(const uint256&) const { return false; }
uint256 CCoinsView::GetBestBlock() const { return uint256(); }
bool CCoinsView::WriteCoinsMap(CCoinsItemMap&, const uint256&) { return false; }
bool CCoinsView::GetStats(CCoinsViewStats&) const { return false; }

bool CCoinsViewBacked::ReadCoins(const uint256& txid, CCoinsEntry& coins) const { return base->ReadCoins(txid, coins); }
bool CCoinsViewBacked::HasCoins(const uint256& txid) const { return base->HasCoins(txid); }
uint256 CCoinsViewBacked::GetBestBlock() const { return base->GetBestBlock(); }
bool CCoinsViewBacked::WriteCoinsMap(CCoinsItemMap& mapCoins, const uint256& hashBlock)
{
    return base->WriteCoinsMap(mapCoins, hashBlock);
}
bool CCoinsViewBacked::GetStats(CCoinsViewStats& stats) const { return base->GetStats(stats); }

CCoinsViewCache::CCoinsViewCache(CCoinsView* baseIn)
    : CCoinsViewBacked(baseIn), hasModifier(false), cachedCoinsUsage(0)
{
}

// Does not flush: changes not yet passed on are discarded. A handle still open would write into a
// destroyed cache when it closes, hence the check.
CCoinsViewCache::~CCoinsViewCache() { COINS_CHECK(!hasModifier); }

size_t CCoinsViewCache::GetMemoryUsage() const
{
    // cachedCoinsUsage is a running total, so this needs no walk over the items. Every change to
    // an item must therefore adjust it by exactly the item's own change. Lent entries are not
    // counted.
    return cacheCoins.size() * MallocUsage(sizeof(ItemMapNode)) +
           MallocUsage(sizeof(void*) * cacheCoins.bucket_count()) + cachedCoinsUsage;
}

CCoinsItemMap::iterator CCoinsViewCache::LookupEntry(const uint256& txid) const
{
    CCoinsItemMap::iterator it = cacheCoins.find(txid);
    if (it != cacheCoins.end()) return it;
    // Read into a temporary first, so that a base that throws leaves no half-made item in the map.
    // A miss is not remembered: the next lookup asks the base again.
    CCoinsEntry tmp;
    if (!base->ReadCoins(txid, tmp)) return cacheCoins.end();
    CCoinsItemMap::iterator ret =
        cacheCoins.emplace(std::piecewise_construct, std::forward_as_tuple(txid), std::forward_as_tuple()).first;
    ret->second.coins = std::move(tmp);
    if (ret->second.coins.IsFullySpent()) {
        // The base's entry is spent, so this cache may drop it once it is spent here too.
        ret->second.flags = CCoinsCacheItem::FRESH;
    }
    cachedCoinsUsage += ret->second.coins.GetMemoryUsage();
    return ret;
}

bool CCoinsViewCache::ReadCoins(const uint256& txid, CCoinsEntry& coins) const
{
    if (const CCoinsEntry* lent = FindLent(txid)) {
        coins = *lent;
        return true;
    }
    CCoinsItemMap::const_iterator it = LookupEntry(txid);
    if (it == cacheCoins.end()) return false;
    coins = it->second.coins;
    return true;
}

bool CCoinsViewCache::HasCoins(const uint256& txid) const
{
    if (const CCoinsEntry* lent = FindLent(txid)) return !lent->vout.empty();
    CCoinsItemMap::const_iterator it = LookupEntry(txid);
    // Entries are trimmed, so one with outputs has its last output unspent.
    return it != cacheCoins.end() && !it->second.coins.vout.empty();
}

// The pointer leads into the cache or to the lender's object, without a copy. It must not be used
// after the entry is dropped, for instance by a flush or by the spend of its last output.
const CCoinsEntry* CCoinsViewCache::PeekCoins(const uint256& txid) const
{
    if (const CCoinsEntry* lent = FindLent(txid)) return lent;
    CCoinsItemMap::const_iterator it = LookupEntry(txid);
    return it == cacheCoins.end() ? nullptr : &it->second.coins;
}

bool CCoinsViewCache::IsCached(const uint256& txid) const { return cacheCoins.count(txid) != 0 || FindLent(txid); }

// Only the address is kept, so the lender's entry must stay alive and in place until Flush or
// RemoveFromCache forgets it. Lent entries are read-only here: the edit, spend and write paths
// stop the program when they meet one.
void CCoinsViewCache::LendEntry(const uint256& txid, const CCoinsEntry& coins)
{
    COINS_CHECK(!IsCached(txid));
    lentEntries.emplace(txid, &coins);
}

const CCoinsEntry* CCoinsViewCache::FindLent(const uint256& txid) const
{
    if (lentEntries.empty()) return nullptr;
    const auto it = lentEntries.find(txid);
    return it == lentEntries.end() ? nullptr : it->second;
}

CCoinsEditHandle CCoinsViewCache::EditCoins(const uint256& txid)
{
    COINS_CHECK(!hasModifier);
    COINS_CHECK(!FindLent(txid));
    std::pair<CCoinsItemMap::iterator, bool> ret =
        cacheCoins.emplace(std::piecewise_construct, std::forward_as_tuple(txid), std::forward_as_tuple());
    // Stays 0 for a new item, whose coins are not in the running total yet; the handle subtracts
    // this figure when it closes.
    size_t cachedCoinUsage = 0;
    CCoinsCacheItem& item = ret.first->second;
    if (ret.second) {
        bool found;
        try {
            found = base->ReadCoins(txid, item.coins);
        } catch (...) {
            // A failing fetch leaves nothing behind.
            cacheCoins.erase(ret.first);
            throw;
        }
        if (!found) {
            // A failed read may have left something in the entry; the edit has to start from an
            // empty one.
            item.coins.Reset();
            item.flags = CCoinsCacheItem::DIRTY | CCoinsCacheItem::FRESH;
        } else if (item.coins.IsFullySpent()) {
            item.flags = CCoinsCacheItem::DIRTY | CCoinsCacheItem::FRESH;
        } else {
            // The base has unspent outputs here, so a full spend must reach it as an item. Marked
            // fresh, the item would be dropped and the base's outputs would stay.
            item.flags = CCoinsCacheItem::DIRTY;
        }
    } else {
        cachedCoinUsage = item.coins.GetMemoryUsage();
        item.flags |= CCoinsCacheItem::DIRTY;
    }
    return CCoinsEditHandle(*this, ret.first, cachedCoinUsage);
}

// Starts from an empty entry without asking the base. For an item not yet cached the caller must
// know that the base has no unspent outputs under this txid, because the item is marked fresh on
// that ground alone.
CCoinsEditHandle CCoinsViewCache::EditNewCoins(const uint256& txid)
{
    COINS_CHECK(!hasModifier);
    COINS_CHECK(!FindLent(txid));
    std::pair<CCoinsItemMap::iterator, bool> ret =
        cacheCoins.emplace(std::piecewise_construct, std::forward_as_tuple(txid), std::forward_as_tuple());
    CCoinsCacheItem& item = ret.first->second;
    // An item that is already there is counted in the usage; record what it held so that the
    // close takes it out again, even when it still had unspent outputs.
    const size_t cachedCoinUsage = ret.second ? 0 : item.coins.GetMemoryUsage();
    // An item that is here without the fresh flag stands for a spend the base has not seen
    // yet. Marking it fresh would let a later full spend drop it, and the base's old unspent
    // outputs would show through again.
    const bool fresh = ret.second || (item.flags & CCoinsCacheItem::FRESH);
    item.coins.Reset();
    item.flags = CCoinsCacheItem::DIRTY | (fresh ? CCoinsCacheItem::FRESH : 0);
    return CCoinsEditHandle(*this, ret.first, cachedCoinUsage);
}

bool CCoinsViewCache::SpendOutput(const COutPoint& outpoint, CInputUndo& undo)
{
    COINS_CHECK(!hasModifier);
    COINS_CHECK(!FindLent(outpoint.hash));
    const CCoinsItemMap::iterator it = LookupEntry(outpoint.hash);
    if (it == cacheCoins.end()) return false;
    CCoinsEntry& coins = it->second.coins;
    size_t nUsageFreed = 0;
    // On failure neither the flags nor the usage have changed, though the lookup may have added
    // the entry to the cache.
    if (!coins.TakeOutput(outpoint.n, undo.outSpent, nUsageFreed)) return false;
    cachedCoinsUsage -= nUsageFreed;
    it->second.flags |= CCoinsCacheItem::DIRTY;
    // Trimmed after the spend: no outputs left means none unspent.
    if (!coins.vout.empty()) return true;
    // Only the spend that empties the entry records these: until then the remaining entry still
    // holds them. They are copied before the erase below destroys it.
    undo.fCoinbaseTx = coins.fCoinbaseTx;
    undo.nTxHeight = static_cast<uint32_t>(coins.nTxHeight);
    undo.nTxVersion = coins.nTxVersion;
    // An item that is not fresh stays as an empty dirty one, which tells the base to remove its
    // record.
    if (it->second.flags & CCoinsCacheItem::FRESH) {
        cachedCoinsUsage -= coins.GetMemoryUsage();
        cacheCoins.erase(it);
    }
    return true;
}

// Keeps a pointer to the item, not the iterator: lookups made while the handle is open may insert
// and rehash the map, which invalidates iterators but not pointers to elements.
CCoinsEditHandle::CCoinsEditHandle(CCoinsViewCache& cacheIn, CCoinsItemMap::iterator itIn, size_t usage)
    : cache(cacheIn), item(&*itIn), cachedCoinUsage(usage)
{
    COINS_CHECK(!cache.hasModifier);
    cache.hasModifier = true;
}

CCoinsEditHandle::~CCoinsEditHandle()
{
    COINS_CHECK(cache.hasModifier);
    cache.hasModifier = false;
    CCoinsEntry& coins = item->second.coins;
    coins.TrimSpentOutputs();
    // Takes out what the item counted for when the edit began; its present size goes in below if
    // it stays. An item that went from 208 to 112 bytes lowers the total by 96.
    cache.cachedCoinsUsage -= cachedCoinUsage;
    if ((item->second.flags & CCoinsCacheItem::FRESH) && coins.IsFullySpent()) {
        cache.cacheCoins.erase(item->first);
    } else {
        cache.cachedCoinsUsage += coins.GetMemoryUsage();
    }
}

uint256 CCoinsViewCache::GetBestBlock() const
{
    // Null stands for "not asked yet", so the base is asked on first use and its answer kept.
    if (hashBlock.IsNull()) hashBlock = base->GetBestBlock();
    return hashBlock;
}

void CCoinsViewCache::SetBestBlock(const uint256& hashBlockIn) { hashBlock = hashBlockIn; }

// Takes over the items of a child cache, whose base this is, and empties the child's map on the
// way. Clean items are only copies of what this view answered and are dropped.
bool CCoinsViewCache::WriteCoinsMap(CCoinsItemMap& mapCoins, const uint256& hashBlockIn)
{
    COINS_CHECK(!hasModifier);
    for (CCoinsItemMap::iterator it = mapCoins.begin(); it != mapCoins.end(); it = mapCoins.erase(it)) {
        if (!(it->second.flags & CCoinsCacheItem::DIRTY)) continue;
        COINS_CHECK(!FindLent(it->first));
        const bool childFresh = (it->second.flags & CCoinsCacheItem::FRESH) != 0;
        CCoinsItemMap::iterator itUs = cacheCoins.find(it->first);
        if (itUs == cacheCoins.end()) {
            // Created and spent again in the child: nothing to pass on.
            if (childFresh && it->second.coins.IsFullySpent()) continue;
            CCoinsCacheItem& entry = cacheCoins[it->first];
            entry.coins = std::move(it->second.coins);
            cachedCoinsUsage += entry.coins.GetMemoryUsage();
            // With no item here, this view answers as its base does, so what the child found fresh
            // against this view is fresh against the base too.
            entry.flags = CCoinsCacheItem::DIRTY | (childFresh ? CCoinsCacheItem::FRESH : 0);
        } else if ((itUs->second.flags & CCoinsCacheItem::FRESH) && it->second.coins.IsFullySpent()) {
            // Our base never saw it: dropping it is the same as writing the spend.
            cachedCoinsUsage -= itUs->second.coins.GetMemoryUsage();
            cacheCoins.erase(itUs);
        } else {
            cachedCoinsUsage -= itUs->second.coins.GetMemoryUsage();
            std::swap(itUs->second.coins, it->second.coins);
            cachedCoinsUsage += itUs->second.coins.GetMemoryUsage();
            // The child's fresh flag is not copied. If this item is a spend the base has not seen,
            // the child saw an empty entry and called it fresh; taking that over would let a later
            // full spend drop the item and bring the base's old outputs back.
            itUs->second.flags |= CCoinsCacheItem::DIRTY;
        }
    }
    hashBlock = hashBlockIn;
    return true;
}

bool CCoinsViewCache::Flush()
{
    COINS_CHECK(!hasModifier);
    bool fOk;
    try {
        // hashBlock may still be null if nobody asked for it or set it; the coin database then
        // leaves its stored best block as it is.
        fOk = base->WriteCoinsMap(cacheCoins, hashBlock);
    } catch (...) {
        // What the base had taken is gone; leave this cache empty and consistent, not holding
        // a remainder that would look like the whole state.
        cacheCoins.clear();
        cachedCoinsUsage = 0;
        lentEntries.clear();
        throw;
    }
    // Runs on a false result too, so after a refused write the changes are no longer held here.
    cacheCoins.clear();
    cachedCoinsUsage = 0;
    lentEntries.clear();
    return fOk;
}

void CCoinsViewCache::RemoveFromCache(const uint256& txid)
{
    COINS_CHECK(!hasModifier);
    lentEntries.erase(txid);
    CCoinsItemMap::iterator it = cacheCoins.find(txid);
    // Any flag keeps the item: a dirty one may be the only record of a change the base has not
    // received.
    if (it != cacheCoins.end() && it->second.flags == 0) {
        cachedCoinsUsage -= it->second.coins.GetMemoryUsage();
        cacheCoins.erase(it);
    }
}

unsigned int CCoinsViewCache::GetEntryCount() const { return static_cast<unsigned int>(cacheCoins.size()); }

// The caller must have made sure that the output is there, as HasAllInputs does; a missing or
// spent one stops the program. The reference is good only as long as the entry stays in place.
const CTxOut& CCoinsViewCache::GetPrevOutput(const CTxIn& input) const
{
    const CCoinsEntry* coins = PeekCoins(input.prevout.hash);
    COINS_CHECK(coins && coins->IsAvailable(input.prevout.n));
    return coins->vout[input.prevout.n];
}

CAmount CCoinsViewCache::SumInputValues(const CTransaction& tx, bool fAsset) const
{
    if (tx.IsCoinbaseTx()) return 0;
    CAmount nResult = 0;
    for (const CTxIn& input : tx.vin) {
        const CTxOut& out = GetPrevOutput(input);
        if (fAsset ? IsAssetTxOut(out) : CountsForPoolFee(out)) nResult += out.nValue;
    }
    return nResult;
}

bool CCoinsViewCache::HasAllInputs(const CTransaction& tx) const
{
    if (tx.IsCoinbaseTx()) return true;
    for (const CTxIn& input : tx.vin) {
        const CCoinsEntry* coins = PeekCoins(input.prevout.hash);
        if (!coins || !coins->IsAvailable(input.prevout.n)) return false;
    }
    return true;
}

// Sums value times depth over the inputs that are not asset outputs. With nHeight 110, an output
// of 500 from height 100 adds 500 * 10 = 5000 to the sum and 500 to inChainInputValue. A spent
// output is skipped, but an unknown transaction stops the program.
double CCoinsViewCache::GetInputPriority(const CTransaction& tx, int nHeight, CAmount& inChainInputValue) const
{
    inChainInputValue = 0;
    if (tx.IsCoinbaseTx()) return 0.0;
    double dResult = 0.0;
    for (const CTxIn& input : tx.vin) {
        const CCoinsEntry* coins = PeekCoins(input.prevout.hash);
        COINS_CHECK(coins);
        if (!coins->IsAvailable(input.prevout.n)) continue;
        const CTxOut& out = coins->vout[input.prevout.n];
        if (IsAssetTxOut(out)) continue;
        // An output from nHeight itself adds nothing to the priority but does count as in-chain
        // value; one from a greater height counts for neither.
        if (coins->nTxHeight <= nHeight) {
            dResult += double(out.nValue * int64_t(nHeight - coins->nTxHeight));
            inChainInputValue += out.nValue;
        }
    }
    return tx.PriorityFromInputs(dResult, 0);
}

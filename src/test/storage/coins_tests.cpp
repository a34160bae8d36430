/*
 * Drives CCoinsViewCache through its states and checks, after each step, the item flags, the
 * outputs held and the memory count. MapView stands at the bottom as the base, TestCache sits on
 * it with its item map and usage count opened up, and further caches can be stacked on top. Edits
 * go through a handle whose closing settles flags and usage, so handles sit in inner scopes or
 * temporaries that end before the checks. Flushes and merges then carry dirty items one layer
 * down. Most tests are tables of cases with a new base and cache for each row, and the last one
 * plays random operations against a plain model.
 */
#include <storage/coins.h>

#include <primitives/script.h>
#include <primitives/transaction.h>
#include <primitives/uint256.h>

#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Writes n into the first eight bytes, lowest byte first, so 258 gives 02 01 00 and so on. The
// fixed last byte keeps Txid(0) from being the null hash, which the views treat as "no block" and
// which tests use as an ordinary id.
uint256 Txid(uint64_t n)
{
    uint256 h;
    for (int i = 0; i < 8; i++) h.begin()[i] = static_cast<unsigned char>(n >> (8 * i));
    h.begin()[31] = 0x5a;
    return h;
}

// The script is scriptLen copies of one byte. The default of 25 stays in the script's inline
// buffer, so a test that needs heap memory to show up in the usage count has to ask for a longer
// one.
CTxOut Output(CAmount value, size_t scriptLen = 25)
{
    CTxOut out;
    out.nValue = value;
    out.scriptPubKey = CScript(std::vector<unsigned char>(scriptLen, 0x51));
    return out;
}

// A negative value stands for an output already spent. Trimming then cuts spent outputs off the
// end only: {3, -1, 4} keeps three slots with a blank in the middle, {3, -1} would keep one, and
// {} gives a fully spent entry.
CCoinsEntry Entry(std::vector<CAmount> values, int height = 10)
{
    CCoinsEntry e;
    for (CAmount v : values) e.vout.push_back(v < 0 ? CTxOut() : Output(v));
    e.nTxHeight = height;
    e.nTxVersion = 103;
    e.TrimSpentOutputs();
    return e;
}

/** A base view backed by a map; counts its reads and keeps what a flush gives it. */
class MapView : public CCoinsView
{
public:
    std::map<uint256, CCoinsEntry> coins;
    uint256 best;
    mutable int reads = 0;
    int writes = 0;

    // Returns true for an entry that is present but has no outputs left, which is how a test tells
    // a spent transaction from an unknown one. Misses are counted as reads too, and HasCoins is
    // not counted at all.
    bool ReadCoins(const uint256& txid, CCoinsEntry& out) const override
    {
        reads++;
        auto it = coins.find(txid);
        if (it == coins.end()) return false;
        out = it->second;
        return true;
    }
    // Unlike ReadCoins this is false for a stored entry without outputs.
    bool HasCoins(const uint256& txid) const override { return coins.count(txid) && !coins.at(txid).vout.empty(); }
    uint256 GetBestBlock() const override { return best; }
    // Consumes the map it is given: the loop erases each item as it passes, the clean ones it
    // skips included, so the caller gets back an empty map.
    bool WriteCoinsMap(CCoinsItemMap& map, const uint256& hashBlock) override
    {
        for (auto it = map.begin(); it != map.end(); it = map.erase(it)) {
            if (!(it->second.flags & CCoinsCacheItem::DIRTY)) continue;
            writes++;
            // A spent entry is deleted and not stored empty, so the base never gains an entry
            // without outputs from a flush.
            if (it->second.coins.IsFullySpent()) {
                coins.erase(it->first);
            } else {
                coins[it->first] = it->second.coins;
            }
        }
        // A null hash means the caller has no block to report, and the earlier best block stays.
        if (!hashBlock.IsNull()) best = hashBlock;
        return true;
    }
};

/** Opens the cache's internals to the tests. */
class TestCache : public CCoinsViewCache
{
public:
    using CCoinsViewCache::CCoinsViewCache;
    /** -1 when absent. */
    int Flags(const uint256& txid) const
    {
        // A plain find, so asking does not fetch from the base or create an item, as operator[]
        // would.
        auto it = cacheCoins.find(txid);
        return it == cacheCoins.end() ? -1 : it->second.flags;
    }
    const CCoinsEntry* Raw(const uint256& txid) const
    {
        auto it = cacheCoins.find(txid);
        return it == cacheCoins.end() ? nullptr : &it->second.coins;
    }
    // Puts an item into any flag state directly, past the rules that edits follow. The old entry's
    // usage has to come off before the assignment overwrites it; taken afterwards, it would
    // subtract the new size and the running count would drift from the recount.
    void Insert(const uint256& txid, const CCoinsEntry& coins, unsigned char flags)
    {
        CCoinsCacheItem& item = cacheCoins[txid];
        cachedCoinsUsage -= item.coins.GetMemoryUsage();
        item.coins = coins;
        item.flags = flags;
        cachedCoinsUsage += item.coins.GetMemoryUsage();
    }
    /** The usage count rebuilt from the items; must always equal the running count. */
    size_t RecountUsage() const
    {
        size_t sum = 0;
        for (const auto& kv : cacheCoins) sum += kv.second.coins.GetMemoryUsage();
        return sum;
    }
    size_t RunningUsage() const { return cachedCoinsUsage; }
    // Hands out the live map. A test can pass it to the parent's WriteCoinsMap, which drains it
    // without the child's Flush; the child's running count is not checked after that.
    CCoinsItemMap& Map() { return cacheCoins; }
};

// Flag values are never negative, so -1 cannot be mistaken for a held item with no flags set.
constexpr int ABSENT = -1;
constexpr int CLEAN = 0;
// The item differs from the view beneath and has to be written down by a flush or merge.
constexpr int DIRTY = CCoinsCacheItem::DIRTY;
// The view beneath has no unspent outputs for this txid. If such an item ends up empty it can
// simply vanish, because there is nothing below to delete.
constexpr int FRESH = CCoinsCacheItem::FRESH;

// What the base knows of the txid: no entry, an entry without outputs, or an entry with two
// outputs worth 5 and 7.
enum class Base { NONE, SPENT, UNSPENT };
// What the cache already holds when the operation starts: nothing, an item fetched by a read, an
// item edited but unchanged, or one edited until both outputs were spent.
enum class Before { NOTHING, PEEKED, DIRTY_HELD, SPENT_HELD };
enum class Op { READ, EDIT_KEEP, EDIT_SPEND_ALL, EDIT_ADD, NEW_EMPTY, NEW_ADD };

// Each row sets up the base, brings the cache to the Before state, runs one operation and looks at
// the item once every handle is closed.
TEST(CoinsCache, FlagTransitionsOfFetchAndEdit)
{
    struct Case {
        const char* name;
        Base base;
        Before before;
        Op op;
        int flags; // afterwards; ABSENT when the item is gone
        // Size of vout afterwards; not checked when the item is gone.
        size_t outputs;
    };
    // Closing an edit makes a surviving item dirty, even if nothing changed. Freshness depends on
    // what lies beneath: with the base unspent, spending both outputs leaves an empty item flagged
    // DIRTY, so the flush can delete the base's entry. With the base unknown or spent, an added
    // output gives DIRTY | FRESH, and an edit that adds nothing leaves no item at all.
    const Case cases[] = {
        {"read unknown", Base::NONE, Before::NOTHING, Op::READ, ABSENT, 0},
        {"read unspent", Base::UNSPENT, Before::NOTHING, Op::READ, CLEAN, 2},
        {"read spent", Base::SPENT, Before::NOTHING, Op::READ, FRESH, 0},
        {"edit unknown, nothing added", Base::NONE, Before::NOTHING, Op::EDIT_KEEP, ABSENT, 0},
        {"edit unknown, output added", Base::NONE, Before::NOTHING, Op::EDIT_ADD, DIRTY | FRESH, 1},
        {"edit unspent, kept", Base::UNSPENT, Before::NOTHING, Op::EDIT_KEEP, DIRTY, 2},
        {"edit unspent, all spent", Base::UNSPENT, Before::NOTHING, Op::EDIT_SPEND_ALL, DIRTY, 0},
        {"edit spent, nothing added", Base::SPENT, Before::NOTHING, Op::EDIT_KEEP, ABSENT, 0},
        {"edit spent, output added", Base::SPENT, Before::NOTHING, Op::EDIT_ADD, DIRTY | FRESH, 1},
        {"edit peeked unspent", Base::UNSPENT, Before::PEEKED, Op::EDIT_KEEP, DIRTY, 2},
        {"edit peeked unspent, all spent", Base::UNSPENT, Before::PEEKED, Op::EDIT_SPEND_ALL, DIRTY, 0},
        {"edit peeked spent, output added", Base::SPENT, Before::PEEKED, Op::EDIT_ADD, DIRTY | FRESH, 1},
        {"edit dirty, all spent", Base::UNSPENT, Before::DIRTY_HELD, Op::EDIT_SPEND_ALL, DIRTY, 0},
        {"new over unknown, filled", Base::NONE, Before::NOTHING, Op::NEW_ADD, DIRTY | FRESH, 1},
        {"new over unknown, left empty", Base::NONE, Before::NOTHING, Op::NEW_EMPTY, ABSENT, 0},
        {"new over peeked unspent, filled", Base::UNSPENT, Before::PEEKED, Op::NEW_ADD, DIRTY, 1},
        {"new over fresh spent, left empty", Base::SPENT, Before::PEEKED, Op::NEW_EMPTY, ABSENT, 0},
        // A dirty item the base has not seen spent yet must stay unfresh, or an empty close
        // would drop it and the base's outputs would reappear.
        {"new over dirty, filled", Base::UNSPENT, Before::DIRTY_HELD, Op::NEW_ADD, DIRTY, 1},
        {"new over dirty spent, left empty", Base::UNSPENT, Before::SPENT_HELD, Op::NEW_EMPTY, DIRTY, 0},
    };
    const uint256 txid = Txid(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MapView base;
        if (c.base == Base::SPENT) base.coins[txid] = Entry({});
        if (c.base == Base::UNSPENT) base.coins[txid] = Entry({5, 7});
        TestCache cache(&base);
        if (c.before == Before::PEEKED) {
            ASSERT_NE(cache.PeekCoins(txid), nullptr);
        }
        // The returned handle is a temporary, so the edit closes at the end of this statement and
        // the item is dirty with both outputs intact.
        if (c.before == Before::DIRTY_HELD) cache.EditCoins(txid);
        if (c.before == Before::SPENT_HELD) {
            // Both spends go through one handle, which closes with the enclosing block. The
            // emptied item has to stay, since the base still holds 5 and 7.
            CCoinsEditHandle h = cache.EditCoins(txid);
            h->SpendOutput(0);
            h->SpendOutput(1);
        }
        switch (c.op) {
        case Op::READ: {
            CCoinsEntry out;
            // A spent entry still reads as found; only a txid the base has no entry for gives
            // false.
            EXPECT_EQ(cache.ReadCoins(txid, out), c.base != Base::NONE);
            break;
        }
        case Op::EDIT_KEEP:
            cache.EditCoins(txid);
            break;
        case Op::EDIT_SPEND_ALL: {
            CCoinsEditHandle h = cache.EditCoins(txid);
            EXPECT_TRUE(h->SpendOutput(0));
            EXPECT_TRUE(h->SpendOutput(1));
            break;
        }
        case Op::EDIT_ADD:
        case Op::NEW_ADD: {
            CCoinsEditHandle h = c.op == Op::EDIT_ADD ? cache.EditCoins(txid) : cache.EditNewCoins(txid);
            if (c.op == Op::NEW_ADD) {
                // A new edit starts without outputs even when the cache held or the base has some.
                EXPECT_TRUE(h->vout.empty());
            }
            h->vout.push_back(Output(9));
            break;
        }
        case Op::NEW_EMPTY:
            cache.EditNewCoins(txid);
            break;
        }
        EXPECT_EQ(cache.Flags(txid), c.flags);
        if (c.flags != ABSENT) {
            EXPECT_EQ(cache.Raw(txid)->vout.size(), c.outputs);
        }
        EXPECT_EQ(cache.RunningUsage(), cache.RecountUsage());
        // A held item counts as cached even when it is fully spent.
        EXPECT_EQ(cache.IsCached(txid), c.flags != ABSENT);
    }
}

// The single-output spend skips the edit handle's measuring of the whole entry; it must leave
// the same item, flags, usage and undo record as the handle does, in every state of the item.
TEST(CoinsCache, SpendOutputMatchesAnEditOfTheEntry)
{
    // CREATED_HERE leaves the base without the entry, so the item is fresh and spending its last
    // output removes it from the cache. In the other states the base has it and the emptied item
    // stays dirty.
    enum class Held { NOTHING, PEEKED, DIRTY_HELD, CREATED_HERE };
    struct Case {
        const char* name;
        Held held;
        std::vector<uint32_t> spends;
    };
    // The order of spends decides when slots disappear. With {3, 0, 5, 1, 4, 2} the entry keeps
    // six slots through 3 and 0, shrinks to five at 5, stays there at 1, drops to three at 4
    // because 3 is already spent, and is empty after 2.
    const Case cases[] = {
        {"first of many, not cached", Held::NOTHING, {0}},
        {"last trims the spent tail", Held::PEEKED, {1, 2, 5}},
        {"all in order", Held::PEEKED, {0, 1, 2, 3, 4, 5}},
        {"all backwards", Held::DIRTY_HELD, {5, 4, 3, 2, 1, 0}},
        {"all of a fresh entry drops it", Held::CREATED_HERE, {3, 0, 5, 1, 4, 2}},
        {"part of a fresh entry", Held::CREATED_HERE, {5, 2}},
    };
    const uint256 txid = Txid(1);
    // Long and short scripts: only the long ones hold heap memory of their own.
    CCoinsEntry entry;
    for (size_t len : {25, 100, 25, 40, 25, 200}) entry.vout.push_back(Output(CAmount(len), len));
    // These three fields are what the undo record takes over from the entry when its last output
    // is spent, so they are set to values that can be recognised there.
    entry.fCoinbaseTx = true;
    entry.nTxHeight = 77;
    entry.nTxVersion = 104;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MapView base;
        if (c.held != Held::CREATED_HERE) base.coins[txid] = entry;
        // Both caches share one base. Neither is flushed, so the work of one cannot show through
        // in the other.
        TestCache byHandle(&base), bySpend(&base);
        for (TestCache* cache : {&byHandle, &bySpend}) {
            if (c.held == Held::PEEKED) {
                ASSERT_NE(cache->PeekCoins(txid), nullptr);
            }
            if (c.held == Held::DIRTY_HELD) cache->EditCoins(txid);
            // Assigns the whole entry through a temporary handle, which closes at the end of the
            // statement and so counts the six outputs.
            if (c.held == Held::CREATED_HERE) *cache->EditNewCoins(txid) = entry;
        }
        for (uint32_t n : c.spends) {
            CInputUndo expected, undo;
            {
                CCoinsEditHandle h = byHandle.EditCoins(txid);
                // Copied before the spend, which blanks the slot.
                expected.outSpent = h->vout[n];
                ASSERT_TRUE(h->SpendOutput(n));
                // Only the spend that empties the entry records coinbase flag, height and version.
                // With all six outputs spent, the first five undo records keep the defaults and
                // the sixth carries height 77 and version 104.
                if (h->IsFullySpent()) {
                    expected.fCoinbaseTx = h->fCoinbaseTx;
                    expected.nTxHeight = uint32_t(h->nTxHeight);
                    expected.nTxVersion = h->nTxVersion;
                }
            }
            ASSERT_TRUE(bySpend.SpendOutput(COutPoint(txid, n), undo));
            EXPECT_EQ(undo.outSpent, expected.outSpent);
            EXPECT_EQ(undo.fCoinbaseTx, expected.fCoinbaseTx);
            EXPECT_EQ(undo.nTxHeight, expected.nTxHeight);
            EXPECT_EQ(undo.nTxVersion, expected.nTxVersion);
            EXPECT_EQ(bySpend.Flags(txid), byHandle.Flags(txid));
            // Once a fresh entry is used up neither cache has an item to compare; the equal flags
            // above have already shown that both are without one.
            if (byHandle.Raw(txid)) {
                ASSERT_NE(bySpend.Raw(txid), nullptr);
                EXPECT_EQ(*bySpend.Raw(txid), *byHandle.Raw(txid));
            }
            EXPECT_EQ(bySpend.RunningUsage(), bySpend.RecountUsage());
            EXPECT_EQ(bySpend.RunningUsage(), byHandle.RunningUsage());
        }
        // Spent already, past the end, and a txid no view knows: refused, nothing changes.
        const int flags = bySpend.Flags(txid);
        CInputUndo undo;
        // After the case that uses up the fresh entry, txid itself is unknown to every view. The
        // first two calls are then refused for want of an item, and the flags have to remain
        // ABSENT.
        EXPECT_FALSE(bySpend.SpendOutput(COutPoint(txid, c.spends[0]), undo));
        EXPECT_FALSE(bySpend.SpendOutput(COutPoint(txid, 6), undo));
        EXPECT_FALSE(bySpend.SpendOutput(COutPoint(Txid(2), 0), undo));
        EXPECT_EQ(bySpend.Flags(txid), flags);
        EXPECT_EQ(bySpend.Flags(Txid(2)), ABSENT);
        EXPECT_EQ(bySpend.RunningUsage(), bySpend.RecountUsage());
    }
}

// Sets parent and child to each pair of states with Insert, then merges the child's map straight
// into the parent. Three layers matter here: the child's freshness speaks of the parent, while the
// parent's speaks of the base.
TEST(CoinsCache, FlagTransitionsOfMerge)
{
    // Parent item before the merge, child item merged into it, parent item afterwards.
    struct Side {
        int flags;      // ABSENT: no item
        bool unspent;   // value 10 (parent) or 20 (child); otherwise fully spent
    };
    struct Case {
        Side parent;
        Side child;
        int flags;    // parent's afterwards, ABSENT when gone
        CAmount value; // parent's output 0 afterwards, -1 for an empty entry
    };
    // If the parent has an item, its own freshness decides the result and the child's is ignored;
    // without one, the child's is taken over. A parent DIRTY and spent with a child DIRTY | FRESH
    // worth 20 gives DIRTY: the child was right that the parent had nothing unspent, but the base
    // may still hold outputs. A result that is both fresh and empty is dropped.
    const Case cases[] = {
        // Child not dirty: nothing moves.
        {{ABSENT, false}, {CLEAN, true}, ABSENT, 0},
        {{CLEAN, true}, {CLEAN, true}, CLEAN, 10},
        {{ABSENT, false}, {FRESH, false}, ABSENT, 0},
        // Parent has no item.
        {{ABSENT, false}, {DIRTY, true}, DIRTY, 20},
        {{ABSENT, false}, {DIRTY, false}, DIRTY, -1},
        {{ABSENT, false}, {DIRTY | FRESH, true}, DIRTY | FRESH, 20},
        {{ABSENT, false}, {DIRTY | FRESH, false}, ABSENT, 0},
        // Parent clean.
        {{CLEAN, true}, {DIRTY, true}, DIRTY, 20},
        {{CLEAN, true}, {DIRTY, false}, DIRTY, -1},
        {{CLEAN, true}, {DIRTY | FRESH, true}, DIRTY, 20},
        {{CLEAN, true}, {DIRTY | FRESH, false}, DIRTY, -1},
        // Parent fresh (fetched spent, or created here).
        {{FRESH, false}, {DIRTY, true}, DIRTY | FRESH, 20},
        {{FRESH, false}, {DIRTY, false}, ABSENT, 0},
        {{FRESH, false}, {DIRTY | FRESH, true}, DIRTY | FRESH, 20},
        {{FRESH, false}, {DIRTY | FRESH, false}, ABSENT, 0},
        {{DIRTY | FRESH, true}, {DIRTY, true}, DIRTY | FRESH, 20},
        {{DIRTY | FRESH, true}, {DIRTY, false}, ABSENT, 0},
        // Parent dirty, not fresh: a spend must reach the base.
        {{DIRTY, true}, {DIRTY, true}, DIRTY, 20},
        {{DIRTY, true}, {DIRTY, false}, DIRTY, -1},
        {{DIRTY, false}, {DIRTY | FRESH, true}, DIRTY, 20},
        {{DIRTY, true}, {DIRTY | FRESH, false}, DIRTY, -1},
    };
    const uint256 txid = Txid(2);
    const uint256 block = Txid(99);
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        MapView base;
        TestCache parent(&base);
        if (c.parent.flags != ABSENT) parent.Insert(txid, c.parent.unspent ? Entry({10}) : Entry({}), c.parent.flags);
        TestCache child(&parent);
        child.Insert(txid, c.child.unspent ? Entry({20}) : Entry({}), c.child.flags);
        // A clean bystander in every row, so that the merge has something to leave behind even
        // when the main item moves.
        child.Insert(Txid(3), Entry({1}), CLEAN);

        EXPECT_TRUE(parent.WriteCoinsMap(child.Map(), block));
        // The merge empties the map of all items, whether they were moved, dropped or passed over.
        EXPECT_TRUE(child.Map().empty());
        // The block hash is taken over even in rows where no item moves.
        EXPECT_EQ(parent.GetBestBlock(), block);
        EXPECT_EQ(parent.Flags(txid), c.flags);
        EXPECT_FALSE(parent.IsCached(Txid(3))); // clean child items are not copied
        if (c.flags != ABSENT) {
            const CCoinsEntry* e = parent.Raw(txid);
            if (c.value < 0) {
                EXPECT_TRUE(e->vout.empty());
            } else {
                ASSERT_EQ(e->vout.size(), 1u);
                EXPECT_EQ(e->vout[0].nValue, c.value);
            }
        }
        EXPECT_EQ(parent.RunningUsage(), parent.RecountUsage());
        EXPECT_EQ(base.reads, 0); // a merge never fetches
    }
}

// An unknown txid must leave no item behind, or lookups of made-up ids would fill the cache. A
// known one is fetched once and then answered from memory.
TEST(CoinsCache, ReadsFetchOnceAndUnknownInsertsNothing)
{
    MapView base;
    base.coins[Txid(1)] = Entry({3, -1, 4}, 55);
    TestCache cache(&base);

    CCoinsEntry out;
    EXPECT_FALSE(cache.ReadCoins(Txid(7), out));
    EXPECT_FALSE(cache.HasCoins(Txid(7)));
    EXPECT_EQ(cache.PeekCoins(Txid(7)), nullptr);
    EXPECT_EQ(cache.GetEntryCount(), 0u);

    ASSERT_TRUE(cache.ReadCoins(Txid(1), out));
    EXPECT_EQ(out, base.coins[Txid(1)]);
    // Taken as a baseline and not compared with 1, because the lookups of the unknown txid were
    // counted as well.
    const int readsAfterFirst = base.reads;
    EXPECT_TRUE(cache.HasCoins(Txid(1)));
    EXPECT_NE(cache.PeekCoins(Txid(1)), nullptr);
    EXPECT_EQ(base.reads, readsAfterFirst);
    EXPECT_EQ(cache.GetEntryCount(), 1u);
}

// The cache keeps a pointer to the lender's entry and not a copy, so the lender has to outlive the
// loan. Here it is declared before the cache and is therefore destroyed after it.
TEST(CoinsCache, LentEntryIsReadInPlaceUntilTheLoansEnd)
{
    MapView base;
    base.coins[Txid(1)] = Entry({3, -1, 4}, 55);
    // Differs from the base's entry for the same txid, so each answer shows which of the two it
    // came from.
    CCoinsEntry lender = Entry({7, 8, 9}, 66);
    TestCache cache(&base);
    cache.LendEntry(Txid(1), lender);

    // Every read answers from the lender, none from the base, and nothing is copied in.
    EXPECT_EQ(cache.PeekCoins(Txid(1)), &lender);
    EXPECT_TRUE(cache.HasCoins(Txid(1)));
    // A loan counts as cached although it adds nothing to the entry count or the usage.
    EXPECT_TRUE(cache.IsCached(Txid(1)));
    CCoinsEntry out;
    ASSERT_TRUE(cache.ReadCoins(Txid(1), out));
    EXPECT_EQ(out, lender);
    EXPECT_EQ(&cache.GetPrevOutput(CTxIn(Txid(1), 2)), &lender.vout[2]);
    EXPECT_EQ(base.reads, 0);
    EXPECT_EQ(cache.GetEntryCount(), 0u);
    EXPECT_EQ(cache.RunningUsage(), 0u);

    // A spent lender answers as spent, not from the base.
    CCoinsEntry spent;
    cache.LendEntry(Txid(2), spent);
    base.coins[Txid(2)] = Entry({5});
    EXPECT_FALSE(cache.HasCoins(Txid(2)));
    EXPECT_EQ(cache.PeekCoins(Txid(2)), &spent);

    // Once the loans end the base answers again.
    cache.EndLoans();
    EXPECT_FALSE(cache.IsCached(Txid(1)));
    ASSERT_NE(cache.PeekCoins(Txid(1)), nullptr);
    EXPECT_EQ(*cache.PeekCoins(Txid(1)), base.coins[Txid(1)]);
    // The first peek after the loans end fetches the entry and the later ones find it in the
    // cache, so a single read in the whole test is expected.
    EXPECT_EQ(base.reads, 1);

    // A flush empties the cache of its loans too.
    cache.LendEntry(Txid(3), lender);
    ASSERT_TRUE(cache.Flush());
    EXPECT_FALSE(cache.IsCached(Txid(3)));
}

// The first answer is kept, so a later change in the base goes unseen until the cache is given a
// hash of its own. The flush then passes that hash down.
TEST(CoinsCache, BestBlockAskedOnlyWhileNull)
{
    MapView base;
    base.best = Txid(40);
    CCoinsViewCache cache(&base);
    EXPECT_EQ(cache.GetBestBlock(), Txid(40));
    base.best = Txid(41);
    EXPECT_EQ(cache.GetBestBlock(), Txid(40));
    cache.SetBestBlock(Txid(42));
    EXPECT_EQ(cache.GetBestBlock(), Txid(42));
    EXPECT_TRUE(cache.Flush());
    EXPECT_EQ(base.best, Txid(42));
}

// Dropping an item is only harmless if the base can give it back unchanged. An edited item would
// take its edit with it.
TEST(CoinsCache, RemoveFromCacheOnlyDropsCleanItems)
{
    MapView base;
    base.coins[Txid(1)] = Entry({1});
    base.coins[Txid(2)] = Entry({2});
    base.coins[Txid(3)] = Entry({});
    TestCache cache(&base);
    cache.PeekCoins(Txid(1));
    cache.EditCoins(Txid(2));
    // Its flags are FRESH and not 0, which is enough for RemoveFromCache to leave it alone.
    cache.PeekCoins(Txid(3)); // fresh
    for (int i : {1, 2, 3}) cache.RemoveFromCache(Txid(i));
    EXPECT_FALSE(cache.IsCached(Txid(1)));
    EXPECT_TRUE(cache.IsCached(Txid(2)));
    EXPECT_TRUE(cache.IsCached(Txid(3)));
    EXPECT_EQ(cache.RunningUsage(), cache.RecountUsage());
}

// Reads are allowed while an edit is open, and they insert items. The handle must still reach its
// own item, and settle its usage correctly, after the map has grown and rehashed under it.
TEST(CoinsCache, HandleSurvivesRehashByReads)
{
    MapView base;
    for (int i = 0; i < 2000; i++) base.coins[Txid(i)] = Entry({i + 1});
    TestCache cache(&base);
    {
        CCoinsEditHandle h = cache.EditCoins(Txid(0));
        const size_t buckets = cache.Map().bucket_count();
        for (int i = 1; i < 2000; i++) ASSERT_NE(cache.PeekCoins(Txid(i)), nullptr);
        // Shows that a rehash did take place; without one the test would prove nothing.
        EXPECT_GT(cache.Map().bucket_count(), buckets);
        h->vout.push_back(Output(77, 40)); // script on the heap: changes the usage
        // Spends the old output 0 while the new output 1 follows it, so the blank slot stays and
        // the entry ends with two slots.
        EXPECT_TRUE(h->SpendOutput(0));
    }
    ASSERT_NE(cache.Raw(Txid(0)), nullptr);
    EXPECT_EQ(cache.Raw(Txid(0))->vout.size(), 2u);
    EXPECT_EQ(cache.RunningUsage(), cache.RecountUsage());
}

// The nine old outputs take far more memory than the single new one. Their usage must come off the
// running count when the new edit replaces them, or the count stays too high.
TEST(CoinsCache, EditNewOverUnspentKeepsUsageExact)
{
    MapView base;
    base.coins[Txid(1)] = Entry({1, 2, 3, 4, 5, 6, 7, 8, 9});
    TestCache cache(&base);
    cache.PeekCoins(Txid(1));
    {
        CCoinsEditHandle h = cache.EditNewCoins(Txid(1));
        h->vout.push_back(Output(1));
    }
    EXPECT_EQ(cache.RunningUsage(), cache.RecountUsage());
}

TEST(CoinsCache, MemoryUsageIsCountedAsItGoes)
{
    MapView base;
    TestCache cache(&base);
    const size_t empty = cache.GetMemoryUsage();
    {
        CCoinsEditHandle h = cache.EditNewCoins(Txid(1));
        h->vout.push_back(Output(1, 100)); // a script too long for the inline buffer
    }
    // Greater than the sum less one means at least the sum; the map's own memory may come on top.
    EXPECT_GT(cache.GetMemoryUsage(), empty + cache.Raw(Txid(1))->GetMemoryUsage() - 1);
    // The running count covers the memory owned by the entries and leaves out the map's.
    EXPECT_EQ(cache.RunningUsage(), cache.Raw(Txid(1))->GetMemoryUsage());
    EXPECT_GT(cache.RunningUsage(), 100u);
    EXPECT_TRUE(cache.Flush());
    EXPECT_EQ(cache.RunningUsage(), 0u);
    EXPECT_EQ(cache.GetEntryCount(), 0u);
}

/** A base that takes the items, then fails as a database write would. */
class FailingView : public CCoinsView
{
public:
    bool fThrow = true;
    // Clears the map before failing, so the cache cannot count on finding its items again. fThrow
    // picks between the two ways a write can fail: an exception or a false result.
    bool WriteCoinsMap(CCoinsItemMap& map, const uint256&) override
    {
        map.clear();
        if (fThrow) throw std::runtime_error("Database I/O error");
        return false;
    }
};

// Whichever way the write fails, the cache must end empty with a usage of 0. That includes the
// path where the exception leaves Flush, so the reset cannot depend on a normal return.
TEST(CoinsCache, FailedFlushLeavesNothingThatLooksWritten)
{
    for (bool fThrow : {true, false}) {
        SCOPED_TRACE(fThrow ? "throws" : "returns false");
        FailingView base;
        base.fThrow = fThrow;
        TestCache cache(&base);
        for (int i = 0; i < 5; i++) {
            CCoinsEditHandle h = cache.EditNewCoins(Txid(i));
            h->vout.push_back(Output(i + 1));
        }
        if (fThrow) {
            EXPECT_THROW((void)cache.Flush(), std::runtime_error);
        } else {
            EXPECT_FALSE(cache.Flush());
        }
        EXPECT_EQ(cache.GetEntryCount(), 0u);
        EXPECT_EQ(cache.RunningUsage(), 0u);
    }
}

/** An input spending (txid, n). */
CTxIn Spend(const uint256& txid, uint32_t n) { return CTxIn(txid, n); }

// Puts the command in bytes 38 to 41, lowest byte first: 202 becomes ca 00 00 00. A reserve
// shorter than 42 bytes gets no command. With vpos set the reserve must have at least 8 bytes,
// since the marker fills bytes 4 to 7 unchecked.
CTxOut AssetOutput(CAmount value, uint32_t command, bool vpos = false, size_t reserveLen = 42)
{
    CTxOut out = Output(value);
    out.vReserve.assign(reserveLen, 0);
    if (vpos) {
        out.vReserve[4] = 'v';
        out.vReserve[5] = 'p';
        out.vReserve[6] = 'o';
        out.vReserve[7] = 's';
    }
    if (reserveLen >= 42) {
        for (int i = 0; i < 4; i++) out.vReserve[38 + i] = static_cast<unsigned char>(command >> (8 * i));
    }
    return out;
}

TEST(CoinsCache, InputSumsSplitCoinAndAsset)
{
    MapView base;
    CCoinsEntry funding = Entry({});
    // The outputs are addressed by position, and each has a different value, so a wrong sum hints
    // at which output landed on the wrong side. Output 0 with command 202 is an asset of 5; output
    // 1 has no reserve and is a coin of 7.
    funding.vout = {AssetOutput(5, 202), Output(7), AssetOutput(11, 206, true), AssetOutput(13, 200, false, 41),
                    AssetOutput(17, 199), AssetOutput(19, 207), AssetOutput(23, 200)};
    base.coins[Txid(1)] = funding;
    CCoinsViewCache cache(&base);

    struct Case {
        std::vector<uint32_t> inputs;
        CAmount asset, coin;
    };
    const Case cases[] = {
        {{0, 1}, 5, 7},
        {{2}, 0, 11},            // "vpos" marker: a coin whatever the command
        {{3}, 0, 13},            // reserve of 41 bytes is too short to carry a command
        {{4, 5}, 0, 17 + 19},    // commands just outside 200..206
        {{0, 6}, 5 + 23, 0},
    };
    for (const Case& c : cases) {
        CMutableTransaction mtx;
        for (uint32_t n : c.inputs) mtx.vin.push_back(Spend(Txid(1), n));
        mtx.vout.push_back(Output(1));
        const CTransaction tx(mtx);
        ASSERT_TRUE(cache.HasAllInputs(tx));
        EXPECT_EQ(cache.SumInputValues(tx, true), c.asset);
        EXPECT_EQ(cache.SumInputValues(tx, false), c.coin);
    }

    CMutableTransaction coinbase;
    // A single input with a null outpoint makes this a coinbase. No view knows that outpoint, yet
    // the inputs count as present and both sums are 0.
    coinbase.vin.push_back(CTxIn(COutPoint()));
    coinbase.vout.push_back(Output(50));
    const CTransaction cb(coinbase);
    ASSERT_TRUE(cb.IsCoinbaseTx());
    EXPECT_TRUE(cache.HasAllInputs(cb));
    EXPECT_EQ(cache.SumInputValues(cb, true), 0);
    EXPECT_EQ(cache.SumInputValues(cb, false), 0);
}

TEST(CoinsCache, HasAllInputsStopsAtFirstMissing)
{
    MapView base;
    base.coins[Txid(1)] = Entry({1, -1, 3});
    CCoinsViewCache cache(&base);
    struct Case {
        std::vector<std::pair<uint64_t, uint32_t>> inputs;
        bool all;
    };
    // One bad input is enough for false, even after a good one. The entry has slots 0 to 2 with
    // slot 1 spent, so {1, 1} names a blank slot and {1, 3} one that does not exist.
    const Case cases[] = {
        {{{1, 0}, {1, 2}}, true},
        {{{1, 0}, {1, 1}}, false}, // spent
        {{{1, 3}}, false},         // past the end
        {{{2, 0}}, false},         // unknown transaction
    };
    for (const Case& c : cases) {
        CMutableTransaction mtx;
        for (auto& in : c.inputs) mtx.vin.push_back(Spend(Txid(in.first), in.second));
        EXPECT_EQ(cache.HasAllInputs(CTransaction(mtx)), c.all);
    }
}

// At height 100 the input of 1000 from height 90 weighs 1000 * 10, and the 500 from height 100
// weighs 500 * 0. The 700 from height 101 and the asset output of 300 count for nothing.
TEST(CoinsCache, InputPriorityWeighsAgeOfCoinInputs)
{
    MapView base;
    base.coins[Txid(1)] = Entry({1000}, 90);
    base.coins[Txid(2)] = Entry({500}, 100);
    base.coins[Txid(3)] = Entry({700}, 101); // above the height: ignored
    CCoinsEntry asset = Entry({}, 50);
    asset.vout = {AssetOutput(300, 202)};
    base.coins[Txid(4)] = asset;
    CCoinsViewCache cache(&base);

    CMutableTransaction mtx;
    for (int i = 1; i <= 4; i++) mtx.vin.push_back(Spend(Txid(i), 0));
    mtx.vout.push_back(Output(1));
    const CTransaction tx(mtx);
    // Starts at a value the call cannot leave behind by merely adding to it and still reach 1500.
    CAmount inChain = -1;
    const double priority = cache.GetInputPriority(tx, 100, inChain);
    // The output of age 0 adds nothing to the priority but is counted here: 1000 + 500.
    EXPECT_EQ(inChain, 1500);
    EXPECT_DOUBLE_EQ(priority, tx.PriorityFromInputs(1000.0 * 10 + 500.0 * 0, 0));
    EXPECT_GT(priority, 0.0);
}

using CoinsCacheDeathTest = ::testing::Test;

// Each statement runs in a child process that is expected to die, so the caches and handles it
// opens never touch this one. The strings are patterns searched for in the error output; they
// repeat the text of the failed condition, so rewording a condition in the cache means changing
// its pattern here.
TEST_F(CoinsCacheDeathTest, BrokenPreconditionsStopTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    MapView base;
    base.coins[Txid(1)] = Entry({1, -1, 3});
    CMutableTransaction mtx;
    mtx.vin.push_back(Spend(Txid(1), 1));
    // Built before the input is replaced, so this transaction keeps the spent output while the
    // next one gets the unknown txid.
    const CTransaction spendsSpent(mtx);
    mtx.vin[0] = Spend(Txid(9), 0);
    const CTransaction spendsUnknown(mtx);

    // One open edit per cache is the limit, even when the two are for different txids.
    EXPECT_DEATH(
        {
            CCoinsViewCache cache(&base);
            CCoinsEditHandle a = cache.EditCoins(Txid(1));
            CCoinsEditHandle b = cache.EditCoins(Txid(2));
        },
        "!hasModifier");
    // A merge is refused while an edit is open, even if the map to merge is empty.
    EXPECT_DEATH(
        {
            CCoinsViewCache cache(&base);
            CCoinsEditHandle a = cache.EditCoins(Txid(1));
            CCoinsItemMap other;
            (void)cache.WriteCoinsMap(other, uint256());
        },
        "!hasModifier");
    // A lent entry belongs to another cache: no edit, spend or merge of it here.
    struct LentCase {
        // A plain function pointer, so the lambdas below cannot capture anything and work only on
        // the cache passed to them.
        void (*use)(CCoinsViewCache&);
        const char* check;
    } lentCases[] = {
        {[](CCoinsViewCache& cache) { CCoinsEditHandle a = cache.EditCoins(Txid(1)); }, "!FindLent\\(txid\\)"},
        {[](CCoinsViewCache& cache) {
             CInputUndo undo;
             cache.SpendOutput(COutPoint(Txid(1), 0), undo);
         },
         "!FindLent\\(outpoint.hash\\)"},
        {[](CCoinsViewCache& cache) {
             CCoinsItemMap child;
             child[Txid(1)].flags = CCoinsCacheItem::DIRTY;
             (void)cache.WriteCoinsMap(child, uint256());
         },
         "!FindLent\\(it->first\\)"},
    };
    for (const LentCase& c : lentCases) {
        EXPECT_DEATH(
            {
                const CCoinsEntry lender = Entry({4});
                CCoinsViewCache cache(&base);
                cache.LendEntry(Txid(1), lender);
                c.use(cache);
            },
            c.check);
    }
    // A txid cannot be both cached and lent, as the cache would then have two answers for it.
    EXPECT_DEATH(
        {
            const CCoinsEntry lender = Entry({4});
            CCoinsViewCache cache(&base);
            (void)cache.PeekCoins(Txid(1));
            cache.LendEntry(Txid(1), lender);
        },
        "!IsCached\\(txid\\)");
    EXPECT_DEATH(
        {
            CCoinsViewCache cache(&base);
            cache.GetPrevOutput(spendsSpent.vin[0]);
        },
        "coins && coins->IsAvailable\\(input.prevout.n\\)");
    EXPECT_DEATH(
        {
            CCoinsViewCache cache(&base);
            CAmount v;
            cache.GetInputPriority(spendsUnknown, 10, v);
        },
        "coins");
}

/**
 * Random edits, merges and flushes through three stacked caches over a map, checked at every
 * step against a plain model of what the top of the stack must show.
 */
TEST(CoinsCache, StackedCachesMatchModel)
{
    // The fixed seed gives the same sequence on every run, so a step number from a failure message
    // can be reproduced.
    std::mt19937 rng(20240611);
    MapView base;
    std::map<uint256, CCoinsEntry> model; // only entries with unspent outputs
    // Each cache points to the one below it. Holding them by unique_ptr keeps those addresses
    // valid when the vector grows.
    std::vector<std::unique_ptr<TestCache>> stack;
    stack.push_back(std::make_unique<TestCache>(&base));
    std::vector<uint256> ids;
    // Few ids for many steps, about 500 steps for each, so that the same txid is created, spent,
    // flushed and created again in different layers.
    for (int i = 0; i < 40; i++) ids.push_back(Txid(1000 + i));

    auto top = [&]() -> TestCache& { return *stack.back(); };
    for (int step = 0; step < 20000; step++) {
        const uint256& txid = ids[rng() % ids.size()];
        // Out of 100: 30 spend, 15 create, 30 read, 7 remove, 6 add a layer, 6 flush and drop a
        // layer, 3 flush, 3 do nothing. The limits on the stack shift some of these: with four
        // caches the add range falls through to flush and drop, and with a single cache the drop
        // range falls through to a plain flush.
        const unsigned r = rng() % 100;
        if (r < 30) {
            // Spend a random output.
            CCoinsEditHandle h = top().EditCoins(txid);
            if (!h->vout.empty()) {
                // May pick a slot that is already spent; the spend must then fail, just when the
                // model says the output is not available.
                const size_t n = rng() % h->vout.size();
                const bool spent = h->SpendOutput(n);
                auto it = model.find(txid);
                ASSERT_EQ(spent, it != model.end() && it->second.IsAvailable(n));
                if (spent) {
                    it->second.SpendOutput(n);
                    if (it->second.IsFullySpent()) model.erase(it);
                }
            }
        } else if (r < 45) {
            // Create outputs, only for a txid that has none unspent (as a block does).
            if (model.count(txid) == 0) {
                // The blank middle slot gives later spends something to fail on, and the step as
                // height sets this entry apart from earlier ones under the same txid.
                CCoinsEntry fresh = Entry({CAmount(rng() % 1000 + 1), -1, CAmount(rng() % 1000 + 1)}, step);
                {
                    CCoinsEditHandle h = top().EditNewCoins(txid);
                    *h = fresh;
                }
                model[txid] = fresh;
            }
        } else if (r < 75) {
            CCoinsEntry got;
            const bool have = top().ReadCoins(txid, got);
            auto it = model.find(txid);
            if (it == model.end()) {
                // The stack may show a used-up txid as unknown or as an entry without outputs,
                // depending on what has been flushed. Both match its absence from the model.
                ASSERT_TRUE(!have || got.IsFullySpent()) << "step " << step;
            } else {
                ASSERT_TRUE(have) << "step " << step;
                ASSERT_EQ(got, it->second) << "step " << step;
            }
            ASSERT_EQ(top().HasCoins(txid), it != model.end());
        } else if (r < 82) {
            // The model is left alone because removal may only drop what the layers below can
            // supply again.
            top().RemoveFromCache(txid);
        } else if (r < 88 && stack.size() < 4) {
            stack.push_back(std::make_unique<TestCache>(stack.back().get()));
        } else if (r < 94 && stack.size() > 1) {
            // Flushed before it is destroyed, since its dirty items exist nowhere else. The cache
            // beneath then becomes the top and has to match the same model.
            ASSERT_TRUE(top().Flush());
            stack.pop_back();
        } else if (r < 97) {
            ASSERT_TRUE(top().Flush());
        }
        // Checks every layer and not just the top, because a flush also changes the cache that
        // receives the items.
        for (const auto& c : stack) ASSERT_EQ(c->RunningUsage(), c->RecountUsage()) << "step " << step;
    }
    // Empties the stack from the top down, so each layer's changes pass through all those beneath
    // it before the last flush reaches the base.
    while (!stack.empty()) {
        ASSERT_TRUE(top().Flush());
        stack.pop_back();
    }
    // Everything reached the base, and nothing fully spent was written there.
    for (const auto& kv : base.coins) EXPECT_FALSE(kv.second.IsFullySpent());
    std::map<uint256, CCoinsEntry> stored(base.coins.begin(), base.coins.end());
    EXPECT_EQ(stored, model);
}

} // namespace

#include <util/hookslot.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct CTestHooks {
    std::function<int()> answer;
    std::function<int(int)> twice;
    int nUpdates = 0;
    std::set<int> owners;
};

const std::initializer_list<CHookEntry<CTestHooks>> TEST_ENTRIES = {
    RequiredHook("answer", &CTestHooks::answer),
    OptionalHook("twice", &CTestHooks::twice),
};

} // namespace

TEST(HookSlotTest, GetSetUpdateReset)
{
    CHookSlot<CTestHooks> slot{"TestHooks", TEST_ENTRIES};
    EXPECT_FALSE(slot.Get().answer);
    EXPECT_FALSE(slot.Get(&CTestHooks::twice));

    CTestHooks hooks;
    hooks.answer = [] { return 7; };
    slot.Set(hooks);
    const CTestHooks before = slot.Get();
    ASSERT_TRUE(before.answer);
    EXPECT_EQ(before.answer(), 7);
    EXPECT_FALSE(before.twice);

    // An owner fills its own entry; the other owner's stays.
    slot.Update([](CTestHooks& h) { h.twice = [](int n) { return 2 * n; }; });
    const auto twice = slot.Get(&CTestHooks::twice);
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice(21), 42);
    ASSERT_TRUE(slot.Get().answer);
    EXPECT_EQ(slot.Get().answer(), 7);

    // A copy taken earlier is the caller's own: a later install does not reach into it.
    EXPECT_FALSE(before.twice);
    slot.Set(CTestHooks{[] { return 8; }, nullptr, 0, {}});
    EXPECT_EQ(before.answer(), 7);
    EXPECT_EQ(slot.Get().answer(), 8);
    EXPECT_FALSE(slot.Get(&CTestHooks::twice));

    slot.Reset();
    EXPECT_FALSE(slot.Get().answer);
    EXPECT_FALSE(slot.Get().twice);
}

// Many owners installing their parts at once while others read and call: no update is lost and
// no reader sees a torn table.
TEST(HookSlotTest, ConcurrentUpdatesLoseNothing)
{
    constexpr int THREADS = 8;
    constexpr int UPDATES = 500;
    CHookSlot<CTestHooks> slot{"TestHooks", TEST_ENTRIES};
    std::atomic<bool> fStop{false};
    std::atomic<int> nTorn{0};

    std::vector<std::thread> readers;
    for (int r = 0; r < 2; ++r) {
        readers.emplace_back([&] {
            while (!fStop) {
                const CTestHooks copy = slot.Get();
                // Each update sets the answer to the count it leaves, in the same step.
                if (copy.answer && copy.answer() != copy.nUpdates) ++nTorn;
                if (!copy.answer && copy.nUpdates != 0) ++nTorn;
            }
        });
    }

    std::vector<std::thread> writers;
    for (int t = 0; t < THREADS; ++t) {
        writers.emplace_back([&slot, t] {
            for (int i = 0; i < UPDATES; ++i) {
                slot.Update([t](CTestHooks& h) {
                    const int n = ++h.nUpdates;
                    h.answer = [n] { return n; };
                    h.owners.insert(t);
                });
            }
        });
    }
    for (auto& w : writers) w.join();
    fStop = true;
    for (auto& r : readers) r.join();

    const CTestHooks hooks = slot.Get();
    EXPECT_EQ(hooks.nUpdates, THREADS * UPDATES);
    ASSERT_TRUE(hooks.answer);
    EXPECT_EQ(hooks.answer(), THREADS * UPDATES);
    EXPECT_EQ(hooks.owners.size(), static_cast<size_t>(THREADS));
    EXPECT_EQ(nTorn.load(), 0);
}

// The process-wide list names each required entry left empty, leaves optional ones alone, and
// forgets a table once it is gone.
TEST(HookSlotTest, ListsEmptyRequiredEntries)
{
    const auto contains = [](const std::vector<std::string>& names, const std::string& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    {
        CHookSlot<CTestHooks> slot{"TestHooksA", TEST_ENTRIES};
        CHookSlot<std::function<int()>> single{"TestSingle", {RequiredHook<std::function<int()>>("value")}};
        EXPECT_EQ(slot.EmptyRequired(), std::vector<std::string>{"TestHooksA.answer"});
        EXPECT_EQ(slot.EntryNames(), (std::vector<std::string>{"TestHooksA.answer", "TestHooksA.twice"}));
        std::vector<std::string> empty = ListEmptyRequiredHooks();
        EXPECT_TRUE(contains(empty, "TestHooksA.answer"));
        EXPECT_TRUE(contains(empty, "TestSingle.value"));
        EXPECT_FALSE(contains(empty, "TestHooksA.twice"));
        EXPECT_TRUE(contains(ListHookTables(), "TestHooksA"));

        slot.Update([](CTestHooks& h) { h.answer = [] { return 1; }; });
        single.Set([] { return 2; });
        EXPECT_TRUE(slot.EmptyRequired().empty());
        empty = ListEmptyRequiredHooks();
        EXPECT_FALSE(contains(empty, "TestHooksA.answer"));
        EXPECT_FALSE(contains(empty, "TestSingle.value"));

        slot.Reset();
        EXPECT_TRUE(contains(ListEmptyRequiredHooks(), "TestHooksA.answer"));
    }
    EXPECT_FALSE(contains(ListEmptyRequiredHooks(), "TestHooksA.answer"));
    EXPECT_FALSE(contains(ListHookTables(), "TestHooksA"));
}

// One named entry is emptied and the rest of its table kept; a name no table has changes nothing.
TEST(HookSlotTest, ClearsOneEntryByItsQualifiedName)
{
    CHookSlot<CTestHooks> slot{"TestHooksC", TEST_ENTRIES};
    CHookSlot<std::function<int()>> single{"TestSingleC", {RequiredHook<std::function<int()>>("value")}};
    CTestHooks hooks;
    hooks.answer = [] { return 1; };
    hooks.twice = [](int n) { return 2 * n; };
    hooks.nUpdates = 5;
    slot.Set(hooks);
    single.Set([] { return 2; });

    for (const char* unknown : {"TestHooksC.nothing", "NoTable.answer", "TestHooksC", "answer", ""}) {
        EXPECT_FALSE(ClearHookEntry(unknown)) << unknown;
    }
    EXPECT_TRUE(slot.EmptyRequired().empty());

    EXPECT_TRUE(ClearHookEntry("TestHooksC.answer"));
    EXPECT_EQ(slot.EmptyRequired(), std::vector<std::string>{"TestHooksC.answer"});
    const CTestHooks after = slot.Get();
    ASSERT_TRUE(after.twice);
    EXPECT_EQ(after.twice(4), 8);
    EXPECT_EQ(after.nUpdates, 5);
    EXPECT_TRUE(single.EmptyRequired().empty());

    EXPECT_TRUE(ClearHookEntry("TestSingleC.value"));
    EXPECT_FALSE(single.Get());
}

#ifndef VESK_UTIL_HOOKSLOT_H
#define VESK_UTIL_HOOKSLOT_H

#include <util/sync.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

/**
 * One entry of a hook table: its name, whether the running node must have it, and how to tell
 * that it was filled. An empty optional entry answers neutrally; an empty required one is a
 * wiring fault that start-up refuses (ListEmptyRequiredHooks).
 */
template <typename Hooks>
struct CHookEntry {
    const char* name;
    bool required;
    std::function<bool(const Hooks&)> isSet;
    std::function<void(Hooks&)> clear;
};

/** An entry that is a member of the table struct. */
template <typename Hooks, typename F>
CHookEntry<Hooks> MemberHook(const char* name, bool required, F Hooks::*member)
{
    return {name, required, [member](const Hooks& hooks) { return static_cast<bool>(hooks.*member); },
            [member](Hooks& hooks) { hooks.*member = F(); }};
}

template <typename Hooks, typename F>
CHookEntry<Hooks> RequiredHook(const char* name, F Hooks::*member)
{
    return MemberHook(name, true, member);
}

template <typename Hooks, typename F>
CHookEntry<Hooks> OptionalHook(const char* name, F Hooks::*member)
{
    return MemberHook(name, false, member);
}

/** A table that is one callable: the entry is the whole value. */
template <typename Hooks>
CHookEntry<Hooks> WholeHook(const char* name, bool required)
{
    return {name, required, [](const Hooks& hooks) { return static_cast<bool>(hooks); },
            [](Hooks& hooks) { hooks = Hooks(); }};
}

template <typename Hooks>
CHookEntry<Hooks> RequiredHook(const char* name)
{
    return WholeHook<Hooks>(name, true);
}

template <typename Hooks>
CHookEntry<Hooks> OptionalHook(const char* name)
{
    return WholeHook<Hooks>(name, false);
}

/** What every table tells the process-wide list. */
class CHookSlotBase
{
public:
    explicit CHookSlotBase(const char* table);
    virtual ~CHookSlotBase();
    CHookSlotBase(const CHookSlotBase&) = delete;
    CHookSlotBase& operator=(const CHookSlotBase&) = delete;

    const char* TableName() const { return m_table; }
    /** "TableName.entryName" of each required entry that is empty now. */
    virtual std::vector<std::string> EmptyRequired() const = 0;
    /** "TableName.entryName" of every entry, required or not. */
    virtual std::vector<std::string> EntryNames() const = 0;
    /** Empties every entry. */
    virtual void Clear() = 0;
    /** Empties the entry of that name, the others kept; false when the table has none of it. */
    virtual bool ClearEntry(const std::string& entryName) = 0;

private:
    const char* const m_table;
};

/** Every required entry, of every table alive in the process, that is empty now ("Table.entry"). */
std::vector<std::string> ListEmptyRequiredHooks();
/** The names of the tables alive in the process. */
std::vector<std::string> ListHookTables();
/** Every entry of every table alive in the process ("Table.entry"). */
std::vector<std::string> ListHookEntries();
/** Empties every table alive in the process, so a test's wiring does not outlive it. */
void ClearAllHookTablesForTesting();
/** Empties the one entry "Table.entry" of the tables alive; false when none has it. */
bool ClearHookEntry(const std::string& qualifiedName);

/**
 * A table of answers that one subsystem installs and others call. Readers take a copy under the
 * lock and call it after the lock is gone: the answers take their owners' locks, and an owner
 * may install while others call. Each table names itself and lists its entries; it is on the
 * process-wide list from construction to destruction.
 */
template <typename Hooks>
class CHookSlot final : public CHookSlotBase
{
public:
    CHookSlot(const char* table, std::initializer_list<CHookEntry<Hooks>> entries)
        : CHookSlotBase(table), m_entries(entries)
    {
    }

    Hooks Get() const EXCLUDES(m_mutex)
    {
        LockGuard<Mutex> lock(m_mutex);
        return m_hooks;
    }

    /** One entry of the table, so a caller does not copy the whole table for one call. (H keeps
     *  a table that is one pointer or callable, not a struct, from naming a member type.) */
    template <typename F, typename H = Hooks>
    F Get(F H::*member) const EXCLUDES(m_mutex)
    {
        LockGuard<Mutex> lock(m_mutex);
        return m_hooks.*member;
    }

    void Set(const Hooks& hooks) EXCLUDES(m_mutex)
    {
        LockGuard<Mutex> lock(m_mutex);
        m_hooks = hooks;
    }

    void Set(Hooks&& hooks) EXCLUDES(m_mutex)
    {
        LockGuard<Mutex> lock(m_mutex);
        m_hooks = std::move(hooks);
    }

    /** Changes some entries and keeps the rest, in one step no other writer can split. */
    void Update(const std::function<void(Hooks&)>& update) EXCLUDES(m_mutex)
    {
        LockGuard<Mutex> lock(m_mutex);
        update(m_hooks);
    }

    void Reset() EXCLUDES(m_mutex) { Set(Hooks()); }

    std::vector<std::string> EmptyRequired() const override EXCLUDES(m_mutex)
    {
        LockGuard<Mutex> lock(m_mutex);
        std::vector<std::string> empty;
        for (const CHookEntry<Hooks>& entry : m_entries) {
            if (entry.required && !entry.isSet(m_hooks)) empty.push_back(std::string(TableName()) + "." + entry.name);
        }
        return empty;
    }

    void Clear() override { Reset(); }

    bool ClearEntry(const std::string& entryName) override EXCLUDES(m_mutex)
    {
        for (const CHookEntry<Hooks>& entry : m_entries) {
            if (entryName != entry.name) continue;
            LockGuard<Mutex> lock(m_mutex);
            entry.clear(m_hooks);
            return true;
        }
        return false;
    }

    std::vector<std::string> EntryNames() const override
    {
        std::vector<std::string> names;
        for (const CHookEntry<Hooks>& entry : m_entries) names.push_back(std::string(TableName()) + "." + entry.name);
        return names;
    }

private:
    const std::vector<CHookEntry<Hooks>> m_entries;
    mutable Mutex m_mutex;
    Hooks m_hooks GUARDED_BY(m_mutex);
};

#endif // VESK_UTIL_HOOKSLOT_H

#include <util/hookslot.h>

#include <algorithm>
#include <string>

namespace {

struct CHookTableList {
    Mutex mutex;
    std::vector<CHookSlotBase*> tables GUARDED_BY(mutex);
};

// Built on first use: the tables are globals of many files, constructed in no fixed order.
CHookTableList& TableList()
{
    static CHookTableList list;
    return list;
}

} // namespace

CHookSlotBase::CHookSlotBase(const char* table) : m_table(table)
{
    CHookTableList& list = TableList();
    LockGuard<Mutex> lock(list.mutex);
    list.tables.push_back(this);
}

CHookSlotBase::~CHookSlotBase()
{
    CHookTableList& list = TableList();
    LockGuard<Mutex> lock(list.mutex);
    list.tables.erase(std::remove(list.tables.begin(), list.tables.end(), this), list.tables.end());
}

std::vector<std::string> ListEmptyRequiredHooks()
{
    CHookTableList& list = TableList();
    LockGuard<Mutex> lock(list.mutex);
    std::vector<std::string> empty;
    for (const CHookSlotBase* table : list.tables) {
        for (std::string& name : table->EmptyRequired()) empty.push_back(std::move(name));
    }
    std::sort(empty.begin(), empty.end());
    return empty;
}

std::vector<std::string> ListHookTables()
{
    CHookTableList& list = TableList();
    LockGuard<Mutex> lock(list.mutex);
    std::vector<std::string> names;
    for (const CHookSlotBase* table : list.tables) names.emplace_back(table->TableName());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> ListHookEntries()
{
    CHookTableList& list = TableList();
    LockGuard<Mutex> lock(list.mutex);
    std::vector<std::string> names;
    for (const CHookSlotBase* table : list.tables) {
        for (std::string& name : table->EntryNames()) names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

void ClearAllHookTablesForTesting()
{
    CHookTableList& list = TableList();
    LockGuard<Mutex> lock(list.mutex);
    for (CHookSlotBase* table : list.tables) table->Clear();
}

bool ClearHookEntry(const std::string& qualifiedName)
{
    const size_t dot = qualifiedName.find('.');
    if (dot == std::string::npos) return false;
    const std::string table = qualifiedName.substr(0, dot);
    const std::string entry = qualifiedName.substr(dot + 1);
    CHookTableList& list = TableList();
    LockGuard<Mutex> lock(list.mutex);
    bool fFound = false;
    for (CHookSlotBase* slot : list.tables) {
        if (table == slot->TableName() && slot->ClearEntry(entry)) fFound = true;
    }
    return fFound;
}

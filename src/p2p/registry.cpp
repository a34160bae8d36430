/*
 * Maps commands and inventory types to the handlers their owners entered, where the first entry
 * for a key wins. Lookups copy the entry under the lock, and HaveInventory and ServeInventory call
 * the copy after releasing it.
 */
#include <p2p/registry.h>

#include <util/logging.h>

#include <utility>

bool CPeerMessageRegistry::AddCommand(const std::string& owner, const std::string& command, PeerMessageHandler handler)
{
    // Check and insertion share one lock, so two threads cannot both become the owner.
    LockGuard<Mutex> lock(cs);
    auto it = m_commands.find(command);
    if (it != m_commands.end()) {
        return LogError("peer message \"%s\" of %s refused: it is handled by %s", command, owner, it->second.owner);
    }
    m_commands.emplace(command, CommandEntry{owner, std::move(handler)});
    return true;
}

bool CPeerMessageRegistry::AddInventory(const std::string& owner, int type, CInventoryOwner entry)
{
    LockGuard<Mutex> lock(cs);
    auto it = m_inventory.find(type);
    if (it != m_inventory.end()) {
        return LogError("inventory type %d of %s refused: it is answered by %s", type, owner, it->second.owner);
    }
    m_inventory.emplace(type, InventoryEntry{owner, std::move(entry)});
    return true;
}

bool CPeerMessageRegistry::AddCommands(const std::string& owner, const std::vector<std::string>& commands,
                                       const PeerMessageHandler& handler)
{
    bool ok = true;
    // A refusal does not stop the loop, and commands already entered are not taken back, so false
    // can mean a partial registration.
    for (const std::string& command : commands) ok &= AddCommand(owner, command, handler);
    return ok;
}

bool CPeerMessageRegistry::AddInventories(const std::string& owner, const std::vector<int>& types,
                                          const CInventoryOwner& entry)
{
    bool ok = true;
    for (int type : types) ok &= AddInventory(owner, type, entry);
    return ok;
}

PeerMessageHandler CPeerMessageRegistry::FindCommand(const std::string& command) const
{
    LockGuard<Mutex> lock(cs);
    auto it = m_commands.find(command);
    // Test the result before calling it: invoking an empty std::function throws.
    return it == m_commands.end() ? PeerMessageHandler() : it->second.handler;
}

std::string CPeerMessageRegistry::CommandOwner(const std::string& command) const
{
    LockGuard<Mutex> lock(cs);
    auto it = m_commands.find(command);
    return it == m_commands.end() ? std::string() : it->second.owner;
}

std::string CPeerMessageRegistry::InventoryOwner(int type) const
{
    LockGuard<Mutex> lock(cs);
    auto it = m_inventory.find(type);
    return it == m_inventory.end() ? std::string() : it->second.owner;
}

bool CPeerMessageRegistry::FindInventory(int type, CInventoryOwner& answers) const
{
    LockGuard<Mutex> lock(cs);
    auto it = m_inventory.find(type);
    if (it == m_inventory.end()) return false;
    answers = it->second.answers;
    return true;
}

bool CPeerMessageRegistry::HaveInventory(const CInv& inv, bool& fHave) const
{
    CInventoryOwner answers;
    // An owner that gave no have function counts like no owner, and fHave stays unwritten, so
    // check the return value first.
    if (!FindInventory(inv.type, answers) || !answers.have) return false;
    fHave = answers.have(inv);
    return true;
}

bool CPeerMessageRegistry::ServeInventory(const CInv& inv, CNode* pnode, CConnman& connman, bool& fAnswered) const
{
    CInventoryOwner answers;
    // As above, fAnswered is written only when a serve function ran.
    if (!FindInventory(inv.type, answers) || !answers.serve) return false;
    fAnswered = answers.serve(inv, pnode, connman);
    return true;
}

void CPeerMessageRegistry::Clear()
{
    LockGuard<Mutex> lock(cs);
    m_commands.clear();
    m_inventory.clear();
}

CPeerMessageRegistry& PeerMessages()
{
    // Built on the first call, which C++ makes thread-safe, so it is ready whatever the order of
    // static initialisation.
    static CPeerMessageRegistry registry;
    return registry;
}

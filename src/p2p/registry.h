#ifndef VESK_P2P_REGISTRY_H
#define VESK_P2P_REGISTRY_H

// Where a peer's message goes: each command has one owner and each inventory type one owner,
// entered by the subsystems themselves. A second owner for a command or a type is refused.

#include <net/net.h>
#include <primitives/streams.h>
#include <util/sync.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

/** A received message as its handler sees it. */
struct CPeerMessage {
    CNode* pnode;
    const std::string& command;
    CDataStream& payload;
    int64_t nReceivedMicros;
    CConnman& connman;
    std::atomic<bool>& interrupt;
};

/** Handles one message; false marks it failed (logged by the caller with its size). */
using PeerMessageHandler = std::function<bool(const CPeerMessage&)>;

/** What the owner of an inventory type answers about its items. */
struct CInventoryOwner {
    /** Whether the item is known here; an announced item not known is asked for. */
    std::function<bool(const CInv& inv)> have;
    /** Queues the item for the peer; false when there is none to send. */
    std::function<bool(const CInv& inv, CNode* pnode, CConnman& connman)> serve;
};

class CPeerMessageRegistry
{
public:
    /** Enters the command's handler; refused, with an error logged, when the command has an owner. */
    bool AddCommand(const std::string& owner, const std::string& command, PeerMessageHandler handler) EXCLUDES(cs);
    /** Enters the type's owner; refused, with an error logged, when the type has one. */
    bool AddInventory(const std::string& owner, int type, CInventoryOwner entry) EXCLUDES(cs);
    /** One handler for several commands, one owner for several types; true when all were taken. */
    bool AddCommands(const std::string& owner, const std::vector<std::string>& commands,
                     const PeerMessageHandler& handler) EXCLUDES(cs);
    bool AddInventories(const std::string& owner, const std::vector<int>& types, const CInventoryOwner& entry)
        EXCLUDES(cs);

    /** The command's handler, empty when the command has none. Called unlocked by the caller. */
    PeerMessageHandler FindCommand(const std::string& command) const EXCLUDES(cs);
    /** Who handles the command; empty when no one does. */
    std::string CommandOwner(const std::string& command) const EXCLUDES(cs);
    /** Who answers for the inventory type; empty when no one does. */
    std::string InventoryOwner(int type) const EXCLUDES(cs);

    /** False when the item's type has no owner; otherwise fHave is the owner's answer. */
    bool HaveInventory(const CInv& inv, bool& fHave) const EXCLUDES(cs);
    /** False when the item's type has no owner; otherwise fAnswered tells whether it was sent. */
    bool ServeInventory(const CInv& inv, CNode* pnode, CConnman& connman, bool& fAnswered) const EXCLUDES(cs);

    /** Forgets every entry; once the message thread has ended, or in tests. */
    void Clear() EXCLUDES(cs);

private:
    struct CommandEntry {
        std::string owner;
        PeerMessageHandler handler;
    };
    struct InventoryEntry {
        std::string owner;
        CInventoryOwner answers;
    };
    bool FindInventory(int type, CInventoryOwner& answers) const EXCLUDES(cs);

    // Handlers are copied out and called without the lock: they take the chain lock and their
    // owners' locks, and may enter the registry again.
    mutable Mutex cs;
    std::map<std::string, CommandEntry> m_commands GUARDED_BY(cs);
    std::map<int, InventoryEntry> m_inventory GUARDED_BY(cs);
};

/**
 * The node's registry. The peer logic enters its own commands as it connects to the connection
 * manager's signals, the other subsystems theirs later in start-up, before the message thread
 * starts. It lives as long as the process: the message thread reads it until the connection
 * manager joins that thread, which is after the peer logic's validation listener is gone.
 */
CPeerMessageRegistry& PeerMessages();

#endif // VESK_P2P_REGISTRY_H

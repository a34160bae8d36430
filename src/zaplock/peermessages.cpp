/*
 * Connects the global g_zaplock to the peer message registry: incoming vote messages are handed to
 * it, and inventory lookups and requests are answered from it. The handlers capture nothing and
 * reach g_zaplock only when they are called.
 */
#include <zaplock/peermessages.h>

#include <net/protocol.h>
#include <p2p/messages.h>
#include <zaplock/zaplock.h>

bool RegisterZaplockMessages(CPeerMessageRegistry& registry)
{
    const char* const owner = "instant locks";
    bool ok = registry.AddCommand(owner, NetMsgType::TXLOCKVOTE, [](const CPeerMessage& m) {
        g_zaplock.HandleMessage(m.pnode, m.command, m.payload, m.connman);
        return true;
    });
    CInventoryOwner items;
    items.have = [](const CInv& inv) { return g_zaplock.IsKnownItem(inv.hash); };
    items.serve = [](const CInv& inv, CNode* pnode, CConnman& connman) {
        if (inv.type == MSG_TXLOCK_REQUEST) {
            CTxLockRequest request;
            if (!g_zaplock.GetLockRequest(inv.hash, request) || !request.IsSet()) return false;
            SendTypedMessage(connman, pnode, 0, 0, NetMsgType::TXLOCKREQUEST, request);
            return true;
        }
        CTxLockVote vote;
        if (!g_zaplock.GetLockVote(inv.hash, vote)) return false;
        SendTypedMessage(connman, pnode, 0, 0, NetMsgType::TXLOCKVOTE, vote);
        return true;
    };
    // The &= does not short-circuit, so the inventories are registered even if AddCommand failed,
    // and either failure makes the result false.
    ok &= registry.AddInventories(owner, {MSG_TXLOCK_REQUEST, MSG_TXLOCK_VOTE}, items);
    return ok;
}

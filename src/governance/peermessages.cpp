/*
 * Connects governance to the peer message registry: the listed commands go to the global
 * governance manager, and a pair of inventory callbacks decides whether an announced item is
 * wanted and answers requests for objects and votes.
 */
#include <governance/peermessages.h>

#include <governance/manager.h>
#include <net/protocol.h>
#include <p2p/messages.h>

bool RegisterGovernanceMessages(CPeerMessageRegistry& registry)
{
    const char* const owner = "governance";
    bool ok = registry.AddCommands(
        owner, {NetMsgType::MNGOVERNANCESYNC, NetMsgType::MNGOVERNANCEOBJECT, NetMsgType::MNGOVERNANCEOBJECTVOTE},
        [](const CPeerMessage& m) {
            g_governanceManager.HandleMessage(m.pnode, m.command, m.payload, m.connman);
            return true;
        });
    CInventoryOwner items;
    // The manager records the request as it says the item is wanted.
    items.have = [](const CInv& inv) { return !g_governanceManager.ConfirmInventoryRequest(inv); };
    // When the manager can't write the requested hash, the half-built stream is dropped unqueued
    // and false is returned.
    items.serve = [](const CInv& inv, CNode* pnode, CConnman& connman) {
        const bool fObject = inv.type == MSG_GOVERNANCE_OBJECT;
        const char* command = fObject ? NetMsgType::MNGOVERNANCEOBJECT : NetMsgType::MNGOVERNANCEOBJECTVOTE;
        CDataStream stream = connman.CreateMessageStream(pnode, 0, 0, command);
        const bool fWritten = fObject ? g_governanceManager.WriteObject(inv.hash, stream)
                                      : g_governanceManager.WriteVote(inv.hash, stream);
        if (fWritten) QueueBuiltMessage(connman, pnode, stream, command);
        return fWritten;
    };
    // The &= runs this registration even if the commands were refused; the result is true only
    // when both succeed.
    ok &= registry.AddInventories(owner, {MSG_GOVERNANCE_OBJECT, MSG_GOVERNANCE_OBJECT_VOTE}, items);
    return ok;
}

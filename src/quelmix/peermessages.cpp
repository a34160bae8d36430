#include <quelmix/peermessages.h>

#include <net/protocol.h>
#include <p2p/messages.h>
#include <quelmix/quelmix.h>
#include <quelmix/server.h>

bool RegisterQuelmixServerMessages(CPeerMessageRegistry& registry, const PeerMessageHandler& queueFirst)
{
    bool ok = registry.AddCommands(
        "mixing server",
        {NetMsgType::MIXQUEUE, NetMsgType::MIXACCEPT, NetMsgType::MIXENTRY, NetMsgType::MIXSIGNFINALTX},
        [queueFirst](const CPeerMessage& m) {
            if (queueFirst && m.command == NetMsgType::MIXQUEUE) {
                // Each reads the announcement from its own copy.
                CDataStream copy(m.payload);
                queueFirst(CPeerMessage{m.pnode, m.command, copy, m.nReceivedMicros, m.connman, m.interrupt});
            }
            g_quelmixServer.HandleMessage(m.pnode, m.command, m.payload, m.connman);
            return true;
        });
    CInventoryOwner broadcasts;
    broadcasts.have = [](const CInv& inv) { return CQuelmix::FindBroadcastTx(inv.hash).IsKnown(); };
    broadcasts.serve = [](const CInv& inv, CNode* pnode, CConnman& connman) {
        const CMurmsendBroadcastTx mxtx = CQuelmix::FindBroadcastTx(inv.hash);
        if (!mxtx.IsKnown()) return false;
        SendTypedMessage(connman, pnode, 0, 0, NetMsgType::MIXTX, mxtx);
        return true;
    };
    ok &= registry.AddInventory("mixing broadcasts", MSG_MIXTX, broadcasts);
    return ok;
}

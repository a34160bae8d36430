/*
 * Registers the masternode components' network commands and inventory types with the peer-message
 * registry, so that an incoming message reaches the object that handles it. The lambdas hold no
 * state and forward to the process-wide mnodeman, g_masternodePayments and g_masternodeSync. An
 * inventory owner pairs a have test with a serve function, which reports by its result whether the
 * item was served.
 */
#include <masternode/peermessages.h>

#include <masternode/mnman.h>
#include <masternode/payments.h>
#include <masternode/sync.h>
#include <net/protocol.h>
#include <p2p/messages.h>

bool RegisterMasternodeMessages(CPeerMessageRegistry& registry)
{
    const char* const list = "masternode list";
    bool ok = registry.AddCommands(list,
                                   {NetMsgType::MNANNOUNCE, NetMsgType::MNPING, NetMsgType::MNLISTGET, NetMsgType::MNVERIFY},
                                   [](const CPeerMessage& m) {
                                       mnodeman.HandleMessage(m.pnode, m.command, m.payload, m.connman);
                                       return true;
                                   });
    CInventoryOwner entries;
    entries.have = [](const CInv& inv) { return mnodeman.HaveInventory(inv.type, inv.hash); };
    entries.serve = [](const CInv& inv, CNode* pnode, CConnman& connman) {
        CDataStream stream(SER_NETWORK, PEER_PROTOCOL_VERSION);
        // A failed write returns before SendStreamMessage, so the peer gets no half-filled answer
        // and the caller learns that nothing was served.
        if (!mnodeman.WriteInventory(inv.type, inv.hash, stream)) return false;
        SendStreamMessage(connman, pnode, 0, 0, inv.GetCommand(), stream);
        return true;
    };
    // The &= does not short-circuit: the remaining registrations still run after one has failed,
    // and the final result is true only if all of them succeeded.
    ok &= registry.AddInventories(list, {MSG_MASTERNODE_ANNOUNCE, MSG_MASTERNODE_PING, MSG_MASTERNODE_VERIFY}, entries);

    const char* const payments = "masternode payments";
    ok &= registry.AddCommands(payments, {NetMsgType::MASTERNODEPAYMENTSYNC, NetMsgType::MASTERNODEPAYMENTVOTE},
                               [](const CPeerMessage& m) {
                                   g_masternodePayments.HandleMessage(m.pnode, m.command, m.payload, m.connman);
                                   return true;
                               });
    CInventoryOwner votes;
    votes.have = [](const CInv& inv) { return g_masternodePayments.HaveInventoryItem(inv); };
    votes.serve = [](const CInv& inv, CNode* pnode, CConnman& connman) {
        return g_masternodePayments.ServeInventoryItem(inv, pnode, connman);
    };
    ok &= registry.AddInventories(payments, {MSG_MASTERNODE_PAYMENT_VOTE, MSG_MASTERNODE_PAYMENT_BLOCK}, votes);

    ok &= registry.AddCommand("masternode sync", NetMsgType::SYNCSTATUSCOUNT, [](const CPeerMessage& m) {
        g_masternodeSync.HandleMessage(m.pnode, m.command, m.payload);
        return true;
    });
    return ok;
}

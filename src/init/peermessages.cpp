#include <init/peermessages.h>

#include <governance/peermessages.h>
#include <masternode/peermessages.h>
#include <p2p/registry.h>
#include <quelmix/peermessages.h>
#include <net/protocol.h>
#include <spork/peermessages.h>
#include <wallet/quelmixclient.h>
#include <zaplock/peermessages.h>

bool RegisterPeerMessageOwners(CPeerMessageRegistry& registry)
{
    // Every one is entered even after a refusal, so that the log names each conflict.
    bool ok = RegisterSporkMessages(registry);
    // The mixing client sees its messages first, the queue announcements before the server.
    const PeerMessageHandler mixingClient = [](const CPeerMessage& m) {
        g_quelmixClient.HandleMessage(m.pnode, m.command, m.payload, m.connman);
        return true;
    };
    ok &= registry.AddCommands("mixing client",
                               {NetMsgType::MIXSTATUSUPDATE, NetMsgType::MIXFINALTX, NetMsgType::MIXCOMPLETE}, mixingClient);
    ok &= RegisterQuelmixServerMessages(registry, mixingClient);
    ok &= RegisterMasternodeMessages(registry);
    ok &= RegisterZaplockMessages(registry);
    ok &= RegisterGovernanceMessages(registry);
    return ok;
}

/*
 * Connects the spork commands and the spork inventory to the peer-message registry, handing both
 * to g_sporkManager.
 */
#include <spork/peermessages.h>

#include <net/protocol.h>
#include <p2p/messages.h>
#include <spork/spork.h>

bool RegisterSporkMessages(CPeerMessageRegistry& registry)
{
    const char* const owner = "sporks";
    bool ok = registry.AddCommands(owner, {NetMsgType::SPORK, NetMsgType::GETSPORKS}, [](const CPeerMessage& m) {
        g_sporkManager.ProcessSpork(m.pnode, m.command, m.payload, m.connman);
        return true;
    });
    CInventoryOwner sporks;
    sporks.have = [](const CInv& inv) { return g_sporkManager.HasSpork(inv.hash); };
    sporks.serve = [](const CInv& inv, CNode* pnode, CConnman& connman) {
        CSporkMessage spork;
        // False reports that the hash is unknown and nothing was sent.
        if (!GetSporkMessageByHash(inv.hash, spork)) return false;
        SendTypedMessage(connman, pnode, 0, 0, NetMsgType::SPORK, spork);
        return true;
    };
    // The call runs even when adding the commands failed; the result is true only if both
    // succeeded.
    ok &= registry.AddInventory(owner, MSG_SPORK, sporks);
    return ok;
}

#include <init/peermessages.h>

#include <governance/peermessages.h>
#include <masternode/peermessages.h>
#include <p2p/registry.h>
#include <quelmix/peermessages.h>
#include <spork/peermessages.h>
#include <zaplock/peermessages.h>

bool RegisterPeerMessageOwners(CPeerMessageRegistry& registry)
{
    // Every one is entered even after a refusal, so that the log names each conflict.
    bool ok = RegisterSporkMessages(registry);
    ok &= RegisterQuelmixServerMessages(registry);
    ok &= RegisterMasternodeMessages(registry);
    ok &= RegisterZaplockMessages(registry);
    ok &= RegisterGovernanceMessages(registry);
    return ok;
}

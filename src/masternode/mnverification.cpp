/*
 * Hashes a verification record without its two signatures and announces it to peers under that
 * hash, so countersigning it leaves the signatures out of its identity.
 */
#include <masternode/mnverification.h>

#include <masternode/masternode.h>
#include <masternode/mnping.h>
#include <net/net.h>
#include <net/protocol.h>
#include <primitives/streams.h>

uint256 CAddressVerification::GetHash() const
{
    CHashStream ss(SER_GETHASH, MASTERNODE_PROTOCOL_VERSION);
    ss << vinVerified << vinVerifier << addr << nonce << nBlockHeight;
    return ss.GetHash();
}

void CAddressVerification::Relay(CConnman& connman) const
{
    connman.AnnounceInventory(CInv(MSG_MASTERNODE_VERIFY, GetHash()), MASTERNODE_RELAY_PROTOCOL);
}

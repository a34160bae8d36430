#include <masternode/mnverification.h>

#include <masternode/masternode.h>
#include <primitives/streams.h>

uint256 CAddressVerification::GetHash() const
{
    CHashStream ss(SER_GETHASH, MASTERNODE_PROTOCOL_VERSION);
    ss << vinVerified << vinVerifier << addr << nonce << nBlockHeight;
    return ss.GetHash();
}

#ifndef VESK_MASTERNODE_MNVERIFICATION_H
#define VESK_MASTERNODE_MNVERIFICATION_H

#include <net/netaddress.h>
#include <primitives/serialize.h>
#include <primitives/transaction.h>
#include <primitives/uint256.h>

#include <cstdint>
#include <vector>

class CConnman;

/**
 * "mnv": one masternode's proof that another answers at its announced address. The list
 * manager keeps the ones it sent and saw, and forgets them by their block height.
 */
class CAddressVerification
{
public:
    CTxIn vinVerified;
    CTxIn vinVerifier;
    CNetworkEndpoint addr;
    int32_t nonce = 0;
    int32_t nBlockHeight = 0;
    std::vector<unsigned char> vchSigVerified;
    std::vector<unsigned char> vchSigVerifier;

    CAddressVerification() = default;
    CAddressVerification(const CNetworkEndpoint& addrIn, int32_t nonceIn, int32_t nBlockHeightIn)
        : addr(addrIn), nonce(nonceIn), nBlockHeight(nBlockHeightIn) {}

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        ::Serialize(s, vinVerified);
        ::Serialize(s, vinVerifier);
        ::Serialize(s, addr);
        ::Serialize(s, nonce);
        ::Serialize(s, nBlockHeight);
        ::Serialize(s, vchSigVerified);
        ::Serialize(s, vchSigVerifier);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        ::Unserialize(s, vinVerified);
        ::Unserialize(s, vinVerifier);
        ::Unserialize(s, addr);
        ::Unserialize(s, nonce);
        ::Unserialize(s, nBlockHeight);
        ::Unserialize(s, vchSigVerified);
        ::Unserialize(s, vchSigVerifier);
    }

    /** Over everything but the two signatures. */
    uint256 GetHash() const;
    /** Announces the record to every peer of the relay protocol or newer. */
    void Relay(CConnman& connman) const;
};

/** The name the wire tables use for the same record. */
using CMasternodeVerifyRecord = CAddressVerification;

#endif // VESK_MASTERNODE_MNVERIFICATION_H

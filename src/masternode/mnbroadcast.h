#ifndef VESK_MASTERNODE_MNBROADCAST_H
#define VESK_MASTERNODE_MNBROADCAST_H

#include <key/key.h>
#include <key/pubkey.h>
#include <masternode/masternode.h>
#include <masternode/mnping.h>
#include <net/netaddress.h>
#include <primitives/serialize.h>
#include <primitives/transaction.h>
#include <primitives/uint256.h>

#include <cstdint>
#include <string>

class CConnman;

/** An entry may be replaced by a newer announcement only once its own is this old. */
static constexpr int64_t MASTERNODE_MIN_ANNOUNCE_INTERVAL = 5 * 60;

/** "mnb": a masternode's announcement of its collateral, address and keys, with a first ping. */
class CMasternodeBroadcast : public CMasternode
{
public:
    /** Answers a recovery request of the list manager: may update an entry at an unchanged time. Never sent. */
    bool fRecoveryReply = false;

    CMasternodeBroadcast() = default;
    CMasternodeBroadcast(const CNetworkEndpoint& addrNew, const COutPoint& outpoint, const CPubKey& pubKeyCollateralAddressNew,
                         const CPubKey& pubKeyMasternodeNew, int nProtocolVersionIn)
        : CMasternode(addrNew, outpoint, pubKeyCollateralAddressNew, pubKeyMasternodeNew, nProtocolVersionIn) {}
    explicit CMasternodeBroadcast(const CMasternode& mn) : CMasternode(mn) {}

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        ::Serialize(s, vin);
        ::Serialize(s, addr);
        ::Serialize(s, pubKeyCollateralAddress);
        ::Serialize(s, pubKeyMasternode);
        ::Serialize(s, vchSig);
        ::Serialize(s, sigTime);
        ::Serialize(s, nProtocolVersion);
        ::Serialize(s, lastPing);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        ::Unserialize(s, vin);
        ::Unserialize(s, addr);
        ::Unserialize(s, pubKeyCollateralAddress);
        ::Unserialize(s, pubKeyMasternode);
        ::Unserialize(s, vchSig);
        ::Unserialize(s, sigTime);
        ::Unserialize(s, nProtocolVersion);
        ::Unserialize(s, lastPing);
    }

    /** Over the input, the collateral key and the signing time. */
    uint256 GetHash() const { return GetAnnouncementHash(); }
    uint256 ComputeHash() const { return GetHash(); }
    /** Address, signing time, both key ids and the protocol, without separators. */
    std::string GetSignedText() const;

    /** From a line of the masternode configuration: service, masternode key, collateral hash and index texts. */
    static bool Create(const std::string& strService, const std::string& strKeyMasternode, const std::string& strTxHash,
                       const std::string& strOutputIndex, std::string& strErrorRet, CMasternodeBroadcast& mnbRet,
                       bool fOffline = false);
    static bool Create(const COutPoint& outpoint, const CNetworkEndpoint& service, const CKey& keyCollateralAddressNew,
                       const CPubKey& pubKeyCollateralAddressNew, const CKey& keyMasternodeNew,
                       const CPubKey& pubKeyMasternodeNew, std::string& strErrorRet, CMasternodeBroadcast& mnbRet);

    bool Sign(const CKey& keyCollateralAddress);
    bool CheckSignature(int& nBanScore) const;

    bool SimpleCheck(int& nBanScore);
    bool Update(CMasternode& mn, int& nBanScore, CConnman& connman);
    bool CheckOutpoint(int& nBanScore);
    /** Whether the announced collateral output pays the collateral key, 1000 VESK locked more than 5 months. */
    bool IsCollateralOwnedByKey() const;

    void Relay(CConnman& connman) const;

    /** Main takes only its own P2P port; every other network refuses that one. */
    static bool IsPortAllowed(uint16_t nPort);
};

#endif // VESK_MASTERNODE_MNBROADCAST_H

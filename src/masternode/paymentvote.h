#ifndef VESK_MASTERNODE_PAYMENTVOTE_H
#define VESK_MASTERNODE_PAYMENTVOTE_H

// A masternode's signed statement of which script is to receive the masternode payment of one
// block height ("mnw", inventory type 7).

#include <key/pubkey.h>
#include <primitives/script.h>
#include <primitives/serialize.h>
#include <primitives/transaction.h>
#include <primitives/uint256.h>

#include <cstdint>
#include <string>
#include <vector>

class CConnman;
class CNode;

/** The older and the newer minimum protocol of payment voters. */
static constexpr int MIN_PAYMENT_PROTO_OLD = 70206;
static constexpr int MIN_PAYMENT_PROTO_NEW = 70210;
/** The number of top-ranked masternodes that vote for a height. */
static constexpr int MN_PAYMENT_VOTERS = 10;

/** Minimum protocol of payment voters: 70210 while the updated-nodes spork is active, else 70206. */
int GetMinPaymentProtocol();

class CMasternodePaymentVote
{
public:
    CTxIn vinVoter;
    int32_t nBlockHeight = 0;
    CScript payee;
    std::vector<unsigned char> vchSig;

    CMasternodePaymentVote() = default;
    CMasternodePaymentVote(const CTxIn& vinVoterIn, int32_t nBlockHeightIn, const CScript& payeeIn)
        : vinVoter(vinVoterIn), nBlockHeight(nBlockHeightIn), payee(payeeIn)
    {
    }

    SERIALIZE_METHODS(CMasternodePaymentVote, obj) { READWRITE(obj.vinVoter, obj.nBlockHeight, obj.payee, obj.vchSig); }

    /** Covers the payee, the height and the voter's outpoint only: not the signature, script or sequence. */
    uint256 GetHash() const;
    /** The text that is signed: outpoint "txid-n", the height, the payee's assembly, no separators. */
    std::string GetSignedText() const;

    /** Signs with the local masternode's key and checks the result against its public key. */
    bool Sign();
    /** nBanScore is 20 for a bad signature on a future height once the list is synced, else 0. */
    bool CheckSignature(const CPubKey& pubKeyMasternode, int nReferenceHeight, int& nBanScore) const;
    /** Voter known, recent enough protocol and ranked among the voters of the height. */
    bool IsValid(CNode* pnode, int nReferenceHeight, std::string& strError, CConnman& connman) const;
    void Relay(CConnman& connman) const;

    bool HasSignature() const { return !vchSig.empty(); }
    void DropSignature() { vchSig.clear(); }

    std::string ToString() const;
};

#endif // VESK_MASTERNODE_PAYMENTVOTE_H

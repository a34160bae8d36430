/*
 * Builds, signs, checks and announces one masternode's vote for the payee of a block height.
 * IsValid judges the voter's standing (listed, protocol, rank) and CheckSignature judges the key;
 * neither calls the other, so accepting a vote takes both. The masternode list, sporks and sync
 * state are read through payhooks at each call, so the same vote can fail now and pass later.
 */
#include <masternode/paymentvote.h>

#include <key/messagesigner.h>
#include <masternode/paymenthooks.h>
#include <net/net.h>
#include <net/protocol.h>
#include <node/chainstate.h>
#include <p2p/peerstate.h>
#include <primitives/streams.h>
#include <script/core_io.h>
#include <util/logging.h>
#include <util/sync.h>

int GetMinPaymentProtocol()
{
    return payhooks::IsSporkActive(PaymentSpork::PayUpdatedNodes) ? MIN_PAYMENT_PROTO_NEW : MIN_PAYMENT_PROTO_OLD;
}

uint256 CMasternodePaymentVote::GetHash() const
{
    // The stream version is a constant, not GetMinPaymentProtocol(), so a spork change cannot
    // alter a vote's hash. Two votes by one voter for one height hash differently if their payees
    // differ.
    CHashStream ss(SER_GETHASH, MIN_PAYMENT_PROTO_NEW);
    ss << payee << nBlockHeight << vinVoter.prevout;
    return ss.GetHash();
}

std::string CMasternodePaymentVote::GetSignedText() const
{
    // Sign and CheckSignature both build their text here; any change in format makes existing
    // signatures fail.
    return vinVoter.prevout.ToHashIndexString() + std::to_string(nBlockHeight) + ScriptToAsmText(payee, false);
}

bool CMasternodePaymentVote::Sign()
{
    CKey key;
    CPubKey pubKey;
    const std::string strMessage = GetSignedText();
    if (!payhooks::GetLocalMasternodeKeys(key, pubKey) || !CMessageSignature::SignMessage(strMessage, vchSig, key)) {
        WriteDebugLog("CMasternodePaymentVote::Sign -- SignMessage() failed\n");
        return false;
    }
    std::string strError;
    // Catches a key pair that does not match. vchSig is not cleared on this failure, so go by the
    // return value, not by HasSignature().
    if (!CMessageSignature::VerifyMessage(pubKey, vchSig, strMessage, strError)) {
        WriteDebugLog(FormatToString("CMasternodePaymentVote::Sign -- VerifyMessage() failed, error: %s\n", strError));
        return false;
    }
    return true;
}

bool CMasternodePaymentVote::CheckSignature(const CPubKey& pubKeyMasternode, int nReferenceHeight, int& nBanScore) const
{
    // Reset first, so success and excused failures both answer 0. With the list synced and
    // nReferenceHeight 1000, a bad signature scores 20 for height 1001 but 0 for 1000.
    nBanScore = 0;
    std::string strError;
    if (CMessageSignature::VerifyMessage(pubKeyMasternode, vchSig, GetSignedText(), strError)) return true;
    // A bad signature on a past or current height may come from an honest peer that relays an
    // old vote of a masternode whose key has since changed.
    if (payhooks::IsMasternodeListSynced() && nBlockHeight > nReferenceHeight) nBanScore = 20;
    return LogError("CMasternodePaymentVote::CheckSignature -- Got bad Masternode payment signature, masternode=%s, error: %s",
                    vinVoter.prevout.ToHashIndexString(), strError);
}

bool CMasternodePaymentVote::IsValid(CNode* pnode, int nReferenceHeight, std::string& strError, CConnman& connman) const
{
    CPaymentMasternodeInfo info;
    if (!payhooks::LookupMasternode(vinVoter.prevout, info)) {
        strError = FormatToString("Unknown Masternode: prevout=%s", vinVoter.prevout.ToHashIndexString());
        // Until the list is synced, an unknown voter may simply not have arrived yet, so nothing
        // is requested.
        if (payhooks::IsMasternodeListSynced()) payhooks::AskForMasternode(pnode, vinVoter.prevout, connman);
        return false;
    }

    // Votes on past heights are held only to the older protocol.
    const int nMinRequiredProtocol =
        nBlockHeight >= nReferenceHeight ? GetMinPaymentProtocol() : MIN_PAYMENT_PROTO_OLD;
    // With the spork active and nReferenceHeight 1000, a vote for 1000 needs 70210 and one for 999
    // only 70206.
    if (info.nProtocolVersion < nMinRequiredProtocol) {
        strError = FormatToString("Masternode protocol is too old: nProtocolVersion=%d, nMinRequiredProtocol=%d",
                                  info.nProtocolVersion, nMinRequiredProtocol);
        return false;
    }

    // Only masternodes check the rank of votes on past heights.
    if (!fRunAsMasternode && nBlockHeight < nReferenceHeight) return true;

    int nRank = -1;
    // The rank is taken 101 blocks below the voted height: a vote for 1000 uses 899. Failure here
    // is only logged; strError stays as it was.
    if (!payhooks::GetMasternodeRank(vinVoter.prevout, nRank, nBlockHeight - 101, nMinRequiredProtocol)) {
        LogPrintCategory("mnpayments", "CMasternodePaymentVote::IsValid -- Can't calculate rank for masternode %s\n",
                         vinVoter.prevout.ToHashIndexString());
        return false;
    }
    // Ranks up to 10 pass, 11 to 20 are refused without penalty, and from 21 a future vote can
    // also cost the peer 20 points.
    if (nRank > MN_PAYMENT_VOTERS) {
        strError = FormatToString("Masternode is not in the top %d (%d)", MN_PAYMENT_VOTERS, nRank);
        // Far outside the voters and for a future height: this is no stale vote.
        if (nRank > MN_PAYMENT_VOTERS * 2 && nBlockHeight > nReferenceHeight) {
            strError = FormatToString("Masternode is not in the top %d (%d)", MN_PAYMENT_VOTERS * 2, nRank);
            WriteDebugLog(FormatToString("CMasternodePaymentVote::IsValid -- Error: %s\n", strError));
            if (pnode && payhooks::IsFeeDeploymentLockedIn()) {
                LockGuard<RecursiveMutex> lock(g_chainLock);
                Misbehaving(pnode->nPeerId, 20);
            }
        }
        return false;
    }
    return true;
}

void CMasternodePaymentVote::Relay(CConnman& connman) const
{
    if (!payhooks::IsSynced()) {
        LogPrintCategory("mnpayments", "CMasternodePayments::Relay -- won't relay until fully synced\n");
        return;
    }
    const CInv inv(MSG_MASTERNODE_PAYMENT_VOTE, GetHash());
    // Before the deployment locks in, the minimum is 70210 whatever the spork says; afterwards it
    // follows the spork and may drop to 70206.
    const int nMinProtocol = payhooks::IsFeeDeploymentLockedIn() ? GetMinPaymentProtocol() : MIN_PAYMENT_PROTO_NEW;
    connman.AnnounceInventory(inv, nMinProtocol);
}

std::string CMasternodePaymentVote::ToString() const
{
    // Prints the signature's size, not its bytes; 0 marks an unsigned vote.
    return vinVoter.prevout.ToHashIndexString() + ", " + std::to_string(nBlockHeight) + ", " + ScriptToAsmText(payee, false) +
           ", " + std::to_string(vchSig.size());
}

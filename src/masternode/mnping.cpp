/*
 * Builds, signs, checks and relays the pings by which a masternode shows it is alive. A ping is
 * first constructed for a collateral, which fixes the block it names, and then signed, which sets
 * the final signing time. On the receiving side the time and block are checked without a list
 * entry, while the signature check needs the masternode's public key from the caller. The
 * inventory hash and the signed text cover different fields, so a matching hash does not prove a
 * matching signature.
 */
#include <masternode/mnping.h>

#include <consensus/chain.h>
#include <key/messagesigner.h>
#include <masternode/mnhooks.h>
#include <net/net.h>
#include <net/protocol.h>
#include <node/chainstate.h>
#include <primitives/streams.h>
#include <util/logging.h>
#include <util/timedata.h>
#include <util/tinyformat.h>

CMasternodePing::CMasternodePing(const COutPoint& outpoint)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    // At height 100 the ping names block 88, and at height 12 the genesis block. On a shorter
    // chain the fields keep their defaults and IsEmpty() is true.
    if (chainActive.Tip() == nullptr || chainActive.Height() < MASTERNODE_PING_BLOCK_DEPTH) return;
    vin = CTxIn(outpoint);
    blockHash = chainActive[chainActive.Height() - MASTERNODE_PING_BLOCK_DEPTH]->GetBlockHash();
    sigTime = GetAdjustedTime();
}

uint256 CMasternodePing::GetHash() const
{
    CHashStream ss(SER_GETHASH, MASTERNODE_RELAY_PROTOCOL);
    // Pings with the same input and time share this hash even when their block or signature
    // differs.
    ss << vin << sigTime;
    return ss.GetHash();
}

std::string CMasternodePing::GetSignedText() const
{
    return vin.ToString() + blockHash.ToString() + FormatToString("%d", sigTime);
}

// Equality compares only input and block hash, so a signing time alone does not make a ping
// non-empty.
bool CMasternodePing::IsEmpty() const { return *this == CMasternodePing(); }

bool CMasternodePing::Sign(const CKey& keyMasternode, const CPubKey& pubKeyMasternode)
{
    // The time is part of the signed text, so it must be set before the text is built.
    sigTime = GetAdjustedTime();
    const std::string strMessage = GetSignedText();
    if (!CMessageSignature::SignMessage(strMessage, vchSig, keyMasternode)) {
        LogPrintCategory(nullptr, "CMasternodePing::Sign -- SignMessage() failed\n");
        return false;
    }
    std::string strError;
    // Checking our own signature catches a public key that does not belong to the private key.
    if (!CMessageSignature::VerifyMessage(pubKeyMasternode, vchSig, strMessage, strError)) {
        LogPrintCategory(nullptr, "CMasternodePing::Sign -- VerifyMessage() failed, error: %s\n", strError);
        return false;
    }
    return true;
}

bool CMasternodePing::CheckSignature(const CPubKey& pubKeyMasternode, int& nBanScore) const
{
    nBanScore = 0;
    std::string strError;
    if (!CMessageSignature::VerifyMessage(pubKeyMasternode, vchSig, GetSignedText(), strError)) {
        LogPrintCategory(nullptr, "CMasternodePing::CheckSignature -- Got bad Masternode ping signature, masternode=%s, error: %s\n",
                         vin.prevout.ToHashIndexString(), strError);
        nBanScore = 33;
        return false;
    }
    return true;
}

bool CMasternodePing::CheckSignTime(int& nBanScore) const
{
    nBanScore = 0;
    // At adjusted time 10000 a signing time of 13600 passes and 13601 is refused.
    if (sigTime > GetAdjustedTime() + MASTERNODE_MAX_FUTURE_SECONDS) {
        LogPrintCategory(nullptr, "CMasternodePing::SimpleCheck -- Signature rejected, too far into the future, masternode=%s\n",
                         vin.prevout.ToHashIndexString());
        nBanScore = 1;
        return false;
    }
    return true;
}

bool CMasternodePing::SimpleCheck(int& nBanScore) const
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    return SimpleCheckLocked(nBanScore);
}

bool CMasternodePing::SimpleCheckLocked(int& nBanScore) const
{
    if (!CheckSignTime(nBanScore)) return false;
    const std::string strOutpoint = vin.prevout.ToHashIndexString();
    // An unknown block fails the ping but leaves the ban score at zero, as our own chain may
    // simply lag behind.
    if (mapBlockIndex.find(blockHash) == mapBlockIndex.end()) {
        LogPrintCategory("masternode",
                         "CMasternodePing::SimpleCheck -- Masternode ping is invalid, unknown block hash: masternode=%s blockHash=%s\n",
                         strOutpoint, blockHash.ToString());
        return false;
    }
    LogPrintCategory("masternode", "CMasternodePing::SimpleCheck -- Masternode ping verified: masternode=%s  blockHash=%s  sigTime=%d\n",
                     strOutpoint, blockHash.ToString(), sigTime);
    return true;
}

void CMasternodePing::Relay(CConnman& connman) const
{
    if (!mnhooks::IsSyncFinished()) {
        LogPrintCategory("masternode", "CMasternodePing::Relay -- won't relay until fully synced\n");
        return;
    }
    connman.AnnounceInventory(CInv(MSG_MASTERNODE_PING, GetHash()), MASTERNODE_RELAY_PROTOCOL);
}

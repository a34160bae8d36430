#include <masternode/mnbroadcast.h>

#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <consensus/subsidy.h>
#include <key/base58.h>
#include <key/messagesigner.h>
#include <masternode/mnhooks.h>
#include <net/net.h>
#include <net/netbase.h>
#include <net/protocol.h>
#include <node/txlookup.h>
#include <node/chainstate.h>
#include <primitives/transaction.h>
#include <script/standard.h>
#include <util/logging.h>
#include <util/strencodings.h>
#include <util/timedata.h>
#include <util/tinyformat.h>

#include <cstdlib>
#include <limits>

namespace {

int MainNetworkPort() { return Params("main").GetDefaultPort(); }

bool IsOwnMasternodeKey(const CPubKey& pubKeyMasternode)
{
    COutPoint outpoint;
    CPubKey pubKeyLocal;
    return mnhooks::GetLocalMasternode(outpoint, pubKeyLocal) && pubKeyLocal == pubKeyMasternode;
}

/** The port rule as the error text of Create; empty when the port may be used. */
std::string PortError(uint16_t nPort, const std::string& strService)
{
    if (CMasternodeBroadcast::IsPortAllowed(nPort)) return std::string();
    if (Params().NetworkName() == "main") {
        return FormatToString("Invalid port %u for masternode %s, only %d is supported on mainnet.", nPort, strService,
                              MainNetworkPort());
    }
    return FormatToString("Invalid port %u for masternode %s, %d is the only supported on mainnet.", nPort, strService,
                          MainNetworkPort());
}

} // namespace

// ---- The entry's side of an announcement ---------------------------------------------------
// Defined here: they read the announcement, whose header includes the entry's.

CMasternode::CMasternode(const CMasternodeBroadcast& mnb) : CMasternode()
{
    nState = mnb.nState;
    nProtocolVersion = mnb.nProtocolVersion;
    sigTime = mnb.sigTime;
    vin = CTxIn(mnb.vin.prevout);
    addr = mnb.addr;
    pubKeyCollateralAddress = mnb.pubKeyCollateralAddress;
    pubKeyMasternode = mnb.pubKeyMasternode;
    lastPing = mnb.lastPing;
    vchSig = mnb.vchSig;
    nTimeLastWatchdogVote = mnb.sigTime;
}

bool CMasternode::UpdateFromNewBroadcast(CMasternodeBroadcast& mnb, CConnman& connman)
{
    if (mnb.sigTime <= sigTime && !mnb.fRecoveryReply) return false;

    pubKeyMasternode = mnb.pubKeyMasternode;
    sigTime = mnb.sigTime;
    vchSig = mnb.vchSig;
    nProtocolVersion = mnb.nProtocolVersion;
    addr = mnb.addr;
    nPoSeScore = 0;
    nBannedTillHeight = 0;
    nLastCheckedTime = 0;

    int nDos = 0;
    if (mnb.lastPing.IsEmpty() || mnb.lastPing.CheckAndUpdate(this, true, nDos, connman)) {
        lastPing = mnb.lastPing;
        mnhooks::AddSeenPing(lastPing.GetHash(), lastPing);
    }

    if (IsOwnMasternodeKey(pubKeyMasternode)) {
        nPoSeScore = -POSE_BAN_SCORE;
        if (nProtocolVersion != MASTERNODE_PROTOCOL_VERSION) {
            LogPrintCategory(nullptr,
                             "CMasternode::UpdateFromNewBroadcast -- wrong PROTOCOL_VERSION, re-activate your MN: message nProtocolVersion=%d  PROTOCOL_VERSION=%d\n",
                             nProtocolVersion, MASTERNODE_PROTOCOL_VERSION);
            return false;
        }
        mnhooks::ManageLocalMasternode(connman);
    }
    return true;
}

// ---- Text, signature, port -------------------------------------------------------------------

std::string CMasternodeBroadcast::GetSignedText() const
{
    return addr.ToString(false) + FormatToString("%d", sigTime) + pubKeyCollateralAddress.GetID().ToString() +
           pubKeyMasternode.GetID().ToString() + FormatToString("%d", nProtocolVersion);
}

bool CMasternodeBroadcast::IsPortAllowed(uint16_t nPort)
{
    const bool fMain = Params().NetworkName() == "main";
    return fMain ? nPort == MainNetworkPort() : nPort != MainNetworkPort();
}

bool CMasternodeBroadcast::Sign(const CKey& keyCollateralAddress)
{
    sigTime = GetAdjustedTime();
    const std::string strMessage = GetSignedText();
    if (!CMessageSignature::SignMessage(strMessage, vchSig, keyCollateralAddress)) {
        LogPrintCategory(nullptr, "CMasternodeBroadcast::Sign -- SignMessage() failed\n");
        return false;
    }
    std::string strError;
    if (!CMessageSignature::VerifyMessage(pubKeyCollateralAddress, vchSig, strMessage, strError)) {
        LogPrintCategory(nullptr, "CMasternodeBroadcast::Sign -- VerifyMessage() failed, error: %s\n", strError);
        return false;
    }
    return true;
}

bool CMasternodeBroadcast::CheckSignature(int& nBanScore) const
{
    nBanScore = 0;
    const std::string strMessage = GetSignedText();
    LogPrintCategory("masternode",
                     "CMasternodeBroadcast::CheckSignature -- strMessage: %s  pubKeyCollateralAddress address: %s  sig: %s\n",
                     strMessage, CBase58Address(CTxDestination(pubKeyCollateralAddress.GetID())).ToString(),
                     EncodeBase64Bytes(vchSig.data(), vchSig.size()));
    std::string strError;
    if (!CMessageSignature::VerifyMessage(pubKeyCollateralAddress, vchSig, strMessage, strError)) {
        LogPrintCategory(nullptr, "CMasternodeBroadcast::CheckSignature -- Got bad Masternode announce signature, error: %s\n",
                         strError);
        nBanScore = 100;
        return false;
    }
    return true;
}

// ---- Create ----------------------------------------------------------------------------------

bool CMasternodeBroadcast::Create(const std::string& strService, const std::string& strKeyMasternode,
                                  const std::string& strTxHash, const std::string& strOutputIndex, std::string& strErrorRet,
                                  CMasternodeBroadcast& mnbRet, bool fOffline)
{
    auto fail = [&](const std::string& strError) {
        strErrorRet = strError;
        LogPrintCategory(nullptr, "CMasternodeBroadcast::Create -- %s\n", strErrorRet);
        return false;
    };

    if (!fOffline && !mnhooks::IsSyncFinished()) {
        return fail("Sync in progress. Must wait until sync is complete to start Masternode");
    }

    CKey keyMasternodeNew;
    CPubKey pubKeyMasternodeNew;
    if (!CMessageSignature::GetKeysFromSecret(strKeyMasternode, keyMasternodeNew, pubKeyMasternodeNew)) {
        return fail("Invalid masternode key");
    }

    // Only the wallet knows the collateral's key; without one there is nothing to look in.
    if (!mnhooks::HasCollateralSource()) {
        return fail(FormatToString("No wallet is loaded to find outpoint %s:%s for masternode %s", strTxHash, strOutputIndex,
                                   strService));
    }
    COutPoint outpoint;
    CPubKey pubKeyCollateralAddressNew;
    CKey keyCollateralAddressNew;
    if (!mnhooks::FindCollateral(strTxHash, strOutputIndex, outpoint, pubKeyCollateralAddressNew, keyCollateralAddressNew)) {
        return fail(FormatToString("Could not allocate outpoint %s:%s for masternode %s", strTxHash, strOutputIndex, strService));
    }

    CNetworkEndpoint service;
    if (!ResolveEndpoint(strService, service, 0, false)) {
        return fail(FormatToString("Invalid address %s for masternode.", strService));
    }
    const std::string strPortError = PortError(service.GetPortNumber(), strService);
    if (!strPortError.empty()) return fail(strPortError);

    return Create(outpoint, service, keyCollateralAddressNew, pubKeyCollateralAddressNew, keyMasternodeNew,
                  pubKeyMasternodeNew, strErrorRet, mnbRet);
}

bool CMasternodeBroadcast::Create(const COutPoint& outpoint, const CNetworkEndpoint& service, const CKey& keyCollateralAddressNew,
                                  const CPubKey& pubKeyCollateralAddressNew, const CKey& keyMasternodeNew,
                                  const CPubKey& pubKeyMasternodeNew, std::string& strErrorRet, CMasternodeBroadcast& mnbRet)
{
    auto fail = [&](const std::string& strError) {
        strErrorRet = strError;
        LogPrintCategory(nullptr, "CMasternodeBroadcast::Create -- %s\n", strErrorRet);
        mnbRet = CMasternodeBroadcast();
        return false;
    };

    // The collateral and the ping's block are not to be trusted while blocks are replayed.
    if (fImporting || g_fReindexing) {
        return fail("Blocks are being imported or reindexed; start the masternode once that has finished");
    }

    LogPrintCategory("masternode", "CMasternodeBroadcast::Create -- pubKeyCollateralAddressNew = %s, pubKeyMasternodeNew.GetID() = %s\n",
                     CBase58Address(CTxDestination(pubKeyCollateralAddressNew.GetID())).ToString(),
                     pubKeyMasternodeNew.GetID().ToString());

    const std::string strOutpoint = outpoint.ToHashIndexString();
    CMasternodePing mnp(outpoint);
    if (!mnp.Sign(keyMasternodeNew, pubKeyMasternodeNew)) {
        return fail(FormatToString("Failed to sign ping, masternode=%s", strOutpoint));
    }

    mnbRet = CMasternodeBroadcast(service, outpoint, pubKeyCollateralAddressNew, pubKeyMasternodeNew,
                                  MASTERNODE_PROTOCOL_VERSION);
    if (!mnbRet.IsUsableAddress()) {
        return fail(FormatToString("Invalid IP address, masternode=%s", strOutpoint));
    }

    mnbRet.lastPing = mnp;
    if (!mnbRet.Sign(keyCollateralAddressNew)) {
        return fail(FormatToString("Failed to sign broadcast, masternode=%s", strOutpoint));
    }
    return true;
}

// ---- Checks ------------------------------------------------------------------------------------

bool CMasternodeBroadcast::SimpleCheck(int& nBanScore)
{
    nBanScore = 0;
    const std::string strOutpoint = vin.prevout.ToHashIndexString();

    if (!IsUsableAddress()) {
        LogPrintCategory(nullptr, "CMasternodeBroadcast::SimpleCheck -- Invalid addr, rejected: masternode=%s  addr=%s\n",
                         strOutpoint, addr.ToString());
        return false;
    }

    if (sigTime > GetAdjustedTime() + MASTERNODE_MAX_FUTURE_SECONDS) {
        LogPrintCategory(nullptr, "CMasternodeBroadcast::SimpleCheck -- Signature rejected, too far into the future: masternode=%s\n",
                         strOutpoint);
        nBanScore = 1;
        return false;
    }

    // An unusable first ping leaves the announcement acceptable, but expired.
    if (lastPing.IsEmpty() || !lastPing.SimpleCheck(nBanScore)) nState = MASTERNODE_EXPIRED;

    if (nProtocolVersion < mnhooks::MinPaymentProtocol()) {
        LogPrintCategory(nullptr, "CMasternodeBroadcast::SimpleCheck -- ignoring outdated Masternode: masternode=%s  nProtocolVersion=%d\n",
                         strOutpoint, nProtocolVersion);
        return false;
    }

    if (!vin.scriptSig.empty()) {
        LogPrintCategory(nullptr, "CMasternodeBroadcast::SimpleCheck -- Ignore Not Empty ScriptSig %s\n", vin.ToString());
        nBanScore = 100;
        return false;
    }

    if (!IsPortAllowed(addr.GetPortNumber())) return false;
    return true;
}

bool CMasternodeBroadcast::Update(CMasternode& mn, int& nBanScore, CConnman& connman)
{
    nBanScore = 0;
    const std::string strOutpoint = vin.prevout.ToHashIndexString();

    if (mn.sigTime == sigTime && !fRecoveryReply) return false;

    if (mn.sigTime > sigTime) {
        LogPrintCategory(nullptr, "CMasternodeBroadcast::Update -- Bad sigTime %d (existing broadcast is at %d) for Masternode %s %s\n",
                         sigTime, mn.sigTime, strOutpoint, addr.ToString());
        return false;
    }

    mn.Check();
    if (mn.nState == MASTERNODE_POSE_BAN) {
        LogPrintCategory(nullptr, "CMasternodeBroadcast::Update -- Banned by PoSe, masternode=%s\n", strOutpoint);
        return false;
    }

    if (mn.pubKeyCollateralAddress != pubKeyCollateralAddress) {
        LogPrintCategory(nullptr, "CMasternodeBroadcast::Update -- Got mismatched pubKeyCollateralAddress and vin\n");
        nBanScore = 33;
        return false;
    }

    if (!CheckSignature(nBanScore)) {
        LogPrintCategory(nullptr, "CMasternodeBroadcast::Update -- CheckSignature() failed, masternode=%s\n", strOutpoint);
        return false;
    }

    if (MasternodeSecondsBetween(mn.sigTime, GetAdjustedTime()) >= MASTERNODE_MIN_ANNOUNCE_INTERVAL || IsOwnMasternodeKey(pubKeyMasternode)) {
        LogPrintCategory(nullptr, "CMasternodeBroadcast::Update -- Got UPDATED Masternode entry: addr=%s\n", addr.ToString());
        if (mn.UpdateFromNewBroadcast(*this, connman)) {
            mn.Check();
            Relay(connman);
        }
        mnhooks::BumpSyncActivity("CMasternodeBroadcast::Update");
    }
    return true;
}

bool CMasternodeBroadcast::CheckOutpoint(int& nBanScore)
{
    nBanScore = 0;
    const std::string strOutpoint = vin.prevout.ToHashIndexString();

    COutPoint outpointLocal;
    CPubKey pubKeyLocal;
    if (mnhooks::GetLocalMasternode(outpointLocal, pubKeyLocal) && vin.prevout == outpointLocal && pubKeyMasternode == pubKeyLocal) {
        return false;
    }

    if (!CheckSignature(nBanScore)) {
        LogPrintCategory(nullptr, "CMasternodeBroadcast::CheckOutpoint -- CheckSignature() failed, masternode=%s\n", strOutpoint);
        return false;
    }

    const uint256 hash = GetHash();
    const ConsensusParams& consensus = Params().GetConsensus();
    {
        if (!g_chainLock.try_lock()) {
            LogPrintCategory("masternode", "CMasternodeBroadcast::CheckOutpoint -- Failed to aquire lock, addr=%s", addr.ToString());
            mnhooks::ForgetSeenAnnouncement(hash);
            return false;
        }
        int nHeight = 0;
        const CollateralCheckResult result = CheckCollateralOutput(vin.prevout, nHeight);
        if (result != CollateralCheckResult::Ok) {
            g_chainLock.unlock();
            if (result == CollateralCheckResult::NotFound) {
                LogPrintCategory("masternode", "CMasternodeBroadcast::CheckOutpoint -- Failed to find Masternode UTXO, masternode=%s\n",
                                 strOutpoint);
            } else if (result == CollateralCheckResult::WrongAmount) {
                LogPrintCategory("masternode",
                                 "CMasternodeBroadcast::CheckOutpoint -- Masternode UTXO should have 1000 VESK, masternode=%s\n",
                                 strOutpoint);
            } else {
                LogPrintCategory("masternode",
                                 "CMasternodeBroadcast::CheckOutpoint -- Masternode UTXO should be locked 6 months at least, masternode=%s\n",
                                 strOutpoint);
            }
            return false;
        }
        const int nMinConfirmations = GetMasternodeMinConfirmations(nHeight, consensus);
        if (chainActive.Height() - nHeight + 1 < nMinConfirmations) {
            g_chainLock.unlock();
            LogPrintCategory(nullptr,
                             "CMasternodeBroadcast::CheckOutpoint -- Masternode UTXO must have at least %d confirmations, masternode=%s\n",
                             nMinConfirmations, strOutpoint);
            // Processed anew when it arrives again, once the collateral is deeper.
            mnhooks::ForgetSeenAnnouncement(hash);
            return false;
        }
        hashCollateralConfirmedBlock = chainActive[nHeight + nMinConfirmations - 1]->GetBlockHash();
        g_chainLock.unlock();
    }
    LogPrintCategory("masternode", "CMasternodeBroadcast::CheckOutpoint -- Masternode UTXO verified\n");

    if (!IsCollateralOwnedByKey()) {
        LogPrintCategory(nullptr, "CMasternodeMan::CheckOutpoint -- Got mismatched pubKeyCollateralAddress and vin\n");
        nBanScore = 33;
        return false;
    }

    CTransaction tx;
    uint256 hashBlock;
    if (GetTransaction(vin.prevout.hash, tx, consensus, hashBlock, true)) {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        const BlockMap::const_iterator it = mapBlockIndex.find(hashBlock);
        if (it != mapBlockIndex.end() && it->second) {
            const int nBlockHeight = it->second->nHeight;
            const int nMinConfirmations = GetMasternodeMinConfirmations(nBlockHeight, consensus);
            const CBlockIndex* pConfirmation = chainActive[nBlockHeight + nMinConfirmations - 1];
            if (pConfirmation == nullptr) {
                // The collateral's block is not (or no longer) deep enough in the active chain.
                LogPrintCategory(nullptr,
                                 "CMasternodeBroadcast::CheckOutpoint -- No active block at the confirmation height %d, masternode=%s\n",
                                 nBlockHeight + nMinConfirmations - 1, strOutpoint);
                mnhooks::ForgetSeenAnnouncement(hash);
                return false;
            }
            if (sigTime < pConfirmation->GetBlockTime()) {
                LogPrintCategory(nullptr,
                                 "CMasternodeBroadcast::CheckOutpoint -- Bad sigTime %d (%d conf block is at %d) for Masternode %s %s\n",
                                 sigTime, nMinConfirmations, pConfirmation->GetBlockTime(), strOutpoint, addr.ToString());
                return false;
            }
        }
    }
    return true;
}

bool CMasternodeBroadcast::IsCollateralOwnedByKey() const
{
    CTransaction tx;
    uint256 hashBlock;
    if (!GetTransaction(vin.prevout.hash, tx, Params().GetConsensus(), hashBlock, true)) return false;
    if (vin.prevout.n >= tx.vout.size()) return false;

    int nTxHeight = -1;
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        const BlockMap::const_iterator it = mapBlockIndex.find(hashBlock);
        if (it != mapBlockIndex.end() && it->second) nTxHeight = it->second->nHeight;
    }
    if (nTxHeight < 0) nTxHeight = GetUnspentHeight(vin.prevout);
    if (nTxHeight < 0) return false;

    // Only the announced output counts: another 1000-coin output of the same transaction is no
    // evidence that this one belongs to the key.
    const CTxOut& out = tx.vout[vin.prevout.n];
    const CScript payee = BuildScriptForDestination(pubKeyCollateralAddress.GetID());
    return out.nValue == MASTERNODE_COLLATERAL_AMOUNT && out.scriptPubKey == payee &&
           CheckCollateralLock(nTxHeight, out, tx.nVersion) == CollateralCheckResult::Ok;
}

void CMasternodeBroadcast::Relay(CConnman& connman) const
{
    if (!mnhooks::IsSyncFinished()) {
        LogPrintCategory("masternode", "CMasternodeBroadcast::Relay -- won't relay until fully synced\n");
        return;
    }
    connman.AnnounceInventory(CInv(MSG_MASTERNODE_ANNOUNCE, GetHash()), MASTERNODE_RELAY_PROTOCOL);
}

// The wallet's side of masternodes and governance: the collateral that starts a masternode, the
// fee transaction of a governance object, and the answers the local masternode asks of the wallet.

#include <wallet/walletmasternode.h>

#include <masternode/activemn.h>
#include <masternode/mnhooks.h>
#include <node/chainstate.h>
#include <script/standard.h>
#include <util/logging.h>
#include <wallet/coincontrol.h>
#include <wallet/wallet.h>

#include <cstdlib>
#include <variant>
#include <vector>

namespace {

bool ImportingOrReindexing() { return fImporting.load() || g_fReindexing.load(); }

} // namespace

bool CWallet::GetMasternodeOutpointAndKeys(COutPoint& outpointRet, CPubKey& pubKeyRet, CKey& keyRet,
                                           const std::string& strTxHash, const std::string& strOutputIndex) const
{
    if (ImportingOrReindexing()) return false;

    std::vector<COutput> vPossibleCoins;
    CollectAvailableCoins(vPossibleCoins, true, nullptr, false, ONLY_1000);
    if (vPossibleCoins.empty()) {
        LogPrintCategory(nullptr, "CWallet::GetMasternodeOutpointAndKeys -- Could not locate any valid masternode vin\n");
        return false;
    }
    if (strTxHash.empty()) return GetOutpointAndKeysFromOutput(vPossibleCoins[0], outpointRet, pubKeyRet, keyRet);

    const uint256 txHash = uint256S(strTxHash);
    // Like the operator's file, a non-numeric index reads as 0.
    const int nOutputIndex = std::atoi(strOutputIndex.c_str());
    for (const COutput& out : vPossibleCoins) {
        if (out.tx->GetHash() == txHash && out.i == nOutputIndex) {
            return GetOutpointAndKeysFromOutput(out, outpointRet, pubKeyRet, keyRet);
        }
    }
    LogPrintCategory(nullptr, "CWallet::GetMasternodeOutpointAndKeys -- Could not locate specified masternode vin\n");
    return false;
}

bool CWallet::GetOutpointAndKeysFromOutput(const COutput& out, COutPoint& outpointRet, CPubKey& pubKeyRet,
                                           CKey& keyRet) const
{
    if (ImportingOrReindexing()) return false;

    outpointRet = COutPoint(out.tx->GetHash(), static_cast<uint32_t>(out.i));
    const CScript& script = out.tx->tx.vout[out.i].scriptPubKey;
    CTxDestination dest;
    const CKeyID* keyId = ExtractScriptDestination(script, dest) ? std::get_if<CKeyID>(&dest) : nullptr;
    if (keyId == nullptr) {
        LogPrintCategory(nullptr, "CWallet::GetOutpointAndKeysFromOutput -- Address does not refer to a key\n");
        return false;
    }
    if (!GetKey(*keyId, keyRet)) {
        LogPrintCategory(nullptr, "CWallet::GetOutpointAndKeysFromOutput -- Private key for address is not known\n");
        return false;
    }
    pubKeyRet = keyRet.DerivePubKey();
    return true;
}

bool CWallet::GetBudgetSystemCollateralTX(CWalletTx& wtxRet, const uint256& hash, CAmount amount, bool fInstantLock)
{
    const CScript scriptChange = CScript() << OP_RETURN << std::vector<unsigned char>(hash.begin(), hash.end());
    const std::vector<CTxRecipient> vecSend{CTxRecipient(scriptChange, amount, false)};

    // Its own change key: kept once the transaction is built, so a later failure does not hand it out twice.
    CReserveKey reservekey(this);
    CAmount nFeeRet = 0;
    int nChangePosRet = -1;
    std::string strFail;
    if (!CreateTransaction(vecSend, wtxRet, reservekey, nFeeRet, nChangePosRet, strFail, nullptr, true,
                           ONLY_NOT1000IFMN, fInstantLock)) {
        LogPrintCategory(nullptr, "CWallet::GetBudgetSystemCollateralTX -- Error: %s\n", strFail);
        return false;
    }
    reservekey.KeepReserved();
    return true;
}

void InstallWalletMasternodeAnswers(CWallet* wallet)
{
    CMasternodeRecordHooks record = GetMasternodeRecordHooks();
    if (wallet == nullptr) {
        record.findCollateral = nullptr;
        SetMasternodeRecordHooks(record);
        InstallWalletMasternodeCommands(false);
        g_activeMasternodeHooks.Update([](CActiveMasternodeHooks& h) {
            h.walletLocked = nullptr;
            h.availableBalance = nullptr;
            h.freezeCoin = nullptr;
        });
        return;
    }
    record.findCollateral = [wallet](const std::string& strTxHash, const std::string& strOutputIndex, COutPoint& outpoint,
                                     CPubKey& pubKeyCollateral, CKey& keyCollateral) {
        return wallet->GetMasternodeOutpointAndKeys(outpoint, pubKeyCollateral, keyCollateral, strTxHash, strOutputIndex);
    };
    SetMasternodeRecordHooks(record);
    InstallWalletMasternodeCommands(true);
    g_activeMasternodeHooks.Update([wallet](CActiveMasternodeHooks& h) {
        h.walletLocked = [wallet] { return wallet->IsLocked(); };
        // The collateral is time-locked by design: the locked coins count toward it.
        h.availableBalance = [wallet] { return wallet->GetAvailableBalance() + wallet->GetLockedBalance(); };
        h.freezeCoin = [wallet](const COutPoint& outpoint) { wallet->FreezeCoin(outpoint); };
    });
}

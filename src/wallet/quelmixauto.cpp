// Mixing by itself: the step that decides what the wallet needs next (denominations,
// collateral, a queue), the backup and key gate before it, and the client's thread.

#include <wallet/quelmixclient.h>

#include <masternode/sync.h>
#include <net/net.h>
#include <script/standard.h>
#include <util/logging.h>
#include <util/random.h>
#include <util/shutdown.h>
#include <util/tinyformat.h>
#include <util/translation.h>
#include <wallet/coincontrol.h>
#include <wallet/walletbackup.h>
#include <wallet/walletlocks.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include <boost/thread/thread.hpp>

namespace {
std::atomic<bool> g_fClientThreadStarted{false};

std::string KeysRanOutText() { return TranslateText("Keypool ran out, please call keypoolrefill first"); }
} // namespace

bool CQuelmixClient::WaitsAfterRefusedCommit() const { return nCommitRefusedHeight == nCachedBlockHeight; }

void CQuelmixClient::NoteRefusedCommit(const std::string& strRefusal)
{
    // The same coins would be built into the same refused transaction at once, each time with
    // a new set of keys: the pool's limits and fee floor move with blocks, so the step waits one.
    nCommitRefusedHeight = nCachedBlockHeight;
    strCommitRefusal = FormatToString(TranslateText("The pool refused the mixing transaction (%s), waiting for the next block."),
                                      strRefusal);
    strAutoResult = strCommitRefusal;
}

bool CQuelmixClient::CheckAutomaticBackup()
{
    CWallet* const wallet = Wallet();
    if (wallet == nullptr) return false;
    LockGuard<RecursiveMutex> lock(cs_quelmix);
    const int nBackups = g_walletBackupCount;
    if (nBackups == 0) {
        LogPrintCategory("quelmix", "CQuelmixClient::CheckAutomaticBackup -- Automatic backups disabled, no mixing available.\n");
        strAutoResult = TranslateText("Automatic backups disabled") + ", " + TranslateText("no mixing available.");
        fEnableQuelmix = false;
        wallet->nKeysLeftSinceAutoBackup = 0;
        return false;
    }
    if (nBackups == -1) {
        LogPrintCategory("quelmix", "CQuelmixClient::CheckAutomaticBackup -- ERROR! Failed to create automatic backup.\n");
        strAutoResult = TranslateText("ERROR! Failed to create automatic backup") + ", " + TranslateText("see debug.log for details.");
        return false;
    }
    if (nBackups == -2) {
        LogPrintCategory("quelmix", "CQuelmixClient::CheckAutomaticBackup -- WARNING! Failed to create replenish keypool, please "
                                    "unlock your wallet to do so.\n");
        strAutoResult = TranslateText("WARNING! Failed to replenish keypool, please unlock your wallet to do so.") + ", " +
                        TranslateText("see debug.log for details.");
        return false;
    }
    const int64_t nKeysLeft = wallet->nKeysLeftSinceAutoBackup;
    if (nKeysLeft < QUELMIX_KEYS_THRESHOLD_STOP) {
        LogPrintCategory("quelmix", "CQuelmixClient::CheckAutomaticBackup -- Very low number of keys left: %d, no mixing available.\n",
                         nKeysLeft);
        strAutoResult = FormatToString(TranslateText("Very low number of keys left: %d"), nKeysLeft) + ", " +
                        TranslateText("no mixing available.");
        fEnableQuelmix = false;
        return false;
    }
    if (nKeysLeft < QUELMIX_KEYS_THRESHOLD_WARNING) {
        LogPrintCategory("quelmix", "CQuelmixClient::CheckAutomaticBackup -- Very low number of keys left: %d\n", nKeysLeft);
        strAutoResult = FormatToString(TranslateText("Very low number of keys left: %d"), nKeysLeft);
        if (fAutoBackupsAllowed) {
            LogPrintCategory("quelmix", "CQuelmixClient::CheckAutomaticBackup -- Trying to create new backup.\n");
            std::string warning;
            std::string error;
            if (!CreateAutomaticWalletBackup(wallet, wallet->WalletFile(), warning, error)) {
                if (!warning.empty()) {
                    LogPrintCategory(nullptr, "CQuelmixClient::CheckAutomaticBackup -- WARNING! Something went wrong on automatic "
                                              "backup: %s\n",
                                     warning);
                }
                if (!error.empty()) {
                    LogPrintCategory(nullptr, "CQuelmixClient::CheckAutomaticBackup -- ERROR! Failed to create automatic backup: %s\n",
                                     error);
                    strAutoResult = FormatToString(TranslateText("ERROR! Failed to create automatic backup") + ": %s", error);
                    return false;
                }
            }
        }
    }
    LogPrintCategory("quelmix", "CQuelmixClient::CheckAutomaticBackup -- Keys left since latest backup: %d\n",
                     wallet->nKeysLeftSinceAutoBackup.load());
    return true;
}

bool CQuelmixClient::DoAutomaticDenominating(CConnman& connman, bool fDryRun)
{
    // Called from the mixing thread, a command and the window: an error of the wallet (a key
    // pool entry without its key, a failed write) fails the step and never ends the caller.
    try {
        return AutomaticStep(connman, fDryRun);
    } catch (const std::exception& e) {
        LogPrintCategory(nullptr, "CQuelmixClient::DoAutomaticDenominating -- the step failed: %s\n", e.what());
        LockGuard<RecursiveMutex> lock(cs_quelmix);
        strAutoResult = FormatToString(TranslateText("Mixing step failed: %s"), e.what());
        return false;
    }
}

bool CQuelmixClient::AutomaticStep(CConnman& connman, bool fDryRun)
{
    CWallet* const wallet = Wallet();
    if (fRunAsMasternode || !fEnableQuelmix || wallet == nullptr || wallet->IsLocked(true)) return false;
    {
        LockGuard<RecursiveMutex> lock(cs_quelmix);
        if (nState != POOL_STATE_IDLE) return false;
    }
    const auto refuse = [this](const std::string& text) {
        LockGuard<RecursiveMutex> lock(cs_quelmix);
        strAutoResult = text;
        return false;
    };
    if (!g_masternodeSync.IsMasternodeListSynced()) return refuse(TranslateText("Can't mix while sync in progress."));
    if (!CheckAutomaticBackup()) return false;
    {
        LockGuard<RecursiveMutex> lock(cs_quelmix);
        if (!vecSessionEntries.empty()) return refuse(TranslateText("Mixing in progress..."));
    }

    // Another step or a queue announcement holds the client: the text stays with whoever has it.
    std::unique_lock<std::recursive_mutex> stepLock(cs_quelmix.native(), std::try_to_lock);
    if (!stepLock.owns_lock()) {
        LogPrintCategory("quelmix", "CQuelmixClient::DoAutomaticDenominating -- Lock is already in place.\n");
        return false;
    }
    cs_quelmix.AssertHeld();

    if (wallet->IsLocked(true)) {
        strAutoResult = TranslateText("Wallet is locked.");
        return false;
    }
    if (!fDryRun && MustWaitForNextBlock()) {
        LogPrintCategory(nullptr, "CQuelmixClient::DoAutomaticDenominating -- Last successful Quelmix action was too recent\n");
        strAutoResult = TranslateText("Last successful Quelmix action was too recent.");
        return false;
    }
    if (quelmixhooks::MasternodeCount() == 0) {
        LogPrintCategory("quelmix", "CQuelmixClient::DoAutomaticDenominating -- No Masternodes detected\n");
        strAutoResult = TranslateText("No Masternodes detected.");
        return false;
    }

    const std::vector<CAmount>& denoms = CQuelmix::GetStandardDenominations();
    CAmount nValueMin = denoms.back();
    if (!wallet->HasMixingCollateral(true)) nValueMin += QUELMIX_MAX_COLLATERAL_AMOUNT;
    const CAmount nBalanceNeedsAnonymized = wallet->GetBalanceToMix(nValueMin);
    if (nBalanceNeedsAnonymized < nValueMin) {
        LogPrintCategory(nullptr, "CQuelmixClient::DoAutomaticDenominating -- Not enough funds to anonymize\n");
        strAutoResult = TranslateText("Not enough funds to anonymize.");
        return false;
    }
    const CAmount nBalanceAnonimizableNonDenom = wallet->GetMixableBalance(true, true);
    const CAmount nBalanceDenominatedConf = wallet->SumDenominatedBalance(false);
    const CAmount nBalanceDenominatedUnconf = wallet->SumDenominatedBalance(true);
    const CAmount nBalanceDenominated = nBalanceDenominatedConf + nBalanceDenominatedUnconf;
    const auto coins = [](CAmount n) { return static_cast<float>(n) / ZELLS_PER_COIN; };
    LogPrintCategory("quelmix",
                     "CQuelmixClient::DoAutomaticDenominating -- nValueMin: %f, nBalanceNeedsAnonymized: %f, "
                     "nBalanceAnonimizableNonDenom: %f, nBalanceDenominatedConf: %f, nBalanceDenominatedUnconf: %f, "
                     "nBalanceDenominated: %f\n",
                     coins(nValueMin), coins(nBalanceNeedsAnonymized), coins(nBalanceAnonimizableNonDenom),
                     coins(nBalanceDenominatedConf), coins(nBalanceDenominatedUnconf), coins(nBalanceDenominated));
    if (fDryRun) return true;
    if (WaitsAfterRefusedCommit()) {
        strAutoResult = strCommitRefusal;
        return false;
    }

    if (nBalanceAnonimizableNonDenom >= nValueMin + MIXING_COLLATERAL &&
        nBalanceDenominated < static_cast<CAmount>(nQuelmixAmount) * ZELLS_PER_COIN) {
        return CreateDenominated();
    }
    if (!wallet->HasMixingCollateral(true)) {
        // An unconfirmed collateral output is waited for.
        return !wallet->HasMixingCollateral(false) && MakeCollateralAmounts();
    }
    if (nSessionID != 0) {
        strAutoResult = TranslateText("Mixing in progress...");
        return false;
    }
    AbandonSessionLocked();

    if (!fQuelmixMultiSession && nBalanceDenominatedUnconf > 0) {
        LogPrintCategory(nullptr, "CQuelmixClient::DoAutomaticDenominating -- Found unconfirmed denominated outputs, will wait till "
                                  "they confirm to continue.\n");
        strAutoResult = TranslateText("Found unconfirmed denominated outputs, will wait till they confirm to continue.");
        return false;
    }

    std::string strReason;
    if (CTransaction(txCollateral).GetHash() == CTransaction().GetHash()) {
        if (!wallet->BuildMixingCollateralTx(txCollateral, strReason)) {
            LogPrintCategory(nullptr, "CQuelmixClient::DoAutomaticDenominating -- create collateral error:%s\n", strReason);
            return false;
        }
    } else if (!CQuelmix::IsCollateralValid(CTransaction(txCollateral))) {
        LogPrintCategory(nullptr, "CQuelmixClient::DoAutomaticDenominating -- invalid collateral, recreating...\n");
        if (!wallet->BuildMixingCollateralTx(txCollateral, strReason)) {
            LogPrintCategory(nullptr, "CQuelmixClient::DoAutomaticDenominating -- create collateral error: %s\n", strReason);
            return false;
        }
    }

    TrimMasternodesUsedLocked(quelmixhooks::CountEnabledAtProtocol(MIXING_MIN_PEER_PROTO));

    const bool fLiquidity = nLiquidityProvider != 0;
    if ((fLiquidity || RandomIntBelow(100) > QUELMIX_QUEUE_PREFERENCE) &&
        JoinExistingQueue(nBalanceNeedsAnonymized, connman)) {
        return true;
    }
    // A liquidity provider only joins: it never opens a queue of its own.
    if (fLiquidity) return false;
    if (StartNewQueue(nValueMin, nBalanceNeedsAnonymized, connman)) return true;
    strAutoResult = TranslateText("No compatible Masternode found.");
    return false;
}

void CQuelmixClient::TrimMasternodesUsedLocked(int nEnabledMasternodes)
{
    const int nThreshold_high = static_cast<int>(nEnabledMasternodes * 0.9);
    const int nThreshold_low = static_cast<int>(nThreshold_high * 0.7);
    LogPrintCategory("quelmix", "Checking vecMasternodesUsed: size: %d, threshold: %d\n", static_cast<int>(vecMasternodesUsed.size()),
                     nThreshold_high);
    if (static_cast<int>(vecMasternodesUsed.size()) > nThreshold_high) {
        vecMasternodesUsed.erase(vecMasternodesUsed.begin(),
                                 vecMasternodesUsed.begin() + (vecMasternodesUsed.size() - std::max(0, nThreshold_low)));
        LogPrintCategory("quelmix", "  vecMasternodesUsed: new size: %d, threshold: %d\n", static_cast<int>(vecMasternodesUsed.size()),
                         nThreshold_high);
    }
}

bool CQuelmixClient::MakeCollateralAmounts()
{
    CWallet* const wallet = Wallet();
    if (wallet == nullptr) return false;
    std::vector<CAddressTally> vecTally;
    if (!wallet->SelectCoinsGrouppedByAddresses(vecTally, false, true)) {
        LogPrintCategory("quelmix", "CQuelmixClient::MakeCollateralAmounts -- SelectCoinsGrouppedByAddresses can't find any inputs!\n");
        return false;
    }
    for (const bool fUseDenominated : {false, true}) {
        for (const CAddressTally& item : vecTally) {
            if (MakeCollateralAmounts(item, fUseDenominated)) return true;
            if (WaitsAfterRefusedCommit()) return false;
        }
    }
    LogPrintCategory(nullptr, "CQuelmixClient::MakeCollateralAmounts -- ERROR: Can't make collaterals!\n");
    return false;
}

bool CQuelmixClient::MakeCollateralAmounts(const CAddressTally& tally, bool fUseDenominated)
{
    CWallet* const wallet = Wallet();
    if (wallet == nullptr) return false;
    WalletLocks locks(*wallet);
    if (!fUseDenominated && tally.vecTxIn.size() == 1 && CWallet::IsMixingDenomination(tally.nAmount)) return false;

    CReserveKey reservekeyCollateral(wallet);
    CReserveKey reservekeyChange(wallet);
    CPubKey vchPubKey;
    if (!reservekeyCollateral.GetReservedKey(vchPubKey, false)) {
        // Without a key the collateral would pay nobody of ours.
        strAutoResult = KeysRanOutText();
        return false;
    }
    CTxRecipient recipient;
    recipient.scriptPubKey = BuildScriptForDestination(vchPubKey.GetID());
    recipient.nAmount = QUELMIX_MAX_COLLATERAL_AMOUNT;

    CCoinControl coinControl;
    coinControl.fAllowOtherInputs = false;
    coinControl.fAllowWatchOnly = false;
    coinControl.destChange = tally.txdest;
    for (const CTxIn& txin : tally.vecTxIn) coinControl.Select(txin.prevout);

    CWalletTx wtx;
    CAmount nFeeRet = 0;
    int nChangePos = -1;
    std::string strFail;
    bool fSuccess = wallet->CreateTransaction({recipient}, wtx, reservekeyChange, nFeeRet, nChangePos, strFail, &coinControl,
                                              true, ONLY_NONDENOMINATED_NOT1000IFMN);
    if (!fSuccess) {
        LogPrintCategory(nullptr, "CQuelmixClient::MakeCollateralAmounts -- ONLY_NONDENOMINATED_NOT1000IFMN Error: %s\n", strFail);
        if (fUseDenominated) {
            fSuccess = wallet->CreateTransaction({recipient}, wtx, reservekeyChange, nFeeRet, nChangePos, strFail, &coinControl,
                                                 true, ONLY_NOT1000IFMN);
            if (!fSuccess) LogPrintCategory(nullptr, "CQuelmixClient::MakeCollateralAmounts -- ONLY_NOT1000IFMN Error: %s\n", strFail);
        }
    }
    if (!fSuccess) {
        reservekeyCollateral.ReturnToPool();
        return false;
    }
    reservekeyCollateral.KeepReserved();
    LogPrintCategory(nullptr, "CQuelmixClient::MakeCollateralAmounts -- txid=%s\n", wtx.GetHash().ToString());
    std::string strRefusal;
    if (!wallet->CommitTransaction(wtx, reservekeyChange, g_connman.get(), "tx", &strRefusal)) {
        LogPrintCategory(nullptr, "CQuelmixClient::MakeCollateralAmounts -- CommitTransaction failed! %s\n", strRefusal);
        NoteRefusedCommit(strRefusal);
        return false;
    }
    nLastSuccessBlock = nCachedBlockHeight;
    return true;
}

bool CQuelmixClient::CreateDenominated()
{
    CWallet* const wallet = Wallet();
    if (wallet == nullptr) return false;
    std::vector<CAddressTally> vecTally;
    if (!wallet->SelectCoinsGrouppedByAddresses(vecTally, true, true)) {
        LogPrintCategory("quelmix", "CQuelmixClient::CreateDenominated -- SelectCoinsGrouppedByAddresses can't find any inputs!\n");
        return false;
    }
    const bool fAddCollateralOutput = !wallet->HasMixingCollateral(true);
    for (const CAddressTally& item : vecTally) {
        if (CreateDenominated(item, fAddCollateralOutput)) return true;
        if (WaitsAfterRefusedCommit()) return false;
    }
    LogPrintCategory(nullptr, "CQuelmixClient::CreateDenominated -- failed!\n");
    return false;
}

bool CQuelmixClient::CreateDenominated(const CAddressTally& tally, bool fAddCollateralOutput)
{
    CWallet* const wallet = Wallet();
    if (wallet == nullptr) return false;
    WalletLocks locks(*wallet);
    const auto coins = [](CAmount n) { return static_cast<float>(n) / ZELLS_PER_COIN; };

    std::vector<CTxRecipient> vecSend;
    CKeyHolderStorage keyHolderStorageDenom;
    bool fKeyMissing = false;
    const auto payTo = [&](CAmount nAmount) {
        const CKeyHolder* holder = keyHolderStorageDenom.AddKey(wallet);
        if (!holder->GetPubKey().IsValid()) {
            fKeyMissing = true;
            return;
        }
        CTxRecipient recipient;
        recipient.scriptPubKey = holder->BuildOutputScript();
        recipient.nAmount = nAmount;
        vecSend.push_back(recipient);
    };

    CAmount nValueLeft = tally.nAmount - MIXING_COLLATERAL;
    LogPrintCategory(nullptr, "CreateDenominated0 nValueLeft: %f\n", coins(nValueLeft));
    if (fAddCollateralOutput) {
        payTo(QUELMIX_MAX_COLLATERAL_AMOUNT);
        nValueLeft -= QUELMIX_MAX_COLLATERAL_AMOUNT;
    }

    const std::vector<CAmount>& denoms = CQuelmix::GetStandardDenominations();
    int nOutputsTotal = 0;
    bool fSkipCrowded = true;
    do {
        for (auto it = denoms.rbegin(); it != denoms.rend() && !fKeyMissing; ++it) {
            const CAmount nDenomValue = *it;
            if (fSkipCrowded) {
                const std::vector<CAmount> skipped = GetSkippedDenominations();
                if (std::find(skipped.begin(), skipped.end(), nDenomValue) != skipped.end()) continue;
                if (nDenomValue != denoms.front() && wallet->CountOutputsOfAmount(nDenomValue) > QUELMIX_DENOM_OUTPUTS_LIMIT) {
                    const std::string text = FormatToString(TranslateText("Too many %f denominations, removing."), coins(nDenomValue));
                    strAutoResult = text;
                    LogPrintCategory(nullptr, "CQuelmixClient::CreateDenominated -- %s\n", text);
                    std::vector<CAmount> updated = skipped;
                    updated.push_back(nDenomValue);
                    SetSkippedDenominations(updated);
                    continue;
                }
            }
            int nOutputs = 0;
            while (nValueLeft - nDenomValue >= 0 && nOutputs < QUELMIX_DENOM_OUTPUTS_PER_PASS && !fKeyMissing) {
                payTo(nDenomValue);
                if (fKeyMissing) break;
                nOutputs++;
                nValueLeft -= nDenomValue;
                LogPrintCategory(nullptr, "CreateDenominated1: totalOutputs: %d, nOutputsTotal: %d, nOutputs: %d, nValueLeft: %f\n",
                                 nOutputsTotal + nOutputs, nOutputsTotal, nOutputs, coins(nValueLeft));
            }
            nOutputsTotal += nOutputs;
            if (nValueLeft == 0) break;
        }
        LogPrintCategory(nullptr, "CreateDenominated2: nOutputsTotal: %d, nValueLeft: %f\n", nOutputsTotal, coins(nValueLeft));
        fSkipCrowded = !fSkipCrowded;
    } while (nOutputsTotal == 0 && !fSkipCrowded && !fKeyMissing);
    LogPrintCategory(nullptr, "CreateDenominated3: nOutputsTotal: %d, nValueLeft: %f\n", nOutputsTotal, coins(nValueLeft));

    if (fKeyMissing) {
        keyHolderStorageDenom.ReturnAll();
        strAutoResult = KeysRanOutText();
        return false;
    }

    CCoinControl coinControl;
    coinControl.fAllowOtherInputs = false;
    coinControl.fAllowWatchOnly = false;
    coinControl.destChange = tally.txdest;
    for (const CTxIn& txin : tally.vecTxIn) coinControl.Select(txin.prevout);

    CWalletTx wtx;
    CAmount nFeeRet = 0;
    int nChangePos = -1;
    std::string strFail;
    CReserveKey reservekeyChange(wallet);
    if (!wallet->CreateTransaction(vecSend, wtx, reservekeyChange, nFeeRet, nChangePos, strFail, &coinControl, true,
                                   ONLY_NONDENOMINATED_NOT1000IFMN)) {
        LogPrintCategory(nullptr, "CQuelmixClient::CreateDenominated -- Error: %s\n", strFail);
        keyHolderStorageDenom.ReturnAll();
        return false;
    }
    keyHolderStorageDenom.KeepAll();
    std::string strRefusal;
    if (!wallet->CommitTransaction(wtx, reservekeyChange, g_connman.get(), "tx", &strRefusal)) {
        LogPrintCategory(nullptr, "CQuelmixClient::CreateDenominated -- CommitTransaction failed! %s\n", strRefusal);
        NoteRefusedCommit(strRefusal);
        return false;
    }
    nLastSuccessBlock = nCachedBlockHeight;
    LogPrintCategory(nullptr, "CQuelmixClient::CreateDenominated -- txid=%s\n", wtx.GetHash().ToString());
    return true;
}

void ResetQuelmixClientThreadForTesting() { g_fClientThreadStarted = false; }

void ThreadQuelmixClient(CConnman& connman)
{
    if (IsQuelmixLiteMode()) return;
    if (g_fClientThreadStarted.exchange(true)) return;
    unsigned int nTick = 0;
    unsigned int nDoAutoNextRun = nTick + QUELMIX_AUTO_TIMEOUT_MIN;
    while (true) {
        boost::this_thread::sleep_for(boost::chrono::milliseconds(1000));
        if (!g_masternodeSync.IsBlockchainSynced() || IsShutdownRequested()) continue;
        nTick++;
        g_quelmixClient.CheckTimeout();
        if (nDoAutoNextRun == nTick) {
            g_quelmixClient.DoAutomaticDenominating(connman);
            nDoAutoNextRun = nTick + QUELMIX_AUTO_TIMEOUT_MIN + RandomIntBelow(QUELMIX_AUTO_TIMEOUT_SPREAD);
        }
    }
}

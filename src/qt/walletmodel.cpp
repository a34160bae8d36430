#include <qt/walletmodel.h>

#include <qt/transactiontablemodel.h>

#include <key/base58.h>
#include <primitives/transaction.h>
#include <script/ismine.h>
#include <script/standard.h>
#include <util/ui_interface.h>
#include <wallet/coincontrol.h>
#include <wallet/wallet.h>
#include <wallet/walletbackup.h>
#include <wallet/walletlocks.h>

#include <QDebug>

WalletModel::WalletModel(const PlatformStyle* platformStyle, CWallet* walletIn, OptionsModel* optionsModelIn,
                         QObject* parent)
    : QObject(parent), wallet(walletIn), fHaveWatchOnly(walletIn->HasAnyWatchScript()), optionsModel(optionsModelIn),
      addressTableModel(nullptr), transactionTableModel(nullptr)
{
    addressTableModel = new AddressTableModel(wallet, this, this);
    transactionTableModel = new TransactionTableModel(platformStyle, wallet, TransactionRecord::HistoryKind, optionsModel,
                                                      addressTableModel, this);
    subscribeToCoreSignals();
}

WalletModel::~WalletModel() { unsubscribeFromCoreSignals(); }

CAmount WalletModel::getBalance(const CCoinControl* coinControl, bool fAsset, const uint256* assetId,
                                const CBase58Address* address, bool fullScan) const
{
    if (coinControl) {
        std::vector<COutput> coins;
        wallet->CollectAvailableCoins(coins, true, coinControl);
        CAmount sum = 0;
        for (const COutput& out : coins) {
            if (out.fSpendable) sum += out.tx->tx.vout[out.i].nValue;
        }
        return sum;
    }
    return wallet->GetAvailableBalance(fAsset, assetId, address, fullScan);
}

CAmount WalletModel::getPendingBalance(bool fAsset, const uint256* assetId, const CBase58Address* address,
                                       bool fullScan) const
{
    return wallet->GetPendingBalance(fAsset, assetId, address, fullScan);
}

CAmount WalletModel::getImmatureTotal(bool fAsset, const uint256* assetId, const CBase58Address* address,
                                      bool fullScan) const
{
    return wallet->GetImmatureTotal(fAsset, assetId, address, fullScan);
}

CAmount WalletModel::getLockedBalance(bool fAsset, const uint256* assetId, const CBase58Address* address,
                                      bool fullScan) const
{
    return wallet->GetLockedBalance(fAsset, assetId, address, fullScan);
}

CAmount WalletModel::getMixedBalance(bool fTakeLocks) const { return wallet->GetMixedBalance(fTakeLocks); }

CAmount WalletModel::getWatchOnlyAvailable(bool fAsset, const uint256* assetId, const CBase58Address* address,
                                           bool fullScan) const
{
    return wallet->GetWatchOnlyBalance(fAsset, assetId, address, fullScan);
}

CAmount WalletModel::getWatchOnlyPending(bool fAsset, const uint256* assetId, const CBase58Address* address,
                                         bool fullScan) const
{
    return wallet->GetWatchOnlyPendingBalance(fAsset, assetId, address, fullScan);
}

CAmount WalletModel::getWatchOnlyImmature(bool fAsset, const uint256* assetId, const CBase58Address* address,
                                          bool fullScan) const
{
    return wallet->GetWatchOnlyImmatureTotal(fAsset, assetId, address, fullScan);
}

CAmount WalletModel::getWatchOnlyLocked(bool fAsset, const uint256* assetId, const CBase58Address* address,
                                        bool fullScan) const
{
    return wallet->GetWatchOnlyLockedBalance(fAsset, assetId, address, fullScan);
}

WalletModel::EncryptionStatus WalletModel::getEncryptionStatus() const
{
    if (!wallet->IsEncrypted()) return Unencrypted;
    if (wallet->IsLocked(true)) return Locked;
    if (wallet->IsLocked(false)) return UnlockedForMixingOnly;
    return Unlocked;
}

void WalletModel::updateStatus()
{
    const EncryptionStatus status = getEncryptionStatus();
    // Recorded, so a notice that changed nothing is not announced again.
    if (status == cachedEncryptionStatus) return;
    cachedEncryptionStatus = status;
    Q_EMIT encryptionStatusChanged(status);
}

void WalletModel::updateTransaction() { fForceCheckBalanceChanged = true; }

void WalletModel::updateAddressBook(const QString& address, const QString& label, bool isMine, const QString& purpose,
                                    int status)
{
    if (addressTableModel) addressTableModel->updateEntry(address, label, isMine, purpose, status);
}

void WalletModel::updateWatchOnlyFlag(bool fHaveWatchonly)
{
    fHaveWatchOnly = fHaveWatchonly;
    Q_EMIT notifyWatchonlyChanged(fHaveWatchonly);
}

bool WalletModel::setWalletEncrypted(bool encrypted, const SecureString& passphrase)
{
    return encrypted && wallet->EncryptWallet(passphrase);
}

bool WalletModel::setLockState(bool lock, const SecureString& passphrase, bool fMixing)
{
    if (lock) return wallet->Lock(fMixing);
    return wallet->UnlockWithPassphrase(passphrase, fMixing);
}

bool WalletModel::changePassphrase(const SecureString& oldPass, const SecureString& newPass)
{
    LockGuard<RecursiveMutex> lock(wallet->cs_wallet);
    wallet->Lock(false);
    return wallet->ChangeWalletPassphrase(oldPass, newPass);
}

bool WalletModel::copyWalletFile(const QString& filename)
{
    return BackupWalletFile(*wallet, filename.toLocal8Bit().toStdString());
}

WalletModel::UnlockGuard WalletModel::acquireUnlock(bool fForMixingOnly)
{
    const EncryptionStatus old = getEncryptionStatus();
    const bool wasLocked = old == Locked;
    const bool wasMixingOnly = old == UnlockedForMixingOnly;
    const bool fullRequested = !fForMixingOnly && wasMixingOnly;
    if (wasLocked || fullRequested) Q_EMIT requireUnlock(fForMixingOnly);

    const EncryptionStatus now = getEncryptionStatus();
    const bool mixingFailed = fForMixingOnly && now != UnlockedForMixingOnly;
    const bool fullFailed = fullRequested && now != Unlocked;
    const bool valid = !(now == Locked || mixingFailed || fullFailed);
    const bool keepUnlocked = !wasLocked || (fForMixingOnly && !mixingFailed);
    return UnlockGuard(this, valid, !keepUnlocked, wasMixingOnly);
}

WalletModel::UnlockGuard::UnlockGuard(WalletModel* walletIn, bool validIn, bool relockIn, bool wasMixingOnlyIn)
    : wallet(walletIn), valid(validIn), relock(relockIn), wasMixingOnly(wasMixingOnlyIn)
{
}

WalletModel::UnlockGuard::UnlockGuard(UnlockGuard&& other) noexcept
    : wallet(other.wallet), valid(other.valid), relock(other.relock), wasMixingOnly(other.wasMixingOnly)
{
    other.relock = false;
    other.wasMixingOnly = false;
}

WalletModel::UnlockGuard::~UnlockGuard()
{
    if (valid && (relock || wasMixingOnly)) wallet->setLockState(true, SecureString(), wasMixingOnly);
}

bool WalletModel::runFullyUnlocked(const std::function<void()>& use)
{
    UnlockGuard guard(acquireUnlock(false));
    if (!guard.isValid()) return false;
    use();
    return true;
}

bool WalletModel::getPubKey(const CKeyID& address, CPubKey& vchPubKeyOut) const
{
    return wallet->LookupPubKey(address, vchPubKeyOut);
}

bool WalletModel::havePrivKey(const CKeyID& address) const { return wallet->HaveKey(address); }

bool WalletModel::hdEnabled() const { return wallet->HasHDChain(); }

bool WalletModel::validateAddress(const QString& address) const
{
    return CBase58Address(address.toStdString()).IsValid();
}

void WalletModel::getOutputs(const std::vector<COutPoint>& outpoints, std::vector<COutput>& outputs) const
{
    WalletLocks locks(*wallet);
    for (const COutPoint& outpoint : outpoints) {
        const CWalletTx* wtx = wallet->LookupWalletTx(outpoint.hash);
        if (!wtx) continue;
        const int depth = wtx->ChainDepth(true);
        if (depth < 0) continue;
        outputs.emplace_back(wtx, int(outpoint.n), depth, true, true);
    }
}

void WalletModel::listCoins(std::map<QString, std::vector<COutput>>& mapCoins) const
{
    std::vector<COutput> coins;
    wallet->CollectAvailableCoins(coins, true, nullptr, false, ALL_COINS, false, true);

    WalletLocks locks(*wallet);
    std::vector<COutPoint> frozen;
    wallet->ListFrozenCoins(frozen);
    for (const COutPoint& outpoint : frozen) {
        const CWalletTx* wtx = wallet->LookupWalletTx(outpoint.hash);
        if (!wtx) continue;
        const int depth = wtx->ChainDepth(true);
        if (depth < 0 || outpoint.n >= wtx->tx.vout.size()) continue;
        if (wallet->IsMineOutput(wtx->tx.vout[outpoint.n]) != OWNERSHIP_SPENDABLE) continue;
        coins.emplace_back(wtx, int(outpoint.n), depth, true, true);
    }

    for (const COutput& out : coins) {
        COutput origin = out;
        while (wallet->IsChangeOutput(origin.tx->tx.vout[origin.i]) && !origin.tx->tx.vin.empty() &&
               wallet->IsMineInput(origin.tx->tx.vin[0])) {
            const COutPoint& prev = origin.tx->tx.vin[0].prevout;
            const CWalletTx* prevTx = wallet->LookupWalletTx(prev.hash);
            if (!prevTx) break;
            origin = COutput(prevTx, int(prev.n), 0, true, true);
        }
        CTxDestination dest;
        if (!out.fSpendable || !ExtractScriptDestination(origin.tx->tx.vout[origin.i].scriptPubKey, dest)) continue;
        mapCoins[QString::fromStdString(CBase58Address(dest).ToString())].push_back(out);
    }
}

bool WalletModel::isSpent(const COutPoint& outpoint) const
{
    WalletLocks locks(*wallet);
    return wallet->IsOutputSpent(outpoint.hash, outpoint.n);
}

bool WalletModel::isLockedCoin(const uint256& hash, unsigned int n) const
{
    WalletLocks locks(*wallet);
    return wallet->IsFrozenCoin(hash, n);
}

void WalletModel::lockCoin(const COutPoint& output)
{
    WalletLocks locks(*wallet);
    wallet->FreezeCoin(output);
}

void WalletModel::unlockCoin(const COutPoint& output)
{
    WalletLocks locks(*wallet);
    wallet->UnfreezeCoin(output);
}

void WalletModel::listLockedCoins(std::vector<COutPoint>& outputs) const
{
    WalletLocks locks(*wallet);
    wallet->ListFrozenCoins(outputs);
}

bool WalletModel::abandonWalletTransaction(const uint256& hash) const
{
    WalletLocks locks(*wallet);
    return wallet->AbandonWalletTransaction(hash);
}

bool WalletModel::canAbandonTransaction(const uint256& hash) const
{
    WalletLocks locks(*wallet);
    const CWalletTx* wtx = wallet->LookupWalletTx(hash);
    if (!wtx || wtx->IsAbandoned()) return false;
    // An instant-locked transaction counts deeper than 0 here: it is as good as mined.
    if (wtx->ChainDepth(true) > 0) return false;
    return !wtx->InMempool();
}

bool WalletModel::writeReceiveRequest(const std::string& address, int64_t id, const std::string& value)
{
    const CTxDestination dest = CBase58Address(address).GetDestination();
    if (!IsValidDestination(dest)) return false;
    const std::string key = "rr" + std::to_string(id);
    LockGuard<RecursiveMutex> lock(wallet->cs_wallet);
    if (value.empty()) return wallet->EraseDestinationData(dest, key);
    return wallet->StoreDestinationData(dest, key, value);
}

void WalletModel::readReceiveRequests(std::vector<std::string>& requests) const
{
    LockGuard<RecursiveMutex> lock(wallet->cs_wallet);
    for (const auto& entry : wallet->AddressBook()) {
        for (const auto& item : entry.second.destdata) {
            if (item.first.size() > 2 && item.first.compare(0, 2, "rr") == 0) requests.push_back(item.second);
        }
    }
}

// The wallet calls these on whichever node thread changed it: they only post to the window thread.
void WalletModel::subscribeToCoreSignals()
{
    walletConnections.push_back(wallet->StoreStatusChanged.connect([this](CCryptoKeyStore*) {
        qDebug() << "NotifyKeyStoreStatusChanged";
        QMetaObject::invokeMethod(this, "updateStatus", Qt::QueuedConnection);
    }));
    walletConnections.push_back(wallet->NotifyAddressBookChanged.connect(
        [this](CWallet*, const CTxDestination& dest, const std::string& label, bool isMine, const std::string& purpose,
               ChangeType status) {
            const QString address = QString::fromStdString(CBase58Address(dest).ToString());
            const QString qLabel = QString::fromStdString(label);
            const QString qPurpose = QString::fromStdString(purpose);
            qDebug().noquote() << "NotifyAddressBookChanged: " + address + " " + qLabel +
                                      " isMine=" + QString::number(isMine) + " purpose=" + qPurpose +
                                      " status=" + QString::number(status);
            QMetaObject::invokeMethod(this, "updateAddressBook", Qt::QueuedConnection, Q_ARG(QString, address),
                                      Q_ARG(QString, qLabel), Q_ARG(bool, isMine), Q_ARG(QString, qPurpose),
                                      Q_ARG(int, status));
        }));
    walletConnections.push_back(wallet->NotifyTransactionChanged.connect([this](CWallet*, const uint256&, ChangeType) {
        QMetaObject::invokeMethod(this, "updateTransaction", Qt::QueuedConnection);
    }));
    walletConnections.push_back(wallet->ShowProgress.connect([this](const std::string& title, int nProgress) {
        QMetaObject::invokeMethod(this, "showProgress", Qt::QueuedConnection,
                                  Q_ARG(QString, QString::fromStdString(title)), Q_ARG(int, nProgress));
    }));
    walletConnections.push_back(wallet->NotifyWatchonlyChanged.connect([this](bool fHaveWatchonly) {
        QMetaObject::invokeMethod(this, "updateWatchOnlyFlag", Qt::QueuedConnection, Q_ARG(bool, fHaveWatchonly));
    }));
}

void WalletModel::unsubscribeFromCoreSignals()
{
    for (boost::signals2::connection& connection : walletConnections) connection.disconnect();
    walletConnections.clear();
}

void EncryptWorker::doEncrypt() { Q_EMIT resultReady(walletModel->setWalletEncrypted(true, passphrase)); }

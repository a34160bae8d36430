/*
 * Declares the page that displays wallet and asset amounts pushed to it by the models. The attach
 * methods hand over the models, which the page uses through plain pointers and does not delete.
 * After that the public slots carry the updates, and the current amounts are kept between them so
 * a change of unit can redraw the page.
 */
#ifndef VESK_QT_OVERVIEWPAGE_H
#define VESK_QT_OVERVIEWPAGE_H

#include <primitives/amount.h>

#include <QList>
#include <QModelIndex>
#include <QString>
#include <QWidget>

struct AssetBalance;
class ClientModel;
class OverViewEntry;
class PlatformStyle;
class QSortFilterProxyModel;
class QToolButton;
class TxViewDelegate;
class WalletModel;

namespace Ui {
class OverviewPage;
}

/** The wallet's first page: the balances, the newest transactions and one row per asset held. */
class OverviewPage : public QWidget
{
    Q_OBJECT

public:
    // Sets both the proxy's row limit and the minimum height of the list.
    static constexpr int NUM_RECENT_TRANSACTIONS = 5;

    explicit OverviewPage(const PlatformStyle* platformStyle, QWidget* parent = nullptr);
    ~OverviewPage() override;

    void attachClientModel(ClientModel* clientModel);
    void attachWalletModel(WalletModel* walletModel);
    void setSyncWarningVisible(bool show);
    void addAssetEntry(const QString& name, CAmount available, CAmount pending, CAmount locked, const QString& unit,
                       int decimals);
    /** The asset rows, top to bottom. */
    QList<OverViewEntry*> assetEntries() const;

    // The page keeps ownership of the delegate.
    TxViewDelegate* transactionDelegate() const { return txdelegate; }

public Q_SLOTS:
    void setBalance(const CAmount& balance, const CAmount& unconfirmedBalance, const CAmount& immatureBalance,
                    const CAmount& lockedAmount, const CAmount& anonymizedBalance, const CAmount& watchOnlyBalance,
                    const CAmount& watchUnconfBalance, const CAmount& watchImmatureBalance,
                    const CAmount& watchLockedBalance);
    void updateDisplayUnit();
    void updateWatchOnlyLabels(bool showWatchOnly);
    void updateAlerts(const QString& warnings);
    /** Rows are added for new assets and never removed: an asset no longer listed keeps its last amounts. */
    void updateAssetsInfo(const QList<AssetBalance>& listAssetBalance);

Q_SIGNALS:
    void transactionClicked(const QModelIndex& index);
    void outOfSyncWarningClicked();

private:
    Ui::OverviewPage* ui;
    ClientModel* clientModel = nullptr;
    WalletModel* walletModel = nullptr;
    // -1 stands for "not received yet". updateDisplayUnit tests this one member for the whole
    // group, which works because setBalance always writes them together.
    CAmount currentBalance = -1;
    CAmount currentUnconfirmedBalance = -1;
    CAmount currentImmatureBalance = -1;
    CAmount currentLockedAmount = -1;
    CAmount currentAnonymizedBalance = -1;
    CAmount currentWatchOnlyBalance = -1;
    CAmount currentWatchUnconfBalance = -1;
    CAmount currentWatchImmatureBalance = -1;
    CAmount currentWatchLockedBalance = -1;
    // A copy of the option, refreshed by updateDisplayUnit; the delegate holds its own copy, set
    // at the same time.
    int nDisplayUnit = 0;
    const PlatformStyle* platformStyle;
    TxViewDelegate* txdelegate;
    // Null until a wallet model with a transaction table is attached; clicks are ignored until
    // then.
    QSortFilterProxyModel* recentFilter = nullptr;

    void setBalanceButtonIcon(QToolButton* button, const QString& name);
    void handleTransactionClicked(const QModelIndex& index);
};

#endif // VESK_QT_OVERVIEWPAGE_H

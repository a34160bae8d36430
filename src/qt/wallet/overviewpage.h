#ifndef VESK_QT_OVERVIEWPAGE_H
#define VESK_QT_OVERVIEWPAGE_H

#include <primitives/amount.h>

#include <QList>
#include <QMessageBox>
#include <QModelIndex>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>

struct AssetBalance;
class ClientModel;
class OverViewEntry;
class PlatformStyle;
class QSortFilterProxyModel;
class QTimer;
class QToolButton;
class TxViewDelegate;
class WalletModel;

namespace Ui {
class OverviewPage;
}

/** What the mixing progress is weighed from; the wallet's walk over its outputs yields it. */
struct QuelmixFigures {
    /** Mixable coins, denominated and unconfirmed ones included. */
    CAmount mixable = 0;
    CAmount denominatedConfirmed = 0;
    CAmount denominatedUnconfirmed = 0;
    CAmount normalizedMixed = 0;
    float averageRounds = 0;
};

/** The progress bar's figures: each stage in percent of the amount to mix, and its weighted part of the bar. */
struct QuelmixProgress {
    float denominated = 0;
    float mixed = 0;
    float anonymized = 0;
    float denominatedPart = 0;
    float mixedPart = 0;
    float anonymizedPart = 0;
    float overall = 0;
    int bar = 0;
};

/**
 * Weighs denominating 1, each round 1 and the full anonymization 2, each part first capped at
 * 100 % of maxToMix (which must not be 0).
 */
QuelmixProgress WeighQuelmixProgress(CAmount denominated, CAmount normalizedMixed, CAmount anonymized,
                                     CAmount maxToMix, int rounds);

/** The wallet's first page: the balances, the newest transactions, the mixing panel and one row per asset held. */
class OverviewPage : public QWidget
{
    Q_OBJECT

public:
    static constexpr int NUM_RECENT_TRANSACTIONS = 5;

    explicit OverviewPage(const PlatformStyle* platformStyle, QWidget* parent = nullptr);
    ~OverviewPage() override;

    void attachClientModel(ClientModel* clientModel);
    /** Ends every read of the wallet and the node for good: called before the node shuts down. */
    void stopNodeReads();
    void attachWalletModel(WalletModel* walletModel);
    void setSyncWarningVisible(bool show);
    void addAssetEntry(const QString& name, CAmount available, CAmount pending, CAmount locked, const QString& unit,
                       int decimals);
    /** The asset rows, top to bottom, in the order of their names. */
    QList<OverViewEntry*> assetEntries() const;

    TxViewDelegate* transactionDelegate() const { return txdelegate; }

    /** The mixing status timer; null in lite mode and on a disabled panel. */
    QTimer* quelmixTimer() const { return timer; }
    /** Replaces the wallet's walk behind the progress (tests); an empty one restores it. */
    void setQuelmixFiguresSource(std::function<QuelmixFigures()> source);
    /** How often the wallet's outputs were walked for the progress. */
    int quelmixFiguresReads() const { return figuresReads; }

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

    // The mixing panel.
    void quelmixStatus();
    void updateQuelmixProgress();
    void updateAdvancedQXUI(bool fShowAdvancedQXUI);
    void toggleQuelmix();
    void quelmixAuto();
    void quelmixReset();
    void quelmixInfo();

Q_SIGNALS:
    void transactionClicked(const QModelIndex& index);
    void outOfSyncWarningClicked();

private:
    static constexpr int FORCE_REFRESH_HEIGHT = 2147483647;
    static constexpr int64_t LOW_KEYS_THRESHOLD = 100;

    QTimer* timer = nullptr;
    Ui::OverviewPage* ui;
    ClientModel* clientModel = nullptr;
    bool fNodeReadsStopped = false;
    WalletModel* walletModel = nullptr;
    CAmount currentBalance = -1;
    CAmount currentUnconfirmedBalance = -1;
    CAmount currentImmatureBalance = -1;
    CAmount currentLockedAmount = -1;
    CAmount currentAnonymizedBalance = -1;
    CAmount currentWatchOnlyBalance = -1;
    CAmount currentWatchUnconfBalance = -1;
    CAmount currentWatchImmatureBalance = -1;
    CAmount currentWatchLockedBalance = -1;
    int nDisplayUnit = 0;
    const PlatformStyle* platformStyle;
    TxViewDelegate* txdelegate;
    QSortFilterProxyModel* recentFilter = nullptr;
    bool fShowAdvancedQXUI = false;

    /** Height of the last progress refresh; FORCE_REFRESH_HEIGHT makes the next pass refresh. */
    int nCachedGuiHeight = 0;
    /** The chain's height as the client model last announced it. */
    int nKnownHeight = 0;
    int64_t nLastStatusPassMs = 0;
    /** The first start since the first-use hint offers the presets. */
    bool fOfferPresets = false;
    /** Keys left after the last low-keys warning and backup: the same count is not handled twice. */
    int64_t nLowKeysHandledAt = -1;
    // The warning box runs an event loop of its own, in which the timer's passes go on.
    bool fHandlingLowKeys = false;
    /** Why the user's last "Try Mix" started nothing; shown while the client stays idle after it. */
    QString tryMixRefusal;
    std::function<QuelmixFigures()> figuresSource;
    /** The last walk's figures and what they were read at: balances, height, rounds. */
    QuelmixFigures cachedFigures;
    std::array<int64_t, 7> figuresKey{};
    bool fFiguresValid = false;
    int figuresReads = 0;

    void setupQuelmixPanel();
    void disableQuelmixPanel();
    void setToggleText(bool fMixing);
    QuelmixFigures quelmixFigures();
    /** The low-keys warning and the automatic backup that mixing needs. */
    void handleLowKeys(int64_t nKeysLeft);
    void quelmixBox(QMessageBox::Icon icon, const QString& text);

    void setBalanceButtonIcon(QToolButton* button, const QString& name);
    void handleTransactionClicked(const QModelIndex& index);
};

#endif // VESK_QT_OVERVIEWPAGE_H

#ifndef VESK_QT_MASTERNODELIST_H
#define VESK_QT_MASTERNODELIST_H

#include <primitives/transaction.h>

#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>

class CMasternode;
class ClientModel;
class PlatformStyle;
class QMenu;
class QPoint;
class QTimer;
class WalletModel;

namespace Ui {
class MasternodeList;
}

/**
 * The masternode page: the masternodes of masternode.conf with what the list knows of each, and the
 * network's whole list behind a filter. A one-second timer drives both refreshes, each throttled.
 */
class MasternodeList : public QWidget
{
    Q_OBJECT

public:
    static constexpr int64_t NETWORK_LIST_REFRESH_SECONDS = 15;
    static constexpr int64_t FILTER_SETTLE_SECONDS = 3;
    static constexpr int64_t OWN_LIST_REFRESH_SECONDS = 60;
    static constexpr int REFRESH_INTERVAL_MS = 1000;

    explicit MasternodeList(const PlatformStyle* platformStyle, QWidget* parent = nullptr);
    ~MasternodeList() override;

    void attachClientModel(ClientModel* clientModel);
    void attachWalletModel(WalletModel* walletModel);

    /** Builds, applies and relays the announcement of the first entry of that alias; shows the outcome. */
    void startNodeByAlias(const std::string& strAlias);
    /** "start-all" or "start-missing" (only the entries the list lacks); shows the counts. */
    void startConfiguredNodes(const std::string& strCommand);

    /** The network table's six texts of an entry; utcOffset turns the UTC ping time into local time. */
    static QStringList NetworkRowTexts(const CMasternode& mn, int64_t utcOffset);
    /**
     * Writes the network table from a copy of the list, keeping only the entries whose joined texts
     * hold the current filter; returns the rows written.
     */
    int fillNetworkTable(const std::map<COutPoint, CMasternode>& entries, int64_t utcOffset);
    /** The local time zone's offset from UTC now, in seconds. */
    static int64_t LocalUtcOffset();

public Q_SLOTS:
    void updateMyMasternodeInfo(const QString& strAlias, const QString& strAddr, const COutPoint& outpoint);
    void updateMyNodeList(bool fForce);
    void updateMyNodeList();
    void updateNodeList();

private Q_SLOTS:
    void showContextMenu(const QPoint& point);
    void on_filterLineEdit_textChanged(const QString& strFilterIn);
    void on_startButton_clicked();
    void on_startAllButton_clicked();
    void on_startMissingButton_clicked();
    void on_tableWidgetMyMasternodes_itemSelectionChanged();
    void on_UpdateButton_clicked();

private:
    QMenu* rowMenu;
    int64_t filterChangedAt;
    bool filterPending = false;
    QTimer* refreshTimer;
    Ui::MasternodeList* ui;
    ClientModel* clientModel = nullptr;
    WalletModel* walletModel = nullptr;
    // The refreshes only try these: a refresh that finds its table busy waits for the next tick.
    std::recursive_mutex networkListLock;
    std::recursive_mutex ownListLock;
    QString currentFilter;
    // Per page: the first network refresh only stamps the time.
    bool networkListStamped = false;
    int64_t networkListRefreshedAt = 0;
    int64_t ownListRefreshedAt = 0;
    // Aliases named by more than one entry whose duplicate the log has told of.
    std::set<std::string> reportedDuplicateAliases;

    bool confirmStart(const QString& title, const QString& text);
    /** Runs the start with the wallet fully unlocked, asking for it when needed; a refused unlock runs nothing. */
    void runUnlocked(const std::function<void()>& start);
};

#endif // VESK_QT_MASTERNODELIST_H

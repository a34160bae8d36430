#ifndef VESK_QT_CLIENTMODEL_H
#define VESK_QT_CLIENTMODEL_H

#include <QDateTime>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <boost/signals2/connection.hpp>

class BanTableModel;
class CBlockIndex;
class OptionsModel;
class PeerTableModel;
class QTimer;

/** The window thread's view of the running node; every signal is emitted on the window thread. */
class ClientModel : public QObject
{
    Q_OBJECT

public:
    enum ConnectionDirection {
        CONNECTIONS_NONE = 0,
        CONNECTIONS_IN = 1,
        CONNECTIONS_OUT = 2,
        CONNECTIONS_ALL = 3,
    };
    enum class BlockSource {
        None = 0,
        Reindex = 1,
        Disk = 2,
        Network = 3,
    };

    /** The options model may be null (tests that need no settings). */
    explicit ClientModel(OptionsModel* optionsModel, QObject* parent = nullptr);
    ~ClientModel() override;

    OptionsModel* getOptionsModel() const { return optionsModel; }
    PeerTableModel* getPeerTableModel() const { return peerTableModel; }
    BanTableModel* getBanTableModel() const { return banTableModel; }

    int connectionCount(int direction = CONNECTIONS_ALL) const;
    /** The highest chain height a connected peer announced when it came; -1 while none did. */
    int peersAnnouncedHeight() const;
    int chainHeight() const;
    int headerTipHeight() const;
    int64_t headerTipTime() const;
    QDateTime lastBlockDate() const;
    /** How far the chain is, by the best header and the clock; null means the active tip, read under the chain lock. */
    double verificationProgress(const CBlockIndex* tip) const;
    bool inInitialBlockDownload() const;
    BlockSource blockSource() const;
    long mempoolTransactionCount() const;
    size_t mempoolMemoryUsage() const;
    quint64 totalBytesReceived() const;
    quint64 totalBytesSent() const;
    bool isNetworkActive() const;
    void setNetworkActive(bool active);
    QString statusBarWarnings() const;
    QString masternodeCountText() const;
    QString fullVersionText() const;
    QString subVersionText() const;
    QString clientNameText() const;
    bool isReleaseBuild() const;
    QString startupTimeText() const;
    QString dataDirectoryText() const;

    /** The hub's tip notices land here (on the node thread that raised them). */
    void tipChanged(bool initialDownload, const CBlockIndex* tip, bool header);

Q_SIGNALS:
    void numConnectionsChanged(int count);
    void strMasternodesChanged(const QString& strMasternodes);
    void numBlocksChanged(int count, const QDateTime& blockDate, double nVerificationProgress, bool header);
    void additionalDataSyncProgressChanged(double nSyncProgress);
    void mempoolSizeChanged(long count, size_t mempoolSizeInBytes);
    void networkActiveChanged(bool networkActive);
    void alertsChanged(const QString& warnings);
    void bytesChanged(quint64 totalBytesIn, quint64 totalBytesOut);
    void message(const QString& title, const QString& message, unsigned int style);
    void showProgress(const QString& title, int nProgress);
    void updateForbitChanged(bool updateAsset);

public Q_SLOTS:
    void updateTimer();
    void updateMnTimer();
    void updateNumConnections(int numConnections);
    void updateNetworkActive(bool networkActive);
    void updateAlert(const QString& hash, int status);
    void updateBanlist();
    void updateForbit();

private Q_SLOTS:
    void scheduleTipFlush(bool header, int delayMs);
    void flushPendingTip(bool header);

private:
    /** A tip the initial-download throttle held back; delivered when its window ends. */
    struct PendingTip {
        bool fPending = false;
        bool fFlushScheduled = false;
        int nHeight = 0;
        qint64 nTime = 0;
        double dProgress = 0;
    };

    // Filled by the tip notices and, once, by the queries: the queries stay const.
    mutable std::atomic<int> cachedBestHeaderHeight;
    mutable std::atomic<int64_t> cachedBestHeaderTime;
    OptionsModel* optionsModel;
    PeerTableModel* peerTableModel;
    QString cachedMasternodeCountText;
    /** The warnings last announced: a warning set at start-up or later comes with no notice of its own. */
    QString cachedWarnings;
    BanTableModel* banTableModel;
    QTimer* pollTimer;
    QTimer* pollMnTimer;
    std::mutex pendingMutex;
    PendingTip pendingTips[2];

    /** What the hub's handlers reach the model through; cleared before the model is freed, so a
     *  handler already running on a node thread never posts to a dead object. */
    struct HubGuard {
        std::mutex mutex;
        ClientModel* model = nullptr;
    };
    std::shared_ptr<HubGuard> hubGuard;
    std::vector<boost::signals2::connection> hubConnections;

    void fillHeaderCache() const;
    void postTip(int height, qint64 time, double progress, bool header);
    void subscribeToNodeSignals();
    void unsubscribeFromNodeSignals();
};

#endif // VESK_QT_CLIENTMODEL_H

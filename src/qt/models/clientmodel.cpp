/*
 * Carries the node's state to the window in two ways: queries that read node globals directly, and
 * signals raised from node notices or from two polling timers. Notices arrive on node threads,
 * pass through a shared guard that knows whether the model still lives, and are posted to the
 * window thread as queued calls. Block and header tips take a longer path: during initial download
 * they are throttled to about one a second for each kind, and the last tip held back is delivered
 * by a delayed flush. The cached best header feeds the progress estimate, so that estimate needs
 * no chain lock when a tip is given.
 */
#include <qt/models/clientmodel.h>

#include <candy/candyscan.h>
#include <consensus/chainparams.h>
#include <consensus/chain.h>
#include <consensus/checkpoints.h>
#include <consensus/forkconsensus.h>
#include <masternode/mnman.h>
#include <mempool/txmempool.h>
#include <net/net.h>
#include <node/chainstate.h>
#include <p2p/alert.h>
#include <p2p/peersettings.h>
#include <qt/models/bantablemodel.h>
#include <qt/base/guiutil.h>
#include <qt/models/peertablemodel.h>
#include <util/clientversion.h>
#include <util/datadir.h>
#include <util/time.h>
#include <util/ui_interface.h>
#include <util/warnings.h>

#include <QDebug>
#include <QMetaType>
#include <QTimer>

#include <algorithm>

namespace {
// One pair for all client models: the throttle is about the node's notices, not a window.
std::atomic<int64_t> g_lastBlockTipReport{0};
std::atomic<int64_t> g_lastHeaderTipReport{0};
// Read during static initialisation, so startupTimeText() counts from the loading of the program,
// not from the creation of a model.
const int64_t g_programStartTime = GetTime();

constexpr int64_t TIP_REPORT_INTERVAL_MS = 1000;
constexpr int QX_PROTOCOL_VERSION = 70210;

// Blocks and headers have separate stamps, so a burst of headers does not hold back a block
// notice.
std::atomic<int64_t>& TipStamp(bool header) { return header ? g_lastHeaderTipReport : g_lastBlockTipReport; }
} // namespace

Q_DECLARE_METATYPE(CCandy_BlockTime_InfoVec)

ClientModel::ClientModel(OptionsModel* optionsModelIn, QObject* parent)
    : QObject(parent), optionsModel(optionsModelIn), peerTableModel(nullptr), banTableModel(nullptr),
      pollTimer(nullptr), pollMnTimer(nullptr), hubGuard(std::make_shared<HubGuard>())
{
    // -1 marks both values as not yet read; the first query that finds it calls fillHeaderCache().
    cachedBestHeaderHeight = -1;
    cachedBestHeaderTime = -1;

    // Both tables are children of this object, so Qt frees them with it. They exist before the
    // subscription below, since a ban notice leads to banTableModel.
    peerTableModel = new PeerTableModel(this);
    banTableModel = new BanTableModel(this);

    pollTimer = new QTimer(this);
    connect(pollTimer, &QTimer::timeout, this, &ClientModel::updateTimer);
    pollTimer->start(1000);
    pollMnTimer = new QTimer(this);
    connect(pollMnTimer, &QTimer::timeout, this, &ClientModel::updateMnTimer);
    pollMnTimer->start(4000);

    // Queued calls copy their arguments by type name, so a type Qt does not know by itself has to
    // be registered before it travels in one.
    qRegisterMetaType<CCandy_BlockTime_InfoVec>("CCandy_BlockTime_InfoVec");
    qRegisterMetaType<size_t>("size_t");

    // Comes last: a node thread may raise a notice as soon as the handlers are connected, and they
    // use the members set above.
    subscribeToNodeSignals();
}

// The guard is cleared while the members still exist, so a handler that is running can finish its
// work on them.
ClientModel::~ClientModel() { unsubscribeFromNodeSignals(); }

int ClientModel::connectionCount(int direction) const
{
    if (!g_connman) return 0;
    // A direction other than in, out or all is counted as kind 0 instead of being cast unchecked.
    PeerCountKind kind = PeerCountKind(0);
    if (direction == CONNECTIONS_IN || direction == CONNECTIONS_OUT || direction == CONNECTIONS_ALL) {
        kind = PeerCountKind(direction);
    }
    return int(g_connman->GetNodeCount(kind));
}

int ClientModel::peersAnnouncedHeight() const
{
    if (!g_connman) return -1;
    std::vector<CPeerStats> stats;
    g_connman->CollectPeerStats(stats);
    // Starting at -1 lets the maximum skip peers that report -1. For heights -1, 120 and 95 the
    // result is 120.
    int height = -1;
    for (const CPeerStats& s : stats) height = std::max(height, s.nPeerStartHeight);
    return height;
}

int ClientModel::chainHeight() const
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    return chainActive.Height();
}

void ClientModel::fillHeaderCache() const
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    // With no best header yet the cache stays at -1, so the next query tries again.
    if (pindexBestHeader) {
        cachedBestHeaderHeight = pindexBestHeader->nHeight;
        cachedBestHeaderTime = pindexBestHeader->GetBlockTime();
    }
}

int ClientModel::headerTipHeight() const
{
    if (cachedBestHeaderHeight == -1) fillHeaderCache();
    return cachedBestHeaderHeight;
}

int64_t ClientModel::headerTipTime() const
{
    if (cachedBestHeaderTime == -1) fillHeaderCache();
    return cachedBestHeaderTime;
}

QDateTime ClientModel::lastBlockDate() const
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    if (chainActive.Tip()) return QDateTime::fromTime_t(uint(chainActive.Tip()->GetBlockTime()));
    // Before the chain has a tip, the genesis block's time stands in, so the caller gets a valid
    // date.
    return QDateTime::fromTime_t(uint(Params().GenesisBlock().GetBlockTime()));
}

double ClientModel::verificationProgress(const CBlockIndex* tip) const
{
    if (!tip) {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        if (!chainActive.Tip()) return 0;
        // Called only to fill the header cache, which the estimate reads. It may take the chain
        // lock a second time on this thread, which works because the mutex is recursive.
        headerTipHeight();
        return verificationProgress(chainActive.Tip());
    }
    // The headers and the clock, as the node's own chain report counts: the transaction-rate
    // estimate of a chain without that history reads 1 for a tip years old, beside the tip's age.
    // Only the cached header height: a notice may come from a thread that must not wait for a lock.
    return EstimateProgressFromHeaders(tip->nHeight, tip->GetBlockTime(), cachedBestHeaderHeight, GetTime(),
                                       BlockSpacingOf(Params().GetConsensus()));
}

bool ClientModel::inInitialBlockDownload() const { return InInitialBlockDownload(); }

ClientModel::BlockSource ClientModel::blockSource() const
{
    // The order decides when several hold at once: reindexing wins over an import, and both win
    // over connected peers.
    if (g_fReindexing) return BlockSource::Reindex;
    if (fImporting) return BlockSource::Disk;
    if (connectionCount(CONNECTIONS_ALL) > 0) return BlockSource::Network;
    return BlockSource::None;
}

long ClientModel::mempoolTransactionCount() const { return long(g_txMemPool.Size()); }

size_t ClientModel::mempoolMemoryUsage() const { return g_txMemPool.GetMemoryUsage(); }

quint64 ClientModel::totalBytesReceived() const { return g_connman ? g_connman->GetBytesReceivedTotal() : 0; }

quint64 ClientModel::totalBytesSent() const { return g_connman ? g_connman->GetBytesSentTotal() : 0; }

bool ClientModel::isNetworkActive() const { return g_connman && g_connman->IsNetworkActive(); }

void ClientModel::setNetworkActive(bool active)
{
    if (g_connman) g_connman->SetNetworkActive(active);
}

QString ClientModel::statusBarWarnings() const { return QString::fromStdString(GetWarnings("gui")); }

QString ClientModel::masternodeCountText() const
{
    return tr("Total: %1 (QX compatible: %2 / Enabled: %3)")
        .arg(QString::number(mnodeman.size()))
        .arg(QString::number(mnodeman.CountEnabledAtProtocol(QX_PROTOCOL_VERSION)))
        .arg(QString::number(mnodeman.CountEnabledAtProtocol(-1)));
}

QString ClientModel::fullVersionText() const { return QString::fromStdString(GetFullVersionString()); }

QString ClientModel::subVersionText() const
{
    // The shared pointer keeps this settings object alive while its user agent is read, even if
    // another thread installs a new one.
    const std::shared_ptr<const CPeerSettings> settings = GetPeerSettings();
    return QString::fromStdString(settings->userAgent.empty() ? FormatUserAgent(g_clientName, NODE_CLIENT_VERSION, {})
                                                              : settings->userAgent);
}

QString ClientModel::clientNameText() const { return QString::fromStdString(g_clientName); }

bool ClientModel::isReleaseBuild() const { return true; }

QString ClientModel::startupTimeText() const { return GUIUtil::dateTimeTextFromTime(g_programStartTime); }

QString ClientModel::dataDirectoryText() const { return QString::fromStdString(GetDataDirectory(true).string()); }

void ClientModel::updateTimer()
{
    Q_EMIT mempoolSizeChanged(mempoolTransactionCount(), mempoolMemoryUsage());
    Q_EMIT bytesChanged(totalBytesReceived(), totalBytesSent());
    const QString warnings = statusBarWarnings();
    // Warnings are polled each second but announced only when the text differs from the last one
    // announced here.
    if (warnings != cachedWarnings) {
        cachedWarnings = warnings;
        Q_EMIT alertsChanged(warnings);
    }
}

void ClientModel::updateMnTimer()
{
    const QString text = masternodeCountText();
    // The counts are compared as finished text, so a change in one of the three is enough to raise
    // the signal.
    if (text == cachedMasternodeCountText) return;
    cachedMasternodeCountText = text;
    Q_EMIT strMasternodesChanged(cachedMasternodeCountText);
}

void ClientModel::updateNumConnections(int numConnections) { Q_EMIT numConnectionsChanged(numConnections); }

void ClientModel::updateNetworkActive(bool networkActive) { Q_EMIT networkActiveChanged(networkActive); }

void ClientModel::updateAlert(const QString& hash, int status)
{
    // Only a new alert opens a message, and only if it can still be found by its hash. The
    // warnings signal below goes out for other statuses too.
    if (status == CT_NEW) {
        uint256 alertHash;
        alertHash.SetHexString(hash.toStdString());
        const CAlert alert = CAlert::FindByHash(alertHash);
        if (!alert.IsEmpty()) {
            Q_EMIT message(tr("Network Alert"), QString::fromStdString(alert.strStatusBar), ClientNotifier::ICON_ERROR);
        }
    }
    Q_EMIT alertsChanged(statusBarWarnings());
}

void ClientModel::updateBanlist() { banTableModel->refresh(); }

void ClientModel::updateForbit() { Q_EMIT updateForbitChanged(false); }

void ClientModel::postTip(int height, qint64 time, double progress, bool header)
{
    // Called on node threads, so the signal is queued to the model's own thread. The arguments are
    // plain values; no block index pointer crosses over.
    QMetaObject::invokeMethod(this, "numBlocksChanged", Qt::QueuedConnection, Q_ARG(int, height),
                              Q_ARG(QDateTime, QDateTime::fromTime_t(uint(time))), Q_ARG(double, progress),
                              Q_ARG(bool, header));
}

void ClientModel::tipChanged(bool initialDownload, const CBlockIndex* tip, bool header)
{
    // Outside initial download the time is 0, which also resets the stamp below. The first
    // throttled tip after that is therefore posted at once.
    const int64_t now = initialDownload ? GetClockMilliseconds() : 0;
    std::atomic<int64_t>& stamp = TipStamp(header);
    // Stored before the progress is computed, because the estimate reads cachedBestHeaderHeight
    // and should already count this header.
    if (header) {
        cachedBestHeaderHeight = tip->nHeight;
        cachedBestHeaderTime = tip->GetBlockTime();
    }
    const double progress = verificationProgress(tip);
    {
        std::lock_guard<std::mutex> lock(pendingMutex);
        PendingTip& pending = pendingTips[header ? 1 : 0];
        const int64_t last = stamp;
        if (!initialDownload || now - last > TIP_REPORT_INTERVAL_MS) {
            // Posted under the lock so a held-back older tip can never arrive after this one.
            pending.fPending = false;
            postTip(tip->nHeight, tip->GetBlockTime(), progress, header);
            stamp = now;
        } else {
            // The last tip of a burst must still be shown, or the window stays a window behind.
            pending.fPending = true;
            // A newer tip overwrites the one held back, so a burst leaves just its last tip to
            // deliver.
            pending.nHeight = tip->nHeight;
            pending.nTime = tip->GetBlockTime();
            pending.dProgress = progress;
            // One scheduled flush serves all tips held back until it runs.
            if (!pending.fFlushScheduled) {
                pending.fFlushScheduled = true;
                // Waits until just past the interval, and at least 1 ms. With last = 10000 and now
                // = 10400 the delay is 10000 + 1000 + 1 - 10400 = 601 ms.
                const int delay = int(std::max<int64_t>(1, last + TIP_REPORT_INTERVAL_MS + 1 - now));
                QMetaObject::invokeMethod(this, "scheduleTipFlush", Qt::QueuedConnection, Q_ARG(bool, header),
                                          Q_ARG(int, delay));
            }
        }
    }
    if (tip->nHeight == g_nForbidStartHeight) QMetaObject::invokeMethod(this, "updateForbit", Qt::QueuedConnection);
}

void ClientModel::scheduleTipFlush(bool header, int delayMs)
{
    // The timer needs the event loop of the model's thread, which is why tipChanged() queues this
    // slot. With this as context, Qt drops the call if the model is gone by then.
    QTimer::singleShot(delayMs, this, [this, header] { flushPendingTip(header); });
}

void ClientModel::flushPendingTip(bool header)
{
    PendingTip tip;
    {
        std::lock_guard<std::mutex> lock(pendingMutex);
        PendingTip& pending = pendingTips[header ? 1 : 0];
        pending.fFlushScheduled = false;
        // A direct post has overtaken the held-back tip, so there is nothing left to show.
        if (!pending.fPending) return;
        tip = pending;
        pending.fPending = false;
        // The flush counts as a report, so the next tip of this kind waits a full interval from
        // here.
        TipStamp(header) = GetClockMilliseconds();
    }
    // Emitted without the lock: a receiver may take the chain lock, which a notifying thread can hold.
    Q_EMIT numBlocksChanged(tip.nHeight, QDateTime::fromTime_t(uint(tip.nTime)), tip.dProgress, header);
}

void ClientModel::subscribeToNodeSignals()
{
    hubGuard->model = this;
    // Handlers hold a share of the guard, not of the model, so the mutex they lock outlives the
    // model.
    const std::shared_ptr<HubGuard> guard = hubGuard;
    // Every handler runs on the node thread that raised the notice and only posts to the model.
    auto post = [guard](auto&& call) {
        // Held for the whole call, so unsubscribeFromNodeSignals() cannot clear the pointer while
        // a handler is using the model.
        std::lock_guard<std::mutex> lock(guard->mutex);
        if (guard->model) call(guard->model);
    };
    hubConnections.push_back(g_clientNotifier.ShowProgress.connect([post](const std::string& title, int percent) {
        post([&](ClientModel* model) {
            QMetaObject::invokeMethod(model, "showProgress", Qt::QueuedConnection,
                                      Q_ARG(QString, QString::fromStdString(title)), Q_ARG(int, percent));
        });
    }));
    hubConnections.push_back(g_clientNotifier.NotifyNumConnectionsChanged.connect([post](int count) {
        post([&](ClientModel* model) {
            QMetaObject::invokeMethod(model, "updateNumConnections", Qt::QueuedConnection, Q_ARG(int, count));
        });
    }));
    hubConnections.push_back(g_clientNotifier.NotifyNetworkActiveChanged.connect([post](bool active) {
        post([&](ClientModel* model) {
            QMetaObject::invokeMethod(model, "updateNetworkActive", Qt::QueuedConnection, Q_ARG(bool, active));
        });
    }));
    hubConnections.push_back(
        g_clientNotifier.NotifyAlertChanged.connect([post](const uint256& hash, ChangeType status) {
            qDebug() << "NotifyAlertChanged: " + QString::fromStdString(hash.ToHex()) + " status=" +
                            QString::number(int(status));
            post([&](ClientModel* model) {
                QMetaObject::invokeMethod(model, "updateAlert", Qt::QueuedConnection,
                                          Q_ARG(QString, QString::fromStdString(hash.ToHex())),
                                          Q_ARG(int, int(status)));
            });
        }));
    hubConnections.push_back(g_clientNotifier.BannedListChanged.connect([post]() {
        qDebug() << QString("%1: Requesting update for peer banlist").arg("BannedListChanged");
        post([&](ClientModel* model) { QMetaObject::invokeMethod(model, "updateBanlist", Qt::QueuedConnection); });
    }));
    hubConnections.push_back(
        g_clientNotifier.NotifyBlockTip.connect([post](bool initialDownload, const CBlockIndex* tip) {
            // Called directly on the node thread, unlike the other notices: the throttle has to
            // act before anything is queued, and the tip pointer is read while the notice is still
            // running.
            post([&](ClientModel* model) { model->tipChanged(initialDownload, tip, false); });
        }));
    hubConnections.push_back(
        g_clientNotifier.NotifyHeaderTip.connect([post](bool initialDownload, const CBlockIndex* tip) {
            post([&](ClientModel* model) { model->tipChanged(initialDownload, tip, true); });
        }));
    hubConnections.push_back(g_clientNotifier.AdditionalSyncProgressChanged.connect([post](double progress) {
        post([&](ClientModel* model) {
            QMetaObject::invokeMethod(model, "additionalDataSyncProgressChanged", Qt::QueuedConnection,
                                      Q_ARG(double, progress));
        });
    }));
}

void ClientModel::unsubscribeFromNodeSignals()
{
    // Disconnecting stops new calls but does not wait for one already running. Taking the guard's
    // mutex next waits for a handler inside it, and one that comes later finds a null model.
    for (boost::signals2::connection& connection : hubConnections) connection.disconnect();
    hubConnections.clear();
    std::lock_guard<std::mutex> lock(hubGuard->mutex);
    hubGuard->model = nullptr;
}

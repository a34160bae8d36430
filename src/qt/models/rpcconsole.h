#ifndef VESK_QT_RPCCONSOLE_H
#define VESK_QT_RPCCONSOLE_H

#include <QItemSelection>
#include <QList>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QWidget>

#include <memory>

class ClientModel;
class PlatformStyle;
class QCompleter;
class QMenu;
class QtRPCTimerInterface;
struct PeerTableRow;
namespace Ui {
class RPCConsole;
}

/** The arguments of a restart with a repair option: the program's own minus every repair option. */
QStringList RepairRestartArguments(const QStringList& programArguments, const QString& option);

/** Byte totals as B, KB, MB or GB (1024-based, whole units). */
QString formatByteSize(quint64 bytes);
/** Memory-pool usage in 1000-based KB below a million bytes, MB from there. */
QString formatMempoolSize(size_t bytes);

/** The tools window: node information, the command console, traffic, peers and bans, wallet repair. */
class RPCConsole : public QWidget
{
    Q_OBJECT

public:
    explicit RPCConsole(const PlatformStyle* platformStyle = nullptr, QWidget* parent = nullptr);
    ~RPCConsole() override;

    void attachClientModel(ClientModel* model);

    enum TabTypes { TabInfo = 0, TabConsole = 1, TabTraffic = 2, TabPeers = 3, TabRepair = 4 };

    static constexpr int kMaxHistory = 50;
    const QStringList& commandHistory() const { return history; }
    int consoleFontSize() const { return fontSize; }

protected:
    bool eventFilter(QObject* obj, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private Q_SLOTS:
    void on_lineEdit_returnPressed();
    void on_tabWidget_currentChanged(int index);
    void on_openDebugLogfileButton_clicked();
    void on_sldGraphRange_valueChanged(int value);
    void updateTrafficStats(quint64 totalBytesIn, quint64 totalBytesOut);
    void showPeersTableContextMenu(const QPoint& point);
    void showBanTableContextMenu(const QPoint& point);
    void showOrHideBanTableIfRequired();
    void clearSelectedNode();

public Q_SLOTS:
    void clear(bool clearHistory = true);
    void fontBigger();
    void fontSmaller();
    void setFontSize(int newSize);
    void walletSalvage();
    void walletRescan();
    void walletZaptxes1();
    void walletZaptxes2();
    void walletUpgrade();
    void walletReindex();
    /** Emits handleRestart with this program's arguments and the option. */
    void buildParameterlist(QString option);
    void message(int category, const QString& message, bool html);
    void message(int category, const QString& message) { this->message(category, message, false); }
    void setNumConnections(int count);
    void setNetworkActive(bool networkActive);
    void setMasternodeCount(const QString& strMasternodes);
    void setNumBlocks(int count, const QDateTime& blockDate, double nVerificationProgress, bool headers);
    void setMempoolSize(long numberOfTxs, size_t dynUsage);
    void browseHistory(int offset);
    void scrollToEnd();
    void peerSelected(const QItemSelection& selected, const QItemSelection& deselected);
    void peerLayoutAboutToChange();
    void peerLayoutChanged();
    void disconnectSelectedNode();
    void banSelectedNode(int bantime);
    void unbanSelectedNode();
    void setTabFocus(TabTypes tabType);

Q_SIGNALS:
    void stopExecutor();
    void cmdRequest(const QString& command);
    void handleRestart(QStringList args);

private:
    void launchExecutorThread();
    void refreshConnectionSummary();
    void applyTrafficRange(int index);
    void showPeerDetails(const PeerTableRow* row);

    Ui::RPCConsole* ui;
    ClientModel* clientModel = nullptr;
    QStringList history;
    int historyPtr = 0;
    QList<int> cachedNodeids;
    const PlatformStyle* platformStyle;
    std::unique_ptr<QtRPCTimerInterface> rpcTimerInterface;
    QMenu* peersTableContextMenu = nullptr;
    QMenu* banTableContextMenu = nullptr;
    int fontSize = 0;
    QCompleter* autoCompleter = nullptr;
    QThread thread;
};

#endif // VESK_QT_RPCCONSOLE_H

#include <qt/models/rpcconsole.h>

#include <qt/models/bantablemodel.h>
#include <qt/models/clientmodel.h>
#include <qt/base/guithemes.h>
#include <qt/base/guiutil.h>
#include <qt/base/guivalues.h>
#include <qt/models/peertablemodel.h>
#include <qt/base/platformstyle.h>
#include <qt/models/rpcexecutor.h>

#include <qt/models/trafficgraphwidget.h>

#include <ui_debugwindow.h>

#include <consensus/chainparams.h>
#include <net/addrdb.h>
#include <net/net.h>
#include <net/netbase.h>
#include <rpc/server.h>
#include <util/args.h>
#include <util/datadir.h>
#include <wallet/db.h>
#include <wallet/walletdb.h>

#include <QCompleter>
#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QSettings>
#include <QStringListModel>
#include <QTime>

#include <ctime>

static const int kConsoleHistoryMax = RPCConsole::kMaxHistory;
static const char* const kFontSizeKey = "consoleFontSize";
static const char* const kGeometryPrefix = "nRPCConsoleWindow";
static const int kDefaultFontSize = 10;
static const int kMinFontSize = 4;
static const int kMaxFontSize = 40;

static const struct {
    const char* url;
    const char* source;
} kIconMapping[] = {
    {"cmd-request", "tx_input"},
    {"cmd-reply", "tx_output"},
    {"cmd-error", "tx_output"},
    {"misc", "tx_inout"},
};

QStringList RepairRestartArguments(const QStringList& programArguments, const QString& option)
{
    QStringList args = programArguments;
    if (!args.isEmpty()) args.removeFirst();
    // Only the exact forms: "-rescan=1" is the user's own choice and stays.
    for (const QString& repair : walletRepairOptions) args.removeAll(repair);
    args.append(option);
    return args;
}

QString formatByteSize(quint64 bytes)
{
    if (bytes < 1024) return QObject::tr("%1 B").arg(bytes);
    if (bytes < 1024 * 1024) return QObject::tr("%1 KB").arg(bytes / 1024);
    if (bytes < 1024 * 1024 * 1024) return QObject::tr("%1 MB").arg(bytes / 1024 / 1024);
    return QObject::tr("%1 GB").arg(bytes / 1024 / 1024 / 1024);
}

QString formatMempoolSize(size_t bytes)
{
    if (bytes < 1000000) return QString::number(bytes / 1000.0, 'f', 2) + " KB";
    return QString::number(bytes / 1000000.0, 'f', 2) + " MB";
}

RPCConsole::RPCConsole(const PlatformStyle* style, QWidget* parent)
    : QWidget(parent), ui(new Ui::RPCConsole), platformStyle(style)
{
    ui->setupUi(this);
    GUIUtil::applyStoredWindowGeometry(kGeometryPrefix, size(), this);

    if (platformStyle && platformStyle->getButtonImages())
        ui->openDebugLogfileButton->setIcon(QIcon(GUIUtil::themedResource("icons", "export")));
    ui->clearButton->setIcon(QIcon(GUIUtil::themedResource("icons", "remove")));
    ui->fontBiggerButton->setIcon(QIcon(GUIUtil::themedResource("icons", "fontbigger")));
    ui->fontSmallerButton->setIcon(QIcon(GUIUtil::themedResource("icons", "fontsmaller")));

    ui->lineEdit->installEventFilter(this);
    ui->messagesWidget->installEventFilter(this);

    connect(ui->clearButton, &QPushButton::clicked, this, [this] { clear(); });
    connect(ui->fontBiggerButton, &QPushButton::clicked, this, &RPCConsole::fontBigger);
    connect(ui->fontSmallerButton, &QPushButton::clicked, this, &RPCConsole::fontSmaller);
    connect(ui->btnClearTrafficGraph, &QPushButton::clicked, ui->trafficGraph, &TrafficGraphWidget::clear);

    // Salvaging can lose keys of a wallet that is only slightly damaged, so it is not offered here.
    ui->btn_salvagewallet->setEnabled(false);
    connect(ui->btn_rescan, &QPushButton::clicked, this, &RPCConsole::walletRescan);
    connect(ui->btn_zapwallettxes1, &QPushButton::clicked, this, &RPCConsole::walletZaptxes1);
    connect(ui->btn_zapwallettxes2, &QPushButton::clicked, this, &RPCConsole::walletZaptxes2);
    connect(ui->btn_upgradewallet, &QPushButton::clicked, this, &RPCConsole::walletUpgrade);
    connect(ui->btn_reindex, &QPushButton::clicked, this, &RPCConsole::walletReindex);

    setStyleSheet("font-size:12px;");

    ui->berkeleyDBVersion->setText(QString::fromUtf8(DbEnv::version(nullptr, nullptr, nullptr)));
    ui->wallet_path->setText(GUIUtil::fsPathToText(GetDataDirectory()) + QDir::separator() +
                             QString::fromStdString(GetStringOption("-wallet", DEFAULT_WALLET_FILE)));

    rpcTimerInterface.reset(new QtRPCTimerInterface);
    AddRPCTimerInterface(rpcTimerInterface.get());

    applyTrafficRange(3);
    ui->peerHeading->setText(tr("Select a peer to view detailed information."));

    fontSize = QSettings().value(kFontSizeKey, kDefaultFontSize).toInt();
    clear(true);
}

RPCConsole::~RPCConsole()
{
    GUIUtil::storeWindowGeometry(kGeometryPrefix, this);
    RemoveRPCTimerInterface(rpcTimerInterface.get());
    rpcTimerInterface.reset();
    // A console destroyed with its model still attached must not leave the worker running.
    if (thread.isRunning()) {
        Q_EMIT stopExecutor();
        thread.wait();
    }
    delete ui;
}

void RPCConsole::attachClientModel(ClientModel* model)
{
    clientModel = model;
    ui->trafficGraph->attachClientModel(model);
    if (!model) {
        Q_EMIT stopExecutor();
        thread.wait();
        return;
    }
    if (!model->getPeerTableModel() || !model->getBanTableModel()) return;

    refreshConnectionSummary();
    connect(model, &ClientModel::numConnectionsChanged, this, &RPCConsole::setNumConnections);
    setNumBlocks(model->chainHeight(), model->lastBlockDate(), model->verificationProgress(nullptr), false);
    connect(model, &ClientModel::numBlocksChanged, this, &RPCConsole::setNumBlocks);
    refreshConnectionSummary();
    connect(model, &ClientModel::networkActiveChanged, this, &RPCConsole::setNetworkActive);
    ui->masternodeCount->setText(model->masternodeCountText());
    connect(model, &ClientModel::strMasternodesChanged, this, &RPCConsole::setMasternodeCount);
    updateTrafficStats(model->totalBytesReceived(), model->totalBytesSent());
    connect(model, &ClientModel::bytesChanged, this, &RPCConsole::updateTrafficStats);
    connect(model, &ClientModel::mempoolSizeChanged, this, &RPCConsole::setMempoolSize);

    PeerTableModel* peers = model->getPeerTableModel();
    ui->peerWidget->setModel(peers);
    ui->peerWidget->verticalHeader()->hide();
    ui->peerWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui->peerWidget->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->peerWidget->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ui->peerWidget->setContextMenuPolicy(Qt::CustomContextMenu);
    ui->peerWidget->setColumnWidth(1, 170);
    ui->peerWidget->setColumnWidth(2, 150);
    ui->peerWidget->setColumnWidth(3, 80);
    ui->peerWidget->horizontalHeader()->setStretchLastSection(true);

    QAction* disconnectAction = new QAction(tr("&Disconnect"), this);
    peersTableContextMenu = new QMenu(this);
    peersTableContextMenu->addAction(disconnectAction);
    const struct {
        const char* text;
        int seconds;
    } bans[] = {{QT_TR_NOOP("1 &hour"), 3600}, {QT_TR_NOOP("1 &day"), 86400},
                {QT_TR_NOOP("1 &week"), 604800}, {QT_TR_NOOP("1 &year"), 31536000}};
    for (const auto& ban : bans) {
        QAction* action = new QAction(tr("Ban for") + " " + tr(ban.text), this);
        peersTableContextMenu->addAction(action);
        const int seconds = ban.seconds;
        connect(action, &QAction::triggered, this, [this, seconds] { banSelectedNode(seconds); });
    }
    connect(ui->peerWidget, &QTableView::customContextMenuRequested, this, &RPCConsole::showPeersTableContextMenu);
    connect(disconnectAction, &QAction::triggered, this, &RPCConsole::disconnectSelectedNode);
    connect(ui->peerWidget->selectionModel(), &QItemSelectionModel::selectionChanged, this, &RPCConsole::peerSelected);
    connect(peers, &QAbstractItemModel::layoutChanged, this, [this] { peerLayoutChanged(); });
    connect(peers, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] { peerLayoutAboutToChange(); });

    BanTableModel* bansModel = model->getBanTableModel();
    ui->banlistWidget->setModel(bansModel);
    ui->banlistWidget->verticalHeader()->hide();
    ui->banlistWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui->banlistWidget->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->banlistWidget->setSelectionMode(QAbstractItemView::SingleSelection);
    ui->banlistWidget->setContextMenuPolicy(Qt::CustomContextMenu);
    ui->banlistWidget->setColumnWidth(0, 200);
    ui->banlistWidget->setColumnWidth(1, 250);
    ui->banlistWidget->horizontalHeader()->setStretchLastSection(true);
    QAction* unbanAction = new QAction(tr("&Unban"), this);
    banTableContextMenu = new QMenu(this);
    banTableContextMenu->addAction(unbanAction);
    connect(ui->banlistWidget, &QTableView::customContextMenuRequested, this, &RPCConsole::showBanTableContextMenu);
    connect(unbanAction, &QAction::triggered, this, &RPCConsole::unbanSelectedNode);
    connect(ui->banlistWidget, &QTableView::clicked, this, &RPCConsole::clearSelectedNode);
    connect(bansModel, &QAbstractItemModel::layoutChanged, this, &RPCConsole::showOrHideBanTableIfRequired);
    showOrHideBanTableIfRequired();

    ui->clientVersion->setText(model->fullVersionText());
    ui->clientUserAgent->setText(model->subVersionText());
    ui->clientName->setText(model->clientNameText());
    ui->dataDir->setText(model->dataDirectoryText());
    ui->startupTime->setText(model->startupTimeText());
    ui->networkName->setText(QString::fromStdString(Params().NetworkName()));

    QStringList words;
    for (const std::string& name : rpcCommandTable.ListNames()) words << QString::fromStdString(name);
    autoCompleter = new QCompleter(words, this);
    autoCompleter->popup()->setStyleSheet("font: 12px;");
    ui->lineEdit->setCompleter(autoCompleter);
    autoCompleter->popup()->installEventFilter(this);

    launchExecutorThread();
}

void RPCConsole::launchExecutorThread()
{
    RPCExecutor* executor = new RPCExecutor();
    executor->moveToThread(&thread);
    connect(executor, &RPCExecutor::reply, this, static_cast<void (RPCConsole::*)(int, const QString&)>(&RPCConsole::message));
    connect(this, &RPCConsole::cmdRequest, executor, &RPCExecutor::request);
    connect(this, &RPCConsole::stopExecutor, &thread, &QThread::quit);
    connect(&thread, &QThread::finished, executor, &QObject::deleteLater, Qt::DirectConnection);
    thread.start(QThread::InheritPriority);
}

bool RPCConsole::eventFilter(QObject* obj, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        QKeyEvent* keyevt = static_cast<QKeyEvent*>(event);
        const int key = keyevt->key();
        const Qt::KeyboardModifiers mod = keyevt->modifiers();
        switch (key) {
        case Qt::Key_Up:
            if (obj == ui->lineEdit) {
                browseHistory(-1);
                return true;
            }
            break;
        case Qt::Key_Down:
            if (obj == ui->lineEdit) {
                browseHistory(1);
                return true;
            }
            break;
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            if (obj == ui->lineEdit) {
                QCoreApplication::postEvent(ui->messagesWidget, new QKeyEvent(*keyevt));
                return true;
            }
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (autoCompleter && obj == autoCompleter->popup()) {
                QCoreApplication::postEvent(ui->lineEdit, new QKeyEvent(*keyevt));
                return true;
            }
            break;
        default:
            if (obj == ui->messagesWidget &&
                ((!mod && !keyevt->text().isEmpty() && key != Qt::Key_Tab) ||
                 ((mod & Qt::ControlModifier) && key == Qt::Key_V) ||
                 ((mod & Qt::ShiftModifier) && key == Qt::Key_Insert))) {
                ui->lineEdit->setFocus();
                QCoreApplication::postEvent(ui->lineEdit, new QKeyEvent(*keyevt));
                return true;
            }
        }
    }
    return QWidget::eventFilter(obj, event);
}

void RPCConsole::keyPressEvent(QKeyEvent* event)
{
    if (windowType() != Qt::Widget && event->key() == Qt::Key_Escape) close();
}

void RPCConsole::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    ui->trafficGraph->resumeSampling();
    if (clientModel && clientModel->getPeerTableModel()) clientModel->getPeerTableModel()->startPeriodicRefresh();
}

void RPCConsole::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A hidden window need not wake the window thread three times a second.
    ui->trafficGraph->timer().stop();
    if (clientModel && clientModel->getPeerTableModel()) clientModel->getPeerTableModel()->stopPeriodicRefresh();
}

void RPCConsole::clear(bool clearHistory)
{
    ui->messagesWidget->clear();
    if (clearHistory) {
        history.clear();
        historyPtr = 0;
    }
    ui->lineEdit->clear();
    ui->lineEdit->setFocus();

    for (const auto& icon : kIconMapping) {
        ui->messagesWidget->document()->addResource(
            QTextDocument::ImageResource, QUrl(icon.url),
            QImage(GUIUtil::themedResource("icons", icon.source))
                .scaled(fontSize * 2, fontSize * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    ui->messagesWidget->document()->setDefaultStyleSheet(
        QString("table { }"
                "td.time { color: #808080; font-size: %2; padding-top: 3px; } "
                "td.message { font-family: %1; font-size: %2; white-space:pre-wrap; } "
                "td.cmd-request { color: #006060; } "
                "td.cmd-error { color: red; } "
                "b { color: #006060; } ")
            .arg(GUIUtil::addressDisplayFont().family(), QString("%1pt").arg(fontSize)));

    message(CategoryReply,
            tr("Welcome to the Vesk Core RPC console.") + "<br>" +
                tr("Use up and down arrows to navigate history, and <b>Ctrl-L</b> to clear screen.") + "<br>" +
                tr("Type <b>help</b> for an overview of available commands."),
            true);
}

void RPCConsole::fontBigger() { setFontSize(fontSize + 1); }
void RPCConsole::fontSmaller() { setFontSize(fontSize - 1); }

void RPCConsole::setFontSize(int newSize)
{
    if (newSize < kMinFontSize || newSize > kMaxFontSize) return;
    QString html = ui->messagesWidget->document()->toHtml();
    html.replace(QString("font-size:%1pt").arg(fontSize), QString("font-size:%1pt").arg(newSize));
    fontSize = newSize;
    QSettings().setValue(kFontSizeKey, fontSize);
    QScrollBar* bar = ui->messagesWidget->verticalScrollBar();
    const double fraction = bar->maximum() == 0 ? 0 : double(bar->value()) / bar->maximum();
    clear(false);
    ui->messagesWidget->setHtml(html);
    bar->setValue(static_cast<int>(fraction * bar->maximum()));
}

void RPCConsole::walletSalvage() { buildParameterlist(walletRepairOptions[0]); }
void RPCConsole::walletRescan() { buildParameterlist(walletRepairOptions[1]); }
void RPCConsole::walletZaptxes1() { buildParameterlist(walletRepairOptions[2]); }
void RPCConsole::walletZaptxes2() { buildParameterlist(walletRepairOptions[3]); }
void RPCConsole::walletUpgrade() { buildParameterlist(walletRepairOptions[4]); }
void RPCConsole::walletReindex() { buildParameterlist(walletRepairOptions[5]); }

void RPCConsole::buildParameterlist(QString option)
{
    Q_EMIT handleRestart(RepairRestartArguments(QCoreApplication::arguments(), option));
}

void RPCConsole::message(int category, const QString& text, bool html)
{
    const QString styleClass = categoryStyleClass(category);
    QString out = "<table><tr><td class=\"time\" width=\"65\">" + QTime::currentTime().toString("hh:mm:ss") + "</td>";
    out += "<td class=\"icon\" width=\"32\"><img src=\"" + styleClass + "\"></td>";
    out += "<td class=\"message " + styleClass + "\" valign=\"middle\">";
    out += html ? text : GUIUtil::escapeHtml(text, false);
    out += "</td></tr></table>";
    ui->messagesWidget->append(out);
}

void RPCConsole::on_lineEdit_returnPressed()
{
    const QString cmd = ui->lineEdit->text();
    ui->lineEdit->clear();
    if (cmd.isEmpty()) return;
    // A passphrase or key typed here must not stay on screen or be one Up key away.
    const bool secret = IsSecretConsoleCommand(cmd);
    message(CategoryRequest, ConsoleEchoText(cmd));
    Q_EMIT cmdRequest(cmd);
    if (!secret) {
        history.removeOne(cmd);
        history.append(cmd);
        while (history.size() > kConsoleHistoryMax) history.removeFirst();
    }
    historyPtr = history.size();
    scrollToEnd();
}

void RPCConsole::browseHistory(int offset)
{
    historyPtr = qBound(0, historyPtr + offset, history.size());
    ui->lineEdit->setText(historyPtr < history.size() ? history.at(historyPtr) : QString());
}

void RPCConsole::scrollToEnd()
{
    QScrollBar* bar = ui->messagesWidget->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void RPCConsole::refreshConnectionSummary()
{
    if (!clientModel) return;
    QString text = QString::number(clientModel->connectionCount(ClientModel::CONNECTIONS_ALL)) + " (" + tr("In:") + " " +
                   QString::number(clientModel->connectionCount(ClientModel::CONNECTIONS_IN)) + " / " + tr("Out:") + " " +
                   QString::number(clientModel->connectionCount(ClientModel::CONNECTIONS_OUT)) + ")";
    if (!clientModel->isNetworkActive()) text += " (" + tr("Network activity disabled") + ")";
    ui->numberOfConnections->setText(text);
}

void RPCConsole::setNumConnections(int)
{
    if (clientModel) refreshConnectionSummary();
}

void RPCConsole::setNetworkActive(bool) { refreshConnectionSummary(); }

void RPCConsole::setMasternodeCount(const QString& strMasternodes) { ui->masternodeCount->setText(strMasternodes); }

void RPCConsole::setNumBlocks(int count, const QDateTime& blockDate, double, bool headers)
{
    if (headers) return;
    ui->numberOfBlocks->setText(QString::number(count));
    ui->lastBlockTime->setText(GUIUtil::dateTimeText(blockDate));
}

void RPCConsole::setMempoolSize(long numberOfTxs, size_t dynUsage)
{
    ui->mempoolNumberTxs->setText(QString::number(numberOfTxs));
    ui->mempoolSize->setText(formatMempoolSize(dynUsage));
}

void RPCConsole::updateTrafficStats(quint64 totalBytesIn, quint64 totalBytesOut)
{
    ui->lblBytesIn->setText(formatByteSize(totalBytesIn));
    ui->lblBytesOut->setText(formatByteSize(totalBytesOut));
}

void RPCConsole::applyTrafficRange(int index)
{
    ui->trafficGraph->setGraphRangeMins(index);
    ui->lblGraphRange->setText(GUIUtil::durationText(kTrafficRangeMinutes[index] * 60));
}

void RPCConsole::on_sldGraphRange_valueChanged(int value) { applyTrafficRange(value); }

void RPCConsole::on_openDebugLogfileButton_clicked() { GUIUtil::openDebugLogExternally(this); }

void RPCConsole::on_tabWidget_currentChanged(int index)
{
    if (index == TabConsole) ui->lineEdit->setFocus();
    else if (index != TabPeers) clearSelectedNode();
}

void RPCConsole::setTabFocus(TabTypes tabType) { ui->tabWidget->setCurrentIndex(tabType); }

void RPCConsole::showPeerDetails(const PeerTableRow* row)
{
    const CPeerStats& stats = row->nodeStats;
    QString heading = QString::fromStdString(stats.strConnectName) + " " + tr("(node id: %1)").arg(stats.nPeerId);
    if (!stats.strLocalSeen.empty())
        heading += "<br />" + tr("via %1").arg(QString::fromStdString(stats.strLocalSeen));
    ui->peerHeading->setText(heading);
    ui->peerServices->setText(GUIUtil::servicesText(stats.nPeerServices));
    const int64_t now = std::time(nullptr);
    ui->peerLastSend->setText(stats.nLastSendTime ? GUIUtil::durationText(now - stats.nLastSendTime) : tr("never"));
    ui->peerLastRecv->setText(stats.nLastReceiveTime ? GUIUtil::durationText(now - stats.nLastReceiveTime)
                                                     : tr("never"));
    ui->peerBytesSent->setText(formatByteSize(stats.nTotalBytesSent));
    ui->peerBytesRecv->setText(formatByteSize(stats.nTotalBytesReceived));
    ui->peerConnTime->setText(GUIUtil::durationText(now - stats.nConnectedSince));
    ui->peerPingTime->setText(GUIUtil::pingTimeText(stats.dLastPingSeconds));
    ui->peerPingWait->setText(GUIUtil::pingTimeText(stats.dPingWaitSeconds));
    ui->peerMinPing->setText(GUIUtil::pingTimeText(stats.dBestPingSeconds));
    ui->timeoffset->setText(GUIUtil::timeOffsetText(stats.nPeerTimeOffset));
    ui->peerVersion->setText(QString::number(stats.nPeerVersion));
    ui->peerSubversion->setText(QString::fromStdString(stats.strPrintableSubVer));
    ui->peerDirection->setText(stats.fInbound ? tr("Inbound") : tr("Outbound"));
    ui->peerHeight->setText(QString::number(stats.nPeerStartHeight));
    ui->peerWhitelisted->setText(stats.fIsWhitelisted ? tr("Yes") : tr("No"));
    if (row->fNodeStateStatsAvailable) {
        const CPeerStateStats& state = row->nodeStateStats;
        ui->peerBanScore->setText(QString::number(state.nMisbehaviourScore));
        ui->peerSyncHeight->setText(state.nSyncHeight < 0 ? tr("Unknown") : QString::number(state.nSyncHeight));
        ui->peerCommonHeight->setText(state.nCommonHeight < 0 ? tr("Unknown") : QString::number(state.nCommonHeight));
    }
    ui->detailWidget->show();
}

void RPCConsole::peerSelected(const QItemSelection& selected, const QItemSelection&)
{
    if (!clientModel || !clientModel->getPeerTableModel() || selected.indexes().isEmpty()) return;
    const PeerTableRow* row = clientModel->getPeerTableModel()->peerAt(selected.indexes().first().row());
    if (row) showPeerDetails(row);
}

void RPCConsole::peerLayoutAboutToChange()
{
    if (!clientModel || !clientModel->getPeerTableModel()) return;
    cachedNodeids.clear();
    for (const QModelIndex& index : ui->peerWidget->selectionModel()->selectedIndexes()) {
        if (const PeerTableRow* row = clientModel->getPeerTableModel()->peerAt(index.row()))
            cachedNodeids.append(row->nodeStats.nPeerId);
    }
}

void RPCConsole::peerLayoutChanged()
{
    if (!clientModel || !clientModel->getPeerTableModel() || cachedNodeids.isEmpty()) return;
    PeerTableModel* peers = clientModel->getPeerTableModel();
    const QModelIndexList selection = ui->peerWidget->selectionModel()->selectedIndexes();
    const int selectedRow = selection.isEmpty() ? -1 : selection.first().row();
    const int detailRow = peers->rowOfNode(cachedNodeids.first());
    const PeerTableRow* fresh = nullptr;
    bool unselect = detailRow < 0;
    bool reselect = false;
    if (detailRow >= 0) {
        fresh = peers->peerAt(detailRow);
        if (detailRow != selectedRow) {
            unselect = true;
            reselect = true;
        }
    }
    const QList<int> remembered = cachedNodeids;
    if (unselect && selectedRow >= 0) clearSelectedNode();
    if (reselect) {
        for (int id : remembered) {
            const int row = peers->rowOfNode(id);
            if (row >= 0)
                ui->peerWidget->selectionModel()->select(peers->index(row, 0),
                                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    if (fresh) showPeerDetails(fresh);
}

void RPCConsole::clearSelectedNode()
{
    if (ui->peerWidget->selectionModel()) ui->peerWidget->selectionModel()->clearSelection();
    cachedNodeids.clear();
    ui->detailWidget->hide();
    ui->peerHeading->setText(tr("Select a peer to view detailed information."));
}

void RPCConsole::disconnectSelectedNode()
{
    if (!g_connman) return;
    for (const QModelIndex& index : GUIUtil::selectedRowsOf(ui->peerWidget, PeerTableModel::NodeIdColumn)) {
        if (g_connman->DisconnectPeerById(index.data().toInt())) clearSelectedNode();
    }
}

void RPCConsole::banSelectedNode(int bantime)
{
    if (!clientModel || !g_connman) return;
    PeerTableModel* peers = clientModel->getPeerTableModel();
    for (const QModelIndex& index : GUIUtil::selectedRowsOf(ui->peerWidget, PeerTableModel::NodeIdColumn)) {
        const int row = peers->rowOfNode(index.data().toInt());
        if (row < 0) return;
        if (const PeerTableRow* stats = peers->peerAt(row))
            g_connman->BanAddress(stats->nodeStats.addrPeer, BAN_REASON_MANUAL, bantime);
    }
    clearSelectedNode();
    clientModel->getBanTableModel()->refresh();
}

void RPCConsole::unbanSelectedNode()
{
    if (!clientModel) return;
    for (const QModelIndex& index : GUIUtil::selectedRowsOf(ui->banlistWidget, BanTableModel::SubnetColumn)) {
        CNetworkSubnet subnet;
        if (ParseSubnet(index.data().toString().toStdString(), subnet) && subnet.IsValid() && g_connman) {
            g_connman->LiftBan(subnet);
            clientModel->getBanTableModel()->refresh();
        }
    }
}

void RPCConsole::showPeersTableContextMenu(const QPoint& point)
{
    if (peersTableContextMenu && ui->peerWidget->indexAt(point).isValid())
        peersTableContextMenu->exec(QCursor::pos());
}

void RPCConsole::showBanTableContextMenu(const QPoint& point)
{
    if (banTableContextMenu && ui->banlistWidget->indexAt(point).isValid()) banTableContextMenu->exec(QCursor::pos());
}

void RPCConsole::showOrHideBanTableIfRequired()
{
    if (!clientModel) return;
    const bool visible = clientModel->getBanTableModel()->hasEntries();
    ui->banlistWidget->setVisible(visible);
    ui->banHeading->setVisible(visible);
}

#include <qt/wallet/masternodelist.h>

#include <ui_masternodelist.h>

#include <qt/models/clientmodel.h>
#include <qt/models/walletmodel.h>
#include <qt/base/guiwidgets.h>

#include <key/base58.h>
#include <masternode/mnbroadcast.h>
#include <masternode/mnconf.h>
#include <masternode/mnman.h>
#include <masternode/sync.h>
#include <net/net.h>
#include <util/logging.h>
#include <util/strencodings.h>
#include <util/time.h>

#include <QAction>
#include <QCursor>
#include <QDateTime>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <QTimer>

#include <vector>

namespace {

constexpr const char* TABLE_STYLE = "font-size:12px";
constexpr const char* LAST_SEEN_FORMAT = "%Y-%m-%d %H:%M";

QString Duration(int64_t seconds) { return QString::fromStdString(FormatDuration(seconds)); }

QString LastSeen(int64_t seconds) { return QString::fromStdString(FormatDateTime(LAST_SEEN_FORMAT, seconds)); }

QString Payee(const CPubKey& collateralKey)
{
    return QString::fromStdString(CBase58Address(CTxDestination(collateralKey.GetID())).ToString());
}

/** The list's announcement of the entry applied here and sent to the peers; false with the reason. */
bool AnnounceEntry(const CMasternodeConfigEntry& entry, std::string& strError)
{
    CMasternodeBroadcast mnb;
    if (!CMasternodeBroadcast::Create(entry.strAddress, entry.strPrivateKey, entry.strCollateralTxid,
                                      entry.strCollateralIndex, strError, mnb))
        return false;
    if (g_connman) {
        mnodeman.UpdateMasternodeList(mnb, *g_connman);
        mnb.Relay(*g_connman);
    }
    mnodeman.NotifyListChanges();
    return true;
}

/** The entry's collateral; false when its index is no decimal number. */
bool EntryOutpoint(const CMasternodeConfigEntry& entry, COutPoint& outpoint)
{
    int32_t index = 0;
    if (!ParseInt32Decimal(entry.strCollateralIndex, &index)) return false;
    uint256 txid;
    txid.SetHexString(entry.strCollateralTxid);
    outpoint = COutPoint(txid, static_cast<uint32_t>(index));
    return true;
}

/** Writes the texts into the row, one new cell per column. */
void SetRow(QTableWidget* table, int row, const QStringList& texts)
{
    for (int column = 0; column < texts.size(); ++column)
        table->setItem(row, column, new QTableWidgetItem(texts[column]));
}

} // namespace

MasternodeList::MasternodeList(const PlatformStyle*, QWidget* parent)
    : QWidget(parent), rowMenu(nullptr), filterChangedAt(0), refreshTimer(nullptr), ui(new Ui::MasternodeList)
{
    ui->setupUi(this);
    ui->startButton->setEnabled(false);

    const int ownWidths[] = {100, 200, 60, 80, 130, 130};
    for (int column = 0; column < 6; ++column) ui->tableWidgetMyMasternodes->setColumnWidth(column, ownWidths[column]);
    const int networkWidths[] = {200, 60, 80, 130, 130};
    for (int column = 0; column < 5; ++column)
        ui->tableWidgetMasternodes->setColumnWidth(column, networkWidths[column]);
    ui->tableWidgetMyMasternodes->setStyleSheet(TABLE_STYLE);
    ui->tableWidgetMasternodes->setStyleSheet(TABLE_STYLE);
    // The widths above are the English titles' least; a language or a theme may need more.
    for (QTableWidget* table : {ui->tableWidgetMyMasternodes, ui->tableWidgetMasternodes}) {
        new GUIUtil::HeaderTitleKeeper(table->horizontalHeader());
    }

    ui->tableWidgetMyMasternodes->setContextMenuPolicy(Qt::CustomContextMenu);
    QAction* startAliasAction = new QAction(tr("Start alias"), this);
    rowMenu = new QMenu(this);
    rowMenu->addAction(startAliasAction);
    connect(ui->tableWidgetMyMasternodes, &QWidget::customContextMenuRequested, this,
            &MasternodeList::showContextMenu);
    connect(startAliasAction, &QAction::triggered, this, &MasternodeList::on_startButton_clicked);

    refreshTimer = new QTimer(this);
    connect(refreshTimer, &QTimer::timeout, this, &MasternodeList::updateNodeList);
    connect(refreshTimer, &QTimer::timeout, this, static_cast<void (MasternodeList::*)()>(&MasternodeList::updateMyNodeList));
    refreshTimer->start(REFRESH_INTERVAL_MS);

    filterPending = false;
    filterChangedAt = GetTime();
    updateNodeList();

    ui->tableWidgetMasternodes->setMouseTracking(true);
    ui->tableWidgetMyMasternodes->setMouseTracking(true);
    setMouseTracking(true);
}

MasternodeList::~MasternodeList() { delete ui; }

void MasternodeList::attachClientModel(ClientModel* model)
{
    clientModel = model;
    if (model) connect(model, &ClientModel::strMasternodesChanged, this, &MasternodeList::updateNodeList);
}

void MasternodeList::attachWalletModel(WalletModel* model) { walletModel = model; }

void MasternodeList::showContextMenu(const QPoint& point)
{
    if (ui->tableWidgetMyMasternodes->itemAt(point)) rowMenu->exec(QCursor::pos());
}

int64_t MasternodeList::LocalUtcOffset() { return QDateTime::currentDateTime().offsetFromUtc(); }

QStringList MasternodeList::NetworkRowTexts(const CMasternode& mn, int64_t utcOffset)
{
    return {QString::fromStdString(mn.addr.ToString()),
            QString::number(mn.nProtocolVersion),
            QString::fromStdString(mn.StatusText()),
            Duration(mn.lastPing.sigTime - mn.sigTime),
            LastSeen(mn.lastPing.sigTime + utcOffset),
            Payee(mn.pubKeyCollateralAddress)};
}

void MasternodeList::updateMyMasternodeInfo(const QString& strAlias, const QString& strAddr, const COutPoint& outpoint)
{
    QTableWidget* table = ui->tableWidgetMyMasternodes;
    int row = -1;
    for (int i = 0; i < table->rowCount() && row < 0; ++i) {
        const QTableWidgetItem* alias = table->item(i, 0);
        if (alias && alias->text() == strAlias) row = i;
    }
    if (row < 0) {
        row = table->rowCount();
        table->insertRow(row);
    }

    CMasternodeInfo info;
    const bool found = mnodeman.LookupMasternodeInfo(outpoint, info);
    const QStringList texts =
        found ? QStringList{strAlias,
                            QString::fromStdString(info.addr.ToString()),
                            QString::number(info.nProtocolVersion),
                            QString::fromStdString(CMasternode::StateName(info.nState)),
                            Duration(info.nLastPingTime - info.sigTime),
                            LastSeen(info.nLastPingTime + LocalUtcOffset()),
                            Payee(info.pubKeyCollateralAddress)}
              : QStringList{strAlias, strAddr, "-1", "MISSING", Duration(0), LastSeen(0), QString()};
    // A sorting table would move the row away while its cells are written.
    const bool sorting = table->isSortingEnabled();
    table->setSortingEnabled(false);
    SetRow(table, row, texts);
    table->setSortingEnabled(sorting);
}

void MasternodeList::updateMyNodeList() { updateMyNodeList(false); }

void MasternodeList::updateMyNodeList(bool fForce)
{
    std::unique_lock<std::recursive_mutex> lock(ownListLock, std::try_to_lock);
    if (!lock.owns_lock()) return;

    const int64_t secondsLeft = ownListRefreshedAt + OWN_LIST_REFRESH_SECONDS - GetTime();
    ui->secondsLabel->setText(QString::number(secondsLeft));
    if (secondsLeft > 0 && !fForce) return;
    ownListRefreshedAt = GetTime();

    ui->tableWidgetMyMasternodes->setSortingEnabled(false);
    std::set<std::string> aliases;
    for (const CMasternodeConfigEntry& entry : masternodeConfFile.GetEntries()) {
        COutPoint outpoint;
        if (!EntryOutpoint(entry, outpoint)) continue;
        if (!aliases.insert(entry.strAlias).second && reportedDuplicateAliases.insert(entry.strAlias).second) {
            LogPrintCategory(nullptr,
                             "MasternodeList: masternode.conf names the alias %s more than once; its row shows the "
                             "last of them, a start of the alias starts the first\n",
                             entry.strAlias);
        }
        updateMyMasternodeInfo(QString::fromStdString(entry.strAlias), QString::fromStdString(entry.strAddress),
                               outpoint);
    }
    ui->tableWidgetMyMasternodes->setSortingEnabled(true);
    ui->secondsLabel->setText("0");
}

void MasternodeList::updateNodeList()
{
    std::unique_lock<std::recursive_mutex> lock(networkListLock, std::try_to_lock);
    if (!lock.owns_lock()) return;

    const int64_t now = GetTime();
    if (!networkListStamped) {
        networkListStamped = true;
        networkListRefreshedAt = now;
    }
    const int64_t wait = filterPending ? filterChangedAt + FILTER_SETTLE_SECONDS - now
                                       : networkListRefreshedAt + NETWORK_LIST_REFRESH_SECONDS - now;
    if (filterPending) ui->countLabel->setText(QString("Please wait... %1").arg(wait));
    if (wait > 0) return;

    networkListRefreshedAt = now;
    filterPending = false;
    ui->countLabel->setText("Updating...");
    // A long fill would otherwise hide this behind the count.
    ui->countLabel->repaint();

    // Copied under the list's lock and written outside it: the table's fill takes no lock of the node.
    std::map<COutPoint, CMasternode> entries;
    {
        LockGuard<RecursiveMutex> listLock(mnodeman.cs);
        entries = mnodeman.mapMasternodeEntries;
    }
    const int rows = fillNetworkTable(entries, LocalUtcOffset());
    ui->countLabel->setText(QString::number(rows));
}

int MasternodeList::fillNetworkTable(const std::map<COutPoint, CMasternode>& entries, int64_t utcOffset)
{
    std::vector<QStringList> rows;
    rows.reserve(entries.size());
    for (const auto& entry : entries) {
        QStringList texts = NetworkRowTexts(entry.second, utcOffset);
        if (!currentFilter.isEmpty() && !texts.join(' ').contains(currentFilter, Qt::CaseSensitive)) continue;
        rows.push_back(std::move(texts));
    }

    QTableWidget* table = ui->tableWidgetMasternodes;
    table->setUpdatesEnabled(false);
    table->setSortingEnabled(false);
    table->clearContents();
    table->setRowCount(static_cast<int>(rows.size()));
    // Newest entry of the map on top, as rows inserted one by one at the top would stand: a sort keeps ties so.
    const int count = static_cast<int>(rows.size());
    for (int i = 0; i < count; ++i) SetRow(table, count - 1 - i, rows[i]);
    table->setSortingEnabled(true);
    table->setUpdatesEnabled(true);
    return count;
}

void MasternodeList::on_filterLineEdit_textChanged(const QString& strFilterIn)
{
    currentFilter = strFilterIn;
    filterChangedAt = GetTime();
    filterPending = true;
    ui->countLabel->setText(QString("Please wait... %1").arg(FILTER_SETTLE_SECONDS));
}

bool MasternodeList::confirmStart(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Question, title, text);
    QPushButton* yes = box.addButton(tr("Yes"), QMessageBox::YesRole);
    box.addButton(tr("Cancel"), QMessageBox::NoRole);
    box.setWindowFlags(box.windowFlags() | Qt::MSWindowsFixedSizeDialogHint);
    box.exec();
    return box.clickedButton() == yes;
}

void MasternodeList::runUnlocked(const std::function<void()>& start)
{
    // Without a wallet the start itself says what it lacks.
    if (!walletModel) {
        start();
        return;
    }
    walletModel->runFullyUnlocked(start);
}

void MasternodeList::on_startButton_clicked()
{
    std::string strAlias;
    {
        std::lock_guard<std::recursive_mutex> lock(ownListLock);
        const QModelIndexList selected = ui->tableWidgetMyMasternodes->selectionModel()->selectedRows();
        if (selected.isEmpty()) return;
        const QTableWidgetItem* alias = ui->tableWidgetMyMasternodes->item(selected.first().row(), 0);
        if (!alias) return;
        strAlias = alias->text().toStdString();
    }
    if (!confirmStart(tr("Confirm masternode start"),
                      tr("Are you sure you want to start masternode %1?").arg(QString::fromStdString(strAlias))))
        return;
    runUnlocked([&] { startNodeByAlias(strAlias); });
}

void MasternodeList::on_startAllButton_clicked()
{
    if (!confirmStart(tr("Confirm all masternodes start"), tr("Are you sure you want to start ALL masternodes?"))) return;
    runUnlocked([this] { startConfiguredNodes("start-all"); });
}

void MasternodeList::on_startMissingButton_clicked()
{
    if (!g_masternodeSync.IsMasternodeListSynced()) {
        QMessageBox box(QMessageBox::Critical, tr("Command is not available right now"),
                        tr("You can't use this command until masternode list is synced"), QMessageBox::NoButton, this);
        box.addButton(tr("Yes"), QMessageBox::AcceptRole);
        box.exec();
        return;
    }
    if (!confirmStart(tr("Confirm missing masternodes start"), tr("Are you sure you want to start MISSING masternodes?")))
        return;
    runUnlocked([this] { startConfiguredNodes("start-missing"); });
}

void MasternodeList::on_tableWidgetMyMasternodes_itemSelectionChanged()
{
    if (!ui->tableWidgetMyMasternodes->selectedItems().isEmpty()) ui->startButton->setEnabled(true);
}

void MasternodeList::on_UpdateButton_clicked() { updateMyNodeList(true); }

void MasternodeList::startNodeByAlias(const std::string& strAlias)
{
    // The alias and the error come from the operator's file and the node: plain text in rich text.
    QString result = "<center>Alias: " + QString::fromStdString(strAlias).toHtmlEscaped();
    for (const CMasternodeConfigEntry& entry : masternodeConfFile.GetEntries()) {
        if (entry.strAlias != strAlias) continue;
        std::string strError;
        if (AnnounceEntry(entry, strError)) {
            result += "<br>" + tr("Successfully started masternode.");
        } else {
            result += "<br>" + tr("Failed to start masternode.") + "<br>" + tr("Error:") +
                      QString::fromStdString(strError).toHtmlEscaped();
        }
        break;
    }
    result += "</center>";

    QMessageBox box;
    box.setText(result);
    box.exec();
    updateMyNodeList(true);
}

void MasternodeList::startConfiguredNodes(const std::string& strCommand)
{
    int successes = 0;
    int failures = 0;
    std::string failureText;
    for (const CMasternodeConfigEntry& entry : masternodeConfFile.GetEntries()) {
        COutPoint outpoint;
        if (!EntryOutpoint(entry, outpoint)) continue;
        if (strCommand == "start-missing" && mnodeman.HasMasternode(outpoint)) continue;
        std::string strError;
        if (AnnounceEntry(entry, strError)) {
            ++successes;
        } else {
            ++failures;
            failureText += "\nFailed to start " + entry.strAlias + ". Error: " + strError;
        }
    }
    // The caller's unlock guard puts the wallet back as the user had it.

    QString summary = tr("Successfully started %1 masternodes, failed to start %2, total %3")
                          .arg(successes)
                          .arg(failures)
                          .arg(successes + failures);
    if (failures > 0) summary += QString::fromStdString(failureText);

    QMessageBox box(QMessageBox::Information, tr("masternodes"), summary, QMessageBox::NoButton, this);
    box.setTextFormat(Qt::PlainText);
    box.addButton(tr("Ok"), QMessageBox::AcceptRole);
    box.exec();
    updateMyNodeList(true);
}

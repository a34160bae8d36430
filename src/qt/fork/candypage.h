#ifndef VESK_QT_CANDYPAGE_H
#define VESK_QT_CANDYPAGE_H

#include <qt/models/walletmodel.h>

#include <candy/candyscan.h>
#include <node/chainstate.h>
#include <primitives/amount.h>

#include <QString>
#include <QStringList>
#include <QWidget>

#include <boost/signals2/connection.hpp>

#include <memory>
#include <optional>

class ClientModel;
class GetCandyWorker;
class QLayout;
class QMessageBox;
class QStringListModel;
class QThread;
class QTimer;
struct CandyClaim;
struct CandyHubReceiver;
struct CandyClaimSources;
struct CandyPutPlan;

namespace Ui {
class CandyPage;
}

/** Total x ratio per mille, written with the asset's decimals and cut there. */
QString CandyAmountText(CAmount total, int ratio, int decimals);
/** The text that tells how long a candy put at nCandyHeight waits at nChainHeight; empty once it may be claimed. */
QString CandyWaitText(int32_t nCandyHeight, int32_t nChainHeight);

/**
 * The candy section: putting candy of an asset the wallet administers, the list of candy the
 * wallet may claim (claims run on a worker thread), and the claimed candy's records.
 */
class CandyPage : public QWidget
{
    Q_OBJECT

public:
    CandyPage();
    /** A test's claim sources in place of the wallet's. */
    explicit CandyPage(const CandyClaimSources& sources);
    ~CandyPage() override;

    void setClientModel(ClientModel* model);
    void setWalletModel(WalletModel* model);
    /** The page takes the layout over: the record view with its sum and export row. */
    void setHistoryLayout(QLayout* layout);

    /** Redraws the current page from the candy list, when the list is not empty. */
    void refreshCurrentPage();
    /** Drops the candy of a claim that ended from both lists. */
    void removeClaimedCandy(const CCandy_BlockTime_Info& candy);
    bool claimRunning() const;
    /** Hands a checked claim to the worker and starts it; false while another runs. */
    bool startClaim(const CandyClaim& claim);
    /** At shutdown, before the wallet is freed: the claim that runs ends first, no other starts. */
    void finishClaims();

public Q_SLOTS:
    void updateAssetsInfo(QStringList listAsset);
    /** Shows how a claim ended; fee -1 for none. */
    void handlerGetCandyResult(bool result, QString errorStr, int rowNum, CAmount nFeeRequired);

Q_SIGNALS:
    void stopThread();
    void runGetCandy();

private Q_SLOTS:
    void on_okButton_clicked();
    void updateCandyInfo(QString assetName);
    void on_candyRatioSlider_valueChanged(int value);
    void handlerExpireLineEditTextChange(QString text);
    void getCandy();
    void updateGetCandyList();
    void takeGetCandyResult();
    void on_firstBtn_clicked();
    void on_nextBtn_clicked();
    void on_priorBtn_clicked();
    void on_lastBtn_clicked();
    void on_skipBtn_clicked();
    void on_spinBox_editingFinished();

private:
    std::unique_ptr<Ui::CandyPage> ui;
    ClientModel* clientModel = nullptr;
    WalletModel* walletModel = nullptr;
    const QString putTitle;
    const QString getTitle;
    CAmount assetTotal = 0;
    int assetDecimals = 0;
    QString assetUnit;
    QStringListModel* completerModel;
    int currentPage = 1;
    // Looks again while the node collects the list: the end of a collection that found nothing sends no news.
    QTimer* collectingWatch = nullptr;
    /** The claimable candy of the rows on screen, in the list's order. */
    CCandy_BlockTime_InfoVec tmpAllCandyInfoVec;
    QThread* thread;
    GetCandyWorker* worker;
    bool threadStarted = false;
    QMessageBox* waitBox;
    /** The candy of the claim that runs. */
    CCandy_BlockTime_Info claimedCandy;
    /** Keeps the wallet unlocked until the worker has signed. */
    std::optional<WalletModel::UnlockGuard> claimUnlock;
    std::shared_ptr<CandyHubReceiver> hubReceiver;
    boost::signals2::scoped_connection candyInfoConnection;

    void setUp(const CandyClaimSources& sources);
    void updateCandyAmount();
    void resetForm();
    /** True when the form cannot be sent: its message shown. */
    bool inputInvalid();
    bool putCandy();
    QString checkPut(CandyPutPlan& plan);
    QString checkClaim(const CCandy_BlockTime_Info& candy, CandyClaim& claim, bool& expired) REQUIRES(g_chainLock);
    bool confirm(const QString& text);
    void warn(const QString& title, const QString& text);
    void inform(const QString& title, const QString& text);
    void refreshCandyList() REQUIRES(cs_availableCandy);
    /** The empty table's words: the list still being collected, or nothing in it (none while listed > 0). */
    void showEmptyListReason(int listed);
    void showCandyPage(bool toLast) REQUIRES(cs_availableCandy);
    void addCandyRow(int row, const CCandy_BlockTime_Info& candy);
    void prepareGetCandy(int row);
};

#endif // VESK_QT_CANDYPAGE_H

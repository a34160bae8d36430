#ifndef VESK_QT_SENDCOINSDIALOG_H
#define VESK_QT_SENDCOINSDIALOG_H

#include <qt/payment/sendcoinsrecipient.h>
#include <qt/models/transactionrecord.h>

#include <primitives/amount.h>

#include <QDialog>
#include <QList>
#include <QMap>
#include <QString>

#include <memory>

class ClientModel;
class PreparedTransaction;
class PlatformStyle;
class SendCoinsEntry;
class WalletModel;
class QCompleter;
class QScrollArea;
class QStringListModel;

namespace Ui {
class SendCoinsDialog;
}

/** The send page: payment rows, the coin or asset to send, the options and the send flow. */
class SendCoinsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SendCoinsDialog(const PlatformStyle* platformStyle, QWidget* parent = nullptr);
    ~SendCoinsDialog() override;

    void attachClientModel(ClientModel* model);
    void attachWalletModel(WalletModel* model);
    void connectBalanceUpdates();
    void prefillAddress(const QString& address);
    bool acceptPaymentRequest(const SendCoinsRecipient& recipient);

    /** Tells the user the outcome of a send through message; codes without a text tell nothing. */
    void reportSendStatus(int status, const QString& feeText, const QString& refusal = QString());

    /** The rows in order, for the window's own use of the page. */
    QList<SendCoinsEntry*> entryList() const;

public Q_SLOTS:
    void clear();
    void reject() override;
    void accept() override;
    SendCoinsEntry* addEntry(bool lockedChecked = false);
    void removeEntry(SendCoinsEntry* entry);
    void updateTabsAndLabels();
    void setBalance(const CAmount& balance, const CAmount& unconfirmedBalance, const CAmount& immatureBalance,
                    const CAmount& lockedBalance, const CAmount& anonymizedBalance, const CAmount& watchOnlyBalance,
                    const CAmount& watchUnconfBalance, const CAmount& watchImmatureBalance,
                    const CAmount& watchLockedBalance);
    void updateDisplayUnit();
    void updateDisplayUnit(int state);
    void updateZaplock();
    void updateAssetDisplayInfo_slot(QList<AssetsDisplayInfo> listAssetDisplay);
    /** Sends the named asset, or coins for the coin's name; false for a name of no asset. */
    bool updateCurrentAsset(const QString& text);
    void on_sendButton_clicked();
    void on_buttonChooseFee_clicked();
    void on_buttonMinimizeFee_clicked();
    void setMinimumFee();
    void updateFeeSectionControls();
    void updateMinFeeLabel();
    void updateSmartFeeLabel();
    void updateGlobalFeeVariables();
    void coinControlFeatureChanged(bool on);
    void coinControlButtonClicked();
    void coinControlChangeChecked(int state);
    void coinControlChangeEdited(const QString& text);
    void coinControlUpdateLabels();
    void coinControlClipboardQuantity();
    void coinControlClipboardAmount();
    void coinControlClipboardFee();
    void coinControlClipboardAfterFee();
    void coinControlClipboardBytes();
    void coinControlClipboardLowOutput();
    void coinControlClipboardChange();

Q_SIGNALS:
    void message(const QString& title, const QString& message, unsigned int style);

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    Ui::SendCoinsDialog* ui;
    ClientModel* clientModel = nullptr;
    WalletModel* model = nullptr;
    const PlatformStyle* platformStyle;
    bool newRecipientsAllowed = true;
    bool assetMode = false;
    /** The name the mode was last set for. */
    QString currentAsset;
    /** The coin's choice in the asset box: the chain's unit. */
    const QString coinChoice;
    int assetDecimals = 4;
    QString assetUnit;
    QCompleter* assetCompleter = nullptr;
    QStringListModel* assetNameList = nullptr;
    QMap<QString, AssetsDisplayInfo> knownAssets;
    bool feeSectionCollapsed = false;
    /** Holds the page above its buttons, which scrolls where the window is lower than the page. */
    QScrollArea* pageArea = nullptr;
    /** The user's "total at least" choice, kept while coin control is off and the page shows per kilobyte. */
    bool atLeastChosen = false;

    void setFeeSectionCollapsed(bool collapse);
    void putBodyInScrollArea();
    void keepOneRecipientInView();
    void refreshCollapsedFeeLabel();
    /** The custom fee is a total for the whole send, not a rate. */
    bool paysTotalAtLeast() const;
    void copyCoinControlLabel(const char* name, int kind);
    /** The inputs and the instant lock the page's choices ask of a coin payment. */
    void setPaymentKind(QList<SendCoinsRecipient>& recipients) const;
    /** The rows' coin payment as the send would build it, unsigned; null while it cannot be built. */
    std::unique_ptr<PreparedTransaction> buildPaymentDryRun();

    QWidget* chainTabOrder(QWidget* prev);
    void insertRecipient(const SendCoinsRecipient& recipient);
    SendCoinsEntry* targetEntry();
    void seedAssetChoices();
    void followAssetText(const QString& text);
    void confirmAndSend(QList<SendCoinsRecipient>& recipients, const QString& feeNote, const QString& fundsNote);
    QString knownAssetUnit() const;
    void showCoinBalance(CAmount balance);
    /** Shows the named asset's balance; false when the name resolves to no asset. */
    bool showAssetBalance(const QString& name);
};

#endif // VESK_QT_SENDCOINSDIALOG_H

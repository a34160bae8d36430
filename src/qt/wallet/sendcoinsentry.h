#ifndef VESK_QT_SENDCOINSENTRY_H
#define VESK_QT_SENDCOINSENTRY_H

#include <qt/payment/sendcoinsrecipient.h>

#include <QStackedWidget>

class PlatformStyle;
class WalletModel;

namespace Ui {
class SendCoinsEntry;
}

/** One payee row of the send page: a plain payment, or one of the two kinds of payment request. */
class SendCoinsEntry : public QStackedWidget
{
    Q_OBJECT

public:
    SendCoinsEntry(const PlatformStyle* platformStyle, QWidget* parent = nullptr, bool lockedChecked = false);
    ~SendCoinsEntry() override;

    void setModel(WalletModel* model);
    void setAssetMode(const QString& unitName, bool assetMode, int decimals);
    /** Runs every check so every bad field shows red. */
    bool validate();
    SendCoinsRecipient readRecipient(bool assetMode);
    void loadRecipient(const SendCoinsRecipient& value);
    void presetAddress(const QString& address);
    bool isPayToEmpty() const;
    void focusPayTo();
    /** Chains the row's fields after prev and returns its last one. */
    QWidget* chainTabOrder(QWidget* prev);

Q_SIGNALS:
    void removeEntry(SendCoinsEntry* entry);
    void payAmountChanged();
    /** The address, the memo or the lock changed: what the payment's outputs cost may too. */
    void outputChanged();
    void subtractFeeFromAmountChanged();

public Q_SLOTS:
    void clear();

private Q_SLOTS:
    void deleteClicked();
    void on_payTo_textChanged(const QString& address);
    void on_addressBookButton_clicked();
    void on_pasteButton_clicked();
    void updateDisplayUnit();
    void on_lockedMonthCheckBox_clicked();
    void on_memoLineEdit_textChanged(const QString&);
    void on_addAsLabel_textChanged(const QString&);

private:
    SendCoinsRecipient recipient;
    Ui::SendCoinsEntry* ui;
    WalletModel* model = nullptr;
    const PlatformStyle* platformStyle;
    bool assetMode = false;

    bool fillLabelFromAddressBook(const QString& address);
};

#endif // VESK_QT_SENDCOINSENTRY_H

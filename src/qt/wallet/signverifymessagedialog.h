#ifndef VESK_QT_SIGNVERIFYMESSAGEDIALOG_H
#define VESK_QT_SIGNVERIFYMESSAGEDIALOG_H

#include <QDialog>

class PlatformStyle;
class WalletModel;

namespace Ui {
class SignVerifyMessageDialog;
}

/** Signs a text with a wallet address's key, or checks anyone's signature of a text against an address. */
class SignVerifyMessageDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SignVerifyMessageDialog(const PlatformStyle* platformStyle, QWidget* parent = nullptr);
    ~SignVerifyMessageDialog() override;

    void setModel(WalletModel* model);
    void presetSignAddress(const QString& address);
    void presetVerifyAddress(const QString& address);
    void showSignTab(bool show);
    void showVerifyTab(bool show);

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private Q_SLOTS:
    void on_addressBookButton_SM_clicked();
    void on_pasteButton_SM_clicked();
    void on_signMessageButton_SM_clicked();
    void on_copySignatureButton_SM_clicked();
    void on_clearButton_SM_clicked();
    void on_addressBookButton_VM_clicked();
    void on_verifyMessageButton_VM_clicked();
    void on_clearButton_VM_clicked();

private:
    Ui::SignVerifyMessageDialog* ui;
    WalletModel* model = nullptr;
    const PlatformStyle* platformStyle;

    /** The address of the page that an address-book run in choose mode returned; empty when cancelled. */
    QString chooseAddress(int list);
};

#endif // VESK_QT_SIGNVERIFYMESSAGEDIALOG_H

#ifndef VESK_QT_OPTIONSDIALOG_H
#define VESK_QT_OPTIONSDIALOG_H

#include <QDialog>
#include <QValidator>

class OptionsModel;
class QDataWidgetMapper;
class QValidatedLineEdit;

namespace Ui {
class OptionsDialog;
}

/** Accepts a numeric proxy host that can carry traffic; no name lookups. */
class ProxyAddressValidator : public QValidator
{
    Q_OBJECT

public:
    explicit ProxyAddressValidator(QObject* parent);

    State validate(QString& input, int& pos) const override;
};

/** The options dialog: its widgets edit the options model's rows and OK writes them. */
class OptionsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit OptionsDialog(QWidget* parent, bool enableWallet);
    ~OptionsDialog() override;

    /** Before attachModel: the options that hide the window to the tray are shown off and disabled,
     *  saying why, and OK leaves their stored values as they are. */
    void withoutTray();
    void attachModel(OptionsModel* model);

private Q_SLOTS:
    void setOkButtonState(bool fState);
    void on_resetButton_clicked();
    void on_okButton_clicked();
    void on_cancelButton_clicked();
    void on_hideTrayIcon_stateChanged(int fState);
    void on_minimizeToTray_stateChanged(int fState);

    void showRestartWarning(bool fPersistent = false);
    void clearStatusLabel();
    void updateProxyValidationState();
    void updateDefaultProxyNets();
    void updateDigits();

private:
    void bindWidgets();
    /** Refills the digits list for the unit and selects the nearest offer to digits. */
    void fillDigits(int unit, int digits);
    bool proxyHostValid(QValidatedLineEdit* edit) const;

    Ui::OptionsDialog* ui;
    OptionsModel* model = nullptr;
    QDataWidgetMapper* mapper;
    bool trayAvailable = true;
};

#endif // VESK_QT_OPTIONSDIALOG_H

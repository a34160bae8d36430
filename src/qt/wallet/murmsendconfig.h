#ifndef VESK_QT_MURMSENDCONFIG_H
#define VESK_QT_MURMSENDCONFIG_H

#include <QDialog>

class WalletModel;

namespace Ui {
class MurmsendConfig;
}

/** Three mixing presets, one click each: the amount and rounds go to the settings and the mixing client. */
class MurmsendConfig : public QDialog
{
    Q_OBJECT

public:
    static constexpr int PRESET_AMOUNT = 1000;
    static constexpr int BASIC_ROUNDS = 2;
    static constexpr int HIGH_ROUNDS = 8;
    static constexpr int MAX_ROUNDS = 16;

    explicit MurmsendConfig(QWidget* parent = nullptr);
    ~MurmsendConfig() override;

    /** Gives the display unit of the confirmation; attached before the dialog runs. */
    void attachWalletModel(WalletModel* model);

private Q_SLOTS:
    void clickBasic();
    void clickHigh();
    void clickMax();

private:
    Ui::MurmsendConfig* ui;
    WalletModel* walletModel = nullptr;

    void applyPreset(int amount, int rounds);
    /** The confirmed amount in the wallet's display unit. */
    QString presetAmountText() const;
    void confirmAndClose(const QString& text);
};

#endif // VESK_QT_MURMSENDCONFIG_H

#include <qt/murmsendconfig.h>
#include <ui_murmsendconfig.h>

#include <qt/optionsmodel.h>
#include <qt/pelorinunits.h>
#include <qt/walletmodel.h>

#include <primitives/amount.h>
#include <wallet/quelmixclient.h>

#include <QMessageBox>
#include <QSettings>

MurmsendConfig::MurmsendConfig(QWidget* parent) : QDialog(parent), ui(new Ui::MurmsendConfig)
{
    ui->setupUi(this);
    connect(ui->buttonBasic, &QPushButton::clicked, this, &MurmsendConfig::clickBasic);
    connect(ui->buttonHigh, &QPushButton::clicked, this, &MurmsendConfig::clickHigh);
    connect(ui->buttonMax, &QPushButton::clicked, this, &MurmsendConfig::clickMax);
}

MurmsendConfig::~MurmsendConfig() { delete ui; }

void MurmsendConfig::attachWalletModel(WalletModel* model) { walletModel = model; }

void MurmsendConfig::clickBasic()
{
    applyPreset(PRESET_AMOUNT, BASIC_ROUNDS);
    confirmAndClose(tr("Quelmix was successfully set to basic (%1 and 2 rounds). You can change this at any time by "
                       "opening Vesk's configuration screen.")
                        .arg(presetAmountText()));
}

void MurmsendConfig::clickHigh()
{
    applyPreset(PRESET_AMOUNT, HIGH_ROUNDS);
    confirmAndClose(tr("Quelmix was successfully set to high (%1 and 8 rounds). You can change this at any time by "
                       "opening Vesk's configuration screen.")
                        .arg(presetAmountText()));
}

void MurmsendConfig::clickMax()
{
    applyPreset(PRESET_AMOUNT, MAX_ROUNDS);
    confirmAndClose(tr("Quelmix was successfully set to maximum (%1 and 16 rounds). You can change this at any time "
                       "by opening Vesk's configuration screen.")
                        .arg(presetAmountText()));
}

void MurmsendConfig::applyPreset(int amount, int rounds)
{
    QSettings settings;
    settings.setValue("nQuelmixRounds", rounds);
    settings.setValue("nQuelmixAmount", amount);
    g_quelmixClient.nQuelmixRounds = rounds;
    g_quelmixClient.nQuelmixAmount = amount;
}

QString MurmsendConfig::presetAmountText() const
{
    const int unit = walletModel && walletModel->getOptionsModel() ? walletModel->getOptionsModel()->displayUnit()
                                                                   : int(PelorinUnits::VESK);
    return PelorinUnits::formatWithUnit(unit, CAmount(PRESET_AMOUNT) * ZELLS_PER_COIN, false,
                                        PelorinUnits::separatorStandard);
}

void MurmsendConfig::confirmAndClose(const QString& text)
{
    QMessageBox box(QMessageBox::Information, tr("Quelmix Configuration"), text, QMessageBox::Ok, this);
    box.exec();
    close();
}

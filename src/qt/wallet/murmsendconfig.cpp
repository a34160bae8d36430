#include <qt/wallet/murmsendconfig.h>
#include <ui_murmsendconfig.h>

#include <qt/base/guiutil.h>
#include <qt/base/optionsmodel.h>
#include <qt/base/pelorinunits.h>
#include <qt/models/walletmodel.h>

#include <primitives/amount.h>
#include <wallet/quelmixclient.h>

#include <QFontMetrics>
#include <QLabel>
#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>

MurmsendConfig::MurmsendConfig(QWidget* parent) : QDialog(parent), ui(new Ui::MurmsendConfig)
{
    ui->setupUi(this);
    // The form's amounts count in the coin: its unit is the chain's.
    for (QLabel* label : {ui->label_2, ui->label_3, ui->label_6, ui->label_7, ui->label_9})
        label->setText(label->text().arg(PelorinUnits::name(PelorinUnits::VESK)));
    // The form's places are fixed; a wider font than the one they were laid out for would cut the
    // texts off, so the dialog takes the largest size (at most its own) at which every text fits.
    QFont font = this->font();
    const auto fits = [this](const QFont& f) {
        const QFontMetrics metrics(f);
        for (QLabel* label : findChildren<QLabel*>())
            if (metrics.horizontalAdvance(label->text()) > label->width()) return false;
        // A button's frame takes some of its width.
        for (QPushButton* button : findChildren<QPushButton*>())
            if (metrics.horizontalAdvance(button->text()) > button->width() - 12) return false;
        return true;
    };
    while (!fits(font) && font.pointSizeF() > 6) font.setPointSizeF(font.pointSizeF() - 0.5);
    setFont(font);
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
    GUIUtil::captionStandardButtons(box);
    box.exec();
    close();
}

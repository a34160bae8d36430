#include <qt/wallet/overviewentry.h>
#include <ui_overviewentry.h>

#include <qt/base/guithemes.h>
#include <qt/base/optionsmodel.h>
#include <qt/base/pelorinunits.h>
#include <qt/models/walletmodel.h>

#include <QIcon>

namespace {
constexpr int LOGO_SIZE = 30;
constexpr int AMOUNT_INDENT = 20;
} // namespace

OverViewEntry::OverViewEntry(const PlatformStyle*, QWidget* parent, const QString& assetName,
                             CAmount availableIn, CAmount pendingIn, CAmount lockedIn, const QString& unitIn,
                             int decimalsIn)
    : QStackedWidget(parent), ui(new Ui::OverViewEntry), name(assetName),
      available(availableIn), pending(pendingIn), locked(lockedIn), unit(unitIn), decimals(decimalsIn)
{
    ui->setupUi(this);
    setCurrentWidget(ui->OverView);
    // The row is as tall as its asset page: the payment-request pages are never shown.
    for (int i = 0; i < count(); ++i) {
        if (widget(i) != ui->OverView) widget(i)->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    ui->iconLabel->setPixmap(QIcon(GUIUtil::themedResource("icons", "about")).pixmap(LOGO_SIZE, LOGO_SIZE));
    for (QLabel* label : {ui->labelOtherAvailable, ui->labelOtherPending, ui->labelOtherLocked, ui->labelOtherTotal})
        label->setIndent(AMOUNT_INDENT);
    // Asset names are other users' chain data: never read as markup.
    ui->assetsLabel->setTextFormat(Qt::PlainText);
    ui->assetsLabel->setText(name);
    setMouseTracking(true);
}

OverViewEntry::~OverViewEntry() { delete ui; }

void OverViewEntry::attachWalletModel(WalletModel* model)
{
    walletModel = model;
    if (!model || !model->getOptionsModel()) return;
    connect(model->getOptionsModel(), &OptionsModel::displayUnitChanged, this, &OverViewEntry::updateDisplayUnit);
    refreshAmountLabels();
}

void OverViewEntry::setAssetAmounts(CAmount availableIn, CAmount pendingIn, CAmount lockedIn, int decimalsIn,
                                    const QString& unitIn)
{
    available = availableIn;
    pending = pendingIn;
    locked = lockedIn;
    decimals = decimalsIn;
    unit = unitIn;
}

QString OverViewEntry::amountText(CAmount amount) const
{
    return QString("%1 %2").arg(PelorinUnits::format(decimals, amount, false, PelorinUnits::separatorAlways, true),
                                unit);
}

void OverViewEntry::refreshAmountLabels()
{
    // The unit is chain data too: the labels show it as plain text.
    const struct {
        QLabel* label;
        CAmount amount;
    } rows[] = {{ui->labelOtherAvailable, available},
                {ui->labelOtherTotal, available + pending + locked},
                {ui->labelOtherPending, pending},
                {ui->labelOtherLocked, locked}};
    for (const auto& row : rows) {
        row.label->setTextFormat(Qt::PlainText);
        row.label->setText(amountText(row.amount));
    }
}

void OverViewEntry::updateDisplayUnit()
{
    if (walletModel && walletModel->getOptionsModel()) refreshAmountLabels();
}

#ifndef VESK_QT_OVERVIEWENTRY_H
#define VESK_QT_OVERVIEWENTRY_H

#include <primitives/amount.h>

#include <QStackedWidget>
#include <QString>

class PlatformStyle;
class WalletModel;

namespace Ui {
class OverViewEntry;
}

/** One asset the wallet holds, on the overview page: its name and amounts in its own unit. */
class OverViewEntry : public QStackedWidget
{
    Q_OBJECT

public:
    OverViewEntry(const PlatformStyle* platformStyle, QWidget* parent, const QString& assetName, CAmount available,
                  CAmount pending, CAmount locked, const QString& unit, int decimals);
    ~OverViewEntry() override;

    void attachWalletModel(WalletModel* walletModel);
    /** The caller repaints with refreshAmountLabels. */
    void setAssetAmounts(CAmount available, CAmount pending, CAmount locked, int decimals, const QString& unit);
    void refreshAmountLabels();
    const QString& assetName() const { return name; }

public Q_SLOTS:
    void updateDisplayUnit();

private:
    Ui::OverViewEntry* ui;
    WalletModel* walletModel = nullptr;
    QString name;
    CAmount available;
    CAmount pending;
    CAmount locked;
    QString unit;
    int decimals;

    QString amountText(CAmount amount) const;
};

#endif // VESK_QT_OVERVIEWENTRY_H

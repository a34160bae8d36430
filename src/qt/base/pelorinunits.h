#ifndef VESK_QT_PELORINUNITS_H
#define VESK_QT_PELORINUNITS_H

#include <primitives/amount.h>

#include <QAbstractListModel>
#include <QList>
#include <QString>

/**
 * Every amount the windows show or read goes through here, for the coin and, in asset mode, for
 * an asset: there the unit argument is the asset's number of decimals. Integer arithmetic only,
 * and no locale: a language must never change how an amount reads.
 */
class PelorinUnits : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit PelorinUnits(QObject* parent);

    enum Unit { VESK, mVESK, uVESK, zells };
    enum SeparatorStyle { separatorNever, separatorStandard, separatorAlways };
    enum RoleIndex { UnitRole = Qt::UserRole };

    static QList<Unit> availableUnits();
    static bool valid(int unit);
    static QString name(int unit, bool assetMode = false, const QString& assetUnit = QString());
    static QString description(int unit);
    static qint64 factor(int unit, bool assetMode = false);
    static int decimals(int unit, bool assetMode = false);

    static QString format(int unit, const CAmount& amount, bool plusSign = false,
                          SeparatorStyle separators = separatorStandard, bool assetMode = false);
    static QString formatWithUnit(int unit, const CAmount& amount, bool plusSign = false,
                                  SeparatorStyle separators = separatorStandard, bool assetMode = false,
                                  const QString& assetUnit = QString());
    static QString formatHtmlWithUnit(int unit, const CAmount& amount, bool plusSign = false,
                                      SeparatorStyle separators = separatorStandard, bool assetMode = false,
                                      const QString& assetUnit = QString());
    /** Cut (not rounded) to the "digits" setting's number of decimals. */
    static QString floorWithUnit(int unit, const CAmount& amount, bool plusSign = false,
                                 SeparatorStyle separators = separatorStandard);
    /** Out receives 0 when the text is no number. Range checks are the amount fields' job. */
    static bool parse(int unit, const QString& text, CAmount* out, bool assetMode = false);
    static QString amountColumnTitle(int unit);

    static CAmount maxMoney();
    static CAmount maxAssetMoney();

    int rowCount(const QModelIndex& parent) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<Unit> unitlist;
};

typedef PelorinUnits::Unit PelorinUnit;

#endif // VESK_QT_PELORINUNITS_H

#include <qt/base/pelorinunits.h>

#include <consensus/chainparams.h>

#include <QSettings>
#include <QStringList>

namespace {

const QChar THIN_SP(0x2009);
const char* const THIN_SP_HTML = "<span style='white-space: nowrap; font-size: 6pt'> </span>";
// Integer digits plus the padded decimals: 19 covers the largest asset amount.
constexpr int MAX_PARSED_DIGITS = 19;

bool OnMainChain()
{
    return Params().NetworkName() == "main";
}

} // namespace

PelorinUnits::PelorinUnits(QObject* parent) : QAbstractListModel(parent), unitlist(availableUnits()) {}

QList<PelorinUnit> PelorinUnits::availableUnits()
{
    return {VESK, mVESK, uVESK, zells};
}

bool PelorinUnits::valid(int unit)
{
    return unit >= VESK && unit <= zells;
}

QString PelorinUnits::name(int unit, bool assetMode, const QString& assetUnit)
{
    if (assetMode) return assetUnit;
    const bool main = OnMainChain();
    switch (unit) {
    case VESK: return main ? QStringLiteral("VESK") : QStringLiteral("tVESK");
    case mVESK: return main ? QStringLiteral("mVESK") : QStringLiteral("mtVESK");
    case uVESK: return main ? QString::fromUtf8("\xce\xbcVESK") : QString::fromUtf8("\xce\xbctVESK");
    case zells: return main ? QStringLiteral("zells") : QStringLiteral("tzells");
    default: return QStringLiteral("???");
    }
}

QString PelorinUnits::description(int unit)
{
    const bool main = OnMainChain();
    QString text;
    switch (unit) {
    case VESK: return main ? QStringLiteral("Vesk") : QStringLiteral("TestVesks");
    case mVESK: text = main ? "Milli-Vesk (1 / 1_000)" : "Milli-TestVesk (1 / 1_000)"; break;
    case uVESK: text = main ? "Micro-Vesk (1 / 1_000_000)" : "Micro-TestVesk (1 / 1_000_000)"; break;
    case zells: text = main ? "Ten Nano-Vesk (1 / 100_000_000)" : "Ten Nano-TestVesk (1 / 100_000_000)"; break;
    default: return QStringLiteral("???");
    }
    // The digit groups are set apart by thin spaces, like the amounts.
    return text.replace('_', THIN_SP);
}

qint64 PelorinUnits::factor(int unit, bool assetMode)
{
    if (assetMode) {
        if (unit < 4 || unit > 10) return 100000000;
        qint64 f = 1;
        for (int i = 0; i < unit; ++i) f *= 10;
        return f;
    }
    switch (unit) {
    case VESK: return 100000000;
    case mVESK: return 100000;
    case uVESK: return 100;
    case zells: return 1;
    default: return 100000000;
    }
}

int PelorinUnits::decimals(int unit, bool assetMode)
{
    if (assetMode) return unit;
    switch (unit) {
    case VESK: return 8;
    case mVESK: return 5;
    case uVESK: return 2;
    default: return 0;
    }
}

QString PelorinUnits::format(int unit, const CAmount& amount, bool plusSign, SeparatorStyle separators, bool assetMode)
{
    if (!assetMode && !valid(unit)) return QString();
    const qint64 coin = factor(unit, assetMode);
    const int places = decimals(unit, assetMode);
    // The magnitude as unsigned, so the smallest 64-bit amount has one too.
    const quint64 magnitude = amount < 0 ? 0 - static_cast<quint64>(amount) : static_cast<quint64>(amount);
    QString quotient = QString::number(magnitude / static_cast<quint64>(coin));
    const QString remainder = QString::number(magnitude % static_cast<quint64>(coin)).rightJustified(places, '0');

    const int q = quotient.size();
    if ((separators == separatorAlways && q > 3) || (separators == separatorStandard && q > 4)) {
        for (int i = 3; i < q; i += 3) quotient.insert(q - i, THIN_SP);
    }
    if (amount < 0) {
        quotient.insert(0, '-');
    } else if (plusSign && amount > 0) {
        quotient.insert(0, '+');
    }
    if (places <= 0) return quotient;
    return quotient + QString(".") + remainder;
}

QString PelorinUnits::formatWithUnit(int unit, const CAmount& amount, bool plusSign, SeparatorStyle separators,
                                     bool assetMode, const QString& assetUnit)
{
    return format(unit, amount, plusSign, separators, assetMode) + QString(" ") + name(unit, assetMode, assetUnit);
}

QString PelorinUnits::formatHtmlWithUnit(int unit, const CAmount& amount, bool plusSign, SeparatorStyle separators,
                                         bool assetMode, const QString& assetUnit)
{
    QString text = formatWithUnit(unit, amount, plusSign, separators, assetMode, assetUnit);
    text.replace(THIN_SP, QString(THIN_SP_HTML));
    return QString("<span style='white-space: nowrap;'>%1</span>").arg(text);
}

QString PelorinUnits::floorWithUnit(int unit, const CAmount& amount, bool plusSign, SeparatorStyle separators)
{
    const int digits = QSettings().value("digits").toInt();
    QString text = format(unit, amount, plusSign, separators);
    const int places = decimals(unit);
    if (digits < places) text.chop(places - digits);
    return text + QString(" ") + name(unit);
}

bool PelorinUnits::parse(int unit, const QString& text, CAmount* out, bool assetMode)
{
    if (!assetMode && (!valid(unit) || text.isEmpty())) return false;
    const int places = decimals(unit, assetMode);
    QString cleaned = text;
    cleaned.remove(' ');
    cleaned.remove(THIN_SP);
    const QStringList parts = cleaned.split('.', Qt::KeepEmptyParts);
    if (parts.size() > 2) return false;
    const QString whole = parts[0];
    const QString fraction = parts.size() > 1 ? parts[1] : QString();
    if (fraction.size() > places) return false;
    const QString joined = whole + fraction.leftJustified(places, '0');
    if (joined.size() > MAX_PARSED_DIGITS) return false;
    bool ok = false;
    const CAmount value = joined.toLongLong(&ok, 10);
    if (out) *out = value;
    return ok;
}

QString PelorinUnits::amountColumnTitle(int)
{
    return QObject::tr("Amount");
}

CAmount PelorinUnits::maxMoney()
{
    return MAX_MONEY;
}

CAmount PelorinUnits::maxAssetMoney()
{
    return 2000000000000000000LL;
}

int PelorinUnits::rowCount(const QModelIndex&) const
{
    return unitlist.size();
}

QVariant PelorinUnits::data(const QModelIndex& index, int role) const
{
    const int row = index.row();
    if (row < 0 || row >= unitlist.size()) return QVariant();
    const Unit unit = unitlist.at(row);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: return name(unit);
    case Qt::ToolTipRole: return description(unit);
    case UnitRole: return static_cast<int>(unit);
    default: return QVariant();
    }
}

/*
 * Paints a transaction row from model roles alone: an icon at the left, date and amount on the
 * upper line, the address on the lower one. Asset rows and coin rows take their amount from
 * different roles, and both the sign test in paint and the text in amountText go through
 * RowAmount, so colour and number agree. The delegate keeps no state per row; coin amounts depend
 * on the public unit field.
 */
#include <qt/wallet/txviewdelegate.h>

#include <qt/base/pelorinunits.h>
#include <qt/base/guiutil.h>
#include <qt/base/platformstyle.h>
#include <qt/models/transactiontablemodel.h>

#include <QBrush>
#include <QDateTime>
#include <QIcon>
#include <QPainter>

TxViewDelegate::TxViewDelegate(const PlatformStyle* platformStyleIn, QObject* parent)
    : QAbstractItemDelegate(parent), platformStyle(platformStyleIn)
{
}

namespace {
bool IsAssetRow(const QModelIndex& index) { return !index.data(TransactionTableModel::CoinRecordRole).toBool(); }

/** What the row's amount line counts: the asset's units on an asset's row, the coins elsewhere. */
CAmount RowAmount(const QModelIndex& index)
{
    return index.data(IsAssetRow(index) ? TransactionTableModel::AssetAmountRole : TransactionTableModel::CoinAmountRole)
        .toLongLong();
}
} // namespace

QString TxViewDelegate::amountText(const QModelIndex& index) const
{
    const bool confirmed = index.data(TransactionTableModel::CountsForBalanceRole).toBool();
    QString text;
    if (IsAssetRow(index)) {
        // The asset and its amount, as the transaction list shows them: its coins are only a carrier.
        text = PelorinUnits::formatWithUnit(index.data(TransactionTableModel::AssetDecimalsRole).toInt(), RowAmount(index),
                                            true, PelorinUnits::separatorAlways, true,
                                            index.data(TransactionTableModel::AmountUnitRole).toString());
    } else {
        // Coin amounts follow the chosen unit, while asset amounts above use the decimals and unit
        // text of their own row.
        text = PelorinUnits::floorWithUnit(unit, RowAmount(index), true, PelorinUnits::separatorAlways);
    }
    // The brackets mark an amount that does not count for the balance. They are added before the
    // asset name, so the result reads "NAME [amount]" with the name outside.
    if (!confirmed) text = "[" + text + "]";
    if (IsAssetRow(index)) text = index.data(TransactionTableModel::AssetNameRole).toString() + " " + text;
    return text;
}

void TxViewDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Paired with restore at the end, so the pen colours set here do not carry over into the next
    // row.
    painter->save();

    QIcon icon = qvariant_cast<QIcon>(index.data(TransactionTableModel::PlainIconRole));
    QRect mainRect = option.rect;
    // This moves the rectangle to x = 16 and keeps its width, so its right edge moves as well. The
    // amount rectangle subtracts ICON_OFFSET to make up for that: in a row 400 wide starting at 0,
    // it runs from 78 to 400.
    mainRect.moveLeft(ICON_OFFSET);
    const QRect decorationRect(mainRect.topLeft(), QSize(DECORATION_SIZE, DECORATION_SIZE));
    // In a row 54 high this is (54 - 12) / 2 = 21, which puts the upper line at 6 to 27 and the
    // lower at 27 to 48.
    const int halfheight = (mainRect.height() - 2 * MARGIN) / 2;
    const QRect amountRect(mainRect.left() + TEXT_OFFSET, mainRect.top() + MARGIN,
                           mainRect.width() - TEXT_OFFSET - ICON_OFFSET, halfheight);
    const QRect addressRect(mainRect.left() + TEXT_OFFSET, mainRect.top() + MARGIN + halfheight,
                            mainRect.width() - TEXT_OFFSET, halfheight);
    if (platformStyle) icon = platformStyle->tintedIcon(icon);
    icon.paint(painter, decorationRect);

    // A record without a time shows no date.
    const QDateTime when = index.data(TransactionTableModel::DateRole).toDateTime();
    const QString date = when.isValid() && when.toTime_t() != 0 ? GUIUtil::dateTimeText(when) : QString();
    const QString address = index.data(Qt::DisplayRole).toString();
    const CAmount amount = RowAmount(index);
    const bool confirmed = index.data(TransactionTableModel::CountsForBalanceRole).toBool();
    const QVariant foreground = index.data(Qt::ForegroundRole);
    const QColor textColor = option.palette.color(QPalette::Text);
    // The model's foreground brush colours the address only; without one, the palette's text
    // colour is used.
    painter->setPen(foreground.canConvert<QBrush>() ? qvariant_cast<QBrush>(foreground).color() : textColor);

    QRect boundingRect;
    // boundingRect receives the space the address really takes, so the watch-only icon can follow
    // directly after the text.
    painter->drawText(addressRect, Qt::AlignLeft | Qt::AlignVCenter, address, &boundingRect);

    if (index.data(TransactionTableModel::WatchOnlyFlagRole).toBool()) {
        const QIcon watchOnly = qvariant_cast<QIcon>(index.data(TransactionTableModel::WatchOnlyIconRole));
        watchOnly.paint(painter, QRect(boundingRect.right() + WATCH_ONLY_GAP, mainRect.top() + MARGIN + halfheight,
                                       WATCH_ONLY_WIDTH, halfheight));
    }

    // The sign is tested first: a negative amount is red even when unconfirmed, and only its
    // brackets then show that state.
    if (amount < 0) {
        painter->setPen(QColor(255, 0, 0));
    } else if (!confirmed) {
        painter->setPen(QColor(128, 128, 128));
    } else {
        painter->setPen(textColor);
    }
    painter->drawText(amountRect, Qt::AlignRight | Qt::AlignVCenter, amountText(index));

    // The date shares the amount's rectangle from the left side and must not take over its red or
    // grey.
    painter->setPen(textColor);
    painter->drawText(amountRect, Qt::AlignLeft | Qt::AlignVCenter, date);

    painter->restore();
}

QSize TxViewDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return QSize(DECORATION_SIZE, DECORATION_SIZE);
}

#ifndef VESK_QT_TXVIEWDELEGATE_H
#define VESK_QT_TXVIEWDELEGATE_H

#include <QAbstractItemDelegate>

class PlatformStyle;

/** One row of the overview's recent transactions: icon, date and amount, then the address. */
class TxViewDelegate : public QAbstractItemDelegate
{
    Q_OBJECT

public:
    static constexpr int ICON_OFFSET = 16;
    static constexpr int DECORATION_SIZE = 54;
    static constexpr int TEXT_OFFSET = DECORATION_SIZE + 8;
    static constexpr int MARGIN = 6;
    static constexpr int WATCH_ONLY_WIDTH = 16;
    static constexpr int WATCH_ONLY_GAP = 5;

    TxViewDelegate(const PlatformStyle* platformStyle, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    /** The text of the amount line, as painted. */
    QString amountText(const QModelIndex& index) const;

    int unit = 0;

private:
    const PlatformStyle* platformStyle;
};

#endif // VESK_QT_TXVIEWDELEGATE_H

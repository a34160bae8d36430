#ifndef VESK_QT_COINCONTROLTREEWIDGET_H
#define VESK_QT_COINCONTROLTREEWIDGET_H

#include <QList>
#include <QPair>
#include <QTreeWidget>

class QKeyEvent;
class QResizeEvent;

/** The coin-control tree: space ticks the current row, escape closes the dialog as accepted. */
class CoinControlTreeWidget : public QTreeWidget
{
    Q_OBJECT

public:
    explicit CoinControlTreeWidget(QWidget* parent = nullptr);

    /**
     * Columns, in order, that grow from their present widths into the room the view has left
     * as far as their texts need it, and go back to those widths when the room goes.
     */
    void setGrowingColumns(const QList<int>& columns);
    /** After the rows changed. */
    void fitGrowingColumns();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    /** Column and the width it has without room. */
    QList<QPair<int, int>> growing;
};

#endif // VESK_QT_COINCONTROLTREEWIDGET_H

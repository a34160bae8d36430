#ifndef VESK_QT_COINCONTROLTREEWIDGET_H
#define VESK_QT_COINCONTROLTREEWIDGET_H

#include <QTreeWidget>

class QKeyEvent;

/** The coin-control tree: space ticks the current row, escape closes the dialog as accepted. */
class CoinControlTreeWidget : public QTreeWidget
{
    Q_OBJECT

public:
    explicit CoinControlTreeWidget(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

#endif // VESK_QT_COINCONTROLTREEWIDGET_H

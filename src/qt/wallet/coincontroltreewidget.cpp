#include <qt/wallet/coincontroltreewidget.h>

#include <QDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QResizeEvent>

#include <algorithm>

CoinControlTreeWidget::CoinControlTreeWidget(QWidget* parent) : QTreeWidget(parent) {}

void CoinControlTreeWidget::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space) {
        event->ignore();
        if (QTreeWidgetItem* item = currentItem())
            item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    } else if (event->key() == Qt::Key_Escape) {
        event->ignore();
        if (auto* dialog = qobject_cast<QDialog*>(parentWidget())) dialog->done(QDialog::Accepted);
    } else {
        QTreeWidget::keyPressEvent(event);
    }
}

void CoinControlTreeWidget::setGrowingColumns(const QList<int>& columns)
{
    growing.clear();
    for (const int column : columns) growing.append({column, columnWidth(column)});
    fitGrowingColumns();
}

void CoinControlTreeWidget::fitGrowingColumns()
{
    int room = viewport()->width();
    for (int column = 0; column < columnCount(); ++column) {
        if (!isColumnHidden(column)) room -= columnWidth(column);
    }
    // As if each growing column had its own width again.
    for (const auto& g : growing) room += columnWidth(g.first) - g.second;
    for (const auto& g : growing) {
        const int need = std::max(sizeHintForColumn(g.first), header()->sectionSizeHint(g.first));
        const int grow = std::clamp(need - g.second, 0, std::max(room, 0));
        setColumnWidth(g.first, g.second + grow);
        room -= grow;
    }
}

void CoinControlTreeWidget::resizeEvent(QResizeEvent* event)
{
    QTreeWidget::resizeEvent(event);
    fitGrowingColumns();
}

/*
 * Ties the combo's value to the item data kept under one role, and announces each change of the
 * current index as a change of value.
 */
#include <qt/base/qvaluecombobox.h>

QValueComboBox::QValueComboBox(QWidget* parent) : QComboBox(parent), role(Qt::UserRole)
{
    connect(this, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &QValueComboBox::handleSelectionChanged);
}

QVariant QValueComboBox::value() const
{
    return itemData(currentIndex(), role);
}

void QValueComboBox::setValue(const QVariant& value)
{
    // findData gives -1 for an unknown value, which clears the selection.
    setCurrentIndex(findData(value, role));
}

void QValueComboBox::handleSelectionChanged(int)
{
    Q_EMIT valueChanged();
}

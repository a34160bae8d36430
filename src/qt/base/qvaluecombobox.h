#ifndef VESK_QT_QVALUECOMBOBOX_H
#define VESK_QT_QVALUECOMBOBOX_H

#include <QComboBox>
#include <QVariant>

/** A combo box whose value is its current item's data, not the text the user reads. */
class QValueComboBox : public QComboBox
{
    Q_OBJECT
    Q_PROPERTY(QVariant value READ value WRITE setValue NOTIFY valueChanged USER true)

public:
    explicit QValueComboBox(QWidget* parent);

    /** Invalid while no item is current. */
    QVariant value() const;
    /** No item is current when none has that value. */
    void setValue(const QVariant& value);

Q_SIGNALS:
    void valueChanged();

private Q_SLOTS:
    void handleSelectionChanged(int idx);

private:
    int role;
};

#endif // VESK_QT_QVALUECOMBOBOX_H

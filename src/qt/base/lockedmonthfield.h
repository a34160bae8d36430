#ifndef VESK_QT_LOCKEDMONTHFIELD_H
#define VESK_QT_LOCKEDMONTHFIELD_H

#include <QWidget>

class QSpinBox;

/** The number of months a payment's output stays locked, 1 to 120; values outside wrap round. */
class LockedMonthField : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int value READ value WRITE setValue NOTIFY textChanged USER true)

public:
    explicit LockedMonthField(QWidget* parent);

    /** The text as typed: 0 while the user has emptied it; *valid is always set true. */
    int value(bool* valid = nullptr) const;
    void setValue(int value);
    bool validate();
    void setValid(bool valid);

Q_SIGNALS:
    void textChanged();

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    QSpinBox* spinBox;
};

#endif // VESK_QT_LOCKEDMONTHFIELD_H

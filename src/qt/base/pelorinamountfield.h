#ifndef VESK_QT_PELORINAMOUNTFIELD_H
#define VESK_QT_PELORINAMOUNTFIELD_H

#include <primitives/amount.h>

#include <QAbstractSpinBox>
#include <QWidget>

class QLabel;
class QValueComboBox;

/**
 * The text-and-arrows editor of an amount. The text is the amount in the chosen coin unit, or in
 * asset mode with the asset's decimals; only text that reads as an amount in range can be typed.
 */
class AmountSpinBox : public QAbstractSpinBox
{
    Q_OBJECT

public:
    explicit AmountSpinBox(QWidget* parent);

    QValidator::State validate(QString& text, int& pos) const override;
    void fixup(QString& text) const override;
    void stepBy(int steps) override;
    QSize minimumSizeHint() const override;

    /** 0, and *valid false, unless the text reads as an amount between 0 and the maximum. */
    CAmount value(bool* valid = nullptr) const;
    /** Shows the amount as it is, without a range check. */
    void setValue(const CAmount& value);
    /** The amount shown stays the same; text that is no amount is cleared. */
    void setDisplayUnit(int unit);
    void setSingleStep(const CAmount& step);
    /** Only the field switches modes, since a switch must also clear the text. */
    void setAssetMode(bool assetMode, int decimals);

Q_SIGNALS:
    void valueChanged();

protected:
    bool event(QEvent* event) override;
    StepEnabled stepEnabled() const override;

private:
    int currentUnit;
    CAmount singleStep;
    mutable QSize cachedMinimumSizeHint;
    bool assetMode;
    int decimals;

    CAmount maximum() const;
    QString formatted(const CAmount& amount) const;
    bool parseInRange(const QString& text, CAmount* amount) const;
};

/** An amount editor with its unit: a selector of the coin's units, or the asset's unit name. */
class PelorinAmountField : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(qint64 value READ value WRITE setValue NOTIFY valueChanged USER true)

public:
    explicit PelorinAmountField(QWidget* parent);

    CAmount value(bool* valid = nullptr) const;
    void setValue(const CAmount& value);

    /** Marks the field red when its text is no amount in range; true when it is one. */
    bool validate();
    void setValid(bool valid);
    void clear();
    void setEnabled(bool enabled);
    /** The unit stays selectable: only the amount is fixed. */
    void setReadOnly(bool readOnly);
    void setUnit(int unit);
    void setSingleStep(const CAmount& step);
    /** Tab order prev -> amount -> unit; returns the unit selector for the next link. */
    QWidget* chainTabOrder(QWidget* prev);
    /** Clears the field: an amount of one mode means nothing in the other. */
    void setAssetMode(const QString& unitName, bool assetMode, int decimals);
    /** The amount as typed, without separators, for passing an asset amount on as text. */
    QString amountText() const;

Q_SIGNALS:
    void valueChanged();

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private Q_SLOTS:
    void unitChanged(int idx);

private:
    AmountSpinBox* amount;
    QValueComboBox* unit;
    QLabel* assetUnitLabel;
};

#endif // VESK_QT_PELORINAMOUNTFIELD_H

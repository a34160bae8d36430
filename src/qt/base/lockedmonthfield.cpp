/*
 * An entry for a month count, built round a spin box that wraps at both ends. The outer widget
 * passes its focus on to the box, repeats its text signal and filters its events, which clears an
 * invalid mark on focus and swaps commas for periods.
 */
#include <qt/base/lockedmonthfield.h>

#include <qt/base/guiutil.h>
#include <wallet/coincontrol.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QSpinBox>

namespace {

constexpr int MIN_LOCK_MONTHS = 1;
constexpr int DEFAULT_FIELD_MONTHS = 6;
constexpr int MONTH_BOX_MAX_WIDTH = 200;

} // namespace

LockedMonthField::LockedMonthField(QWidget* parent) : QWidget(parent), spinBox(new QSpinBox(this))
{
    // Plain digits without group separators, whatever the system's language, because value()
    // parses the shown text with toInt.
    spinBox->setLocale(QLocale::c());
    spinBox->installEventFilter(this);
    spinBox->setRange(MIN_LOCK_MONTHS, MAX_LOCK_MONTHS);
    spinBox->setMaximumWidth(MONTH_BOX_MAX_WIDTH);
    spinBox->setSingleStep(1);
    spinBox->setValue(DEFAULT_FIELD_MONTHS);
    spinBox->setWrapping(true);

    QHBoxLayout* layout = new QHBoxLayout(this);
    layout->addWidget(spinBox);
    layout->addStretch(1);
    layout->setContentsMargins(0, 0, 0, 0);
    setLayout(layout);

    setFocusPolicy(Qt::TabFocus);
    setFocusProxy(spinBox);

    connect(spinBox, &QSpinBox::textChanged, this, &LockedMonthField::textChanged);
}

int LockedMonthField::value(bool* valid) const
{
    if (valid) *valid = true;
    // The text, not the box's number: the box still holds its last valid number while the edit is
    // empty.
    return spinBox->text().toInt();
}

void LockedMonthField::setValue(int value)
{
    spinBox->setValue(value);
}

bool LockedMonthField::validate()
{
    const int months = spinBox->value();
    const bool valid = months >= MIN_LOCK_MONTHS && months <= MAX_LOCK_MONTHS;
    setValid(valid);
    return valid;
}

void LockedMonthField::setValid(bool valid)
{
    GUIUtil::setFieldValidStyle(spinBox, valid);
}

bool LockedMonthField::eventFilter(QObject* object, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) setValid(true);
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        const QKeyEvent* keyEvent = static_cast<const QKeyEvent*>(event);
        if (keyEvent->key() == Qt::Key_Comma) {
            // As in the amount fields a comma stands for the decimal point, which a month count refuses.
            QKeyEvent periodKeyEvent(event->type(), Qt::Key_Period, keyEvent->modifiers(), ".",
                                     keyEvent->isAutoRepeat(), keyEvent->count());
            // The replacement passes through this filter as well, but with the period key, so it
            // is not replaced again. It is handled before sendEvent returns, which lets it live on
            // the stack.
            QApplication::sendEvent(object, &periodKeyEvent);
            return true;
        }
    }
    return QWidget::eventFilter(object, event);
}

#include <qt/base/qvalidatedlineedit.h>

#include <QMetaType>
#include <QValidator>

namespace {

// The look of GUIUtil::setFieldValidStyle, written here since guiutil itself builds on this edit.
const char* const INVALID_STYLE = "background:#FF8080";

} // namespace

QValidatedLineEdit::QValidatedLineEdit(QWidget* parent) : QLineEdit(parent), valid(true), checkValidator(nullptr)
{
    // Owners may take the check's signal queued.
    qRegisterMetaType<QValidatedLineEdit*>("QValidatedLineEdit*");
    connect(this, &QLineEdit::textChanged, this, &QValidatedLineEdit::markValid);
}

void QValidatedLineEdit::setValid(bool validIn)
{
    if (validIn == valid) return;
    setStyleSheet(validIn ? QString() : QString(INVALID_STYLE));
    valid = validIn;
}

void QValidatedLineEdit::focusInEvent(QFocusEvent* event)
{
    setValid(true);
    QLineEdit::focusInEvent(event);
}

void QValidatedLineEdit::focusOutEvent(QFocusEvent* event)
{
    checkValidity();
    QLineEdit::focusOutEvent(event);
}

void QValidatedLineEdit::markValid()
{
    setValid(true);
}

void QValidatedLineEdit::clear()
{
    setValid(true);
    QLineEdit::clear();
}

void QValidatedLineEdit::setEnabled(bool enabled)
{
    if (!enabled) {
        setValid(true);
    } else {
        checkValidity();
    }
    QLineEdit::setEnabled(enabled);
}

void QValidatedLineEdit::checkValidity()
{
    if (text().isEmpty()) {
        setValid(true);
    } else if (hasAcceptableInput()) {
        setValid(true);
        if (checkValidator && !checkerAccepts()) setValid(false);
    } else {
        setValid(false);
    }
    Q_EMIT validationDidChange(this);
}

bool QValidatedLineEdit::checkerAccepts() const
{
    // A copy: a validator may rewrite the text it is given.
    QString copy = text();
    int pos = 0;
    return checkValidator->validate(copy, pos) == QValidator::Acceptable;
}

void QValidatedLineEdit::setCheckingValidator(const QValidator* validator)
{
    checkValidator = validator;
}

bool QValidatedLineEdit::isValid()
{
    // The look alone would call a disabled field valid whatever it holds.
    if (checkValidator) return checkerAccepts();
    return valid;
}

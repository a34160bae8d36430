#ifndef VESK_QT_QVALIDATEDLINEEDIT_H
#define VESK_QT_QVALIDATEDLINEEDIT_H

#include <QLineEdit>

/**
 * A line edit that turns red when it is left with invalid content, and back to normal as soon
 * as the user focuses it or types.
 */
class QValidatedLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit QValidatedLineEdit(QWidget* parent);
    void clear();
    /** Checked when the field is left, beside the input validator; not owned. */
    void setCheckingValidator(const QValidator* validator);
    /** Judged by the content, so a disabled field (never red) still answers for its text. */
    bool isValid();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

Q_SIGNALS:
    void validationDidChange(QValidatedLineEdit* validatedLineEdit);

public Q_SLOTS:
    void setValid(bool valid);
    /** A disabled field never looks invalid; enabling it checks it again. */
    void setEnabled(bool enabled);

private Q_SLOTS:
    void markValid();
    void checkValidity();

private:
    bool valid;
    const QValidator* checkValidator;

    bool checkerAccepts() const;
};

#endif // VESK_QT_QVALIDATEDLINEEDIT_H

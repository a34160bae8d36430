#ifndef VESK_QT_TRANSACTIONDESCDIALOG_H
#define VESK_QT_TRANSACTIONDESCDIALOG_H

#include <QDialog>

class QModelIndex;

namespace Ui {
class TransactionDescDialog;
}

/** The description of one record, read once from the model that the opening view shows. */
class TransactionDescDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TransactionDescDialog(const QModelIndex& idx, QWidget* parent = nullptr);
    ~TransactionDescDialog() override;

    /** The description as the pane shows it, in plain text. */
    QString detailsText() const;

private:
    Ui::TransactionDescDialog* ui;
};

#endif // VESK_QT_TRANSACTIONDESCDIALOG_H

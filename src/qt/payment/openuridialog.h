#ifndef VESK_QT_OPENURIDIALOG_H
#define VESK_QT_OPENURIDIALOG_H

#include <QDialog>
#include <QString>

namespace Ui {
class OpenURIDialog;
}

/** Asks for a payment URI, or a request file that it turns into a "vesk:" URI pointing at it. */
class OpenURIDialog : public QDialog
{
    Q_OBJECT

public:
    explicit OpenURIDialog(QWidget* parent);
    ~OpenURIDialog() override;

    QString enteredUri() const;

protected Q_SLOTS:
    void accept() override;

private Q_SLOTS:
    void on_selectFileButton_clicked();

private:
    Ui::OpenURIDialog* ui;
    // The URI the file picker made; the file is read only when that very URI is accepted.
    QString pickedFileUri;
    QString pickedFileUrl;
};

#endif // VESK_QT_OPENURIDIALOG_H

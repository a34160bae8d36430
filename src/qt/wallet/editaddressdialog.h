#ifndef VESK_QT_EDITADDRESSDIALOG_H
#define VESK_QT_EDITADDRESSDIALOG_H

#include <QDialog>
#include <QString>

class AddressTableModel;
class QDataWidgetMapper;

namespace Ui {
struct EditAddressDialog;
}

/** Adds one address-book entry or edits one; nothing is written before OK. */
class EditAddressDialog : public QDialog
{
    Q_OBJECT

public:
    enum Mode { NewReceiving = 0, NewSending = 1, EditReceiving = 2, EditSending = 3 };

    explicit EditAddressDialog(Mode mode, QWidget* parent = nullptr);
    ~EditAddressDialog() override;

    void setModel(AddressTableModel* model);
    void loadEntry(int row);
    void presetAddress(const QString& address);
    QString enteredAddress() const { return address; }

public Q_SLOTS:
    void accept() override;

private:
    // Not a slot: no widget carries the name it would be bound to.
    void on_addEdit_textChanged(const QString& text);

    Ui::EditAddressDialog* ui;
    QDataWidgetMapper* mapper;
    Mode mode;
    AddressTableModel* model = nullptr;
    QString address;
    // The table model's status of the last refused save.
    int refusal = 0;

    bool saveEntry();
};

#endif // VESK_QT_EDITADDRESSDIALOG_H

#ifndef VESK_QT_ADDRESSBOOKPAGE_H
#define VESK_QT_ADDRESSBOOKPAGE_H

#include <QDialog>
#include <QString>

#include <functional>

class AddressTableModel;
class PlatformStyle;
class QAction;
class QMenu;
class QModelIndex;
class QSortFilterProxyModel;

namespace Ui {
class AddressBookPage;
}

/** One list of the address book: kept open to manage it, or run once to choose an address from it. */
class AddressBookPage : public QDialog
{
    Q_OBJECT

public:
    enum Mode { ChooseMode = 0, ManageMode = 1 };
    enum List { SendingList = 0, ReceivingList = 1 };

    AddressBookPage(const PlatformStyle* platformStyle, Mode mode, List list, QWidget* parent = nullptr);
    ~AddressBookPage() override;

    void setModel(AddressTableModel* model);
    const QString& chosenAddress() const { return returnValue; }

    /** Where the export goes: asks the user unless a test puts its own answer in (caption, filter). */
    std::function<QString(QWidget* parent, const QString& caption, const QString& filter)> askExportFileName;

public Q_SLOTS:
    void done(int retval) override;

private Q_SLOTS:
    void on_deleteAddress_clicked();
    void on_newAddress_clicked();
    void on_copyAddress_clicked();
    void onCopyLabelAction();
    void onEditAction();
    void on_exportButton_clicked();
    void selectionChanged();
    void contextualMenu(const QPoint& point);
    void selectNewAddress(const QModelIndex& parent, int begin, int end);

private:
    Ui::AddressBookPage* ui;
    AddressTableModel* model = nullptr;
    Mode mode;
    List tab;
    QString returnValue;
    QSortFilterProxyModel* proxyModel = nullptr;
    QMenu* contextMenu;
    QAction* deleteAction;
    QString newAddressToSelect;
};

#endif // VESK_QT_ADDRESSBOOKPAGE_H

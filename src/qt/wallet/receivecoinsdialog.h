#ifndef VESK_QT_RECEIVECOINSDIALOG_H
#define VESK_QT_RECEIVECOINSDIALOG_H

#include <app/records.h>

#include <QDialog>
#include <QItemSelection>
#include <QMap>
#include <QModelIndex>
#include <QString>

#include <memory>

class ClientModel;
class PlatformStyle;
class QMenu;
class ReceiveAssetRefresh;
class ReceiveRequestDialog;
class SendCoinsRecipient;
class WalletModel;

namespace GUIUtil {
class TableViewLastColumnResizingFixer;
}
namespace Ui {
class ReceiveCoinsDialog;
}

/** The receive page: makes payment requests in the coin or an asset and lists those made. */
class ReceiveCoinsDialog : public QDialog
{
    Q_OBJECT

public:
    enum ColumnWidths { DATE_COLUMN_WIDTH = 130, LABEL_COLUMN_WIDTH = 120, MINIMUM_COLUMN_WIDTH = 130 };
    static constexpr int MAX_LABEL_BYTES = 30;
    static constexpr int MAX_MESSAGE_BYTES = 150;

    explicit ReceiveCoinsDialog(const PlatformStyle* platformStyle, QWidget* parent = nullptr);
    ~ReceiveCoinsDialog() override;

    void setClientModel(ClientModel* model);
    void setModel(WalletModel* model);
    /** The next pass of the refresh thread reads every asset of the chain again. */
    void markAssetListReload();

public Q_SLOTS:
    void clear();
    void reject() override;
    void accept() override;
    void updateAssetsInfo(const QMap<QString, CAssetData>& assets);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private Q_SLOTS:
    void on_reqLabel_textChanged(const QString& text);
    void on_reqMessage_textChanged(const QString& text);
    void on_receiveButton_clicked();
    void on_showRequestButton_clicked();
    void on_removeRequestButton_clicked();
    void on_recentRequestsView_doubleClicked(const QModelIndex& index);
    void recentRequestsView_selectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void updateDisplayUnit();
    void showMenu(const QPoint& point);
    void copyURI();
    void copyLabel();
    void copyMessage();
    void copyAmount();
    void updateCurrentAsset(const QString& text);

private:
    Ui::ReceiveCoinsDialog* ui;
    GUIUtil::TableViewLastColumnResizingFixer* columnResizingFixer = nullptr;
    ClientModel* clientModel = nullptr;
    WalletModel* model = nullptr;
    QMenu* contextMenu;
    const PlatformStyle* platformStyle;
    /** The coin's choice in the asset box: the network's unit, as the send page names it. */
    const QString coinChoice;
    QMap<QString, CAssetData> knownAssets;
    bool assetMode = false;
    int assetDecimals = 0;
    QString assetUnit;
    std::unique_ptr<ReceiveAssetRefresh> refresh;

    QModelIndex selectedRow();
    void copyColumnToClipboard(int column);
    void openRequest(const SendCoinsRecipient& recipient);
    /** Whether the typed asset name is one of the box's items; a typed name is chosen like a picked one. */
    bool takeTypedAsset();
};

#endif // VESK_QT_RECEIVECOINSDIALOG_H

#ifndef VESK_QT_COINCONTROLDIALOG_H
#define VESK_QT_COINCONTROLDIALOG_H

#include <primitives/amount.h>

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class CCoinControl;
class PreparedTransaction;
class PlatformStyle;
class WalletModel;
class QAbstractButton;
class QAction;
class QMenu;
class QTreeWidgetItem;

namespace Ui {
class CoinControlDialog;
}

/**
 * Picks by hand the outputs a payment spends, as a list or grouped by address, and freezes
 * outputs out of automatic selection. The selection it edits is shared with the send page.
 */
class CoinControlDialog : public QDialog
{
    Q_OBJECT

public:
    enum Column {
        COLUMN_CHECKBOX = 0,
        COLUMN_AMOUNT,
        COLUMN_LABEL,
        COLUMN_ADDRESS,
        COLUMN_QUELMIX_ROUNDS,
        COLUMN_DATE,
        COLUMN_CONFIRMATIONS,
        COLUMN_TXHASH,
        COLUMN_VOUT_INDEX,
        COLUMN_AMOUNT_INT64,
        COLUMN_DATE_INT64,
    };

    explicit CoinControlDialog(const PlatformStyle* platformStyle, QWidget* parent = nullptr);
    ~CoinControlDialog() override;

    void setWalletModel(WalletModel* model);
    /** The send page's payment built as its send builds it (null while it cannot be), for the summary. */
    using PaymentBuilder = std::function<std::unique_ptr<PreparedTransaction>()>;
    void setPaymentBuilder(PaymentBuilder builder);

    /**
     * Fills the summary labels found by name under dialog; drops selected outputs spent since.
     * With the payment as the wallet built it, its size, fee and change are what the summary
     * shows; without one (no payment that can be built yet) they are estimated from the counts.
     */
    static void updateSummaryLabels(WalletModel* model, QDialog* dialog, const PreparedTransaction* built = nullptr);
    /** The clipboard text of a summary label by the copy rule of its kind. */
    enum LabelKind { CopyPlain, CopyAmount, CopyFee, CopyBytes };
    static QString labelCopyText(const QString& text, LabelKind kind);
    static QString padLeft(const QString& text, int length, const QString& fill = QStringLiteral(" "));

    /** The process's one selection, also read by the wallet when a payment is built. */
    static CCoinControl* const& selection;
    /** One amount per payment row of the send page, set before each summary run. */
    static QList<CAmount>& recipientAmounts;
    static bool feeFromAmount;

private:
    Ui::CoinControlDialog* ui;
    WalletModel* model = nullptr;
    PaymentBuilder paymentBuilder;
    int sortColumn = COLUMN_AMOUNT_INT64;
    int sortOrder = Qt::DescendingOrder;
    QMenu* contextMenu;
    QTreeWidgetItem* contextMenuItem = nullptr;
    QAction* copyTransactionHashAction;
    QAction* freezeAction;
    QAction* unfreezeAction;
    const PlatformStyle* platformStyle;

    void rebuildView();
    void applySort(int column, int order);
    static bool isOutputRow(const QTreeWidgetItem* item);
    static bool isTimeLockedRow(const QTreeWidgetItem* item);
    void setLocked(QTreeWidgetItem* item, bool locked);
    void copyLabelText(const char* name, LabelKind kind);
    /** Runs the summary once for the whole dialog. */
    void refreshSummary();

private Q_SLOTS:
    void showMenu(const QPoint& point);
    void copyAmount();
    void copyLabel();
    void copyAddress();
    void copyTransactionHash();
    void freezeCoin();
    void unfreezeCoin();
    void clipboardQuantity();
    void clipboardAmount();
    void clipboardFee();
    void clipboardAfterFee();
    void clipboardBytes();
    void clipboardLowOutput();
    void clipboardChange();
    void radioTreeMode(bool checked);
    void radioListMode(bool checked);
    void viewItemChanged(QTreeWidgetItem* item, int column);
    void headerSectionClicked(int logicalIndex);
    void buttonBoxClicked(QAbstractButton* button);
    void buttonSelectAllClicked();
    void buttonToggleFreezeClicked();
    void updateLabelFrozen();
};

#endif // VESK_QT_COINCONTROLDIALOG_H

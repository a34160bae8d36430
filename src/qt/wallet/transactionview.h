#ifndef VESK_QT_TRANSACTIONVIEW_H
#define VESK_QT_TRANSACTIONVIEW_H

#include <qt/wallet/recordhistoryview.h>

class QComboBox;
class QLineEdit;
class QTimer;

/** The wallet's transaction history: the record frame with a type choice and delayed search texts. */
class TransactionView : public RecordHistoryView
{
    Q_OBJECT

public:
    explicit TransactionView(const PlatformStyle* platformStyle, QWidget* parent = nullptr);

    void setModel(WalletModel* model);

    enum ColumnWidths {
        STATUS_COLUMN_WIDTH = 30,
        WATCHONLY_COLUMN_WIDTH = 23,
        DATE_COLUMN_WIDTH = 140,
        TYPE_COLUMN_WIDTH = 180,
        ASSETS_NAME_COLUMN_WIDTH = 120,
        AMOUNT_MINIMUM_COLUMN_WIDTH = 160,
        MINIMUM_COLUMN_WIDTH = 23,
    };

    /** Pause after the last key before a search text filters. */
    static constexpr int FILTER_DELAY_MS = 250;

    /** Void when the refresh is asked before there is a wallet model. */
    void refreshTransactions() { refreshRecords(); }

public Q_SLOTS:
    void chooseType(int idx);
    void changedAssetsName(const QString& name);
    void changedPrefix(const QString& prefix);
    void changedAmount(const QString& amount);
    void exportClicked();

private:
    QLineEdit* assetsNameWidget;
    QComboBox* typeWidget;
    QLineEdit* addressWidget;
    QTimer* prefixTimer;
    QTimer* assetsNameTimer;
    QTimer* amountTimer;
};

#endif // VESK_QT_TRANSACTIONVIEW_H

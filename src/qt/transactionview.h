#ifndef VESK_QT_TRANSACTIONVIEW_H
#define VESK_QT_TRANSACTIONVIEW_H

#include <QDate>
#include <QDateTime>
#include <QDoubleValidator>
#include <QWidget>

#include <functional>
#include <utility>

class PlatformStyle;
class TransactionFilterProxy;
class WalletModel;

class QAction;
class QDialog;
class QComboBox;
class QDateTimeEdit;
class QFrame;
class QLineEdit;
class QMenu;
class QModelIndex;
class QSignalMapper;
class QTableView;
class QTimer;

/** A minimum-amount validator: no leading zero, no bare point, at most the set decimals. */
class CustomDoubleValidator : public QDoubleValidator
{
    Q_OBJECT

public:
    CustomDoubleValidator(double bottom, double top, int decimals, QObject* parent = nullptr);
    State validate(QString& input, int& pos) const override;
};

/** The wallet's transaction history: filter bar, range bar, table, row menu, export and the selection sum. */
class TransactionView : public QWidget
{
    Q_OBJECT

public:
    explicit TransactionView(const PlatformStyle* platformStyle, QWidget* parent = nullptr);

    void setModel(WalletModel* model);

    enum DateFilter { All, Today, ThisWeek, ThisMonth, LastMonth, ThisYear, Range };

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

    /** The range a date choice stands for on that day; Range and All give the widest one. */
    static std::pair<QDateTime, QDateTime> dateChoiceRange(int choice, const QDate& today);

    /** Void when the refresh is asked before there is a wallet model. */
    void refreshTransactions();

    TransactionFilterProxy* filter() const { return transactionProxyModel; }
    QTableView* table() const { return transactionView; }

    /** Where the export goes: asks the user unless a test puts its own answer in (caption, filter). */
    std::function<QString(QWidget* parent, const QString& caption, const QString& filter)> askExportFileName;
    /** Opens a dialog for a row: the details dialog unless a test looks at it instead. */
    std::function<void(QDialog& dialog)> runDialog;

Q_SIGNALS:
    void doubleClicked(const QModelIndex& index);
    void message(const QString& title, const QString& message, unsigned int style);
    void trxAmount(const QString& amount);

public Q_SLOTS:
    void contextualMenu(const QPoint& point);
    void dateFromRangeChanged();
    void dateToRangeChanged();
    void showDetails();
    void copyAddress();
    void editLabel();
    void copyLabel();
    void copyAmount();
    void copyAssetName();
    void copyTxID();
    void copyTxHex();
    void copyTxPlainText();
    void openThirdPartyTxUrl(const QString& url);
    void updateWatchOnlyColumn(bool fHaveWatchOnly);
    void abandonTx();
    void chooseDate(int idx);
    void chooseType(int idx);
    void chooseWatchonly(int idx);
    void changedAssetsName(const QString& name);
    void changedPrefix(const QString& prefix);
    void changedAmount(const QString& amount);
    void exportClicked();
    void focusTransaction(const QModelIndex& index);
    void computeSum();

protected:
    bool eventFilter(QObject* obj, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    WalletModel* model = nullptr;
    TransactionFilterProxy* transactionProxyModel = nullptr;
    QTableView* transactionView;
    QComboBox* dateWidget;
    QLineEdit* assetsNameWidget;
    QComboBox* typeWidget;
    QComboBox* watchOnlyWidget;
    QLineEdit* addressWidget;
    QLineEdit* amountWidget;
    QMenu* contextMenu;
    QSignalMapper* thirdPartyUrlMapper;
    QFrame* dateRangeWidget;
    QDateTimeEdit* dateFrom;
    QDateTimeEdit* dateTo;
    QAction* abandonAction;
    QAction* editLabelAction;
    QTimer* prefixTimer;
    QTimer* assetsNameTimer;
    QTimer* amountTimer;
    const PlatformStyle* platformStyle;

    QWidget* createDateRangeWidget();
    void applyAmount();
    void applyDateRange();
    /** Corrects an inverted range from the edited side; true when it was in order. */
    bool checkRange(QDateTimeEdit* edited, QDateTimeEdit* other, const QString& warning, int days);
    QModelIndex firstSelected() const;
    void copyRole(int role);
};

#endif // VESK_QT_TRANSACTIONVIEW_H

#ifndef VESK_QT_RECORDHISTORYVIEW_H
#define VESK_QT_RECORDHISTORYVIEW_H

#include <QDate>
#include <QDateTime>
#include <QDoubleValidator>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <utility>

class PlatformStyle;
class TransactionFilterProxy;
class TransactionTableModel;
class WalletModel;

class QAction;
class QComboBox;
class QDateTimeEdit;
class QDialog;
class QFrame;
class QHBoxLayout;
class QLineEdit;
class QMenu;
class QModelIndex;
class QSignalMapper;
class QTableView;

/** A minimum-amount validator: no leading zero, no bare point, at most the set decimals. */
class CustomDoubleValidator : public QDoubleValidator
{
    Q_OBJECT

public:
    CustomDoubleValidator(double bottom, double top, int decimals, QObject* parent = nullptr);
    State validate(QString& input, int& pos) const override;
};

/**
 * The frame every record list of the wallet shares: a bar of filters over a sortable table of one
 * table model, a date-range panel between them, a row menu, the sum of the selected amounts and an
 * export of the rows that pass. A page builds its own bar and menu from the pieces here.
 */
class RecordHistoryView : public QWidget
{
    Q_OBJECT

public:
    enum DateFilter { All, Today, ThisWeek, ThisMonth, LastMonth, ThisYear, Range };

    /** How the selected rows add up: by the first row's kind, in asset terms, or in coins. */
    enum SumKind { FirstRowSum, AssetSum, CoinSum };

    /** The range a date choice stands for on that day; Range and All give the widest one. */
    static std::pair<QDateTime, QDateTime> dateChoiceRange(int choice, const QDate& today);

    TransactionFilterProxy* filter() const { return proxy; }
    QTableView* table() const { return recordTable; }

    /** Where the export goes: asks the user unless a test puts its own answer in (caption, filter). */
    std::function<QString(QWidget* parent, const QString& caption, const QString& filter)> askExportFileName;
    /** Opens a dialog for a row: the dialog's own loop unless a test looks at it instead. */
    std::function<void(QDialog& dialog)> runDialog;

    /** Runs the filter again once the list has rows; the watch-only column stays as it was. */
    void refreshRecords();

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
    void chooseWatchonly(int idx);
    void focusTransaction(const QModelIndex& index);
    void computeSum();

protected:
    RecordHistoryView(const PlatformStyle* platformStyle, SumKind sumKind, QWidget* parent);

    bool eventFilter(QObject* obj, QEvent* event) override;

    struct ExportColumn {
        QString title;
        int column;
        int role;
    };
    struct ExportTexts {
        QString caption;
        QString failed;  // %1 the file name, %2 the reason
        QString written; // %1 the file name
    };

    /** The bar's pieces, each added to the bar in the order they are made. */
    QComboBox* addWatchOnlyChoice(QHBoxLayout* bar);
    QComboBox* addDateChoice(QHBoxLayout* bar, int width);
    QLineEdit* addSearchField(QHBoxLayout* bar, const QString& name, const QString& placeholder, int width);
    QLineEdit* addAmountField(QHBoxLayout* bar, int width);
    /** Puts the bar, the range panel and the table under each other. */
    void buildFrame(QHBoxLayout* bar, const QString& rangeFormat = QString());
    /** Entries in order; a null action stands for a separator. */
    void fillMenu(const QList<QAction*>& entries);

    /** Proxy, table settings, the external links and the watch-only column; false without a list. */
    bool attachModel(WalletModel* model, TransactionTableModel* source, int stretchColumn, bool typeTest);
    /** Both choices come back as the last run left them. */
    void restoreDateChoice();

    /** The coin minimum parsed in the display unit; the text also goes to asset rows. */
    void applyCoinMinimum(const QString& typed);
    /** Only the text, read per asset row in that asset's decimals. */
    void applyAssetMinimumText(const QString& typed);

    void exportRows(const ExportTexts& texts, const QList<ExportColumn>& columns);
    /** The display unit's amount title, for an export's amount column. */
    QString amountTitle() const;

    QModelIndex firstSelected() const;
    void copyRole(int role);

    WalletModel* walletModel = nullptr;
    TransactionFilterProxy* proxy = nullptr;
    TransactionTableModel* sourceModel = nullptr;
    QTableView* recordTable = nullptr;
    QComboBox* dateChoice = nullptr;
    QComboBox* watchOnlyChoice = nullptr;
    QLineEdit* amountWidget = nullptr;
    QMenu* contextMenu = nullptr;
    QSignalMapper* urlMapper = nullptr;
    QFrame* rangePanel = nullptr;
    QDateTimeEdit* rangeFrom = nullptr;
    QDateTimeEdit* rangeTo = nullptr;
    const PlatformStyle* platformStyle;
    bool extraSpacing = false;

    QAction* abandonAction;
    QAction* copyAddressAction;
    QAction* copyLabelAction;
    QAction* copyAmountAction;
    QAction* copyAssetNameAction;
    QAction* copyTxIDAction;
    QAction* copyTxHexAction;
    QAction* copyTxPlainTextAction;
    QAction* editLabelAction;
    QAction* showDetailsAction;

private:
    SumKind sumKind;

    QFrame* createRangePanel(const QString& format);
    void applyDateRange();
    /** Corrects an inverted range from the edited side; true when it was in order. */
    bool checkRange(QDateTimeEdit* edited, QDateTimeEdit* other, const QString& warning, int days);
    void addThirdPartyUrls();
};

#endif // VESK_QT_RECORDHISTORYVIEW_H

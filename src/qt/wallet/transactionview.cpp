/*
 * Builds the filter row above the transaction table and passes its choices to the filter proxy.
 * The type choice acts at once, while each text field starts a timer whose handler reads the field
 * when it fires. The constructor only restores the saved type into the combo box; setModel applies
 * it once a model is attached. The frame, the proxy, the date choice and the export itself come
 * from the base class.
 */
#include <qt/wallet/transactionview.h>

#include <qt/wallet/transactionfilterproxy.h>
#include <qt/models/transactionrecord.h>
#include <qt/models/transactiontablemodel.h>
#include <qt/models/walletmodel.h>

#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSettings>
#include <QTableView>
#include <QTimer>

TransactionView::TransactionView(const PlatformStyle* platformStyleIn, QWidget* parent)
    : RecordHistoryView(platformStyleIn, FirstRowSum, parent)
{
    QHBoxLayout* hlayout = new QHBoxLayout();
    hlayout->setContentsMargins(0, 0, 0, 0);
    hlayout->setSpacing(1);

    addWatchOnlyChoice(hlayout);
    addDateChoice(hlayout, 120);

    typeWidget = new QComboBox(this);
    typeWidget->setObjectName("typeWidget");
    typeWidget->setFixedWidth(TYPE_COLUMN_WIDTH);
    using T = TransactionRecord;
    auto bit = [](int type) { return TransactionFilterProxy::TYPE(type); };
    // Each item carries its type mask as data, which chooseType hands to the proxy. The settings
    // store the item's position, not its mask, so inserting or reordering items changes what a
    // saved choice means.
    typeWidget->addItem(tr("All"), TransactionFilterProxy::ALL_TYPES);
    typeWidget->addItem(tr("Most Common"), TransactionFilterProxy::COMMON_TYPES);
    // One item can cover several record types by joining their bits.
    typeWidget->addItem(tr("Received with"), bit(T::ReceivedWithAddress) | bit(T::ReceivedFromOther) | bit(T::GetCandy));
    typeWidget->addItem(tr("Sent to"), bit(T::SentToAddress) | bit(T::SentToOther));
    typeWidget->addItem(tr("Quelmix"), bit(T::Quelmix));
    typeWidget->addItem(tr("Quelmix Make Collateral Inputs"), bit(T::QuelmixMakeCollateralInputs));
    typeWidget->addItem(tr("Quelmix Create Denominations"), bit(T::QuelmixCreateDenominations));
    typeWidget->addItem(tr("Quelmix Denominate"), bit(T::QuelmixDenominate));
    typeWidget->addItem(tr("Quelmix Collateral Payment"), bit(T::QuelmixCollateralPayment));
    typeWidget->addItem(tr("To yourself"), bit(T::PaymentToSelf));
    typeWidget->addItem(tr("Mined"), bit(T::Mined));
    typeWidget->addItem(tr("Other"), bit(T::Other));
    // Without a saved value this is 0, the "All" item. Nothing is filtered yet: the signal is
    // connected further down, and activated is not emitted for changes made by code.
    typeWidget->setCurrentIndex(QSettings().value("transactionType").toInt());
    hlayout->addWidget(typeWidget);

    addressWidget = addSearchField(hlayout, "addressWidget", tr("Enter address or label to search"), 0);
    assetsNameWidget = addSearchField(hlayout, "assetsNameWidget", tr("Enter assets name to search"),
                                      ASSETS_NAME_COLUMN_WIDTH);
    // Never narrower than its hint in the window's language: the field's own frame and margins
    // are what its size hint adds to the seventeen letters it measures.
    const QFontMetrics fm(assetsNameWidget->font());
    // For example, with an x of 7 pixels and a size hint of 130, the frame and margins take 130 -
    // 119 = 11. A placeholder of 170 pixels then needs 181, which is more than 120, so the field
    // is widened to 181.
    const int chrome = assetsNameWidget->sizeHint().width() - 17 * fm.horizontalAdvance(QLatin1Char('x'));
    const int hinted = fm.horizontalAdvance(assetsNameWidget->placeholderText()) + chrome;
    if (hinted > ASSETS_NAME_COLUMN_WIDTH) assetsNameWidget->setFixedWidth(hinted);
    addAmountField(hlayout, AMOUNT_MINIMUM_COLUMN_WIDTH - 60);
    amountWidget->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    buildFrame(hlayout, "dd/MM/yy");
    fillMenu({copyAddressAction, copyLabelAction, copyAmountAction, copyAssetNameAction, copyTxIDAction,
              copyTxHexAction, copyTxPlainTextAction, showDetailsAction, nullptr, abandonAction, editLabelAction});

    // Each keystroke only restarts its timer: a pause makes one filter pass.
    auto makeTimer = [this](std::function<void()> apply) {
        // The view is the timer's parent and deletes it. Starting a running timer begins its
        // interval again, so keys at 0, 100 and 200 ms lead to one call at about 450 ms.
        QTimer* timer = new QTimer(this);
        timer->setSingleShot(true);
        timer->setInterval(FILTER_DELAY_MS);
        connect(timer, &QTimer::timeout, this, apply);
        return timer;
    };
    // The text is read when the timer fires, so the handler sees the latest input. The proxy test
    // covers typing before a model is attached.
    prefixTimer = makeTimer([this] {
        if (proxy) proxy->setAddressPrefix(addressWidget->text());
    });
    assetsNameTimer = makeTimer([this] {
        if (proxy) proxy->setAssetsNamePrefix(assetsNameWidget->text());
    });
    amountTimer = makeTimer([this] { applyCoinMinimum(amountWidget->text()); });

    // Only a choice made by the user emits activated, so restoring the index in code does not
    // write the setting.
    connect(typeWidget, QOverload<int>::of(&QComboBox::activated), this, &TransactionView::chooseType);
    connect(addressWidget, &QLineEdit::textChanged, this, &TransactionView::changedPrefix);
    connect(assetsNameWidget, &QLineEdit::textChanged, this, &TransactionView::changedAssetsName);
    connect(amountWidget, &QLineEdit::textChanged, this, &TransactionView::changedAmount);
}

// When attachModel returns false, neither the column widths nor the saved choices are applied.
void TransactionView::setModel(WalletModel* model)
{
    if (!attachModel(model, model ? model->getTransactionTableModel() : nullptr, TransactionTableModel::AddressColumn, true))
        return;

    recordTable->setColumnWidth(TransactionTableModel::StatusColumn, STATUS_COLUMN_WIDTH);
    recordTable->setColumnWidth(TransactionTableModel::WatchOnlyColumn, WATCHONLY_COLUMN_WIDTH);
    recordTable->setColumnWidth(TransactionTableModel::DateColumn, DATE_COLUMN_WIDTH);
    recordTable->setColumnWidth(TransactionTableModel::TypeColumn, TYPE_COLUMN_WIDTH);
    // Under its search field.
    recordTable->setColumnWidth(TransactionTableModel::AssetNameColumn, assetsNameWidget->width());
    recordTable->setColumnWidth(TransactionTableModel::AmountColumn, AMOUNT_MINIMUM_COLUMN_WIDTH);

    // Through the slots, so a first start shows every type, not the proxy's common ones.
    chooseType(typeWidget->currentIndex());
    restoreDateChoice();
}

// Applies the mask of the item at idx and remembers the position. A saved position beyond the list
// leaves the combo box at -1, and the early return then keeps both the filter and the setting as
// they were.
void TransactionView::chooseType(int idx)
{
    if (!proxy || idx < 0) return;
    proxy->setTypeFilter(typeWidget->itemData(idx).toUInt());
    QSettings().setValue("transactionType", idx);
}

// The three slots ignore their argument, since the timer handlers read the fields themselves.
void TransactionView::changedPrefix(const QString&) { prefixTimer->start(); }
void TransactionView::changedAssetsName(const QString&) { assetsNameTimer->start(); }
void TransactionView::changedAmount(const QString&) { amountTimer->start(); }

// Each entry pairs a heading with a column and a role. Entries with a role of their own use column
// 0, while the watch-only and type entries take the edit value of their own column. In the
// messages, %1 and %2 are filled in later, so translations have to keep them.
void TransactionView::exportClicked()
{
    exportRows({tr("Export Transaction History"), tr("There was an error trying to save the transaction history to %1: %2."),
                tr("The transaction history was successfully saved to %1.")},
               {{tr("Confirmed"), 0, TransactionTableModel::CountsForBalanceRole},
                {tr("Watch-only"), TransactionTableModel::WatchOnlyColumn, Qt::EditRole},
                {tr("Date"), 0, TransactionTableModel::DateRole},
                {tr("Type"), TransactionTableModel::TypeColumn, Qt::EditRole},
                {tr("Label"), 0, TransactionTableModel::AddressLabelRole},
                {tr("Address"), 0, TransactionTableModel::AddressTextRole},
                {tr("Asset Name"), 0, TransactionTableModel::AssetNameRole},
                {amountTitle(), 0, TransactionTableModel::AmountTextRole},
                {tr("Transaction ID"), 0, TransactionTableModel::SubTxIdRole}});
}

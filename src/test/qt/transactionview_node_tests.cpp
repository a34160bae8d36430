/*
 * Drives the history page over a regtest wallet and compares its rows, filters, export, status
 * texts, menus and dialogs with what the node reports. Setup links a node to a peer, mines on both
 * and makes payments whose ids the test slots share. Records flow from the wallet through the
 * table model and the filter proxy to the view. Qt Test runs the slots in the order they are
 * declared, on one chain and one view, so each filter, hook or global flag that is changed has to
 * be put back for the slots after it.
 */
#include <qt/shell/guiresources.h>
#include <qt/base/guiutil.h>
#include <qt/base/optionsmodel.h>
#include <qt/base/pelorinunits.h>
#include <qt/base/platformstyle.h>
#include <qt/models/transactiondesc.h>
#include <qt/wallet/transactiondescdialog.h>
#include <qt/wallet/transactionfilterproxy.h>
#include <qt/models/transactionrecord.h>
#include <qt/models/transactiontablemodel.h>
#include <qt/wallet/transactionview.h>
#include <qt/models/walletmodel.h>

#include <node/chainstate.h>
#include <primitives/transaction.h>
#include <wallet/wallet.h>
#include <util/warnings.h>
#include <wallet/walletlocks.h>
#include <zaplock/txlock.h>
#include <zaplock/zaplock.h>

#include <test/qt/guitestnode.h>
#include <test/qt/qttest.h>
#include <test/qt/walletdialogs.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDesktopServices>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSettings>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOption>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// The smallest units in one coin: the payment of 1 made by the peer shows as 100000000 in the coin
// amount role.
constexpr qint64 COIN_ZELLS = 100000000;

/** Stands in for the desktop: keeps the links it was asked to open. */
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    // Kept in the order of opening, which thirdPartyLinks compares as a list.
    QList<QUrl> opened;

public Q_SLOTS:
    // QDesktopServices finds this slot by the name given to setUrlHandler, so the name here and
    // the string there must agree.
    void open(const QUrl& url) { opened << url; }
};

// Commands answer with ids as text, while the wallet looks transactions up by uint256.
uint256 TxId(const QString& hex)
{
    uint256 id;
    id.SetHexString(hex.toStdString());
    return id;
}

/** A CSV line of quoted fields, none holding a quote or a comma. */
QStringList Fields(const QString& line)
{
    // Splitting at quote, comma, quote leaves one quote at each end of the line: "a","b" gives "a
    // and b", and the two calls below strip those. With a single field, first and last are the
    // same string and it loses both quotes.
    QStringList fields = line.split("\",\"");
    if (!fields.isEmpty()) {
        fields.first().remove(0, 1);
        fields.last().chop(1);
    }
    return fields;
}

} // namespace

/** The history page on a regtest wallet with mined, sent, received and self payments. */
class TransactionViewNodeTests : public QObject
{
    Q_OBJECT

    GuiTestNode node;
    // Members are destroyed in reverse order, so from here down each one is declared after the
    // objects it is built on: the view goes first, then the model, the options and the style, and
    // the node goes last.
    std::unique_ptr<GuiTestPeer> peer;
    std::unique_ptr<PlatformStyle> platformStyle;
    std::unique_ptr<OptionsModel> options;
    std::unique_ptr<WalletModel> walletModel;
    std::unique_ptr<TransactionView> view;
    // Filled once by initTestCase. The first is a payment of 1 to the wallet itself, the second a
    // payment of 2 to the peer, the third 1 from the peer, and the last a payment of 3 to itself,
    // made after the final block.
    QString selfTxid, sentTxid, receivedTxid, pooledTxid, peerAddress;

    // Sends a command to the node, or to the peer when onPeer is set. Callers take an empty answer
    // for a failure, so results that later steps depend on are checked with isEmpty().
    QString run(const QStringList& args, bool onPeer = false)
    {
        return onPeer ? CliOrWarn(*peer, args) : CliOrWarn(node, args);
    }

    bool blockchainSynced()
    {
        return WaitForChainSynced([&](const QStringList& args) { return run(args); });
    }

    // A payment reaches the wallet some time after the command that made it returns, so the lookup
    // is polled. The lock is taken anew for each try and released in between, which lets the
    // wallet take the transaction in.
    bool inWallet(const QString& txid)
    {
        return WaitFor([&] {
            LockGuard<RecursiveMutex> lock(pwalletMain->cs_wallet);
            return pwalletMain->LookupWalletTx(TxId(txid)) != nullptr;
        });
    }

    // The source model: it holds the wallet's records whatever the filters are. Tests take
    // expected counts from here and compare them with the proxy below, which holds only the rows
    // that pass.
    TransactionTableModel* table() const { return walletModel->getTransactionTableModel(); }
    TransactionFilterProxy* proxy() const { return view->filter(); }

    // Empties the table before reading the wallet again, so that records from before do not stay
    // next to the new ones. Row numbers and indexes taken earlier are void afterwards and have to
    // be looked up again.
    void reload()
    {
        table()->clearRecords();
        walletModel->loadWallet();
    }

    /** The first and last day of the wallet's records. */
    std::pair<QDate, QDate> recordDays() const
    {
        // Both days start invalid, so the first record sets both. With no records they stay
        // invalid. Reading the source table and not the proxy keeps the result free of the active
        // filters.
        QDate first, last;
        for (int row = 0; row < table()->recordCount(); ++row) {
            const QDate day = table()->cachedIndex(row).data(TransactionTableModel::DateRole).toDateTime().date();
            if (!first.isValid() || day < first) first = day;
            if (!last.isValid() || day > last) last = day;
        }
        return {first, last};
    }

    /** The proxy row of a transaction's first record; -1 when none is shown. */
    int proxyRow(const QString& txid) const
    {
        // The number is a place in the proxy as it is filtered and sorted now, so it does not
        // outlast a filter change or a reload. minimumAmountHidesSmallerCoinRows uses the -1 as
        // proof that a payment is hidden.
        for (int row = 0; row < proxy()->rowCount(); ++row) {
            if (proxy()->index(row, 0).data(TransactionTableModel::TxHashTextRole).toString() == txid) return row;
        }
        return -1;
    }

    // Replaces the selection with the given proxy rows. They are added one by one, so the view may
    // report a sum after each step; selectedAmount therefore reads only the last signal.
    void select(const QList<int>& rows)
    {
        QTableView* t = view->table();
        t->clearSelection();
        for (int row : rows)
            t->selectionModel()->select(proxy()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // Asks for the text under the wallet's locks, since the transaction is reached through a
    // pointer into the wallet. An unknown id gives an empty string, so the caller's comparison
    // fails instead of following a null pointer.
    QString statusOf(const QString& txid)
    {
        WalletLocks locks(*pwalletMain);
        const CWalletTx* wtx = pwalletMain->LookupWalletTx(TxId(txid));
        return wtx ? TransactionDesc::statusText(*wtx) : QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        RegisterGuiResources();
        QSettings settings;
        // The view restores these choices when it is built. Without the removal,
        // firstStartShowsEverythingAndChoicesComeBack would see an earlier run's choices instead
        // of "All".
        for (const char* key : {"transactionType", "transactionDate", "transactionDateFrom", "transactionDateTo"})
            settings.remove(key);
        QVERIFY2(node.start(), node.error().c_str());
        QVERIFY(pwalletMain);
        platformStyle.reset(PlatformStyle::forPlatform("other"));
        options = std::make_unique<OptionsModel>();
        QSettings().setValue("digits", 8);
        walletModel = std::make_unique<WalletModel>(platformStyle.get(), pwalletMain, options.get());
        peer.reset(new GuiTestPeer(node.port()));
        QVERIFY2(peer->start(), peer->error().c_str());
        // The link must stand before mining, as the next steps wait for the peer to reach the same
        // height.
        QVERIFY(WaitFor([&] { return run({"getconnectioncount"}).toInt() >= 1; }));
        // A coinbase output has to mature before it can be spent. These 101 blocks make the first
        // one spendable, which pays for the two sends below.
        QVERIFY(!run({"generate", "101"}).isEmpty());
        QVERIFY(WaitFor([&] { return run({"getblockcount"}, true) == "101"; }));
        QVERIFY(blockchainSynced());
        // The inner command runs first: a new address of the same wallet becomes the target, so
        // this is a payment to itself.
        selfTxid = run({"sendtoaddress", run({"getnewaddress"}), "1"});
        peerAddress = run({"getnewaddress"}, true);
        sentTxid = run({"sendtoaddress", peerAddress, "2"});
        QVERIFY(!selfTxid.isEmpty() && !sentTxid.isEmpty());
        // The peer needs a mature coinbase of its own before it can pay the node. Its blocks raise
        // the chain from 101 to 202.
        QVERIFY(!run({"generate", "101"}, true).isEmpty());
        QVERIFY(WaitFor([&] { return run({"getblockcount"}) == "202"; }));
        QVERIFY(blockchainSynced());
        receivedTxid = run({"sendtoaddress", run({"getnewaddress", "from peer"}), "1"}, true);
        QVERIFY(!receivedTxid.isEmpty() && inWallet(receivedTxid));
        // Mined by the node, so the coinbase of the top block, 203, belongs to this wallet.
        // statusTexts relies on that: had the peer mined it, the lookup would find nothing.
        QVERIFY(!run({"generate", "1"}).isEmpty());
        QVERIFY(WaitFor([&] { return run({"getblockcount"}, true) == "203"; }));
        QVERIFY(blockchainSynced());
        pooledTxid = run({"sendtoaddress", run({"getnewaddress"}), "3"});
        QVERIFY(!pooledTxid.isEmpty());
        // Seeing the payment in the peer's pool proves that the peer fetched it.
        // offlineWhenNoPeerAskedForIt needs that for its second status.
        QVERIFY(WaitFor([&] { return run({"getrawmempool"}, true).contains(pooledTxid); }));

        walletModel->loadWallet();
        view = std::make_unique<TransactionView>(platformStyle.get());
        view->setModel(walletModel.get());
        // The size has to leave the address column within the viewport, because detailsOfARow
        // clicks on a cell there.
        view->resize(1100, 500);
    }

    void cleanupTestCase()
    {
        // The view goes before the model it shows, and the model before the options it was given.
        // The node stops last, because the model was built on its wallet.
        view.reset();
        peer.reset();
        walletModel.reset();
        options.reset();
        node.stop();
    }

    void firstStartShowsEverythingAndChoicesComeBack()
    {
        auto* type = Find<QComboBox>(*view, "typeWidget");
        auto* date = Find<QComboBox>(*view, "dateWidget");
        QCOMPARE(type->currentText(), QString("All"));
        QCOMPARE(date->currentText(), QString("All"));
        // The wallet holds the 101 coinbases of its own first blocks, besides its payments, so
        // more than 100 records must be there.
        QVERIFY(table()->recordCount() > 100);
        QCOMPARE(proxy()->rowCount(), table()->recordCount());

        type->setCurrentIndex(1);
        // QComboBox emits activated only when a user picks an entry, not on setCurrentIndex, so
        // the signal is sent by hand here and in the other tests.
        Q_EMIT type->activated(1);
        date->setCurrentIndex(TransactionView::ThisYear);
        Q_EMIT date->activated(TransactionView::ThisYear);
        QCOMPARE(type->itemData(1).toUInt(), 4223u);
        // A second view on the same model plays the part of a restart: it can know the choices
        // only from the settings.
        TransactionView restarted(platformStyle.get());
        restarted.setModel(walletModel.get());
        QCOMPARE(Find<QComboBox>(restarted, "typeWidget")->currentText(), QString("Most Common"));
        QCOMPARE(Find<QComboBox>(restarted, "dateWidget")->currentText(), QString("This year"));
        QCOMPARE(restarted.filter()->rowCount(), table()->recordCount());
        // Going back to "All" also rewrites the stored choices, so later tests and views start
        // without a filter.
        type->setCurrentIndex(0);
        Q_EMIT type->activated(0);
        date->setCurrentIndex(0);
        Q_EMIT date->activated(0);
        QCOMPARE(QSettings().value("transactionType").toInt(), 0);
    }

    void searchesFilterAfterAPause()
    {
        auto* address = Find<QLineEdit>(*view, "addressWidget");
        QCOMPARE(address->placeholderText(), QString("Enter address or label to search"));
        const int all = proxy()->rowCount();
        // The label is stored as "from peer"; typing it in capitals shows that the search ignores
        // case.
        QTest::keyClicks(address, "FROM PEER");
        // Typing alone filters nothing: only the pause does, once.
        QCOMPARE(proxy()->rowCount(), all);
        // QTRY_COMPARE polls until the delayed filter has run, where a plain comparison right
        // after typing would still see the old count.
        QTRY_COMPARE(proxy()->rowCount(), 1);
        QCOMPARE(proxy()->index(0, 0).data(TransactionTableModel::TxHashTextRole).toString(), receivedTxid);
        address->clear();
        // Waiting for the full list makes sure the address filter is gone before the asset search
        // starts from the same count.
        QTRY_COMPARE(proxy()->rowCount(), all);

        auto* asset = Find<QLineEdit>(*view, "assetsNameWidget");
        QCOMPARE(asset->placeholderText(), QString("Enter assets name to search"));
        // The hint shows whole, and the field stays over its column.
        QStyleOptionFrame frame;
        // The style works out the text area from this option, so it needs the widget's state, its
        // rectangle and the frame width. The hint's width in the field's own font must fit into
        // what remains.
        frame.initFrom(asset);
        frame.rect = asset->rect();
        frame.lineWidth = asset->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, asset);
        const int room = asset->style()->subElementRect(QStyle::SE_LineEditContents, &frame, asset).width() - 4;
        QVERIFY2(asset->fontMetrics().horizontalAdvance(asset->placeholderText()) <= room, qPrintable(QString::number(room)));
        QCOMPARE(view->findChild<QTableView*>()->columnWidth(TransactionTableModel::AssetNameColumn), asset->width());
        QTest::keyClicks(asset, "no such asset");
        // Read straight after typing, the count must be unchanged; only the polled check below may
        // see the filter at work.
        QCOMPARE(proxy()->rowCount(), all);
        QTRY_COMPARE(proxy()->rowCount(), 0);
        asset->clear();
        QTRY_COMPARE(proxy()->rowCount(), all);
    }

    void minimumAmountHidesSmallerCoinRows()
    {
        auto* amount = Find<QLineEdit>(*view, "amountWidget");
        QCOMPARE(amount->placeholderText(), QString("Min amount"));
        int expected = 0;
        for (int row = 0; row < table()->recordCount(); ++row) {
            // The sign is dropped, as payments sent are negative: a row of -15 coins passes a
            // minimum of 12, and one of -2 does not.
            if (std::llabs(table()->cachedIndex(row).data(TransactionTableModel::CoinAmountRole).toLongLong()) >= 12 * COIN_ZELLS)
                expected++;
        }
        // With none or all of the rows expected, the comparison below could pass without the
        // filter telling rows apart.
        QVERIFY(expected > 0 && expected < table()->recordCount());
        QTest::keyClicks(amount, "12");
        QTRY_COMPARE(proxy()->rowCount(), expected);
        // The payment of 2 plus its fee is far below 12 and must be gone.
        QCOMPARE(proxyRow(sentTxid), -1);
        QCOMPARE(amount->styleSheet(), QString());
        // The validator keeps a point after a leading zero out.
        amount->clear();
        QTest::keyClicks(amount, "01.");
        // The validator refuses the single key and not the whole text, so the two digits before it
        // stay.
        QCOMPARE(amount->text(), QString("01"));
        amount->clear();
        QTRY_COMPARE(proxy()->rowCount(), table()->recordCount());
    }

    void invertedRangeIsCorrected()
    {
        auto* date = Find<QComboBox>(*view, "dateWidget");
        auto* from = Find<QDateTimeEdit>(*view, "dateFrom");
        auto* to = Find<QDateTimeEdit>(*view, "dateTo");
        // Choosing the range brings up the two date fields, which start one day apart.
        date->setCurrentIndex(TransactionView::Range);
        Q_EMIT date->activated(TransactionView::Range);
        QVERIFY(!Find<QFrame>(*view, "dateRangeWidget")->isHidden());
        QCOMPARE(to->date(), from->date().addDays(1));
        // The records' days, not today's: a chain made just before midnight lies partly in yesterday.
        const auto [first, last] = recordDays();
        from->setDate(first);
        // The end is exclusive, so the day after the last record is needed for that record to
        // show. If all records are from the 10th, the range is the 10th to the 11th.
        to->setDate(last.addDays(1));
        QCOMPARE(proxy()->rowCount(), table()->recordCount());

        view->show();
        QApplication::setActiveWindow(view.get());
        // A widget gets the keyboard focus only in an active window, and the correction depends on
        // which field has it.
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        from->setFocus();
        QVERIFY(from->hasFocus());
        const QDate end = to->date();
        {
            BoxCatcher catcher;
            // With the end on the 11th, the start becomes the 16th, which is later. As the start
            // field has the focus, the user is told and the start falls back to the 10th, one day
            // before the end.
            from->setDate(end.addDays(5));
            QCOMPARE(catcher.text, QString("Start date cannot be later than the end date."));
        }
        QCOMPARE(from->date(), end.addDays(-1));
        // The corrected day is what gets stored, not the refused one.
        QCOMPARE(QSettings().value("transactionDateFrom").toString(), end.addDays(-1).toString("yyyy-MM-dd"));
        // Without the focus the end is moved silently.
        from->setFocus();
        {
            BoxCatcher catcher;
            // The focus is on the start, so changing the end opens no box. With the start on the
            // 10th, an end on the 7th is moved to the 11th.
            to->setDate(from->date().addDays(-3));
            QCOMPARE(catcher.text, QString());
        }
        QCOMPARE(to->date(), from->date().addDays(1));
        // The end date's own day is outside: a range that ends on the records' first day hides them.
        from->setDate(first.addDays(-2));
        to->setDate(first);
        QCOMPARE(proxy()->rowCount(), 0);
        view->hide();
        date->setCurrentIndex(0);
        Q_EMIT date->activated(0);
        QCOMPARE(proxy()->rowCount(), table()->recordCount());
    }

    void exportMatchesTheNodesList()
    {
        QTemporaryDir dir(QDir::tempPath() + "/vesk_gui96_XXXXXX");
        QVERIFY(dir.isValid());
        QString answer = dir.filePath("history.csv");
        QString caption;
        // Stands in for the file dialog. It captures by reference, so changing answer steers the
        // next export, and the hook must be taken off before these locals go out of scope.
        view->askExportFileName = [&](QWidget*, const QString& c, const QString&) {
            caption = c;
            return answer;
        };
        QSignalSpy messages(view.get(), &TransactionView::message);
        view->exportClicked();
        QCOMPARE(caption, QString("Export Transaction History"));
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages[0][0].toString(), QString("Exporting Successful"));
        // The three arguments of the signal are checked as title, text and style; a success
        // carries the style 0.
        QCOMPARE(messages[0][2].toUInt(), 0u);

        QFile file(answer);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(Fields(lines.takeFirst()), (QStringList{"Confirmed", "Date", "Type", "Label", "Address", "Asset Name",
                                                         "Amount", "Transaction ID"}));
        // No filter is active at this point, so the file must have one line for each record of the
        // table.
        QCOMPARE(lines.size(), table()->recordCount());
        QMap<QString, QStringList> byTxid;
        for (const QString& line : lines) {
            const QStringList f = Fields(line);
            QCOMPARE(f.size(), 8);
            // The id column holds the transaction id, a dash and a suffix, so the part before the
            // dash is the key. Should one transaction have several lines, the last one stays in
            // the map.
            byTxid[f[7].section('-', 0, 0)] = f;
        }

        // The count of 1000 is well above the wallet's records, so the answer is not cut short and
        // the two sets of ids can be compared as equal.
        const QJsonArray listed = QJsonDocument::fromJson(run({"listtransactions", "*", "1000"}).toUtf8()).array();
        QSet<QString> listedIds;
        for (const QJsonValue& value : listed) {
            const QJsonObject entry = value.toObject();
            const QString txid = entry["txid"].toString();
            listedIds.insert(txid);
            QVERIFY2(byTxid.contains(txid), qPrintable(txid));
            const QStringList& f = byTxid[txid];
            QCOMPARE(f[1], QDateTime::fromSecsSinceEpoch(entry["time"].toVariant().toLongLong()).toString(Qt::ISODate));
            // An immature coinbase has confirmations but cannot be spent yet, so the export must
            // not call it confirmed.
            QCOMPARE(f[0], QString(entry["confirmations"].toInt() > 0 && entry["category"].toString() != "immature"
                                       ? "true" : "false"));
            const QString category = entry["category"].toString();
            CAmount amount = 0;
            // The writer marks a leading minus so a spreadsheet reads text, not a formula.
            QString amountText = f[6].section(' ', 0, 0);
            if (amountText.startsWith('\'')) amountText.remove(0, 1);
            const bool negative = amountText.startsWith('-');
            if (negative) amountText.remove(0, 1);
            QVERIFY2(PelorinUnits::parse(PelorinUnits::VESK, amountText, &amount), qPrintable(f[6]));
            if (negative) amount = -amount;
            // The JSON amount is a double, and most decimal fractions have no exact binary form.
            // Rounding, unlike truncation, cannot lose a unit to that.
            const CAmount listedAmount = qRound64(entry["amount"].toDouble() * COIN_ZELLS);
            if (f[2] == "Payment to yourself") {
                // One row for both sides: what the wallet lost is the fee.
                if (category == "send") QCOMPARE(amount, qRound64(entry["fee"].toDouble() * COIN_ZELLS));
            } else if (category == "receive" || category == "generate" || category == "immature") {
                QCOMPARE(amount, listedAmount);
            } else if (txid == sentTxid) {
                // The row carries the fee with the payment.
                QCOMPARE(amount, listedAmount + qRound64(entry["fee"].toDouble() * COIN_ZELLS));
                QCOMPARE(f[4], peerAddress);
                QCOMPARE(f[2], QString("Sent to"));
            }
        }
        // The loop shows that each listed id is in the file; equal sets also rule out ids that
        // only the file has.
        QCOMPARE(listedIds, QSet<QString>(byTxid.keyBegin(), byTxid.keyEnd()));
        QCOMPARE(byTxid[receivedTxid][3], QString("from peer"));

        // The lambda reads the changed variable, so the second export goes to a folder that was
        // not created.
        answer = dir.filePath("missing/history.csv");
        view->exportClicked();
        QCOMPARE(messages.count(), 2);
        QCOMPARE(messages[1][0].toString(), QString("Exporting Failed"));
        QCOMPARE(messages[1][1].toString(), QString("There was an error trying to save the transaction history to %1: "
                                                    "the folder %2 does not exist.").arg(answer, dir.filePath("missing")));
        QCOMPARE(messages[1][2].toUInt(), 0x10000402u);
        // An empty name is what a cancelled dialog gives: nothing is written and no message
        // follows, so the count stays at 2.
        answer = QString();
        view->exportClicked();
        QCOMPARE(messages.count(), 2);
        view->askExportFileName = nullptr;
    }

    void statusTexts()
    {
        // The lock is held only inside this lambda and is released before the commands below need
        // the node to answer.
        const int height = [] {
            LockGuard<RecursiveMutex> lock(g_chainLock);
            return chainActive.Height();
        }();
        // The first transaction of a block is its coinbase, so this gives the id of the block's
        // reward.
        auto coinbase = [&](int block) {
            return QJsonDocument::fromJson(run({"getblock", run({"getblockhash", QString::number(block)})}).toUtf8())
                .object()["tx"].toArray()[0].toString();
        };
        // A fresh regtest chain mines none of the wallet's own payments: they stay in the pool.
        const struct {
            QString txid;
            QString status;
        } cases[] = {
            {pooledTxid, "0/unconfirmed, in memory pool"},
            {receivedTxid, "0/unconfirmed, in memory pool"},
            {coinbase(height), "1 of 6 recommended confirmations"},
            {coinbase(101), QString("%1 confirmations").arg(height - 100)},
            {coinbase(1), QString("%1 confirmations").arg(height)},
        };
        // At height 203 the coinbase of block 203 has 1 confirmation, that of block 101 has 203 -
        // 101 + 1 = 103, which is height - 100, and that of block 1 has 203. Only the first is
        // under the recommended six.
        for (const auto& c : cases) QCOMPARE(statusOf(c.txid), c.status);

        // Lock times of a transaction that is not final yet.
        CMutableTransaction open;
        open.vin.resize(1);
        // A lock time counts only if some input is not final. Sequence 0 keeps this one open; with
        // the maximum value the lock time would be ignored.
        open.vin[0].nSequence = 0;
        open.vout.resize(1);
        // Ten above the current height, hence the ten blocks in the expected text. It is read as a
        // height because it is small, while the value used next is read as a Unix time.
        open.nLockTime = height + 10;
        const CWalletTx byHeight(pwalletMain, CTransaction(open));
        open.nLockTime = 4000000000u;
        const CWalletTx byTime(pwalletMain, CTransaction(open));
        // These two transactions are not in the wallet, so statusOf cannot find them. The text is
        // asked for directly, under the same locks.
        WalletLocks locks(*pwalletMain);
        QCOMPARE(TransactionDesc::statusText(byHeight), QString("Open for 10 more block(s)"));
        QCOMPARE(TransactionDesc::statusText(byTime),
                 QString("Open until %1").arg(GUIUtil::dateTimeTextFromTime(4000000000u)));
    }

    void instantLockStates()
    {
        // A lock request needs confirmed inputs: a payment of a mature coinbase output, straight to the pool.
        QJsonObject coin;
        for (const QJsonValue& value : QJsonDocument::fromJson(run({"listunspent", "100"}).toUtf8()).array()) {
            // Each match replaces the one before, so the last output above 10 coins is used. A
            // coinbase qualifies, the small payments do not.
            if (value.toObject()["amount"].toDouble() > 10) coin = value.toObject();
        }
        QVERIFY(!coin.isEmpty());
        const QString inputs = QString("[{\"txid\":\"%1\",\"vout\":%2}]").arg(coin["txid"].toString()).arg(coin["vout"].toInt());
        // The output is 0.001 below the input, and that difference is the fee. For an input of 50
        // the output is 49.99900000, printed with eight digits after the point.
        const QString outputs = QString("{\"%1\":%2}").arg(run({"getnewaddress"})).arg(coin["amount"].toDouble() - 0.001, 0, 'f', 8);
        const QString signedTx = QJsonDocument::fromJson(run({"signrawtransaction", run({"createrawtransaction", inputs, outputs})}).toUtf8())
                                     .object()["hex"].toString();
        QString lockTxid;
        // The call reports a refusal by throwing its JSON error. Logging it keeps the reason
        // visible, and the empty id then fails the check below.
        try {
            UniValue params(UniValue::VARR);
            params.push_back(signedTx.toStdString());
            lockTxid = QString::fromStdString(node.call("sendrawtransaction", params).get_str());
        } catch (const UniValue& error) {
            qWarning("%s", error.write().c_str());
        }
        QVERIFY(!lockTxid.isEmpty() && inWallet(lockTxid));
        CTransaction pooled;
        {
            WalletLocks locks(*pwalletMain);
            // Copied under the locks so that it can be used after they are released. The pointer
            // is not null, as inWallet() has just found this id.
            pooled = pwalletMain->LookupWalletTx(TxId(lockTxid))->tx;
        }
        QVERIFY(g_zaplock.CreateTxLockCandidate(CTxLockRequest(pooled)));
        QVERIFY(g_zaplock.HasLockRequest(pooled.GetHash()));
        const QString base = "0/unconfirmed, in memory pool";
        // Zero or more is a number of signatures and a negative value is a failure code, so the
        // expected text depends on the sign.
        const int signatures = g_zaplock.CountLockSignatures(pooled.GetHash());
        // No vote yet: in progress, or failed where the spork keeps locks off.
        if (signatures >= 0) {
            QCOMPARE(statusOf(lockTxid), QString("%1 (Zaplock verification in progress - %2 of %3 signatures)")
                                               .arg(base)
                                               .arg(signatures)
                                               .arg(CTxLockRequest(pooled).MaxSignatureCount()));
        } else {
            QCOMPARE(statusOf(lockTxid), base + " (Zaplock verification failed)");
        }
        // The failure codes of the count are not numbers to print.
        const bool enabled = fZaplockEnabled;
        // The count turns to -1 while the flag is off. Both flags are global, so each status is
        // stored, the flag put back, and the texts compared only afterwards: a failed comparison
        // leaves the test at once and would skip the resets.
        fZaplockEnabled = false;
        QCOMPARE(g_zaplock.CountLockSignatures(pooled.GetHash()), -1);
        const QString disabled = statusOf(lockTxid);
        fZaplockEnabled = enabled;
        fLargeForkWarning = true;
        const QString forked = statusOf(lockTxid);
        fLargeForkWarning = false;
        // Dropping the candidate ends the lock state, so the last comparison must see the plain
        // status again. Otherwise the request would stay for the tests that follow.
        g_zaplock.Clear();
        QCOMPARE(disabled, base + " (Zaplock verification failed)");
        QCOMPARE(forked, base + " (Zaplock verification failed)");
        QCOMPARE(statusOf(lockTxid), base);
    }

    // "Edit label" opens the address book's dialog: new for an address not in the book, the entry's own kind otherwise.
    void editLabelOfARow()
    {
        auto* menu = Find<QMenu>(*view, "contextMenu");
        QAction* edit = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->text() == "Edit label") edit = action;
        }
        QVERIFY(edit);
        struct Seen {
            QString title, address, label;
        };
        // Selects the row, triggers the action and reads the dialog from inside the hook, as the
        // dialog need not outlive it. For a hidden transaction all fields stay empty and the
        // comparisons fail. The hook refers to a local here, so it is removed before returning.
        const auto open = [&](const QString& txid) {
            Seen seen;
            const int row = proxyRow(txid);
            if (row < 0) return seen;
            select({row});
            view->runDialog = [&](QDialog& dialog) {
                seen.title = dialog.windowTitle();
                seen.address = Find<QLineEdit>(dialog, "addressEdit")->text();
                seen.label = Find<QLineEdit>(dialog, "labelEdit")->text();
            };
            edit->trigger();
            view->runDialog = nullptr;
            return seen;
        };
        const Seen sent = open(sentTxid);
        // The peer's address was only paid to and never given a label, so the dialog opens for a
        // new entry filled with that address.
        QCOMPARE(sent.title, QString("New sending address"));
        QCOMPARE(sent.address, peerAddress);
        // This address was created with the label "from peer", so the book already has it as a
        // receiving one.
        const Seen received = open(receivedTxid);
        QCOMPARE(received.title, QString("Edit receiving address"));
        QCOMPARE(received.label, QString("from peer"));
    }

    void detailsOfARow()
    {
        const int row = proxyRow(sentTxid);
        QVERIFY(row >= 0);
        select({row});
        QString title, text;
        QSize size;
        // Called with the dialog that the double click opens. What the checks need is copied out,
        // because they run after the dialog is done.
        view->runDialog = [&](QDialog& dialog) {
            title = dialog.windowTitle();
            size = dialog.size();
            text = static_cast<TransactionDescDialog&>(dialog).detailsText();
            const QString dir = QCoreApplication::applicationDirPath() + "/../gui-screens";
            QDir().mkpath(dir);
            dialog.grab().save(dir + "/tx-details.png");
        };
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        view->table()->scrollTo(proxy()->index(row, 0));
        // visualRect is empty for a cell that is not visible, so the view is shown and scrolled
        // first. The check below makes sure the mouse events land on the cell.
        const QPoint cell = view->table()->visualRect(proxy()->index(row, TransactionTableModel::AddressColumn)).center();
        QVERIFY(view->table()->viewport()->rect().contains(cell));
        QTest::mouseClick(view->table()->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
        QTest::mouseDClick(view->table()->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
        view->hide();
        view->runDialog = nullptr;
        QCOMPARE(title, QString("Transaction details"));
        QCOMPARE(size, QSize(620, 250));
        QVERIFY2(text.contains("Transaction ID: " + sentTxid + "-"), qPrintable(text));
        QVERIFY2(text.contains("To: " + peerAddress), qPrintable(text));
        QVERIFY2(text.contains("Transaction fee:"), qPrintable(text));
        QVERIFY2(text.contains("Status: 0/unconfirmed, in memory pool"), qPrintable(text));
        // The peer is the only connection, so one node has asked for the payment.
        QVERIFY2(text.contains(", broadcast through 1 node(s)"), qPrintable(text));
        QVERIFY(!text.contains("Transaction total size"));

        // The locked view shows the size: the node's own count of the raw bytes.
        const QJsonObject raw =
            QJsonDocument::fromJson(run({"getrawtransaction", sentTxid, "1"}).toUtf8()).object();
        // The proxy's index has to be mapped to the source model first, as only the source index
        // carries the pointer to the record.
        const auto* rec = static_cast<const TransactionRecord*>(proxy()->mapToSource(proxy()->index(row, 0)).internalPointer());
        QString locked;
        {
            WalletLocks locks(*pwalletMain);
            locked = TransactionDesc::describeHtml(pwalletMain, *pwalletMain->LookupWalletTx(TxId(sentTxid)), rec,
                                                   PelorinUnits::VESK, TransactionRecord::LockedKind, false);
        }
        // Without a size in the answer the conversion gives 0; checking it here keeps the text
        // comparison further down meaningful.
        QVERIFY(raw["size"].toInt() > 0);

        // A mature coinbase: its source, its credit and the maturity note of this chain's height.
        const QString coinbase = QJsonDocument::fromJson(run({"getblock", run({"getblockhash", "1"})}).toUtf8())
                                     .object()["tx"].toArray()[0].toString();
        const QString mined = proxy()->index(proxyRow(coinbase), 0).data(TransactionTableModel::DetailsHtmlRole).toString();
        for (const char* part : {"<b>Source:</b> Generated<br>", "<b>Credit:</b> ", "Generated coins must mature 101 blocks"})
            QVERIFY2(mined.contains(part), qPrintable(mined));
        QVERIFY2(locked.contains("<b>Transaction total size:</b> " + QString::number(raw["size"].toInt()) + " bytes"),
                 qPrintable(locked));
    }

    void abandonARefusedSend()
    {
        // With broadcasting off, the payment is recorded in the wallet but does not enter the
        // pool, which leaves it open to being abandoned. It is switched on again before the
        // checks, as a failed one would leave the test.
        pwalletMain->SetBroadcastTransactions(false);
        const QString txid = run({"sendtoaddress", peerAddress, "1"});
        pwalletMain->SetBroadcastTransactions(true);
        QVERIFY(!txid.isEmpty());
        QVERIFY(!run({"getrawmempool"}).contains(txid));
        // The payment was made after the view was filled, so the table is read again to get its
        // row.
        reload();
        int row = proxyRow(txid);
        QVERIFY(row >= 0);

        auto* menu = Find<QMenu>(*view, "contextMenu");
        QAction* abandon = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->text() == "Abandon transaction") abandon = action;
        }
        QVERIFY(abandon);
        view->show();
        const int confirmed = proxyRow(receivedTxid);
        select({confirmed});
        // Opening the menu sets the state of its actions for the selected row. The peer's payment
        // must turn the action off and the refused one must turn it on, so the second check cannot
        // pass on a state left over from the first.
        view->contextualMenu(view->table()->visualRect(proxy()->index(confirmed, 0)).center());
        menu->hide();
        QVERIFY(!abandon->isEnabled());
        select({row});
        view->contextualMenu(view->table()->visualRect(proxy()->index(row, 0)).center());
        menu->hide();
        view->hide();
        QVERIFY(abandon->isEnabled());
        abandon->trigger();
        const QJsonArray details = QJsonDocument::fromJson(run({"gettransaction", txid}).toUtf8()).object()["details"].toArray();
        QVERIFY(!details.isEmpty());
        for (const QJsonValue& detail : details) QVERIFY(detail.toObject()["abandoned"].toBool());
        reload();
        // The reload has replaced the rows, so the number from before is not used again.
        row = proxyRow(txid);
        QVERIFY(row >= 0);
        QCOMPARE(proxy()->index(row, 0).data(TransactionTableModel::StatusCodeRole).toInt(),
                 int(TransactionStatus::Abandoned));
    }

    void selectedAmount()
    {
        QSignalSpy sums(view.get(), &TransactionView::trxAmount);
        const int received = proxyRow(receivedTxid);
        const int sent = proxyRow(sentTxid);
        const CAmount receivedAmount = proxy()->index(received, 0).data(TransactionTableModel::CoinAmountRole).toLongLong();
        const CAmount sentAmount = proxy()->index(sent, 0).data(TransactionTableModel::CoinAmountRole).toLongLong();
        QCOMPARE(receivedAmount, CAmount(COIN_ZELLS));
        // The row carries the fee with the payment, so it lies strictly below minus two coins.
        QVERIFY(sentAmount < -2 * COIN_ZELLS);
        select({received});
        QVERIFY(sums.count() > 0);
        QCOMPARE(sums.last()[0].toString(),
                 PelorinUnits::formatWithUnit(PelorinUnits::VESK, COIN_ZELLS, true, PelorinUnits::separatorAlways));
        QVERIFY(sums.last()[0].toString().startsWith("+1.00000000 "));
        select({received, sent});
        // 100000000 plus something below -200000000 is negative, so the sum has to come out in
        // red. The plus sign asked for shows on positive sums only.
        const QString both = PelorinUnits::formatWithUnit(PelorinUnits::VESK, receivedAmount + sentAmount, true,
                                                          PelorinUnits::separatorAlways);
        QCOMPARE(sums.last()[0].toString(), "<span style='color:red;'>" + both + "</span>");
        view->table()->clearSelection();
    }

    void thirdPartyLinks()
    {
        // The links are separated by a bar, and %s takes the transaction id. The setting is
        // written before the view is built, so the new view's menu can include them.
        options->setData(options->index(OptionsModel::OptThirdPartyTxUrls), "https://a/%s|https://b/%s|ftp://c/%s");
        TransactionView linked(platformStyle.get());
        linked.setModel(walletModel.get());
        auto* menu = Find<QMenu>(linked, "contextMenu");
        QMap<QString, QAction*> byText;
        int separators = 0;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator()) separators++;
            else byText[action->text()] = action;
        }
        QVERIFY(byText.contains("a") && byText.contains("b") && byText.contains("c"));
        QCOMPARE(separators, 2);

        UrlRecorder web, other;
        // The handlers keep the links from reaching the desktop and sort them by scheme, so one
        // that is wrongly opened shows up in the second recorder.
        QDesktopServices::setUrlHandler("https", &web, "open");
        QDesktopServices::setUrlHandler("ftp", &other, "open");
        const int row = [&] {
            for (int r = 0; r < linked.filter()->rowCount(); ++r) {
                if (linked.filter()->index(r, 0).data(TransactionTableModel::TxHashTextRole).toString() == sentTxid)
                    return r;
            }
            return -1;
        }();
        QVERIFY(row >= 0);
        // The actions work on the selected row, so this choice decides the id that ends up in the
        // links.
        linked.table()->selectRow(row);
        byText["a"]->trigger();
        byText["b"]->trigger();
        byText["c"]->trigger();
        // Taken off before the comparisons, so that a failed one does not leave the handlers in
        // place after the recorders are gone.
        QDesktopServices::unsetUrlHandler("https");
        QDesktopServices::unsetUrlHandler("ftp");
        QCOMPARE(web.opened, (QList<QUrl>{QUrl("https://a/" + sentTxid), QUrl("https://b/" + sentTxid)}));
        // Only web pages are opened from the setting.
        QVERIFY(other.opened.isEmpty());
        options->setData(options->index(OptionsModel::OptThirdPartyTxUrls), "");
    }

    void offlineWhenNoPeerAskedForIt()
    {
        // Near the end: a payment made with the network off stays unsent for the rest of the run.
        run({"setnetworkactive", "false"});
        // The payment must not be made while the peer is still connected, or the peer could ask
        // for it and the late status would differ.
        QVERIFY(WaitFor([&] { return run({"getconnectioncount"}) == "0"; }));
        const QString unsent = run({"sendtoaddress", run({"getnewaddress"}), "0.5"});
        QVERIFY(!unsent.isEmpty() && inWallet(unsent));
        QCOMPARE(statusOf(unsent), QString("0/unconfirmed, in memory pool"));
        // Moves the node's clock 121 seconds ahead instead of waiting. The same unsent payment
        // reads as in the pool before this and as offline after it.
        run({"setmocktime", QString::number(QDateTime::currentSecsSinceEpoch() + 121)});
        const QString lateUnsent = statusOf(unsent);
        const QString latePooled = statusOf(pooledTxid);
        // Clock and network are put back before the comparisons, since a failed one ends the test
        // at once.
        run({"setmocktime", "0"});
        run({"setnetworkactive", "true"});
        QCOMPARE(lateUnsent, QString("0/offline"));
        // The peer asked for this one when it was new.
        QCOMPARE(latePooled, QString("0/unconfirmed, in memory pool"));
    }

    void picture()
    {
        view->show();
        // Saved beside the folder of the test program, in the same place as the picture of the
        // details dialog.
        const QString dir = QCoreApplication::applicationDirPath() + "/../gui-screens";
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(view->grab().save(dir + "/transactions.png"));
        view->hide();
    }
};

VESK_QT_TEST(TransactionViewNodeTests)
#include "transactionview_node_tests.moc"

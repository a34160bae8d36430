/*
 * Drives the receive page of a wallet window against a regtest node, from filling the form to a
 * peer paying the request that came of it. The request helper fills the page, presses its button
 * and hands back the new window; the checks then compare the table, the wallet's stored bytes and
 * the node's own answers. The slots run in the order they are declared and share one node, one
 * wallet and one table, so requests made early are still there later. The payment test needs the
 * request that the first test leaves behind, and the last test locks the wallet for good.
 */
#include <qt/base/guiutil.h>
#include <qt/base/pelorinamountfield.h>
#include <qt/base/pelorinunits.h>
#include <qt/shell/pelorinwindow.h>
#include <qt/wallet/receivecoinsdialog.h>
#include <qt/payment/receiverequestdialog.h>
#include <qt/payment/recentrequeststablemodel.h>
#include <qt/models/transactiontablemodel.h>
#include <qt/shell/walletframe.h>
#include <qt/models/walletmodel.h>
#include <qt/shell/walletview.h>

#include <primitives/streams.h>

#include <test/qt/guitestnode.h>
#include <test/qt/qttest.h>
#include <test/qt/walletdialogs.h>
#include <test/qt/walletwindowfixture.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTextEdit>
#include <QtTest>

#include <cstring>
#include <map>
#include <set>

namespace {

/** The stored requests by id, as the wallet holds them. */
std::map<int64_t, std::string> StoredRequests(const WalletModel& model)
{
    // A value that fromStored refuses is left out, so a damaged record shows up as a missing id.
    // Two records with one id would collapse into one entry, which the size comparisons in the
    // tests would then notice. The map is ordered, so its last key is the highest id.
    std::vector<std::string> values;
    model.readReceiveRequests(values);
    std::map<int64_t, std::string> byId;
    for (const std::string& v : values) {
        ReceiveRequestRecord rec;
        if (rec.fromStored(v)) byId[rec.id] = v;
    }
    return byId;
}

// Puts a little-endian number together byte by byte, whatever the byte order of the machine. The
// bytes 2c 01 00 00 give 0x2c + (0x01 << 8) = 300. The cast to unsigned char keeps a byte of 0x80
// or more from being sign-extended over the higher bytes. The caller must see to it that at +
// sizeof(T) lies within the string.
template <typename T>
T ReadLE(const std::string& bytes, size_t at)
{
    T value = 0;
    for (size_t i = 0; i < sizeof(T); ++i) value |= T(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return value;
}

} // namespace

/** The receive page of the main window on a regtest node's wallet. */
class ReceiveCoinsNodeTests : public QObject
{
    Q_OBJECT

    GuiTestNode node;
    // Shared by all slots: the window, the wallet model and the options. The lookups below
    // dereference it, so they work only after initTestCase has filled it.
    WalletWindowFixture fixture;

    ReceiveCoinsDialog* page() const { return Find<ReceiveCoinsDialog>(*fixture.window, "ReceiveCoinsDialog"); }
    RecentRequestsTableModel* table() const { return fixture.walletModel->getRecentRequestsTableModel(); }
    QTableView* tableView() const { return Find<QTableView>(*page(), "recentRequestsView"); }

    /** Fills the form, presses the request button and returns the window it opened (null for none). */
    ReceiveRequestDialog* request(const QString& label, CAmount amount, const QString& message, bool zaplock = false)
    {
        // Windows of earlier requests may still be open as children of the page, so the new one is
        // found by comparing the children before and after the click.
        const QList<ReceiveRequestDialog*> before = page()->findChildren<ReceiveRequestDialog*>();
        Find<QLineEdit>(*page(), "reqLabel")->setText(label);
        Find<PelorinAmountField>(*page(), "reqAmount")->setValue(amount);
        Find<QLineEdit>(*page(), "reqMessage")->setText(message);
        // Set on each call, also to false, so that the choice of an earlier request does not carry
        // over into this one.
        Find<QCheckBox>(*page(), "checkUseZaplock")->setChecked(zaplock);
        QTest::mouseClick(Find<QPushButton>(*page(), "receiveButton"), Qt::LeftButton);
        for (ReceiveRequestDialog* d : page()->findChildren<ReceiveRequestDialog*>())
            if (!before.contains(d)) return d;
        // No new child means that the page made no request, as when the unlocking of the wallet is
        // cancelled.
        return nullptr;
    }

    // The first row with this label, or -1 for none. A sort moves rows, so a result holds only
    // until the next sort, insertion or removal.
    int rowOfLabel(const QString& label) const
    {
        for (int r = 0; r < table()->rowCount(); ++r)
            if (table()->requestAt(r).recipient.label == label) return r;
        return -1;
    }

    // Deletes the windows at once. Closing them would only schedule the deletion, and a later
    // findChildren could still count them. The loop runs over a list of its own, so deleting
    // children of the page does not disturb it.
    void closeRequestWindows()
    {
        for (ReceiveRequestDialog* d : page()->findChildren<ReceiveRequestDialog*>()) delete d;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A small pool, so that the locked wallet's last test can run it dry.
        QVERIFY2(node.start({"-keypool=2"}), node.error().c_str());
        // The receive page is brought to the front and the window given a fixed size, so that the
        // page is visible and its screenshot has the same proportions on each run.
        QVERIFY(ShowWalletWindow(fixture));
        fixture.window->wallets()->walletView(PelorinGUI::DEFAULT_WALLET)->gotoReceiveCoinsPage();
        fixture.window->resize(1100, 720);
        fixture.window->show();
    }

    void cleanupTestCase() { fixture.tearDown(node); }

    void requestWindowShowsTheWalletsAddress()
    {
        // A label outside ASCII: the é is two bytes in UTF-8, so a mix-up of encodings on the way
        // to the title, the table or the URI would show. The request made here stays in the table,
        // and peerPaysTheRequestedUri looks it up by this label.
        const QString cafe = QString::fromUtf8("Caf\xc3\xa9");
        ReceiveRequestDialog* window = request(cafe, 150000000, "for lunch", true);
        QVERIFY(window);
        // The page does not keep track of its request windows; each frees itself when the user
        // closes it.
        QVERIFY(window->testAttribute(Qt::WA_DeleteOnClose));
        QCOMPARE(window->windowTitle(), "Request payment to " + cafe);
        QCOMPARE(table()->requestAt(0).recipient.label, cafe);
        // A copy, since the table may change while the texts below are built from it.
        const SendCoinsRecipient rcp = table()->requestAt(0).recipient;
        QVERIFY(rcp.fUseZaplock);
        QCOMPARE(rcp.amount, CAmount(150000000));
        // Compares the whole text, so an added, missing or reordered row fails as well. The amount
        // 150000000 is shown with eight decimals as 1.50000000.
        QCOMPARE(Find<QTextEdit>(*window, "outUri")->toPlainText(),
                 "Payment information\nURI: " + GUIUtil::buildPaymentUri(rcp) + "\nAddress: " + rcp.address +
                     "\nAmount: 1.50000000 " + PelorinUnits::name(PelorinUnits::VESK) + "\nLabel: " + cafe + "\nMessage: for lunch\nZaplock: Yes\n");
        QCOMPARE(Find<QRImageWidget>(*window, "lblQRCode")->pixmap(Qt::ReturnByValue).size(), QSize(300, 300));
        // The node itself is asked whether the address is its own; a well-formed address from
        // elsewhere would pass the text checks above but not this one.
        const QJsonObject validated =
            QJsonDocument::fromJson(CliOrWarn(node, {"validateaddress", rcp.address}).toUtf8()).object();
        QCOMPARE(validated["ismine"].toBool(), true);
        // The form is cleared for the next request.
        QCOMPARE(Find<QLineEdit>(*page(), "reqLabel")->text(), QString());

        const QString dir = QCoreApplication::applicationDirPath() + "/../gui-screens";
        // mkpath also succeeds when the directory is already there, so a repeated run just
        // overwrites the picture.
        QVERIFY(QDir().mkpath(dir));
        // The page sits in the window's stack, not in a window of its own.
        QVERIFY(!page()->isWindow());
        QVERIFY(page()->isVisible());
        QVERIFY(page()->grab().save(dir + "/receive.png"));
        closeRequestWindows();
    }

    void storedFormAndTableTexts()
    {
        QCOMPARE(table()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QString("Date"));
        QCOMPARE(table()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QString("Label"));
        QCOMPARE(table()->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QString("Message"));
        QCOMPARE(table()->headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), QString("Amount"));
        // Taken before the request is made, so that the new id and the new count can be measured
        // against it. With stored ids 1 and 4 the next request must get 5; an empty wallet starts
        // at 1.
        const auto before = StoredRequests(*fixture.walletModel);
        const int64_t highest = before.empty() ? 0 : before.rbegin()->first;

        // Sorted by label, a new request still comes in row 0.
        tableView()->sortByColumn(RecentRequestsTableModel::Label, Qt::AscendingOrder);
        // No label, amount or message: the request is still accepted, and the table shows a
        // placeholder for each.
        QVERIFY(request(QString(), 0, QString()));
        const ReceiveRequestRecord rec = table()->requestAt(0);
        QCOMPARE(rec.id, highest + 1);
        QCOMPARE(table()->index(0, 1).data().toString(), QString("(no label)"));
        QCOMPARE(table()->index(0, 2).data().toString(), QString("(no message)"));
        QCOMPARE(table()->index(0, 3).data().toString(), QString("(no amount)"));
        // The edit role gives the plain zero with its unit where the display role gives the
        // placeholder.
        QCOMPARE(table()->index(0, 3).data(Qt::EditRole).toString(), "0.00000000 " + PelorinUnits::name(PelorinUnits::VESK));
        QCOMPARE(table()->index(0, 0).data().toString(), GUIUtil::dateTimeText(rec.date));

        const auto after = StoredRequests(*fixture.walletModel);
        QCOMPARE(after.size(), before.size() + 1);
        const std::string& bytes = after.at(rec.id);
        // The stored layout is fixed, since wallets already written must stay readable: a
        // four-byte 1, the id in eight bytes at offset 4, the date in seconds in four bytes at
        // offset 12, and the recipient from offset 16 on.
        QCOMPARE(ReadLE<int32_t>(bytes, 0), 1);
        QCOMPARE(ReadLE<int64_t>(bytes, 4), rec.id);
        QCOMPARE(qint64(ReadLE<uint32_t>(bytes, 12)), rec.date.toSecsSinceEpoch());
        CDataStream recipient(SER_DISK, 2060200);
        recipient << rec.recipient;
        // substr runs to the end of the value, so stray bytes after the recipient would fail the
        // comparison too.
        QCOMPARE(QByteArray::fromStdString(bytes.substr(16)), QByteArray::fromStdString(recipient.str()));
        closeRequestWindows();
    }

    void removeAfterSortTakesTheSelectedRequest()
    {
        // Made in an order that is sorted neither way. With the requests of the earlier tests the
        // table holds 0, 1, 1.5, 2 and 3 coins, so by value "two" lies in row 1 descending and in
        // row 3 ascending.
        for (const auto& r : {std::make_pair("three", 300000000), std::make_pair("one", 100000000),
                              std::make_pair("two", 200000000)})
            QVERIFY(request(r.first, r.second, QString()));
        closeRequestWindows();
        tableView()->sortByColumn(RecentRequestsTableModel::Amount, Qt::DescendingOrder);
        const int row = rowOfLabel("two");
        QVERIFY(row >= 0);
        // The id is noted because the row number no longer identifies the request after the second
        // sort.
        const int64_t id = table()->requestAt(row).id;
        tableView()->selectRow(row);
        // The sort a selection outlives: its request, not its row number, stays selected.
        tableView()->sortByColumn(RecentRequestsTableModel::Amount, Qt::AscendingOrder);
        const QModelIndexList selected = tableView()->selectionModel()->selectedRows();
        QCOMPARE(selected.size(), 1);
        QCOMPARE(table()->requestAt(selected.at(0).row()).id, id);
        QVERIFY(Find<QPushButton>(*page(), "removeRequestButton")->isEnabled());
        const int rows = table()->rowCount();
        QTest::mouseClick(Find<QPushButton>(*page(), "removeRequestButton"), Qt::LeftButton);
        QCOMPARE(table()->rowCount(), rows - 1);
        QCOMPARE(rowOfLabel("two"), -1);
        QVERIFY(rowOfLabel("one") >= 0);
        QVERIFY(rowOfLabel("three") >= 0);
        // The removal must reach the wallet as well as the table, or the request would come back
        // at the next start.
        const auto stored = StoredRequests(*fixture.walletModel);
        QVERIFY(stored.count(id) == 0);
        QCOMPARE(int(stored.size()), table()->rowCount());

        // A range past the end removes nothing.
        QVERIFY(!table()->removeRows(0, table()->rowCount() + 1));
        // A count of zero is refused too, and the wallet still matches the table after both calls.
        QVERIFY(!table()->removeRows(0, 0));
        QCOMPARE(int(StoredRequests(*fixture.walletModel).size()), table()->rowCount());
    }

    void badInputKeepsTheForm()
    {
        auto* label = Find<QLineEdit>(*page(), "reqLabel");
        label->clear();
        label->setFocus();
        QString ideographs;
        // Eleven characters of three UTF-8 bytes each. Ten make 30 bytes and the eleventh would
        // make 33, and the field keeps the first ten.
        for (int i = 0; i < 11; ++i) ideographs += QChar(0x4e00 + i);
        // Typed one key at a time, as an input method hands them over.
        for (const QChar c : ideographs) QTest::sendKeyEvent(QTest::Click, label, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QCOMPARE(label->text(), ideographs.left(10));
        label->setText(ideographs.left(9) + "a");
        // Nine ideographs and one ASCII letter: 9 * 3 + 1 = 28 bytes.
        QCOMPARE(label->text().toUtf8().size(), 28);

        auto* assets = Find<QComboBox>(*page(), "assetsComboBox");
        const struct {
            QString asset;
            const char* message;
        } cases[] = {{QString(), "Please select asset"}, {"NOSUCHASSET", "Invalid asset name"}};
        // Each refused name must give its own message and change nothing else: no row, no window,
        // and the label still as typed.
        for (const auto& c : cases) {
            const int rows = table()->rowCount();
            assets->setEditText(c.asset);
            ModalScript script;
            QString text;
            // The answer is arranged before the click, because the click does not return while the
            // modal box is open.
            script.then(ModalScript::answerBox("Receive", &text));
            QTest::mouseClick(Find<QPushButton>(*page(), "receiveButton"), Qt::LeftButton);
            QVERIFY(script.finished());
            QCOMPARE(text, QString(c.message));
            QCOMPARE(table()->rowCount(), rows);
            QCOMPARE(label->text(), ideographs.left(9) + "a");
            QVERIFY(page()->findChildren<ReceiveRequestDialog*>().isEmpty());
        }
        // The box still holds the unknown name, which would make the page refuse the requests of
        // the tests that follow, so the coin is put back.
        assets->setCurrentIndex(0);
        assets->setEditText(PelorinUnits::name(PelorinUnits::VESK));
        label->clear();
    }

    void requestsAreReadBackAndAShortOneIsSkipped()
    {
        QVERIFY(table()->rowCount() > 0);
        const ReceiveRequestRecord kept = table()->requestAt(0);
        // Sixteen bytes of fixed fields and four of the recipient: the start of the record is
        // whole, but the recipient breaks off.
        std::string cut = kept.toStored();
        cut.resize(20);
        QVERIFY(fixture.walletModel->writeReceiveRequest(kept.recipient.address.toStdString(), 900, cut));

        // Must come before the model is built, since the reading happens there. It also demands
        // the warning: Qt fails the test if the message never arrives.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("skipped a stored request of 20 bytes"));
        // A second model reads the wallet as the next start of the program does.
        auto* reread = new RecentRequestsTableModel(fixture.walletModel, fixture.options, fixture.walletModel);
        QCOMPARE(reread->rowCount(), table()->rowCount());
        // Compared as sets, because the first table has been sorted and its row order need not be
        // that of a fresh one.
        std::set<int64_t> ids, readIds;
        for (int r = 0; r < table()->rowCount(); ++r) ids.insert(table()->requestAt(r).id);
        for (int r = 0; r < reread->rowCount(); ++r) readIds.insert(reread->requestAt(r).id);
        QVERIFY(ids == readIds);
        delete reread;
        // Overwrites the cut record under the same address and id, so that it does not stay behind
        // for the later tests.
        QVERIFY(fixture.walletModel->writeReceiveRequest(kept.recipient.address.toStdString(), 900, std::string()));
    }

    void peerPaysTheRequestedUri()
    {
        int row = -1;
        const QString cafe = QString::fromUtf8("Caf\xc3\xa9");
        for (int r = 0; r < table()->rowCount() && row < 0; ++r)
            if (table()->requestAt(r).recipient.label == cafe) row = r;
        QVERIFY(row >= 0);
        SendCoinsRecipient paid;
        // The payer's side of the exchange: the address and amount used below come from reading
        // the URI, not from the table, so an error in writing or reading it would send the payment
        // astray.
        QVERIFY(GUIUtil::readPaymentUriText(GUIUtil::buildPaymentUri(table()->requestAt(row).recipient), &paid));
        QCOMPARE(paid.amount, CAmount(150000000));

        GuiTestPeer peer(node.port());
        QVERIFY2(peer.start(), peer.error().c_str());
        QVERIFY(WaitFor([&] { return CliOrWarn(node, {"getconnectioncount"}).toInt() >= 1; }));
        QVERIFY(!peer.cli({"generate", "101"}).isEmpty());
        // The payment spends the peer's first coinbase, which a node short of the peer's tip refuses
        // as immature, and the peer does not offer it again; below the protocol-v1 height no block
        // carries it either, so the node has it from the relay or never.
        QVERIFY(WaitFor([&] { return CliOrWarn(node, {"getblockcount"}).toInt() == 101; }));
        QVERIFY(WaitForChainSynced([&](const QStringList& args) { return node.cli(args); }));
        // As the program's start-up does once the node runs: the history's records and updater.
        fixture.window->reloadWalletData(PelorinGUI::DEFAULT_WALLET);
        // Starts at a failing value, so a call that never sets the status cannot pass for a
        // success.
        int status = -1;
        peer.cli({"sendtoaddress", paid.address, "1.5"}, &status);
        QCOMPARE(status, 0);
        QVERIFY(!peer.cli({"generate", "1"}).isEmpty());

        TransactionTableModel* history = fixture.walletModel->getTransactionTableModel();
        // The history names the receiver by the label of the request followed by the address in
        // brackets, which ties the payment to this very request.
        const auto received = [&] {
            for (int r = 0; r < history->rowCount(); ++r) {
                if (history->index(r, TransactionTableModel::TypeColumn).data().toString() == "Received with" &&
                    history->index(r, TransactionTableModel::AddressColumn).data(Qt::EditRole).toString() ==
                        cafe + " (" + paid.address + ")")
                    return true;
            }
            return false;
        };
        // The result is kept and checked only at the end, so that on failure the rows actually
        // present can be listed in the message.
        const bool seen = WaitFor(received);
        QStringList rows;
        for (int r = 0; r < history->rowCount(); ++r)
            rows << history->index(r, TransactionTableModel::TypeColumn).data().toString() + "|" +
                        history->index(r, TransactionTableModel::AddressColumn).data(Qt::EditRole).toString();
        QVERIFY2(seen, qPrintable(rows.join(", ")));
    }

    // Last: it leaves the wallet encrypted and locked.
    void noKeyLeftMeansNoRequest()
    {
        // Straight through the model: the encryption command would ask the node to stop.
        QVERIFY(fixture.walletModel->setWalletEncrypted(true, SecureString("receive test")));
        // Delivers what the encryption has queued before the status is read.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(fixture.walletModel->getEncryptionStatus(), WalletModel::Locked);
        int status = 0;
        // Draws addresses until the node refuses one. The locked wallet cannot refill its small
        // pool, so ten tries are ample, and the limit keeps the loop from running on if the
        // refusal never comes.
        for (int i = 0; i < 10 && status == 0; ++i) node.cli({"getnewaddress"}, &status);
        QVERIFY(status != 0);

        const int rows = table()->rowCount();
        ModalScript script;
        QString title;
        // Accepts only a dialog that has a Cancel button. The title is read before the press, as
        // the dialog may be gone afterwards.
        script.then([&](QWidget* modal) {
            auto* box = modal->findChild<QDialogButtonBox*>("buttonBox");
            if (!box || !box->button(QDialogButtonBox::Cancel)) return false;
            title = modal->windowTitle();
            PressDialogButton(modal, QDialogButtonBox::Cancel);
            return true;
        });
        // With no key left the page asks for the wallet to be unlocked; the cancelled dialog must
        // leave no window, no new row and the form as it was filled.
        QVERIFY(!request("no key", 100000000, "none"));
        QVERIFY(script.finished());
        QVERIFY2(script.unexpected.isEmpty(), qPrintable(script.unexpected.join('\n')));
        QCOMPARE(title, QString("Unlock wallet"));
        QCOMPARE(table()->rowCount(), rows);
        QCOMPARE(Find<QLineEdit>(*page(), "reqLabel")->text(), QString("no key"));
    }
};

// The class with Q_OBJECT is defined in a source file, so its generated moc code has to be
// included below, after the definition.
VESK_QT_TEST(ReceiveCoinsNodeTests)

#include "receivecoins_node_tests.moc"

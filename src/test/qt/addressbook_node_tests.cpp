/*
 * Drives the address book pages and the edit-address dialog through their real widgets, and checks
 * the outcome in the table model, in the exported file and by asking the node. Modal dialogs hold
 * up the code that opens them, so a test queues its answers on a ModalScript first and then clicks
 * or calls exec(). Address changes can reach the model later, so tests wait for the row before
 * they use it. All tests share one node, wallet and window, and Qt Test runs the slots in the
 * order they are declared: exportAndChoose uses entries that editDialogRefusals leaves behind.
 */
#include <qt/wallet/addressbookpage.h>
#include <qt/models/addresstablemodel.h>
#include <qt/wallet/editaddressdialog.h>
#include <qt/base/guiutil.h>
#include <qt/shell/pelorinwindow.h>
#include <qt/shell/walletframe.h>
#include <qt/shell/walletview.h>

#include <key/base58.h>
#include <key/key.h>
#include <util/strencodings.h>

#include <test/qt/guitestnode.h>
#include <test/qt/walletdialogs.h>
#include <test/qt/qttest.h>
#include <test/qt/walletwindowfixture.h>

#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

namespace {

// Two minutes, in milliseconds: the limit passed to the waits for address book rows.
constexpr int WAIT_MS = 120000;

/** A key address that no wallet of the test holds. */
QString ForeignAddress(unsigned char fill)
{
    // The key is the fill byte repeated 32 times, so an address is the same in every run, and a
    // different fill stands for a different address.
    const std::vector<unsigned char> secret(32, fill);
    CKey key;
    key.SetSecret(secret.begin(), secret.end(), true);
    return QString::fromStdString(CBase58Address(CTxDestination(key.DerivePubKey().GetID())).ToString());
}

// Consecutive characters from U+4E00, each one QChar but three bytes in UTF-8, so 20 of them make
// exactly 60 bytes. As they all differ, a comparison also shows which ones were kept.
QString Ideographs(int count)
{
    QString text;
    for (int i = 0; i < count; ++i) text += QChar(0x4e00 + i);
    return text;
}


/** The rows a table shows, label and address, in its order. */
QStringList TableRows(const QTableView* table)
{
    // Label and address are joined by a bar, and exportAndChoose splits them again at the first
    // one, so labels in these tests must not contain a bar.
    QStringList rows;
    const QAbstractItemModel* model = table->model();
    for (int r = 0; r < model->rowCount(); ++r)
        rows << model->index(r, 0).data(Qt::EditRole).toString() + "|" + model->index(r, 1).data(Qt::EditRole).toString();
    return rows;
}

} // namespace

/** The address book's pages and the edit-address dialog in the main window, on a regtest node's wallet. */
class AddressBookNodeTests : public QObject
{
    Q_OBJECT

    GuiTestNode node;
    // Gives the tests the window, the wallet model and the platform style, which are ready only
    // after initTestCase. Being declared after the node, it is destroyed before it.
    WalletWindowFixture fixture;

    WalletView* view() const { return fixture.window->wallets()->walletView(PelorinGUI::DEFAULT_WALLET); }

    QJsonObject cliObject(const QStringList& args)
    {
        // Output that is not a JSON object becomes an empty object, whose fields read as false, so
        // a failed command shows up as a failed comparison in the caller.
        return QJsonDocument::fromJson(CliOrWarn(node, args).toUtf8()).object();
    }

    /** A step that fills the edit-address dialog and presses OK. */
    static ModalScript::Step fillEditDialog(const QString& title, const QString& label, const QString& address,
                                            QString* addressShown = nullptr)
    {
        // Captures by copy because the step runs after this function has returned. Only the
        // addressShown pointer refers to the caller's data, so that string must outlive the
        // script.
        return [=](QWidget* modal) {
            auto* dialog = qobject_cast<EditAddressDialog*>(modal);
            // A modal of another type or title is left untouched.
            if (!dialog || dialog->windowTitle() != title) return false;
            // Read before the field is overwritten, so the caller sees what the dialog held when
            // the step reached it.
            if (addressShown) *addressShown = Find<QLineEdit>(*dialog, "addressEdit")->text();
            // A null string means leave the field alone, while an empty but non-null one would
            // clear it. The same holds for the address.
            if (!label.isNull()) Find<QLineEdit>(*dialog, "labelEdit")->setText(label);
            if (!address.isNull()) Find<QLineEdit>(*dialog, "addressEdit")->setText(address);
            PressDialogButton(dialog);
            return true;
        };
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The node has to be running before the wallet window is opened on it. If either check
        // fails, Qt Test runs none of the test slots.
        QVERIFY2(node.start(), node.error().c_str());
        QVERIFY(ShowWalletWindow(fixture));
    }

    void cleanupTestCase() { fixture.tearDown(node); }

    void labelRule()
    {
        const QString e = QString::fromUtf8("\xc3\xa9");          // 2 bytes
        const QString emoji = QString::fromUtf8("\xf0\x9f\x98\x80"); // 4 bytes, a surrogate pair
        // The limit is 60 bytes of UTF-8, and a character is kept whole or dropped. One letter and
        // 20 ideographs are 61 bytes, so the last ideograph goes and 58 remain. With 57 letters
        // and the emoji, also 61 bytes, both halves of the surrogate pair must go, while 56
        // letters leave exactly enough room for it.
        const struct {
            QString in;
            QString out;
        } cases[] = {
            {QString(), QString()},
            {QString(60, 'a'), QString(60, 'a')},
            {QString(61, 'a'), QString(60, 'a')},
            {Ideographs(30), Ideographs(20)},
            {"a" + Ideographs(20), "a" + Ideographs(19)},
            {QString(59, 'a') + e, QString(59, 'a')},
            {QString(58, 'a') + e + "b", QString(58, 'a') + e},
            {QString(57, 'a') + emoji, QString(57, 'a')},
            {QString(56, 'a') + emoji + "b", QString(56, 'a') + emoji},
        };
        for (const auto& c : cases) {
            const QString got = GUIUtil::limitLabelBytes(c.in);
            QCOMPARE(got, c.out);
            // Measured in UTF-8 bytes; QString::size() would count UTF-16 units and let 30
            // ideographs pass as 30.
            QVERIFY(got.toUtf8().size() <= GUIUtil::MAX_LABEL_BYTES);
        }
    }

    void pageTitlesAndButtons()
    {
        AddressBookPage* sending = view()->sendingAddressesPage();
        AddressBookPage* receiving = view()->receivingAddressesPage();
        QCOMPARE(sending->windowTitle(), QString("Sending addresses"));
        QCOMPARE(receiving->windowTitle(), QString("Receiving addresses"));
        // Brings the receiving page up, without which isVisible() would be false for the page and
        // for its buttons.
        fixture.window->wallets()->usedReceivingAddresses();
        QVERIFY(receiving->isVisible());
        QCOMPARE(Find<QLabel>(*receiving, "labelExplanation")->text(),
                 QString("These are your Vesk addresses for receiving payments. It is recommended to use a new "
                         "receiving address for each transaction."));
        QVERIFY(Find<QPushButton>(*receiving, "exportButton")->isVisible());
        // isHidden() is true only for a widget that is itself hidden, whereas a false isVisible()
        // could come from a hidden parent.
        QVERIFY(Find<QPushButton>(*receiving, "deleteAddress")->isHidden());
        receiving->hide();

        const struct {
            AddressBookPage::List list;
            const char* title;
        } choose[] = {{AddressBookPage::SendingList, "Choose the address to send coins to"},
                      {AddressBookPage::ReceivingList, "Choose the address to receive coins with"}};
        for (const auto& c : choose) {
            // This page is never shown, so its buttons can only be judged by isHidden() and by
            // their text.
            AddressBookPage page(fixture.platformStyle.get(), AddressBookPage::ChooseMode, c.list);
            page.setModel(fixture.walletModel->getAddressTableModel());
            QCOMPARE(page.windowTitle(), QString(c.title));
            QCOMPARE(Find<QPushButton>(page, "closeButton")->text(), QString("C&hoose"));
            QVERIFY(Find<QPushButton>(page, "exportButton")->isHidden());
        }
    }

    void newReceivingAddressIsMine()
    {
        AddressBookPage* receiving = view()->receivingAddressesPage();
        fixture.window->wallets()->usedReceivingAddresses();
        auto* table = Find<QTableView>(*receiving, "tableView");
        // Counted before the click, so the test does not depend on how many addresses the wallet
        // already has.
        const int before = table->model()->rowCount();

        ModalScript script;
        QString shown;
        // Queued before the click, since the dialog must be answered while the click is still
        // being handled. The null address leaves that field as it is, and shown records that it
        // starts out empty.
        script.then(fillEditDialog("New receiving address", "made here", QString(), &shown));
        QTest::mouseClick(Find<QPushButton>(*receiving, "newAddress"), Qt::LeftButton);
        QVERIFY(script.finished());
        QVERIFY(script.unexpected.isEmpty());
        QCOMPARE(shown, QString());

        // The row comes with the wallet's notice, and is selected when it does.
        QVERIFY(WaitFor([&] { return table->model()->rowCount() == before + 1; }, WAIT_MS));
        // Returns one index per selected row, in the address column, so its data is the address
        // itself. The label is looked up in column 0 of the same row.
        const QModelIndexList selected = table->selectionModel()->selectedRows(AddressTableModel::Address);
        QCOMPARE(selected.size(), 1);
        const QString address = selected.at(0).data().toString();
        QCOMPARE(table->model()->index(selected.at(0).row(), 0).data().toString(), QString("made here"));
        // Asks the node rather than the GUI, which shows that the wallet really owns the new
        // address and stored the label with it.
        const QJsonObject validated = cliObject({"validateaddress", address});
        QCOMPARE(validated["isvalid"].toBool(), true);
        QCOMPARE(validated["ismine"].toBool(), true);
        QCOMPARE(node.cli({"getaccount", address}), QString("made here"));
        QVERIFY(Find<QPushButton>(*receiving, "deleteAddress")->isHidden());
        QVERIFY(Find<QPushButton>(*receiving, "copyAddress")->isEnabled());
        receiving->hide();
    }

    void editDialogRefusals()
    {
        AddressTableModel* model = fixture.walletModel->getAddressTableModel();
        const QString known = ForeignAddress(1);
        const QString other = ForeignAddress(2);
        // An empty return value means the entry was refused. The known address must be in the
        // model before the dialogs run, because the duplicate check below relies on it.
        QVERIFY(!model->addAddressEntry(AddressTableModel::Send, "known", known).isEmpty());
        QVERIFY(WaitFor([&] { return model->findAddressRow(known) >= 0; }, WAIT_MS));

        // Only a field the user types the address into asks for one.
        const struct {
            EditAddressDialog::Mode mode;
            const char* title;
            bool typed;
        } titles[] = {{EditAddressDialog::NewReceiving, "New receiving address", false},
                      {EditAddressDialog::NewSending, "New sending address", true},
                      {EditAddressDialog::EditReceiving, "Edit receiving address", false},
                      {EditAddressDialog::EditSending, "Edit sending address", true}};
        for (const auto& t : titles) {
            EditAddressDialog dialog(t.mode);
            QCOMPARE(dialog.windowTitle(), QString(t.title));
            const auto* address = Find<QLineEdit>(dialog, "addressEdit");
            QCOMPARE(address->isEnabled(), t.typed);
            QCOMPARE(address->placeholderText().startsWith("Enter a Vesk address"), t.typed);
        }

        // New and edited entries alike: a bad address keeps the dialog open with the text as typed.
        for (const EditAddressDialog::Mode mode : {EditAddressDialog::NewSending, EditAddressDialog::EditSending}) {
            // The new round runs first and the edit round second, and both end on the same other
            // address.
            const bool edit = mode == EditAddressDialog::EditSending;
            const QString title = edit ? "Edit sending address" : "New sending address";
            EditAddressDialog dialog(mode);
            dialog.setModel(model);
            if (edit) {
                // A third address, so the entry being edited starts with neither the duplicate nor
                // the final address.
                const QString mine = ForeignAddress(3);
                QVERIFY(!model->addAddressEntry(AddressTableModel::Send, "editable", mine).isEmpty());
                QVERIFY(WaitFor([&] { return model->findAddressRow(mine) >= 0; }, WAIT_MS));
                dialog.loadEntry(model->findAddressRow(mine));
            }
            const QString bad = "yNotAnAddress";
            QString invalidText, duplicateText, typedAfterInvalid, typedAfterDuplicate;
            // One dialog goes through three attempts: the bad text, then the address already in
            // the book, then a good one. The two refusals each put up a message box that has to be
            // answered before the next attempt. The strings are declared before the script because
            // its steps write into them.
            ModalScript script;
            // Only the address is changed in the edit round: the model writes a changed address with the label it holds.
            script.then(fillEditDialog(title, edit ? QString() : QString("Payee"), bad));
            script.then(ModalScript::answerBox(title, &invalidText, "Ok"));
            // The null label keeps the one from the first attempt, and typedAfterInvalid records
            // that the refused text is still in the field.
            script.then(fillEditDialog(title, QString(), known, &typedAfterInvalid));
            script.then(ModalScript::answerBox(title, &duplicateText, "Ok"));
            script.then(fillEditDialog(title, QString(), other, &typedAfterDuplicate));
            // Does not return until the third attempt is accepted; the queued steps run inside its
            // event loop.
            QCOMPARE(dialog.exec(), int(QDialog::Accepted));
            QVERIFY(script.finished());
            QVERIFY2(script.unexpected.isEmpty(), qPrintable(script.unexpected.join('\n')));
            QCOMPARE(invalidText, QString("The entered address \"%1\" is not a valid Vesk address.").arg(bad));
            QCOMPARE(typedAfterInvalid, bad);
            QCOMPARE(duplicateText, QString("The entered address \"%1\" is already in the address book.").arg(known));
            QCOMPARE(typedAfterDuplicate, known);
            QCOMPARE(dialog.enteredAddress(), other);
            QVERIFY(WaitFor([&] { return model->findAddressRow(other) >= 0; }, WAIT_MS));
            // The label shows which path was taken: a new entry carries the label typed in the
            // dialog, while an edited one keeps "editable" under its changed address.
            QCOMPARE(node.cli({"getaccount", other}), QString(edit ? "editable" : "Payee"));
            if (!edit) {
                // Frees the address for the edit round.
                QVERIFY(model->removeRow(model->findAddressRow(other)));
                QVERIFY(WaitFor([&] { return model->findAddressRow(other) < 0; }, WAIT_MS));
            }
        }
    }

    void labelLimitOnInput()
    {
        EditAddressDialog dialog(EditAddressDialog::NewSending);
        dialog.setModel(fixture.walletModel->getAddressTableModel());
        dialog.show();
        auto* label = Find<QLineEdit>(dialog, "labelEdit");
        // Pasting brings in 90 bytes at once, so the text has to be cut to 20 ideographs. The
        // typing further down reaches the limit one key at a time instead.
        QApplication::clipboard()->setText(Ideographs(30));
        label->paste();
        QCOMPARE(label->text(), Ideographs(20));
        QCOMPARE(label->text().toUtf8().size(), 60);

        label->clear();
        label->setFocus();
        // The 61st key must have no effect.
        QTest::keyClicks(label, QString(61, 'b'));
        QCOMPARE(label->text(), QString(60, 'b'));
        // A label does not start with a digit.
        label->clear();
        // The digit is dropped, and the x after it then becomes the first character.
        QTest::keyClicks(label, "7x");
        QCOMPARE(label->text(), QString("x"));
    }

    void exportAndChoose()
    {
        AddressBookPage* sending = view()->sendingAddressesPage();
        auto* table = Find<QTableView>(*sending, "tableView");
        // These rows come from editDialogRefusals, which leaves the known address and the edited
        // entry in the book. Run alone on a fresh wallet, this slot has nothing to export.
        QVERIFY(table->model()->rowCount() >= 2);
        const QString dir = QDir::tempPath() + "/vesk_addressbook_export";
        // Clears what an interrupted run may have left, so a file found later was written by this
        // one.
        QDir(dir).removeRecursively();
        QVERIFY(QDir().mkpath(dir));
        QString answer = dir + "/book.csv";
        QString caption, filter;
        // Stands in for the file dialog and records what it would have been asked. The answer is
        // captured by reference, so assigning a new path further down redirects the next export.
        sending->askExportFileName = [&](QWidget*, const QString& c, const QString& f) {
            caption = c;
            filter = f;
            return answer;
        };
        QTest::mouseClick(Find<QPushButton>(*sending, "exportButton"), Qt::LeftButton);
        QCOMPARE(caption, QString("Export Address List"));
        QCOMPARE(filter, QString("Comma separated file (*.csv)"));
        QFile file(answer);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Skipping empty parts drops the piece after a final line break.
        const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
        QStringList expected{"\"Label\",\"Address\""};
        // Built from the table's own model, so the file must have the same rows in the same order.
        // Fields are quoted without any escaping, so this holds only for labels that contain no
        // quote character.
        for (const QString& row : TableRows(table))
            expected << "\"" + row.section('|', 0, 0) + "\",\"" + row.section('|', 1) + "\"";
        QCOMPARE(lines, expected);

        // The folder "missing" is never created, so the second export fails and its message must
        // name both the file and the folder.
        answer = dir + "/missing/book.csv";
        ModalScript script;
        QString failure;
        script.then(ModalScript::answerBox("Exporting Failed", &failure));
        QTest::mouseClick(Find<QPushButton>(*sending, "exportButton"), Qt::LeftButton);
        QVERIFY(script.finished());
        QCOMPARE(failure,
                 QString("There was an error trying to save the address list to %1: the folder %2 does not exist. Please try again.")
                     .arg(answer, dir + "/missing"));
        QDir(dir).removeRecursively();

        // Choose mode: nothing selected ends rejected; a selected row is handed back.
        AddressBookPage choose(fixture.platformStyle.get(), AddressBookPage::ChooseMode, AddressBookPage::SendingList);
        choose.setModel(fixture.walletModel->getAddressTableModel());
        auto* chooseTable = Find<QTableView>(choose, "tableView");
        // Shown without exec(), so the test clicks the button directly and reads the result
        // afterwards, with no script needed.
        choose.show();
        QTest::mouseClick(Find<QPushButton>(choose, "closeButton"), Qt::LeftButton);
        QCOMPARE(choose.result(), int(QDialog::Rejected));
        QCOMPARE(choose.chosenAddress(), QString());
        // The first click ended the dialog, so it has to be shown again for the second round.
        choose.show();
        chooseTable->selectRow(0);
        // Column 1 holds the address, which is what chosenAddress() must return.
        const QString first = chooseTable->model()->index(0, 1).data().toString();
        QTest::mouseClick(Find<QPushButton>(choose, "closeButton"), Qt::LeftButton);
        QCOMPARE(choose.result(), int(QDialog::Accepted));
        QCOMPARE(choose.chosenAddress(), first);
    }

    void screenshot()
    {
        AddressBookPage* receiving = view()->receivingAddressesPage();
        // A fixed size keeps pictures from different runs comparable.
        receiving->resize(760, 380);
        receiving->show();
        // The picture is taken only once the window system has exposed the window.
        QVERIFY(QTest::qWaitForWindowExposed(receiving));
        // Relative to the folder of the test program, so the working directory does not matter.
        const QString dir = QCoreApplication::applicationDirPath() + "/../gui-screens";
        QVERIFY(QDir().mkpath(dir));
        // Checks only that the picture could be written; its content is not compared with
        // anything.
        QVERIFY(receiving->grab().save(dir + "/address-book.png"));
        receiving->hide();
    }
};

// The Q_OBJECT class lives in this source file, so its moc output has to be included here, after
// the class definition.
VESK_QT_TEST(AddressBookNodeTests)

#include "addressbook_node_tests.moc"

/*
 * Runs a regtest node inside the test process, builds one WalletModel on its wallet, and compares
 * what the model and its address table report with what the command line tool prints. Qt Test
 * calls the slots in declaration order, and they share the node, the wallet and the model, so
 * coins, labels and address book entries from one slot are still there in later ones. Changes
 * travel from the wallet to the table as queued notices, so most table checks first call
 * DeliverNotices. A second node process is started where a payer or a fresh reader of the wallet
 * file is needed.
 */
#include <qt/models/addresstablemodel.h>
#include <qt/models/walletmodel.h>

#include <key/base58.h>
#include <key/key.h>
#include <script/standard.h>
#include <util/strencodings.h>
#include <util/ui_interface.h>
#include <wallet/coincontrol.h>
#include <wallet/wallet.h>

#include <test/buildpaths.h>
#include <test/qt/guitestnode.h>
#include <test/qt/qttest.h>

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

#include <unistd.h>

namespace {

// Turns a decimal coin amount into whole units with eight decimals, so "5" gives 500000000 and
// "0.00000001" gives 1. Text that does not parse gives -1, which no real balance equals, so a
// failed command cannot pass for a zero balance.
CAmount Zells(const QString& text)
{
    int64_t amount = -1;
    if (!ParseFixedPoint(text.toStdString(), 8, &amount)) return -1;
    return amount;
}

/** An address of a key the wallet does not hold. */
QString ForeignAddress()
{
    // The key exists only inside this call, so nothing can later import it by accident, and each
    // call yields a new address that does not clash with entries left by earlier slots.
    CKey key;
    key.GenerateNew(true);
    return QString::fromStdString(CBase58Address(CTxDestination(key.DerivePubKey().GetID())).ToString());
}

/** The wallet posts its notices before the command that changed it returns: this delivers them. */
void DeliverNotices() { QCoreApplication::sendPostedEvents(); }

} // namespace

/** The wallet model and the address table on a regtest node's wallet, checked against vesk-cli. */
class WalletModelNodeTests : public QObject
{
    Q_OBJECT

    GuiTestNode node;
    // Owned by this class: created in initTestCase and deleted in cleanupTestCase, so every slot
    // in between can use it without a null check.
    WalletModel* model = nullptr;

    QString run(const QStringList& args) { return CliOrWarn(node, args); }

    // Output that is not a JSON object becomes an empty object. Lookups in it then give defaults
    // such as false or an empty string, so a failed command surfaces in the check that follows and
    // not here.
    QJsonObject runObject(const QStringList& args) { return QJsonDocument::fromJson(run(args).toUtf8()).object(); }


    AddressTableModel* table() { return model->getAddressTableModel(); }

private Q_SLOTS:
    void initTestCase()
    {
        // The node has to be up before the model is built, because pwalletMain is checked and
        // handed over right after. A failure in this slot keeps Qt Test from running the others.
        QVERIFY2(node.start(), node.error().c_str());
        QVERIFY(pwalletMain);
        model = new WalletModel(nullptr, pwalletMain, nullptr);
        QVERIFY(model->getTransactionTableModel());
    }

    void cleanupTestCase()
    {
        // The model goes first, while the node whose wallet it was built on is still running.
        delete model;
        model = nullptr;
        node.stop();
    }

    // Sets up pending, immature and locked funds in turn and compares the model's figure for each
    // with the matching command or a known amount.
    void balancesMatchTheCommands()
    {
        GuiTestPeer peer(node.port());
        QVERIFY2(peer.start(), peer.error().c_str());
        // Blocks reach the other side over this connection, so mining before it exists would leave
        // the height checks below waiting.
        QVERIFY(WaitFor([&] { return run({"getconnectioncount"}).toInt() >= 1; }));
        QVERIFY(!peer.cli({"generate", "101"}).isEmpty());
        QVERIFY(WaitFor([&] { return run({"getblockcount"}).toInt() == 101; }));
        // The peer mined blocks 1 to 101 and the node adds 102 to 202. This buries even the peer's
        // youngest coinbase under 101 blocks, so it has coins to send, while the node's own recent
        // coinbases supply the immature balance.
        QVERIFY(!run({"generate", "101"}).isEmpty());
        QVERIFY(WaitFor([&] { return peer.cli({"getblockcount"}).toInt() == 202; }));

        const QString mine = run({"getnewaddress"});
        QVERIFY(WaitForChainSynced([&](const QStringList& args) { return peer.cli(args); }));
        // Starting at -1 means a status that was never written also fails the comparison with 0.
        int status = -1;
        const QString txid = peer.cli({"sendtoaddress", mine, "5"}, &status);
        QCOMPARE(status, 0);
        QVERIFY(WaitFor([&] { return Zells(run({"getunconfirmedbalance"})) > 0; }));

        QCOMPARE(model->getBalance(), Zells(run({"getbalance"})));
        QCOMPARE(model->getPendingBalance(), Zells(run({"getunconfirmedbalance"})));
        // The comparison above would also hold if both sides were wrong in the same way; the fixed
        // amount ties them to the 5 coins the peer sent.
        QCOMPARE(model->getPendingBalance(), 5 * ZELLS_PER_COIN);
        // Going through QVariant gives text for Zells whether the field arrives as a JSON number
        // or as a string.
        const CAmount immature = Zells(runObject({"getwalletinfo"})["immature_balance"].toVariant().toString());
        QVERIFY(immature > 0);
        QCOMPARE(model->getImmatureTotal(), immature);
        QCOMPARE(model->getWatchOnlyAvailable(), CAmount(0));

        // The zero is checked first so that the one coin seen after the block can be put down to
        // the sendwithlock payment alone.
        QCOMPARE(model->getLockedBalance(), CAmount(0));
        QVERIFY(WaitForChainSynced([&](const QStringList& args) { return run(args); }));
        QVERIFY(!run({"sendwithlock", run({"getnewaddress"}), "1", "1"}).isEmpty());
        QVERIFY(!run({"generate", "1"}).isEmpty());
        QCOMPARE(model->getLockedBalance(), ZELLS_PER_COIN);
        QCOMPARE(model->getBalance(), Zells(run({"getbalance"})));
    }

    // Makes one payment with change and follows its outputs through coin listing, freezing,
    // lookup, coin control and abandoning. The payment stays unconfirmed for the whole slot, since
    // no block is mined here, and the pool check near the end relies on that.
    void coinsAndOutputs()
    {
        QVERIFY(WaitForChainSynced([&](const QStringList& args) { return run(args); }));
        const QString paid = run({"getnewaddress", "paid"});
        const QString txid = run({"sendtoaddress", paid, "3"});
        QVERIFY(!txid.isEmpty());
        const uint256 hash = uint256S(txid.toStdString());

        const QJsonObject decoded = runObject({"decoderawtransaction", runObject({"gettransaction", txid})["hex"].toString()});
        uint32_t paidIndex = 0;
        uint32_t changeIndex = 0;
        QString changeAddress;
        // Outputs are told apart by address, not position, because change may come before or after
        // the payment. Whatever does not pay the new address is taken as change.
        for (const QJsonValue& out : decoded["vout"].toArray()) {
            const QString address = out.toObject()["scriptPubKey"].toObject()["addresses"].toArray()[0].toString();
            const uint32_t n = uint32_t(out.toObject()["n"].toInt());
            if (address == paid) {
                paidIndex = n;
            } else {
                changeIndex = n;
                changeAddress = address;
            }
        }
        // Without change there would be nothing to file under an origin address, so a payment that
        // used its inputs up exactly would make the checks below meaningless.
        QVERIFY(!changeAddress.isEmpty());
        const QJsonObject input = decoded["vin"].toArray()[0].toObject();
        const COutPoint spent(uint256S(input["txid"].toString().toStdString()), uint32_t(input["vout"].toInt()));
        // Where the change came from: back along first inputs to an address of the book or a coinbase.
        QString origin;
        {
            // Held for the whole walk, which reads wallet transactions through pointers and looks
            // into the address book. The enclosing block releases it before any further command is
            // run.
            LockGuard<RecursiveMutex> lock(pwalletMain->cs_wallet);
            COutPoint at = spent;
            // If the spent coin is a coinbase output, hop 0 already sets origin. If it is change
            // from an earlier send, its address is not in the book and the walk moves on to that
            // send's first input. The limit of 1000 bounds the loop, and any early break leaves
            // origin empty, which the check after the block reports.
            for (int hop = 0; hop < 1000 && origin.isEmpty(); ++hop) {
                const CWalletTx* wtx = pwalletMain->LookupWalletTx(at.hash);
                if (!wtx) break;
                CTxDestination dest;
                if (!ExtractScriptDestination(wtx->tx.vout[at.n].scriptPubKey, dest)) break;
                if (pwalletMain->AddressBook().count(dest) || wtx->IsCoinbaseTx())
                    origin = QString::fromStdString(CBase58Address(dest).ToString());
                at = wtx->tx.vin[0].prevout;
            }
        }
        QVERIFY(!origin.isEmpty());

        // Tells whether the model lists the given output under the given address. It asks for a
        // fresh listing on each call, so the same question can be repeated after a coin is frozen.
        const auto listed = [&](const QString& key, const COutPoint& outpoint) {
            std::map<QString, std::vector<COutput>> coins;
            model->listCoins(coins);
            const auto found = coins.find(key);
            if (found == coins.end()) return false;
            return std::any_of(found->second.begin(), found->second.end(), [&](const COutput& out) {
                return out.tx->GetHash() == outpoint.hash && uint32_t(out.i) == outpoint.n;
            });
        };
        // Change is filed under the address its coins came from, not under its own.
        QVERIFY(listed(paid, COutPoint(hash, paidIndex)));
        QVERIFY(listed(origin, COutPoint(hash, changeIndex)));
        {
            std::map<QString, std::vector<COutput>> coins;
            model->listCoins(coins);
            QVERIFY(!coins.count(changeAddress));
        }

        // The input counts as spent as soon as the wallet has sent the transaction, without
        // waiting for a block.
        QVERIFY(model->isSpent(spent));
        QVERIFY(!model->isSpent(COutPoint(hash, paidIndex)));

        // A frozen coin is still listed for the coin control.
        model->lockCoin(COutPoint(hash, paidIndex));
        QVERIFY(model->isLockedCoin(hash, paidIndex));
        std::vector<COutPoint> locked;
        model->listLockedCoins(locked);
        // Exactly one entry also shows that no earlier step left a frozen coin behind.
        QCOMPARE(locked.size(), size_t(1));
        QVERIFY(listed(paid, COutPoint(hash, paidIndex)));
        model->unlockCoin(COutPoint(hash, paidIndex));
        QVERIFY(!model->isLockedCoin(hash, paidIndex));

        std::vector<COutput> outputs;
        // Two outputs are requested, but the second names a transaction the wallet does not know.
        // It is left out of the result without an error, hence a size of 1.
        model->getOutputs({COutPoint(hash, paidIndex), COutPoint(uint256S(std::string(64, '7')), 0)}, outputs);
        QCOMPARE(outputs.size(), size_t(1));
        QCOMPARE(outputs[0].nDepth, runObject({"gettransaction", txid})["confirmations"].toInt());

        CCoinControl control;
        control.Select(COutPoint(hash, paidIndex));
        // With a selection, the balance covers the chosen coins and not the whole wallet, so the
        // result is the 3 coins paid above.
        QCOMPARE(model->getBalance(&control), 3 * ZELLS_PER_COIN);

        // A pooled one cannot be abandoned; one only in the wallet can, once.
        QVERIFY(run({"getrawmempool"}).contains(txid));
        QVERIFY(!model->canAbandonTransaction(hash));
        // With broadcasting off, the send is recorded in the wallet but stays out of the pool,
        // which is the state that can be abandoned. No check stands between the two switches: a
        // failing one would return early and leave broadcasting off for later slots.
        pwalletMain->SetBroadcastTransactions(false);
        const uint256 kept = uint256S(run({"sendtoaddress", paid, "1"}).toStdString());
        pwalletMain->SetBroadcastTransactions(true);
        QVERIFY(model->canAbandonTransaction(kept));
        QVERIFY(model->abandonWalletTransaction(kept));
        QVERIFY(!model->canAbandonTransaction(kept));
        // An unknown transaction is answered with false, like one that was already abandoned.
        QVERIFY(!model->canAbandonTransaction(uint256S(std::string(64, '7'))));
    }

    // Checks which new entries the table accepts and which edit status explains a refusal. The
    // "shop" entry must stay in the wallet, because copiedWalletOpens looks it up by that label.
    void addingEntries()
    {
        // A receiving entry is added with an empty address and the wallet supplies one of its own,
        // which the ismine check confirms.
        const QString shop = table()->addAddressEntry(AddressTableModel::Receive, "shop", "");
        QCOMPARE(table()->getEditStatus(), AddressTableModel::OK);
        QVERIFY(model->validateAddress(shop));
        QVERIFY(runObject({"validateaddress", shop})["ismine"].toBool());
        QCOMPARE(run({"getaccount", shop}), QString("shop"));

        QCOMPARE(table()->addAddressEntry(AddressTableModel::Send, "x", "not an address"), QString());
        QCOMPARE(table()->getEditStatus(), AddressTableModel::INVALID_ADDRESS);
        const QString foreign = ForeignAddress();
        QCOMPARE(table()->addAddressEntry(AddressTableModel::Send, "friend", foreign), foreign);
        // The address alone decides what is a duplicate; the different label does not help, and
        // the first label is kept.
        QCOMPARE(table()->addAddressEntry(AddressTableModel::Send, "again", foreign), QString());
        QCOMPARE(table()->getEditStatus(), AddressTableModel::DUPLICATE_ADDRESS);
        QCOMPARE(table()->labelOfAddress(foreign), QString("friend"));
        // The address is valid and new here, so the unknown type is the sole reason for the empty
        // result.
        QCOMPARE(table()->addAddressEntry("X", "other", ForeignAddress()), QString());
    }

    void addressTableRows()
    {
        QCOMPARE(table()->headerData(AddressTableModel::Label, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QString("Label"));
        QCOMPARE(table()->headerData(AddressTableModel::Address, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QString("Address"));

        // The new row is found only through the table, so the notice has to be delivered before
        // the lookup.
        const QString bare = table()->addAddressEntry(AddressTableModel::Receive, "", "");
        DeliverNotices();
        const int bareRow = table()->findAddressRow(bare);
        QVERIFY(bareRow >= 0);
        QCOMPARE(table()->data(table()->index(bareRow, 0), Qt::DisplayRole).toString(), QString("(no label)"));
        // The placeholder is for display; an editor opened on the row gets the real, empty label.
        QCOMPARE(table()->data(table()->index(bareRow, 0), Qt::EditRole).toString(), QString());
        QCOMPARE(table()->data(table()->index(bareRow, 0), AddressTableModel::TypeRole).toString(),
                 AddressTableModel::Receive);
        // Address lookup is case sensitive. The conditional picks whichever spelling differs from
        // the real address, so the search cannot match by chance.
        QCOMPARE(table()->findAddressRow(bare.toLower() == bare ? bare.toUpper() : bare.toLower()), -1);

        // A refund entry is in the book, but on neither address page.
        const QString refund = ForeignAddress();
        QVERIFY(pwalletMain->SetAddressBookEntry(CBase58Address(refund.toStdString()).GetDestination(), "r", "refund"));
        DeliverNotices();
        const int refundRow = table()->findAddressRow(refund);
        QVERIFY(refundRow >= 0);
        // An invalid type keeps the row out of both pages, and the flags checked next lack the
        // editable bit. modelCheckerOverManyChanges meets this row again and skips it for that
        // reason.
        QVERIFY(!table()->data(table()->index(refundRow, 0), AddressTableModel::TypeRole).isValid());
        QCOMPARE(table()->flags(table()->index(refundRow, 0)), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        // Receiving rows cannot be deleted, even though the row and the count are valid.
        QVERIFY(!table()->removeRows(table()->findAddressRow(bare), 1));

        // A label set from outside reaches the row through the queued notice.
        QSignalSpy changed(table(), &QAbstractItemModel::dataChanged);
        int status = -1;
        // The exit status is what proves success here, so the command is called directly and its
        // output ignored.
        node.cli({"setaccount", bare, "new"}, &status);
        QCOMPARE(status, 0);
        DeliverNotices();
        QVERIFY(!changed.isEmpty());
        QCOMPARE(table()->data(table()->index(table()->findAddressRow(bare), 0), Qt::DisplayRole).toString(),
                 QString("new"));

        const QModelIndex label = table()->index(table()->findAddressRow(bare), AddressTableModel::Label);
        // Writing the label the row already has is refused and reported as NO_CHANGES, not treated
        // as a successful edit.
        QVERIFY(!table()->setData(label, "new", Qt::EditRole));
        QCOMPARE(table()->getEditStatus(), AddressTableModel::NO_CHANGES);
        QVERIFY(table()->setData(label, "edited", Qt::EditRole));
        // Read back through a command with no notices delivered in between, so the edit must have
        // reached the wallet before setData returned.
        QCOMPARE(run({"getaccount", bare}), QString("edited"));

        // The address of a receiving row is the wallet's key: it stays.
        const QModelIndex address = table()->index(table()->findAddressRow(bare), AddressTableModel::Address);
        QVERIFY(!table()->setData(address, ForeignAddress(), Qt::EditRole));
        DeliverNotices();
        QVERIFY(table()->findAddressRow(bare) >= 0);
        QCOMPARE(run({"getaccount", bare}), QString("edited"));
    }

    void editingSendingRows()
    {
        const QString first = ForeignAddress();
        const QString second = ForeignAddress();
        QCOMPARE(table()->addAddressEntry(AddressTableModel::Send, "one", first), first);
        QCOMPARE(table()->addAddressEntry(AddressTableModel::Send, "two", second), second);
        DeliverNotices();
        // Finds the row anew on each call, because adding, moving or removing an address can shift
        // rows and leave a stored index pointing at another entry.
        const auto addressOf = [&](const QString& a) { return table()->index(table()->findAddressRow(a), 1); };

        struct Case {
            QString value;
            AddressTableModel::EditStatus status;
        };
        // Each refused value has its own status: text that is no address, the row's own address,
        // and the address of the other row. The row must survive all three, since every round
        // looks it up again by its old address.
        const Case refused[] = {{"nonsense", AddressTableModel::INVALID_ADDRESS},
                                {first, AddressTableModel::NO_CHANGES},
                                {second, AddressTableModel::DUPLICATE_ADDRESS}};
        for (const Case& c : refused) {
            QVERIFY(!table()->setData(addressOf(first), c.value, Qt::EditRole));
            QCOMPARE(table()->getEditStatus(), c.status);
        }
        const QString moved = ForeignAddress();
        // Changing the address replaces the entry: the old address disappears and the label "one"
        // follows to the new one.
        QVERIFY(table()->setData(addressOf(first), moved, Qt::EditRole));
        DeliverNotices();
        QCOMPARE(table()->findAddressRow(first), -1);
        QCOMPARE(table()->labelOfAddress(moved), QString("one"));
        // Label and address in one edit, as the edit dialog submits them: the new label moves too.
        const QString again = ForeignAddress();
        QVERIFY(table()->setData(table()->index(table()->findAddressRow(moved), 0), "renamed", Qt::EditRole));
        // Notices are not delivered between the two edits, so the address change has to carry
        // "renamed" along while the label's notice may still be queued.
        QVERIFY(table()->setData(addressOf(moved), again, Qt::EditRole));
        DeliverNotices();
        QCOMPARE(table()->findAddressRow(moved), -1);
        QCOMPARE(table()->labelOfAddress(again), QString("renamed"));

        // Removal works on one row at a time; a count of 2 is refused as a whole and the row is
        // still there for the next line.
        QVERIFY(!table()->removeRows(table()->findAddressRow(second), 2));
        QVERIFY(table()->removeRows(table()->findAddressRow(second), 1));
        DeliverNotices();
        QCOMPARE(table()->findAddressRow(second), -1);
        QCOMPARE(table()->labelOfAddress(second), QString());
    }

    // Calls updateEntry directly with notices that contradict the table: a new entry that is
    // already listed, and an update and a deletion of one that is not. Each must log its warning
    // and leave rows and labels alone.
    void inconsistentNoticesChangeNothing()
    {
        const QString listed = table()->index(0, AddressTableModel::Address).data().toString();
        const QString absent = ForeignAddress();
        struct Case {
            QString address;
            int status;
            const char* warning;
        };
        const Case cases[] = {
            {listed, CT_NEW, "AddressTablePriv::updateEntry: Warning: Got CT_NEW, but entry is already in model"},
            {absent, CT_UPDATED, "AddressTablePriv::updateEntry: Warning: Got CT_UPDATED, but entry is not in model"},
            {absent, CT_DELETED, "AddressTablePriv::updateEntry: Warning: Got CT_DELETED, but entry is not in model"},
        };
        for (const Case& c : cases) {
            const int rows = table()->rowCount();
            const QString label = table()->index(0, 0).data(Qt::EditRole).toString();
            // The spies are created anew in each round, so a signal from one case cannot be
            // counted against the next. Removals have no spy and would show in the row count.
            QSignalSpy inserted(table(), &QAbstractItemModel::rowsInserted);
            QSignalSpy changed(table(), &QAbstractItemModel::dataChanged);
            // Besides hiding the expected warning, this makes the test fail if the message is
            // never logged.
            QTest::ignoreMessage(QtWarningMsg, c.warning);
            table()->updateEntry(c.address, "changed", false, "send", c.status);
            QCOMPARE(table()->rowCount(), rows);
            QCOMPARE(table()->index(0, 0).data(Qt::EditRole).toString(), label);
            QVERIFY(inserted.isEmpty());
            QVERIFY(changed.isEmpty());
        }
    }

    // Stores requests under numeric ids next to other data of the same address, and checks that
    // reading returns just the requests.
    void receiveRequests()
    {
        const QString address = run({"getnewaddress"});
        QVERIFY(model->writeReceiveRequest(address.toStdString(), 1, "one"));
        QVERIFY(model->writeReceiveRequest(address.toStdString(), 22, "twenty-two"));
        const CTxDestination dest = CBase58Address(address.toStdString()).GetDestination();
        // These two keys are near misses, a bare "rr" without an id and a different prefix, so
        // neither "bare" nor "other" may appear in the results.
        QVERIFY(pwalletMain->StoreDestinationData(dest, "rr", "bare"));
        QVERIFY(pwalletMain->StoreDestinationData(dest, "rx5", "other"));

        const auto read = [&] {
            std::vector<std::string> requests;
            model->readReceiveRequests(requests);
            // Sorted so that the comparisons do not depend on the order in which the wallet
            // returns its data.
            std::sort(requests.begin(), requests.end());
            return requests;
        };
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments; the one-element list below needs none.
        QCOMPARE(read(), (std::vector<std::string>{"one", "twenty-two"}));
        // Writing empty text erases the request with that id. Repeating it returns false, as
        // nothing is left to erase.
        QVERIFY(model->writeReceiveRequest(address.toStdString(), 1, ""));
        QCOMPARE(read(), std::vector<std::string>{"twenty-two"});
        QVERIFY(!model->writeReceiveRequest(address.toStdString(), 1, ""));
        QVERIFY(!model->writeReceiveRequest("not an address", 3, "x"));
    }

    // Copies the live wallet file and starts a separate node on the copy, which must list the same
    // "shop" addresses as the original.
    void copiedWalletOpens()
    {
        // The process id keeps parallel runs apart, and the removal clears anything left by an
        // earlier process with the same id.
        const QString dir = QString(TEST_BUILD_DIR) + "/test-qt-nodes/copy." + QString::number(getpid());
        QDir(dir).removeRecursively();
        QVERIFY(QDir().mkpath(dir + "/regtest"));
        QVERIFY(model->copyWalletFile(dir + "/regtest/copied.dat"));
        {
            // The block closes the file, which flushes the setting to disk before the second node
            // starts and reads it.
            QFile conf(dir + "/vesk.conf");
            QVERIFY(conf.open(QIODevice::WriteOnly));
            conf.write("wallet=copied.dat\n");
        }
        const QString expected = run({"getaddressesbyaccount", "shop"});
        // A quote means that at least one address is listed. Otherwise two empty lists would
        // compare equal and prove nothing.
        QVERIFY(expected.contains('"'));
        {
            GuiTestPeer copy(0, dir);
            QVERIFY2(copy.start(), copy.error().c_str());
            int status = -1;
            QCOMPARE(copy.cli({"getaddressesbyaccount", "shop"}, &status), expected);
            QCOMPARE(status, 0);
            copy.cli({"stop"});
            // The node must be gone before its directory is removed, as it still uses the files
            // while shutting down.
            QVERIFY(copy.waitForExit());
        }
        QVERIFY(QDir(dir).removeRecursively());
    }

    // Drives the table through 200 additions, a round of label edits and 100 removals while Qt's
    // model tester watches the signals. Notices are delivered after each step so that every change
    // is checked on its own.
    void modelCheckerOverManyChanges()
    {
        QAbstractItemModelTester checker(table(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QStringList sending;
        for (int i = 0; i < 200; ++i) {
            // Odd numbers add sending entries and even ones receiving entries, 100 of each. Only
            // the sending addresses are remembered, because only those can be removed again.
            if (i % 2) {
                sending << table()->addAddressEntry(AddressTableModel::Send, QString("s%1").arg(i), ForeignAddress());
                QVERIFY(!sending.last().isEmpty());
            } else {
                QVERIFY(!table()->addAddressEntry(AddressTableModel::Receive, QString("r%1").arg(i), "").isEmpty());
            }
            DeliverNotices();
        }
        for (int row = 0; row < table()->rowCount(); row += 3) {
            // Rows that are not editable, such as the refund entry from addressTableRows, would
            // refuse the label and fail the check below.
            if (!(table()->flags(table()->index(row, 0)) & Qt::ItemIsEditable)) continue;
            QVERIFY(table()->setData(table()->index(row, 0), QString("relabel%1").arg(row), Qt::EditRole));
            DeliverNotices();
        }
        for (const QString& address : sending) {
            // Rows are looked up by address each time, since every removal shifts the ones after
            // it.
            QVERIFY(table()->removeRows(table()->findAddressRow(address), 1));
            DeliverNotices();
        }
        // The book is read directly, so the wallet lock is taken. The table must end with one row
        // per book entry, including those that neither address page shows.
        LockGuard<RecursiveMutex> lock(pwalletMain->cs_wallet);
        QCOMPARE(table()->rowCount(), int(pwalletMain->AddressBook().size()));
    }
};

VESK_QT_TEST(WalletModelNodeTests)

#include "walletmodel_node_tests.moc"

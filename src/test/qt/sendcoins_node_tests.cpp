/*
 * Drives the wallet's send page by keyboard and mouse against a running regtest node, and judges
 * the outcome by what a second node, the peer, holds in its mempool and balance. Qt Test runs the
 * slots in the order they are declared, and they share one chain, one wallet and one page, so
 * coins spent, sporks signed and blocks mined in one test are the starting state of the next.
 * Tests that type into the page begin with resetPage(), and those that make a payment mine it
 * before they end so that the peer's pool is empty again. Pressing Send can open a modal box
 * inside the click itself, so a BoxAnswerer has to exist before the click to close it from a
 * timer.
 */
#include <qt/wallet/addressbookpage.h>
#include <qt/models/addresstablemodel.h>
#include <qt/base/guiutil.h>
#include <qt/base/optionsmodel.h>
#include <qt/base/pelorinamountfield.h>
#include <qt/base/pelorinunits.h>
#include <qt/base/platformstyle.h>
#include <qt/payment/paymentrequestplus.h>
#include <qt/payment/paymentserver.h>
#include <qt/shell/pelorinapplication.h>
#include <qt/models/preparedtransaction.h>
#include <qt/base/qvalidatedlineedit.h>
#include <qt/wallet/sendcoinsdialog.h>
#include <qt/wallet/sendcoinsentry.h>
#include <qt/models/transactiontablemodel.h>
#include <qt/models/walletmodel.h>

#include <key/base58.h>
#include <primitives/moneystr.h>
#include <primitives/transaction.h>
#include <primitives/uint256.h>
#include <script/standard.h>
#include <util/strencodings.h>
#include <util/time.h>
#include <util/timedata.h>
#include <util/ui_interface.h>
#include <wallet/wallet.h>

#include <test/buildpaths.h>
#include <test/fixtures/ports.h>
#include <test/qt/guitestnode.h>
#include <test/qt/merchantpki.h>
#include <test/qt/qttest.h>
#include <test/qt/walletdialogs.h>
#include <test/qt/windowlanguage.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QSslConfiguration>
#include <QSignalSpy>
#include <QTableView>
#include <QToolButton>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <functional>
#include <memory>


namespace {

// Upper bound for one wait, two minutes. WaitFor polls a condition and ends as soon as it holds,
// so a long limit costs time only when a test is failing.
constexpr int WAIT_MS = 120000;
// Holds the generated certificates and keys, and later the request, the acknowledgement and the
// merchant server's log.
const QString PKI_DIR = QString(TEST_BUILD_DIR) + "/test-qt-payments-send";
// A macro and not a constant, because initTestCase() joins it to "-sporkkey=" by the compiler's
// concatenation of adjacent string literals.
#define REGTEST_SPORK_KEY "cVmmRa8UB6pvAwNN9eVXps15enbs4dd4euteBAmQcBNnWWKm4wTd"


/** Answers every modal box with the button of the given text, and keeps what each showed. */
struct BoxAnswerer {
    // What one box showed, copied before it is answered, since the box may be gone by the time the
    // test looks.
    struct Seen {
        QString title;
        QString text;
        QStringList buttons;
    };
    // One element for each box answered, in order. Tests compare its size to prove that exactly
    // one box, or none, was shown.
    QList<Seen> seen;
    // Compared with the whole button text, so it must match exactly. When no button matches, the
    // box is rejected instead of being left open.
    QString answer;
    /** Runs while a box is open, before it is answered. */
    std::function<void()> whileOpen;
    // Its callback captures this, so the object must stay where it was built. Destroying the
    // object stops the timer, and from then on nothing answers boxes.
    QTimer timer;
    explicit BoxAnswerer(const QString& answerIn) : answer(answerIn)
    {
        // A modal box runs its own event loop inside the click that opened it, so the test's next
        // statement is not reached until the box closes. The timer still fires in that nested loop
        // and is what closes it.
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // No box is open yet, or the active modal widget is of another kind: leave it alone
            // and look again at the next tick.
            if (!box) return;
            if (whileOpen) {
                // The callback may itself process events. With the timer running, a tick during it
                // would enter this handler again for the same box and record and answer it twice.
                timer.stop();
                whileOpen();
                timer.start(20);
            }
            Seen s{box->windowTitle(), box->text(), {}};
            QAbstractButton* chosen = nullptr;
            for (QAbstractButton* button : box->buttons()) {
                s.buttons << button->text();
                if (button->text() == answer) chosen = button;
            }
            // Recorded before the click, because the click closes the box and lets the code
            // waiting on it go on.
            seen << s;
            if (chosen) {
                chosen->click();
            } else {
                box->reject();
            }
        });
        // Every 20 ms: short enough that a box is answered almost at once.
        timer.start(20);
    }
};

} // namespace

/** The send page typed into on a regtest node whose wallet pays a peer. */
class SendCoinsNodeTests : public QObject
{
    Q_OBJECT

    // New-version payments are mined only past the protocol-v1 height: the fork-era chain.
    GuiTestNode node{"fork"};
    // Declared after node, so it is destroyed before it if a run ends without cleanupTestCase()
    // having reset it.
    std::unique_ptr<GuiTestPeer> peer;
    std::unique_ptr<PlatformStyle> platformStyle;
    // This model, the wallet model and the page are plain pointers, created in initTestCase() and
    // deleted in cleanupTestCase() in the reverse order of their dependence.
    OptionsModel* options = nullptr;
    WalletModel* walletModel = nullptr;
    SendCoinsDialog* page = nullptr;
    QString peerAddress;
    // The process-wide TLS defaults as they were before the test's own root was loaded, put back
    // at the end.
    QSslConfiguration sslBefore;

    QString peerCli(const QStringList& args) { return peer->cli(args); }

    // An index past the last row gives a null pointer, not an assertion, because value() returns a
    // default-constructed element when out of range.
    SendCoinsEntry* entry(int i) const { return page->entryList().value(i); }
    // This and the lookups below find a widget by its object name. Renaming the widget in the form
    // makes them return null, so the names here have to follow the form.
    static QValidatedLineEdit* payTo(SendCoinsEntry* e) { return e->findChild<QValidatedLineEdit*>("payTo"); }
    static PelorinAmountField* payAmount(SendCoinsEntry* e) { return e->findChild<PelorinAmountField*>("payAmount"); }
    static QCheckBox* lockBox(SendCoinsEntry* e) { return e->findChild<QCheckBox*>("lockedMonthCheckBox"); }
    QCheckBox* pageBox(const char* name) const { return page->findChild<QCheckBox*>(name); }

    // Sends real key events, so validators and change signals run as they do for a user. Keys add
    // to what a field already holds, so the row must be empty first. The amount goes to the spin
    // box inside the amount field, which is the widget that takes the keys.
    void type(SendCoinsEntry* e, const QString& address, const QString& amount)
    {
        QTest::keyClicks(payTo(e), address);
        QTest::keyClicks(payAmount(e)->findChild<QAbstractSpinBox*>(), amount);
    }

    // Clears the rows and also unchecks the two options by hand: they belong to the page and not
    // to a row, and an option left on by one test would change how the next test's payment is
    // made.
    void resetPage()
    {
        page->clear();
        pageBox("checkUseQuelmix")->setChecked(false);
        pageBox("checkUseZaplock")->setChecked(false);
    }

    // The call returns only after the send attempt is over, including any modal box it opened, so
    // results can be read right after it, provided a BoxAnswerer was there to close the box.
    void clickSend() { QTest::mouseClick(page->findChild<QPushButton*>("sendButton"), Qt::LeftButton); }

    /** Send pressed where the wallet refuses before any confirmation: the refusal is the wallet's
     *  one message, and the page adds no bare one. */
    QString refusalOfSend()
    {
        QSignalSpy modelMessages(walletModel, &WalletModel::message);
        QSignalSpy pageMessages(page, &SendCoinsDialog::message);
        // Cancel, so that a confirmation that should not have come does not also pay the peer and
        // upset the tests that follow.
        BoxAnswerer boxes("Cancel");
        clickSend();
        // Failures come back as text and not through a test macro. The caller compares the result
        // with the wording it expects, so the diagnosis then shows up in the comparison or fails
        // it.
        if (!boxes.seen.isEmpty()) return "a confirmation was asked: " + boxes.seen.first().text;
        if (modelMessages.count() != 1 || pageMessages.count() != 0) {
            return QString("%1 messages of the wallet, %2 of the page").arg(modelMessages.count()).arg(pageMessages.count());
        }
        // Argument 1 of the message signal is its text; argument 0, tested elsewhere as nothing
        // but skipped, precedes it.
        return modelMessages.at(0).at(1).toString();
    }

    // A name that is absent from the answer reads as 0, so waiting for a nonzero value also waits
    // for the spork to appear.
    qint64 peerSporkValue(const QString& name)
    {
        return qint64(QJsonDocument::fromJson(peerCli({"spork", "show"}).toUtf8()).object()[name].toDouble());
    }

    // The transaction ids in the peer's pool, not the node's own: a payment seen here has been
    // relayed over the network and accepted by another node.
    QJsonArray peerMempool() { return QJsonDocument::fromJson(peerCli({"getrawmempool"}).toUtf8()).array(); }

    CAmount peerBalance()
    {
        // The decimal text is parsed straight into whole zells, so balances compare exactly with
        // no floating point in between: "1.5" becomes 150000000. An answer that can't be parsed
        // gives -1, which no expected balance equals.
        int64_t zells = -1;
        if (!ParseFixedPoint(peerCli({"getbalance"}).toStdString(), 8, &zells)) return -1;
        return zells;
    }

    /** The recipients of every coinsSent, in order. */
    QList<SendCoinsRecipient> sentRecipients;

    /** The chain's change coin pays the node's wallet 450 coins. */
    void fundTheNode()
    {
        // Large enough for the instant-lock limit test, which sets the limit to 100 and needs a
        // balance above it.
        const CAmount paid = 450 * ZELLS_PER_COIN;
        const QString to = QString::fromStdString(node.call("getnewaddress").get_str());
        QVERIFY2(!node.payFromChainChange(to, paid).isEmpty(), node.error().c_str());
        // Instant-lock payments spend only coins six blocks deep.
        node.call("generate", RpcArgs({6}));
        // The wallet learns of the blocks asynchronously, so its balance is polled. On failure the
        // message tells apart coins still pending, coins still in the pool and coins that never
        // came.
        const bool funded = WaitFor([&] { return pwalletMain->GetAvailableBalance() >= paid; }, 30000);
        QVERIFY2(funded, qPrintable(QString("balance %1 pending %2 pool %3")
                                        .arg(pwalletMain->GetAvailableBalance())
                                        .arg(pwalletMain->GetPendingBalance())
                                        .arg(QString::fromStdString(node.call("getrawmempool").write()))));
    }

    /** A Zaplock payment that needs 102 inputs; throws a command's error. */
    void manyInputs()
    {
        // Raises the limit well above the 101.5 coins to be paid, since the previous test lowered
        // it to 100 and the payment would otherwise be refused before inputs are counted.
        QCOMPARE(QString::fromStdString(node.call("spork", RpcArgs({"SPORK_5_ZAPLOCK_MAX_VALUE", 1000})).get_str()),
                 QString("success"));
        QVERIFY(WaitFor([] { return WalletModel::zaplockValueLimit() == 1000; }, WAIT_MS));
        // 110 coins of one coin each, and every larger coin locked: a payment of 101.5 needs 102 of them.
        UniValue outputs(UniValue::VOBJ);
        // Each output needs an address of its own, because the object is keyed by address.
        for (int i = 0; i < 110; ++i) outputs.pushKV(node.call("getnewaddress").get_str(), 1.0);
        node.call("sendmany", RpcArgs({"", outputs}));
        // Six blocks make the new one-coin outputs old enough for Zaplock to spend.
        node.call("generate", RpcArgs({6}));
        const UniValue unspent = node.call("listunspent");
        std::vector<COutPoint> larger;
        for (size_t i = 0; i < unspent.size(); ++i) {
            // Whatever is not exactly one coin gets locked, so coin selection has only the 110
            // equal coins to draw on.
            if (ZellsOf(unspent[i]["amount"]) == ZELLS_PER_COIN) continue;
            larger.emplace_back(uint256S(unspent[i]["txid"].get_str()), unspent[i]["vout"].get_int());
            walletModel->lockCoin(larger.back());
        }

        resetPage();
        // 101 inputs bring 101 coins and fall short of 101.5; 102 bring enough, with about half a
        // coin over for the fee. That is above the threshold of 100 inputs, and still within the
        // 110 available.
        type(entry(0), peerAddress, "101.5");
        pageBox("checkUseZaplock")->setChecked(true);
        QSignalSpy modelMessages(walletModel, &WalletModel::message);
        BoxAnswerer boxes("Cancel");
        clickSend();
        // Unlocked before the comparisons, because a failing test macro returns at once and would
        // leave these coins unusable for the later tests.
        for (const COutPoint& out : larger) walletModel->unlockCoin(out);
        QCOMPARE(modelMessages.count(), 1);
        QCOMPARE(modelMessages.at(0).at(1).toString(),
                 QString("Used way too many inputs (>100) for this Zaplock transaction, fees could be huge."));
        QCOMPARE(modelMessages.at(0).at(2).toUInt(), unsigned(ClientNotifier::MSG_WARNING));
        // The warning does not stop the send: the confirmation follows.
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen.first().title, QString("Confirm send coins"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The instant-lock limit is a spork: signed here, so that the wallet can pay above it.
        // A merchant's certificates under a root of the test's own, trusted through the program's option.
        QVERIFY(MakeMerchantPki(PKI_DIR));
        // The certificates have to be written first, since the node is started with the path of
        // the root among its options. A literal and not a variable follows "-sporkkey=" here,
        // which is what lets the two join.
        QVERIFY2(node.start({"-sporkkey=" REGTEST_SPORK_KEY, "-rootcertificates=" + (PKI_DIR + "/ca.pem").toStdString()}),
                 node.error().c_str());
        // Saved before the root certificates are loaded, so that cleanupTestCase() can restore a
        // configuration without them.
        sslBefore = QSslConfiguration::defaultConfiguration();
        PaymentServer::LoadRootCAs();
        QVERIFY(pwalletMain);
        QVERIFY2(node.startChainPeer(peer), node.error().c_str());
        fundTheNode();
        // Payments wait until the node counts its chain as synced; the status is asked for again
        // until it says so.
        QVERIFY(WaitFor([&] { return node.call("mnsync", RpcArgs({"status"}))["IsBlockchainSynced"].get_bool(); },
                        WAIT_MS));
        peerAddress = peerCli({"getnewaddress"});
        QVERIFY(!peerAddress.isEmpty());

        // Lets signal arguments spelled CAmount travel through spies and queued connections, which
        // look types up by that name.
        qRegisterMetaType<CAmount>("CAmount");
        // Settings are stored outside the process and outlive a run. These two are dropped before
        // the options model and the page are built, so that an earlier run can't preset them.
        QSettings().remove("bUseMurmSend");
        QSettings().remove("bUseZaplox");
        platformStyle.reset(PlatformStyle::forPlatform("other"));
        options = new OptionsModel;
        // Written after the options model is constructed, so that this value stands over anything
        // the constructor may have stored under the same key.
        QSettings().setValue("digits", 8);
        walletModel = new WalletModel(platformStyle.get(), pwalletMain, options);
        page = new SendCoinsDialog(platformStyle.get());
        page->attachWalletModel(walletModel);
        page->resize(900, 560);
        page->show();
        QCOMPARE(page->entryList().size(), 1);
        // Collects recipients over the whole run. A test that counts them has to clear the list
        // first, as the later ones do.
        connect(walletModel, &WalletModel::coinsSent, this,
                [this](CWallet*, const SendCoinsRecipient& rcp, const QByteArray&) { sentRecipients << rcp; });
    }

    void cleanupTestCase()
    {
        // The page uses the wallet model, and the wallet model was built on the options, so they
        // go in that order, and all before the node whose wallet they look at is stopped.
        delete page;
        delete walletModel;
        delete options;
        // The peer is stopped before its data directory is removed further down, so nothing is
        // still writing there.
        peer.reset();
        node.stop();
        QDir(node.peerDataDir()).removeRecursively();
        // An empty store replaces the one with the test's root, and the line after it restores the
        // TLS defaults, so neither outlasts this class in the process.
        PaymentServer::LoadRootCAs(X509_STORE_new());
        QSslConfiguration::setDefaultConfiguration(sslBefore);
    }

    // First, while the funding coin is the only one and six blocks deep.
    void zaplockSendIsRelayedAsLockRequest()
    {
        resetPage();
        type(entry(0), peerAddress, "1");
        pageBox("checkUseZaplock")->setChecked(true);
        // The counter adds up since the connection was made, so only its growth shows that this
        // send was relayed as a lock request. Reaching the peer's pool alone would not tell it
        // from an ordinary payment.
        const qint64 before = peerReceived("zx");
        QSignalSpy pageMessages(page, &SendCoinsDialog::message);
        QSignalSpy modelMessages(walletModel, &WalletModel::message);
        BoxAnswerer boxes("Yes");
        clickSend();
        // A refusal shows no box, so the failure text here is the wallet's message, if it gave
        // one.
        QVERIFY2(boxes.seen.size() == 1, modelMessages.isEmpty() ? "no message" : qPrintable(modelMessages.at(0).at(1).toString()));
        QVERIFY(boxes.seen.first().text.contains("and Zaplock"));
        QVERIFY2(pageMessages.isEmpty(), pageMessages.isEmpty() ? "" : qPrintable(pageMessages.at(0).at(1).toString()));
        QVERIFY(WaitFor([&] { return peerReceived("zx") > before; }, WAIT_MS));
        QVERIFY(WaitFor([&] { return peerMempool().size() == 1; }, WAIT_MS));
        // Mining the payment empties the peer's pool, which the next tests take as their starting
        // point.
        node.call("generate", RpcArgs({1}));
        QVERIFY(WaitFor([&] { return peerMempool().isEmpty(); }, WAIT_MS));
    }

    // A spork change while the confirmation is open: the lock manager refuses what the pool would
    // take. The payment is not made, and pressing Send again pays once.
    void zaplockRefusedAfterTheConfirmationIsNotSent()
    {
        // The last payment's change is one block deep; a lock request needs five.
        node.call("generate", RpcArgs({4}));
        QVERIFY(WaitFor([&] { return peerMempool().isEmpty(); }, WAIT_MS));
        resetPage();
        // Balance, transaction count and the peer's balance are taken before the send. The first
        // two must be unchanged after the refusal, and the third must have grown by one payment at
        // the end.
        const CAmount balance = pwalletMain->GetAvailableBalance();
        const size_t nTxs = pwalletMain->WalletTxCount();
        const CAmount peerBefore = peerBalance();
        type(entry(0), peerAddress, "1");
        pageBox("checkUseZaplock")->setChecked(true);
        QSignalSpy pageMessages(page, &SendCoinsDialog::message);
        // Zero means the spork has not been changed yet; afterwards it holds the second of the
        // change.
        int64_t changedAt = 0;
        {
            // The block ends this answerer before the second send creates its own. Two alive
            // together would both poll for the same box, and this one would still carry the
            // callback.
            BoxAnswerer boxes("Yes");
            boxes.whileOpen = [&] {
                if (changedAt != 0) return;
                changedAt = GetAdjustedTime();
                // The payment of 1 coin was prepared under the higher limit. With the fee on top
                // its inputs must exceed 1, so the lock request fails at the commit although the
                // confirmation was already on screen.
                node.call("spork", RpcArgs({"SPORK_5_ZAPLOCK_MAX_VALUE", 1}));
            };
            clickSend();
            QCOMPARE(boxes.seen.size(), 1);
        }
        // Exactly one message, from the page this time: the wallet had accepted the payment when
        // it was prepared, so the refusal surfaces only when the send is carried out.
        QCOMPARE(pageMessages.count(), 1);
        QVERIFY2(pageMessages.at(0).at(1).toString().endsWith("(the instant-lock request was refused)"),
                 qPrintable(pageMessages.at(0).at(1).toString()));
        // An empty pool, the old balance and the old transaction count together show that the
        // refused payment was neither broadcast nor kept in the wallet, and that its coins are
        // free again.
        QCOMPARE(QString::fromStdString(node.call("getrawmempool").write()), QString("[]"));
        QCOMPARE(pwalletMain->GetAvailableBalance(), balance);
        QCOMPARE(pwalletMain->WalletTxCount(), nTxs);

        // The peer took the change over too; only a spork signed in a later second replaces it there.
        QVERIFY(WaitFor([&] { return GetAdjustedTime() > changedAt; }, WAIT_MS));
        QCOMPARE(QString::fromStdString(node.call("spork", RpcArgs({"SPORK_5_ZAPLOCK_MAX_VALUE", 1000})).get_str()),
                 QString("success"));
        // The node applies the new limit at once, but the peer has to receive it. Sending earlier
        // would have the peer judge the lock request by the limit of 1.
        QVERIFY(WaitFor([&] { return peerSporkValue("SPORK_5_ZAPLOCK_MAX_VALUE") == 1000; }, WAIT_MS));
        pageMessages.clear();
        {
            BoxAnswerer boxes("Yes");
            // Nothing is typed again: the refused send must have left the row and the Zaplock
            // option as they were, or this click would not ask for confirmation.
            clickSend();
            QCOMPARE(boxes.seen.size(), 1);
        }
        QVERIFY2(pageMessages.isEmpty(), pageMessages.isEmpty() ? "" : qPrintable(pageMessages.at(0).at(1).toString()));
        QVERIFY(WaitFor([&] { return peerMempool().size() == 1; }, WAIT_MS));
        QCOMPARE(node.call("getrawmempool").size(), size_t(1));
        node.call("generate", RpcArgs({1}));
        QVERIFY(WaitFor([&] { return peerMempool().isEmpty(); }, WAIT_MS));
        // Equality, not "at least": had the first attempt gone through as well, the peer would
        // hold two coins more.
        QVERIFY(WaitFor([&] { return peerBalance() == peerBefore + ZELLS_PER_COIN; }, WAIT_MS));
    }

    void paysThePeerAfterTheConfirmation()
    {
        resetPage();
        const CAmount before = peerBalance();
        type(entry(0), peerAddress, "1.5");
        // Earlier tests have sent payments too, so the list is emptied to make the count below
        // speak of this send only.
        sentRecipients.clear();
        BoxAnswerer boxes("Yes");
        clickSend();
        QCOMPARE(boxes.seen.size(), 1);
        const BoxAnswerer::Seen& box = boxes.seen.first();
        QCOMPARE(box.title, QString("Confirm send coins"));
        QCOMPARE(box.buttons, QStringList({"Yes", "Cancel"}));
        // Only the opening of the text is compared as a whole, because the fee and the size that
        // follow depend on the inputs chosen. Those parts are checked by fragments.
        const QString firstLine = "Are you sure you want to send?<br /><br /><b><span style='white-space: nowrap;'>"
                                  "1.50000000 tVESK</span></b> using <b>any available funds (not anonymous)</b> to "
                                  "<span style='font-family: monospace;'>" +
                                  peerAddress + "</span><hr />";
        QVERIFY2(box.text.startsWith(firstLine), qPrintable(box.text));
        QVERIFY(box.text.contains("are added as transaction fee"));
        QVERIFY(box.text.contains(" kB)"));
        QVERIFY(box.text.contains("Total Amount = <b>"));
        QVERIFY(box.text.contains("<b>(1 of 1 entries displayed)</b>"));
        QVERIFY(box.text.contains(peerAddress));
        QCOMPARE(sentRecipients.size(), 1);
        // 1.5 coins at 100000000 zells each, which shows the typed decimal reached the wallet
        // without rounding.
        QCOMPARE(sentRecipients.first().amount, CAmount(150000000));

        QVERIFY(WaitFor([&] { return peerMempool().size() == 1; }, WAIT_MS));
        // A successful send leaves one empty row.
        QCOMPARE(page->entryList().size(), 1);
        QVERIFY(entry(0)->isPayToEmpty());

        node.call("generate", RpcArgs({1}));
        // A shorter wait than elsewhere, with the heights, pools and balances of both nodes in the
        // failure text, which tells a block that never arrived from a payment that was not mined.
        const bool paid = WaitFor([&] { return peerBalance() == before + 150000000; }, 20000);
        QVERIFY2(paid, qPrintable(QString("peer height %1 node height %2 peer pool %3 node pool %4 balance %5 before %6")
                                      .arg(peerCli({"getblockcount"}))
                                      .arg(QString::fromStdString(node.call("getblockcount").write()))
                                      .arg(peerCli({"getrawmempool"}))
                                      .arg(QString::fromStdString(node.call("getrawmempool").write()))
                                      .arg(peerBalance()).arg(before)));
    }

    void lockedSendCarriesItsUnlockHeight()
    {
        resetPage();
        type(entry(0), peerAddress, "2");
        // A click and not setChecked(), so that handlers of the clicked signal run too. The next
        // line relies on six months being the choice that a fresh lock starts with.
        lockBox(entry(0))->click();
        QCOMPARE(entry(0)->readRecipient(false).lockedMonth, 6);
        // Read before the send and before any new block, since the unlock height is counted from
        // here. At height 200 the expected value is 200 + 6 * 17280 + 1 = 103881.
        const int height = node.call("getblockcount").get_int();
        BoxAnswerer boxes("Yes");
        clickSend();
        QCOMPARE(boxes.seen.size(), 1);
        QVERIFY2(boxes.seen.first().text.contains("locked for 6 month(s)"), qPrintable(boxes.seen.first().text));
        QVERIFY(WaitFor([&] { return peerMempool().size() == 1; }, WAIT_MS));
        const QString txid = peerMempool().at(0).toString();
        const QJsonObject tx = QJsonDocument::fromJson(peerCli({"getrawtransaction", txid, "1"}).toUtf8()).object();
        // The payment and the change can stand in either order, so the output is found by the
        // peer's address; -1 means not found.
        int paying = -1;
        const QJsonArray outputs = tx["vout"].toArray();
        for (int n = 0; n < outputs.size(); ++n) {
            if (outputs[n].toObject()["scriptPubKey"].toObject()["addresses"].toArray().contains(peerAddress)) paying = n;
        }
        QVERIFY(paying >= 0);
        // Asked while the transaction is still unmined, so the unlock height is read from the
        // peer's view of its pool.
        const QJsonObject out =
            QJsonDocument::fromJson(peerCli({"gettxout", txid, QString::number(paying)}).toUtf8()).object();
        // Six months of 17,280 blocks after the height the payment was made at.
        QCOMPARE(qint64(out["unlockedHeight"].toDouble()), qint64(height) + 6 * 17280 + 1);
        node.call("generate", RpcArgs({1}));
        QVERIFY(WaitFor([&] { return peerMempool().isEmpty(); }, WAIT_MS));
    }

    void refusesBadInputAndKeepsWhatWasTyped_data()
    {
        // Addresses and amounts are parallel lists, one element for each row of the form, and must
        // be of equal length. An empty message means that the page emits none and only marks the
        // field.
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<QStringList>("amounts");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("payToRed");
        // "peer" stands for the peer's address, "all" for the whole spendable balance.
        QTest::newRow("empty address") << QStringList{""} << QStringList{"1"} << QString() << true;
        QTest::newRow("invalid address") << QStringList{"yNotAnAddress"} << QStringList{"1"} << QString() << true;
        QTest::newRow("above the balance") << QStringList{"peer"} << QStringList{"99999999"}
                                           << "The amount exceeds your balance." << false;
        // The amount equals the balance, so it passes the test against the balance alone and fails
        // only once the fee is added. The row above it fails already on the amount.
        QTest::newRow("the fee above it") << QStringList{"peer"} << QStringList{"all"}
                                          << "The total exceeds your balance when the" << false;
        QTest::newRow("one address twice") << QStringList{"peer", "peer"} << QStringList{"1", "2"}
                                           << "Duplicate address found: addresses should only be used once each."
                                           << false;
    }

    void refusesBadInputAndKeepsWhatWasTyped()
    {
        QFETCH(QStringList, addresses);
        QFETCH(QStringList, amounts);
        QFETCH(QString, message);
        QFETCH(bool, payToRed);
        resetPage();
        // Taken when the test runs, not in the data function, because the balance depends on the
        // payments made before.
        const QString all = CoinsText(walletModel->getBalance());
        for (int i = 0; i < addresses.size(); ++i) {
            SendCoinsEntry* e = i == 0 ? entry(0) : page->addEntry();
            type(e, addresses[i] == "peer" ? peerAddress : addresses[i], amounts[i] == "all" ? all : amounts[i]);
        }
        // The fields are read back after typing, instead of using the test data, because a field
        // may reformat what was typed. What matters is that Send changes nothing in them.
        QStringList typedAddresses, typedAmounts;
        for (SendCoinsEntry* e : page->entryList()) {
            typedAddresses << payTo(e)->text();
            typedAmounts << payAmount(e)->amountText();
        }
        QSignalSpy messages(page, &SendCoinsDialog::message);
        BoxAnswerer boxes("Cancel");
        clickSend();
        // The refusal must come before the confirmation stage, so no box is allowed in any of
        // these cases.
        QVERIFY(boxes.seen.isEmpty());
        if (message.isEmpty()) {
            QCOMPARE(messages.count(), 0);
        } else {
            QCOMPARE(messages.count(), 1);
            QVERIFY2(messages.at(0).at(1).toString().startsWith(message), qPrintable(messages.at(0).at(1).toString()));
        }
        // Only the first row is looked at. For a duplicate address or a sum too high the address
        // itself is fine and must not be marked.
        QCOMPARE(!payTo(entry(0))->isValid(), payToRed);
        QStringList afterAddresses, afterAmounts;
        for (SendCoinsEntry* e : page->entryList()) {
            afterAddresses << payTo(e)->text();
            afterAmounts << payAmount(e)->amountText();
        }
        QCOMPARE(afterAddresses, typedAddresses);
        QCOMPARE(afterAmounts, typedAmounts);
        QVERIFY(peerMempool().isEmpty());
    }

    void lockedEntryExcludesTheOptions_data()
    {
        // The value is the object name of the page's checkbox, which pageBox() looks up.
        QTest::addColumn<QString>("option");
        QTest::newRow("Quelmix") << "checkUseQuelmix";
        QTest::newRow("Zaplock") << "checkUseZaplock";
    }

    void lockedEntryExcludesTheOptions()
    {
        QFETCH(QString, option);
        resetPage();
        type(entry(0), peerAddress, "1");
        lockBox(entry(0))->click();
        QVERIFY(lockBox(entry(0))->isChecked());
        // Set after the row is locked, so both choices stand when Send is pressed; the conflict is
        // reported then.
        pageBox(qPrintable(option))->setChecked(true);
        QSignalSpy messages(page, &SendCoinsDialog::message);
        BoxAnswerer boxes("Yes");
        clickSend();
        // One box in all. Its "Yes" merely dismisses the notice; if the send went on from there, a
        // confirmation would follow and be counted as a second box.
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen.first().title, QString("Vesk Core"));
        QCOMPARE(boxes.seen.first().text, QString("Can not use Quelmix or Zaplock if you create locked transaction"));
        QCOMPARE(boxes.seen.first().buttons, QStringList{"Yes"});
        QCOMPARE(messages.count(), 0);
        QCOMPARE(payTo(entry(0))->text(), peerAddress);
        QVERIFY(peerMempool().isEmpty());
    }

    void twelveRecipientsShowTenLines()
    {
        resetPage();
        for (int i = 0; i < 12; ++i) {
            SendCoinsEntry* e = i == 0 ? entry(0) : page->addEntry();
            // A new address for every row, since one used twice would be refused as a duplicate.
            // The twelve amounts add up to 1.2 coins.
            type(e, peerCli({"getnewaddress"}), "0.1");
        }
        BoxAnswerer boxes("Cancel");
        clickSend();
        QCOMPARE(boxes.seen.size(), 1);
        const QString text = boxes.seen.first().text;
        QVERIFY(text.contains("<b>(10 of 12 entries displayed)</b>"));
        // Counts the lines themselves, so the "10 of 12" note is checked against what is really
        // listed.
        QCOMPARE(text.count(" to <span style='font-family: monospace;'>"), 10);
        // Cancel sends nothing and keeps the form.
        QCOMPARE(page->entryList().size(), 12);
        QVERIFY(peerMempool().isEmpty());
    }

    /** Bytes the peer received in messages of that command. */
    qint64 peerReceived(const QString& command)
    {
        const QJsonArray peers = QJsonDocument::fromJson(peerCli({"getpeerinfo"}).toUtf8()).array();
        qint64 bytes = 0;
        // Added up over the peer's connections. A command not received yet has no key and counts
        // as 0, so the sum can be taken before the first such message.
        for (const QJsonValue& p : peers) bytes += qint64(p.toObject()["bytesrecv_per_msg"].toObject()[command].toDouble());
        return bytes;
    }

    // A Zaplock send that only the coins too young for it would cover: the refusal, in the user's
    // language, says how much can pay with Zaplock and why the rest cannot, in the network's unit,
    // where the command's answer keeps its English wording and the coin's name.
    void zaplockShortOfOldCoinsSaysWhy_data()
    {
        // In each text %1 is the amount old enough to pay and %2 the amount that is not.
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("text");
        QTest::newRow("en") << "en"
                            << "Insufficient funds. %1 of the balance can pay with Zaplock; %2 cannot yet: Zaplock spends "
                               "only outputs with at least 6 confirmations.";
        QTest::newRow("zh_CN") << "zh_CN"
                               << "资金不足。 余额中有 %1 可用于 Zaplock 支付；%2 暂时不能：Zaplock 只花费至少有 6 个确认的输出。";
        QTest::newRow("zh_TW") << "zh_TW"
                               << "資金不足。 餘額中有 %1 可用於 Zaplock 支付；%2 暫時不能：Zaplock 只花費至少有 6 個確認的輸出。";
    }

    void zaplockShortOfOldCoinsSaysWhy()
    {
        QFETCH(QString, lang);
        QFETCH(QString, text);
        // Two old coins, then a payment to the wallet itself: the one it spends comes back young.
        node.call("sendtoaddress", RpcArgs({node.call("getnewaddress").get_str(), 100}));
        // Six blocks make the 100 coins and the change of that payment old enough for Zaplock.
        node.call("generate", RpcArgs({6}));
        QVERIFY(WaitFor([&] { return peerMempool().isEmpty(); }, WAIT_MS));
        // Left unmined on purpose: the coin it spends comes back as a payment of 1 and its change,
        // both without confirmations.
        node.call("sendtoaddress", RpcArgs({node.call("getnewaddress").get_str(), 1}));
        CAmount old = 0, young = 0;
        // A minimum of 0 confirmations, because the young coins are exactly those the default
        // listing would leave out.
        const UniValue unspent = node.call("listunspent", RpcArgs({0}));
        for (size_t i = 0; i < unspent.size(); ++i) {
            int64_t zells = 0;
            QVERIFY(ParseFixedPoint(unspent[i]["amount"].getValStr(), 8, &zells));
            (unspent[i]["confirmations"].get_int() >= 6 ? old : young) += zells;
        }
        // More than one coin has to be young, which shows that the change of the last payment was
        // counted and not just the 1 coin paid.
        QVERIFY2(old > 0 && young > ZELLS_PER_COIN, qPrintable(QString("old %1 young %2").arg(old).arg(young)));
        resetPage();
        // Above what is old, yet below the whole balance. With 350 old and 100 young it asks for
        // 400: the wallet has the money, but Zaplock can't use enough of it.
        type(entry(0), peerAddress, CoinsText(old + young / 2));
        pageBox("checkUseZaplock")->setChecked(true);

        QString refusal;
        {
            // The language lasts until this block ends. The refusal is made inside it and compared
            // outside, and the command further down runs with the usual language back.
            const WindowLanguage language(lang);
            refusal = refusalOfSend();
            // A box with the refusal, to look at.
            QMessageBox box(QMessageBox::Critical, "Send Coins", refusal, QMessageBox::Ok, page);
            const QString dir = QCoreApplication::applicationDirPath() + "/../gui-screens";
            QDir().mkpath(dir);
            box.show();
            QVERIFY(box.grab().save(dir + "/send-zaplock-young-" + lang + ".png"));
        }
        const int unit = options->displayUnit();
        QCOMPARE(PelorinUnits::name(unit), QString("tVESK"));
        // Both amounts are filled in by one arg() call, which replaces %1 and %2 together, so text
        // inserted for one is not searched for the other.
        QCOMPARE(refusal, text.arg(PelorinUnits::formatWithUnit(unit, old), PelorinUnits::formatWithUnit(unit, young)));
        // The command's answer is unchanged by the window's language and unit.
        try {
            // A command's error arrives as a thrown UniValue, so returning normally is the failure
            // here.
            node.call("zaplocktoaddress", RpcArgs({peerAddress.toStdString(), FormatCoinAmount(old + young / 2)}));
            QFAIL("the command paid with coins too young for Zaplock");
        } catch (const UniValue& error) {
            QCOMPARE(QString::fromStdString(error["message"].get_str()),
                     QString("Insufficient funds. %1 VESK of the balance can pay with Zaplock; %2 VESK cannot yet: Zaplock "
                             "spends only outputs with at least 6 confirmations.")
                         .arg(QString::fromStdString(FormatCoinAmount(old)), QString::fromStdString(FormatCoinAmount(young))));
        }
        // Mines the payment to the wallet itself, so that the next language starts with an empty
        // pool.
        node.call("generate", RpcArgs({1}));
        QVERIFY(WaitFor([&] { return peerMempool().isEmpty(); }, WAIT_MS));
    }

    void zaplockRefusesAboveItsLimit()
    {
        // The wallet holds less than the default limit.
        QCOMPARE(QString::fromStdString(node.call("spork", RpcArgs({"SPORK_5_ZAPLOCK_MAX_VALUE", 100})).get_str()),
                 QString("success"));
        // Read without a wait, as the node that signs the spork has it in force when the command
        // returns.
        QCOMPARE(WalletModel::zaplockValueLimit(), CAmount(100));
        resetPage();
        // The limit is in whole coins and amounts are in zells: 100 becomes 10000000000. One zell
        // more, typed as 100.00000001, is the smallest amount above it.
        const CAmount limit = WalletModel::zaplockValueLimit() * ZELLS_PER_COIN;
        QVERIFY2(walletModel->getBalance() > limit + 1, "the wallet holds less than the instant-lock limit");
        type(entry(0), peerAddress, CoinsText(limit + 1));
        pageBox("checkUseZaplock")->setChecked(true);
        QVERIFY(refusalOfSend().startsWith(
            "Zaplock doesn't support sending high values of transaction inputs yet. Values of transaction inputs are "
            "currently limited to 100 tVESK."));
    }

    void zaplockWarnsOfManyInputsAndGoesOn()
    {
        // The helper runs many commands, and any of them may throw a UniValue. Caught here, the
        // error's own text becomes the failure message.
        try {
            manyInputs();
        } catch (const UniValue& error) {
            QFAIL(error.write().c_str());
        }
    }

    // The row's address-book button picks a sending address from the book into the row.
    void addressBookButtonFillsTheRow()
    {
        resetPage();
        AddressTableModel* book = walletModel->getAddressTableModel();
        // The book may hold the address already, and then the entry is left as it is. The label is
        // later compared with what the book says, not with "peer B".
        if (book->findAddressRow(peerAddress) < 0)
            QVERIFY(!book->addAddressEntry(AddressTableModel::Send, "peer B", peerAddress).isEmpty());
        ModalScript script;
        QString title;
        // Queued before the button is clicked, since the chooser is modal and runs inside that
        // click. Returning false tells the script that this window was not the expected one.
        script.then([&](QWidget* modal) {
            auto* chooser = qobject_cast<AddressBookPage*>(modal);
            if (!chooser) return false;
            title = chooser->windowTitle();
            auto* table = Find<QTableView>(*chooser, "tableView");
            // The row is found by its address in the model the table shows. That model may order
            // rows differently from the address table, so a row number taken from the book would
            // not do here.
            for (int row = 0; row < table->model()->rowCount(); ++row) {
                if (table->model()->index(row, AddressTableModel::Address).data().toString() == peerAddress)
                    table->selectRow(row);
            }
            ModalScript::click(Find<QPushButton>(*chooser, "closeButton"));
            return true;
        });
        Find<QToolButton>(*entry(0), "addressBookButton")->click();
        // Finished and with nothing unexpected: the chooser opened, was answered, and no other
        // window came up.
        QVERIFY(script.finished());
        QVERIFY(script.unexpected.isEmpty());
        QCOMPARE(title, QString("Choose the address to send coins to"));
        QCOMPARE(payTo(entry(0))->text(), peerAddress);
        QCOMPARE(entry(0)->findChild<QLineEdit*>("addAsLabel")->text(), book->labelOfAddress(peerAddress));
        // A pasted label longer than 60 bytes of UTF-8 is cut at a whole character.
        QLineEdit* label = entry(0)->findChild<QLineEdit*>("addAsLabel");
        // Each of these characters takes three bytes in UTF-8. Of the 25 inserted, 75 bytes, the
        // first 20 fill the 60 bytes exactly.
        label->clear();
        label->insert(QString(25, QChar(0x4e2d)));
        QCOMPARE(label->text(), QString(20, QChar(0x4e2d)));
        // The memo keeps to its 500 bytes the same way: 166 ideographs of three bytes.
        QLineEdit* memo = entry(0)->findChild<QLineEdit*>("memoLineEdit");
        // Here the limit does not fall on a character: 166 take 498 bytes and one more would make
        // 501, so two bytes stay unused instead of a character being split.
        memo->insert(QString(300, QChar(0x4e2d)));
        QCOMPARE(memo->text(), QString(166, QChar(0x4e2d)));
        resetPage();
    }

    void uriPaymentIntoALockedEntrySendsUnlocked()
    {
        resetPage();
        // The row is locked but otherwise empty, so the request takes it over instead of adding a
        // second row; the count of rows below checks that.
        lockBox(entry(0))->click();
        QVERIFY(lockBox(entry(0))->isChecked());
        SendCoinsRecipient uri;
        uri.address = peerAddress;
        uri.amount = ZELLS_PER_COIN;
        uri.assetName = "VESK";
        QVERIFY(page->acceptPaymentRequest(uri));
        QCOMPARE(page->entryList().size(), 1);
        // A payment request carries no lock of its own, so the month chosen by hand must not cling
        // to it. The sent recipient is checked for it again after the send.
        QVERIFY(!lockBox(entry(0))->isChecked());
        sentRecipients.clear();
        BoxAnswerer boxes("Yes");
        clickSend();
        QCOMPARE(boxes.seen.size(), 1);
        QVERIFY(!boxes.seen.first().text.contains("month"));
        QCOMPARE(sentRecipients.size(), 1);
        QCOMPARE(sentRecipients.first().lockedMonth, 0);
        QVERIFY(WaitFor([&] { return peerMempool().size() == 1; }, WAIT_MS));
        node.call("generate", RpcArgs({1}));
        QVERIFY(WaitFor([&] { return peerMempool().isEmpty(); }, WAIT_MS));
    }

    void modelRefusesWhatTheRowsLetThrough_data()
    {
        QTest::addColumn<qint64>("amount");
        // The status is carried as an int, so the enum need not be registered as a meta type for
        // the data table.
        QTest::addColumn<int>("status");
        QTest::newRow("zero") << qint64(0) << int(WalletModel::InvalidAmount);
        QTest::newRow("negative") << qint64(-5) << int(WalletModel::InvalidAmount);
    }

    void modelRefusesWhatTheRowsLetThrough()
    {
        QFETCH(qint64, amount);
        QFETCH(int, status);
        SendCoinsRecipient rcp;
        rcp.address = peerAddress;
        rcp.amount = amount;
        // Goes straight to the model, past the form's own checks, so the model has to turn the
        // amount down by itself.
        PreparedTransaction transaction({rcp});
        QCOMPARE(int(walletModel->prepareTransaction(transaction, nullptr, false, "VESK")), status);
    }

    void requestExpiredByTheCommitIsNotSent()
    {
        // A merchant's request, prepared while it was good, has run out when the user says yes.
        const QString to = peerCli({"getnewaddress"});
        const CScript script = BuildScriptForDestination(CBase58Address(to.toStdString()).GetDestination());
        // One reading of the clock serves as the base of all times: the request runs out at now +
        // 60 and the commit happens at now + 120, so the test needs no real waiting.
        const int64_t now = GetTime();
        payments::PaymentDetails details;
        details.set_network("regtest");
        details.set_time(now);
        details.set_expires(now + 60);
        payments::Output* out = details.add_outputs();
        out->set_amount(ZELLS_PER_COIN);
        out->set_script(std::string(script.begin(), script.end()));
        payments::PaymentRequest request;
        request.set_serialized_payment_details(details.SerializeAsString());
        const std::string bytes = request.SerializeAsString();
        SendCoinsRecipient rcp;
        // Serialized and parsed back, so the recipient holds the request as it would after being
        // received.
        QVERIFY(rcp.paymentRequest.parse(QByteArray(bytes.data(), static_cast<int>(bytes.size()))));
        rcp.address = to;
        rcp.amount = ZELLS_PER_COIN;
        PreparedTransaction transaction({rcp});
        // Must succeed, so that the refusal further down can only come from the time that passed
        // between preparing and sending.
        QCOMPARE(walletModel->prepareTransaction(transaction, nullptr, false, "VESK"), WalletModel::OK);
        const QString txid = QString::fromStdString(transaction.walletTransaction().GetHash().ToString());
        // The request pays the script it names.
        bool paysTheScript = false;
        for (const CTxOut& o : transaction.walletTransaction().tx.vout)
            paysTheScript |= o.scriptPubKey == script && o.nValue == ZELLS_PER_COIN;
        QVERIFY(paysTheScript);
        node.call("setmocktime", RpcArgs({now + 120}));
        const WalletModel::SendCoinsStatus sent = walletModel->sendCoins(transaction);
        // The clock is set back before the status is compared. A failing comparison returns at
        // once and would leave the mocked time in force for the remaining tests.
        node.call("setmocktime", RpcArgs({0}));
        QCOMPARE(sent, WalletModel::PaymentRequestExpired);
        QVERIFY(!QString::fromStdString(node.call("getrawmempool").write()).contains(txid));
        // The wallet's transaction map is read directly, so its mutex is held for the lookup.
        LockGuard<RecursiveMutex> lock(pwalletMain->cs_wallet);
        QVERIFY(!pwalletMain->LookupWalletTx(transaction.walletTransaction().GetHash()));
    }

    // A merchant's verified request, opened as the program opens a file from its picker and paid
    // through the page: the payment with the sent transaction goes to the request's payment URL, and
    // the merchant's memo comes back.
    void verifiedRequestPaymentIsPosted()
    {
        const KeyPtr key = LoadKey(PKI_DIR + "/merchant.key");
        const QByteArray certificate = ReadAll(PKI_DIR + "/merchant.der");
        QVERIFY(key && !certificate.isEmpty());
        // The port must be known before the request is built, as it is part of the payment URL
        // that gets signed.
        const QString port = QString::number(ReserveLoopbackPort());
        const QString to = peerCli({"getnewaddress"});
        const CScript script = BuildScriptForDestination(CBase58Address(to.toStdString()).GetDestination());
        payments::PaymentDetails details;
        details.set_network("regtest");
        details.set_time(GetTime());
        details.set_expires(GetTime() + 3600);
        payments::Output* out = details.add_outputs();
        out->set_amount(2 * ZELLS_PER_COIN);
        out->set_script(std::string(script.begin(), script.end()));
        // Where the wallet posts the payment. The merchant data set next has to come back
        // unchanged in that message.
        details.set_payment_url(("https://127.0.0.1:" + port + "/pay").toStdString());
        details.set_merchant_data("order-17");
        const QString requestFile = PKI_DIR + "/request.bin";
        // Signed with the merchant's key, whose certificate leads to the root given to the node at
        // start; that is what lets the page name the merchant.
        QVERIFY(WriteAll(requestFile, Bytes(Request(details, Signing::Signed, key.get(), certificate))));
        payments::PaymentACK ack;
        ack.mutable_payment()->set_merchant_data("order-17");
        ack.set_memo("Received");
        QVERIFY(WriteAll(PKI_DIR + "/ack.bin", Bytes(ack.SerializeAsString())));
        const QString log = PKI_DIR + "/server.log";
        // Both are leftovers of an earlier run. The log is later expected to hold one single line,
        // and an old payment file could be taken for the new one.
        QFile::remove(log);
        QFile::remove(log + ".payment");
        QProcess merchant;
        merchant.start("python3", {QString(TEST_SOURCE_DIR) + "/test/gui/payment_request_server.py", "--port", port, "--cert",
                                   PKI_DIR + "/merchant.pem", "--key", PKI_DIR + "/merchant.key", "--request", requestFile,
                                   "--ack", PKI_DIR + "/ack.bin", "--log", log});
        // Runs on every way out, including the early return of a failing macro, so the server does
        // not outlive the test. Declared after the process, it runs before the process object is
        // destroyed.
        const auto stop = qScopeGuard([&] {
            merchant.kill();
            merchant.waitForFinished(10000);
        });
        // The server prints READY when it can take connections. Without this wait the payment
        // could be posted before anyone listens.
        QVERIFY(merchant.waitForReadyRead(30000));
        QCOMPARE(merchant.readLine().trimmed(), QByteArray("READY"));

        PaymentServer server(nullptr, false);
        server.setOptionsModel(options);
        // Connected before the request is opened, as is the page's slot below, so that neither the
        // request nor the acknowledgement is emitted with no one to receive it.
        ConnectPaymentAcks(&server, walletModel);
        connect(&server, &PaymentServer::receivedPaymentRequest, page, &SendCoinsDialog::acceptPaymentRequest);
        server.uiReady();
        resetPage();
        const QUrl url = QUrl::fromLocalFile(requestFile);
        // Has to come before the request is handled: the file is named by a URI here, and this
        // call registers the URL in the way the program does for a file chosen in its picker.
        PaymentServer::permitRequestFile(url);
        // Percent-encoded so that the colons, slashes or other special characters of the inner URL
        // stay inside the one parameter r.
        server.handleURIOrFile("vesk:?r=" + QString::fromLatin1(QUrl::toPercentEncoding(url.toString())));
        // Polls while events are processed, until the row shows the verified merchant. Pressing
        // Send sooner would act on an empty row.
        QTRY_COMPARE_WITH_TIMEOUT(entry(0)->readRecipient(false).authenticatedMerchant, TEST_MERCHANT, WAIT_MS);

        QSignalSpy acks(&server, &PaymentServer::receivedPaymentACK);
        BoxAnswerer boxes("Yes");
        clickSend();
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen.first().title, QString("Confirm send coins"));
        // The acknowledgement may have arrived while the click was still running. The spy's wait()
        // sees only new signals, so the count is looked at first.
        QVERIFY(acks.count() == 1 || acks.wait(WAIT_MS));
        QCOMPARE(acks.first().first().toString(), QString("Received"));
        const QStringList lines = QString(ReadAll(log)).split('\n', Qt::SkipEmptyParts);
        // The request came from a file, so the server must have seen the payment and nothing else.
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].startsWith("POST /pay accept=application/vesk-paymentack agent=Vesk Core type=application/vesk-payment "),
                 qPrintable(lines[0]));
        payments::Payment payment;
        const QByteArray posted = ReadAll(log + ".payment");
        QVERIFY(payment.ParseFromArray(posted.constData(), posted.size()));
        QCOMPARE(payment.merchant_data(), std::string("order-17"));
        QCOMPARE(payment.transactions_size(), 1);
        QVERIFY(WaitFor([&] { return peerMempool().size() == 1; }, WAIT_MS));
        const QString txid = peerMempool().first().toString();
        // The posted bytes are compared with the peer's copy of the transaction, so the merchant
        // is handed the very payment that went to the network.
        QCOMPARE(QString::fromStdString(ToHex(payment.transactions(0).begin(), payment.transactions(0).end())), peerCli({"getrawtransaction", txid}));
        QCOMPARE(payment.refund_to_size(), 1);
        // The history's details name the merchant the stored request still verifies for (the page's
        // model was never loaded: the start-up load reads the wallet's records now).
        walletModel->loadWallet();
        // Searches from the top at each call, because the table fills in while the test waits. An
        // empty result means that the row is not there yet.
        const auto detailsHtml = [&] {
            TransactionTableModel* history = walletModel->getTransactionTableModel();
            for (int row = 0; row < history->rowCount(); ++row) {
                const QModelIndex index = history->index(row, 0);
                if (index.data(TransactionTableModel::TxHashTextRole).toString() == txid)
                    return index.data(TransactionTableModel::DetailsHtmlRole).toString();
            }
            return QString();
        };
        QVERIFY(WaitFor([&] { return !detailsHtml().isEmpty(); }, WAIT_MS));
        QVERIFY2(detailsHtml().contains("<b>Merchant:</b> " + GUIUtil::escapeHtml(TEST_MERCHANT) + "<br>"), qPrintable(detailsHtml()));
        node.call("generate", RpcArgs({1}));
        QVERIFY(WaitFor([&] { return peerMempool().isEmpty(); }, WAIT_MS));
    }

    void changeKeyNotKeptGoesBackToThePool()
    {
        CWallet& wallet = *pwalletMain;
        // Read before anything is reserved. The pool must not be empty, or there would be no key
        // to take and give back.
        const size_t before = wallet.InternalKeyPoolSize();
        QVERIFY(before > 0);
        {
            // Never committed, so the end of this block destroys the transaction with its
            // reservation still open. That must return the key: the pool goes from n to n - 1 and
            // back to n.
            PreparedTransaction transaction({SendCoinsRecipient()});
            transaction.reserveChangeKey(&wallet);
            QVERIFY(transaction.changeKey());
            CPubKey key;
            QVERIFY(transaction.changeKey()->GetReservedKey(key, true));
            QCOMPARE(wallet.InternalKeyPoolSize(), before - 1);
        }
        QCOMPARE(wallet.InternalKeyPoolSize(), before);
    }

    void screenshot()
    {
        resetPage();
        // Filled in but not sent, so the picture shows a row in use and the wallet is untouched.
        type(entry(0), peerAddress, "1.5");
        const QString dir = QCoreApplication::applicationDirPath() + "/../gui-screens";
        QDir().mkpath(dir);
        // Checks only that the picture could be saved; how it looks is left to whoever opens it.
        QVERIFY(page->grab().save(dir + "/send.png"));
        page->clear();
    }
};

VESK_QT_TEST(SendCoinsNodeTests)

#include "sendcoins_node_tests.moc"

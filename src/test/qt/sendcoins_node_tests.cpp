#include <qt/optionsmodel.h>
#include <qt/pelorinamountfield.h>
#include <qt/platformstyle.h>
#include <qt/preparedtransaction.h>
#include <qt/qvalidatedlineedit.h>
#include <qt/sendcoinsdialog.h>
#include <qt/sendcoinsentry.h>
#include <qt/walletmodel.h>

#include <util/strencodings.h>
#include <wallet/wallet.h>

#include <test/qt/guitestnode.h>
#include <test/qt/qttest.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

constexpr int WAIT_MS = 120000;

UniValue Params(std::initializer_list<UniValue> values)
{
    UniValue params(UniValue::VARR);
    for (const UniValue& value : values) params.push_back(value);
    return params;
}

QString Coins(CAmount zells)
{
    return QString("%1.%2").arg(zells / ZELLS_PER_COIN).arg(zells % ZELLS_PER_COIN, 8, 10, QChar('0'));
}

/** Answers every modal box with the button of the given text, and keeps what each showed. */
struct BoxAnswerer {
    struct Seen {
        QString title;
        QString text;
        QStringList buttons;
    };
    QList<Seen> seen;
    QString answer;
    QTimer timer;
    explicit BoxAnswerer(const QString& answerIn) : answer(answerIn)
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            Seen s{box->windowTitle(), box->text(), {}};
            QAbstractButton* chosen = nullptr;
            for (QAbstractButton* button : box->buttons()) {
                s.buttons << button->text();
                if (button->text() == answer) chosen = button;
            }
            seen << s;
            if (chosen) {
                chosen->click();
            } else {
                box->reject();
            }
        });
        timer.start(20);
    }
};

} // namespace

/** The send page typed into on a regtest node whose wallet pays a peer. */
class SendCoinsNodeTests : public QObject
{
    Q_OBJECT

    GuiTestNode node;
    std::unique_ptr<GuiTestPeer> peer;
    std::unique_ptr<PlatformStyle> platformStyle;
    OptionsModel* options = nullptr;
    WalletModel* walletModel = nullptr;
    SendCoinsDialog* page = nullptr;
    QString peerAddress;

    QString peerCli(const QStringList& args) { return peer->cli(args); }

    SendCoinsEntry* entry(int i) const { return page->entryList().value(i); }
    static QValidatedLineEdit* payTo(SendCoinsEntry* e) { return e->findChild<QValidatedLineEdit*>("payTo"); }
    static PelorinAmountField* payAmount(SendCoinsEntry* e) { return e->findChild<PelorinAmountField*>("payAmount"); }
    static QCheckBox* lockBox(SendCoinsEntry* e) { return e->findChild<QCheckBox*>("lockedMonthCheckBox"); }
    QCheckBox* pageBox(const char* name) const { return page->findChild<QCheckBox*>(name); }

    void type(SendCoinsEntry* e, const QString& address, const QString& amount)
    {
        QTest::keyClicks(payTo(e), address);
        QTest::keyClicks(payAmount(e)->findChild<QAbstractSpinBox*>(), amount);
    }

    void resetPage()
    {
        page->clear();
        pageBox("checkUseQuelmix")->setChecked(false);
        pageBox("checkUseZaplock")->setChecked(false);
    }

    void clickSend() { QTest::mouseClick(page->findChild<QPushButton*>("sendButton"), Qt::LeftButton); }

    QJsonArray peerMempool() { return QJsonDocument::fromJson(peerCli({"getrawmempool"}).toUtf8()).array(); }

    CAmount peerBalance()
    {
        int64_t zells = -1;
        if (!ParseFixedPoint(peerCli({"getbalance"}).toStdString(), 8, &zells)) return -1;
        return zells;
    }

    /** The recipients of every coinsSent, in order. */
    QList<SendCoinsRecipient> sentRecipients;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(node.start(), node.error().c_str());
        QVERIFY(pwalletMain);
        peer = std::make_unique<GuiTestPeer>(node.port());
        QVERIFY2(peer->start(), peer->error().c_str());
        node.call("generate", Params({150}));
        QVERIFY(WaitFor([&] { return peerCli({"getblockcount"}).toInt() == 150; }, WAIT_MS));
        QVERIFY(WaitFor([&] { return node.call("mnsync", Params({"status"}))["IsBlockchainSynced"].get_bool(); },
                        WAIT_MS));
        peerAddress = peerCli({"getnewaddress"});
        QVERIFY(!peerAddress.isEmpty());

        qRegisterMetaType<CAmount>("CAmount");
        QSettings().remove("bUseMurmSend");
        QSettings().remove("bUseZaplox");
        platformStyle.reset(PlatformStyle::forPlatform("other"));
        options = new OptionsModel;
        QSettings().setValue("digits", 8);
        walletModel = new WalletModel(platformStyle.get(), pwalletMain, options);
        page = new SendCoinsDialog(platformStyle.get());
        page->attachWalletModel(walletModel);
        page->resize(900, 560);
        page->show();
        QCOMPARE(page->entryList().size(), 1);
        connect(walletModel, &WalletModel::coinsSent, this,
                [this](CWallet*, const SendCoinsRecipient& rcp, const QByteArray&) { sentRecipients << rcp; });
    }

    void cleanupTestCase()
    {
        delete page;
        delete walletModel;
        delete options;
        peer.reset();
        node.stop();
    }

    void paysThePeerAfterTheConfirmation()
    {
        resetPage();
        const CAmount before = peerBalance();
        type(entry(0), peerAddress, "1.5");
        sentRecipients.clear();
        BoxAnswerer boxes("Yes");
        clickSend();
        QCOMPARE(boxes.seen.size(), 1);
        const BoxAnswerer::Seen& box = boxes.seen.first();
        QCOMPARE(box.title, QString("Confirm send coins"));
        QCOMPARE(box.buttons, QStringList({"Yes", "Cancel"}));
        QVERIFY2(box.text.startsWith("Are you sure you want to send?<br /><br /><b>1.50000000&nbsp;VESK</b>"),
                 qPrintable(box.text));
        QVERIFY(box.text.contains("are added as transaction fee"));
        QVERIFY(box.text.contains(" kB)"));
        QVERIFY(box.text.contains("Total Amount = <b>"));
        QVERIFY(box.text.contains("<b>(1 of 1 entries displayed)</b>"));
        QVERIFY(box.text.contains(peerAddress));
        QCOMPARE(sentRecipients.size(), 1);
        QCOMPARE(sentRecipients.first().amount, CAmount(150000000));

        QVERIFY(WaitFor([&] { return peerMempool().size() == 1; }, WAIT_MS));
        // A successful send leaves one empty row.
        QCOMPARE(page->entryList().size(), 1);
        QVERIFY(entry(0)->isPayToEmpty());

        node.call("generate", Params({1}));
        QVERIFY(WaitFor([&] { return peerBalance() == before + 150000000; }, WAIT_MS));
    }

    void refusesBadInputAndKeepsWhatWasTyped_data()
    {
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<QStringList>("amounts");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("payToRed");
        // "peer" stands for the peer's address, "all" for the whole spendable balance.
        QTest::newRow("empty address") << QStringList{""} << QStringList{"1"} << QString() << true;
        QTest::newRow("invalid address") << QStringList{"yNotAnAddress"} << QStringList{"1"} << QString() << true;
        QTest::newRow("above the balance") << QStringList{"peer"} << QStringList{"99999999"}
                                           << "The amount exceeds your balance." << false;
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
        const QString all = Coins(walletModel->getBalance());
        for (int i = 0; i < addresses.size(); ++i) {
            SendCoinsEntry* e = i == 0 ? entry(0) : page->addEntry();
            type(e, addresses[i] == "peer" ? peerAddress : addresses[i], amounts[i] == "all" ? all : amounts[i]);
        }
        QStringList typedAddresses, typedAmounts;
        for (SendCoinsEntry* e : page->entryList()) {
            typedAddresses << payTo(e)->text();
            typedAmounts << payAmount(e)->amountText();
        }
        QSignalSpy messages(page, &SendCoinsDialog::message);
        BoxAnswerer boxes("Cancel");
        clickSend();
        QVERIFY(boxes.seen.isEmpty());
        if (message.isEmpty()) {
            QCOMPARE(messages.count(), 0);
        } else {
            QCOMPARE(messages.count(), 1);
            QVERIFY2(messages.at(0).at(1).toString().startsWith(message), qPrintable(messages.at(0).at(1).toString()));
        }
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
        QTest::addColumn<QString>("option");
        QTest::newRow("Quelmix") << "checkUseQuelmix";
        QTest::newRow("Zaplock") << "checkUseZaplock";
    }

    void lockedEntryExcludesTheOptions()
    {
        QFETCH(QString, option);
        resetPage();
        type(entry(0), peerAddress, "1");
        QTest::mouseClick(lockBox(entry(0)), Qt::LeftButton);
        QVERIFY(lockBox(entry(0))->isChecked());
        pageBox(qPrintable(option))->setChecked(true);
        QSignalSpy messages(page, &SendCoinsDialog::message);
        BoxAnswerer boxes("Yes");
        clickSend();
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
            type(e, peerCli({"getnewaddress"}), "0.1");
        }
        BoxAnswerer boxes("Cancel");
        clickSend();
        QCOMPARE(boxes.seen.size(), 1);
        const QString text = boxes.seen.first().text;
        QVERIFY(text.contains("<b>(10 of 12 entries displayed)</b>"));
        QCOMPARE(text.count(" to <span style='font-family: monospace;'>"), 10);
        // Cancel sends nothing and keeps the form.
        QCOMPARE(page->entryList().size(), 12);
        QVERIFY(peerMempool().isEmpty());
    }

    void zaplockRefusesAboveItsLimit()
    {
        resetPage();
        const CAmount limit = WalletModel::zaplockValueLimit() * ZELLS_PER_COIN;
        QVERIFY2(walletModel->getBalance() > limit + 1, "the wallet holds less than the instant-lock limit");
        type(entry(0), peerAddress, Coins(limit + 1));
        pageBox("checkUseZaplock")->setChecked(true);
        QSignalSpy modelMessages(walletModel, &WalletModel::message);
        QSignalSpy pageMessages(page, &SendCoinsDialog::message);
        BoxAnswerer boxes("Cancel");
        clickSend();
        QVERIFY(boxes.seen.isEmpty());
        QCOMPARE(modelMessages.count(), 1);
        QVERIFY(modelMessages.at(0).at(1).toString().startsWith(
            "Zaplock doesn't support sending high values of transaction inputs yet. Values of transaction inputs are "
            "currently limited to 1000 VESK."));
        QCOMPARE(pageMessages.count(), 1);
        QCOMPARE(pageMessages.at(0).at(1).toString(), QString("Transaction creation failed!"));

        // The limit itself passes that check.
        SendCoinsRecipient atLimit;
        atLimit.address = peerAddress;
        atLimit.amount = limit;
        atLimit.fUseZaplock = true;
        PreparedTransaction transaction({atLimit});
        modelMessages.clear();
        walletModel->prepareTransaction(transaction, nullptr, false, "VESK");
        for (const QList<QVariant>& m : modelMessages)
            QVERIFY(!m.at(1).toString().startsWith("Zaplock doesn't support"));
    }

    void uriPaymentIntoALockedEntrySendsUnlocked()
    {
        resetPage();
        QTest::mouseClick(lockBox(entry(0)), Qt::LeftButton);
        QVERIFY(lockBox(entry(0))->isChecked());
        SendCoinsRecipient uri;
        uri.address = peerAddress;
        uri.amount = ZELLS_PER_COIN;
        uri.assetName = "VESK";
        QVERIFY(page->acceptPaymentRequest(uri));
        QCOMPARE(page->entryList().size(), 1);
        QVERIFY(!lockBox(entry(0))->isChecked());
        sentRecipients.clear();
        BoxAnswerer boxes("Yes");
        clickSend();
        QCOMPARE(boxes.seen.size(), 1);
        QVERIFY(!boxes.seen.first().text.contains("month"));
        QCOMPARE(sentRecipients.size(), 1);
        QCOMPARE(sentRecipients.first().lockedMonth, 0);
        QVERIFY(WaitFor([&] { return peerMempool().size() == 1; }, WAIT_MS));
        node.call("generate", Params({1}));
        QVERIFY(WaitFor([&] { return peerMempool().isEmpty(); }, WAIT_MS));
    }

    void modelRefusesWhatTheRowsLetThrough_data()
    {
        QTest::addColumn<qint64>("amount");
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
        PreparedTransaction transaction({rcp});
        QCOMPARE(int(walletModel->prepareTransaction(transaction, nullptr, false, "VESK")), status);
    }

    void changeKeyNotKeptGoesBackToThePool()
    {
        CWallet& wallet = *pwalletMain;
        const size_t before = wallet.InternalKeyPoolSize();
        QVERIFY(before > 0);
        {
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
        type(entry(0), peerAddress, "1.5");
        const QString dir = QCoreApplication::applicationDirPath() + "/../gui-screens";
        QDir().mkpath(dir);
        QVERIFY(page->grab().save(dir + "/send.png"));
        page->clear();
    }
};

VESK_QT_TEST(SendCoinsNodeTests)

#include "sendcoins_node_tests.moc"

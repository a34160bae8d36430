#include <qt/base/guiutil.h>
#include <qt/base/guivalues.h>
#include <qt/payment/openuridialog.h>
#include <qt/payment/paymentserver.h>
#include <qt/shell/pelorinapplication.h>
#include <qt/base/qvalidatedlineedit.h>
#include <qt/wallet/sendcoinsdialog.h>
#include <qt/wallet/sendcoinsentry.h>

#include <consensus/chainparams.h>
#include <key/base58.h>

#include <test/qt/guitestnode.h>
#include <test/qt/qttest.h>
#include <test/qt/walletdialogs.h>
#include <test/qt/walletwindowfixture.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QComboBox>
#include <QSettings>
#include <QtTest>

#include <memory>

/** Payment URIs typed into the window's Open URI dialog, through the payment server to the send page. */
class PaymentUriNodeTests : public QObject
{
    Q_OBJECT

    GuiTestNode node;
    WalletWindowFixture fixture;
    std::unique_ptr<PaymentServer> server;
    QString address;

    SendCoinsDialog* page() const { return fixture.window->findChild<SendCoinsDialog*>(); }

    SendCoinsRecipient held() const { return HeldRecipient(*page()); }
    QString openUri(const QString& uri, bool throughDialog = true) { return OpenPaymentUri(*fixture.window, uri, throughDialog); }

private Q_SLOTS:
    void initTestCase()
    {
        QSettings().remove("fShowMasternodesTab");
        QVERIFY2(node.start(), node.error().c_str());
        QVERIFY(pwalletMain);
        QVERIFY(ShowWalletWindow(fixture));
        server = std::make_unique<PaymentServer>(nullptr, false);
        server->setOptionsModel(fixture.options);
        ConnectPaymentServer(server.get(), fixture.window.get());
        server->uiReady();
        address = QString::fromStdString(node.call("getnewaddress").get_str());
        QVERIFY(CBase58Address(address.toStdString()).IsValidFor(Params()));
    }

    void cleanupTestCase()
    {
        server.reset();
        fixture.tearDown(node);
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("query");
        QTest::newRow("coin") << "?amount=1.50000000&label=rent";
        QTest::newRow("zaplock") << "?amount=0.25000000&ZL=1";
        QTest::newRow("label with & = # % +") << "?amount=2.00000000&label=a%26b%3Dc%23d%25e%2Bf";
        QTest::newRow("ideographs") << "?label=%E5%92%96%E5%95%A1%E9%A6%86";
        QTest::newRow("message") << "?amount=3.00000000&label=x&message=for%20the%20tea";
    }

    void roundTrip()
    {
        QFETCH(QString, query);
        const QString uri = "vesk:" + address + query;
        QCOMPARE(openUri(uri), QString());
        QCOMPARE(GUIUtil::buildPaymentUri(held()), uri);
    }

    void badInput_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("throughDialog");
        QTest::newRow("not an address") << "vesk:notanaddress" << "Invalid payment address notanaddress" << true;
        QTest::newRow("markup as the address") << "vesk:%3Cb%3Ebold%3C%2Fb%3E" << "Invalid payment address <b>bold</b>"
                                               << true;
        // The dialog itself refuses such a text: it comes by a drop.
        QTest::newRow("malformed amount") << "vesk:%1?amount=1.2.3"
                                          << "URI cannot be parsed! This can be caused by an invalid Vesk address "
                                             "or malformed URI parameters."
                                          << false;
    }

    void badInput()
    {
        QFETCH(QString, uri);
        QFETCH(QString, shown);
        QFETCH(bool, throughDialog);
        const QString before = "vesk:" + address + "?amount=4.00000000&label=kept";
        QCOMPARE(openUri(before), QString());
        const int rows = page()->entryList().size();
        const QString text = openUri(uri.contains("%1") ? uri.arg(address) : uri, throughDialog);
        QCOMPARE(text, shown);
        // What the page held stays.
        QCOMPARE(page()->entryList().size(), rows);
        QCOMPARE(GUIUtil::buildPaymentUri(held()), before);
    }

    void dialogRefusesUnknownRequiredKey()
    {
        const int rowsBefore = page()->entryList().size();
        bool stillOpen = false;
        ModalScript script;
        script.then([&](QWidget* modal) {
            auto* dialog = qobject_cast<OpenURIDialog*>(modal);
            if (!dialog) return false;
            Find<QValidatedLineEdit>(*dialog, "uriEdit")->setText("vesk:" + address + "?req-colour=red");
            Find<QDialogButtonBox>(*dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();
            stillOpen = dialog->isVisible() && !Find<QValidatedLineEdit>(*dialog, "uriEdit")->isValid();
            dialog->reject();
            return true;
        });
        ActionOf(*fixture.window, "Open &URI...")->trigger();
        QVERIFY(script.finished());
        QVERIFY(stillOpen);
        QCOMPARE(page()->entryList().size(), rowsBefore);
    }
};

VESK_QT_TEST(PaymentUriNodeTests)

#include "paymenturi_node_tests.moc"

#include <qt/base/guiutil.h>
#include <qt/payment/sendcoinsrecipient.h>

#include <consensus/chainparams.h>
#include <test/qt/qttest.h>

#include <QtTest>

Q_DECLARE_METATYPE(SendCoinsRecipient)

namespace {

SendCoinsRecipient Recipient(const QString& address, CAmount amount, const QString& label = QString(),
                             const QString& message = QString(), bool zaplock = false)
{
    SendCoinsRecipient r;
    r.address = address;
    r.amount = amount;
    r.label = label;
    r.message = message;
    r.fUseZaplock = zaplock;
    return r;
}

} // namespace

class PaymentUriTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { SelectChainParams("main"); }

    void roundTrip_data()
    {
        QTest::addColumn<SendCoinsRecipient>("sent");
        QString ideographs;
        for (int i = 0; i < 150; ++i) ideographs += QChar(0x4E00 + i);
        const QString address("XwnLY9Tf7Zsef8gMGL2fhWA9ZmMjt4KPwg");

        QTest::newRow("bare") << Recipient(address, 0);
        QTest::newRow("accent") << Recipient(address, 150000000, QString::fromUtf8("Caf\xc3\xa9"), QString(), true);
        QTest::newRow("delimiters") << Recipient(address, 1, "a+b&c=d#e%f", "x y?z/");
        QTest::newRow("ideographs") << Recipient(address, 3700000000000000, ideographs, ideographs);
        QTest::newRow("instant lock off") << Recipient(address, 5, "l", "m", false);
        QTest::newRow("instant lock on") << Recipient(address, 5, "l", "m", true);

        SendCoinsRecipient asset = Recipient(address, 12345, "shop");
        asset.isAsset = true;
        asset.assetDecimals = 4;
        asset.assetName = "N&M";
        QTest::newRow("asset") << asset;
    }

    void roundTrip()
    {
        QFETCH(SendCoinsRecipient, sent);
        const QString uri = GUIUtil::buildPaymentUri(sent);
        SendCoinsRecipient read;
        QVERIFY2(GUIUtil::readPaymentUriText(uri, &read), qPrintable(uri));
        QCOMPARE(read.address, sent.address);
        QCOMPARE(read.amount, sent.amount);
        QCOMPARE(read.label, sent.label);
        QCOMPARE(read.message, sent.message);
        QCOMPARE(read.fUseZaplock, sent.fUseZaplock);
        QCOMPARE(read.isAsset, sent.isAsset);
        if (sent.isAsset) {
            QCOMPARE(read.assetName, sent.assetName);
            QCOMPARE(read.assetDecimals, sent.assetDecimals);
            QCOMPARE(read.assetAmount, QString("1.2345"));
        } else {
            QCOMPARE(read.assetName, QString("VESK"));
        }
    }

    void built()
    {
        QCOMPARE(GUIUtil::buildPaymentUri(Recipient("A", 0)), QString("vesk:A"));
        QCOMPARE(GUIUtil::buildPaymentUri(Recipient("A", 150000000, QString::fromUtf8("Caf\xc3\xa9"), QString(), true)),
                 QString("vesk:A?amount=1.50000000&label=Caf%C3%A9&ZL=1"));
        QCOMPARE(GUIUtil::buildPaymentUri(Recipient("A", 0, "a b", "m")), QString("vesk:A?label=a%20b&message=m"));
        SendCoinsRecipient asset = Recipient("A", 12345);
        asset.isAsset = true;
        asset.assetDecimals = 4;
        asset.assetName = "N";
        QCOMPARE(GUIUtil::buildPaymentUri(asset), QString("vesk:A?amount=1.2345&assetName=N"));
    }

    void read_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("address");
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<bool>("zaplock");
        QTest::addColumn<bool>("asset");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("label");
        const struct {
            const char* text;
            bool ok;
            const char* address;
            qint64 amount;
            bool zaplock;
            bool asset;
            int decimals;
            const char* label;
        } cases[] = {
            {"vesk:A?req-assetName=N", false, "", 0, false, false, 0, ""},
            {"vesk:A?req-foo=1", false, "", 0, false, false, 0, ""},
            {"vesk:A?req-label=x", true, "A", 0, false, false, 0, "x"},
            {"vesk:A?foo=1", true, "A", 0, false, false, 0, ""},
            {"vesk:A?ZL=true", true, "A", 0, false, false, 0, ""},
            {"vesk:A?zl=1", true, "A", 0, false, false, 0, ""},
            {"vesk:A?ZL=1&ZL=0", true, "A", 0, true, false, 0, ""},
            {"VESK://A", true, "A", 0, false, false, 0, ""},
            {"VESK:A", true, "A", 0, false, false, 0, ""},
            {"vesk:A/", true, "A", 0, false, false, 0, ""},
            {"vesk:A//", true, "A/", 0, false, false, 0, ""},
            {"vesk:?r=X", true, "", 0, false, false, 0, ""},
            {"vesk:A?amount=-1", false, "", 0, false, false, 0, ""},
            {"vesk:A?amount=-1&assetName=N", false, "", 0, false, false, 0, ""},
            {"vesk:A?amount=1.2.3", false, "", 0, false, false, 0, ""},
            {"vesk:A?amount=0.123456789", false, "", 0, false, false, 0, ""},
            {"vesk:A?amount=", true, "A", 0, false, false, 0, ""},
            {"vesk:A?amount=1&amount=2.5", true, "A", 250000000, false, false, 0, ""},
            {"vesk:A?assetName=N&amount=5", true, "A", 5, false, true, 0, ""},
            {"vesk:A?amount=1.20&assetName=N", true, "A", 120, false, true, 2, ""},
            {"vesk:A?label=a%2Bb%26c%3Dd%23e%25f", true, "A", 0, false, false, 0, "a+b&c=d#e%f"},
            {"vesk:A?label=a+b", true, "A", 0, false, false, 0, "a+b"},
            {"other:A", false, "", 0, false, false, 0, ""},
        };
        for (const auto& c : cases)
            QTest::newRow(c.text) << QString(c.text) << c.ok << QString(c.address) << c.amount << c.zaplock << c.asset
                                  << c.decimals << QString(c.label);
    }

    void read()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        SendCoinsRecipient out = Recipient("untouched", 77);
        QCOMPARE(GUIUtil::readPaymentUriText(text, &out), ok);
        if (!ok) {
            QCOMPARE(out.address, QString("untouched"));
            QCOMPARE(out.amount, CAmount(77));
            return;
        }
        QFETCH(QString, address);
        QFETCH(qint64, amount);
        QFETCH(bool, zaplock);
        QFETCH(bool, asset);
        QFETCH(int, decimals);
        QFETCH(QString, label);
        QCOMPARE(out.address, address);
        QCOMPARE(out.amount, CAmount(amount));
        QCOMPARE(out.fUseZaplock, zaplock);
        QCOMPARE(out.isAsset, asset);
        QCOMPARE(out.assetDecimals, decimals);
        QCOMPARE(out.label, label);
        QCOMPARE(out.assetName, asset ? QString("N") : QString("VESK"));
    }
};

VESK_QT_TEST(PaymentUriTests)

#include "paymenturi_tests.moc"

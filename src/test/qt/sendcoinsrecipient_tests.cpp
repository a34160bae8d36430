/*
 * Pins the byte form in which a SendCoinsRecipient is stored. Recipients are written to a stream
 * and read back, and the bytes are compared with ones put together by hand. A version 1 record
 * ends after the merchant; version 2 appends the fields from lockedMonth to fUseZaplock. The
 * sample recipient and the hand-made bytes describe the same values, so a change to one needs the
 * same change in the other.
 */
#include <qt/payment/sendcoinsrecipient.h>

#include <primitives/streams.h>
#include <test/qt/qttest.h>

#include <QtTest>

#include <ios>
#include <string>

namespace {

// The stream type and version the receive-request store writes with.
constexpr int STORE_VERSION = 2060200;

std::string Written(const SendCoinsRecipient& r)
{
    CDataStream s(SER_DISK, STORE_VERSION);
    s << r;
    return s.str();
}

// A record that ends too early makes the stream throw CStreamFailure, which passes through to the
// caller.
SendCoinsRecipient ReadBack(const std::string& bytes)
{
    CDataStream s(bytes.data(), bytes.data() + bytes.size(), SER_DISK, STORE_VERSION);
    SendCoinsRecipient r;
    s >> r;
    return r;
}

// Fields 1 to 7: version, "A", "L", amount 5, "M", no request, no merchant.
std::string Head(char version)
{
    // 20 bytes: integers are little-endian, and each text is preceded by its length. The braces
    // build the string from single characters, so zero bytes are kept, where a plain literal would
    // end at the first.
    return std::string{version, 0, 0, 0, 1, 'A', 1, 'L', 5, 0, 0, 0, 0, 0, 0, 0, 1, 'M', 0, 0};
}

// Fields 8 to 13: three months, decimals as the text "8", unit "U", name "N", then both flags.
std::string ForkFields(char assetFlag, char zaplockFlag)
{
    return std::string{3, 0, 0, 0, 1, '8', 1, 'U', 1, 'N', assetFlag, zaplockFlag};
}

// Leaves nVersion at its default of 2, so these values match Head(2) followed by ForkFields(1, 1).
SendCoinsRecipient Filled()
{
    SendCoinsRecipient r;
    r.address = "A";
    r.label = "L";
    r.amount = 5;
    r.message = "M";
    r.lockedMonth = 3;
    r.assetDecimals = 8;
    r.assetUnit = "U";
    r.assetName = "N";
    r.isAsset = true;
    r.fUseZaplock = true;
    return r;
}

} // namespace

class SendCoinsRecipientTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaults()
    {
        const SendCoinsRecipient r;
        QCOMPARE(r.inputType, 1);
        QCOMPARE(r.fUseZaplock, false);
        QCOMPARE(r.nVersion, 2);
        const SendCoinsRecipient back = ReadBack(Written(r));
        QCOMPARE(back.nVersion, 2);
        QVERIFY(back.address.isEmpty() && back.label.isEmpty() && back.assetName.isEmpty());
        QCOMPARE(back.amount, CAmount(0));
        QCOMPARE(back.lockedMonth, 0);
        QCOMPARE(back.assetDecimals, 0);
        QVERIFY(!back.isAsset && !back.fUseZaplock);
    }

    // Writing and reading are each held against the fixed bytes. A mere round trip would still
    // pass if both changed in the same way, and stored records would then no longer be readable.
    void storedForm()
    {
        const std::string expected = Head(2) + ForkFields(1, 1);
        QCOMPARE(Written(Filled()), expected);

        const SendCoinsRecipient back = ReadBack(expected);
        QCOMPARE(back.address, QString("A"));
        QCOMPARE(back.label, QString("L"));
        QCOMPARE(back.amount, CAmount(5));
        QCOMPARE(back.message, QString("M"));
        QCOMPARE(back.lockedMonth, 3);
        QCOMPARE(back.assetDecimals, 8);
        QCOMPARE(back.assetUnit, QString("U"));
        QCOMPARE(back.assetName, QString("N"));
        QVERIFY(back.isAsset && back.fUseZaplock);
    }

    void versionOne()
    {
        const std::string v1 = Head(1);
        // Nothing follows the merchant here, so reading any further field would throw.
        const SendCoinsRecipient back = ReadBack(v1);
        QCOMPARE(back.nVersion, 1);
        QCOMPARE(back.amount, CAmount(5));
        QCOMPARE(back.lockedMonth, 0);
        QCOMPARE(back.assetDecimals, 0);
        QVERIFY(back.assetUnit.isEmpty() && back.assetName.isEmpty());
        QVERIFY(!back.isAsset && !back.fUseZaplock);
        // The record keeps its version when written again: it is not raised to 2, and no later
        // fields are added.
        QCOMPARE(Written(back), v1);
    }

    void readRules()
    {
        // Any byte but 0 is true.
        const SendCoinsRecipient two = ReadBack(Head(2) + ForkFields(2, 0));
        QVERIFY(two.isAsset);
        QVERIFY(!two.fUseZaplock);

        std::string notANumber = Head(2) + ForkFields(0, 0);
        // Head takes bytes 0 to 19, the months 20 to 23 and the text's length 24, so byte 25 is
        // the "8" itself.
        notANumber[25] = 'x';
        // Decimals that are not a number read as 0 and do not fail the whole record.
        QCOMPARE(ReadBack(notANumber).assetDecimals, 0);

        // Keeps 11 of the 12 bytes, so only the last flag is missing; even that must throw, not
        // fall back to false.
        const std::string cut = Head(2) + ForkFields(1, 1).substr(0, 11);
        QVERIFY_EXCEPTION_THROWN(ReadBack(cut), CStreamFailure);
    }

    void notStoredAndText()
    {
        SendCoinsRecipient r = Filled();
        // Holds characters of one, two and three bytes in UTF-8, to show that text beyond ASCII
        // survives storage.
        r.label = QString::fromUtf8("Caf\xc3\xa9 \xe4\xb8\x80");
        // This and the next three fields get values other than their defaults, so finding the
        // defaults after reading shows that they were not stored.
        r.remarks = "memo";
        r.assetAmount = "1.5";
        r.inputType = 2;
        r.fSubtractFeeFromAmount = true;
        payments::PaymentDetails details;
        details.set_time(1700000000);
        details.set_memo("order 7");
        payments::PaymentRequest request;
        // The details travel inside the request as already serialized bytes, so they have to be
        // complete before this call.
        request.set_serialized_payment_details(details.SerializeAsString());
        const std::string requestBytes = request.SerializeAsString();
        QVERIFY(r.paymentRequest.parse(QByteArray(requestBytes.data(), int(requestBytes.size()))));
        r.authenticatedMerchant = "shop";
        const SendCoinsRecipient back = ReadBack(Written(r));
        QCOMPARE(back.label, r.label);
        std::string backBytes;
        QVERIFY(back.paymentRequest.SerializeToString(&backBytes));
        QCOMPARE(backBytes, requestBytes);
        QCOMPARE(back.paymentRequest.paymentDetails().memo(), std::string("order 7"));
        // Without a request nothing is stored, and reading it back leaves none.
        QVERIFY(!ReadBack(Written(Filled())).paymentRequest.IsInitialized());
        QCOMPARE(back.authenticatedMerchant, QString("shop"));
        QVERIFY(back.remarks.isEmpty() && back.assetAmount.isEmpty());
        QCOMPARE(back.inputType, 1);
        QVERIFY(!back.fSubtractFeeFromAmount);
    }
};

VESK_QT_TEST(SendCoinsRecipientTests)

#include "sendcoinsrecipient_tests.moc"

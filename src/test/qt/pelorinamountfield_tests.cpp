#include <qt/base/pelorinamountfield.h>
#include <qt/base/pelorinunits.h>
#include <qt/base/qvaluecombobox.h>

#include <consensus/chainparams.h>
#include <test/qt/focuswindow.h>
#include <test/qt/qttest.h>

#include <QLabel>
#include <QLineEdit>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

const QString RED("background:#FF8080");

QString Thin(const char* text)
{
    return QString::fromUtf8(text).replace('_', QChar(0x2009));
}

struct Window : FocusWindow<PelorinAmountField> {
    PelorinAmountField* field;
    AmountSpinBox* spin;
    QValueComboBox* unit;
    QLabel* assetUnit;

    Window()
        : field(widget), spin(field->findChild<AmountSpinBox*>()), unit(field->findChild<QValueComboBox*>()),
          assetUnit(field->findChild<QLabel*>())
    {
    }
    bool ready() { return active() && spin && unit && assetUnit; }
    void focusAmount() { spin->setFocus(Qt::OtherFocusReason); }
    void leaveAmount() { leave(); }
};

} // namespace

class PelorinAmountFieldTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { SelectChainParams("main"); }

    // The text while typing shows what the spin box refused; the text after Tab its fixed-up form.
    void typing_data()
    {
        QTest::addColumn<int>("assetDecimals"); // -1: coin mode
        QTest::addColumn<int>("unit");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("whileTyping");
        QTest::addColumn<QString>("afterTab");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<bool>("valid");
        const int coin = -1;
        QTest::newRow("grouped on leaving") << coin << 0 << "1234567" << "1234567" << Thin("1_234_567.00000000")
                                            << qint64(123456700000000) << true;
        QTest::newRow("comma is a full stop") << coin << 0 << "1,5" << "1.5" << "1.50000000" << qint64(150000000) << true;
        QTest::newRow("the maximum") << coin << 0 << "37000000" << "37000000" << Thin("37_000_000.00000000")
                                     << qint64(3700000000000000) << true;
        QTest::newRow("digit over the maximum refused") << coin << 0 << "370000001" << "37000000"
                                                        << Thin("37_000_000.00000000") << qint64(3700000000000000) << true;
        QTest::newRow("just over the maximum refused") << coin << 0 << "37000000.1" << "37000000."
                                                       << Thin("37_000_000.00000000") << qint64(3700000000000000) << true;
        QTest::newRow("ninth decimal refused") << coin << 0 << "0.123456789" << "0.12345678" << "0.12345678"
                                               << qint64(12345678) << true;
        QTest::newRow("letters and a second point refused") << coin << 0 << "1a.2.3" << "1.23" << "1.23000000"
                                                            << qint64(123000000) << true;
        QTest::newRow("minus refused") << coin << 0 << "5-" << "5" << "5.00000000" << qint64(500000000) << true;
        QTest::newRow("zells take no decimal") << coin << 3 << "12.5" << "12." << "12" << qint64(12) << true;
        QTest::newRow("asset 2.5") << 4 << 0 << "2.5" << "2.5" << "2.5000" << qint64(25000) << true;
        QTest::newRow("asset grouped") << 4 << 0 << "12345.5" << "12345.5" << Thin("12_345.5000") << qint64(123455000)
                                       << true;
        QTest::newRow("asset fifth decimal refused") << 4 << 0 << "1.23456" << "1.2345" << "1.2345" << qint64(12345)
                                                     << true;
    }
    void typing()
    {
        QFETCH(int, assetDecimals);
        QFETCH(int, unit);
        QFETCH(QString, typed);
        QFETCH(QString, whileTyping);
        QFETCH(QString, afterTab);
        QFETCH(qint64, value);
        QFETCH(bool, valid);
        Window w;
        QVERIFY(w.ready());
        if (assetDecimals >= 0) w.field->setAssetMode("GOLD", true, assetDecimals);
        w.field->setUnit(unit);
        w.focusAmount();
        QTest::keyClicks(w.spin, typed);
        QCOMPARE(w.spin->text(), whileTyping);
        QTest::keyClick(w.spin, Qt::Key_Tab);
        QVERIFY(!w.spin->hasFocus());
        QCOMPARE(w.spin->text(), afterTab);
        bool ok = !valid;
        QCOMPARE(qint64(w.field->value(&ok)), value);
        QCOMPARE(ok, valid);
    }

    void signalsAndProperty()
    {
        Window w;
        QVERIFY(w.ready());
        QSignalSpy spy(w.field, &PelorinAmountField::valueChanged);
        w.focusAmount();
        QTest::keyClicks(w.spin, "12");
        QCOMPARE(spy.count(), 2);
        // Leaving regroups the text but is no change of value.
        w.leaveAmount();
        QCOMPARE(w.spin->text(), "12.00000000");
        QCOMPARE(spy.count(), 2);
        w.field->setValue(5);
        QCOMPARE(spy.count(), 3);

        // Data-widget mappers bind to the user property.
        const QMetaProperty user = w.field->metaObject()->userProperty();
        QCOMPARE(QString(user.name()), "value");
        QVERIFY(w.field->setProperty("value", qint64(250000000)));
        QCOMPARE(w.spin->text(), "2.50000000");
        QCOMPARE(w.field->property("value").toLongLong(), qint64(250000000));
    }

    void stepping()
    {
        Window w;
        QVERIFY(w.ready());
        w.focusAmount();
        // Empty: only up.
        QTest::keyClick(w.spin, Qt::Key_Down);
        QCOMPARE(w.spin->text(), "");
        QTest::keyClick(w.spin, Qt::Key_Up);
        QCOMPARE(w.spin->text(), "0.00100000");
        QTest::keyClick(w.spin, Qt::Key_Down);
        QCOMPARE(w.spin->text(), "0.00000000");
        QTest::keyClick(w.spin, Qt::Key_Down);
        QCOMPARE(w.spin->text(), "0.00000000");

        // Steps clamp at both ends, whatever their size.
        w.field->setValue(200000);
        w.spin->stepBy(-5);
        QCOMPARE(qint64(w.field->value()), qint64(0));
        w.field->setValue(PelorinUnits::maxMoney() - 1);
        w.spin->stepBy(3);
        QCOMPARE(qint64(w.field->value()), qint64(PelorinUnits::maxMoney()));
        QTest::keyClick(w.spin, Qt::Key_Up);
        QCOMPARE(qint64(w.field->value()), qint64(PelorinUnits::maxMoney()));
        QTest::keyClick(w.spin, Qt::Key_Down);
        QCOMPARE(qint64(w.field->value()), qint64(PelorinUnits::maxMoney() - 100000));
        w.field->setSingleStep(PelorinUnits::maxMoney());
        w.spin->stepBy(2);
        QCOMPARE(qint64(w.field->value()), qint64(PelorinUnits::maxMoney()));

        // A program-set text over the maximum is shown but is no amount: no steps from it.
        w.field->setValue(PelorinUnits::maxMoney() + 1);
        bool ok = true;
        QCOMPARE(qint64(w.field->value(&ok)), qint64(0));
        QVERIFY(!ok);
        const QString over = w.spin->text();
        QTest::keyClick(w.spin, Qt::Key_Up);
        QTest::keyClick(w.spin, Qt::Key_Down);
        QCOMPARE(w.spin->text(), over);
    }

    void unitSwitch()
    {
        Window w;
        QVERIFY(w.ready());
        w.focusAmount();
        QTest::keyClicks(w.spin, "1.5");
        w.field->setUnit(PelorinUnits::mVESK);
        QCOMPARE(w.unit->currentIndex(), 1);
        QCOMPARE(w.spin->text(), Thin("1_500.00000"));
        QCOMPARE(qint64(w.field->value()), qint64(150000000));
        QCOMPARE(w.unit->toolTip(), PelorinUnits::description(PelorinUnits::mVESK));

        w.field->clear();
        QCOMPARE(w.unit->currentIndex(), 0);
        QCOMPARE(w.spin->text(), "");
        w.field->setUnit(PelorinUnits::zells);
        QCOMPARE(w.spin->text(), "");
    }

    void assetMode()
    {
        Window w;
        QVERIFY(w.ready());
        w.field->setValue(150000000);
        w.field->setAssetMode("GOLD", true, 4);
        QCOMPARE(w.spin->text(), "");
        QVERIFY(!w.unit->isVisible());
        QVERIFY(w.assetUnit->isVisible());
        QCOMPARE(w.assetUnit->text(), "GOLD");

        w.focusAmount();
        QTest::keyClicks(w.spin, "12345.5");
        w.leaveAmount();
        QCOMPARE(w.spin->text(), Thin("12_345.5000"));
        QCOMPARE(w.field->amountText(), "12345.5000");

        // The asset maximum is far above the coin's.
        w.field->setValue(PelorinUnits::maxAssetMoney());
        bool ok = false;
        QCOMPARE(qint64(w.field->value(&ok)), qint64(PelorinUnits::maxAssetMoney()));
        QVERIFY(ok);

        w.field->setAssetMode(QString(), false, 0);
        QCOMPARE(w.spin->text(), "");
        QVERIFY(w.unit->isVisible());
        QVERIFY(!w.assetUnit->isVisible());
        w.focusAmount();
        QTest::keyClicks(w.spin, "1.5");
        QCOMPARE(qint64(w.field->value()), qint64(150000000));
    }

    void readOnly()
    {
        Window w;
        QVERIFY(w.ready());
        w.field->setValue(100000000);
        w.field->setReadOnly(true);
        w.focusAmount();
        QTest::keyClick(w.spin, Qt::Key_End);
        QTest::keyClicks(w.spin, "5");
        QTest::keyClick(w.spin, Qt::Key_Up);
        QTest::keyClick(w.spin, Qt::Key_Down);
        QCOMPARE(w.spin->text(), "1.00000000");
        QVERIFY(w.unit->isEnabled());
        w.field->setUnit(PelorinUnits::mVESK);
        QCOMPARE(w.spin->text(), Thin("1_000.00000"));

        w.field->setEnabled(false);
        QVERIFY(!w.spin->isEnabled());
        QVERIFY(!w.unit->isEnabled());
    }

    void validateMarksRed()
    {
        Window w;
        QVERIFY(w.ready());
        w.leaveAmount();
        QVERIFY(!w.field->validate());
        QCOMPARE(w.spin->styleSheet(), RED);
        w.focusAmount();
        QCOMPARE(w.spin->styleSheet(), "");

        // With decimals an empty asset amount reads as 0 (the payment row refuses that amount itself).
        w.field->setAssetMode("GOLD", true, 4);
        w.leaveAmount();
        QVERIFY(w.field->validate());
        QCOMPARE(w.spin->styleSheet(), "");
        bool ok = false;
        QCOMPARE(qint64(w.field->value(&ok)), qint64(0));
        QVERIFY(ok);

        w.field->setAssetMode(QString(), false, 0);
        w.field->setValue(100000000);
        QVERIFY(w.field->validate());
    }

    void sizeHintHoldsTheLongestAmount()
    {
        Window w;
        QVERIFY(w.ready());
        const QString longest = PelorinUnits::format(0, PelorinUnits::maxMoney(), false, PelorinUnits::separatorAlways);
        QVERIFY(w.spin->minimumSizeHint().width() > w.spin->fontMetrics().horizontalAdvance(longest));
        QVERIFY(w.spin->minimumSizeHint().height() >= w.spin->findChild<QLineEdit*>()->minimumSizeHint().height());
        // A cap below the hint would cut off the leading digits.
        QVERIFY(w.spin->maximumWidth() >= w.spin->minimumSizeHint().width());
    }
};

VESK_QT_TEST(PelorinAmountFieldTests)

#include "pelorinamountfield_tests.moc"

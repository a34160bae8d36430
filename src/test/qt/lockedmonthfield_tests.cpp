#include <qt/base/lockedmonthfield.h>

#include <test/qt/focuswindow.h>
#include <test/qt/qttest.h>

#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

namespace {

struct Window : FocusWindow<LockedMonthField> {
    LockedMonthField* field;
    QSpinBox* spin;

    Window() : field(widget), spin(field->findChild<QSpinBox*>()) {}
    bool ready() { return active() && spin; }
};

} // namespace

class LockedMonthFieldTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void setValueWraps_data()
    {
        QTest::addColumn<int>("set");
        QTest::addColumn<int>("shown");
        QTest::newRow("0 wraps to 120") << 0 << 120;
        QTest::newRow("121 wraps to 1") << 121 << 1;
        QTest::newRow("36") << 36 << 36;
        QTest::newRow("1 stays") << 1 << 1;
        QTest::newRow("120 stays") << 120 << 120;
    }
    void setValueWraps()
    {
        QFETCH(int, set);
        QFETCH(int, shown);
        Window w;
        QVERIFY(w.ready());
        QCOMPARE(w.field->value(), 6);
        QSignalSpy spy(w.field, &LockedMonthField::textChanged);
        w.field->setValue(set);
        QCOMPARE(w.spin->text(), QString::number(shown));
        QCOMPARE(w.field->value(), shown);
        QCOMPARE(w.field->property("value").toInt(), shown);
        QCOMPARE(spy.count(), 1);
        QVERIFY(w.field->validate());
    }

    void stepsWrap()
    {
        Window w;
        QVERIFY(w.ready());
        w.spin->setFocus();
        w.field->setValue(120);
        QTest::keyClick(w.spin, Qt::Key_Up);
        QCOMPARE(w.field->value(), 1);
        QTest::keyClick(w.spin, Qt::Key_Down);
        QCOMPARE(w.field->value(), 120);
    }

    void typing()
    {
        Window w;
        QVERIFY(w.ready());
        w.spin->setFocus();
        QTest::keyClick(w.spin, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(w.spin, "2,4");
        // The comma is dropped, not read as a separator.
        QCOMPARE(w.spin->text(), "24");
        QTest::keyClicks(w.spin, "0");
        QCOMPARE(w.spin->text(), "24");

        // Emptied by the user: reads as 0 while the spin box keeps its last value.
        QTest::keyClick(w.spin, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(w.spin, Qt::Key_Backspace);
        bool valid = false;
        QCOMPARE(w.field->value(&valid), 0);
        QVERIFY(valid);
        QVERIFY(w.field->validate());
    }

    void focusClearsRed()
    {
        Window w;
        QVERIFY(w.ready());
        w.other->setFocus();
        w.field->setValid(false);
        QCOMPARE(w.spin->styleSheet(), "background:#FF8080");
        w.spin->setFocus();
        QCOMPARE(w.spin->styleSheet(), "");
    }
};

VESK_QT_TEST(LockedMonthFieldTests)

#include "lockedmonthfield_tests.moc"

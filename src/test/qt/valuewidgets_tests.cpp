#include <qt/base/customslider.h>
#include <qt/base/qvaluecombobox.h>

#include <test/qt/qttest.h>

#include <QApplication>
#include <QLabel>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QtTest>

class ValueWidgetTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void comboValueIsItemData()
    {
        QValueComboBox combo(nullptr);
        combo.addItem("one", 1);
        combo.addItem("Two", "two");
        combo.addItem("three", 3);
        // The item's text is not its value; the data in the first user role is.
        combo.setItemData(2, 30, Qt::UserRole + 1);
        QCOMPARE(combo.value(), QVariant(1));

        combo.setValue(3);
        QCOMPARE(combo.currentIndex(), 2);
        QCOMPARE(combo.value(), QVariant(3));
        QCOMPARE(QString(combo.metaObject()->userProperty().name()), "value");

        combo.setValue("Two");
        QCOMPARE(combo.currentIndex(), -1);
        QVERIFY(!combo.value().isValid());
        combo.setValue("two");
        QCOMPARE(combo.currentIndex(), 1);
    }

    void comboChoiceSignalsOnce()
    {
        QValueComboBox combo(nullptr);
        combo.addItem("one", 1);
        combo.addItem("two", 2);
        QSignalSpy spy(&combo, &QValueComboBox::valueChanged);
        QTest::keyClick(&combo, Qt::Key_Down);
        QCOMPARE(combo.value(), QVariant(2));
        QCOMPARE(spy.count(), 1);
    }

    void sliderLabel_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("left");
        // 455 * v / 100, truncated, moved left by more as the text widens.
        QTest::newRow("1") << 1 << -1;
        QTest::newRow("9") << 9 << 35;
        QTest::newRow("10") << 10 << 35;
        QTest::newRow("20") << 20 << 81;
        QTest::newRow("96") << 96 << 426;
        QTest::newRow("97") << 97 << 423;
        QTest::newRow("98") << 98 << 427;
        QTest::newRow("99") << 99 << 427;
        QTest::newRow("100") << 100 << 420;
    }
    void sliderLabel()
    {
        QFETCH(int, value);
        QFETCH(int, left);
        CustomSlider slider(nullptr);
        QLabel* label = slider.findChild<QLabel*>();
        QVERIFY(label);
        QCOMPARE(slider.size(), QSize(455, 40));
        QCOMPARE(slider.minimum(), 1);
        QCOMPARE(slider.maximum(), 100);
        QCOMPARE(label->text(), "20%");
        QCOMPARE(label->pos(), QPoint(81, 22));
        QVERIFY(label->fontMetrics().height() <= label->height());

        slider.setValue(value);
        QCOMPARE(label->text(), QString("%1%").arg(value));
        QCOMPARE(label->pos(), QPoint(left, 22));
    }

    void sliderFollowsTheUser()
    {
        CustomSlider slider(nullptr);
        QLabel* label = slider.findChild<QLabel*>();
        QVERIFY(label);
        slider.placeLabel(-3);
        QCOMPARE(label->pos(), QPoint(81, 17));
        QTest::keyClick(&slider, Qt::Key_Right);
        QCOMPARE(label->text(), "21%");
        QCOMPARE(label->pos(), QPoint(455 * 21 / 100 - 10, 17));

        // A wheel turn away from the minimum.
        slider.setValue(1);
        QWheelEvent wheel(QPointF(200, 20), QPointF(200, 20), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&slider, &wheel);
        QVERIFY(slider.value() > 1);
        QCOMPARE(label->text(), QString("%1%").arg(slider.value()));

        slider.setRangeAndValue(1, 100, 57);
        QCOMPARE(label->text(), "57%");
    }
};

VESK_QT_TEST(ValueWidgetTests)

#include "valuewidgets_tests.moc"

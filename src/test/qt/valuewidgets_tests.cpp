/*
 * Checks two value widgets against fixed numbers and simulated input. The combo box tests select
 * through values and keys and compare index, value and signal count. The slider tests find the
 * percent label as a child of the slider, check its text and position, and then check that the
 * slider paints nothing in the label's area. Qt Test runs a slot once per row of the slot with the
 * same name plus _data. Widgets are built inside the test functions, so no state passes from one
 * run to the next.
 */
#include <qt/base/customslider.h>
#include <qt/fork/assetsdistribute.h>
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
        // The first item added to an empty combo box becomes the current one, so value() is 1
        // before anything is set.
        combo.addItem("one", 1);
        combo.addItem("Two", "two");
        combo.addItem("three", 3);
        // The item's text is not its value; the data in the first user role is.
        combo.setItemData(2, 30, Qt::UserRole + 1);
        QCOMPARE(combo.value(), QVariant(1));

        combo.setValue(3);
        QCOMPARE(combo.currentIndex(), 2);
        QCOMPARE(combo.value(), QVariant(3));
        // The USER property is the one Qt's item delegates and QDataWidgetMapper use by default.
        QCOMPARE(QString(combo.metaObject()->userProperty().name()), "value");

        // "Two" is the text of an item whose data is "two". No data matches, so the selection is
        // cleared instead of staying on the item with value 3.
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
        // Attached after the items are added, so the first item becoming current is not counted.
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
        // 10 gives 45 - 10 = 35, the same place as 9 with 40 - 5.
        QTest::newRow("10") << 10 << 35;
        QTest::newRow("20") << 20 << 81;
        QTest::newRow("96") << 96 << 426;
        // The shift grows from 10 at 96 (436 - 10) to 18 here (441 - 18), so the label steps back
        // although the value rises. At 100 it is 455 - 35 = 420.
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
        // The label has to be right at the starting value, before any change is signalled. The row
        // for 20 then sets the value the slider already has.
        QCOMPARE(label->text(), "20%");
        QCOMPARE(label->pos(), QPoint(81, 22));
        QVERIFY(label->fontMetrics().height() <= label->height());

        slider.setValue(value);
        QCOMPARE(label->text(), QString("%1%").arg(value));
        QCOMPARE(label->pos(), QPoint(left, 22));
    }

    // What the issue page shows: the handle, wherever it stands, draws nothing where its value is written.
    void sliderHandleLeavesTheLabelClear_data()
    {
        QTest::addColumn<int>("value");
        for (int value : {1, 20, 57, 99, 100}) QTest::newRow(qPrintable(QString::number(value))) << value;
    }
    void sliderHandleLeavesTheLabelClear()
    {
        QFETCH(int, value);
        AssetsDistribute page(nullptr);
        auto* slider = Find<CustomSlider>(page, "assetsCandyRatioSlider");
        QLabel* label = slider->findChild<QLabel*>();
        QVERIFY(label);
        slider->setValue(value);
        // The label can stick out of the slider, as at value 1 where it starts at x = -1; pixels
        // outside the image must not be read.
        const QRect where = label->geometry().intersected(slider->rect());
        // grab() paints child widgets too, so the label's own text would count as covered pixels.
        label->hide();
        const QImage drawn = slider->grab().toImage();
        const QRgb background = drawn.pixel(0, 0);
        int covered = 0;
        for (int y = where.top(); y <= where.bottom(); ++y)
            for (int x = where.left(); x <= where.right(); ++x) covered += drawn.pixel(x, y) != background;
        QVERIFY2(covered == 0, qPrintable(QString("%1 pixels of the handle under the label").arg(covered)));
        // The handle is there to be seen, next to the label.
        int handle = 0;
        // Without this count a slider that painted nothing would pass. A handle pixel is one whose
        // blue exceeds its red by more than 60.
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) handle += qBlue(drawn.pixel(x, y)) > qRed(drawn.pixel(x, y)) + 60;
        QVERIFY(handle > 50);
    }

    void sliderFollowsTheUser()
    {
        CustomSlider slider(nullptr);
        QLabel* label = slider.findChild<QLabel*>();
        QVERIFY(label);
        slider.placeLabel(-3);
        // The call changes the height from 22 to 17 and leaves x alone. The key press below must
        // keep 17 while x becomes 95 - 10 = 85.
        QCOMPARE(label->pos(), QPoint(81, 17));
        QTest::keyClick(&slider, Qt::Key_Right);
        QCOMPARE(label->text(), "21%");
        QCOMPARE(label->pos(), QPoint(455 * 21 / 100 - 10, 17));

        // A wheel turn away from the minimum.
        slider.setValue(1);
        QWheelEvent wheel(QPointF(200, 20), QPointF(200, 20), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&slider, &wheel);
        // How far one wheel notch moves depends on the scroll settings, so only the direction is
        // checked.
        QVERIFY(slider.value() > 1);
        QCOMPARE(label->text(), QString("%1%").arg(slider.value()));

        slider.setRangeAndValue(1, 100, 57);
        QCOMPARE(label->text(), "57%");
    }
};

VESK_QT_TEST(ValueWidgetTests)

#include "valuewidgets_tests.moc"

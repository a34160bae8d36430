/*
 * Drives real Qt widgets through the tooltip filter, the table column fixer and the clickable
 * label and progress bar. QtTest runs each private slot as a test, except that a slot ending in
 * _data first fills a table and its partner then runs once per row. The column tests show their
 * window, because header widths settle only then; the other tests never show theirs. A failed
 * QCOMPARE or QVERIFY returns from its slot at once, so later steps may rely on the earlier ones.
 */
#include <qt/base/guiwidgets.h>

#include <test/qt/qttest.h>

#include <QApplication>
#include <QHeaderView>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QWidget>
#include <QtTest>

#include <memory>

class GuiWidgetTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void toolTips_data()
    {
        QTest::addColumn<QString>("tip");
        QTest::addColumn<QString>("shown");
        const QString eighty(80, 'a');
        // The filter in toolTips() is given 80, and a tip of exactly that length is left alone.
        // The next row has 38 + 5 + 38 = 81 characters and is the shortest that gets rewritten.
        QTest::newRow("80 unchanged") << eighty << eighty;
        const QString plain = QString(38, 'a') + " < b\n" + QString(38, 'c');
        QCOMPARE(plain.size(), 81);
        QTest::newRow("81 plain, escaped")
            << plain << "<qt style='white-space:pre'>" + QString(38, 'a') + "&nbsp;&lt;&nbsp;b<br>\n" + QString(38, 'c') + "</qt>";
        const QString wrapped = "<qt>" + QString(100, 'x') + "</qt>";
        QTest::newRow("already <qt>") << wrapped << wrapped;
        // The tags make Qt take this as rich text, so it gets the outer element but nothing inside
        // it is escaped.
        const QString rich = "<b>bold</b> " + QString(90, 'y');
        QTest::newRow("rich, wrapped only") << rich << "<qt style='white-space:pre'>" + rich + "</qt>";
        // The search for an existing outer element heeds case, so the upper-case spelling is
        // wrapped again.
        const QString upper = "<QT>" + QString(90, 'z');
        QTest::newRow("<QT> is not <qt>") << upper << "<qt style='white-space:pre'>" + upper + "</qt>";
    }
    void toolTips()
    {
        QFETCH(QString, tip);
        QFETCH(QString, shown);
        // As the program does it: once, on the whole application.
        GUIUtil::ToolTipToRichTextFilter filter(80);
        qApp->installEventFilter(&filter);
        QWidget widget;
        // setToolTip() sends its change event directly, so the filter has rewritten the tip before
        // the call returns and no event loop is needed.
        widget.setToolTip(tip);
        // A failed comparison leaves the function, so the filter comes off the application first.
        qApp->removeEventFilter(&filter);
        QCOMPARE(widget.toolTip(), shown);
    }

    void columnFixerStartsAndStretches()
    {
        QStandardItemModel model(3, 5);
        QTableView table;
        table.setModel(&model);
        // The fixer is a child of the table yet lives on the stack. Declared after the table, it
        // is destroyed first and leaves the child list; the other way round the table would delete
        // a stack object.
        GUIUtil::TableViewLastColumnResizingFixer fixer(&table, 120, 40, &table);
        // The stretch column starts as the one before the last: index 3 of 0 to 4.
        QCOMPARE(fixer.stretchColumnIndex(), 3);
        QCOMPARE(fixer.lastColumnIndex(), 4);
        QCOMPARE(table.horizontalHeader()->minimumSectionSize(), 40);
        QCOMPARE(table.horizontalHeader()->sectionResizeMode(3), QHeaderView::Interactive);
        // Not shown yet: the header is 0 wide, so every column may only have the last one's minimum.
        table.horizontalHeader()->resize(0, table.horizontalHeader()->height());
        QCOMPARE(fixer.availableWidthForColumn(0), 120);

        table.resize(700, 300);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        QHeaderView* header = table.horizontalHeader();
        for (int c = 0; c < 5; ++c) table.setColumnWidth(c, 80);
        fixer.stretchColumnToFill(1);
        QCOMPARE(fixer.stretchColumnIndex(), 1);
        auto total = [&] {
            int sum = 0;
            for (int c = 0; c < 5; ++c) sum += header->sectionSize(c);
            return sum;
        };
        QCOMPARE(total(), header->width());
        const int before = header->sectionSize(1);

        // A wider window: the stretch column takes the spare width.
        table.resize(900, 300);
        // The new header width may arrive only through the event loop, so the sum is polled
        // instead of compared once.
        QTRY_COMPARE(total(), header->width());
        QVERIFY(header->sectionSize(1) > before);
        QCOMPARE(header->sectionSize(0), 80);
    }

    void columnFixerHoldsTheRow()
    {
        QStandardItemModel model(3, 4);
        QTableView table;
        table.setModel(&model);
        table.resize(600, 300);
        GUIUtil::TableViewLastColumnResizingFixer fixer(&table, 100, 30, &table);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        QHeaderView* header = table.horizontalHeader();
        for (int c = 0; c < 4; ++c) table.setColumnWidth(c, 60);
        fixer.stretchColumnToFill(2);

        // The user drags column 0 far past what is left for it.
        header->resizeSection(0, 5000);
        // The width is corrected while resizeSection() is still running, so these checks need no
        // wait.
        QVERIFY(header->sectionSize(0) < 5000);
        QVERIFY(header->sectionSize(3) >= 100);
        int sum = 0;
        for (int c = 0; c < 4; ++c) sum += header->sectionSize(c);
        QVERIFY2(sum <= header->width(), qPrintable(QString("%1 > %2").arg(sum).arg(header->width())));
    }

    void clickableWidgets_data()
    {
        QTest::addColumn<int>("button");
        QTest::newRow("left") << int(Qt::LeftButton);
        QTest::newRow("right") << int(Qt::RightButton);
        QTest::newRow("middle") << int(Qt::MiddleButton);
    }
    void clickableWidgets()
    {
        QFETCH(int, button);
        GUIUtil::ClickableLabel label("label");
        GUIUtil::ClickableProgressBar bar;
        label.resize(60, 20);
        bar.resize(60, 20);
        QSignalSpy labelSpy(&label, &GUIUtil::ClickableLabel::clicked);
        QSignalSpy barSpy(&bar, &GUIUtil::ClickableProgressBar::clicked);
        // The casts give the list a single element type, which the compiler could not deduce from
        // two different classes.
        for (QWidget* w : {static_cast<QWidget*>(&label), static_cast<QWidget*>(&bar)}) {
            QTest::mousePress(w, Qt::MouseButton(button), Qt::NoModifier, QPoint(7, 9));
        }
        // A press alone emits nothing. The signal comes with the release, for any of the three
        // buttons, and carries the position inside the widget.
        QCOMPARE(labelSpy.count(), 0);
        QCOMPARE(barSpy.count(), 0);
        for (QWidget* w : {static_cast<QWidget*>(&label), static_cast<QWidget*>(&bar)}) {
            QTest::mouseRelease(w, Qt::MouseButton(button), Qt::NoModifier, QPoint(7, 9));
        }
        QCOMPARE(labelSpy.count(), 1);
        QCOMPARE(barSpy.count(), 1);
        QCOMPARE(labelSpy.at(0).at(0).toPoint(), QPoint(7, 9));
        QCOMPARE(barSpy.at(0).at(0).toPoint(), QPoint(7, 9));
    }
};

VESK_QT_TEST(GuiWidgetTests)

#include "guiwidgets_tests.moc"

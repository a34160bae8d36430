/*
 * Tests the window's own title bar: its sizes and texts, which buttons each set hides, the
 * signals, dragging, double clicks, width, menus and theme images. The helpers find buttons by
 * object name or by text and send mouse events straight to the bar at global positions. Most slots
 * work on a window that is never shown; the drag and double-click slots show theirs first, because
 * they compare real window positions. The resources are registered once, before the other slots
 * need the images.
 */
#include <qt/shell/guiresources.h>
#include <qt/shell/titlebar.h>

#include <test/qt/qttest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Stops the program if the name is missing, so callers can use the result without a null check.
QPushButton* Button(const TitleBar& bar, const char* name)
{
    QPushButton* b = bar.findChild<QPushButton*>(name);
    if (!b) qFatal("no button %s", name);
    return b;
}

// Menu buttons are found by their text, which includes the & that marks the shortcut letter.
QPushButton* MenuButton(const TitleBar& bar, const QString& text)
{
    for (QPushButton* b : bar.findChildren<QPushButton*>()) {
        if (b->text() == text) return b;
    }
    qFatal("no menu button %s", qPrintable(text));
}

// Derives the local position from the global one at the time of sending, so it stays right after
// an earlier event has moved the window. A move event reports no button as its cause, while the
// held ones are still passed in buttons. sendEvent returns only after the event was handled, so a
// caller can check the effect at once.
void Send(QWidget* target, QEvent::Type type, const QPoint& global, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, target->mapFromGlobal(global), global,
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

/** Presses on the bar, moves the mouse by the offset and lets go. */
void Drag(TitleBar* bar, const QPoint& offset)
{
    // The start is taken once, in global coordinates. Mapping it again after the window has moved
    // would count the offset twice.
    const QPoint start = bar->mapToGlobal(QPoint(100, 10));
    Send(bar, QEvent::MouseButtonPress, start, Qt::LeftButton);
    Send(bar, QEvent::MouseMove, start + offset, Qt::LeftButton);
    Send(bar, QEvent::MouseButtonRelease, start + offset, Qt::NoButton);
}

} // namespace

class TitleBarTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls this slot by its name, once, before the first test.
    void initTestCase() { RegisterGuiResources(); }

    void sizesTextsAndTips()
    {
        QWidget window;
        // The window is the parent and deletes the bar with itself.
        auto* bar = new TitleBar(&window);
        QCOMPARE(bar->height(), 57);
        QCOMPARE(bar->minimumHeight(), 57);
        const struct {
            const char* name;
            const char* tip;
        } buttons[] = {{"MinButton", "Minimize"},
                       {"RestoreButton", "Restore"},
                       {"MaxButton", "Maximize"},
                       {"CloseButton", "Close and exit"}};
        for (const auto& b : buttons) {
            // Size and minimum size are both checked, so a button that merely happens to have the
            // right size at first is not enough.
            QCOMPARE(Button(*bar, b.name)->size(), QSize(40, 35));
            QCOMPARE(Button(*bar, b.name)->minimumSize(), QSize(40, 35));
            QCOMPARE(Button(*bar, b.name)->toolTip(), QString(b.tip));
        }
        // The offscreen screen is 800 pixels wide.
        for (const char* text : {"&File", "&Tools", "&Help"}) QCOMPARE(MenuButton(*bar, text)->size(), QSize(55, 22));
        QCOMPARE(MenuButton(*bar, "&Settings")->size(), QSize(60, 22));
        QCOMPARE(MenuButton(*bar, "&File")->font().pixelSize(), 15);
        QCOMPARE(bar->findChild<QLabel*>("TitleContent")->font().pixelSize(), 16);

        bar->setTitleText("Vesk Core-Wallet");
        QCOMPARE(bar->findChild<QLabel*>("TitleContent")->text(), QString("Vesk Core-Wallet"));
        QCOMPARE(bar->titleText(), QString("Vesk Core-Wallet"));
    }

    void menuButtonWidthFollowsTheScreen()
    {
        // The step lies just above 3000 pixels: 3000 still gives 55, and 3001 gives 65.
        QCOMPARE(TitleBar::menuButtonWidth(1280), 55);
        QCOMPARE(TitleBar::menuButtonWidth(3000), 55);
        QCOMPARE(TitleBar::menuButtonWidth(3001), 65);
    }

    void buttonSets()
    {
        const struct {
            int type;
            // The names of the buttons that must be hidden; the rest must not be. Type 7 belongs
            // to none of the sets named here and hides nothing.
            QStringList hidden;
        } cases[] = {{TitleBar::MinAndClose, {"RestoreButton", "MaxButton"}},
                     {TitleBar::MinMaxAndClose, {"RestoreButton"}},
                     {TitleBar::CloseOnly, {"MinButton", "RestoreButton", "MaxButton"}},
                     {7, {}}};
        for (const auto& c : cases) {
            QWidget window;
            // Declared after the window, so it is destroyed first and leaves its parent before the
            // parent deletes its children.
            TitleBar bar(&window);
            bar.setButtonSet(c.type);
            for (const char* name : {"MinButton", "RestoreButton", "MaxButton", "CloseButton"}) {
                // Asks isHidden and not isVisible: the window is never shown, so isVisible would
                // be false for every button.
                QVERIFY2(Button(bar, name)->isHidden() == c.hidden.contains(name),
                         qPrintable(QString("type %1, %2").arg(c.type).arg(name)));
            }
        }
    }

    void windowButtonsSwapAndSignal()
    {
        QWidget window;
        TitleBar bar(&window);
        // This set starts with the maximise button showing and the restore button hidden; each
        // click below swaps the two.
        bar.setButtonSet(TitleBar::MinMaxAndClose);
        QSignalSpy min(&bar, &TitleBar::sigMinButtonClicked);
        QSignalSpy max(&bar, &TitleBar::sigMaxButtonClicked);
        QSignalSpy restore(&bar, &TitleBar::sigRestoreButtonClicked);
        QSignalSpy close(&bar, &TitleBar::sigCloseButtonClicked);

        QTest::mouseClick(Button(bar, "MaxButton"), Qt::LeftButton);
        QCOMPARE(max.count(), 1);
        QVERIFY(Button(bar, "MaxButton")->isHidden());
        QVERIFY(!Button(bar, "RestoreButton")->isHidden());
        QTest::mouseClick(Button(bar, "RestoreButton"), Qt::LeftButton);
        QCOMPARE(restore.count(), 1);
        QVERIFY(!Button(bar, "MaxButton")->isHidden());
        QVERIFY(Button(bar, "RestoreButton")->isHidden());
        QTest::mouseClick(Button(bar, "MinButton"), Qt::LeftButton);
        QTest::mouseClick(Button(bar, "CloseButton"), Qt::LeftButton);
        QCOMPARE(min.count(), 1);
        QCOMPARE(close.count(), 1);
        // Still one, so the restore, minimise and close clicks did not send the maximise signal
        // again.
        QCOMPARE(max.count(), 1);

        // The stored position and size come back unchanged through the two reference arguments.
        bar.storeRestoreGeometry(QPoint(12, 34), QSize(950, 500));
        QPoint pos;
        QSize size;
        bar.loadRestoreGeometry(pos, size);
        QCOMPARE(pos, QPoint(12, 34));
        QCOMPARE(size, QSize(950, 500));
    }

    void dragMovesTheWindowUnlessMaximised()
    {
        QWidget window;
        window.resize(600, 400);
        auto* bar = new TitleBar(&window);
        bar->setButtonSet(TitleBar::MinMaxAndClose);
        window.move(50, 60);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Read after the window is exposed, since the window system may place it elsewhere than
        // move() asked.
        const QPoint before = window.pos();
        Drag(bar, QPoint(30, 20));
        QCOMPARE(window.pos(), before + QPoint(30, 20));

        QSignalSpy max(bar, &TitleBar::sigMaxButtonClicked);
        QSignalSpy restore(bar, &TitleBar::sigRestoreButtonClicked);
        // Calls the slot directly, without a click, and this also counts as the first maximise
        // signal.
        bar->onMaxButtonClicked();
        // Taken after the switch, so the comparison holds wherever the window stands by then.
        const QPoint maximised = window.pos();
        Drag(bar, QPoint(30, 20));
        QCOMPARE(window.pos(), maximised);

        // A double click restores a maximised window and maximises a normal one.
        QTest::mouseDClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(100, 10));
        QCOMPARE(restore.count(), 1);
        QTest::mouseDClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(100, 10));
        // One signal came from the direct call above and one from this second double click.
        QCOMPARE(max.count(), 2);
    }

    void otherButtonSetsAlwaysDragAndIgnoreDoubleClicks()
    {
        // Neither set has a maximise button, so a double click must send nothing and leave
        // dragging as it was.
        for (int type : {int(TitleBar::MinAndClose), int(TitleBar::CloseOnly)}) {
            QWidget window;
            window.resize(600, 400);
            auto* bar = new TitleBar(&window);
            bar->setButtonSet(type);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QSignalSpy max(bar, &TitleBar::sigMaxButtonClicked);
            QSignalSpy restore(bar, &TitleBar::sigRestoreButtonClicked);
            QTest::mouseDClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(100, 10));
            // Counts can't be negative, so a sum of zero means that neither signal was sent.
            QCOMPARE(max.count() + restore.count(), 0);
            const QPoint before = window.pos();
            Drag(bar, QPoint(-10, 15));
            QCOMPARE(window.pos(), before + QPoint(-10, 15));
        }
    }

    void widthFollowsTheWindowAtThePaint()
    {
        QWidget window;
        window.resize(700, 400);
        auto* bar = new TitleBar(&window);
        bar->setBorderWidth(2);
        bar->setBarWidth(500);
        // A width set by hand applies at once and lasts until the next paint.
        QCOMPARE(bar->width(), 500);
        // grab() renders the bar, which runs its paint event. The width then becomes the window's
        // less the border: 700 - 2 = 698.
        bar->grab();
        QCOMPARE(bar->width(), 698);
        window.resize(640, 400);
        // Resizing the window alone leaves the bar as it was; the next paint brings it to 640 - 2
        // = 638.
        QCOMPARE(bar->width(), 698);
        bar->grab();
        QCOMPARE(bar->width(), 638);
    }

    void menusAndStripImages()
    {
        QWidget window;
        TitleBar bar(&window);
        // Declared after the bar, so the menus go first; a push button does not take ownership of
        // its menu.
        QMenu file, help;
        bar.setFileMenu(&file);
        bar.setHelpMenu(&help);
        QCOMPARE(MenuButton(bar, "&File")->menu(), &file);
        QCOMPARE(MenuButton(bar, "&Help")->menu(), &help);
        QVERIFY(!MenuButton(bar, "&Tools")->menu());

        const QString sheet = bar.styleSheet();
        QCOMPARE(sheet, TitleBar::styleSheetForTheme("light"));
        // This name hides the QMenu called file for the length of the loop.
        for (const char* file : {"min", "max", "restore", "close"}) {
            const QString path = QString(":/icons/light/") + file;
            // The numbers are cuts from the top, right, bottom and left. On a strip 160 wide, 0
            // 120 0 0 leaves x from 0 to 40, the next pair leaves 40 to 80 and the last 80 to 120.
            QVERIFY2(sheet.contains("url(" + path + ") 0 120 0 0"), file);
            QVERIFY2(sheet.contains("url(" + path + ") 0 80 0 40"), file);
            QVERIFY2(sheet.contains("url(" + path + ") 0 40 0 80"), file);
            // Four 40 x 30 frames, the slices above cut it into; a 32-pixel icon shows nothing.
            QCOMPARE(QImage(path).size(), QSize(160, 30));
        }
        // Only the default theme brings the strips; the others' bars borrow them, or the window
        // would have no visible close button.
        QVERIFY(TitleBar::styleSheetForTheme("vrkblue").contains("url(:/icons/light/close) 0 120 0 0 round"));
        QVERIFY(sheet.contains("QPushButton::menu-indicator{ image: None; }"));
    }
};

VESK_QT_TEST(TitleBarTests)

#include "titlebar_tests.moc"

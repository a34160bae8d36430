/*
 * Checks how Notificator turns a message into a tray balloon, a message box or nothing.
 * TestNotificator replaces the two virtual steps that touch the desktop, so balloons land in a
 * list instead of on a screen. BoxWatcher polls for modal boxes and closes them, while
 * PassingBoxes() finds the boxes that leave the program running. A test builds the notifier, calls
 * notify(), then compares these records with what the message class and the tray state should
 * give.
 */
#include <qt/shell/notificator.h>

#include <test/qt/qttest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <QtTest>

namespace {

// One recorded call of showTrayMessage(), with its arguments as the notifier passed them, so a
// test can check the icon and timeout chosen.
struct Balloon {
    QString title, text;
    QSystemTrayIcon::MessageIcon icon;
    int timeout;
};

/** Picks the mode as the program would with or without tray messages, on a desktop with a tray
 *  unless told otherwise, and keeps the balloons. */
class TestNotificator : public Notificator
{
public:
    // The base constructor runs before desktopTray is set, so trayAvailable() answers from it only
    // once construction is over. The tests expect the mode to be QSystemTray even with desktopTray
    // false.
    TestNotificator(QSystemTrayIcon* tray, QWidget* parent, bool traySupportsMessages, bool desktopTray = true)
        : Notificator("Vesk-Qt", tray, parent, traySupportsMessages), desktopTray(desktopTray)
    {
    }
    QList<Balloon> balloons;
    bool desktopTray;

protected:
    bool trayAvailable() const override { return desktopTray; }

    // Stands in for the real balloon: nothing reaches the desktop, and the order of the list is
    // the order of the calls.
    void showTrayMessage(const QString& title, const QString& text, QSystemTrayIcon::MessageIcon icon,
                         int millisTimeout) override
    {
        balloons << Balloon{title, text, icon, millisTimeout};
    }
};

struct SeenBox {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
};

/** Closes every modal box that opens while it lives and notes what it showed. */
class BoxWatcher
{
public:
    BoxWatcher()
    {
        // A modal box runs its own event loop inside notify(), and this timer still fires there.
        // Without it a critical message would block the test for good.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // Covers both no modal widget at all and a modal widget that is not a message box; the
            // next tick looks again.
            if (!box) return;
            // The values are copied out before done(), since the box may be destroyed once its
            // loop ends.
            SeenBox seen{box->windowTitle(), box->text(), box->icon(), {}};
            for (QAbstractButton* b : box->buttons()) seen.buttons << b->text();
            boxes << seen;
            box->done(0);
        });
        m_timer.start(10);
    }
    QList<SeenBox> boxes;

private:
    QTimer m_timer;
};

/** The boxes shown that do not wait for an answer. */
QList<QMessageBox*> PassingBoxes()
{
    QList<QMessageBox*> found;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        // Hidden boxes are left out, so one closed by an earlier test does not count even if it
        // has not been deleted yet.
        if (box && box->isVisible() && !box->isModal()) found << box;
    }
    return found;
}

} // namespace

class NotificatorTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void withoutTrayWarningsAndCriticalGetThrough()
    {
        QWidget parent;
        BoxWatcher watcher;
        TestNotificator notificator(nullptr, &parent, true);
        QCOMPARE(notificator.getMode(), Notificator::None);
        QCOMPARE(Notificator("Vesk-Qt", nullptr, &parent).getMode(), Notificator::None);
        notificator.notify(Notificator::Information, "info", "dropped");
        // 7 lies outside the message classes; without a tray it is dropped like an information
        // message.
        notificator.notify(static_cast<Notificator::Class>(7), "odd", "dropped");
        // Gives the 10 ms timer several ticks, so a modal box opened late would be noted too.
        QTest::qWait(50);
        QCOMPARE(watcher.boxes.size(), 0);
        QCOMPARE(PassingBoxes().size(), 0);

        // A warning is a box that does not wait: the call returns with it open.
        notificator.notify(Notificator::Warning, "Vesk Core", "<b>port</b> lost");
        const QList<QMessageBox*> passing = PassingBoxes();
        QCOMPARE(passing.size(), 1);
        QCOMPARE(passing[0]->windowTitle(), QString("Vesk Core"));
        QCOMPARE(passing[0]->text(), QString("<b>port</b> lost"));
        // Plain text keeps the tags in the message visible as typed instead of turning them into
        // bold.
        QCOMPARE(passing[0]->textFormat(), Qt::PlainText);
        QCOMPARE(passing[0]->icon(), QMessageBox::Warning);
        QTest::qWait(30);
        QCOMPARE(watcher.boxes.size(), 0);
        // Closed here so that a later PassingBoxes() count starts from none.
        passing[0]->close();

        // This call returns only after the watcher has closed the box, so its record can be read
        // at once without waiting.
        notificator.notify(Notificator::Critical, "Vesk-Qt", "disk full");
        QCOMPARE(watcher.boxes.size(), 1);
        QCOMPARE(watcher.boxes[0].title, QString("Vesk-Qt"));
        QCOMPARE(watcher.boxes[0].text, QString("disk full"));
        QCOMPARE(watcher.boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(watcher.boxes[0].buttons, QStringList{"Yes"});
        QVERIFY(notificator.balloons.isEmpty());
    }

    void trayWithoutMessagesIsNoTray()
    {
        QWidget parent;
        QSystemTrayIcon tray;
        // The tray object exists, but the last argument says the platform cannot show messages,
        // and that alone gives mode None.
        TestNotificator notificator(&tray, &parent, false);
        QCOMPARE(notificator.getMode(), Notificator::None);
        notificator.notify(Notificator::Information, "t", "x");
        QVERIFY(notificator.balloons.isEmpty());
    }

    void trayBalloons_data()
    {
        QTest::addColumn<int>("cls");
        QTest::addColumn<int>("icon");
        QTest::newRow("information") << int(Notificator::Information) << int(QSystemTrayIcon::Information);
        QTest::newRow("warning") << int(Notificator::Warning) << int(QSystemTrayIcon::Warning);
        QTest::newRow("critical") << int(Notificator::Critical) << int(QSystemTrayIcon::Critical);
        // An unknown class still gives a balloon when there is a tray, just without an icon.
        QTest::newRow("out of range") << 3 << int(QSystemTrayIcon::NoIcon);
    }
    void trayBalloons()
    {
        QFETCH(int, cls);
        QFETCH(int, icon);
        QWidget parent;
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::darkGreen);
        // Qt complains about showing a tray icon that has no image, hence the small filled pixmap.
        QSystemTrayIcon tray{QIcon(pixmap)};
        tray.show();
        BoxWatcher watcher;
        TestNotificator notificator(&tray, &parent, true);
        QCOMPARE(notificator.getMode(), Notificator::QSystemTray);
        notificator.notify(static_cast<Notificator::Class>(cls), "Sent transaction", "1 VESK");
        // The first call leaves the timeout out and gets 10000 ms; this one passes 2500, which
        // must arrive unchanged.
        notificator.notify(static_cast<Notificator::Class>(cls), "t", "x", QIcon(), 2500);
        QCOMPARE(notificator.balloons.size(), 2);
        QCOMPARE(notificator.balloons[0].title, QString("Sent transaction"));
        QCOMPARE(notificator.balloons[0].text, QString("1 VESK"));
        QCOMPARE(int(notificator.balloons[0].icon), icon);
        QCOMPARE(notificator.balloons[0].timeout, 10000);
        QCOMPARE(notificator.balloons[1].timeout, 2500);
        QTest::qWait(30);
        QCOMPARE(watcher.boxes.size(), 0);
        QCOMPARE(PassingBoxes().size(), 0);
    }

    // The icon is hidden until the window has its model, so the start's warnings would be lost;
    // and a desktop without a tray shows no balloon whatever the platform says of messages.
    void noBalloonWithoutAShownIconInATray_data()
    {
        QTest::addColumn<bool>("iconShown");
        QTest::addColumn<bool>("desktopTray");
        // Each row takes away one of the two conditions, a shown icon and a desktop tray, and
        // leaves the other in place.
        QTest::newRow("icon hidden") << false << true;
        QTest::newRow("no tray on the desktop") << true << false;
    }
    void noBalloonWithoutAShownIconInATray()
    {
        QFETCH(bool, iconShown);
        QFETCH(bool, desktopTray);
        QWidget parent;
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::darkGreen);
        QSystemTrayIcon tray{QIcon(pixmap)};
        tray.setVisible(iconShown);
        TestNotificator notificator(&tray, &parent, true, desktopTray);
        // The mode does not change with these conditions; showsBalloons() is what reports that a
        // balloon would not be seen.
        QCOMPARE(notificator.getMode(), Notificator::QSystemTray);
        QVERIFY(!notificator.showsBalloons());
        // Of these two messages the information is dropped and the warning falls back to a box, so
        // exactly one box is open below.
        notificator.notify(Notificator::Information, "Incoming transaction", "1 VESK");
        notificator.notify(Notificator::Warning, "Vesk Core", "RPC lost");
        QVERIFY(notificator.balloons.isEmpty());
        const QList<QMessageBox*> passing = PassingBoxes();
        QCOMPARE(passing.size(), 1);
        QCOMPARE(passing[0]->text(), QString("RPC lost"));
        passing[0]->close();
    }

    // The program's own notifier asks the desktop: a test screen has no tray (offscreen, or X with
    // only a window manager), so its shown icon gives no balloon and a warning is a box.
    void ownNotifierOnADesktopWithoutATray()
    {
        // With a real tray the notifier would show a balloon, and the expectations below would not
        // hold.
        if (QSystemTrayIcon::isSystemTrayAvailable()) QSKIP("this desktop has a tray");
        QWidget parent;
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::darkGreen);
        QSystemTrayIcon tray{QIcon(pixmap)};
        tray.show();
        Notificator notificator("Vesk-Qt", &tray, &parent);
        QVERIFY(!notificator.showsBalloons());
        notificator.notify(Notificator::Warning, "Vesk Core", "RPC lost");
        const QList<QMessageBox*> passing = PassingBoxes();
        QCOMPARE(passing.size(), 1);
        passing[0]->close();
    }
};

VESK_QT_TEST(NotificatorTests)

#include "notificator_tests.moc"

#include <qt/shell/notificator.h>

#include <test/qt/qttest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <QtTest>

namespace {

struct Balloon {
    QString title, text;
    QSystemTrayIcon::MessageIcon icon;
    int timeout;
};

/** Picks the mode as the program would with or without tray messages, and keeps the balloons. */
class TestNotificator : public Notificator
{
public:
    TestNotificator(QSystemTrayIcon* tray, QWidget* parent, bool traySupportsMessages)
        : Notificator("Vesk-Qt", tray, parent, traySupportsMessages)
    {
    }
    QList<Balloon> balloons;

protected:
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
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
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

} // namespace

class NotificatorTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void withoutTrayOnlyCriticalGetsThrough()
    {
        QWidget parent;
        BoxWatcher watcher;
        TestNotificator notificator(nullptr, &parent, true);
        QCOMPARE(notificator.getMode(), Notificator::None);
        QCOMPARE(Notificator("Vesk-Qt", nullptr, &parent).getMode(), Notificator::None);
        notificator.notify(Notificator::Information, "info", "dropped");
        notificator.notify(Notificator::Warning, "warn", "dropped");
        notificator.notify(static_cast<Notificator::Class>(7), "odd", "dropped");
        QTest::qWait(50);
        QCOMPARE(watcher.boxes.size(), 0);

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
        QTest::newRow("out of range") << 3 << int(QSystemTrayIcon::NoIcon);
    }
    void trayBalloons()
    {
        QFETCH(int, cls);
        QFETCH(int, icon);
        QWidget parent;
        QSystemTrayIcon tray;
        BoxWatcher watcher;
        TestNotificator notificator(&tray, &parent, true);
        QCOMPARE(notificator.getMode(), Notificator::QSystemTray);
        notificator.notify(static_cast<Notificator::Class>(cls), "Sent transaction", "1 VESK");
        notificator.notify(static_cast<Notificator::Class>(cls), "t", "x", QIcon(), 2500);
        QCOMPARE(notificator.balloons.size(), 2);
        QCOMPARE(notificator.balloons[0].title, QString("Sent transaction"));
        QCOMPARE(notificator.balloons[0].text, QString("1 VESK"));
        QCOMPARE(int(notificator.balloons[0].icon), icon);
        QCOMPARE(notificator.balloons[0].timeout, 10000);
        QCOMPARE(notificator.balloons[1].timeout, 2500);
        QTest::qWait(30);
        QCOMPARE(watcher.boxes.size(), 0);
    }
};

VESK_QT_TEST(NotificatorTests)

#include "notificator_tests.moc"
